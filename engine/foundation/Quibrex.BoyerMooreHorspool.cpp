#include "foundation/Quibrex.BoyerMooreHorspool.h"

#include <cstring>

namespace kiv {

bool TBmhSearcher::SetPattern(std::string_view Pattern) {
  if (Pattern == Pattern_) return true;
  if (Pattern.empty()) return false;
  Pattern_.assign(Pattern.data(), Pattern.size());
  const size_t Len = Pattern_.size();
  // Shifts are kept as full integers, so patterns of any length get their
  // true shift.
  Skip_.fill(static_cast<uint32_t>(Len));
  for (size_t I = 0; I + 1 < Len; ++I) Skip_[static_cast<uint8_t>(Pattern_[I])] = static_cast<uint32_t>(Len - 1 - I);
  const uint8_t Last = static_cast<uint8_t>(Pattern_[Len - 1]);
  LastShift_ = Skip_[Last];
  Skip_[Last] = 0;
  return true;
}

void TBmhSearcher::SetText(std::string_view Text) {
  Text_.assign(Text.data(), Text.size());
  Pos_ = 0;
}

int32_t TBmhSearcher::FindFirst() {
  if (Pattern_.empty()) return -1;
  Pos_ = Pattern_.size() - 1;
  return Search();
}

int32_t TBmhSearcher::FindNext() {
  if (Pattern_.empty()) return -1;
  return Search();
}

int32_t TBmhSearcher::Search() {
  const size_t Len = Pattern_.size();
  const size_t End = Text_.size();
  const unsigned char* T = reinterpret_cast<const unsigned char*>(Text_.data());
  // A search started before the first full alignment (FindNext right after
  // SetText) starts at that alignment instead of reading before the text.
  size_t Pos = Pos_ < Len - 1 ? Len - 1 : Pos_;
  while (Pos < End) {
    const uint32_t D = Skip_[T[Pos]];
    if (D > 0) {
      Pos += D;
    } else if (std::memcmp(T + Pos - (Len - 1), Pattern_.data(), Len - 1) == 0) {
      Pos_ = Pos + Len;
      return static_cast<int32_t>(Pos - (Len - 1));
    } else {
      Pos += LastShift_;
    }
  }
  Pos_ = Pos;
  return -1;
}

}  // namespace kiv
