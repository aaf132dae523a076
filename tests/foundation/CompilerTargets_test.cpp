// The compiler-target catalogue: names, bitness, platform names and the IDE
// generation of every code.
#include "foundation/CompilerTargets.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using kiv::TCompilerTarget;

// Code is a plain int so that the tables can list values above 127; each test casts it to
// TCompilerTarget at the call. Name holds the full target name in one test and the platform name
// in another.
struct NameCase {
  int Code;
  const char* Name;
};

TEST(CompilerTargetName, NamesAtReleaseAndPlatformBoundaries) {
  const NameCase cases[] = {
      {0, "Borland Pascal 7 and earlier"},
      {1, "Delphi 1"},
      {7, "Delphi 7"},
      {8, "Delphi 8 (.NET)"},
      {9, "Delphi 2005 (Win32)"},
      {14, "Delphi 2007 (.NET)"},
      {15, "Delphi 2009 (Win32)"},
      {17, "Delphi XE (Win32)"},
      {20, "Delphi XE2 (OSX)"},
      {27, "Delphi XE4 (iOS Device)"},
      {28, "Delphi XE4 (iOS Simulator)"},
      {34, "Delphi XE5 (Android)"},
      {50, "Delphi XE8 (iOS Device 32-bits)"},
      {53, "Delphi XE8 (Android)"},
      {54, "Delphi 10 (Win32)"},
      {75, "Delphi 10.2 (Linux64)"},
      {85, "Delphi 10.3 (OSX 64-bits)"},
      {86, "Delphi 10.4 (Win32)"},
      {101, "Delphi 11 (iOS Simulator 64-bits)"},
      {106, "Delphi 11 (OSX ARM 64-bits)"},
      {107, "Delphi 12 (Win32)"},
      {117, "Delphi 12 (OSX ARM 64-bits)"},
      {118, "Delphi 13 (Win32)"},
      {119, "Delphi 13 (Win64)"},
      {120, "Delphi 13 (iOS Device 64-bits)"},
      {127, "Delphi 13 (Win64 ARM)"},
      // Only the low seven bits count.
      {128, "Borland Pascal 7 and earlier"},
      {128 + 101, "Delphi 11 (iOS Simulator 64-bits)"},
      {255, "Delphi 13 (Win64 ARM)"},
  };
  for (const NameCase& c : cases)
    EXPECT_EQ(kiv::CompilerTargetName(static_cast<TCompilerTarget>(c.Code)), c.Name) << "code " << c.Code;
}

// A set keeps equal names once, so two codes sharing a name would bring its size below 128.
TEST(CompilerTargetName, EveryCodeHasItsOwnName) {
  std::set<std::string> names;
  for (int code = 0; code < kiv::kCompilerTargetCount; ++code)
    names.insert(kiv::CompilerTargetName(static_cast<TCompilerTarget>(code)));
  EXPECT_EQ(names.size(), 128u);
}

TEST(TargetBitness, SixtyFourBitCodesAreExactlyTheListedOnes) {
  const std::set<int> codes64 = {19,  22,  25,  30,  36,  42,  48,  51,  55,  58,  62,  65,  69,  72,  75,  77,
                                 80,  83,  84,  85,  87,  90,  93,  94,  95,  97,  100, 101, 103, 104, 105, 106,
                                 108, 111, 112, 114, 115, 116, 117, 119, 120, 121, 123, 124, 125, 126, 127};
  // The set silently drops repeats, so this count catches a code listed twice above, which would
  // otherwise hide a missing one.
  ASSERT_EQ(codes64.size(), 47u);
  // All 256 byte values are tried because these two functions do not reduce the code to its low
  // seven bits, as CompilerTargetName does. Byte 229 (128 + 101) carries the name of the 64-bit
  // code 101, yet counts as 32-bit here.
  for (int b = 0; b < 256; ++b) {
    const auto t = static_cast<TCompilerTarget>(b);
    const bool is64 = codes64.count(b) > 0;
    EXPECT_EQ(kiv::Is64BitTarget(t), is64) << "byte " << b;
    // Codes 0 and 1 are 16-bit; every other byte, above 127 included, is
    // 32-bit unless it is 64-bit.
    EXPECT_EQ(kiv::Is32BitTarget(t), b > 1 && !is64) << "byte " << b;
    // Within the catalogue the 64-bit codes are those whose name says so.
    if (b < 128) {
      // The comparison stops at 127 because names repeat above it: byte 147 has the name of code
      // 19, which contains "64", but is not a 64-bit target.
      EXPECT_EQ(kiv::CompilerTargetName(t).find("64") != std::string::npos, is64) << "code " << b;
    }
  }
}

TEST(CompilerTargetPlatformName, FollowsThePlatformText) {
  // The .NET codes 8 and 14 report Win32, as do the 16-bit codes' first entry 0. Bytes above 127
  // give an empty text here rather than wrapping round to a catalogue entry.
  const NameCase cases[] = {
      {0, "Win32"},          {7, "Win32"},          {8, "Win32"},           {14, "Win32"},
      {19, "Win64"},         {20, "OSX32"},         {27, "iOSDevice"},      {28, "iOSSimulator"},
      {34, "Android"},       {50, "iOSDevice"},     {51, "iOSDevice64"},    {101, "iOSSimulator64"},
      {102, "Android"},      {103, "Android64"},    {75, "Linux64"},        {85, "OSX64"},
      {106, "OSXARM64"},     {118, "Win32"},        {119, "Win64"},         {127, "Win64ARM"},
      {128, ""},             {200, ""},             {255, ""},
  };
  for (const NameCase& c : cases)
    EXPECT_EQ(kiv::CompilerTargetPlatformName(static_cast<TCompilerTarget>(c.Code)), c.Name) << "code " << c.Code;
}

// One run of codes, First to Last inclusive, that belongs to a single IDE generation and must give
// the same three texts throughout. An empty text is an expected result, not a value left
// unchecked.
struct GenerationRow {
  int First, Last;
  const char* Version;
  const char* Key;
  const char* UserFolder;
};

TEST(IdeGeneration, EveryCodeOfARowSharesItsTexts) {
  // The texts cannot be computed from the code, hence the full table. Versions restart at 2.0 with
  // code 8, and 12.0 is followed by 14.0 at code 35, where the user folder also changes from "RAD
  // Studio" to "Studio". Code 5 has a version but no registry key.
  const GenerationRow rows[] = {
      {0, 4, "", "", ""},
      {5, 5, "5.0", "", ""},
      {6, 6, "6.0", "Software\\Borland\\Delphi\\6.0", "BDS\\2.0"},
      {7, 7, "7.0", "Software\\Borland\\Delphi\\7.0", "RAD Studio"},
      {8, 8, "2.0", "Software\\Borland\\BDS\\2.0", "RAD Studio\\2.0"},
      {9, 10, "3.0", "Software\\Borland\\BDS\\3.0", "RAD Studio\\3.0"},
      {11, 12, "4.0", "Software\\Borland\\BDS\\4.0", "RAD Studio\\4.0"},
      {13, 14, "5.0", "Software\\Borland\\BDS\\5.0", "RAD Studio\\5.0"},
      {15, 15, "6.0", "Software\\CodeGear\\BDS\\6.0", "RAD Studio\\6.0"},
      {16, 16, "7.0", "Software\\CodeGear\\BDS\\7.0", "RAD Studio\\7.0"},
      {17, 17, "8.0", "Software\\Embarcadero\\BDS\\8.0", "RAD Studio\\8.0"},
      {18, 20, "9.0", "Software\\Embarcadero\\BDS\\9.0", "RAD Studio\\9.0"},
      {21, 23, "10.0", "Software\\Embarcadero\\BDS\\10.0", "RAD Studio\\10.0"},
      {24, 28, "11.0", "Software\\Embarcadero\\BDS\\11.0", "RAD Studio\\11.0"},
      {29, 34, "12.0", "Software\\Embarcadero\\BDS\\12.0", "RAD Studio\\12.0"},
      {35, 40, "14.0", "Software\\Embarcadero\\BDS\\14.0", "Studio\\14.0"},
      {41, 46, "15.0", "Software\\Embarcadero\\BDS\\15.0", "Studio\\15.0"},
      {47, 53, "16.0", "Software\\Embarcadero\\BDS\\16.0", "Studio\\16.0"},
      {54, 60, "17.0", "Software\\Embarcadero\\BDS\\17.0", "Studio\\17.0"},
      {61, 67, "18.0", "Software\\Embarcadero\\BDS\\18.0", "Studio\\18.0"},
      {68, 75, "19.0", "Software\\Embarcadero\\BDS\\19.0", "Studio\\19.0"},
      {76, 85, "20.0", "Software\\Embarcadero\\BDS\\20.0", "Studio\\20.0"},
      {86, 95, "21.0", "Software\\Embarcadero\\BDS\\21.0", "Studio\\21.0"},
      {96, 106, "22.0", "Software\\Embarcadero\\BDS\\22.0", "Studio\\22.0"},
      {107, 117, "23.0", "Software\\Embarcadero\\BDS\\23.0", "Studio\\23.0"},
      {118, 127, "37.0", "Software\\Embarcadero\\BDS\\37.0", "Studio\\37.0"},
      {128, 255, "", "", ""},
  };
  // The next code that still needs a row. Each row must start exactly there, so a gap or an
  // overlap stops the test: after the row 18 to 20, the next has to begin at 21.
  int expectedFirst = 0;
  for (const GenerationRow& row : rows) {
    ASSERT_EQ(row.First, expectedFirst) << "rows must cover every byte";
    expectedFirst = row.Last + 1;
    for (int code = row.First; code <= row.Last; ++code) {
      const auto t = static_cast<TCompilerTarget>(code);
      EXPECT_EQ(kiv::IdeVersionText(t), row.Version) << "code " << code;
      EXPECT_EQ(kiv::IdeRegistryKey(t), row.Key) << "code " << code;
      EXPECT_EQ(kiv::IdeUserFolder(t), row.UserFolder) << "code " << code;
      // The projects folder is looked up under the IDE key, except for the
      // old releases that have none.
      if (code < 2 || code > 5) {
        // Where the row's key is empty, as for codes 0 and 1 and for bytes above 127, the projects
        // key must be empty too. Codes 2 to 5 are covered by the next test.
        EXPECT_EQ(kiv::IdeProjectsRegistryKey(t), row.Key) << "code " << code;
      }
    }
  }
  // Reaching 256 shows that the last row ended at 255, so no byte was left out at the end.
  EXPECT_EQ(expectedFirst, 256);
}

// For codes 2 to 5 the IDE key is empty while the projects key is not, so one function cannot
// stand in for the other. Here the code number itself is the version: code 3 reads "3.0".
TEST(IdeGeneration, OldReleasesLookUpTheProjectsFolderUnderTheirDelphiKey) {
  EXPECT_EQ(kiv::IdeProjectsRegistryKey(2), "Software\\Borland\\Delphi\\2.0");
  EXPECT_EQ(kiv::IdeProjectsRegistryKey(3), "Software\\Borland\\Delphi\\3.0");
  EXPECT_EQ(kiv::IdeProjectsRegistryKey(4), "Software\\Borland\\Delphi\\4.0");
  EXPECT_EQ(kiv::IdeProjectsRegistryKey(5), "Software\\Borland\\Delphi\\5.0");
}

// Each capability switches on at the first code of its release, and every
// code of one release answers alike.
TEST(TargetCapabilities, SwitchOnAtTheFirstCodeOfTheirRelease) {
  struct Case {
    const char* Name;
    // A pointer to the predicate under test, which lets one loop check every capability against
    // its threshold.
    bool (*Has)(TCompilerTarget);
    int FirstCode;
  };
  // Both sides of each threshold are checked: Unicode strings must be absent at code 14 and
  // present at 15, then stay present up to 127.
  const Case cases[] = {
      {"long strings", kiv::HasLongStrings, 2},       {"UTF-8 source", kiv::HasUtf8Source, 9},
      {"$IF", kiv::HasIfDirective, 6},                {"Unicode strings", kiv::HasUnicodeStrings, 15},
      {"managed records", kiv::HasManagedRecords, 86}, {"multi-line strings", kiv::HasMultiLineStrings, 107},
      {"// comments", kiv::HasLineComments, 2},
  };
  for (const Case& c : cases)
    for (int code = 0; code < 128; ++code)
      EXPECT_EQ(c.Has(static_cast<TCompilerTarget>(code)), code >= c.FirstCode) << c.Name << ", code " << code;
  for (int code = 0; code < 128; ++code) {
    const auto t = static_cast<TCompilerTarget>(code);
    // This one runs the other way from the table above: it holds up to code 20, the last XE2 code,
    // and ends at 21.
    EXPECT_EQ(kiv::IfNeedsIfEnd(t), code <= 20) << code;
    EXPECT_EQ(kiv::IsBorlandPascalTarget(t), code == 0) << code;
    // Codes 0 and 1 are 16-bit and have 2-byte pointers. After them the size follows the bitness:
    // 8 for code 19, 4 for code 20.
    EXPECT_EQ(kiv::TargetPointerSize(t), code <= 1 ? 2 : kiv::Is64BitTarget(t) ? 8 : 4) << code;
  }
  // Win64 of every release from XE2 on; Win64 ARM (127) is 64-bit but not Win64.
  const std::set<int> win64 = {19, 22, 25, 30, 36, 42, 48, 55, 62, 69, 77, 87, 97, 108, 119};
  for (int code = 0; code < 256; ++code) {
    const auto t = static_cast<TCompilerTarget>(code);
    EXPECT_EQ(kiv::IsWin64Target(t), win64.count(code) == 1) << code;
    // A 64-bit LongInt is expected on 64-bit targets other than Win64: true for 75 (Linux64),
    // false for 119 (Win64), true for 127 (Win64 ARM).
    EXPECT_EQ(kiv::HasLongInt64(t), code < 128 && kiv::Is64BitTarget(t) && win64.count(code) == 0) << code;
  }
  EXPECT_TRUE(kiv::HasLongInt64(127));
}

TEST(TargetCapabilities, ReleasesAndOptionFiles) {
  using R = kiv::TDelphiRelease;
  EXPECT_EQ(kiv::TargetRelease(0), R::BorlandPascal7);
  EXPECT_EQ(kiv::TargetRelease(14), R::Delphi2007);  // .NET code of Delphi 2007
  EXPECT_EQ(kiv::TargetRelease(95), R::Delphi10_4);
  EXPECT_EQ(kiv::TargetRelease(127), R::Delphi13);
  // 119 + 128 is 247, which reduces to 119 again, so the release lookup wraps like the names do.
  EXPECT_EQ(kiv::TargetRelease(119 + 128), R::Delphi13);  // low seven bits
  using F = kiv::TProjectOptionFile;
  // The entries sit on both sides of the changes, between 0 and 1, 1 and 2, 7 and 8, and 12 and
  // 13, so a boundary moved by one code fails.
  const std::pair<int, F> files[] = {{0, F::None},     {1, F::Opt},     {2, F::Dof},   {7, F::Dof},
                                     {8, F::BdsProj},  {12, F::BdsProj}, {13, F::DProj}, {119, F::DProj}};
  for (const auto& [code, file] : files) EXPECT_EQ(kiv::ProjectOptionFileOf(static_cast<TCompilerTarget>(code)), file) << code;
}

}  // namespace
