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
  explicit TQbxListEnumeratorOf(const TQbxListOf<T>& List) : List_(&List) {}
  bool MoveNext() {
    if (Index_ < List_->GetCount() - 1) {
      ++Index_;
      return true;
    }
    return false;
  }
  T GetCurrent() const { return List_->GetItem(Index_); }

 private:
  const TQbxListOf<T>* List_;
  int32_t Index_ = -1;
};

template <class T>
class TQbxListOf {
  static_assert(std::is_trivially_copyable_v<T>, "list items are plain values");

 public:
  using value_type = T;

  explicit TQbxListOf(int32_t InitialCapacity = 0)
      : InitialCapacity_(InitialCapacity), Items_(static_cast<size_t>(std::max(InitialCapacity, 0))) {}
  TQbxListOf(const TQbxListOf&) = delete;
  TQbxListOf& operator=(const TQbxListOf&) = delete;
  TQbxListOf(TQbxListOf&& Other) noexcept
      : Count_(Other.Count_), InitialCapacity_(Other.InitialCapacity_), Items_(std::move(Other.Items_)) {
    Other.Count_ = 0;
    Other.Items_.clear();
  }
  TQbxListOf& operator=(TQbxListOf&& Other) noexcept {
    if (this != &Other) {
      Count_ = Other.Count_;
      InitialCapacity_ = Other.InitialCapacity_;
      Items_ = std::move(Other.Items_);
      Other.Count_ = 0;
      Other.Items_.clear();
    }
    return *this;
  }

  // Appends Item (growing first when full); returns its index.
  int32_t Add(T Item) {
    if (Count_ == GetCapacity()) Grow();
    Items_[static_cast<size_t>(Count_)] = Item;
    return Count_++;
  }
  // -1 when Item is already held (nothing added), else as Add.
  int32_t AddUnique(T Item) { return IndexOf(Item) >= 0 ? -1 : Add(Item); }
  bool IsNotEmpty() const { return Count_ > 0; }
  // Count 0; the storage is released and re-made by one growth step from the
  // initial capacity.
  void Clear() {
    Count_ = 0;
    std::vector<T>().swap(Items_);
    Grow();
  }
  // Items 0 .. Source's count - 1 become Source's; the count becomes the
  // larger of both counts. A null Source does nothing.
  void CopyFrom(const TQbxListOf* Source) {
    if (Source != nullptr) CopyFrom(*Source);
  }
  void CopyFrom(const TQbxListOf& Source) {
    if (&Source == this) return;
    const int32_t N = Source.Count_;
    if (GetCapacity() < N) Items_.resize(static_cast<size_t>(N));
    std::copy_n(Source.Items_.data(), N, Items_.data());
    Count_ = std::max(Count_, N);
  }
  // Items after Index move down one place.
  void Delete(int32_t Index) {
    assert(Index >= 0 && Index < Count_);
    std::copy(Items_.begin() + Index + 1, Items_.begin() + Count_, Items_.begin() + Index);
    --Count_;
  }
  int32_t GetCapacity() const { return static_cast<int32_t>(Items_.size()); }
  int32_t GetCount() const { return Count_; }
  TQbxListEnumeratorOf<T> GetEnumerator() const { return TQbxListEnumeratorOf<T>(*this); }
  // The storage itself (its length is the capacity, not the count).
  std::span<T> GetItemArray() { return std::span<T>(Items_); }
  T GetItem(int32_t Index) const {
    assert(Index >= 0 && Index < Count_);
    return Items_[static_cast<size_t>(Index)];
  }
  // Enlarges the storage by one growth step; new slots are null.
  void Grow() {
    const int32_t C = Items_.empty() ? std::max(InitialCapacity_, 0) : GetCapacity();
    Items_.resize(static_cast<size_t>(QbxListGrownCapacity(C)));
  }
  // The first index holding Item, -1 when absent.
  int32_t IndexOf(T Item) const {
    const T* Begin = Items_.data();
    const T* Found = std::find(Begin, Begin + Count_, Item);
    return Found == Begin + Count_ ? -1 : static_cast<int32_t>(Found - Begin);
  }
  // Removes the null items, keeping the order of the others.
  void Pack() {
    T* Begin = Items_.data();
    Count_ = static_cast<int32_t>(std::remove(Begin, Begin + Count_, T{}) - Begin);
  }
  // Sets the count; the storage is not touched (Value must not exceed the capacity).
  void SetCount(int32_t Value) {
    assert(Value >= 0 && Value <= GetCapacity());
    Count_ = Value;
  }
  void SetItem(int32_t Index, T Item) {
    assert(Index >= 0 && Index < GetCapacity());
    Items_[static_cast<size_t>(Index)] = Item;
  }

  // Range-for over the items in use.
  T* begin() { return Items_.data(); }
  T* end() { return Items_.data() + Count_; }
  const T* begin() const { return Items_.data(); }
  const T* end() const { return Items_.data() + Count_; }

 private:
  int32_t Count_ = 0;
  int32_t InitialCapacity_ = 0;
  std::vector<T> Items_;  // its size is the capacity
};

using TQbxList = TQbxListOf<void*>;
using TQbxListEnumerator = TQbxListEnumeratorOf<void*>;

}  // namespace kiv
