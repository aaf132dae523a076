// kivdev parse --dump: the model of each small fixture, elements with their
// references, against its checked text. The fixtures cover classes and
// interfaces, generics, records with variant parts and operators, class and
// record helpers, properties with index and default, forward and nested
// types, attributes, overloads chosen by argument types, with statements,
// inline variables and constants, anonymous methods, a record written whole
// between many accesses to its fields (each field instance takes over the
// earlier writes), and a unit that uses another (found through the fixture
// folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/KivdevRun.h"

namespace {

namespace fs = std::filesystem;
const fs::path kGolden = KIV_FIXTURES "/parser/golden";

std::string ReadFile(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// The dump lines: not the module lines (they hold tabs and the machine's
// paths) and not the timing line.
std::string DumpOf(const kivtest::TKivdevRun& Run) {
  std::string Dump;
  for (const std::string& Line : Run.Lines)
    if (Line.find('\t') == std::string::npos && Line.rfind("Parsed ", 0) != 0) Dump += Line + "\n";
  return Dump;
}

TEST(KivdevParseGolden, DumpsOfTheFixtures) {
  std::vector<fs::path> Fixtures;
  for (const auto& Entry : fs::directory_iterator(kGolden))
    if (Entry.path().extension() == ".pas") Fixtures.push_back(Entry.path());
  std::sort(Fixtures.begin(), Fixtures.end());
  ASSERT_GE(Fixtures.size(), 6u);
  for (const fs::path& F : Fixtures) {
    const kivtest::TKivdevRun Run = kivtest::RunKivdev({"parse", "--dump", "--search", kGolden.string(), F.string()});
    EXPECT_EQ(Run.ExitCode, 0) << F;
    fs::path Expected = F;
    Expected.replace_extension(".dump");
    EXPECT_EQ(DumpOf(Run), ReadFile(Expected)) << "dump of " << F.filename();
  }
}

}  // namespace
