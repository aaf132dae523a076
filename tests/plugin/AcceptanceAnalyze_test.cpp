// Analyses as the user starts them in the headless IDE, on a small project
// with findings of every category: project, module and quick module runs;
// the message view's texts, fonts and colours; stop; double-click and help;
// the warnings that refuse a run; per-project options; both x86-64 builds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "LongRuns.h"
#include "plugin/AcceptanceSession.h"

namespace {

using kivtest::FixtureProject;
using kivtest::Joined;
using kivtest::LinesStartingWith;
using kivtest::LinesWith;
using kivtest::TIdeSession;

const std::string kProject = FixtureProject("Shapes");
const std::string kUnit = std::string(KIV_FIXTURES) + "/plugin/Shapes/Geometry.pas";
// Configuration and platform are given here, so the action captions below read "(Win64, Debug)".
const std::string kOpenProject = "project " + kProject + " Debug Win64\n";

// The message view's entries of the last "messages" command in Lines: each
// message's drawn texts joined with " + ".
std::vector<std::string> Messages(const std::vector<std::string>& Lines) {
  std::vector<std::string> Entries;
  bool In = false;
  for (const std::string& L : Lines) {
    // A new group header drops what was collected before, so after several "messages" commands
    // only the last listing is returned.
    if (L.rfind("group Lintwright: ", 0) == 0) {
      Entries.clear();
      In = true;
    } else if (In && L.rfind("  + ", 0) == 0 && !Entries.empty()) {
      // A continuation line is one more drawn text of the entry above it; the four characters cut
      // off are its "  + " mark.
      Entries.back() += " + " + L.substr(4);
    } else if (In && !L.empty() && std::isdigit(static_cast<unsigned char>(L[0]))) {
      // An entry line starts with its number. In "12: abc" the ": " is found at 2, so the entry
      // begins at 4 with "abc".
      Entries.push_back(L.substr(L.find(": ") + 2));
    } else {
      // Any other line ends the listing, so later output that happens to start with a digit is not
      // taken for an entry.
      In = false;
    }
  }
  return Entries;
}
std::vector<std::string> Messages(const kivtest::TKivdevRun& Run) { return Messages(Run.Lines); }

// The entries that contain every one of Parts.
std::vector<std::string> With(const std::vector<std::string>& Entries, std::initializer_list<std::string> Parts) {
  std::vector<std::string> Found;
  for (const std::string& E : Entries) {
    // All parts have to occur in the same entry, in any order. This ties a finding's text to the
    // font and colours it was drawn with.
    bool All = true;
    for (const std::string& P : Parts) All = All && E.find(P) != std::string::npos;
    if (All) Found.push_back(E);
  }
  return Found;
}

TEST(AcceptanceAnalyze, ProjectRunShowsEveryCategoryInItsFontAndColours) {
  KIV_REQUIRE_DELIVERABLES();
  TIdeSession Session("project");
  // Only the optimization font is changed, so OPTI1 is the one finding below expected in Courier
  // New; the others show that the setting does not spill over to their categories.
  Session.StoreOptions([](kiv::TKivOptions& O) {
    O.Opti.FontName = "Courier New";
    O.Opti.Size = 10;
    O.Opti.Italic = true;
  });
  // The same project is analysed twice in one session, because the closing line names the previous
  // count only from the second run on.
  const auto Run = Session.Run(kOpenProject + "actions\naction Analyze project\nwait\nmessages\n" +
                               "action Analyze project\nwait\nmessages\nquit\n");
  ASSERT_EQ(Run.ExitCode, 0) << Joined(Run);
  EXPECT_FALSE(LinesStartingWith(Run, "LintwrightRunAction \"Analyze project Shapes.dpr (Win64, Debug)\" enabled")
                   .empty())
      << Joined(Run);
  // This is the listing after the second run; checks on both listings go through LinesWith on the
  // whole output.
  const auto View = Messages(Run);
  // The progress lines went when the header came.
  EXPECT_TRUE(With(View, {"Parsing"}).empty()) << Joined(Run);
  EXPECT_EQ(With(View, {"Reported issues for " + kProject + ":", "Tahoma 8 bold 0x00000000 on 0x00FFFFFF"}).size(),
            1u)
      << Joined(Run);
  const struct {
    std::string Text, Look;
  } Findings[] = {
      {"[Lintwright] REDU1: Counter : Integer in Geometry.pas(20): Identifiers never used",
       "Tahoma 8 regular 0x00008000 on 0x00FFFFFF"},
      {"[Lintwright] CONV30: FSide : Integer in Geometry.pas(11): Private can be changed to strict private",
       "Tahoma 8 regular 0x00FF0000 on 0x00FFFFFF"},
      {"[Lintwright] OPTI1: s : UnicodeString in Geometry.pas(31): Missing \"const\" for unmodified string parameter",
       "Courier New 10 italic 0x00000000 on 0x00FFFFFF"},
      {"[Lintwright] MEMO2: S : TSquare in Shapes.dpr(9): Non-local objects with unprotected calls to Free",
       "Tahoma 8 regular 0x000000FF on 0x00FFFFFF"},
      {"[Lintwright] WARN47: Geometry.pas(34): Duplicate lines", "Tahoma 8 regular 0x000000FF on 0x00FFFFFF"},
  };
  for (const auto& F : Findings) {
    // The text is checked alone first and then with its look, so a failure tells a missing finding
    // from one drawn in the wrong font or colour.
    EXPECT_EQ(With(View, {F.Text}).size(), 1u) << F.Text << "\n" << Joined(Run);
    EXPECT_EQ(With(View, {F.Text, F.Look}).size(), 1u) << F.Text << " in " << F.Look;
  }
  EXPECT_EQ(With(View, {"[Lintwright] "}).size(), 14u);
  EXPECT_EQ(With(View, {"Found 14 issues, last run found 14 issues"}).size(), 1u) << Joined(Run);
  // One closing line from each of the two listings; the shorter text matches both forms of it.
  EXPECT_EQ(LinesWith(Run, "Found 14 issues").size(), 2u);
}

TEST(AcceptanceAnalyze, PrefixesOffAndParserMessagesKept) {
  KIV_REQUIRE_DELIVERABLES();
  TIdeSession Session("plain");
  Session.StoreOptions([](kiv::TKivOptions& O) {
    O.ShowKivPrefix = false;
    O.ShowVRTReportPrefix = false;
    // With parser messages kept, the progress lines stay in the view above the findings, which is
    // what the checks of the first two entries rely on.
    O.RemoveParserMessages = false;
  });
  const auto Run = Session.Run(kOpenProject + "action Analyze project\nwait\nmessages\nquit\n");
  const auto View = Messages(Run);
  EXPECT_EQ(With(View, {"Counter : Integer in Geometry.pas(20): Identifiers never used"}).size(), 1u) << Joined(Run);
  EXPECT_TRUE(With(View, {"[Lintwright]"}).empty());
  EXPECT_TRUE(With(View, {"REDU1:"}).empty());
  ASSERT_FALSE(View.empty());
  // An entry's text ends at " | ", after which its font and colours follow; cutting there compares
  // the text alone.
  EXPECT_EQ(View[0].substr(0, View[0].find(" | ")), "Parsing started for " + kProject + " (Win64)");
  EXPECT_EQ(View[1].substr(0, View[1].find(" | ")), "Configuration: Debug");
}

TEST(AcceptanceAnalyze, ModuleAndQuickRunsReportTheEditorsUnit) {
  KIV_REQUIRE_DELIVERABLES();
  TIdeSession Session("module");
  // The full module run comes first and the quick one second, each followed by a listing, so the
  // output holds one header and one closing line per run.
  const auto Run = Session.Run(kOpenProject + "editor " + kUnit +
                               "\nactions\naction Analyze Geometry.pas\nwait\nmessages\n"
                               "action Quick analysis of Geometry.pas\nwait\nmessages\nquit\n");
  ASSERT_EQ(Run.ExitCode, 0) << Joined(Run);
  EXPECT_FALSE(LinesStartingWith(Run, "LintwrightRunModuleQuickAction \"Quick analysis of Geometry.pas\" enabled")
                   .empty())
      << Joined(Run);
  const auto Reported = LinesWith(Run, "Reported issues for " + kUnit + ":");
  EXPECT_EQ(Reported.size(), 2u) << Joined(Run);
  // Only the unit's findings: none of the program's.
  EXPECT_TRUE(LinesWith(Run, "Shapes.dpr(9)").empty());
  const auto Found = LinesWith(Run, "Found ");
  ASSERT_EQ(Found.size(), 2u) << Joined(Run);
  // The " |" directly after the count shows that the first run names no earlier one.
  EXPECT_NE(Found[0].find("Found 11 issues |"), std::string::npos) << Found[0];
  // The quick run takes the full run of the same unit as its last run and has to reach the same
  // count.
  EXPECT_NE(Found[1].find("Found 11 issues, last run found 11 issues"), std::string::npos) << Found[1];
}

TEST(AcceptanceAnalyze, StopEndsTheRunWithTheCancelLine) {
  KIV_REQUIRE_DELIVERABLES();
  TIdeSession Session("stop");
  // There is no "wait" between the two actions, so the stop comes while the analysis is still
  // under way. The "wait" after it lets the run end before the actions and the view are listed.
  const auto Run = Session.Run(kOpenProject + "action Analyze project\naction Stop analysis\nwait\n" +
                               "actions\nmessages\nquit\n");
  ASSERT_EQ(Run.ExitCode, 0) << Joined(Run);
  const auto View = Messages(Run);
  EXPECT_EQ(With(View, {"[Lintwright]  Cancelled by user", "Tahoma 8 regular 0x000000FF on 0x00FFFFFF"}).size(), 1u)
      << Joined(Run);
  // A cancelled run gives no closing count, not even a partial one.
  EXPECT_TRUE(With(View, {"Found "}).empty());
  // Once the run has ended the actions have swapped back: stop is disabled and analyse is offered
  // again.
  EXPECT_FALSE(LinesStartingWith(Run, "LintwrightStopAction \"Stop analysis\" disabled").empty());
  EXPECT_FALSE(LinesStartingWith(Run, "LintwrightRunAction \"Analyze project Shapes.dpr (Win64, Debug)\" enabled")
                   .empty());
}

// Stop in a phase in which the engine sends no line for seconds: the parse
// of one large module, and the common-subexpression analysis of its long
// main block (one line, then seconds). The IDE takes the command at
// once, and the run ends within a few seconds with the cancel line.
TEST(AcceptanceAnalyze, StopIsTakenInAPhaseWithoutLines) {
  KIV_REQUIRE_DELIVERABLES();
  using namespace std::chrono_literals;
  using Clock = std::chrono::steady_clock;
  TIdeSession Session("stoplong");
  // The cases below hold this string by reference, so it has to live as long as they do.
  const std::string Larger = kivtest::WriteLongProject(Session.Home() / "larger", 60000);
  const struct {
    const std::string& Project;
    const char* Line;  // Stop comes Delay after this line is the last one shown
    std::chrono::milliseconds Delay;
  } Cases[] = {{Larger, "Parsing main module:", 500ms}, {Larger, "Analyzing expressions", 1000ms}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Line);
    // The IDE is driven step by step here instead of by one finished script, because the moment of
    // the stop depends on what the view shows. Each case starts an IDE of its own.
    const auto Ide = Session.Start();
    ASSERT_TRUE(Ide->Started());
    Ide->Send("project " + C.Project + " Debug Win64\naction Analyze project\n");
    // The view, listed at each turn the IDE gets, until the phase has begun.
    bool InPhase = false;
    // The loop ends when the phase has begun or after 120 s; the assertion after it tells the two
    // apart.
    for (const auto Until = Clock::now() + 120s; !InPhase && Clock::now() < Until;) {
      // The echo after the listing marks its end, so the view is read only when it has arrived
      // whole.
      Ide->Send("messages\necho listed\n");
      if (!Ide->ReadUntil("listed", 120s)) break;
      const auto View = Messages(Ide->Lines());
      // The phase's line has to be the last one in the view. If another line follows it, the
      // silent phase is already over and a stop would test something else.
      InPhase = !View.empty() && View.back().find(C.Line) != std::string::npos;
    }
    ASSERT_TRUE(InPhase) << Joined(Ide->Finish());
    // The delay moves the stop away from the line just sent and into the stretch without output.
    std::this_thread::sleep_for(C.Delay);
    const auto StoppedAt = Clock::now();
    Ide->Send("action Stop analysis\nwait\necho ended\n");
    // The command's echo within 2 s shows that the IDE still takes input while the engine is busy.
    EXPECT_TRUE(Ide->ReadUntil("> action Stop analysis", 2s));
    // This limit is far above the 3 s allowed below, so a slow stop is still waited for and then
    // fails on the measured time.
    EXPECT_TRUE(Ide->ReadUntil("ended", 120s));
    // The time counts from just before the command was sent, so it covers both taking the command
    // and ending the run.
    EXPECT_LT(Clock::now() - StoppedAt, 3s);
    Ide->Send("messages\nquit\n");
    const auto Run = Ide->Finish();
    EXPECT_EQ(Run.ExitCode, 0);
    const auto View = Messages(Run);
    ASSERT_FALSE(View.empty()) << Joined(Run);
    // The cancel line has to be the last entry: nothing of the analysis may be shown after it.
    EXPECT_EQ(View.back().substr(0, View.back().find(" | ")), "[Lintwright]  Cancelled by user") << Joined(Run);
    EXPECT_TRUE(With(View, {"Found "}).empty());
  }
}

TEST(AcceptanceAnalyze, DoubleClickOpensTheFindingAndHelpItsCheck) {
  KIV_REQUIRE_DELIVERABLES();
  TIdeSession Session("open", {.Help = true});
  const auto Run = Session.Run(kOpenProject + "action Analyze project\nwait\nmessages\nquit\n");
  const auto View = Messages(Run);
  // The numbers of three findings in the view, then a second session acts on them.
  std::vector<std::string> Script = {kOpenProject, "action Analyze project\nwait\n"};
  const std::string Wanted[] = {"REDU1: Counter", "OPTI1: s", "WARN47"};
  for (const std::string& W : Wanted) {
    const auto It = std::find_if(View.begin(), View.end(), [&](const std::string& E) { return E.find(W) != E.npos; });
    ASSERT_NE(It, View.end()) << W << "\n" << Joined(Run);
    // The view counts its entries from 1 and the vector from 0, so the entry at index 4 is
    // addressed as 5.
    const std::string N = std::to_string(It - View.begin() + 1);
    Script.push_back("dblclick " + N + "\nhelp " + N + "\n");
  }
  Script.push_back("quit\n");
  std::string Text;
  for (const std::string& S : Script) Text += S;
  const auto Acts = Session.Run(Text);
  EXPECT_EQ(LinesStartingWith(Acts, "open "),
            (std::vector<std::string>{"open " + kUnit + " line 20 column 1", "open " + kUnit + " line 31 column 1",
                                      "open " + kUnit + " line 34 column 1"}))
      << Joined(Acts);
  const std::string Help = "htmlhelp " + (Session.PluginDir() / "KIV.CHM").string() + " context ";
  // Each check has its own help context, so the three calls differ only in the number, again in
  // the order of Wanted.
  EXPECT_EQ(LinesStartingWith(Acts, "htmlhelp "),
            (std::vector<std::string>{Help + "2040", Help + "2220", Help + "1970"}));
}

TEST(AcceptanceAnalyze, HelpOfAFindingWithoutTheHelpFileWarns) {
  KIV_REQUIRE_DELIVERABLES();
  TIdeSession Session("nohelpfile");
  // This session is made without the Help option that the test above sets, so asking for help on
  // an entry ends in a warning instead of a help call.
  const auto Run = Session.Run(kOpenProject + "action Analyze project\nwait\nhelp 3\nquit\n");
  EXPECT_TRUE(LinesStartingWith(Run, "htmlhelp").empty());
  EXPECT_EQ(LinesStartingWith(Run, "messagebox"),
            (std::vector<std::string>{"messagebox \"Message\" warning ok: Cannot open help file KIV.CHM -> ok"}))
      << Joined(Run);
}

TEST(AcceptanceAnalyze, RefusedRunsLeaveTheViewAndTheActionsAlone) {
  KIV_REQUIRE_DELIVERABLES();
  TIdeSession Session("refused");
  Session.StoreOptions([](kiv::TKivOptions& O) {
    // With all four categories off there is nothing to report, and the run is refused with a
    // message box.
    O.AlertsEnabled = O.ConventionsEnabled = O.OptimizationsEnabled = O.ReductionsEnabled = false;
  });
  // No "wait" follows the action, since no run is expected to start.
  const auto Run = Session.Run(kOpenProject + "action Analyze project\nmessages\n" +
                               "personality CBuilder.Personality\nactions\nquit\n");
  EXPECT_EQ(LinesStartingWith(Run, "messagebox"),
            (std::vector<std::string>{"messagebox \"Message\" warning ok: There are no active report items. Please "
                                      "check your options. -> ok"}))
      << Joined(Run);
  // The refused run leaves not even a header or a progress line behind.
  EXPECT_TRUE(Run.Has("no messages")) << Joined(Run);
  // A project of another language: the analyse commands are not offered.
  EXPECT_FALSE(LinesStartingWith(Run, "LintwrightRunAction \"Analyze project\" disabled").empty()) << Joined(Run);
}

TEST(AcceptanceAnalyze, ProjectOptionsFileServesTheProjectRunOnly) {
  KIV_REQUIRE_DELIVERABLES();
  TIdeSession Session("perproject");
  // The first call changes the general options and the second writes the project's own file. The
  // project run uses that file only because AutoLoadSettings is on in the general ones.
  Session.StoreOptions([](kiv::TKivOptions& O) { O.AutoLoadSettings = true; });
  Session.StoreOptions(
      [](kiv::TKivOptions& O) {
        O.RunningMode = 0;
        // Alerts, conventions and optimizations are off for the project, which brings its count
        // from 14 down to 6.
        O.AlertsEnabled = O.ConventionsEnabled = O.OptimizationsEnabled = false;
      },
      Session.ProjectOptionsFile("Shapes"));
  const auto Run = Session.Run(kOpenProject + "editor " + kUnit +
                               "\naction Analyze project\nwait\nmessages\naction Analyze Geometry.pas\nwait\nmessages\nquit\n");
  const auto Found = LinesWith(Run, "Found ");
  ASSERT_EQ(Found.size(), 2u) << Joined(Run);
  EXPECT_NE(Found[0].find("Found 6 issues |"), std::string::npos) << Found[0];
  // The module run goes by the general options and finds 11 again, as in the module test above. It
  // names no last run, although a project run came just before it.
  EXPECT_NE(Found[1].find("Found 11 issues |"), std::string::npos) << Found[1];
}

TEST(AcceptanceAnalyze, TheDelphi12BuildAnalysesInItsIde) {
  KIV_REQUIRE_DELIVERABLES();
  TIdeSession Session("delphi12", {.Build = kivtest::kDelphi12});
  // The "ide" command prints which IDE is running, so the test can tell that this build was really
  // loaded into Delphi 12.
  const auto Run = Session.Run(kOpenProject + "ide\naction Analyze project\nwait\nmessages\nquit\n");
  ASSERT_EQ(Run.ExitCode, 0) << Joined(Run);
  EXPECT_FALSE(LinesStartingWith(Run, "ide Delphi 12").empty()) << Joined(Run);
  // The count has to match the 14 findings that the project run gives in the default session.
  EXPECT_EQ(LinesWith(Run, "Found 14 issues").size(), 1u) << Joined(Run);
}

TEST(AcceptanceAnalyze, TheRunnerGivesTheSameFindings) {
  KIV_REQUIRE_DELIVERABLES();
  TIdeSession Session("runner");
  // The runner is a separate program beside the plugin; where it was not built the test is
  // skipped, not failed.
  if (!std::filesystem::exists(Session.PluginDir() / "KivRunner64")) GTEST_SKIP() << "KivRunner64 is not built";
  // Mode 4 sends the analysis through the runner instead of doing it in the IDE's process.
  Session.StoreOptions([](kiv::TKivOptions& O) { O.RunningMode = 4; });
  const auto Run = Session.Run(kOpenProject + "action Analyze project\nwait\nmessages\nquit\n");
  ASSERT_EQ(Run.ExitCode, 0) << Joined(Run);
  const auto View = Messages(Run);
  EXPECT_EQ(With(View, {"[Lintwright] "}).size(), 14u) << Joined(Run);
  EXPECT_EQ(With(View, {"Found 14 issues"}).size(), 1u);
}

// A project opened without a configuration and platform takes those its
// .dproj opens with (the .dproj beside a .dpr too); the run is made for that
// platform. One given on the command is taken as given.
TEST(AcceptanceAnalyze, TheProjectOpensWithThePlatformAndConfigurationOfItsDproj) {
  KIV_REQUIRE_DELIVERABLES();
  TIdeSession Session("startplatform");
  const std::filesystem::path Dir = Session.Home() / "P";
  std::filesystem::create_directories(Dir);
  // Only32 is declared only under WIN32, so a finding about it proves that the run was really made
  // for that platform and not just captioned so.
  std::ofstream(Dir / "P.dpr") << "program P;\n{$IFDEF WIN32}\nvar\n  Only32: Integer;\n{$ENDIF}\nbegin\nend.\n";
  // The conditions make these values defaults: they apply where no configuration or platform has
  // been set yet.
  std::ofstream(Dir / "P.dproj") << "<Project>\n  <PropertyGroup>\n    <MainSource>P.dpr</MainSource>\n"
                                    "    <Config Condition=\"'$(Config)'==''\">Release</Config>\n"
                                    "    <Platform Condition=\"'$(Platform)'==''\">Win32</Platform>\n"
                                    "  </PropertyGroup>\n</Project>\n";
  const auto Run = Session.Run("project " + (Dir / "P.dproj").string() + "\nactions\naction Analyze project\nwait\n"
                               "messages\nproject " + (Dir / "P.dpr").string() + " \"\" Win64\nactions\nquit\n");
  ASSERT_EQ(Run.ExitCode, 0) << Joined(Run);
  EXPECT_EQ(LinesWith(Run, "LintwrightRunAction \"Analyze project P.dproj (Win32, Release)\"").size(), 1u)
      << Joined(Run);
  // Here the platform comes from the command, while Release is still taken from P.dproj beside the
  // .dpr.
  EXPECT_EQ(LinesWith(Run, "LintwrightRunAction \"Analyze project P.dpr (Win64, Release)\"").size(), 1u)
      << Joined(Run);
  EXPECT_EQ(LinesWith(Run, "REDU1: Only32 : Integer in P.dpr(4)").size(), 1u) << Joined(Run);
}

// A project file that cannot be read (broken XML, no permission) is told in
// the message view, not run without its search path and options.
TEST(AcceptanceAnalyze, AProjectFileThatCannotBeReadIsToldNotRun) {
  KIV_REQUIRE_DELIVERABLES();
  TIdeSession Session("brokendproj");
  const std::filesystem::path Dir = Session.Home() / "P";
  std::filesystem::create_directories(Dir);
  std::ofstream(Dir / "P.dpr") << "program P;\nvar\n  Unused: Integer;\nbegin\nend.\n";
  // The second PropertyGroup tag is never closed, which breaks the XML after a main source that
  // could still have been read.
  std::ofstream(Dir / "P.dproj") << "<Project>\n  <PropertyGroup>\n    <MainSource>P.dpr</MainSource>\n"
                                    "  </PropertyGroup>\n  <PropertyGroup\n</Project>\n";
  // Opening the .dpr leads to the same broken P.dproj beside it, so both passes expect the message
  // to name the .dproj.
  for (const std::string Given : {"P.dproj", "P.dpr"}) {
    SCOPED_TRACE(Given);
    const auto Run = Session.Run("project " + (Dir / Given).string() + " Debug Win64\naction Analyze project\nwait\n"
                                 "messages\nquit\n");
    // The expected text stops at "(Error in " because the details of the error follow there.
    EXPECT_EQ(LinesWith(Run, "[Lintwright]  The project file " + (Dir / "P.dproj").string() +
                                 " could not be read (Error in ")
                  .size(),
              1u)
        << Joined(Run);
    // A run would have ended with a "Found" line, so its absence shows that the analysis was not
    // made with default settings instead.
    EXPECT_TRUE(LinesWith(Run, "Found ").empty()) << Joined(Run);
  }
}

// A project in a folder whose name is no UTF-8 (Latin-1 "caf\xE9") is found,
// in the IDE's process and through the runner, and its findings name the
// folder by its own bytes: a double-click opens the file.
TEST(AcceptanceAnalyze, AFolderNameThatIsNoUtf8IsFoundAndNamedByItsBytes) {
  KIV_REQUIRE_DELIVERABLES();
  for (const int Mode : {0, 4}) {
    SCOPED_TRACE(Mode);
    // Each mode gets a session name of its own, so the two passes are kept apart.
    TIdeSession Session("latin1" + std::to_string(Mode));
    // The loop goes on here instead of skipping the test, so the result of mode 0 still counts
    // where the runner is not built.
    if (Mode == 4 && !std::filesystem::exists(Session.PluginDir() / "KivRunner64")) continue;
    Session.StoreOptions([Mode](kiv::TKivOptions& O) { O.RunningMode = static_cast<uint8_t>(Mode); });
    // A lone E9 byte at the end of a name is an incomplete UTF-8 sequence, so this path survives
    // only if its bytes are carried through unchanged.
    const std::filesystem::path Dir = Session.Home() / "caf\xE9";
    std::filesystem::create_directories(Dir);
    // Unused is assigned but never read, so it is reported as WARN5 and not as the REDU1 of a
    // variable that is never used.
    std::ofstream(Dir / "P.dpr") << "program P;\nvar\n  Unused: Integer;\nbegin\n  Unused := 1;\nend.\n";
    std::ofstream(Dir / "P.dproj") << "<Project>\n  <PropertyGroup>\n    <MainSource>P.dpr</MainSource>\n"
                                      "  </PropertyGroup>\n</Project>\n";
    const auto Run = Session.Run("project " + (Dir / "P.dproj").string() +
                                 " Debug Win64\naction Analyze project\nwait\nmessages\ndblclick 3\nquit\n");
    EXPECT_EQ(LinesWith(Run, "[Lintwright] WARN5: Unused : Integer in P.dpr(3)").size(), 1u) << Joined(Run);
    // Entry 3 of the view is the one finding. The opened path is compared byte for byte, so a
    // replaced or re-encoded E9 would fail here.
    EXPECT_TRUE(Run.Has("open " + (Dir / "P.dpr").string() + " line 3 column 1")) << Joined(Run);
  }
}

}  // namespace
