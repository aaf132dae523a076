#include "foundation/TextRoutines.h"

#include <algorithm>

#include "platform/Utf.h"

namespace kiv {

// --- UTF-8 primitives -------------------------------------------------------

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Byte offset of the 1-based character position Pos (Pos >= 1).
inline size_t OffsetOfPos(std::string_view S, int32_t Pos) { return Utf8OffsetOfChar(S, Pos - 1); }

// 1-based character position of the character that starts at byte Offset.
inline int32_t PosOfOffset(std::string_view S, size_t Offset) {
  return Utf8Length(S.substr(0, Offset)) + 1;
}

std::string EncodeChar(char32_t Ch) {
  std::string Out;
  plat::AppendUtf8(Out, Ch);
  return Out;
}

// Byte offset of the first occurrence of Sub in S at or after From that
// starts and ends on character boundaries; npos when none. A well-formed Sub
// can only match on boundaries, so the plain search serves; a malformed one
// is matched character by character.
size_t FindAtBoundary(std::string_view S, std::string_view Sub, size_t From) {
  if (plat::IsValidUtf8(Sub)) return S.find(Sub, From);
  std::vector<bool> Boundary(S.size() + 1, false);
  for (size_t P = 0; P < S.size();) {
    Boundary[P] = true;
    plat::NextUtf8Char(S, P);
  }
  Boundary[S.size()] = true;
  for (size_t P = From; P + Sub.size() <= S.size(); ++P)
    if (Boundary[P] && Boundary[P + Sub.size()] && S.compare(P, Sub.size(), Sub) == 0) return P;
  return std::string_view::npos;
}

// The upper-cased characters of S and the byte offset where each begins
// (with S.size() appended).
struct TUpperChars {
  std::u32string Chars;
  std::vector<size_t> Offsets;
};

TUpperChars ToUpperChars(std::string_view S) {
  TUpperChars R;
  R.Chars.reserve(S.size());
  R.Offsets.reserve(S.size() + 1);
  for (size_t P = 0; P < S.size();) {
    R.Offsets.push_back(P);
    R.Chars.push_back(plat::UpperCaseChar(plat::NextUtf8Char(S, P)));
  }
  R.Offsets.push_back(S.size());
  return R;
}

// Byte range [Begin, End) of the first case-insensitive occurrence of Sub in
// S; false when Sub is empty or absent.
bool FindNoCase(std::string_view Sub, std::string_view S, size_t& Begin, size_t& End) {
  if (Sub.empty()) return false;
  TUpperChars U = ToUpperChars(S);
  std::u32string N;
  for (size_t P = 0; P < Sub.size();) N.push_back(plat::UpperCaseChar(plat::NextUtf8Char(Sub, P)));
  size_t I = U.Chars.find(N);
  if (I == std::u32string::npos) return false;
  Begin = U.Offsets[I];
  End = U.Offsets[I + N.size()];
  return true;
}

}  // namespace

int32_t Utf8Length(std::string_view S) {
  int32_t N = 0;
  for (size_t P = 0; P < S.size(); ++N) {
    if (static_cast<unsigned char>(S[P]) < 0x80)
      ++P;
    else
      plat::NextUtf8Char(S, P);
  }
  return N;
}

size_t Utf8OffsetOfChar(std::string_view S, int32_t CharIndex) {
  size_t P = 0;
  for (int32_t I = 0; I < CharIndex && P < S.size(); ++I) {
    if (static_cast<unsigned char>(S[P]) < 0x80)
      ++P;
    else
      plat::NextUtf8Char(S, P);
  }
  return P;
}

std::string SanitizeUtf8(std::string_view S) {
  if (plat::IsValidUtf8(S)) return std::string(S);
  std::string Out;
  Out.reserve(S.size() + 8);
  for (size_t P = 0; P < S.size();) plat::AppendUtf8(Out, plat::NextUtf8Char(S, P));
  return Out;
}

std::string CopyChars(std::string_view S, int32_t Index, int32_t Count) {
  if (Index < 1) Index = 1;
  if (Count <= 0) return {};
  size_t Begin = OffsetOfPos(S, Index);
  size_t End = Begin + Utf8OffsetOfChar(S.substr(Begin), Count);
  return std::string(S.substr(Begin, End - Begin));
}

// --- Case -------------------------------------------------------------------

std::string AnsiUpperCase(std::string_view S) {
  std::string Out;
  Out.reserve(S.size());
  for (size_t P = 0; P < S.size();) {
    const auto B = static_cast<unsigned char>(S[P]);
    if (B < 0x80) {
      Out.push_back(B >= 'a' && B <= 'z' ? static_cast<char>(B - 0x20) : static_cast<char>(B));
      ++P;
      continue;
    }
    size_t Start = P;
    char32_t Ch = plat::NextUtf8Char(S, P);
    if (Ch == kReplacement && P == Start + 1)
      Out.push_back(S[Start]);  // keep a malformed byte as it is
    else
      plat::AppendUtf8(Out, plat::UpperCaseChar(Ch));
  }
  return Out;
}

std::string UpperCase(std::string_view S) {
  std::string Out(S);
  for (char& C : Out)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 0x20);
  return Out;
}

int32_t CompareText(std::string_view A, std::string_view B) {
  size_t N = std::min(A.size(), B.size());
  for (size_t I = 0; I < N; ++I) {
    auto Ca = static_cast<unsigned char>(A[I]), Cb = static_cast<unsigned char>(B[I]);
    if (Ca >= 'a' && Ca <= 'z') Ca -= 0x20;
    if (Cb >= 'a' && Cb <= 'z') Cb -= 0x20;
    if (Ca != Cb) return Ca < Cb ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

bool SameText(std::string_view A, std::string_view B) {
  return A.size() == B.size() && CompareText(A, B) == 0;
}

int32_t AnsiCompareText(std::string_view A, std::string_view B) {
  // While both sides are ASCII the characters are single bytes whose upper
  // case is the letter's; the first byte of another character on either side
  // leaves the rest to the full decoding (a character above ASCII may have
  // an ASCII upper case).
  const size_t Common = std::min(A.size(), B.size());
  size_t I = 0;
  for (; I < Common; ++I) {
    auto Ca = static_cast<unsigned char>(A[I]), Cb = static_cast<unsigned char>(B[I]);
    if ((Ca | Cb) >= 0x80) break;
    if (Ca == Cb) continue;
    if (Ca >= 'a' && Ca <= 'z') Ca -= 0x20;
    if (Cb >= 'a' && Cb <= 'z') Cb -= 0x20;
    if (Ca != Cb) return Ca < Cb ? -1 : 1;
  }
  if (I == Common) return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
  size_t Pa = I, Pb = I;
  while (Pa < A.size() && Pb < B.size()) {
    char32_t Ca = plat::UpperCaseChar(plat::NextUtf8Char(A, Pa));
    char32_t Cb = plat::UpperCaseChar(plat::NextUtf8Char(B, Pb));
    if (Ca != Cb) return Ca < Cb ? -1 : 1;
  }
  if (Pa < A.size()) return 1;
  if (Pb < B.size()) return -1;
  return 0;
}

bool AnsiSameText(std::string_view A, std::string_view B) { return AnsiCompareText(A, B) == 0; }

std::string Trim(std::string_view S) { return std::string(TrimView(S)); }

std::string TrimLeft(std::string_view S) {
  size_t I = 0;
  while (I < S.size() && static_cast<unsigned char>(S[I]) <= 0x20) ++I;
  return std::string(S.substr(I));
}

std::string TrimRight(std::string_view S) {
  size_t N = S.size();
  while (N > 0 && static_cast<unsigned char>(S[N - 1]) <= 0x20) --N;
  return std::string(S.substr(0, N));
}

// --- Text before and after a mark --------------------------------------------

std::string TextBeforeChar(char32_t Ch, std::string_view S) {
  size_t I = S.find(EncodeChar(Ch));
  return std::string(I == std::string_view::npos ? S : S.substr(0, I));
}

// Kept without a caller yet: one of the text-slicing routines of the string unit.
std::string TextBeforeCharNoCase(char32_t Ch, std::string_view S) {
  const char32_t U = plat::UpperCaseChar(Ch);
  for (size_t P = 0; P < S.size();) {
    size_t Start = P;
    if (plat::UpperCaseChar(plat::NextUtf8Char(S, P)) == U) return std::string(S.substr(0, Start));
  }
  return std::string(S);
}

std::string TextBeforeTextNoCase(std::string_view Sub, std::string_view S) {
  size_t Begin, End;
  if (!FindNoCase(Sub, S, Begin, End)) return std::string(S);
  return std::string(S.substr(0, Begin));
}

// Kept without a caller yet: one of the text-slicing routines of the string unit.
std::string TextBeforeLastChar(char32_t Ch, std::string_view S) {
  size_t I = S.rfind(EncodeChar(Ch));
  return std::string(I == std::string_view::npos ? S : S.substr(0, I));
}

// Kept without a caller yet: one of the text-slicing routines of the string unit.
std::string TextFollowingChar(char32_t Ch, std::string_view S) {
  std::string N = EncodeChar(Ch);
  size_t I = S.find(N);
  return I == std::string_view::npos ? std::string() : std::string(S.substr(I + N.size()));
}

std::string TextAfterTextNoCase(std::string_view Sub, std::string_view S) {
  size_t Begin, End;
  if (!FindNoCase(Sub, S, Begin, End)) return {};
  return std::string(S.substr(End));
}

// Kept without a caller yet: one of the text-slicing routines of the string unit.
std::string TextAfterLastChar(char32_t Ch, std::string_view S) {
  std::string N = EncodeChar(Ch);
  size_t I = S.rfind(N);
  return std::string(I == std::string_view::npos ? S : S.substr(I + N.size()));
}

// Kept without a caller yet: one of the text-slicing routines of the string unit.
std::string TextFrom(std::string_view S, int32_t Index) {
  if (Index < 1) Index = 1;
  return std::string(S.substr(OffsetOfPos(S, Index)));
}

// --- Searching ------------------------------------------------------------------

// Kept without a caller yet: the character search of the string unit, beside CharPosFrom.
int32_t CharPos(char32_t Ch, std::string_view S) {
  size_t I = S.find(EncodeChar(Ch));
  return I == std::string_view::npos ? 0 : PosOfOffset(S, I);
}

// Kept without a caller yet: the character search from a position of the string unit.
int32_t CharPosFrom(std::string_view S, char32_t Ch, int32_t Start) {
  if (Start < 1) Start = 1;
  size_t From = OffsetOfPos(S, Start);
  if (From >= S.size()) return 0;
  size_t I = S.find(EncodeChar(Ch), From);
  return I == std::string_view::npos ? 0 : PosOfOffset(S, I);
}

// Kept without a caller yet: the blank-skipping scan of the string unit.
int32_t SkipBlanks(std::string_view S, int32_t Start) {
  if (Start < 1) Start = 1;
  size_t From = OffsetOfPos(S, Start);
  size_t I = S.find_first_not_of(' ', From);
  return I == std::string_view::npos ? 0 : PosOfOffset(S, I);
}

int32_t PosText(std::string_view Sub, std::string_view S) { return PosTextFrom(Sub, S, 1); }

int32_t PosTextFrom(std::string_view Sub, std::string_view S, int32_t Start) {
  if (Sub.empty() || S.empty()) return 0;
  if (Start < 1) Start = 1;
  size_t From = OffsetOfPos(S, Start);
  if (From >= S.size()) return 0;
  // ASCII upper-casing keeps every byte where it is.
  std::string U = UpperCase(S);
  size_t I = FindAtBoundary(U, UpperCase(Sub), From);
  return I == std::string_view::npos ? 0 : PosOfOffset(S, I);
}

// --- Tests --------------------------------------------------------------------

// Kept without a caller yet: the operator-word tests of the string unit, for reading Boolean texts.
bool IsAndWord(std::string_view S) { return SameText(S, "and"); }
bool IsNotWord(std::string_view S) { return SameText(S, "not"); }
bool IsOrWord(std::string_view S) { return SameText(S, "or"); }
bool IsXorWord(std::string_view S) { return SameText(S, "xor"); }
// Kept without a caller yet: the Boolean-word tests of the string unit, for reading Boolean texts.
bool IsTrueWord(std::string_view S) { return SameText(S, "True"); }
bool IsFalseWord(std::string_view S) { return SameText(S, "False"); }
bool IsBooleanWord(std::string_view S) { return IsTrueWord(S) || IsFalseWord(S); }

bool IsGuidText(std::string_view S) {
  // A non-ASCII character can never be part of a GUID, so bytes are characters here.
  if (S.size() != 38 || S.front() != '{' || S.back() != '}') return false;
  for (size_t I = 1; I < 37; ++I) {
    const char C = S[I];
    if (I == 9 || I == 14 || I == 19 || I == 24) {
      if (C != '-') return false;
    } else if (!((C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F'))) {
      return false;
    }
  }
  return true;
}

// Kept without a caller yet: the numeric-text test of the string unit.
bool IsNumericText(std::string_view S) {
  return std::all_of(S.begin(), S.end(),
                     [](char C) { return C == ' ' || C == '.' || (C >= '0' && C <= '9'); });
}

bool HasNonAsciiChar(std::string_view S) {
  return std::any_of(S.begin(), S.end(), [](char C) { return static_cast<unsigned char>(C) >= 0x80; });
}

void AddQuotedLiterals(std::string_view S, std::vector<std::string>& Literals) {
  size_t From = 0;
  for (;;) {
    size_t Open = S.find('\'', From);
    if (Open == std::string_view::npos) return;
    size_t Close = S.find('\'', Open + 1);
    if (Close == std::string_view::npos) return;
    Literals.emplace_back(S.substr(Open + 1, Close - Open - 1));
    From = Close + 1;
  }
}

bool QuotedLiteralsDiffer(std::string_view A, std::string_view B) {
  std::vector<std::string> La, Lb;
  AddQuotedLiterals(A, La);
  AddQuotedLiterals(B, Lb);
  if (La.size() != Lb.size()) return false;
  for (size_t I = 0; I < La.size(); ++I)
    if (La[I] != Lb[I]) return true;
  return false;
}

// --- Edits ---------------------------------------------------------------------

std::string RemoveCharsInArray(std::string_view S, std::u32string_view Chars) {
  std::string Out;
  Out.reserve(S.size());
  // An ASCII character's byte is never part of another character's
  // sequence: such characters go byte by byte.
  if (std::all_of(Chars.begin(), Chars.end(), [](char32_t C) { return C < 0x80; })) {
    for (const char C : S)
      if (Chars.find(static_cast<char32_t>(static_cast<unsigned char>(C))) == std::u32string_view::npos) Out += C;
    return Out;
  }
  for (size_t P = 0; P < S.size();) {
    size_t Start = P;
    char32_t Ch = plat::NextUtf8Char(S, P);
    bool Malformed = Ch == kReplacement && P == Start + 1;
    if (Malformed || Chars.find(Ch) == std::u32string_view::npos) Out.append(S.substr(Start, P - Start));
  }
  return Out;
}

std::string RemoveCharsOf(std::string_view S, std::string_view Chars) {
  std::u32string Set;
  for (size_t P = 0; P < Chars.size();) Set.push_back(plat::NextUtf8Char(Chars, P));
  return RemoveCharsInArray(S, Set);
}

// Kept without a caller yet: the character replacement of the string unit.
std::string ReplaceChar(std::string_view S, char32_t OldCh, char32_t NewCh) {
  std::string Old = EncodeChar(OldCh), New = EncodeChar(NewCh);
  std::string Out;
  Out.reserve(S.size());
  size_t From = 0;
  for (;;) {
    size_t I = S.find(Old, From);
    if (I == std::string_view::npos) break;
    Out.append(S.substr(From, I - From));
    Out.append(New);
    From = I + Old.size();
  }
  Out.append(S.substr(From));
  return Out;
}

// Kept without a caller yet: the column replacement of the string unit, for fixed-width text.
std::string ReplaceColumns(std::string_view S, std::string_view Insert, int32_t FromCol,
                           int32_t ToCol) {
  std::string Out = CopyChars(S, 1, FromCol <= 1 ? 0 : FromCol - 1);
  Out.append(Insert);
  // Width in characters; the 64-bit sum keeps extreme columns from overflowing.
  const int64_t Width = int64_t{ToCol} - FromCol + 1;
  for (int64_t N = Utf8Length(Insert); N < Width; ++N) Out.push_back(' ');
  if (ToCol < INT32_MAX) Out.append(TextFrom(S, ToCol + 1 < 1 ? 1 : ToCol + 1));
  return Out;
}

std::vector<std::string> SplitText(std::string_view S, std::u32string_view Delimiters) {
  std::vector<std::string> Parts;
  size_t PieceStart = 0;
  for (size_t P = 0; P < S.size();) {
    size_t Start = P;
    char32_t Ch = plat::NextUtf8Char(S, P);
    bool Malformed = Ch == kReplacement && P == Start + 1;
    if (!Malformed && Delimiters.find(Ch) != std::u32string_view::npos) {
      Parts.emplace_back(S.substr(PieceStart, Start - PieceStart));
      PieceStart = P;
    }
  }
  if (PieceStart < S.size()) Parts.emplace_back(S.substr(PieceStart));
  return Parts;
}

namespace {

// The magnitude and sign of an integer text, with the magnitude bounded by
// what a signed integer of Bits bits takes: all of its bits for
// hexadecimal, the signed range for decimal.
template <unsigned Bits>
std::optional<uint64_t> ParseClassLibraryInteger(std::string_view S) {
  size_t I = 0;
  while (I < S.size() && S[I] == ' ') ++I;
  bool Negative = false;
  if (I < S.size() && (S[I] == '+' || S[I] == '-')) Negative = S[I++] == '-';
  bool Hex = false;
  if (I < S.size() && (S[I] == '$' || S[I] == 'x' || S[I] == 'X')) {
    Hex = true;
    ++I;
  } else if (I + 1 < S.size() && S[I] == '0' && (S[I + 1] == 'x' || S[I + 1] == 'X')) {
    Hex = true;
    I += 2;
  }
  if (I == S.size()) return std::nullopt;
  const uint64_t Top = uint64_t{1} << (Bits - 1);
  const uint64_t Limit = Hex ? Top - 1 + Top : (Negative ? Top : Top - 1);
  const uint64_t Base = Hex ? 16 : 10;
  uint64_t V = 0;
  for (; I < S.size(); ++I) {
    const char C = S[I];
    uint64_t D;
    if (C >= '0' && C <= '9')
      D = static_cast<uint64_t>(C - '0');
    else if (Hex && C >= 'a' && C <= 'f')
      D = static_cast<uint64_t>(C - 'a' + 10);
    else if (Hex && C >= 'A' && C <= 'F')
      D = static_cast<uint64_t>(C - 'A' + 10);
    else
      return std::nullopt;
    if (V > (Limit - D) / Base) return std::nullopt;
    V = V * Base + D;
  }
  return Negative ? 0 - V : V;
}

}  // namespace

std::optional<int32_t> TryStrToInt32(std::string_view S) {
  const std::optional<uint64_t> V = ParseClassLibraryInteger<32>(S);
  if (!V) return std::nullopt;
  return static_cast<int32_t>(static_cast<uint32_t>(*V));
}

std::optional<int64_t> TryStrToInt64(std::string_view S) {
  const std::optional<uint64_t> V = ParseClassLibraryInteger<64>(S);
  if (!V) return std::nullopt;
  return static_cast<int64_t>(*V);
}

}  // namespace kiv
