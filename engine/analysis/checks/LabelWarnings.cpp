// Jumps into loops, bad thread variables and missing overrides of abstract
// methods.
#include "analysis/checks/LabelWarnings.h"

#include <array>
#include <unordered_map>
#include <unordered_set>

#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/VariableWarnings.h"
#include "flow/CodeStructures.h"
#include "flow/ControlStructures.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/ElementList.h"
#include "model/ClassHierarchy.h"

namespace kiv {

namespace {

// Of the first loop of each list whose body holds Loc, the one that starts
// last; nil when no loop holds it.
const TStructure* InnermostLoopAt(const TLoc& Loc, TLoopLists Loops) {
  const TStructure* Best = nullptr;
  for (std::span<TStructure* const> List : Loops) {
    for (const TStructure* S : List) {
      if (S == nullptr || !S->InBody(Loc)) continue;
      if (Best == nullptr || S->StartLoc.Position > Best->StartLoc.Position) Best = S;
      break;
    }
  }
  return Best;
}

template <class T>
void AppendStructures(const std::vector<T*>& From, std::vector<TStructure*>& To) {
  To.insert(To.end(), From.begin(), From.end());
}

bool CollectJumps(const TAbsElement& Element, TCheckContext& Context, bool ForLoops) {
  const TCodeStructures* Rec = CodeStructuresOf(Context);
  if (Rec == nullptr || !Element.IsJumpLabel()) return false;
  std::array<std::vector<TStructure*>, 2> Lists;
  std::array<std::span<TStructure* const>, 2> Spans;
  size_t Count = 0;
  if (ForLoops) {
    AppendStructures(Rec->ForStructures, Lists[Count++]);
  } else {
    AppendStructures(Rec->RepeatStructures, Lists[Count++]);
    AppendStructures(Rec->WhileStructures, Lists[Count++]);
  }
  for (size_t I = 0; I < Count; ++I) Spans[I] = Lists[I];
  return CollectLabelJumpsIntoLoops(static_cast<const TJumpLabel&>(Element), TLoopLists(Spans.data(), Count),
                                    Context.Findings.Locs);
}

// The finding places of a jump check carry no element and no text of their
// own: keep the three lists aligned.
bool CollectJumpsAligned(const TAbsElement& Element, TCheckContext& Context, bool ForLoops) {
  if (!CollectJumps(Element, Context, ForLoops)) return false;
  TFindingLists& F = Context.Findings;
  while (F.Elems.GetCount() < F.Locs.Count()) F.Elems.Add(nullptr);
  while (F.Texts.GetCount() < F.Locs.Count()) F.Texts.Add("");
  return true;
}

TCheck JumpCheck(std::string_view Code, bool (*Locations)(const TAbsElement&, TCheckContext&)) {
  TCheck Check = ElementCheck(
      Code, [](const TAbsElement& E, const TCheckContext&) { return E.IsJumpLabel() && !IsGenericInstanceCopy(E); },
      nullptr);
  Check.Locations = Locations;
  return Check;
}

class TOverrideWalk {
 public:
  TOverrideWalk(const TAbsSubprog& Method, TMissingOverrides& Entries) : FMethod(Method), FEntries(Entries) {
    const TAnalysisGlobals& Globals = *Method.Globals;
    FDescendants = GroupsOf(&Method, slTypes, TSymbolIndexes::grOwner);
    if (Method.NameId > 0) FAltName = Globals.LookupName(Globals.NameText(Method.NameId) + "<1>");
  }

  // Depth first in type-list order, not below a class that overrides.
  void CollectNonOverridingDescendants(const TAbsElement* ClassType) {
    // A malformed hierarchy (A = class(B), B = class(A)) would lead back.
    if (FDescendants == nullptr || !FVisited.insert(ClassType).second) return;
    const auto Found = FDescendants->find(ClassType);
    if (Found == FDescendants->end()) return;
    for (TAbsElement* E : Found->second) {
      TPascalType* D = AsType(E);
      if (D == nullptr || D->Owner != ClassType || (D->PasTypeKind != ktClass && D->PasTypeKind != ktOldObject))
        continue;
      const TMembers& Members = FMethod.IsClassMethod() ? D->ClassMembers : D->Members;
      if (!CheckDescendantOverride(Members, *D)) CollectNonOverridingDescendants(D);
    }
  }

  // True when D overrides or reintroduces the method; otherwise lists D
  // when it is instantiated and not abstract. The last member of the name
  // decides whether it is a field or property; of overloads, any one that
  // overrides or reintroduces is enough (Draw; overload; override; beside
  // Draw(Scale: Integer); overload;).
  bool CheckDescendantOverride(const TMembers& Members, TPascalType& D) {
    bool Named = false;
    if (FMethod.NameId > 0) {
      for (int I = Members.Count() - 1; I >= 0; --I) {
        const TAbsBaseElement* M = Members[I];
        if (M == nullptr || (M->NameId != FMethod.NameId && (FAltName < 0 || M->NameId != FAltName))) continue;
        if (!Named && !M->IsSubprog()) return false;
        Named = true;
        if (M->IsSubprog() && (M->IsOverride() || M->IsReintroduce())) return true;
      }
    }
    if (!D.IsAbstractClass() && D.HasFlag(efClassInstantiated))
      FEntries.emplace_back(FMethod.Owner != nullptr ? FMethod.Owner->GetName() : std::string(), &D);
    return false;
  }

 private:
  const TAbsSubprog& FMethod;
  TMissingOverrides& FEntries;
  // The run's types by the type they descend from, in type-list order.
  const TSymbolIndexes::TGroupTable* FDescendants = nullptr;
  int32_t FAltName = -1;
  std::unordered_set<const TAbsElement*> FVisited;
};

}  // namespace

bool CollectLabelJumpsIntoLoops(const TJumpLabel& Label, TLoopLists Loops, TLocList& Locs) {
  if (Label.Refs == nullptr || Label.Refs->Count() == 0 || Label.LabelLine < 0) return false;
  const TStructure* Home = InnermostLoopAt(TLoc{Label.ModIdx, Label.LabelLine}, Loops);
  if (Home == nullptr) return false;
  bool Added = false;
  const TRefList& Refs = *Label.Refs;
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    const TLoc Loc = Refs[I].Loc;
    const TStructure* Around = InnermostLoopAt(Loc, Loops);
    if (Around == nullptr || StructureEncloses(Around, Home)) {
      Locs.Add(Loc);
      Added = true;
    }
  }
  return Added;
}

bool IsBadThreadVar(const TAbsElement& Variable) {
  if (!Variable.HasFlag(efThreadVar)) return false;
  switch (TypeKindOf(&Variable)) {
    case ktAnsiString:
    case ktArrayDyn:
    case ktInterface:
    case ktPAnsiChar:
    case ktPointer:
    case ktProceduralType:
    case ktPWideChar:
    case ktUnicodeString:
      return true;
    default:
      return false;
  }
}

bool HasSubclassesWithoutOverride(const TAbsElement& Method, TMissingOverrides& Entries) {
  const TAbsSubprog* S = AsSubprog(&Method);
  if (S == nullptr || !S->IsAbstract() || S->IsOverload() || S->Owner == nullptr) return false;
  TOverrideWalk(*S, Entries).CollectNonOverridingDescendants(S->Owner);
  return !Entries.empty();
}

namespace {

// Each descendant that leaves the abstract method without an override, with
// the class that declares the method as its detail.
bool ListSubclassesWithoutOverride(const TAbsElement& Method, TCheckContext& Context) {
  TMissingOverrides Entries;
  if (!HasSubclassesWithoutOverride(Method, Entries)) return false;
  for (const auto& [Declarer, Descendant] : Entries)
    Context.Findings.Add(Descendant->GetDeclBegin(), Descendant, "(" + Declarer + ")");
  return true;
}

}  // namespace

void AddWarnLabelChecks(TCheckRegistry& Checks) {
  Checks.Add(JumpCheck("WARN22", [](const TAbsElement& E, TCheckContext& C) { return CollectJumpsAligned(E, C, true); }));
  Checks.Add(
      JumpCheck("WARN23", [](const TAbsElement& E, TCheckContext& C) { return CollectJumpsAligned(E, C, false); }));
  Checks.Add(ElementCheck(
      "WARN25", [](const TAbsElement& E, const TCheckContext&) { return E.IsVariable() && !IsGenericInstanceCopy(E); },
      [](const TAbsElement& E, TCheckContext&) { return IsBadThreadVar(E); }));
  // Findings name the descendant classes, not the method the check visits.
  TCheck Overrides = ElementCheck(
      "WARN39",
      [](const TAbsElement& E, const TCheckContext&) {
        return (E.IsStrucFunction() || E.IsStrucProcedure()) && !IsGenericInstanceCopy(E);
      },
      nullptr);
  Overrides.Locations = ListSubclassesWithoutOverride;
  Overrides.ReportsFoundElements = true;
  Overrides.Detail.WithText = true;
  Checks.Add(Overrides);
}

}  // namespace kiv
