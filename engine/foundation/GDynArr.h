#pragma once
// Growable arrays with a fixed growth step (never proportional):
//   TDynPointerArray  pointers, optionally owning the objects they point to
//                     (TDynPointerArrayOf<T*> for typed pointers; owning needs
//                     a pointer to an object type, not void*);
//   TDynIntegerArray  32-bit integers.
// The storage length is the capacity; slots never written are null / 0.
// Indexes are not checked (GetItem, Delete: below the count).
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <span>
#include <stdexcept>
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
      : GrowBy_(GrowBy < 1 ? 1 : GrowBy),
        InitialSize_(std::max(InitialSize, 0)),
        Items_(static_cast<size_t>(InitialSize_)) {}

  // Appends Item (growing by the step when full); returns its index.
  int32_t Add(T Item) {
    if (Count_ == GetCapacity()) Grow();
    Items_[static_cast<size_t>(Count_)] = Item;
    return Count_++;
  }
  // Count 0 and InitialSize null / zero slots; held objects are not freed.
  void Clear() {
    Count_ = 0;
    std::vector<T>(static_cast<size_t>(InitialSize_)).swap(Items_);
  }
  // Items after Index move down one place.
  void Delete(int32_t Index) {
    assert(Index >= 0 && Index < Count_);
    std::copy(Items_.begin() + Index + 1, Items_.begin() + Count_, Items_.begin() + Index);
    --Count_;
  }
  void Grow() { Items_.resize(Items_.size() + static_cast<size_t>(GrowBy_)); }
  int32_t GetCount() const { return Count_; }
  int32_t GetInitialSize() const { return InitialSize_; }
  T GetItem(int32_t Index) const {
    assert(Index >= 0 && Index < GetCapacity());
    return Items_[static_cast<size_t>(Index)];
  }
  int32_t GetCapacity() const { return static_cast<int32_t>(Items_.size()); }
  int32_t IndexOf(T Item) const {
    const T* Begin = Items_.data();
    const T* Found = std::find(Begin, Begin + Count_, Item);
    return Found == Begin + Count_ ? -1 : static_cast<int32_t>(Found - Begin);
  }
  // Sets the count; the storage is not touched.
  void SetCount(int32_t Value) {
    assert(Value >= 0 && Value <= GetCapacity());
    Count_ = Value;
  }
  // Index beyond the storage: the capacity becomes Index + step + 1. The count
  // becomes at least Index + 1.
  void SetItem(int32_t Index, T Item) {
    assert(Index >= 0);
    if (Index >= GetCapacity()) Items_.resize(static_cast<size_t>(Index) + static_cast<size_t>(GrowBy_) + 1);
    Items_[static_cast<size_t>(Index)] = Item;
    if (Index >= Count_) Count_ = Index + 1;
  }

  // Range-for over the items in use.
  const T* begin() const { return Items_.data(); }
  const T* end() const { return Items_.data() + Count_; }

 protected:
  int32_t Count_ = 0;
  int32_t GrowBy_;
  int32_t InitialSize_;
  std::vector<T> Items_;  // its size is the capacity
};

template <class T>
class TDynPointerArrayOf : public TDynArrayStorage<T> {
  static_assert(std::is_pointer_v<T>, "a pointer array holds pointers");
  static constexpr bool kCanOwn = std::is_object_v<std::remove_pointer_t<T>>;
  using Base = TDynArrayStorage<T>;

 public:
  using value_type = T;

  TDynPointerArrayOf(int32_t InitialSize, bool OwnsObjects, int32_t GrowBy) : Base(InitialSize, GrowBy) {
    SetOwnsObjects(OwnsObjects);
  }
  // The growth step comes last: (InitialSize, OwnsObjects, GrowBy).
  TDynPointerArrayOf(int32_t, int32_t, bool) = delete;
  TDynPointerArrayOf(const TDynPointerArrayOf&) = delete;
  TDynPointerArrayOf& operator=(const TDynPointerArrayOf&) = delete;
  ~TDynPointerArrayOf() { FreeObjects(); }

  void AddUnique(T Item) {
    if (this->IndexOf(Item) < 0) this->Add(Item);
  }
  bool IsNotEmpty() const { return this->Count_ > 0; }
  // Items 0 .. Source's count - 1 become Source's (the capacity grows to
  // Source's count + step when too small); the count becomes the larger of
  // both. A null Source does nothing.
  void CopyFrom(const TDynPointerArrayOf* Source) {
    if (Source != nullptr) CopyFrom(*Source);
  }
  void CopyFrom(const TDynPointerArrayOf& Source) {
    if (&Source == this) return;
    const int32_t N = Source.Count_;
    if (this->GetCapacity() < N) this->Items_.resize(static_cast<size_t>(N) + static_cast<size_t>(this->GrowBy_));
    std::copy_n(Source.Items_.data(), N, this->Items_.data());
    this->Count_ = std::max(this->Count_, N);
  }
  // The storage itself (its length is the capacity).
  std::span<T> GetItemArray() { return std::span<T>(this->Items_); }
  bool GetOwnsObjects() const { return OwnsObjects_; }
  // Removes the null items, keeping the order of the others.
  void Pack() {
    T* Begin = this->Items_.data();
    this->Count_ = static_cast<int32_t>(std::remove(Begin, Begin + this->Count_, nullptr) - Begin);
  }
  void SetOwnsObjects(bool Value) {
    if (Value && !kCanOwn) throw std::invalid_argument("only an array of object pointers can own its items");
    OwnsObjects_ = Value;
  }

  // Range-for over the items in use.
  using Base::begin;
  using Base::end;
  T* begin() { return this->Items_.data(); }
  T* end() { return this->Items_.data() + this->Count_; }

 private:
  void FreeObjects() {
    if constexpr (kCanOwn) {
      if (OwnsObjects_)
        for (int32_t I = this->Count_ - 1; I >= 0; --I) delete this->Items_[static_cast<size_t>(I)];
    }
  }

  bool OwnsObjects_ = false;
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
  std::string ToText() const;
};

}  // namespace kiv
