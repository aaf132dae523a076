// GUIDs declared more than once in a run.
#include "model/DuplicateGuids.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/AnalysisGlobals.h"
#include "model/RefsDoubles.h"

using namespace kiv;
using namespace kivtest;

namespace {

TEST(DuplicateGuids, LaterLiteralsOfAGuid) {
  TRefsRun R;
  TGuid g1, g2;
  g1.D1 = 1;
  g2.D1 = 2;
  for (auto [g, loc] : {std::pair{g1, TLoc{0, 1}}, {g2, TLoc{0, 2}}, {g1, TLoc{0, 3}}, {g1, TLoc{0, 4}}})
    R.G.Collected.GuidObjects.emplace_back(g, loc);
  std::vector<const TGuidObject*> dups;
  CollectDuplicateGuids(R.G, dups);
  ASSERT_EQ(dups.size(), 3u);
  EXPECT_EQ(dups[0]->Location, (TLoc{0, 1}));
  EXPECT_EQ(dups[1]->Location, (TLoc{0, 3}));
  EXPECT_EQ(dups[2]->Location, (TLoc{0, 4}));
}

}  // namespace
