#pragma once
// Reserved words of the language level Borland Pascal 7 (target 0): 52 words
#include <cstdint>
#include <string_view>

#include "source/ReservedWordTables.h"

namespace kiv {

// The keyword id of Word (ASCII letters compared without regard to case), 0
// when it is no reserved word of this level.
uint8_t ReservedWordIdBP7(std::string_view Word);

}  // namespace kiv
