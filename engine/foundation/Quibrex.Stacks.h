#pragma once
// Stacks:
//   TFixedPointerStack  at most 256 pointers held inline, never allocating;
//                       TFixedStack<T> is the same stack of any word-sized
//                       value (the parser keeps kind numbers in it). Pushing
//                       onto a full stack raises EFixedStackOverflow, so
//                       deeply nested input ends as a handled error.
//   TPointerStack       a plain list of pointers used as a stack.
// and the range test RangeInside.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "foundation/KivErrors.h"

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

  bool IsNotEmpty() const { return Count_ > 0; }
  void Clear() { Truncate(0); }
  bool Contains(T P) const { return IndexOf(P) >= 0; }
  int32_t GetCount() const { return Count_; }
  // The highest index holding P, -1 when absent.
  int32_t IndexOf(T P) const {
    for (int32_t I = Count_ - 1; I >= 0; --I)
      if (Items_[static_cast<size_t>(I)] == P) return I;
    return -1;
  }
  T GetItem(int32_t Index) const {
    assert(Index >= 0 && Index < Capacity);
    return Items_[static_cast<size_t>(Index)];
  }
  T Bottom() const { return Items_[0]; }
  T Top() const {
    assert(Count_ > 0);
    return Items_[static_cast<size_t>(Count_ - 1)];
  }
  T TopOrNil() const { return Count_ > 0 ? Items_[static_cast<size_t>(Count_ - 1)] : T{}; }
  void SetItem(int32_t Index, T P) {
    assert(Index >= 0 && Index < Capacity);
    Items_[static_cast<size_t>(Index)] = P;
  }
  void SetTop(T P) {
    assert(Count_ > 0);
    Items_[static_cast<size_t>(Count_ - 1)] = P;
  }
  T Pop() {
    assert(Count_ > 0);
    --Count_;
    const T P = Items_[static_cast<size_t>(Count_)];
    Items_[static_cast<size_t>(Count_)] = T{};
    return P;
  }
  void Drop() { Pop(); }
  // Pops P's topmost occurrence and everything above it; a stack without P
  // is emptied.
  void PopThrough(T P) {
    const int32_t I = IndexOf(P);
    Truncate(I < 0 ? 0 : I);
  }
  // Keeps the lowest N items (N at most the count).
  void Truncate(int32_t N) {
    assert(N >= 0 && N <= Count_);
    std::fill(Items_.begin() + N, Items_.begin() + Count_, T{});
    Count_ = N;
  }
  // Every item moves up one slot and P becomes the bottom.
  void PushBottom(T P) {
    CheckRoom();
    std::copy_backward(Items_.begin(), Items_.begin() + Count_, Items_.begin() + Count_ + 1);
    Items_[0] = P;
    ++Count_;
  }
  void Push(T P) {
    CheckRoom();
    Items_[static_cast<size_t>(Count_++)] = P;
  }
  // Takes out the topmost occurrence of P; the items above it move down.
  void Remove(T P) {
    const int32_t I = IndexOf(P);
    if (I < 0) return;
    std::copy(Items_.begin() + I + 1, Items_.begin() + Count_, Items_.begin() + I);
    Items_[static_cast<size_t>(--Count_)] = T{};
  }

 private:
  void CheckRoom() const {
    if (Count_ >= Capacity) throw EFixedStackOverflow(Capacity);
  }

  std::array<T, static_cast<size_t>(Capacity)> Items_{};  // index 0 is the bottom
  int32_t Count_ = 0;
};

using TFixedPointerStack = TFixedStack<void*>;

// A list of pointers used as a stack: push_back, back, pop_back.
using TPointerStack = std::vector<void*>;

// True when the range Lo1..Hi1 lies inside Lo2..Hi2.
constexpr bool RangeInside(int32_t Lo1, int32_t Hi1, int32_t Lo2, int32_t Hi2) {
  return Lo2 <= Lo1 && Hi1 <= Hi2;
}

}  // namespace kiv
