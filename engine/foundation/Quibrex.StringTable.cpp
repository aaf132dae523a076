#include "foundation/Quibrex.StringTable.h"

#include <cstring>

#include "foundation/Quibrex.TextHash.h"

namespace kiv {

namespace {
constexpr size_t kInitialSlots = 16384;
}

TStringTable::TStringTable(bool CaseSensitive) : CaseSensitive_(CaseSensitive), Slots_(kInitialSlots) {
  Append({});
}

TStringTable::~TStringTable() {
  for (auto& S : Segments_) delete[] S.load(std::memory_order_relaxed);
}

uint64_t TStringTable::HashOf(std::string_view S) const {
  return CaseSensitive_ ? HashTextExact(S) : HashTextAsciiNoCase(S);
}

bool TStringTable::Matches(int32_t Id, std::string_view S) const {
  const std::string& T = GetString(Id);
  if (CaseSensitive_) return T.size() == S.size() && std::memcmp(T.data(), S.data(), S.size()) == 0;
  return SameTextAscii(T, S);
}

int32_t TStringTable::IndexOf(std::string_view S) const {
  const uint64_t H = HashOf(S);
  const uint32_t Tag = static_cast<uint32_t>(H >> 32);
  const size_t Mask = Slots_.size() - 1;
  for (size_t I = static_cast<size_t>(H) & Mask;; I = (I + 1) & Mask) {
    const TSlot& Slot = Slots_[I];
    if (Slot.IdPlus1 == 0) return -1;
    if (Slot.Tag == Tag && Matches(Slot.IdPlus1 - 1, S)) return Slot.IdPlus1 - 1;
  }
}

int32_t TStringTable::Add(std::string_view S) {
  const uint64_t H = HashOf(S);
  const uint32_t Tag = static_cast<uint32_t>(H >> 32);
  const size_t Mask = Slots_.size() - 1;
  size_t I = static_cast<size_t>(H) & Mask;
  for (;; I = (I + 1) & Mask) {
    const TSlot& Slot = Slots_[I];
    if (Slot.IdPlus1 == 0) break;
    if (Slot.Tag == Tag && Matches(Slot.IdPlus1 - 1, S)) return Slot.IdPlus1 - 1;
  }
  return Store(S, H, I);
}

int32_t TStringTable::Append(std::string_view S) {
  const uint64_t H = HashOf(S);
  return Store(S, H, FreeSlotFor(H));
}

size_t TStringTable::FreeSlotFor(uint64_t Hash) const {
  const size_t Mask = Slots_.size() - 1;
  size_t I = static_cast<size_t>(Hash) & Mask;
  while (Slots_[I].IdPlus1 != 0) I = (I + 1) & Mask;
  return I;
}

// Puts S at the next id and registers it in the free index slot Slot (the
// first free slot of its probe sequence, so that earlier ids of an equal
// string are met first).
int32_t TStringTable::Store(std::string_view S, uint64_t Hash, size_t Slot) {
  const int32_t Id = Count_.load(std::memory_order_relaxed);
  const TPlace P = PlaceOf(Id);
  std::string* Segment = Segments_[P.Segment].load(std::memory_order_relaxed);
  if (Segment == nullptr) {
    Segment = new std::string[SegmentLength(P.Segment)];
    Segments_[P.Segment].store(Segment, std::memory_order_release);
  }
  Segment[P.Offset].assign(S.data(), S.size());
  Hashes_.push_back(Hash);
  Slots_[Slot] = TSlot{static_cast<uint32_t>(Hash >> 32), Id + 1};
  Count_.store(Id + 1, std::memory_order_release);
  if (static_cast<size_t>(Id + 1) * 2 > Slots_.size()) GrowIndex();
  return Id;
}

// Doubles the index; the ids go back in ascending order.
void TStringTable::GrowIndex() {
  std::vector<TSlot>(Slots_.size() * 2).swap(Slots_);
  const int32_t N = Count_.load(std::memory_order_relaxed);
  for (int32_t Id = 0; Id < N; ++Id) {
    const uint64_t H = Hashes_[static_cast<size_t>(Id)];
    Slots_[FreeSlotFor(H)] = TSlot{static_cast<uint32_t>(H >> 32), Id + 1};
  }
}

}  // namespace kiv
