// Findings that rest on how a reference is recorded and how the usage
// analysis reads it: writes through pointers, arguments of procedural
// variables, records filled by routines and methods, intrinsics that read no
// value, members of var and out parameters, absolute aliases and array
// constructors, names bound inside with statements. One fixture project, one unit
// per way of naming an element; each unit's findings are compared on their
// own, so that a fault shows under its unit. Calls between units of one
// namespace reach their routines whichever unit a program names first.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis/CheckedProject.h"

namespace {

const std::vector<std::string> kCodes{"WARN3",  "WARN5",  "WARN7", "WARN8", "WARN10", "WARN11", "WARN12", "WARN18",
                                      "WARN19", "WARN38", "REDU1",  "REDU4", "REDU6", "MEMO2",  "MEMO5",  "MEMO6"};

// The findings whose file field is File.
std::vector<std::string> OfFile(const std::vector<std::string>& Findings, const std::string& File) {
  std::vector<std::string> Out;
  for (const std::string& F : Findings) {
    const size_t Semi = F.find(';');
    if (Semi != std::string::npos && F.compare(Semi + 1, File.size() + 1, File + ";") == 0) Out.push_back(F);
  }
  return Out;
}

class ReferenceFindings : public testing::TestWithParam<const char*> {};

TEST_P(ReferenceFindings, UnitFindingsAsExpected) {
  const kivtest::TFixtureFindings R = kivtest::CheckFixture("references", "References.dpr", kCodes);
  EXPECT_EQ(R.Error, "");
  EXPECT_THAT(OfFile(R.Found, GetParam()), testing::ElementsAreArray(OfFile(R.Expected, GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Units, ReferenceFindings,
                         testing::Values("Pointers.pas", "ProcVars.pas", "Records.pas", "Intrinsics.pas",
                                         "Params.pas", "Fields.pas", "Jumps.pas", "Included.pas",
                                         "Included.inc", "Aliases.pas", "Writes.pas", "Handed.pas",
                                         "Withs.pas", "Passed.pas", "Derefs.pas", "Headers.pas",
                                         "Targets.pas", "WithMembers.pas", "WithIndexes.pas", "Compared.pas", "Helped.pas", "Wrapped.pas", "Painted.pas",
                                         "OldObjects.pas", "Bound.pas", "Escaped.pas", "Handlers.pas", "Stranded.pas",
                                         "References.dpr"),
                         [](const testing::TestParamInfo<const char*>& Info) {
                           std::string Name = Info.param;
                           for (char& C : Name)
                             if (C == '.') C = '_';
                           return Name;
                         });

// With the implementation's line asked for, a routine implemented in an
// include file is reported with that file: the file and the line of a
// finding belong together.
TEST(ReferenceFindingsAtImplementation, FileGoesWithTheLine) {
  const kivtest::TFixtureFindings R =
      kivtest::CheckFixture("references", "References.dpr", {"WARN18"},
                            [](kiv::TEngineOptions& Options) { Options.ShowImplLineNumber = 1; });
  EXPECT_EQ(R.Error, "");
  const std::vector<std::string> Included = OfFile(R.Found, "Included.pas"), Inc = OfFile(R.Found, "Included.inc");
  EXPECT_THAT(Inc, testing::ElementsAre("WARN18;Included.inc;1;Unset;Function result not set"));
  EXPECT_THAT(Included, testing::ElementsAre("WARN18;Included.pas;12;Counted;Function result not set"));
}

// a.b.base uses "variants", which under its namespace would be a.b.variants,
// whose interface uses a.b.base: no compiler takes that circle, so the name
// is a unit not found, and Greet (called by the program) and Helper (called
// by Greet) are used, in either order of the program's uses clause. Its
// "tools" is a.b.tools, named in full by the program afterwards: the
// program's call of Tool reaches the unit under either name.
class UnitsOfOneNamespace : public testing::TestWithParam<const char*> {};

TEST_P(UnitsOfOneNamespace, CallsBetweenThemAreKept) {
  const kivtest::TFixtureFindings R = kivtest::CheckFixture("unit-namespaces", GetParam(), {"REDU1"});
  EXPECT_EQ(R.Error, "");
  EXPECT_THAT(R.Found, testing::ElementsAreArray(R.Expected));
  EXPECT_FALSE(R.Expected.empty());
}

INSTANTIATE_TEST_SUITE_P(Orders, UnitsOfOneNamespace, testing::Values("BaseFirst.dpr", "VariantsFirst.dpr"),
                         [](const testing::TestParamInfo<const char*>& Info) {
                           const std::string Name = Info.param;
                           return Name.substr(0, Name.find('.'));
                         });

// Projects whose uses clauses name units at files that are not there (the
// units moved to lib, the folder their option files search): the units are
// found by their names, so Server's read of DefaultPort counts, the second
// project's paths written against folders that do not exist.
class UnitsAtMovedPaths : public testing::TestWithParam<const char*> {};

TEST_P(UnitsAtMovedPaths, AreFoundByTheirNames) {
  const kivtest::TFixtureFindings R = kivtest::CheckFixture("moved-units", GetParam(), {"REDU1"});
  EXPECT_EQ(R.Error, "");
  EXPECT_THAT(R.Found, testing::ElementsAreArray(R.Expected));
  EXPECT_FALSE(R.Expected.empty());
}

INSTANTIATE_TEST_SUITE_P(Projects, UnitsAtMovedPaths, testing::Values("Moved.dpr", "apps/Nested.dpr"),
                         [](const testing::TestParamInfo<const char*>& Info) {
                           const std::string Name = Info.param;
                           const size_t Slash = Name.find('/') + 1;
                           return Name.substr(Slash, Name.find('.') - Slash);
                         });

}  // namespace
