// The removal passes of the post-parse pipeline: what the parser recorded
// but the checks must not report leaves the symbol lists, the location and
// structure lists and the duplicate-line list.
#include <algorithm>
#include <string>
#include <vector>

#include "analysis/PostParsePasses.h"
#include "flow/CodeStructures.h"
#include "foundation/TextRoutines.h"
#include "model/Elements.h"
#include "model/ClassHierarchy.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

const TSourceModuleList* ModulesOf(const TAnalysisGlobals& G) {
  return G.SourceModules ? G.SourceModules.get() : nullptr;
}

bool ModuleReported(const TAnalysisGlobals& G, TModIndex ModIdx) {
  const TSourceModuleList* Modules = ModulesOf(G);
  return ModIdx != kNoModule && Modules != nullptr && IsModuleReported(*Modules, ModIdx);
}

// The location is not reportable for the report (Section, Number); section
// 0 asks only whether anything may be reported there.
bool NotReportable(const TAnalysisGlobals& G, const TLoc& Loc, uint8_t Section, uint8_t Number) {
  const TSourceModuleList* Modules = ModulesOf(G);
  return Modules == nullptr || IsReportSuppressedAt(*Modules, Loc, Section, Number);
}

bool SuppressionHonoured(const TAnalysisGlobals& G) { return G.Settings.SuppressionEnabled; }

bool NameHasDummy(const TAnalysisGlobals& G, const TAbsElement& E) {
  return E.NameId > 0 && PosText("dummy", G.NameText(E.NameId)) > 0;
}

// Known keeps the answers of a deep chain's elements for the list's other
// entries.
bool HasGenericInstanceOwner(const TAbsBaseElement& E, TOwnerAnswers& Known) {
  TChainGuard Guard;
  int Steps = 0;
  for (const TAbsBaseElement* O = E.Owner; O != nullptr && Guard.Next(O); O = O->Owner) {
    if (O->IsGenericInstance()) return true;
    if (++Steps == kShortOwnerChain)
      if (const int Kept = KeptOwnerChainAnswer(&E, Known, [](const TAbsBaseElement& A) { return A.IsGenericInstance(); });
          Kept >= 0)
        return Kept == 1;
  }
  return false;
}

template <class T>
void DropNil(std::vector<T*>& List) {
  List.erase(std::remove(List.begin(), List.end(), nullptr), List.end());
}

template <class T>
void FilterStructures(const TAnalysisGlobals& G, std::vector<T*>& List) {
  for (T*& S : List) {
    if (S == nullptr) continue;
    const TLoc& Start = S->StartLoc;
    if (!ModuleReported(G, Start.ModIdx) ||
        (Start.ModIdx != kNoModule && SuppressionHonoured(G) && NotReportable(G, Start, 0, 0)))
      S = nullptr;  // the record still owns it
  }
  DropNil(List);
}

}  // namespace

void FilterBadCaseElements(TAnalysisGlobals& G) {
  TCodeStructures* Structures = RunCodeStructures(G);
  if (!SuppressionHonoured(G) || Structures == nullptr || !Structures->BadCaseElements) return;
  TBadCaseElementList& List = Structures->BadCaseElements->GetList();
  for (auto It = List.begin(); It != List.end();) {
    std::vector<TBadCaseLocation>& Locations = (*It)->Locations;
    std::erase_if(Locations, [&](const TBadCaseLocation& L) { return NotReportable(G, L.Loc, 9, 0); });
    It = Locations.empty() ? List.erase(It) : It + 1;
  }
}

void FilterAmbiguousUnitRefs(TAnalysisGlobals& G) {
  TCodeStructures* S = RunCodeStructures(G);
  if (S == nullptr || !S->AmbiguousUnitRefLocs) return;
  TLocList& Locs = *S->AmbiguousUnitRefLocs;
  TQbxList& Elems = S->AmbiguousUnitRefElements;
  TAutoStringList* Texts = S->AmbiguousUnitRefTexts.get();
  auto TextAt = [&](int32_t I) { return Texts != nullptr && I < Texts->GetCount() ? Texts->Get(I) : std::string(); };
  if (SuppressionHonoured(G)) {
    for (int32_t I = 0; I < Locs.Count(); ++I) {
      const TLoc Loc = Locs[I];
      if (Loc.ModIdx == kNoModule) continue;
      const std::string Units = Trim(TextAt(I));
      if (!NotReportable(G, Loc, 3, 2) && !(!Units.empty() && Units.back() == ',')) continue;
      Locs.SetItem(I, NoLoc);
      if (I < Elems.GetCount()) Elems.SetItem(I, nullptr);
      if (Texts != nullptr && I < Texts->GetCount()) Texts->Put(I, "");
    }
  }
  for (int32_t I = Locs.Count() - 1; I >= 0; --I) {
    if (Locs[I].ModIdx != kNoModule) continue;
    Locs.Delete(I);
    if (I < Elems.GetCount()) Elems.Delete(I);
    if (Texts != nullptr && I < Texts->GetCount()) Texts->Delete(I);
  }
}

bool IsKeptElement(const TPostParseScope& Scope, const TAbsElement* E) {
  if (E == nullptr) return false;
  const TAnalysisGlobals& G = Scope.Globals;
  if (NameHasDummy(G, *E)) return false;
  if (E == G.PredefinedTypeRegister.Self) return true;
  if (E->IsModule()) return E->IsDeclared() && ModuleReported(G, E->GetDeclBegin().ModIdx);
  if (!E->IsDeclared() || E->IsPredefined() || !ModuleReported(G, E->GetModIdx())) return false;
  if (E->IsDfmObject()) return true;
  if (!E->IsBaseElement()) return false;
  if (E->IsLocalScope() && !Scope.IncludeLocals) return false;
  const TSourceModuleList* Modules = ModulesOf(G);
  return !SuppressionHonoured(G) || (Modules != nullptr && !IsLocNotReported(*Modules, E->GetDeclBegin()));
}

const std::vector<TSymbolList>& PrunedSymbolLists() {
  static const std::vector<TSymbolList> Lists = {
      slConstants,         slDfmObjects,     slModules,    slTypes,           slModuleBlocks,
      slFunctions,         slProcedures,     slConstructors, slDestructors,   slMethodFunctions,
      slMethodProcedures,  slOperators,      slLabels,     slVariables,       slFields,
      slFieldInstances,    slProperties,     slPropertyInstances, slParameters};
  return Lists;
}

namespace {

// A declaration of the compiler's at the outermost level, where it may be
// hidden by a name of the code. A member of one of its types (TGUID.IsEmpty,
// TMonitor.Enter) or a type nested in one is reached only through that type;
// the values of an enumeration stand at the level of their type.
bool IsOutermostPredefined(const TAbsElement& E) {
  if (E.IsType()) return AsTyped(&E) == nullptr || AsTyped(&E)->NestedOuter == nullptr;
  const TAbsBaseElement* Base = AsBase(&E);
  return Base == nullptr || Base->Owner == nullptr || TypeKindOf(Base->Owner) == ktEnum;
}

}  // namespace

void PruneSymbolList(TPostParseScope& Scope, TSymbolList Kind) {
  TAnalysisGlobals& G = Scope.Globals;
  TIdList* List = G.SymbolLists.Get(Kind);
  if (List == nullptr) return;
  const int32_t PlaceholderT = G.LookupName("t");
  for (TAbsElement*& E : List->Items) {
    if (E == nullptr || IsKeptElement(Scope, E)) continue;
    // The checks ask whether a name is one of the compiler's own.
    if (Kind != slModuleBlocks && E->IsPredefined() && !E->IsParameter() && !E->IsField() &&
        E->NameId != PlaceholderT && IsOutermostPredefined(*E)) {
      const std::string Name = E->GetName();
      if (!Scope.NameDictionary.ContainsKey(Name)) Scope.NameDictionary.Add(Name, E);
    }
    E = nullptr;
  }
  List->Pack();
}

void PruneInterfaceMethodParams(TAnalysisGlobals& G) {
  TIdList* List = G.SymbolLists.Get(slParameters);
  if (List == nullptr) return;
  for (TAbsElement*& E : List->Items)
    if (const TAbsBaseElement* B = AsBase(E); B != nullptr && B->IsInInterfaceMethod()) E = nullptr;
  List->Pack();
}

void PruneGenericInstances(TAnalysisGlobals& G, TSymbolList Kind) {
  TIdList* List = G.SymbolLists.Get(Kind);
  if (List == nullptr) return;
  TOwnerAnswers Known;
  for (TAbsElement*& E : List->Items)
    if (const TAbsBaseElement* B = AsBase(E);
        B != nullptr && (B->IsGenericInstance() || HasGenericInstanceOwner(*B, Known)))
      E = nullptr;
  List->Pack();
}

// A place the run does not report: in a module it leaves out or where a
// directive silences every check.
bool DroppedPlace(TAnalysisGlobals& G, const TLoc& Loc) {
  return !ModuleReported(G, Loc.ModIdx) || (Loc.ModIdx != kNoModule && NotReportable(G, Loc, 0, 0));
}

void FilterLocList(TAnalysisGlobals& G, TLocList& Locations, TQbxList* Partner) {
  if (!SuppressionHonoured(G)) return;
  // One sweep that keeps the order: the same as deleting from the last
  // entry to the first.
  int32_t Kept = 0;
  for (int32_t I = 0; I < Locations.Count(); ++I) {
    const TLoc Loc = Locations[I];
    if (DroppedPlace(G, Loc)) continue;
    Locations.SetItem(Kept, Loc);
    if (Partner != nullptr && I < Partner->GetCount()) Partner->SetItem(Kept, Partner->GetItem(I));
    ++Kept;
  }
  const int32_t Dropped = Locations.Count() - Kept;
  for (int32_t I = 0; I < Dropped; ++I) Locations.DeleteLast();
  if (Partner != nullptr && Partner->GetCount() >= Kept + Dropped) Partner->SetCount(Partner->GetCount() - Dropped);
}

void FilterLocLists(TAnalysisGlobals& G, TCodeStructures& S) {
  if (S.WithShadowLocs) FilterLocList(G, *S.WithShadowLocs, &S.WithShadowElements);
  if (SuppressionHonoured(G))
    std::erase_if(S.StatementlessBlocks, [&G](const TStatementlessBlock& B) { return DroppedPlace(G, B.EndLoc); });
}

void FilterStructureLists(TAnalysisGlobals& G, TCodeStructures& S) {
  FilterStructures(G, S.CaseStructures);
  FilterStructures(G, S.ForStructures);
  FilterStructures(G, S.IfStructures);
  FilterStructures(G, S.RepeatStructures);
  FilterStructures(G, S.WhileStructures);
  FilterStructures(G, S.TryStructures);
}

void FixDuplicateLines(TAnalysisGlobals& G) {
  std::vector<TDuplicateLine>& Lines = G.Collected.DuplicateLines;
  const TSourceModuleList* Modules = ModulesOf(G);
  const TCodeStructures* Structures = RunCodeStructures(G);
  if (Modules == nullptr) return;
  if (Structures != nullptr) {
    std::erase_if(Lines, [&](const TDuplicateLine& D) {
      const TStructure* First = FindInnermostStructureAt(TLoc{D.ModuleIndex, D.Line}, *Structures);
      const TStructure* Second = FindInnermostStructureAt(TLoc{D.ModuleIndex, D.RepeatedLine}, *Structures);
      return First != Second;
    });
  }
  // Equal module names and lines keep the order in which parsing met them,
  // so every run reports them alike.
  struct TKeyed {
    std::string Module;
    TDuplicateLine Line;
  };
  std::vector<TKeyed> Keyed;
  Keyed.reserve(Lines.size());
  for (const TDuplicateLine& D : Lines) Keyed.push_back({ModuleNameOfLoc(*Modules, TLoc{D.ModuleIndex, D.Line}), D});
  std::stable_sort(Keyed.begin(), Keyed.end(), [](const TKeyed& A, const TKeyed& B) {
    const int32_t ByName = CompareText(A.Module, B.Module);
    return ByName != 0 ? ByName < 0 : A.Line.Line < B.Line.Line;
  });
  for (size_t I = 0; I < Keyed.size(); ++I) Lines[I] = Keyed[I].Line;
}

}  // namespace kiv
