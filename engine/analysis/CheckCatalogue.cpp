/*
 * Builds a sorted table of checks at compile time and answers lookups from it by position, by code
 * and by section. The rows of kCheckTable are joined with their family data, sorted by group and
 * title index, and then proved gapless by a static_assert. FindCheck relies on that proof to turn
 * a group and number straight into an array index, and GetCheckTitle builds on FindCheck. The
 * enabled state lives in the caller's option record, where CheckSetOf picks the 64-bit set that
 * IsCheckEnabled reads and SetCheckEnabled changes.
 */
#include "analysis/CheckCatalogue.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "analysis/VoxcoreOptions.h"
#include "analysis/checks/CheckTable.h"
#include "foundation/BitSets.h"

namespace kiv {
namespace {

// Indexed by section number - 1.
constexpr std::array<std::string_view, kReportSectionCount> kSectionCodes = {{
    "CONT", "STAT", "STWA", "WARN", "OPTI", "MEMO", "REDU", "CONV", "INCA", "PREF",
    "NEXT", "TOTA", "MTOT", "COMP", "OOME", "MODU", "IDEN", "DUPI", "SIMI", "EXCP",
    "LSTR", "SUBI", "BIND", "CLON", "THPA", "MOCA", "CTRE", "RCTR", "CIND", "BXRE",
    "XREF", "UOUT", "SUBP", "USES", "COND", "DIRE", "TODO", "MCTR", "HELP", "SEAR",
    "MAPF", "SECU", "CLIX", "CLSU", "CLHI", "CLOF", "COIN", "COAL", "COSI", "COTA",
    "COWA", "PRVA", "MIPR", "FORM", "EVEN", "MWAR", "MOPT", "MRED", "MUSE",
}};

// The catalogue in title order, made from the table of checks: group 0
// counts its four families one after the other (STWA, WARN, MEMO, COWA),
// the other groups as their codes do.
constexpr std::array<TCheckInfo, kCheckCount> MakeCatalogue() {
  // Next advances once per row, so equal counts mean that no slot stays blank and no write goes
  // past the array.
  static_assert(std::size(kCheckTable) == kCheckCount);
  std::array<TCheckInfo, kCheckCount> Checks{};
  size_t Next = 0;
  for (const TCheckRow& Row : kCheckTable) {
    const TCheckIdent Id = TCheckIdent::Of(Row);
    std::string_view SectionCode;
    unsigned GroupNumber = Id.Number;
    for (const TCheckFamily& F : kCheckFamilies) {
      if (F.Section == Id.Section) SectionCode = F.Prefix;
      // The sizes of the group 0 families with a lower kind are added to the number in the code.
      // WARN5 has kind 2, so only the 12 STWA checks come before it and its index is 17; COWA1
      // gets 12 + 64 + 7 + 1 = 84.
      if (Id.Group == 0 && F.Group == 0 && F.Kind < Id.Kind) GroupNumber += F.Size;
    }
    Checks[Next++] = {Row.Code, SectionCode, Id.Section, Id.Number, Id.Group,
                      static_cast<uint8_t>(GroupNumber), Id.Kind, Id.Category, Row.HelpContext, Row.Title};
  }
  // std::sort is not stable, but no two checks of a group may share a GroupNumber, so the order is
  // fully determined.
  std::sort(Checks.begin(), Checks.end(), [](const TCheckInfo& A, const TCheckInfo& B) {
    return A.Group != B.Group ? A.Group < B.Group : A.GroupNumber < B.GroupNumber;
  });
  return Checks;
}

constexpr std::array<TCheckInfo, kCheckCount> kChecks = MakeCatalogue();

// Where each group starts in kChecks, and its size.
constexpr size_t kGroupStart[4] = {0, 91, 123, 134};
// The starts are running sums of these sizes: 91, 91 + 32 = 123, 123 + 11 = 134. A check added to
// a group changes its size here and the start of the groups after it.
constexpr size_t kGroupSize[4] = {91, 32, 11, 24};

constexpr bool CatalogueIsConsistent() {
  for (size_t G = 0; G < 4; ++G)
    for (size_t I = 0; I < kGroupSize[G]; ++I) {
      const TCheckInfo& C = kChecks[kGroupStart[G] + I];
      if (C.Group != G || C.GroupNumber != I + 1) return false;
      // A row whose section matched no family still has an empty SectionCode and stops the build
      // here.
      if (kSectionCodes[C.Section - 1] != C.SectionCode) return false;
    }
  return kGroupStart[3] + kGroupSize[3] == kCheckCount;
}
static_assert(CatalogueIsConsistent(), "the checks stand in title order with their sections");

}  // namespace

uint8_t ReportCodeToSection(std::string_view Code) {
  for (size_t I = 0; I < kSectionCodes.size(); ++I)
    if (kSectionCodes[I] == Code) return static_cast<uint8_t>(I + 1);
  return 0;
}

std::string_view ReportSectionCode(uint8_t Section) {
  if (Section == 0 || Section > kReportSectionCount) return {};
  return kSectionCodes[Section - 1];
}

bool IsReportSectionAvailable(uint8_t Section, uint8_t Item) {
  // The sections that exist; of these, MTOT (14) has only item 2, USES (34)
  // lacks items 4, 5, 6 and 9, MODU (16) lacks item 2.
  static constexpr uint64_t kAvailable = [] {
    // Bit S stands for section S itself, not S - 1, so bit 0 stays clear and section 0 is reported
    // as absent.
    uint64_t Set = 0;
    for (const uint8_t S : {3, 4, 5, 6, 7, 8, 9, 11, 14, 16, 17, 18, 19, 21, 24, 25, 26, 32, 34, 35, 36, 37, 39,
                            40, 41, 47, 48, 49, 50, 51, 52, 53, 55, 56, 57, 58, 59})
      Set |= uint64_t{1} << S;
    return Set;
  }();
  // The range test comes first because shifting a 64-bit value by 64 or more is undefined.
  if (Section > 63 || ((kAvailable >> Section) & 1u) == 0) return false;
  // Item 0 asks about the section alone, so the exceptions below do not apply.
  if (Item == 0) return true;
  switch (Section) {
    case 14:
      return Item == 2;
    case 34:
      return Item != 4 && Item != 5 && Item != 6 && Item != 9;
    case 16:
      return Item != 2;
    default:
      return true;
  }
}

std::span<const TCheckInfo, kCheckCount> AllChecks() { return kChecks; }

const TCheckInfo* FindCheck(uint8_t Group, int32_t GroupNumber) {
  // Group is tested before it indexes kGroupSize. Number 0 has to be refused, as it would
  // otherwise reach the last check of the group before.
  if (Group > 3 || GroupNumber < 1 || static_cast<size_t>(GroupNumber) > kGroupSize[Group]) return nullptr;
  return &kChecks[kGroupStart[Group] + static_cast<size_t>(GroupNumber) - 1];
}

const TCheckInfo* FindCheckByCode(std::string_view Code) {
  for (const TCheckInfo& C : kChecks)
    if (C.Code == Code) return &C;
  return nullptr;
}

namespace {

// Text with every occurrence of From replaced by To, left to right; the
// replacements are not searched again.
void ReplaceEvery(std::string& Text, std::string_view From, std::string_view To) {
  std::string Out;
  size_t Done = 0;
  // From must not be empty: find would keep matching at Done and the loop would never end.
  for (size_t At; (At = Text.find(From, Done)) != std::string::npos; Done = At + From.size()) {
    Out.append(Text, Done, At - Done);
    Out.append(To);
  }
  // A match moves Done past at least one character, so 0 means nothing was found and Text stays
  // untouched.
  if (Done == 0) return;
  Out.append(Text, Done, std::string::npos);
  Text = std::move(Out);
}

}  // namespace

std::string ReplaceSubprogramWord(std::string_view Text, std::string_view Word) {
  std::string Result(Text);
  if (Word.empty()) return Result;
  ReplaceEvery(Result, "subprogram", Word);
  std::string Capitalised(Word);
  // A first byte outside a..z, such as the lead byte of a multi-byte UTF-8 letter, is kept, so the
  // word stays valid.
  if (Capitalised[0] >= 'a' && Capitalised[0] <= 'z') Capitalised[0] = static_cast<char>(Capitalised[0] - 'a' + 'A');
  ReplaceEvery(Result, "Subprogram", Capitalised);
  return Result;
}

std::string FormatCheckTitle(std::string_view Code, std::string_view Title, bool ShowPrefix, std::string_view Word) {
  std::string Shown = ReplaceSubprogramWord(Title, Word);
  if (!ShowPrefix) return Shown;
  std::string Result(Code);
  Result += ": ";
  Result += Shown;
  return Result;
}

std::string GetCheckTitle(uint8_t Group, int32_t Number, bool ShowPrefix, std::string_view Word) {
  const TCheckInfo* Check = FindCheck(Group, Number);
  return Check != nullptr ? FormatCheckTitle(Check->Code, Check->Title, ShowPrefix, Word) : std::string();
}

namespace {

// The set of Options that holds the checks of a group (in group 0, of a
// kind); nil when none does.
template <class TOptions>
auto CheckSetOf(TOptions& Options, uint8_t Group, uint8_t Kind) -> decltype(&Options.ConventionReportSections) {
  // TOptions may be deduced as const, which makes the result a pointer to const; one switch thus
  // serves both the reading and the changing caller.
  switch (Group) {
    case cgAlerts:
      switch (Kind) {
        case ckStrongWarning:
          return &Options.StrongWarningsReportSections;
        case ckWarning:
          return &Options.WarningsReportSections;
        case ckMemory:
          return &Options.MemoryReportSections;
        case ckControlWarning:
          return &Options.ControlWarningsReportSections;
        default:
          return nullptr;
      }
    case cgConventions:
      return &Options.ConventionReportSections;
    case cgOptimizations:
      return &Options.OptimizationReportSections;
    case cgReductions:
      return &Options.ReductionReportSections;
    default:
      return nullptr;
  }
}

}  // namespace

bool IsCheckEnabled(const TEngineOptions& Options, uint8_t Group, uint8_t Number, uint8_t Kind) {
  const uint64_t* Set = CheckSetOf(Options, Group, Kind);
  return Set != nullptr && TestBit(Number, *Set);
}

void SetCheckEnabled(TEngineOptions& Options, const TCheckInfo& Check, bool Enabled) {
  uint64_t* Set = CheckSetOf(Options, Check.Group, Check.Kind);
  // The shift below is defined only for 0 to 63, hence numbers 1 to 64.
  if (Set == nullptr || Check.Number < 1 || Check.Number > 64) return;
  // The 64-bit one is needed for numbers above 32. WARN5 gives 1 << 4, which is 16.
  const uint64_t Bit = uint64_t{1} << (Check.Number - 1);
  *Set = Enabled ? *Set | Bit : *Set & ~Bit;
}

}  // namespace kiv
