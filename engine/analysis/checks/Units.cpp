// The checks over the lists of the control-structure record and of the run
// that are not about control flow: ambiguous unit references, duplicated
// interface GUIDs, object creation, declarations, names a with statement
// resolves ambiguously, comparisons with True or False and with statements.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/CheckFamilies.h"
#include "flow/CodeStructures.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/DuplicateGuids.h"
#include "source/Tokenizers.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// The registry form of a GUID: braces, upper-case hexadecimal digits.
std::string GuidRegistryText(const TGuid& Guid) {
  char Text[40];
  std::snprintf(Text, sizeof Text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Guid.D1,
                unsigned{Guid.D2}, unsigned{Guid.D3}, unsigned{Guid.D4[0]}, unsigned{Guid.D4[1]},
                unsigned{Guid.D4[2]}, unsigned{Guid.D4[3]}, unsigned{Guid.D4[4]}, unsigned{Guid.D4[5]},
                unsigned{Guid.D4[6]}, unsigned{Guid.D4[7]});
  return Text;
}

const TCodeStructures* StructuresOf(const TAnalysisGlobals& Globals) { return Globals.CodeStructures.get(); }

// Reports Loc with Detail unless the place is suppressed for
// the check.
void ReportPlace(TCheckContext& Context, const TCheck& Check, const TLoc& Loc, std::string_view Detail) {
  const TCheckIdent& Id = Check.Id;
  if (IsReportSuppressedAt(SourceModulesOf(Context.Globals), Loc, Id.Section, Id.Number)) return;
  Context.ReportLocation(Loc, Id, Detail);
}

std::string NameOf(const TQbxList& Elements, int32_t Index) {
  if (Index >= Elements.GetCount()) return {};
  const auto* Element = static_cast<const TAbsElement*>(Elements.GetItem(Index));
  return Element != nullptr ? Element->GetName() : std::string();
}

// Places and elements are parallel lists; a shorter one ends the walk.
int32_t PairCount(const ILocList& Locs, const TQbxList& Elements) {
  if (Locs == nullptr) return 0;
  return std::min(Locs->Count(), Elements.GetCount());
}

void AmbiguousUnitReferences(TCheckContext& Context, const TCheck& Check) {
  const TCodeStructures* S = StructuresOf(Context.Globals);
  if (S == nullptr) return;
  const int32_t Count = PairCount(S->AmbiguousUnitRefLocs, S->AmbiguousUnitRefElements);
  for (int32_t I = 0; I < Count; ++I) {
    std::string Detail = "Ambiguous unit references for " + NameOf(S->AmbiguousUnitRefElements, I) + " Units: ";
    if (S->AmbiguousUnitRefTexts != nullptr && I < S->AmbiguousUnitRefTexts->GetCount())
      Detail += S->AmbiguousUnitRefTexts->Get(I);
    ReportPlace(Context, Check, (*S->AmbiguousUnitRefLocs)[I], Detail);
  }
}

void DuplicatedGuids(TCheckContext& Context, const TCheck& Check) {
  std::vector<const TGuidObject*> Duplicated;
  CollectDuplicateGuids(Context.Globals, Duplicated);
  for (const TGuidObject* G : Duplicated) ReportPlace(Context, Check, G->Location, GuidRegistryText(G->Guid));
}

void AbstractClassInstances(TCheckContext& Context, const TCheck& Check) {
  const TCodeStructures* S = StructuresOf(Context.Globals);
  if (S == nullptr) return;
  std::string Title(Check.Title);
  for (char& C : Title)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  const int32_t Count = PairCount(S->AbstractInstanceLocs, S->AbstractInstanceClasses);
  for (int32_t I = 0; I < Count; ++I)
    ReportPlace(Context, Check, (*S->AbstractInstanceLocs)[I], NameOf(S->AbstractInstanceClasses, I) + " " + Title);
}

void AmbiguousWithReferences(TCheckContext& Context, const TCheck& Check) {
  const TCodeStructures* S = StructuresOf(Context.Globals);
  if (S == nullptr) return;
  const int32_t Count = PairCount(S->WithShadowLocs, S->WithShadowElements);
  for (int32_t I = 0; I < Count; ++I) {
    std::string Detail = NameOf(S->WithShadowElements, I);
    Detail += ' ';
    Detail += Check.Title;
    ReportPlace(Context, Check, (*S->WithShadowLocs)[I], Detail);
  }
}

// Each place of the record's list of Entry that Found answers, once, with
// the check's title.
template <class Entry, std::vector<Entry> TCodeStructures::*List, TLoc (*Found)(const Entry&)>
void ReportEntries(TCheckContext& Context, const TCheck& Check) {
  const TCodeStructures* S = StructuresOf(Context.Globals);
  if (S == nullptr) return;
  TLocList Places(64, 64);
  for (const Entry& E : S->*List)
    if (const TLoc Loc = Found(E); Loc != NoLoc && !Places.Contains(Loc)) Places.Add(Loc);
  for (int32_t I = 0; I < Places.Count(); ++I) ReportPlace(Context, Check, Places[I], Check.Title);
}

// A constructor called on an object variable other than Self runs as a
// plain method on an instance that already exists.
TLoc ConstructorOnObject(const TConstructorOnVariable& C) {
  return C.TypeKind == ktClass && !C.OnSelf ? C.Loc : NoLoc;
}

// In a unit's interface a heading is itself the forward declaration: the
// directive there is out of place.
TLoc ForwardInInterface(const TForwardDirective& D) { return D.InInterface ? D.Loc : NoLoc; }

// "()" with nothing between: the parentheses say nothing.
TLoc EmptyParameterList(const TParameterList& L) { return L.TokenKind == toRightPar ? L.Loc : NoLoc; }

// A comparison with True or False says no more than the Boolean itself.
TLoc BooleanComparison(const TLoc& Loc) { return Loc; }

// A with header of several objects, at the second; every with statement, at
// its with.
TLoc SecondWithObject(const TWithObject& O) { return O.Number == 2 ? O.Loc : NoLoc; }
TLoc WithStatement(const TWithObject& O) { return O.AtWith ? O.Loc : NoLoc; }

TCheck WalkCheck(std::string_view Code, void (*Walk)(TCheckContext&, const TCheck&)) {
  TCheck Check = TableCheck(Code);
  Check.Walk = Walk;
  return Check;
}

}  // namespace

void AddUnitChecks(TCheckRegistry& Registry) {
  Registry.Add(WalkCheck("STWA2", AmbiguousUnitReferences));
  Registry.Add(WalkCheck("STWA11", DuplicatedGuids));
  Registry.Add(WalkCheck(
      "WARN24", ReportEntries<TConstructorOnVariable, &TCodeStructures::ConstructorsOnVariables, ConstructorOnObject>));
  Registry.Add(WalkCheck("WARN26", AbstractClassInstances));
  Registry.Add(WalkCheck("WARN36", ReportEntries<TForwardDirective, &TCodeStructures::ForwardDirectives, ForwardInInterface>));
  Registry.Add(WalkCheck("WARN37", ReportEntries<TParameterList, &TCodeStructures::ParameterLists, EmptyParameterList>));
  Registry.Add(WalkCheck("WARN38", AmbiguousWithReferences));
  Registry.Add(WalkCheck("REDU15", ReportEntries<TLoc, &TCodeStructures::BooleanLiteralEqualities, BooleanComparison>));
  Registry.Add(WalkCheck("CONV13", ReportEntries<TWithObject, &TCodeStructures::WithObjects, SecondWithObject>));
  Registry.Add(WalkCheck("CONV29", ReportEntries<TWithObject, &TCodeStructures::WithObjects, WithStatement>));
}

}  // namespace kiv
