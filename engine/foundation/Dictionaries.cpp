#include "foundation/Dictionaries.h"

namespace kiv {

int32_t QbxDictionaryNextSize(int32_t Size) {
  static constexpr int32_t kPrimes[] = {53,    97,    193,   389,   769,    1543,   3079,  6151,
                                        12289, 24593, 49157, 98317, 196613, 393241, 786433};
  for (int32_t P : kPrimes)
    if (Size < P) return P;
  return 2 * Size + 1;
}

}  // namespace kiv
