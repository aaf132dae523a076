// kivdev prescan: the output format the scripts read (status, file index,
// file line, text), with include files, --define and the errors.
#include <gtest/gtest.h>

#include "tools/KivdevRun.h"


#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using TRun = kivtest::TKivdevRun;

// Merging puts error messages into Lines, and it makes the exact comparison of a good run fail if
// anything is written to standard error.
TRun RunKivdev(const std::vector<std::string>& Args) { return kivtest::RunKivdev(Args, kivtest::TStderr::Merge); }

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
  // The message is the sole line: no source lines are printed before the cycle is reported.
  ASSERT_EQ(Run.Lines.size(), 1u);
  EXPECT_EQ(Run.Lines[0].rfind("Circular reference between ", 0), 0u) << Run.Lines[0];
  // A file that cannot be found is a failed run with status 1; a missing file argument or a target
  // out of range is a usage error with status 2.
  Run = RunKivdev({"prescan", KIV_FIXTURES "/source/prescan/NoSuch.pas"});
  EXPECT_EQ(Run.ExitCode, 1);
  EXPECT_EQ(RunKivdev({"prescan"}).ExitCode, 2);
  EXPECT_EQ(RunKivdev({"prescan", "--target", "300", kDemo}).ExitCode, 2);
}

}  // namespace
