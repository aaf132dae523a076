// Identifiers never used, and locals used only inside the routine's local
// routines.
#include "analysis/checks/PChecksReductions.h"

#include "analysis/checks/PCheckConditions.h"
#include "model/PCodElem.h"
#include "model/PUsagePredicates.h"

namespace kiv {

namespace {

bool NeverUsedGate(const TAbsElement& Element, const TCheckContext& Context) {
  return Element.IsBaseElement() && MeetsUsageCondition(Element, Context);
}

// A parameter belongs to its routine's signature: it is no local the
// routine could drop.
bool LocalNeverUsedGate(const TAbsElement& Element, const TCheckContext&) {
  return Element.IsBaseElement() && AsBase(&Element)->IsLocalScope() && !Element.IsParameter();
}

bool KnownArgumentsGate(const TAbsElement& Element, const TCheckContext& Context) {
  return Element.IsBaseElement() && HasKnownArguments(Element, Context);
}

// A member copied into an instance of a generic type is declared where its
// generic's own member is, and that member is judged itself: one
// declaration, one finding.
bool IsMemberCopiedIntoInstance(const TAbsBaseElement& Element) { return Element.GenericMember() != nullptr; }

bool NeverUsed(const TAbsElement& Element, TCheckContext&) {
  const TAbsBaseElement* E = AsBase(&Element);
  return !IsMemberCopiedIntoInstance(*E) && IsNeverUsed(E);
}

bool UsedInOneLocalRoutine(const TAbsElement& Element, TCheckContext&) {
  return IsUsedOnlyInNestedSubprogs(AsBase(&Element), false);
}

bool UsedInSeveralLocalRoutines(const TAbsElement& Element, TCheckContext&) {
  return IsUsedOnlyInNestedSubprogs(AsBase(&Element), true);
}

}  // namespace

void AddReductionChecks(TCheckRegistry& Checks) {
  Checks.Add(ElementCheck("REDU1", NeverUsedGate, NeverUsed));
  Checks.Add(ElementCheck("REDU2", KnownArgumentsGate, UsedInOneLocalRoutine));
  Checks.Add(ElementCheck("REDU3", KnownArgumentsGate, UsedInSeveralLocalRoutines));
  Checks.Add(ElementCheck("REDU24", LocalNeverUsedGate, NeverUsed));
}

}  // namespace kiv
