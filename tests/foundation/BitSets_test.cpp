/*
 * Checks single-bit helpers on 64-bit words and the fixed-width TBitSet built from such words.
 * CheckEveryBit instantiates CheckBit once per bit number, so each number reaches the set as a
 * compile-time constant. The recurring rule is that numbers at or beyond the width, and negative
 * ones, leave the set unchanged and are never contained.
 */
#include "foundation/BitSets.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kiv {
namespace {

TEST(Bits, TestBitCountsFromOneAndIncludeBitFromZero) {
  struct Case {
    uint8_t Number;
    uint64_t Bits;
    bool Expected;
  };
  // Number N tests bit N - 1, wrapping at 64: 0 reads bit 63 and 65 reads bit 0.
  const Case Cases[] = {{1, 1, true},           {2, 1, false},  {2, 2, true},
                        {64, 1ull << 63, true}, {0, 1ull << 63, true}, {65, 1, true}};
  for (const Case& C : Cases) EXPECT_EQ(TestBit(C.Number, C.Bits), C.Expected) << int(C.Number);

  EXPECT_EQ(IncludeBit(0, 0), 1u);
  EXPECT_EQ(IncludeBit(63, 0), 1ull << 63);
  EXPECT_EQ(IncludeBit(64, 0), 1u);  // taken modulo 64
  EXPECT_EQ(IncludeBit(3, 1), 9u);
}

enum class EFlag : uint8_t { First = 0, Mid = 63, Upper = 64, Last = 95, Beyond = 96 };

// One bit number known at compile time, set among numbers beyond the width:
// constant bit numbers are how the model uses its flag sets, and how an
// optimiser could get a bit test wrong.
template <class Set, uint64_t Bit>
void CheckBit() {
  constexpr uint32_t W = Set::kWidth;
  Set S;
  for (uint64_t B : {uint64_t{0}, Bit, uint64_t{W}, uint64_t{W + 7}, uint64_t{1000}}) S.Include(B);
  S.Include(-1);
  EXPECT_EQ(S.Contains(Bit), Bit < W) << W << ":" << Bit;
  // Only 0 and Bit can stay in the set, so the count is 2, or 1 when Bit is 0 itself or lies
  // beyond the width.
  EXPECT_EQ(S.Count(), Bit != 0 && Bit < W ? 2 : 1) << W << ":" << Bit;
  S.Exclude(Bit);
  EXPECT_FALSE(S.Contains(Bit)) << W << ":" << Bit;
  EXPECT_EQ(S.Contains(0), Bit != 0) << W << ":" << Bit;
}

template <class Set, size_t... Bits>
void CheckEveryBit(std::index_sequence<Bits...>) {
  (CheckBit<Set, Bits>(), ...);
  // Words drop the bits beyond the width.
  Set T;
  for (uint32_t I = 0; I < Set::kWords; ++I) T.SetWord(I, ~uint64_t{0});
  // With 56 bits, the single word is given 64 ones but only 56 may count.
  EXPECT_EQ(T.Count(), static_cast<int32_t>(Set::kWidth));
  EXPECT_FALSE(T.Contains(-1));
}

TEST(Bits, EveryWidthKeepsItsBitsAndIgnoresNumbersBeyondIt) {
  CheckEveryBit<TBitSet<56>>(std::make_index_sequence<66>());
  CheckEveryBit<TBitSet<64>>(std::make_index_sequence<74>());
  CheckEveryBit<TBitSet<96>>(std::make_index_sequence<106>());
  CheckEveryBit<TBitSet<128>>(std::make_index_sequence<138>());
}

TEST(Bits, SetAlgebraAcrossWords) {
  using TFlags = TBitSet<96>;
  const TFlags A(EFlag::First, EFlag::Mid, EFlag::Upper, EFlag::Beyond);
  const TFlags B(EFlag::Upper, EFlag::Last);
  // Beyond is 96, one past the last valid number, so three of the four flags remain.
  EXPECT_EQ(A.Count(), 3);
  EXPECT_EQ((A | B), TFlags(EFlag::First, EFlag::Mid, EFlag::Upper, EFlag::Last));
  EXPECT_EQ((A & B), TFlags(EFlag::Upper));
  EXPECT_EQ((A - B), TFlags(EFlag::First, EFlag::Mid));
  EXPECT_TRUE(A.Intersects(B));
  EXPECT_FALSE((A - B).Intersects(B));
  EXPECT_TRUE((A | B).ContainsAll(B));
  EXPECT_FALSE(A.ContainsAll(B));
  EXPECT_TRUE(TFlags().IsEmpty());
  // Word 1 starts at number 64, which puts Upper at its bit 0 and Last (95) at bit 31.
  EXPECT_EQ(B.GetWord(1), (1ull << 0) | (1ull << 31));

  std::vector<uint32_t> Seen;
  (A | B).ForEach([&](uint32_t N) { Seen.push_back(N); });
  EXPECT_EQ(Seen, (std::vector<uint32_t>{0, 63, 64, 95}));
}

}  // namespace
}  // namespace kiv
