// The referee (tools/referee): our parser's routine listing against Free
// Pascal's parser library, on a fixture where the two agree on every routine
// (methods of a nested type, overloads, nested routines, local types,
// constants and labels, empty and asm bodies, a heading over two lines) and on one with a known
// difference (a class operator, which the library names by its signature).
// Skipped where the referee's reader was not built (no fpc or fcl-passrc).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/KivdevRun.h"

namespace {

const std::string kDir = KIV_FIXTURES "/referee/";

kivtest::TKivdevRun RunReferee(const std::string& File) {
  return kivtest::RunProgram(KIV_PYTHON3, {KIV_REFEREE, "--kivdev", kivtest::KivdevPath(), "--passrc",
                                           KIV_PASSRC_DUMP, kDir + File});
}

class Referee : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(KIV_PASSRC_DUMP).empty() || !std::filesystem::exists(KIV_PASSRC_DUMP))
      GTEST_SKIP() << "the referee's reader is not built (no fpc with fcl-passrc)";
    if (!std::filesystem::exists(KIV_PYTHON3)) GTEST_SKIP() << "no python3";
  }
};

TEST_F(Referee, BothParsersAgreeOnEveryRoutine) {
  const kivtest::TKivdevRun Run = RunReferee("Agree.pas");
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_EQ(Run.Lines, (std::vector<std::string>{"files 1 read by both, 0 not read by ours, 0 not read by the referee",
                                                 "routines 9 compared, 9 equal, 0 different"}));
}

TEST_F(Referee, AKnownDifferenceIsReported) {
  const kivtest::TKivdevRun Run = RunReferee("Differ.pas");
  EXPECT_EQ(Run.ExitCode, 1);
  EXPECT_EQ(Run.Lines,
            (std::vector<std::string>{"diff\t" + kDir + "Differ.pas\tadd(TPoint2,TPoint2):TPoint2\tonly-referee\t\t15",
                                      "diff\t" + kDir + "Differ.pas\tTPoint2.Add\tonly-ours\t15\t",
                                      "files 1 read by both, 0 not read by ours, 0 not read by the referee",
                                      "routines 3 compared, 1 equal, 2 different",
                                      "differences: only-ours 1, only-referee 1"}));
}

}  // namespace
