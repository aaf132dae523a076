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
// TQbxDictionaryStringOf<V> any other pointer or integer type), or
// std::unique_ptr<T> for a dictionary that owns its values: those go with
// their entries (Remove, Clear, destruction), and lookups hand out T*.
#include <cassert>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/TextHash.h"

namespace kiv {

// The bucket count that follows Size when a dictionary grows.
int32_t QbxDictionaryNextSize(int32_t Size);

namespace dictdetail {

// What a lookup hands out for a stored value: the value itself, or the
// object an owned value points to.
template <class V>
struct TValueTraits {
  static_assert(std::is_trivially_copyable_v<V> && sizeof(V) <= 8, "values are pointers or integers");
  using TView = V;
  static TView View(const V& Value) { return Value; }
};

template <class T>
struct TValueTraits<std::unique_ptr<T>> {
  using TView = T*;
  static TView View(const std::unique_ptr<T>& Value) { return Value.get(); }
};

// H mod D for a fixed bucket count D, by multiplication instead of division.
class TBucketMod {
 public:
#ifdef __SIZEOF_INT128__
  explicit TBucketMod(int32_t D = 1) : FDivisor(static_cast<uint32_t>(D)), FMultiplier(~uint64_t{0} / FDivisor + 1) {}
  size_t Of(uint32_t H) const {
    return static_cast<size_t>((static_cast<unsigned __int128>(FMultiplier * H) * FDivisor) >> 64);
  }
#else
  // Without 128-bit products (x86) the plain remainder.
  explicit TBucketMod(int32_t D = 1) : FDivisor(static_cast<uint32_t>(D)) {}
  size_t Of(uint32_t H) const { return static_cast<size_t>(H % FDivisor); }
#endif

 private:
  uint32_t FDivisor;
#ifdef __SIZEOF_INT128__
  uint64_t FMultiplier;
#endif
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
  using TTraits = dictdetail::TValueTraits<V>;

 public:
  using TView = typename TTraits::TView;

  TQbxDictionaryStringOf(bool CaseSensitive, int32_t Size)
      : FCaseSensitive(CaseSensitive), FInitialSize(Size < 1 ? 1 : Size) {
    FSize = FInitialSize;
    FChains.Reset(FSize);
  }
  TQbxDictionaryStringOf(const TQbxDictionaryStringOf&) = delete;
  TQbxDictionaryStringOf& operator=(const TQbxDictionaryStringOf&) = delete;

  // Adds Key with Value, keys compared ignoring the case of ASCII letters.
  void Add(std::string_view Key, V Value) { Insert(Key, HashTextAsciiNoCase(Key), std::move(Value)); }
  // Adds Key with Value, keys compared exactly.
  // Kept without a product caller: its tests check the class's behaviour through it.
  void AddCaseSensitive(std::string_view Key, V Value) { Insert(Key, HashTextExact(Key), std::move(Value)); }

  bool ContainsKey(std::string_view Key) const { return Find<true>(Key) >= 0; }
  bool TryGetValue(std::string_view Key, TView& Value) const { return Get<true>(Key, Value); }
  // Kept without a product caller: its tests check the class's behaviour through it.
  bool TryGetValueCaseSensitive(std::string_view Key, TView& Value) const { return Get<false>(Key, Value); }

  // Removes the entry of Key (case-insensitive) that lookups answer with;
  // false when Key is not held.
  bool Remove(std::string_view Key) {
    const uint64_t H = HashTextAsciiNoCase(Key);
    const size_t B = Bucket(H);
    int32_t Prev = -1;
    for (int32_t I = FChains.Heads[B]; I >= 0; Prev = I, I = FEntries[static_cast<size_t>(I)].Next) {
      TEntry& E = FEntries[static_cast<size_t>(I)];
      if (E.Hash != H || !SameTextAscii(E.Key, Key)) continue;
      if (Prev < 0)
        FChains.Heads[B] = E.Next;
      else
        FEntries[static_cast<size_t>(Prev)].Next = E.Next;
      if (FChains.Tails[B] == I) FChains.Tails[B] = Prev;
      E.Value = V{};  // an owned value goes with its entry
      E.Live = false;
      E.Next = -1;
      std::string().swap(E.Key);
      --FCount;
      ++FDead;
      if (FDead > 64 && FDead > FCount) Rebuild(FSize);
      return true;
    }
    return false;
  }

  // Drops every entry (and owned values) and returns to the initial bucket count.
  void Clear() {
    FreeEntries();
    FSize = FInitialSize;
    FChains.Reset(FSize);
  }
  // Drops every entry (and owned values); the bucket count stays.
  void FreeEntries() {
    FEntries.clear();
    FCount = 0;
    FDead = 0;
    FChains.Reset(FSize);
  }

  int32_t GetCount() const { return FCount; }
  // The current bucket count.
  // Kept without a product caller: its tests check the class's behaviour through it.
  int32_t GetSize() const { return FSize; }

 private:
  struct TEntry {
    std::string Key;
    uint64_t Hash;
    V Value;
    int32_t Next;
    bool Live;
  };

  size_t Bucket(uint64_t H) const { return FChains.Mod.Of(static_cast<uint32_t>(H)); }

  void Link(int32_t I) { FChains.Append(FEntries, Bucket(FEntries[static_cast<size_t>(I)].Hash), I); }

  void Insert(std::string_view Key, uint64_t H, V Value) {
    FEntries.push_back(TEntry{std::string(Key), H, std::move(Value), -1, true});
    Link(static_cast<int32_t>(FEntries.size() - 1));
    ++FCount;
    if (FCount * int64_t{2} >= FSize) Rebuild(QbxDictionaryNextSize(FSize));
  }

  // Re-links the live entries over NewSize buckets in the order they were
  // added, dropping removed ones.
  void Rebuild(int32_t NewSize) {
    if (FDead > 0) {
      size_t Out = 0;
      for (size_t In = 0; In < FEntries.size(); ++In) {
        if (!FEntries[In].Live) continue;
        if (Out != In) FEntries[Out] = std::move(FEntries[In]);
        ++Out;
      }
      FEntries.erase(FEntries.begin() + static_cast<std::ptrdiff_t>(Out), FEntries.end());
      FDead = 0;
    }
    FSize = NewSize;
    FChains.Reset(FSize);
    for (size_t I = 0; I < FEntries.size(); ++I) Link(static_cast<int32_t>(I));
  }

  template <bool NoCase>
  int32_t Find(std::string_view Key) const {
    const uint64_t H = NoCase ? HashTextAsciiNoCase(Key) : HashTextExact(Key);
    for (int32_t I = FChains.Heads[Bucket(H)]; I >= 0; I = FEntries[static_cast<size_t>(I)].Next) {
      const TEntry& E = FEntries[static_cast<size_t>(I)];
      if (E.Hash == H && (NoCase ? SameTextAscii(E.Key, Key) : E.Key == Key)) return I;
    }
    return -1;
  }

  template <bool NoCase>
  bool Get(std::string_view Key, TView& Value) const {
    const int32_t I = Find<NoCase>(Key);
    if (I < 0) return false;
    Value = TTraits::View(FEntries[static_cast<size_t>(I)].Value);
    return true;
  }

  bool FCaseSensitive;
  int32_t FInitialSize;
  int32_t FSize = 0;
  int32_t FCount = 0;
  int32_t FDead = 0;  // removed entries still in FEntries
  std::vector<TEntry> FEntries;  // in the order of insertion
  dictdetail::TChains FChains;
};

using TQbxDictionaryString = TQbxDictionaryStringOf<void*>;

template <class V>
class TQbxDictionaryDualNumericOf {
  using TTraits = dictdetail::TValueTraits<V>;

 public:
  using TView = typename TTraits::TView;

  explicit TQbxDictionaryDualNumericOf(int32_t Size) : FSize(Size < 1 ? 1 : Size) { FChains.Reset(FSize); }
  TQbxDictionaryDualNumericOf(const TQbxDictionaryDualNumericOf&) = delete;
  TQbxDictionaryDualNumericOf& operator=(const TQbxDictionaryDualNumericOf&) = delete;

  void Add(int32_t Key1, int32_t Key2, V Value) {
    FEntries.push_back(TEntry{Key1, Key2, std::move(Value), -1});
    Link(static_cast<int32_t>(FEntries.size() - 1));
    if (static_cast<int64_t>(FEntries.size()) * 2 >= FSize) Rebuild(QbxDictionaryNextSize(FSize));
  }
  bool ContainsKey(int32_t Key1, int32_t Key2) const { return Find(Key1, Key2) >= 0; }
  // Value becomes the stored value, or a null value when the pair is absent.
  bool TryGetValue(int32_t Key1, int32_t Key2, TView& Value) const {
    const int32_t I = Find(Key1, Key2);
    Value = I >= 0 ? TTraits::View(FEntries[static_cast<size_t>(I)].Value) : TView{};
    return I >= 0;
  }
  // Replaces the value of the pair's entry (an owned old value goes), else adds it.
  // Kept without a product caller: its tests check the class's behaviour through it.
  void AddOrSetValue(int32_t Key1, int32_t Key2, V Value) {
    const int32_t I = Find(Key1, Key2);
    if (I >= 0)
      FEntries[static_cast<size_t>(I)].Value = std::move(Value);
    else
      Add(Key1, Key2, std::move(Value));
  }
  // Drops every entry (and owned values); the bucket count stays.
  void FreeEntries() {
    FEntries.clear();
    FChains.Reset(FSize);
  }

  int32_t GetCount() const { return static_cast<int32_t>(FEntries.size()); }
  // Kept without a product caller: its tests check the class's behaviour through it.
  int32_t GetSize() const { return FSize; }

 private:
  struct TEntry {
    int32_t Key1;
    int32_t Key2;
    V Value;
    int32_t Next;
  };

  size_t Bucket(int32_t Key1, int32_t Key2) const {
    uint64_t H = (uint64_t{static_cast<uint32_t>(Key1)} << 32) | static_cast<uint32_t>(Key2);
    H = textdetail::FinishHash(H * 0x9e3779b97f4a7c15ull);
    return FChains.Mod.Of(static_cast<uint32_t>(H));
  }

  void Link(int32_t I) {
    const TEntry& E = FEntries[static_cast<size_t>(I)];
    FChains.Append(FEntries, Bucket(E.Key1, E.Key2), I);
  }

  void Rebuild(int32_t NewSize) {
    FSize = NewSize;
    FChains.Reset(FSize);
    for (size_t I = 0; I < FEntries.size(); ++I) Link(static_cast<int32_t>(I));
  }

  int32_t Find(int32_t Key1, int32_t Key2) const {
    for (int32_t I = FChains.Heads[Bucket(Key1, Key2)]; I >= 0; I = FEntries[static_cast<size_t>(I)].Next) {
      const TEntry& E = FEntries[static_cast<size_t>(I)];
      if (E.Key1 == Key1 && E.Key2 == Key2) return I;
    }
    return -1;
  }

  int32_t FSize;
  std::vector<TEntry> FEntries;  // in the order of insertion
  dictdetail::TChains FChains;
};

using TQbxDictionaryDualNumeric = TQbxDictionaryDualNumericOf<void*>;

}  // namespace kiv
