#include "flow/PListOfRefLists.h"

namespace kiv {

void TRefListMarks::ClearSet(const TListOfRefLists& Lists) {
  for (int I = 0; I < Lists.Count(); ++I) FVisited.erase(Lists.Items(I));
}

std::shared_ptr<TListOfRefLists> NewRefListSet() { return std::make_shared<TListOfRefLists>(true); }

}  // namespace kiv
