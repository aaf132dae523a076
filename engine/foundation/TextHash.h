#pragma once
// Hashing and comparing of keys for the string table and the dictionaries.
// Keys are UTF-8; the case-insensitive flavour folds the ASCII letters only
// ('a'..'z' match 'A'..'Z'), every other byte must match exactly. Eight bytes
// are handled at a time, with the letters folded in a word.
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kiv {

namespace textdetail {

inline uint64_t LoadWord(const char* P) {
  uint64_t W;
  std::memcpy(&W, P, 8);
  return W;
}

inline uint32_t LoadHalf(const char* P) {
  uint32_t W;
  std::memcpy(&W, P, 4);
  return W;
}

// The N bytes at P (0 < N < 8) in one word, without a call to memcpy: two
// overlapping 4-byte loads, or three single bytes. Equal bytes give equal
// words for one N (the callers mix N in or compare equal lengths).
inline uint64_t LoadTail(const char* P, size_t N) {
  if (N >= 4) return LoadHalf(P) | (uint64_t{LoadHalf(P + N - 4)} << 32);
  const auto* U = reinterpret_cast<const unsigned char*>(P);
  return U[0] | (uint64_t{U[N / 2]} << 8) | (uint64_t{U[N - 1]} << 16);
}

// Every byte 'a'..'z' of W becomes its upper-case letter; other bytes stay.
inline uint64_t UpperAsciiWord(uint64_t W) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const uint64_t Low7 = W & ~kHigh;
  const uint64_t AtLeastA = Low7 + kOnes * (0x80 - 'a');
  const uint64_t AboveZ = Low7 + kOnes * (0x80 - 'z' - 1);
  const uint64_t Lower = AtLeastA & ~AboveZ & ~W & kHigh;
  return W ^ (Lower >> 2);
}

inline uint64_t MixWord(uint64_t H, uint64_t W) {
  H ^= W;
  H *= 0xbf58476d1ce4e5b9ull;
  return H ^ (H >> 31);
}

inline uint64_t FinishHash(uint64_t H) {
  H ^= H >> 29;
  H *= 0x94d049bb133111ebull;
  return H ^ (H >> 32);
}

template <bool FoldCase>
inline uint64_t HashText(std::string_view S) {
  const char* P = S.data();
  size_t N = S.size();
  uint64_t H = 0x9e3779b97f4a7c15ull * (N + 1);
  while (N >= 8) {
    uint64_t W = LoadWord(P);
    if constexpr (FoldCase) W = UpperAsciiWord(W);
    H = MixWord(H, W);
    P += 8;
    N -= 8;
  }
  if (N > 0) {
    // The last 8 bytes of a longer text, else the short text itself.
    uint64_t W = S.size() >= 8 ? LoadWord(S.data() + S.size() - 8) : LoadTail(P, N);
    if constexpr (FoldCase) W = UpperAsciiWord(W);
    H = MixWord(H, W);
  }
  return FinishHash(H);
}

}  // namespace textdetail

// Hash of S as it stands.
inline uint64_t HashTextExact(std::string_view S) { return textdetail::HashText<false>(S); }

// Hash of S with its ASCII letters upper-cased.
inline uint64_t HashTextAsciiNoCase(std::string_view S) { return textdetail::HashText<true>(S); }

// Equality ignoring the case of ASCII letters only.
inline bool SameTextAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  const char* P = A.data();
  const char* Q = B.data();
  size_t N = A.size();
  while (N >= 8) {
    if (textdetail::UpperAsciiWord(textdetail::LoadWord(P)) !=
        textdetail::UpperAsciiWord(textdetail::LoadWord(Q)))
      return false;
    P += 8;
    Q += 8;
    N -= 8;
  }
  if (N == 0) return true;
  if (A.size() >= 8) {  // the last 8 bytes, overlapping the part compared
    return textdetail::UpperAsciiWord(textdetail::LoadWord(A.data() + A.size() - 8)) ==
           textdetail::UpperAsciiWord(textdetail::LoadWord(B.data() + B.size() - 8));
  }
  return textdetail::UpperAsciiWord(textdetail::LoadTail(P, N)) ==
         textdetail::UpperAsciiWord(textdetail::LoadTail(Q, N));
}

}  // namespace kiv
