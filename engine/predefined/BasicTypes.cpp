#include "predefined/BasicTypes.h"

#include <limits>

#include "model/ElementKinds.h"

namespace kiv {

bool DeclareBasicTypesOfTarget(TPredefinedBuilder& Builder, int Target, const TPredefinedTrace* Trace) {
  const TDecodedTable* Table = FindDecodedTable(TTableFamily::Basic, Target);
  if (Table == nullptr) return false;
  RunPredefinedTable(Builder, *Table, Target, Trace);
  return true;
}

namespace {

// The signed 64-bit value of Text: an optional sign, then decimal digits or
// "$" and at most 16 hexadecimal digits (taken as the 64-bit pattern, so
// "$FFFFFFFFFFFFFFFF" is -1). False for anything else, and for a decimal
// value outside the signed 64-bit range.
bool ToInt64(std::string_view Text, int64_t& Value) {
  size_t i = 0;
  bool Negative = false;
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) Negative = Text[i++] == '-';
  if (i == Text.size()) return false;
  uint64_t Magnitude = 0;
  if (Text[i] == '$') {
    if (++i == Text.size() || Text.size() - i > 16) return false;
    for (; i < Text.size(); ++i) {
      const char C = Text[i];
      int Digit;
      if (C >= '0' && C <= '9') Digit = C - '0';
      else if (C >= 'a' && C <= 'f') Digit = C - 'a' + 10;
      else if (C >= 'A' && C <= 'F') Digit = C - 'A' + 10;
      else return false;
      Magnitude = Magnitude << 4 | static_cast<uint64_t>(Digit);
    }
    const int64_t Pattern = static_cast<int64_t>(Magnitude);
    Value = Negative ? static_cast<int64_t>(0 - Magnitude) : Pattern;
    return true;
  }
  const uint64_t Limit = Negative ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  for (; i < Text.size(); ++i) {
    const char C = Text[i];
    if (C < '0' || C > '9') return false;
    const uint64_t Digit = static_cast<uint64_t>(C - '0');
    if (Magnitude > (Limit - Digit) / 10) return false;
    Magnitude = Magnitude * 10 + Digit;
  }
  Value = Negative ? static_cast<int64_t>(0 - Magnitude) : static_cast<int64_t>(Magnitude);
  return true;
}

}  // namespace

uint8_t TypeOfIntegerLiteral(std::string_view Text) {
  int64_t V = 0;
  if (!ToInt64(Text, V)) return ktUInt64;
  // A pattern of 16 hexadecimal digits with the top bit set is an Int64
  // ($FFFFFFFFFFFFFFFF is its -1), not the narrow kind of that value.
  if (V < 0 && Text.find('$') != std::string_view::npos && Text[0] != '-') return ktInt64;
  if (V >= -128 && V <= 127) return ktInt8;
  if (V >= 0 && V <= 255) return ktUInt8;
  if (V >= -32768 && V <= 32767) return ktInt16;
  if (V >= 0 && V <= 65535) return ktUInt16;
  if (V >= -2147483648LL && V <= 2147483647LL) return ktInt32;
  if (V >= 0 && V <= 4294967295LL) return ktUInt32;
  return ktInt64;
}

}  // namespace kiv
