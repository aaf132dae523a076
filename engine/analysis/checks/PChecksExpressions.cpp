// The expression checks: what decides whether an evaluated expression is a
// finding, and the findings of the expression store, the comments the checks
// filed, one comment kind per check.
#include "analysis/checks/PChecksExpressions.h"

#include <string>

#include "analysis/checks/PCheckFamilies.h"
#include "analysis/checks/PCheckRegistry.h"
#include "flow/PExprManager.h"
#include "flow/PExpression.h"

namespace kiv {

namespace {

// Catalogue sections of the checks' codes.
constexpr uint8_t kSectionStwa = 3;
constexpr uint8_t kSectionWarn = 4;
constexpr uint8_t kSectionRedu = 7;

// The option word switches the check on and it is not suppressed at the
// expression's location.
bool CheckRuns(const TExprManager& Manager, const TBaseExpression& E, int Bit, uint8_t Section, uint8_t Number) {
  return (Manager.Options() & Bit) != 0 && !IsExprCheckSuppressed(E.Globals, E.Loc, Section, Number);
}


TCheck ExpressionCheck(std::string_view Code, uint8_t CommentKind, bool TextQuoted = false) {
  TCheck Check = TableCheck(Code);
  Check.CommentKind = CommentKind;
  Check.TextQuoted = TextQuoted;
  return Check;
}

}  // namespace

void RunChecks(TExpression& E, int32_t Index, TExprCommentLists& Comments, const TPossibleValuesFn& PossibleValues,
               TExprManager& Manager) {
  auto Runs = [&](int Bit, uint8_t Section, uint8_t Number) { return CheckRuns(Manager, E, Bit, Section, Number); };
  if (Runs(kExprBitRedundantParens, kSectionRedu, 19)) CheckRedundantParentheses(E, Comments);
  if (Runs(kExprBitMixedPrecedence, kSectionWarn, 58)) CheckMixedPrecedence(E, Comments);
  if (Runs(kExprBitFloatComparison, kSectionWarn, 59)) {
    TExprToken Op = etNone;
    int32_t Pos = -1;
    if (E.FindFirstComparison(Op, Pos)) CheckFloatComparison(E, Comments);
  }
  if (Runs(kExprBitConstantCondition, kSectionWarn, 60)) CheckConstantCondition(E, Comments, PossibleValues);
  if (E.ContextKind == ecParam && Runs(kExprBitOmittableDefault, kSectionRedu, 21)) CheckOmittableDefault(E, Comments);
  if (E.ContextKind == ecIfCond && E.Structure != nullptr && Runs(kExprBitRepeatedCondition, kSectionRedu, 22))
    CheckRepeatedCondition(E, Comments, Manager);
  if (E.ContextKind == ecToCond && Runs(kExprBitForLoopBound, kSectionStwa, 7)) CheckForLoopBound(E, Index, Manager);
}

namespace {

// Parts of the array bounds' contexts are not checked.
bool HasCheckedContext(const TBaseExpression& E) { return E.ContextKind == ecNone || E.ContextKind > ecArrLoDec; }

void CheckParts(TExpression& E, int32_t Index, TExprCommentLists& Comments, const TPossibleValuesFn& PossibleValues,
                TExprManager& Manager) {
  for (auto It = E.SubExpressions.rbegin(); It != E.SubExpressions.rend(); ++It)
    if (IsCompositeExpression(It->get()))
      CheckParts(static_cast<TExpression&>(**It), Index, Comments, PossibleValues, Manager);
  if (HasCheckedContext(E)) RunChecks(E, Index, Comments, PossibleValues, Manager);
}

}  // namespace

void CheckExpressionStep(TBaseExpression& E, int32_t Index, TExprCommentLists& Comments,
                         const TPossibleValuesFn& PossibleValues, TExprManager& Manager) {
  if (IsCompositeExpression(&E)) {
    CheckParts(static_cast<TExpression&>(E), Index, Comments, PossibleValues, Manager);
    return;
  }
  auto Runs = [&](int Bit, uint8_t Section, uint8_t Number) { return CheckRuns(Manager, E, Bit, Section, Number); };
  if (E.ContextKind == ecParam && Runs(kExprBitOmittableDefault, kSectionRedu, 21)) CheckOmittableDefault(E, Comments);
  if (Runs(kExprBitConstantCondition, kSectionWarn, 60)) CheckLiteralCondition(E, Comments);
}

void AddExpressionChecks(TCheckRegistry& Registry) {
  Registry.Add(ExpressionCheck("REDU19", 5));
  // The repeated subexpression comes with its quote marks.
  Registry.Add(ExpressionCheck("REDU20", 1, true));
  Registry.Add(ExpressionCheck("REDU21", 6));
  Registry.Add(ExpressionCheck("REDU22", 4));
  Registry.Add(ExpressionCheck("WARN58", 7));
  Registry.Add(ExpressionCheck("WARN59", 3));
  Registry.Add(ExpressionCheck("WARN60", 2));
}

}  // namespace kiv
