// The headless IDE driven from its command line, with the tests' own small
// wizard library loaded into it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tools/KivdevRun.h"

namespace {

using kivtest::Joined;
using kivtest::TKivdevRun;

// Runs kivide with the test plug-in and one -e per command, then quit.
TKivdevRun Kivide(const std::vector<std::string>& Commands, std::vector<std::string> Options = {}) {
  // The options go before the first -e, and the commands keep their order, so command N of the
  // list is the one reported as "command line:N" in an error.
  std::vector<std::string> Args{"--plugin", KIV_TEST_PLUGIN};
  Args.insert(Args.end(), Options.begin(), Options.end());
  for (const std::string& C : Commands) {
    Args.push_back("-e");
    Args.push_back(C);
  }
  // Every script ends with quit. A test that gives its own quit earlier never reaches this one.
  Args.insert(Args.end(), {"-e", "quit"});
  // Standard error is merged into Run.Lines, so the tests find error lines and sanitizer reports
  // in the same list as the normal output.
  TKivdevRun Run = kivtest::RunProgram(KIV_KIVIDE, Args, kivtest::TStderr::Merge);
  // In the sanitizer builds a fault of loading, running or unloading the
  // plug-in shows as a report on standard error.
  for (const std::string& L : Run.Lines)
    if (L.find("Sanitizer") != std::string::npos) ADD_FAILURE() << L;
  return Run;
}

// What the first run of Command printed: the lines after its echo up to
// the next command's.
std::vector<std::string> Output(const TKivdevRun& Run, const std::string& Command) {
  std::vector<std::string> Result;
  // The echo must match as a whole line, so "menu ToolsMenu" is not found inside a longer command.
  auto It = std::find(Run.Lines.begin(), Run.Lines.end(), "> " + Command);
  // This marker keeps a command that never ran from looking like one that printed nothing.
  if (It == Run.Lines.end()) return {"(not run)"};
  // Only a line with "> " at its very start ends the output. An indented line such as "  > 1 [x]
  // two" of a list box still belongs to it.
  for (++It; It != Run.Lines.end() && It->rfind("> ", 0) != 0; ++It) Result.push_back(*It);
  return Result;
}

// Looks for Part inside single lines. Used where a line also holds text the test does not fix,
// such as the rest of an error message.
bool HasPart(const TKivdevRun& Run, const std::string& Part) {
  for (const std::string& L : Run.Lines)
    if (L.find(Part) != std::string::npos) return true;
  return false;
}

// Compares the whole Tools menu, so an item that is misplaced, missing or added twice fails as
// well. The place is chosen by CreateMenu of the test plug-in.
TEST(Kivide, MenuGoesBeforeTheNamedItemAboveTheToolsItem) {
  struct TCase {
    std::vector<std::string> Options;
    std::vector<std::string> Tools;  // the Tools menu as "menu ToolsMenu" shows it
  };
  // Both items are disabled because no project is open and no run is going on. The plug-in asks
  // for "Ctrl+Shift+F9"; the IDE shows the modifiers in its own order, Shift first.
  const std::string Run = "    TestRunMenu \"Run test\" [Shift+Ctrl+F9] (disabled) -> TestRunAction";
  const std::string Stop = "    TestStopMenu \"Stop test\" [Ctrl+F2] (disabled) -> TestStopAction";
  // The plug-in starts at ToolsToolsItem and walks up. In the first case it meets ToolsHistoryItem
  // and lands before it; in the second that place is refused, so the walk goes on to
  // ToolsOptionsItem. In the third the start item is not found and the walk never begins.
  const std::vector<TCase> Cases{
      // The unnamed separator above the Tools item is passed over.
      {{},
       {"ToolsMenu \"Tools\"", "  ToolsOptionsItem \"Options...\"", "  TestMenu \"Test\"", Run, Stop,
        "  ToolsHistoryItem \"History...\"", "  (unnamed) -", "  ToolsToolsItem \"Configure Tools...\""}},
      // A refused place sends the plug-in one named item further up.
      {{"--refuse-menu", "ToolsHistoryItem"},
       {"ToolsMenu \"Tools\"", "  TestMenu \"Test\"", Run, Stop, "  ToolsOptionsItem \"Options...\"",
        "  ToolsHistoryItem \"History...\"", "  (unnamed) -", "  ToolsToolsItem \"Configure Tools...\""}},
      // Without the Tools item there is no menu of the plug-in.
      {{"--remove-menu", "ToolsToolsItem"},
       {"ToolsMenu \"Tools\"", "  ToolsOptionsItem \"Options...\"", "  ToolsHistoryItem \"History...\"",
        "  (unnamed) -"}},
  };
  for (const TCase& C : Cases) {
    // Each case gets a process of its own, because the options change the main menu before the
    // plug-in builds its own.
    TKivdevRun R = Kivide({"menu ToolsMenu"}, C.Options);
    EXPECT_EQ(R.ExitCode, 0) << Joined(R);
    EXPECT_EQ(Output(R, "menu ToolsMenu"), C.Tools) << Joined(R);
  }
  // The actions and their shortcuts work without a menu.
  TKivdevRun R = Kivide({"project /src/Demo.dproj", "shortcut Ctrl+Shift+F9", "wait", "messages"},
                        {"--remove-menu", "ToolsToolsItem"});
  // Message 51 is the closing one of a full run: 50 steps come before it.
  EXPECT_TRUE(R.Has("51: finished | Tahoma 8 regular 0x00000000 on 0x00FFFFFF")) << Joined(R);
}

// The same actions are listed twice, before and after a project is opened, to see the update rules
// change the caption and the enabled state.
TEST(Kivide, ActionsFollowTheirUpdateRulesAndAreFoundByNameCaptionOrShortcut) {
  // The first shortcut comes before the project, so it meets a disabled action and adds no
  // messages. "Run test" later matches only the beginning of the caption, which by then is "Run
  // test Demo.dproj", and the last shortcut is written in small letters to show that case does not
  // matter.
  TKivdevRun R = Kivide({"shortcut Ctrl+Shift+F9", "actions", "project /src/Demo.dproj", "actions",
                         "toolbar TestToolBar", "action Run test", "wait", "action TestRunAction", "wait",
                         "shortcut ctrl+shift+f9", "wait", "shortcut Alt+Z", "messages"});
  EXPECT_EQ(R.ExitCode, 0) << Joined(R);
  EXPECT_TRUE(R.Has("action TestRunAction is disabled"));
  EXPECT_TRUE(R.Has("TestRunAction \"Run test\" disabled Shift+Ctrl+F9 image 40 TESTRUN category \"Test\""));
  EXPECT_TRUE(R.Has("TestRunAction \"Run test Demo.dproj\" enabled Shift+Ctrl+F9 image 40 TESTRUN category \"Test\""))
      << Joined(R);
  EXPECT_TRUE(R.Has("TestStopAction \"Stop test\" disabled Ctrl+F2 image 41 TESTSTOP category \"Test\""));
  // The stop button is still disabled, since at this point of the script no run is in progress.
  EXPECT_EQ(Output(R, "toolbar TestToolBar"),
            (std::vector<std::string>{"toolbar TestToolBar \"Test\"",
                                      "  BtnTestRun -> TestRunAction \"Run test Demo.dproj\" image 40 TESTRUN",
                                      "  BtnTestStop -> TestStopAction \"Stop test\" (disabled) image 41 TESTSTOP"}));
  EXPECT_TRUE(R.Has("no action has the shortcut Alt+Z"));
  // Three runs by caption beginning, name and shortcut: 3 x (50 steps + "finished").
  EXPECT_TRUE(R.Has("group Test: 153 messages")) << Joined(R);
}

// All the bad commands go through one process, so each one also shows that the failures before it
// did not stop the script.
TEST(Kivide, BadCommandsGiveAClearErrorAndTheScriptGoesOn) {
  struct TCase {
    std::string Line;
    std::string Error;
  };
  // The expected line numbers follow from the order here. Some cases need a bare scene: "config
  // Release" wants no project open, "dialog click CmdOK" no dialog, and "messages NoGroup" no
  // group of that name. The last case throws inside a handler of the plug-in, which must end as an
  // error of that command and not end the IDE.
  const std::vector<TCase> Cases{
      {"bogus 1 2", "unknown command \"bogus\""},
      {"project", "usage: project FILE"},
      {"config Release", "no active project"},
      {"action", "usage: action CAPTION|NAME"},
      {"action Nothing like it", "no action \"Nothing like it\""},
      {"shortcut Ctrl+Nope", "usage: shortcut KEYS"},
      {"click NoItem", "no menu item \"NoItem\""},
      {"menu NoItem", "no menu item \"NoItem\""},
      {"toolbar NoBar", "no toolbar \"NoBar\""},
      {"messages NoGroup", "no message group \"NoGroup\""},
      {"message x", "\"x\" is no message number"},
      {"dblclick", "dblclick needs a message number"},
      {"answer maybe", "\"maybe\" is no answer"},
      {"dialog click CmdOK", "no dialog is open"},
      {"wait soon", "usage: wait [SECONDS]"},
      {"sleep -5", "usage: sleep MILLISECONDS"},
      {"editor \"unclosed", "unclosed quote"},
      {"action Throw", "exception: test failure"},
  };
  std::vector<std::string> Lines;
  for (const TCase& C : Cases) Lines.push_back(C.Line);
  // These come after the cases, so they do not shift the line numbers the loop below counts. "Odd
  // message" posts the first messages of the group Test.
  Lines.push_back("action Odd message");
  Lines.push_back("message 3");  // the group has two
  Lines.push_back("echo still here");
  TKivdevRun R = Kivide(Lines);
  // One failed command is enough for exit code 1, even though the script runs to its end.
  EXPECT_EQ(R.ExitCode, 1);
  int Line = 0;
  for (const TCase& C : Cases) {
    ++Line;
    EXPECT_TRUE(HasPart(R, "error: command line:" + std::to_string(Line) + ": ") && HasPart(R, C.Error))
        << C.Line << "\n" << Joined(R);
  }
  EXPECT_TRUE(HasPart(R, "no message 3 (the group \"Test\" has 2)"));
  EXPECT_TRUE(R.Has("still here"));
  // The unload line shows that the errors did not cut the orderly shutdown short.
  EXPECT_TRUE(R.Has("unloaded libkiv_test_plugin.so"));
}

TEST(Kivide, CommandsArrivingDuringARunAreCarriedOutInsideIt) {
  // From standard input, as a user or a test pipes a script: the stop
  // command is read while the run lets the IDE process messages.
  char Dir[] = "/tmp/kivide_test_XXXXXX";
  // mkdtemp writes the real name over the X characters, so Dir has to be a writable array. Without
  // the directory nothing below can work, hence the ASSERT.
  ASSERT_NE(mkdtemp(Dir), nullptr);
  std::string Script = std::string(Dir) + "/run.kiv";
  // The temporary stream is destroyed at the end of the statement, which writes out and closes the
  // file before the shell opens it. The comment line and the empty line must be skipped without an
  // error, as the exit code 0 below shows. The script has no quit: the end of the input ends it.
  std::ofstream(Script) << "project /src/Demo.dproj\n# a comment\n\naction Run test\naction Stop test\nwait 5\n"
                           "messages\naction Run test\nwait 5\nmessages\n";
  // The shell is there only for the redirection. The single quotes keep a path with spaces in one
  // word.
  TKivdevRun R = kivtest::RunProgram(
      "/bin/sh", {"-c", std::string("'") + KIV_KIVIDE + "' --plugin '" + KIV_TEST_PLUGIN + "' < '" + Script + "'"},
      kivtest::TStderr::Merge);
  // The file goes first, since rmdir removes only an empty directory.
  std::remove(Script.c_str());
  rmdir(Dir);
  EXPECT_EQ(R.ExitCode, 0) << Joined(R);
  // The first step posts message 1 and then lets the IDE read "action Stop test". The loop counts
  // that step and ends, so message 2 says "stopped after 1".
  EXPECT_TRUE(R.Has("2: stopped after 1 | Tahoma 8 regular 0x00000000 on 0x00FFFFFF")) << Joined(R);
  // The stopped run left 2 messages and the second, undisturbed run adds 51 (50 steps and
  // "finished"): 53. It also shows that the stop request does not carry over into the next run.
  EXPECT_TRUE(R.Has("group Test: 53 messages")) << Joined(R);
  // The stop command ran between the first step and the end of the run.
  auto Index = [&](const std::string& L) { return std::find(R.Lines.begin(), R.Lines.end(), L) - R.Lines.begin(); };
  // A line that is missing gets the index Lines.size(), which is less than no other index, so a
  // stop command that never ran fails here too.
  EXPECT_LT(Index("> action Stop test"), Index("> wait 5"));
}

TEST(Kivide, WaitRunsTimersAndQueuedCallsAndGivesUpAtItsTimeOut) {
  // A wait ends as soon as nothing is pending; its number is only the upper limit in seconds. The
  // messages are listed before the endless timer starts, so that its ticks cannot change the
  // count. That timer would need over a million ticks to stop by itself, so "wait 0.2" has to give
  // up.
  TKivdevRun R = Kivide({"action Start timer", "wait 5", "action Queue from thread", "wait 5", "messages",
                         "action Start endless timer", "wait 0.2", "echo after"});
  // A wait that gives up counts as a failed command.
  EXPECT_EQ(R.ExitCode, 1);
  // The ticks process messages; the commands after a wait still wait.
  const std::string Look = " | Tahoma 8 regular 0x00000000 on 0x00FFFFFF";
  // Three ticks and one queued call make 4 messages. Their order shows that the first wait let the
  // timer finish before the next action began.
  EXPECT_EQ(Output(R, "messages"), (std::vector<std::string>{"group Test: 4 messages", "1: tick 1" + Look,
                                                             "2: tick 2" + Look, "3: tick 3" + Look,
                                                             "4: queued call ran" + Look}))
      << Joined(R);
  // "wait 0.2" is the seventh command of the list.
  EXPECT_TRUE(HasPart(R, "error: command line:7: still busy after 0.2 s"));
  EXPECT_TRUE(R.Has("after"));
}

TEST(Kivide, MessagesShowHowEachDrewItselfAndWhereTheyLead) {
  // The run fills messages 1 to 51 and "Odd message" adds 52 and 53, which fixes the numbers used
  // below. The group is cleared before the second "messages".
  TKivdevRun R = Kivide({"project /src/Demo.dproj", "action Run test", "wait", "action Odd message", "messages", "message 1",
                         "dblclick 2", "dblclick 53", "help 1", "editor none", "clear", "messages"});
  EXPECT_EQ(R.ExitCode, 0) << Joined(R);
  EXPECT_TRUE(R.Has("1: step 1 | Courier New 10 bold 0x000000FF on 0x00EEFFEE")) << Joined(R);
  // This message leaves its font set on the canvas on purpose, and the listing reports that.
  EXPECT_TRUE(R.Has("52: keeps its font | Arial 12 regular 0x00000000 on 0x00000000 | font left changed"));
  // Message 53 has no drawing of its own, so there is no font or colour to show.
  EXPECT_TRUE(R.Has("53: plain text | plain"));
  // The size comes from the message's CalcRect, and the fill and text lines record the calls its
  // Draw made on the canvas.
  EXPECT_EQ(Output(R, "message 1"),
            (std::vector<std::string>{"1: step 1 | Courier New 10 bold 0x000000FF on 0x00EEFFEE", "  text step 1",
                                      "  file /src/Unit0.pas", "  line 10 column 1", "  size 48x16",
                                      "  fill 0,0 48x16 0x00EEFFEE", "  text at 0,0"}));
  EXPECT_TRUE(R.Has("open /src/Unit1.pas line 11 column 1"));
  EXPECT_TRUE(R.Has("open nothing (message 53 names no file)"));
  EXPECT_TRUE(R.Has("htmlhelp /help/Test.chm context 1010"));
  // Output() would return the first "messages" listing, so the one after "clear" is looked up by
  // its own line.
  EXPECT_TRUE(R.Has("group Test: 0 messages"));
}

TEST(Kivide, MessageBoxesTakeTheAnswersGivenForThem) {
  // One "answer" may queue several answers, and the boxes take them in order. The third box is
  // followed by another action and gets "yes"; the fourth gets the "no" that comes right after it
  // in the script. The "ok" is then left for the fifth, which has no such button.
  TKivdevRun R = Kivide({"answer no cancel", "action Ask", "action Ask", "action Ask", "action Ask", "answer no",
                         "answer ok", "action Ask", "action Test help"});
  EXPECT_EQ(R.ExitCode, 0) << Joined(R);
  const std::string Box = "messagebox \"Message\" warning yes/no/cancel: Go on? -> ";
  std::vector<std::string> Answers;
  // Collects only what follows the arrow, in the order the boxes appeared, so one comparison
  // checks the number, the order and the text of the answers.
  for (const std::string& L : R.Lines)
    if (L.rfind(Box, 0) == 0) Answers.push_back(L.substr(Box.size()));
  EXPECT_EQ(Answers, (std::vector<std::string>{"no", "cancel", "yes", "no",
                                               "yes (the queued answer ok is no button of this box)"}));
  EXPECT_TRUE(R.Has("htmlhelp /help/Test.chm contents"));
  EXPECT_TRUE(R.Has("shell Open https://example.com/test"));
}

TEST(Kivide, EachIdeOffersItsOwnServiceIdentifiersAndEntries) {
  struct TCase {
    std::string Ide;
    std::string AboutBy;
    std::string Name;
  };
  // The plug-in asks for the About service by the current identifier first and by the older one
  // only if that fails. The line it prints therefore tells which of them this IDE knows.
  for (const TCase& C : {TCase{"120", "older", "CodeGear Delphi 2009"}, TCase{"370", "current", "Delphi 13"},
                         TCase{"290", "current", "Delphi 12"}}) {
    TKivdevRun R = Kivide({"about", "splash", "menu TestMenu", "ide"}, {"--ide", C.Ide});
    EXPECT_EQ(R.ExitCode, 0) << Joined(R);
    EXPECT_TRUE(R.Has("plugin: About box by the " + C.AboutBy + " identifier")) << C.Ide;
    EXPECT_TRUE(R.Has("about " + C.Name));
    EXPECT_TRUE(R.Has("  \"Test\" \"Version 1.0\" image TEST24 24x24: A plug-in for tests."));
    EXPECT_TRUE(R.Has("splash \"Test plug-in 1.0\" image TEST24 24x24"));
    // The menu needs the main window services, which the plug-in also looks up by two identifiers,
    // so it must appear under each of the IDEs.
    EXPECT_TRUE(R.Has("TestMenu \"Test\"")) << C.Ide;
    EXPECT_TRUE(R.Has("ide " + C.Name + " package " + C.Ide));
  }
}

// A write of the output that fails (a full disk, a reader that went away,
// no standard output) fails the run with a line that says why.
TEST(Kivide, AFailedWriteOfTheOutputFailsTheRun) {
  // The reasons are the C library's own texts for ENOSPC, EPIPE and EBADF.
  const struct {
    kivtest::TOutputSink Sink;
    const char* Reason;
  } Sinks[] = {{kivtest::TOutputSink::DevFull, "No space left on device"},
               {kivtest::TOutputSink::PipeClosedEarly, "Broken pipe"},
               {kivtest::TOutputSink::Closed, "Bad file descriptor"}};
  // Output longer than the pipe holds, so that the reader going away is
  // seen by a write (the help alone may fit the pipe).
  std::vector<std::string> Long = {"--plugin", KIV_TEST_PLUGIN};
  for (int I = 0; I < 40; ++I) Long.insert(Long.end(), {"-e", "actions"});
  Long.insert(Long.end(), {"-e", "quit"});
  const std::vector<std::vector<std::string>> Commands = {{"--help"}, Long};
  for (const std::vector<std::string>& Args : Commands) {
    // The same arguments must first succeed with a working output. Only then does the exit code 1
    // below speak for the sink and not for the command.
    const TKivdevRun Whole = kivtest::RunProgram(KIV_KIVIDE, Args);
    ASSERT_EQ(Whole.ExitCode, 0) << Args[0];
    for (const auto& S : Sinks) {
      // Arguments of size 1 are the --help case, whose text may fit the pipe so that no write
      // notices the missing reader.
      if (S.Sink == kivtest::TOutputSink::PipeClosedEarly && Args.size() == 1) continue;
      SCOPED_TRACE(Args[0] + " / " + S.Reason);
      const TKivdevRun Run = kivtest::RunProgramWithOutputOn(KIV_KIVIDE, Args, S.Sink);
      EXPECT_EQ(Run.ExitCode, 1);
      // back() needs at least one line, so an empty result has to stop the test here.
      ASSERT_FALSE(Run.Lines.empty());
      EXPECT_EQ(Run.Lines.back(), std::string("kivide: standard output: ") + S.Reason +
                                      "; the output was not written whole");
    }
  }
}

TEST(Kivide, QuitReleasesTheWizardBeforeTheLibraryGoes) {
  // The timer is still running when quit comes, so the shutdown has something to tidy up. The echo
  // stands after quit and must not run.
  TKivdevRun R = Kivide({"action Start timer", "quit", "echo never"});
  EXPECT_EQ(R.ExitCode, 0) << Joined(R);
  EXPECT_FALSE(R.Has("never"));
  auto Destroyed = std::find(R.Lines.begin(), R.Lines.end(), "plugin: wizard destroyed");
  auto Unloaded = std::find(R.Lines.begin(), R.Lines.end(), "unloaded libkiv_test_plugin.so");
  // The wizard's destructor is code of the library, so it has to run while the library is still
  // loaded. If "wizard destroyed" is missing, its iterator is the end and this check fails.
  EXPECT_LT(Destroyed, Unloaded);
  // A missing unload line would also be the end and would let the comparison above pass, so it is
  // checked by itself.
  EXPECT_NE(Unloaded, R.Lines.end());
  EXPECT_FALSE(HasPart(R, "outlived"));
}

TEST(Kivide, CommandLineSetsTheSceneAndRefusesWhatItCannotUse) {
  // The project is open before the first command, so the action is enabled at once. Its name has
  // two dots, to show that only the folder is cut from it.
  TKivdevRun R = Kivide({"actions"}, {"--project", "/p/My.App.dproj", "--config", "Release", "--platform", "Win64"});
  EXPECT_EQ(R.ExitCode, 0) << Joined(R);
  EXPECT_TRUE(HasPart(R, "TestRunAction \"Run test My.App.dproj\" enabled"));

  TKivdevRun Help = kivtest::RunProgram(KIV_KIVIDE, {"--help"});
  EXPECT_EQ(Help.ExitCode, 0);
  EXPECT_TRUE(HasPart(Help, "dialog checkitem NAME INDEX [on|off]"));
  // The version of the build and its commit (or "unknown" outside git).
  TKivdevRun Version = kivtest::RunProgram(KIV_KIVIDE, {"--version"});
  EXPECT_EQ(Version.ExitCode, 0);
  // Lines[0] is read next, so the count is checked with an ASSERT.
  ASSERT_EQ(Version.Lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(Version.Lines[0],
                               std::regex(R"(kivide \d+\.\d+\.\d+\.\d+ \(commit ([0-9a-f]{12}|unknown)\))")))
      << Version.Lines[0];

  // A number of no known IDE, an option that does not exist, a library that cannot be loaded and
  // an option without its value. They give exit code 2, unlike the 1 of a script whose commands
  // failed.
  for (const std::vector<std::string>& Args :
       {std::vector<std::string>{"--ide", "999"}, {"--frobnicate"}, {"--plugin", "/no/such/library.so"}, {"--ide"}}) {
    TKivdevRun Bad = kivtest::RunProgram(KIV_KIVIDE, Args, kivtest::TStderr::Merge);
    EXPECT_EQ(Bad.ExitCode, 2) << Args[0];
  }
}

TEST(Kivide, DialogCommandsActOnTheOpenModalForm) {
  // "action Dialog" does not return until its form closes, so the commands after it are carried
  // out inside the modal loop. The first dialog is closed by its button, the second by Esc, and
  // the third is left open at the end.
  TKivdevRun R = Kivide({"action Dialog", "dialog", "dialog set txtName Bob Smith", "dialog check chkFlag",
                         "dialog page tsSecond", "dialog checkitem LbChecks 1", "dialog select CbChoice green",
                         "dialog items LbChecks", "dialog key F1", "dialog set CmdOK text", "dialog page CmdOK",
                         "dialog checkitem LbChecks 5 on", "dialog click CmdOK", "action Dialog",
                         "dialog select CbChoice 0", "dialog check chkFlag off", "dialog key Esc", "messages",
                         "action Dialog"});
  // The refused ones are the text for CmdOK, CmdOK as a page, item 5, and the choice in the second
  // dialog, where nobody has opened the page tsSecond.
  EXPECT_EQ(R.ExitCode, 1) << Joined(R);  // four commands the controls refuse
  EXPECT_TRUE(R.Has("dialog TestForm \"Test dialog\" opened"));
  // Items are counted from 0, so "checkitem LbChecks 1" ticked "two".
  EXPECT_EQ(Output(R, "dialog items LbChecks"), (std::vector<std::string>{"    0 [ ] one", "  > 1 [x] two"}));
  EXPECT_TRUE(R.Has("htmlhelp /help/Test.chm context 77"));
  // A button takes no text, a button is no page, there is no sixth item,
  // and a list on a page not shown cannot be used: the page to open is named.
  for (const char* Refused : {"does not take \"dialog set CmdOK text\"", "is no page of a page control",
                              "does not take \"dialog checkitem LbChecks 5 on\"",
                              "\"CbChoice\" is on the page tsSecond \"Second\", which is not open; open it first "
                              "(dialog page tsSecond)"})
    EXPECT_TRUE(HasPart(R, Refused)) << Refused;
  const std::string Look = " | Tahoma 8 regular 0x00000000 on 0x00FFFFFF";
  // In "checks=01" each item has one digit, so only the second is ticked. The second dialog is a
  // new form: nothing of the first is left in it, and the refused choice did not change it. The
  // listing runs before the third dialog, hence 2 messages.
  EXPECT_EQ(Output(R, "messages"),
            (std::vector<std::string>{"group Test: 2 messages",
                                      "1: dialog ok name=Bob Smith flag=on page=1 checks=01 choice=green" + Look,
                                      "2: dialog cancel name= flag=off page=0 checks=00 choice=" + Look}))
      << Joined(R);
  // The script ends with the third dialog open: it is closed, not waited on.
  EXPECT_TRUE(R.Has("dialog TestForm: no more commands, closing it"));
  EXPECT_TRUE(R.Has("dialog TestForm closed: cancel"));
  EXPECT_TRUE(R.Has("plugin: wizard destroyed"));
}

}  // namespace
