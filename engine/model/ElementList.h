#pragma once
// TIdList: a plain list of elements in insertion order, used for the run's
// twenty symbol lists and for the selections of many passes. It never owns
// its elements (the pools do).
#include <cstdint>
#include <string_view>
#include <vector>

namespace kiv {

class TAbsElement;
class TStringTable;

class TIdList {
 public:
  // Names is the run's name table, used by FindByName; nil leaves FindByName
  // without a table (it then finds nothing).
  explicit TIdList(const TStringTable* Names = nullptr) : FNames(Names) { Items.reserve(64); }

  std::vector<TAbsElement*> Items;

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  TAbsElement* operator[](int32_t Index) const { return Items[static_cast<size_t>(Index)]; }
  // Appends, also when the element is already present.
  void Add(TAbsElement* Element) { Items.push_back(Element); }
  // Appends unless the element is already present.
  void AddUnique(TAbsElement* Element);
  // Removes nil entries, keeping the order.
  void Pack();
  // How many times Pack ran: an index of positions in the list that saw
  // another number starts again.
  uint32_t PackCount() const { return FPacks; }
  // First entry (from the start) whose NameId is the atom of Name in the
  // name table (letter case ignored); nil when the text was never interned
  // (nothing is interned) or no entry has it.
  TAbsElement* FindByName(std::string_view Name) const;

 private:
  const TStringTable* FNames;
  uint32_t FPacks = 0;
};

}  // namespace kiv
