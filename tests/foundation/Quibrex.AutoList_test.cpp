/*
 * Checks a pointer list that can own its items, and the plain list operations of its untyped form.
 * TTracked writes its id to a shared log when destroyed, which shows what the list deleted and in
 * which order.
 */
#include "foundation/Quibrex.AutoList.h"

#include <gtest/gtest.h>

#include <vector>

namespace kiv {
namespace {

struct TTracked {
  TTracked(std::vector<int>& ALog, int AId) : Log(ALog), Id(AId) {}
  ~TTracked() { Log.push_back(Id); }
  std::vector<int>& Log;
  int Id;
};

TEST(AutoList, OwnsOnlyTheItemsStillHeld) {
  // Declared before the list and the items, because their destructors still write to it.
  std::vector<int> Log;
  TTracked* Taken = nullptr;
  TTracked* Deleted = nullptr;
  {
    TAutoListOf<TTracked*> L(true);
    for (int I = 1; I <= 4; ++I) L.Add(new TTracked(Log, I));
    Taken = L.Get(1);
    EXPECT_EQ(L.Remove(Taken), 1);
    EXPECT_EQ(L.Remove(Taken), -1);
    Deleted = L.Get(0);
    // Delete, like Remove, only takes the item out, so the caller must free it. Items 3 and 4
    // remain and are destroyed last first.
    L.Delete(0);
  }
  EXPECT_EQ(Log, (std::vector<int>{4, 3}));
  delete Taken;
  delete Deleted;
}

TEST(AutoList, ListOperations) {
  int V[5] = {};
  TAutoList L(false);
  L.Add(&V[2]);
  L.Add(&V[0]);
  L.Insert(1, &V[1]);
  L.Add(nullptr);
  L.Put(3, &V[4]);
  EXPECT_EQ(L.IndexOf(&V[4]), 3);
  // Growing the count adds two null slots, which Pack then takes out again: 4 to 6 to 4.
  L.SetCount(6);
  EXPECT_EQ(L.GetCount(), 6);
  L.Pack();
  EXPECT_EQ(L.GetCount(), 4);
  L.Add(&V[1]);
  // Sorting by address; equal items keep their order.
  L.Sort([](void* A, void* B) { return A < B ? -1 : A > B ? 1 : 0; });
  EXPECT_EQ(L.GetList(), (std::vector<void*>{&V[0], &V[1], &V[1], &V[2], &V[4]}));
  L.SetCapacity(100);
  EXPECT_GE(L.GetCapacity(), 100);
  L.Clear();
  EXPECT_FALSE(L.IsNotEmpty());
  L.SetList({&V[3]});
  EXPECT_EQ(L.Get(0), &V[3]);
  // A void pointer does not carry the type needed to delete its target, so the untyped list
  // refuses ownership.
  EXPECT_THROW(TAutoList(true), std::invalid_argument);
}

}  // namespace
}  // namespace kiv
