/*
 * Answers the shared questions that gates and predicates ask before a finding is made. The
 * conditions weigh the kind of run against the element's scope and its references of unknown
 * passing, while the usage and code-structure functions fetch their services through the context.
 * Nothing is stored here between calls.
 */
#include "analysis/checks/CheckConditions.h"

#include <stdexcept>
#include <string>

#include "flow/CodeStructures.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/UsagePredicates.h"
#include "source/SourceModules.h"

namespace kiv {

// Only the two function pointers are replaced; whatever else the table entry holds is kept.
TCheck ElementCheck(std::string_view Code, bool (*Gate)(const TAbsElement&, const TCheckContext&),
                    bool (*Predicate)(const TAbsElement&, TCheckContext&)) {
  TCheck Check = TableCheck(Code);
  Check.Gate = Gate;
  Check.Predicate = Predicate;
  return Check;
}

// An element that is no base element answers false, so HasKnownArguments accepts it, while
// MeetsUsageCondition rejects it outside a whole-project run.
bool HasUnknownArgumentRef(const TAbsElement& Element) {
  const TAbsBaseElement* Base = AsBase(&Element);
  return Base != nullptr && Base->HasUnkParamRef();
}

bool HasKnownArguments(const TAbsElement& Element, const TCheckContext& Context) {
  return Context.WholeProject() || !HasUnknownArgumentRef(Element);
}

bool MeetsUsageCondition(const TAbsElement& Element, const TCheckContext& Context) {
  if (Context.WholeProject()) return true;
  const TAbsBaseElement* Base = AsBase(&Element);
  return Base != nullptr && !Base->IsInterfacedScope() && !Base->HasUnkParamRef();
}

bool MeetsInterfaceCondition(const TAbsElement& Element, const TCheckContext& Context) {
  if (Context.WholeProject()) return true;
  const TAbsBaseElement* Base = AsBase(&Element);
  return Base != nullptr && !Base->IsInterfacedScope();
}

// Here a whole-project run does not excuse an unknown argument, as it does in MeetsUsageCondition:
// an element with such a reference passes there and fails here.
bool MeetsWholeProjectCondition(const TAbsElement& Element, const TCheckContext& Context) {
  return Context.WholeProject() && !HasUnknownArgumentRef(Element);
}

bool IsReportableLoc(const TCheckContext& Context, const TLoc& Loc) {
  return !IsReportSuppressedAt(SourceModulesOf(Context.Globals), Loc, 0, 0);
}

uint16_t AnalyzeUsage(TCheckContext& Context, const TAbsElement& Element, TUsageListsPtr& Lists,
                      const TAbsSubprog* Subprog) {
  // Clearing first means that an early return of 0 leaves no lists from a previous element behind.
  Lists.reset();
  if (Subprog == nullptr) {
    const TAbsBaseElement* Base = AsBase(&Element);
    if (Base == nullptr) return 0;
    Subprog = Base->SubprogOwner;
  }
  if (Subprog == nullptr) return 0;
  IUsageAnalysis* Usage = UsageAnalysisOf(Context);
  if (Usage == nullptr) return 0;
  // The service takes non-const pointers, hence the casts; callers still rely on the model staying
  // unchanged.
  return Usage->AnalyzeUsageInSub(const_cast<TAbsElement*>(&Element), Lists, umDefault,
                                  const_cast<TAbsSubprog*>(Subprog));
}

IUsageAnalysis* UsageAnalysisOf(TCheckContext& Context) { return Context.UsageAnalysis(); }

const TCodeStructures* CodeStructuresOf(const TCheckContext& Context) { return RunCodeStructures(Context.Globals); }

bool IsEventHandlerRoutine(const TAbsElement& Subprog) { return IsEventHandler(&Subprog); }

bool IsGenericInstanceCopy(const TAbsElement& Element) {
  TChainGuard Guard;
  // Climbs through the owning routines, testing each one and its Owner. A local of a nested
  // routine is thus recognised when the outer method belongs to an instance type.
  for (const TAbsBaseElement* E = AsBase(&Element); E != nullptr && Guard.Next(E); E = E->SubprogOwner)
    if (E->IsGenericInstance() || (E->Owner != nullptr && E->Owner->IsGenericInstance()) ||
        E->GenericMember() != nullptr)
      return true;
  return false;
}

}  // namespace kiv
