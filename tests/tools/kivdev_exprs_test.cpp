// kivdev exprs: every expression of a small program with its value or the
// reason it has none, against its checked text: constants folded into later
// constants, intrinsic calls, integer faults, the ends of the Int64 range,
// variables folded only from a plain assignment before them in the same
// routine (not from conditional code, an Inc or a for loop).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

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
  // Checks: every kind of comment, with the same subexpression twice.
  for (std::string_view Name : {"Values", "Loops", "Intrinsics", "Checks"}) {
    const fs::path Program = kFixtures / (std::string(Name) + ".dpr");
    const kivtest::TKivdevRun Run = kivtest::RunKivdev({"exprs", Program.string()});
    ASSERT_EQ(Run.ExitCode, 0) << Name;
    std::string Out;
    for (const std::string& Line : Run.Lines) Out += Line + "\n";
    EXPECT_EQ(Out, ReadFile(kFixtures / (std::string(Name) + ".exprs"))) << Name;
  }
}

// The output of a run on KIV_THREADS workers.
std::string ExprsWithWorkers(const char* Workers, const std::vector<std::string>& Args) {
  ::setenv("KIV_THREADS", Workers, 1);
  const kivtest::TKivdevRun Run = kivtest::RunKivdev(Args);
  ::unsetenv("KIV_THREADS");
  EXPECT_EQ(Run.ExitCode, 0) << Workers;
  std::string Out;
  for (const std::string& Line : Run.Lines) Out += Line + "\n";
  return Out;
}

// A program of many routines, each with something for every check.
std::string ManyRoutines(int Count) {
  std::string S = "program Many;\n\nprocedure Q(A: Integer; B: Integer = 10);\nbegin\nend;\n\n";
  for (int K = 0; K < Count; ++K) {
    const std::string N = std::to_string(K);
    S += "procedure R" + N + "(X, Y: Integer; D: Double);\nvar\n  Z: Integer;\nbegin\n"
         "  Z := (X * Y) + " + N + ";\n"
         "  if (X > Y) then Z := X + Y * Z;\n"
         "  if D = 0.5 then Z := (X * Y) - 1;\n"
         "  case X of 1: Z := 2; 2: Z := 3; end;\n"
         "  for Z := 0 to Y do X := X + Z * 2;\n"
         "  if X > 1 then\n    if X > 1 then Q(Z, 10);\n"
         "  if " + N + " > 2 then Z := 1;\n"
         "end;\n\n";
  }
  return S + "begin\n  R0(1, 2, 0.5);\nend.\n";
}

// A whole project (a corpus program with the units it uses) and a program of
// many routines give the same expressions, values and comments on one
// worker as on thirty-two.
TEST(KivdevExprs, TheSameOutputWithOneWorkerOrMany) {
  const fs::path Many = fs::temp_directory_path() / ("kiv_exprs_many_" + std::to_string(::getpid()) + ".dpr");
  std::ofstream(Many, std::ios::binary) << ManyRoutines(400);
  std::vector<std::vector<std::string>> Runs = {{"exprs", Many.string()}};
  const char* Corpus = std::getenv("KIV_CORPUS");
  const fs::path DUnitX = fs::path(Corpus != nullptr && *Corpus != 0 ? Corpus : KIV_CORPUS) / "DUnitX";
  std::error_code Ec;
  if (fs::is_directory(DUnitX, Ec))
    Runs.push_back({"exprs", "--all", "--target", "119", "--search", (DUnitX / "Source").string(),
                    (DUnitX / "Tests" / "DUnitXTestProject.dpr").string()});
  for (const auto& Args : Runs) {
    SCOPED_TRACE(Args.back());
    const std::string One = ExprsWithWorkers("1", Args);
    EXPECT_GT(std::count(One.begin(), One.end(), '\n'), 2000);
    EXPECT_NE(One.find("\ncomment 1 "), std::string::npos);
    EXPECT_NE(One.find("\ncomment 7 "), std::string::npos);
    EXPECT_EQ(ExprsWithWorkers("32", Args), One);
    EXPECT_EQ(ExprsWithWorkers("5", Args), One);
  }
  fs::remove(Many, Ec);
}

TEST(KivdevExprs, ExitStatus) {
  EXPECT_EQ(kivtest::RunKivdev({"exprs"}).ExitCode, 2);
  EXPECT_EQ(kivtest::RunKivdev({"exprs", "a.dpr", "b.dpr"}).ExitCode, 2);
  EXPECT_EQ(kivtest::RunKivdev({"exprs", (kFixtures / "Missing.dpr").string()}).ExitCode, 1);
}

}  // namespace
