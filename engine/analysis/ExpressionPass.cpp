#include "analysis/ExpressionPass.h"

#include <memory>

#include "analysis/checks/Expressions.h"
#include "flow/ExpressionStore.h"
#include "flow/ExpressionThread.h"
#include "flow/CompositeExpressions.h"
#include "flow/ExpressionValues.h"
#include "flow/UsageInRoutines.h"
#include "flow/UsagePaths.h"

namespace kiv {

void ProcessExpressions(TAnalysisGlobals& Globals, int Workers, const std::atomic<bool>* Cancel) {
  TExprManager* Manager = RunExprManager(Globals);
  if (Manager == nullptr) return;
  TExprPassSteps Steps;
  Steps.Evaluate = [] {
    return TExprStep([](TBaseExpression& E, int32_t) {
      if (IsCompositeExpression(&E)) static_cast<TExpression&>(E).EvaluateAndCheck(nullptr);
    });
  };
  Steps.Check = [&Globals, Manager] {
    // One group's state: its path source and usage analysis live as long as
    // the step that uses them.
    struct TGroup {
      std::unique_ptr<IUsagePathSource> Paths;
      std::unique_ptr<TUsageAnalysis> Usage;
      TPossibleValuesFn Values;
      TExprCommentLists Comments;
    };
    auto Group = std::make_shared<TGroup>();
    Group->Paths = MakeUsagePathSource(Globals);
    Group->Usage = std::make_unique<TUsageAnalysis>(*Group->Paths, Globals.RefListCache);
    Group->Values = PossibleValuesAlongPaths(*Group->Usage);
    Group->Comments = Manager->GetComments();
    return TExprStep([Group, Manager](TBaseExpression& E, int32_t Index) {
      CheckExpressionStep(E, Index, Group->Comments, Group->Values, *Manager);
    });
  };
  // In a reported module and, when the run honours suppression comments,
  // at a location reported on.
  Steps.Reportable = [](const TBaseExpression& E) { return IsReportable(E); };
  Steps.CommonSubexpressions = AnalyzeCommonSubexpressions;
  Steps.CommonSubexpressionsOption = kRedu20.Bit;
  // The run's own flag unless the caller gives one.
  Steps.Cancel = Cancel != nullptr ? Cancel : Globals.Callbacks.Cancel;
  Manager->ProcessAll(Steps, Workers);
}

}  // namespace kiv
