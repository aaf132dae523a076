#include "platform/HeapGrowth.h"

#include <malloc.h>

namespace plat {

namespace {
// The space kept at the top of a heap each time it grows: large enough that
// an analysis of a big project grows each heap a few times only.
constexpr int kHeapTopPad = 64 << 20;
}  // namespace

void GrowHeapInLargeSteps() {
  // A refusal leaves the default growth: slower, never wrong.
  (void)mallopt(M_TOP_PAD, kHeapTopPad);
}

}  // namespace plat
