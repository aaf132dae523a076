/*
 * Checks the list of references kept for a program element: storage, ordering, searches,
 * numbering, comparison and the recording of new references. Small fixed lists pin down single
 * rules, and a randomized run mirrors mixed edits in a plain vector to compare each answer with a
 * full scan. Appending keeps the order of arrival, so the binary search by location needs Sort
 * first or a list built in order. The last tests record references through Add, which also takes
 * data from a parsing context and updates the run's collected elements.
 */
#include "model/ReferenceList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "model/AnalysisGlobals.h"
#include "model/RefsDoubles.h"

namespace kiv {
namespace {

TRef Ref(TModIndex Mod, int32_t Pos, uint16_t Index = 0, std::initializer_list<TRefFlag> Flags = {}) {
  TRef r;
  r.Index = Index;
  r.Loc = TLoc{Mod, Pos};
  r.Flags = MakeRefFlags(Flags);
  return r;
}

// Appends without sorting, so a test that searches by location must pass the references in order.
TRefList ListOf(std::initializer_list<TRef> Refs) {
  TRefList list(8, 0);
  for (const TRef& r : Refs) list.Append(r);
  return list;
}

std::vector<uint16_t> Indexes(const TRefList& List) {
  std::vector<uint16_t> out;
  for (int32_t i = 0; i < List.Count(); ++i) out.push_back(List[i].Index);
  return out;
}

TEST(RefList, GrowsByItsStep) {
  TRefList list(8, 3);
  EXPECT_EQ(list.Capacity(), 8);
  EXPECT_EQ(list.Tag(), 3);
  for (int i = 0; i < 8; ++i) list.Append(Ref(0, i));
  EXPECT_EQ(list.Capacity(), 8);
  list.Append(Ref(0, 8));
  // The initial capacity of 8 is also the step, so the ninth append takes it to 16. Clear returns
  // to 8.
  EXPECT_EQ(list.Capacity(), 16);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 8);
  // A step of 0 still makes room.
  TRefList zero(0, 0);
  zero.Append(Ref(0, 1));
  zero.Append(Ref(0, 2));
  EXPECT_EQ(zero.Count(), 2);
}

TEST(RefList, ComparerIsStrictWeakOrderAcrossModules) {
  const TRefComparerByLocIndex cmp;
  // Module first, then position, then number: a number never overrides the
  // module, so mixed-module triples stay transitive.
  const TRef a = Ref(1, 50, 1), b = Ref(2, 10, 0), c = Ref(2, 5, 9);
  // Module 1 comes before module 2, although position 50 and number 1 are both larger than 10 and
  // 0.
  EXPECT_EQ(cmp.Compare(a, b), -1);
  EXPECT_EQ(cmp.Compare(c, b), -1);
  EXPECT_EQ(cmp.Compare(a, c), -1);
  EXPECT_EQ(cmp.Compare(Ref(3, 4, 2), Ref(3, 4, 1)), 1);
  // Flags take no part in the order, so references that differ only in them compare equal.
  EXPECT_EQ(cmp.Compare(Ref(3, 4, 2), Ref(3, 4, 2, {TRefFlag::Read})), 0);
  // Numbers compare unsigned.
  EXPECT_EQ(cmp.Compare(Ref(3, 4, 0xFFFF), Ref(3, 4, 1)), 1);
}

TEST(RefList, SortAndBinarySearchOverManyModules) {
  std::mt19937 rng(12345);
  // 400 references are drawn from 5 modules, 30 positions and 4 numbers, so many share a location
  // and some are equal. Module -1 is among them and has to sort before 0.
  std::vector<TRef> refs;
  for (int i = 0; i < 400; ++i)
    refs.push_back(Ref(static_cast<TModIndex>(rng() % 5) - 1, static_cast<int32_t>(rng() % 30),
                       static_cast<uint16_t>(rng() % 4)));
  TRefList list(8, 0);
  for (const TRef& r : refs) list.Append(r);
  list.Sort();
  // Sorting trims the storage to the entries in use.
  EXPECT_EQ(list.Capacity(), list.Count());
  const TRefComparerByLocIndex cmp;
  for (int32_t i = 1; i < list.Count(); ++i) ASSERT_LE(cmp.Compare(list[i - 1], list[i]), 0) << i;

  for (const TRef& key : refs) {
    const int32_t i = list.IndexOfLoc(key);
    ASSERT_GE(i, 0);
    // The first entry at Key's location.
    EXPECT_EQ(list[i].Loc, key.Loc);
    // Entries at one location stand side by side after sorting. The answer must be the first of
    // them, even when the key's number belongs to a later one.
    EXPECT_TRUE(i == 0 || list[i - 1].Loc != key.Loc);
  }
  EXPECT_EQ(list.IndexOfLoc(Ref(7, 0)), -1);
  EXPECT_EQ(list.IndexOfLoc(Ref(0, 100)), -1);
  TRefList empty(8, 0);
  EXPECT_EQ(empty.IndexOfLoc(Ref(0, 0)), -1);
}

TEST(RefList, IndexOfLocNeedsMatchingNumber) {
  TRefList list = ListOf({Ref(0, 1, 0), Ref(0, 5, 0), Ref(0, 5, 1), Ref(0, 5, 2), Ref(2, 0, 0)});
  // The number must exist at the location, but the index returned is that of the first entry
  // there. Number 2 sits at index 3 and the answer is still 1; number 3 is absent, so the result
  // is -1.
  EXPECT_EQ(list.IndexOfLoc(Ref(0, 5, 2)), 1);
  EXPECT_EQ(list.IndexOfLoc(Ref(0, 5, 0)), 1);
  EXPECT_EQ(list.IndexOfLoc(Ref(0, 5, 3)), -1);
  EXPECT_EQ(list.IndexOfLoc(Ref(2, 0, 0)), 4);
}

TEST(RefList, InsertSorted) {
  TRefList list(2, 0);
  EXPECT_EQ(list.InsertSorted(Ref(1, 10)), 0);
  EXPECT_EQ(list.InsertSorted(Ref(1, 20)), 1);
  EXPECT_EQ(list.InsertSorted(Ref(1, 15)), 1);
  // Same position: after the existing ones.
  EXPECT_EQ(list.InsertSorted(Ref(1, 15, 7)), 2);
  // Another module at the end stops the scan.
  list.Append(Ref(2, 30));
  // The scan runs from the end and meets module 2 at once, so the new entry goes to index 5
  // although its position 1 is the smallest in module 1. The list is not sorted across modules
  // after this.
  EXPECT_EQ(list.InsertSorted(Ref(1, 1)), 5);
  EXPECT_EQ(list.Count(), 6);
  // Room for 2 grows by 2 each time, 2 to 4 to 6, which fits the six entries exactly.
  EXPECT_EQ(list.Capacity(), 6);
}

TEST(RefList, IndexAfterLoc) {
  const TRefList list = ListOf({Ref(0, 1), Ref(0, 5), Ref(1, 2), Ref(0, 9)});
  // The last earlier entry of module 0 is position 5 at index 1, so the answer is the next index,
  // 2, even though that entry belongs to module 1.
  EXPECT_EQ(list.IndexAfterLoc(TLoc{0, 6}), 2);
  // The only earlier entry is the last one.
  EXPECT_EQ(list.IndexAfterLoc(TLoc{0, 10}), -1);
  // An entry at the very location asked for is not earlier, so nothing precedes it.
  EXPECT_EQ(list.IndexAfterLoc(TLoc{0, 1}), -1);
  EXPECT_EQ(list.IndexAfterLoc(TLoc{1, 3}), 3);
}

// Range, write and address questions answer as a scan of the whole list
// would, in list order, whatever edits left the list partly out of location
// order, in short lists and in long ones that keep the indexes of their
// writes and of their address operands.
TEST(RefList, RangeWriteAndAddressQuestionsMatchAFullScanAfterEdits) {
  std::mt19937 rng(777);
  for (int round = 0; round < 200; ++round) {
    TRefList list(4, 0);
    std::vector<TRef> mirror;
    int32_t pos = 0;
    // Odd rounds take 200 steps so that lists grow long, while even rounds stay short.
    const int steps = round % 2 == 0 ? 60 : 200;
    for (int step = 0; step < steps; ++step) {
      // Mostly appends in reading order, now and then an edit out of order.
      const TModIndex mod = rng() % 10 == 0 ? static_cast<TModIndex>(rng() % 4) - 1 : 0;
      pos += static_cast<int32_t>(rng() % 3) - (rng() % 12 == 0 ? 5 : 0);
      // The step number serves as Index and is unique within a round, so a misplaced entry shows
      // up in the comparisons below. One reference in four is a write.
      TRef r = rng() % 4 == 0 ? Ref(mod, pos, static_cast<uint16_t>(step), {TRefFlag::Set})
                              : Ref(mod, pos, static_cast<uint16_t>(step), {TRefFlag::Read});
      // Now and then the operand of "@": whole, an element of it, or only
      // the brackets after it (which takes no address).
      const uint32_t operand = rng() % 10;
      if (operand == 0) r.Flags.Include(TRefFlag::AfterAt);
      if (operand == 1 || operand == 2) r.Flags.Include(TRefFlag::AfterAtBeforeBrackets);
      if (operand == 1) r.Flags.Include(TRefFlag::ElementFollows);
      // Now and then an argument of a routine whose parameters are not known.
      if (rng() % 8 == 0) r.Flags.Include(TRefFlag::UnkP);
      const uint32_t kind = rng() % 20;
      // The index is always that of an existing entry, or 0 for an empty list. Insert can
      // therefore not hit the end of a filled list; adding there is left to Append.
      const int32_t at = mirror.empty() ? 0 : static_cast<int32_t>(rng() % mirror.size());
      if (kind == 0) {
        list.Insert(r, at);
        mirror.insert(mirror.begin() + at, r);
      } else if (kind == 1 && !mirror.empty()) {
        list.Delete(at);
        mirror.erase(mirror.begin() + at);
      } else if (kind == 2 && !mirror.empty()) {
        list.PutRef(at, r);
        mirror[static_cast<size_t>(at)] = r;
      } else if (kind == 3) {
        list.Sort();
        // No two entries of a round share a number, so the comparer has no ties and the order is
        // fully determined.
        std::stable_sort(mirror.begin(), mirror.end(), [](const TRef& a, const TRef& b) {
          return TRefComparerByLocIndex().Compare(a, b) < 0;
        });
      } else if (kind == 5 && !mirror.empty()) {
        TRefFlags flags = mirror[static_cast<size_t>(at)].Flags;
        // Toggles the write flag without moving the entry. The kept indexes of writes must follow
        // a change made through PutRefFlags, not only insertions and removals.
        if (flags.Has(TRefFlag::Set)) flags.Exclude(TRefFlag::Set); else flags.Include(TRefFlag::Set);
        list.PutRefFlags(at, flags);
        mirror[static_cast<size_t>(at)].Flags = flags;
      } else if (kind == 8 && !mirror.empty()) {
        TRefFlags flags = mirror[static_cast<size_t>(at)].Flags;
        // The same toggle for UnkP, which HasUnknownArgumentBetween depends on.
        if (flags.Has(TRefFlag::UnkP)) flags.Exclude(TRefFlag::UnkP); else flags.Include(TRefFlag::UnkP);
        list.PutRefFlags(at, flags);
        mirror[static_cast<size_t>(at)].Flags = flags;
      } else if (kind == 7 && !mirror.empty()) {
        TRefFlags flags = mirror[static_cast<size_t>(at)].Flags;
        // Toggling AfterAt changes whether the entry may count as an address operand, which
        // HasAddressTakenBetween has to notice.
        if (flags.Has(TRefFlag::AfterAt)) flags.Exclude(TRefFlag::AfterAt); else flags.Include(TRefFlag::AfterAt);
        list.PutRefFlags(at, flags);
        mirror[static_cast<size_t>(at)].Flags = flags;
      } else if (kind == 6 && !mirror.empty()) {
        const int32_t other = static_cast<int32_t>(rng() % mirror.size());
        list.Exchange(at, other);
        std::swap(mirror[static_cast<size_t>(at)], mirror[static_cast<size_t>(other)]);
      } else if (kind == 4) {
        list.Pack();
        std::erase_if(mirror, [](const TRef& m) { return m.Loc.ModIdx == kNoModule; });
      } else {
        // Kinds 9 to 19 append, and so do the edits that need an entry when the list is empty.
        list.Append(r);
        mirror.push_back(r);
      }
      for (int q = 0; q < 6; ++q) {
        const TModIndex qmod = static_cast<TModIndex>(rng() % 3);
        const TLoc from{qmod, static_cast<int32_t>(rng() % 50) - 5};
        // The end lies between one position before the start and six after it, so a draw of 0
        // gives an empty range. One time in fifteen the module is drawn again and may differ,
        // which must also match nothing.
        const TLoc to{rng() % 15 == 0 ? static_cast<TModIndex>(rng() % 3) : qmod,
                      from.Position + static_cast<int32_t>(rng() % 8) - 1};
        std::vector<int32_t> want, got;
        for (size_t i = 0; i < mirror.size(); ++i)
          if (LocInRange(mirror[i].Loc, from, to)) want.push_back(static_cast<int32_t>(i));
        // Returning false asks for the next entry, so the whole range is visited and the overall
        // answer stays false.
        EXPECT_FALSE(list.AnyInRange(from, to, [&](int32_t i, const TRef& ref) {
          EXPECT_EQ(ref.Index, list[i].Index);
          got.push_back(i);
          return false;
        }));
        ASSERT_EQ(got, want) << "round " << round << " step " << step;
        // Stopping at the first answer gives the first one in list order.
        int32_t first = -1;
        // The callback stores the index and returns true, because an index is at least 0. The walk
        // therefore ends at its first hit, and first stays -1 if there was none.
        EXPECT_EQ(list.AnyAt(from, [&](int32_t i, const TRef&) { return (first = i) >= 0; }),
                  list.HasRefAt(from));
        int32_t scanFirst = -1;
        for (size_t i = 0; i < mirror.size() && scanFirst < 0; ++i)
          if (mirror[i].Loc == from) scanFirst = static_cast<int32_t>(i);
        ASSERT_EQ(first, scanFirst);
        // Ranges from -1 to the size of the list, so questions also start just before the first
        // entry and just past the last one.
        const int32_t start = static_cast<int32_t>(rng() % (mirror.size() + 2)) - 1;
        int32_t prevSet = -1;
        // The search runs backwards and includes the start itself, which is first pulled back to
        // the last entry when it lies beyond it.
        for (int32_t i = std::min(start, static_cast<int32_t>(mirror.size()) - 1); i >= 0 && prevSet < 0; --i)
          if (mirror[static_cast<size_t>(i)].IsSet()) prevSet = i;
        ASSERT_EQ(list.FindPrevSetIndex(start), prevSet);
        std::vector<int32_t> setsAfter, visited;
        // Unlike the backward search, this one leaves out the start.
        for (int32_t i = std::max(start + 1, 0); i < static_cast<int32_t>(mirror.size()); ++i)
          if (mirror[static_cast<size_t>(i)].IsSet()) setsAfter.push_back(i);
        list.AnySetAfter(start, [&](int32_t i, const TRef& ref) {
          EXPECT_TRUE(ref.IsSet());
          visited.push_back(i);
          return false;
        });
        ASSERT_EQ(visited, setsAfter);
        // Between two and minus thirty-seven entries before the start, that is from start - 2 to
        // start + 37. Both ends are left out of the question, so a stop at or below start + 1 must
        // give false, and one past the end is cut at the list's size.
        const int32_t stop = start + static_cast<int32_t>(rng() % 40) - 2;
        bool taken = false;
        for (int32_t i = std::max(start + 1, 0); i < std::min(stop, static_cast<int32_t>(mirror.size())); ++i)
          taken = taken || mirror[static_cast<size_t>(i)].IsAddressTaken();
        ASSERT_EQ(list.HasAddressTakenBetween(start, stop), taken) << "round " << round << " step " << step;
        bool handed = false;
        for (int32_t i = std::max(start + 1, 0); i < std::min(stop, static_cast<int32_t>(mirror.size())); ++i)
          handed = handed || mirror[static_cast<size_t>(i)].IsUnkP();
        ASSERT_EQ(list.HasUnknownArgumentBetween(start, stop), handed) << "round " << round << " step " << step;
      }
      const auto sets = std::count_if(mirror.begin(), mirror.end(), [](const TRef& m) { return m.IsSet(); });
      // The count is compared after each step, so an edit that forgot to adjust it fails right
      // where it happened.
      ASSERT_EQ(list.SetCount(), sets);
      ASSERT_EQ(list.HasSetRef(), sets > 0);
    }
    ASSERT_EQ(list.Count(), static_cast<int32_t>(mirror.size()));
  }
}

TEST(RefList, NumberNewRefs) {
  TRefList list = ListOf({Ref(0, 0, 0), Ref(0, 1, 0xFFFF), Ref(0, 2, 3), Ref(0, 3, 0xFFFF)});
  // 0xFFFF marks a reference without a number. Numbering goes on from the highest one present,
  // here 3, so the marked entries get 4 and 5 in list order and the others keep theirs.
  list.NumberNewRefs();
  EXPECT_EQ(Indexes(list), (std::vector<uint16_t>{0, 4, 3, 5}));

  TRefList fresh = ListOf({Ref(0, 0, 0xFFFF), Ref(0, 1, 0xFFFF)});
  fresh.NumberNewRefs();
  // Without any number to go on from, numbering starts at 1, not 0.
  EXPECT_EQ(Indexes(fresh), (std::vector<uint16_t>{1, 2}));
}

TEST(RefList, NumberingStopsBelowTheUnnumberedMarker) {
  TRefList list = ListOf({Ref(0, 0, 0xFFFD), Ref(0, 1, 0xFFFF), Ref(0, 2, 0xFFFF), Ref(0, 3, 0xFFFF)});
  list.NumberNewRefs();
  // After 0xFFFE the next number would be the marker itself, so the remaining entries all get
  // 0xFFFE. Numbers can therefore repeat in a very long list.
  EXPECT_EQ(Indexes(list), (std::vector<uint16_t>{0xFFFD, 0xFFFE, 0xFFFE, 0xFFFE}));
  // Running it again finds nothing left to number.
  list.NumberNewRefs();
  EXPECT_EQ(Indexes(list), (std::vector<uint16_t>{0xFFFD, 0xFFFE, 0xFFFE, 0xFFFE}));
}

TEST(RefList, InsertDeleteAndPack) {
  TRefList list = ListOf({Ref(0, 1, 0, {TRefFlag::Read}), Ref(-1, -1), Ref(0, 3, 0, {TRefFlag::Read}), Ref(0, 4)});
  // Removes position 3, the last entry with Read; the entry after it has no flags and moves down
  // to index 2.
  list.DeleteLastRead();
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list[2].Loc.Position, 4);
  // The entry of module -1 goes and positions 1 and 4 remain in order.
  list.Pack();
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0].Loc.Position, 1);
  EXPECT_EQ(list[1].Loc.Position, 4);
  list.Pack();
  EXPECT_EQ(list.Count(), 2);
  list.InsertFirst(Ref(0, 0));
  list.Insert(Ref(0, 2), 2);
  list.Delete(0);
  EXPECT_EQ(list.Count(), 3);
  // The steps give 0, 1, 4, then 0, 1, 2, 4, and after the deletion 1, 2, 4.
  EXPECT_EQ(list[1].Loc.Position, 2);
  TRefList noReads = ListOf({Ref(0, 1, 0, {TRefFlag::Set})});
  noReads.DeleteLastRead();
  // Without a read to remove, the list is left as it was.
  EXPECT_EQ(noReads.Count(), 1);
}

TEST(RefList, ScansReturnEmptyRefWhenNothingMatches) {
  const TRefList list = ListOf({Ref(0, 1, 0, {TRefFlag::Set}), Ref(0, 2, 0, {TRefFlag::Read, TRefFlag::SafeRead}),
                                Ref(0, 3, 0, {TRefFlag::Read, TRefFlag::InIfCond}), Ref(0, 4, 0, {TRefFlag::Set})});
  int32_t i;
  TRef r;
  list.FindFirstRead(i, r);
  EXPECT_EQ(i, 1);
  list.FindFirstUnsafeRead(i, r);
  // Index 1 is also a read but carries SafeRead, so this search passes over it.
  EXPECT_EQ(i, 2);
  EXPECT_EQ(r.Loc.Position, 3);
  list.FindLastRead(i, r);
  EXPECT_EQ(i, 2);
  list.FindFirstInIfCond(i, r);
  EXPECT_EQ(i, 2);
  list.FindNextInIfCond(3, i, r);
  EXPECT_EQ(i, -1);
  // A failed search resets both outputs, so r does not keep the reference found earlier.
  EXPECT_EQ(r, EmptyRef);
  list.FindPrevSet(2, i, r);
  EXPECT_EQ(i, 0);
  // The start is part of the backward search: entry 3 is itself a write.
  EXPECT_EQ(list.FindPrevSetIndex(3), 3);
  TRefList empty(8, 0);
  empty.FindFirstSet(i, r);
  EXPECT_EQ(i, -1);
  EXPECT_EQ(r, EmptyRef);
  EXPECT_EQ(empty.FindPrevSetIndex(5), -1);
}

TEST(RefList, OrderQuestions) {
  using F = TRefFlag;
  // An empty list answers false to all four questions, AllImplicit and AllReadsInLoop included. A
  // reference that is both Set and Read makes both order questions true. Entries that are not
  // reads do not disturb AllReadsInLoop, as the Implicit and Set entries of the third case show,
  // but a single read outside a loop makes it false.
  struct Case {
    std::vector<TRefFlags> Flags;
    bool ReadBeforeSet, SetBeforeRead, AllReadsInLoop, AllImplicit;
  } cases[] = {
      {{}, false, false, false, false},
      {{MakeRefFlags({F::Implicit}), MakeRefFlags({F::Implicit, F::Handled})}, false, false, false, true},
      {{MakeRefFlags({F::Implicit}), MakeRefFlags({F::Read, F::InLoop}), MakeRefFlags({F::Set})}, true, false, true,
       false},
      {{MakeRefFlags({F::Set, F::Read}), MakeRefFlags({F::Read})}, true, true, false, false},
      {{MakeRefFlags({F::Set}), MakeRefFlags({F::Read, F::InLoop}), MakeRefFlags({F::Read})}, false, true, false,
       false},
  };
  for (const Case& c : cases) {
    TRefList list(8, 0);
    int pos = 0;
    for (const TRefFlags& f : c.Flags) {
      TRef r = Ref(0, pos++);
      r.Flags = f;
      list.Append(r);
    }
    EXPECT_EQ(list.IsReadBeforeSet(), c.ReadBeforeSet);
    EXPECT_EQ(list.IsSetBeforeRead(), c.SetBeforeRead);
    EXPECT_EQ(list.AllReadsInLoop(), c.AllReadsInLoop);
    EXPECT_EQ(list.AllImplicit(), c.AllImplicit);
  }
}

TEST(RefList, FindSetWithTag4) {
  // This address belongs to no object and serves only as a value to compare; it must not be
  // dereferenced.
  TAbsElement* const tag = reinterpret_cast<TAbsElement*>(0x1000);
  TRef a = Ref(0, 1, 0, {TRefFlag::Set});
  a.SetTag4(tag);
  TRef b = Ref(0, 2, 0, {TRefFlag::Read});
  b.SetTag4(tag);
  TRef c = Ref(0, 3, 0, {TRefFlag::Set});
  c.SetTag4(tag);
  const TRefList list = ListOf({a, b, c, Ref(0, 4, 0, {TRefFlag::Set})});
  // The first argument is an exclusive upper index and the second allows several matches. Writes
  // with the tag stand at 0 and 2, so the last one is returned; entry 1 is a read and entry 3 has
  // no tag.
  EXPECT_EQ(list.FindSetWithTag4(4, true), 2);
  EXPECT_EQ(list.FindSetWithTag4(4, false), -1);  // two qualify
  // Below index 2 only entry 0 qualifies, so the answer is unique even in strict mode.
  EXPECT_EQ(list.FindSetWithTag4(2, false), 0);
  EXPECT_EQ(list.FindSetWithTag4(0, true), -1);
}

TEST(RefList, ComparisonsOfLists) {
  TRef a = Ref(0, 1, 0, {TRefFlag::Read, TRefFlag::InLoop});
  TRef b = Ref(0, 1, 5, {TRefFlag::Read, TRefFlag::InExcept});
  b.SetExprIndex1(4);
  b.SetTag1(reinterpret_cast<TAbsElement*>(0x10));
  TRefList x = ListOf({a}), y = ListOf({b});
  // The two references differ in number, tag, expression index and the InLoop and InExcept flags,
  // yet count as the same here. SameAs compares these too.
  EXPECT_TRUE(x.SameLocationsAs(y));
  EXPECT_FALSE(x.SameAs(y));
  // Location and entry count stay the same; replacing Read by SafeRead alone makes the lists
  // differ.
  y.PutRefFlags(0, MakeRefFlags({TRefFlag::SafeRead}));
  EXPECT_FALSE(x.SameLocationsAs(y));
  TRefList z(4, 9);
  z.Assign(x);
  EXPECT_TRUE(z.SameAs(x));
  // The tag 9 given at construction does not survive Assign.
  EXPECT_EQ(z.Tag(), 0);
  z.SetFlag1(true);
  // The list's own flag takes part in SameAs, although the references are still equal.
  EXPECT_FALSE(z.SameAs(x));
  EXPECT_TRUE(z.GetFlag1());
  z.SetVisited(true);
  EXPECT_TRUE(z.IsVisited());
  z.SetFlag1(false);
  EXPECT_FALSE(z.GetFlag1());
  EXPECT_TRUE(x.ContainsRef(a));
  EXPECT_FALSE(x.ContainsRef(b));
  EXPECT_TRUE(x.HasRefAt(TLoc{0, 1}));
  EXPECT_FALSE(x.HasRefOutsideModule(0));
  EXPECT_TRUE(x.HasRefOutsideModule(2));
}

TEST(RefList, IndexOfExpression) {
  TRef a = Ref(0, 1), b = Ref(0, 2);
  a.SetExprIndex2(7);
  b.SetExprIndex3(9);
  const TRefList list = ListOf({a, b});
  // An expression is found through the second index of one reference and the third index of the
  // other, not just the first.
  EXPECT_EQ(list.IndexOfExpression(7), 0);
  EXPECT_EQ(list.IndexOfExpression(9), 1);
  EXPECT_EQ(list.IndexOfExpression(5), -1);
}

// --- Recorded references of elements --------------------------------------------------

using kivtest::TFakeContext;
using kivtest::TRefsRun;

TEST(RefListAdd, LocationStatementMarksAndNumber) {
  TRefsRun R;
  TPascalVariable* v = R.Var("V");
  TRefList list(8, 0);
  TFakeContext ctx;
  ctx.LastSymbolLoc = TLoc{0, 5};
  ctx.StatSeqNo = 9;

  // The stored position is the smaller of the given one and the last symbol's: 7 becomes 5, while
  // 3 stays. When the location is pulled back, the symbol's module comes with it, so {2, 7} is
  // stored as {0, 5}. With both statement kinds open, Initialization alone is marked.
  struct Case {
    TLoc Given;
    std::vector<uint8_t> Statements;
    TLoc Stored;
    bool Initialization, Finalization;
  } cases[] = {
      {{0, 7}, {}, {0, 5}, false, false},  // after the last symbol: pulled back to it
      {{2, 7}, {}, {0, 5}, false, false},  // only positions are compared
      {{0, 3}, {}, {0, 3}, false, false},
      {{0, 5}, {skInitialization}, {0, 5}, true, false},
      {{0, 5}, {skFinalization}, {0, 5}, false, true},
      {{0, 5}, {skFinalization, skInitialization}, {0, 5}, true, false},
  };
  for (const Case& c : cases) {
    ctx.StatementKinds = c.Statements;
    list.Add(v, &ctx, c.Given, MakeRefFlags({TRefFlag::Read}), 4, nullptr, nullptr, nullptr, nullptr);
    const TRef& r = list[list.Count() - 1];
    EXPECT_EQ(r.Loc, c.Stored);
    EXPECT_EQ(r.Has(TRefFlag::Initialization), c.Initialization);
    EXPECT_EQ(r.Has(TRefFlag::Finalization), c.Finalization);
    EXPECT_EQ(r.Index, 0);
    EXPECT_EQ(r.StatSeqNo, 9);
    EXPECT_EQ(r.ExprIndex1(), 4);
  }
  // Without a context, or with one that has read no symbol yet, the given location stays.
  list.Add(v, nullptr, TLoc{0, 70}, TRefFlags{}, 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(list[list.Count() - 1].Loc, (TLoc{0, 70}));
  // The statement number comes from the context, so without one it is 0.
  EXPECT_EQ(list[list.Count() - 1].StatSeqNo, 0);
  TFakeContext fresh;
  fresh.LastSymbolLoc = NoLoc;
  list.Add(v, &fresh, TLoc{0, 71}, TRefFlags{}, 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(list[list.Count() - 1].Loc, (TLoc{0, 71}));
}

TEST(RefListAdd, CollectsReferencedElementsAndMarksFunctionsInConditions) {
  TRefsRun R;
  TPascalFunction* f = R.Function("F");
  TPascalVariable* v = R.Var("V");
  const size_t before = R.G.Collected.ReferencedElements.size();
  TRefList list(8, 0);
  list.Add(f, nullptr, TLoc{0, 1}, MakeRefFlags({TRefFlag::Read}), 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(f->HasFlag(efCalledAsFunc));
  for (TRefFlag cond : {TRefFlag::InIfCond, TRefFlag::RepeatCond, TRefFlag::WhileCond}) {
    // Cleared before each condition flag, so that each one has to set the mark by itself.
    f->SetCalledAsFunc(false);
    list.Add(f, nullptr, TLoc{0, 1}, MakeRefFlags({TRefFlag::Read, cond}), 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(f->HasFlag(efCalledAsFunc));
  }
  list.Add(v, nullptr, TLoc{0, 1}, MakeRefFlags({TRefFlag::InIfCond}), 0, nullptr, nullptr, nullptr, nullptr);
  // The condition flag marks functions only; a variable in the same place stays unmarked.
  EXPECT_FALSE(v->HasFlag(efCalledAsFunc));
  // One plain read, three conditions and one variable make five. The function is counted at each
  // addition, so repeats are not filtered out.
  EXPECT_EQ(R.G.Collected.ReferencedElements.size(), before + 5);
  R.G.Collected.CollectReferenced = false;
  list.Add(v, nullptr, TLoc{0, 1}, TRefFlags{}, 0, nullptr, nullptr, nullptr, nullptr);
  // With collecting switched off the reference is still added to the list, but the collected
  // elements stay at the same number.
  EXPECT_EQ(R.G.Collected.ReferencedElements.size(), before + 5);
}

TEST(RefListAdd, FreeAndNilOfSysUtilsAndNilTests) {
  TRefsRun R;
  R.Lined->Names[2] = "System.SysUtils";
  TPascalProcedure* freeAndNil = R.Procedure("FreeAndNil", TLoc{2, 10});
  TPascalProcedure* assigned = R.SlotRoutine("Assigned", rsAssigned);
  TPascalVariable* v = R.Var("V");
  TRef arg;
  arg.Loc = TLoc{0, 1};
  arg.SetTag3(R.Param("Obj", freeAndNil, efUntypedConstParam));
  TRefList list(8, 0);
  list.Append(arg);
  EXPECT_TRUE(list.HasSysUtilsFreeAndNilArg());
  // Only the name of the declaring module changes, and the routine is no longer recognized. Its
  // name FreeAndNil alone is not enough.
  R.Lined->Names[2] = "MyUnit";
  EXPECT_FALSE(list.HasSysUtilsFreeAndNilArg());

  TRef test;
  test.SetTag3(R.Param("P", assigned, efValParam));
  TRef nilTest;
  nilTest.SetExprIndex1(R.Exprs->Add(1, v, nullptr));
  TRefList refs(8, 0);
  // The Assigned argument stands at index 1 and the nil comparison at index 3, with empty
  // references around them, so each pair of bounds below encloses exactly one entry.
  for (const TRef& r : {EmptyRef, test, EmptyRef, nilTest, EmptyRef}) refs.Append(r);
  EXPECT_TRUE(refs.HasAssignedOrNilTestAfter(0, 2, v));
  EXPECT_FALSE(refs.HasAssignedOrNilTestAfter(1, 3, v));  // bounds excluded
  EXPECT_TRUE(refs.HasAssignedOrNilTestAfter(2, 4, v));
  // The comparison has v as its first operand and null as its second, so this variant finds
  // nothing between the same bounds.
  EXPECT_FALSE(refs.HasAssignedOrNilTest2After(2, 4, v));
}

}  // namespace
}  // namespace kiv
