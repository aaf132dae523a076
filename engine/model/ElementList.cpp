// Plain element lists.
#include "model/ElementList.h"

#include <algorithm>

#include "foundation/StringTable.h"
#include "model/Elements.h"

namespace kiv {

void TIdList::AddUnique(TAbsElement* Element) {
  // This is a linear scan, so filling a list of n elements this way costs on the order of n
  // squared comparisons; a nil Element is also added at most once.
  if (std::find(Items.begin(), Items.end(), Element) == Items.end()) Items.push_back(Element);
}

void TIdList::Pack() {
  // Counts a call that removes nothing, too.
  ++FPacks;
  Items.erase(std::remove(Items.begin(), Items.end(), nullptr), Items.end());
}

TAbsElement* TIdList::FindByName(std::string_view Name) const {
  if (FNames == nullptr) return nullptr;
  const int32_t Atom = FNames->IndexOf(Name);
  if (Atom < 0) return nullptr;
  for (TAbsElement* E : Items)
    if (E != nullptr && E->NameId == Atom) return E;
  return nullptr;
}

}  // namespace kiv
