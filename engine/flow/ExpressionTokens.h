#pragma once
// The vocabulary in which a recorded expression describes its tokens: the
// one-byte token kind TExprToken with its names, spellings, operator classes
// and precedence levels; the kind of a token text or of a code element; and
// scans over token-kind strings (one kind per token, parallel to the
// expression's token texts) that find brackets, parentheses and commas.
//
// Everything here is a pure function of its arguments, except that
// TextToExprToken reads the run's name table and reserved words and
// ElementExprToken the run's predefined routine slots. Both only read what
// the run set up before parsing (lock-free lookups), so every function may be
// called from any thread. No state is kept between calls.
//
// A kind byte outside the enumeration (64 .. 255) is no member of any class:
// it has the name "et?", an empty spelling and level 0.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kiv {

class TAbsElement;
class TAnalysisGlobals;
class TKeywords;
class TStringTable;

enum TExprToken : uint8_t {
  etNone,
  etUndetermined,
  // Provisional kinds of "(", ")", "<" and ">" until the expression decides
  // whether they group, call, compare or enclose generic arguments.
  etUnkLeftParen,
  etUnkRightParen,
  etUnkLeftChevron,
  etUnkRightChevron,
  etSymbol,
  // Calls of the predefined routines Assigned, High, Length, Low, Ord, SizeOf.
  et_Assigned,
  et_High,
  et_Length,
  et_Low,
  et_Ord,
  et_SizeOf,
  etAddressOf,
  etAnd,
  etAs,
  etCaret,
  etComma,
  etConstBoolean,
  etConstFloat,
  etConstHexInteger,
  etConstInteger,
  etConstString,
  etConstSymbol,
  etDiv,
  etDot,
  etEmptySet,
  etEqual,
  etLeftSubParen,  // parenthesis of a call's arguments
  etRightSubParen,
  etGreater,
  etGreaterOrEqual,
  etIn,
  etIntegerDiv,
  etIs,
  etKeyword,
  etKnownFuncLParen,  // parenthesis of a call of a known routine
  etKnownFuncRParen,
  etLeftBracket,
  etLeftParen,  // grouping parenthesis
  etLess,
  etLessOrEqual,
  etMathFunc,
  etMinus,
  etModulus,
  etMultiply,
  etNil,
  etNot,
  etNotEqual,
  etOr,
  etPlus,
  etRightBracket,
  etRightParen,
  etSemicolon,
  etShl,
  etShr,
  etSubCall,
  etType,
  etVar,
  etXor,
  // Never produced.
  etFiller1,
  etFiller2,
  etFiller3,
  etFiller4,
};

inline constexpr int kExprTokenCount = 64;

// The token-kind string of an expression, indexed from 0.
using TExprTokenArray = std::vector<TExprToken>;

// --- names, spellings, classes ------------------------------------------------

// The member name ("etSymbol", "et_Assigned"); "et?" for the provisional
// parenthesis and chevron kinds, the fillers and bytes beyond the enumeration.
std::string_view ExprTokenName(TExprToken Kind);
// The text that stands for the kind when an expression's source is rebuilt:
// the operator or word ("<=", "div"), or a placeholder named like the member
// for kinds whose text is the token's own ("etConstInteger"); empty for the
// provisional kinds and the fillers.
std::string_view ExprTokenSpelling(TExprToken Kind);

// Symbols: names, routine calls, constants, types, variables, keywords.
// Kept without a product caller: its tests check the unit's behaviour through it.
bool IsSymbolExprToken(TExprToken Kind);
// = > >= < <= <>
bool IsComparisonExprToken(TExprToken Kind);
// The comparisons, in and is.
bool IsRelationalExprToken(TExprToken Kind);
// Grouping and argument parentheses (not those of known routines).
bool IsParenExprToken(TExprToken Kind);
// Any token that opens a group: a parenthesis (of a call, a cast, a known
// routine, one not known) or a bracket; ClosesGroup: any that closes one.
bool OpensGroup(TExprToken Kind);
bool ClosesGroup(TExprToken Kind);
// and not or xor, and etNone.
bool IsLogicalExprToken(TExprToken Kind);
// @ not
bool IsUnaryExprToken(TExprToken Kind);
// and as / div mod * shl shr
bool IsMultiplicativeExprToken(TExprToken Kind);
// - or + xor
bool IsAdditiveExprToken(TExprToken Kind);
// 1 unary, 2 multiplicative, 3 additive, 4 relational, 0 any other kind; a
// lower level binds tighter.
int ExprTokenPrecedence(TExprToken Kind);

// A blank separates the two tokens when the source text is rebuilt: between
// two words, after a logical operator, and before one except after "(".
bool NeedsBlankBetweenTokens(TExprToken Prev, TExprToken Next);

// --- kinds of texts and elements ------------------------------------------------

// Delphi's conversion of a whole text to a 64-bit integer: blanks before it,
// a sign, decimal digits, or hexadecimal digits after "$", "0x" or "x" (up to
// 64 bits, read as a two's-complement value). Nothing may follow the digits.
bool TryTextToInt64(std::string_view Text, int64_t& Value);
// Delphi's conversion of a whole text to a floating-point number with "." as
// decimal separator: blanks around it, a sign, digits with at most one ".",
// at least one digit, and an exponent "E" with an optional sign and digits.
// A value beyond the range of Double fails.
bool TryTextToFloat(std::string_view Text, double& Value);

// Text (one token, its letter case kept) is a name of the numeric evaluator's
// built-in functions (abs, arctan, cos, exp, frac, hi, int, ln, lo, not, pi,
// round, sin, sqr, sqrt, trunc), letter case ignored, held in the run's name
// table (the run interns these names before parsing).
bool IsEvaluatorFunctionName(const TStringTable& Names, std::string_view Text);

// The kind of one token text. Names is the run's name table and Keywords
// holds the reserved words of the run's compiler target; the classification
// only reads them.
TExprToken TextToExprToken(std::string_view Text, const TStringTable& Names, const TKeywords& Keywords);

// The kind of a token bound to a code element: the six predefined routines
// of their own kinds (by identity with the run's routine slots), then a
// constant, a variable of any kind, a routine, a type; etSymbol for anything
// else and for nil.
TExprToken ElementExprToken(const TAbsElement* Element);

// The value that Low, High or SizeOf (Kind) gives where its argument names
// Named: the bound of a predefined integer type, of an enumeration or of a
// static array's first dimension, the size of a type; false where the
// compiler's value is not known here.
bool NamedIntrinsicValue(const TAnalysisGlobals* G, TExprToken Kind, const TAbsElement* Named, int64_t& Value);

// The value that Ord or Length (Kind) gives for a string literal of Text:
// its one character's code, its number of UTF-16 code units.
bool StringIntrinsicValue(TExprToken Kind, std::string_view Text, int64_t& Value);

// The value that a value cast to the integer type Type gives Value: its low
// bits, truncated or sign-extended to the type's size (Byte(300) is 44,
// Word(-1) is 65535); false where Type is no integer type or the value has
// no Int64 (UInt64(-1)).
bool IntegerCastValue(const TAbsElement* Type, int64_t& Value);

// --- scans over token-kind strings ------------------------------------------------
// Each starts at the 0-based Start and returns whether it found a token, with
// its index in Index (-1 when not). A Start outside the string finds nothing.

// The first "[" at or after Start.
bool FindLeftBracketToken(std::span<const TExprToken> Tokens, int32_t Start, int32_t& Index);
// The first "[" or grouping "(" at or after Start.
bool FindLeftBracketOrParenToken(std::span<const TExprToken> Tokens, int32_t Start, int32_t& Index);
// The first grouping "(" at or after Start.
// Kept without a product caller: its tests check the unit's behaviour through it.
bool FindLeftParenToken(std::span<const TExprToken> Tokens, int32_t Start, int32_t& Index);
// The first argument "(" at or after Start.
bool FindLeftSubParenToken(std::span<const TExprToken> Tokens, int32_t Start, int32_t& Index);
// From Start (the entry after an opening one), the closer at nesting depth 0:
// each opener met raises the depth, each closer above depth 0 lowers it.
bool FindClosingBracketToken(std::span<const TExprToken> Tokens, int32_t Start, int32_t& Index);
bool FindClosingParenToken(std::span<const TExprToken> Tokens, int32_t Start, int32_t& Index);
bool FindClosingSubParenToken(std::span<const TExprToken> Tokens, int32_t Start, int32_t& Index);

// The "<" opening the generic arguments that the ">" at Close ends (as in
// Find<TItem>(...)): between them only names, dots, commas and nested
// argument lists, and a name before the "<". A comparison cannot take that
// shape, as Pascal chains no comparisons. -1 when there is none.
int32_t FindGenericArgumentsOpen(std::span<const TExprToken> Tokens, int32_t Close);

// The indexes of the commas from First to Last (inclusive, clipped to the
// string) outside brackets and argument parentheses; grouping parentheses do
// not count. Empty when Last < First.
std::vector<int32_t> FindTopLevelCommas(std::span<const TExprToken> Tokens, int32_t First, int32_t Last);
// The indexes of the tokens outside every group (any parenthesis or
// bracket, OpensGroup/ClosesGroup), in order; the openers and closers of the
// outermost groups are left out too.
std::vector<int32_t> FindTopLevelTokens(std::span<const TExprToken> Tokens);

// Deletes every etNone entry; the others keep their order.
// Kept without a product caller: its tests check the unit's behaviour through it.
void RemoveNoneTokens(TExprTokenArray& Tokens);

}  // namespace kiv
