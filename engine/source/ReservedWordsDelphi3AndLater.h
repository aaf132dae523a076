#pragma once
// Reserved words of the language level Delphi 3 and later (targets 3 to 127): those of Delphi 2 and dispinterface,
// resourcestring, without interrupt (65 words)
#include <cstdint>
#include <string_view>

#include "source/ReservedWordTables.h"

namespace kiv {

// The keyword id of Word (ASCII letters compared without regard to case), 0
// when it is no reserved word of this level.
uint8_t ReservedWordIdD3AndLater(std::string_view Word);

}  // namespace kiv
