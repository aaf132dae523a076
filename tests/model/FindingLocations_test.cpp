// Finding locations listed once and the innermost structure at a location.
#include "model/FindingLocations.h"

#include <gtest/gtest.h>

#include "model/RefsDoubles.h"

using namespace kiv;
using namespace kivtest;

namespace {

// Two rules for taking a finding: with the flag false one finding per place is accepted, with true
// one per pair of place and element. The three lists are filled together, and the lookup then
// picks the structure around a location.
TEST(FindingLists, IssueLocationsAndStructures) {
  TRefsRun R;
  TPascalVariable* x = R.Var("X");
  TPascalVariable* y = R.Var("Y");
  TLocList locs(4, 4);
  TQbxList elems(4);
  TStringList texts;
  AddIssueLocation(locs, elems, TLoc{0, 1}, false, "first", &texts, x);
  AddIssueLocation(locs, elems, TLoc{0, 1}, false, "same place", &texts, y);  // place taken
  AddIssueLocation(locs, elems, TLoc{0, 1}, true, "allowed", &texts, y);
  AddIssueLocation(locs, elems, TLoc{0, 1}, true, "listed pair", &texts, y);
  AddIssueLocation(locs, elems, TLoc{0, 2}, false, "", nullptr, x);
  // Three of the five calls add an entry: X at {0, 1}, Y at {0, 1} and X at {0, 2}. The last one
  // passes no text list, so texts stays at two.
  EXPECT_EQ(locs.Count(), 3);
  EXPECT_EQ(texts.GetCount(), 2);
  EXPECT_EQ(texts.Get(1), "allowed");
  EXPECT_TRUE(IsLocElemListed(locs, elems, TLoc{0, 1}, y));
  EXPECT_FALSE(IsLocElemListed(locs, elems, TLoc{0, 2}, y));

  struct TLoop : IControlStructure {
    TLoc Start, End;
    TLoop(TLoc S, TLoc E) : Start(S), End(E) {}
    TLoc StartLoc() const override { return Start; }
    bool InBody(const TLoc& L) const override { return LocInRange(L, Start, End); }
  };
  // The latest start wins: at 15 b and c (12) beat a (10), at 22 b has ended, at 28 a alone is
  // left.
  TLoop a{{0, 10}, {0, 30}}, b{{0, 12}, {0, 20}}, c{{0, 12}, {0, 25}}, far{{0, 50}, {0, 60}};
  IControlStructure* const listA[] = {&far, &a};
  IControlStructure* const listB[] = {&b};
  IControlStructure* const listC[] = {&c};
  EXPECT_EQ(InnermostStructureAt(TLoc{0, 15}, listA, listB, listC), &b);  // b and c tie: the earlier list
  EXPECT_EQ(InnermostStructureAt(TLoc{0, 22}, listA, listB, listC), &c);
  EXPECT_EQ(InnermostStructureAt(TLoc{0, 28}, listA, listB, listC), &a);
  EXPECT_EQ(InnermostStructureAt(TLoc{0, 40}, listA, listB, listC), nullptr);
}

}  // namespace
