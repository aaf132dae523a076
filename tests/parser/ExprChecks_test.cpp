// The expression checks over expressions the whole parser records for small
// programs: which comments each check files, with which texts, and that the
// comments do not depend on the order in which expressions are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "flow/CodeStructures.h"
#include "flow/ExpressionChecks.h"
#include "flow/ExpressionStore.h"
#include "flow/CompositeExpressions.h"
#include "flow/ControlStructures.h"
#include "model/AnalysisGlobals.h"
#include "analysis/ExpressionPass.h"
#include "analysis/checks/Expressions.h"
#include "analysis/ProjectParse.h"
#include "parser/ParsedUnits.h"

namespace kiv {
namespace {

// One program parsed alone in a run of its own.
class TCheckedProgram {
 public:
  explicit TCheckedProgram(const std::string& Text)
      : FUnits({{"P", Text}}), Ok(FUnits.Error.empty()), Error(FUnits.Error) {}

  TAnalysisGlobals& G() const { return FUnits.Globals(); }
  TExprManager& Store() const { return *RunExprManager(G()); }

  // The main module's entries, in list order.
  std::vector<int32_t> MainIndexes() const {
    std::vector<int32_t> Out;
    for (int32_t I = 1; I < Store().ExpressionCount(); ++I)
      if (Store().Expression(I)->Loc.ModIdx == kMainModule) Out.push_back(I);
    return Out;
  }

  // The last argument of each call carries its mark, as the background
  // pass leaves it: arguments of one routine recorded in a row.
  void MarkLastArguments() {
    for (int32_t I = 1; I < Store().ExpressionCount(); ++I) {
      TBaseExpression* E = Store().Expression(I);
      if (E->ContextKind != ecParam) continue;
      if (E->ParamIndex == 0) {
        E->SetFlag(efLastParam);
      } else {
        TBaseExpression* Prev = Store().Expression(I - 1);
        if (Prev->ObjBefore == E->ObjBefore) {
          Prev->ClearFlag(efLastParam);
          E->SetFlag(efLastParam);
        }
      }
    }
  }

  // Evaluates the main module's composite expressions in the given order,
  // as the analysis pass's first loop does.
  void Evaluate(const std::vector<int32_t>& Order) {
    for (int32_t I : Order)
      if (IsCompositeExpression(Store().Expression(I)))
        static_cast<TExpression&>(*Store().Expression(I)).EvaluateAndCheck(nullptr);
  }
  // Checks them in the given order with the option bits, as the pass's
  // second loop does; a composite's possible values are its own value when
  // it has one (and OwnValueIsPossible), else none.
  void CheckEvaluated(int Options, const std::vector<int32_t>& Order) {
    Store().SetOptions(Options);
    TExprCommentLists Lists = Store().GetComments();
    const TPossibleValuesFn Values = [this](TExpression& E) {
      return OwnValueIsPossible && E.ExprValue.ValueKind != vkUnknown ? TExprValueArray{E.ExprValue}
                                                                       : TExprValueArray();
    };
    for (int32_t I : Order) CheckExpressionStep(*Store().Expression(I), I, Lists, Values, Store());
  }
  void Check(int Options, const std::vector<int32_t>& Order) {
    Evaluate(Order);
    CheckEvaluated(Options, Order);
  }
  void Check(int Options) { Check(Options, MainIndexes()); }

  // The comments of a kind as "line: subject | text", sorted.
  std::vector<std::string> Comments(uint8_t Kind) const {
    std::vector<std::string> Out;
    for (const TExprComment& C : Store().GetComments().ListOfKind(Kind)->Snapshot())
      Out.push_back(std::to_string(G().Modules->LineNumberOfLoc(C.Loc)) + ": " + C.Subject + " | " + C.Text);
    std::sort(Out.begin(), Out.end());
    return Out;
  }
  // Every kind's comments, kind by kind.
  std::vector<std::string> AllComments() const {
    std::vector<std::string> Out;
    for (uint8_t K = 1; K <= kExprCommentKinds; ++K)
      for (const std::string& C : Comments(K)) Out.push_back(std::to_string(K) + " " + C);
    return Out;
  }

 private:
  kivtest::TParsedUnits FUnits;

 public:
  bool OwnValueIsPossible = true;
  const bool Ok;
  const std::string Error;
};

using TLines = std::vector<std::string>;

struct TCheckCase {
  const char* Name;
  int Bits;
  uint8_t Kind;
  const char* Body;  // statements of the main block; X, Y, Z: Integer, D: Double, C: Currency
  TLines Expected;   // "line: subject | text", the body starting on line 13
};

const char* const kHead =
    "program P;\n"
    "type TL = class Count: Integer; end;\n"
    "var\n"
    "  X, Y, Z: Integer;\n"
    "  D: Double;\n"
    "  C: Currency;\n"
    "  L: TL;\n"
    "function F(A: Integer): Integer;\n"
    "begin Result := A; end;\n"
    "procedure Q(A: Integer; B: Integer = 10); begin end; procedure R(A: Integer; B: Integer = 2 * 5);\n"
    "begin end;\n"
    "begin\n";

class ExprChecks : public ::testing::TestWithParam<TCheckCase> {};

TEST_P(ExprChecks, CommentsOfOneCheck) {
  const TCheckCase& Case = GetParam();
  TCheckedProgram P(std::string(kHead) + Case.Body + "end.\n");
  ASSERT_TRUE(P.Ok) << P.Error;
  P.MarkLastArguments();
  P.Check(Case.Bits);
  EXPECT_EQ(P.Comments(Case.Kind), Case.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExprChecks,
    ::testing::Values(
        TCheckCase{"ParensAroundWholeCondition", kRedu19.Bit, kRedu19.CommentKind,
                   "  if (X > Y) then Z := 1;\n"
                   "  Z := F(X) * (Y + Z);\n"
                   "  Z := (X) + Y;\n"
                   "  Z := X * (Y * Z) * 2;\n"
                   "  Z := (X + Y) * Z;\n"
                   "  Z := ((X + Y));\n"
                   "  Z := Abs(X);\n",
                   {"13: if (X > Y) then Z := 1; | ", "15: Z := (X) + Y; | ", "16: Z := X * (Y * Z) * 2; | ",
                    "18: Z := ((X + Y)); | "}},
        TCheckCase{"MixedLevels", kWarn58.Bit, kWarn58.CommentKind,
                   "  Z := X + Y * Z;\n"
                   "  Z := X + (Y * Z);\n"
                   "  Z := -X * Y;\n"
                   "  Z := F(X + Y) * Z;\n"
                   "  if (X > 0) and (Y > 0) or (Z > 0) then Z := 1;\n"
                   "  Z := X * Y div Z;\n"
                   "  if X + Y * Z > 0 then Z := 1;\n",
                   {"13: Z := X + Y * Z; | Mixing \"*\" and \"+\"",
                    "17: if (X > 0) and (Y > 0) or (Z > 0) then Z := 1; | Mixing \"and\" and \"or\"",
                    "19: if X + Y * Z > 0 then Z := 1; | Mixing \"*\" and \"+\""}},
        TCheckCase{"FloatComparison", kWarn59.Bit, kWarn59.CommentKind,
                   "  if D = 0.5 then Z := 1;\n"
                   "  if D > Y then Z := 1;\n"
                   "  if D <> Y then Z := 1;\n"
                   "  if C = Y then Z := 1;\n"
                   "  if X = Y then Z := 1;\n",
                   {"13: if D = 0.5 then Z := 1; | ", "15: if D <> Y then Z := 1; | "}},
        TCheckCase{"ConstantCondition", kWarn60.Bit, kWarn60.CommentKind,
                   "  if 1 > 2 then Z := 1;\n"
                   "  while X < 3 do if 1 > 2 then X := 1;\n"
                   "  while True do X := 1;\n"
                   "  while False do X := 1;\n"
                   "  if X = X then Z := 1;\n"
                   "  if X = Y then Z := 1;\n",
                   {"13: if 1 > 2 then Z := 1; | ", "16: while False do X := 1; | ",
                    "17: if X = X then Z := 1; | "}},
        TCheckCase{"OmittableDefault", kRedu21.Bit, kRedu21.CommentKind,
                   "  Q(1, 10);\n"
                   "  Q(1, 11);\n"
                   "  Q(10);\n"
                   "  Q(1, 5 + 5);\n"
                   "  R(1, 10);\n"
                   "  R(1, 11);\n",
                   {"13: Q(1, 10); | ", "16: Q(1, 5 + 5); | ", "17: R(1, 10); | "}},
        TCheckCase{"RepeatedCondition", kRedu22.Bit, kRedu22.CommentKind,
                   "  if X > Y then\n"
                   "    if X > Y then Z := 1;\n"
                   "  if F(X) > Y then\n"
                   "    if F(X) > Y then Z := 1;\n"
                   "  if X > Y then begin\n"
                   "    X := 1;\n"
                   "    if X > Y then Z := 1;\n"
                   "  end;\n"
                   "  if X > Y then\n"
                   "    if x > y then Z := 1;\n",
                   {"14: if X > Y then Z := 1; | Already checked in P(13)"}}),
    [](const ::testing::TestParamInfo<TCheckCase>& Info) { return std::string(Info.param.Name); });

// With no values from the paths, a condition is constant by its own value,
// unless it is one constant's name (a switch the code is written for) or
// its routine jumps to labels.
TEST(ExprChecksConstantCondition, WithoutValuesFromThePaths) {
  TCheckedProgram P(
      "program P;\n"
      "const Debug = False;\n"
      "var X: Integer;\n"
      "procedure R;\n"
      "label 1;\n"
      "begin\n"
      "  if 1 > 2 then X := 1;\n"
      "1:\n"
      "end;\n"
      "procedure S;\n"
      "begin\n"
      "  if 1 > 2 then X := 1;\n"
      "  if Debug then X := 2;\n"
      "  if X > 2 then X := 3;\n"
      "end;\n"
      "begin\n"
      "end.\n");
  ASSERT_TRUE(P.Ok) << P.Error;
  P.OwnValueIsPossible = false;
  P.Check(kWarn60.Bit);
  EXPECT_EQ(P.Comments(kWarn60.CommentKind), TLines{"12: if 1 > 2 then X := 1; | "});
}

// The for loops whose bounds step once past the end of a list are marked,
// by their first lines.
TEST(ExprChecksForLoop, BoundsPastTheListEnd) {
  TCheckedProgram P(std::string(kHead) +
                    "  for X := 0 to L.Count do Z := 1;\n"
                    "  for X := 0 to L.Count - 1 do Z := 1;\n"
                    "  for X := 1 to L.Count - 1 do Z := 1;\n"
                    "  for X := 1 to L.Count do Z := 1;\n"
                    "  for X := 0 to L.count do Z := 1;\n"
                    "end.\n");
  ASSERT_TRUE(P.Ok) << P.Error;
  P.Check(kStwa7.Bit);
  std::vector<std::pair<int32_t, bool>> Marks;
  for (int32_t I : P.MainIndexes()) {
    const TBaseExpression* E = P.Store().Expression(I);
    if (E->ContextKind != ecToCond || E->Structure == nullptr || !E->Structure->IsForStructure()) continue;
    Marks.emplace_back(P.G().Modules->LineNumberOfLoc(E->Loc),
                       static_cast<const TForStructure*>(E->Structure)->PossibleBadCondition);
  }
  EXPECT_EQ(Marks,
            (std::vector<std::pair<int32_t, bool>>{{13, true}, {14, false}, {15, true}, {16, false}, {17, true}}));
}

const char* const kEveryCheckBody =
    "  if (X > Y) then Z := X + Y * Z;\n"
    "  if D = 0.5 then Q(1, 10);\n"
    "  if X > Y then\n"
    "    if X > Y then Z := (X) - 1;\n"
    "  if 1 > 2 then Z := 1;\n"
    "  if X = X then Z := F(X + Y) * Z;\n"
    "  for X := 0 to L.Count do Y := Y * 2 + X;\n";

constexpr int kEveryCheck = kStwa7.Bit | kWarn58.Bit | kWarn59.Bit |
                            kWarn60.Bit | kRedu19.Bit | kRedu21.Bit |
                            kRedu22.Bit;

// The run's own pass (evaluate everything, then check with each group's own
// code paths and usage analysis) gives the same comments with one worker and
// with many.
TEST(ExprChecksOrder, TheRunsPassGivesTheSameCommentsWithOneWorkerOrMany) {
  auto Passed = [](int Workers) {
    TCheckedProgram P(std::string(kHead) + kEveryCheckBody + "end.\n");
    EXPECT_TRUE(P.Ok) << P.Error;
    P.MarkLastArguments();
    P.Store().SetOptions(kEveryCheck);
    ProcessExpressions(P.G(), Workers);
    return P.AllComments();
  };
  const TLines One = Passed(1);
  // Every check of the program speaks, as when the expressions are checked one by one.
  EXPECT_EQ(One.size(), 9u);
  EXPECT_EQ(Passed(32), One);
  EXPECT_EQ(Passed(3), One);
}

// The same program checked in list order, backwards, shuffled and on four
// threads at once gives the same comments.
TEST(ExprChecksOrder, SameCommentsWhateverTheOrder) {
  auto Checked = [](auto&& Run) {
    TCheckedProgram P(std::string(kHead) + kEveryCheckBody + "end.\n");
    EXPECT_TRUE(P.Ok) << P.Error;
    P.MarkLastArguments();
    Run(P);
    return P.AllComments();
  };
  const TLines InOrder = Checked([](TCheckedProgram& P) { P.Check(kEveryCheck); });
  EXPECT_EQ(InOrder, (TLines{"2 17: if 1 > 2 then Z := 1; | ",
                             "2 18: if X = X then Z := F(X + Y) * Z; | ",
                             "3 14: if D = 0.5 then Q(1, 10); | ",
                             "4 16: if X > Y then Z := (X) - 1; | Already checked in P(15)",
                             "5 13: if (X > Y) then Z := X + Y * Z; | ",
                             "5 16: if X > Y then Z := (X) - 1; | ",
                             "6 14: if D = 0.5 then Q(1, 10); | ",
                             "7 13: if (X > Y) then Z := X + Y * Z; | Mixing \"*\" and \"+\"",
                             "7 19: for X := 0 to L.Count do Y := Y * 2 + X; | Mixing \"*\" and \"+\""}));
  const TLines Backwards = Checked([](TCheckedProgram& P) {
    std::vector<int32_t> Order = P.MainIndexes();
    std::reverse(Order.begin(), Order.end());
    P.Check(kEveryCheck, Order);
  });
  EXPECT_EQ(Backwards, InOrder);
  const TLines Shuffled = Checked([](TCheckedProgram& P) {
    std::vector<int32_t> Order = P.MainIndexes();
    std::shuffle(Order.begin(), Order.end(), std::mt19937(7));
    P.Check(kEveryCheck, Order);
  });
  EXPECT_EQ(Shuffled, InOrder);
  const TLines Threaded = Checked([](TCheckedProgram& P) {
    // Each thread evaluates, and after all are joined checks, every fourth
    // expression, so the threads meet in every comment list.
    const std::vector<int32_t> All = P.MainIndexes();
    std::vector<std::vector<int32_t>> Parts(4);
    for (size_t K = 0; K < All.size(); ++K) Parts[K % 4].push_back(All[K]);
    for (bool Checking : {false, true}) {
      std::vector<std::thread> Threads;
      for (const auto& Part : Parts)
        Threads.emplace_back([&P, &Part, Checking] {
          if (Checking) {
            P.CheckEvaluated(kEveryCheck, Part);
          } else {
            P.Evaluate(Part);
          }
        });
      for (std::thread& T : Threads) T.join();
    }
  });
  EXPECT_EQ(Threaded, InOrder);
}

// The candidates of the common-subexpression analysis, depth first, and
// which repeated ones still name the same values.
TEST(ExprChecksCommonSubexpressions, CandidatesAndTheirDifferences) {
  TCheckedProgram P(std::string(kHead) +
                    "  Z := (X * Y) + 1;\n"
                    "  Z := (X * Y) + 2;\n"
                    "  X := 3;\n"
                    "  Z := (X * Y) + 4;\n"
                    "  Z := Ord(X) + Y;\n"
                    "  Z := F(X);\n"
                    "  if L.Count > X * Y then Z := L.Count;\n"
                    "end.\n");
  ASSERT_TRUE(P.Ok) << P.Error;
  TSubexprCandidates Candidates;
  for (int32_t I : P.MainIndexes()) {
    if (!IsCompositeExpression(P.Store().Expression(I))) continue;
    auto& E = static_cast<TExpression&>(*P.Store().Expression(I));
    E.SplitSubExpressions();
    CollectCommonSubexpressions(E, Candidates);
  }
  TLines Texts;
  for (const auto& [Text, E] : Candidates) Texts.push_back(Text);
  // A call may act or answer differently each time: F(X) is no candidate.
  // Nor is the field L.Count, which is read, not computed.
  EXPECT_EQ(Texts, (TLines{"X*Y", "( X*Y)+1", "X*Y", "( X*Y)+2", "X*Y", "( X*Y)+4"}));
  auto Find = [&](const std::string& Text, int Nth) -> const TExpression* {
    for (const auto& [T, E] : Candidates)
      if (T == Text && Nth-- == 0) return E;
    return nullptr;
  };
  const TExpression* First = Find("X*Y", 0);
  const TExpression* Second = Find("X*Y", 1);
  const TExpression* Third = Find("X*Y", 2);
  ASSERT_TRUE(First != nullptr && Second != nullptr && Third != nullptr);
  EXPECT_FALSE(NamesOtherElements(*First, *Second) || NamedValueWrittenBetween(*First, Second->Loc));
  EXPECT_FALSE(NamesOtherElements(*Second, *Third));
  EXPECT_TRUE(NamedValueWrittenBetween(*Second, Third->Loc));  // X is assigned in between
}

// The analysis of common subexpressions, routine by routine: a text met
// again names its first earlier place, unless something it names was
// assigned in between, or it is a number, or it calls a routine (F(Y) twice
// in R2); texts of another routine are left alone (a program's main block
// is a body of its own).
TEST(ExprChecksCommonSubexpressions, RepeatedTextsWithinOneRoutine) {
  TCheckedProgram P(
      "program P;\n"
      "var X, Y, Z: Integer;\n"
      "function F(A: Integer): Integer;\n"
      "begin Result := A; end;\n"
      "procedure R1;\n"
      "begin\n"
      "  Z := (X * Y) + 1;\n"
      "  Z := (X * Y) + 2;\n"
      "  Z := (X * Y) + 3;\n"
      "  X := 5;\n"
      "  Z := (X * Y) + 4;\n"
      "  Z := F(Y);\n"
      "  Z := (12) + Y;\n"
      "  Z := (12) + X;\n"
      "end;\n"
      "procedure R2;\n"
      "begin\n"
      "  Z := F(Y);\n"
      "  Z := F(Y);\n"
      "end;\n"
      "begin\n"
      "  Z := (X * Y) + 1;\n"
      "  Z := (X * Y) + 1;\n"
      "end.\n");
  ASSERT_TRUE(P.Ok) << P.Error;
  P.Store().SetOptions(kRedu20.Bit);
  ProcessExpressions(P.G(), 1);
  EXPECT_EQ(P.Comments(kRedu20.CommentKind),
            (TLines{"23: \"( X*Y)+1\" | See P(22)", "23: \"X*Y\" | See P(22)",
                    "8: \"X*Y\" | See P(7)", "9: \"X*Y\" | See P(8)"}));
}

// Without the option bits nothing is checked.
TEST(ExprChecksOptions, NoBitsNoComments) {
  TCheckedProgram P(std::string(kHead) +
                    "  if (X > Y) then Z := X + Y * Z;\n"
                    "  if D = 0.5 then Q(1, 10);\n"
                    "end.\n");
  ASSERT_TRUE(P.Ok) << P.Error;
  P.MarkLastArguments();
  P.Check(0);
  EXPECT_EQ(P.AllComments(), TLines{});
}

}  // namespace
}  // namespace kiv
