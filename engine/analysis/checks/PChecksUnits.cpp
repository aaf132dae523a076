// The checks over the lists of the control-structure record and of the run
// that are not about control flow: ambiguous unit references, duplicated
// interface GUIDs, object creation, declarations, names a with statement
// resolves ambiguously, comparisons with True or False and with statements.
#include "analysis/checks/PChecksUnits.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/checks/PCheckConditions.h"
#include "analysis/checks/PCheckFamilies.h"
#include "flow/PCodeStructures.h"
#include "model/PAnalysisGlobals.h"
#include "model/PCodElem.h"
#include "model/PSubprogHelpers.h"
#include "source/PSrcMod.h"

namespace kiv {

// The function pointer is stored, not called, so the list is looked up from the globals of the run
// being checked. A plain pointer carries no state; whatever picks the list has to be part of the
// function itself, as in StructureList.
TCheck PlaceListCheck(std::string_view Code, const TLocList* (*PlaceList)(const TAnalysisGlobals& Globals)) {
  TCheck Check = TableCheck(Code);
  Check.PlaceList = PlaceList;
  return Check;
}

namespace {

// The registry form of a GUID: braces, upper-case hexadecimal digits.
std::string GuidRegistryText(const TGuid& Guid) {
  // The text has 32 digits, four hyphens and two braces, 38 characters, and the terminating zero
  // makes 39. A longer form needs a larger buffer, since snprintf cuts off what does not fit.
  char Text[40];
  // The first two bytes of D4 form the fourth group and the other six the last one. %X reads an
  // unsigned int, hence the conversions of the smaller fields.
  std::snprintf(Text, sizeof Text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Guid.D1,
                unsigned{Guid.D2}, unsigned{Guid.D3}, unsigned{Guid.D4[0]}, unsigned{Guid.D4[1]},
                unsigned{Guid.D4[2]}, unsigned{Guid.D4[3]}, unsigned{Guid.D4[4]}, unsigned{Guid.D4[5]},
                unsigned{Guid.D4[6]}, unsigned{Guid.D4[7]});
  return Text;
}

const TCodeStructures* StructuresOf(const TAnalysisGlobals& Globals) { return Globals.CodeStructures.get(); }

// The list of the structure record the member names; nil without a record.
template <ILocList TCodeStructures::*List>
const TLocList* StructureList(const TAnalysisGlobals& Globals) {
  // The member is a template argument, so each list gets a plain function of its own that fits the
  // pointer PlaceListCheck takes.
  const TCodeStructures* S = StructuresOf(Globals);
  return S != nullptr ? (S->*List).get() : nullptr;
}

// Reports Loc with Detail unless the place is suppressed for
// the check.
void ReportPlace(TCheckContext& Context, const TCheck& Check, const TLoc& Loc, std::string_view Detail) {
  // The walks report through here so that a suppression at the place itself is honoured; calling
  // ReportLocation directly would skip that test.
  const TCheckIdent& Id = Check.Id;
  if (IsReportSuppressedAt(SourceModulesOf(Context.Globals), Loc, Id.Section, Id.Number)) return;
  Context.ReportLocation(Loc, Id, Detail);
}

// An index past the end or a nil entry gives an empty name, so the finding is still reported.
// Negative indexes are not tested, and the items must be TAbsElement objects, because the cast is
// unchecked.
std::string NameOf(const TQbxList& Elements, int32_t Index) {
  if (Index >= Elements.GetCount()) return {};
  const auto* Element = static_cast<const TAbsElement*>(Elements.GetItem(Index));
  return Element != nullptr ? Element->GetName() : std::string();
}

// Places and elements are parallel lists; a shorter one ends the walk.
int32_t PairCount(const ILocList& Locs, const TQbxList& Elements) {
  // A nil place list counts as empty, which lets the callers dereference it inside their loops
  // without a test. With three places and two elements the answer is 2, and the third place is not
  // reported.
  if (Locs == nullptr) return 0;
  return std::min(Locs->Count(), Elements.GetCount());
}

void AmbiguousUnitReferences(TCheckContext& Context, const TCheck& Check) {
  const TCodeStructures* S = StructuresOf(Context.Globals);
  if (S == nullptr) return;
  const int32_t Count = PairCount(S->AmbiguousUnitRefLocs, S->AmbiguousUnitRefElements);
  for (int32_t I = 0; I < Count; ++I) {
    std::string Detail = "Ambiguous unit references for " + NameOf(S->AmbiguousUnitRefElements, I) + " Units: ";
    // The texts are a third list that PairCount does not measure, so it needs its own bound. Where
    // it is nil or shorter, the place is still reported and the detail ends after "Units: ".
    if (S->AmbiguousUnitRefTexts != nullptr && I < S->AmbiguousUnitRefTexts->GetCount())
      Detail += S->AmbiguousUnitRefTexts->Get(I);
    ReportPlace(Context, Check, (*S->AmbiguousUnitRefLocs)[I], Detail);
  }
}

void DuplicatedGuids(TCheckContext& Context, const TCheck& Check) {
  std::vector<const TGuidObject*> Duplicated;
  CollectDuplicateGuids(Context.Globals, Duplicated);
  // Each collected object gets a finding at its own location, with the shared GUID as the detail.
  for (const TGuidObject* G : Duplicated) ReportPlace(Context, Check, G->Location, GuidRegistryText(G->Guid));
}

void AbstractClassInstances(TCheckContext& Context, const TCheck& Check) {
  const TCodeStructures* S = StructuresOf(Context.Globals);
  if (S == nullptr) return;
  // The title follows the class name in the detail, so a copy is put in lower case, once for all
  // places. Only A to Z change: a title "Some Text" for a class TShape gives "TShape some text".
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
    // Unlike in AbstractClassInstances, the title keeps its case after the element's name.
    std::string Detail = NameOf(S->WithShadowElements, I);
    Detail += ' ';
    Detail += Check.Title;
    ReportPlace(Context, Check, (*S->WithShadowLocs)[I], Detail);
  }
}

// For checks whose findings need a detail of their own. The walk is handed the check itself, from
// which it takes the title and the identity that ReportPlace needs.
TCheck WalkCheck(std::string_view Code, void (*Walk)(TCheckContext&, const TCheck&)) {
  TCheck Check = TableCheck(Code);
  Check.Walk = Walk;
  return Check;
}

}  // namespace

// Both builders look the code up through TableCheck, so a code must be in the table before it is
// added here.
void AddUnitChecks(TCheckRegistry& Registry) {
  Registry.Add(WalkCheck("STWA2", AmbiguousUnitReferences));
  Registry.Add(WalkCheck("STWA11", DuplicatedGuids));
  Registry.Add(PlaceListCheck("WARN24", StructureList<&TCodeStructures::BadCreationLocs>));
  Registry.Add(WalkCheck("WARN26", AbstractClassInstances));
  Registry.Add(PlaceListCheck("WARN36", StructureList<&TCodeStructures::ForwardInInterfaceLocs>));
  Registry.Add(PlaceListCheck("WARN37", StructureList<&TCodeStructures::EmptyParameterLists>));
  Registry.Add(WalkCheck("WARN38", AmbiguousWithReferences));
  Registry.Add(PlaceListCheck("REDU15", StructureList<&TCodeStructures::BooleanComparisons>));
  Registry.Add(PlaceListCheck("CONV13", StructureList<&TCodeStructures::SeveralObjectsWith>));
  Registry.Add(PlaceListCheck("CONV29", StructureList<&TCodeStructures::WithStatements>));
}

}  // namespace kiv
