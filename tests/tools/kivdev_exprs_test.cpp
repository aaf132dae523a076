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
#include <string_view>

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

TEST(KivdevExprs, ValuesOfTheFixtures) {
  // Values: constants, intrinsic calls, faults, variables in one routine;
  // Loops: a value assigned before a loop that sets the variable again
  // holds on the first pass only, so it is not folded inside the loop;
  // Intrinsics: Ord, Length (in 16-bit characters), Low and High of the
  // basic integer types but not of a subrange.
  for (std::string_view Name : {"Values", "Loops", "Intrinsics"}) {
    const fs::path Program = kFixtures / (std::string(Name) + ".dpr");
    const kivtest::TKivdevRun Run = kivtest::RunKivdev({"exprs", Program.string()});
    ASSERT_EQ(Run.ExitCode, 0) << Name;
    std::string Out;
    for (const std::string& Line : Run.Lines) Out += Line + "\n";
    EXPECT_EQ(Out, ReadFile(kFixtures / (std::string(Name) + ".exprs"))) << Name;
  }
}

TEST(KivdevExprs, ExitStatus) {
  EXPECT_EQ(kivtest::RunKivdev({"exprs"}).ExitCode, 2);
  EXPECT_EQ(kivtest::RunKivdev({"exprs", "a.dpr", "b.dpr"}).ExitCode, 2);
  EXPECT_EQ(kivtest::RunKivdev({"exprs", (kFixtures / "Missing.dpr").string()}).ExitCode, 1);
}

}  // namespace
