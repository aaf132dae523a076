/*
 * Drops a set's lists from the visited marks.
 */
#include "flow/PListOfRefLists.h"

namespace kiv {

void TRefListMarks::ClearSet(const TListOfRefLists& Lists) {
  // Erasing an unmarked list changes nothing.
  for (int I = 0; I < Lists.Count(); ++I) FVisited.erase(Lists.Items(I));
}

}  // namespace kiv
