// The conditions the element checks share, over parsed units: what a module
// run may judge, the reportable locations and the usage analysis answers.
#include "analysis/checks/PCheckConditions.h"

#include <gtest/gtest.h>

#include "analysis/CheckRun.h"
#include "flow/PUsageInSub.h"

using namespace kiv;
using kivtest::TCheckRun;

namespace {

// Parses one small unit and asks the shared conditions about its variables, found by name.
// NoChecks registers nothing, so a run only supplies the parsed model and the analyzer. Each test
// then builds a TCheckContext from that run by hand, with finding lists of its own, and calls the
// conditions directly.
void NoChecks(TCheckRegistry&) {}

// Each variable plays one part: Shared is visible to other units, Hidden belongs to the
// implementation, Known is a local that is only assigned and read, and Passed is a local handed to
// a method whose declaration the unit does not have.
const char* const kUnit = R"(unit Cond;

interface

var
  Shared: Integer;

procedure Run;

implementation

uses Other;

type
  // Its methods are unknown: so is how they take their arguments.
  TUnknown = class(TOtherClass)
  end;

var
  Hidden: Integer;

procedure Run;
var
  Known, Passed: Integer;
  U: TUnknown;
begin
  Known := 1;
  Passed := Known;
  U.Missing(Passed);
  Known := 2;
  Shared := Known + Hidden;
end;

end.
)";

struct TConditionCase {
  const char* Name;
  bool Known, Usage, Interface, Whole;
};

TEST(CheckConditions, ModuleRunLeavesOutInterfaceAndUnknownArguments) {
  for (bool WholeProject : {false, true}) {
    TCheckRun R({{"Cond.pas", kUnit}}, "Cond.pas", NoChecks, {.WholeProject = WholeProject});
    ASSERT_TRUE(R.Result.Ok()) << R.Result.Modules[0].Error;
    TFindingLists Findings;
    TCheckContext Context{R.Analyzer(), R.Globals(), Findings};
    // Answers expected from a run over the module alone. A whole-project run turns the first three
    // conditions true for every variable.
    const TConditionCase Module[] = {
        {"Shared", true, false, false, false},
        {"Hidden", true, true, true, false},
        {"Known", true, true, true, false},
        {"Passed", false, false, true, false},
    };
    for (const TConditionCase& C : Module) {
      const TAbsBaseElement* E = R.Find(slVariables, C.Name);
      ASSERT_NE(E, nullptr) << C.Name;
      SCOPED_TRACE(std::string(C.Name) + (WholeProject ? " whole" : " module"));
      EXPECT_EQ(HasKnownArguments(*E, Context), WholeProject || C.Known);
      EXPECT_EQ(MeetsUsageCondition(*E, Context), WholeProject || C.Usage);
      EXPECT_EQ(MeetsInterfaceCondition(*E, Context), WholeProject || C.Interface);
      // This one goes the other way: it fails in every module run, and in a whole-project run it
      // still follows the Known column. Passed therefore fails it in both runs, though
      // HasKnownArguments accepts Passed in the whole-project run.
      EXPECT_EQ(MeetsWholeProjectCondition(*E, Context), WholeProject && C.Known);
    }
  }
}

TEST(CheckConditions, ReportableLocations) {
  TCheckRun R({{"Cond.pas", kUnit}}, "Cond.pas", NoChecks);
  TFindingLists Findings;
  TCheckContext Context{R.Analyzer(), R.Globals(), Findings};
  const TAbsBaseElement* Known = R.Find(slVariables, "Known");
  ASSERT_NE(Known, nullptr);
  // Needed before the first reference is read by index below.
  ASSERT_GT(Known->RefCount(), 0);
  EXPECT_TRUE(IsReportableLoc(Context, (*Known->Refs)[0].Loc));
  EXPECT_FALSE(IsReportableLoc(Context, NoLoc));
  EXPECT_FALSE(IsReportableLoc(Context, TLoc{1, 10}));  // System
}

TEST(CheckConditions, UsageAlongCodePaths) {
  TCheckRun R({{"Cond.pas", kUnit}}, "Cond.pas", NoChecks);
  TFindingLists Findings;
  TCheckContext Context{R.Analyzer(), R.Globals(), Findings};
  TAbsBaseElement* Known = R.Find(slVariables, "Known");
  ASSERT_NE(Known, nullptr);
  TUsageListsPtr Lists;
  const uint16_t Answer = AnalyzeUsage(Context, *Known, Lists);
  ASSERT_TRUE(IsUsageDecided(Answer)) << Answer;
  // "Known := 1" is the first statement of Run, so no path reads Known before setting it.
  EXPECT_NE(Answer & kUsageSetFirstEvery, 0);
  ASSERT_NE(Lists, nullptr);
  ASSERT_GE(Lists->Count(), 1);
  // The first list has to account for all references of the variable, not just those on one path.
  EXPECT_EQ(Lists->Items(0)->Count(), Known->RefCount());

  // A unit-level variable has no routine of its own: nothing is analysed.
  TAbsBaseElement* Hidden = R.Find(slVariables, "Hidden");
  ASSERT_NE(Hidden, nullptr);
  EXPECT_EQ(AnalyzeUsage(Context, *Hidden, Lists), 0);
  // Neither 0 nor kUsageTooComplex is a decision, so the flags of an answer mean something only
  // after IsUsageDecided has said yes.
  EXPECT_FALSE(IsUsageDecided(0));
  EXPECT_FALSE(IsUsageDecided(kUsageTooComplex));
}

}  // namespace
