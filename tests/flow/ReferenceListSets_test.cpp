// Sets of per-path reference lists, the run's cache of them, and the marks a
// worker keeps while it walks a shared set.
#include "flow/ReferenceListSets.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace kiv;

namespace {

// A list of path Tag ending as Ends says: "" falls off the end, "x" Exit,
// "h" Halt, "r" raise.
TRefList* PathList(uint16_t Tag, char Ends) {
  auto* L = new TRefList(4, Tag);
  L->SetFlag0(Ends == 'x');
  L->SetFlag1(Ends == 'h');
  L->SetFlag2(Ends == 'r');
  return L;
}

std::shared_ptr<TListOfRefLists> SetOf(const std::string& Ends) {
  auto Set = std::make_shared<TListOfRefLists>(true);
  uint16_t Tag = 0;
  for (char E : Ends) Set->Add(PathList(Tag++, E));
  return Set;
}

TEST(ListOfRefLists, AllListsFlaggedOnlyWhenNoPathFallsOffTheEnd) {
  struct TCase {
    const char* Ends;  // one letter per path, '-' for falling off the end
    bool Flagged;
  } const Cases[] = {
      {"", true}, {"h", true}, {"hh", true}, {"hr", true}, {"r", true},
      {"h-", false}, {"x", false}, {"hx", false}, {"-", false},
  };
  for (const TCase& C : Cases) EXPECT_EQ(SetOf(C.Ends)->AllListsFlagged(), C.Flagged) << C.Ends;
}

TEST(ListOfRefLists, RemovedListsLeaveNilUntilPacked) {
  auto Set = SetOf("-hr-");
  Set->Remove(1);
  Set->Remove(7);  // outside: nothing happens
  EXPECT_EQ(Set->Count(), 4);
  EXPECT_EQ(Set->Items(1), nullptr);
  Set->Pack();
  ASSERT_EQ(Set->Count(), 3);
  EXPECT_EQ(Set->Items(0)->Tag(), 0);
  EXPECT_EQ(Set->Items(1)->Tag(), 2);
  EXPECT_EQ(Set->Items(2)->Tag(), 3);
  EXPECT_EQ(Set->Items(3), nullptr);
}

TEST(ListOfRefLists, ASetThatDoesNotOwnItsListsLeavesThemAlive) {
  std::vector<std::unique_ptr<TRefList>> Lists;
  Lists.emplace_back(PathList(0, 'h'));
  Lists.emplace_back(PathList(1, '-'));
  {
    TListOfRefLists Set(false);
    for (auto& L : Lists) Set.Add(L.get());
    Set.Remove(0);
    Set.Clear();
  }
  // Still ours: the sanitizer build catches a double free here.
  EXPECT_TRUE(Lists[0]->GetFlag1());
  EXPECT_EQ(Lists[1]->Tag(), 1);
}

TEST(RefListCache, KeysAreWholeIdentities) {
  TRefListCache Cache(1);  // one bucket: every key collides
  int Element = 0, Subprog = 0;
  const TRefListKey Key(&Element, &Subprog);
  // Keys that agree in their low 32 bits or differ only in the routine.
  const TRefListKey High{}, Swapped(&Subprog, &Element);
  TRefListKey Upper = Key;
  Upper.Element ^= uint64_t{1} << 40;
  Upper.Subprog ^= uint64_t{1} << 63;
  EXPECT_EQ(Cache.Get(Key), nullptr);
  const auto A = SetOf("h"), B = SetOf("x"), C = SetOf("r");
  Cache.Put(Key, A);
  Cache.Put(Upper, B);
  Cache.Put(Swapped, C);
  EXPECT_EQ(Cache.Get(Key), A);
  EXPECT_EQ(Cache.Get(Upper), B);
  EXPECT_EQ(Cache.Get(Swapped), C);
  EXPECT_EQ(Cache.Get(High), nullptr);
  EXPECT_EQ(Cache.Count(), 3u);
  EXPECT_EQ(Cache.Get(RefListKey(reinterpret_cast<const TAbsElement*>(&Element),
                                 reinterpret_cast<const TAbsSubprog*>(&Subprog))),
            A);
}

// A cached set answers for its expressions from an index it builds once; the
// answers are the ones each list gives, and the set keeps the usage summary
// it was stored with.
TEST(RefListCache, ACachedSetFindsExpressionsAsItsListsDoAndKeepsItsSummary) {
  auto Set = std::make_shared<TListOfRefLists>(true);
  for (uint16_t Tag = 0; Tag < 3; ++Tag) {
    TRefList* L = PathList(Tag, '-');
    for (int32_t K = 0; K < 40; ++K) {
      TRef R;
      R.Loc = TLoc{0, K};
      R.SetExprIndex1(K % 7 + Tag);       // repeated: the first entry counts
      if (K % 5 == 0) R.SetExprIndex3(100 + K);
      L->Append(R);
    }
    Set->Add(L);
  }
  std::vector<int32_t> Before;
  for (int I = 0; I < 4; ++I)
    for (int32_t X = -1; X < 150; ++X) Before.push_back(Set->IndexOfExpression(I, X));
  TRefListCache Cache(4);
  Cache.Put(TRefListKey(&Cache, nullptr), Set, 0x1234);
  std::vector<int32_t> After;
  for (int I = 0; I < 4; ++I)
    for (int32_t X = -1; X < 150; ++X) {
      After.push_back(Set->IndexOfExpression(I, X));
      if (I < 3) {
        EXPECT_EQ(After.back(), Set->Items(I)->IndexOfExpression(X)) << I << " " << X;
      }
    }
  EXPECT_EQ(After, Before);
  EXPECT_EQ(Set->IndexOfExpression(1, 101), -1);
  EXPECT_EQ(Set->IndexOfExpression(1, 105), 5);
  EXPECT_EQ(Set->IndexOfExpression(3, 0), -1);  // no such list
  EXPECT_EQ(Cache.Get(TRefListKey(&Cache, nullptr))->CachedSummary(), 0x1234);
}

TEST(RefListCache, StoredSetsAreReadOnlyAndNeverLeak) {
  std::weak_ptr<TListOfRefLists> First, Second;
  {
    TRefListCache Cache(16);
    const TRefListKey Key(&Cache, nullptr);
    auto Set = SetOf("h-");
    First = Set;
    Cache.Put(Key, Set);
    EXPECT_TRUE(Set->InCache());
    EXPECT_THROW(Set->Add(PathList(9, 'h')), std::logic_error);
    EXPECT_THROW(Set->Remove(0), std::logic_error);
    EXPECT_THROW(Set->Pack(), std::logic_error);
    EXPECT_THROW(Set->Clear(), std::logic_error);
    EXPECT_EQ(Set->Count(), 2);

    // A later result replaces the set; a reader still holding it keeps it.
    const auto Held = Cache.Get(Key);
    Set.reset();
    auto Later = SetOf("r");
    Second = Later;
    Cache.Put(Key, std::move(Later));
    EXPECT_FALSE(First.expired());
    EXPECT_EQ(Held->Count(), 2);
    EXPECT_EQ(Cache.Get(Key)->Count(), 1);
    Cache.Put(Key, nullptr);  // nothing to store
    EXPECT_EQ(Cache.Get(Key)->Count(), 1);
  }
  EXPECT_TRUE(First.expired());
  EXPECT_TRUE(Second.expired());

  TRefListCache Cleared(4);
  auto Set = SetOf("h");
  First = Set;
  Cleared.Put(TRefListKey(&Cleared, &Cleared), std::move(Set));
  Cleared.Clear();
  EXPECT_EQ(Cleared.Count(), 0u);
  EXPECT_TRUE(First.expired());
}

// Workers that share a cached set each keep their own visited marks; the
// set's lists are never marked.
TEST(RefListCache, WorkersShareSetsAndKeepTheirOwnMarks) {
  TRefListCache Cache(8);
  constexpr int kKeys = 16, kWorkers = 4;
  std::vector<int> Elements(kKeys);
  std::vector<std::thread> Workers;
  std::vector<int> Counted(kWorkers, 0);
  for (int W = 0; W < kWorkers; ++W)
    Workers.emplace_back([&, W] {
      TRefListMarks Marks;
      for (int Round = 0; Round < 50; ++Round)
        for (int K = 0; K < kKeys; ++K) {
          const TRefListKey Key(&Elements[static_cast<size_t>(K)], &Cache);
          auto Set = Cache.Get(Key);
          if (Set == nullptr) {
            Cache.Put(Key, SetOf("hr-"));  // two workers may both miss: the later one wins
            Set = Cache.Get(Key);
          }
          for (int I = 0; I < Set->Count(); ++I)
            if (!Marks.IsVisited(Set->Items(I))) {
              Marks.SetVisited(Set->Items(I));
              ++Counted[static_cast<size_t>(W)];
            }
          Marks.ClearSet(*Set);
        }
      EXPECT_EQ(Marks.Count(), 0u);
    });
  for (auto& T : Workers) T.join();
  for (int W = 0; W < kWorkers; ++W) EXPECT_EQ(Counted[static_cast<size_t>(W)], 50 * kKeys * 3);
  for (int K = 0; K < kKeys; ++K) {
    auto Set = Cache.Get(TRefListKey(&Elements[static_cast<size_t>(K)], &Cache));
    ASSERT_NE(Set, nullptr);
    for (int I = 0; I < Set->Count(); ++I) EXPECT_FALSE(Set->Items(I)->IsVisited());
  }
}

TEST(RefListMarks, MarksAreTheWalkersOwn) {
  auto Set = SetOf("--");
  TRefListMarks Mine, Theirs;
  Mine.SetVisited(Set->Items(0));
  EXPECT_TRUE(Mine.IsVisited(Set->Items(0)));
  EXPECT_FALSE(Mine.IsVisited(Set->Items(1)));
  EXPECT_FALSE(Theirs.IsVisited(Set->Items(0)));
  Mine.SetVisited(Set->Items(0), false);
  EXPECT_FALSE(Mine.IsVisited(Set->Items(0)));
  Mine.SetVisited(Set->Items(1));
  Mine.Clear();
  EXPECT_EQ(Mine.Count(), 0u);
}

}  // namespace
