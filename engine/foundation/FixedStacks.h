#pragma once
// TFixedPointerStack: at most 256 pointers held inline, never allocating;
// TFixedStack<T> is the same stack of any word-sized value (the parser keeps
// kind numbers in it). Pushing onto a full stack raises EFixedStackOverflow,
// so deeply nested input ends as a handled error.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <type_traits>

#include "foundation/EngineErrors.h"

namespace kiv {

// Raised by a push onto a full fixed stack.
class EFixedStackOverflow : public EOwnHandledError {
 public:
  explicit EFixedStackOverflow(int32_t Capacity);
};

template <class T, int32_t Capacity = 256>
class TFixedStack {
  static_assert(std::is_trivially_copyable_v<T>, "stack items are plain values");
  static_assert(Capacity > 0);

 public:
  static constexpr int32_t kCapacity = Capacity;

  bool IsNotEmpty() const { return FCount > 0; }
  void Clear() { Truncate(0); }
  bool Contains(T P) const { return IndexOf(P) >= 0; }
  int32_t GetCount() const { return FCount; }
  // The highest index holding P, -1 when absent.
  int32_t IndexOf(T P) const {
    for (int32_t I = FCount - 1; I >= 0; --I)
      if (FItems[static_cast<size_t>(I)] == P) return I;
    return -1;
  }
  T GetItem(int32_t Index) const {
    assert(Index >= 0 && Index < Capacity);
    return FItems[static_cast<size_t>(Index)];
  }
  T Bottom() const { return FItems[0]; }
  T Top() const {
    assert(FCount > 0);
    return FItems[static_cast<size_t>(FCount - 1)];
  }
  T TopOrNil() const { return FCount > 0 ? FItems[static_cast<size_t>(FCount - 1)] : T{}; }
  void SetItem(int32_t Index, T P) {
    assert(Index >= 0 && Index < Capacity);
    FItems[static_cast<size_t>(Index)] = P;
  }
  // Kept without a product caller: its tests check the class's behaviour through it.
  void SetTop(T P) {
    assert(FCount > 0);
    FItems[static_cast<size_t>(FCount - 1)] = P;
  }
  T Pop() {
    assert(FCount > 0);
    --FCount;
    const T P = FItems[static_cast<size_t>(FCount)];
    FItems[static_cast<size_t>(FCount)] = T{};
    return P;
  }
  // Pops P's topmost occurrence and everything above it; a stack without P
  // is emptied.
  void PopThrough(T P) {
    const int32_t I = IndexOf(P);
    Truncate(I < 0 ? 0 : I);
  }
  // Keeps the lowest N items (N at most the count).
  void Truncate(int32_t N) {
    assert(N >= 0 && N <= FCount);
    std::fill(FItems.begin() + N, FItems.begin() + FCount, T{});
    FCount = N;
  }
  // Every item moves up one slot and P becomes the bottom.
  void PushBottom(T P) {
    CheckRoom();
    std::copy_backward(FItems.begin(), FItems.begin() + FCount, FItems.begin() + FCount + 1);
    FItems[0] = P;
    ++FCount;
  }
  void Push(T P) {
    CheckRoom();
    FItems[static_cast<size_t>(FCount++)] = P;
  }
  // Takes out the topmost occurrence of P; the items above it move down.
  void Remove(T P) {
    const int32_t I = IndexOf(P);
    if (I < 0) return;
    std::copy(FItems.begin() + I + 1, FItems.begin() + FCount, FItems.begin() + I);
    FItems[static_cast<size_t>(--FCount)] = T{};
  }

 private:
  void CheckRoom() const {
    if (FCount >= Capacity) throw EFixedStackOverflow(Capacity);
  }

  std::array<T, static_cast<size_t>(Capacity)> FItems{};  // index 0 is the bottom
  int32_t FCount = 0;
};

using TFixedPointerStack = TFixedStack<void*>;

}  // namespace kiv
