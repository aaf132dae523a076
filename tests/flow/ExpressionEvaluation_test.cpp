// Exact 64-bit integer arithmetic of evaluated expressions: Delphi's
// precedence and results, and every fault an answer of its own (never
// undefined behaviour: this table runs under the sanitizer build too).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "flow/ExpressionStore.h"
#include "flow/CompositeExpressions.h"
#include "support/ModelDoubles.h"

namespace kiv {
namespace {

TEST(Int64Arithmetic, ResultsAndFaults) {
  struct TCase {
    std::string_view Text;
    TInt64Answer Answer;
    int64_t Value;
  } Cases[] = {
      // Precedence, parentheses, signs.
      {"1 + 2 * 3", iaInt64, 7},
      {"( 1 + 2 ) * 3", iaInt64, 9},
      {"2 - 3 - 4", iaInt64, -5},
      {"- 7 mod 2", iaInt64, -1},
      {"7 mod - 2", iaInt64, 1},
      {"- 7 div 2", iaInt64, -3},
      {"- - 5", iaInt64, 5},
      {"+ 5 - + 2", iaInt64, 3},
      {"not 0", iaInt64, -1},
      {"6 and 3 or 8", iaInt64, 10},
      {"6 xor 3", iaInt64, 5},
      {"1 shl 2 + 1", iaInt64, 5},
      {"2 * ( ( 3 ) )", iaInt64, 6},
      // The range's ends are exact (reals would round them).
      {"9223372036854775807 - 1", iaInt64, INT64_MAX - 1},
      {"- 9223372036854775807 - 1", iaInt64, INT64_MIN},
      {"- 9223372036854775808", iaInt64, INT64_MIN},
      {"-9223372036854775808 mod - 1", iaInt64, 0},
      {"-9223372036854775808 div 1", iaInt64, INT64_MIN},
      // Shifts take the count modulo 64 and shr is logical.
      {"1 shl 63", iaInt64, INT64_MIN},
      {"1 shl 64", iaInt64, 1},
      {"1 shl 65", iaInt64, 2},
      {"- 1 shr 63", iaInt64, 1},
      {"1 shl - 1", iaInt64, INT64_MIN},
      // Faults: no value.
      {"1 div 0", iaFailed, 0},
      {"1 mod 0", iaFailed, 0},
      {"- 9223372036854775808 div - 1", iaFailed, 0},
      {"- ( - 9223372036854775808 )", iaFailed, 0},
      {"9223372036854775807 + 1", iaFailed, 0},
      {"- 9223372036854775807 - 2", iaFailed, 0},
      {"4611686018427387904 * 2", iaFailed, 0},
      {"3037000500 * 3037000500", iaFailed, 0},
      {"( 1 + 2", iaFailed, 0},
      {"1 + 2 )", iaFailed, 0},
      {"1 +", iaFailed, 0},
      {"", iaFailed, 0},
      // Anything else is left to the real arithmetic.
      {"9223372036854775808", iaNotInteger, 0},
      {"99999999999999999999999", iaNotInteger, 0},
      {"1.5 + 1", iaNotInteger, 0},
      {"3 / 2", iaNotInteger, 0},
      {"sqrt ( 4 )", iaNotInteger, 0},
      {"True and 1", iaNotInteger, 0},
  };
  for (const TCase& C : Cases) {
    int64_t V = 42;
    EXPECT_EQ(EvaluateInt64Text(C.Text, V), C.Answer) << C.Text;
    EXPECT_EQ(V, C.Value) << C.Text;
  }
}

TEST(Int64Arithmetic, DeepNestingEndsWithoutValue) {
  std::string Deep;
  for (int I = 0; I < 100000; ++I) Deep += "( - ";
  Deep += "1";
  int64_t V = 0;
  EXPECT_EQ(EvaluateInt64Text(Deep, V), iaFailed);
}

// The analysis step checks each part after its own evaluation and before
// its parent's, the parts from the last to the first, and leaves the
// bounds of array declarations unchecked.
TEST(AnalysisStep, ChecksFollowEvaluationInsideOut) {
  kivtest::TTestModel R;
  TExprManager& Store = InstallExprManager(R.G);
  struct TCase {
    uint8_t Context;
    std::vector<std::string> Checked;  // source text => value, in order
  } Cases[] = {
      {ecIfCond, {"4*5 => 20", "1+2 => 3", "(1+2)*(4*5) => 60"}},
      {ecNone, {"4*5 => 20", "1+2 => 3", "(1+2)*(4*5) => 60"}},
      {ecArrHiDec, {}},
      {ecArrLoDec, {}},
  };
  for (const TCase& C : Cases) {
    for (std::string_view T : {"(", "1", "+", "2", ")", "*", "(", "4", "*", "5", ")"}) Store.RecordToken(T);
    TBaseExpression* B = Store.AddExpression(TLoc{0, 3}, C.Context, -1, nullptr, true);
    ASSERT_TRUE(IsCompositeExpression(B));
    auto& E = static_cast<TExpression&>(*B);
    std::vector<std::string> Checked;
    E.EvaluateAndCheck([&](TExpression& X) {
      Checked.push_back(X.SourceText() + " => " + std::string(X.ValueText(X.ValueId())));
    });
    EXPECT_EQ(Checked, C.Checked) << int{C.Context};
    EXPECT_EQ(E.AsInt64(), 60);
  }
}

}  // namespace
}  // namespace kiv
