#pragma once
// Stand-ins for the shared check conditions until they land.
#include "analysis/checks/PCheckRegistry.h"
#include "flow/PCodeStructures.h"
#include "flow/PUsageInSub.h"
#include "model/PCodElem.h"

namespace kiv {

inline IUsageAnalysis* UsageAnalysisOf(TCheckContext&) { return nullptr; }
inline const TCodeStructures* CodeStructuresOf(const TCheckContext& Context) {
  return RunCodeStructures(Context.Globals);
}
inline uint16_t AnalyzeUsage(TCheckContext& Context, TAbsElement* Element, TUsageListsPtr& Lists,
                             TAbsSubprog* Subprog = nullptr) {
  IUsageAnalysis* Usage = UsageAnalysisOf(Context);
  if (Usage == nullptr || !Element->IsBaseElement()) return 0;
  if (Subprog == nullptr) Subprog = static_cast<TAbsBaseElement*>(Element)->SubprogOwner;
  return Usage->AnalyzeUsageInSub(Element, Lists, 0, Subprog);
}
inline bool IsUsageDecided(uint16_t Answer) { return Answer != 0 && Answer != kUsageTooComplex; }

}  // namespace kiv
