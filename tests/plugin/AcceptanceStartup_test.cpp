// The plug-in as the headless IDE loads it: what it adds at start (menu,
// toolbar, actions, images, splash and About entries), its About box, its
// help, and its start without the engine library.
#include <gtest/gtest.h>

#include "plugin/AcceptanceSession.h"

namespace {

using kivtest::LinesStartingWith;
using kivtest::LinesWith;
using kivtest::TIdeSession;

// Runs the script once and checks every part of the plug-in's start against that one output.
// Comparisons are by exact text and order, so a renamed caption, a moved menu item or a new action
// needs its expected list changed here.
TEST(AcceptanceStartup, MenuToolbarActionsAndEntries) {
  // Must come before the session is made: the skip leaves the test body, while the session's
  // constructor copies the plug-in file and would throw if it were absent.
  KIV_REQUIRE_DELIVERABLES();
  TIdeSession Session("startup");
  // Stored before Run, since kivide reads the file in its own process. StoreOptions starts from
  // what is already stored, so the constructor's settings stay. The modifiers come back in the
  // IDE's order: "Ctrl+Shift+F9" is expected as "Shift+Ctrl+F9" below.
  Session.StoreOptions([](kiv::TKivOptions& O) { O.ShortCutAnalyzeProject = "Ctrl+Shift+F9"; });
  const auto Run = Session.Run("menu LintwrightMenu\ntoolbar Lintwright\nactions\nsplash\nabout\nquit\n");
  ASSERT_EQ(Run.ExitCode, 0) << kivtest::Joined(Run);
  // No project: the analyse commands are disabled and keep their plain captions.
  const std::vector<std::string> Menu = {
      "LintwrightMenu \"Lintwright\" -> LintwrightAction",
      "  LintwrightRunMenu \"Analyze project\" [Shift+Ctrl+F9] (disabled) -> LintwrightRunAction",
      "  LintwrightRunModuleMenu \"Analyze module\" (disabled) -> LintwrightRunModuleAction",
      "  LintwrightRunModuleQuickMenu \"Quick analysis of module\" (disabled) -> LintwrightRunModuleQuickAction",
      "  LintwrightStopMenu \"Stop analysis\" (disabled) -> LintwrightStopAction",
      "  LintwrightLine1Menu -",
      "  LintwrightOptionsMenu \"Options\" -> LintwrightOptionsAction",
      "  LintwrightLine2Menu -",
      "  LintwrightHelpMenu \"Lintwright Help\" -> LintwrightHelpAction",
      "  LintwrightAboutMenu \"About Lintwright\" -> LintwrightAboutAction",
  };
  // kivide echoes each command after "> ", and the echo marks where its output begins. The ten
  // lines after it must equal Menu; what follows them is not compared.
  auto At = std::find(Run.Lines.begin(), Run.Lines.end(), "> menu LintwrightMenu");
  ASSERT_NE(At, Run.Lines.end()) << kivtest::Joined(Run);
  EXPECT_EQ(std::vector<std::string>(At + 1, At + 1 + static_cast<long>(Menu.size())), Menu);

  // Button lines are told from the toolbar's own line by their indent and "Btn". The size is
  // asserted because the checks below index entries 0 and 6.
  const auto Toolbar = LinesStartingWith(Run, "  Btn");
  ASSERT_EQ(Toolbar.size(), 7u) << kivtest::Joined(Run);
  // Cut before " image", so the button's image number is left open here; the images are pinned in
  // the action list.
  EXPECT_EQ(Toolbar[0].substr(0, Toolbar[0].find(" image")),
            "  BtnLintwrightRun -> LintwrightRunAction \"Analyze project\" (disabled)");
  EXPECT_EQ(Toolbar[6].substr(0, Toolbar[6].find(" image")),
            "  BtnLintwrightAbout -> LintwrightAboutAction \"About Lintwright\"");
  EXPECT_TRUE(Run.Has("toolbar Lintwright \"Lintwright\""));

  // Each action with its own image.
  const std::vector<std::string> Actions = {
      "LintwrightAction \"Lintwright\" enabled - image 40 KIV16",
      "LintwrightRunAction \"Analyze project\" disabled Shift+Ctrl+F9 image 41 KIVANALYZE category \"Lintwright\" "
      "hint \"Analyze project with Lintwright\"",
      "LintwrightRunModuleAction \"Analyze module\" disabled - image 42 KIVANALYZE2 category \"Lintwright\" hint "
      "\"Analyze current module with Lintwright\"",
      "LintwrightRunModuleQuickAction \"Quick analysis of module\" disabled - image 43 KIVANALYZE3 category "
      "\"Lintwright\" hint \"Quick analysis of current module with Lintwright\"",
      "LintwrightStopAction \"Stop analysis\" disabled - image 44 KIVSTOP category \"Lintwright\" hint \"Stop analysis\"",
      "LintwrightOptionsAction \"Options\" enabled - image 45 KIVOPTIONS category \"Lintwright\" hint \"Options for "
      "Lintwright\"",
      "LintwrightHelpAction \"Lintwright Help\" enabled - image 47 KIVHELP category \"Lintwright\" hint \"Help for "
      "Lintwright\"",
      "LintwrightAboutAction \"About Lintwright\" enabled - image 46 KIVABOUT category \"Lintwright\" hint \"About "
      "Lintwright\"",
  };
  // Same method as for the menu, with eight lines. Image numbers follow the order of registration,
  // not of listing: Help has 47 and stands before About with 46.
  At = std::find(Run.Lines.begin(), Run.Lines.end(), "> actions");
  ASSERT_NE(At, Run.Lines.end());
  EXPECT_EQ(std::vector<std::string>(At + 1, At + 1 + static_cast<long>(Actions.size())), Actions);

  // The prefix ends inside the quoted title, so the version number may change without breaking the
  // test. The echo "> splash" does not begin this way and is not counted.
  const auto Splash = LinesStartingWith(Run, "splash \"Lintwright ");
  ASSERT_EQ(Splash.size(), 1u) << kivtest::Joined(Run);
  EXPECT_NE(Splash[0].find(" for Delphi 13\" image KIV24 24x24"), std::string::npos) << Splash[0];
  const auto About = LinesStartingWith(Run, "  \"Lintwright\" \"Version ");
  ASSERT_EQ(About.size(), 1u) << kivtest::Joined(Run);
  EXPECT_NE(About[0].find("image KIV24 24x24: Lintwright is a plugin from Quibrex"), std::string::npos);
  // At unload the wizard took its actions with it.
  EXPECT_TRUE(LinesStartingWith(Run, "warning:").empty()) << kivtest::Joined(Run);
  // The name comes from the default build, kDelphi13; a session with another Build would print
  // another library.
  EXPECT_TRUE(Run.Has("unloaded libKiv13_x64.so")) << kivtest::Joined(Run);
}

TEST(AcceptanceStartup, WithoutToolbarWhenTheOptionsSaySo) {
  KIV_REQUIRE_DELIVERABLES();
  TIdeSession Session("notoolbar");
  Session.StoreOptions([](kiv::TKivOptions& O) { O.ShowToolbar = false; });
  const auto Run = Session.Run("toolbar\nquit\n");
  ASSERT_EQ(Run.ExitCode, 0) << kivtest::Joined(Run);
  EXPECT_TRUE(LinesWith(Run, "Lintwright").size() <= 1u) << kivtest::Joined(Run);  // the echo at most
}

TEST(AcceptanceStartup, AboutBoxAndHelp) {
  KIV_REQUIRE_DELIVERABLES();
  // The help file holds only the word "help", so just its presence and path matter. Fields not
  // named keep their defaults, here Delphi 13 with the engine present.
  TIdeSession WithHelp("help", {.Help = true});
  // The dialog commands act on the About box, so they stand between the action that opens it and
  // the Help action; Esc closes it first.
  const auto Run = WithHelp.Run(
      "action About Lintwright\ndialog show\ndialog click LblWebLink\ndialog key Esc\n"
      "action Lintwright Help\nquit\n");
  ASSERT_EQ(Run.ExitCode, 0) << kivtest::Joined(Run);
  EXPECT_FALSE(LinesWith(Run, "\"About Lintwright\" opened").empty()) << kivtest::Joined(Run);
  EXPECT_FALSE(LinesWith(Run, "Version ").empty());
  // Only the start of the address is checked, so both http and https pass.
  EXPECT_FALSE(LinesStartingWith(Run, "shell Open http").empty()) << kivtest::Joined(Run);
  const auto Help = LinesStartingWith(Run, "htmlhelp ");
  ASSERT_EQ(Help.size(), 1u) << kivtest::Joined(Run);
  EXPECT_EQ(Help[0], "htmlhelp " + (WithHelp.PluginDir() / "KIV.CHM").string() + " contents");

  // Needs a tag of its own: WithHelp is still alive, and a constructor first removes the folder
  // its tag names, so a shared tag would wipe the other session.
  TIdeSession NoHelp("nohelp");
  const auto Missing = NoHelp.Run("action Lintwright Help\nquit\n");
  EXPECT_TRUE(LinesStartingWith(Missing, "htmlhelp").empty());
  // Comparing the whole list also proves that no second box came up.
  EXPECT_EQ(LinesStartingWith(Missing, "messagebox"),
            (std::vector<std::string>{"messagebox \"Message\" warning ok: Cannot open help file KIV.CHM -> ok"}));
}

TEST(AcceptanceStartup, WithoutTheEngineLibraryTheBoxComesOnceAndTheRestWorks) {
  KIV_REQUIRE_DELIVERABLES();
  // RunningMode stays 0 from the constructor, so the analysis is tried inside the IDE's process,
  // where the plug-in needs the engine itself.
  TIdeSession Session("noengine", {.Engine = false});
  // "wait" comes before "messages" and "menu" so that both show the state after the run has ended.
  const auto Run = Session.Run("project " + kivtest::FixtureProject("Shapes") + " Debug Win64\n" +
                               "action Analyze project\nwait\nmessages\nmenu LintwrightMenu\nquit\n");
  // Not an ASSERT: after a bad exit code the checks below still run and show how far the session
  // got.
  EXPECT_EQ(Run.ExitCode, 0) << kivtest::Joined(Run);
  // Counts over the whole output, from loading to the analysis command, so a box repeated at the
  // analysis would make it two.
  const auto Boxes = LinesWith(Run, "Error, could not find ");
  ASSERT_EQ(Boxes.size(), 1u) << kivtest::Joined(Run);
  EXPECT_EQ(Boxes[0].rfind("messagebox \"Message\" ", 0), 0u) << Boxes[0];
  EXPECT_NE(Boxes[0].find((Session.PluginDir() / "libQuibrex.Voxcore64.so").string()), std::string::npos);
  // An in-process run says why it cannot run, and ends: Stop is not left on.
  EXPECT_EQ(LinesWith(Run, "libQuibrex.Voxcore64.so is not loaded | Tahoma 8 regular 0x000000FF").size(), 1u)
      << kivtest::Joined(Run);
  EXPECT_EQ(LinesStartingWith(Run, "  LintwrightStopMenu \"Stop analysis\" (disabled)").size(), 1u);
  // With a project open the caption names it, platform before configuration: "Debug Win64" in the
  // script becomes "(Win64, Debug)".
  EXPECT_EQ(LinesStartingWith(Run, "  LintwrightRunMenu \"Analyze project Shapes.dpr (Win64, Debug)\"").size(), 1u)
      << kivtest::Joined(Run);
}

// Without the engine beside the plug-in a run through the runner works when
// the runner has the engine beside it, and otherwise ends with the runner's
// reason: either way the run ends and Stop is not left on.
TEST(AcceptanceStartup, WithoutTheEngineLibraryTheRunnerRunsWithItsOwn) {
  KIV_REQUIRE_DELIVERABLES();
  // Both rounds use the same tag and folder. This works because the session is destroyed at the
  // end of each round, before the next one is made.
  for (const bool RunnerCopied : {false, true}) {
    SCOPED_TRACE(RunnerCopied ? "runner without an engine beside it" : "runner beside the engine");
    TIdeSession Session("noengine-runner", {.Engine = false, .RunnerCopied = RunnerCopied});
    // The session places the runner only if it is built, so its absence shows here. The skip ends
    // the whole test, not just this round.
    if (!std::filesystem::exists(Session.PluginDir() / "KivRunner64")) GTEST_SKIP() << "KivRunner64 is not built";
    // Replaces the constructor's 0, with which the run would stay in the IDE's process and never
    // reach the runner.
    Session.StoreOptions([](kiv::TKivOptions& O) { O.RunningMode = 4; });
    const auto Run = Session.Run("project " + kivtest::FixtureProject("Shapes") + " Debug Win64\n" +
                                 "action Analyze project\nwait\nmessages\nmenu LintwrightMenu\nquit\n");
    EXPECT_EQ(Run.ExitCode, 0) << kivtest::Joined(Run);
    if (RunnerCopied) {
      // A copied runner looks for the engine in its own folder, the plug-in's, so the message must
      // name that path and not the build's tools folder.
      const std::string Reason = "Error, could not find " + (Session.PluginDir() / "libQuibrex.Voxcore64.so").string() +
                                 " (0) | Tahoma 8 regular 0x000000FF";
      EXPECT_EQ(LinesWith(Run, Reason).size(), 1u) << kivtest::Joined(Run);
    } else {
      // The linked runner finds the engine in the tools folder, so the analysis completes and
      // reports its issue count once. The count itself is left open.
      EXPECT_EQ(LinesWith(Run, "Found ").size(), 1u) << kivtest::Joined(Run);
    }
    EXPECT_EQ(LinesStartingWith(Run, "  LintwrightStopMenu \"Stop analysis\" (disabled)").size(), 1u)
        << kivtest::Joined(Run);
  }
}

}  // namespace
