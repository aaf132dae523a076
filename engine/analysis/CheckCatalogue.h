#pragma once
// The check catalogue: the 59 four-letter report-section codes that
// suppression comments name, and the 158 checks with their codes, titles and
// help contexts; whether a check is enabled in an option record; and the
// replacement of the word "subprogram" in titles and texts by the word the
// user prefers.
//
// Invariants:
// - Everything here is constant data and pure functions: no state, no
//   allocation except the texts returned, safe on any thread.
// - The unit needs the foundation, the option record and the table of
//   checks only (the IDE plug-in is built with it too); the catalogue is
//   made from that table at compile time.
// - Checks are numbered two ways. Within its section (the number of its
//   code: WARN5 is 5), which is what the option record's check sets, the
//   counters and suppression comments use; and within its group, the title
//   index: group 0 (alerts) counts STWA1..12, WARN1..64, MEMO1..7, COWA1..8
//   as 1..91; groups 1, 2, 3 (CONV, OPTI, REDU) count as their codes do.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

struct TEngineOptions;

// --- Report sections ---------------------------------------------------------

inline constexpr uint8_t kReportSectionCount = 59;

// Section numbers of the seven sections that have checks.
inline constexpr uint8_t rsSTWA = 3;
inline constexpr uint8_t rsWARN = 4;
inline constexpr uint8_t rsOPTI = 5;
inline constexpr uint8_t rsMEMO = 6;
inline constexpr uint8_t rsREDU = 7;
inline constexpr uint8_t rsCONV = 8;
inline constexpr uint8_t rsCOWA = 51;

// The section number of a four-letter code, compared case-sensitively and as
// a whole ("WARN" gives 4, "warn" and "WARN " give 0); 0 for any other text.
uint8_t ReportCodeToSection(std::string_view Code);
// The code of a section number 1..59; empty for any other number. Kept for
// the tests, which walk the whole section table through it.
std::string_view ReportSectionCode(uint8_t Section);
// Whether a report section (and, with Item not 0, an item of it) exists.
// Every item of the seven check sections exists.
bool IsReportSectionAvailable(uint8_t Section, uint8_t Item);

// --- Checks ------------------------------------------------------------------

// Check groups (the title numbering and the option dialog's pages).
inline constexpr uint8_t cgAlerts = 0;
inline constexpr uint8_t cgConventions = 1;
inline constexpr uint8_t cgOptimizations = 2;
inline constexpr uint8_t cgReductions = 3;

// Kinds within the alerts group; the other groups use kind 0.
inline constexpr uint8_t ckNone = 0;
inline constexpr uint8_t ckStrongWarning = 1;  // STWA
inline constexpr uint8_t ckWarning = 2;        // WARN
inline constexpr uint8_t ckMemory = 3;         // MEMO
inline constexpr uint8_t ckControlWarning = 4; // COWA

// Categories of finding lines and summaries.
inline constexpr uint8_t ccAlerts = 1;         // STWA, WARN, MEMO, COWA
inline constexpr uint8_t ccConventions = 2;    // CONV
inline constexpr uint8_t ccOptimizations = 3;  // OPTI
inline constexpr uint8_t ccReductions = 4;     // REDU

inline constexpr size_t kCheckCount = 158;

// One check: how it names itself in findings, counters, enabled tests,
// suppression tests and titles.
struct TCheckInfo {
  std::string_view Code;         // "WARN5"
  std::string_view SectionCode;  // "WARN"
  uint8_t Section;               // 4 (ReportCodeToSection of SectionCode)
  uint8_t Number;                // 5: the number in the code, the bit in its set
  uint8_t Group;                 // cgAlerts
  uint8_t GroupNumber;           // 17: the title index within the group
  uint8_t Kind;                  // ckWarning
  uint8_t Category;              // ccAlerts
  int32_t HelpContext;           // the help topic its findings carry
  std::string_view Title;        // as shown, before the subprogram word
};

// Every check, in title order: group 0 numbers 1..91, then groups 1, 2, 3.
std::span<const TCheckInfo, kCheckCount> AllChecks();
// The check of a group and title index; nil for a pair outside the catalogue.
const TCheckInfo* FindCheck(uint8_t Group, int32_t GroupNumber);
// The check of a code such as "WARN5" (exact, case-sensitive); nil for any
// other text.
// Kept without a product caller: its tests check the unit's behaviour through it.
const TCheckInfo* FindCheckByCode(std::string_view Code);

// Text with every "subprogram" replaced by Word and then every "Subprogram"
// by Word with its first letter in upper case (a..z only), case-sensitively,
// all occurrences, left to right; other letter cases stay. Text as it is when
// Word is empty. Word is UTF-8 ("routine", "method").
std::string ReplaceSubprogramWord(std::string_view Text, std::string_view Word);
// Title after ReplaceSubprogramWord, with Code and ": " in front when
// ShowPrefix is set.
std::string FormatCheckTitle(std::string_view Code, std::string_view Title, bool ShowPrefix, std::string_view Word);
// The display title of the check with a group and title index; empty for a
// pair outside the catalogue.
std::string GetCheckTitle(uint8_t Group, int32_t Number, bool ShowPrefix, std::string_view Word);

// Whether check Number (its number within its section, 1..64) is on in the
// option record's sets: group 0 by Kind (STWA, WARN, MEMO, COWA set for kinds
// 1..4; false for kind 0 or above 4), groups 1..3 the CONV, OPTI, REDU set
// whatever the kind; false for any other group. Bit Number - 1 of the set is
// tested. The category switches play no part.
bool IsCheckEnabled(const TEngineOptions& Options, uint8_t Group, uint8_t Number, uint8_t Kind);
// Sets or clears the check's bit in its set of Options.
// Kept without a product caller: its tests check the unit's behaviour through it.
void SetCheckEnabled(TEngineOptions& Options, const TCheckInfo& Check, bool Enabled);

}  // namespace kiv
