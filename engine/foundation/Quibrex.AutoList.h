#pragma once
// TAutoList: a list of pointers that can own the objects they point to.
// With OwnsObjects, destruction deletes the items still in the list, last
// first; items taken out earlier (Clear, Delete, Remove) are not deleted.
// TAutoList holds untyped pointers and cannot own; TAutoListOf<T*> holds
// typed pointers and can. Indexes are not checked.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace kiv {

template <class T>
class TAutoListOf {
  static_assert(std::is_pointer_v<T>, "an auto list holds pointers");
  static constexpr bool kCanOwn = std::is_object_v<std::remove_pointer_t<T>>;

 public:
  using TList = std::vector<T>;

  explicit TAutoListOf(bool OwnsObjects) : OwnsObjects_(OwnsObjects) {
    if (OwnsObjects && !kCanOwn) throw std::invalid_argument("only a list of object pointers can own its items");
  }
  TAutoListOf(const TAutoListOf&) = delete;
  TAutoListOf& operator=(const TAutoListOf&) = delete;
  ~TAutoListOf() {
    if constexpr (kCanOwn) {
      if (OwnsObjects_)
        for (size_t I = List_.size(); I-- > 0;) delete List_[I];
    }
  }

  int32_t Add(T Item) {
    List_.push_back(Item);
    return static_cast<int32_t>(List_.size() - 1);
  }
  bool IsNotEmpty() const { return !List_.empty(); }
  // Count and capacity become 0; the items are not deleted.
  void Clear() { TList().swap(List_); }
  void Delete(int32_t Index) {
    assert(Index >= 0 && Index < GetCount());
    List_.erase(List_.begin() + Index);
  }
  T Get(int32_t Index) const {
    assert(Index >= 0 && Index < GetCount());
    return List_[static_cast<size_t>(Index)];
  }
  int32_t GetCapacity() const { return static_cast<int32_t>(List_.capacity()); }
  int32_t GetCount() const { return static_cast<int32_t>(List_.size()); }
  // The wrapped list itself.
  TList& GetList() { return List_; }
  const TList& GetList() const { return List_; }
  // The first index holding Item, -1 when absent.
  int32_t IndexOf(T Item) const {
    auto Found = std::find(List_.begin(), List_.end(), Item);
    return Found == List_.end() ? -1 : static_cast<int32_t>(Found - List_.begin());
  }
  void Insert(int32_t Index, T Item) {
    assert(Index >= 0 && Index <= GetCount());
    List_.insert(List_.begin() + Index, Item);
  }
  void Put(int32_t Index, T Item) {
    assert(Index >= 0 && Index < GetCount());
    List_[static_cast<size_t>(Index)] = Item;
  }
  // Takes out the first occurrence of Item; its former index, -1 when absent.
  int32_t Remove(T Item) {
    const int32_t I = IndexOf(Item);
    if (I >= 0) Delete(I);
    return I;
  }
  // Removes the null items, keeping the order of the others.
  void Pack() { List_.erase(std::remove(List_.begin(), List_.end(), nullptr), List_.end()); }
  // Reserves room for Value items (never below the count).
  void SetCapacity(int32_t Value) {
    if (Value > GetCapacity()) List_.reserve(static_cast<size_t>(Value));
  }
  // A larger count appends null items; a smaller one drops items (not deleted).
  void SetCount(int32_t Value) { List_.resize(static_cast<size_t>(std::max(Value, 0))); }
  // Replaces the wrapped list; the items of the old one are not deleted.
  void SetList(TList List) { List_ = std::move(List); }
  // Sorts by Compare(A, B), which returns < 0 when A goes before B, 0 when
  // they are equal (equal items keep their order), > 0 otherwise.
  template <class Cmp>
  void Sort(Cmp&& Compare) {
    std::stable_sort(List_.begin(), List_.end(), [&](T A, T B) { return Compare(A, B) < 0; });
  }

  T* begin() { return List_.data(); }
  T* end() { return List_.data() + List_.size(); }
  const T* begin() const { return List_.data(); }
  const T* end() const { return List_.data() + List_.size(); }

 private:
  TList List_;
  bool OwnsObjects_;
};

using TAutoList = TAutoListOf<void*>;

}  // namespace kiv
