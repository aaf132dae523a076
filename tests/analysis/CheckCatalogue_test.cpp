/*
 * Pins the fixed tables behind the checks: section codes and numbers, the catalogue entries, the
 * enable bits in the option record, and the titles shown to users. The catalogue is compared row
 * by row with a fixture file, and the same entries then drive the lookups by group and by code.
 * Two numberings run side by side: a check's number within its section, which picks its enable
 * bit, and its number within its group, which picks its title. They differ only in group 0, where
 * four sections share one run of numbers.
 */
#include "analysis/CheckCatalogue.h"

#include <gtest/gtest.h>

#include "analysis/VoxcoreOptions.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kiv {
namespace {

// --- Report sections --------------------------------------------------------

TEST(ReportSections, CodesAndNumbersBothWays) {
  // The first and last sections are given as plain numbers, so renumbering the constants along
  // with the table would still be noticed here.
  EXPECT_EQ(ReportCodeToSection("CONT"), 1);
  EXPECT_EQ(ReportCodeToSection("WARN"), rsWARN);
  EXPECT_EQ(ReportCodeToSection("COWA"), rsCOWA);
  EXPECT_EQ(ReportCodeToSection("MUSE"), 59);
  // Whole and case-sensitive: callers upper-case and cut to four characters.
  for (const char* Other : {"warn", "Warn", "WARN ", " WARN", "WAR", "WARN1", "", "ABCD"})
    EXPECT_EQ(ReportCodeToSection(Other), 0) << '"' << Other << '"';

  // Round trip over the whole range: number to code and back gives the same number, which also
  // proves that no two sections share a code.
  for (uint8_t S = 1; S <= kReportSectionCount; ++S) {
    const std::string_view Code = ReportSectionCode(S);
    ASSERT_EQ(Code.size(), 4u) << int{S};
    EXPECT_EQ(ReportCodeToSection(Code), S) << Code;
  }
  // Numbers just outside 1..59 give an empty code instead of reading past the table.
  EXPECT_EQ(ReportSectionCode(0), "");
  EXPECT_EQ(ReportSectionCode(60), "");
  EXPECT_EQ(ReportSectionCode(rsSTWA), "STWA");
  EXPECT_EQ(ReportSectionCode(rsREDU), "REDU");
  EXPECT_EQ(ReportSectionCode(rsCONV), "CONV");
  EXPECT_EQ(ReportSectionCode(rsOPTI), "OPTI");
  EXPECT_EQ(ReportSectionCode(rsMEMO), "MEMO");
}

TEST(ReportSections, Availability) {
  const struct {
    // Item 0 can be available where single items are not: section 34 answers true for 0 and 7 but
    // false for 4, 5 and 9. An item number need not belong to a check either, as 59/200 is
    // available.
    uint8_t Section, Item;
    bool Available;
  } kCases[] = {
      {34, 5, false}, {34, 4, false}, {34, 9, false}, {34, 7, true}, {34, 0, true},
      {14, 1, false}, {14, 2, true},  {14, 0, true},  {16, 2, false}, {16, 3, true},
      {10, 0, false}, {64, 0, false}, {63, 0, false}, {0, 0, false},  {1, 0, false},
      {2, 0, false},  {59, 200, true}, {60, 0, false}, {9, 0, true},  {11, 1, true},
  };
  for (const auto& C : kCases)
    EXPECT_EQ(IsReportSectionAvailable(C.Section, C.Item), C.Available) << int{C.Section} << '/' << int{C.Item};
  // Every check exists as an item of its section.
  for (const TCheckInfo& Check : AllChecks())
    EXPECT_TRUE(IsReportSectionAvailable(Check.Section, Check.Number)) << Check.Code;
}

// --- The catalogue ----------------------------------------------------------

// The expected catalogue: code, number, section, title, help context per
// line, in title order.
std::vector<std::vector<std::string>> ExpectedChecks() {
  // A file that cannot be opened yields no rows, so the failure shows up as a wrong count in the
  // test that reads it.
  std::ifstream In(KIV_FIXTURES "/analysis/checks.txt");
  std::vector<std::vector<std::string>> Rows;
  for (std::string Line; std::getline(In, Line);) {
    std::vector<std::string> Cells;
    std::istringstream Cut(Line);
    // Cutting at tabs drops an empty cell at the end of a line, and an empty line gives a row
    // without cells. The caller therefore asserts five cells before it indexes a row.
    for (std::string Cell; std::getline(Cut, Cell, '\t');) Cells.push_back(Cell);
    Rows.push_back(Cells);
  }
  return Rows;
}

TEST(CheckCatalogue, EveryCheckAsExpected) {
  const auto Expected = ExpectedChecks();
  // Has to stop the test on a mismatch, because the loop below indexes the expected rows without a
  // bounds check.
  ASSERT_EQ(Expected.size(), kCheckCount);
  const auto Checks = AllChecks();
  // Title order: group 0 is STWA, WARN, MEMO, COWA numbered through 1..91;
  // each other group numbers its one section.
  const uint8_t kGroupOf[] = {0, 1, 2, 3};
  // 91 + 32 + 11 + 24 makes 158 checks in all.
  const size_t kGroupSize[] = {91, 32, 11, 24};
  // Runs on across the groups while N restarts at 1: row 0 is STWA1, and row 91 is the first check
  // of group 1, CONV1.
  size_t I = 0;
  for (const uint8_t Group : kGroupOf)
    for (int32_t N = 1; N <= static_cast<int32_t>(kGroupSize[Group]); ++N, ++I) {
      const std::vector<std::string>& Row = Expected[I];
      ASSERT_EQ(Row.size(), 5u) << "line " << I + 1;
      const TCheckInfo& C = Checks[I];
      SCOPED_TRACE(Row[0]);
      EXPECT_EQ(C.Code, Row[0]);
      EXPECT_EQ(std::to_string(C.Number), Row[1]);
      EXPECT_EQ(std::to_string(C.Section), Row[2]);
      EXPECT_EQ(C.Title, Row[3]);
      EXPECT_EQ(std::to_string(C.HelpContext), Row[4]);
      EXPECT_EQ(C.Group, Group);
      EXPECT_EQ(C.GroupNumber, N);
      EXPECT_EQ(std::string(C.SectionCode) + std::to_string(C.Number), C.Code);
      EXPECT_EQ(ReportCodeToSection(C.SectionCode), C.Section);
      // Compares addresses: both lookups must return the catalogue's own entry, not an equal copy.
      EXPECT_EQ(FindCheck(Group, N), &C);
      EXPECT_EQ(FindCheckByCode(C.Code), &C);
      // An empty word leaves the title as it stands in the catalogue, so it can be compared with
      // the fixture's text directly.
      EXPECT_EQ(GetCheckTitle(Group, N, false, ""), Row[3]);
      EXPECT_EQ(GetCheckTitle(Group, N, true, ""), Row[0] + ": " + Row[3]);
    }
}

// Takes the edges of the sections in group 0, where group numbers continue from one section to the
// next: 12 STWA, 64 WARN, 7 MEMO and 8 COWA. WARN64 is thus 12 + 64 = 76 and MEMO1 follows as 77.
// Outside group 0 both numbers agree and the kind is ckNone.
TEST(CheckCatalogue, IdentificationOfEachSection) {
  const struct {
    const char* Code;
    uint8_t Section, Group, GroupNumber, Kind, Category;
  } kCases[] = {
      {"STWA1", rsSTWA, cgAlerts, 1, ckStrongWarning, ccAlerts},
      {"STWA12", rsSTWA, cgAlerts, 12, ckStrongWarning, ccAlerts},
      {"WARN1", rsWARN, cgAlerts, 13, ckWarning, ccAlerts},
      {"WARN64", rsWARN, cgAlerts, 76, ckWarning, ccAlerts},
      {"MEMO1", rsMEMO, cgAlerts, 77, ckMemory, ccAlerts},
      {"COWA1", rsCOWA, cgAlerts, 84, ckControlWarning, ccAlerts},
      {"COWA8", rsCOWA, cgAlerts, 91, ckControlWarning, ccAlerts},
      {"CONV32", rsCONV, cgConventions, 32, ckNone, ccConventions},
      {"OPTI11", rsOPTI, cgOptimizations, 11, ckNone, ccOptimizations},
      {"REDU24", rsREDU, cgReductions, 24, ckNone, ccReductions},
  };
  for (const auto& C : kCases) {
    const TCheckInfo* Check = FindCheckByCode(C.Code);
    // Stops before the null entry would be dereferenced.
    ASSERT_NE(Check, nullptr) << C.Code;
    EXPECT_EQ(Check->Section, C.Section) << C.Code;
    EXPECT_EQ(Check->Group, C.Group) << C.Code;
    EXPECT_EQ(Check->GroupNumber, C.GroupNumber) << C.Code;
    EXPECT_EQ(Check->Kind, C.Kind) << C.Code;
    EXPECT_EQ(Check->Category, C.Category) << C.Code;
  }
  // One past the last number, number zero, wrong case, a section without a number, empty text, and
  // a real section that holds no check.
  for (const char* Unknown : {"WARN65", "STWA0", "warn1", "CONV", "", "MUSE1"})
    EXPECT_EQ(FindCheckByCode(Unknown), nullptr) << Unknown;
}

// --- Enabled checks ---------------------------------------------------------

std::unique_ptr<TEngineOptions> NoChecks() {
  auto Options = std::make_unique<TEngineOptions>();
  std::memset(Options.get(), 0, sizeof(TEngineOptions));
  return Options;
}

TEST(EnabledChecks, EachCheckHasItsOwnBit) {
  // With one check's bit set, that check alone is enabled.
  for (const TCheckInfo& On : AllChecks()) {
    const auto Options = NoChecks();
    SetCheckEnabled(*Options, On, true);
    // Compares every pair of checks. STWA1 and WARN1 share group 0 and number 1, so only the kind
    // keeps their bits apart.
    for (const TCheckInfo& C : AllChecks())
      ASSERT_EQ(IsCheckEnabled(*Options, C.Group, C.Number, C.Kind), &C == &On) << On.Code << " set, " << C.Code;
    SetCheckEnabled(*Options, On, false);
    // Clearing must restore the record byte for byte; a neighbouring field changed on the way
    // would show here.
    EXPECT_EQ(std::memcmp(Options.get(), NoChecks().get(), sizeof(TEngineOptions)), 0) << On.Code;
  }
}

TEST(EnabledChecks, SetsByGroupAndKind) {
  auto Options = NoChecks();
  // Check N sits at bit N - 1, so the value 1 enables number 1 and leaves number 2 off.
  Options->ConventionReportSections = 1;  // CONV1
  EXPECT_TRUE(IsCheckEnabled(*Options, cgConventions, 1, ckNone));
  EXPECT_TRUE(IsCheckEnabled(*Options, cgConventions, 1, ckWarning));  // the kind plays no part outside group 0
  EXPECT_FALSE(IsCheckEnabled(*Options, cgConventions, 2, ckNone));
  EXPECT_FALSE(IsCheckEnabled(*Options, cgOptimizations, 1, ckNone));

  // With every set full, a false answer below can only come from the group or the kind, not from a
  // clear bit.
  const uint64_t All = ~uint64_t{0};
  Options->StrongWarningsReportSections = Options->WarningsReportSections = Options->MemoryReportSections =
      Options->ControlWarningsReportSections = Options->ConventionReportSections =
          Options->OptimizationReportSections = Options->ReductionReportSections = All;
  for (uint8_t N = 1; N <= 64; ++N) {
    // In group 0 the kind picks the set, so ckNone or an unknown kind such as 5 finds none and the
    // answer is false. Group 4 has no set at all.
    EXPECT_FALSE(IsCheckEnabled(*Options, cgAlerts, N, ckNone)) << int{N};
    EXPECT_FALSE(IsCheckEnabled(*Options, cgAlerts, N, 5)) << int{N};
    EXPECT_FALSE(IsCheckEnabled(*Options, 4, N, ckNone)) << int{N};
    // True up to 64 although the group has 24 checks: the bit alone is read, without asking
    // whether such a check exists.
    EXPECT_TRUE(IsCheckEnabled(*Options, cgReductions, N, ckNone)) << int{N};
  }

  // Bit 63 is WARN64; the category switches are not part of the test.
  Options = NoChecks();
  // The 64-bit operand matters: shifting a plain int by 63 is undefined.
  Options->WarningsReportSections = uint64_t{1} << 63;
  EXPECT_TRUE(IsCheckEnabled(*Options, cgAlerts, 64, ckWarning));
  EXPECT_FALSE(IsCheckEnabled(*Options, cgAlerts, 63, ckWarning));
  EXPECT_FALSE(IsCheckEnabled(*Options, cgAlerts, 64, ckStrongWarning));
  EXPECT_EQ(Options->AlertsEnabled, 0);
}

// --- Titles -----------------------------------------------------------------

TEST(CheckTitles, OutsideTheCatalogueIsEmpty) {
  // Each group is tried one past its end. The last pair passes 257, which would become 1 if the
  // number were narrowed to a byte, and would then wrongly return the first title.
  for (const auto& [Group, Number] : {std::pair<uint8_t, int32_t>{0, 92}, {0, 0}, {0, -1}, {1, 33}, {2, 12},
                                      {3, 25}, {4, 1}, {255, 1}, {0, 256 + 1}})
    EXPECT_EQ(GetCheckTitle(Group, Number, true, "routine"), "") << int{Group} << '/' << Number;
}

// Numbers here count within the group while the prefix shows the section's own: 85 in group 0 is
// COWA2, since 83 checks come before the COWA section. The word takes a capital where the title
// has one, and a word given with a capital keeps it in mid-sentence.
TEST(CheckTitles, PrefixAndSubprogramWord) {
  const struct {
    uint8_t Group;
    int32_t Number;
    bool Prefix;
    const char* Word;
    const char* Title;
  } kCases[] = {
      {0, 13, false, "", "Interfaced identifiers that are used, but not outside of unit"},
      {1, 24, true, "", "CONV24: Value parameters that do not start with selected prefix"},
      {2, 7, false, "routine", "Routines with local routines"},
      {0, 49, false, "routine", "Empty routine parameter list"},
      {0, 3, true, "routine", "STWA3: Routine calls itself unconditionally"},
      {0, 3, false, "method", "Method calls itself unconditionally"},
      {0, 6, false, "", "Possible bad typecast (for objects: consider using \"as\")"},
      {0, 85, true, "", "COWA2: Labels with Caption-property that does not end in \":\""},
      {3, 3, false, "Routine", "Local identifiers only used at a lower scope, but in more than one Routine"},
      // The code is never touched by the word.
      {1, 1, true, "x", "CONV1: Ordinary types that do not start with \"T\""},
  };
  for (const auto& C : kCases)
    EXPECT_EQ(GetCheckTitle(C.Group, C.Number, C.Prefix, C.Word), C.Title) << int{C.Group} << '/' << C.Number;
}

// An empty word means no replacement, not removal. For "xSubprogram" the lower-case pass gives
// "xSubprogram"; the second pass finds "Subprogram" after the x and puts "XSubprogram" there,
// giving "xXSubprogram". Inserted text is not searched again within a pass, or such a word would
// never come to an end.
TEST(CheckTitles, ReplaceSubprogramWord) {
  const struct {
    const char* Text;
    const char* Word;
    const char* Result;
  } kCases[] = {
      {"Subprogram and subprograms", "", "Subprogram and subprograms"},
      {"Subprogram and subprograms", "routine", "Routine and routines"},
      {"subprogramsubprogram", "f", "ff"},
      // Other letter cases stay.
      {"SUBPROGRAM, subProgram", "routine", "SUBPROGRAM, subProgram"},
      // Only a..z is capitalised; the rest of the word stays as typed.
      {"Subprogram", "\xC3\xA9tape", "\xC3\xA9tape"},
      {"Subprogram", "_fn", "_fn"},
      {"Subprogram", "mETHOD", "METHOD"},
      {"Subprogram", "1st", "1st"},
      // The lower-case pass runs first; its result is then searched for the
      // capitalised form, so a word holding "Subprogram" is replaced again.
      {"subprogram", "Subprogram", "Subprogram"},
      {"subprogram", "xSubprogram", "xXSubprogram"},
      {"subprogram", "a;b", "a;b"},
      {"", "routine", ""},
      {"no match here", "routine", "no match here"},
  };
  for (const auto& C : kCases) EXPECT_EQ(ReplaceSubprogramWord(C.Text, C.Word), C.Result) << C.Text << " / " << C.Word;
}

}  // namespace
}  // namespace kiv
