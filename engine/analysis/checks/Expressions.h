#pragma once
// The expression checks (REDU19 .. REDU22, WARN58 .. WARN60 and the for-loop
// bound of STWA7): once every expression of the run is evaluated, the
// analysis pass hands each to CheckExpressionStep, which runs the checks the
// run's option word switches on and that no suppression comment covers. A
// check decides from what the evaluation recorded whether the expression is
// a finding under its rule and files it as a comment of its kind in the
// run's comment lists (ExpressionStore.h), which the expression checker then
// reports; STWA7 marks the for structure instead (PossibleBadCondition).
//
// Threads: the checks run once every expression has been evaluated (the
// analysis pass puts a barrier between its evaluating and its checking
// loops), the checks of one expression on the worker that owns its group.
// They read the expression, other entries of the run's list with their
// values (a for loop's start, a parameter's default), the element model and
// the structures, none of which change any more; they write only comments
// (each list locks itself; the duplicate test and the append are one hold)
// and the for structure's mark, which is only ever set, by the worker that
// owns the loop's expressions. So what a check decides never depends on
// which other expressions were checked before: the same project gives the
// same comments whatever the number of workers or the order of checking.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/checks/CheckTable.h"
#include "flow/ExpressionChecks.h"

namespace kiv {

// An expression check as its row in the table of checks gives it: the
// expression option bit that switches it on, its catalogue section and
// number (for the suppression comments) and the kind of comment it files
// (0 for STWA7, which marks the for structure instead).
struct TExprCheckId {
  int Bit = 0;
  uint8_t Section = 0, Number = 0, CommentKind = 0;
  std::string_view Code;  // named when the check fails
};
constexpr TExprCheckId ExprCheckOf(std::string_view Code) {
  const TCheckRow& Row = *FindCheckRow(Code);
  const TCheckIdent Id = TCheckIdent::Of(Row);
  return TExprCheckId{1 << Row.ExprBit, Id.Section, Id.Number, Row.CommentKind, Row.Code};
}
inline constexpr TExprCheckId kRedu19 = ExprCheckOf("REDU19");
inline constexpr TExprCheckId kRedu20 = ExprCheckOf("REDU20");
inline constexpr TExprCheckId kRedu21 = ExprCheckOf("REDU21");
inline constexpr TExprCheckId kRedu22 = ExprCheckOf("REDU22");
inline constexpr TExprCheckId kWarn58 = ExprCheckOf("WARN58");
inline constexpr TExprCheckId kWarn59 = ExprCheckOf("WARN59");
inline constexpr TExprCheckId kWarn60 = ExprCheckOf("WARN60");
inline constexpr TExprCheckId kStwa7 = ExprCheckOf("STWA7");

class TBaseExpression;
class TExpression;
class TExprManager;
struct TExprCommentLists;

// Every check the option word switches on and that is not suppressed at
// the expression's location, in a fixed order. Index is the expression's
// position in the run's list; PossibleValues may be empty (no constant-
// condition check then).
void RunChecks(TExpression& Expression, int32_t Index, TExprCommentLists& Comments,
               const TPossibleValuesFn& PossibleValues, TExprManager& Manager);

// The analysis pass's check of one entry, once every entry is evaluated: a
// composite gets RunChecks on each part that has a checked context (from
// the last part to the first, nested parts first) and then on itself; a
// literal the default-argument test (an argument) and the literal-condition
// test, as the option bits and suppressions allow.
void CheckExpressionStep(TBaseExpression& Expression, int32_t Index, TExprCommentLists& Comments,
                         const TPossibleValuesFn& PossibleValues, TExprManager& Manager);

// A top-level expression with parentheses that group nothing the operators
// around them would group otherwise; one comment at most.
void CheckRedundantParentheses(const TExpression& Expression, TExprCommentLists& Comments);

// Operators of two precedence levels side by side without parentheses
// (signs before operands left aside); the comment names both.
void CheckMixedPrecedence(const TExpression& Expression, TExprCommentLists& Comments);

// A comparison with a float literal or a real-typed variable (Currency is
// exact and left alone).
void CheckFloatComparison(const TExpression& Expression, TExprCommentLists& Comments);

// An assignment's right side or an if condition whose value is the same on
// every path (or that compares two equal texts); not in routines with jump
// labels nor inside loops, where the paths do not tell every value.
void CheckConstantCondition(TExpression& Expression, TExprCommentLists& Comments,
                            const TPossibleValuesFn& PossibleValues);
// A literal standing as the whole condition of an if, repeat or while.
void CheckLiteralCondition(const TBaseExpression& Expression, TExprCommentLists& Comments);

// The last argument of a call passes exactly its parameter's default value.
void CheckOmittableDefault(const TBaseExpression& Expression, TExprCommentLists& Comments);

// The condition of an innermost if repeats the condition of an enclosing if
// with nothing it names assigned in between.
void CheckRepeatedCondition(const TExpression& Expression, TExprCommentLists& Comments,
                            const TExprManager& Manager);

// A for loop from 0 to List.Count, or from 1 to List.Count - 1: marks the
// loop's structure (ControlFlow.cpp, beside STWA7's report).
void CheckForLoopBound(const TExpression& Expression, int32_t Index, const TExprManager& Manager);

// --- REDU20, the common-subexpression analysis ---
using TSubexprCandidates = std::vector<std::pair<std::string, const TExpression*>>;
// Depth first, the sub-expressions before the expression: each that is a
// sub-expression or an assignment's right side and qualifies, with its
// source text.
void CollectCommonSubexpressions(const TExpression& Expression, TSubexprCandidates& Strings);
bool QualifiesForCommonSubexpression(const TExpression& Expression);

// The same subexpression written twice in one routine (kind 1): the run's
// reported expressions inside routines, taken in list order and batched by
// routine, give their candidates; a candidate text met again later (not a
// number, not empty brackets) gets, at its first repetition that still
// names the same values, the comment "See <location of the first>". Runs
// after the checks, on one thread.
void AnalyzeCommonSubexpressions(TExprManager& Manager);

}  // namespace kiv
