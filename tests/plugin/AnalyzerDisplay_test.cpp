// How the analysis host shows engine lines in the message view: findings
// with their prefixes, fonts, colours, lines and help topics; plain lines
// shown once when repeated; the header, the end line and the lines that end
// a run; lines of any shape never crash, and every line the engine handed
// over is given back to it exactly once.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "AnalyzerIdeDouble.h"
#include "platform/Paths.h"
#include "platform/Utf.h"
#include "plugin/Analyzer.h"
#include "plugin/IdeVersion.h"
#include "runner/EngineLibrary.h"

namespace kiv {
namespace {

using testing::TFakeIde;

// Lines handed back to the engine (this test program's own stand-in).
int FreedLines = 0;
void KIV_STDCALL CountingFreeString(char16_t* Message) {
  ++FreedLines;
  delete[] Message;
}

char16_t* EngineText(const std::string& Text) {
  const std::u16string Wide = plat::Utf8ToUtf16(Text);
  auto* Copy = new char16_t[Wide.size() + 1];
  std::memcpy(Copy, Wide.c_str(), (Wide.size() + 1) * sizeof(char16_t));
  return Copy;
}

class AnalyzerDisplay : public ::testing::Test {
 protected:
  AnalyzerDisplay() {
    Engine.FreeString = &CountingFreeString;
    FreedLines = 0;
    Ide.Project = std::make_shared<testing::TFakeProject>();
    Host.Options = testing::DefaultOptions();
    // Every display group distinguishable.
    Host.Options.Normal.ForeColor = 0x000001;
    Host.Options.Alert.ForeColor = 0x000002;
    Host.Options.Conv.ForeColor = 0x000003;
    Host.Options.Opti.ForeColor = 0x000004;
    Host.Options.Redu.ForeColor = 0x000005;
    Host.Options.Conv.Bold = true;
    Host.Options.Conv.Underline = true;
    Host.Options.Redu.FontName = "Courier";
    Host.Options.Redu.Size = 11;
    Host.ProjectFileName = "C:\\src\\Tiny.dpr";
    Host.PreviousIssueCount = -1;
    Host.OnAnalysisDone = [this](TKivAnalyzer&) { ++Done; };
  }

  // One engine line through the engine's callback.
  void Send(const std::string& Line) { TKivAnalyzer::EngineCallback(&Host, EngineText(Line)); }

  TEngineLibrary Engine;
  TFakeIde Ide;
  TKivAnalyzer Host{&Ide, *FindBuild("Kiv13_x64"), Engine};
  int Done = 0;
};

struct TItemCase {
  std::string Line;
  const char* Shown;
  const char* FileName;
  int LineNumber;
  int HelpContext;
  ide::TColor ForeColor;
  bool EndsRun;
};

TEST_F(AnalyzerDisplay, FindingsAreComposedAndStyledByCategory) {
  const TItemCase Cases[] = {
      {"@2;TFoo.Bar;C:\\src\\Unit1.pas;CONV5;Name is bad;12;3005",
       "[Lintwright] CONV5: TFoo.Bar in Unit1.pas(12): Name is bad", "C:\\src\\Unit1.pas", 12, 3005, 0x000003, false},
      // A finding about a line has no element; native paths lose their folder too.
      {"@1;;/home/ann/x.pas;WARN3;Empty block;7;1203", "[Lintwright] WARN3: x.pas(7): Empty block",
       "/home/ann/x.pas", 7, 1203, 0x000002, false},
      {"@3;S;u.pas;OPTI1;Text;1;1", "[Lintwright] OPTI1: S in u.pas(1): Text", "u.pas", 1, 1, 0x000004, false},
      {"@4;S;u.pas;REDU2;Text;2;9", "[Lintwright] REDU2: S in u.pas(2): Text", "u.pas", 2, 9, 0x000005, false},
      // Line 0: no parentheses, one blank.
      {"@2;S;C:\\a\\u.pas;CONV1;Text;0;4", "[Lintwright] CONV1: S in u.pas Text", "C:\\a\\u.pas", 0, 4, 0x000003,
       false},
      // An empty, missing or non-numeric line or help field gives -1; the
      // line field is still shown as sent.
      {"@2;S;u.pas;CONV1;Text;;", "[Lintwright] CONV1: S in u.pas(): Text", "u.pas", -1, -1, 0x000003, false},
      {"@2;S;u.pas;CONV1;Text", "[Lintwright] CONV1: S in u.pas(): Text", "u.pas", -1, -1, 0x000003, false},
      {"@2;S;u.pas;CONV1;Text;x12;abc", "[Lintwright] CONV1: S in u.pas(x12): Text", "u.pas", -1, -1, 0x000003,
       false},
      {"@2;S;u.pas;CONV1;Text;99999999999;7", "[Lintwright] CONV1: S in u.pas(99999999999): Text", "u.pas", -1, 7,
       0x000003, false},
      // A ';' inside a text cuts it.
      {"@2;S;u.pas;CONV1;a;b;3;4", "[Lintwright] CONV1: S in u.pas(b): a", "u.pas", -1, 3, 0x000003, false},
      // Categories are read modulo 256; one the engine does not send looks
      // like a plain line's.
      {"@260;S;u.pas;REDU1;Text;5;6", "[Lintwright] REDU1: S in u.pas(5): Text", "u.pas", 5, 6, 0x000005, false},
      {"@7;S;u.pas;XYZ1;Text;5;6", "[Lintwright] XYZ1: S in u.pas(5): Text", "u.pas", 5, 6, 0x000001, false},
      // Fewer than four fields: the missing ones are empty.
      {"@2;Elem", "[Lintwright] : Elem in (): ", "", -1, -1, 0x000003, false},
      // Errors and cancels: fixed red, no code part, and the run ends.
      {"@0;;;;Cancelled by user;0;0", "[Lintwright]  Cancelled by user", "", 0, 0, 0x0000FF, true},
      {"@0;;C:\\p\\Tiny.dpr;E1;Cannot open file;3;0", "[Lintwright] Tiny.dpr(3): Cannot open file", "C:\\p\\Tiny.dpr",
       3, 0, 0x0000FF, true},
      {"@256;;;;Stopped;0;0", "[Lintwright]  Stopped", "", 0, 0, 0x0000FF, true},
      // A file whose path the line cannot carry as it is (a ";", a line
      // break) arrives escaped and is shown and opened as itself.
      {"@2;S;" + plat::EscapeMessagePath("/semi;colon/new\nline/u;v.pas") + ";CONV1;Text;5;6",
       "[Lintwright] CONV1: S in u;v.pas(5): Text", "/semi;colon/new\nline/u;v.pas", 5, 6, 0x000003, false},
  };
  for (const TItemCase& Case : Cases) {
    SCOPED_TRACE(Case.Line);
    Ide.Messages.clear();
    Done = 0;
    Send(Case.Line);
    ASSERT_EQ(Ide.Messages.size(), 1u);
    const TKivCustomMessage& M = Ide.Message(0);
    EXPECT_EQ(M.LineText(), Case.Shown);
    EXPECT_EQ(M.FileName(), Case.FileName);
    EXPECT_EQ(M.LineNumber(), Case.LineNumber);
    EXPECT_EQ(M.HelpContext(), Case.HelpContext);
    EXPECT_EQ(M.ColumnNumber(), 1);
    EXPECT_EQ(M.ForeColor(), Case.ForeColor);
    EXPECT_EQ(M.BackColor(), 0xFFFFFFu);
    EXPECT_EQ(Done, Case.EndsRun ? 1 : 0);
  }

  // Fonts: the group's name, size and style byte; errors fixed.
  Ide.Messages.clear();
  Send("@2;S;u.pas;CONV1;Text;1;1");
  Send("@4;S;u.pas;REDU1;Text;1;1");
  Send("@0;;;;Failed;0;0");
  ASSERT_EQ(Ide.Messages.size(), 3u);
  EXPECT_EQ(Ide.Message(0).FontName(), "Tahoma");
  EXPECT_EQ(Ide.Message(0).FontStyle(), 1 | 4);
  EXPECT_EQ(Ide.Message(1).FontName(), "Courier");
  EXPECT_EQ(Ide.Message(1).FontSize(), 11);
  EXPECT_EQ(Ide.Message(1).FontStyle(), 0);
  EXPECT_EQ(Ide.Message(2).FontName(), "Tahoma");
  EXPECT_EQ(Ide.Message(2).FontSize(), 8);
  EXPECT_EQ(Ide.Message(2).FontStyle(), 0);
}

TEST_F(AnalyzerDisplay, PrefixesFollowTheOptions) {
  Host.Options.ShowKivPrefix = false;
  Host.Options.ShowVRTReportPrefix = false;
  Send("@2;TFoo.Bar;C:\\src\\Unit1.pas;CONV5;Name is bad;12;3005");
  Send("@0;;;;Cancelled by user;0;0");
  EXPECT_EQ(Ide.Texts(), (std::vector<std::string>{"TFoo.Bar in Unit1.pas(12): Name is bad", " Cancelled by user"}));
}

TEST_F(AnalyzerDisplay, PlainLinesAreShownOnceWhenRepeatedFindingsAlways) {
  for (const char* Line : {"Parsing unit: A", "Parsing unit: A", "Parsing unit: B", "Parsing unit: A", "Busy"})
    Send(Line);
  Send("@2;S;u.pas;CONV1;Text;1;1");
  Send("@2;S;u.pas;CONV1;Text;1;1");
  EXPECT_EQ(Ide.Texts(),
            (std::vector<std::string>{"Parsing unit: A", "Parsing unit: B", "Parsing unit: A", "Busy",
                                      "[Lintwright] CONV1: S in u.pas(1): Text",
                                      "[Lintwright] CONV1: S in u.pas(1): Text"}));
  const TKivCustomMessage& Plain = Ide.Message(0);
  EXPECT_EQ(Plain.FileName(), "");
  EXPECT_EQ(Plain.LineNumber(), 0);
  EXPECT_EQ(Plain.HelpContext(), -1);
  EXPECT_EQ(Plain.ForeColor(), 0x000001u);
  EXPECT_EQ(Plain.FontStyle(), 1);  // the plain lines' default is bold

  // The last plain line is remembered across runs and clearings.
  Ide.Messages.clear();
  Send("Busy");
  EXPECT_TRUE(Ide.Messages.empty());
  EXPECT_EQ(Done, 0);
}

TEST_F(AnalyzerDisplay, HeaderClearsTheProgressLinesWhenAsked) {
  for (const bool Remove : {true, false}) {
    SCOPED_TRACE(Remove);
    Ide.Messages.clear();
    Host.Options.RemoveParserMessages = Remove;
    Send(Remove ? "Parsing main module: Tiny" : "Parsing main module: Tiny2");
    Send("=== 3 units, 120 lines");
    const std::vector<std::string> After = {" 3 units, 120 lines", "Reported issues for C:\\src\\Tiny.dpr:"};
    std::vector<std::string> Expected = After;
    if (!Remove) Expected.insert(Expected.begin(), "Parsing main module: Tiny2");
    EXPECT_EQ(Ide.Texts(), Expected);
  }
  // "===" alone: an empty line, then the file of the module run.
  Ide.Messages.clear();
  Host.ModuleRun = true;
  Host.ModuleFileName = "C:\\src\\TinyUnit.pas";
  Send("===");
  EXPECT_EQ(Ide.Texts(), (std::vector<std::string>{"", "Reported issues for C:\\src\\TinyUnit.pas:"}));
  EXPECT_EQ(Done, 0);
}

TEST_F(AnalyzerDisplay, EndLineReportsTheCountAndEndsTheRun) {
  struct TCase {
    const char* Line;
    int Previous;
    std::vector<std::string> Shown;
    int Count;
  };
  const TCase Cases[] = {
      {"#37;5", 40, {"Found 37 issues, last run found 40 issues"}, 37},
      {"#1;0", -1, {"Found 1 issues"}, 1},
      {"#0", -1, {"Found 0 issues"}, 0},
      // No count, or one that is no number: nothing shown, the run still ends.
      {"#", 12, {}, -1},
      {"#x;1", 12, {}, -1},
      {"#99999999999;1", 12, {}, -1},
      {"#;", 12, {}, -1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Line);
    Ide.Messages.clear();
    Done = 0;
    Host.IssueCount = -1;
    Host.PreviousIssueCount = Case.Previous;
    Send(Case.Line);
    EXPECT_EQ(Ide.Texts(), Case.Shown);
    EXPECT_EQ(Host.IssueCount, Case.Count);
    EXPECT_EQ(Done, 1);
  }
}

TEST_F(AnalyzerDisplay, LinesOfAnyShapeAreShownOrDroppedAndAlwaysGivenBack) {
  const testing::TIsolatedHome Home("display-shapes");
  const std::string Huge(100000, 'x');
  const std::vector<std::string> Lines = {"", "@", "@x;a;b;c;d;1;2", "@;;", "@-;", ";;;;", Huge, "@2;" + Huge + ";f"};
  for (const std::string& Line : Lines) Send(Line);
  TKivAnalyzer::EngineCallback(&Host, nullptr);
  EXPECT_EQ(FreedLines, static_cast<int>(Lines.size()));
  // The empty line and the unreadable categories show nothing; the rest shows.
  const std::vector<std::string> Texts = Ide.Texts();
  ASSERT_EQ(Texts.size(), 3u);
  EXPECT_EQ(Texts[0], ";;;;");
  EXPECT_EQ(Texts[1], Huge);
  EXPECT_EQ(Texts[2].size(), std::string("[Lintwright] : ").size() + Huge.size() + std::string(" in f(): ").size());
  EXPECT_EQ(Done, 0);
  // Each dropped line left an entry in the exception log.
  const std::vector<std::string> Logs = testing::ExceptionLogs(Home.Path());
  ASSERT_EQ(Logs.size(), 4u);
  for (const std::string& Log : Logs) EXPECT_NE(Log.find("Exception ("), std::string::npos) << Log;
}

TEST_F(AnalyzerDisplay, AFailureWhileShowingStaysInsideTheCallback) {
  const testing::TIsolatedHome Home("display-failure");
  // The wizard's end-of-run handler fails: the line is given back, nothing
  // unwinds into the engine, and the failure is logged.
  Host.OnAnalysisDone = [this](TKivAnalyzer&) {
    ++Done;
    throw std::runtime_error("wizard failed");
  };
  EXPECT_NO_THROW(Send("#3;0"));
  EXPECT_NO_THROW(Send("@0;;;;Cancelled by user;0;0"));
  EXPECT_EQ(Done, 2);
  EXPECT_EQ(FreedLines, 2);
  EXPECT_EQ(Ide.Texts(), (std::vector<std::string>{"Found 3 issues", "[Lintwright]  Cancelled by user"}));
  const std::vector<std::string> Logs = testing::ExceptionLogs(Home.Path());
  ASSERT_EQ(Logs.size(), 2u);
  EXPECT_NE(Logs[0].find("): wizard failed"), std::string::npos) << Logs[0];
}

TEST_F(AnalyzerDisplay, RingLinesAreNeverGivenToTheEngine) {
  const std::u16string Lines[] = {u"Parsing unit: A", u"@2;S;u.pas;CONV1;Text;1;1", u"#1;0"};
  for (const std::u16string& Line : Lines) Host.HandleLine(Line);
  EXPECT_EQ(FreedLines, 0);
  EXPECT_EQ(Ide.Texts().size(), 3u);
  EXPECT_EQ(Host.IssueCount, 1);
  EXPECT_EQ(Done, 1);
}

TEST_F(AnalyzerDisplay, TheAnsiBuildShowsWhatItsCodePageHolds) {
  TKivAnalyzer AnsiHost(&Ide, *FindBuild("Kiv2007"), Engine);
  AnsiHost.Options = Host.Options;
  TKivAnalyzer::EngineCallback(&AnsiHost, EngineText("Parsing unit: Gr\u00FC\u00DFe \u0416 \u20AC"));
  TKivAnalyzer::EngineCallback(&Host, EngineText("Parsing unit: Gr\u00FC\u00DFe \u0416 \u20AC"));
  EXPECT_EQ(Ide.Texts(), (std::vector<std::string>{"Parsing unit: Gr\u00FC\u00DFe ? \u20AC",
                                                   "Parsing unit: Gr\u00FC\u00DFe \u0416 \u20AC"}));
  EXPECT_EQ(FreedLines, 2);
}

}  // namespace
}  // namespace kiv
