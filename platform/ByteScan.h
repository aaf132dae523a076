#pragma once
// Finding a few byte values in a block of sixteen bytes at once: the scans
// of source text (line ends, comment and string openers, the characters the
// pre-scan acts on) look at most bytes only to pass over them.
//
// MatchMask16(P, Set) answers a 16-bit mask whose bit i is set when byte
// P[i] is one of the bytes of Set. P must have sixteen readable bytes. With
// SSE2 it is one compare per byte value; elsewhere a plain loop gives the
// same mask.
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plat {

inline constexpr std::size_t kScanBlock = 16;

// Always inlined, so that Set is a constant at each call and the compares
// unroll into a few instructions with their byte vectors kept in registers.
[[gnu::always_inline]] inline unsigned MatchMask16(const char* P, std::string_view Set) {
#if defined(__SSE2__)
  const __m128i Block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
  __m128i Hit = _mm_setzero_si128();
#pragma GCC unroll 16
  for (const char C : Set) Hit = _mm_or_si128(Hit, _mm_cmpeq_epi8(Block, _mm_set1_epi8(C)));
  return static_cast<unsigned>(_mm_movemask_epi8(Hit));
#else
  unsigned Mask = 0;
  for (std::size_t I = 0; I < kScanBlock; ++I)
    if (Set.find(P[I]) != std::string_view::npos) Mask |= 1u << I;
  return Mask;
#endif
}

// Index of the lowest set bit of a mask that is not 0.
inline unsigned LowestBit(unsigned Mask) { return static_cast<unsigned>(__builtin_ctz(Mask)); }

}  // namespace plat
