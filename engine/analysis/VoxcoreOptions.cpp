/*
 * Reads and writes the fixed-size option record, either directly by text array or through a table
 * that maps each field name to its offset, kind and size. A tool finds an entry by name and passes
 * it with a text value to the setter, which parses by kind and writes the bytes at the offset.
 * Numbers are parsed completely before anything is stored, so a refused value leaves the record as
 * it was.
 */
#include "analysis/VoxcoreOptions.h"

#include <array>
#include <charconv>
#include <cstring>

#include "platform/Utf.h"

namespace kiv {

namespace {

// Name, offset and member come from one token, so the table text cannot drift from the record.
#define KIV_OPTION_FIELD(Name, Kind) \
  TEngineOptionField { #Name, offsetof(TEngineOptions, Name), TEngineOptionKind::Kind, 0 }
// The capacity is taken from the array type: ExcludedDirs has 8194 bytes, which gives 4097 units.
#define KIV_OPTION_TEXT(Name)                                                    \
  TEngineOptionField {                                                           \
    #Name, offsetof(TEngineOptions, Name), TEngineOptionKind::Text,              \
        sizeof(TEngineOptions::Name) / sizeof(char16_t)                          \
  }

// A field added to the record can be set by name only once it has an entry here, with the kind
// that matches its width.
constexpr std::array kFields = {
    KIV_OPTION_TEXT(ExcludedDirs),
    KIV_OPTION_FIELD(ExcludeDelphiSource, Boolean),
    KIV_OPTION_TEXT(IFExpressions),
    KIV_OPTION_FIELD(SummaryForSections, Boolean),
    KIV_OPTION_FIELD(SummaryForReports, Boolean),
    KIV_OPTION_FIELD(ShowImplLineNumber, Boolean),
    KIV_OPTION_FIELD(ShowVRTReportPrefix, Boolean),
    KIV_OPTION_TEXT(SubprogramDisplay),
    KIV_OPTION_TEXT(SuppressedLineMarker),
    KIV_OPTION_FIELD(SuppressedLines, Boolean),
    KIV_OPTION_FIELD(ThreadPriority, Byte),
    KIV_OPTION_FIELD(StrongWarningsReportSections, CheckSet),
    KIV_OPTION_FIELD(WarningsReportSections, CheckSet),
    KIV_OPTION_FIELD(ControlWarningsReportSections, CheckSet),
    KIV_OPTION_FIELD(MemoryReportSections, CheckSet),
    KIV_OPTION_FIELD(ConventionReportSections, CheckSet),
    KIV_OPTION_FIELD(OptimizationReportSections, CheckSet),
    KIV_OPTION_FIELD(ReductionReportSections, CheckSet),
    KIV_OPTION_TEXT(PrefixCONV24),
    KIV_OPTION_TEXT(PrefixCONV25),
    KIV_OPTION_TEXT(PrefixCONV26),
    KIV_OPTION_TEXT(PrefixCONV27),
    KIV_OPTION_FIELD(AlertsEnabled, Boolean),
    KIV_OPTION_FIELD(ConventionsEnabled, Boolean),
    KIV_OPTION_FIELD(OptimizationsEnabled, Boolean),
    KIV_OPTION_FIELD(ReductionsEnabled, Boolean),
};

#undef KIV_OPTION_FIELD
#undef KIV_OPTION_TEXT

// Folds only A to Z, independent of the locale; other bytes must match exactly.
bool SameAsciiText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I) {
    char X = A[I], Y = B[I];
    if (X >= 'A' && X <= 'Z') X = static_cast<char>(X - 'A' + 'a');
    if (Y >= 'A' && Y <= 'Z') Y = static_cast<char>(Y - 'A' + 'a');
    if (X != Y) return false;
  }
  return true;
}

// Succeeds only if the number uses up the whole text: "12x", " 12", an empty text and an
// overflowing value all fail. Value may already be written when "12x" fails, so callers use it
// only on true.
template <class T>
bool ParseWhole(std::string_view Text, T& Value, int Base = 10) {
  const char* End = Text.data() + Text.size();
  auto [Ptr, Ec] = std::from_chars(Text.data(), End, Value, Base);
  return Ec == std::errc() && Ptr == End && !Text.empty();
}

// "0x5" sets bits 0 and 2, which are checks 1 and 3. A bare "0x" falls through to the decimal
// parse and fails at the x.
bool ParseCheckSet(std::string_view Text, uint64_t& Bits) {
  if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X'))
    return ParseWhole(Text.substr(2), Bits, 16);
  // An unsigned parse refuses a minus sign, so negatives go through int64_t and keep their bit
  // pattern: "-1" sets all 64 bits.
  if (!Text.empty() && Text[0] == '-') {
    int64_t Signed = 0;
    if (!ParseWhole(Text, Signed)) return false;
    Bits = static_cast<uint64_t>(Signed);
    return true;
  }
  return ParseWhole(Text, Bits);
}

}  // namespace

std::string EngineOptionText(const char16_t* Field, std::size_t Units) {
  std::size_t Length = 0;
  while (Length < Units && Field[Length] != 0) ++Length;
  return plat::Utf16ToUtf8(std::u16string_view(Field, Length));
}

bool SetEngineOptionText(char16_t* Field, std::size_t Units, std::string_view Text) {
  // Without this exit, Units - 1 below would wrap round to a huge limit.
  if (Units == 0) return Text.empty();
  const std::u16string Wide = plat::Utf8ToUtf16(Text);
  std::size_t Length = Wide.size();
  const bool Cut = Length > Units - 1;
  if (Cut) {
    // With Units 4, two letters and a surrogate pair make 4 units: the cut leaves 3, the last is a
    // high surrogate, and 2 are stored.
    Length = Units - 1;
    // A high surrogate whose low half would be cut off goes too.
    if (Length > 0 && Wide[Length - 1] >= 0xD800 && Wide[Length - 1] <= 0xDBFF) --Length;
  }
  std::memcpy(Field, Wide.data(), Length * sizeof(char16_t));
  // Length is at most Units - 1, so this always writes the terminator and also wipes what a longer
  // earlier text left behind.
  std::memset(Field + Length, 0, (Units - Length) * sizeof(char16_t));
  return !Cut;
}

std::span<const TEngineOptionField> EngineOptionFields() { return kFields; }

const TEngineOptionField* FindEngineOptionField(std::string_view Name) {
  for (const TEngineOptionField& F : kFields)
    if (SameAsciiText(F.Name, Name)) return &F;
  return nullptr;
}

bool SetEngineOptionField(TEngineOptions& Options, const TEngineOptionField& Field, std::string_view Value) {
  // The offset is applied unchecked, so Field must be an entry that describes this record.
  unsigned char* const At = reinterpret_cast<unsigned char*>(&Options) + Field.Offset;
  switch (Field.Kind) {
    case TEngineOptionKind::Text: {
      // Sized for the longest text field, so each text entry of the table fits; only Field.Units
      // of it are filled and copied.
      char16_t Units[kLongOptionTextUnits];
      SetEngineOptionText(Units, Field.Units, Value);
      std::memcpy(At, Units, Field.Units * sizeof(char16_t));
      return true;
    }
    case TEngineOptionKind::Boolean: {
      uint8_t B = 0;
      if (Value == "1" || SameAsciiText(Value, "true"))
        B = 1;
      else if (!(Value == "0" || SameAsciiText(Value, "false")))
        return false;
      *At = B;
      return true;
    }
    case TEngineOptionKind::Byte: {
      unsigned N = 0;
      // Parsed wider than a byte, so "256" arrives as 256 and is refused here.
      if (!ParseWhole(Value, N) || N > 255) return false;
      *At = static_cast<uint8_t>(N);
      return true;
    }
    case TEngineOptionKind::CheckSet: {
      uint64_t Bits = 0;
      if (!ParseCheckSet(Value, Bits)) return false;
      std::memcpy(At, &Bits, sizeof Bits);
      return true;
    }
  }
  // Reached only by a Kind outside the four enumerators.
  return false;
}

}  // namespace kiv
