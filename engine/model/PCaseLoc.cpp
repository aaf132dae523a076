/*
 * Collects reported locations grouped by case id, in order of first report, and hands the groups
 * out by index.
 */
#include "model/PCaseLoc.h"

#include <stdexcept>

namespace kiv {

void TBadCaseElements::Add(const std::string& Text, const TLoc& Loc, TBadCaseId Id) {
  for (const auto& element : FList) {
    if (element->Id == Id) {
      element->Locations.push_back(TBadCaseLocation{Loc, Text});
      return;
    }
  }
  auto element = std::make_unique<TBadCaseElement>();
  element->Id = Id;
  element->Locations.push_back(TBadCaseLocation{Loc, Text});
  FList.push_back(std::move(element));
}

TBadCaseElement& TBadCaseElements::GetElement(int32_t Index) const {
  // Rejects negatives before the cast below, which would turn -1 into a huge index.
  if (Index < 0 || Index >= Count()) throw std::out_of_range("Argument out of range");
  return *FList[static_cast<size_t>(Index)];
}

}  // namespace kiv
