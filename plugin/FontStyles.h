#pragma once
// The font-style byte: the four style flags of a font packed as the class
// library's font-style set stores them (bold 1, italic 2, underline 4,
// strike-out 8).
#include <cstdint>

namespace kiv {

inline constexpr uint8_t kFontBold = 1;
inline constexpr uint8_t kFontItalic = 2;
inline constexpr uint8_t kFontUnderline = 4;
inline constexpr uint8_t kFontStrikeOut = 8;

uint8_t FontStyleToByte(bool Bold, bool Italic, bool StrikeOut, bool Underline);
// Splits Style into the four flags; bits above the four are ignored.
void ByteToFontStyle(uint8_t Style, bool& Bold, bool& Italic, bool& StrikeOut, bool& Underline);

}  // namespace kiv
