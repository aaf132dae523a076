// Members that hide a member of an ancestor or of the type a helper helps,
// and elements that are no objects but go to FreeAndNil.
#include "analysis/checks/PCheckConditions.h"
#include "analysis/checks/PCheckFamilies.h"
#include "analysis/checks/PCheckRegistry.h"
#include "flow/PElementFilter.h"
#include "model/PCodElem.h"
#include "model/PUsagePredicates.h"

namespace kiv {

namespace {

bool IsMemberOrMethod(const TAbsElement& Element, const TCheckContext&) {
  return Element.IsField() || Element.IsFieldInstance() || Element.IsProperty() || Element.IsPropertyInstance() ||
         Element.IsMethod();
}

bool RedeclaresAncestorMemberCheck(const TAbsElement& Element, TCheckContext&) {
  static const TCheckGate Qualifies = [](const TAbsElement* E, int Section, int Number) {
    return ElementQualifiesForCheck(E, static_cast<uint8_t>(Section), static_cast<uint8_t>(Number));
  };
  return RedeclaresAncestorMember(static_cast<const TAbsBaseElement*>(&Element), Qualifies);
}

bool IsBase(const TAbsElement& Element, const TCheckContext&) { return Element.IsBaseElement(); }

bool PassesNonObjectToFreeAndNil(const TAbsElement& Element, TCheckContext& Context) {
  Context.Findings.Clear();
  return CollectFreeAndNilNonObjectArgs(static_cast<const TAbsBaseElement*>(&Element), Context.Findings.Locs,
                                        Context.Findings.Elems);
}

}  // namespace

void AddWarnAncestorChecks(TCheckRegistry& Registry) {
  Registry.Add(ElementCheck("WARN55", IsMemberOrMethod, RedeclaresAncestorMemberCheck));
  Registry.Add(ElementCheck("WARN56", IsBase, PassesNonObjectToFreeAndNil));
}

}  // namespace kiv
