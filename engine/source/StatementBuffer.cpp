#include "source/StatementBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/EngineErrors.h"
#include "foundation/TextHash.h"
#include "model/AnalysisGlobals.h"
#include "source/Keywords.h"

namespace kiv {

namespace {

std::string_view TrimBlanks(std::string_view S) {
  while (!S.empty() && static_cast<unsigned char>(S.front()) <= ' ') S.remove_prefix(1);
  while (!S.empty() && static_cast<unsigned char>(S.back()) <= ' ') S.remove_suffix(1);
  return S;
}

bool StopsStatement(uint8_t KeywordId) {
  switch (KeywordId) {
    case kwAsm:
    case kwBegin:
    case kwDo:
    case kwElse:
    case kwEnd:
    case kwOf:
    case kwThen:
    // A statement list also ends at these without ";": what follows is
    // another statement.
    case kwExcept:
    case kwFinalization:
    case kwFinally:
    case kwInitialization:
    case kwUntil:
      return true;
    default:
      return false;
  }
}

// Whether a token ends the statement being read. Paren is the depth of
// parentheses opened in it so far: a ";" inside them separates the fields of
// a record constant (C: TRec = (A: 1; B: 2)) or the parameters of a routine
// heading, and ends nothing. A keyword that stops a statement ends it at any
// depth (an anonymous method inside a call's arguments has statements of its
// own).
bool EndsStatement(TToken Kind, uint8_t KeywordId, int32_t& Paren) {
  if (Kind == toLeftPar) {
    ++Paren;
  } else if (Kind == toRightPar) {
    if (Paren > 0) --Paren;
  } else if (Kind == toSemicolon) {
    return Paren == 0;
  }
  return Kind == toEndOfFile || StopsStatement(KeywordId);
}

}  // namespace

// --- TTokenStream ---------------------------------------------------------------

void TTokenStream::Clear() {
  FKinds.clear();
  FKeywordIds.clear();
  FLines.clear();
  FColumns.clear();
  FSpans.clear();
  FTexts.clear();
  FError.clear();
  FErrorAt = -1;
}

void TTokenStream::Record(TAnsiTokenizer& Tokenizer, const std::atomic<bool>* Cancel) {
  Clear();
  TToken Kind = toNone;
  uint8_t KeywordId = 0;
  std::string_view Text;
  try {
    do {
      Tokenizer.NextToken(Kind, KeywordId, Text);
      // Spans are 32-bit: a text beyond that ends the stream (no module has
      // that much; the pre-scan caps a module well below).
      if (Text.size() >= UINT32_MAX - FTexts.size()) throw EOwnHandledError("Too many tokens");
      FKinds.push_back(Kind);
      FKeywordIds.push_back(KeywordId);
      FLines.push_back(Tokenizer.Line());
      FColumns.push_back(Tokenizer.TokenColumn());
      FSpans.push_back(TTextSpan{static_cast<uint32_t>(FTexts.size()), static_cast<uint32_t>(Text.size())});
      FTexts.append(Text);
      if (Cancel != nullptr && (FKinds.size() & 4095) == 0 && Cancel->load(std::memory_order_relaxed))
        throw ECancelled();
    } while (Kind != toEndOfFile);
  } catch (const EOwnHandledError& E) {
    // The tokenizer is left at the end of its input: the end token it gives
    // then follows the error.
    FError = E.what();
    FErrorAt = Count();
    try {
      Tokenizer.NextToken(Kind, KeywordId, Text);
    } catch (const EOwnHandledError&) {
    }
    FKinds.push_back(toEndOfFile);
    FKeywordIds.push_back(0);
    FLines.push_back(Tokenizer.Line());
    FColumns.push_back(Tokenizer.TokenColumn());
    FSpans.push_back(TTextSpan{static_cast<uint32_t>(FTexts.size()), 0});
  }
}

// --- TStatementBuf ---------------------------------------------------------------

TStatementBuf::TStatementBuf(TAnsiTokenizer& Tokenizer, TStringTable& Names) : TStatementBuf(Names) {
  FTokenizer = &Tokenizer;
}

TStatementBuf::TStatementBuf(TStringTable& Names) : FNames(Names) {
  FWindows[0] = std::make_unique<TWindow>();
  FWindows[1] = std::make_unique<TWindow>();
  FW = FWindows[0].get();
  FPrevious = FWindows[1].get();
}

void TStatementBuf::Reset() {
  FCount = 0;
  FRemaining = 0;
  FW->Count = 0;
  FStreamPos = 0;
  FErrorRaised = false;
  FSplit = false;
  FCallParens.clear();
}

void TStatementBuf::Attach(const TTokenStream& Stream) {
  FStream = &Stream;
  FTokenizer = nullptr;
  Reset();
}

void TStatementBuf::Attach(TAnsiTokenizer& Tokenizer) {
  FTokenizer = &Tokenizer;
  FStream = nullptr;
  Reset();
}

void TStatementBuf::FillFromTokenizer(TWindow& W) {
  // The arena is sized, not cleared: bytes are copied into it directly, and
  // its length is only the end of the texts held.
  size_t Used = 0;
  int32_t Paren = 0;
  std::string_view Text;
  for (;;) {
    const size_t I = Idx(FCount);
    TToken Kind;
    uint8_t KeywordId;
    FTokenizer->NextToken(Kind, KeywordId, Text);
    if (Kind == toAssignment) FAssignmentMarker = 1;
    W.Reserve(I);
    W.Kinds[I] = Kind;
    W.KeywordIds[I] = KeywordId;
    W.Columns[I] = FTokenizer->TokenColumn();
    W.Lines[I] = FTokenizer->Line();
    // A window's texts are a few KiB at most (4096 tokens of lines of at
    // most 64 KiB).
    const size_t N = Text.size();
    if (W.Arena.size() - Used < N) W.Arena.resize(std::max(Used + N, W.Arena.size() * 2 + 256));
    char* const To = W.Arena.data() + Used;
    if (N <= 16) {
      for (size_t K = 0; K < N; ++K) To[K] = Text[K];  // most tokens: no call for a few bytes
    } else {
      std::memcpy(To, Text.data(), N);
    }
    W.Spans[I] = TTextSpan{static_cast<uint32_t>(Used), static_cast<uint32_t>(N)};
    Used += N;
    W.Count = ++FCount;
    if (EndsStatement(Kind, KeywordId, Paren)) break;
    if (FCount == kWindowSize) {
      FSplit = true;
      break;
    }
  }
  W.Base = W.Arena.data();
}

void TStatementBuf::FillFromStream(TWindow& W) {
  const TTokenStream& S = *FStream;
  W.Base = S.TextBase();
  int32_t Paren = 0;
  for (;;) {
    if (FStreamPos == S.ErrorAt() && !FErrorRaised) {
      // Where the tokenizer raised its error, the replay raises it too.
      FErrorRaised = true;
      throw EOwnHandledError(S.Error());
    }
    const int32_t From = FStreamPos;
    const size_t I = Idx(FCount);
    const TToken Kind = S.KindAt(From);
    const uint8_t KeywordId = S.KeywordIdAt(From);
    if (Kind == toAssignment) FAssignmentMarker = 1;
    W.Reserve(I);
    W.Kinds[I] = Kind;
    W.KeywordIds[I] = KeywordId;
    W.Columns[I] = S.ColumnAt(From);
    W.Lines[I] = S.LineAt(From);
    W.Spans[I] = S.SpanAt(From);
    W.Count = ++FCount;
    // The end of the input stays: every further fill delivers it again.
    if (Kind != toEndOfFile) ++FStreamPos;
    if (EndsStatement(Kind, KeywordId, Paren)) break;
    if (FCount == kWindowSize) {
      FSplit = true;
      break;
    }
  }
}

void TStatementBuf::Fill() {
  // The window held becomes the previous statement.
  std::swap(FW, FPrevious);
  TWindow& W = *FW;
  FCount = 0;
  FRemaining = 0;
  FAssignPos = -1;
  FTargetPos = -1;
  FRightSideNames.SetCount(0);
  FAssignmentMarker = 2;
  W.Count = 0;
  // A statement longer than a window goes on in the next one: the parentheses
  // it left open there stay open.
  const bool Continues = FSplit;
  FSplit = false;
  if (!Continues) FCallParens.clear();
  if (FStream != nullptr) {
    FillFromStream(W);
  } else {
    FillFromTokenizer(W);
  }
  if (FAssignmentMarker == 1 || FSplit) DropNamedArguments(Continues);
  FRemaining = FCount;
  if (FAssignmentMarker == 1) FindAssignment();
  FCurrent = -1;
  if (CheckDuplicates) RecordDuplicate();
}

// A named argument of a call through a Variant (Doc.SaveAs(FileName := Name,
// Copies := 2)) names a parameter of a method that no declaration shows, not
// a variable: its name and ":=" leave the window, and its value stands in the
// argument's place. The "(" of a call follows a name or a ")" or "]"; one
// after "=", ":" or "of" opens an enumeration ((Low := 1, High := 2) in Free
// Pascal's modes), whose names stay.
void TStatementBuf::DropNamedArguments(bool Continues) {
  TWindow& W = *FW;
  // The token before the window's first is the previous window's last where
  // the statement goes on from there.
  const auto KindBefore = [&](int32_t I, uint8_t& KeywordId) {
    if (I > 0) {
      KeywordId = W.KeywordIds[Idx(I - 1)];
      return W.Kinds[Idx(I - 1)];
    }
    KeywordId = Continues ? FLastKeywordId : static_cast<uint8_t>(kwNone);
    return Continues ? FLastKind : toNone;
  };
  const auto NamedAt = [&](int32_t I) {
    uint8_t KeywordId;
    const TToken Before = KindBefore(I, KeywordId);
    return I + 1 < FCount && W.Kinds[Idx(I)] == toSymbol && W.KeywordIds[Idx(I)] == kwNone &&
           W.Kinds[Idx(I + 1)] == toAssignment && (Before == toLeftPar || Before == toComma);
  };
  const bool Splits = FSplit;
  bool Any = false;
  for (int32_t I = 0; I + 1 < FCount && !Any && FAssignmentMarker == 1; ++I) Any = NamedAt(I);
  if (Any || Splits) {
    int32_t Out = 0;
    bool Assigns = false;
    for (int32_t I = 0; I < FCount; ++I) {
      const TToken K = W.Kinds[Idx(I)];
      if (K == toLeftPar) {
        uint8_t KeywordId;
        const TToken Before = KindBefore(I, KeywordId);
        FCallParens.push_back((Before == toSymbol && KeywordId == kwNone) || Before == toRightPar ||
                              Before == toRightBrack);
      } else if (K == toRightPar) {
        if (!FCallParens.empty()) FCallParens.pop_back();
      } else if (Any && !FCallParens.empty() && FCallParens.back() != 0 && NamedAt(I)) {
        ++I;  // the name and its ":="
        continue;
      }
      if (K == toAssignment) Assigns = true;
      if (Out != I) {
        const size_t From = Idx(I), To = Idx(Out);
        W.Kinds[To] = W.Kinds[From];
        W.KeywordIds[To] = W.KeywordIds[From];
        W.Columns[To] = W.Columns[From];
        W.Lines[To] = W.Lines[From];
        W.Spans[To] = W.Spans[From];
      }
      ++Out;
    }
    if (Any) {
      FCount = Out;
      W.Count = Out;
      FAssignmentMarker = Assigns ? 1 : 2;
    }
  }
  if (Splits && FCount > 0) {
    FLastKind = W.Kinds[Idx(FCount - 1)];
    FLastKeywordId = W.KeywordIds[Idx(FCount - 1)];
  }
}

void TStatementBuf::FindAssignment() {
  const TWindow& W = *FW;
  for (int32_t I = 0; I < FCount; ++I) {
    if (W.Kinds[Idx(I)] == toAssignment) {
      FAssignPos = I;
      break;
    }
  }
  if (FAssignPos < 0) return;
  // The target: the first word before ":=" outside parentheses and brackets.
  // A dot inside them belongs to an index or an argument (A[TKind.One] := X,
  // A[R.Row] := X), not to the target's own chain.
  // A name, or a dotted name, alone in parentheses that open the statement
  // ((Arr)[I] := 1, ((Arr))[I] := 1, (Obj).Items[I] := V) is read as if they
  // were not there: its last name is the target.
  const TBareGroup Group = BareGroupAt(0);
  int32_t Paren = 0;
  int32_t Brack = 0;
  for (int32_t I = FAssignPos - 1; I >= 0; --I) {
    const TToken K = W.Kinds[Idx(I)];
    if (K == toRightPar) {
      if (Paren == 0 && Brack == 0 && Group.Closes > 0 && I == Group.After - 1) {
        FTargetPos = Group.Name;
        break;
      }
      --Paren;
    } else if (K == toLeftPar) {
      ++Paren;
    } else if (K == toRightBrack) {
      --Brack;
    } else if (K == toLeftBrack) {
      ++Brack;
    } else if (K == toDot && Paren == 0 && Brack == 0) {
      break;
    } else if (K == toSymbol && Paren == 0 && Brack == 0) {
      FTargetPos = I;
      break;
    }
  }
  // The names on the right side, outside parentheses and brackets; of a
  // dotted chain only the last name.
  Paren = Brack = 0;
  int32_t Dots = 0;
  for (int32_t I = FCount - 1; I > FAssignPos; --I) {
    switch (W.Kinds[Idx(I)]) {
      case toRightPar: --Paren; break;
      case toLeftPar: ++Paren; break;
      case toRightBrack: --Brack; break;
      case toLeftBrack: ++Brack; break;
      case toDot: ++Dots; break;
      case toSymbol:
        if (Paren == 0 && Brack == 0 && Dots == 0) FRightSideNames.Add(I);
        break;
      default:
        if (IsOperatorSymbolToken(W.Kinds[Idx(I)])) Dots = 0;
        break;
    }
  }
}

bool TStatementBuf::RepeatsPrevious() const {
  const TWindow& W = *FW;
  const TWindow& P = *FPrevious;
  if (FCount != P.Count || FCount <= 1 || W.Kinds[Idx(FCount - 1)] == toEndOfFile) return false;
  for (int32_t I = 0; I < FCount; ++I) {
    const size_t J = Idx(I);
    const TToken K = W.Kinds[J];
    if (K != P.Kinds[J]) return false;
    const bool Same =
        (K == toAnsiString || K == toUnicodeString) ? W.Text(J) == P.Text(J) : SameTextAscii(W.Text(J), P.Text(J));
    if (!Same) return false;
  }
  return true;
}

void TStatementBuf::RecordDuplicate() {
  if (Module == nullptr || !RepeatsPrevious()) return;
  const int32_t FirstLine = FW->Lines[0];
  const std::string_view LineText = Module->RecordedLineText(FirstLine);
  if (SameTextAscii(TrimBlanks(LineText), "end;")) return;
  if (Module->SuppressionEnabled() &&
      (Module->IsReportSuppressedAt(FirstLine, kDuplicateLinesSection, kDuplicateLinesCheck) ||
       Module->IsReportSuppressedAt(FPrevious->Lines[0], kDuplicateLinesSection, kDuplicateLinesCheck)))
    return;
  TDuplicateLine Duplicate;
  Duplicate.ModuleIndex = Module->RecordedModuleIndex();
  Duplicate.Line = FirstLine;
  Duplicate.RepeatedLine = FPrevious->Lines[0];
  Module->AddDuplicateLine(Duplicate);
}

void TStatementBuf::CurrentToken(TToken& Kind, uint8_t& KeywordId, std::string_view& Text, int32_t& Line) const {
  if (FCurrent < 0 || FCurrent >= FCount) {
    Kind = toNone;
    KeywordId = 0;
    Text = {};
    Line = FCurrentLine;
    return;
  }
  const size_t I = Idx(FCurrent);
  Kind = FW->Kinds[I];
  KeywordId = FW->KeywordIds[I];
  Text = FW->Text(I);
  Line = FW->Lines[I];
}

void TStatementBuf::PeekToken(TToken& Kind, std::string_view& Text) {
  if (FRemaining == 0) Fill();
  const size_t I = Idx(FCurrent + 1);
  Kind = FW->Kinds[I];
  Text = FW->Text(I);
}

void TStatementBuf::PeekKind(TToken& Kind, uint8_t& KeywordId) {
  if (FRemaining == 0) Fill();
  const size_t I = Idx(FCurrent + 1);
  Kind = FW->Kinds[I];
  KeywordId = FW->KeywordIds[I];
}

int32_t TStatementBuf::PeekLine() {
  if (FRemaining == 0) Fill();
  return FW->Lines[Idx(FCurrent + 1)];
}

// Kept without a caller yet: the next token's keyword id, the light form of PeekKind.
uint8_t TStatementBuf::PeekSubkind() const {
  if (FRemaining == 0) return 0;
  return FW->KeywordIds[Idx(FCurrent + 1)];
}

// Kept without a caller yet: the next token's name id, for look-ahead on names without advancing.
int32_t TStatementBuf::PeekNameId(TToken& Kind) {
  if (FRemaining == 0) Fill();
  const size_t I = Idx(FCurrent + 1);
  Kind = FW->Kinds[I];
  const std::string_view Text = FW->Text(I);
  // Most names are written in lower case already: those go in as they are.
  size_t Upper = 0;
  while (Upper < Text.size() && !(Text[Upper] >= 'A' && Text[Upper] <= 'Z')) ++Upper;
  if (Upper == Text.size()) return FNames.Add(Text);
  FLowerText.assign(Text);
  for (size_t K = Upper; K < FLowerText.size(); ++K) {
    char& C = FLowerText[K];
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + ('a' - 'A'));
  }
  return FNames.Add(FLowerText);
}

void TStatementBuf::LookAhead(int32_t N, TToken& Kind, std::string_view& Text) const {
  const int32_t I = FCurrent + N + 1;
  if (N >= 0 && FRemaining > N && FW->Kinds[Idx(I)] != toEndOfFile) {
    Kind = FW->Kinds[Idx(I)];
    Text = FW->Text(Idx(I));
    return;
  }
  Kind = toNone;
  Text = {};
}

void TStatementBuf::SkipTo(int32_t Index) {
  while (FCurrent < Index && FRemaining > 0) {
    ++FCurrent;
    --FRemaining;
    FPreviousLine = FCurrentLine;
    FCurrentLine = FW->Lines[Idx(FCurrent)];
  }
}

bool TStatementBuf::SkipToImplementation() {
  for (;;) {
    if (FRemaining == 0) {
      Fill();
      if (FCount == 0) return false;
    }
    ++FCurrent;
    --FRemaining;
    const size_t I = Idx(FCurrent);
    FPreviousLine = FCurrentLine;
    FCurrentLine = FW->Lines[I];
    if (FW->KeywordIds[I] == kwImplementation) return true;
    if (FW->Kinds[I] == toEndOfFile) return false;
  }
}

int32_t TStatementBuf::NearestWord() const {
  if (FCurrent < 0) return -1;
  int32_t J = FCurrent < FCount ? FCurrent : FCount - 1;
  while (J >= 0 && FW->Kinds[Idx(J)] != toSymbol) --J;
  return J;
}

bool TStatementBuf::IsAssignmentTarget() const {
  const int32_t J = NearestWord();
  if (FTargetPos < 0 || J != FTargetPos) return false;
  // Not dereferenced; a target that ends the window counts as such.
  return J + 1 >= FCount || FW->Kinds[Idx(J + 1)] != toCaret;
}

bool TStatementBuf::ReachesAssignmentTarget() const {
  const int32_t J = NearestWord();
  if (FTargetPos < 0 || J < 0 || J > FTargetPos) return false;
  // No parenthesis or bracket around the word closes before the target.
  int32_t Depth = 0;
  for (int32_t I = J; I < FTargetPos; ++I) {
    const TToken K = FW->Kinds[Idx(I)];
    if (K == toLeftPar || K == toLeftBrack)
      ++Depth;
    else if ((K == toRightPar || K == toRightBrack) && --Depth < 0)
      return false;
  }
  return Depth == 0;
}

TStatementBuf::TBareGroup TStatementBuf::BareGroupAt(int32_t Open) const {
  const TWindow& W = *FW;
  auto KindAt = [&](int32_t I) { return I >= 0 && I < FCount ? W.Kinds[Idx(I)] : toNone; };
  int32_t Opens = 0;
  int32_t I = Open;
  while (KindAt(I) == toLeftPar) {
    ++Opens;
    ++I;
  }
  TBareGroup G;
  if (Opens == 0) return G;
  // Words and dots in turn, a word first and last, each word dereferenced
  // or not (P^, A.B^.C); a reserved word is no name.
  int32_t Name = -1;
  for (bool WordNext = true;; ++I, WordNext = !WordNext) {
    const TToken K = KindAt(I);
    if (WordNext && (K != toSymbol || W.KeywordIds[Idx(I)] != 0)) return G;
    if (WordNext) {
      Name = I;
      while (KindAt(I + 1) == toCaret) ++I;
    } else if (K != toDot) {
      break;
    }
  }
  for (int32_t K = 0; K < Opens; ++K, ++I)
    if (KindAt(I) != toRightPar) return G;
  G.Name = Name;
  G.Closes = Opens;
  G.After = I;
  return G;
}

bool TStatementBuf::FollowsCloseParen() const {
  for (int32_t I = (FCurrent <= FCount ? FCurrent : FCount) - 1; I >= 0; --I) {
    const TToken K = FW->Kinds[Idx(I)];
    if (K == toRightPar) return true;
    if (K == toSymbol) return false;
  }
  return false;
}

int32_t TStatementBuf::AsCastObjectBefore(int32_t At) const {
  const TWindow& W = *FW;
  auto KindAt = [&](int32_t I) { return I >= 0 && I < FCount ? W.Kinds[Idx(I)] : toNone; };
  auto IsWord = [&](int32_t I, uint8_t KeywordId) {
    return KindAt(I) == toSymbol && W.KeywordIds[Idx(I)] == KeywordId;
  };
  if (KindAt(At - 1) != toDot || KindAt(At - 2) != toRightPar) return -1;
  // The class after "as", with the names of its unit before it, inside as
  // many parentheses as close there (((Sender as TButton)).Tag).
  int32_t I = At - 3;
  while (KindAt(I) == toRightPar) --I;
  if (!IsWord(I, 0)) return -1;
  while (KindAt(I - 1) == toDot && IsWord(I - 2, 0)) I -= 2;
  if (!IsWord(I - 1, kwAs)) return -1;
  return IsWord(I - 2, 0) ? I - 2 : -1;
}

TToken TStatementBuf::KindBeyond(int32_t Index, uint8_t& KeywordId) const {
  if (Index < FCount) {
    KeywordId = FW->KeywordIds[Idx(Index)];
    return FW->Kinds[Idx(Index)];
  }
  KeywordId = 0;
  const int32_t At = FStreamPos + (Index - FCount);
  if (FStream == nullptr || Index - FCount >= kLookBeyondWindow || At >= FStream->Count()) return toNone;
  KeywordId = FStream->KeywordIdAt(At);
  return FStream->KindAt(At);
}

int32_t TStatementBuf::AnonymousMethodEnd(int32_t Heading) const {
  int32_t Depth = 0;
  for (int32_t I = Heading + 1;; ++I) {
    uint8_t Keyword;
    const TToken Kind = KindBeyond(I, Keyword);
    if (Kind == toNone || Kind == toEndOfFile) return -1;
    switch (Keyword) {
      case kwAsm:
      case kwBegin:
      case kwCase:
      case kwRecord:
      case kwTry:
        ++Depth;
        break;
      case kwEnd: {
        if (--Depth > 0) break;
        // A routine declared in the method's heading ends at "end;"; the
        // method's own body ends the method.
        uint8_t After;
        if (Depth < 0 || KindBeyond(I + 1, After) != toSemicolon) return I;
        break;
      }
      default:
        break;
    }
  }
}

int32_t TStatementBuf::CountCallArguments() {
  if (FCurrent < 0) {
    // The call begins at the window's first token, which counts as delivered.
    FCurrent = 0;
    if (FRemaining > 0) --FRemaining;
  }
  const TWindow& W = *FW;
  // A generic routine's type arguments (Foo<string, Integer>(a)), whose
  // "<" is the current token or the next, stand between its name and its
  // arguments: the count goes on after them.
  int32_t Name = FCurrent;
  int32_t Arity = 0;
  const int32_t Open = FCurrent < FCount && W.Kinds[Idx(FCurrent)] == toLeftChevron ? FCurrent
                       : FCurrent + 1 < FCount && W.Kinds[Idx(FCurrent + 1)] == toLeftChevron ? FCurrent + 1
                                                                                             : -1;
  if (Open >= 0)
    if (const int32_t Close = GenericArgListEnd(Open + 1, Arity); Close >= 0) Name = Close;
  int32_t Paren = 0;
  int32_t Brack = 0;
  int32_t Args = 0;
  // The window ends inside the argument list where an argument holds an
  // anonymous method's body (its "begin" ends the window) or a conditional
  // expression: the count goes on in the tokens after the window.
  for (int32_t I = Name == FCurrent ? FCurrent : Name + 1; I < FCount || Paren > 0; ++I) {
    uint8_t Keyword;
    switch (KindBeyond(I, Keyword)) {
      case toNone:
      case toEndOfFile:
        return Args;
      case toLeftPar: {
        uint8_t Next;
        if (Paren == 0 && Brack == 0 && I + 1 < FCount && KindBeyond(I + 1, Next) != toRightPar) ++Args;
        ++Paren;
        break;
      }
      case toComma:
        if (Paren == 0) return 0;
        if (Paren == 1 && Brack == 0) ++Args;
        break;
      case toRightPar:
        if (Paren > 0 && --Paren == 0) return Args;
        break;
      case toCaret:
      case toDot:
        if (I == Name || I == Name + 1) return 0;
        break;
      case toDiv:
      case toMultiply:
      case toPlus:
      case toMinus:
      case toEquals:
        if (Paren == 0) return 0;
        break;
      case toSymbol:
        if (Keyword != 0 && Args == 0) return 0;
        // An anonymous method is one argument: what its heading and body
        // hold is its own.
        if ((Keyword == kwProcedure || Keyword == kwFunction) && Paren > 0) {
          I = AnonymousMethodEnd(I);
          if (I < 0) return Args;
        }
        break;
      case toLeftBrack: ++Brack; break;
      case toRightBrack: --Brack; break;
      case toLeftChevron: {
        // A "<" opens type arguments (TPair<K, V>, whose comma is no
        // argument's) only where names up to a ">" form a list of them;
        // otherwise it compares (I < 2, True) and the comma after it counts,
        // as after a ">" of no such list (I > -1, True).
        if (const int32_t Close = TypeArgListEndBeyond(I + 1); Close >= 0)
          I = Close;
        else if (Paren == 0)
          return 0;
        break;
      }
      case toRightChevron:
        if (Paren == 0) return 0;
        break;
      default: break;
    }
  }
  return Args;
}

namespace {

// A word that may follow a complete operand: an operator or a word that
// ends an expression.
bool EndsOperand(uint8_t Keyword) {
  switch (Keyword) {
    case kwAnd: case kwOr: case kwXor: case kwDiv: case kwMod: case kwShl: case kwShr:
    case kwIs: case kwAs: case kwIn:
    case kwThen: case kwDo: case kwOf: case kwTo: case kwDownto:
    case kwElse: case kwEnd: case kwUntil: case kwExcept: case kwFinally:
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t TStatementBuf::TypeArgListEndBeyond(int32_t Start) const {
  int32_t Depth = 0;
  for (int32_t I = Start;; ++I) {
    uint8_t Keyword;
    switch (KindBeyond(I, Keyword)) {
      case toSymbol:
        if (Keyword != 0 && Keyword != kwString) return -1;
        break;
      case toDot:
      case toComma:
        break;
      case toLeftChevron:
        ++Depth;
        break;
      case toRightChevron: {
        if (Depth > 0) {
          --Depth;
          break;
        }
        if (I == Start) return -1;
        // What comes after a generic name: no operand (J > 3, J > K) nor
        // the "=" of ">=".
        uint8_t Next;
        switch (KindBeyond(I + 1, Next)) {
          case toSymbol:
            return EndsOperand(Next) ? I : -1;
          case toAnsiString:
          case toUnicodeString:
          case toInteger:
          case toFloat:
          case toEquals:
          case toAt:
          case toPlus:
          case toMinus:
            return -1;
          default:
            return I;
        }
      }
      default:
        return -1;
    }
  }
}

int32_t TStatementBuf::CountGenericParams() const {
  const TWindow& W = *FW;
  int32_t Start;
  if (FCurrent + 1 < FCount && W.Kinds[Idx(FCurrent + 1)] == toLeftChevron)
    Start = FCurrent + 1;
  else if (FCurrent >= 0 && FCurrent < FCount && W.Kinds[Idx(FCurrent)] == toLeftChevron)
    Start = FCurrent;
  else
    return 0;
  int32_t Depth = 1;
  int32_t Result = 1;
  for (int32_t I = Start + 1; I < FCount; ++I) {
    switch (W.Kinds[Idx(I)]) {
      case toSemicolon:
        if (Depth == 1) ++Result;
        break;
      case toComma:
        if (Depth == 1 && I + 1 < FCount) {
          const uint8_t Next = W.KeywordIds[Idx(I + 1)];
          if (Next != kwClass && Next != kwConstructor && Next != kwRecord) ++Result;
        }
        break;
      case toLeftChevron:
        ++Depth;
        break;
      case toRightChevron:
        if (Depth == 1) return Result;
        --Depth;
        break;
      default:
        break;
    }
  }
  return Result;
}

bool TStatementBuf::IsGenericArgList(int32_t& Arity, bool SkipOne) const {
  return GenericArgListEnd(FCurrent + (SkipOne ? 2 : 1), Arity) >= 0;
}

int32_t TStatementBuf::GenericArgListEnd(int32_t Start, int32_t& Arity) const {
  Arity = 1;
  int32_t Depth = 0;
  for (int32_t I = Start; I < FCount; ++I) {
    switch (FW->Kinds[Idx(I)]) {
      case toSymbol:
      case toDot:
        break;
      case toComma:
        if (Depth == 0) ++Arity;
        break;
      case toLeftChevron:
        ++Depth;
        break;
      case toRightChevron:
        if (Depth == 0) return I != Start ? I : -1;
        --Depth;
        break;
      default:
        return -1;
    }
  }
  return -1;
}

bool TStatementBuf::FindGenericCloseBeforeDot(int32_t& Index) const {
  int32_t Depth = 1;
  for (int32_t I = FCurrent + 1; I < FCount; ++I) {
    const TToken K = FW->Kinds[Idx(I)];
    if (K == toLeftChevron) {
      ++Depth;
    } else if (K == toRightChevron) {
      if (Depth > 1) {
        --Depth;
        continue;
      }
      if (I + 1 < FCount && FW->Kinds[Idx(I + 1)] == toDot) {
        Index = I;
        return true;
      }
      return false;
    }
  }
  return false;
}

}  // namespace kiv
