// The warnings about event handlers, visibility, dropped results, property
// accessors and unused values; redeclared names, out parameters,
// interface-object mixing and self-assignment; and bad assignments: the
// fixture projects with their findings and silent places, and the parts of
// the predicates a fixture cannot reach.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis/CheckedUnits.h"
#include "analysis/checks/PChecksWarnAssignment.h"
#include "analysis/checks/PChecksWarnRedeclared.h"
#include "model/PElemKinds.h"
#include "model/PTypeHelpers.h"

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

namespace {

std::vector<std::string> CodesOf(const std::vector<std::string>& Findings) {
  std::vector<std::string> Codes;
  for (const std::string& F : Findings) Codes.push_back(F.substr(0, F.find(';')));
  return Codes;
}

// A module or quick run knows neither the users of a form's methods nor
// what routines of unknown parameters do with an argument.
TEST(WarnChecks, PartialRunLeavesOutOrphanHandlers) {
  kiv::TParseRunOptions Options;
  kiv::TParseRun Run(Options);
  Run.Parse(std::string(KIV_FIXTURES) + "/checks/warnings-events/Events.dpr");
  const std::vector<std::string> Codes =
      CodesOf(kivtest::CheckModel(Run.Globals(), {"WARN62", "WARN43", "WARN45"}, false));
  EXPECT_THAT(Codes, testing::ElementsAre("WARN43", "WARN43", "WARN45"));
}

// The names the run dropped after parsing are those of its predefined
// declarations; a plain variable with one of them is reported, Name and
// Index never.
TEST(WarnChecks, SystemNamesComeFromTheDroppedNames) {
  kiv::TParseRunOptions Options;
  kiv::TParseRun Run(Options);
  Run.Parse(std::string(KIV_FIXTURES) + "/checks/warnings-redeclared/Redeclared.dpr");
  kiv::TAnalysisGlobals& G = Run.Globals();
  G.WellKnown.AddTo(*G.Names);
  const kiv::TAbsElement* Copy = nullptr;
  const kiv::TAbsElement* Index = nullptr;
  for (kiv::TSymbolList List : {kiv::slVariables, kiv::slParameters}) {
    const kiv::TIdList& Elements = G.List(List);
    for (int32_t I = 0; I < Elements.Count(); ++I) {
      const kiv::TAbsElement* E = Elements[I];
      if (E != nullptr && E->GetName() == "Copy") Copy = E;
      if (E != nullptr && E->GetName() == "Index") Index = E;
    }
  }
  ASSERT_NE(Copy, nullptr);
  ASSERT_NE(Index, nullptr);
  kiv::TPredefinedNames Names(false, 16);
  EXPECT_FALSE(kiv::RedeclaresSystemIdentifier(*Copy, Names));
  Names.Add("COPY", nullptr);
  Names.Add("Index", nullptr);
  EXPECT_TRUE(kiv::RedeclaresSystemIdentifier(*Copy, Names));
  // A parameter is no element the check looks at, and Index never counts.
  EXPECT_FALSE(kiv::RedeclaresSystemIdentifier(*Index, Names));
}

TEST(WarnChecks, TypeKindTable) {
  using namespace kiv;
  struct TCase {
    uint8_t Source, Target;
    bool Assignable;
  };
  const TCase Cases[] = {
      {ktInt32, ktInt64, true},          {ktInt64, ktInt32, false},         {ktUInt8, ktInt16, true},
      {ktUInt8, ktInt8, false},          {ktUInt32, ktInt32, false},        {ktInt32, ktUInt32, false},
      {ktUnicodeString, ktAnsiString, false}, {ktAnsiString, ktUnicodeString, true},
      {ktShortString, ktAnsiChar, false}, {ktFloat, ktUnicodeString, true}, {ktInt64, ktDouble, true},
      {ktDouble, ktInt32, true},         {ktPointer, ktInt32, false},       {ktPointer, ktInt64, false},
      {ktInt32, ktPointer, true},        {ktUnicodeString, ktPWideChar, true}, {ktInt8, ktAnsiString, true},
      {ktBoolean, ktInt8, true},         {ktClass, ktInterface, true},      {ktProceduralType, ktInt16, true},
      {ktWideChar, ktAnsiChar, false},   {ktPAnsiChar, ktOldObject, true},  {ktUInt64, ktInt64, false},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(AreTypeKindsAssignable(C.Source, C.Target), C.Assignable)
        << TypeKindText(C.Source) << " to " << TypeKindText(C.Target);
}

}  // namespace
