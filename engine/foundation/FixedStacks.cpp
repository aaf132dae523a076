#include "foundation/FixedStacks.h"

#include <string>

namespace kiv {

EFixedStackOverflow::EFixedStackOverflow(int32_t Capacity)
    : EOwnHandledError("Nesting too deep (more than " + std::to_string(Capacity) + " levels)") {}

}  // namespace kiv
