/*
 * Drives one TAutoList of raw pointers through its editing calls in a single sequence, so each
 * expectation depends on the steps before it.
 */
#include "foundation/AutoList.h"

#include <gtest/gtest.h>

#include <vector>

namespace kiv {
namespace {

TEST(AutoList, ListOperations) {
  int V[5] = {};
  TAutoList L;
  L.Add(&V[2]);
  L.Add(&V[0]);
  L.Insert(1, &V[1]);
  L.Add(nullptr);
  L.Put(3, &V[4]);
  EXPECT_EQ(L.IndexOf(&V[4]), 3);
  // Growing from 4 to 6 leaves two null slots at the end, which Pack then drops.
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
  L.Add(&V[0]);
  EXPECT_EQ(L.Remove(&V[3]), 0);
  EXPECT_EQ(L.Remove(&V[3]), -1);
  L.Delete(0);
  EXPECT_EQ(L.GetCount(), 0);
}

}  // namespace
}  // namespace kiv
