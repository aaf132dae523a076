/*
 * Stores locations in a vector whose size is the capacity, with FCount entries in use and NoLoc in
 * the slots behind them. FInOrder counts the leading entries known to stand in location order, and
 * AnyAt searches that part by halves and scans the rest. Each change must therefore keep the count
 * true: a value too high would make lookups miss entries, while one too low only makes them
 * slower.
 */
#include "model/LocationList.h"

#include <algorithm>
#include <utility>

namespace kiv {

TLocList::TLocList(int32_t InitialSize, int32_t GrowBy)
    : FGrowBy(GrowBy), FInitialSize(std::max(InitialSize, 0)), FItems(static_cast<size_t>(FInitialSize), NoLoc) {}

int32_t TLocList::Add(const TLoc& Loc) {
  // A step below 1 would never make room.
  if (FCount == Capacity()) FItems.resize(FItems.size() + static_cast<size_t>(std::max(FGrowBy, 1)), NoLoc);
  FItems[static_cast<size_t>(FCount)] = Loc;
  // The ordered part grows only while it covers the whole list. After positions 3, 7, 5 of one
  // module it stays 2, even if 9 follows.
  if (FInOrder == FCount && FitsInOrder(FCount, FCount, Loc)) ++FInOrder;
  return FCount++;
}

namespace {
const TLoc& LocOfEntry(const TLoc& Entry) { return Entry; }
}  // namespace

bool TLocList::FitsInOrder(int32_t Index, int32_t Next, const TLoc& Loc) const {
  return LocFitsInOrder(FItems, FInOrder, Index, Next, Loc, LocOfEntry);
}

void TLocList::CountInOrder() { FInOrder = CountLocsInOrder(FItems, FCount, LocOfEntry); }

void TLocList::SetItem(int32_t Index, const TLoc& Loc) {
  // Must run before the store. With positions 2, 5, 8 all ordered, putting 9 at index 1 cuts
  // FInOrder to 1; putting 6 there leaves it at 3.
  if (Index < FInOrder && !FitsInOrder(Index, Index + 1, Loc)) FInOrder = Index;
  FItems[static_cast<size_t>(Index)] = Loc;
}

void TLocList::Clear() {
  FCount = 0;
  FInOrder = 0;
  // A list still at its first size keeps its block (the checks clear one
  // list for every element they look at); a grown one gives its room back.
  if (FItems.size() == static_cast<size_t>(FInitialSize)) {
    std::fill(FItems.begin(), FItems.end(), NoLoc);
    return;
  }
  std::vector<TLoc>(static_cast<size_t>(FInitialSize), NoLoc).swap(FItems);
}

void TLocList::Delete(int32_t Index) {
  std::move(FItems.begin() + Index + 1, FItems.begin() + FCount, FItems.begin() + Index);
  // Taking an entry out of an ordered run leaves the others ordered, so the run just gets one
  // shorter.
  if (Index < FInOrder) --FInOrder;
  --FCount;
  FItems[static_cast<size_t>(FCount)] = NoLoc;
}

void TLocList::DeleteLast() {
  if (FCount == 0) return;
  --FCount;
  FInOrder = std::min(FInOrder, FCount);
  FItems[static_cast<size_t>(FCount)] = NoLoc;
}

void TLocList::Exchange(int32_t I, int32_t J) {
  std::swap(FItems[static_cast<size_t>(I)], FItems[static_cast<size_t>(J)]);
  if (I != J && std::min(I, J) < FInOrder) FInOrder = std::min(I, J);
}

bool TLocList::Contains(const TLoc& Loc) const {
  return AnyAt(Loc, [](int32_t) { return true; });
}

int32_t TLocList::IndexOf(const TLoc& Loc) const {
  int32_t Found = -1;
  // Found = i is never negative, so the visit returns true at the first match and stops the walk.
  AnyAt(Loc, [&](int32_t i) { return (Found = i) >= 0; });
  return Found;
}

void TLocList::Pack() {
  const auto end =
      std::remove_if(FItems.begin(), FItems.begin() + FCount, [](const TLoc& l) { return l.ModIdx == kNoModule; });
  const int32_t kept = static_cast<int32_t>(end - FItems.begin());
  std::fill(end, FItems.begin() + FCount, NoLoc);
  FCount = kept;
  CountInOrder();
}

void TLocList::Sort(const TLocComparer& Comparer) {
  // Drops the unused slots first, or their NoLoc values would be sorted in among the entries.
  FItems.resize(static_cast<size_t>(FCount));
  std::sort(FItems.begin(), FItems.end(), [&](const TLoc& a, const TLoc& b) { return Comparer.Compare(a, b) < 0; });
  // The comparer goes by module name but FInOrder by module index, so a freshly sorted list may
  // still have a short ordered part.
  CountInOrder();
}

}  // namespace kiv
