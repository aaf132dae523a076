// The expression store's comments as the engine's expression checks report
// them: a fixture project parsed with every expression recorded, each comment
// kind under its own code, and the category switches and suppression
// comments honoured.
#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/CheckRun.h"
#include "analysis/ExpressionPass.h"
#include "analysis/checks/CheckFamilies.h"

namespace {

std::filesystem::path Project() {
  return std::filesystem::path(KIV_FIXTURES) / "checks" / "expressions" / "Expressions.dpr";
}

// The project parsed whole, its expressions evaluated (the store's comments
// made) as the run's last post-parse step does.
std::unique_ptr<kivtest::TCheckRun> Evaluated() {
  kivtest::TCheckRunOptions Options;
  Options.WholeProject = true;
  auto Run = std::make_unique<kivtest::TCheckRun>(Project(), kiv::AddExpressionChecks, Options);
  kiv::ProcessExpressions(Run->Globals());
  return Run;
}

TEST(ExpressionChecks, EachCommentKindUnderItsCodeAsExpected) {
  std::unique_ptr<kivtest::TCheckRun> Run = Evaluated();
  Run->Check();
  EXPECT_EQ(Run->Lines(), kivtest::ReadExpectedFindings(Project().parent_path() / "expected.txt"));
}

TEST(ExpressionChecks, CategorySwitchesGateTheirChecksOnly) {
  for (const bool Reductions : {false, true}) {
    std::unique_ptr<kivtest::TCheckRun> Run = Evaluated();
    (Reductions ? Run->Options().AlertsEnabled : Run->Options().ReductionsEnabled) = 0;
    Run->Analyzer().SetUpForTest(Run->Options(), &Run->Globals(), std::string(), true);
    Run->Check();
    ASSERT_FALSE(Run->Sink.Findings.empty());
    for (const kivtest::TFinding& F : Run->Sink.Findings)
      EXPECT_EQ(F.Code.rfind("REDU", 0) == 0, Reductions) << F.Code;
  }
}

}  // namespace
