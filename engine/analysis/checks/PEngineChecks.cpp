// The engine's registry of checks: each family of checks adds its entries
// here, in any order; the registry puts each checker's checks in the order
// of the table's rows.
#include "analysis/checks/PCheckFamilies.h"
#include "analysis/checks/PCheckRegistry.h"
#include "analysis/checks/PChecksConventions.h"
#include "analysis/checks/PChecksForms.h"
#include "analysis/checks/PChecksReductions.h"
#include "analysis/checks/PChecksWarnAssignment.h"
#include "analysis/checks/PChecksWarnEvents.h"
#include "analysis/checks/PChecksWarnLabels.h"
#include "analysis/checks/PChecksWarnParameters.h"
#include "analysis/checks/PChecksWarnRedeclared.h"
#include "analysis/checks/PChecksWarnVariables.h"

namespace kiv {

const TCheckRegistry& EngineChecks() {
  static const TCheckRegistry Registry = [] {
    TCheckRegistry Checks;
    AddReductionChecks(Checks);
    AddRedundantAssignmentChecks(Checks);
    AddReductionCallChecks(Checks);
    AddWarnVariableChecks(Checks);
    AddWarnParameterChecks(Checks);
    AddWarnLabelChecks(Checks);
    AddStrongWarningChecks(Checks);
    AddWarnMismatchChecks(Checks);
    AddWarnAncestorChecks(Checks);
    AddFormChecks(Checks);
    AddControlFlowChecks(Checks);
    AddWarnEventChecks(Checks);
    AddWarnRedeclaredChecks(Checks);
    AddWarnAssignmentChecks(Checks);
    AddUnitChecks(Checks);
    AddStatementsPerLineChecks(Checks);
    AddDuplicateLineChecks(Checks);
    AddClassLayoutChecks(Checks);
    AddExpressionChecks(Checks);
    AddMemoryChecks(Checks);
    AddOptimizationChecks(Checks);
    AddNamingChecks(Checks);
    AddScopeConventionChecks(Checks);
    return Checks;
  }();
  return Registry;
}

}  // namespace kiv
