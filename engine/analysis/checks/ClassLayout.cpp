// Where class members are declared and whether a visibility could be
// narrower: fields outside the private (or protected) section, property
// accessors visible from outside, classes whose visibility sections come in
// a bad order, and private or protected members that only their own class,
// or their class family, uses.
#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/CheckFamilies.h"
#include "analysis/checks/CheckRegistry.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/ClassHierarchy.h"
#include "model/RoutineQueries.h"
#include "model/UsagePredicates.h"

namespace kiv {

namespace {

// --- class gates (the convention block never visits field instances) ---

bool IsClassMember(const TAbsBaseElement& Member) { return TypeKindOf(Member.Owner) == ktClass; }

bool IsPrivateVisibility(int Visibility) { return Visibility == efPrivate || Visibility == efStrictPrivate; }
bool IsHiddenVisibility(int Visibility) {
  return IsPrivateVisibility(Visibility) || Visibility == efProtected || Visibility == efStrictProtected;
}

// A field of a class that the section rules judge: form component fields
// and class variables have their own place.
const TAbsBaseElement* JudgedClassField(const TAbsElement& Element) {
  const auto& Field = static_cast<const TAbsBaseElement&>(Element);
  if (!IsClassMember(Field) || Field.IsFormRef() || Field.IsClassVar()) return nullptr;
  return &Field;
}

// A protected or strict protected field that a descendant uses: inside one
// of its methods (a routine nested in such a method too), or in another
// unit, whatever the designator that reaches it there (a variable or field
// of another class type, a function's result, an element of an array):
// outside its own unit only a descendant reaches it. Elsewhere in its own
// unit a private field serves as well, whatever the designator, and a use
// there keeps it from the private section no more than its own class's
// does.
bool IsUsedByDescendant(const TAbsBaseElement& Field, const TCheckContext& Context) {
  const TAbsBaseElement* Class = Field.Owner;
  const auto ByDescendant = [&](const TRefList* Refs) {
    if (Refs == nullptr) return false;
    for (int32_t I = 0; I < Refs->Count(); ++I) {
      const TRef& R = (*Refs)[I];
      // A property's accessor gets the property's references as implicit
      // ones: the property, not the field, is named there.
      if (R.Loc.ModIdx != Field.GetModIdx() && !R.Has(TRefFlag::Implicit)) return true;
      const TAbsSubprog* At = MethodAt(Context.Globals, R.Loc);
      if (At != nullptr && At->Owner != nullptr && IsStrictAncestorOf(Class, At->Owner)) return true;
    }
    return false;
  };
  if (const TIdList* Instances = Context.Globals.SymbolLists.Get(slFieldInstances)) {
    std::vector<TAbsElement*> Of;
    Context.Globals.Indexes.InstancesOfField(*Instances, &Field, Of);
    for (const TAbsElement* E : Of) {
      const auto* Instance = static_cast<const TPascalFieldInstance*>(E);
      if (Instance->Owner != nullptr && Instance->Owner->PasType != Class && ByDescendant(Instance->Refs.get()))
        return true;
    }
  }
  return ByDescendant(Field.Refs.get());
}

bool NeedsPrivateSection(const TAbsElement& Element, TCheckContext& Context) {
  const TAbsBaseElement* Field = JudgedClassField(Element);
  if (Field == nullptr) return false;
  const int Visibility = Field->GetVisibility();
  if (IsPrivateVisibility(Visibility)) return false;
  // A protected field, plain or strict, is there for the descendants: one
  // that a descendant uses stands where it belongs.
  if (Visibility != efProtected && Visibility != efStrictProtected) return true;
  return !IsUsedByDescendant(*Field, Context);
}

bool NeedsPrivateOrProtectedSection(const TAbsElement& Element, TCheckContext&) {
  const TAbsBaseElement* Field = JudgedClassField(Element);
  return Field != nullptr && !IsHiddenVisibility(Field->GetVisibility());
}

// An override is called through its ancestor's method as well, wherever
// the ancestor is seen: no section of the descendant hides it.
bool IsVisibleAccessMethod(const TAbsBaseElement* Accessor) {
  return Accessor != nullptr && (Accessor->IsStrucProcedure() || Accessor->IsStrucFunction()) &&
         !IsHiddenVisibility(Accessor->GetVisibility()) && !Accessor->IsOverride();
}

// Lists the property's read and write methods that are visible from
// outside the class, in that order.
bool FindVisibleAccessMethods(const TAbsElement& Element, TCheckContext& Context) {
  const auto& Property = static_cast<const TPascalProperty&>(Element);
  if (!IsClassMember(Property)) return false;
  for (TAbsBaseElement* Accessor : {Property.ReadObj, Property.WriteObj})
    if (IsVisibleAccessMethod(Accessor)) Context.Findings.Add(Accessor->GetDeclBegin(), Accessor);
  return Context.Findings.Count() > 0;
}

bool HasBadVisibilityOrder(const TAbsElement& Element, TCheckContext&) {
  const auto& Type = static_cast<const TPascalType&>(Element);
  return Type.HasFlag(efBadClassScopeOrder) && !Type.IsFormClass();
}

// Members whose section no narrower one can replace. A class constructor
// or destructor is never called by name: the section it stands in means
// nothing. A property redeclared without a type (property Port;) declares
// no member of its own: it gives the ancestor's property its section in
// this class, which is what it is written for, and the ancestor's property
// keeps its own section, through which the same code reaches it whatever
// the redeclaration's.
bool KeepsItsSection(const TAbsElement& Element) {
  return ((Element.IsConstructor() || Element.IsDestructor()) && Element.IsClassMethod()) ||
         IsPropertyRedeclaration(Element);
}

bool UsedOnlyInOwnClass(const TAbsElement& Element, TCheckContext&) {
  return !KeepsItsSection(Element) && IsUsedOnlyInOwnClass(static_cast<const TAbsBaseElement*>(&Element));
}

bool UsedOnlyInClassFamily(const TAbsElement& Element, TCheckContext&) {
  return !KeepsItsSection(Element) && IsUsedOnlyInClassFamily(static_cast<const TAbsBaseElement*>(&Element));
}

}  // namespace

void AddClassLayoutChecks(TCheckRegistry& Registry) {
  Registry.Add(ElementCheck("CONV5", nullptr, NeedsPrivateSection));
  TCheck Accessors = ElementCheck("CONV14", nullptr, nullptr);
  Accessors.Locations = FindVisibleAccessMethods;
  Accessors.ReportsFoundElements = true;
  Registry.Add(Accessors);
  Registry.Add(ElementCheck("CONV17", nullptr, HasBadVisibilityOrder));
  Registry.Add(ElementCheck("CONV22", nullptr, NeedsPrivateOrProtectedSection));
  Registry.Add(ElementCheck("CONV30", nullptr, UsedOnlyInOwnClass));
  Registry.Add(ElementCheck("CONV31", nullptr, UsedOnlyInClassFamily));
}

}  // namespace kiv
