#pragma once
// Names written in a letter case other than their declaration's: per
// element, the places where the name was written, each with the spelling the
// element was declared with. Feeds the check for names spelled with
// different letter case.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/Locations.h"

namespace kiv {

// The caller's identification of an element. The parser passes the element
// itself, so the id is as wide as a pointer.
using TBadCaseId = intptr_t;

inline TBadCaseId BadCaseIdOf(const void* Element) { return reinterpret_cast<TBadCaseId>(Element); }

struct TBadCaseLocation {
  TLoc Loc;
  std::string Text;
};

struct TBadCaseElement {
  TBadCaseId Id = 0;
  std::vector<TBadCaseLocation> Locations;
};

// The element objects in the order their first spelling was recorded.
using TBadCaseElementList = std::vector<std::unique_ptr<TBadCaseElement>>;

class TBadCaseElements {
 public:
  // Appends (Loc, Text) to the element object with this Id, creating the
  // object at the end of the list on first use.
  void Add(const std::string& Text, const TLoc& Loc, TBadCaseId Id);
  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  // Both raise std::out_of_range for an index outside 0 .. Count-1.
  TBadCaseElement& GetElement(int32_t Index) const;
  // Kept without a product caller: its tests check the class's behaviour through it.
  TBadCaseId GetElementId(int32_t Index) const { return GetElement(Index).Id; }
  const TBadCaseElementList& GetList() const { return FList; }
  // The list to change in place; the index by id is made again on the next Add.
  TBadCaseElementList& GetList() {
    FIndex.clear();
    return FList;
  }
  // Replaces the inner list; the object owns the new list and its elements.
  // Kept without a product caller: its tests check the class's behaviour through it.
  void SetList(TBadCaseElementList List) {
    FList = std::move(List);
    FIndex.clear();
  }

 private:
  TBadCaseElementList FList;
  // The first element object of each id in FList; empty when it must be made again.
  std::unordered_map<TBadCaseId, TBadCaseElement*> FIndex;
};

using IBadCaseElements = std::shared_ptr<TBadCaseElements>;

}  // namespace kiv
