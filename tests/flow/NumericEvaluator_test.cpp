/*
 * Checks the evaluator for constant numeric expressions, from the class itself up to the three
 * functions that return an Int64, a float or a text. The table kEvalCases fixes values and error
 * codes, and serves twice more: cut at each length as damaged input, and as the reference for
 * evaluations on several threads. The entry functions report trouble through a bool that they set
 * on each call. Further tests cover the rewriting of "not", the bound on nesting and the table ids
 * of the function names.
 */
#include "flow/NumericEvaluator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/StringTable.h"

namespace kiv {
namespace {

constexpr int64_t kMinInt64 = std::numeric_limits<int64_t>::min();

// --- The evaluator: value and error code of one expression -----------------

struct TEvalCase {
  // Value has no meaning in a row with an error. Since only the last error is kept, a row names
  // the one that remains when evaluation ends, which may follow from an earlier one.
  const char* Text;
  double Value;   // checked when Error is 0
  int32_t Error;  // the last error recorded, 0 for none
};

// Has the value of neSyntax under a second name, to keep arithmetic faults apart from malformed
// texts in the table.
constexpr int32_t kFault = neSyntax;

// Powers group from the right and bind tighter than a sign: 2^3^2 is 2^9 = 512, and -2^2 is -(4).
// Division truncates toward zero and "mod" takes the sign of the left operand. "shr" fills with
// zeros, so -1 shr 60 keeps four one bits, which is 15. A shift count of -1 becomes 63 modulo 64.
// For hi and lo, 4660 is $1234, giving $12 = 18 and $34 = 52.
const TEvalCase kEvalCases[] = {
    // Precedence, associativity, parentheses, signs.
    {"1+2*3", 7, 0},
    {"(1+2)*3", 9, 0},
    {"10-2-3", 5, 0},
    {"100/10/5", 2, 0},
    {"2^3^2", 512, 0},
    {"-2^2", -4, 0},
    {"2*-3", -6, 0},
    {"- -1", 1, 0},
    {"+ 1", 1, 0},
    {"-1", -1, 0},
    {"3/2", 1.5, 0},
    {"\t.5 + 1.", 1.5, 0},
    {"1.5e3", 1500, 0},
    {"2E-2", 0.02, 0},
    {"1e-400", 0, 0},
    // Integer operators on rounded operands (halves to even).
    {"7 div 2", 3, 0},
    {"-7 div 2", -3, 0},
    {"-7 mod 2", -1, 0},
    {"7 mod -2", 1, 0},
    {"2.5 div 1", 2, 0},
    {"3.5 div 1", 4, 0},
    {"5 and 3 or 8", 9, 0},
    {"6 XOR 3", 5, 0},
    {"1 Shl 4", 16, 0},
    {"1 shl 63", -9223372036854775808.0, 0},
    {"-1 shr 60", 15, 0},
    {"1 shl 64", 1, 0},  // shift counts are taken modulo 64
    {"1 shl 65", 2, 0},
    {"1 shl -1", -9223372036854775808.0, 0},
    {"-9223372036854775808 div 1", -9223372036854775808.0, 0},
    // Built-in functions.
    {"round(2.5)", 2, 0},
    {"round(3.5)", 4, 0},
    {"round(-2.5)", -2, 0},
    {"ROUND(1.4)", 1, 0},
    {"trunc(-2.7)", -2, 0},
    {"int(-2.7)", -2, 0},
    {"frac(-2.75)", -0.75, 0},
    {"hi(4660)", 18, 0},
    {"lo(4660)", 52, 0},
    {"lo(-1)", 255, 0},
    {"not(0)", -1, 0},
    {"sqr(3)", 9, 0},
    {"sqrt(16)", 4, 0},
    {"pi", 3.141592653589793, 0},
    {"arctan(1)*4", 3.141592653589793, 0},
    {"exp(0) + ln(1) + sin(0) + cos(0)", 2, 0},
    // Syntax errors.
    {"1 +", 0, neSyntax},
    {"(1+2", 0, neSyntax},
    {"1+2)", 0, neSyntax},
    {"1 2", 0, neSyntax},
    {"*", 0, neSyntax},
    {"x + 1", 0, neSyntax},   // an unknown name is left over
    {"abs(3)", 0, neSyntax},  // a math-function name that does not evaluate
    {"pi()", 0, neSyntax},
    {"sqr 2", 0, neSyntax},
    {"sqr(2", 0, neRightParenMissing},
    {"2 = 2", 0, neSyntax},
    {"random", 0, neSyntax},  // "and" inside the word is an operator
    {"", 0, neSyntax},
    {"$10", 0, neBadCharacter},
    {"1 \xC3\xA9", 0, neBadCharacter},
    {"1e", 0, neBadNumber},
    {"1ex", 0, neBadNumber},
    {"1.2.3", 0, neBadNumber},
    {"1e400", 0, neBadNumber},
    // Arithmetic faults: never undefined behaviour. The faulting operator or
    // function pushes nothing, so the missing value is the last error.
    {"1/0", 0, kFault},
    {"0/0", 0, kFault},
    {"1 div 0", 0, kFault},
    {"1 mod 0", 0, kFault},
    {"0.4 div 0.3", 0, kFault},  // the divisor rounds to 0
    {"-9223372036854775808 div -1", 0, kFault},
    {"-9223372036854775808 mod -1", 0, kFault},
    {"9223372036854775807 div 1", 0, kFault},  // 2^63 as a double
    {"1e20 shl 1", 0, kFault},
    {"1 and 1e19", 0, kFault},
    {"1e308*10", 0, kFault},
    {"-1e308-1e308", 0, kFault},
    {"2^1e10", 0, kFault},
    {"0^-1", 0, kFault},
    {"(-8)^(1/3)", 0, kFault},
    {"sqrt(-1)", 0, kFault},
    {"ln(0)", 0, kFault},
    {"exp(1000)", 0, kFault},
    {"sqr(1e200)", 0, kFault},
    {"trunc(1e19)", 0, kFault},
    {"round(-1e19)", 0, kFault},
    {"hi(1e30)", 0, kFault},
    {"not(1e30)", 0, kFault},
};

TEST(NumEvaluator, ValuesAndErrors) {
  for (const TEvalCase& C : kEvalCases) {
    // A fresh evaluator for each case, so no error code or leftover operand can carry over into
    // the next.
    TNumEvaluator Evaluator;
    const double V = Evaluator.Evaluate(C.Text);
    EXPECT_EQ(Evaluator.ErrorCode(), C.Error) << C.Text;
    if (C.Error == 0) {
      // The tolerance is relative for large values and absolute below 1. It is 1e-12 for 0.02, but
      // about 9.2 million for the case of 2^63, where neighbouring doubles are already far apart.
      EXPECT_NEAR(V, C.Value, 1e-12 * std::max(1.0, std::fabs(C.Value))) << C.Text;
    }
  }
}

// --- The three entry functions ----------------------------------------------

TEST(NumEvaluator, Int64Form) {
  struct TCase {
    const char* Text;
    int64_t Value;
    bool Failed;
  };
  // An empty text is 0 without failure, but one of blanks only fails. Rounding takes halves to the
  // even neighbour, so 2.5 gives 2 and 3.5 gives 4. The largest Int64 fails because as a double it
  // becomes 2^63, one above the range, whereas the smallest is exactly -2^63 and passes.
  const TCase Cases[] = {
      {"", 0, false},
      {"  ", 0, true},
      {"2.5", 2, false},
      {"3.5", 4, false},
      {"-2.5", -2, false},
      {"7 div 2", 3, false},
      {"0.1 + 0.2 - 0.3", 0, false},
      {"-9223372036854775808", kMinInt64, false},
      {"1/0", 0, true},
      // The final rounding leaves the Int64 range.
      {"1e20", 0, true},
      {"18446744073709551615", 0, true},
      {"9223372036854775807", 0, true},
      {"-1e19", 0, true},
  };
  for (const TCase& C : Cases) {
    // Starts as the opposite of what is expected, so a function that leaves the flag unwritten
    // fails the test.
    bool Failed = !C.Failed;
    EXPECT_EQ(EvaluateConstInt64(C.Text, Failed), C.Value) << C.Text;
    EXPECT_EQ(Failed, C.Failed) << C.Text;
  }
}

TEST(NumEvaluator, FloatForm) {
  bool Failed = true;
  EXPECT_EQ(EvaluateConstFloat("3/2", Failed), 1.5);
  EXPECT_FALSE(Failed);
  // Plain double arithmetic leaves about 5.6e-17 here. The exact comparison with 0 demands that
  // such a residue is cleared.
  EXPECT_EQ(EvaluateConstFloat("0.1 + 0.2 - 0.3", Failed), 0.0);
  EXPECT_FALSE(Failed);
  EXPECT_EQ(EvaluateConstFloat("1e20", Failed), 1e20);
  EXPECT_FALSE(Failed);
  EXPECT_EQ(EvaluateConstFloat("", Failed), 0.0);
  EXPECT_FALSE(Failed);
  EXPECT_EQ(EvaluateConstFloat("1 div 0", Failed), 0.0);
  EXPECT_TRUE(Failed);
}

TEST(NumEvaluator, TextForm) {
  // An absent ValueText leaves the text unchecked, whereas an empty string is compared and
  // requires an empty result.
  struct TCase {
    const char* Text;
    std::optional<std::string> ValueText;  // unchecked when absent
    bool Failed;
  };
  // Computed results show up to 15 significant digits and change to the exponent form at 1E15 and
  // below 0.00001. A plain integer keeps all its digits: 123456789012345678 has no exact double,
  // so it cannot have passed through one. "not 5 and not 3" is -6 and -4, which is -8 bit by bit.
  // Texts such as "nil" or "a[1]" fail but come back unchanged.
  const TCase Cases[] = {
      {"", "", false},
      {"42", "42", false},
      {"-42", "-42", false},
      {"123456789012345678", "123456789012345678", false},
      {"(1+2)*3", "9", false},
      {"3/2", "1.5", false},
      {"-1.25*4", "-5", false},
      {"1.5e3", "1500", false},
      {"0.1 + 0.2 - 0.3", "0", false},
      {"pi", "3.14159265358979", false},
      {"1e14", "100000000000000", false},
      {"1e15", "1E15", false},
      {"1e20", "1E20", false},
      {"18446744073709551615", "1.84467440737096E19", false},
      {"-0.00001", "-0.00001", false},
      {"0.000001", "1E-6", false},
      {"1.5e-7", "1.5E-7", false},
      {"not 5", "-6", false},
      {"1 + not 5", "-5", false},
      {"not 5 and not 3", "-8", false},
      {"NOT 5", std::nullopt, true},  // the rewriting is case-sensitive
      {"not X", std::nullopt, true},
      {"$10", std::nullopt, true},
      {"1/0", std::nullopt, true},
      {"1e", std::nullopt, true},
      {"nil", "nil", true},
      {"String", "String", true},
      {"a[1]", "a[1]", true},
      {"]", "]", true},
  };
  for (const TCase& C : Cases) {
    bool Failed = !C.Failed;
    // A value no case expects, so that a text the function did not assign is noticed.
    std::string ValueText = "stale";
    EvaluateConstText(C.Text, Failed, ValueText);
    EXPECT_EQ(Failed, C.Failed) << C.Text;
    if (C.ValueText) {
      EXPECT_EQ(ValueText, *C.ValueText) << C.Text;
    }
  }
}

TEST(NumEvaluator, NotRewriting) {
  // The operand ends at the next blank. If it is a number, the result replaces operator, operand
  // and that blank, padded to the same width: "not 5 " becomes "-6" and four blanks. Otherwise the
  // operand is put in parentheses, which turns the operator into the call form the evaluator
  // knows. Without an operand, or in capitals, the text stays as it is.
  const std::pair<const char*, const char*> Cases[] = {
      {"not 5 + 1", "-6    + 1"},  // padded to the width it replaces
      {"1 + not 5", "1 + -6   "},
      {"not X", "not(X)"},
      {"not 5+x", "not(5+x)"},  // longer than the replaced columns: not cut
      {"not -1 or not 0 ", "0      or -1    "},
      {"not ", "not "},
      {"NOT 5", "NOT 5"},
      {"x", "x"},
  };
  for (const auto& [Text, Expected] : Cases) EXPECT_EQ(RewriteNotOperators(Text), Expected) << Text;
}

// --- Bad input: no crash, no stack overflow, no hang ------------------------

bool FailsAsInt64(const std::string& Text) {
  // Starts as false, so a result of true can only come from the evaluator.
  bool Failed = false;
  EvaluateConstInt64(Text, Failed);
  return Failed;
}

TEST(NumEvaluator, DeepNestingFailsWithinBound) {
  // Deep enough to exhaust the stack if the evaluator recursed without a limit. Parentheses,
  // signs, powers and function calls each nest in their own way, so each must respect the bound.
  // The second text is well formed and must fail for its depth alone.
  const int N = 100000;
  EXPECT_TRUE(FailsAsInt64(std::string(N, '(')));
  EXPECT_TRUE(FailsAsInt64(std::string(N, '(') + "1" + std::string(N, ')')));
  EXPECT_TRUE(FailsAsInt64(std::string(N, '-') + "1"));
  std::string Powers, Calls;
  for (int I = 0; I < N; ++I) Powers += "2^", Calls += "sqrt(";
  EXPECT_TRUE(FailsAsInt64(Powers + "1"));
  EXPECT_TRUE(FailsAsInt64(Calls + "1"));
  // Nesting within the bound still evaluates.
  const int Depth = TNumEvaluator::kMaxNesting - 1;
  bool Failed = true;
  EXPECT_EQ(EvaluateConstInt64(std::string(Depth, '(') + "1" + std::string(Depth, ')'), Failed), 1);
  EXPECT_FALSE(Failed);
}

TEST(NumEvaluator, LongFlatTextsEvaluate) {
  // A long chain of equal operators is not nesting. It must not count toward the bound, however
  // many terms it has: 1 plus 100000 ones gives 100001.
  std::string Sum = "1";
  for (int I = 0; I < 100000; ++I) Sum += "+1";
  bool Failed = true;
  EXPECT_EQ(EvaluateConstInt64(Sum, Failed), 100001);
  EXPECT_FALSE(Failed);

  std::string Nots;
  for (int I = 0; I < 30000; ++I) Nots += "not ";
  std::string ValueText;
  EvaluateConstText(Nots + "1", Failed, ValueText);
  EXPECT_TRUE(Failed);  // "not(not ...)" nests beyond the bound

  // The exponent itself has 100000 digits, so it must not overflow while being read. A huge
  // positive exponent is an error, and a huge negative one below gives 0 without failure.
  EXPECT_TRUE(FailsAsInt64("1e" + std::string(100000, '9')));
  EXPECT_TRUE(FailsAsInt64(std::string(100000, '9')));
  bool ZeroFailed = true;
  EXPECT_EQ(EvaluateConstFloat("1e-" + std::string(100000, '9'), ZeroFailed), 0.0);
  EXPECT_FALSE(ZeroFailed);
}

TEST(NumEvaluator, TruncatedAndRandomTextsEndCleanly) {
  std::vector<std::string> Texts;
  for (const TEvalCase& C : kEvalCases) {
    const std::string Whole = C.Text;
    // Runs from the empty text up to and including the whole one, so operators, numbers and calls
    // are broken off at each position.
    for (size_t Cut = 0; Cut <= Whole.size(); ++Cut) Texts.push_back(Whole.substr(0, Cut));
  }
  // The fixed seed gives the same generator output in each run, so a failing text can be
  // reproduced.
  std::mt19937 Rng(7);
  // The letters can form operator words and function names by chance, and the last two bytes lie
  // outside ASCII, where a plain char may be negative.
  static constexpr char kAlphabet[] = "0123456789.eE+-*/^(),$#@[]{}&= \tnotdivshlrandxopiqr_\x80\xff";
  for (int I = 0; I < 5000; ++I) {
    std::string T(Rng() % 24, ' ');
    // The subtraction leaves out the terminating zero of the literal.
    for (char& Ch : T) Ch = kAlphabet[Rng() % (sizeof kAlphabet - 1)];
    Texts.push_back(std::move(T));
  }
  for (const std::string& T : Texts) {
    bool Failed;
    std::string ValueText;
    const double F = EvaluateConstFloat(T, Failed);
    // Holds for failed texts too: the result must never be infinite or NaN. The two calls below
    // only have to return.
    EXPECT_TRUE(std::isfinite(F)) << T;
    EvaluateConstInt64(T, Failed);
    EvaluateConstText(T, Failed, ValueText);
  }
}

// --- Threads: evaluations share nothing mutable -----------------------------

TEST(NumEvaluatorThreads, ConcurrentEvaluationsAgree) {
  // Filled on a single thread before the others start. The "!" joins the failure flag to the text,
  // so one comparison covers both.
  std::vector<std::string> Expected;
  for (const TEvalCase& C : kEvalCases) {
    bool Failed;
    std::string ValueText;
    EvaluateConstText(C.Text, Failed, ValueText);
    Expected.push_back(ValueText + (Failed ? "!" : ""));
  }
  // One counter for each thread, so no two threads write to the same element and no lock is
  // needed.
  std::vector<int> Mismatches(8, 0);
  {
    // A std::jthread joins when it is destroyed, so the end of this block waits for all threads
    // before the counters are read.
    std::vector<std::jthread> Threads;
    for (size_t T = 0; T < Mismatches.size(); ++T)
      Threads.emplace_back([&, T] {
        for (int Round = 0; Round < 50; ++Round)
          for (size_t I = 0; I < Expected.size(); ++I) {
            bool Failed;
            std::string ValueText;
            EvaluateConstText(kEvalCases[I].Text, Failed, ValueText);
            if (ValueText + (Failed ? "!" : "") != Expected[I]) ++Mismatches[T];
          }
      });
  }
  for (int M : Mismatches) EXPECT_EQ(M, 0);
}

// --- The function names of the run ------------------------------------------

TEST(NumEvaluator, FunctionNamesOfTheRun) {
  TStringTable Names(false);
  // The name already has an id when the function names are interned, and that id must be
  // recognised, not a second one.
  const int32_t Round = Names.Add("round");  // interned before the run's start
  const int32_t Other = Names.Add("random");
  const TEvaluatorFunctionNames FunctionNames = InternEvaluatorFunctionNames(Names);
  EXPECT_TRUE(IsEvaluatorFunctionNameId(FunctionNames, Round));
  // Being a function name and being evaluated are separate: "abs" counts here, although "abs(3)"
  // is a syntax error in the table above.
  EXPECT_TRUE(IsEvaluatorFunctionNameId(FunctionNames, Names.IndexOf("ABS")));
  EXPECT_TRUE(IsEvaluatorFunctionNameId(FunctionNames, Names.IndexOf("Sqrt")));
  EXPECT_FALSE(IsEvaluatorFunctionNameId(FunctionNames, Other));
  EXPECT_FALSE(IsEvaluatorFunctionNameId(FunctionNames, 0));
  EXPECT_FALSE(IsEvaluatorFunctionNameId(FunctionNames, -1));
  // A set in which nothing was interned must not take -1 for one of its names.
  EXPECT_FALSE(IsEvaluatorFunctionNameId(TEvaluatorFunctionNames(), -1));
}

}  // namespace
}  // namespace kiv
