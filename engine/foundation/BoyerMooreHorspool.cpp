#include "foundation/BoyerMooreHorspool.h"

#include <cstring>

namespace kiv {

bool TBmhSearcher::SetPattern(std::string_view Pattern) {
  if (Pattern == FPattern) return true;
  if (Pattern.empty()) return false;
  FPattern.assign(Pattern.data(), Pattern.size());
  const size_t Len = FPattern.size();
  // Shifts are kept as full integers, so patterns of any length get their
  // true shift.
  FSkip.fill(static_cast<uint32_t>(Len));
  for (size_t I = 0; I + 1 < Len; ++I) FSkip[static_cast<uint8_t>(FPattern[I])] = static_cast<uint32_t>(Len - 1 - I);
  const uint8_t Last = static_cast<uint8_t>(FPattern[Len - 1]);
  FLastShift = FSkip[Last];
  FSkip[Last] = 0;
  return true;
}

void TBmhSearcher::SetText(std::string_view Text) {
  FText.assign(Text.data(), Text.size());
  FPos = 0;
}

int32_t TBmhSearcher::FindFirst() {
  if (FPattern.empty()) return -1;
  FPos = FPattern.size() - 1;
  return Search();
}

// Kept without a caller yet: the searcher's next match after the last, for scans that want every match.
int32_t TBmhSearcher::FindNext() {
  if (FPattern.empty()) return -1;
  return Search();
}

int32_t TBmhSearcher::Search() {
  const size_t Len = FPattern.size();
  const size_t End = FText.size();
  const unsigned char* T = reinterpret_cast<const unsigned char*>(FText.data());
  // A search started before the first full alignment (FindNext right after
  // SetText) starts at that alignment instead of reading before the text.
  size_t Pos = FPos < Len - 1 ? Len - 1 : FPos;
  while (Pos < End) {
    const uint32_t D = FSkip[T[Pos]];
    if (D > 0) {
      Pos += D;
    } else if (std::memcmp(T + Pos - (Len - 1), FPattern.data(), Len - 1) == 0) {
      FPos = Pos + Len;
      return static_cast<int32_t>(Pos - (Len - 1));
    } else {
      Pos += FLastShift;
    }
  }
  FPos = Pos;
  return -1;
}

}  // namespace kiv
