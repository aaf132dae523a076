#pragma once
// Chained hash maps with a bucket count that grows along a fixed table of
// primes (kept below one entry for two buckets):
//   TQbxDictionaryString       string keys (the ASCII letters fold in the
//                              case-insensitive operations);
//   TQbxDictionaryDualNumeric  keys made of two 32-bit integers.
// Adding never looks for an existing entry: a key added twice is held twice.
// Every lookup answers with the value stored first among the entries of a
// key, and Remove takes out that same entry, so the next one answers after
// it. Values are pointers or integers (TQbxDictionaryString holds void*;
// TQbxDictionaryStringOf<V> any other pointer or integer type). With
// OwnsValues, values must be pointers to objects; the dictionary deletes them
// when it drops their entries (Remove, Clear, destruction).
#include <cassert>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/Quibrex.TextHash.h"

namespace kiv {

// The bucket count that follows Size when a dictionary grows.
int32_t QbxDictionaryNextSize(int32_t Size);

namespace dictdetail {

template <class V>
inline constexpr bool kCanOwn = std::is_pointer_v<V> && std::is_object_v<std::remove_pointer_t<V>>;

template <class V>
inline void FreeValue(V Value) {
  if constexpr (kCanOwn<V>) delete Value;
}

template <class V>
inline void CheckOwnership(bool OwnsValues) {
  if (OwnsValues && !kCanOwn<V>)
    throw std::invalid_argument("only a dictionary of object pointers can own its values");
}

// H mod D for a fixed bucket count D, by multiplication instead of division.
class TBucketMod {
 public:
  explicit TBucketMod(int32_t D = 1) : D_(static_cast<uint32_t>(D)), M_(~uint64_t{0} / D_ + 1) {}
  size_t Of(uint32_t H) const {
#ifdef __SIZEOF_INT128__
    return static_cast<size_t>((static_cast<unsigned __int128>(M_ * H) * D_) >> 64);
#else
    return static_cast<size_t>(H % D_);
#endif
  }

 private:
  uint32_t D_;
  uint64_t M_;
};

// Chains of entry indexes over a bucket array; an entry's place in its chain
// follows the order of insertion, oldest first.
struct TChains {
  std::vector<int32_t> Heads;  // per bucket: first entry, -1 when free
  std::vector<int32_t> Tails;  // per bucket: last entry (valid when Heads >= 0)

  TBucketMod Mod;

  void Reset(int32_t Size) {
    Heads.assign(static_cast<size_t>(Size), -1);
    Tails.assign(static_cast<size_t>(Size), -1);
    Mod = TBucketMod(Size);
  }

  // Appends entry I of Entries to the end of bucket B's chain.
  template <class TEntry>
  void Append(std::vector<TEntry>& Entries, size_t B, int32_t I) {
    Entries[static_cast<size_t>(I)].Next = -1;
    if (Heads[B] < 0)
      Heads[B] = I;
    else
      Entries[static_cast<size_t>(Tails[B])].Next = I;
    Tails[B] = I;
  }
};

}  // namespace dictdetail

template <class V>
class TQbxDictionaryStringOf {
  static_assert(std::is_trivially_copyable_v<V> && sizeof(V) <= 8, "values are pointers or integers");

 public:
  TQbxDictionaryStringOf(bool CaseSensitive, int32_t Size, bool OwnsValues)
      : CaseSensitive_(CaseSensitive), InitialSize_(Size < 1 ? 1 : Size), OwnsValues_(OwnsValues) {
    dictdetail::CheckOwnership<V>(OwnsValues);
    Size_ = InitialSize_;
    Chains_.Reset(Size_);
  }
  TQbxDictionaryStringOf(const TQbxDictionaryStringOf&) = delete;
  TQbxDictionaryStringOf& operator=(const TQbxDictionaryStringOf&) = delete;
  ~TQbxDictionaryStringOf() { FreeValues(); }

  // Adds Key with Value, keys compared ignoring the case of ASCII letters.
  void Add(std::string_view Key, V Value) { Insert(Key, HashTextAsciiNoCase(Key), Value); }
  // Adds Key with Value, keys compared exactly.
  void AddCaseSensitive(std::string_view Key, V Value) { Insert(Key, HashTextExact(Key), Value); }

  bool ContainsKey(std::string_view Key) const { return Find<true>(Key) >= 0; }
  bool TryGetValue(std::string_view Key, V& Value) const { return Get<true>(Key, Value); }
  bool TryGetValueCaseSensitive(std::string_view Key, V& Value) const { return Get<false>(Key, Value); }

  // Removes the entry of Key (case-insensitive) that lookups answer with;
  // false when Key is not held.
  bool Remove(std::string_view Key) {
    const uint64_t H = HashTextAsciiNoCase(Key);
    const size_t B = Bucket(H);
    int32_t Prev = -1;
    for (int32_t I = Chains_.Heads[B]; I >= 0; Prev = I, I = Entries_[static_cast<size_t>(I)].Next) {
      TEntry& E = Entries_[static_cast<size_t>(I)];
      if (E.Hash != H || !SameTextAscii(E.Key, Key)) continue;
      if (Prev < 0)
        Chains_.Heads[B] = E.Next;
      else
        Entries_[static_cast<size_t>(Prev)].Next = E.Next;
      if (Chains_.Tails[B] == I) Chains_.Tails[B] = Prev;
      if (OwnsValues_) dictdetail::FreeValue(E.Value);
      E.Live = false;
      E.Next = -1;
      std::string().swap(E.Key);
      --Count_;
      ++Dead_;
      if (Dead_ > 64 && Dead_ > Count_) Rebuild(Size_);
      return true;
    }
    return false;
  }

  // Drops every entry (freeing owned values) and returns to the initial bucket count.
  void Clear() {
    FreeEntries();
    Size_ = InitialSize_;
    Chains_.Reset(Size_);
  }
  // Drops every entry, freeing owned values; the bucket count stays.
  void FreeEntries() {
    FreeValues();
    Entries_.clear();
    Count_ = 0;
    Dead_ = 0;
    Chains_.Reset(Size_);
  }

  int32_t GetCount() const { return Count_; }
  // The current bucket count.
  int32_t GetSize() const { return Size_; }
  bool GetCaseSensitive() const { return CaseSensitive_; }
  bool GetOwnsValues() const { return OwnsValues_; }

 private:
  struct TEntry {
    std::string Key;
    uint64_t Hash;
    V Value;
    int32_t Next;
    bool Live;
  };

  void FreeValues() {
    if (OwnsValues_) {
      for (TEntry& E : Entries_)
        if (E.Live) dictdetail::FreeValue(E.Value);
    }
  }

  size_t Bucket(uint64_t H) const { return Chains_.Mod.Of(static_cast<uint32_t>(H)); }

  void Link(int32_t I) { Chains_.Append(Entries_, Bucket(Entries_[static_cast<size_t>(I)].Hash), I); }

  void Insert(std::string_view Key, uint64_t H, V Value) {
    Entries_.push_back(TEntry{std::string(Key), H, Value, -1, true});
    Link(static_cast<int32_t>(Entries_.size() - 1));
    ++Count_;
    if (Count_ * int64_t{2} >= Size_) Rebuild(QbxDictionaryNextSize(Size_));
  }

  // Re-links the live entries over NewSize buckets in the order they were
  // added, dropping removed ones.
  void Rebuild(int32_t NewSize) {
    if (Dead_ > 0) {
      size_t Out = 0;
      for (size_t In = 0; In < Entries_.size(); ++In) {
        if (!Entries_[In].Live) continue;
        if (Out != In) Entries_[Out] = std::move(Entries_[In]);
        ++Out;
      }
      Entries_.resize(Out);
      Dead_ = 0;
    }
    Size_ = NewSize;
    Chains_.Reset(Size_);
    for (size_t I = 0; I < Entries_.size(); ++I) Link(static_cast<int32_t>(I));
  }

  template <bool NoCase>
  int32_t Find(std::string_view Key) const {
    const uint64_t H = NoCase ? HashTextAsciiNoCase(Key) : HashTextExact(Key);
    for (int32_t I = Chains_.Heads[Bucket(H)]; I >= 0; I = Entries_[static_cast<size_t>(I)].Next) {
      const TEntry& E = Entries_[static_cast<size_t>(I)];
      if (E.Hash == H && (NoCase ? SameTextAscii(E.Key, Key) : E.Key == Key)) return I;
    }
    return -1;
  }

  template <bool NoCase>
  bool Get(std::string_view Key, V& Value) const {
    const int32_t I = Find<NoCase>(Key);
    if (I < 0) return false;
    Value = Entries_[static_cast<size_t>(I)].Value;
    return true;
  }

  bool CaseSensitive_;
  int32_t InitialSize_;
  int32_t Size_ = 0;
  int32_t Count_ = 0;
  int32_t Dead_ = 0;  // removed entries still in Entries_
  bool OwnsValues_;
  std::vector<TEntry> Entries_;  // in the order of insertion
  dictdetail::TChains Chains_;
};

using TQbxDictionaryString = TQbxDictionaryStringOf<void*>;

template <class V>
class TQbxDictionaryDualNumericOf {
  static_assert(std::is_trivially_copyable_v<V> && sizeof(V) <= 8, "values are pointers or integers");

 public:
  TQbxDictionaryDualNumericOf(bool OwnsValues, int32_t Size)
      : Size_(Size < 1 ? 1 : Size), OwnsValues_(OwnsValues) {
    dictdetail::CheckOwnership<V>(OwnsValues);
    Chains_.Reset(Size_);
  }
  TQbxDictionaryDualNumericOf(const TQbxDictionaryDualNumericOf&) = delete;
  TQbxDictionaryDualNumericOf& operator=(const TQbxDictionaryDualNumericOf&) = delete;
  ~TQbxDictionaryDualNumericOf() { FreeValues(); }

  void Add(int32_t Key1, int32_t Key2, V Value) {
    Entries_.push_back(TEntry{Key1, Key2, Value, -1});
    Link(static_cast<int32_t>(Entries_.size() - 1));
    if (static_cast<int64_t>(Entries_.size()) * 2 >= Size_) Rebuild(QbxDictionaryNextSize(Size_));
  }
  bool ContainsKey(int32_t Key1, int32_t Key2) const { return Find(Key1, Key2) >= 0; }
  // Value becomes the stored value, or a null value when the pair is absent.
  bool TryGetValue(int32_t Key1, int32_t Key2, V& Value) const {
    const int32_t I = Find(Key1, Key2);
    Value = I >= 0 ? Entries_[static_cast<size_t>(I)].Value : V{};
    return I >= 0;
  }
  // Replaces the value of the pair's entry (nothing is freed), else adds it.
  void AddOrSetValue(int32_t Key1, int32_t Key2, V Value) {
    const int32_t I = Find(Key1, Key2);
    if (I >= 0)
      Entries_[static_cast<size_t>(I)].Value = Value;
    else
      Add(Key1, Key2, Value);
  }
  // Drops every entry, freeing owned values; the bucket count stays.
  void FreeEntries() {
    FreeValues();
    Entries_.clear();
    Chains_.Reset(Size_);
  }

  int32_t GetCount() const { return static_cast<int32_t>(Entries_.size()); }
  int32_t GetSize() const { return Size_; }
  bool GetOwnsValues() const { return OwnsValues_; }

 private:
  struct TEntry {
    int32_t Key1;
    int32_t Key2;
    V Value;
    int32_t Next;
  };

  void FreeValues() {
    if (OwnsValues_) {
      for (TEntry& E : Entries_) dictdetail::FreeValue(E.Value);
    }
  }

  size_t Bucket(int32_t Key1, int32_t Key2) const {
    uint64_t H = (uint64_t{static_cast<uint32_t>(Key1)} << 32) | static_cast<uint32_t>(Key2);
    H = textdetail::FinishHash(H * 0x9e3779b97f4a7c15ull);
    return Chains_.Mod.Of(static_cast<uint32_t>(H));
  }

  void Link(int32_t I) {
    const TEntry& E = Entries_[static_cast<size_t>(I)];
    Chains_.Append(Entries_, Bucket(E.Key1, E.Key2), I);
  }

  void Rebuild(int32_t NewSize) {
    Size_ = NewSize;
    Chains_.Reset(Size_);
    for (size_t I = 0; I < Entries_.size(); ++I) Link(static_cast<int32_t>(I));
  }

  int32_t Find(int32_t Key1, int32_t Key2) const {
    for (int32_t I = Chains_.Heads[Bucket(Key1, Key2)]; I >= 0; I = Entries_[static_cast<size_t>(I)].Next) {
      const TEntry& E = Entries_[static_cast<size_t>(I)];
      if (E.Key1 == Key1 && E.Key2 == Key2) return I;
    }
    return -1;
  }

  int32_t Size_;
  bool OwnsValues_;
  std::vector<TEntry> Entries_;  // in the order of insertion
  dictdetail::TChains Chains_;
};

using TQbxDictionaryDualNumeric = TQbxDictionaryDualNumericOf<void*>;

}  // namespace kiv
