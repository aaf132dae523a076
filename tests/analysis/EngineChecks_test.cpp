// The engine's registry of checks against the catalogue and the table: every
// check of the catalogue is registered, under its own identity, and nothing
// else is, except WARN64, whose findings nothing in the engine collects (it
// keeps its title, bit and summary line only); each check is what its row
// declares.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/PReportUtils.h"
#include "analysis/checks/PCheckRegistry.h"
#include "analysis/checks/PCheckTable.h"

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
      // A code with two tests (WARN43) is one place of the order.
      if (Codes.empty() || Codes.back() != Row->Code) Codes.push_back(Row->Code);
    }
    std::span<const std::string_view> Order = CheckOrder(Checker);
    EXPECT_EQ(Codes, std::vector<std::string_view>(Order.begin(), Order.end())) << int(Checker);
  }
  EXPECT_TRUE(EngineChecks().Of(TChecker::None).empty());
  EXPECT_TRUE(CheckOrder(TChecker::None).empty());
}

}  // namespace
