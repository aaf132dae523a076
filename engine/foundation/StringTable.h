#pragma once
// TStringTable interns strings: one dense id per distinct string, and the
// string back for an id. Ids are handed out in storing order from 0; id 0 is
// the empty string, stored by the constructor; -1 means "not held" (IndexOf).
// The text kept for an id is the string as first stored. A case-insensitive
// table folds the ASCII letters only.
//
// Threads: every operation may be called from any thread at any time.
// Lookups (IndexOf, GetString, and Add of a string already held) take no
// lock: they read the index with acquire loads. Storing a new string (Add of
// an unknown string, Append) takes the table's own mutex, probes again under
// it and publishes the slot with a release store, so several threads may add
// at once. The strings never move and a grown index replaces the old one
// without freeing it: a reference from GetString, and an index a reader is
// still probing, stay valid until the table is destroyed. A string stored
// while a lookup runs may or may not be seen by that lookup.
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// A list of interned value texts.
using TStringKeyArray = std::vector<int32_t>;

class TStringTable {
 public:
  explicit TStringTable(bool CaseSensitive);
  ~TStringTable();
  TStringTable(const TStringTable&) = delete;
  TStringTable& operator=(const TStringTable&) = delete;

  // The id of S, storing S first when the table does not hold it.
  int32_t Add(std::string_view S);
  // Stores S as a new string without looking it up; returns the new id. A
  // string stored twice has two ids; lookups answer with the first.
  int32_t Append(std::string_view S);
  // The id of S, -1 when the table does not hold it; never stores.
  int32_t IndexOf(std::string_view S) const;
  // The text of Id (an id this table handed out; not checked).
  const std::string& GetString(int32_t Id) const {
    const TPlace P = PlaceOf(Id);
    return FSegments[P.Segment].load(std::memory_order_acquire)[P.Offset];
  }

  int32_t GetCount() const { return FCount.load(std::memory_order_acquire); }

 private:
  // Strings live in segments that are never moved (in place of a growable
  // string array, whose growth would move them under a reader): segment 0
  // holds ids 0 .. 4095, segment s >= 1 the ids 4096 * 2^(s-1) ..
  // 4096 * 2^s - 1. The index over them is our own open addressing, in place
  // of the chained string dictionary; lookups keep its answers.
  static constexpr int32_t kSegmentBits = 12;
  static constexpr int32_t kSegments = 32 - kSegmentBits;
  struct TPlace {
    uint32_t Segment;
    uint32_t Offset;
  };
  static TPlace PlaceOf(int32_t Id) {
    const uint32_t U = static_cast<uint32_t>(Id);
    const uint32_t Width = static_cast<uint32_t>(std::bit_width(U));
    if (Width <= static_cast<uint32_t>(kSegmentBits)) return {0, U};
    const uint32_t S = Width - kSegmentBits;
    return {S, U - (1u << (Width - 1))};
  }
  static uint32_t SegmentLength(uint32_t S) { return S == 0 ? 1u << kSegmentBits : 1u << (kSegmentBits + S - 1); }

  // Open-addressed index over the ids. A slot is one word, hash tag in the
  // high half and id + 1 in the low half, 0 = free; a slot once filled never
  // changes. The size is a power of two. The published index is one word:
  // the slot array's address (64-byte aligned) with the log2 of its size in
  // the low bits, so that a lookup needs a single load to reach the slots.
  static constexpr uintptr_t kSizeBits = 63;
  struct TFreeSlots {
    void operator()(std::atomic<uint64_t>* P) const { ::operator delete[](P, std::align_val_t(64)); }
  };
  using TSlots = std::unique_ptr<std::atomic<uint64_t>[], TFreeSlots>;
  struct TIndex {
    std::atomic<uint64_t>* Slots;
    size_t Mask;
  };
  TIndex CurrentIndex(std::memory_order Order) const {
    const uintptr_t W = FIndex.load(Order);
    return {reinterpret_cast<std::atomic<uint64_t>*>(W & ~kSizeBits), (size_t{1} << (W & kSizeBits)) - 1};
  }
  static uint64_t SlotOf(uint64_t Hash, int32_t Id) {
    return (Hash & 0xFFFFFFFF00000000ull) | static_cast<uint32_t>(Id + 1);
  }
  static bool SameTag(uint64_t Slot, uint64_t Hash) { return ((Slot ^ Hash) >> 32) == 0; }
  static int32_t IdOf(uint64_t Slot) { return static_cast<int32_t>(static_cast<uint32_t>(Slot)) - 1; }

  uint64_t HashOf(std::string_view S) const;
  bool Matches(int32_t Id, std::string_view S) const;
  // Walks the probe sequence of Hash from slot I: the id of S, or -1 with I
  // left at the first free slot.
  int32_t Probe(const TIndex& Index, std::string_view S, uint64_t Hash, size_t& I) const;
  int32_t Store(std::string_view S, uint64_t Hash, size_t Slot);
  static size_t FreeSlotFor(const TIndex& Index, uint64_t Hash);
  // Makes an index of 2^Log2Size slots (holding the ids stored so far when
  // WithIds), keeps it and publishes it.
  void PublishIndex(uint32_t Log2Size, bool WithIds);
  void GrowIndex();

  const bool FCaseSensitive;
  std::atomic<int32_t> FCount{0};
  std::array<std::atomic<std::string*>, kSegments> FSegments{};
  // The index readers probe; the ones it replaced stay in FIndexes (together
  // at most the size of the current one) until the table dies.
  std::atomic<uintptr_t> FIndex{0};
  // Below: written under FLock only.
  std::vector<TSlots> FIndexes;
  std::vector<uint64_t> FHashes;  // per id, for re-indexing
  std::mutex FLock;
};

}  // namespace kiv
