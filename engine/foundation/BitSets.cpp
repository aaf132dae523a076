/*
 * Checks at compile time that TestBit counts from 1, IncludeBit from 0.
 */
#include "foundation/BitSets.h"

namespace kiv {

static_assert(TestBit(1, 1));
static_assert(!TestBit(2, 1));
static_assert(TestBit(0, uint64_t{1} << 63));
static_assert(IncludeBit(0, 0) == 1);
static_assert(IncludeBit(64, 0) == 1);

}  // namespace kiv
