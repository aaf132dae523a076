#include "flow/ExpressionChecks.h"

#include <algorithm>
#include <vector>

#include "flow/CodeStructures.h"
#include "flow/ExpressionStore.h"
#include "flow/CompositeExpressions.h"
#include "flow/ControlStructures.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/ReferenceList.h"
#include "predefined/IntrinsicRoutines.h"
#include "source/SourceModules.h"

namespace kiv {

bool IsExprCheckSuppressed(const TAnalysisGlobals* Globals, const TLoc& Loc, uint8_t Section, uint8_t Number) {
  if (Globals == nullptr || !Globals->Settings.SuppressionEnabled || !Globals->SourceModules) return false;
  return IsReportSuppressedAt(*Globals->SourceModules, Loc, Section, Number);
}

TPossibleValuesFn PossibleValuesAlongPaths(IUsageAnalysis& Usage) {
  return [&Usage](TExpression& E) {
    TExprValueArray Values;
    E.EvaluatePossibleValues(Usage, nullptr, Values);
    return Values;
  };
}

namespace {

// Where the run's code calls something: a routine of the run, a method
// reached through an object, a member the run does not know, or any routine
// given an argument (one the run does not know has no references). The call
// may change what is not the routine's own, a unit's variable or a field: by
// itself, or by waiting for a lock while another thread sets it.
void CollectCallPlaces(const TAnalysisGlobals& G, const TExprManager& Manager, std::vector<TLoc>& Places) {
  for (int32_t I = 0; I < Manager.ExpressionCount(); ++I) {
    const TBaseExpression* X = Manager.Expression(I);
    if (X != nullptr && X->ContextKind == ecParam) Places.push_back(X->Loc);
  }
  // The list holds an element once per reference it got.
  std::vector<const TAbsElement*> Elements(G.Collected.ReferencedElements.begin(),
                                           G.Collected.ReferencedElements.end());
  std::sort(Elements.begin(), Elements.end());
  Elements.erase(std::unique(Elements.begin(), Elements.end()), Elements.end());
  for (const TAbsElement* Element : Elements) {
    const TAbsBaseElement* Base = AsBase(Element);
    if (Base == nullptr || Base->Refs == nullptr) continue;
    const bool Routine = Element->IsSubprog() && !IsSafeReadIntrinsic(Element);
    const TRefList& Refs = *Base->Refs;
    for (int32_t K = 0; K < Refs.Count(); ++K) {
      const TRef& R = Refs[K];
      const TAbsElement* Member = R.Has(TRefFlag::AlsoMemberAccess) ? R.Tag2() : nullptr;
      if (Routine || IsArgRefFlags(R.Flags) ||
          (R.Has(TRefFlag::AlsoMemberAccess) && (Member == nullptr || Member->IsSubprog())))
        Places.push_back(R.Loc);
    }
  }
}

}  // namespace

// A statement between two locations calls something (CollectCallPlaces).
bool CallsBetween(const TAnalysisGlobals& G, const TExprManager& Manager, const TLoc& From, const TLoc& To) {
  return Manager.CallPlaces()
      .Made([&](std::vector<TLoc>& Places) { CollectCallPlaces(G, Manager, Places); })
      .AnyInRange(From, To);
}

bool DiffersFrom(const TExpression& Earlier, const TExpression& Later) {
  if (!(Earlier.RObjs == Later.RObjs)) return true;
  for (const TAbsElement* Element : Earlier.RObjs) {
    const TAbsBaseElement* Base = AsBase(Element);
    if (Base != nullptr && Base->IsWrittenBetween(Earlier.Loc, Later.Loc)) return true;
  }
  return false;
}

namespace {

// The routine whose body holds a location, remembering the last body found:
// the list visits one routine's expressions one after another.
class TRoutineFinder {
 public:
  explicit TRoutineFinder(const TAnalysisGlobals& AGlobals) : FGlobals(AGlobals) {}

  const TAbsSubprog* At(const TLoc& Loc) {
    if (FRoutine != nullptr && Loc.ModIdx == FModIdx && Loc.Position >= FBegins && Loc.Position <= FEnds)
      return FRoutine;
    FRoutine = nullptr;
    if (Loc.ModIdx == kNoModule || FGlobals.Modules == nullptr) return nullptr;
    const int I = FGlobals.Modules->SubprogBodyIndexAt(Loc.ModIdx, Loc.Position);
    if (I < 0) return nullptr;
    TAbsSubprog* Subprog = nullptr;
    FGlobals.Modules->GetSubprogBody(Loc.ModIdx, I, FBegins, FEnds, Subprog);
    FModIdx = Loc.ModIdx;
    FRoutine = Subprog;
    return FRoutine;
  }

 private:
  const TAnalysisGlobals& FGlobals;
  const TAbsSubprog* FRoutine = nullptr;
  TModIndex FModIdx = kNoModule;
  int32_t FBegins = 0, FEnds = -1;
};

}  // namespace

// The innermost control structure around an expression: a sub-expression
// stands where its outermost expression stands.
const TStructure* StructureAround(const TBaseExpression& E) {
  const TBaseExpression* Outer = &E;
  for (int Guard = 0; Outer->Parent != nullptr && Outer->Structure == nullptr && Guard < 4096; ++Guard)
    Outer = Outer->Parent;
  return Outer->Structure;
}

// The earlier place lies in a branch of an if or case statement (its then or
// else part, a case branch) that does not hold the later place: the paths
// through the other branches reach the later place without the earlier value.
// A place on the statement's first line stands with its condition.
bool InBranchNotHolding(const TStructure* Innermost, const TLoc& Earlier, const TLoc& Later) {
  for (const TStructure* S = Innermost; S != nullptr; S = S->Parent) {
    if (S->IsCaseStructure()) {
      const int32_t Branch = static_cast<const TCaseStructure*>(S)->BranchAt(Earlier);
      if (Branch != -1 && static_cast<const TCaseStructure*>(S)->BranchAt(Later) != Branch) return true;
    } else if (S->IsIfStructure()) {
      if (Earlier.ModIdx == S->StartLoc.ModIdx && Earlier.Position == S->StartLoc.Position) continue;
      const auto* If = static_cast<const TCondStructure*>(S);
      const auto InElse = [&](const TLoc& Loc) {
        return If->ElseBlock != nullptr && LocInRange(Loc, If->ElseBlock->StartLoc, If->StopLoc);
      };
      // A line that the two parts share (... else ...) may belong to either.
      const bool Main = If->InMainBlock(Earlier), Else = InElse(Earlier);
      if ((Main && !Else && !If->InMainBlock(Later)) || (Else && !Main && !InElse(Later))) return true;
    }
  }
  return false;
}

void ForEachRoutineBatch(TExprManager& Manager, const TRoutineBatchFn& Judge) {
  const TRawExpressions& List = Manager.Expressions();
  TRoutineFinder Finder(Manager.Globals());
  std::vector<const TExpression*> Batch;
  const TAbsSubprog* BatchRoutine = nullptr;
  const int32_t Count = List.Count();
  for (int32_t I = 1; I <= Count; ++I) {
    const TBaseExpression* E = I < Count ? List[I] : nullptr;
    const TAbsSubprog* Routine = nullptr;
    if (E != nullptr) {
      if (!IsCompositeExpression(E) || !E->HasFlag(efInReportedModule)) continue;
      Routine = Finder.At(E->Loc);
      if (Routine == nullptr) continue;
    }
    if (Routine != BatchRoutine) {
      if (!Batch.empty()) Judge(Batch);
      Batch.clear();
      BatchRoutine = Routine;
    }
    if (E != nullptr) Batch.push_back(static_cast<const TExpression*>(E));
  }
}

}  // namespace kiv
