#include "foundation/StringTable.h"

#include <cstring>

#include "foundation/TextHash.h"

namespace kiv {

namespace {
constexpr uint32_t kInitialSlotBits = 14;  // 16384 slots
}

TStringTable::TStringTable(bool CaseSensitive) : FCaseSensitive(CaseSensitive) {
  {
    std::lock_guard Lock(FLock);
    PublishIndex(kInitialSlotBits, false);
  }
  Append({});
}

TStringTable::~TStringTable() {
  for (auto& S : FSegments) delete[] S.load(std::memory_order_relaxed);
}

uint64_t TStringTable::HashOf(std::string_view S) const {
  return FCaseSensitive ? HashTextExact(S) : HashTextAsciiNoCase(S);
}

bool TStringTable::Matches(int32_t Id, std::string_view S) const {
  const std::string& T = GetString(Id);
  if (FCaseSensitive) return T.size() == S.size() && (S.empty() || std::memcmp(T.data(), S.data(), S.size()) == 0);
  return SameTextAscii(T, S);
}

[[gnu::always_inline]] inline int32_t TStringTable::Probe(const TIndex& Index, std::string_view S, uint64_t Hash,
                                                          size_t& Start) const {
  // Locals, so that the loads do not make the compiler reload them on every
  // step. The slots are read relaxed; only a slot whose tag matches needs its
  // string, and an acquire fence then pairs with the release store that
  // published the slot: the string is complete. ThreadSanitizer does not
  // model fences, so its builds read the slot again with acquire instead (a
  // filled slot never changes).
  const std::atomic<uint64_t>* Slots = Index.Slots;
  const size_t Mask = Index.Mask;
  for (size_t I = Start;; I = (I + 1) & Mask) {
    const uint64_t Slot = Slots[I].load(std::memory_order_relaxed);
    if (Slot == 0) {
      Start = I;
      return -1;
    }
    if (!SameTag(Slot, Hash)) continue;
#if defined(__SANITIZE_THREAD__)
    (void)Slots[I].load(std::memory_order_acquire);
#else
    std::atomic_thread_fence(std::memory_order_acquire);
#endif
    if (Matches(IdOf(Slot), S)) return IdOf(Slot);
  }
}

int32_t TStringTable::IndexOf(std::string_view S) const {
  const uint64_t H = HashOf(S);
  const TIndex Index = CurrentIndex(std::memory_order_acquire);
  size_t I = static_cast<size_t>(H) & Index.Mask;
  return Probe(Index, S, H, I);
}

int32_t TStringTable::Add(std::string_view S) {
  const uint64_t H = HashOf(S);
  const TIndex Index = CurrentIndex(std::memory_order_acquire);
  size_t I = static_cast<size_t>(H) & Index.Mask;
  const int32_t Found = Probe(Index, S, H, I);
  if (Found >= 0) return Found;

  std::lock_guard Lock(FLock);
  // Another thread may have stored S, or grown the index, since the probe.
  // Slots never empty again, so on the same index the probe goes on from the
  // free slot it stopped at; a new index is probed from the start.
  const TIndex Now = CurrentIndex(std::memory_order_relaxed);
  if (Now.Slots != Index.Slots) I = static_cast<size_t>(H) & Now.Mask;
  const int32_t Stored = Probe(Now, S, H, I);
  if (Stored >= 0) return Stored;
  return Store(S, H, I);
}

int32_t TStringTable::Append(std::string_view S) {
  const uint64_t H = HashOf(S);
  std::lock_guard Lock(FLock);
  return Store(S, H, FreeSlotFor(CurrentIndex(std::memory_order_relaxed), H));
}

size_t TStringTable::FreeSlotFor(const TIndex& Index, uint64_t Hash) {
  size_t I = static_cast<size_t>(Hash) & Index.Mask;
  while (Index.Slots[I].load(std::memory_order_relaxed) != 0) I = (I + 1) & Index.Mask;
  return I;
}

// Under the lock: puts S at the next id and registers it in the free index
// slot Slot (the first free slot of its probe sequence, so that earlier ids
// of an equal string are met first).
int32_t TStringTable::Store(std::string_view S, uint64_t Hash, size_t Slot) {
  const int32_t Id = FCount.load(std::memory_order_relaxed);
  const TPlace P = PlaceOf(Id);
  std::string* Segment = FSegments[P.Segment].load(std::memory_order_relaxed);
  if (Segment == nullptr) {
    Segment = new std::string[SegmentLength(P.Segment)];
    FSegments[P.Segment].store(Segment, std::memory_order_release);
  }
  Segment[P.Offset].assign(S.data(), S.size());
  FHashes.push_back(Hash);
  const TIndex Index = CurrentIndex(std::memory_order_relaxed);
  Index.Slots[Slot].store(SlotOf(Hash, Id), std::memory_order_release);
  FCount.store(Id + 1, std::memory_order_release);
  if (static_cast<size_t>(Id + 1) * 2 > Index.Mask + 1) GrowIndex();
  return Id;
}

// Under the lock. The ids go in in ascending order (so that earlier ids of
// an equal string are met first) before the index is published whole.
void TStringTable::PublishIndex(uint32_t Log2Size, bool WithIds) {
  const size_t Size = size_t{1} << Log2Size;
  auto* Raw = static_cast<std::atomic<uint64_t>*>(::operator new[](Size * sizeof(uint64_t), std::align_val_t(64)));
  for (size_t I = 0; I < Size; ++I) new (&Raw[I]) std::atomic<uint64_t>(0);
  TSlots Slots(Raw);
  const TIndex Fresh{Raw, Size - 1};
  if (WithIds) {
    const int32_t N = FCount.load(std::memory_order_relaxed);
    for (int32_t Id = 0; Id < N; ++Id) {
      const uint64_t H = FHashes[static_cast<size_t>(Id)];
      Raw[FreeSlotFor(Fresh, H)].store(SlotOf(H, Id), std::memory_order_relaxed);
    }
  }
  FIndex.store(reinterpret_cast<uintptr_t>(Raw) | Log2Size, std::memory_order_release);
  FIndexes.push_back(std::move(Slots));
}

// Under the lock: doubles the index.
void TStringTable::GrowIndex() {
  const uint32_t Log2Size = static_cast<uint32_t>(FIndex.load(std::memory_order_relaxed) & kSizeBits);
  PublishIndex(Log2Size + 1, true);
}

}  // namespace kiv
