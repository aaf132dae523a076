// kivdev checks: the whole catalogue, line by line, against the expected
// table of codes, numbers, sections, titles and help contexts.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tools/KivdevRun.h"

namespace {

std::vector<std::string> ReadLines(const std::string& Path) {
  std::ifstream In(Path);
  std::vector<std::string> Lines;
  for (std::string Line; std::getline(In, Line);) Lines.push_back(Line);
  return Lines;
}

TEST(KivdevChecks, PrintsTheWholeCatalogue) {
  const std::vector<std::string> Expected = ReadLines(KIV_FIXTURES "/analysis/checks.txt");
  ASSERT_EQ(Expected.size(), 158u);
  const kivtest::TKivdevRun Run = kivtest::RunKivdev({"checks"});
  ASSERT_EQ(Run.ExitCode, 0);
  ASSERT_EQ(Run.Lines.size(), Expected.size());
  for (size_t I = 0; I < Expected.size(); ++I) EXPECT_EQ(Run.Lines[I], Expected[I]) << "line " << I + 1;
}

TEST(KivdevChecks, RefusesArguments) { EXPECT_EQ(kivtest::RunKivdev({"checks", "WARN1"}).ExitCode, 2); }

}  // namespace
