// Names that repeat a System identifier, a reserved word or a directive.
#include "analysis/checks/ReservedNameWarnings.h"

#include <memory>
#include <string>

#include "analysis/checks/CheckAdmission.h"
#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/Conventions.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/UsagePredicates.h"
#include "source/Keywords.h"

namespace kiv {

namespace {

// WARN49: constants, routines, types and variables.
bool AdmitsWarn49(const TTraits& Has) {
  using enum TTrait;
  return Has.AnyOf({Constant, Function, Procedure, Type, Variable});
}

// Names and indexes are so common as member names that a finding about them
// would say nothing.
bool IsNameOrIndex(const TAbsElement& Element) {
  if (Element.Globals == nullptr) return false;
  const TWellKnownNames& Names = Element.Globals->WellKnown;
  return Element.NameId == Names.Name || Element.NameId == Names.Index;
}

// The keyword tables of a target, kept per thread for the target it last
// served: the element checker asks once per element.
const TKeywords& KeywordsOf(TCompilerTarget Target) {
  thread_local std::unique_ptr<TKeywords> Keywords;
  if (Keywords == nullptr || Keywords->GetTarget() != Target) Keywords = std::make_unique<TKeywords>(Target);
  return *Keywords;
}

bool SystemIdentifier(const TAbsElement& Element, TCheckContext& Context) {
  const TPredefinedNames* Names = Context.NameDictionary();
  return Names != nullptr && RedeclaresSystemIdentifier(Element, Context.Id(), *Names);
}
bool KeywordName(const TAbsElement& Element, TCheckContext& Context) {
  return HasKeywordOrDirectiveName(Element, Context);
}

}  // namespace

bool RedeclaresSystemIdentifier(const TAbsElement& Element, const TCheckIdent& Id, const TPredefinedNames& Names) {
  if (!ElementQualifiesForCheck(&Element, Id, AdmitsWarn49)) return false;
  // A member of a type, as its fields and methods are, leaves the System
  // identifier of its name visible wherever the type's name must be written
  // before it.
  if (Element.IsDeclaredInTypeScope()) return false;
  return Names.ContainsKey(Element.GetName()) && !IsNameOrIndex(Element);
}

bool HasKeywordOrDirectiveName(const TAbsElement& Element, const TCheckContext& Context) {
  if (Element.NameId == 0 || Element.Globals == nullptr) return false;
  // A field or property reached through a variable is its member, and a
  // property redeclared without a type the ancestor's: the name is judged
  // once, where the member is declared.
  if (Element.IsFieldInstance() || Element.IsPropertyInstance() || IsPropertyRedeclaration(Element)) return false;
  const std::string Name = Element.GetName();
  const TKeywords& Keywords = KeywordsOf(Element.Globals->Settings.Target);
  if (!Keywords.IsDirectiveWord(Name) && !Keywords.IsReservedWord(Name)) return false;
  // A name that what the element overrides or implements, the language or
  // the IDE gives it is no choice of the programmer's.
  return !IsAcceptedNamesake(Element, Context);
}

void AddWarnReservedNameChecks(TCheckRegistry& Checks) {
  Checks.Add(ElementCheck("WARN49", nullptr, SystemIdentifier));
  Checks.Add(ElementCheck("WARN50", nullptr, KeywordName));
}

}  // namespace kiv
