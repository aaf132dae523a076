#pragma once
// Reserved words of the language level Delphi 2 (target 2): those of Delphi 1 and finalization, threadvar (64 words)
#include <cstdint>
#include <string_view>

#include "source/ReservedWordTables.h"

namespace kiv {

// The keyword id of Word (ASCII letters compared without regard to case), 0
// when it is no reserved word of this level.
uint8_t ReservedWordIdD2(std::string_view Word);

}  // namespace kiv
