/*
 * Pins the growth arithmetic and the list operations of the pointer and integer arrays, which are
 * built from an initial capacity and a step. Appending to a full array adds one step, while
 * writing past the end sizes it to the new count plus a step. Each test runs an array through a
 * sequence of calls, so later expectations depend on the earlier ones.
 */
#include "foundation/DynamicArrays.h"

#include <gtest/gtest.h>

#include <vector>

namespace kiv {
namespace {

// Makes distinct pointer values from small integers; the tests only compare them, and none points
// at an object.
void* P(intptr_t N) { return reinterpret_cast<void*>(N); }

TEST(DynPointerArray, GrowsByItsFixedStep) {
  TDynPointerArray A(4, 8);
  for (int I = 1; I <= 4; ++I) A.Add(P(I));
  EXPECT_EQ(A.GetCapacity(), 4);
  EXPECT_EQ(A.Add(P(5)), 4);
  EXPECT_EQ(A.GetCapacity(), 12);
  // Index 20 needs 21 items, and 21 plus the step of 8 gives 29. The skipped slots 5 to 19 read as
  // null.
  A.SetItem(20, P(21));
  EXPECT_EQ(A.GetCapacity(), 29);
  EXPECT_EQ(A.GetCount(), 21);
  for (int32_t I = 5; I < 20; ++I) EXPECT_EQ(A.GetItem(I), nullptr) << I;
  A.SetItem(2, P(30));  // inside: count unchanged
  EXPECT_EQ(A.GetCount(), 21);
  A.Grow();
  EXPECT_EQ(A.GetCapacity(), 37);
  A.Clear();
  EXPECT_EQ(A.GetCount(), 0);
  EXPECT_EQ(A.GetCapacity(), 4);
}

TEST(DynPointerArray, CopyFromAddUniqueDeleteAndPack) {
  TDynPointerArray Src(2, 3), Dst(2, 3);
  for (int I = 1; I <= 5; ++I) Src.Add(P(I));
  Dst.Add(P(9));
  Dst.CopyFrom(Src);
  EXPECT_EQ(Dst.GetCapacity(), 8);  // source count + step
  EXPECT_EQ(Dst.GetCount(), 5);
  EXPECT_EQ(std::vector<void*>(Dst.begin(), Dst.end()), std::vector<void*>(Src.begin(), Src.end()));
  Dst.CopyFrom(nullptr);
  EXPECT_EQ(Dst.GetCount(), 5);

  Dst.AddUnique(P(3));
  EXPECT_EQ(Dst.GetCount(), 5);
  Dst.AddUnique(P(6));
  EXPECT_EQ(Dst.IndexOf(P(6)), 5);
  // Deleting the first item leaves 2, 3, 4, 5, 6. Nulling index 1 drops the 3, and Pack closes
  // that gap with the order kept.
  Dst.Delete(0);
  Dst.SetItem(1, nullptr);
  Dst.Pack();
  EXPECT_EQ(std::vector<void*>(Dst.begin(), Dst.end()), (std::vector<void*>{P(2), P(4), P(5), P(6)}));
}

TEST(DynIntegerArray, ToTextAndGrowth) {
  TDynIntegerArray A(2, 2);
  EXPECT_EQ(A.ToText(), "");
  A.Add(7);
  EXPECT_EQ(A.ToText(), "[7]");
  A.Add(14);
  A.Add(15);
  EXPECT_EQ(A.GetCapacity(), 4);
  A.SetItem(0, 3);
  EXPECT_EQ(A.ToText(), "[3,14,15]");
  A.AddUnique(14);
  A.AddUnique(-2);
  EXPECT_EQ(A.ToText(), "[3,14,15,-2]");
  EXPECT_TRUE(A.Contains(-2));
  EXPECT_EQ(A.IndexOf(99), -1);
  A.SetItem(9, 1);
  EXPECT_EQ(A.GetCapacity(), 12);
  EXPECT_EQ(A.GetCount(), 10);
  EXPECT_EQ(A.GetItem(5), 0);
  A.Delete(0);
  EXPECT_EQ(A.GetItem(0), 14);
  A.Clear();
  EXPECT_EQ(A.GetCapacity(), 2);
  EXPECT_EQ(A.ToText(), "");
}

}  // namespace
}  // namespace kiv
