// The finding reports and the checkers over a parsed project, with checks
// registered by the test: the "@" line's fields, the element and location
// report patterns, the checkers' order, gates, module filter, suppression
// and cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "analysis/AnalyzerSupport.h"
#include "analysis/checks/CheckRegistry.h"
#include "analysis/checks/Expressions.h"
#include "flow/ExpressionStore.h"
#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "platform/Paths.h"

namespace kiv {
namespace {

using testing::AllOnOptions;
using testing::TParsedProject;
using testing::TProjectDir;
using testing::TRecordingSink;

// Line numbers are those of the texts below.
constexpr const char* kProgram =
    "program P;\n"                       // 1
    "uses A in 'SUB\\a.pas';\n"          // 2: the file is Sub/A.pas
    "var\n"                              // 3
    "  Count: Integer;\n"                // 4
    "begin\n"                            // 5
    "  Count := 1; Count := 2;\n"        // 6
    "  Foo(Count);\n"                    // 7
    "end.\n";                            // 8
constexpr const char* kUnit =
    "unit A;\n"                                      // 1
    "interface\n"                                    // 2
    "procedure Foo(Value: Integer);\n"               // 3
    "implementation\n"                               // 4
    "var Hidden: Integer; // VRTOFF WARN;STWA4\n"    // 5
    "procedure Foo(Value: Integer);\n"               // 6
    "begin\n"                                        // 7
    "  Hidden := Value;\n"                           // 8
    "end;\n"                                         // 9
    "end.\n";                                        // 10

// The (code, file leaf, line) of each finding; the leaf as the file system
// has it, whatever letter case the project wrote.
std::vector<std::string> Fields(const std::string& Line) {
  std::vector<std::string> Result;
  size_t Start = 0;
  for (;;) {
    size_t Semi = Line.find(';', Start);
    Result.push_back(Line.substr(Start, Semi - Start));
    if (Semi == std::string::npos) break;
    Start = Semi + 1;
  }
  return Result;
}

std::vector<std::string> Summary(const TRecordingSink& Sink) {
  std::vector<std::string> Result;
  for (const TFinding& F : Sink.Values)
    Result.push_back(F.Code + " " + std::filesystem::path(F.File).filename().string() + ":" + std::to_string(F.Line));
  return Result;
}

bool IsNamed(const TAbsElement& E, std::string_view Name) { return SameText(E.GetName(), Name); }

// The calls the test checks saw, in order.
std::vector<std::string> GCalls;
// The analyzer of the test's run, for checks that look at the run itself.
TDelphiProjectAnalyzer* GAnalyzer = nullptr;

TCheck ElementCheck(std::string_view Code, TElemClass Class) {
  TCheck C;
  C.Id = TCheckIdent::Of(Code, 1000);
  C.Title = "Title of the check; with a subprogram";
  C.Checker = TChecker::Elements;
  static TElemClass GatedClass;
  GatedClass = Class;
  C.Gate = [](const TAbsElement& E, const TCheckContext&) { return E.ElemClass() == GatedClass; };
  C.Predicate = [](const TAbsElement& E, TCheckContext&) {
    GCalls.push_back(E.GetName());
    return true;
  };
  return C;
}

class AnalyzerCheckers : public ::testing::Test {
 protected:
  void SetUp() override {
    GCalls.clear();
    MainFile = Dir.Write("P.dpr", kProgram);
    UnitFile = Dir.Write("Sub/A.pas", kUnit);
    Project = std::make_unique<TParsedProject>(MainFile);
  }
  void Check(const TCheckRegistry& Registry, const TEngineOptions& Options, std::string ModuleFilter = "") {
    Analyzer = std::make_unique<TDelphiProjectAnalyzer>(Sink, &Registry);
    // The test checks note their calls in one list.
    Analyzer->SetCheckWorkers(1);
    Analyzer->SetUpForTest(Options, &Project->Globals(), ModuleFilter, ModuleFilter.empty());
    GAnalyzer = Analyzer.get();
    Analyzer->RunChecks();
  }
  TProjectDir Dir{"my;proj"};
  std::string MainFile, UnitFile;
  std::unique_ptr<TParsedProject> Project;
  TRecordingSink Sink;
  std::unique_ptr<TDelphiProjectAnalyzer> Analyzer;
};

TEST_F(AnalyzerCheckers, ElementFindingCarriesSevenCleanFieldsAndHonoursSuppression) {
  TCheckRegistry Registry;
  Registry.Add(ElementCheck("WARN5", TElemClass::PascalVariable));
  TEngineOptions Options = AllOnOptions();
  SetEngineOptionText(Options.SubprogramDisplay, "routine");
  Options.SuppressedLines = 1;
  Check(Registry, Options);
  // Hidden's line suppresses WARN: its predicate never runs.
  EXPECT_EQ(GCalls, std::vector<std::string>{"Count"});
  ASSERT_EQ(Sink.Findings().size(), 1u);
  std::vector<std::string> F = Fields(Sink.Findings()[0]);
  ASSERT_EQ(F.size(), 7u);
  EXPECT_EQ(F[0], "@1");
  EXPECT_NE(F[1].find("Count"), std::string::npos);
  // The file as this file system names it; the folder's ";" cannot split
  // the line: it is escaped, and the reader's unescape names the file.
  const std::string File = std::filesystem::path(MainFile).parent_path().parent_path().string() + "/my;proj/P.dpr";
  EXPECT_EQ(F[2], plat::EscapeMessagePath(File));
  EXPECT_EQ(plat::UnescapeMessagePath(F[2]), File);
  EXPECT_EQ(F[3], "WARN5");
  EXPECT_EQ(F[4], "Title of the check with a routine");
  EXPECT_EQ(F[5], "4");
  EXPECT_EQ(F[6], "1000");
  EXPECT_EQ(Analyzer->IssueCount(isWARN, 5), 1);
  EXPECT_EQ(Analyzer->ReportedCount(), 1);
}

TEST_F(AnalyzerCheckers, RoutinesAndTheirParametersMayBeReportedAtTheImplementation) {
  TCheckRegistry Registry;
  TCheck Routine = ElementCheck("STWA3", TElemClass::PascalProcedure);
  Routine.Gate = [](const TAbsElement& E, const TCheckContext&) { return E.IsSubprog() && IsNamed(E, "Foo"); };
  Registry.Add(Routine);
  TCheck Param = ElementCheck("WARN11", TElemClass::PascalParameter);
  Param.Gate = [](const TAbsElement& E, const TCheckContext&) {
    return E.ElemClass() == TElemClass::PascalParameter && IsNamed(E, "Value");
  };
  Registry.Add(Param);
  for (bool Impl : {false, true}) {
    SCOPED_TRACE(Impl ? "implementation lines" : "declaration lines");
    Sink.Clear();
    TEngineOptions Options = AllOnOptions();
    Options.ShowImplLineNumber = Impl ? 1 : 0;
    Check(Registry, Options);
    const std::string Line = Impl ? "6" : "3";
    EXPECT_EQ(Summary(Sink), (std::vector<std::string>{"STWA3 A.pas:" + Line, "WARN11 A.pas:" + Line}));
  }
}

TEST_F(AnalyzerCheckers, ChecksRunInTheFixedOrderBehindTheirCategorySwitches) {
  TCheckRegistry Registry;
  auto Named = [](std::string_view Code) {
    TCheck C = ElementCheck(Code, TElemClass::PascalVariable);
    C.Gate = [](const TAbsElement& E, const TCheckContext&) {
      return E.ElemClass() == TElemClass::PascalVariable && IsNamed(E, "Count");
    };
    C.Predicate = [](const TAbsElement&, TCheckContext&) {
      GCalls.push_back(std::string(GAnalyzer->Options().AlertsEnabled ? "on" : "off"));
      return true;
    };
    return C;
  };
  Registry.Add(Named("CONV1"));
  Registry.Add(Named("OPTI1"));
  Registry.Add(Named("REDU1"));
  Registry.Add(Named("MEMO1"));
  Registry.Add(Named("STWA1"));
  Check(Registry, AllOnOptions());
  EXPECT_EQ(Summary(Sink), (std::vector<std::string>{"STWA1 P.dpr:4", "MEMO1 P.dpr:4", "REDU1 P.dpr:4",
                                                     "OPTI1 P.dpr:4", "CONV1 P.dpr:4"}));

  Sink.Clear();
  GCalls.clear();
  TEngineOptions Options = AllOnOptions();
  Options.AlertsEnabled = Options.ReductionsEnabled = Options.OptimizationsEnabled = 0;
  Options.ConventionReportSections = 0;  // CONV1's own bit
  Check(Registry, Options);
  EXPECT_TRUE(Sink.Findings().empty());
  EXPECT_TRUE(GCalls.empty()) << "no predicate runs behind a closed gate";
}

TEST_F(AnalyzerCheckers, ModuleFilterNamesTheFileInAnyFormAndLimitsElementsAndPlaces) {
  TCheckRegistry Registry;
  Registry.Add(ElementCheck("WARN5", TElemClass::PascalVariable));
  // CONV32, a check over the places parsing collected.
  for (const TCheck* Places : EngineChecks().Of(TChecker::StatementsPerLine)) Registry.Add(*Places);
  TEngineOptions Options = AllOnOptions();

  Check(Registry, Options);
  // The unit's elements come first: it is parsed at the program's uses clause.
  EXPECT_EQ(Summary(Sink), (std::vector<std::string>{"WARN5 A.pas:5", "WARN5 P.dpr:4", "CONV32 P.dpr:6"}));

  // The unit through another spelling of its path: only its elements are
  // checked, and the program's places are not reported.
  Sink.Clear();
  std::string Filter = (Dir.Dir / "x" / ".." / "SUB" / "." / "a.PAS").string();
  Check(Registry, Options, Filter);
  EXPECT_EQ(Summary(Sink), (std::vector<std::string>{"WARN5 A.pas:5"}));
}

// A library's main block runs when the library is loaded: an empty one is
// no empty block, an empty routine of the library is.
TEST_F(AnalyzerCheckers, EmptyBlocksLeaveOutALibrarysMainBlock) {
  Project = std::make_unique<TParsedProject>(
      Dir.Write("L.dpr", "library L;\nprocedure P;\nbegin\nend;\nbegin\nend.\n"));
  TCheckRegistry Registry;
  for (const TCheck* C : EngineChecks().Of(TChecker::CodeStructures))
    if (C->Id.Code == std::string_view("WARN27")) Registry.Add(*C);
  Check(Registry, AllOnOptions());
  EXPECT_EQ(Summary(Sink), (std::vector<std::string>{"WARN27 L.dpr:4"}));
}

TEST_F(AnalyzerCheckers, LocationChecksComposeDetailsAndDropSuppressedPlacesOnly) {
  TCheckRegistry Registry;
  TCheck Index;
  Index.Id = TCheckIdent::Of("STWA4", 2680);
  Index.Title = "Index error";
  Index.Checker = TChecker::Elements;
  Index.Gate = [](const TAbsElement& E, const TCheckContext&) {
    return E.ElemClass() == TElemClass::PascalVariable && IsNamed(E, "Count");
  };
  Index.Locations = [](const TAbsElement& E, TCheckContext& Context) {
    TAbsElement* Hidden = Context.Globals.List(slVariables).FindByName("Hidden");
    Context.Findings.Add(E.GetDeclBegin(), const_cast<TAbsElement*>(&E), "a;b");
    Context.Findings.Add(Hidden->GetDeclBegin(), Hidden, "on a suppressed line");
    Context.Findings.Add(E.GetDeclBegin(), const_cast<TAbsElement*>(&E), "the same pair again");
    return true;
  };
  Index.Detail = {"Index error", TDetailName::Checked, true};
  Registry.Add(Index);
  TCheck Pointer = Index;
  Pointer.Id = TCheckIdent::Of("STWA5", 2681);
  Pointer.Locations = [](const TAbsElement&, TCheckContext& Context) {
    TAbsElement* Hidden = Context.Globals.List(slVariables).FindByName("Hidden");
    Context.Findings.Add(Hidden->GetDeclBegin(), Hidden);
    Context.Findings.Add(NoLoc, Hidden);
    return true;
  };
  Pointer.Detail = {"Possible bad pointer usage", TDetailName::Found, true};
  Registry.Add(Pointer);
  TEngineOptions Options = AllOnOptions();
  Options.SuppressedLines = 1;
  Check(Registry, Options);
  const std::vector<TFinding>& Found = Sink.Values;
  ASSERT_EQ(Found.size(), 2u) << ::testing::PrintToString(Sink.Lines);
  EXPECT_EQ(Found[0].Element, "");
  EXPECT_EQ(Found[0].Code, "STWA4");
  EXPECT_EQ(Found[0].Text, "Index error (Count) ab");
  EXPECT_EQ(Found[0].Line, 4);
  EXPECT_EQ(Found[1].Code, "STWA5");
  EXPECT_EQ(Found[1].Text, "Possible bad pointer usage (Hidden) ");
}

// A check that answers details has one finding about the element per
// detail, the title before each; an empty answer is no finding.
TEST_F(AnalyzerCheckers, DetailsAreElementFindingsWithTheTitleEach) {
  TCheckRegistry Registry;
  TCheck Overlaps;
  Overlaps.Id = TCheckIdent::Of("WARN5", 1000);
  Overlaps.Title = "Overlaps";
  Overlaps.Checker = TChecker::Elements;
  Overlaps.Gate = [](const TAbsElement& E, const TCheckContext&) {
    return E.ElemClass() == TElemClass::PascalVariable;
  };
  Overlaps.Details = [](const TAbsElement& E, TCheckContext&) {
    return IsNamed(E, "Count") ? std::vector<std::string>{"A", "B"} : std::vector<std::string>{};
  };
  Registry.Add(Overlaps);
  Check(Registry, AllOnOptions());
  std::vector<std::string> Texts;
  for (const TFinding& F : Sink.Values) {
    EXPECT_NE(F.Element.find("Count"), std::string::npos) << F.Element;
    Texts.push_back(F.Text);
  }
  EXPECT_EQ(Texts, (std::vector<std::string>{"Overlaps A", "Overlaps B"}));
}

TEST_F(AnalyzerCheckers, DuplicateLinesAreReportedAtTheRepeatingLine) {
  TCheckRegistry Registry;
  TCheck Duplicates;
  Duplicates.Id = TCheckIdent::Of("WARN47", 1970);
  Duplicates.Title = "Duplicate lines";
  Duplicates.Checker = TChecker::CodeStructures;
  Duplicates.OverDuplicateLines = true;
  Registry.Add(Duplicates);
  Project->Globals().Collected.DuplicateLines = {TDuplicateLine{0, 5}, TDuplicateLine{0, 6}};
  Check(Registry, AllOnOptions());
  EXPECT_EQ(Summary(Sink), (std::vector<std::string>{"WARN47 P.dpr:6", "WARN47 P.dpr:7"}));

  Sink.Clear();
  TEngineOptions Options = AllOnOptions();
  Options.AlertsEnabled = 0;
  Check(Registry, Options);
  EXPECT_TRUE(Sink.Findings().empty());
}

TEST_F(AnalyzerCheckers, ExpressionCommentsBecomeFindingsWithTheirTextQuoted) {
  TAnalysisGlobals& G = Project->Globals();
  TExprManager& Store = RunExprManager(G) != nullptr ? *RunExprManager(G) : InstallExprManager(G);
  TExprCommentLists Lists = Store.GetComments();
  const TLoc At = G.List(slVariables).FindByName("Count")->GetDeclBegin();
  AddComment(Lists, TExprComment{At, "Count := (1 + 2) * 3;", "", kRedu19.CommentKind});
  AddComment(Lists, TExprComment{At, "\"A + B\"", "", kRedu20.CommentKind});
  AddComment(Lists, TExprComment{At, "Count = 1.5", "", kWarn59.CommentKind});
  TCheckRegistry Registry;
  for (std::string_view Code : {"WARN59", "REDU20", "REDU19"}) Registry.Add(TableCheck(Code));
  auto Texts = [this] {
    std::vector<std::string> Result;
    for (const TFinding& F : Sink.Values) Result.push_back(F.Code + " " + F.Text);
    return Result;
  };
  Check(Registry, AllOnOptions());
  EXPECT_EQ(Texts(), (std::vector<std::string>{"REDU19 Redundant parentheses \"Count := (1 + 2) * 3\"",
                                               "REDU20 Common subexpression, consider elimination \"A + B\"",
                                               "WARN59 Explicit float comparison \"Count = 1.5\""}));
  Sink.Clear();
  TEngineOptions Options = AllOnOptions();
  Options.ReductionsEnabled = 0;
  Check(Registry, Options);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"WARN59 Explicit float comparison \"Count = 1.5\""}));
}

TEST_F(AnalyzerCheckers, CancelInsideAListStopsBeforeTheNextElement) {
  TCheckRegistry Registry;
  TCheck Cancelling = ElementCheck("WARN5", TElemClass::PascalVariable);
  Cancelling.Gate = nullptr;
  Cancelling.Predicate = [](const TAbsElement& E, TCheckContext&) {
    GCalls.push_back(E.GetName());
    GAnalyzer->SetCancelled();
    return false;
  };
  Registry.Add(Cancelling);
  Check(Registry, AllOnOptions());
  EXPECT_EQ(GCalls.size(), 1u);
}

// --- the element checker on many threads ---

// A program of Count variables, each used once.
std::string ManyVariables(int Count) {
  std::string S = "program Many;\nvar\n";
  for (int I = 0; I < Count; ++I) S += "  V" + std::to_string(I) + ": Integer;\n";
  S += "begin\n";
  for (int I = 0; I < Count; ++I) S += "  V" + std::to_string(I) + " := 1;\n";
  return S + "end.\n";
}

// The index of a V<n> variable; -1 for any other element.
int VariableIndex(const TAbsElement& E) {
  const std::string Name = E.GetName();
  if (Name.size() < 2 || Name[0] != 'V') return -1;
  return std::stoi(Name.substr(1));
}

std::atomic<int> GChecked{0};

class ElementCheckerThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    GChecked = 0;
    Project = std::make_unique<TParsedProject>(Dir.Write("Many.dpr", ManyVariables(kVariables)));
  }
  // The lines sent by a run of Registry's checks on Workers threads; Raised
  // the message of the exception that ended the run.
  std::vector<std::string> Run(const TCheckRegistry& Registry, int Workers, std::string* Raised = nullptr) {
    TRecordingSink Sink;
    TDelphiProjectAnalyzer Analyzer(Sink, &Registry);
    Analyzer.SetCheckWorkers(Workers);
    Analyzer.SetUpForTest(AllOnOptions(), &Project->Globals(), "", true);
    GAnalyzer = &Analyzer;
    try {
      Analyzer.RunChecks();
    } catch (const std::exception& E) {
      if (Raised != nullptr) *Raised = E.what();
    }
    GAnalyzer = nullptr;
    return Sink.Findings();
  }
  static constexpr int kVariables = 3000;
  TProjectDir Dir;
  std::unique_ptr<TParsedProject> Project;
};

TCheck VariableCheck(bool (*Predicate)(const TAbsElement&, TCheckContext&)) {
  TCheck C = ElementCheck("WARN5", TElemClass::PascalVariable);
  C.Gate = [](const TAbsElement& E, const TCheckContext&) { return VariableIndex(E) >= 0; };
  C.Predicate = Predicate;
  return C;
}

// Findings come in the list's order whatever the threads, each once; a
// check that raises at one element ends the run after the findings of the
// elements before it, as on one thread.
TEST_F(ElementCheckerThreads, ManyThreadsSendWhatOneSendsAndStopWhereACheckRaises) {
  TCheckRegistry Registry;
  Registry.Add(VariableCheck([](const TAbsElement& E, TCheckContext&) { return VariableIndex(E) % 3 != 0; }));
  const std::vector<std::string> One = Run(Registry, 1);
  EXPECT_EQ(One.size(), 2000u);
  EXPECT_EQ(Run(Registry, 8), One);
  EXPECT_EQ(Run(Registry, 3), One);

  TCheckRegistry Raising;
  Raising.Add(VariableCheck([](const TAbsElement& E, TCheckContext&) {
    if (VariableIndex(E) == 2500) throw std::runtime_error("check failed");
    return VariableIndex(E) % 3 != 0;
  }));
  std::string OneRaised, ManyRaised;
  const std::vector<std::string> Before = Run(Raising, 1, &OneRaised);
  EXPECT_EQ(OneRaised, "Check WARN5 failed: check failed");
  EXPECT_LT(Before.size(), One.size());
  EXPECT_EQ(Run(Raising, 8, &ManyRaised), Before);
  EXPECT_EQ(ManyRaised, "Check WARN5 failed: check failed");
}

// A walk over the code structures that raises ends the run as the failure
// of its check, on one thread and on the element checker's workers; a form
// or element check's failure is named the same way.
TEST_F(ElementCheckerThreads, AWalkThatRaisesEndsTheRunNamed) {
  TCheckRegistry Registry;
  TCheck Walk = TableCheck("WARN27");
  Walk.Walk = [](TCheckContext&, const TCheck&) { throw std::out_of_range("walked off"); };
  Registry.Add(Walk);
  Registry.Add(VariableCheck([](const TAbsElement&, TCheckContext&) { return true; }));
  for (const int Workers : {1, 8}) {
    std::string Raised;
    const std::vector<std::string> Sent = Run(Registry, Workers, &Raised);
    EXPECT_EQ(Raised, "Check WARN27 failed: walked off") << Workers;
    // The element findings before the walk's place were sent.
    EXPECT_EQ(Sent.size(), static_cast<size_t>(kVariables)) << Workers;
  }
}

// A cancel stops every thread before its next element.
TEST_F(ElementCheckerThreads, ACancelStopsEveryThread) {
  TCheckRegistry Registry;
  Registry.Add(VariableCheck([](const TAbsElement&, TCheckContext&) {
    ++GChecked;
    GAnalyzer->SetCancelled();
    return false;
  }));
  Run(Registry, 8);
  EXPECT_GE(GChecked.load(), 1);
  EXPECT_LE(GChecked.load(), 8);
}

}  // namespace
}  // namespace kiv
