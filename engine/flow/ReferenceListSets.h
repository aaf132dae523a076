#pragma once
// What a reader of reference-list sets keeps for itself. The sets
// (TListOfRefLists) and the run's cache of them (TRefListCache) are declared
// with the model's data-flow services; a set handed out by the cache is
// shared by every worker and read-only, so the marks a walk over it needs
// (which lists it has visited) belong to the walking worker, here.
#include <cstdint>
#include <unordered_set>

#include "model/FlowServices.h"

namespace kiv {

class TAbsElement;
class TAbsSubprog;

// Visited marks of one worker over any number of reference lists. A list is
// told apart by its address; the marks never touch the lists themselves.
class TRefListMarks {
 public:
  // Kept without a product caller: its tests check the class's behaviour through it.
  void SetVisited(const TRefList* List, bool Value = true) {
    if (Value)
      FVisited.insert(List);
    else
      FVisited.erase(List);
  }
  // Kept without a product caller: its tests check the class's behaviour through it.
  bool IsVisited(const TRefList* List) const { return FVisited.count(List) != 0; }
  // Unmarks every list of the set.
  // Kept without a product caller: its tests check the class's behaviour through it.
  void ClearSet(const TListOfRefLists& Lists);
  void Clear() { FVisited.clear(); }
  size_t Count() const { return FVisited.size(); }

 private:
  std::unordered_set<const TRefList*> FVisited;
};

// The cache key of the usage of Element inside Subprog.
// Kept without a product caller: its tests check the unit's behaviour through it.
inline TRefListKey RefListKey(const TAbsElement* Element, const TAbsSubprog* Subprog) {
  return TRefListKey(Element, Subprog);
}

}  // namespace kiv
