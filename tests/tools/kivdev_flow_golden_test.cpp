// kivdev flow: the code paths of routines of small fixtures and the usage of
// their variables and parameters along them, against checked text. The
// fixtures cover if with and without else, one-line ifs, case with and
// without else over a complete enumeration, loops with constant and variable
// bounds (one up to MaxInt runs its body), Break, Continue, Exit, raise, try
// with finally and except, a local routine, var and out arguments, an inline
// variable, with, goto, a routine writing a buffer argument and a record read
// field by field, and a routine after an include file (its lines are the
// file's own).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tools/KivdevRun.h"

namespace {

const std::string kFixtures = KIV_FIXTURES "/flow";

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

TEST(KivdevFlowGolden, PathsAndUsageOfTheFixtures) {
  const std::pair<const char*, const char*> Cases[] = {
      {"branches", "Pick"},
      {"branches", "Loops"},
      {"control", "Guarded"},
      {"control", "Named"},
      {"extras", "Jumps"},
      {"extras", "Retry"},
      {"included", "Scale"},
  };
  for (const auto& [Fixture, Routine] : Cases) {
    SCOPED_TRACE(std::string(Fixture) + " " + Routine);
    const kivtest::TKivdevRun Run =
        kivtest::RunKivdev({"flow", "--search", kFixtures, kFixtures + "/" + Fixture + ".pas", Routine});
    EXPECT_EQ(Run.ExitCode, 0);
    std::string Text;
    for (const std::string& Line : Run.Lines) Text += Line + "\n";
    EXPECT_EQ(Text, ReadFile(kFixtures + "/" + Fixture + "." + Routine + ".flow"));
  }
}

TEST(KivdevFlowGolden, UnknownRoutineAndBadArguments) {
  EXPECT_EQ(kivtest::RunKivdev({"flow", kFixtures + "/branches.pas", "Missing"}).ExitCode, 1);
  EXPECT_EQ(kivtest::RunKivdev({"flow", kFixtures + "/branches.pas"}).ExitCode, 2);
  EXPECT_EQ(kivtest::RunKivdev({"flow", "--target", "x", kFixtures + "/branches.pas", "Pick"}).ExitCode, 2);
}

}  // namespace
