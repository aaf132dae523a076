// Whole runs through the analyzer: the message stream of a normal run, the
// end of a run stopped by an error, the cancel at any message, and two runs
// one after the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "analysis/AnalyzerSupport.h"
#include "platform/BigStackThread.h"

namespace kiv {
namespace {

using testing::RunAnalyzer;
using testing::TProjectDir;
using testing::TRecordingSink;

// Module P names A.pas in its uses clause, so parsing P leads to unit A. The tests look for P and
// A in the "Parsing" lines, so renaming either one here breaks those expectations.
constexpr const char* kProgram =
    "program P;\n"
    "uses A in 'A.pas';\n"
    "var Count: Integer;\n"
    "begin\n"
    "  Count := 1;\n"
    "  Foo(Count);\n"
    "end.\n";
constexpr const char* kUnit =
    "unit A;\n"
    "interface\n"
    "procedure Foo(Value: Integer);\n"
    "implementation\n"
    "procedure Foo(Value: Integer);\n"
    "begin\n"
    "end;\n"
    "end.\n";

// The lines without the statistics line's time.
std::vector<std::string> Timeless(std::vector<std::string> Lines) {
  // "===Parsed 16 lines in 0.02 seconds" is cut to "===Parsed 16 lines". With no " in " in the
  // line, find gives npos and substr keeps the whole line.
  for (std::string& Line : Lines)
    if (Line.starts_with("===")) Line = Line.substr(0, Line.find(" in "));
  return Lines;
}

// The lines without the progress of the expression analysis, which ends
// the run's post-parse processing before the statistics line.
std::vector<std::string> WithoutExpressionProgress(std::vector<std::string> Lines) {
  std::erase_if(Lines, [](const std::string& Line) {
    return Line.starts_with("Evaluating expression") || Line.starts_with("Processing expression") ||
           Line.starts_with("Analyzing expressions");
  });
  return Lines;
}

class AnalyzerRun : public ::testing::Test {
 protected:
  // The fixture is built anew for each test, so a test may change Args or add files without
  // affecting the next. Only the path of P.dpr goes into Args; A.pas just has to lie in the same
  // folder for the uses clause to reach it.
  void SetUp() override {
    Args.MainFile = Dir.Write("P.dpr", kProgram);
    Dir.Write("A.pas", kUnit);
  }
  TProjectDir Dir;
  TAnalyzerRunArgs Args;
};

// Both summaries, every check off: a stream without findings.
TEngineOptions QuietOptions() {
  // Only the four category switches are cleared. The per-check masks and both summary switches
  // stay on, so the summary still has its four category lines, each with 0 issues.
  TEngineOptions O = testing::AllOnOptions();
  O.AlertsEnabled = O.ConventionsEnabled = O.OptimizationsEnabled = O.ReductionsEnabled = 0;
  return O;
}

TEST_F(AnalyzerRun, NormalRunSendsProgressStatisticsSummaryAndEndLine) {
  TRecordingSink Sink;
  // False means the run was not cancelled. A CancelAt of 0 never matches, because the sink already
  // holds a line when the hook compares its size.
  ASSERT_FALSE(RunAnalyzer(Sink, Args, 0, QuietOptions()));
  const std::vector<std::string>& L = Sink.Lines;
  // Guards the L.end() - 6 below: six closing lines plus at least one line before them.
  ASSERT_GE(L.size(), 7u) << ::testing::PrintToString(L);
  auto Count = [&L](std::string_view Prefix) {
    return std::count_if(L.begin(), L.end(), [Prefix](const std::string& Line) { return Line.starts_with(Prefix); });
  };
  // The two spaces are real: the progress text ends in a space of its own, and another one joins
  // it to the name.
  EXPECT_EQ(Count("Parsing main module:  P"), 1) << ::testing::PrintToString(L);
  EXPECT_EQ(Count("Parsing unit interface:  A"), 1);
  EXPECT_EQ(Count("Parsing unit implementation:  A"), 1);
  const std::vector<std::string> Tail(L.end() - 6, L.end());
  EXPECT_EQ(Tail, (std::vector<std::string>{"Alerts: 0 issues", "Conventions: 0 issues", "Optimizations: 0 issues",
                                             "Reductions: 0 issues", "Analysis completed", "#0;0"}));
  int Statistics = 0;
  for (const std::string& Line : L) {
    if (!Line.starts_with("===")) continue;
    ++Statistics;
    // A parse of under a millisecond has no time text and no rate.
    EXPECT_TRUE(std::regex_match(Line, std::regex(R"(===Parsed \d+ lines in ( |[0-9.]+ )seconds( \(\d+ lines/sec\))?)")))
        << Line;
  }
  EXPECT_EQ(Statistics, 1);
}

TEST_F(AnalyzerRun, QuickAndModuleRunsStartWhereTheyShould) {
  TRecordingSink Quick;
  Args.Quick = true;
  ASSERT_FALSE(RunAnalyzer(Quick, Args, 0, QuietOptions()));
  EXPECT_EQ(Quick.Lines.back(), "#0;0");
  // The start module alone.
  const std::vector<std::string> QuickLines = WithoutExpressionProgress(Quick.Lines);
  EXPECT_EQ(Timeless(QuickLines)[0], "Parsing main module:  P");
  EXPECT_TRUE(QuickLines[1].starts_with("===Parsed ")) << QuickLines[1];

  TRecordingSink Module;
  // Args is shared by both halves of the test, so the quick flag must be reset before the module
  // filter is tried.
  Args.Quick = false;
  Args.ModuleFilter = (Dir.Dir / "A.pas").string();
  ASSERT_FALSE(RunAnalyzer(Module, Args, 0, QuietOptions()));
  EXPECT_EQ(Module.Lines.back(), "#0;0");
  // Parsing starts at the filtered unit.
  const std::vector<std::string> ModuleLines = WithoutExpressionProgress(Module.Lines);
  EXPECT_EQ(ModuleLines[0], "Parsing unit interface:  A");
  EXPECT_EQ(ModuleLines[1], "Parsing unit implementation:  A");
  EXPECT_TRUE(ModuleLines[2].starts_with("===Parsed ")) << ModuleLines[2];
}

// RunAnalyzer builds a new analyzer on every call, so only state that outlives the analyzer object
// could make the second line count grow.
TEST_F(AnalyzerRun, SecondRunCountsOnlyItsOwnLines) {
  TRecordingSink First, Second;
  RunAnalyzer(First, Args, 0, QuietOptions());
  RunAnalyzer(Second, Args, 0, QuietOptions());
  auto StatisticsOf = [](const TRecordingSink& Sink) {
    for (const std::string& Line : Sink.Lines)
      if (Line.starts_with("===")) return Line.substr(0, Line.find(" in "));
    return std::string();
  };
  // Two runs without a statistics line would both give an empty string and compare equal, so the
  // first must be shown to have one.
  EXPECT_FALSE(StatisticsOf(First).empty());
  EXPECT_EQ(StatisticsOf(First), StatisticsOf(Second));
  EXPECT_EQ(Second.Lines.back(), "#0;0");
}

// Here one analyzer object serves both runs, so counters or seen-lists left over from the first
// would show in the second.
TEST_F(AnalyzerRun, AnAnalyzerRunTwiceSendsAndCountsTheSameFindingsEachTime) {
  TRecordingSink Sink;
  TDelphiProjectAnalyzer Analyzer(Sink);
  const auto findingsOfOneRun = [&] {
    Sink.Clear();
    // Run is called directly because RunAnalyzer would make a fresh analyzer each time. The big
    // stack still has to be supplied here.
    plat::RunWithBigStack([&] { Analyzer.Run(testing::AllOnOptions(), Args); });
    std::vector<std::string> Findings;
    for (const std::string& Line : Sink.Lines)
      if (Line.starts_with("@") || Line.starts_with("#")) Findings.push_back(Line);
    return Findings;
  };
  const std::vector<std::string> First = findingsOfOneRun();
  // One entry could be the end line alone; two or more make the comparison of the runs meaningful.
  ASSERT_GE(First.size(), 2u) << ::testing::PrintToString(Sink.Lines);
  EXPECT_NE(First.back(), "#0;0");
  EXPECT_EQ(findingsOfOneRun(), First);
}

TEST_F(AnalyzerRun, ErrorEndsTheRunWithItsMessageNamingFilesAsTheyAreHere) {
  struct TCase {
    const char* Name;
    std::string MainFile;
    std::string Expected;  // the start of the error line
  };
  // The two includes name each other, so the parser can never finish them: L.dpr opens Loop.inc,
  // that opens Loop2.inc, and that asks for Loop.inc again.
  Dir.Write("Loop.inc", "{$I Loop2.inc}\n");
  Dir.Write("Loop2.inc", "{$I Loop.inc}\n");
  const std::string Looping = Dir.Write("L.dpr", "program L;\n{$I Loop.inc}\nbegin\nend.\n");
  const TCase Cases[] = {
      {"missing main file", (Dir.Dir / "Missing.dpr").string(), "Cannot find "},
      {"circular include", Looping, "Circular reference between "},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TRecordingSink Sink;
    Args.MainFile = Case.MainFile;
    // An error is not a cancel: it reaches the sink as a line, and RunAnalyzer returns false just
    // as for a normal run.
    ASSERT_FALSE(RunAnalyzer(Sink, Args));
    ASSERT_GE(Sink.Lines.size(), 2u);
    // A stopped run ends with a bare "#", without the totals that a normal run's "#0;0" carries.
    // The error text is the line just before it.
    EXPECT_EQ(Sink.Lines.back(), "#");
    const std::string& Error = Sink.Lines[Sink.Lines.size() - 2];
    EXPECT_TRUE(Error.starts_with(Case.Expected)) << Error;
    // The message must hold the project's real folder with forward slashes, and the next check
    // rules out a backslash anywhere in it.
    EXPECT_NE(Error.find(Dir.Dir.string() + "/"), std::string::npos) << Error;
    EXPECT_EQ(Error.find('\\'), std::string::npos) << Error;
    EXPECT_FALSE(Sink.Has("Analysis completed"));
  }
}

// The whole run is made once to learn its N messages, then repeated N times with the cancel one
// message later each time. This relies on equal runs sending equal lines apart from the time.
TEST_F(AnalyzerRun, CancelAtAnyMessageEndsTheRunThere) {
  TRecordingSink Whole;
  ASSERT_FALSE(RunAnalyzer(Whole, Args));
  const size_t N = Whole.Lines.size();
  for (size_t K = 1; K <= N; ++K) {
    SCOPED_TRACE("cancel at message " + std::to_string(K) + " of " + std::to_string(N));
    TRecordingSink Sink;
    bool Cancelled = RunAnalyzer(Sink, Args, K);
    // The last message sets the flag after the run has nothing more to send.
    EXPECT_EQ(Cancelled, K < N);
    // The cancel is set while message K is being posted, so that message is kept and the next send
    // throws before it reaches the sink.
    EXPECT_EQ(Sink.Lines.size(), K);
    // The cancelled run must be the first K lines of the whole run. Timeless is needed on both
    // sides because the parse time differs from run to run.
    EXPECT_EQ(Timeless(Sink.Lines),
              Timeless(std::vector<std::string>(Whole.Lines.begin(), Whole.Lines.begin() + static_cast<long>(K))));
  }
}

}  // namespace
}  // namespace kiv
