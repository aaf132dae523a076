// The warnings about event handlers, visibility, dropped results, property
// accessors and unused values; redeclared names, out parameters,
// interface-object mixing and self-assignment; and bad assignments: what
// their fixture projects (ChecksFixtures_test) cannot show.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis/CheckedProject.h"
#include "analysis/ProjectParse.h"
#include "analysis/checks/AssignmentWarnings.h"
#include "analysis/checks/ReservedNameWarnings.h"
#include "model/AnalysisGlobals.h"
#include "model/ElementKinds.h"
#include "model/FindingTexts.h"

namespace {

// A module or quick run knows neither the users of a form's methods nor
// what routines of unknown parameters do with an argument.
TEST(WarnEventsAndKinds, ModuleRunLeavesOutOrphanHandlers) {
  const std::string Dir = std::string(KIV_FIXTURES) + "/checks/warnings-events/";
  std::unique_ptr<kiv::TEngineOptions> Options;
  kivtest::OptionsWithChecks(Options, {"WARN62", "WARN43", "WARN45"});
  kivtest::TLineSink Sink;
  kiv::TDelphiProjectAnalyzer Analyzer(Sink);
  kiv::TAnalyzerRunArgs Args;
  Args.MainFile = Dir + "Events.dpr";
  Args.ModuleFilter = Dir + "Handlers.pas";
  Analyzer.Run(*Options, Args);
  std::vector<std::string> Codes;
  for (const kiv::TFinding& Finding : Sink.Findings) Codes.push_back(Finding.Code);
  EXPECT_THAT(Codes, testing::ElementsAre("WARN43", "WARN43", "WARN45"));
}

// The names the run dropped after parsing are those of its predefined
// declarations; a plain variable with one of them is reported, Name and
// Index never.
TEST(WarnEventsAndKinds, SystemNamesComeFromTheDroppedNames) {
  kiv::TProjectParseOptions Options;
  kiv::TProjectParse Run(Options);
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
  const kiv::TCheckIdent Warn49 = kiv::TableCheck("WARN49").Id;
  EXPECT_FALSE(kiv::RedeclaresSystemIdentifier(*Copy, Warn49, Names));
  Names.Add("COPY", nullptr);
  Names.Add("Index", nullptr);
  EXPECT_TRUE(kiv::RedeclaresSystemIdentifier(*Copy, Warn49, Names));
  // A parameter is no element the check looks at, and Index never counts.
  EXPECT_FALSE(kiv::RedeclaresSystemIdentifier(*Index, Warn49, Names));
}

TEST(WarnEventsAndKinds, TypeKindTable) {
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
