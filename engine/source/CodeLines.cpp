#include "source/CodeLines.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "foundation/TextRoutines.h"
#include "platform/ByteScan.h"
#include "platform/Paths.h"
#include "source/Directives.h"
#include "source/IncludeFiles.h"
#include "source/SourceFiles.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// The run-time checks the handler's switches turn on where it stands.
uint8_t RuntimeChecksOf(const TDirectiveHandler& Handler) {
  return static_cast<uint8_t>((Handler.IsSwitchOn("R+") ? TCodeLines::kRangeChecks : 0) |
                              (Handler.IsSwitchOn("Q+") ? TCodeLines::kOverflowChecks : 0));
}

// Letters, digits and "_" (bytes of non-ASCII characters count as letters).
bool IsWordChar(char C) {
  const auto B = static_cast<unsigned char>(C);
  return (B >= 'a' && B <= 'z') || (B >= 'A' && B <= 'Z') || (B >= '0' && B <= '9') || B == '_' || B >= 0x80;
}

// Nothing but blanks and tabs.
bool IsBlankPrefix(std::string_view S) {
  for (const char C : S)
    if (C != ' ' && C != '\t') return false;
  return true;
}

// The characters of the pre-scan's switch (beside the blank).
constexpr std::string_view kSwitchChars = "{(/'.sS[);=]";

// The characters the pre-scan gives no meaning of their own: every case of
// its switch and the blank are left out.
constexpr std::array<bool, 256> kPlainChar = [] {
  std::array<bool, 256> T{};
  for (size_t C = 0; C < 256; ++C) T[C] = true;
  for (const char C : kSwitchChars) T[static_cast<unsigned char>(C)] = false;
  T[' '] = false;
  return T;
}();

// The scan's state that decides whether a character of its switch, where it
// stands in a run of plain text, is only kept (it neither marks the line as
// code nor needs the switch).
struct TRunState {
  bool InLongString;
  bool Active;
  bool PendingString;  // a "string" waits for what follows it
  bool Target2OrLater;  // a target that knows "//" comments and "string"
};

// Whether the switch character D[At] (At >= Gap, At < Size) is only kept. The
// character before it is the one the switch would find before it in the
// scanned text (or, inactive, a blank there, which no condition needs).
inline bool IsKeptSwitchChar(const char* D, size_t At, size_t Size, size_t Gap, const TRunState& R) {
  switch (D[At]) {
    case ')':
    case ';':
    case '=':
    case ']':
      return !R.PendingString || !R.Active || R.InLongString;
    case '(':
      return R.InLongString || At + 1 >= Size || D[At + 1] != '*';
    case '/':
      return R.InLongString || At + 1 >= Size || D[At + 1] != '/' || !R.Target2OrLater;
    case 's':
    case 'S':
      // Inside a word: not the start of "string".
      return R.InLongString || !R.Active || !R.Target2OrLater || (At > Gap && IsWordChar(D[At - 1]));
    case '.':
      // Not after "end".
      return R.InLongString || (At > Gap && D[At - 1] != 'd' && D[At - 1] != 'D');
    default:
      return false;
  }
}

// From Pos on, whole blocks of sixteen bytes that hold only plain
// characters, blanks and switch characters that are only kept; Code is set
// when a plain character stands before the first byte not so skipped. The
// position of that byte (or of the first block not looked at).
size_t SkipPlainBlocks(const char* D, size_t Pos, size_t Size, size_t Gap, const TRunState& R, bool& Code) {
  while (Pos + plat::kScanBlock <= Size) {
    const unsigned SpecialMask = plat::MatchMask16(D + Pos, kSwitchChars);
    const unsigned BlankMask = plat::MatchMask16(D + Pos, " ");
    const unsigned Plain = ~(SpecialMask | BlankMask) & 0xFFFFu;
    // The first switch character that is more than kept stops the skip.
    unsigned Stop = 0;
    for (unsigned M = SpecialMask; M != 0; M &= M - 1) {
      const unsigned Bit = plat::LowestBit(M);
      if (!IsKeptSwitchChar(D, Pos + Bit, Size, Gap, R)) {
        Stop = 1u << Bit;
        break;
      }
    }
    // The bytes before the stop.
    const unsigned Before = Stop == 0 ? 0xFFFFu : Stop - 1u;
    if ((Plain & Before) != 0) Code = true;
    if (Stop != 0) return Pos + plat::LowestBit(Stop);
    Pos += plat::kScanBlock;
  }
  return Pos;
}

bool IsCodeStatus(uint8_t S) { return S == 3 || S == 4 || S == 5 || S == 9 || S == 10 || S == 11; }

// Status of a line after active code on it.
uint8_t WithCode(uint8_t S) {
  switch (S) {
    case stCommentAsterisk: return stPartCommentAsterisk;
    case stCommentCurly: return stPartCommentCurly;
    case stCommentSlash: return stPartCommentSlash;
    case stPartCommentAsterisk:
    case stPartCommentCurly:
    case stPartCommentSlash: return S;
    default: return stCode;
  }
}

// Status of a line after a string literal in active code.
uint8_t WithLiteral(uint8_t S) {
  switch (S) {
    case stBlank: return stCode;
    case stCommentAsterisk: return stPartCommentAsterisk;
    case stCommentCurly: return stPartCommentCurly;
    case stCommentSlash: return stPartCommentSlash;
    default: return S;
  }
}

// Status of a line after inactive code on it.
uint8_t WithInactive(uint8_t S) { return S == stBlank || S == stInvalid ? stInvalid : stPartInvalid; }

// Delphi's whole-number test: optional blanks, an optional sign, decimal digits.
bool TryWholeNumber(std::string_view S, int64_t& Value) {
  size_t I = 0;
  while (I < S.size() && S[I] == ' ') ++I;
  S.remove_prefix(I);
  if (!S.empty() && S[0] == '+') S.remove_prefix(1);
  if (S.empty()) return false;
  const auto [End, Ec] = std::from_chars(S.data(), S.data() + S.size(), Value);
  return Ec == std::errc() && End == S.data() + S.size();
}

}  // namespace

const char* CodeLineStatusName(uint8_t Status) {
  static const char* const kNames[] = {"stBlank",          "stPartInvalid",        "stInvalid",
                                       "stCode",           "stCodeSuppressed",     "stPartCodeSuppressed",
                                       "stCommentAsterisk", "stCommentCurly",      "stCommentSlash",
                                       "stPartCommentAsterisk", "stPartCommentCurly", "stPartCommentSlash"};
  return Status < 12 ? kNames[Status] : "?";
}

TLineTextBuffer::TLineTextBuffer(const TLineTextBuffer& Other) {
  reserve(Other.FSize);
  if (Other.FSize > 0) std::memcpy(FData, Other.FData, Other.FSize);
  FSize = Other.FSize;
}

TLineTextBuffer::TLineTextBuffer(TLineTextBuffer&& Other) noexcept
    : FData(std::exchange(Other.FData, nullptr)),
      FSize(std::exchange(Other.FSize, 0)),
      FCapacity(std::exchange(Other.FCapacity, 0)) {}

TLineTextBuffer& TLineTextBuffer::operator=(TLineTextBuffer Other) noexcept {
  std::swap(FData, Other.FData);
  std::swap(FSize, Other.FSize);
  std::swap(FCapacity, Other.FCapacity);
  return *this;
}

TLineTextBuffer::~TLineTextBuffer() { std::free(FData); }

void TLineTextBuffer::reserve(size_t N) {
  if (N <= FCapacity) return;
  void* Grown = std::realloc(FData, N);
  if (Grown == nullptr) throw std::bad_alloc();
  FData = static_cast<char*>(Grown);
  FCapacity = N;
}

void TLineTextBuffer::shrink_to_fit() noexcept {
  if (FSize == FCapacity) return;
  if (FSize == 0) {
    std::free(FData);
    FData = nullptr;
    FCapacity = 0;
    return;
  }
  // Shrinking keeps the block where it is; should it fail, the larger one stays.
  if (void* Shrunk = std::realloc(FData, FSize)) {
    FData = static_cast<char*>(Shrunk);
    FCapacity = FSize;
  }
}

TCodeLines::TCodeLines(TSourceModule* Module, TDirectiveHandler* DirectiveHandler)
    : FDirectiveHandler(DirectiveHandler), FModule(Module) {}

void TCodeLines::CheckRoom(size_t Extra) const {
  if (Extra >= UINT32_MAX - FText.size()) throw EOwnHandledError("Too many included lines in " + SourceNameAt(0));
}

void TCodeLines::Reserve(size_t Bytes, size_t Lines) {
  if (Bytes > 0 && FText.capacity() - FText.size() < Bytes) {
    FText.reserve(std::max(FText.size() + Bytes, FText.capacity() + FText.capacity() / 2));
  }
  if (Lines > 0 && FLines.capacity() - FLines.size() < Lines) {
    const size_t N = std::max(FLines.size() + Lines, FLines.capacity() + FLines.capacity() / 2);
    FLines.reserve(N);
    FFileIndexes.reserve(N);
    FFileLines.reserve(N);
  }
}

void TCodeLines::TLineRef::Grow(size_t N) {
  TCodeLines& O = *FOwner;
  TLineSpan& S = Span();
  O.CheckRoom(N);
  if (S.Offset + S.Length == O.FText.size()) {
    O.FText.resize(S.Offset + N);
  } else {
    const size_t To = O.FText.size();
    O.FText.resize(To + N);
    std::memcpy(O.FText.data() + To, O.FText.data() + S.Offset, S.Length);
    S.Offset = static_cast<uint32_t>(To);
  }
  S.Length = static_cast<uint32_t>(N);
}

void TCodeLines::TLineRef::erase(size_t Pos, size_t N) {
  const size_t Size = size();
  if (Pos >= Size) return;
  N = std::min(N, Size - Pos);
  char* D = data();
  std::memmove(D + Pos, D + Pos + N, Size - Pos - N);
  Span().Length = static_cast<uint32_t>(Size - N);
}

void TCodeLines::TLineRef::insert(size_t Pos, size_t N, char C) {
  const size_t Size = size();
  Grow(Size + N);
  char* D = data();
  std::memmove(D + Pos + N, D + Pos, Size - Pos);
  std::memset(D + Pos, C, N);
}

void TCodeLines::TLineRef::replace(size_t Pos, size_t N, std::string_view S) {
  const size_t Size = size();
  if (S.size() > N) {
    Grow(Size + S.size() - N);
  }
  char* D = data();
  std::memmove(D + Pos + S.size(), D + Pos + N, Size - Pos - N);
  std::memcpy(D + Pos, S.data(), S.size());
  Span().Length = static_cast<uint32_t>(Size - N + S.size());
}

void TCodeLines::TLineRef::assign(std::string_view S) {
  const size_t Size = size();
  if (S.size() > Size) {
    // Not a part of the line: it is longer.
    std::string Copy(S);
    Grow(Copy.size());
    std::memcpy(data(), Copy.data(), Copy.size());
    return;
  }
  std::memmove(data(), S.data(), S.size());
  Span().Length = static_cast<uint32_t>(S.size());
}

void TCodeLines::LoadFromStream(std::string_view Bytes) {
  std::string Text;
  if (FModule != nullptr) {
    Encoding = DecodeSourceBytes(Bytes, FModule->Modules().AnsiDecoder(), Text);
  } else {
    TAnsiDecoder Ansi;
    Encoding = DecodeSourceBytes(Bytes, Ansi, Text);
  }
  TLineSpans Spans;
  SplitSourceLines(Text, Spans);
  Reserve(Text.size(), Spans.size());
  for (size_t I = 0; I < Spans.size(); ++I) {
    AddLine(std::string_view(Text).substr(Spans[I].Offset, Spans[I].Length), 0, static_cast<int32_t>(I));
  }
}

void TCodeLines::SaveToStream(std::string& Out) const {
  size_t Size = Out.size();
  for (const TLineSpan& L : FLines) Size += L.Length + 2;
  size_t At = Out.size();
  Out.resize(Size);
  char* D = Out.data();
  for (const TLineSpan& L : FLines) {
    // Only blank lines: the text buffer may hold no storage at all.
    if (L.Length != 0) std::memcpy(D + At, FText.data() + L.Offset, L.Length);
    At += L.Length;
    D[At++] = '\r';
    D[At++] = '\n';
  }
}

void TCodeLines::ResetFileInfo(int32_t FileIndex) {
  for (size_t I = 0; I < FLines.size(); ++I) {
    FFileIndexes[I] = FileIndex;
    FFileLines[I] = static_cast<int32_t>(I);
  }
}

void TCodeLines::DeleteLine(int32_t Index) {
  if (Index < 0 || Index >= Count()) return;
  const auto I = static_cast<size_t>(Index);
  FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(I));
  FFileIndexes.erase(FFileIndexes.begin() + static_cast<std::ptrdiff_t>(I));
  FFileLines.erase(FFileLines.begin() + static_cast<std::ptrdiff_t>(I));
}

int32_t TCodeLines::FileIndexAt(int32_t Pos) const {
  return Pos >= 0 && Pos < Count() ? FFileIndexes[static_cast<size_t>(Pos)] : 0;
}

int32_t TCodeLines::FileLineAt(int32_t Pos) const {
  return Pos >= 0 && Pos < Count() ? FFileLines[static_cast<size_t>(Pos)] : 0;
}

bool TCodeLines::ScopedEnumsAt(int32_t Pos) const {
  return Pos >= 0 && static_cast<size_t>(Pos) < FScopedEnums.size() && FScopedEnums[static_cast<size_t>(Pos)] != 0;
}

uint8_t TCodeLines::MinEnumSizeAt(int32_t Pos) const {
  return Pos >= 0 && static_cast<size_t>(Pos) < FMinEnumSizes.size() ? FMinEnumSizes[static_cast<size_t>(Pos)]
                                                                      : uint8_t{1};
}

uint8_t TCodeLines::RecordAlignAt(int32_t Pos) const {
  return Pos >= 0 && static_cast<size_t>(Pos) < FRecordAligns.size() ? FRecordAligns[static_cast<size_t>(Pos)]
                                                                      : uint8_t{8};
}

uint8_t TCodeLines::RuntimeChecksAt(int32_t Pos) const {
  return Pos >= 0 && static_cast<size_t>(Pos) < FRuntimeChecks.size() ? FRuntimeChecks[static_cast<size_t>(Pos)]
                                                                       : uint8_t{0};
}

bool TCodeLines::WritableConstsAt(int32_t Pos) const {
  return Pos >= 0 && static_cast<size_t>(Pos) < FWritableConsts.size() && FWritableConsts[static_cast<size_t>(Pos)] != 0;
}

bool TCodeLines::CompleteBoolEvalAt(int32_t Pos) const {
  return Pos >= 0 && static_cast<size_t>(Pos) < FCompleteBoolEval.size() &&
         FCompleteBoolEval[static_cast<size_t>(Pos)] != 0;
}

uint8_t TCodeLines::StatusAt(int32_t Pos) const {
  return Pos >= 0 && static_cast<size_t>(Pos) < FStatuses.size() ? FStatuses[static_cast<size_t>(Pos)] : static_cast<uint8_t>(stBlank);
}

// Kept without a caller but TSourceModule::PosOfFileLine: the position of a line of an included file.
int32_t TCodeLines::PosOfFileLine(int32_t FileIndex, int32_t FileLine) const {
  for (int32_t I = 0; I < Count(); ++I) {
    if (FFileIndexes[static_cast<size_t>(I)] == FileIndex && FFileLines[static_cast<size_t>(I)] == FileLine) return I;
  }
  return -1;
}

int32_t TCodeLines::CountCodeLines(int32_t First, int32_t Last) const {
  int32_t N = 0;
  if (First < 0) First = 0;
  for (int32_t I = First; I <= Last && static_cast<size_t>(I) < FStatuses.size(); ++I) {
    if (IsCodeStatus(FStatuses[static_cast<size_t>(I)])) ++N;
  }
  return N;
}

bool TCodeLines::HasConditionalDirectiveAfter(int32_t First, int32_t Last) const {
  const auto It = std::upper_bound(FConditionalLines.begin(), FConditionalLines.end(), First);
  return It != FConditionalLines.end() && *It <= Last;
}

bool TCodeLines::HasInactiveCodeIn(int32_t First, int32_t Last) const {
  const auto It = std::lower_bound(FInactiveCodeLines.begin(), FInactiveCodeLines.end(), First);
  return It != FInactiveCodeLines.end() && *It <= Last;
}

bool TCodeLines::IsBlankOrCommentLine(int32_t Pos) const {
  const uint8_t S = StatusAt(Pos);
  return S == stBlank || S == stCommentAsterisk || S == stCommentCurly || S == stCommentSlash;
}

bool TCodeLines::IsLineSuppressed(int32_t Pos) const {
  if (Pos < 0 || static_cast<size_t>(Pos) >= FStatuses.size()) return true;
  return FStatuses[static_cast<size_t>(Pos)] == stCodeSuppressed;
}

bool TCodeLines::HasParenAfterInactiveName(int32_t Pos, int32_t Column) const {
  return std::binary_search(FParenAfterInactiveName.begin(), FParenAfterInactiveName.end(),
                            std::pair<int32_t, int32_t>(Pos, Column));
}

bool TCodeLines::IsReportSuppressed(int32_t Pos, uint8_t Section, uint8_t Check) const {
  if (Pos < 0 || static_cast<size_t>(Pos) >= FStatuses.size()) return true;
  if (FStatuses[static_cast<size_t>(Pos)] != stPartCodeSuppressed) return false;
  for (const TSuppressedLineInfo& Info : FSuppressedLines) {
    if (Info.Line != Pos) continue;
    for (const TSuppressedReportInfo& R : Info.Reports) {
      if (R.Section == Section && (R.Check == 0 || R.Check == Check)) return true;
    }
    return false;
  }
  return false;
}

std::string TCodeLines::SourceNameAt(int32_t Pos) const {
  return FModule != nullptr ? FModule->SourceNameAt(Pos) : std::string("???");
}

std::string TCodeLines::RowAndFileAt(int32_t Pos) const {
  const int32_t At = std::min(Pos, Count() - 1);
  const int32_t Row = At < 0 ? Pos + 1 : FileLineAt(At) + 1 + (Pos - At);
  return "row " + std::to_string(Row) + " in " + plat::ToNativePath(SourceNameAt(std::max(At, 0)));
}

void TCodeLines::RaiseSyntaxError(int32_t Pos) const { throw EOwnHandledError("Syntax error at " + RowAndFileAt(Pos)); }

uint8_t TCodeLines::ReadSuppressionComment(std::string_view Text, TSuppressedReportInfoArray& Reports) const {
  Reports.clear();
  const TAnalysisGlobals* G = FModule != nullptr ? &FModule->Globals() : nullptr;
  if (G == nullptr || G->Settings.SuppressionMarker.empty()) return 0;
  const std::string& Marker = G->Settings.SuppressionMarker;
  const size_t At = Text.find(Marker);
  if (At == std::string_view::npos) return 0;
  // The marker, one separator character, then the items.
  std::string_view Rest = Text.substr(At + Marker.size());
  if (!Rest.empty()) {
    size_t One = 0;
    plat::NextUtf8Char(Rest, One);
    Rest.remove_prefix(One);
  }
  const std::string Items = AnsiUpperCase(Trim(Rest));
  const TReportCodeToSection& CodeToSection = FModule->Modules().ReportCodeToSection;
  for (const std::string& Piece : SplitText(Items, U";")) {
    const std::string Item = Trim(Piece);
    if (Utf8Length(Item) < 4) continue;
    const size_t CodeEnd = Utf8OffsetOfChar(Item, 4);
    const uint8_t Section = CodeToSection ? CodeToSection(std::string_view(Item).substr(0, CodeEnd)) : 0;
    if (Section == 0) continue;
    const std::string_view Number = std::string_view(Item).substr(CodeEnd);
    int64_t Check = 0;
    if (!Number.empty() && !TryWholeNumber(Number, Check)) continue;
    Reports.push_back(TSuppressedReportInfo{Section, static_cast<uint8_t>(Check & 0xFF)});
  }
  return Reports.empty() ? stCodeSuppressed : stPartCodeSuppressed;
}

namespace {

// The text may hold a condition of $IF or $ELSEIF (a Declared test, a
// constant compared): the word after a "$", in any case.
bool MayHoldCondition(std::string_view Text) {
  const auto IsWordChar = [](char C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_';
  };
  for (size_t Pos = Text.find('$'); Pos != std::string_view::npos; Pos = Text.find('$', Pos + 1)) {
    for (const std::string_view Word : {std::string_view("if"), std::string_view("elseif")}) {
      if (Text.size() - Pos - 1 < Word.size()) continue;
      size_t I = 0;
      while (I < Word.size() && (Text[Pos + 1 + I] | 0x20) == Word[I]) ++I;
      const size_t End = Pos + 1 + Word.size();
      if (I == Word.size() && (End == Text.size() || !IsWordChar(Text[End]))) return true;
    }
  }
  return false;
}

}  // namespace

void TCodeLines::ScanLines() {
  FLoaded.reset();
  if (FDirectiveHandler != nullptr && MayHoldCondition(std::string_view(FText.data(), FText.size())))
    FLoaded.reset(new TLoadedLines{FText, FLines, FFileIndexes, FFileLines, {}, {}});
  ScanLoadedLines();
  if (FLoaded && !FDirectiveHandler->NameUnseen()) FLoaded.reset();
  KeepOutcomes();
}

void TCodeLines::KeepOutcomes() {
  if (FLoaded) {
    FLoaded->Outcomes = FDirectiveHandler->ConditionOutcomes();
    FLoaded->OutcomePoints = std::move(FOutcomePoints);
  }
  FOutcomePoints.clear();
}

void TCodeLines::RescanLines(bool Last, TTextPoint KeptThrough) {
  if (!FLoaded) return;
  // The conditions up to KeptThrough (the ";" that ends the uses clause
  // just read) hold as they did: the units that clause names are read after
  // it, and it is the same text up to there. One after the ";" on its line
  // is read again.
  std::vector<bool> Kept;
  for (size_t I = 0; I < FLoaded->Outcomes.size() && I < FLoaded->OutcomePoints.size(); ++I) {
    if (FLoaded->OutcomePoints[I] > KeptThrough) break;
    Kept.push_back(FLoaded->Outcomes[I]);
  }
  FDirectiveHandler->KeepOutcomes(std::move(Kept));
  // The scan works on the loaded text itself; a copy stays only for a
  // further rescan.
  const std::unique_ptr<TLoadedLines> Loaded = std::move(FLoaded);
  if (!Last) FLoaded.reset(new TLoadedLines{Loaded->Text, Loaded->Lines, Loaded->FileIndexes, Loaded->FileLines, {}, {}});
  FText = std::move(Loaded->Text);
  FLines = std::move(Loaded->Lines);
  FFileIndexes = std::move(Loaded->FileIndexes);
  FFileLines = std::move(Loaded->FileLines);
  ScanLoadedLines();
  if (FLoaded && !FDirectiveHandler->NameUnseen()) FLoaded.reset();
  KeepOutcomes();
}

void TCodeLines::ScanLoadedLines() {
  FOutcomePoints.clear();
  FStatuses.assign(FLines.size() + 5, 0);
  FScopedEnums.assign(FLines.size() + 5, 0);
  FMinEnumSizes.assign(FLines.size() + 5, 1);
  FRecordAligns.assign(FLines.size() + 5, 8);
  FRuntimeChecks.assign(FLines.size() + 5, 0);
  FWritableConsts.assign(FLines.size() + 5, 0);
  FCompleteBoolEval.assign(FLines.size() + 5, 0);
  FSuppressedLines.clear();
  FParenAfterInactiveName.clear();
  FConditionalLines.clear();
  FInactiveCodeLines.clear();
  FOpenBlockLines.clear();
  FScopedEnumsNow = false;
  FMinEnumSizeNow = 1;
  FRecordAlignNow = 8;
  FRuntimeChecksNow = 0;
  FWritableConstsNow = false;
  FCompleteBoolEvalNow = false;
  // The scan shortens lines in place (comments and directives go, and what
  // follows the final "end."): the text is packed again after it, also when
  // an error stops it.
  struct TPack {
    TCodeLines& Lines;
    ~TPack() {
      try {
        Lines.Pack();
      } catch (const std::bad_alloc&) {
        // The lines stay as they are, unpacked.
      }
    }
  } Pack{*this};
  PreScan();
}

void TCodeLines::Pack() {
  // The pre-scan only shortens most lines where they stand, so the texts
  // still lie in line order, apart, each at or after where it is to go: they
  // are moved down in place. A line that grew was moved to the end of the
  // buffer; then the texts are copied into a new one.
  size_t Size = 0;
  size_t SourceEnd = 0;
  bool InPlace = true;
  for (const TLineSpan& L : FLines) {
    if (L.Length == 0) continue;
    if (L.Offset < SourceEnd || L.Offset < Size) {
      InPlace = false;
      break;
    }
    SourceEnd = static_cast<size_t>(L.Offset) + L.Length;
    Size += L.Length;
  }
  if (InPlace) {
    char* const D = FText.data();
    size_t At = 0;
    for (TLineSpan& L : FLines) {
      if (L.Offset != At && L.Length > 0) std::memmove(D + At, D + L.Offset, L.Length);
      L.Offset = static_cast<uint32_t>(At);
      At += L.Length;
    }
    FText.resize(At);
    FText.shrink_to_fit();
  } else {
    Size = 0;
    for (const TLineSpan& L : FLines) Size += L.Length;
    TLineTextBuffer Packed;
    Packed.reserve(Size);
    for (TLineSpan& L : FLines) {
      const auto Offset = static_cast<uint32_t>(Packed.size());
      Packed.append(std::string_view(FText.data() + L.Offset, L.Length));
      L.Offset = Offset;
    }
    FText = std::move(Packed);
  }
  FLines.shrink_to_fit();
  FFileIndexes.shrink_to_fit();
  FFileLines.shrink_to_fit();
}

void TCodeLines::ScanComment(int32_t& I, size_t& P, size_t& Gap, bool Active, bool Curly) {
  const std::string_view Closer = Curly ? "}" : "*)";
  const uint8_t WholeStatus = Curly ? stCommentCurly : stCommentAsterisk;
  const int32_t Start = I;
  const auto Line = static_cast<size_t>(I);
  if (Active) {
    uint8_t& S = FStatuses[Line];
    if (S == stCode) {
      S = Curly ? stPartCommentCurly : stPartCommentAsterisk;
    } else if (S == stBlank) {
      S = WholeStatus;
    }
  }
  const auto SetEndStatus = [&](size_t L) {
    uint8_t& S = FStatuses[L];
    if (Active && S != stPartCommentAsterisk && S != stPartCommentCurly) S = WholeStatus;
  };

  TLineRef T = LineRef(I);
  const size_t Found = T.find(Closer, Gap + Closer.size());
  if (Found != std::string::npos) {
    // The comment becomes one blank (none before a '.'), the next text to scan.
    Gap = Found + Closer.size();
    if (Gap == T.size() || T[Gap] != '.') T[--Gap] = ' ';
    SetEndStatus(Line);
    return;
  }
  T.resize(P);
  for (int32_t J = I + 1; J < Count(); ++J) {
    const auto L = static_cast<size_t>(J);
    TLineRef U = LineRef(J);
    const size_t K = U.find(Closer);
    if (K != std::string::npos) {
      U.erase(0, K + Closer.size());
      SetEndStatus(L);
      I = J;
      P = 0;
      Gap = 0;
      return;
    }
    U.clear();
    SetEndStatus(L);
  }
  RaiseSyntaxError(Start);
}

void TCodeLines::ScanDirective(bool& Active, int32_t& I, bool Curly, size_t& P, size_t& Gap) {
  const std::string_view Closer = Curly ? "}" : "*)";
  const size_t OpenerLength = Curly ? 2 : 3;  // "{$" or "(*$"
  const int32_t Start = I;
  const size_t StartP = P;

  // The directive's text, in a buffer whose room stays for the next one.
  std::string& Text = FDirectiveText;
  Text.clear();
  // Views of the closer's line: they stay valid while lines only shrink,
  // until that line itself is changed below.
  std::string_view Part;   // the part of the closer's line
  std::string_view After;  // the text after the closer, when it is on another line
  size_t AfterAt = 0;  // where the text after the closer begins, when it is on this line
  int32_t CloserLine = -1;
  {
    TLineRef T = LineRef(I);
    const size_t From = Gap + OpenerLength;
    const size_t K = T.find(Closer, From);
    if (K != std::string::npos) {
      Part = T.View().substr(From, K - From);
      AfterAt = K + Closer.size();
      CloserLine = I;
    } else {
      Text += ' ';
      Text.append(T.View().substr(From));
      T.resize(P);
    }
  }
  for (int32_t J = I + 1; CloserLine < 0 && J < Count(); ++J) {
    TLineRef U = LineRef(J);
    const size_t K = U.find(Closer);
    if (K != std::string::npos) {
      Part = U.View().substr(0, K);
      After = U.View().substr(K + Closer.size());
      CloserLine = J;
    } else {
      Text += ' ';
      Text += U.View();
      U.clear();
    }
  }
  if (CloserLine < 0) RaiseSyntaxError(Start);
  Text += ' ';
  Text += Part;

  const TAnalysisGlobals* G = FModule != nullptr ? &FModule->Globals() : nullptr;
  size_t NameStart = 0;
  if (Active && G != nullptr && G->Settings.ReportMissingIncludes && IsIncludeDirectiveAt(Part, 0, NameStart)) {
    // Still here: the module did not find the file.
    throw EOwnHandledError("Cannot find " + Trim(std::string_view(Part).substr(NameStart)) + " referenced in " +
                           plat::ToNativePath(SourceNameAt(Start)));
  }

  TLineRef C = LineRef(CloserLine);
  if (CloserLine == Start) {
    // The directive becomes one blank (none before a '.'), the next text to scan.
    Gap = AfterAt;
    if (Gap == C.size() || C[Gap] != '.') C[--Gap] = ' ';
  } else {
    C.assign(After);
    Gap = 0;
  }
  I = CloserLine;
  P = CloserLine == Start ? StartP : 0;

  if (FDirectiveHandler == nullptr) return;
  // Declared(...) finds, besides the run's declarations, those of the code
  // the module has before the directive (line Start up to StartP); SizeOf(...),
  // High(...) and Low(...) find the plain aliases among them, a comparison
  // the plain constants' values, a name alone a Boolean constant's value.
  // So does a directive that sets the alignment: the records declared
  // before it are laid out by the alignment in force there.
  if (PosText("DECLARED", Text) > 0 || PosText("SIZEOF", Text) > 0 ||
      Text.find_first_of("<=>") != std::string::npos || TDirectiveHandler::ConditionNamesDeclarations(Text) ||
      TDirectiveHandler::RecordAlignOf(Text) != 0) {
    const auto Piece = [this](int32_t Line, size_t From, size_t To) {
      const std::string_view V = LineRef(Line).View();
      To = std::min(To, V.size());
      if (From < To) FDirectiveHandler->ReadModuleCode(V.substr(From, To - From));
    };
    for (; FDeclaredLine < Start; ++FDeclaredLine, FDeclaredColumn = 0)
      Piece(FDeclaredLine, FDeclaredColumn, std::string_view::npos);
    Piece(Start, FDeclaredColumn, StartP);
    FDeclaredColumn = std::max(FDeclaredColumn, StartP);
  }
  std::string FileName;
  uint8_t Result;
  try {
    Result = FDirectiveHandler->ProcessDirective(Text, FileName);
  } catch (const EDirectiveError& E) {
    throw EOwnHandledError(std::string(E.what()) + " at " + RowAndFileAt(I));
  }
  while (FOutcomePoints.size() < FDirectiveHandler->ConditionOutcomes().size())
    FOutcomePoints.push_back(TTextPoint{Start, static_cast<int32_t>(StartP)});
  for (std::string& Name : FDirectiveHandler->TakeConditionNames())
    if (FModule != nullptr) FModule->ConditionNames.push_back(std::move(Name));
  if (Result != dirNoChange && (FConditionalLines.empty() || FConditionalLines.back() != Start))
    FConditionalLines.push_back(Start);
  const size_t Open = FDirectiveHandler->OpenBlocks();
  if (Open < FOpenBlockLines.size()) FOpenBlockLines.resize(Open);
  while (FOpenBlockLines.size() < Open) FOpenBlockLines.push_back(Start);
  if (TDirectiveHandler::IsScopedEnumsOn(Text)) {
    FScopedEnumsNow = true;
  } else if (TDirectiveHandler::IsScopedEnumsOff(Text)) {
    FScopedEnumsNow = false;
  }
  // A switch counts only in active text (the directive itself changes no activity).
  if (const uint8_t Size = TDirectiveHandler::MinEnumSizeOf(Text); Size != 0 && FDirectiveHandler->IsActive())
    FMinEnumSizeNow = Size;
  if (const uint8_t Align = TDirectiveHandler::RecordAlignOf(Text); Align != 0 && FDirectiveHandler->IsActive())
    FRecordAlignNow = Align;
  FRuntimeChecksNow = RuntimeChecksOf(*FDirectiveHandler);
  FWritableConstsNow = FDirectiveHandler->IsSwitchOn("J+");
  FCompleteBoolEvalNow = FDirectiveHandler->IsSwitchOn("B+");
  if (Result == dirActive) {
    Active = true;
  } else if (Result == dirInactive || Result == dirInactiveDone) {
    Active = false;
  }
  if (Active && !FileName.empty() && FModule != nullptr) FModule->AddResourceFile(FileName);
}

// What the pre-scan carries from line to line, and where it stands in the
// line it scans.
struct TCodeLines::TPreScan {
  TCompilerTarget Target{119};
  bool LineComments = false;
  bool LongStrings = false;
  bool MultiLineStrings = false;
  bool Suppression = false;
  std::string Marker;
  // A marker that begins with a blank may lose it to the trimming.
  bool MarkerTrims = false;

  bool Active = true;
  // The last code character met ends a word of inactive code.
  bool InactiveNameLast = false;
  bool InLongString = false;
  size_t LongStringRun = 3;  // quotes that opened the multi-line literal
  int32_t PendingLine = -1;  // a pending "string": its line and the position of its "g"
  size_t PendingPos = 0;
  TSuppressedReportInfoArray Reports;
  // The next occurrence of the marker on the line: every "{" comment before
  // it reads the same suppression comment (the reading starts at the marker,
  // and the text still to scan does not change), so the line is searched and
  // the comment read once per occurrence, not once per comment. A marker that
  // begins with a blank is read every time.
  struct {
    int32_t Line = -1;
    size_t From = 0;               // searched from here
    size_t At = std::string::npos;  // the first occurrence at or after From
    bool Read = false;
    uint8_t Found = 0;
  } Next;

  // The line being scanned: scanned text [0, P), text to scan [Gap, end)
  // (see the header).
  int32_t I = 0;
  size_t P = 0;
  size_t Gap = 0;
  bool LineEnded = false;

  // Keeps the next N characters to scan as scanned text.
  void Keep(TLineRef& T, size_t N) {
    if (P != Gap) {
      char* const D = T.data();
      if (N < 16) {
        for (size_t K = 0; K < N; ++K) D[P + K] = D[Gap + K];  // P < Gap: a forward copy is safe
      } else {
        std::memmove(D + P, D + Gap, N);
      }
    }
    P += N;
    Gap += N;
  }
};

// One entry per line: IsReportSuppressed reads the first entry of a line only.
void TCodeLines::AddSuppressedLine(const TPreScan& Scan, int32_t Line) {
  if (FSuppressedLines.empty() || FSuppressedLines.back().Line != Line)
    FSuppressedLines.push_back(TSuppressedLineInfo{Line, Scan.Reports});
}

// Ch, no blank, is the next character of code the scan meets, active or
// not, to be kept at Column: an active "(" right after the end of a word of
// inactive code is noted, and so is each line holding inactive code.
void TCodeLines::NoteCodeChar(TPreScan& Scan, char Ch, size_t Column) {
  if (Scan.InLongString) return;
  if (!Scan.Active && (FInactiveCodeLines.empty() || FInactiveCodeLines.back() != Scan.I))
    FInactiveCodeLines.push_back(Scan.I);
  if (Scan.Active && Ch == '(' && Scan.InactiveNameLast)
    FParenAfterInactiveName.emplace_back(Scan.I, static_cast<int32_t>(Column));
  Scan.InactiveNameLast = !Scan.Active && IsWordChar(Ch);
}

// A run of blanks and characters that only mark the line as code (or,
// inactive, are blanked) is kept at once; false when none begins here.
bool TCodeLines::KeepPlainRun(TPreScan& Scan, TLineRef& T) {
  const char* const D = T.data();
  const size_t Size = T.size();
  size_t End = Scan.Gap;
  bool Code = false;
  const TRunState Run{Scan.InLongString, Scan.Active, Scan.PendingLine >= 0, Scan.Target >= 2};
  for (; End < Size; ++End) {
    End = SkipPlainBlocks(D, End, Size, Scan.Gap, Run, Code);
    if (End >= Size) break;
    const auto B = static_cast<unsigned char>(D[End]);
    if (kPlainChar[B]) {
      Code = true;
      continue;
    }
    if (B == ' ') continue;
    // Characters of the switch below that, where they stand, would
    // only be kept (not marking the line as code): the run goes on
    // over them.
    if (!IsKeptSwitchChar(D, End, Size, Scan.Gap, Run)) break;
  }
  if (End > Scan.Gap) {
    size_t First = Scan.Gap;
    while (First < End && D[First] == ' ') ++First;
    if (First < End) NoteCodeChar(Scan, D[First], Scan.P + (First - Scan.Gap));
    size_t Last = End;
    while (Last > First + 1 && D[Last - 1] == ' ') --Last;
    if (Last > First + 1) NoteCodeChar(Scan, D[Last - 1], Scan.P + (Last - 1 - Scan.Gap));
    uint8_t& S = FStatuses[static_cast<size_t>(Scan.I)];
    if (Scan.Active) {
      if (Code) S = WithCode(S);
    } else {
      std::memset(T.data() + Scan.Gap, ' ', End - Scan.Gap);
      S = WithInactive(S);
    }
    Scan.Keep(T, End - Scan.Gap);
    return true;
  }
  return false;
}

// A { comment or directive; a comment may be a suppression comment.
TCodeLines::TScanStep TCodeLines::ScanBrace(TPreScan& Scan, TLineRef& T) {
  if (Scan.InLongString) return TScanStep::Plain;
  if (Scan.Gap + 1 < T.size() && T[Scan.Gap + 1] == '$') {
    ScanDirective(Scan.Active, Scan.I, true, Scan.P, Scan.Gap);
  } else {
    uint8_t Found = 0;
    if (Scan.Suppression) {
      if (Scan.Next.Line != Scan.I || Scan.Gap + 1 < Scan.Next.From || (Scan.Next.At != std::string::npos && Scan.Next.At < Scan.Gap + 1)) {
        Scan.Next.Line = Scan.I;
        Scan.Next.From = Scan.Gap + 1;
        Scan.Next.At = T.find(Scan.Marker, Scan.Gap + 1);
        Scan.Next.Read = false;
      }
      if (Scan.Next.At != std::string::npos) {
        if (!Scan.Next.Read || Scan.MarkerTrims) {
          std::string Rest = Trim(T.View().substr(Scan.Gap + 1));
          if (!Rest.empty()) Rest.resize(Utf8OffsetOfChar(Rest, Utf8Length(Rest) - 1));
          Scan.Next.Found = ReadSuppressionComment(Trim(Rest), Scan.Reports);
          Scan.Next.Read = true;
        }
        Found = Scan.Next.Found;
      }
    }
    ScanComment(Scan.I, Scan.P, Scan.Gap, Scan.Active, true);
    if (Found != 0) {
      FStatuses[static_cast<size_t>(Scan.I)] = Found;
      if (Found == stPartCodeSuppressed) AddSuppressedLine(Scan, Scan.I);
    }
  }
  return TScanStep::Consumed;
}

// A (* comment or directive.
TCodeLines::TScanStep TCodeLines::ScanParenStar(TPreScan& Scan, TLineRef& T) {
  if (Scan.InLongString || Scan.Gap + 1 >= T.size() || T[Scan.Gap + 1] != '*') return TScanStep::Plain;
  if (Scan.Gap + 2 < T.size() && T[Scan.Gap + 2] == '$') {
    ScanDirective(Scan.Active, Scan.I, false, Scan.P, Scan.Gap);
  } else {
    ScanComment(Scan.I, Scan.P, Scan.Gap, Scan.Active, false);
  }
  return TScanStep::Consumed;
}

// A // comment: it ends the line's text, and may be a suppression comment.
TCodeLines::TScanStep TCodeLines::ScanLineComment(TPreScan& Scan, TLineRef& T) {
  if (Scan.InLongString || Scan.Gap + 1 >= T.size() || T[Scan.Gap + 1] != '/' || !Scan.LineComments) return TScanStep::Plain;
  uint8_t& S = FStatuses[static_cast<size_t>(Scan.I)];
  if (Scan.Active) {
    if (S == stCode) {
      S = stPartCommentSlash;
    } else if (S < stPartCommentAsterisk) {
      S = stCommentSlash;
    }
    if (Scan.Suppression && S == stPartCommentSlash && T.find(Scan.Marker, Scan.Gap + 2) != std::string::npos) {
      const uint8_t Found = ReadSuppressionComment(Trim(T.View().substr(Scan.Gap + 2)), Scan.Reports);
      if (Found != 0) {
        S = Found;
        if (Found == stPartCodeSuppressed) AddSuppressedLine(Scan, Scan.I);
      }
    }
  } else {
    S = WithInactive(S);
  }
  // The text before the comment, trimmed; a pending "string" on this
  // line moves with it.
  const std::string_view Before = TrimView(T.View().substr(0, Scan.P));
  if (Scan.PendingLine == Scan.I && !Before.empty()) {
    const size_t Lead = T.find(Before);
    if (Lead != std::string::npos && Scan.PendingPos >= Lead) Scan.PendingPos -= Lead;
  }
  T.assign(Before);
  Scan.LineEnded = true;
  return TScanStep::Consumed;
}

// A string literal, or the quotes that open or close a multi-line one.
TCodeLines::TScanStep TCodeLines::ScanQuotes(TPreScan& Scan, TLineRef& T) {
  size_t Run = 1;
  while (Scan.Gap + Run < T.size() && T[Scan.Gap + Run] == '\'') ++Run;
  if (Scan.MultiLineStrings && Scan.Active && Run >= 3) {
    // As the tokenizer reads them: an odd run of three or more
    // quotes that ends its line opens the literal; the same number
    // of quotes closes it at the start of a line, after nothing but
    // blanks (quotes beyond them start the next token).
    if (Scan.InLongString) {
      if (Run >= Scan.LongStringRun && IsBlankPrefix(T.View().substr(0, Scan.Gap))) {
        Scan.InLongString = false;
        FStatuses[static_cast<size_t>(Scan.I)] = WithLiteral(FStatuses[static_cast<size_t>(Scan.I)]);
        Scan.Keep(T, Scan.LongStringRun);
        return TScanStep::Consumed;
      }
      FStatuses[static_cast<size_t>(Scan.I)] = WithLiteral(FStatuses[static_cast<size_t>(Scan.I)]);
      Scan.Keep(T, Run);
      return TScanStep::Consumed;
    }
    if (Run % 2 == 1 && Scan.Gap + Run == T.size()) {
      Scan.InLongString = true;
      Scan.LongStringRun = Run;
      FStatuses[static_cast<size_t>(Scan.I)] = WithLiteral(FStatuses[static_cast<size_t>(Scan.I)]);
      Scan.Keep(T, Run);
      return TScanStep::Consumed;
    }
  }
  if (Scan.InLongString) return TScanStep::Plain;  // a quote inside a multi-line literal is text
  // A literal runs to the next quote. A run of quotes that opens no
  // multi-line literal is read that way two at a time (each pair an empty
  // literal or a doubled quote), the same for every pair up to its last one
  // or two: those pairs are taken at once, so that a long run costs its
  // length, not its square.
  const size_t Close = Run >= 3 ? Scan.Gap + 2 * ((Run - 1) / 2) - 1 : T.find('\'', Scan.Gap + 1);
  const size_t End = Close == std::string::npos ? T.size() : Close + 1;
  uint8_t& S = FStatuses[static_cast<size_t>(Scan.I)];
  if (Scan.Active) {
    S = WithLiteral(S);
  } else {
    for (size_t K = Scan.Gap; K < End; ++K) T[K] = ' ';
    S = WithInactive(S);
  }
  Scan.Keep(T, End - Scan.Gap);
  return TScanStep::Consumed;
}

// The dot of the final end: the lines after it are dropped.
TCodeLines::TScanStep TCodeLines::ScanFinalEnd(TPreScan& Scan, TLineRef& T) {
  if (Scan.InLongString || Scan.P < 3) return TScanStep::Plain;
  if (SameText(T.View().substr(Scan.P - 3, 3), "end") &&
      (Scan.P == 3 || !(IsWordChar(T[Scan.P - 4]) || T[Scan.P - 4] == '&'))) {
    // The final end: nothing after it is read.
    T[Scan.P] = '.';
    T.resize(Scan.P + 1);
    for (int32_t J = Count() - 1; J > Scan.I; --J) DeleteLine(J);
    FStatuses.resize(FLines.size() + 1);
    FScopedEnums[static_cast<size_t>(Scan.I)] = FScopedEnumsNow;
    FMinEnumSizes[static_cast<size_t>(Scan.I)] = FMinEnumSizeNow;
    FRecordAligns[static_cast<size_t>(Scan.I)] = FRecordAlignNow;
    FRuntimeChecks[static_cast<size_t>(Scan.I)] = FRuntimeChecksNow;
    FWritableConsts[static_cast<size_t>(Scan.I)] = FWritableConstsNow;
    FCompleteBoolEval[static_cast<size_t>(Scan.I)] = FCompleteBoolEvalNow;
    return TScanStep::Finished;
  }
  return TScanStep::Plain;
}

// The word string: pending until a token that ends its type (see
// ScanPendingString).
TCodeLines::TScanStep TCodeLines::ScanStringWord(TPreScan& Scan, TLineRef& T) {
  if (Scan.InLongString || !Scan.Active || !Scan.LongStrings || T.size() - Scan.Gap < 6) return TScanStep::Plain;
  if (SameText(T.View().substr(Scan.Gap + 1, 5), "tring") &&
      (Scan.Gap + 6 >= T.size() || !IsWordChar(T[Scan.Gap + 6])) && (Scan.P == 0 || !IsWordChar(T[Scan.P - 1]))) {
    Scan.PendingLine = Scan.I;
    Scan.PendingPos = Scan.P + 5;
    Scan.Keep(T, 6);
    return TScanStep::Consumed;
  }
  return TScanStep::Plain;
}

// A "[" right after a pending "string" opens its length; one further on is
// an index in the operand of a cast (string(PChar(@Buf[I]))), and the word
// stays pending.
bool TCodeLines::OpensStringLength(const TPreScan& Scan, TLineRef& T) {
  if (Scan.PendingLine < 0) return true;
  const auto blank = [](std::string_view Text) { return Text.find_first_not_of(' ') == std::string_view::npos; };
  const std::string_view Scanned = T.View().substr(0, Scan.P);
  if (Scan.PendingLine == Scan.I) return blank(Scanned.substr(std::min(Scan.PendingPos + 1, Scanned.size())));
  const TLineRef L = LineRef(Scan.PendingLine);
  return blank(Scanned) && blank(L.View().substr(std::min(Scan.PendingPos + 1, L.size())));
}

// A token that may end the type after a pending "string": unless {$H+} is
// on, the word becomes ShortString.
TCodeLines::TScanStep TCodeLines::ScanPendingString(TPreScan& Scan, TLineRef& T) {
  if (Scan.Active && !Scan.InLongString && Scan.PendingLine >= 0) {
    if (FDirectiveHandler == nullptr || !FDirectiveHandler->IsSwitchOn("H+")) {
      TLineRef L = LineRef(Scan.PendingLine);
      if (Scan.PendingPos >= 5 && Scan.PendingPos < L.size() &&
          SameText(L.View().substr(Scan.PendingPos - 5, 6), "string")) {
        if (Scan.PendingLine != Scan.I) {
          L.replace(Scan.PendingPos - 5, 6, "ShortString");
        } else {
          // The scanned text after "string" moves into the gap, not
          // the rest of the line; a gap too narrow is widened by
          // half the line, so that it serves many more.
          if (Scan.Gap - Scan.P < 5) {
            const size_t Widen = std::max<size_t>(5, T.size() / 2);
            T.insert(Scan.P, Widen, ' ');
            Scan.Gap += Widen;
            Scan.Next.Line = -1;  // the text still to scan moved
          }
          std::memmove(T.data() + Scan.PendingPos + 6, T.data() + Scan.PendingPos + 1, Scan.P - Scan.PendingPos - 1);
          std::memcpy(T.data() + Scan.PendingPos - 5, "ShortString", 11);
          Scan.P += 5;
        }
      }
    }
    Scan.PendingLine = -1;
  }
  return TScanStep::Plain;
}

void TCodeLines::PreScan() {
  if (FDirectiveHandler != nullptr) {
    FDirectiveHandler->Reset(false);
    // The run's alignment and check switches (of its options) hold up to
    // the first directive that changes them.
    const TAutoStringList& States = FDirectiveHandler->SwitchStates();
    for (int32_t I = 0; I < States.GetCount(); ++I)
      if (const uint8_t Align = TDirectiveHandler::RecordAlignOf(States.Get(I)); Align != 0) FRecordAlignNow = Align;
    FRuntimeChecksNow = RuntimeChecksOf(*FDirectiveHandler);
    FWritableConstsNow = FDirectiveHandler->IsSwitchOn("J+");
    FCompleteBoolEvalNow = FDirectiveHandler->IsSwitchOn("B+");
  }
  FDeclaredLine = 0;
  FDeclaredColumn = 0;
  const TAnalysisGlobals* G = FModule != nullptr ? &FModule->Globals() : nullptr;
  TPreScan Scan;
  Scan.Target = G != nullptr ? G->Settings.Target : TCompilerTarget{119};
  Scan.LineComments = HasLineComments(Scan.Target);
  Scan.LongStrings = HasLongStrings(Scan.Target);
  Scan.MultiLineStrings = HasMultiLineStrings(Scan.Target);
  Scan.Suppression = G != nullptr && G->Settings.SuppressionEnabled && !G->Settings.SuppressionMarker.empty();
  Scan.Marker = G != nullptr ? G->Settings.SuppressionMarker : std::string();
  Scan.MarkerTrims = !Scan.Marker.empty() && static_cast<unsigned char>(Scan.Marker[0]) <= 0x20;

  for (Scan.I = 0; Scan.I < Count(); ++Scan.I) {
    if (G != nullptr && (Scan.I & 1023) == 0) G->Callbacks.PollCancel();
    Scan.P = 0;
    Scan.Gap = 0;
    Scan.LineEnded = false;
    try {
      while (!Scan.LineEnded) {
        TLineRef T = LineRef(Scan.I);
        if (Scan.Gap >= T.size()) {
          T.resize(Scan.P);
          break;
        }
        if (KeepPlainRun(Scan, T)) continue;
        TScanStep Step = TScanStep::Plain;
        switch (T[Scan.Gap]) {
          case '{':
            Step = ScanBrace(Scan, T);
            break;
          case '(':
            Step = ScanParenStar(Scan, T);
            break;
          case '/':
            Step = ScanLineComment(Scan, T);
            break;
          case '\'':
            Step = ScanQuotes(Scan, T);
            break;
          case '.':
            Step = ScanFinalEnd(Scan, T);
            break;
          case 's':
          case 'S':
            Step = ScanStringWord(Scan, T);
            break;
          case '[':
            // "string[": a ShortString with its length; the pending word stays as it is.
            if (Scan.Active && !Scan.InLongString && OpensStringLength(Scan, T)) Scan.PendingLine = -1;
            break;
          case ')':
          case ';':
          case '=':
          case ']':
            Step = ScanPendingString(Scan, T);
            break;
          case ' ':
            break;
          default:
            if (Scan.Active) FStatuses[static_cast<size_t>(Scan.I)] = WithCode(FStatuses[static_cast<size_t>(Scan.I)]);
            break;
        }
        if (Step == TScanStep::Finished) return;
        if (Step == TScanStep::Consumed) continue;
        if (T[Scan.Gap] != ' ') NoteCodeChar(Scan, T[Scan.Gap], Scan.P);
        if (!Scan.Active) {
          T[Scan.Gap] = ' ';
          FStatuses[static_cast<size_t>(Scan.I)] = WithInactive(FStatuses[static_cast<size_t>(Scan.I)]);
        }
        Scan.Keep(T, 1);
      }
      FScopedEnums[static_cast<size_t>(Scan.I)] = FScopedEnumsNow;
      FMinEnumSizes[static_cast<size_t>(Scan.I)] = FMinEnumSizeNow;
      FRecordAligns[static_cast<size_t>(Scan.I)] = FRecordAlignNow;
      FRuntimeChecks[static_cast<size_t>(Scan.I)] = FRuntimeChecksNow;
      FWritableConsts[static_cast<size_t>(Scan.I)] = FWritableConstsNow;
      FCompleteBoolEval[static_cast<size_t>(Scan.I)] = FCompleteBoolEvalNow;
    } catch (...) {
      // On an error the line keeps its scanned text, followed by the rest.
      TLineRef T = LineRef(Scan.I);
      if (Scan.P < Scan.Gap && Scan.Gap <= T.size()) T.erase(Scan.P, Scan.Gap - Scan.P);
      throw;
    }
  }

  if (Scan.PendingLine >= 0) RaiseSyntaxError(Count());
  if (FDirectiveHandler != nullptr) {
    try {
      FDirectiveHandler->CheckAllClosed();
    } catch (const EEndifDirectiveMissing& E) {
      // The file of the innermost open block, an include file's when it opened
      // the block: its $ENDIF is missing there.
      std::string Path;
      if (FModule != nullptr && !FOpenBlockLines.empty()) {
        Path = FModule->FileNameAt(FOpenBlockLines.back());
      } else if (FModule != nullptr && FModule->FileList.GetCount() > 0) {
        Path = FModule->FileList.Get(0);
      }
      throw EOwnHandledError(std::string(E.what()) + " in " + plat::ToNativePath(Path));
    }
  }
}

}  // namespace kiv
