/*
 * Checks a growable list of source locations and a grouping of identifier spellings by element id.
 * The location list is first tried on small fixed inputs for growth, removal, packing and sorting
 * by module name. A randomized run then applies the same edits to the list and to a plain vector,
 * and compares contents and search answers after each step. The last tests add spellings under
 * numeric ids and check which group collects them, also after the group list was edited or
 * replaced from outside.
 */
#include "model/LocationList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/CaseMismatches.h"

namespace kiv {
namespace {

std::vector<TLoc> Items(const TLocList& List) { return std::vector<TLoc>(List.begin(), List.end()); }

TEST(LocList, GrowthDeletionAndVacatedSlots) {
  TLocList list(2, 3);
  EXPECT_FALSE(list.HasItems());
  list.DeleteLast();  // empty: nothing
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Add(TLoc{0, 1}), 0);
  list.DeleteLast();
  EXPECT_EQ(list.Count(), 0);
  // Index 0 is past the count here but still readable: removal resets the slot it vacates to
  // NoLoc, so no old location lingers there.
  EXPECT_EQ(list[0], NoLoc);

  for (int i = 0; i < 3; ++i) list.Add(TLoc{0, i});
  // The list starts with room for 2 and grows by 3, so the third addition takes it to 5.
  EXPECT_EQ(list.Capacity(), 5);
  list.Delete(0);
  EXPECT_EQ(Items(list), (std::vector<TLoc>{{0, 1}, {0, 2}}));
  EXPECT_EQ(list[2], NoLoc);
  list.Exchange(0, 1);
  EXPECT_EQ(Items(list), (std::vector<TLoc>{{0, 2}, {0, 1}}));
  // The enumerator walks the entries in use, not the vacated slots.
  std::vector<TLoc> walked;
  for (TLocListEnumerator e = list.GetEnumerator(); e.MoveNext();) walked.push_back(e.GetCurrent());
  EXPECT_EQ(walked, Items(list));
  list.Clear();
  EXPECT_FALSE(list.GetEnumerator().MoveNext());
  // Clear also gives back the grown storage and returns to the initial capacity.
  EXPECT_EQ(list.Capacity(), 2);
}

TEST(LocList, SearchAndPack) {
  TLocList list(4, 4);
  for (TLoc l : {TLoc{1, 5}, TLoc{-1, -1}, TLoc{1, 5}, TLoc{-1, 3}}) list.Add(l);
  EXPECT_EQ(list.IndexOf(TLoc{1, 5}), 0);
  EXPECT_TRUE(list.Contains(TLoc{1, 5}));
  EXPECT_EQ(list.IndexOf(TLoc{1, 6}), -1);
  // Pack drops each entry whose module is -1, whatever its position, so {-1, 3} goes as well as
  // {-1, -1}. Duplicates stay and the order is kept. A second Pack finds nothing more to remove.
  list.Pack();
  EXPECT_EQ(Items(list), (std::vector<TLoc>{{1, 5}, {1, 5}}));
  list.Pack();
  EXPECT_EQ(list.Count(), 2);

  TLocList undefinedOnly(2, 2);
  undefinedOnly.Add(NoLoc);
  undefinedOnly.Add(TLoc{-1, 4});
  undefinedOnly.Pack();
  EXPECT_FALSE(undefinedOnly.HasItems());
}

TEST(LocList, SortsByModuleNameIgnoringCase) {
  const std::map<TModIndex, std::string> names = {{0, "beta"}, {1, "System"}, {2, "Alpha"}, {3, "BETA"}};
  const TLocComparer cmp([&](const TLoc& l) { return names.at(l.ModIdx); });
  TLocList list(8, 8);
  for (TLoc l : {TLoc{0, 9}, TLoc{1, 0}, TLoc{3, 2}, TLoc{2, 7}, TLoc{0, 1}}) list.Add(l);
  list.Sort(cmp);
  // Sorting trims the storage from 8 slots to the 5 in use.
  EXPECT_EQ(list.Capacity(), 5);
  // "beta" and "BETA" tie when case is ignored, so modules 0 and 3 interleave by position: 1, 2,
  // 9. "Alpha" comes first although its module index is 2.
  EXPECT_EQ(Items(list), (std::vector<TLoc>{{2, 7}, {0, 1}, {3, 2}, {0, 9}, {1, 0}}));
}

// The searches answer as a scan of the whole list would, whatever edits
// left the list partly out of location order.
TEST(LocList, SearchesMatchAFullScanAfterEdits) {
  // Module 0 is named "c", 1 "b", 2 "a" and -1 "d", so sorting by name does not give module index
  // order. No two modules share a name, so entries that compare equal are identical and the
  // unstable std::sort below cannot differ from the list's own result.
  const TLocComparer byName([](const TLoc& l) { return std::string(1, static_cast<char>('c' - l.ModIdx)); });
  std::mt19937 rng(4242);
  for (int round = 0; round < 200; ++round) {
    TLocList list(2, 3);
    std::vector<TLoc> mirror;
    int32_t pos = 0;
    for (int step = 0; step < 60; ++step) {
      // Mostly additions in reading order, now and then an edit out of order.
      pos += static_cast<int32_t>(rng() % 3) - (rng() % 12 == 0 ? 5 : 0);
      // One draw in ten takes a module from -1 to 2. The cast comes before the subtraction so that
      // a draw of 0 gives -1 and does not wrap as an unsigned value.
      const TLoc l{rng() % 10 == 0 ? static_cast<TModIndex>(rng() % 4) - 1 : 0, pos};
      const int32_t at = mirror.empty() ? 0 : static_cast<int32_t>(rng() % mirror.size());
      // An empty mirror forces the value 9, which lands in the default branch and adds. The other
      // cases need at least one entry, because they index or pop the mirror.
      switch (mirror.empty() ? 9 : rng() % 20) {
        case 0: list.Delete(at); mirror.erase(mirror.begin() + at); break;
        case 1: list.DeleteLast(); mirror.pop_back(); break;
        case 2: list.SetItem(at, l); mirror[static_cast<size_t>(at)] = l; break;
        case 3: {
          const int32_t other = static_cast<int32_t>(rng() % mirror.size());
          list.Exchange(at, other);
          std::swap(mirror[static_cast<size_t>(at)], mirror[static_cast<size_t>(other)]);
          break;
        }
        case 4: list.Pack(); std::erase_if(mirror, [](const TLoc& m) { return m.ModIdx == kNoModule; }); break;
        case 5: list.Sort(byName); std::sort(mirror.begin(), mirror.end(), [&](const TLoc& a, const TLoc& b) {
            return byName.Compare(a, b) < 0;
          });
          break;
        default: list.Add(l); mirror.push_back(l); break;
      }
      ASSERT_EQ(Items(list), mirror);
      for (int q = 0; q < 6; ++q) {
        // Keys span modules -1 to 2 and positions -5 to 44, so both hits and misses occur,
        // undefined locations included.
        const TLoc key{static_cast<TModIndex>(rng() % 4) - 1, static_cast<int32_t>(rng() % 50) - 5};
        const auto found = std::find(mirror.begin(), mirror.end(), key);
        // With duplicates in the list, the answer has to be the first one in list order.
        ASSERT_EQ(list.IndexOf(key), found == mirror.end() ? -1 : static_cast<int32_t>(found - mirror.begin()));
        ASSERT_EQ(list.Contains(key), found != mirror.end());
      }
    }
  }
}

TEST(BadCaseElements, GroupsSpellingsByElement) {
  TBadCaseElements list;
  list.Add("Foo", TLoc{0, 1}, 7);
  list.Add("Bar", TLoc{0, 2}, 9);
  list.Add("Foo", TLoc{2, 3}, 7);
  // The id given as the third argument decides the grouping: both additions with id 7 share
  // element 0, and id 9 opens element 1.
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetElementId(0), 7);
  EXPECT_EQ(list.GetElement(0).Locations.size(), 2u);
  EXPECT_EQ(list.GetElement(0).Locations[1].Loc, (TLoc{2, 3}));
  EXPECT_EQ(list.GetElementId(1), 9);
  EXPECT_THROW(list.GetElementId(2), std::out_of_range);
  EXPECT_THROW(list.GetElement(-1), std::out_of_range);
}

TEST(BadCaseElements, AddFindsItsElementAfterTheListWasChanged) {
  TBadCaseElements list;
  list.Add("a", TLoc{0, 1}, 1);
  list.Add("b", TLoc{0, 2}, 2);
  list.Add("c", TLoc{0, 3}, 3);
  // A filter takes element 1 out in place; a later spelling of it starts a
  // new element at the end, and the others still collect theirs.
  list.GetList().erase(list.GetList().begin());
  list.Add("a", TLoc{0, 4}, 1);
  list.Add("c", TLoc{0, 5}, 3);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetElementId(0), 2);
  EXPECT_EQ(list.GetElementId(1), 3);
  // Ids 2 and 3 moved down by one after the erase. The second "c" must still reach id 3 at its new
  // index 1, so a remembered index from before the erase would be wrong.
  EXPECT_EQ(list.GetElement(1).Locations.size(), 2u);
  EXPECT_EQ(list.GetElementId(2), 1);
  EXPECT_EQ(list.GetElement(2).Locations.size(), 1u);
  // A list put in whole: its first element of an id takes that id's spellings.
  TBadCaseElementList replaced;
  for (TBadCaseId id : {5, 5}) {
    replaced.push_back(std::make_unique<TBadCaseElement>());
    replaced.back()->Id = id;
  }
  // The elements are held by unique_ptr, so the list takes them over and the local vector gives up
  // ownership.
  list.SetList(std::move(replaced));
  list.Add("e", TLoc{0, 6}, 5);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetElement(0).Locations.size(), 1u);
  // Both elements carry id 5; the new spelling went to the first, so the second stays without
  // locations.
  EXPECT_TRUE(list.GetElement(1).Locations.empty());
}

TEST(BadCaseElements, IdKeepsTheWholeElementAddress) {
  // Two elements whose addresses differ only above bit 31 stay apart.
  const TBadCaseId a = static_cast<TBadCaseId>(0x100000010LL), b = static_cast<TBadCaseId>(0x200000010LL);
  static_assert(sizeof(TBadCaseId) == sizeof(void*));
  TBadCaseElements list;
  list.Add("x", TLoc{0, 1}, a);
  list.Add("x", TLoc{0, 2}, b);
  // With 32-bit pointers both values are cut to 0x10, so the two additions fall into one element.
  EXPECT_EQ(list.Count(), sizeof(void*) == 8 ? 2 : 1);
}

}  // namespace
}  // namespace kiv
