#pragma once
// The basic types: the types the analysed compiler knows without any
// declaration (integers, characters, strings, reals, Booleans, variants, the
// text-file types, the character pointers and Pointer). Their set differs by
// release and platform; the table "basic" (engine/predefined/tables) holds
// them for every compiler target from 13 on, in declaration order, each row
// keeping its element in the run's type register under the type's name.
#include <cstdint>
#include <string_view>

#include "predefined/DeclarationBuilder.h"

namespace kiv {

// Declares the basic types of Target through the builders and keeps each in
// the run's type register; false (and nothing declared) for a target without
// basic types (0 to 12, above 127).
bool DeclareBasicTypesOfTarget(TPredefinedBuilder& Builder, int Target, const TPredefinedTrace* Trace = nullptr);

// The type kind an untyped integer literal receives: the first of ktInt8,
// ktUInt8, ktInt16, ktUInt16, ktInt32, ktUInt32, ktInt64 whose range holds its
// value; ktUInt64 for a text the signed 64-bit conversion rejects (decimal
// with an optional sign, or hexadecimal after "$").
uint8_t TypeOfIntegerLiteral(std::string_view Text);

}  // namespace kiv
