// The fixture projects of the convention checks, with the parameter
// prefixes and the category switch set in the option record as a caller
// sets them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis/CheckedProject.h"

namespace {

// Runs the convention checks over two fixture projects and compares the findings with those the
// fixture itself expects. CheckFixture takes the folder, the project, the codes of interest and
// optionally a function that changes the engine options before the check. The tests vary that
// function: prefixes set, no function at all, or prefixes set with the conventions switched off.
const std::vector<std::string> kNamingCodes = {"CONV1",  "CONV2",  "CONV3",  "CONV4",  "CONV6",
                                               "CONV7",  "CONV8",  "CONV9",  "CONV10", "CONV11",
                                               "CONV23", "CONV24", "CONV25", "CONV26", "CONV27"};
const std::vector<std::string> kScopeCodes = {"CONV12", "CONV15", "CONV16", "CONV18",
                                              "CONV19", "CONV20", "CONV21", "CONV28"};

// Value parameters start with A, const ones with Const, out ones with O,
// var ones with Var (compared with case).
void SetPrefixes(kiv::TEngineOptions& Options) {
  kiv::SetEngineOptionText(Options.PrefixCONV24, "A");
  kiv::SetEngineOptionText(Options.PrefixCONV25, "Const");
  kiv::SetEngineOptionText(Options.PrefixCONV26, "O");
  kiv::SetEngineOptionText(Options.PrefixCONV27, "Var");
}

TEST(ConventionFixtures, NamingFindingsAsExpected) {
  const kivtest::TFixtureFindings R = kivtest::CheckFixture("naming", "Naming.dpr", kNamingCodes, SetPrefixes);
  EXPECT_EQ(R.Error, "");
  EXPECT_THAT(R.Found, testing::ElementsAreArray(R.Expected));
  // Without this, a fixture that yields no expectations would match an empty result and pass.
  EXPECT_FALSE(R.Expected.empty());
}

TEST(ConventionFixtures, ClearedPrefixesSwitchTheirChecksOff) {
  const kivtest::TFixtureFindings R = kivtest::CheckFixture("naming", "Naming.dpr", kNamingCodes);
  EXPECT_EQ(R.Error, "");
  // rfind with position 0 tests whether the finding starts with the code; the semicolon makes the
  // whole code match.
  for (const std::string& Finding : R.Found)
    for (const char* Code : {"CONV24;", "CONV25;", "CONV26;", "CONV27;"})
      EXPECT_NE(Finding.rfind(Code, 0), 0u) << Finding;
  // Shows that the other naming checks still ran, so the loop above had something to examine.
  EXPECT_FALSE(R.Found.empty());
}

TEST(ConventionFixtures, ScopeFindingsAsExpected) {
  const kivtest::TFixtureFindings R =
      kivtest::CheckFixture("scope-conventions", "ScopeConventions.dpr", kScopeCodes);
  EXPECT_EQ(R.Error, "");
  EXPECT_THAT(R.Found, testing::ElementsAreArray(R.Expected));
  EXPECT_FALSE(R.Expected.empty());
}

TEST(ConventionFixtures, SwitchedOffConventionsReportNothing) {
  std::vector<std::string> Codes = kNamingCodes;
  Codes.insert(Codes.end(), kScopeCodes.begin(), kScopeCodes.end());
  const auto Off = [](kiv::TEngineOptions& Options) {
    // The prefixes are set first, so the silence comes from the category switch and not from
    // cleared prefixes.
    SetPrefixes(Options);
    Options.ConventionsEnabled = 0;
  };
  for (const auto& [Folder, Project] : {std::pair{"naming", "Naming.dpr"},
                                        std::pair{"scope-conventions", "ScopeConventions.dpr"}}) {
    const kivtest::TFixtureFindings R = kivtest::CheckFixture(Folder, Project, Codes, Off);
    EXPECT_EQ(R.Error, "");
    EXPECT_TRUE(R.Found.empty()) << Folder << ": " << (R.Found.empty() ? "" : R.Found[0]);
  }
}

}  // namespace
