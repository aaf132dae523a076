// The options dialog as the user drives it in the headless IDE: a check, a
// parameter prefix and the excluded folders changed; OK keeps them (in the
// options file and in the next run), Cancel throws them away; a changed
// shortcut reaches its action at once.
#include <gtest/gtest.h>

#include "plugin/AcceptanceSession.h"

namespace {

using kivtest::Joined;
using kivtest::LinesWith;
using kivtest::TIdeSession;

const std::string kOpenProject = "project " + kivtest::FixtureProject("Shapes") + " Debug Win64\n";

// Opens the dialog, turns CONV30 off, gives CONV24 the prefix "A" and
// excludes a folder; Close is the button that ends the dialog.
std::string EditOptions(const std::string& Close) {
  return "action Options\n"
         "dialog page tsConventions\n"
         "dialog checkitem LbConventions 29 off\n"
         "dialog select LbConventions 23\n"
         "dialog click CmdPrefix\n"
         "dialog set txtString A\n"
         "dialog click CmdOK\n"
         "dialog page tsReports\n"
         "dialog set txtExcludedDirs \"C:\\Lib<+>\"\n"
         "dialog click " + Close + "\n";
}

TEST(AcceptanceOptions, OkKeepsTheChangesForTheFileAndTheNextRun) {
  KIV_REQUIRE_DELIVERABLES();
  TIdeSession Session("optionsok");
  const kiv::TKivOptions Before = Session.StoredOptions();
  const auto Run = Session.Run(kOpenProject + EditOptions("CmdOK") + "action Analyze project\nwait\nquit\n");
  ASSERT_EQ(Run.ExitCode, 0) << Joined(Run);
  const kiv::TKivOptions After = Session.StoredOptions();
  EXPECT_EQ(After.ConventionReportSections, Before.ConventionReportSections & ~(int64_t{1} << 29));
  EXPECT_EQ(After.PrefixCONV24, "A");
  EXPECT_EQ(After.ExcludedDirs, "C:\\Lib<+>");
  EXPECT_TRUE(LinesWith(Run, "CONV30:").empty()) << Joined(Run);
  EXPECT_EQ(LinesWith(Run, "CONV24: s : UnicodeString in Geometry.pas(31)").size(), 1u) << Joined(Run);
  EXPECT_EQ(LinesWith(Run, "Found 13 issues").size(), 1u) << Joined(Run);
}

TEST(AcceptanceOptions, CancelThrowsTheChangesAway) {
  KIV_REQUIRE_DELIVERABLES();
  TIdeSession Session("optionscancel");
  const kiv::TKivOptions Before = Session.StoredOptions();
  const auto Run = Session.Run(kOpenProject + EditOptions("CmdCancel") + "action Analyze project\nwait\nquit\n");
  ASSERT_EQ(Run.ExitCode, 0) << Joined(Run);
  EXPECT_EQ(Session.StoredOptions(), Before);
  EXPECT_EQ(LinesWith(Run, "Found 14 issues").size(), 1u) << Joined(Run);
}

TEST(AcceptanceOptions, AChangedShortcutReachesItsActionAtOnce) {
  KIV_REQUIRE_DELIVERABLES();
  TIdeSession Session("shortcut");
  const auto Run = Session.Run(kOpenProject +
                               "action Options\ndialog select CbShortCutStop Ctrl+F2\ndialog click CmdOK\n"
                               "actions\nshortcut Ctrl+F2\nquit\n");
  ASSERT_EQ(Run.ExitCode, 0) << Joined(Run);
  EXPECT_EQ(Session.StoredOptions().ShortCutStop, "Ctrl+F2");
  EXPECT_EQ(LinesWith(Run, "LintwrightStopAction \"Stop analysis\" disabled Ctrl+F2").size(), 1u) << Joined(Run);
  EXPECT_EQ(LinesWith(Run, "LintwrightRunAction \"Analyze project Shapes.dpr (Win64, Debug)\" enabled -").size(), 1u);
}

}  // namespace
