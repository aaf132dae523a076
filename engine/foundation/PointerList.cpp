/*
 * Computes the next list capacity; callers do the resizing.
 */
#include "foundation/PointerList.h"

namespace kiv {

int32_t QbxListGrownCapacity(int32_t C) {
  if (C < 8) return C + 4;
  if (C <= 128) return C + 16;
  // Division truncates: 129 gives 161.
  if (C < 8388608) return C + C / 4;
  if (C < 134217728) return C + C / 8;
  return C + 16777216;
}

}  // namespace kiv
