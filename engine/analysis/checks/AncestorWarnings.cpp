// Members that hide a member of an ancestor or of the type a helper helps,
// and elements that are no objects but go to FreeAndNil.
#include "analysis/checks/CheckAdmission.h"
#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/CheckFamilies.h"
#include "analysis/checks/CheckRegistry.h"
#include "model/Elements.h"
#include "model/UsagePredicates.h"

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
