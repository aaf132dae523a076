// The conditions the element checks share, over parsed units: what a module
// run may judge, the reportable locations and the usage analysis answers.
#include "analysis/checks/CheckConditions.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "analysis/CheckRun.h"
#include "analysis/checks/Forms.h"
#include "flow/UsageInRoutines.h"

using namespace kiv;
using kivtest::TCheckRun;

namespace {

// Registers nothing: the tests below call the conditions directly and need just the parsed model
// and the analyzer around it.
void NoChecks(TCheckRegistry&) {}

// Each variable stands for one situation: Shared is visible to other units, Hidden belongs to the
// implementation, Known is local and plainly assigned and read, and Passed goes to a method that
// cannot be resolved. The unit Other is deliberately not among the files, so adding it would
// change what is known about Passed.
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

// Known, Usage and Interface hold the answers expected when the module is parsed alone.
struct TConditionCase {
  const char* Name;
  bool Known, Usage, Interface, Whole;
};

TEST(CheckConditions, ModuleRunLeavesOutInterfaceAndUnknownArguments) {
  // The same table serves both runs. A whole-project run lifts the first three conditions for
  // every row: Passed has no known arguments in the module run, but counts as known in the whole
  // one.
  for (bool WholeProject : {false, true}) {
    TCheckRun R({{"Cond.pas", kUnit}}, "Cond.pas", NoChecks, {.WholeProject = WholeProject});
    ASSERT_TRUE(R.Result.Ok()) << R.Result.Modules[0].Error;
    TFindingLists Findings;
    TCheckContext Context{R.Analyzer(), R.Globals(), Findings};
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
      // Works the other way round: false for every row in a module run, and in a whole run still
      // false for Passed, although HasKnownArguments answers true there.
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
  // Guards the access to the first reference on the next line.
  ASSERT_GT(Known->RefCount(), 0);
  EXPECT_TRUE(IsReportableLoc(Context, (*Known->Refs)[0].Loc));
  // A location that points nowhere must be refused, so callers may pass one on untested.
  EXPECT_FALSE(IsReportableLoc(Context, NoLoc));
  EXPECT_FALSE(IsReportableLoc(Context, TLoc{1, 10}));  // System
}

// A check's context hands out only the shared work the check declared.
TEST(CheckConditions, ContextHandsOutOnlyDeclaredWork) {
  TCheckRun R({{"Cond.pas", kUnit}}, "Cond.pas", NoChecks);
  TFindingLists Findings;
  struct TCase {
    TCheckNeeds Needs;
    bool Usage, Forms;
  };
  // The needs are bit flags. The fourth row sets two that unlock neither kind of work, and the
  // last shows that both kinds can be declared together.
  const TCase Cases[] = {
      {0, false, false},
      {cnUsagePaths, true, false},
      {cnFormWorkLists, false, true},
      {cnExprComments | cnWholeProject, false, false},
      {cnUsagePaths | cnFormWorkLists, true, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(int{C.Needs});
    TCheckContext Context{R.Analyzer(), R.Globals(), Findings, nullptr, C.Needs};
    if (C.Usage) {
      EXPECT_NE(Context.CodePaths(), nullptr);
      EXPECT_NE(Context.UsageAnalysis(), nullptr);
    } else {
      // Undeclared work throws instead of returning null, so a check that forgets to declare a
      // need fails at its first use.
      EXPECT_THROW(Context.CodePaths(), std::logic_error);
      EXPECT_THROW(Context.UsageAnalysis(), std::logic_error);
      TUsageListsPtr Lists;
      // AnalyzeUsage is bound by the same rule, as it gets its code paths through the context.
      EXPECT_THROW(AnalyzeUsage(Context, *R.Find(slVariables, "Known"), Lists), std::logic_error);
    }
    if (C.Forms) {
      EXPECT_TRUE(Context.FormLists().FormObjects.empty());
    } else {
      EXPECT_THROW(Context.FormLists(), std::logic_error);
    }
  }
}

TEST(CheckConditions, UsageAlongCodePaths) {
  TCheckRun R({{"Cond.pas", kUnit}}, "Cond.pas", NoChecks);
  TFindingLists Findings;
  TCheckContext Context{R.Analyzer(), R.Globals(), Findings, nullptr, cnUsagePaths};
  TAbsBaseElement* Known = R.Find(slVariables, "Known");
  ASSERT_NE(Known, nullptr);
  TUsageListsPtr Lists;
  // The answer is a set of bits that mean something only once IsUsageDecided accepts it, hence the
  // assertion before a bit is read.
  const uint16_t Answer = AnalyzeUsage(Context, *Known, Lists);
  ASSERT_TRUE(IsUsageDecided(Answer)) << Answer;
  // Run starts with Known := 1, so the first use of Known is an assignment on every path.
  EXPECT_NE(Answer & kUsageSetFirstEvery, 0);
  ASSERT_NE(Lists, nullptr);
  ASSERT_GE(Lists->Count(), 1);
  // The body of Run has no branches, so the first path meets every reference to Known.
  EXPECT_EQ(Lists->Items(0)->Count(), Known->RefCount());

  // A unit-level variable has no routine of its own: nothing is analysed.
  TAbsBaseElement* Hidden = R.Find(slVariables, "Hidden");
  ASSERT_NE(Hidden, nullptr);
  // Zero means that no analysis took place. Like kUsageTooComplex it counts as undecided, so
  // callers must not read a missing bit as a finding about the variable.
  EXPECT_EQ(AnalyzeUsage(Context, *Hidden, Lists), 0);
  EXPECT_FALSE(IsUsageDecided(0));
  EXPECT_FALSE(IsUsageDecided(kUsageTooComplex));
}

}  // namespace
