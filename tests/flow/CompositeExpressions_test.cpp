/*
 * Turns lists of source tokens into expressions and checks what can be learnt from them. Tokens,
 * and the elements their names stand for, go to the store first, and AddExpression then makes one
 * expression of them with parallel arrays of kinds, texts and elements. The raw arrays keep the
 * source as recorded, while evaluation writes values into the processed ones. Splitting makes
 * sub-expressions of arguments and bracketed groups, and a part that is evaluated passes its value
 * to its parent, so parts have to be evaluated before the whole.
 */
#include "flow/CompositeExpressions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "flow/ExpressionStore.h"
#include "support/ModelDoubles.h"

namespace kiv {
namespace {

struct TExprRun : kivtest::TTestModel {
  // The base class is constructed before this member, so the model G exists when the store is
  // installed in it.
  TExprManager& Store = InstallExprManager(G);

  // Records the tokens (each bound to its element, or nil) as one expression.
  TBaseExpression* Record(std::initializer_list<std::string_view> Tokens, uint8_t Ctx = ecAss,
                          std::initializer_list<std::pair<std::string_view, TAbsElement*>> Bound = {}) {
    // All tokens are recorded before the first element is bound. A binding goes to the last
    // unbound token of that name, so of two equal names only the later one gets the element.
    for (std::string_view T : Tokens) Store.RecordToken(T);
    // Only the element is used, and the store finds the token by the element's own name. The name
    // in the pair is for the reader of the table.
    for (const auto& [Name, E] : Bound) {
      (void)Name;
      Store.BindRecordedToken(E);
    }
    return Store.AddExpression(TLoc{0, 9}, Ctx, -1, nullptr, true);
  }
  TExpression& Composite(std::initializer_list<std::string_view> Tokens, uint8_t Ctx = ecAss,
                         std::initializer_list<std::pair<std::string_view, TAbsElement*>> Bound = {}) {
    TBaseExpression* E = Record(Tokens, Ctx, Bound);
    // The cast below relies on this. Not every expression is composite: a one-token argument, for
    // example, becomes a TInt64Expression.
    EXPECT_TRUE(IsCompositeExpression(E));
    return static_cast<TExpression&>(*E);
  }
  std::vector<std::string> Texts(const TExpression& E) const {
    std::vector<std::string> Out;
    // The expression stores ids, and the texts themselves are in the model's value table.
    for (int32_t Id : E.RStrs) Out.emplace_back(G.Values->GetString(Id));
    return Out;
  }
};

using TKinds = std::vector<TExprToken>;
using TTexts = std::vector<std::string>;

TEST(CompositeExpressions, ClassificationMergesPairsAndRewritesTexts) {
  TExprRun R;
  // Kinds and Texts may be shorter than Tokens: "<" and "=" arrive separately and become one "<=",
  // and "end" is dropped. Texts are normalised too, so $1F is kept as 31 and literals lose their
  // quotes. A "(" that opens arguments has another kind than one that groups, while the one after
  // a type name counts as a group.
  struct TCase {
    std::initializer_list<std::string_view> Tokens;
    TKinds Kinds;
    TTexts Texts;
  } Cases[] = {
      {{"a", "<", "=", "b"}, {etSymbol, etLessOrEqual, etSymbol}, {"a", "<=", "b"}},
      {{"a", "<", ">", "b"}, {etSymbol, etNotEqual, etSymbol}, {"a", "<>", "b"}},
      {{"a", ">", "=", "b"}, {etSymbol, etGreaterOrEqual, etSymbol}, {"a", ">=", "b"}},
      {{"a", ">", "b"}, {etSymbol, etGreater, etSymbol}, {"a", ">", "b"}},
      {{"a", "+", "<"}, {etSymbol, etPlus, etLess}, {"a", "+", "<"}},
      {{"x", "in", "[", "]"}, {etSymbol, etIn, etEmptySet}, {"x", "in", "[]"}},
      {{"$1F", "+", "1"}, {etConstInteger, etPlus, etConstInteger}, {"31", "+", "1"}},
      {{"'a'", "+", "''"}, {etConstString, etPlus, etConstString}, {"a", "+", ""}},
      {{"string", "(", "p", ")"}, {etType, etLeftParen, etSymbol, etRightParen}, {"string", "(", "p", ")"}},
      {{")", "a", "b"}, {etRightParen, etSymbol, etSymbol}, {")", "a", "b"}},
      {{"not", "a", "and", "True"}, {etNot, etSymbol, etAnd, etConstBoolean}, {"not", "a", "and", "True"}},
      {{"sqrt", "(", "2", ")"}, {etMathFunc, etLeftParen, etConstInteger, etRightParen}, {"sqrt", "(", "2", ")"}},
      {{"1", "+", "end"}, {etConstInteger, etPlus}, {"1", "+"}},
      // The "(" after an element's "]" opens the arguments of the routine it holds; a "(" after an operator
      // behind the element groups.
      {{"h", "[", "k", "]", "(", "x", ")"},
       {etSymbol, etLeftBracket, etSymbol, etRightBracket, etLeftSubParen, etSymbol, etRightSubParen},
       {"h", "[", "k", "]", "(", "x", ")"}},
      {{"a", "[", "k", "]", "*", "(", "x", ")"},
       {etSymbol, etLeftBracket, etSymbol, etRightBracket, etMultiply, etLeftParen, etSymbol, etRightParen},
       {"a", "[", "k", "]", "*", "(", "x", ")"}},
      // So does a "(" after the ")" of a call or a cast, or after a "^".
      {{"f", "(", ")", "(", "x", ")"},
       {etSymbol, etLeftSubParen, etRightSubParen, etLeftSubParen, etSymbol, etRightSubParen},
       {"f", "(", ")", "(", "x", ")"}},
      {{"string", "(", "p", ")", "(", "x", ")"},
       {etType, etLeftParen, etSymbol, etRightParen, etLeftSubParen, etSymbol, etRightSubParen},
       {"string", "(", "p", ")", "(", "x", ")"}},
      {{"p", "^", "(", "x", ")"}, {etSymbol, etCaret, etLeftSubParen, etSymbol, etRightSubParen},
       {"p", "^", "(", "x", ")"}},
      // A comparison merged from two characters between them leaves the "(" a group.
      {{"a", "[", "k", "]", "<", ">", "(", "x", ")"},
       {etSymbol, etLeftBracket, etSymbol, etRightBracket, etNotEqual, etLeftParen, etSymbol, etRightParen},
       {"a", "[", "k", "]", "<>", "(", "x", ")"}},
  };
  for (const TCase& C : Cases) {
    TExpression& E = R.Composite(C.Tokens);
    EXPECT_EQ(E.RToks, C.Kinds) << *C.Tokens.begin();
    EXPECT_EQ(R.Texts(E), C.Texts) << *C.Tokens.begin();
    // Until something is evaluated the processed arrays equal the raw ones.
    EXPECT_EQ(E.PToks, E.RToks);
    EXPECT_EQ(E.PStrs, E.RStrs);
    // One element entry per token, null where none is bound, so that a single index serves all the
    // arrays.
    EXPECT_EQ(E.RObjs.size(), E.RToks.size());
  }
}

TEST(CompositeExpressions, BoundElementsGiveKindsAndCallParentheses) {
  TExprRun R;
  TPascalFunction* F = R.Function("Foo");
  TPascalVariable* V = R.Var("X");
  // The tokens say x and the variable is named X: names match regardless of letter case. The
  // binding takes the x at index 6, and the one at index 2 stays a plain symbol.
  TExpression& E = R.Composite({"Foo", "(", "x", ")", "+", "(", "x", ")"}, ecAss, {{"Foo", F}, {"X", V}});
  EXPECT_EQ(E.RToks, (TKinds{etSubCall, etLeftSubParen, etSymbol, etRightSubParen, etPlus, etLeftParen, etVar,
                             etRightParen}));
  EXPECT_EQ(E.RObjs[0], F);
  EXPECT_EQ(E.RObjs[2], nullptr);  // the store bound the last "x"
  EXPECT_EQ(E.RObjs[6], V);
  // Both flags are set because the expression has both kinds of parentheses, those of the call to
  // Foo and those around the last x.
  EXPECT_TRUE(E.HasFlag(efHasCallParen));
  EXPECT_TRUE(E.HasFlag(efHasParen));
  EXPECT_FALSE(E.HasFlag(efHasComma));
  // An element learnt after the expression was made binds the last unbound spelling.
  E.BindElement(V);
  EXPECT_EQ(E.RObjs[2], V);
  EXPECT_EQ(E.RToks[2], etVar);
  // The kind changes in both arrays, so evaluation and source text agree about the token.
  EXPECT_EQ(E.PToks[2], etVar);
  E.BindElement(V);  // nothing unbound is left
  EXPECT_EQ(E.RObjs, (std::vector<TAbsElement*>{F, nullptr, V, nullptr, nullptr, nullptr, V, nullptr}));
  // With both x bound no token of kind etSymbol is left, which is what this query looks for.
  EXPECT_FALSE(E.ContainsSymbol());
}

TEST(CompositeExpressions, SourceTexts) {
  TExprRun R;
  // Spaces appear only around operators that are words, where leaving them out would run names
  // together. Literals get back the quotes that classification removed.
  struct TCase {
    std::initializer_list<std::string_view> Tokens;
    std::string_view Text;
  } Cases[] = {
      {{"a", "+", "b"}, "a+b"},
      {{"a", "and", "b"}, "a and b"},
      {{"s", "=", "'x y'"}, "s='x y'"},
      {{"a", "<", ">", "b"}, "a<>b"},
      {{"x", "in", "[", "a", "]"}, "x in [a]"},
      {{"p", "is", "TFoo"}, "p is TFoo"},
      {{"a", "mod", "2", "+", "b", "div", "3"}, "a mod 2+b div 3"},
  };
  for (const TCase& C : Cases) EXPECT_EQ(R.Composite(C.Tokens).SourceText(), C.Text);
  TExpression& E = R.Composite({"(", "a", "+", "b", ")", "*", "c"});
  // Both indices are inclusive: tokens 1 to 3 are a, + and b, without the parentheses at 0 and 4.
  EXPECT_EQ(E.SubText(1, 3), "a+b");
  // Token 5 is the "*". The parentheses enclosing the whole left side are left out of its text.
  EXPECT_EQ(E.RawTextBefore(5), "a+b");
  EXPECT_EQ(E.RawTextAfter(5), "c");
  EXPECT_EQ(E.Description(), "Ass ID=" + std::to_string(E.Id) + " Unit1.pas(10) \"( a+b)*c\" => ??");
}

TEST(CompositeExpressions, StringLiteralsNeverReadLikeNames) {
  TExprRun R;
  // s = 's' compares a variable with a text: its two sides differ.
  TExpression& E = R.Composite({"s", "=", "'s'"}, ecIfCond);
  // Both sides are stored as the bare text s, so the quotes have to be restored here. Without them
  // the comparison would look like one of a variable with itself.
  EXPECT_NE(E.RawTextBefore(1), E.RawTextAfter(1));
  TExpression& Same = R.Composite({"s", "=", "s"}, ecIfCond);
  EXPECT_EQ(Same.RawTextBefore(1), Same.RawTextAfter(1));
}

// The sub-expressions as (context, text, argument position, last argument),
// depth first.
struct TSubRow {
  uint8_t Ctx;
  std::string Text;
  // Counted from 0 for arguments, and -1 for a group that is not an argument.
  int16_t ParamIndex;
  bool Last;
  bool operator==(const TSubRow&) const = default;
};
void Collect(const TExpression& E, std::vector<TSubRow>& Rows) {
  for (const auto& Sub : E.SubExpressions) {
    const bool Composite = IsCompositeExpression(Sub.get());
    // A part of one token is no composite expression and has no token arrays to build a text from,
    // so its description is used.
    const std::string Text = Composite ? static_cast<const TExpression&>(*Sub).SourceText() : Sub->Description();
    Rows.push_back({Sub->ContextKind, Text, Sub->ParamIndex, Sub->HasFlag(efLastParam)});
    // Every part, at any depth, points to its direct parent but carries the id of the outermost
    // expression.
    EXPECT_EQ(Sub->Parent, &E);
    EXPECT_EQ(Sub->Id, E.Id);
    // Going down right after adding the row puts the parts of an argument before the next
    // argument.
    if (Composite) Collect(static_cast<const TExpression&>(*Sub), Rows);
  }
}
std::ostream& operator<<(std::ostream& Out, const TSubRow& R) {
  // The context is a uint8_t, which a stream would print as a character without the conversion.
  return Out << "{" << int(R.Ctx) << ", " << R.Text << ", " << R.ParamIndex << ", " << R.Last << "}";
}

TEST(CompositeExpressions, SplittingIntoArgumentsAndGroups) {
  TExprRun R;
  TPascalFunction* Foo = R.Function("Foo");
  {
    // The comma at index 6 is inside the brackets and does not separate arguments, so Foo has two,
    // not three. The bracket group is made twice, once under the argument and once under the whole
    // expression.
    TExpression& E = R.Composite({"Foo", "(", "x", ",", "[", "1", ",", "2", "]", ")"}, ecAss, {{"Foo", Foo}});
    E.SplitSubExpressions();
    std::vector<TSubRow> Rows;
    Collect(E, Rows);
    const std::string Id = std::to_string(E.Id);
    EXPECT_EQ(Rows, (std::vector<TSubRow>{
                        {ecParam, "x", 0, false},
                        {ecParam, "[1,2]", 1, true},
                        {ecIdx, "1,2", -1, false},  // the bracketed argument's own
                        {ecIdx, "1,2", -1, false},  // the outer expression's bracket group
                    }));
    EXPECT_EQ(E.SubExpressions[0]->ObjBefore, Foo);
    // The argument keeps its brackets, so it covers tokens 4 to 8, whereas the group made from it
    // covers only what lies between them.
    EXPECT_EQ(E.SubExpressions[1]->FirstIndexInParent, 4);
    EXPECT_EQ(E.SubExpressions[1]->LastIndexInParent, 8);
  }
  {
    TExpression& E = R.Composite({"(", "a", "+", "b", ")", "*", "c"}, ecIfCond);
    E.SplitSubExpressions();
    ASSERT_EQ(E.SubExpressions.size(), 1u);
    const TBaseExpression& Sub = *E.SubExpressions[0];
    // A plain group takes over the context of its parent, while an argument gets a context of its
    // own.
    EXPECT_EQ(Sub.ContextKind, ecIfCond);
    EXPECT_EQ(Sub.FirstIndexInParent, 1);
    EXPECT_EQ(Sub.LastIndexInParent, 3);
    // The part starts at token 1 of the whole, so its own token 1, the "+", is token 1 + 1 = 2
    // there.
    EXPECT_EQ(static_cast<const TExpression&>(Sub).IndexInOutermost(1), 2);
  }
  {
    // A one-token argument is a literal; a call without arguments adds nothing.
    // Each name is bound as soon as it is recorded, as the parser resolves it.
    for (std::string_view T : {"Foo", "(", "5", ")", "+", "Foo", "(", ")"}) {
      R.Store.RecordToken(T);
      if (T == "Foo") R.Store.BindRecordedToken(Foo);
    }
    auto& E = static_cast<TExpression&>(*R.Store.AddExpression(TLoc{0, 9}, ecAss, -1, nullptr, true));
    E.SplitSubExpressions();
    // Only the 5 gives a part: the empty parentheses of the second call hold nothing to make one
    // from.
    ASSERT_EQ(E.SubExpressions.size(), 1u);
    const TBaseExpression& Arg = *E.SubExpressions[0];
    EXPECT_EQ(typeid(Arg), typeid(TInt64Expression));
    EXPECT_EQ(Arg.ContextKind, ecParam);
    EXPECT_EQ(Arg.Parent, &E);
    EXPECT_TRUE(Arg.HasFlag(efLastParam));
  }
  {
    // An unmatched parenthesis ends the splitting; what was made stays.
    TExpression& E = R.Composite({"(", "a", "+", "b", ")", "*", "(", "c"});
    E.SplitSubExpressions();
    // The first group was complete and is kept, and only the one without its ")" is left out.
    EXPECT_EQ(E.SubExpressions.size(), 1u);
  }
}

// Either side may be the nil, and equality and inequality are separate questions: a comparison
// that answers one of them with yes answers the other with no.
TEST(CompositeExpressions, NilTests) {
  TExprRun R;
  TPascalVariable* P = R.Var("P");
  TPascalVariable* Q = R.Var("Q");
  TExpression& Eq = R.Composite({"P", "=", "nil"}, ecIfCond, {{"P", P}});
  TExpression& EqRev = R.Composite({"nil", "=", "P"}, ecIfCond, {{"P", P}});
  TExpression& Ne = R.Composite({"P", "<", ">", "nil"}, ecIfCond, {{"P", P}});
  EXPECT_TRUE(Eq.TestsEqualNil(P));
  EXPECT_TRUE(EqRev.TestsEqualNil(P));
  EXPECT_FALSE(Eq.TestsEqualNil(Q));
  EXPECT_FALSE(Eq.TestsNotNil(P));
  EXPECT_TRUE(Ne.TestsNotNil(P));
  EXPECT_FALSE(Ne.TestsEqualNil(P));
  // Found in a sub-expression once split.
  TExpression& Nested = R.Composite({"(", "P", "=", "nil", ")", "or", "b"}, ecIfCond, {{"P", P}});
  // The comparison stands inside parentheses, and the whole is an "or". The query looks at this
  // level and at parts already made, so it finds nothing before the split.
  EXPECT_FALSE(Nested.TestsEqualNil(P));
  Nested.SplitSubExpressions();
  EXPECT_TRUE(Nested.TestsEqualNil(P));
}

// A member path that ends in the element compares the element (State.Scope,
// Link^.Scope, nil first); one that goes on past it, dereferences it,
// indexes or goes through a call compares something else.
TEST(CompositeExpressions, NilTestsOfMemberPaths) {
  TExprRun R;
  TPascalVariable* State = R.Var("State");
  TPascalVariable* Scope = R.Var("Scope");
  TPascalVariable* Hits = R.Var("Hits");
  TPascalFunction* Find = R.Function("Find");
  using TBound = std::initializer_list<std::pair<std::string_view, TAbsElement*>>;
  const TBound Path = {{"State", State}, {"Scope", Scope}, {"Hits", Hits}, {"Find", Find}};
  // What counts is the last name of the path. State.Scope = nil tests Scope and not State, and
  // once "^" follows Scope it is the target that is compared. The sum in the last row ends in
  // Scope as well but is no path.
  struct TCase {
    std::initializer_list<std::string_view> Tokens;
    TAbsElement* Element;
    bool Tests;
  } Cases[] = {
      {{"State", ".", "Scope", "=", "nil"}, Scope, true},
      {{"nil", "=", "State", ".", "Scope"}, Scope, true},
      {{"State", "^", ".", "Scope", "=", "nil"}, Scope, true},
      {{"State", ".", "Scope", "=", "nil"}, State, false},
      {{"State", ".", "Scope", "^", ".", "Hits", "=", "nil"}, Scope, false},
      {{"State", ".", "Scope", "^", "=", "nil"}, Scope, false},
      {{"State", "[", "1", "]", ".", "Scope", "=", "nil"}, Scope, false},
      {{"Find", ".", "Scope", "=", "nil"}, Scope, false},
      {{"State", ".", "Scope", "+", "State", ".", "Scope", "=", "nil"}, Scope, false},
  };
  for (const TCase& C : Cases) {
    for (std::string_view T : C.Tokens) R.Store.RecordToken(T);
    // All four elements are offered for every row, but only those whose names occur among its
    // tokens are bound.
    for (const auto& [Name, E] : Path)
      if (std::ranges::find(C.Tokens, Name) != C.Tokens.end()) R.Store.BindRecordedToken(E);
    auto& E = static_cast<TExpression&>(*R.Store.AddExpression(TLoc{0, 9}, ecIfCond, -1, nullptr, true));
    EXPECT_EQ(E.TestsEqualNil(C.Element), C.Tests) << E.SourceText();
    EXPECT_FALSE(E.TestsNotNil(C.Element)) << E.SourceText();
  }
}

TEST(CompositeExpressions, Queries) {
  TExprRun R;
  // ">" and "=" merge into one token, so the comparison is at index 5, right after the ")" at
  // index 4.
  TExpression& Cmp = R.Composite({"(", "a", "+", "1", ")", ">", "=", "b"});
  TExprToken Op = etNone;
  int32_t Pos = 0;
  ASSERT_TRUE(Cmp.FindFirstComparison(Op, Pos));
  EXPECT_EQ(Op, etGreaterOrEqual);
  EXPECT_EQ(Pos, 5);
  EXPECT_EQ(Cmp.TokensWithoutParens(), (TKinds{etSymbol, etPlus, etConstInteger, etGreaterOrEqual, etSymbol}));
  EXPECT_FALSE(R.Composite({"a", "+", "b"}).FindFirstComparison(Op, Pos));
  // A failed search resets the position, so the 5 found before does not linger.
  EXPECT_EQ(Pos, -1);
  EXPECT_TRUE(R.Composite({"not", "True", "or", "False"}).IsBooleanOnly());
  // One name is enough to say no, because only Boolean constants and operators are accepted.
  EXPECT_FALSE(R.Composite({"not", "x", "or", "False"}).IsBooleanOnly());
  EXPECT_TRUE(R.Composite({"a", ".", "b"}).IsPlainName());
  EXPECT_FALSE(R.Composite({"a", ".", "b", "(", ")"}).IsPlainName());
  EXPECT_TRUE(R.Composite({"a", ".", "b"}).ContainsSymbol());
}

// The operators of one level apply left to right: the last "and" with a
// non-negative constant, or a "shr" or "mod" of a value already bound,
// bounds the whole; an additive operator outside parentheses, a negative
// mask or a "shl" leaves it unbound; a "div" of a bound value by a positive
// constant bounds it, one of a value of no known kind does not.
TEST(CompositeExpressions, WholeValueBoundOfMasks) {
  TExprRun R;
  // Max is the largest value the whole can take. 1023 shr 2 gives 255, and 1000 mod 10 gives 9,
  // but 255 mod 300 stays 255 because the value was already smaller than the divisor. In x + y and
  // 255 the mask applies to y alone, so the sum has no bound. x mod 10 has none either, since x
  // may be negative and so may the remainder.
  struct TCase {
    std::initializer_list<std::string_view> Tokens;
    std::optional<uint64_t> Max;
  } Cases[] = {
      {{"x", "and", "255"}, 255},
      {{"255", "and", "x"}, 255},
      {{"(", "(", "x", ")", "and", "(", "$7FFF", ")", ")"}, 0x7FFF},
      {{"(", "x", "shr", "16", ")", "and", "255"}, 255},
      {{"x", "and", "1023", "shr", "2"}, 255},
      {{"(", "x", "and", "255", ")", "mod", "300"}, 255},
      {{"(", "x", "and", "1000", ")", "mod", "10"}, 9},
      {{"x", "and", "255", "and", "y"}, 255},
      {{"x", "and", "(", "y", "and", "15", ")"}, 15},
      {{"x", "and", "-", "1"}, std::nullopt},
      {{"x", "+", "y", "and", "255"}, std::nullopt},
      {{"(", "x", "and", "255", ")", "+", "1"}, std::nullopt},
      {{"x", "and", "255", "shl", "1"}, std::nullopt},
      {{"x", "mod", "10"}, std::nullopt},
      {{"x", "shr", "8"}, std::nullopt},
      {{"f", "(", "x", "and", "255", ")"}, std::nullopt},
      {{"(", "x", "and", "65535", ")", "div", "256"}, 255},
      {{"(", "x", "shr", "8", ")", "and", "1023", "div", "4"}, 255},
      {{"x", "and", "255", "div", "0"}, std::nullopt},
      {{"x", "and", "255", "div", "-", "2"}, std::nullopt},
      {{"x", "div", "256"}, std::nullopt},
  };
  for (const TCase& C : Cases) {
    uint64_t Max = 0;
    const bool Bound = R.Composite(C.Tokens).WholeValueBound(Max);
    // Max means something only when the call returned true. The optional joins both results, so
    // one comparison checks them together.
    EXPECT_EQ(Bound ? std::optional<uint64_t>(Max) : std::nullopt, C.Max) << *C.Tokens.begin();
  }
}

TEST(CompositeExpressions, CopiesAreIndependent) {
  TExprRun R;
  TPascalVariable* V = R.Var("V");
  TExpression& E = R.Composite({"V", "+", "1"}, ecAss, {{"V", V}});
  E.ObjBefore = V;
  auto C = TExpression::CreateCopy(E);
  EXPECT_EQ(C->Id, E.Id);
  EXPECT_EQ(C->Flags(), E.Flags());
  EXPECT_EQ(C->ObjBefore, V);
  // The copy stands alone and is not an argument of anything, so it has no position.
  EXPECT_EQ(C->ParamIndex, -1);
  EXPECT_EQ(C->RObjs, E.RObjs);
  // Changes the processed arrays of the copy only, and the original has to keep its own.
  C->PStrs[0] = R.G.Values->Add("2");
  C->PToks[0] = etConstInteger;
  EXPECT_EQ(E.PToks[0], etVar);
  EXPECT_EQ(C->SourceText(), E.SourceText());  // the raw arrays are the source
}

// Folds, splits, evaluates the parts from the last to the first (each
// before its parent), then the expression, as the analysis pass does.
bool EvaluateTree(TExpression& E) {
  // No return value is looked at here: whether the evaluation worked shows in the value kind
  // afterwards.
  E.EvaluateAndCheck({});
  return E.ValueKind() != vkUnknown;
}

TEST(ExpressionValues, ResultsAreDelphis) {
  TExprRun R;
  // "1 shl 65" is 2 because only the low six bits of the count are used, 65 - 64 = 1. "-7 mod 2"
  // is -1, as the remainder takes the sign of the dividend. A "/" gives a float even for 4 / 2. An
  // integer result that does not fit 64 bits gives no value instead of wrapping round, and so does
  // a float overflow.
  struct TCase {
    std::initializer_list<std::string_view> Tokens;
    uint8_t Kind;
    std::string_view Value;  // the value's text; unchecked for vkUnknown
  } Cases[] = {
      // Precedence and parentheses.
      {{"(", "1", "+", "2", ")", "*", "3"}, vkInt64, "9"},
      {{"1", "+", "2", "*", "3"}, vkInt64, "7"},
      {{"(", "(", "2", ")", ")", "*", "(", "3", "+", "1", ")"}, vkInt64, "8"},
      {{"sqrt", "(", "16", ")"}, vkFloat, "4"},
      // Real division.
      {{"3", "/", "2"}, vkFloat, "1.5"},
      {{"4", "/", "2"}, vkFloat, "2"},
      {{"7", "div", "2"}, vkInt64, "3"},
      {{"1E5", "+", "1"}, vkFloat, "100001"},
      {{"-", "7", "mod", "2"}, vkInt64, "-1"},
      {{"1", "shl", "65"}, vkInt64, "2"},
      // Integers are exact at the ends of the range.
      {{"9223372036854775807", "-", "1"}, vkInt64, "9223372036854775806"},
      {{"9223372036854775807", ">", "9223372036854775806"}, vkBoolean, "True"},
      {{"-", "9223372036854775807", "-", "1", "<", "-", "9223372036854775807"}, vkBoolean, "True"},
      {{"9223372036854775807", "+", "1"}, vkUnknown, ""},
      {{"1", "=", "1", "div", "0"}, vkUnknown, ""},
      // Signs in comparisons.
      {{"-", "1", "<", "0"}, vkBoolean, "True"},
      {{"-", "5", ">", "-", "10"}, vkBoolean, "True"},
      {{"3", ">", "10"}, vkBoolean, "False"},
      {{"1.0", "=", "1"}, vkBoolean, "True"},
      {{"1E20", ">", "9223372036854775807"}, vkBoolean, "True"},
      {{"(", "1", "<", "2", ")", "and", "(", "3", ">", "4", ")"}, vkBoolean, "False"},
      // Booleans, parentheses kept.
      {{"not", "(", "True", "and", "False", ")"}, vkBoolean, "True"},
      {{"not", "True", "and", "False"}, vkBoolean, "False"},
      {{"True", "<", ">", "False"}, vkBoolean, "True"},
      {{"False", "<", "True"}, vkBoolean, "True"},
      // Strings compare with letter case.
      {{"'a'", "=", "'A'"}, vkBoolean, "False"},
      {{"'a'", "<", "'b'"}, vkBoolean, "True"},
      {{"(", "'x'", ")"}, vkString, "x"},
      {{"(", "nil", ")"}, vkNil, "nil"},
      // No value: faults of 64-bit arithmetic, names, lists, sides that do not evaluate.
      {{"1", "div", "0"}, vkUnknown, ""},
      {{"1", "mod", "0"}, vkUnknown, ""},
      {{"1", "/", "0"}, vkUnknown, ""},
      {{"-", "9223372036854775808", "div", "-", "1"}, vkUnknown, ""},
      {{"1e308", "*", "10"}, vkUnknown, ""},
      {{"round", "(", "1e20", ")"}, vkUnknown, ""},
      {{"1", "+", "x"}, vkUnknown, ""},
      {{"[", "1", ",", "2", "]"}, vkUnknown, ""},
      {{"1", "<", "(", "2"}, vkUnknown, ""},
      {{"1", "=", "2", "=", "3"}, vkUnknown, ""},
  };
  for (const TCase& C : Cases) {
    TExpression& E = R.Composite(C.Tokens, ecIfCond);
    const std::string Text = E.SourceText();
    EXPECT_EQ(EvaluateTree(E), C.Kind != vkUnknown) << Text;
    // Set for the rows without a value too: the flag says that evaluation was tried, not that it
    // succeeded.
    EXPECT_TRUE(E.HasFlag(efEvaluated));
    EXPECT_EQ(E.ValueKind(), C.Kind) << Text;
    const std::string_view Expected = C.Kind != vkUnknown ? C.Value : "??";
    EXPECT_EQ(R.G.Values->GetString(E.ValueId()), Expected) << Text;
  }
}

TEST(ExpressionValues, PartsGiveTheirValuesToTheirParent) {
  TExprRun R;
  TExpression& E = R.Composite({"(", "1", "+", "2", ")", "*", "3"});
  // Without the split there is no part that could be evaluated ahead of the whole.
  E.SplitSubExpressions();
  auto& Part = static_cast<TExpression&>(*E.SubExpressions[0]);
  ASSERT_TRUE(Part.Evaluate());
  EXPECT_EQ(Part.AsInt64(), 3);
  // The value 3 takes the place of the part's first token, and the other two become etNone. No
  // token moves, so the indices the parts hold into their parent stay valid.
  EXPECT_EQ(E.PToks, (TKinds{etLeftParen, etConstInteger, etNone, etNone, etRightParen, etMultiply, etConstInteger}));
  EXPECT_EQ(R.G.Values->GetString(E.PStrs[1]), "3");
  EXPECT_EQ(E.RToks[2], etPlus);  // the raw tokens stay as recorded
  // The whole now reads (3)*3, which gives the 9 expected below.
  ASSERT_TRUE(E.Evaluate());
  int64_t V = 0;
  EXPECT_TRUE(E.EvaluatedInt64(V));
  EXPECT_EQ(V, 9);
  // The text comes from the raw tokens and still shows 1+2, although the processed ones hold the
  // 3.
  EXPECT_EQ(E.Description(), "Ass ID=" + std::to_string(E.Id) + " Unit1.pas(10) \"(1+2)*3\" => 9");
}

TEST(ExpressionValues, ComparisonOfEvaluatedTexts) {
  // The sides are texts that get evaluated first. Where that fails, equality can still be decided:
  // abc and ABC are equal because unevaluated texts are compared ignoring case. With quotes they
  // are string values, and there the case counts.
  struct TCase {
    TExprToken Op;
    std::string_view L, R;
    std::optional<bool> Result;
  } Cases[] = {
      {etLess, "-1", "0", true},
      {etGreaterOrEqual, "2.5", "2.50", true},
      {etLessOrEqual, "1E3", "999", false},
      {etEqual, "abc", "ABC", true},  // equal texts ignoring case, unevaluated
      {etNotEqual, "'abc'", "'ABC'", true},
      {etLess, "'abc'", "1", std::nullopt},
      {etLess, "1 +", "2", std::nullopt},
      {etEqual, "True", "not False", true},
  };
  for (const TCase& C : Cases) {
    bool Result = false;
    // The return value says whether the comparison could be decided at all, and the outcome itself
    // is in Result. A string against a number, or an unfinished "1 +", cannot be decided.
    EXPECT_EQ(EvaluateComparison(C.Op, C.L, C.R, Result), C.Result.has_value()) << C.L << " " << C.R;
    if (C.Result) {
      EXPECT_EQ(Result, *C.Result) << C.L << " " << C.R;
    }
  }
}

TEST(CompositeExpressions, HugeAndDeepExpressionsStayBounded) {
  TExprRun R;
  constexpr int kDepth = 100000;
  for (int I = 0; I < kDepth; ++I) R.Store.RecordToken("(");
  R.Store.RecordToken("1");
  for (int I = 0; I < kDepth; ++I) R.Store.RecordToken(")");
  auto* E = static_cast<TExpression*>(R.Store.AddExpression(TLoc{0, 1}, ecAss, -1, nullptr, true));
  // 100000 opening and 100000 closing parentheses plus the 1 make 200001 tokens, all of which must
  // be kept even though the expression is too long to split.
  ASSERT_EQ(E->RawCount(), 2 * kDepth + 1);
  EXPECT_EQ(E->RToks.front(), etLeftParen);
  EXPECT_EQ(E->RToks.back(), etRightParen);
  E->SplitSubExpressions();  // too long to split
  EXPECT_TRUE(E->SubExpressions.empty());
  // Nesting beyond the split depth stops splitting there.
  for (int I = 0; I < 1000; ++I) R.Store.RecordToken("(");
  R.Store.RecordToken("x");
  for (int I = 0; I < 1000; ++I) R.Store.RecordToken(")");
  auto* Deep = static_cast<TExpression*>(R.Store.AddExpression(TLoc{0, 1}, ecAss, -1, nullptr, true));
  Deep->SplitSubExpressions();
  int Levels = 0;
  // Steps from each expression to its first part. The walk ends at the level where splitting
  // stopped, which still has parentheses around the x.
  for (const TExpression* L = Deep; !L->SubExpressions.empty(); ++Levels)
    L = static_cast<const TExpression*>(L->SubExpressions[0].get());
  // The limits are loose on purpose: some levels must have been split, but not all 1000. The exact
  // split depth may change without breaking the test.
  EXPECT_GT(Levels, 10);
  EXPECT_LT(Levels, 1000);
}

}  // namespace
}  // namespace kiv
