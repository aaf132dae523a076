#pragma once
// TAutoList: a list of pointers that never owns what they point to (an owner
// of the items keeps them elsewhere, in unique_ptrs). TAutoList holds untyped
// pointers, TAutoListOf<T*> typed ones. Indexes are not checked.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace kiv {

template <class T>
class TAutoListOf {
  static_assert(std::is_pointer_v<T>, "an auto list holds pointers");

 public:
  using TList = std::vector<T>;

  TAutoListOf() = default;
  TAutoListOf(const TAutoListOf&) = delete;
  TAutoListOf& operator=(const TAutoListOf&) = delete;

  int32_t Add(T Item) {
    FList.push_back(Item);
    return static_cast<int32_t>(FList.size() - 1);
  }
  bool IsNotEmpty() const { return !FList.empty(); }
  // Count and capacity become 0.
  void Clear() { TList().swap(FList); }
  void Delete(int32_t Index) {
    assert(Index >= 0 && Index < GetCount());
    FList.erase(FList.begin() + Index);
  }
  T Get(int32_t Index) const {
    assert(Index >= 0 && Index < GetCount());
    return FList[static_cast<size_t>(Index)];
  }
  int32_t GetCapacity() const { return static_cast<int32_t>(FList.capacity()); }
  int32_t GetCount() const { return static_cast<int32_t>(FList.size()); }
  // The wrapped list itself.
  TList& GetList() { return FList; }
  const TList& GetList() const { return FList; }
  // The first index holding Item, -1 when absent.
  int32_t IndexOf(T Item) const {
    auto Found = std::find(FList.begin(), FList.end(), Item);
    return Found == FList.end() ? -1 : static_cast<int32_t>(Found - FList.begin());
  }
  void Insert(int32_t Index, T Item) {
    assert(Index >= 0 && Index <= GetCount());
    FList.insert(FList.begin() + Index, Item);
  }
  void Put(int32_t Index, T Item) {
    assert(Index >= 0 && Index < GetCount());
    FList[static_cast<size_t>(Index)] = Item;
  }
  // Takes out the first occurrence of Item; its former index, -1 when absent.
  int32_t Remove(T Item) {
    const int32_t I = IndexOf(Item);
    if (I >= 0) Delete(I);
    return I;
  }
  // Removes the null items, keeping the order of the others.
  void Pack() { FList.erase(std::remove(FList.begin(), FList.end(), nullptr), FList.end()); }
  // Reserves room for Value items (never below the count).
  // Kept without a product caller: its tests check the class's behaviour through it.
  void SetCapacity(int32_t Value) {
    if (Value > GetCapacity()) FList.reserve(static_cast<size_t>(Value));
  }
  // A larger count appends null items; a smaller one drops items.
  void SetCount(int32_t Value) { FList.resize(static_cast<size_t>(std::max(Value, 0))); }
  // Replaces the wrapped list.
  // Kept without a product caller: its tests check the class's behaviour through it.
  void SetList(TList List) { FList = std::move(List); }
  // Sorts by Compare(A, B), which returns < 0 when A goes before B, 0 when
  // they are equal (equal items keep their order), > 0 otherwise.
  template <class Cmp>
  void Sort(Cmp&& Compare) {
    std::stable_sort(FList.begin(), FList.end(), [&](T A, T B) { return Compare(A, B) < 0; });
  }

  T* begin() { return FList.data(); }
  T* end() { return FList.data() + FList.size(); }
  const T* begin() const { return FList.data(); }
  const T* end() const { return FList.data() + FList.size(); }

 private:
  TList FList;
};

using TAutoList = TAutoListOf<void*>;

}  // namespace kiv
