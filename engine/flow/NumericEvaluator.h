#pragma once
// The numeric evaluator of constant expressions given as text (a constant's
// declaration after its symbols were replaced by their values): a small
// recursive-descent evaluator over doubles with Delphi's word operators
// (div, mod, shl, shr, and, or, xor; integer operators work on the operands
// rounded half to even), "^" as power, and fifteen built-in functions
// (arctan cos exp frac hi int trunc ln lo not pi round sin sqr sqrt).
//
// Invariants:
// - An evaluation owns all of its state: every entry function makes its own
//   TNumEvaluator. The function table is a constant; nothing else is shared,
//   so evaluations on any number of threads may run at once.
// - No input crashes, overflows the stack or hangs: arithmetic faults
//   (division by zero, Int64 overflow, values out of the Int64 range where an
//   integer is needed, non-finite results) record an error; nesting deeper
//   than kMaxNesting records an error and ends the evaluation.
// - Errors never escape as exceptions from the entry functions; a caller
//   learns only whether an error was recorded (Failed).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

class TStringTable;

// Error codes of an evaluation; the last one recorded wins.
enum : int32_t {
  neEmptyText = 150,       // the text is empty
  neBadNumber = 151,       // a number cannot be converted, or a bad exponent mark
  neBadCharacter = 152,    // a character that starts no token
  neOperandExpected = 153, // the token cannot start an operand
  neArithmetic = 154,      // an arithmetic fault in an operator or function
  neSyntax = 155,          // missing ")", a missing operand, or left-over text or values
  neLeftParenMissing = 158,
  neRightParenMissing = 159,
  neCommaMissing = 160,
};

// A built-in function: false on an arithmetic fault, which fails the
// evaluation. A function of no arguments ignores X.
using TNumFunc = bool (*)(double X, double& Result);
struct TFuncRec {
  std::string_view Name;  // lower case
  int32_t ArgCount;       // 0 or 1
  TNumFunc Func;
};
inline constexpr size_t kNumFunctionCount = 15;
// The built-in functions in a fixed order ("arctan" first, "sqrt" last);
// constant data, read by every evaluation on any thread.
// Kept without a product caller: its tests check the unit's behaviour through it.
std::span<const TFuncRec, kNumFunctionCount> NumFunctionTable();
// The index of the function named Name, compared exactly (the evaluator
// lower-cases names first); -1 when there is none.
int32_t FindNumFunction(std::string_view Name);

class TNumEvaluator {
 public:
  // Deeper nesting of parentheses, signs, powers and function arguments
  // records neSyntax and ends the evaluation (bounds the recursion).
  static constexpr int32_t kMaxNesting = 256;

  // Evaluates Text (no "not" rewriting): replaces the word operators, parses
  // one expression and gives its value, 0 when nothing could be popped.
  double Evaluate(std::string_view Text);
  // 0, or the last error recorded by Evaluate.
  int32_t ErrorCode() const { return FErrorCode; }

 private:
  void Error(int32_t Code) { FErrorCode = Code; }
  void NextChar();
  void NextToken();
  void ParseExpression();
  void ParseTerm();
  void ParsePower();
  void ParsePrimary();
  void ParseNumber();
  void ParseCall();
  void Push(double Value) { FStack.push_back(Value); }
  double Pop();
  // Pops the right and the left operand and pushes Left <Op> Right, or
  // records neArithmetic and pushes nothing.
  void ApplyBinary(uint8_t Op);
  // Ends the scan: the current token becomes the end of the text.
  void StopScan();

  char FCh = 0;
  std::string FText;
  size_t FPos = 0;  // 0-based index of FCh in FText
  int32_t FErrorCode = 0;
  std::vector<double> FStack;
  uint8_t FTokenKind = 0;
  std::string FTokenText;
  int32_t FDepth = 0;
};

// The value of Text rounded to Int64 (half to even; 0 when its magnitude is
// at most 1e-12). An empty text gives 0, not failed. Failed when an error was
// recorded or the value lies outside the Int64 range (then 0).
int64_t EvaluateConstInt64(std::string_view Text, bool& Failed);
// The value of Text (0 when its magnitude is at most 1e-12); empty gives 0.
double EvaluateConstFloat(std::string_view Text, bool& Failed);
// The value of Text as text: refused (Failed, ValueText = Text) with "[" or
// "]" in it or when it is "nil" or "string" (any case); empty gives empty; a
// text that is a whole Int64 and does not start with "$" comes back as it is.
// Anything else is evaluated after "not" rewriting and written in the general
// format with 15 significant digits and "." as the decimal separator
// (exponent form as 1E20 or 1.5E-7 below 1e-5 or from 1e15 on). On failure
// ValueText may hold the text of a partial value; callers test Failed.
void EvaluateConstText(std::string_view Text, bool& Failed, std::string& ValueText);

// The rewriting of the text form: "not 5" becomes "-6" (the complement of a
// decimal Int64, padded with blanks to the replaced width), "not X" becomes
// "not(X)". Starts at the first "not " (case-sensitive); each later "not"
// after a replacement is handled the same way.
std::string RewriteNotOperators(std::string_view Text);

// The value as the text form writes it.
std::string FormatEvaluatedValue(double Value);

// The names that the expression tokens classify as math functions: the
// fifteen built-ins and "abs" (which does not evaluate here). The run interns
// them into its name table at its start and keeps the ids; -1 until then.
class TEvaluatorFunctionNames {
 public:
  static constexpr std::array<std::string_view, 16> kNames = {
      "abs", "arctan", "cos", "exp", "frac", "hi", "int", "ln",
      "lo", "not", "pi", "round", "sin", "sqr", "sqrt", "trunc"};

  bool Contains(int32_t Id) const {
    for (int32_t Kept : FIds)
      if (Kept == Id) return Id >= 0;
    return false;
  }

 private:
  friend TEvaluatorFunctionNames InternEvaluatorFunctionNames(TStringTable& Names);
  std::array<int32_t, 16> FIds{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// Interns the sixteen names (a name the table already holds keeps its id, so
// that lookups of it find the kept one) and gives their ids.
TEvaluatorFunctionNames InternEvaluatorFunctionNames(TStringTable& Names);
// Kept without a product caller: its tests check the unit's behaviour through it.
inline bool IsEvaluatorFunctionNameId(const TEvaluatorFunctionNames& FunctionNames, int32_t Id) {
  return FunctionNames.Contains(Id);
}

}  // namespace kiv
