#include "foundation/DynamicArrays.h"

namespace kiv {

// Kept without a caller yet: the integer array's bracketed text, for dumps and messages.
std::string TDynIntegerArray::ToText() const {
  if (FCount == 0) return {};
  std::string S = "[";
  for (int32_t I = 0; I < FCount; ++I) {
    if (I > 0) S += ',';
    S += std::to_string(FItems[static_cast<size_t>(I)]);
  }
  S += ']';
  return S;
}

}  // namespace kiv
