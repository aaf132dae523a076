// The warnings about event handlers, visibility, dropped results, property
// accessors and unused values; redeclared names, out parameters,
// interface-object mixing and self-assignment; and bad assignments: the
// fixture projects with their findings and silent places, and the parts of
// the predicates a fixture cannot reach.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis/CheckedUnits.h"
#include "analysis/PendingRunStubs.h"
#include "analysis/checks/PChecksWarnAssignment.h"
#include "analysis/checks/PChecksWarnRedeclared.h"
#include "model/PElemKinds.h"

namespace {

struct TFixtureCase {
  const char* Folder;
  const char* Project;
  std::vector<std::string> Codes;
};

class WarnFixtures : public testing::TestWithParam<TFixtureCase> {};

TEST_P(WarnFixtures, FindingsAsExpected) {
  const TFixtureCase& Case = GetParam();
  const kivtest::TFixtureFindings R = kivtest::CheckFixture(Case.Folder, Case.Project, Case.Codes);
  EXPECT_EQ(R.Error, "");
  EXPECT_THAT(R.Found, testing::ElementsAreArray(R.Expected));
  EXPECT_FALSE(R.Expected.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Families, WarnFixtures,
    testing::Values(TFixtureCase{"warnings-events", "Events.dpr", {"WARN62", "WARN43", "WARN44", "WARN45", "WARN46"}},
                    TFixtureCase{"warnings-redeclared",
                                 "Redeclared.dpr",
                                 {"WARN49", "WARN50", "WARN51", "WARN53", "WARN54", "WARN61"}},
                    TFixtureCase{"warnings-assignment", "Assignment.dpr", {"WARN52"}}),
    [](const testing::TestParamInfo<TFixtureCase>& Info) {
      std::string Name;
      for (const char* C = Info.param.Folder; *C != 0; ++C)
        if (*C != '-') Name += *C;
      return Name;
    });

}  // namespace
