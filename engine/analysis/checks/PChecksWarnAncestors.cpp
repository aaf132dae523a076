// Members that hide a member of an ancestor or of the type a helper helps,
// and elements that are no objects but go to FreeAndNil.
#include "analysis/checks/PCheckAdmission.h"
#include "analysis/checks/PCheckConditions.h"
#include "analysis/checks/PCheckFamilies.h"
#include "analysis/checks/PCheckRegistry.h"
#include "model/PCodElem.h"
#include "model/PUsagePredicates.h"

namespace kiv {

namespace {

bool RedeclaresAncestorMemberCheck(const TAbsElement& Element, TCheckContext&) {
  return RedeclaresAncestorMember(static_cast<const TAbsBaseElement*>(&Element), AdmissionGate(AdmitsWarn55));
}

bool PassesNonObjectToFreeAndNil(const TAbsElement& Element, TCheckContext& Context) {
  Context.Findings.Clear();
  return CollectFreeAndNilNonObjectArgs(static_cast<const TAbsBaseElement*>(&Element), Context.Findings.Locs,
                                        Context.Findings.Elems);
}

}  // namespace

void AddWarnAncestorChecks(TCheckRegistry& Registry) {
  Registry.Add(ElementCheck("WARN55", nullptr, RedeclaresAncestorMemberCheck));
  Registry.Add(ElementCheck("WARN56", nullptr, PassesNonObjectToFreeAndNil));
}

}  // namespace kiv
