#include "model/LazyVector.h"

#include <gtest/gtest.h>

#include <vector>

namespace kiv {
namespace {

// An empty list reads as an empty vector; the first insertion makes the
// storage; copies own their items; clear frees the storage again.
TEST(LazyVector, ReadsLikeAVectorAndCopiesOwnTheirItems) {
  TLazyVector<int> a;
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.begin(), a.end());
  EXPECT_TRUE(a.Items().empty());
  EXPECT_EQ(a, std::vector<int>{});

  const std::vector<int> tail{3, 4};
  a.insert(a.end(), tail.begin(), tail.end());
  a.push_back(5);
  a.insert(a.begin(), tail.begin(), tail.begin() + 1);
  EXPECT_EQ(a, (std::vector<int>{3, 3, 4, 5}));

  TLazyVector<int> b = a;
  b[0] = 9;
  EXPECT_EQ(a[0], 3);
  b.erase(b.begin());
  EXPECT_EQ(b, (TLazyVector<int>{3, 4, 5}));

  int sum = 0;
  for (int v : b) sum += v;
  EXPECT_EQ(sum, 12);

  b = std::vector<int>{};
  EXPECT_TRUE(b.empty());
  a.assign(2, 7);
  EXPECT_EQ(a, (std::vector<int>{7, 7}));
  a.clear();
  EXPECT_TRUE(a.empty());
  a.assign(0, 1);
  EXPECT_TRUE(a.empty());
  static_assert(sizeof(TLazyVector<int>) == sizeof(void*));
}

}  // namespace
}  // namespace kiv
