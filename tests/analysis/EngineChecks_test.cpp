// The engine's table of checks against the catalogue: every check of the
// catalogue is registered, under its own identity, and nothing else is,
// except WARN64, whose findings nothing in the engine collects (it keeps its
// title, bit and summary line only).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "analysis/PReportUtils.h"
#include "analysis/checks/PCheckRegistry.h"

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

}  // namespace
