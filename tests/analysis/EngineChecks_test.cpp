// The engine's registry of checks against the catalogue and the table: every
// check of the catalogue is registered, under its own identity, and nothing
// else is, except WARN64, whose findings nothing in the engine collects (it
// keeps its title, bit and summary line only); each check is what its row
// declares, and the kinds a row visits cover every element its gate accepts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/CheckRun.h"
#include "analysis/CheckCatalogue.h"
#include "analysis/checks/CheckRegistry.h"
#include "analysis/checks/CheckTable.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"

namespace {

using namespace kiv;

TEST(EngineChecks, EveryCatalogueCheckIsRegisteredWithItsIdentity) {
  std::map<std::string, const TCheck*> Registered;
  size_t Entries = 0;
  for (TChecker Checker : {TChecker::Elements, TChecker::FormObjects, TChecker::CodeStructures,
                           TChecker::Expressions, TChecker::StatementsPerLine})
    for (const TCheck* Check : EngineChecks().Of(Checker)) {
      Registered.emplace(std::string(Check->Id.Code), Check);
      ++Entries;
    }
  std::set<std::string> Missing;
  for (const TCheckInfo& Info : AllChecks()) {
    auto It = Registered.find(std::string(Info.Code));
    if (Info.Code == "WARN64") {
      EXPECT_EQ(It, Registered.end());
      continue;
    }
    if (It == Registered.end()) {
      Missing.insert(std::string(Info.Code));
      continue;
    }
    const TCheckIdent& Id = It->second->Id;
    EXPECT_EQ(Id.Section, Info.Section) << Info.Code;
    EXPECT_EQ(Id.Number, Info.Number) << Info.Code;
    EXPECT_EQ(Id.Group, Info.Group) << Info.Code;
    EXPECT_EQ(Id.Kind, Info.Kind) << Info.Code;
    EXPECT_EQ(Id.Category, Info.Category) << Info.Code;
    EXPECT_EQ(Id.HelpContext, Info.HelpContext) << Info.Code;
  }
  EXPECT_TRUE(Missing.empty()) << Missing.size() << " not registered, e.g. " << *Missing.begin();
  // WARN43 is one check with two tests; every other code is one entry.
  EXPECT_EQ(Registered.size(), AllChecks().size() - 1);
  EXPECT_EQ(Entries, AllChecks().size());
}

// Each check stands where its row puts it: under the row's checker, title
// and needs, and each checker tries its checks in the order of its rows.
TEST(EngineChecks, EachCheckTakesCheckerTitleNeedsAndOrderFromItsRow) {
  for (TChecker Checker : {TChecker::Elements, TChecker::FormObjects, TChecker::CodeStructures,
                           TChecker::Expressions, TChecker::StatementsPerLine}) {
    std::vector<std::string_view> Codes;
    for (const TCheck* Check : EngineChecks().Of(Checker)) {
      const TCheckRow* Row = FindCheckRow(Check->Id.Code);
      ASSERT_NE(Row, nullptr) << Check->Id.Code;
      EXPECT_EQ(Row->Checker, Checker) << Row->Code;
      EXPECT_EQ(Check->Title, Row->Title) << Row->Code;
      EXPECT_EQ(Check->Needs, Row->Needs) << Row->Code;
      EXPECT_EQ(Check->Visits, Row->Visits) << Row->Code;
      // A code with two tests (WARN43) is one place of the order.
      if (Codes.empty() || Codes.back() != Row->Code) Codes.push_back(Row->Code);
    }
    std::span<const std::string_view> Order = CheckOrder(Checker);
    EXPECT_EQ(Codes, std::vector<std::string_view>(Order.begin(), Order.end())) << int(Checker);
  }
  EXPECT_TRUE(EngineChecks().Of(TChecker::None).empty());
  EXPECT_TRUE(CheckOrder(TChecker::None).empty());
}

// A row that visits fewer kinds than its check's gate accepts would drop
// findings without a word. Every gate is asked about every element of rich
// projects, in a whole-project run (where the gates that look at the run
// accept the most) and in a quick run; each element it accepts must be of
// a kind the row visits.
TEST(EngineChecks, EveryElementAGateAcceptsIsOfAKindItsRowVisits) {
  const std::vector<std::pair<std::string, std::string>> Projects = {
      {"class-layout", "ClassLayout.dpr"},      {"forms", "Forms.dpr"},
      {"naming", "Naming.dpr"},                 {"memory", "Memory.dpr"},
      {"references", "References.dpr"},         {"warnings-labels", "WarnLabels.dpr"},
      {"warnings-parameters", "WarnParameters.dpr"}, {"warnings-events", "Events.dpr"},
      {"optimizations", "Optimizations.dpr"},   {"ancestors", "Ancestors.dpr"},
  };
  std::set<std::string> Outside;   // "code: class" of each element a gate accepts outside its row's kinds
  std::set<std::string_view> Accepting;  // the codes whose gate accepted some element
  std::set<std::string_view> Gated;
  for (const auto& [Folder, Main] : Projects)
    for (bool WholeProject : {true, false}) {
      kivtest::TCheckRunOptions Options;
      Options.WholeProject = WholeProject;
      kivtest::TCheckRun Run(std::filesystem::path(KIV_FIXTURES) / "checks" / Folder / Main,
                             [](TCheckRegistry&) {}, Options);
      TFindingLists Findings;
      TCheckContext Context{Run.Analyzer(), Run.Globals(), Findings};
      for (int List = 0; List < kSymbolListCount; ++List) {
        const TIdList* Elements = Run.Globals().SymbolLists.Get(List);
        if (Elements == nullptr) continue;
        for (int32_t I = 0; I < Elements->Count(); ++I) {
          const TAbsElement* Element = (*Elements)[I];
          if (Element == nullptr) continue;
          for (TChecker Checker : {TChecker::Elements, TChecker::FormObjects})
            for (const TCheck* Check : EngineChecks().Of(Checker)) {
              if (Check->Gate == nullptr) continue;
              Gated.insert(Check->Id.Code);
              Context.Judge(*Check);
              if (!Check->Gate(*Element, Context)) continue;
              Accepting.insert(Check->Id.Code);
              if ((Check->Visits & VisitKindOf(*Element)) == 0)
                Outside.insert(std::string(Check->Id.Code) + ": " + ElemClassName(Element->ElemClass()));
            }
        }
      }
    }
  EXPECT_EQ(Outside, std::set<std::string>{});
  // The projects give every gate something to accept, but the parameter
  // prefix checks, which accept nothing without a prefix in the options.
  std::set<std::string_view> Idle;
  std::set_difference(Gated.begin(), Gated.end(), Accepting.begin(), Accepting.end(),
                      std::inserter(Idle, Idle.begin()));
  EXPECT_EQ(Idle, (std::set<std::string_view>{"CONV24", "CONV25", "CONV26", "CONV27"}));
}

}  // namespace
