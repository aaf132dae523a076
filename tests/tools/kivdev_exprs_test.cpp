// kivdev exprs: every expression of a small program with its value or the
// reason it has none, against its checked text: constants folded into later
// constants, intrinsic calls, integer faults, the ends of the Int64 range,
// variables folded only from a plain assignment before them in the same
// routine (not from conditional code, an Inc or a for loop).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/KivdevRun.h"

namespace {

namespace fs = std::filesystem;
const fs::path kFixtures = KIV_FIXTURES "/flow/exprs";

std::string ReadFile(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

TEST(KivdevExprs, ValuesOfTheFixture) {
  const kivtest::TKivdevRun Run = kivtest::RunKivdev({"exprs", (kFixtures / "Values.dpr").string()});
  ASSERT_EQ(Run.ExitCode, 0);
  std::string Out;
  for (const std::string& Line : Run.Lines) Out += Line + "\n";
  EXPECT_EQ(Out, ReadFile(kFixtures / "Values.exprs"));
}

TEST(KivdevExprs, ExitStatus) {
  EXPECT_EQ(kivtest::RunKivdev({"exprs"}).ExitCode, 2);
  EXPECT_EQ(kivtest::RunKivdev({"exprs", "a.dpr", "b.dpr"}).ExitCode, 2);
  EXPECT_EQ(kivtest::RunKivdev({"exprs", (kFixtures / "Missing.dpr").string()}).ExitCode, 1);
}

}  // namespace
