#pragma once
// Growable arrays with a fixed growth step (never proportional):
//   TDynPointerArray  pointers, never owning what they point to
//                     (TDynPointerArrayOf<T*> for typed pointers);
//   TDynIntegerArray  32-bit integers.
// The storage length is the capacity; slots never written are null / 0.
// Indexes are not checked (GetItem, Delete: below the count).
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace kiv {

// What both arrays share: storage whose length is the capacity, grown by a
// fixed step, and the count of the items in use.
template <class T>
class TDynArrayStorage {
 public:
  TDynArrayStorage(int32_t InitialSize, int32_t GrowBy)
      : FGrowBy(GrowBy < 1 ? 1 : GrowBy),
        FInitialSize(std::max(InitialSize, 0)),
        FItems(static_cast<size_t>(FInitialSize)) {}

  // Appends Item (growing by the step when full); returns its index.
  int32_t Add(T Item) {
    if (FCount == GetCapacity()) Grow();
    FItems[static_cast<size_t>(FCount)] = Item;
    return FCount++;
  }
  // Count 0 and InitialSize null / zero slots.
  void Clear() {
    FCount = 0;
    std::vector<T>(static_cast<size_t>(FInitialSize)).swap(FItems);
  }
  // Items after Index move down one place.
  void Delete(int32_t Index) {
    assert(Index >= 0 && Index < FCount);
    std::copy(FItems.begin() + Index + 1, FItems.begin() + FCount, FItems.begin() + Index);
    --FCount;
  }
  void Grow() { FItems.resize(FItems.size() + static_cast<size_t>(FGrowBy)); }
  int32_t GetCount() const { return FCount; }
  // Kept without a caller yet: a member of this class's interface, kept with the interface whole.
  int32_t GetInitialSize() const { return FInitialSize; }
  T GetItem(int32_t Index) const {
    assert(Index >= 0 && Index < GetCapacity());
    return FItems[static_cast<size_t>(Index)];
  }
  int32_t GetCapacity() const { return static_cast<int32_t>(FItems.size()); }
  int32_t IndexOf(T Item) const {
    const T* Begin = FItems.data();
    const T* Found = std::find(Begin, Begin + FCount, Item);
    return Found == Begin + FCount ? -1 : static_cast<int32_t>(Found - Begin);
  }
  // Sets the count; the storage is not touched.
  void SetCount(int32_t Value) {
    assert(Value >= 0 && Value <= GetCapacity());
    FCount = Value;
  }
  // Index beyond the storage: the capacity becomes Index + step + 1. The count
  // becomes at least Index + 1.
  void SetItem(int32_t Index, T Item) {
    assert(Index >= 0);
    if (Index >= GetCapacity()) FItems.resize(static_cast<size_t>(Index) + static_cast<size_t>(FGrowBy) + 1);
    FItems[static_cast<size_t>(Index)] = Item;
    if (Index >= FCount) FCount = Index + 1;
  }

  // Range-for over the items in use.
  const T* begin() const { return FItems.data(); }
  const T* end() const { return FItems.data() + FCount; }

 protected:
  int32_t FCount = 0;
  int32_t FGrowBy;
  int32_t FInitialSize;
  std::vector<T> FItems;  // its size is the capacity
};

template <class T>
class TDynPointerArrayOf : public TDynArrayStorage<T> {
  static_assert(std::is_pointer_v<T>, "a pointer array holds pointers");
  using Base = TDynArrayStorage<T>;

 public:
  using value_type = T;

  TDynPointerArrayOf(int32_t InitialSize, int32_t GrowBy) : Base(InitialSize, GrowBy) {}
  TDynPointerArrayOf(const TDynPointerArrayOf&) = delete;
  TDynPointerArrayOf& operator=(const TDynPointerArrayOf&) = delete;

  void AddUnique(T Item) {
    if (this->IndexOf(Item) < 0) this->Add(Item);
  }
  bool IsNotEmpty() const { return this->FCount > 0; }
  // Items 0 .. Source's count - 1 become Source's (the capacity grows to
  // Source's count + step when too small); the count becomes the larger of
  // both. A null Source does nothing.
  void CopyFrom(const TDynPointerArrayOf* Source) {
    if (Source != nullptr) CopyFrom(*Source);
  }
  void CopyFrom(const TDynPointerArrayOf& Source) {
    if (&Source == this) return;
    const int32_t N = Source.FCount;
    if (this->GetCapacity() < N) this->FItems.resize(static_cast<size_t>(N) + static_cast<size_t>(this->FGrowBy));
    std::copy_n(Source.FItems.data(), N, this->FItems.data());
    this->FCount = std::max(this->FCount, N);
  }
  // The storage itself (its length is the capacity).
  // Kept without a product caller: its tests check the class's behaviour through it.
  std::span<T> GetItemArray() { return std::span<T>(this->FItems); }
  // Removes the null items, keeping the order of the others.
  void Pack() {
    T* Begin = this->FItems.data();
    this->FCount = static_cast<int32_t>(std::remove(Begin, Begin + this->FCount, nullptr) - Begin);
  }

  // Range-for over the items in use.
  using Base::begin;
  using Base::end;
  T* begin() { return this->FItems.data(); }
  T* end() { return this->FItems.data() + this->FCount; }
};

using TDynPointerArray = TDynPointerArrayOf<void*>;

class TDynIntegerArray : public TDynArrayStorage<int32_t> {
 public:
  using TDynArrayStorage::TDynArrayStorage;

  void AddUnique(int32_t Value) {
    if (!Contains(Value)) Add(Value);
  }
  bool Contains(int32_t Value) const { return IndexOf(Value) >= 0; }
  // "[3,14,15]"; the empty text when the array is empty.
  // Kept without a product caller: its tests check the class's behaviour through it.
  std::string ToText() const;
};

}  // namespace kiv
