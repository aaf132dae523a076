/*
 * Checks literal expressions, the value and interval arrays, and the lists that collect comments
 * about expressions. The literal tests pass one or two token texts to CreateLiteralExpression and
 * read back kind, value id, flags and descriptions. Each works in a TExprRun, a test model with an
 * expression manager installed, and compares ids only between expressions of that run. The comment
 * tests depend on an order of calls: CreateCommentLists comes before the first AddComment, and
 * after FreeCommentLists nothing more is accepted.
 */
#include "flow/ExpressionValues.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "flow/ExpressionStore.h"
#include "foundation/EngineErrors.h"
#include "support/ModelDoubles.h"

namespace kiv {
namespace {

// The base class is constructed before the member, so G is ready when the manager is installed
// into it. Store is only a reference to that manager and does not own it.
struct TExprRun : kivtest::TTestModel {
  TExprManager& Store = InstallExprManager(G);
};

// --- kinds and their names ---------------------------------------------------------

TEST(ExprKinds, ContextKindsAreDistinctAndNamed) {
  const std::string_view Names[] = {"None",   "ArrHiDec", "ArrLoDec", "Ass",    "AssFor",    "ConDec",   "DefParam",
                                    "IfCond", "Idx",      "Param",    "ToCond", "UntilCond", "WhileCond"};
  // The kind's number is the index into Names, so a new context kind needs its name at the same
  // position.
  for (int K = 0; K < kExprContextCount; ++K) EXPECT_EQ(ContextKindName(static_cast<uint8_t>(K)), Names[K]) << K;
  // An index is not a condition: the condition checks must never take index expressions.
  EXPECT_NE(ecIfCond, ecIdx);
  EXPECT_EQ(ContextKindName(13), "");
  EXPECT_EQ(ContextKindName(0x80 | ecAss), "Ass");  // the low seven bits count
  EXPECT_EQ(ValueKindName(vkUnknown), "Unknown");
  EXPECT_EQ(ValueKindName(vkString), "String");
  // A number that is no value kind gives an empty name and etNone. That differs from vkUnknown, a
  // real kind, which has a name and maps to etSymbol.
  EXPECT_EQ(ValueKindName(7), "");
  EXPECT_EQ(ValueKindToken(vkInt64), etConstInteger);
  EXPECT_EQ(ValueKindToken(vkUnknown), etSymbol);
  EXPECT_EQ(ValueKindToken(7), etNone);
}

// --- the literal factory --------------------------------------------------------------

TEST(LiteralExpressions, FactoryByText) {
  TExprRun R;
  // Next is the text of the following token and matters for two-token literals: "-" with a number,
  // and "[" with "]". It is not ignored elsewhere, since "5" followed by "5" is no literal. The
  // minus sign has to be included before the range is judged: 9223372036854775808 exceeds the
  // Int64 maximum, but with the sign it is exactly the minimum and stays vkInt64. A plus sign
  // forms no literal.
  struct TCase {
    std::string_view Text, Next;
    std::optional<uint8_t> Kind;  // none: no literal
    std::string_view Value;       // the value as the description ends
  } Cases[] = {
      {"True", "", vkBoolean, "True"},
      {"TRUE", "", vkBoolean, "True"},
      {"false", "", vkBoolean, "False"},
      {"5", "", vkInt64, "5"},
      {"$FF", "", vkInt64, "255"},
      {"1.5", "", vkFloat, "1.5"},
      {"1E5", "", vkFloat, "100000"},
      {"nil", "", vkNil, "nil"},
      {"NIL", "", vkNil, "nil"},
      {"'abc'", "", vkString, "'abc'"},
      {"'", "", vkString, "''"},
      {"''", "", vkString, "''"},
      {"[]", "", vkEmptySet, "[]"},
      {"x", "", std::nullopt, ""},
      // Names that a text conversion would read as numbers.
      {"x10", "", std::nullopt, ""},
      {"E5", "", std::nullopt, ""},
      {"inf", "", std::nullopt, ""},
      {"-", "x10", std::nullopt, ""},
      // Beyond the Int64 range an integer text is a float.
      {"18446744073709551615", "", vkFloat, "1.84467440737096E19"},
      {"[", "]", vkEmptySet, "[]"},
      {"-", "5", vkInt64, "-5"},
      {"-", "9223372036854775808", vkInt64, "-9223372036854775808"},
      {"-", "$10", vkInt64, "-16"},
      {"-", "1.5e3", vkFloat, "-1500"},
      {"-", "x", std::nullopt, ""},
      {"+", "5", std::nullopt, ""},
      {"5", "5", std::nullopt, ""},
  };
  for (const TCase& C : Cases) {
    auto E = CreateLiteralExpression(&R.G, C.Text, C.Next, ecAss, true, NoLoc);
    // Ends the test on a mismatch, so a non-null expression below implies that C.Kind holds a
    // value and may be dereferenced.
    ASSERT_EQ(E != nullptr, C.Kind.has_value()) << C.Text << " " << C.Next;
    if (!E) continue;
    EXPECT_EQ(E->ValueKind(), *C.Kind) << C.Text;
    // The prefix is the context name and the id, still 0 for a new expression. No unit or line
    // appears because NoLoc was passed.
    EXPECT_EQ(E->Description(), "Ass ID=0 " + std::string(C.Value)) << C.Text;
    EXPECT_EQ(E->TokenKind(), ValueKindToken(*C.Kind));
    EXPECT_EQ(E->ParamIndex, -1);
    EXPECT_EQ(E->FirstIndexInParent, 0);
  }
}

TEST(LiteralExpressions, SignedValuesAndTheirIds) {
  TExprRun R;
  auto Minus = CreateLiteralExpression(&R.G, "-", "1", ecParam, true, NoLoc);
  ASSERT_NE(Minus, nullptr);
  EXPECT_EQ(Minus->AsInt64(), -1);
  // A value id refers to the text of the value in the run's table, written in a normal form. "$10"
  // and "16" below both become the text of 16 and therefore share an id.
  EXPECT_EQ(R.G.Values->GetString(Minus->ValueId()), "-1");
  // Equal values have equal ids; different texts of one value too.
  auto A = CreateLiteralExpression(&R.G, "$10", "", ecAss, true, NoLoc);
  auto B = CreateLiteralExpression(&R.G, "16", "", ecAss, true, NoLoc);
  EXPECT_EQ(A->ValueId(), B->ValueId());
  EXPECT_NE(A->ValueId(), Minus->ValueId());
  auto T = CreateLiteralExpression(&R.G, "true", "", ecAss, true, NoLoc);
  // The manager keeps the id of True at hand, and a literal in any letter case must lead to that
  // same id.
  EXPECT_EQ(T->ValueId(), R.Store.ValueIds().True);
  auto S = CreateLiteralExpression(&R.G, "'True'", "", ecAss, true, NoLoc);
  EXPECT_EQ(S->ValueId(), static_cast<TLiteralStringExpression&>(*S).TextId);
  EXPECT_EQ(S->ValueId(), T->ValueId());  // same text, but...
  EXPECT_NE(S->ValueKind(), T->ValueKind());  // ...a value is its kind and its id
}

TEST(LiteralExpressions, FlagsByClassAndContext) {
  TExprRun R;
  for (uint8_t Ctx : {ecAss, ecParam}) {
    for (std::string_view Text : {"True", "1", "1.5", "nil", "[]", "'s'"}) {
      // The fifth argument is false here, and efInReportedModule must then stay clear.
      auto E = CreateLiteralExpression(&R.G, Text, "", Ctx, false, NoLoc);
      ASSERT_NE(E, nullptr);
      EXPECT_TRUE(E->HasFlag(efEvaluated)) << Text;
      EXPECT_FALSE(E->HasFlag(efInReportedModule));
      // A Boolean literal is always checked; an argument is checked for its default value.
      EXPECT_EQ(E->HasFlag(efDone), Ctx != ecParam && Text != "True") << Text << int(Ctx);
    }
  }
}

TEST(LiteralExpressions, AsInt64OfOtherKindsRaises) {
  TExprRun R;
  struct TCase {
    std::string_view Text, Class;
  } Cases[] = {{"1.5", "TFloatExpression"}, {"True", "TBooleanExpression"}, {"nil", "TNilExpression"},
               {"[]", "TEmptySetExpression"}, {"'a'", "TLiteralStringExpression"}};
  for (const TCase& C : Cases) {
    auto E = CreateLiteralExpression(&R.G, C.Text, "", ecAss, true, NoLoc);
    try {
      E->AsInt64();
      // Reached only if AsInt64 returned, which no kind but vkInt64 may do. The message checked
      // below names the class that refused.
      ADD_FAILURE() << C.Text;
    } catch (const EKivError& X) {
      EXPECT_EQ(std::string(X.what()), "Error not " + std::string(C.Class));
    }
  }
}

TEST(LiteralExpressions, DescriptionAndDebugText) {
  TExprRun R;
  auto E = CreateLiteralExpression(&R.G, "7", "", ecParam, true, TLoc{0, 4});
  E->Id = 12;
  EXPECT_EQ(E->Description(), "Param ID=12 Unit1.pas(5) 7");
  EXPECT_EQ(E->DebugText(), "TIX ID=12 Unit1.pas(5) Typ=Param PI=-1 HiP=0");
  TPascalFunction* F = R.Function("Foo");
  E->ObjBefore = F;
  E->ParamIndex = 1;
  E->SetFlag(efLastParam);
  // The expected head is 43 characters long, so a change to it needs a new length here. HiP turns
  // to 1 through efLastParam, and the part about ObjBefore is added only once that pointer is set.
  EXPECT_EQ(E->DebugText().substr(0, 43), "TIX ID=12 Unit1.pas(5) Typ=Param PI=1 HiP=1");
  EXPECT_NE(E->DebugText().find(" ObjBefore="), std::string::npos);
}

// --- value arrays and intervals -------------------------------------------------------

TEST(ExprValueArrays, ContainsByKindAndId) {
  TExprValueArray Values(2);
  Values[0].ValueKind = vkInt64, Values[0].ValueId = 5;
  Values[1].ValueKind = vkUnknown, Values[1].ValueId = 9;
  TExprValue V;
  V.ValueKind = vkInt64, V.ValueId = 5;
  EXPECT_TRUE(ExprValueArrayContains(Values, V));
  // Keeps the id 5 and changes only the kind, which must be enough to prevent a match. An unknown
  // value, by contrast, does match another unknown one with the same id.
  V.ValueKind = vkFloat;
  EXPECT_FALSE(ExprValueArrayContains(Values, V));
  V.ValueKind = vkUnknown, V.ValueId = 9;
  EXPECT_TRUE(ExprValueArrayContains(Values, V));
}

TEST(ExprValueArrays, IntervalsOverlapOnlyByNesting) {
  // Sharing positions is not enough; one interval must lie inside the other. The entry 1..4 and
  // the query 3..5 share 3 and 4, but neither contains the other, so the answer is false.
  const TFirstLastArray Intervals{{1, 4}};
  EXPECT_FALSE(FirstLastArrayOverlaps(Intervals, 3, 5));  // partial overlap
  EXPECT_TRUE(FirstLastArrayOverlaps(Intervals, 2, 3));   // inside the entry
  EXPECT_TRUE(FirstLastArrayOverlaps(Intervals, 0, 9));   // the entry inside
  EXPECT_TRUE(FirstLastArrayOverlaps({{1, 9}}, 3, 5));
  EXPECT_TRUE(FirstLastArrayOverlaps({{4, 4}}, 3, 5));
  EXPECT_FALSE(FirstLastArrayOverlaps({}, 3, 5));
}

// Brackets at 1 and 6: only what holds all of 2..5 is the index itself.
TEST(ExprValueArrays, WholeIntervalContentOnly) {
  // The cases fit one rule: the query starts no later than the position after the opening bracket
  // and ends no earlier than the one before the closing bracket. For 1..6 that means a start of at
  // most 2 and an end of at least 5. The query 2..4 lies inside the entry, so
  // FirstLastArrayOverlaps would accept it, but it ends too early here.
  const TFirstLastArray Brackets{{1, 6}};
  EXPECT_TRUE(FirstLastArrayHoldsWhole(Brackets, 2, 5));   // the content
  EXPECT_TRUE(FirstLastArrayHoldsWhole(Brackets, 1, 6));   // with its brackets
  EXPECT_TRUE(FirstLastArrayHoldsWhole(Brackets, 0, 9));   // the brackets inside
  EXPECT_FALSE(FirstLastArrayHoldsWhole(Brackets, 2, 4));  // an operand: (I - 3) of (I - 3) and 7
  EXPECT_FALSE(FirstLastArrayHoldsWhole(Brackets, 4, 5));  // an inner index: I of B[I]
  EXPECT_FALSE(FirstLastArrayHoldsWhole(Brackets, 3, 8));  // partial overlap
  EXPECT_FALSE(FirstLastArrayHoldsWhole({}, 2, 5));
}

// --- comments -------------------------------------------------------------------------

TEST(ExprComments, EqualCommentsAreStoredOnce) {
  // AddComment returns whether the comment was stored. A duplicate has the same kind, location and
  // texts, with letter case ignored. Valid kinds run from 1 to 7, so 0 and 8 are refused.
  TExprCommentLists Lists;
  CreateCommentLists(Lists);
  EXPECT_TRUE(AddComment(Lists, {TLoc{0, 3}, "if A then", "Already checked in X", 4}));
  EXPECT_FALSE(AddComment(Lists, {TLoc{0, 3}, "IF a THEN", "already checked in x", 4}));
  EXPECT_TRUE(AddComment(Lists, {TLoc{0, 4}, "if A then", "Already checked in X", 4}));  // another line
  EXPECT_TRUE(AddComment(Lists, {TLoc{0, 3}, "if A then", "Already checked in X", 2}));  // another kind
  EXPECT_FALSE(AddComment(Lists, {TLoc{0, 3}, "x", "", 0}));
  EXPECT_FALSE(AddComment(Lists, {TLoc{0, 3}, "x", "", 8}));
  EXPECT_EQ(Lists.ListOfKind(4)->Count(), 2);
  EXPECT_EQ(Lists.ListOfKind(2)->Count(), 1);
  // Putting the comments in order keeps them found.
  EXPECT_TRUE(AddComment(Lists, {TLoc{0, 9}, "b", "", 5}));
  EXPECT_TRUE(AddComment(Lists, {TLoc{0, 2}, "a", "", 5}));
  Lists.ListOfKind(5)->SortByLocation();
  EXPECT_FALSE(AddComment(Lists, {TLoc{0, 9}, "B", "", 5}));
  EXPECT_FALSE(AddComment(Lists, {TLoc{0, 2}, "A", "", 5}));
  EXPECT_TRUE(AddComment(Lists, {TLoc{0, 2}, "b", "", 5}));
  EXPECT_EQ(Lists.ListOfKind(5)->Count(), 3);
  TExprCommentLists Copy = Lists;  // the copy shares the lists
  // Releases only what Lists itself holds. The copy can still read its comments, in the order they
  // were added, while adding through the freed lists returns false.
  FreeCommentLists(Lists);
  EXPECT_EQ(Copy.ListOfKind(4)->Snapshot()[1].Loc, (TLoc{0, 4}));
  EXPECT_FALSE(AddComment(Lists, {TLoc{0, 3}, "x", "", 1}));  // freed
}

TEST(ExprCommentThreads, ConcurrentEqualCommentsAreStoredOnce) {
  TExprCommentLists Lists;
  CreateCommentLists(Lists);
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&Lists, T] {
      // The four threads offer the same 200 comments, differing only in letter case, and the kinds
      // cycle through 1 to 7. Of 800 attempts 200 must succeed, which requires the duplicate check
      // and the insertion to be one indivisible step.
      for (int I = 0; I < 200; ++I)
        AddComment(Lists, {TLoc{0, I}, T % 2 ? "LINE" : "line", "", static_cast<uint8_t>(1 + I % 7)});
    });
  for (auto& T : Threads) T.join();
  int Total = 0;
  for (uint8_t K = 1; K <= 7; ++K) Total += Lists.ListOfKind(K)->Count();
  EXPECT_EQ(Total, 200);
}

TEST(ExprComments, ExpressionCommentTakesItsLocation) {
  TExprRun R;
  auto E = CreateLiteralExpression(&R.G, "True", "", ecWhileCond, true, TLoc{0, 7});
  // This is a copy of the manager's lists, but since copies share them, the comment added here
  // shows up in the snapshot taken from the manager below. The second, equal call adds nothing.
  TExprCommentLists Comments = R.Store.GetComments();
  AddComment(*E, Comments, 2, "");
  AddComment(*E, Comments, 2, "");
  const auto Stored = R.Store.GetComments().ListOfKind(2)->Snapshot();
  ASSERT_EQ(Stored.size(), 1u);
  EXPECT_EQ(Stored[0].Loc, (TLoc{0, 7}));
  EXPECT_EQ(Stored[0].Kind, 2);
  EXPECT_TRUE(IsReportable(*E));
  // Differs from the first expression only in the false argument, so that argument alone decides
  // whether the expression is reportable.
  auto Other = CreateLiteralExpression(&R.G, "True", "", ecWhileCond, false, TLoc{0, 7});
  EXPECT_FALSE(IsReportable(*Other));
}

}  // namespace
}  // namespace kiv
