#include "model/FindingLocations.h"

namespace kiv {

IControlStructure* InnermostStructureAt(const TLoc& Loc, TStructureSpan ListA, TStructureSpan ListB,
                                        TStructureSpan ListC) {
  IControlStructure* best = nullptr;
  for (TStructureSpan list : {ListA, ListB, ListC}) {
    for (IControlStructure* s : list) {
      if (s == nullptr || !s->InBody(Loc)) continue;
      if (best == nullptr || s->StartLoc().Position > best->StartLoc().Position) best = s;
      break;
    }
  }
  return best;
}

bool IsLocElemListed(const TLocList& Locs, const TQbxList& Elems, const TLoc& Loc, const TAbsElement* Element) {
  return Locs.AnyAt(Loc, [&](int32_t i) { return i < Elems.GetCount() && Elems.GetItem(i) == Element; });
}

void AddIssueLocation(TLocList& Locs, TQbxList& Elems, const TLoc& Loc, bool AllowSameLoc, std::string_view Text,
                      TStringList* Texts, TAbsElement* Element) {
  if (IsLocElemListed(Locs, Elems, Loc, Element)) return;
  if (!AllowSameLoc && Locs.Contains(Loc)) return;
  Locs.Add(Loc);
  Elems.Add(Element);
  if (Texts != nullptr) Texts->Add(Text);
}

}  // namespace kiv
