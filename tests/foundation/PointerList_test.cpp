/*
 * Checks a growable list of untyped pointers and its typed wrapper: how capacity grows, how items
 * are found, removed, packed and copied, and what a move leaves behind. Except in the typed test,
 * items are small integers cast to pointers by P, so they can be told apart but must not be
 * dereferenced. Items copies the used range into a vector, so that order and count are compared in
 * one step.
 */
#include "foundation/PointerList.h"

#include <gtest/gtest.h>

#include <vector>

namespace kiv {
namespace {

void* P(intptr_t N) { return reinterpret_cast<void*>(N); }

std::vector<void*> Items(const TQbxList& L) { return std::vector<void*>(L.begin(), L.end()); }

TEST(QbxList, GrowthSteps) {
  struct Case {
    int32_t From, To;
  };
  // The expected values show the step changing with size: 4 more below 8, 16 more at 8 and 128, a
  // quarter more at 144 (144 + 36 = 180), and an eighth more from 8388608 on.
  const Case Cases[] = {{0, 4},     {4, 8},         {7, 11},        {8, 24},        {128, 144},
                        {144, 180}, {8388607, 10485758}, {8388608, 9437184}, {134217728, 150994944}};
  for (const Case& C : Cases) EXPECT_EQ(QbxListGrownCapacity(C.From), C.To) << C.From;
}

TEST(QbxList, AddGrowsFromTheInitialCapacity) {
  TQbxList L(0);
  std::vector<int32_t> Capacities;
  for (int I = 1; I <= 9; ++I) {
    EXPECT_EQ(L.Add(P(I)), I - 1);
    Capacities.push_back(L.GetCapacity());
  }
  EXPECT_EQ(Capacities, (std::vector<int32_t>{4, 4, 4, 4, 8, 8, 8, 8, 24}));
  EXPECT_EQ(L.GetCount(), 9);
  EXPECT_EQ(L.GetItem(8), P(9));
}

TEST(QbxList, ClearRemakesStorageFromInitialCapacity) {
  TQbxList L(10);
  for (int I = 1; I <= 40; ++I) L.Add(P(I));
  L.Clear();
  EXPECT_EQ(L.GetCount(), 0);
  // 26 is one growth step from the initial 10 (10 + 16); storage that held 40 items would be
  // larger.
  EXPECT_EQ(L.GetCapacity(), 26);
  EXPECT_FALSE(L.IsNotEmpty());
  for (void* Slot : L.GetItemArray()) EXPECT_EQ(Slot, nullptr);
}

TEST(QbxList, AddUniqueIndexOfDeleteAndPack) {
  TQbxList L(0);
  L.Add(P(1));
  L.Add(P(2));
  EXPECT_EQ(L.AddUnique(P(1)), -1);
  EXPECT_EQ(L.GetCount(), 2);
  EXPECT_EQ(L.AddUnique(P(3)), 2);
  EXPECT_EQ(L.IndexOf(P(3)), 2);
  EXPECT_EQ(L.IndexOf(P(9)), -1);
  L.Delete(0);
  EXPECT_EQ(Items(L), (std::vector<void*>{P(2), P(3)}));

  TQbxList Q(0);
  // Nulls count as items until Pack closes the gaps, which keeps the order and the capacity.
  for (void* X : std::vector<void*>{P(1), nullptr, P(2), nullptr, nullptr, P(3)}) Q.Add(X);
  const int32_t Capacity = Q.GetCapacity();
  Q.Pack();
  EXPECT_EQ(Items(Q), (std::vector<void*>{P(1), P(2), P(3)}));
  EXPECT_EQ(Q.GetCapacity(), Capacity);
}

TEST(QbxList, CopyFromOverwritesThePrefixAndKeepsTheLongerCount) {
  TQbxList Src(0), Dst(0);
  for (int I = 1; I <= 3; ++I) Src.Add(P(I));
  for (int I = 11; I <= 15; ++I) Dst.Add(P(I));
  // Three source items replace 11, 12 and 13; 14 and 15 lie past the source's count and stay.
  Dst.CopyFrom(Src);
  EXPECT_EQ(Items(Dst), (std::vector<void*>{P(1), P(2), P(3), P(14), P(15)}));

  TQbxList Small(0);
  Small.CopyFrom(Dst);
  EXPECT_EQ(Small.GetCapacity(), 5);  // exactly the source's count
  EXPECT_EQ(Items(Small), Items(Dst));
  Small.CopyFrom(nullptr);
  EXPECT_EQ(Small.GetCount(), 5);
}

TEST(QbxList, EnumeratorVisitsItemsInUse) {
  TQbxList Empty(0);
  auto E0 = Empty.GetEnumerator();
  EXPECT_FALSE(E0.MoveNext());

  TQbxList L(0);
  for (int I = 1; I <= 3; ++I) L.Add(P(I));
  std::vector<void*> Seen;
  for (auto E = L.GetEnumerator(); E.MoveNext();) Seen.push_back(E.GetCurrent());
  EXPECT_EQ(Seen, Items(L));
}

TEST(QbxList, TypedListAndMoveLeaveTheSourceEmpty) {
  int A = 1, B = 2;
  TQbxListOf<int*> L(2);
  L.Add(&A);
  L.Add(&B);
  TQbxListOf<int*> M = std::move(L);
  EXPECT_EQ(L.GetCount(), 0);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(L.begin(), L.end());
  int Sum = 0;
  for (int* X : M) Sum += *X;
  EXPECT_EQ(Sum, 3);
}

}  // namespace
}  // namespace kiv
