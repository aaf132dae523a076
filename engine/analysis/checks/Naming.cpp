// Naming conventions: first letters of type names, names around
// properties, constructor and destructor names, class field names and the
// parameter prefixes the user chooses.
#include <string>
#include <string_view>

#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/Conventions.h"
#include "analysis/checks/CheckRegistry.h"
#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/ClassHierarchy.h"
#include "model/RoutineQueries.h"

namespace kiv {

bool BeginsWithLetter(std::string_view Name, char Upper) {
  const char Lower = static_cast<char>(Upper - 'A' + 'a');
  return !Name.empty() && (Name[0] == Upper || Name[0] == Lower);
}

bool BeginsWithText(std::string_view Name, std::string_view Text) {
  return Name.size() >= Text.size() && SameText(Name.substr(0, Text.size()), Text);
}

int32_t WellKnownIdOf(const TCheckContext& Context, TWellKnownName Name) {
  const TWellKnownIds* Ids = Context.WellKnownIds();
  return Ids != nullptr ? (*Ids)[Name] : -1;
}

bool ConventionsJudge(const TAbsElement& Element) {
  return !Element.IsFieldInstance() && !IsGenericInstanceCopy(Element);
}

namespace {

// A class constructor or destructor is run by the program's start and end,
// never called by name: its name is no convention's matter.
// A constructor or destructor in a private section is called by its own
// type's code only: its name is no part of what the type shows.
bool IsVisibleMember(const TAbsElement& Element) {
  const int Visibility = ElementVisibility(&Element);
  return Visibility != efPrivate && Visibility != efStrictPrivate;
}
// An override keeps the name of the method it replaces, which is judged
// itself where the run declares it (an object's method redeclared virtual
// below a virtual one of its name is marked an override by the parser).
bool IsNamedByAncestor(const TAbsElement& Element) { return Element.HasDirective(drOverride); }
bool IsConventionConstructor(const TAbsElement& Element, const TCheckContext&) {
  return Element.IsConstructor() && !Element.IsClassMethod() && IsVisibleMember(Element) &&
         !IsNamedByAncestor(Element);
}
bool IsConventionDestructor(const TAbsElement& Element, const TCheckContext&) {
  return Element.IsDestructor() && !Element.IsClassMethod() && IsVisibleMember(Element) &&
         !IsNamedByAncestor(Element);
}

// An alias whose target is not resolved, or a type declared nowhere the run
// reaches (an ancestor of an unknown unit), is taken for an attribute by its
// name.
bool IsUnresolvedAttributeAlias(const TPascalType& Type) {
  const std::string Name = Type.GetName();
  static constexpr std::string_view kSuffix = "Attribute";
  const bool Unresolved = Type.PasTypeKind == ktUnknown || !Type.IsDeclaredOrPredefined();
  return Unresolved && Name.size() > kSuffix.size() &&
         SameText(std::string_view(Name).substr(Name.size() - kSuffix.size()), kSuffix);
}

// A class whose ancestry ends at TCustomAttribute, or an alias of one: an
// alias takes the attribute's name as its class does. The ancestry is
// followed through aliases, so a class derived from an alias of an
// attribute class is an attribute class too.
bool IsAttributeClassOrAlias(const TPascalType& Type) {
  TChainGuard Guard;
  for (const TPascalType* T = &Type; T != nullptr && Guard.Next(T);) {
    const TAbsElement* Top = TopAncestorBelowTObject(const_cast<TPascalType*>(T));
    if (Top != nullptr && SameText(Top->GetName(), "TCustomAttribute")) return true;
    // The first alias of the ancestry, the type itself included, stands for
    // its target.
    const TPascalType* Target = nullptr;
    TChainGuard AncestorGuard;
    for (const TAbsBaseElement* E = T; E != nullptr && Target == nullptr && AncestorGuard.Next(E); E = E->Owner) {
      const TPascalType* Alias = AsType(E);
      if (Alias == nullptr) break;
      if (IsUnresolvedAttributeAlias(*Alias)) return true;
      const TAbsBaseElement* Named = Alias->PasType;
      if (Named != nullptr && Named != Alias && Named->IsType()) Target = static_cast<const TPascalType*>(Named);
    }
    T = Target;
  }
  return false;
}

// A class named Co... with a class function Create of its own: the factory
// classes of COM servers keep that name.
bool IsCreatorClass(const TPascalType& Type, const TCheckContext& Context) {
  if (!Type.IsClassOrObjectTypeDecl() || !BeginsWithText(Type.GetName(), "Co")) return false;
  const int32_t Create = WellKnownIdOf(Context, wnCreate);
  const TIdList* Functions = Context.Globals.SymbolLists.Get(slMethodFunctions);
  if (Functions == nullptr || Create < 0) return false;
  for (int32_t I = 0; I < Functions->Count(); ++I) {
    const TAbsBaseElement* F = AsBase((*Functions)[I]);
    if (F != nullptr && F->IsClassMethod() && F->NameId == Create && F->Owner == &Type) return true;
  }
  return false;
}

bool LacksTPrefix(const TAbsElement& Element, TCheckContext& Context) {
  const TPascalType& Type = static_cast<const TPascalType&>(Element);
  // An anonymous type (a field's own record) has only an internal '@' name.
  if (BeginsWithLetter(Type.GetName(), 'T') || Type.GetName().starts_with('@')) return false;
  switch (Type.PasTypeKind) {
    case ktDispInterface:
    case ktInterface:
    case ktPAnsiChar:
    case ktPointer:
    case ktPWideChar:
      return false;
    default:
      break;
  }
    // A same-named alias of a name not resolved carries the name its own unit gave.
  if (Type.RepeatsUnresolvedName()) return false;
  return !Type.IsExceptionClass() && !IsAttributeClassOrAlias(Type) && !IsCreatorClass(Type, Context);
}

bool LacksEPrefix(const TAbsElement& Element, TCheckContext& Context) {
  const TPascalType& Type = static_cast<const TPascalType&>(Element);
  if (BeginsWithLetter(Type.GetName(), 'E')) return false;
  // A class reference (class of EFoo) names an exception class but is none.
  if (Type.PasTypeKind != ktClass) return false;
  const int32_t Exception = WellKnownIdOf(Context, wnException);
  return Exception >= 0 && Type.IsOrInheritsFromNameId(Exception);
}

bool LacksPPrefix(const TAbsElement& Element, TCheckContext&) {
  if (BeginsWithLetter(Element.GetName(), 'P')) return false;
  const uint8_t Kind = TypeKindOf(&Element);
  // A procedural type is no pointer type: it takes the T of every other type.
  return Kind == ktPAnsiChar || Kind == ktPointer || Kind == ktPWideChar;
}

bool LacksIPrefix(const TAbsElement& Element, TCheckContext&) {
  if (BeginsWithLetter(Element.GetName(), 'I')) return false;
  const uint8_t Kind = TypeKindOf(&Element);
  return Kind == ktDispInterface || Kind == ktInterface;
}

// A field of a class whose name lacks the F.
bool IsClassFieldLackingF(const TAbsElement* Accessor) {
  if (Accessor == nullptr || !Accessor->IsField()) return false;
  const TAbsBaseElement* Owner = static_cast<const TAbsBaseElement*>(Accessor)->Owner;
  return Owner != nullptr && TypeKindOf(Owner) == ktClass && !BeginsWithLetter(Accessor->GetName(), 'F');
}

// The accessor field that lacks the F, read accessor first; nil when none.
TAbsBaseElement* FindFieldLackingFPrefix(const TPascalProperty& Property) {
  if (IsClassFieldLackingF(Property.ReadObj)) return Property.ReadObj;
  if (IsClassFieldLackingF(Property.WriteObj)) return Property.WriteObj;
  return nullptr;
}

// The finding names the accessor field, not the property: the property
// itself is never reported.
bool FindUnprefixedAccessorField(const TAbsElement& Element, TCheckContext& Context) {
  TAbsBaseElement* Field = FindFieldLackingFPrefix(static_cast<const TPascalProperty&>(Element));
  if (Field == nullptr) return false;
  Context.Findings.Add(Field->GetDeclBegin(), Field);
  return true;
}

bool HasSenderFirst(const TAbsSubprog& Method, int32_t Sender) {
  const TPascalParameter* First = Method.ParamOrNil(0);
  return First != nullptr && Sender >= 0 && First->NameId == Sender;
}

bool IsHandlerLike(const TAbsElement* Accessor, const TCheckContext& Context) {
  if (Accessor == nullptr || !Accessor->IsStrucProcedure()) return false;
  const TAbsSubprog& Method = static_cast<const TAbsSubprog&>(*Accessor);
  const TPascalType* Owner = AsType(Method.Owner);
  if (Owner == nullptr) return false;
  const int32_t Sender = WellKnownIdOf(Context, wnSender);
  if (Owner->IsOrInheritsFromNameId(WellKnownIdOf(Context, wnTForm)))
    return Method.HasFormRefFlag() || HasSenderFirst(Method, Sender);
  if (Owner->IsOrInheritsFromNameId(WellKnownIdOf(Context, wnTControl)) ||
      Owner->IsOrInheritsFromNameId(WellKnownIdOf(Context, wnTComponent)))
    return HasSenderFirst(Method, Sender);
  // Read only: a routine never referenced has no list.
  const TRefList* Refs = Method.Refs.get();
  if (Refs == nullptr) return false;
  for (int32_t I = 0; I < Refs->Count(); ++I)
    if ((*Refs)[I].IsAssignSource()) return true;
  return false;
}

bool IsEventPropertyWithBadName(const TAbsElement& Element, TCheckContext& Context) {
  const TPascalProperty& Property = static_cast<const TPascalProperty&>(Element);
  if (!IsHandlerLike(Property.ReadObj, Context) && !IsHandlerLike(Property.WriteObj, Context)) return false;
  const std::string Name = Property.GetName();
  return !BeginsWithText(Name, "On") && !BeginsWithText(Name, "Before") && !BeginsWithText(Name, "After");
}

bool HasGetterLackingGetPrefix(const TAbsElement& Element, TCheckContext&) {
  const TAbsElement* Read = static_cast<const TPascalProperty&>(Element).ReadObj;
  return Read != nullptr && Read->IsStrucFunction() && !BeginsWithText(Read->GetName(), "get");
}

bool HasSetterLackingSetPrefix(const TAbsElement& Element, TCheckContext&) {
  const TAbsElement* Write = static_cast<const TPascalProperty&>(Element).WriteObj;
  return Write != nullptr && Write->IsStrucProcedure() && !BeginsWithText(Write->GetName(), "set");
}

// Borland Pascal's object constructors were named Init.
bool ConstructorHasBadName(const TAbsElement& Element, TCheckContext& Context) {
  return !BeginsWithText(Element.GetName(), Context.Globals.Settings.Target > 0 ? "create" : "init");
}

// Old-style object destructors are named Done, class and record ones Destroy.
bool DestructorHasBadName(const TAbsElement& Element, TCheckContext&) {
  const uint8_t OwnerKind = TypeKindOf(static_cast<const TAbsBaseElement&>(Element).Owner);
  const bool Modern = OwnerKind == ktClass || OwnerKind == ktRecord;
  return !BeginsWithText(Element.GetName(), Modern ? "destroy" : "done");
}

// A component the unit's form file names: its field keeps the form's name.
bool IsFormComponentField(const TAbsElement& Field, const TCheckContext& Context) {
  return Context.FormDeclaresObject(Field.GetModIdx(), Field.NameId);
}

// A component of a form the designer keeps in code, without a form file
// (Delphi for .NET): the class's InitializeComponent, the method the
// designer writes, creates it (Self.btnOk := Button.Create), and its field
// keeps the name given in the designer.
bool IsDesignerCreatedField(const TAbsElement& Field, const TCheckContext& Context) {
  const auto& F = static_cast<const TAbsBaseElement&>(Field);
  if (F.Refs == nullptr) return false;
  const TRefList& Refs = *F.Refs;
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    if (!Refs[I].IsSet()) continue;
    const TAbsSubprog* Routine = FindSubprogAt(Context.Globals, Refs[I].Loc);
    if (Routine != nullptr && Routine->Owner == F.Owner && SameText(Routine->GetName(), "InitializeComponent"))
      return true;
  }
  return false;
}

bool FieldLacksFPrefix(const TAbsElement& Element, TCheckContext& Context) {
  const TAbsBaseElement* Owner = static_cast<const TAbsBaseElement&>(Element).Owner;
  return Owner != nullptr && TypeKindOf(Owner) == ktClass && !BeginsWithLetter(Element.GetName(), 'F') &&
         !IsFormComponentField(Element, Context) && !IsDesignerCreatedField(Element, Context);
}

// The prefix the user chose for the passing mode of the check being judged;
// empty switches the check off.
std::string ParamPrefix(const TCheckContext& Context) { return Context.ParameterPrefix(Context.Id().Number); }

// The passing modes of the parameter prefix checks, one check each.
enum class TPassing : uint8_t { Value, Const, Out, Var };

bool IsPassedAs(const TAbsElement& Param, TPassing Mode) {
  switch (Param.ParamKind()) {
    case efValParam:
      return Mode == TPassing::Value;
    case efConstParam:
    case efUntypedConstParam:
      return Mode == TPassing::Const;
    case efOutParam:
    case efUntypedOutParam:
      return Mode == TPassing::Out;
    case efVarParam:
    case efUntypedVarParam:
      return Mode == TPassing::Var;
    default:
      return false;
  }
}

bool HasParamPrefix(const TAbsElement& Element, const TCheckContext& Context) {
  return Element.IsParameter() && !ParamPrefix(Context).empty();
}

template <TPassing Mode>
bool LacksParamPrefix(const TAbsElement& Element, TCheckContext& Context) {
  return IsPassedAs(Element, Mode) && !Element.GetName().starts_with(ParamPrefix(Context));
}

}  // namespace

void AddNamingChecks(TCheckRegistry& Registry) {
  Registry.Add(ElementCheck("CONV1", nullptr, LacksTPrefix));
  Registry.Add(ElementCheck("CONV2", nullptr, LacksEPrefix));
  Registry.Add(ElementCheck("CONV3", nullptr, LacksPPrefix));
  Registry.Add(ElementCheck("CONV4", nullptr, LacksIPrefix));
  TCheck UnprefixedAccessors = ElementCheck("CONV6", nullptr, nullptr);
  UnprefixedAccessors.Locations = FindUnprefixedAccessorField;
  UnprefixedAccessors.ReportsFoundElements = true;
  Registry.Add(UnprefixedAccessors);
  Registry.Add(ElementCheck("CONV7", nullptr, IsEventPropertyWithBadName));
  Registry.Add(ElementCheck("CONV8", nullptr, HasGetterLackingGetPrefix));
  Registry.Add(ElementCheck("CONV9", nullptr, HasSetterLackingSetPrefix));
  Registry.Add(ElementCheck("CONV10", IsConventionConstructor, ConstructorHasBadName));
  Registry.Add(ElementCheck("CONV11", IsConventionDestructor, DestructorHasBadName));
  Registry.Add(ElementCheck("CONV23", nullptr, FieldLacksFPrefix));
  Registry.Add(ElementCheck("CONV24", HasParamPrefix, LacksParamPrefix<TPassing::Value>));
  Registry.Add(ElementCheck("CONV25", HasParamPrefix, LacksParamPrefix<TPassing::Const>));
  Registry.Add(ElementCheck("CONV26", HasParamPrefix, LacksParamPrefix<TPassing::Out>));
  Registry.Add(ElementCheck("CONV27", HasParamPrefix, LacksParamPrefix<TPassing::Var>));
}

}  // namespace kiv
