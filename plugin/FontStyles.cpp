/*
 * Packs and splits with the same four masks, so flags survive the round trip.
 */
#include "plugin/FontStyles.h"

namespace kiv {

// StrikeOut precedes Underline here, though its bit is higher: bold with strike-out gives 1 + 8 =
// 9.
uint8_t FontStyleToByte(bool Bold, bool Italic, bool StrikeOut, bool Underline) {
  uint8_t Style = 0;
  if (Bold) Style |= kFontBold;
  if (Italic) Style |= kFontItalic;
  if (Underline) Style |= kFontUnderline;
  if (StrikeOut) Style |= kFontStrikeOut;
  return Style;
}

void ByteToFontStyle(uint8_t Style, bool& Bold, bool& Italic, bool& StrikeOut, bool& Underline) {
  Bold = (Style & kFontBold) != 0;
  Italic = (Style & kFontItalic) != 0;
  Underline = (Style & kFontUnderline) != 0;
  StrikeOut = (Style & kFontStrikeOut) != 0;
}

}  // namespace kiv
