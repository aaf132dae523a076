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

// Opens the dialog, turns CONV30 off and CONV24 on with the prefix "A", and
// excludes a folder; Close is the button that ends the dialog.
std::string EditOptions(const std::string& Close) {
  return "action Options\n"
         "dialog select TreeView Conventions\n"
         "dialog checkitem LbConventions 29 off\n"
         "dialog checkitem LbConventions 23 on\n"
         "dialog select LbConventions 23\n"
         "dialog click CmdPrefix\n"
         "dialog set txtString A\n"
         "dialog click CmdOK\n"
         "dialog select TreeView Reports\n"
         "dialog set txtExcludedDirs \"C:\\Lib<+>\"\n"
         "dialog click " + Close + "\n";
}

TEST(AcceptanceOptions, OkKeepsTheChangesForTheFileAndTheNextRunCancelThrowsThemAway) {
  KIV_REQUIRE_DELIVERABLES();
  for (const bool Ok : {true, false}) {
    TIdeSession Session(Ok ? "optionsok" : "optionscancel");
    const kiv::TKivOptions Before = Session.StoredOptions();
    const auto Run = Session.Run(kOpenProject + EditOptions(Ok ? "CmdOK" : "CmdCancel") +
                                 "action Analyze project\nwait\nmessages\nquit\n");
    ASSERT_EQ(Run.ExitCode, 0) << Joined(Run);
    kiv::TKivOptions Expected = Before;
    if (Ok) {
      Expected.ConventionReportSections &= ~(int64_t{1} << 29);
      Expected.ConventionReportSections |= int64_t{1} << 23;
      Expected.PrefixCONV24 = "A";
      Expected.ExcludedDirs = "C:\\Lib<+>";
    }
    EXPECT_EQ(Session.StoredOptions(), Expected) << Joined(Run);
    EXPECT_EQ(LinesWith(Run, "[Lintwright] CONV30:").empty(), Ok) << Joined(Run);
    EXPECT_EQ(LinesWith(Run, "[Lintwright] CONV24: s : UnicodeString in Geometry.pas(31)").size(), Ok ? 1u : 0u);
    EXPECT_EQ(LinesWith(Run, Ok ? "Found 13 issues" : "Found 14 issues").size(), 1u) << Joined(Run);
  }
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

// The options dialog hides its pages' tabs: a control of a page that is not
// open names the page and the entry of the tree that opens it.
TEST(AcceptanceOptions, AControlOfAPageNotOpenNamesThePageToOpen) {
  KIV_REQUIRE_DELIVERABLES();
  TIdeSession Session("closedpage");
  const auto Run = Session.Run(kOpenProject +
                               "action Options\ndialog checkitem LbConventions 3 off\n"
                               "dialog set txtExcludedDirs x\n"
                               "dialog select TreeView Alerts\ndialog click chkAlertsEnabled\n"
                               "dialog select TreeView General\ndialog click CmdSelectAllAlerts\n"
                               "dialog click CmdCancel\nquit\n");
  EXPECT_EQ(Run.ExitCode, 1) << Joined(Run);
  for (const char* Refused :
       {"\"LbConventions\" is on the page tsConventions \"Conventions\", which is not open; open it first "
        "(dialog select TreeView Conventions)",
        "\"txtExcludedDirs\" is on the page tsReports \"Reports\", which is not open; open it first "
        "(dialog select TreeView Reports)",
        "\"CmdSelectAllAlerts\" is on the page tsAlerts \"Alerts\", which is not open; open it first "
        "(dialog select TreeView Alerts (disabled))"})
    EXPECT_EQ(LinesWith(Run, Refused).size(), 1u) << Refused << '\n' << Joined(Run);
}

}  // namespace
