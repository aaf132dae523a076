// The optimization checks that depend on the compiler target: inline
// variable declarations exist only for targets above 75.
#include <gtest/gtest.h>

#include "analysis/CheckRun.h"
#include "analysis/checks/Optimizations.h"

namespace {

TEST(OptimizationChecks, InlineVariableChecksNeedATargetAbove75) {
  kivtest::TCheckRunOptions Options;
  Options.WholeProject = true;
  const std::filesystem::path Project =
      std::filesystem::path(KIV_FIXTURES) / "checks" / "optimizations" / "Optimizations.dpr";
  for (const int Target : {75, 76}) {
    kivtest::TCheckRun Run(Project, kiv::AddOptimizationChecks, Options);
    Run.Globals().Settings.Target = static_cast<kiv::TCompilerTarget>(Target);
    Run.Check();
    // Note, Used, Pair, Tagged, Passed, Counts, Labels and Tree, and
    // Tracked: before 10.4 its Finalize is no operator the compiler calls,
    // so it is finalized like any record.
    EXPECT_EQ(Run.Of("OPTI10").size(), Target > 75 ? 9u : 0u) << Target;
    // Line of Speed, and Line and Name of LineReads, typed by the string
    // their initializers give.
    EXPECT_EQ(Run.Of("OPTI11").size(), Target > 75 ? 3u : 0u) << Target;
    EXPECT_EQ(Run.Of("OPTI7").size(), 1u) << Target;
  }
}

}  // namespace
