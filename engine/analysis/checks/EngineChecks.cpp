// The engine's registry of checks: each family of checks adds its entries
// here, in any order; the registry puts each checker's checks in the order
// of the table's rows.
#include "analysis/checks/CheckFamilies.h"
#include "analysis/checks/CheckRegistry.h"
#include "analysis/checks/Conventions.h"
#include "analysis/checks/Forms.h"
#include "analysis/checks/Reductions.h"
#include "analysis/checks/AncestorWarnings.h"
#include "analysis/checks/AssignmentWarnings.h"
#include "analysis/checks/EventWarnings.h"
#include "analysis/checks/LabelWarnings.h"
#include "analysis/checks/Optimizations.h"
#include "analysis/checks/OutParameterWarnings.h"
#include "analysis/checks/ParameterWarnings.h"
#include "analysis/checks/ReservedNameWarnings.h"
#include "analysis/checks/VariableWarnings.h"

namespace kiv {

// Builds the one registry on the first call and hands out the same const object on each later
// call, so callers share it and cannot add checks to it.
const TCheckRegistry& EngineChecks() {
  // The static's initializer runs once even when threads make the first call together; the lambda
  // fills a local registry that can still be changed, and the result is const from then on.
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
    // Adds WARN43 twice, once for constructors and once for destructors, so one code may have
    // several entries.
    AddWarnEventChecks(Checks);
    AddWarnReservedNameChecks(Checks);
    AddWarnOutParameterChecks(Checks);
    AddWarnAssignmentChecks(Checks);
    AddUnitChecks(Checks);
    AddStatementsPerLineChecks(Checks);
    AddDuplicateLineChecks(Checks);
    AddClassLayoutChecks(Checks);
    // Walks the check table and adds each row whose checker is Expressions, so a new row of that
    // kind needs no further call here.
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
