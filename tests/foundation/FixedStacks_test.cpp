/*
 * Checks what removal, insertion at either end and overflow leave behind in the fixed-capacity
 * stacks. Two helpers turn lists into stacks and back, so a table can state its results as plain
 * lists. Slots above the count are read as well, to see that removed items are cleared.
 */
#include "foundation/FixedStacks.h"

#include <gtest/gtest.h>

#include <vector>

namespace kiv {
namespace {

using TKindStack = TFixedStack<int32_t>;

// Index 0 is the bottom, so the result lists the items in the order they were pushed.
std::vector<int32_t> Items(const TKindStack& S) {
  std::vector<int32_t> V;
  for (int32_t I = 0; I < S.GetCount(); ++I) V.push_back(S.GetItem(I));
  return V;
}

TKindStack Make(std::initializer_list<int32_t> Bottom_first) {
  TKindStack S;
  for (int32_t K : Bottom_first) S.Push(K);
  return S;
}

TEST(FixedStack, PopThroughAndRemove) {
  // PopThrough pops up to and including the topmost match, while Remove takes out that one item
  // and closes the gap. For 5 in 5, 7, 5, 8 the first pops 8 and the upper 5, and the second
  // leaves 5, 7, 8.
  struct Case {
    std::initializer_list<int32_t> Start;
    int32_t Item;
    std::vector<int32_t> AfterPopThrough;
    std::vector<int32_t> AfterRemove;
  };
  const Case Cases[] = {
      {{1, 2, 3}, 9, {}, {1, 2, 3}},             // absent: emptied / unchanged
      {{1, 2, 3}, 1, {}, {2, 3}},                // the bottom
      {{1, 2, 3}, 3, {1, 2}, {1, 2}},            // the top
      {{5, 7, 5, 8}, 5, {5, 7}, {5, 7, 8}},      // topmost occurrence only
      {{}, 1, {}, {}},
  };
  for (const Case& C : Cases) {
    TKindStack A = Make(C.Start);
    A.PopThrough(C.Item);
    EXPECT_EQ(Items(A), C.AfterPopThrough) << C.Item;
    TKindStack B = Make(C.Start);
    B.Remove(C.Item);
    EXPECT_EQ(Items(B), C.AfterRemove) << C.Item;
    // Slots above the count are cleared.
    EXPECT_EQ(B.GetItem(B.GetCount()), 0);
  }
}

TEST(FixedStack, TopBottomAndPushBottom) {
  TFixedPointerStack S;
  EXPECT_EQ(S.TopOrNil(), nullptr);
  EXPECT_FALSE(S.IsNotEmpty());
  int A = 0, B = 0, C = 0;
  S.Push(&A);
  S.Push(&B);
  // Inserting below moves the others up by one, so &A goes from index 0 to 1.
  S.PushBottom(&C);
  EXPECT_EQ(S.Bottom(), &C);
  EXPECT_EQ(S.Top(), &B);
  EXPECT_EQ(S.IndexOf(&A), 1);
  EXPECT_TRUE(S.Contains(&A));
  // Replaces &B without changing the count, so the next Pop returns &C and empties slot 2.
  S.SetTop(&C);
  EXPECT_EQ(S.Pop(), &C);
  EXPECT_EQ(S.GetItem(2), nullptr);
  S.Pop();
  EXPECT_EQ(S.GetCount(), 1);
  S.Truncate(0);
  EXPECT_EQ(S.GetItem(0), nullptr);
}

TEST(FixedStack, OverflowRaisesAHandledErrorAndKeepsTheStack) {
  for (bool AtBottom : {false, true}) {
    TKindStack S;
    // The items are 1 to 256, so the bottom and top values reveal whether a refused push shifted
    // or overwrote anything.
    for (int32_t I = 0; I < TKindStack::kCapacity; ++I) S.Push(I + 1);
    try {
      if (AtBottom)
        S.PushBottom(1000);
      else
        S.Push(1000);
      FAIL() << "no error on a full stack";
    } catch (const EOwnHandledError& E) {
      EXPECT_NE(dynamic_cast<const EFixedStackOverflow*>(&E), nullptr);
      EXPECT_STRNE(E.what(), "");
    }
    EXPECT_EQ(S.GetCount(), 256);
    EXPECT_EQ(S.Bottom(), 1);
    EXPECT_EQ(S.Top(), 256);
    S.Pop();
    S.Push(7);  // room again
    EXPECT_EQ(S.Top(), 7);
  }
}

}  // namespace
}  // namespace kiv
