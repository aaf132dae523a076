// The fixture projects of the class layout checks, the checks over the
// parser's collected lists, duplicated statements and several statements on
// one line: every finding of the expected list and nothing else, in the
// order the checkers send them, with the option fields these checks read
// filled as a caller fills them.
#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis/CheckedProject.h"
#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/CheckFamilies.h"
#include "analysis/checks/CheckRegistry.h"
#include "flow/CodeStructures.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"

namespace {

void NoAdjustment(kiv::TEngineOptions&) {}

// Lines carrying "//ignore:" followed by codes suppress those codes.
void SuppressWithMarker(kiv::TEngineOptions& Options) {
  Options.SuppressedLines = 1;
  kiv::SetEngineOptionText(Options.SuppressedLineMarker, "ignore");
}

// A routine's finding names the line of its implementation; "subprogram"
// in a text reads "routine".
void ImplementationLinesAndRoutineWord(kiv::TEngineOptions& Options) {
  Options.ShowImplLineNumber = 1;
  kiv::SetEngineOptionText(Options.SubprogramDisplay, "routine");
}

struct TFixtureCase {
  const char* Name;
  const char* Folder;
  const char* Project;
  std::vector<std::string> Codes;
  void (*Adjust)(kiv::TEngineOptions&);
  // The order of the list is not yet the checker's (duplicated statements
  // are sorted by the post-parse passes).
  bool AnyOrder = false;
};

class LayoutFixtures : public testing::TestWithParam<TFixtureCase> {};

TEST_P(LayoutFixtures, FindingsAsExpected) {
  const TFixtureCase& Case = GetParam();
  kivtest::TFixtureFindings R = kivtest::CheckFixture(Case.Folder, Case.Project, Case.Codes, Case.Adjust);
  EXPECT_EQ(R.Error, "");
  if (Case.AnyOrder) {
    std::sort(R.Found.begin(), R.Found.end());
    std::sort(R.Expected.begin(), R.Expected.end());
  }
  EXPECT_THAT(R.Found, testing::ElementsAreArray(R.Expected));
  EXPECT_FALSE(R.Expected.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Families, LayoutFixtures,
    testing::Values(
        TFixtureCase{"ClassLayout", "class-layout", "ClassLayout.dpr",
                     {"CONV5", "CONV14", "CONV17", "CONV22", "CONV30", "CONV31"}, ImplementationLinesAndRoutineWord},
        TFixtureCase{"StatementsPerLine", "statements-per-line", "StatementsPerLine.dpr", {"CONV32"},
                     SuppressWithMarker},
        TFixtureCase{"DuplicateLines", "duplicate-lines", "DuplicateLines.dpr", {"WARN47"}, NoAdjustment, true},
        TFixtureCase{"Units", "units", "Units.dpr",
                     {"STWA2", "STWA11", "WARN24", "WARN26", "WARN36", "WARN37", "WARN38", "REDU15", "CONV13",
                      "CONV29"},
                     ImplementationLinesAndRoutineWord}),
    [](const testing::TestParamInfo<TFixtureCase>& Info) { return std::string(Info.param.Name); });

// The category switches gate the lists: filled lists, no findings.
TEST(LayoutFixtureGates, CategorySwitchOffReportsNothing) {
  const auto ConventionsOff = [](kiv::TEngineOptions& Options) { Options.ConventionsEnabled = 0; };
  const auto AlertsOff = [](kiv::TEngineOptions& Options) { Options.AlertsEnabled = 0; };
  EXPECT_EQ(kivtest::CheckFixture("statements-per-line", "StatementsPerLine.dpr", {"CONV32"}, ConventionsOff).Found,
            std::vector<std::string>{});
  EXPECT_EQ(kivtest::CheckFixture("duplicate-lines", "DuplicateLines.dpr", {"WARN47"}, AlertsOff).Found,
            std::vector<std::string>{});
  const std::vector<std::string> Units =
      kivtest::CheckFixture("units", "Units.dpr", {"CONV13", "CONV29", "REDU15"}, ConventionsOff).Found;
  EXPECT_FALSE(Units.empty());
  for (const std::string& Finding : Units) EXPECT_EQ(Finding.substr(0, 7), "REDU15;");
}

// Lists that the parser does not fill yet, and the flag of a class whose
// sections come in a bad order, are filled by a test check that runs
// before them: the checks report each entry with its own text.
bool FillCollectedLists(const kiv::TAbsElement&, kiv::TCheckContext& Context) {
  kiv::TCodeStructures* S = Context.Globals.CodeStructures.get();
  const kiv::TIdList* Types = Context.Globals.SymbolLists.Get(kiv::slTypes);
  if (S == nullptr || Types == nullptr || !S->ConstructorsOnVariables.empty()) return false;
  for (kiv::TAbsElement* Type : Types->Items) {
    if (Type == nullptr) continue;
    auto* Shape = static_cast<kiv::TAbsBaseElement*>(Type);
    // A form class keeps its sections as the designer wrote them.
    if (Type->GetName() == "TForm") Shape->SetFlag(kiv::efBadClassScopeOrder, true);
    if (Type->GetName() != "TShape") continue;
    Shape->SetFlag(kiv::efBadClassScopeOrder, true);
    const kiv::TLoc Loc = Shape->GetDeclBegin();
    S->AmbiguousUnitRefLocs->Add(Loc);
    S->AmbiguousUnitRefElements.Add(Shape);
    S->AmbiguousUnitRefTexts->Add("Shapes, Kinds");
    S->ConstructorsOnVariables.push_back({Loc, kiv::ktClass, false});
    S->AbstractInstanceLocs->Add(Loc);
    S->AbstractInstanceClasses.Add(Shape);
    S->ForwardDirectives.push_back({Loc, true});
  }
  return false;
}

TEST(LayoutCollectedLists, EveryEntryIsReportedWithItsText) {
  kiv::TCheckRegistry Registry;
  // It visits every kind, so that it runs on the first element of all,
  // before any type is checked.
  kiv::TCheck Fill = kiv::ElementCheck("STWA1", nullptr, FillCollectedLists);
  Fill.Visits = kiv::vkAnyElement;
  Registry.Add(Fill);
  kiv::AddUnitChecks(Registry);
  kiv::AddClassLayoutChecks(Registry);
  std::unique_ptr<kiv::TEngineOptions> Options;
  kivtest::OptionsWithChecks(Options, {"STWA1", "STWA2", "WARN24", "WARN26", "WARN36", "CONV17"});
  kivtest::TLineSink Sink;
  kiv::TDelphiProjectAnalyzer Analyzer(Sink, &Registry);
  // The fill check writes the run's lists, and must come before every other
  // check: only the run's thread alone keeps that order.
  Analyzer.SetCheckWorkers(1);
  kiv::TAnalyzerRunArgs Args;
  Args.MainFile = std::string(KIV_FIXTURES) + "/checks/class-layout/ClassLayout.dpr";
  Analyzer.Run(*Options, Args);
  std::vector<std::string> Found;
  for (const kiv::TFinding& Finding : Sink.Findings) Found.push_back(kivtest::FixtureLine(Finding));
  EXPECT_THAT(Found, testing::ElementsAre(
                         "CONV17;Shapes.pas;6;TShape = Class;Bad class visibility order",
                         "CONV17;Order.pas;6;TBackwards = Class;Bad class visibility order",
                         "CONV17;Order.pas;13;TPublishedFirst = Class;Bad class visibility order",
                         "CONV17;Nested.pas;18;TMixed = Class;Bad class visibility order",
                         "STWA2;Shapes.pas;6;;Ambiguous unit references for TShape Units: Shapes, Kinds",
                         "WARN24;Shapes.pas;6;;Possible bad object creation",
                         "WARN26;Shapes.pas;6;;TShape instance created of class with abstract methods",
                         "WARN36;Shapes.pas;6;;Forward directive in interface"));

  // A run over one module lacks the other modules' uses of a unit name:
  // the ambiguous references are left out, the module's other lists stay.
  kivtest::TLineSink ModuleSink;
  kiv::TDelphiProjectAnalyzer ModuleAnalyzer(ModuleSink, &Registry);
  ModuleAnalyzer.SetCheckWorkers(1);
  Args.ModuleFilter = std::string(KIV_FIXTURES) + "/checks/class-layout/Shapes.pas";
  ModuleAnalyzer.Run(*Options, Args);
  Found.clear();
  for (const kiv::TFinding& Finding : ModuleSink.Findings) Found.push_back(kivtest::FixtureLine(Finding));
  EXPECT_THAT(Found, testing::Contains("WARN24;Shapes.pas;6;;Possible bad object creation"));
  EXPECT_THAT(Found, testing::Not(testing::Contains(testing::StartsWith("STWA2;"))));
}

}  // namespace
