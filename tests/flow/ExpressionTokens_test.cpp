/*
 * Pins down how texts, model elements and token arrays map to expression-token kinds, and what the
 * scans over such arrays return. Tables of cases drive the tests, apart from the threading test
 * and the one for RemoveNoneTokens: a local struct holds input and expected result, and one loop
 * runs the rows. The scan tests build their input with Kinds, where one character gives one token,
 * so an expected index is a position in the string. Classifying a text also needs a name table and
 * a keyword object, and one test lets worker threads read that table while the main thread extends
 * it.
 */
#include "flow/ExpressionTokens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/StringTable.h"
#include "model/RoutineSlots.h"
#include "source/Keywords.h"
#include "support/ModelDoubles.h"

namespace kiv {
namespace {

// A token-kind string written one character per token.
TExprTokenArray Kinds(std::string_view S) {
  // The position of a character equals the index of its token, since each character pushes exactly
  // one. A blank is no separator: it would become an etSymbol token and shift every index after
  // it.
  TExprTokenArray T;
  for (char C : S) {
    switch (C) {
      case '[': T.push_back(etLeftBracket); break;
      case ']': T.push_back(etRightBracket); break;
      case '(': T.push_back(etLeftParen); break;
      case ')': T.push_back(etRightParen); break;
      // Braces stand for the parentheses around arguments. These have kinds of their own, although
      // etLeftSubParen is spelled "(" in the source text.
      case '{': T.push_back(etLeftSubParen); break;
      case '}': T.push_back(etRightSubParen); break;
      case ',': T.push_back(etComma); break;
      case 'n': T.push_back(etNone); break;
      // Letters serve as operands in the scan cases, with one exception: "n" gives etNone above,
      // so it cannot name an operand.
      default: T.push_back(etSymbol); break;
    }
  }
  return T;
}

// --- names, spellings, classes ------------------------------------------------

TEST(ExprTokenKinds, NamesSpellingsAndLevels) {
  // Level tells how tightly an operator binds: 1 is the tightest, 4 the loosest, and 0 marks a
  // kind that is no operator. Thus "/" and "div" share level 2 but are two kinds, etDiv and
  // etIntegerDiv. Kinds without a fixed spelling, such as etSymbol or etVar, give their own name
  // as the spelling. Fillers, undecided kinds such as etUnkLeftParen and values outside the
  // enumeration, such as 200, give "et?" and an empty spelling.
  struct TCase {
    TExprToken Kind;
    std::string_view Name, Spelling;
    int Level;
  } Cases[] = {
      {etNone, "etNone", "etNone", 0},
      {etUndetermined, "etUndetermined", "<Undetermined>", 0},
      {etUnkLeftParen, "et?", "", 0},
      {etUnkRightChevron, "et?", "", 0},
      {etSymbol, "etSymbol", "etSymbol", 0},
      {et_Assigned, "et_Assigned", "Assigned", 0},
      {et_SizeOf, "et_SizeOf", "SizeOf", 0},
      {etAddressOf, "etAddressOf", "@", 1},
      {etNot, "etNot", "not", 1},
      {etAnd, "etAnd", "and", 2},
      {etAs, "etAs", "as", 2},
      {etDiv, "etDiv", "/", 2},
      {etIntegerDiv, "etIntegerDiv", "div", 2},
      {etModulus, "etModulus", "mod", 2},
      {etShr, "etShr", "shr", 2},
      {etMinus, "etMinus", "-", 3},
      {etOr, "etOr", "or", 3},
      {etXor, "etXor", "xor", 3},
      {etEqual, "etEqual", "=", 4},
      {etNotEqual, "etNotEqual", "<>", 4},
      {etGreaterOrEqual, "etGreaterOrEqual", ">=", 4},
      {etIn, "etIn", "in", 4},
      {etIs, "etIs", "is", 4},
      {etEmptySet, "etEmptySet", "[]", 0},
      {etLeftSubParen, "etLeftSubParen", "(", 0},
      {etKnownFuncRParen, "etKnownFuncRParen", ")", 0},
      {etCaret, "etCaret", "^", 0},
      {etSubCall, "etSubCall", "SubCall", 0},
      {etType, "etType", "Type", 0},
      {etVar, "etVar", "etVar", 0},
      {etConstInteger, "etConstInteger", "etConstInteger", 0},
      {etSemicolon, "etSemicolon", ";", 0},
      {etFiller1, "et?", "", 0},
      {etFiller4, "et?", "", 0},
      {static_cast<TExprToken>(200), "et?", "", 0},
  };
  for (const TCase& C : Cases) {
    // The number identifies the failing row where the name could not, because several rows share
    // the name "et?".
    SCOPED_TRACE(static_cast<int>(C.Kind));
    EXPECT_EQ(ExprTokenName(C.Kind), C.Name);
    EXPECT_EQ(ExprTokenSpelling(C.Kind), C.Spelling);
    EXPECT_EQ(ExprTokenPrecedence(C.Kind), C.Level);
  }
}

TEST(ExprTokenKinds, EachClassHoldsExactlyItsMembers) {
  // The classes overlap on purpose of the grammar: etAnd is both logical and multiplicative, etNot
  // both logical and unary, and etOr both logical and additive. The relational class is the
  // comparison class plus etIn and etIs. etNone counts as logical, which a caller of
  // IsLogicalExprToken has to expect.
  struct TClass {
    const char* Name;
    bool (*Test)(TExprToken);
    std::vector<TExprToken> Members;
  } Classes[] = {
      {"symbol", IsSymbolExprToken,
       {etSymbol, et_Assigned, et_High, et_Length, et_Low, et_Ord, et_SizeOf, etConstSymbol, etKeyword, etMathFunc,
        etSubCall, etType, etVar}},
      {"comparison", IsComparisonExprToken, {etEqual, etGreater, etGreaterOrEqual, etLess, etLessOrEqual, etNotEqual}},
      {"relational",
       IsRelationalExprToken,
       {etEqual, etGreater, etGreaterOrEqual, etLess, etLessOrEqual, etNotEqual, etIn, etIs}},
      {"paren", IsParenExprToken, {etLeftSubParen, etRightSubParen, etLeftParen, etRightParen}},
      {"logical", IsLogicalExprToken, {etNone, etAnd, etNot, etOr, etXor}},
      {"unary", IsUnaryExprToken, {etAddressOf, etNot}},
      {"multiplicative",
       IsMultiplicativeExprToken,
       {etAnd, etAs, etDiv, etIntegerDiv, etModulus, etMultiply, etShl, etShr}},
      {"additive", IsAdditiveExprToken, {etMinus, etOr, etPlus, etXor}},
  };
  for (const TClass& C : Classes) {
    // Covers every value from 0 to 255 and not just the named kinds, so a classifier written as a
    // range or bit test is also checked on values that belong to no class.
    for (int K = 0; K < 256; ++K) {
      const TExprToken Kind = static_cast<TExprToken>(K);
      const bool Member = std::find(C.Members.begin(), C.Members.end(), Kind) != C.Members.end();
      // Comparing for equality catches both errors: a member the classifier misses and an outsider
      // it accepts.
      EXPECT_EQ(C.Test(Kind), Member) << C.Name << " " << K;
    }
  }
}

TEST(ExprTokenKinds, BlankBetweenTokens) {
  // The answer depends on the ordered pair and does not follow from the symbol class alone. etVar
  // before etKeyword and etKeyword before etType need a blank, but etKeyword before etKeyword does
  // not. etConstSymbol is a symbol kind too, yet no blank follows it before etSymbol. After
  // etLeftParen a variable gets a blank and etNot gets none.
  struct TCase {
    TExprToken Prev, Next;
    bool Blank;
  } Cases[] = {
      {etSymbol, etSymbol, true},      {etVar, etKeyword, true},          {etKeyword, etType, true},
      {etSymbol, etLeftParen, true},   {etLeftParen, etVar, true},        {etAnd, etLeftParen, true},
      {etNone, etConstInteger, true},  {etSymbol, etOr, true},            {etLeftParen, etNot, false},
      {etPlus, etSymbol, false},       {etConstInteger, etPlus, false},   {etSubCall, etLeftSubParen, false},
      {etKeyword, etKeyword, false},   {etConstSymbol, etSymbol, false},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(NeedsBlankBetweenTokens(C.Prev, C.Next), C.Blank)
        << ExprTokenName(C.Prev) << " " << ExprTokenName(C.Next);
}

// --- kinds of texts and elements ------------------------------------------------

TEST(ExprTokenKinds, TextConversions) {
  // A leading blank is accepted and a trailing one is not. The sign comes before the hexadecimal
  // prefix, so "-$10" is -(16) = -16. Hexadecimal digits may fill all 64 bits, which makes sixteen
  // F digits -1, and a seventeenth digit fails. Decimal digits must fit the signed range:
  // 9223372036854775808 fails alone but is valid behind a minus sign.
  struct TIntCase {
    std::string_view Text;
    bool Ok;
    int64_t Value;
  } IntCases[] = {
      {"12", true, 12},
      {" 7", true, 7},
      {"-$10", true, -16},
      {"0x1F", true, 31},
      {"$FFFFFFFFFFFFFFFF", true, -1},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},
      {"$10000000000000000", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"12a", false, 0},
      {"1_000", false, 0},
      {"7 ", false, 0},
  };
  for (const TIntCase& C : IntCases) {
    int64_t V = 0;
    EXPECT_EQ(TryTextToInt64(C.Text, V), C.Ok) << C.Text;
    // The value is compared only after success; this test leaves open what the output holds after
    // a failure.
    if (C.Ok) {
      EXPECT_EQ(V, C.Value) << C.Text;
    }
  }
  // Unlike the integer form, this one accepts blanks on both sides. The mantissa needs at least
  // one digit, before or after the point, and an exponent letter needs digits behind it. A result
  // too small for a double becomes 0 and succeeds, while one too large fails. "inf", "nan" and
  // "0x1p3" must be refused even though the C library function strtod reads them.
  struct TFloatCase {
    std::string_view Text;
    bool Ok;
    double Value;
  } FloatCases[] = {
      {"1.5", true, 1.5},   {"1.", true, 1},         {".5", true, 0.5},     {" -2.5E-3 ", true, -0.0025},
      {"1e-400", true, 0},  {"1E5", true, 1e5},      {"+3", true, 3},       {".", false, 0},
      {"E", false, 0},      {"1e", false, 0},        {"1e+", false, 0},     {"1e400", false, 0},
      {"1.5.2", false, 0},  {"inf", false, 0},       {"nan", false, 0},     {"0x1p3", false, 0},
      {"1,5", false, 0},    {"", false, 0},
  };
  for (const TFloatCase& C : FloatCases) {
    // Starts at -1 so that the row expecting 0 for "1e-400" proves that the output was really
    // written.
    double V = -1;
    EXPECT_EQ(TryTextToFloat(C.Text, V), C.Ok) << C.Text;
    if (C.Ok) {
      EXPECT_DOUBLE_EQ(V, C.Value) << C.Text;
    }
  }
}

TEST(ExprTokenKinds, TextToKind) {
  // The table also holds "not", yet the text "not" must come out as etNot: an operator word wins
  // over a function name. The cases "Sqrt" and "PI" show that the lookup ignores case.
  TStringTable Names(false);
  for (std::string_view N : {"abs", "arctan", "cos", "exp", "frac", "hi", "int", "ln", "lo", "not", "pi", "round",
                             "sin", "sqr", "sqrt", "trunc"})
    Names.Append(N);
  const TKeywords Keywords(119);
  // Parentheses and chevrons get the undecided etUnk kinds, as the text alone does not settle
  // their role. "1E5" counts as an integer text because it has no point, whereas "1e400" fits
  // neither number form and falls back to etSymbol. The same fallback takes a lone quote, the
  // empty text and the two-character operators "<>" and ":=".
  struct TCase {
    std::string_view Text;
    TExprToken Kind;
  } Cases[] = {
      {"(", etUnkLeftParen},      {")", etUnkRightParen},       {"<", etUnkLeftChevron},
      {">", etUnkRightChevron},   {".", etDot},                 {"[", etLeftBracket},
      {"]", etRightBracket},      {"^", etCaret},               {"+", etPlus},
      {"-", etMinus},             {",", etComma},               {"@", etAddressOf},
      {"=", etEqual},             {"/", etDiv},                 {"*", etMultiply},
      {"$1F", etConstHexInteger}, {"12", etConstInteger},       {"0x10", etConstInteger},
      {"1.5", etConstFloat},      {"1.5e3", etConstFloat},      {"1E5", etConstInteger},
      // Beyond Int64 but a float without ".": still an integer text.
      {"9223372036854775808", etConstInteger},
      {"AND", etAnd},             {"Div", etIntegerDiv},        {"in", etIn},
      {"IS", etIs},               {"NIL", etNil},               {"not", etNot},
      {"Or", etOr},               {"shl", etShl},               {"SHR", etShr},
      {"xor", etXor},             {"TRUE", etConstBoolean},     {"false", etConstBoolean},
      {"'a'", etConstString},     {"''", etConstString},        {"'", etSymbol},
      {"E", etSymbol},            {"e", etSymbol},              {"$", etSymbol},
      {"1e400", etSymbol},        {"Inf", etSymbol},            {"", etSymbol},
      {"MOD", etModulus},         {"as", etAs},                 {"Begin", etKeyword},
      {";", etSemicolon},         {"Sqrt", etMathFunc},         {"abs", etMathFunc},
      {"PI", etMathFunc},         {"sqrtx", etSymbol},          {"<>", etSymbol},
      {":=", etSymbol},           {"Foo", etSymbol},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(ExprTokenName(TextToExprToken(C.Text, Names, Keywords)), ExprTokenName(C.Kind)) << C.Text;

  // The function names count only as the run interned them.
  TStringTable Bare(false);
  EXPECT_EQ(TextToExprToken("sqrt", Bare, Keywords), etSymbol);
}

// Expression workers classify tokens while the parser still interns names:
// the lookups must neither disturb nor be disturbed by the growing table.
TEST(ExprTokenKinds, ClassifiesWhileTheNameTableGrows) {
  TStringTable Names(false);
  // Interned before the workers start, so each of their lookups has to find it. The names added
  // later all begin with "name", so "x1" has to stay a plain symbol throughout.
  Names.Append("sqrt");
  const TKeywords Keywords(119);
  // Several workers may set this flag at once, which would be a data race on a plain bool.
  std::atomic<bool> Wrong{false};
  std::vector<std::thread> Workers;
  for (int W = 0; W < 4; ++W)
    Workers.emplace_back([&] {
      for (int I = 0; I < 20000; ++I)
        if (TextToExprToken("Sqrt", Names, Keywords) != etMathFunc ||
            TextToExprToken("x1", Names, Keywords) != etSymbol)
          Wrong = true;
    });
  // Extends the table from this thread while the four workers make up to 160000 lookups (4 * 20000
  // * 2).
  for (int I = 0; I < 50000; ++I) Names.Add("name" + std::to_string(I));
  // The workers must have ended before Wrong is judged and before the table they refer to is
  // destroyed. Destroying a std::thread that is still joinable would also terminate the program.
  for (std::thread& T : Workers) T.join();
  EXPECT_FALSE(Wrong);
}

TEST(ExprTokenKinds, ElementKind) {
  kivtest::TTestModel R;
  TObjectPools& P = R.G.Pools;
  const TLoc L{0, 1};
  TPascalFunction* High = P.TakePascalFunction("High", L, efInterfaced_Scope, 0);
  TPascalFunction* SizeOf = P.TakePascalFunction("SizeOf", L, efInterfaced_Scope, 0);
  // Entering the two functions here makes them the predefined routines of the run. A later row
  // takes another function named High that is in no slot and expects etSubCall, so the name alone
  // does not decide.
  R.G.RoutineSlots[rsHigh] = High;
  R.G.RoutineSlots[rsSizeOf] = SizeOf;
  // Variables, parameters and fields all become etVar. A jump label has no kind of its own and
  // gives etSymbol, as does a null element, which is valid input.
  struct TCase {
    const TAbsElement* Element;
    TExprToken Kind;
  } Cases[] = {
      {High, et_High},
      {SizeOf, et_SizeOf},
      // A routine of the same name that is not the predefined one.
      {P.TakePascalFunction("High", L, efLocal_Scope, 0), etSubCall},
      {P.TakePascalProcedure("P", L, efLocal_Scope, 0), etSubCall},
      {P.TakePascalConstant("C", L, efLocal_Scope, ktInt32), etConstSymbol},
      {P.TakePascalVariable("V", L, efLocal_Scope), etVar},
      {P.TakePascalParameter("A", L, efLocal_Scope, 0), etVar},
      {P.TakePascalField("F", L, efLocal_Scope, 0, false), etVar},
      {P.TakePascalType("T", L, efLocal_Scope, ktRecord, 0), etType},
      {P.TakeJumpLabel("L", L, efLocal_Scope), etSymbol},
      {nullptr, etSymbol},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(ExprTokenName(ElementExprToken(C.Element)), ExprTokenName(C.Kind))
        << (C.Element != nullptr ? C.Element->GetName() : "nil");
}

// --- scans ------------------------------------------------------------------------

TEST(ExprTokenScans, OpenersAndClosers) {
  using TScan = bool (*)(std::span<const TExprToken>, int32_t, int32_t&);
  // Found is -1 where the scan must fail. Start is included in the scan, so a closer is searched
  // from the token after its opener. In "(a(b)c)" from 1, the parenthesis at 2 opens a level, the
  // one at 4 closes it, and the one at 6 is the answer. Each closer counts only its own kind, so
  // in "[(])" the bracket at 2 is found despite the open parenthesis. A start outside the array
  // fails and is not moved into range.
  struct TCase {
    const char* Scan;
    TScan Fn;
    std::string_view Tokens;
    int32_t Start, Found;
  } Cases[] = {
      {"left bracket", FindLeftBracketToken, "a(b[c{", 0, 3},
      {"left bracket", FindLeftBracketToken, "a(b[c{", 4, -1},
      {"bracket or paren", FindLeftBracketOrParenToken, "a(b[c{", 0, 1},
      {"bracket or paren", FindLeftBracketOrParenToken, "a(b[c{", 2, 3},
      {"left paren", FindLeftParenToken, "a(b[c{", 2, -1},
      {"left sub paren", FindLeftSubParenToken, "a(b[c{", 0, 5},
      {"left sub paren", FindLeftSubParenToken, "a(b[c{", 5, 5},
      {"closing paren", FindClosingParenToken, "(a(b)c)", 1, 6},
      {"closing paren", FindClosingParenToken, "()", 1, 1},
      {"closing paren", FindClosingParenToken, "(a(b", 1, -1},
      {"closing paren", FindClosingParenToken, "(a{b)}", 1, 4},  // argument parentheses do not nest here
      {"closing bracket", FindClosingBracketToken, "[a[b]c]", 1, 6},
      {"closing bracket", FindClosingBracketToken, "[(])", 1, 2},
      {"closing bracket", FindClosingBracketToken, "[a]]", 1, 2},
      {"closing sub paren", FindClosingSubParenToken, "{a{b}}", 1, 5},
      {"closing sub paren", FindClosingSubParenToken, "{a(b)", 1, -1},
      {"empty", FindClosingParenToken, "", 0, -1},
      {"empty", FindLeftBracketToken, "", 0, -1},
      {"beyond the end", FindLeftParenToken, "a(", 2, -1},
      {"negative start", FindClosingBracketToken, "]", -1, -1},
  };
  for (const TCase& C : Cases) {
    const TExprTokenArray T = Kinds(C.Tokens);
    // No case expects 99, so an index the scan left unwritten would show. On failure the scan must
    // store -1.
    int32_t Index = 99;
    EXPECT_EQ(C.Fn(T, C.Start, Index), C.Found >= 0) << C.Scan << " " << C.Tokens << " @" << C.Start;
    EXPECT_EQ(Index, C.Found) << C.Scan << " " << C.Tokens << " @" << C.Start;
  }
}

TEST(ExprTokenScans, TopLevelCommas) {
  // First and Last are both included, and are clamped to the array: -5 to 1 finds the comma at 1
  // in "a,b". Nesting is counted from First on, so the range 2 to 12 enters the bracket at 2,
  // leaves it at 6 and reports only the comma at 7. Brackets and argument parentheses may even
  // cross, as in "[{a,b]},c": both are closed again before the comma at 7. First beyond Last gives
  // an empty list.
  struct TCase {
    std::string_view Tokens;
    int32_t First, Last;
    std::vector<int32_t> Commas;
  } Cases[] = {
      // Commas inside brackets and argument parentheses are not at the top;
      // those inside grouping parentheses are.
      {"a,[b,c],{d,e},(f,g),h", 0, 20, {1, 7, 13, 16, 19}},
      {"a,[b,c],{d,e},(f,g),h", 2, 12, {7}},
      {"a,b", 0, 99, {1}},
      {"a,b", -5, 1, {1}},
      {"a,b", 2, 1, {}},
      {"", 0, 0, {}},
      {"[{a,b]},c", 0, 8, {7}},
  };
  for (const TCase& C : Cases) EXPECT_EQ(FindTopLevelCommas(Kinds(C.Tokens), C.First, C.Last), C.Commas) << C.Tokens;
}

TEST(ExprTokenScans, RemoveNoneTokens) {
  // Places etNone at the start, at the end and twice in a row. The pair matters because a loop
  // that erases one token and then steps on would miss the second.
  TExprTokenArray T = Kinds("n(nn,n)n");
  RemoveNoneTokens(T);
  EXPECT_EQ(T, Kinds("(,)"));
  TExprTokenArray Empty;
  RemoveNoneTokens(Empty);
  EXPECT_TRUE(Empty.empty());
}

}  // namespace
}  // namespace kiv
