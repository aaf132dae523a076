// kivdev options: the run's options after defaults and the project file.
#include <gtest/gtest.h>

#include "tools/KivdevRun.h"


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kivtest::TKivdevRun;
using TRun = TKivdevRun;

// Args is taken by value so that the command name can be put in front. Error output is merged into
// Lines, which lets the tests compare messages as well as results.
TRun RunOptions(std::vector<std::string> Args) {
  Args.insert(Args.begin(), "options");
  return kivtest::RunKivdev(Args, kivtest::TStderr::Merge);
}

// The closing slash matters: file names are appended directly, and the main file check cuts it off
// again before its backslash.
const std::string kDir = KIV_FIXTURES "/source/options/";

TEST(KivdevOptionsTest, DprojMergedIntoTheDefaults) {
  const TRun run = RunOptions({kDir + "App.dproj", "--target", "118", "--config", "Debug"});
  ASSERT_EQ(run.ExitCode, 0);
  ASSERT_GE(run.Lines.size(), 11u);
  // The size check above must stay fatal, since this range reads eleven lines without looking.
  const std::vector<std::string> head(run.Lines.begin(), run.Lines.begin() + 11);
  const std::vector<std::string> expected = {
      "Project file: " + kDir + "App.dproj",
      "Main file: " + kDir.substr(0, kDir.size() - 1) + "\\App.dpr",
      "Target: 118 Delphi 13 (Win32)",
      "Option file: " + kDir + "App.dproj (read)",
      "Configuration: Debug",
      "Defines: WIN_ONLY;DEBUG;BASE",
      "Search path: ..\\lib;$(BDS)\\Source\\Extra",
      "Unit aliases: Generics.Collections=System.Generics.Collections;WinTypes=Windows;WinProcs=Windows;"
      "DbiTypes=BDE;DbiProcs=BDE;DbiErrs=BDE",
      "Namespace prefixes: Winapi;System.Win;System;Xml;Data",
      "Default namespaces: Vcl",
      "Switches: 140",
  };
  EXPECT_EQ(head, expected);
  // One line per switch follows the eleven heading lines, 151 in all.
  EXPECT_EQ(run.Lines.size(), 11u + 140u);
  for (const char* entry : {"  R+", "  HINTS-", "  HINTS ON", "  Q+", "  A+"}) EXPECT_TRUE(run.Has(entry)) << entry;
  EXPECT_FALSE(run.Has("  R-"));
}

TEST(KivdevOptionsTest, TargetAndConfigurationChooseTheGroups) {
  // No configuration is given here, so the project's own choice applies; the target alone replaces
  // WIN_ONLY with DROID_DEBUG and ANDROID_BASE.
  const TRun android = RunOptions({kDir + "App.dproj", "--target", "122"});
  ASSERT_EQ(android.ExitCode, 0);
  EXPECT_TRUE(android.Has("Configuration: Debug"));  // the file's own
  EXPECT_TRUE(android.Has("Defines: DROID_DEBUG;DEBUG;ANDROID_BASE;BASE"));
  const TRun release = RunOptions({kDir + "App.dproj", "--config", "Release"});
  ASSERT_EQ(release.ExitCode, 0);
  // No target was passed in this run, so 119 comes from the run itself.
  EXPECT_TRUE(release.Has("Target: 119 Delphi 13 (Win64)"));
  EXPECT_TRUE(release.Has("Defines: RELEASE;BASE"));
  EXPECT_TRUE(release.Has("  O-"));
}

TEST(KivdevOptionsTest, OlderOptionFilesStartFromTheirOwnSwitches) {
  const TRun run = RunOptions({kDir + "Old.dpr", "--target", "7"});
  ASSERT_EQ(run.ExitCode, 0);
  // Given only the program, the run finds the .dof beside it.
  EXPECT_TRUE(run.Has("Option file: " + kDir + "Old.dof (read)"));
  EXPECT_TRUE(run.Has("Defines: DEBUG;TRACE"));
  EXPECT_TRUE(run.Has("Switches: 8"));
  EXPECT_TRUE(run.Has("  A8"));
}

TEST(KivdevOptionsTest, MissingAndBrokenFiles) {
  const TRun broken = RunOptions({kDir + "Broken.dproj"});
  // An unreadable option file does not fail the run: the exit code stays 0 and the fourth line
  // carries the reason.
  ASSERT_EQ(broken.ExitCode, 0);
  ASSERT_GE(broken.Lines.size(), 4u);
  // rfind from position 0 is a prefix test, leaving the rest of the error text open.
  EXPECT_EQ(broken.Lines[3].rfind("Option file: " + kDir + "Broken.dproj (unreadable: Error in ", 0), 0u)
      << broken.Lines[3];
  EXPECT_TRUE(broken.Has("Switches: 139"));
  const TRun early = RunOptions({kDir + "Early.dpr"});
  ASSERT_EQ(early.ExitCode, 0);
  EXPECT_TRUE(early.Has("Option file: " + kDir + "Early.dproj (read)"));
  const TRun unit = RunOptions({kDir + "App.dpr", "--target", "0"});
  // App.dproj lies in the same folder, yet with target 0 no option file is used.
  EXPECT_TRUE(unit.Has("Option file: none"));
  const TRun missing = RunOptions({kDir + "Nope.dpr"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_EQ(missing.Lines, std::vector<std::string>{"Cannot find " + kDir + "Nope.dpr"});
  // The first entry is spelled out as a vector because a bare {} would give the list no element
  // type to deduce.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{}, {kDir + "App.dpr", "--target", "128"},
                                              {kDir + "App.dpr", "--bogus"}})
    EXPECT_EQ(RunOptions(bad).ExitCode, 2);
}

}  // namespace
