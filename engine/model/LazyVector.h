#pragma once
// A vector that costs one pointer while it is empty: the storage is made on
// the first insertion. Most elements never fill most of their lists (array
// bounds, field instances, helpers, interfaces, callers), so the element
// classes hold their rarely used lists in this form. Reading an empty list
// allocates nothing; it reads as an empty std::vector.
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

namespace kiv {

template <typename T>
class TLazyVector {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;
  using iterator = typename std::vector<T>::iterator;

  TLazyVector() = default;
  TLazyVector(std::initializer_list<T> Items) {
    if (Items.size() != 0) FItems = std::make_unique<std::vector<T>>(Items);
  }
  TLazyVector(const TLazyVector& Other) { *this = Other; }
  TLazyVector(TLazyVector&&) noexcept = default;
  TLazyVector& operator=(const TLazyVector& Other) {
    if (this != &Other) {
      if (Other.empty())
        FItems.reset();
      else
        FItems = std::make_unique<std::vector<T>>(*Other.FItems);
    }
    return *this;
  }
  TLazyVector& operator=(TLazyVector&&) noexcept = default;
  TLazyVector& operator=(const std::vector<T>& Items) {
    if (Items.empty())
      FItems.reset();
    else
      Vector() = Items;
    return *this;
  }

  // The items as a vector (a shared empty one while nothing was added).
  const std::vector<T>& Items() const { return FItems ? *FItems : Empty(); }
  operator const std::vector<T>&() const { return Items(); }
  // The storage, made now when it does not exist yet.
  std::vector<T>& Vector() {
    if (!FItems) FItems = std::make_unique<std::vector<T>>();
    return *FItems;
  }

  bool empty() const { return !FItems || FItems->empty(); }
  size_t size() const { return FItems ? FItems->size() : 0; }
  const T& operator[](size_t Index) const { return (*FItems)[Index]; }
  T& operator[](size_t Index) { return (*FItems)[Index]; }
  const T& front() const { return FItems->front(); }
  const T& back() const { return FItems->back(); }
  typename std::vector<T>::const_reverse_iterator rbegin() const { return Items().rbegin(); }
  typename std::vector<T>::const_reverse_iterator rend() const { return Items().rend(); }
  const_iterator begin() const { return Items().begin(); }
  const_iterator end() const { return Items().end(); }
  iterator begin() { return FItems ? FItems->begin() : iterator(); }
  iterator end() { return FItems ? FItems->end() : iterator(); }

  void push_back(const T& Item) { Vector().push_back(Item); }
  template <typename It>
  void insert(const_iterator Pos, It First, It Last) {
    if (First == Last) return;
    const auto Offset = Pos - begin();
    std::vector<T>& V = Vector();
    V.insert(V.begin() + Offset, First, Last);
  }
  iterator erase(const_iterator Pos) { return FItems->erase(Pos); }
  void assign(size_t Count, const T& Item) {
    if (Count == 0)
      FItems.reset();
    else
      Vector().assign(Count, Item);
  }
  // Frees the storage.
  void clear() { FItems.reset(); }

  friend bool operator==(const TLazyVector& A, const TLazyVector& B) { return A.Items() == B.Items(); }
  friend bool operator==(const TLazyVector& A, const std::vector<T>& B) { return A.Items() == B; }

 private:
  static const std::vector<T>& Empty() {
    static const std::vector<T> None;
    return None;
  }
  std::unique_ptr<std::vector<T>> FItems;
};

}  // namespace kiv
