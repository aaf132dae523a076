#include "model/DuplicateGuids.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

#include "model/AnalysisGlobals.h"

namespace kiv {

namespace {

// The GUID and location of a literal as one key, for ordering and lookup.
using TGuidKey = std::tuple<uint32_t, uint16_t, uint16_t, uint64_t, int32_t, int32_t>;

TGuidKey GuidKeyOf(const TGuid& Guid, const TLoc& Loc) {
  uint64_t D4 = 0;
  for (const uint8_t B : Guid.D4) D4 = (D4 << 8) | B;
  return {Guid.D1, Guid.D2, Guid.D3, D4, Loc.ModIdx, Loc.Position};
}

}  // namespace

void CollectDuplicateGuids(const TAnalysisGlobals& Globals, std::vector<const TGuidObject*>& List) {
  const std::vector<TGuidObject>& guids = Globals.Collected.GuidObjects;
  // A dispinterface declares the dispatch form of the interface with its
  // GUID (every type-library import declares both): that pair is meant.
  const auto dispatchPair = [](const TGuidObject& a, const TGuidObject& b) {
    return (a.OwnerKind == ktInterface && b.OwnerKind == ktDispInterface) ||
           (a.OwnerKind == ktDispInterface && b.OwnerKind == ktInterface);
  };
  // The literals grouped by GUID (in source order within a group), so that
  // only literals of one GUID are paired: n log n over all of a run's GUIDs.
  std::vector<uint32_t> order(guids.size());
  for (size_t i = 0; i < guids.size(); ++i) order[i] = static_cast<uint32_t>(i);
  const auto guidOf = [&](uint32_t i) { return GuidKeyOf(guids[i].Guid, NoLoc); };
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return guidOf(a) < guidOf(b); });
  std::vector<uint32_t> groupStart(guids.size());
  for (size_t k = 0; k < order.size(); ++k)
    groupStart[order[k]] = k > 0 && guids[order[k - 1]].Guid == guids[order[k]].Guid ? groupStart[order[k - 1]]
                                                                                      : static_cast<uint32_t>(k);
  // A literal is listed once for each GUID and location.
  std::set<TGuidKey> listed;
  const auto add = [&](const TGuidObject& g) {
    if (listed.insert(GuidKeyOf(g.Guid, g.Location)).second) List.push_back(&g);
  };
  // Pairs (i, j), i < j, in the order a walk over all pairs meets them.
  for (size_t i = 0; i < guids.size(); ++i) {
    for (size_t k = groupStart[i]; k < order.size() && guids[order[k]].Guid == guids[i].Guid; ++k) {
      const uint32_t j = order[k];
      if (j <= i || dispatchPair(guids[i], guids[j])) continue;
      add(guids[i]);
      add(guids[j]);
    }
  }
}

}  // namespace kiv
