#pragma once
// TQbxList: a list of pointers (or other word-sized values) that does not own
// what its items point to. Indexes are not checked: they must lie below
// GetCount() (below GetCapacity() for SetItem). TQbxList itself holds untyped
// pointers; TQbxListOf<T*> is the same list holding typed pointers.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace kiv {

// The storage length after one growth step from C slots: small lists grow
// by 4, then 16 slots, large ones by a quarter, an eighth, then a fixed step.
int32_t QbxListGrownCapacity(int32_t C);

template <class T>
class TQbxListOf;

// Explicit enumeration: MoveNext() advances while an item follows, then
// GetCurrent() gives it. Holds the list without owning it.
template <class T>
class TQbxListEnumeratorOf {
 public:
  explicit TQbxListEnumeratorOf(const TQbxListOf<T>& List) : FList(&List) {}
  bool MoveNext() {
    if (FIndex < FList->GetCount() - 1) {
      ++FIndex;
      return true;
    }
    return false;
  }
  T GetCurrent() const { return FList->GetItem(FIndex); }

 private:
  const TQbxListOf<T>* FList;
  int32_t FIndex = -1;
};

template <class T>
class TQbxListOf {
  static_assert(std::is_trivially_copyable_v<T>, "list items are plain values");

 public:
  using value_type = T;

  explicit TQbxListOf(int32_t InitialCapacity = 0)
      : FInitialCapacity(InitialCapacity), FItems(static_cast<size_t>(std::max(InitialCapacity, 0))) {}
  TQbxListOf(const TQbxListOf&) = delete;
  TQbxListOf& operator=(const TQbxListOf&) = delete;
  TQbxListOf(TQbxListOf&& Other) noexcept
      : FCount(Other.FCount), FInitialCapacity(Other.FInitialCapacity), FItems(std::move(Other.FItems)) {
    Other.FCount = 0;
    Other.FItems.clear();
  }
  TQbxListOf& operator=(TQbxListOf&& Other) noexcept {
    if (this != &Other) {
      FCount = Other.FCount;
      FInitialCapacity = Other.FInitialCapacity;
      FItems = std::move(Other.FItems);
      Other.FCount = 0;
      Other.FItems.clear();
    }
    return *this;
  }

  // Appends Item (growing first when full); returns its index.
  int32_t Add(T Item) {
    if (FCount == GetCapacity()) Grow();
    FItems[static_cast<size_t>(FCount)] = Item;
    return FCount++;
  }
  // -1 when Item is already held (nothing added), else as Add.
  int32_t AddUnique(T Item) { return IndexOf(Item) >= 0 ? -1 : Add(Item); }
  bool IsNotEmpty() const { return FCount > 0; }
  // Count 0; the storage is released and re-made by one growth step from the
  // initial capacity.
  void Clear() {
    FCount = 0;
    std::vector<T>().swap(FItems);
    Grow();
  }
  // Items 0 .. Source's count - 1 become Source's; the count becomes the
  // larger of both counts. A null Source does nothing.
  void CopyFrom(const TQbxListOf* Source) {
    if (Source != nullptr) CopyFrom(*Source);
  }
  void CopyFrom(const TQbxListOf& Source) {
    if (&Source == this) return;
    const int32_t N = Source.FCount;
    if (GetCapacity() < N) FItems.resize(static_cast<size_t>(N));
    std::copy_n(Source.FItems.data(), N, FItems.data());
    FCount = std::max(FCount, N);
  }
  // Items after Index move down one place.
  void Delete(int32_t Index) {
    assert(Index >= 0 && Index < FCount);
    std::copy(FItems.begin() + Index + 1, FItems.begin() + FCount, FItems.begin() + Index);
    --FCount;
  }
  int32_t GetCapacity() const { return static_cast<int32_t>(FItems.size()); }
  int32_t GetCount() const { return FCount; }
  TQbxListEnumeratorOf<T> GetEnumerator() const { return TQbxListEnumeratorOf<T>(*this); }
  // The storage itself (its length is the capacity, not the count).
  // Kept without a product caller: its tests check the class's behaviour through it.
  std::span<T> GetItemArray() { return std::span<T>(FItems); }
  T GetItem(int32_t Index) const {
    assert(Index >= 0 && Index < FCount);
    return FItems[static_cast<size_t>(Index)];
  }
  // Enlarges the storage by one growth step; new slots are null.
  void Grow() {
    const int32_t C = FItems.empty() ? std::max(FInitialCapacity, 0) : GetCapacity();
    FItems.resize(static_cast<size_t>(QbxListGrownCapacity(C)));
  }
  // The first index holding Item, -1 when absent.
  int32_t IndexOf(T Item) const {
    const T* Begin = FItems.data();
    const T* Found = std::find(Begin, Begin + FCount, Item);
    return Found == Begin + FCount ? -1 : static_cast<int32_t>(Found - Begin);
  }
  // Removes the null items, keeping the order of the others.
  void Pack() {
    T* Begin = FItems.data();
    FCount = static_cast<int32_t>(std::remove(Begin, Begin + FCount, T{}) - Begin);
  }
  // Sets the count; the storage is not touched (Value must not exceed the capacity).
  void SetCount(int32_t Value) {
    assert(Value >= 0 && Value <= GetCapacity());
    FCount = Value;
  }
  void SetItem(int32_t Index, T Item) {
    assert(Index >= 0 && Index < GetCapacity());
    FItems[static_cast<size_t>(Index)] = Item;
  }

  // Range-for over the items in use.
  T* begin() { return FItems.data(); }
  T* end() { return FItems.data() + FCount; }
  const T* begin() const { return FItems.data(); }
  const T* end() const { return FItems.data() + FCount; }

 private:
  int32_t FCount = 0;
  int32_t FInitialCapacity = 0;
  std::vector<T> FItems;  // its size is the capacity
};

using TQbxList = TQbxListOf<void*>;
using TQbxListEnumerator = TQbxListEnumeratorOf<void*>;

}  // namespace kiv
