#include "foundation/GDynArr.h"

namespace kiv {

std::string TDynIntegerArray::ToText() const {
  if (Count_ == 0) return {};
  std::string S = "[";
  for (int32_t I = 0; I < Count_; ++I) {
    if (I > 0) S += ',';
    S += std::to_string(Items_[static_cast<size_t>(I)]);
  }
  S += ']';
  return S;
}

}  // namespace kiv
