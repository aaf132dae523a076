#pragma once
// Bit sets. TestBit and IncludeBit work on a plain 64-bit set (check sets,
// capital masks); TBitSet<Width> is the fixed-width set used for every set
// of numbered flags (64-bit directive sets, 96-bit element flags, 56-bit
// reference flags, ...). Bit n stands for value n; a number at or beyond the
// width (or a negative one) is ignored by every operation.
#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace kiv {

// Bit BitNumber - 1 of Bits: bits are numbered from 1 here (check numbers);
// the shift count is taken modulo 64, so BitNumber 0 tests bit 63.
constexpr bool TestBit(uint8_t BitNumber, uint64_t Bits) {
  return ((Bits >> ((BitNumber - 1) & 63)) & 1u) != 0;
}

// Bits with bit (BitIndex mod 64) set; bits are numbered from 0 here.
constexpr uint64_t IncludeBit(uint8_t BitIndex, uint64_t Bits) {
  return Bits | (uint64_t{1} << (BitIndex & 63));
}

template <class T>
concept BitNumberLike = std::integral<T> || std::is_enum_v<T>;

template <uint32_t Width>
class TBitSet {
  static_assert(Width > 0, "a bit set has at least one bit");

 public:
  static constexpr uint32_t kWidth = Width;
  static constexpr uint32_t kWords = (Width + 63) / 64;

  constexpr TBitSet() noexcept = default;
  // The set of the given bit numbers: TBitSet<96>(efA, efB).
  template <BitNumberLike... Ts>
    requires(sizeof...(Ts) > 0)
  constexpr explicit TBitSet(Ts... Bits) noexcept {
    (Include(Bits), ...);
  }

  template <BitNumberLike N>
  constexpr bool Contains(N Bit) const noexcept {
    const uint64_t B = ToNumber(Bit);
    const uint64_t Mask = MaskOf(B);
    return B < Width && (FWords[B >> 6] & Mask) != 0;
  }
  template <BitNumberLike N>
  constexpr void Include(N Bit) noexcept {
    const uint64_t B = ToNumber(Bit);
    const uint64_t Mask = MaskOf(B);
    if (B < Width) FWords[B >> 6] |= Mask;
  }
  template <BitNumberLike N>
  constexpr void Exclude(N Bit) noexcept {
    const uint64_t B = ToNumber(Bit);
    const uint64_t Mask = MaskOf(B);
    if (B < Width) FWords[B >> 6] &= ~Mask;
  }
  constexpr void Clear() noexcept { FWords = {}; }

  constexpr bool IsEmpty() const noexcept {
    for (uint64_t W : FWords)
      if (W != 0) return false;
    return true;
  }
  // Number of bits set.
  constexpr int32_t Count() const noexcept {
    int32_t N = 0;
    for (uint64_t W : FWords) N += std::popcount(W);
    return N;
  }
  // Whether both sets share a bit.
  // Kept without a product caller: its tests check the class's behaviour through it.
  constexpr bool Intersects(const TBitSet& Other) const noexcept {
    for (uint32_t I = 0; I < kWords; ++I)
      if ((FWords[I] & Other.FWords[I]) != 0) return true;
    return false;
  }
  // Whether every bit of Other is in this set.
  constexpr bool ContainsAll(const TBitSet& Other) const noexcept {
    for (uint32_t I = 0; I < kWords; ++I)
      if ((Other.FWords[I] & ~FWords[I]) != 0) return false;
    return true;
  }

  // Word I of the set (bits 64*I .. 64*I+63); SetWord drops bits beyond the width.
  // Kept without a product caller: its tests check the class's behaviour through it.
  constexpr uint64_t GetWord(uint32_t I) const noexcept { return I < kWords ? FWords[I] : 0; }
  constexpr void SetWord(uint32_t I, uint64_t Value) noexcept {
    if (I < kWords) FWords[I] = Value & WordMask(I);
  }

  // Calls F(bit number) for every bit set, in ascending order.
  // Kept without a product caller: its tests check the class's behaviour through it.
  template <class F>
  constexpr void ForEach(F&& Fn) const {
    for (uint32_t I = 0; I < kWords; ++I) {
      uint64_t W = FWords[I];
      while (W != 0) {
        Fn(static_cast<uint32_t>(I * 64 + static_cast<uint32_t>(std::countr_zero(W))));
        W &= W - 1;
      }
    }
  }

  constexpr TBitSet& operator|=(const TBitSet& O) noexcept {
    for (uint32_t I = 0; I < kWords; ++I) FWords[I] |= O.FWords[I];
    return *this;
  }
  constexpr TBitSet& operator&=(const TBitSet& O) noexcept {
    for (uint32_t I = 0; I < kWords; ++I) FWords[I] &= O.FWords[I];
    return *this;
  }
  // Difference: the bits of O are removed.
  constexpr TBitSet& operator-=(const TBitSet& O) noexcept {
    for (uint32_t I = 0; I < kWords; ++I) FWords[I] &= ~O.FWords[I];
    return *this;
  }
  friend constexpr TBitSet operator|(TBitSet A, const TBitSet& B) noexcept { return A |= B; }
  friend constexpr TBitSet operator&(TBitSet A, const TBitSet& B) noexcept { return A &= B; }
  friend constexpr TBitSet operator-(TBitSet A, const TBitSet& B) noexcept { return A -= B; }
  friend constexpr bool operator==(const TBitSet&, const TBitSet&) noexcept = default;

 private:
  template <BitNumberLike N>
  static constexpr uint64_t ToNumber(N Bit) noexcept {
    if constexpr (std::is_enum_v<N>) {
      return static_cast<uint64_t>(static_cast<std::underlying_type_t<N>>(Bit));
    } else {
      return static_cast<uint64_t>(Bit);  // negative numbers become huge: ignored
    }
  }
  // The bit of B within its word. Computed before the width test on
  // purpose: g++ 12 at -O2 miscompiles "if (B < 64) W |= 1 << (B & 63)" in a
  // loop (a later test of bit 63 folds to false).
  static constexpr uint64_t MaskOf(uint64_t B) noexcept { return uint64_t{1} << (B & 63); }
  static constexpr uint64_t WordMask(uint32_t I) noexcept {
    const uint32_t Bits = Width - I * 64;
    return Bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << Bits) - 1;
  }

  std::array<uint64_t, kWords> FWords{};
};

}  // namespace kiv
