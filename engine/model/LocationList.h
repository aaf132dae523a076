#pragma once
// A growable list of locations, grown by a fixed step chosen per use. The
// run's globals, the control-structure lists, function results (the places
// where Result is set) and the findings of the checks keep their places in
// it. Index arguments must lie in 0 .. Count-1: they are not checked.
//
// The list knows how many of its first entries stand in location order
// (module, then position), as entries added while reading do: the searches
// for a location look there by halves and scan only the rest.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/Locations.h"

namespace kiv {

class TLocList {
 public:
  TLocList(int32_t InitialSize, int32_t GrowBy);

  // Kept without a product caller: its tests check the class's behaviour through it.
  bool HasItems() const { return FCount > 0; }
  int32_t GetCount() const { return FCount; }
  int32_t Count() const { return FCount; }
  // Length of the storage.
  int32_t Capacity() const { return static_cast<int32_t>(FItems.size()); }
  void GetItem(int32_t Index, TLoc& Loc) const { Loc = FItems[static_cast<size_t>(Index)]; }
  // Kept without a product caller: its tests check the class's behaviour through it.
  void GetLoc(int32_t Index, TLoc& Loc) const { GetItem(Index, Loc); }
  const TLoc& operator[](int32_t Index) const { return FItems[static_cast<size_t>(Index)]; }
  void SetItem(int32_t Index, const TLoc& Loc);

  // Appends; returns the new entry's index.
  int32_t Add(const TLoc& Loc);
  // Count := 0; the storage is allocated again with the initial size.
  void Clear();
  // Later entries move down; the vacated last slot becomes (-1, -1).
  void Delete(int32_t Index);
  // Nothing when empty; otherwise the last slot becomes (-1, -1).
  void DeleteLast();
  void Exchange(int32_t I, int32_t J);
  bool Contains(const TLoc& Loc) const;
  // First entry equal to Loc; -1 when none.
  int32_t IndexOf(const TLoc& Loc) const;
  // Calls Visit(Index) on each entry equal to Loc, in list order, until it
  // returns true; returns whether it did.
  template <class TVisit>
  bool AnyAt(const TLoc& Loc, TVisit&& Visit) const;
  // Removes every entry whose module index is -1, keeping the order.
  void Pack();
  // Trims the storage to Count and sorts by module name, then position.
  void Sort(const TLocComparer& Comparer);

  // Walks the entries in use.
  const TLoc* begin() const { return FItems.data(); }
  const TLoc* end() const { return FItems.data() + FCount; }
  // An enumerator that starts before the first entry.
  class TLocListEnumerator GetEnumerator() const;

 private:
  // Whether Loc may stand at Index of the ordered part, between the entries
  // before and after it there (Next: the index of the entry after it).
  bool FitsInOrder(int32_t Index, int32_t Next, const TLoc& Loc) const;
  void CountInOrder();

  int32_t FCount = 0;
  int32_t FGrowBy;
  int32_t FInitialSize;
  int32_t FInOrder = 0;  // entries 0 .. FInOrder-1 stand in location order
  TLocArray FItems;      // size() is the capacity
};

template <class TVisit>
bool TLocList::AnyAt(const TLoc& Loc, TVisit&& Visit) const {
  const auto first = FItems.begin();
  for (auto i = std::lower_bound(first, first + FInOrder, Loc, LocBefore); i != first + FInOrder && *i == Loc; ++i)
    if (Visit(static_cast<int32_t>(i - first))) return true;
  for (int32_t i = FInOrder; i < FCount; ++i)
    if (FItems[static_cast<size_t>(i)] == Loc && Visit(i)) return true;
  return false;
}

// Walks a location list: starts before the first entry; MoveNext advances
// while entries remain; GetCurrent gives the entry at the position.
class TLocListEnumerator {
 public:
  explicit TLocListEnumerator(const TLocList& List) : FList(&List) {}
  bool MoveNext() {
    if (FIndex >= FList->GetCount() - 1) return false;
    ++FIndex;
    return true;
  }
  const TLoc& GetCurrent() const { return (*FList)[FIndex]; }

 private:
  const TLocList* FList;
  int32_t FIndex = -1;
};

inline TLocListEnumerator TLocList::GetEnumerator() const { return TLocListEnumerator(*this); }

// A location list shared by several holders.
using ILocList = std::shared_ptr<TLocList>;

inline ILocList MakeLocList(int32_t InitialSize, int32_t GrowBy) {
  return std::make_shared<TLocList>(InitialSize, GrowBy);
}

}  // namespace kiv
