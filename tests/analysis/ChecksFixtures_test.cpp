// The fixture projects of the element warnings: every finding of the
// expected list and nothing else, in the order the checkers send them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/CheckedProject.h"

namespace {

struct TFixtureCase {
  const char* Folder;
  const char* Project;
  std::vector<std::string> Codes;
  int Target = 119;
};

class ElementWarningFixtures : public testing::TestWithParam<TFixtureCase> {};

TEST_P(ElementWarningFixtures, FindingsAsExpected) {
  const TFixtureCase& Case = GetParam();
  const kivtest::TFixtureFindings R = kivtest::CheckFixture(Case.Folder, Case.Project, Case.Codes, nullptr, Case.Target);
  EXPECT_EQ(R.Error, "");
  EXPECT_THAT(R.Found, testing::ElementsAreArray(R.Expected));
  EXPECT_FALSE(R.Expected.empty());
}

// The 32/64-bit mismatches of the assignment fixture, with the expressions
// of the assignments recorded: a sum of 64-bit values cast as a whole to the
// target's own type is the conversion asked for; the narrowing assignment
// stays.
TEST(BitnessMismatch, ACastOfTheWholeRightSideGivesTheValueItsType) {
  const kivtest::TFixtureFindings R =
      kivtest::CheckFixture("warnings-assignment", "Assignment.dpr", {"WARN52", "WARN63"});
  std::vector<std::string> Mismatches;
  for (const std::string& Line : R.Found)
    if (Line.rfind("WARN63;", 0) == 0) Mismatches.push_back(Line);
  EXPECT_THAT(Mismatches, testing::ElementsAre("WARN63;Kinds.pas;36;;Mismatch parameter value (32/64-bits) (I32) "
                                               "[32-bits I32 assigned from 64-bits I64]"));
}

// On Win32 NativeInt is 32 bits: an index of an array property given a
// NativeInt fits its Integer parameter there, an Int64 still does not.
TEST(BitnessMismatch, ANativeIntIndexFitsOnA32BitTarget) {
  const kivtest::TFixtureFindings R = kivtest::CheckFixture("mismatch", "Mismatch.dpr", {"WARN63"}, nullptr, 118);
  std::vector<std::string> Indexes;
  for (const std::string& Line : R.Found)
    if (Line.rfind("WARN63;Indexed.pas;", 0) == 0) Indexes.push_back(Line.substr(Line.find('[')));
  EXPECT_THAT(Indexes, testing::ElementsAre("[64-bits Wide passed as 32-bits parameter Index]",
                                            "[64-bits Wide passed as 32-bits parameter Index]",
                                            "[64-bits Wide passed as 32-bits parameter Row]"));
}

// A check that reads the expressions the parse records finds in a run of
// its own what it finds beside the others: the run has them recorded for
// it. REDU4 alone keeps silent where the value of a local set once changes
// before its one use (Moves.pas); REDU1 alone sees the Implicit operators
// that assignments convert their values through (ConvertedStores.pas).
TEST(ChecksAlone, FindWhatTheyFindBesideTheOthers) {
  for (const std::string Code : {"REDU4", "REDU1"}) {
    SCOPED_TRACE(Code);
    const kivtest::TFixtureFindings R = kivtest::CheckFixture("reductions", "Reductions.dpr", {Code});
    EXPECT_EQ(R.Error, "");
    std::vector<std::string> Expected;
    for (const std::string& Line : R.Expected)
      if (Line.rfind(Code + ";", 0) == 0) Expected.push_back(Line);
    EXPECT_FALSE(Expected.empty());
    EXPECT_THAT(R.Found, testing::ElementsAreArray(Expected));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Families, ElementWarningFixtures,
    testing::Values(TFixtureCase{"strong-warnings", "StrongWarnings.dpr",
                                 {"STWA1", "STWA3", "STWA4", "STWA5", "STWA6", "STWA8", "STWA9", "STWA10"}},
                    // Android 64-bits, whose compiler names the ANSI types as the desktop
                    // ones do, and iOS Device 64-bits, whose compiler hides them.
                    TFixtureCase{"strong-warnings", "StrongWarnings.dpr",
                                 {"STWA1", "STWA3", "STWA4", "STWA5", "STWA6", "STWA8", "STWA9", "STWA10"},
                                 123},
                    TFixtureCase{"strong-warnings", "StrongWarnings.dpr",
                                 {"STWA1", "STWA3", "STWA4", "STWA5", "STWA6", "STWA8", "STWA9", "STWA10"},
                                 120},
                    TFixtureCase{"mismatch", "Mismatch.dpr", {"WARN63"}},
                    // Android 64-bits: NativeInt, the size of GetMem and the count of
                    // FillChar are 64-bit there as on Win64.
                    TFixtureCase{"mismatch", "Mismatch.dpr", {"WARN63"}, 123},
                    TFixtureCase{"ancestors", "Ancestors.dpr", {"WARN55", "WARN56"}},
                    // Android 64-bits and OSX 64-bits, whose compilers of these versions
                    // give objects the one model of the desktop targets.
                    TFixtureCase{"object-model", "ObjectModel.dpr", {"WARN55"}, 123},
                    TFixtureCase{"object-model", "ObjectModel.dpr", {"WARN55"}, 116},
                    // Android 64-bits of Delphi 13 and iOS Device 64-bits of Delphi 12, whose
                    // compilers declare the ANSI and short string types as the desktop ones do.
                    TFixtureCase{"ansi-types", "AnsiTypes.dpr", {"STWA6", "REDU4"}, 123},
                    TFixtureCase{"ansi-types", "AnsiTypes.dpr", {"STWA6", "REDU4"}, 111},
                    TFixtureCase{"forms",
                                 "Forms.dpr",
                                 {"COWA1", "COWA2", "COWA3", "COWA4", "COWA5", "COWA6", "COWA7", "COWA8"}},
                    TFixtureCase{"control-flow",
                                 "ControlFlow.dpr",
                                 {"STWA7", "STWA12", "WARN20", "WARN21", "WARN27", "WARN28", "WARN29", "WARN30",
                                  "WARN31", "WARN32", "WARN33", "WARN34", "WARN35", "WARN40", "WARN41", "WARN42",
                                  "WARN48", "WARN57"}},
                    TFixtureCase{"warnings-events", "Events.dpr", {"WARN62", "WARN43", "WARN44", "WARN45", "WARN46"}},
                    TFixtureCase{"warnings-redeclared",
                                 "Redeclared.dpr",
                                 {"WARN49", "WARN50", "WARN51", "WARN53", "WARN54", "WARN61"}},
                    TFixtureCase{"warnings-assignment", "Assignment.dpr", {"WARN52"}},
                    TFixtureCase{"memory", "Memory.dpr",
                                 {"MEMO1", "MEMO2", "MEMO3", "MEMO4", "MEMO5", "MEMO6", "MEMO7"}},
                    TFixtureCase{"optimizations", "Optimizations.dpr",
                                 {"OPTI1", "OPTI2", "OPTI3", "OPTI4", "OPTI5", "OPTI6", "OPTI7", "OPTI8", "OPTI9",
                                  "OPTI10", "OPTI11"}},
                    TFixtureCase{"expressions", "Expressions.dpr",
                                 {"REDU19", "REDU20", "REDU21", "REDU22", "WARN58", "WARN59", "WARN60"}},
                    // Conditions on the constants of the units a module uses.
                    TFixtureCase{"unit-conditions", "Conditions.dpr", {"REDU1", "WARN1"}}),
    [](const testing::TestParamInfo<TFixtureCase>& Info) {
      std::string Name;
      for (const char* C = Info.param.Folder; *C != 0; ++C)
        if (*C != '-') Name += *C;
      if (Info.param.Target != 119) Name += "_target" + std::to_string(Info.param.Target);
      return Name;
    });

}  // namespace
