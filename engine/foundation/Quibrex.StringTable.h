#pragma once
// TStringTable interns strings: one dense id per distinct string, and the
// string back for an id. Ids are handed out in storing order from 0; id 0 is
// the empty string, stored by the constructor; -1 means "not held" (IndexOf).
// The text kept for an id is the string as first stored. A case-insensitive
// table folds the ASCII letters only.
//
// Threads: no operation takes the lock. A table shared between threads is
// guarded by its callers with GetLock(): the exclusive side around Add and
// Append, the shared side around IndexOf. The strings themselves never move:
// GetString may be called without the lock, and the reference it gives stays
// valid while other threads add, until the table is destroyed.
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <shared_mutex>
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
    return Segments_[P.Segment].load(std::memory_order_acquire)[P.Offset];
  }

  int32_t GetCount() const { return Count_.load(std::memory_order_acquire); }
  bool GetCaseSensitive() const { return CaseSensitive_; }
  // The multi-reader/exclusive-writer lock for callers that share the table.
  std::shared_mutex& GetLock() const { return Lock_; }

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

  // Open-addressed index over the ids: slot = (hash tag, id + 1), 0 = free.
  struct TSlot {
    uint32_t Tag;
    int32_t IdPlus1;
  };

  uint64_t HashOf(std::string_view S) const;
  bool Matches(int32_t Id, std::string_view S) const;
  int32_t Store(std::string_view S, uint64_t Hash, size_t Slot);
  size_t FreeSlotFor(uint64_t Hash) const;
  void GrowIndex();

  const bool CaseSensitive_;
  std::atomic<int32_t> Count_{0};
  std::array<std::atomic<std::string*>, kSegments> Segments_{};
  std::vector<TSlot> Slots_;     // its size is a power of two
  std::vector<uint64_t> Hashes_;  // per id, for re-indexing
  mutable std::shared_mutex Lock_;
};

}  // namespace kiv
