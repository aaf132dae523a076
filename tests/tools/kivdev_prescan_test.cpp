// kivdev prescan: the output format the scripts read (status, file index,
// file line, text), with include files, --define and the errors.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct TRun {
  int ExitCode = -1;
  std::vector<std::string> Lines;
};

std::string Quoted(const std::string& S) {
  std::string Q = "'";
  for (char C : S) Q += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Q + "'";
}

TRun RunKivdev(const std::vector<std::string>& Args) {
  const char* BinaryDir = std::getenv("KIV_BINARY_DIR");
  if (BinaryDir == nullptr || *BinaryDir == '\0') BinaryDir = KIV_BINARY_DIR;
  std::string Command = Quoted(std::string(BinaryDir) + "/tools/kivdev");
  for (const std::string& A : Args) Command += " " + Quoted(A);
  Command += " 2>&1";
  TRun Run;
  FILE* Pipe = popen(Command.c_str(), "r");
  if (Pipe == nullptr) return Run;
  std::string Output;
  char Buffer[4096];
  for (size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;) Output.append(Buffer, N);
  const int Status = pclose(Pipe);
  Run.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  size_t Start = 0;
  for (size_t Nl; (Nl = Output.find('\n', Start)) != std::string::npos; Start = Nl + 1)
    Run.Lines.push_back(Output.substr(Start, Nl - Start));
  if (Start < Output.size()) Run.Lines.push_back(Output.substr(Start));
  return Run;
}

const std::string kDemo = KIV_FIXTURES "/source/prescan/Demo.pas";

TEST(KivdevPrescan, OneLinePerSourceLineWithIncludeFiles) {
  const TRun Run = RunKivdev({"prescan", kDemo});
  ASSERT_EQ(Run.ExitCode, 0);
  const std::vector<std::string> Expected = {
      "stCode\t0\t1\tunit Demo;",
      "stCode\t0\t2\tinterface",
      "stInvalid\t0\t3\t ",
      "stInvalid\t0\t4\t",
      "stBlank\t0\t5\t ",
      "stPartCommentCurly\t1\t1\tconst FromInc = 2;  ",
      "stBlank\t0\t6\t",
      "stCode\t0\t7\tvar S: string;",
      "stCode\t0\t8\timplementation",
      "stCode\t0\t9\tend.",
  };
  EXPECT_EQ(Run.Lines, Expected);
}

TEST(KivdevPrescan, DefinesTargetsAndErrors) {
  TRun Run = RunKivdev({"prescan", "--define", "OTHER", "--define", "EXTRA", kDemo});
  ASSERT_EQ(Run.ExitCode, 0);
  ASSERT_GE(Run.Lines.size(), 5u);
  EXPECT_EQ(Run.Lines[3], "stPartCommentSlash\t0\t4\tconst Extra = 1;");
  // Delphi 1 has no "//" comments.
  Run = RunKivdev({"prescan", "--target", "1", "--define", "EXTRA", kDemo});
  ASSERT_EQ(Run.ExitCode, 0);
  EXPECT_EQ(Run.Lines[3], "stCode\t0\t4\tconst Extra = 1; // extra");

  Run = RunKivdev({"prescan", KIV_FIXTURES "/source/include/Cycle.pas"});
  EXPECT_EQ(Run.ExitCode, 1);
  ASSERT_EQ(Run.Lines.size(), 1u);
  EXPECT_EQ(Run.Lines[0].rfind("Circular reference between ", 0), 0u) << Run.Lines[0];
  Run = RunKivdev({"prescan", KIV_FIXTURES "/source/prescan/NoSuch.pas"});
  EXPECT_EQ(Run.ExitCode, 1);
  EXPECT_EQ(RunKivdev({"prescan"}).ExitCode, 2);
  EXPECT_EQ(RunKivdev({"prescan", "--target", "300", kDemo}).ExitCode, 2);
}

}  // namespace
