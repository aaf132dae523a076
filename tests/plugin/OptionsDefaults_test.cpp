// The factory defaults, the check counts, the font-style byte and the names
// of the option files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <initializer_list>

#include "foundation/BitSets.h"
#include "plugin/FontStyles.h"
#include "plugin/IdeVersion.h"
#include "tests/plugin/OptionsTesting.h"

namespace {

using kiv::TKivOptions;
using kivtest::Defaults;

// Whether exactly the checks of Off (and none beyond Count) are off in Set.
void ExpectOnExcept(int64_t Set, int Count, std::initializer_list<int> Off, const char* Family) {
  // Runs to 64 whatever Count is, so a stray bit above a family's last check fails as well. Checks
  // are numbered from 1, and check N lies in bit N - 1.
  for (int N = 1; N <= 64; ++N) {
    const bool ShouldBeOn = N <= Count && std::find(Off.begin(), Off.end(), N) == Off.end();
    EXPECT_EQ(kiv::TestBit(static_cast<uint8_t>(N), static_cast<uint64_t>(Set)), ShouldBeOn) << Family << N;
  }
}

TEST(OptionsDefaults, CheckSetsSwitchOnEveryCheckButTheListedOnes) {
  const TKivOptions O = Defaults();
  ExpectOnExcept(O.ConventionReportSections, 32, {24, 25, 26, 27}, "CONV");
  ExpectOnExcept(O.OptimizationReportSections, 11, {}, "OPTI");
  ExpectOnExcept(O.ReductionReportSections, 24, {5, 7, 9, 11}, "REDU");
  ExpectOnExcept(O.StrongWarningsReportSections, 12, {}, "STWA");
  ExpectOnExcept(O.WarningsReportSections, 64, {4, 6, 8, 10, 12, 37, 41, 44, 50}, "WARN");
  ExpectOnExcept(O.MemoryReportSections, 7, {}, "MEMO");
  ExpectOnExcept(O.ControlWarningsReportSections, 8, {}, "COWA");
  // Pins the stored number itself. Checks 4, 6, 8, 10 and 12 clear 2728 (8 + 32 + 128 + 512 +
  // 2048), and 37, 41, 44 and 50 clear bits 36, 40, 43 and 49, together 572914277550760. Taken
  // from -1, all bits set, that leaves this value. It is negative because check 64, the sign bit,
  // is on.
  EXPECT_EQ(O.WarningsReportSections, -572914277550761);
}

TEST(OptionsDefaults, EveryOtherField) {
  const TKivOptions O = Defaults();
  EXPECT_FALSE(O.AutoLoadSettings);
  EXPECT_TRUE(O.InformNewVersions);
  EXPECT_TRUE(O.RemoveParserMessages);
  EXPECT_TRUE(O.ShowToolbar);
  EXPECT_EQ(O.ThreadPriority, 0);
  EXPECT_TRUE(O.ExcludeDelphiSource);
  EXPECT_TRUE(O.ShowImplLineNumber);
  EXPECT_TRUE(O.ShowVRTReportPrefix);
  EXPECT_TRUE(O.ShowKivPrefix);
  EXPECT_EQ(O.SubprogramDisplay, "subprogram");
  EXPECT_EQ(O.SuppressedLineMarker, "VRTOFF");
  EXPECT_FALSE(O.SuppressedLines);
  EXPECT_TRUE(O.AlertsEnabled && O.ConventionsEnabled && O.OptimizationsEnabled && O.ReductionsEnabled);
  EXPECT_FALSE(O.SummaryForSections);
  EXPECT_FALSE(O.SummaryForReports);

  // Holds just what differs between the display groups; the values they share are written once in
  // the comparison below.
  struct TRow {
    kiv::TKivDisplayGroup Group;
    const char* Name;
    bool Bold;
    int32_t ForeColor;
  };
  for (const TRow& R : {TRow{kiv::TKivDisplayGroup::Normal, "Normal", true, 0x000000},
                        TRow{kiv::TKivDisplayGroup::Conv, "Conv", false, 0xFF0000},
                        TRow{kiv::TKivDisplayGroup::Opti, "Opti", false, 0x000000},
                        TRow{kiv::TKivDisplayGroup::Redu, "Redu", false, 0x008000},
                        TRow{kiv::TKivDisplayGroup::Alert, "Alert", false, 0x0000FF}}) {
    const kiv::TKivDisplayOptions& D = O.Display(R.Group);
    EXPECT_EQ(kiv::DisplayGroupName(R.Group), R.Name);
    // The whole structure is compared, so a changed default in any member shows. The values are
    // given by position: reordering members of TKivDisplayOptions means reordering them here too.
    EXPECT_EQ(D, (kiv::TKivDisplayOptions{0xFFFFFF, R.Bold, "Tahoma", R.ForeColor, false, 8, false, false}))
        << R.Name;
  }
}

TEST(OptionsDefaults, SetDefaultsEmptiesTextsAndFollowsTheBuild) {
  // Starts from defaults and then spoils several texts, so that a field SetDefaults fails to
  // overwrite is noticed. On a fresh object the omission could pass unseen.
  TKivOptions O = Defaults();
  O.LastInformedVersion = "9.30.0.0";
  O.ShortCutAnalyzeProject = O.ShortCutAnalyzeModule = O.ShortCutQuickAnalysis = O.ShortCutStop = "Ctrl+F9";
  O.IFExpressions = "X";
  O.PrefixCONV24 = O.PrefixCONV25 = O.PrefixCONV26 = O.PrefixCONV27 = "a";
  O.SubprogramDisplay = "routine";
  O.Conv.FontName = "Arial";
  kiv::SetDefaults(O, kivtest::TestBuild(true));
  // Compares all the options at once; the single checks after it pin down what the defaults are,
  // which equality with Defaults alone would not tell.
  EXPECT_EQ(O, Defaults(true));
  EXPECT_EQ(O.LastInformedVersion, "");
  EXPECT_EQ(O.ShortCutStop, "");
  EXPECT_EQ(O.PrefixCONV27, "");
  EXPECT_EQ(O.RunningMode, 4);
  // No IDE root folder in the registry: the marker alone.
  EXPECT_EQ(O.ExcludedDirs, "<+>");

  // Reuses the object that now holds mode 4, which shows that the mode is set in both directions:
  // 4 for a build with 64-bit Windows, 3 without.
  kiv::SetDefaults(O, kivtest::TestBuild(false));
  EXPECT_EQ(O.RunningMode, 3);
}

TEST(OptionsDefaults, ExcludedDirsStartWithTheIdeRootFolder) {
  kivtest::TTempFolder Folder;
  const kivtest::fs::path Reg = Folder.Path() / "user.reg";
  // Backslashes are doubled twice, once for C++ and once for the registry file, so four here are
  // one in the value. RootDir ends in a backslash, and the marker "<+>" follows it directly with
  // no separator added.
  kivtest::WriteBytes(Reg,
                      "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0]\r\n"
                      "\"RootDir\"=\"C:\\\\Program Files\\\\Embarcadero\\\\Studio\\\\23.0\\\\\"\r\n");
  // The registry is named by the environment: read it in a child process.
  EXPECT_EXIT(
      {
        ::setenv("KIV_REGISTRY", Reg.c_str(), 1);
        const TKivOptions O = Defaults();
        std::exit(O.ExcludedDirs == "C:\\Program Files\\Embarcadero\\Studio\\23.0\\<+>" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(OptionsDefaults, ChecksInCategory) {
  // Category 0 gathers four families from the first test: STWA 12, WARN 64, MEMO 7 and COWA 8 make
  // 91. Categories 1 to 3 are CONV, OPTI and REDU alone, and an unknown category counts 0.
  EXPECT_EQ(kiv::ChecksInCategory(0), 91);
  EXPECT_EQ(kiv::ChecksInCategory(1), 32);
  EXPECT_EQ(kiv::ChecksInCategory(2), 11);
  EXPECT_EQ(kiv::ChecksInCategory(3), 24);
  EXPECT_EQ(kiv::ChecksInCategory(4), 0);
}

TEST(OptionsDefaults, FontStyleByte) {
  // Arguments in the order bold, italic, strike-out, underline.
  EXPECT_EQ(kiv::FontStyleToByte(true, false, false, true), 5);
  // The bits do not follow the argument order: bold is 1, italic 2, underline 4 and strike-out 8,
  // so italic with strike-out gives 10. These fixed values matter because a swap made in both
  // directions would cancel out in the round trip below.
  EXPECT_EQ(kiv::FontStyleToByte(false, true, true, false), 10);
  EXPECT_EQ(kiv::FontStyleToByte(true, true, true, true), 15);
  EXPECT_EQ(kiv::FontStyleToByte(false, false, false, false), 0);
  for (int Style = 0; Style < 256; ++Style) {
    // Without initial values, so ByteToFontStyle has to write all four for every byte.
    bool B, I, S, U;
    kiv::ByteToFontStyle(static_cast<uint8_t>(Style), B, I, S, U);
    // Only the low four bits carry styles; the others are dropped, so 245 comes back as 5.
    EXPECT_EQ(kiv::FontStyleToByte(B, I, S, U), Style & 15) << Style;
  }
  bool B, I, S, U;
  kiv::ByteToFontStyle(10, B, I, S, U);
  EXPECT_TRUE(!B && I && S && !U);
}

TEST(OptionsDefaults, OptionsFileNames) {
  struct TRow {
    const char* ShortName;
    const char* File;
  };
  // One leading capital "D" is dropped, so "DXE7" gives "KivXE7.ini" while "dXE" stays whole.
  // Slashes, backslashes and colons are removed but dots are kept, which turns "../../x" into
  // "....x".
  for (const TRow& R : {TRow{"11", "Kiv11.ini"}, TRow{"DXE7", "KivXE7.ini"}, TRow{"D2010", "Kiv2010.ini"},
                        TRow{"10.3", "Kiv10.3.ini"}, TRow{"dXE", "KivdXE.ini"},
                        // A short name never reaches another folder.
                        TRow{"../../x", "Kiv....x.ini"}, TRow{"C:\\y", "KivCy.ini"}})
    EXPECT_EQ(kiv::OptionsFileBaseName(R.ShortName), R.File) << R.ShortName;

  struct TProject {
    const char* Project;
    const char* File;  // "" when there is none
  };
  // The name is the last path part without its last extension, put straight behind the folder
  // text, which must therefore bring its own separator. In "C:..dproj" the part after the colon is
  // "..dproj", which leaves "." and gives "..ini". An empty name or one with a line break gives no
  // file.
  for (const TProject& R : {TProject{"C:\\Work\\Sales.dproj", "D\\Sales.ini"},
                            TProject{"/work/My.Project.dproj", "D\\My.Project.ini"},
                            TProject{"C:\\Work\\NoDot", "D\\NoDot.ini"},
                            TProject{"C:\\Work\\..\\..\\up.dproj", "D\\up.ini"},
                            TProject{"C:..dproj", "D\\..ini"}, TProject{"C:\\Work\\.dproj", ""},
                            TProject{"C:\\Work\\", ""}, TProject{"C:\\Work\\a\nb.dproj", ""}})
    EXPECT_EQ(kiv::ProjectOptionsFileName("D\\", R.Project), R.File) << R.Project;
  // Without a folder there is no options file, rather than one relative to the current directory.
  EXPECT_EQ(kiv::ProjectOptionsFileName("", "Sales.dproj"), "");
}

TEST(OptionsDefaults, TheBuildsGiveTheirNamesKeysAndRunningModes) {
  // The fixed-target builds make no 64-bit test: their mode is always 3.
  const kiv::TKivOptionsBuild Old = kiv::OptionsBuildOf(*kiv::FindBuild("KivXE"));
  EXPECT_EQ(Old.IdeShortName, "DXE");
  EXPECT_EQ(Old.IdeRegistryKey, "Software\\Embarcadero\\BDS\\8.0");
  // False on a 64-bit machine too, so this expectation does not depend on where the test runs.
  EXPECT_FALSE(Old.Windows64);
  // Only the ANSI IDE's build keeps its options files in the ANSI code page.
  for (const kiv::TKivBuild& B : kiv::kKivBuilds)
    EXPECT_EQ(kiv::OptionsBuildOf(B).AnsiFile, B.Deliverable == "Kiv2007") << B.Deliverable;
  const kiv::TKivOptionsBuild New = kiv::OptionsBuildOf(*kiv::FindBuild("Kiv13_x64"));
  // The file name comes from the short name "13", not from the deliverable, so "_x64" does not
  // appear in it.
  EXPECT_EQ(kiv::OptionsFileBaseName(New.IdeShortName), "Kiv13.ini");
  // Compared with the live answer and not with true, since the result depends on the machine.
  EXPECT_EQ(New.Windows64, kiv::IsWindows64());
  EXPECT_EQ(kiv::OptionsBuildOf(kiv::ThisBuild()).IdeShortName, kiv::IdeShortName());
}

}  // namespace
