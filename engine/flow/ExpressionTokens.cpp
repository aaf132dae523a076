/*
 * Finds the token kind of a text or of a program element, sorts kinds into classes, and answers
 * questions of structure about a run of kinds. A kind is used as a plain number: it picks a row of
 * the text table and a bit of a class mask, so the numbering of the kinds, the row order and the
 * 64-bit width must stay in step. A text alone cannot tell which sort of parenthesis it is, so the
 * text path answers with etUnk kinds; the closer scans do not match those, while the group tests
 * do. No state is kept between calls.
 */
#include "flow/ExpressionTokens.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <limits>

#include "foundation/TextRoutines.h"
#include "flow/NumericEvaluator.h"
#include "foundation/StringTable.h"
#include "model/Elements.h"
#include "model/RoutineSlots.h"
#include "source/Keywords.h"

namespace kiv {

namespace {

// Name identifies the kind itself, Spelling is its source form. Where a kind has no fixed
// spelling, as with etSymbol or etConstInteger, the row repeats the kind's name, so such a
// Spelling is a placeholder and not source text.
struct TKindText {
  std::string_view Name;
  std::string_view Spelling;
};

// By kind.
constexpr std::array<TKindText, kExprTokenCount> kKindTexts = {{
    {"etNone", "etNone"},
    {"etUndetermined", "<Undetermined>"},
    {"et?", ""},
    {"et?", ""},
    {"et?", ""},
    {"et?", ""},
    {"etSymbol", "etSymbol"},
    {"et_Assigned", "Assigned"},
    {"et_High", "High"},
    {"et_Length", "Length"},
    {"et_Low", "Low"},
    {"et_Ord", "Ord"},
    {"et_SizeOf", "SizeOf"},
    {"etAddressOf", "@"},
    {"etAnd", "and"},
    {"etAs", "as"},
    {"etCaret", "^"},
    {"etComma", ","},
    {"etConstBoolean", "etConstBoolean"},
    {"etConstFloat", "etConstFloat"},
    {"etConstHexInteger", "etConstHexInteger"},
    {"etConstInteger", "etConstInteger"},
    {"etConstString", "etConstString"},
    {"etConstSymbol", "etConstSymbol"},
    {"etDiv", "/"},
    {"etDot", "."},
    {"etEmptySet", "[]"},
    {"etEqual", "="},
    {"etLeftSubParen", "("},
    {"etRightSubParen", ")"},
    {"etGreater", ">"},
    {"etGreaterOrEqual", ">="},
    {"etIn", "in"},
    {"etIntegerDiv", "div"},
    {"etIs", "is"},
    {"etKeyword", "etKeyword"},
    {"etKnownFuncLParen", "("},
    {"etKnownFuncRParen", ")"},
    {"etLeftBracket", "["},
    {"etLeftParen", "("},
    {"etLess", "<"},
    {"etLessOrEqual", "<="},
    {"etMathFunc", "etMathFunc"},
    {"etMinus", "-"},
    {"etModulus", "mod"},
    {"etMultiply", "*"},
    {"etNil", "nil"},
    {"etNot", "not"},
    {"etNotEqual", "<>"},
    {"etOr", "or"},
    {"etPlus", "+"},
    {"etRightBracket", "]"},
    {"etRightParen", ")"},
    {"etSemicolon", ";"},
    {"etShl", "shl"},
    {"etShr", "shr"},
    {"etSubCall", "SubCall"},
    {"etType", "Type"},
    {"etVar", "etVar"},
    {"etXor", "xor"},
    {"et?", ""},
    {"et?", ""},
    {"et?", ""},
    {"et?", ""},
}};

// A class of kinds as a 64-bit mask, bit n = kind n.
constexpr uint64_t Mask(std::initializer_list<TExprToken> Kinds) {
  uint64_t M = 0;
  // The one being shifted has to be 64 bits wide: etXor, for example, is row 59 of the table, far
  // past what an int shift can hold.
  for (TExprToken K : Kinds) M |= uint64_t{1} << K;
  return M;
}

constexpr uint64_t kSymbolKinds = Mask({etSymbol, et_Assigned, et_High, et_Length, et_Low, et_Ord, et_SizeOf,
                                        etConstSymbol, etKeyword, etMathFunc, etSubCall, etType, etVar});
constexpr uint64_t kComparisonKinds =
    Mask({etEqual, etGreater, etGreaterOrEqual, etLess, etLessOrEqual, etNotEqual});
constexpr uint64_t kRelationalKinds = kComparisonKinds | Mask({etIn, etIs});
constexpr uint64_t kParenKinds = Mask({etLeftSubParen, etRightSubParen, etLeftParen, etRightParen});
// etNone counts as logical here, which makes NeedsBlankBetweenTokens ask for a blank after it.
constexpr uint64_t kLogicalKinds = Mask({etNone, etAnd, etNot, etOr, etXor});
constexpr uint64_t kUnaryKinds = Mask({etAddressOf, etNot});
constexpr uint64_t kMultiplicativeKinds =
    Mask({etAnd, etAs, etDiv, etIntegerDiv, etModulus, etMultiply, etShl, etShr});
constexpr uint64_t kAdditiveKinds = Mask({etMinus, etOr, etPlus, etXor});
// The word kinds a blank must separate from a following word or "(".
constexpr uint64_t kNameKinds = Mask({etSymbol, etType, etVar});
constexpr uint64_t kNameFollowerKinds = Mask({etSymbol, etKeyword, etLeftParen});

// The bound is tested before the shift because shifting a 64-bit value by 64 or more is undefined;
// a kind beyond the table belongs to no class.
bool InClass(TExprToken Kind, uint64_t Class) {
  return Kind < kExprTokenCount && ((Class >> Kind) & 1) != 0;
}

// Texts are compared as the parser keeps them; these are ASCII.
bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit, which the caller takes as the
// end of a valid number.
int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

struct TWordKind {
  std::string_view Word;
  TExprToken Kind;
};

// The word operators and constants a text stands for, letter case ignored.
// "mod" and "as" bind as tightly as "*": operators like the others, though
// reserved words.
constexpr TWordKind kWordKinds[] = {
    {"and", etAnd}, {"as", etAs},   {"div", etIntegerDiv}, {"in", etIn},   {"is", etIs},
    {"mod", etModulus}, {"nil", etNil}, {"not", etNot}, {"or", etOr}, {"shl", etShl}, {"shr", etShr}, {"xor", etXor},
    {"true", etConstBoolean}, {"false", etConstBoolean},
};

bool InRange(std::span<const TExprToken> Tokens, int32_t Start) {
  return Start >= 0 && static_cast<size_t>(Start) < Tokens.size();
}

// The first token of one of the kinds at or after Start.
bool FindFirstOf(std::span<const TExprToken> Tokens, int32_t Start, uint64_t Kinds, int32_t& Index) {
  // Set before the range test, so Index is -1 after every failure, including an empty token list
  // or a Start outside it.
  Index = -1;
  if (!InRange(Tokens, Start)) return false;
  for (size_t I = static_cast<size_t>(Start); I < Tokens.size(); ++I)
    if (InClass(Tokens[I], Kinds)) {
      Index = static_cast<int32_t>(I);
      return true;
    }
  return false;
}

// Start must lie after the opener whose closer is wanted. In "a [ b [ c ] ]" a Start of 2 raises
// Depth at 3, lowers it at 5 and finds 6; a Start of 1 would count the outer opener too and find
// nothing. Only the given pair of kinds is counted, so other brackets in between have no effect.
bool FindCloser(std::span<const TExprToken> Tokens, int32_t Start, TExprToken Opener, TExprToken Closer,
                int32_t& Index) {
  Index = -1;
  if (!InRange(Tokens, Start)) return false;
  int64_t Depth = 0;
  for (size_t I = static_cast<size_t>(Start); I < Tokens.size(); ++I) {
    if (Tokens[I] == Opener) {
      ++Depth;
    } else if (Tokens[I] == Closer) {
      if (Depth == 0) {
        Index = static_cast<int32_t>(I);
        return true;
      }
      --Depth;
    }
  }
  return false;
}

}  // namespace

// --- names, spellings, classes ------------------------------------------------

std::string_view ExprTokenName(TExprToken Kind) { return Kind < kExprTokenCount ? kKindTexts[Kind].Name : "et?"; }

std::string_view ExprTokenSpelling(TExprToken Kind) {
  return Kind < kExprTokenCount ? kKindTexts[Kind].Spelling : std::string_view();
}

// Kept without a caller yet: the symbol class beside the other token classes.
bool IsSymbolExprToken(TExprToken Kind) { return InClass(Kind, kSymbolKinds); }
bool IsComparisonExprToken(TExprToken Kind) { return InClass(Kind, kComparisonKinds); }
// A superset of the comparisons: "in" and "is" are relational without being comparisons.
bool IsRelationalExprToken(TExprToken Kind) { return InClass(Kind, kRelationalKinds); }
bool IsParenExprToken(TExprToken Kind) { return InClass(Kind, kParenKinds); }
bool OpensGroup(TExprToken Kind) {
  return Kind == etLeftParen || Kind == etLeftSubParen || Kind == etLeftBracket || Kind == etKnownFuncLParen ||
         Kind == etUnkLeftParen;
}
// Must list the partner of each kind in OpensGroup: FindTopLevelTokens counts depth with the two,
// and an unpaired kind would shift the depth for the rest of the list.
bool ClosesGroup(TExprToken Kind) {
  return Kind == etRightParen || Kind == etRightSubParen || Kind == etRightBracket || Kind == etKnownFuncRParen ||
         Kind == etUnkRightParen;
}
bool IsLogicalExprToken(TExprToken Kind) { return InClass(Kind, kLogicalKinds); }
bool IsUnaryExprToken(TExprToken Kind) { return InClass(Kind, kUnaryKinds); }
bool IsMultiplicativeExprToken(TExprToken Kind) { return InClass(Kind, kMultiplicativeKinds); }
bool IsAdditiveExprToken(TExprToken Kind) { return InClass(Kind, kAdditiveKinds); }

// Smaller numbers bind tighter, from 1 for "@" and "not" to 4 for the relational operators; 0
// means that the kind is no operator, so test for it before comparing levels. The kind alone
// decides, so a minus sign gets 3 whether it has one operand or two.
int ExprTokenPrecedence(TExprToken Kind) {
  // "and" and "not" are in two classes each; the tighter level wins.
  if (IsUnaryExprToken(Kind)) return 1;
  if (IsMultiplicativeExprToken(Kind)) return 2;
  if (IsAdditiveExprToken(Kind)) return 3;
  if (IsRelationalExprToken(Kind)) return 4;
  return 0;
}

bool NeedsBlankBetweenTokens(TExprToken Prev, TExprToken Next) {
  if ((InClass(Prev, kNameKinds) && InClass(Next, kNameFollowerKinds)) ||
      (InClass(Next, kNameKinds) && InClass(Prev, kNameFollowerKinds)))
    return true;
  if (IsLogicalExprToken(Prev)) return true;
  // A logical word directly after a plain "(" stays attached, as in "(not", while "x and" gets its
  // blank. The other opening kinds are not exempt.
  return IsLogicalExprToken(Next) && Prev != etLeftParen;
}

// --- kinds of texts and elements ------------------------------------------------

bool TryTextToInt64(std::string_view Text, int64_t& Value) {
  // Reads leading blanks, one sign, an optional hexadecimal prefix ("$", "x" or "0x") and then
  // digits up to the end, so a trailing blank fails. Value is written only on success.
  size_t I = 0;
  while (I < Text.size() && Text[I] == ' ') ++I;
  bool Negative = false;
  // The index moves past either sign, while only "-" sets the flag.
  if (I < Text.size() && (Text[I] == '+' || Text[I] == '-')) Negative = Text[I++] == '-';
  int Base = 10;
  if (I < Text.size() && Text[I] == '$') {
    Base = 16;
    ++I;
  } else if (I < Text.size() && (Text[I] == 'x' || Text[I] == 'X')) {
    Base = 16;
    ++I;
  } else if (I + 1 < Text.size() && Text[I] == '0' && (Text[I + 1] == 'x' || Text[I + 1] == 'X')) {
    Base = 16;
    I += 2;
  }
  // A sign or prefix with no digit after it, such as "-" or "$", is not a number, and neither is
  // an empty text.
  if (I == Text.size()) return false;
  // The magnitude, unsigned: hexadecimal texts may fill all 64 bits; a
  // decimal one may reach 2^63 only with a minus sign.
  uint64_t Magnitude = 0;
  for (; I < Text.size(); ++I) {
    const int D = Base == 16 ? HexDigit(Text[I]) : (IsDigit(Text[I]) ? Text[I] - '0' : -1);
    if (D < 0) return false;
    const uint64_t Limit = Base == 16 ? std::numeric_limits<uint64_t>::max()
                                      : uint64_t{1} << 63;  // |Int64 min|
    // Tested before multiplying, so the magnitude cannot wrap. For decimals the limit is
    // 9223372036854775808: with 922337203685477580 read so far, a next digit 8 gives a bound of
    // 922337203685477580 and passes, while 9 gives 922337203685477579 and fails.
    if (Magnitude > (Limit - static_cast<uint64_t>(D)) / static_cast<uint64_t>(Base)) return false;
    Magnitude = Magnitude * static_cast<uint64_t>(Base) + static_cast<uint64_t>(D);
  }
  // The loop lets a decimal magnitude of 2^63 through for the sake of the lowest Int64; without a
  // minus sign it does not fit. Hexadecimal texts skip this test, so "$FFFFFFFFFFFFFFFF" becomes
  // -1.
  if (Base == 10 && !Negative && Magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return false;
  // Two's complement: the negation of the magnitude, as Int64.
  Value = static_cast<int64_t>(Negative ? ~Magnitude + 1 : Magnitude);
  return true;
}

// Checks the whole shape by hand, then lets from_chars compute the value, independent of the
// locale. Blanks at both ends are allowed, and Value is left alone on failure.
bool TryTextToFloat(std::string_view Text, double& Value) {
  while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
  while (!Text.empty() && Text.back() == ' ') Text.remove_suffix(1);
  bool Negative = false;
  // The sign is taken off here because from_chars does not accept a leading "+"; it is applied
  // again to the result. A second sign fails later for want of digits.
  if (!Text.empty() && (Text.front() == '+' || Text.front() == '-')) {
    Negative = Text.front() == '-';
    Text.remove_prefix(1);
  }
  // The shape first: from_chars alone would take "inf", "nan" and hex forms.
  // While reading the shape, Order tracks the decimal order of the first
  // significant digit (0 for 1.5, -1 for 0.25), to tell an overflow from an
  // underflow when the value does not fit.
  size_t I = 0, Digits = 0;
  int64_t Order = 0;
  bool Significant = false;
  for (; I < Text.size() && IsDigit(Text[I]); ++I, ++Digits) {
    // Digits after the first significant one raise the order: "150" ends at 2, and leading zeros
    // as in "007" leave it at 0.
    if (Significant) ++Order;
    Significant = Significant || Text[I] != '0';
  }
  if (I < Text.size() && Text[I] == '.') {
    for (++I; I < Text.size() && IsDigit(Text[I]); ++I, ++Digits) {
      // Counts the fraction places down to and including the first significant digit: "0.0025"
      // gives -3.
      if (!Significant) --Order;
      Significant = Significant || Text[I] != '0';
    }
  }
  // One digit on either side of the point is enough, so ".5" and "5." pass and "." does not.
  if (Digits == 0) return false;
  if (I < Text.size() && (Text[I] == 'e' || Text[I] == 'E')) {
    ++I;
    const bool NegativeExponent = I < Text.size() && Text[I] == '-';
    if (I < Text.size() && (Text[I] == '+' || Text[I] == '-')) ++I;
    const size_t ExponentStart = I;
    int64_t Exponent = 0;
    // Capped: any exponent this large is out of range either way.
    for (; I < Text.size() && IsDigit(Text[I]); ++I)
      Exponent = std::min<int64_t>(Exponent * 10 + (Text[I] - '0'), int64_t{1} << 30);
    if (I == ExponentStart) return false;
    // "0.001e400" comes to -3 + 400 = 397, an overflow, and "1000e-400" to 3 - 400 = -397, an
    // underflow. The sign of the exponent alone would not settle texts with long digit runs.
    Order += NegativeExponent ? -Exponent : Exponent;
  }
  if (I != Text.size()) return false;
  double Result = 0;
  const auto [End, Ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Result);
  if (End != Text.data() + Text.size()) return false;
  // Too large fails; too small to hold is zero.
  if (Ec == std::errc::result_out_of_range) {
    // from_chars reports both cases with the same error code and leaves Result unchanged, hence
    // the tracked order.
    if (Order > 0) return false;
    Result = 0;
  } else if (Ec != std::errc()) {
    return false;
  }
  Value = Negative ? -Result : Result;
  return true;
}

// A text has to pass two tests: be one of the evaluator's names, letter case ignored, and be
// present in the given string table. The length test is a cheap way out for most texts and must be
// widened if a longer or shorter name is added.
bool IsEvaluatorFunctionName(const TStringTable& Names, std::string_view Text) {
  if (Text.size() < 2 || Text.size() > 6) return false;
  for (std::string_view Name : TEvaluatorFunctionNames::kNames)
    if (SameText(Name, Text)) return Names.IndexOf(Text) >= 0;
  return false;
}

// The order of the tests decides the kind, since a text can satisfy several of them. Parentheses
// and chevrons come back as etUnk kinds, because their role depends on the tokens around them.
TExprToken TextToExprToken(std::string_view Text, const TStringTable& Names, const TKeywords& Keywords) {
  if (Text.size() == 1) {
    switch (Text[0]) {
      case '(': return etUnkLeftParen;
      case ')': return etUnkRightParen;
      case '<': return etUnkLeftChevron;
      case '>': return etUnkRightChevron;
      case '.': return etDot;
      case '[': return etLeftBracket;
      case ']': return etRightBracket;
      case '^': return etCaret;
      case '+': return etPlus;
      case '-': return etMinus;
      case ',': return etComma;
      default: break;
    }
  }
  int64_t IntValue = 0;
  // The first character is tested as well because TryTextToInt64 also accepts blanks, signs and a
  // bare "x" prefix, which would turn a name like "xA" into a number. "0x1F" counts as
  // etConstInteger; the hexadecimal kind is for "$". A decimal too large for Int64, such as
  // 9223372036854775808, falls through to the float test and, having no point, still ends as
  // etConstInteger.
  if (!Text.empty() && (Text[0] == '$' || IsDigit(Text[0])) && TryTextToInt64(Text, IntValue))
    return Text[0] == '$' ? etConstHexInteger : etConstInteger;
  if (Text.size() == 1) {
    switch (Text[0]) {
      case '@': return etAddressOf;
      case '=': return etEqual;
      case '/': return etDiv;
      case '*': return etMultiply;
      default: break;
    }
  }
  // Has to come before the reserved-word test below, which would otherwise report operators such
  // as "and" as etKeyword.
  for (const TWordKind& W : kWordKinds)
    if (SameText(W.Word, Text)) return W.Kind;
  // The length test keeps a lone quote, which is both first and last character, from passing as a
  // string.
  if (Text.size() >= 2 && Text.front() == '\'' && Text.back() == '\'') return etConstString;
  double FloatValue = 0;
  if (SameText(Text, "E") || !TryTextToFloat(Text, FloatValue)) {
    if (Text == ";") return etSemicolon;
    if (Keywords.IsReservedWord(Text)) return etKeyword;
    if (IsEvaluatorFunctionName(Names, Text)) return etMathFunc;
    return etSymbol;
  }
  // An exponent without "." counts as an integer text.
  return Text.find('.') != std::string_view::npos ? etConstFloat : etConstInteger;
}

// Goes from the specific to the general: the six intrinsic routines, recognized by their slot in
// the element's Globals, come before the general tests, and without Globals they are not looked
// for. A null element, or one that no test accepts, is etSymbol.
TExprToken ElementExprToken(const TAbsElement* Element) {
  if (Element == nullptr) return etSymbol;
  if (Element->Globals != nullptr) {
    struct TSlotKind {
      TRoutineSlot Slot;
      TExprToken Kind;
    };
    static constexpr TSlotKind kIntrinsics[] = {{rsAssigned, et_Assigned}, {rsHigh, et_High}, {rsLength, et_Length},
                                                {rsLow, et_Low},           {rsOrd, et_Ord},   {rsSizeOf, et_SizeOf}};
    for (const TSlotKind& S : kIntrinsics)
      if (IsRoutineSlot(*Element->Globals, Element, S.Slot)) return S.Kind;
  }
  // A constant is a variable too: it is tested first.
  if (Element->IsConstant()) return etConstSymbol;
  if (Element->IsPascalVariable()) return etVar;
  if (Element->IsSubprog()) return etSubCall;
  if (Element->IsType()) return etType;
  return etSymbol;
}

// --- scans over token-kind strings ------------------------------------------------

bool FindLeftBracketToken(std::span<const TExprToken> Tokens, int32_t Start, int32_t& Index) {
  return FindFirstOf(Tokens, Start, Mask({etLeftBracket}), Index);
}

// Stops at whichever of the two comes first. Parentheses of calls have kinds of their own and are
// passed over.
bool FindLeftBracketOrParenToken(std::span<const TExprToken> Tokens, int32_t Start, int32_t& Index) {
  return FindFirstOf(Tokens, Start, Mask({etLeftBracket, etLeftParen}), Index);
}

// Kept without a caller yet: the first left parenthesis from a position, beside the other token searches.
bool FindLeftParenToken(std::span<const TExprToken> Tokens, int32_t Start, int32_t& Index) {
  return FindFirstOf(Tokens, Start, Mask({etLeftParen}), Index);
}

bool FindLeftSubParenToken(std::span<const TExprToken> Tokens, int32_t Start, int32_t& Index) {
  return FindFirstOf(Tokens, Start, Mask({etLeftSubParen}), Index);
}

bool FindClosingBracketToken(std::span<const TExprToken> Tokens, int32_t Start, int32_t& Index) {
  return FindCloser(Tokens, Start, etLeftBracket, etRightBracket, Index);
}

// Start is the position after the opening parenthesis, as for the other closer searches.
bool FindClosingParenToken(std::span<const TExprToken> Tokens, int32_t Start, int32_t& Index) {
  return FindCloser(Tokens, Start, etLeftParen, etRightParen, Index);
}

bool FindClosingSubParenToken(std::span<const TExprToken> Tokens, int32_t Start, int32_t& Index) {
  return FindCloser(Tokens, Start, etLeftSubParen, etRightSubParen, Index);
}

// Walks back from a ">" to the "<" that opens a generic argument list and gives its index, or -1
// when the tokens read as comparisons. For A < B < C > > with Close at 6, the ">" at 5 and the "<"
// at 3 cancel out, and the result is 1.
int32_t FindGenericArgumentsOpen(std::span<const TExprToken> Tokens, int32_t Close) {
  if (Close < 0 || Close >= static_cast<int32_t>(Tokens.size()) || Tokens[static_cast<size_t>(Close)] != etGreater)
    return -1;
  int32_t Depth = 0;
  // Ends before index 0 because a "<" needs a token in front of it, read at K - 1.
  for (int32_t K = Close - 1; K > 0; --K) {
    const TExprToken Kind = Tokens[static_cast<size_t>(K)];
    if (Kind == etGreater) {
      ++Depth;
    } else if (Kind == etLess) {
      // The matching "<" counts only after a name, a type, a variable or a routine, the things
      // that can take generic arguments.
      if (Depth == 0) return InClass(Tokens[static_cast<size_t>(K - 1)], kNameKinds) ||
                                     Tokens[static_cast<size_t>(K - 1)] == etSubCall
                                 ? K
                                 : -1;
      --Depth;
    } else if (!InClass(Kind, kNameKinds) && Kind != etDot && Kind != etComma) {
      // An operator, a literal or a parenthesis cannot stand in the argument list accepted here,
      // so "a < b + c >" is given up at the plus sign.
      return -1;
    }
  }
  return -1;
}

// First and Last are both included and are clamped to the list. Commas inside brackets or call
// parentheses are skipped: "a , b [ c , d ]" gives just index 1. Plain parentheses do not count as
// nesting here. The range should start outside any bracket, since an unmatched closer makes a
// count negative and hides the commas after it.
std::vector<int32_t> FindTopLevelCommas(std::span<const TExprToken> Tokens, int32_t First, int32_t Last) {
  std::vector<int32_t> Commas;
  const int64_t From = std::max<int64_t>(First, 0);
  // Signed 64-bit arithmetic makes this -1 for an empty list, so the loop does not run.
  const int64_t To = std::min<int64_t>(Last, static_cast<int64_t>(Tokens.size()) - 1);
  int64_t Brackets = 0, SubParens = 0;
  for (int64_t I = From; I <= To; ++I) {
    switch (Tokens[static_cast<size_t>(I)]) {
      case etLeftBracket: ++Brackets; break;
      case etRightBracket: --Brackets; break;
      case etLeftSubParen: ++SubParens; break;
      case etRightSubParen: --SubParens; break;
      case etComma:
        if (Brackets == 0 && SubParens == 0) Commas.push_back(static_cast<int32_t>(I));
        break;
      default: break;
    }
  }
  return Commas;
}

// Gives the positions outside every group, leaving out the opening and closing tokens themselves:
// "a + ( b * c )" gives 0 and 1. One depth serves all bracket kinds, so the list must be balanced;
// after a stray closer the depth is below zero and tokens are no longer taken as top level.
std::vector<int32_t> FindTopLevelTokens(std::span<const TExprToken> Tokens) {
  std::vector<int32_t> TopLevel;
  int64_t Depth = 0;
  for (size_t I = 0; I < Tokens.size(); ++I) {
    if (OpensGroup(Tokens[I]))
      ++Depth;
    else if (ClosesGroup(Tokens[I]))
      --Depth;
    else if (Depth == 0)
      TopLevel.push_back(static_cast<int32_t>(I));
  }
  return TopLevel;
}

// Kept without a caller yet: drops the empty token kinds from a token list.
void RemoveNoneTokens(TExprTokenArray& Tokens) { std::erase(Tokens, etNone); }

}  // namespace kiv
