#pragma once
// The engine's option record, as its callers fill it and pass it by address
// to Analyze (and as the runner's parameter area carries it). The record
// crosses library and process boundaries byte for byte, between x86 and
// x86-64 builds too: every field has a fixed width and a fixed offset, the
// padding is spelled out, and the static_asserts below pin the size and
// every offset in both builds.
//
// Texts are zero-terminated UTF-16 in fixed arrays: a writer stores at most
// the array size minus one code units and the terminator. A reader never
// looks past the array, whether or not it finds a terminator. Booleans are
// one byte, 0 false and anything else true. Each check set has bit n-1 for
// check n of its family (TestBit).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

inline constexpr std::size_t kLongOptionTextUnits = 4097;   // 4096 characters and the terminator
inline constexpr std::size_t kShortOptionTextUnits = 65;    // 64 characters and the terminator

struct alignas(8) TEngineOptions {
  char16_t ExcludedDirs[kLongOptionTextUnits];  // ';'-separated; "<+>" after a folder takes its subfolders
  uint8_t ExcludeDelphiSource;
  uint8_t Padding1;  // written as 0
  char16_t IFExpressions[kLongOptionTextUnits];  // ';'-separated conditions taken as true
  uint8_t SummaryForSections;
  uint8_t SummaryForReports;
  uint8_t ShowImplLineNumber;
  uint8_t ShowVRTReportPrefix;
  char16_t SubprogramDisplay[kShortOptionTextUnits];     // replaces "subprogram" in texts; empty: none
  char16_t SuppressedLineMarker[kShortOptionTextUnits];
  uint8_t SuppressedLines;
  uint8_t ThreadPriority;  // 0 lowest .. 4 highest; other values leave the default
  uint64_t StrongWarningsReportSections;   // STWA
  uint64_t WarningsReportSections;         // WARN
  uint64_t ControlWarningsReportSections;  // COWA
  uint64_t MemoryReportSections;           // MEMO
  uint64_t ConventionReportSections;       // CONV
  uint64_t OptimizationReportSections;     // OPTI
  uint64_t ReductionReportSections;        // REDU
  char16_t PrefixCONV24[kShortOptionTextUnits];  // value parameters
  char16_t PrefixCONV25[kShortOptionTextUnits];  // const parameters
  char16_t PrefixCONV26[kShortOptionTextUnits];  // out parameters
  char16_t PrefixCONV27[kShortOptionTextUnits];  // var parameters
  uint8_t AlertsEnabled;  // STWA, WARN, MEMO and COWA
  uint8_t ConventionsEnabled;
  uint8_t OptimizationsEnabled;
  uint8_t ReductionsEnabled;
  uint8_t Padding2[4];  // to a multiple of 8 bytes
};

static_assert(sizeof(TEngineOptions) == 17240);
static_assert(alignof(TEngineOptions) == 8);
static_assert(offsetof(TEngineOptions, ExcludedDirs) == 0);
static_assert(offsetof(TEngineOptions, ExcludeDelphiSource) == 8194);
static_assert(offsetof(TEngineOptions, Padding1) == 8195);
static_assert(offsetof(TEngineOptions, IFExpressions) == 8196);
static_assert(offsetof(TEngineOptions, SummaryForSections) == 16390);
static_assert(offsetof(TEngineOptions, SummaryForReports) == 16391);
static_assert(offsetof(TEngineOptions, ShowImplLineNumber) == 16392);
static_assert(offsetof(TEngineOptions, ShowVRTReportPrefix) == 16393);
static_assert(offsetof(TEngineOptions, SubprogramDisplay) == 16394);
static_assert(offsetof(TEngineOptions, SuppressedLineMarker) == 16524);
static_assert(offsetof(TEngineOptions, SuppressedLines) == 16654);
static_assert(offsetof(TEngineOptions, ThreadPriority) == 16655);
static_assert(offsetof(TEngineOptions, StrongWarningsReportSections) == 16656);
static_assert(offsetof(TEngineOptions, WarningsReportSections) == 16664);
static_assert(offsetof(TEngineOptions, ControlWarningsReportSections) == 16672);
static_assert(offsetof(TEngineOptions, MemoryReportSections) == 16680);
static_assert(offsetof(TEngineOptions, ConventionReportSections) == 16688);
static_assert(offsetof(TEngineOptions, OptimizationReportSections) == 16696);
static_assert(offsetof(TEngineOptions, ReductionReportSections) == 16704);
static_assert(offsetof(TEngineOptions, PrefixCONV24) == 16712);
static_assert(offsetof(TEngineOptions, PrefixCONV25) == 16842);
static_assert(offsetof(TEngineOptions, PrefixCONV26) == 16972);
static_assert(offsetof(TEngineOptions, PrefixCONV27) == 17102);
static_assert(offsetof(TEngineOptions, AlertsEnabled) == 17232);
static_assert(offsetof(TEngineOptions, ConventionsEnabled) == 17233);
static_assert(offsetof(TEngineOptions, OptimizationsEnabled) == 17234);
static_assert(offsetof(TEngineOptions, ReductionsEnabled) == 17235);
static_assert(offsetof(TEngineOptions, Padding2) == 17236);

// The text of a field as UTF-8: the code units up to the first terminator,
// or all of them when the array holds none. Unpaired surrogates become
// U+FFFD.
std::string EngineOptionText(const char16_t* Field, std::size_t Units);
template <std::size_t N>
std::string EngineOptionText(const char16_t (&Field)[N]) {
  return EngineOptionText(Field, N);
}

// Stores Text (UTF-8) into a field: at most Units - 1 code units, never the
// first half of a surrogate pair alone, then the terminator; the rest of
// the array is cleared. Returns false when the text was cut.
bool SetEngineOptionText(char16_t* Field, std::size_t Units, std::string_view Text);
template <std::size_t N>
bool SetEngineOptionText(char16_t (&Field)[N], std::string_view Text) {
  return SetEngineOptionText(Field, N, Text);
}

// The named fields of the record, for the tools that set a field by its
// name. The padding has no entry.
enum class TEngineOptionKind : uint8_t { Text, Boolean, Byte, CheckSet };
struct TEngineOptionField {
  std::string_view Name;
  std::size_t Offset;
  TEngineOptionKind Kind;
  std::size_t Units;  // code units of a text field; 0 for the others
};
// The whole table, for the tests that hold its size to the option record's.
// Kept without a product caller: its tests check the unit's behaviour through it.
std::span<const TEngineOptionField> EngineOptionFields();
// The field of that name (compared ignoring ASCII case); nullptr when none.
// Kept without a product caller: its tests check the unit's behaviour through it.
const TEngineOptionField* FindEngineOptionField(std::string_view Name);

// Sets the field to Value: a text as UTF-8 (cut to the field), a Boolean as
// 0/1/true/false, a byte as 0..255, a check set as a decimal number (signed
// or unsigned 64-bit) or 0x followed by hexadecimal digits. False, with the
// record unchanged, when Value does not fit the field's kind.
// Kept without a product caller: its tests check the unit's behaviour through it.
bool SetEngineOptionField(TEngineOptions& Options, const TEngineOptionField& Field, std::string_view Value);

}  // namespace kiv
