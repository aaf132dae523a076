/*
 * Groups spellings by element id, with a hash index beside the ordered list to find a known id
 * without a scan.
 */
#include "model/CaseMismatches.h"

#include <stdexcept>

namespace kiv {

void TBadCaseElements::Add(const std::string& Text, const TLoc& Loc, TBadCaseId Id) {
  // Refilled here after GetList or SetList cleared it; for a duplicate id, emplace keeps the first
  // element.
  if (FIndex.empty())
    for (const auto& element : FList) FIndex.emplace(element->Id, element.get());
  const auto [it, added] = FIndex.emplace(Id, nullptr);
  if (added) {
    auto element = std::make_unique<TBadCaseElement>();
    element->Id = Id;
    it->second = element.get();
    FList.push_back(std::move(element));
  }
  it->second->Locations.push_back(TBadCaseLocation{Loc, Text});
}

TBadCaseElement& TBadCaseElements::GetElement(int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw std::out_of_range("Argument out of range");
  return *FList[static_cast<size_t>(Index)];
}

}  // namespace kiv
