/*
 * Builds element checks from the catalogue and puts the usage analysis behind a single call.
 * UsageAnalysisOf yields nil here, so AnalyzeUsage answers 0 and leaves Lists as it was, which
 * IsUsageDecided takes as undecided.
 */
#pragma once
// Stand-ins for the shared check conditions until they land.
#include <stdexcept>
#include <string>
#include <string_view>

#include "analysis/PReportUtils.h"
#include "analysis/checks/PCheckRegistry.h"
#include "flow/PCodeStructures.h"
#include "flow/PUsageInSub.h"
#include "model/PCodElem.h"

namespace kiv {

inline TCheck ElementCheck(std::string_view Code, bool (*Gate)(const TAbsElement&, const TCheckContext&),
                           bool (*Predicate)(const TAbsElement&, TCheckContext&)) {
  const TCheckInfo* Info = FindCheckByCode(Code);
  // Stops before Info is dereferenced, so an unknown code fails while its check is being built.
  if (Info == nullptr) throw std::logic_error("no check " + std::string(Code) + " in the catalogue");
  TCheck Check;
  Check.Id = TCheckIdent::Of(Info->Code, Info->HelpContext);
  Check.Title = Info->Title;
  Check.Gate = Gate;
  Check.Predicate = Predicate;
  return Check;
}
inline IUsageAnalysis* UsageAnalysisOf(TCheckContext&) { return nullptr; }
inline const TCodeStructures* CodeStructuresOf(const TCheckContext& Context) {
  return RunCodeStructures(Context.Globals);
}
inline uint16_t AnalyzeUsage(TCheckContext& Context, const TAbsElement& Element, TUsageListsPtr& Lists,
                             const TAbsSubprog* Subprog = nullptr) {
  IUsageAnalysis* Usage = UsageAnalysisOf(Context);
  if (Usage == nullptr || !Element.IsBaseElement()) return 0;
  // Without a routine from the caller, the element's own is analysed. The IsBaseElement test above
  // must come first, as it makes this cast valid.
  if (Subprog == nullptr) Subprog = static_cast<const TAbsBaseElement&>(Element).SubprogOwner;
  return Usage->AnalyzeUsageInSub(const_cast<TAbsElement*>(&Element), Lists, 0, const_cast<TAbsSubprog*>(Subprog));
}
inline bool IsUsageDecided(uint16_t Answer) { return Answer != 0 && Answer != kUsageTooComplex; }

}  // namespace kiv
