#pragma once
// Reserved words of the language level Delphi 1 (target 1): those of Borland Pascal 7 and as, class, except, finally,
// initialization, is, on, property, raise, try (62 words)
#include <cstdint>
#include <string_view>

#include "source/ReservedWordTables.h"

namespace kiv {

// The keyword id of Word (ASCII letters compared without regard to case), 0
// when it is no reserved word of this level.
uint8_t ReservedWordIdD1(std::string_view Word);

}  // namespace kiv
