#include "flow/ReferenceListSets.h"

namespace kiv {

// Kept without a caller in the product: unmarks a set's lists; the cache's concurrency test resets its marks with it.
void TRefListMarks::ClearSet(const TListOfRefLists& Lists) {
  for (int I = 0; I < Lists.Count(); ++I) FVisited.erase(Lists.Items(I));
}

}  // namespace kiv
