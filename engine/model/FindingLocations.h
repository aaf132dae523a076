#pragma once
// The locations a check gathers for its findings: a location with its
// element listed once, and the innermost control structure at a location.
#include <span>
#include <string_view>

#include "foundation/PointerList.h"
#include "foundation/StringLists.h"
#include "model/Elements.h"
#include "model/LocationList.h"

namespace kiv {

// A control structure of the flow code as the helpers see it.
class IControlStructure {
 public:
  virtual ~IControlStructure() = default;
  // Where the structure begins.
  virtual TLoc StartLoc() const = 0;
  // The location lies in the structure's body.
  virtual bool InBody(const TLoc& Loc) const = 0;
};
using TStructureSpan = std::span<IControlStructure* const>;

// In each list the first structure whose body holds Loc; of those found the
// one that starts at the greatest position (the earlier list on a tie).
// Kept without a product caller: its tests check the unit's behaviour through it.
IControlStructure* InnermostStructureAt(const TLoc& Loc, TStructureSpan ListA, TStructureSpan ListB,
                                        TStructureSpan ListC);
// Scanning from the last entry: some entry has exactly Loc and the element at
// the same index is Element.
bool IsLocElemListed(const TLocList& Locs, const TQbxList& Elems, const TLoc& Loc, const TAbsElement* Element);
// Adds (Loc, Element) and Text (to Texts when given) unless the pair is
// listed, or Loc is listed and AllowSameLoc is off.
void AddIssueLocation(TLocList& Locs, TQbxList& Elems, const TLoc& Loc, bool AllowSameLoc, std::string_view Text,
                      TStringList* Texts, TAbsElement* Element);

}  // namespace kiv
