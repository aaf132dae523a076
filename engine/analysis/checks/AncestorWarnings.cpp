// Members that hide a member of an ancestor or of the type a helper helps,
// and elements that are no objects but go to FreeAndNil.
#include "analysis/checks/AncestorWarnings.h"

#include "analysis/checks/CheckAdmission.h"
#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/CheckRegistry.h"
#include "foundation/PointerList.h"
#include "model/Elements.h"
#include "model/RoutineQueries.h"
#include "model/UsagePredicates.h"

namespace kiv {

namespace {

// WARN55: members, no procedural or variant ones.
bool AdmitsWarn55(const TTraits& Has) {
  using enum TTrait;
  return Has.AnyOf({ClassDestructor, ClassField, ClassFunction, ClassOperator, ClassProcedure, DispFunction,
                    DispProcedure, IntfFunction, IntfProcedure, Operator}) &&
         Has(MemberKind) && !Has(ProcVariable) && !Has(VariantTyped);
}

// A method declared overload whose parameter list differs from that of
// every method of its name in Ancestor and Ancestor's own ancestors adds to
// their overload set and hides none of them; a member of its name that is
// no method is hidden all the same.
bool JoinsInheritedOverloads(const TAbsBaseElement* Method, const TPascalType* Ancestor) {
  if (!Method->IsMethod() || !Method->IsOverload()) return false;
  TChainGuard guard;
  for (const TPascalType* a = Ancestor; a != nullptr && guard.Next(a); a = a->Ancestor())
    for (const TAbsBaseElement* m : a->Members.Items)
      if (m != nullptr && m != Method && m->NameId == Method->NameId &&
          (!m->IsMethod() || SameParamLists(m, Method, false)))
        return false;
  return true;
}

// A descendant never sees a strict private member of an ancestor, nor a
// private one declared in another unit: a member of that name hides nothing.
bool IsOutOfDescendantSight(const TAbsBaseElement& Inherited, const TAbsBaseElement& Element) {
  const int Visibility = Inherited.GetVisibility();
  return Visibility == efStrictPrivate || (Visibility == efPrivate && Inherited.GetModIdx() != Element.GetModIdx());
}

bool RedeclaresAncestorMemberCheck(const TAbsElement& Element, TCheckContext& Context) {
  return ElementQualifiesForCheck(&Element, Context.Id(), AdmitsWarn55) &&
         RedeclaresAncestorMember(static_cast<const TAbsBaseElement*>(&Element));
}

bool PassesNonObjectToFreeAndNil(const TAbsElement& Element, TCheckContext& Context) {
  Context.Findings.Clear();
  return CollectFreeAndNilNonObjectArgs(static_cast<const TAbsBaseElement*>(&Element), Context.Findings.Locs,
                                        Context.Findings.Elems);
}

}  // namespace

bool RedeclaresAncestorMember(const TAbsBaseElement* Element) {
  if (Element == nullptr) return false;
  const TAbsBaseElement* owner = Element->Owner;
  if (owner == nullptr || Element->IsOverride() || IsInterfaceOwned(Element)) return false;
  if (Element->IsDestructor() && Element->IsClassMethod()) return false;

  if (!Element->IsReintroduce() && !Element->IsGenericInstance() && !owner->IsGenericInstance()) {
    const TAbsTypedElement* ownerTyped = AsTyped(owner);
    const TAbsBaseElement* nestedOuter = ownerTyped ? ownerTyped->NestedOuter : nullptr;
    TChainGuard guard;
    guard.Next(owner);
    for (const TAbsBaseElement* a = owner->Owner; a != nullptr && guard.Next(a); a = a->Owner) {
      const TPascalType* ancestor = AsType(a);
      if (ancestor == nullptr || ancestor->IsGenericInstance()) break;
      if (ancestor == nestedOuter) continue;
      // The ancestor's members, its own ancestors searched too (in a
      // malformed hierarchy that leads back to the owner, the element itself
      // is no redeclaration).
      TAbsBaseElement* found = nullptr;
      if (ancestor->Members.FindMember(Element->NameId, found) && found != nullptr && found != Element) {
        // An ancestor further up may still hold a member of the name in sight.
        if (IsOutOfDescendantSight(*found, *Element)) continue;
        // A message method in place of an ancestor's message method of the
        // same name takes over a handler by its message number: that is
        // dispatch, not hiding.
        if (Element->IsMessageHandler() && found->IsMessageHandler()) return false;
        return !JoinsInheritedOverloads(Element, ancestor);
      }
    }
  }
  const TPascalType* helper = AsType(owner);
  if (helper == nullptr || !helper->IsHelper() || !Element->IsMethod()) return false;
  TAbsBaseElement* found = nullptr;
  return helper->Helps->Members.FindMember(Element->NameId, found, 0, -1, false) ||
         helper->Helps->ClassMembers.FindMember(Element->NameId, found, 0, -1, false);
}

void AddWarnAncestorChecks(TCheckRegistry& Registry) {
  Registry.Add(ElementCheck("WARN55", nullptr, RedeclaresAncestorMemberCheck));
  Registry.Add(ElementCheck("WARN56", nullptr, PassesNonObjectToFreeAndNil));
}

}  // namespace kiv
