#include "model/UnusedExemptions.h"

#include "model/AnalysisGlobals.h"
#include "model/ClassHierarchy.h"
#include "model/ElementList.h"
#include "model/ElementLookups.h"
#include "model/FormObjectQueries.h"
#include "model/UsagePredicates.h"

namespace kiv {

namespace {

bool IsInterfaceKindType(const TAbsElement* E) {
  const TPascalType* t = AsType(E);
  return t && (t->PasTypeKind == ktInterface || t->PasTypeKind == ktDispInterface);
}

bool IsUsedElement(const TAbsElement* E) {
  const TAbsBaseElement* b = AsBase(E);
  return b != nullptr && b->IsUsed();
}

}  // namespace

bool InheritedFormMemberHasFormRef(const TAbsElement* Element) {
  const TAbsBaseElement* element = AsBase(Element);
  if (element == nullptr || element->Owner == nullptr) return false;
  const TElementSpan forms = FormObjectsOf(element);
  TDfmObject* form = nullptr;
  if (!FindFormObjectOfType(element->Owner, forms, form) || !form->IsFormInherited()) return false;
  TElementList chain;
  AddWithOwners(element->Owner, chain);
  TAbsElement* type = nullptr;
  const TAbsBaseElement* member = FindClassMemberInTypes(element, chain, 1, type);
  if (member == nullptr) return false;
  TDfmObject* ancestorForm = nullptr;
  return FindFormObjectOfType(type, forms, ancestorForm) && member->HasFormRefFlag();
}

bool IsExemptFromUnused(const TAbsElement* Element) {
  if (Element == nullptr) return false;
  if (IsUsedElement(Element) || Element->HasFormRefFlag()) return true;

  if (const TAbsSubprog* s = AsSubprog(Element)) {
    if (InheritedFormMemberHasFormRef(s) || s->IsMessageHandler()) return true;
    TSymbolList own{};
    bool isMethod = true;
    switch (s->ElemClass()) {
      case TElemClass::PascalStrucProcedure: own = slMethodProcedures; break;
      case TElemClass::PascalStrucFunction: own = slMethodFunctions; break;
      case TElemClass::PascalConstructor: own = slConstructors; break;
      case TElemClass::PascalDestructor: own = slDestructors; break;
      default: isMethod = false;
    }
    if (isMethod) {
      if (const TIdList* list = SymbolList(s, own)) {
        TAbsElement* found = nullptr;
        if (s->IsAbstract() && HasOverridingMethod(s, *list)) return true;
        if (s->IsOverride() && FindAbstractAncestorMethod(s, *list, found)) return true;
      }
    }
    if (s->IsDestructor() && s->Owner != nullptr && HasFreedInstanceOfType(s->Owner)) return true;
    if (IsInterfaceKindType(s->Owner) && s->Owner->IsUsed()) return true;
    // A method that implements, or may implement, a method of an interface
    // of its class: one with its parameters and result. An overload of its
    // name with others implements nothing and is judged by its calls.
    return MayImplementInterfaceMethod(*s);
  }
  if (Element->IsParameter()) {
    const TAbsSubprog* owner = static_cast<const TPascalParameter*>(Element)->SubprogOwner;
    return owner == nullptr || owner->HasFormRefFlag() || IsInterfaceKindType(owner->Owner) ||
           owner->IsAbstractClass() || owner->IsExternal();
  }
  if (Element->IsEnumTypeDecl()) {
    for (const TAbsBaseElement* m : AsType(Element)->Members.Items)
      if (m && m->IsUsed()) return true;
    return false;
  }
  if (const TPascalType* t = AsType(Element)) return t->GenericArgCount() > 0;
  // A property that implements an interface of its class (property P: IFoo
  // read FFoo implements IFoo) is what the class hands out wherever it is
  // used as that interface, with no name of the property written.
  if (Element->IsProperty())
    return static_cast<const TPascalProperty*>(Element)->ImplInterfaceProperty != nullptr ||
           Element->HasDirective(drImplements);
  return false;
}

}  // namespace kiv
