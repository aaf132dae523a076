// Identifiers as words and as members of scopes: reserved and predefined
// names, hard-to-read names and numerals, labels, names that hide outer
// ones or members, members named like their class, and functions that use
// their own name as the result.
#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/Conventions.h"
#include "analysis/checks/CheckRegistry.h"
#include "foundation/Dictionaries.h"
#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/FormObjects.h"
#include "model/UsagePredicates.h"
#include "source/Keywords.h"

namespace kiv {

namespace {

// The words of a compiler target, made once per target the checks meet and
// never changed afterwards.
const TKeywords& KeywordsOf(TCompilerTarget Target) {
  static std::array<std::once_flag, kCompilerTargetCount> Made;
  static std::array<std::unique_ptr<const TKeywords>, kCompilerTargetCount> Words;
  const size_t Index = Target < kCompilerTargetCount ? Target : kCompilerTargetCount - 1;
  std::call_once(Made[Index], [&] { Words[Index] = std::make_unique<const TKeywords>(Target); });
  return *Words[Index];
}

bool IsNamedWord(const TAbsElement& Element, const TCheckContext& Context) {
  const std::string Name = Element.GetName();
  const TKeywords& Words = KeywordsOf(Context.Globals.Settings.Target);
  if (Words.IsReservedWord(Name) || Words.IsDirectiveWord(Name)) return true;
  // A value of a scoped enumeration is only ever written after its type's
  // name: it stands beside no predefined routine or type of its name.
  if (Element.IsScopedEnumValue()) return false;
  const TQbxDictionaryStringOf<TAbsElement*>* Names = Context.NameDictionary();
  return Names != nullptr && Names->ContainsKey(Name);
}

// A form object whose form class declares its field is that field, a form
// whose unit declares its global variable is that variable, a field or
// property instance is its field or property reached through a variable, and
// a property redeclared without a type is the ancestor's: the identifier is
// judged once, at its declaration. A form object written without a name has
// no identifier.
bool IsIdentifierOfItsOwn(const TAbsElement& Element, const TCheckContext&) {
  if (Element.IsFieldInstance() || Element.IsPropertyInstance() || IsPropertyRedeclaration(Element)) return false;
  const TDfmObject* Object = AsDfmObject(&Element);
  return Object == nullptr || (!Object->IsUnnamed() && Object->DeclaredIdentifier() == nullptr);
}

bool HasUnsuitableName(const TAbsElement& Element, TCheckContext& Context) {
  if (Element.IsPredefined() || Element.IsPropertyInstance()) return false;
  return IsNamedWord(Element, Context) && !IsAcceptedNamesake(Element, Context);
}

// The small l beside the digit 1, or the capital O beside the digit 0, where
// the eye may take one for the other (Col1, TotalO0); an l in one word and a
// 1 in another (WriteInt16LittleEndian) read plainly.
bool HasHardToReadName(const TAbsElement& Element, TCheckContext&) {
  const std::string Name = Element.GetName();
  const auto Confusable = [](char A, char B) {
    return (A == 'l' && B == '1') || (A == '1' && B == 'l') || (A == 'O' && B == '0') || (A == '0' && B == 'O');
  };
  for (size_t I = 1; I < Name.size(); ++I)
    if (Confusable(Name[I - 1], Name[I])) return true;
  return false;
}

// Every label is reported, used by a goto or not.
bool IsLabelUsage(const TAbsElement&, TCheckContext&) { return true; }

bool HasNumeralInName(const TAbsElement& Element, TCheckContext&) {
  return Element.GetName().find_first_of("0123456789") != std::string::npos;
}

// A declared identifier with a name: a member reached through a variable
// (a field or property instance) is not one, and a nameless element (the
// type of a procedural variable) hides nothing.
bool IsNamedDeclaration(const TAbsElement& Element, const TCheckContext&) {
  return Element.IsBaseElement() && !Element.IsFieldInstance() && !Element.IsPropertyInstance() &&
         Element.NameId != 0;
}

bool ShadowsOuterIdentifierCheck(const TAbsElement& Element, TCheckContext&) {
  return ShadowsOuterIdentifier(&Element);
}

bool ShadowsClassMemberCheck(const TAbsElement& Element, TCheckContext&) {
  return ShadowsClassMember(AsBase(&Element));
}

bool IsNamedLikeItsClass(const TAbsElement& Element, TCheckContext&) {
  if (!Element.IsMemberKindNoPropInstance()) return false;
  const TAbsBaseElement* Owner = static_cast<const TAbsBaseElement&>(Element).Owner;
  return Owner != nullptr && Owner->NameId == Element.NameId;
}

bool UsesNameAsResult(const TAbsElement& Element, TCheckContext&) { return Element.HasFlag(efNameAsResult); }

}  // namespace

bool IsAcceptedNamesake(const TAbsElement& Element, const TCheckContext& Context) {
  // An operator is named by the language (class operator In, Equal).
  if (Element.IsOperator()) return true;
  const int32_t Id = Element.NameId;
  if (Id == WellKnownIdOf(Context, wnName) || Id == WellKnownIdOf(Context, wnIndex)) return true;
  if (Element.IsConstructor() && Id == WellKnownIdOf(Context, wnCreate)) return true;
  if (Element.IsDestructor() && Id == WellKnownIdOf(Context, wnDestroy)) return true;
  // An override keeps the name of the method it replaces (Borland Pascal
  // marked an override with virtual or dynamic).
  if (Context.Globals.Settings.Target > 0 ? Element.HasDirective(drOverride) : Element.IsVirtualOrDynamic())
    return true;
  // A method implementing an interface method of its name keeps the name the
  // interface gives it (one a resolution clause maps under a name of its own
  // chose that name).
  if (const TAbsSubprog* Method = AsSubprog(&Element); Method != nullptr) {
    const TAbsSubprog* Implemented = Method->ImplementedInterfaceMethod();
    if (Implemented != nullptr && Implemented->NameId == Id) return true;
  }
  // The parameter of a message handler is named Message by the platform's
  // own idiom: the class library declares every handler so.
  if (Element.IsParameter()) {
    const TAbsSubprog* Handler = static_cast<const TAbsBaseElement&>(Element).SubprogOwner;
    if (Handler != nullptr && Handler->IsMessageHandler() && SameText(Element.GetName(), "message")) return true;
  }
  return Element.IsProcedure() && Id == WellKnownIdOf(Context, wnRegister) &&
         static_cast<const TAbsSubprog&>(Element).ParamCount() == 0;
}

void AddScopeConventionChecks(TCheckRegistry& Registry) {
  Registry.Add(ElementCheck("CONV12", IsIdentifierOfItsOwn, HasUnsuitableName));
  Registry.Add(ElementCheck("CONV15", IsIdentifierOfItsOwn, HasHardToReadName));
  Registry.Add(ElementCheck("CONV16", nullptr, IsLabelUsage));
  Registry.Add(ElementCheck("CONV18", IsIdentifierOfItsOwn, HasNumeralInName));
  Registry.Add(ElementCheck("CONV19", IsNamedDeclaration, ShadowsOuterIdentifierCheck));
  Registry.Add(ElementCheck("CONV20", IsNamedDeclaration, ShadowsClassMemberCheck));
  Registry.Add(ElementCheck("CONV21", IsNamedDeclaration, IsNamedLikeItsClass));
  Registry.Add(ElementCheck("CONV28", nullptr, UsesNameAsResult));
}

}  // namespace kiv
