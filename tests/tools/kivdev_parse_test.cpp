// kivdev parse: one line per module parsed, the statistics line, and the
// exit statuses the scripts read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/KivdevRun.h"

namespace {

using TRun = kivtest::TKivdevRun;

const std::string kDir = KIV_FIXTURES "/parser/frame/";

TRun RunParse(std::vector<std::string> Args) {
  Args.insert(Args.begin(), "parse");
  return kivtest::RunKivdev(Args);
}

// The module lines without the folder, and whether the statistics line ends the output.
std::vector<std::string> ModuleLines(const TRun& Run, bool& StatsLast) {
  std::vector<std::string> Lines;
  StatsLast = !Run.Lines.empty() && Run.Lines.back().rfind("Parsed ", 0) == 0 &&
              Run.Lines.back().find(" lines/sec)") != std::string::npos;
  for (size_t I = 0; I + 1 < Run.Lines.size(); ++I) {
    const std::string& L = Run.Lines[I];
    Lines.push_back(L.rfind(kDir, 0) == 0 ? L.substr(kDir.size()) : L);
  }
  return Lines;
}

TEST(KivdevParse, AProjectWithItsUnitsAndQuickTheMainModuleAlone) {
  bool StatsLast = false;
  TRun Run = RunParse({kDir + "Prog.dpr"});
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_EQ(ModuleLines(Run, StatsLast),
            (std::vector<std::string>{"Prog.dpr\t8\tok", "UnitA.pas\t17\tok", "UnitB.pas\t16\tok"}));
  EXPECT_TRUE(StatsLast);
  EXPECT_EQ(Run.Lines.back().rfind("Parsed 41 lines in ", 0), 0u) << Run.Lines.back();

  Run = RunParse({"--quick", kDir + "Prog.dpr"});
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_EQ(ModuleLines(Run, StatsLast), (std::vector<std::string>{"Prog.dpr\t8\tok"}));
}

TEST(KivdevParse, SearchFoldersAndDefines) {
  bool StatsLast = false;
  EXPECT_EQ(ModuleLines(RunParse({kDir + "UsesLib.pas"}), StatsLast), (std::vector<std::string>{"UsesLib.pas\t14\tok"}));
  const TRun Found = RunParse({"--search", kDir + "Lib", kDir + "UsesLib.pas"});
  EXPECT_EQ(Found.ExitCode, 0);
  EXPECT_EQ(ModuleLines(Found, StatsLast),
            (std::vector<std::string>{"UsesLib.pas\t14\tok", "Lib/LibUnit.pas\t7\tok"}));
  // The defined symbol opens a broken declaration.
  const TRun Broken = RunParse({"--define", "BROKEN", kDir + "UsesLib.pas"});
  EXPECT_EQ(Broken.ExitCode, 1);
  ASSERT_FALSE(Broken.Lines.empty());
  EXPECT_NE(Broken.Lines[0].find("Syntax error type #186 (semicolon);9;"), std::string::npos) << Broken.Lines[0];
}

// The routine listing: each body with its qualified name (nested types,
// enclosing routines), the lines of its heading (the name's, also when the
// heading goes on over more lines), begin and first and last top-level
// statements, and its own declarations.
TEST(KivdevParse, RoutinesListEveryBodyWithItsLinesAndLocals) {
  const std::string File = KIV_FIXTURES "/referee/Agree.pas";
  const TRun Run = RunParse({"--quick", "--routines", File});
  EXPECT_EQ(Run.ExitCode, 0);
  std::vector<std::string> Routines;
  for (const std::string& L : Run.Lines)
    if (L.rfind("routine\t", 0) == 0) Routines.push_back(L.substr(8));
  EXPECT_EQ(Routines, (std::vector<std::string>{
                          "TShape.TCorner.Round\t28\t29\t\t31\t31",
                          "TShape.Grow\t36\t37\t\t38\t38",
                          "TShape.Grow\t41\t44\tI\t45\t47",
                          "TShape.Area.Square\t62\t65\tR\t66\t67",
                          "TShape.Area\t51\t70\tTPair,TSide,Scale,P,Square\t71\t73",
                          "Twice\t76\t79\tDone\t80\t84",
                          "Nothing\t91\t92\t\t-\t-",
                          "Low32\t95\t96\t\t-\t-",
                          "Split\t100\t102\t\t103\t103",
                      }));
}

TEST(KivdevParse, ErrorsAndExitStatuses) {
  bool StatsLast = false;
  // The second file fails; the first still parses; the run's status is 1.
  const TRun Run = RunParse({"--quick", kDir + "UnitB.pas", kDir + "Broken.pas"});
  EXPECT_EQ(Run.ExitCode, 1);
  const std::vector<std::string> Lines = ModuleLines(Run, StatsLast);
  ASSERT_EQ(Lines.size(), 3u);
  EXPECT_EQ(Lines[0], "UnitB.pas\t16\tok");
  EXPECT_EQ(Lines[2], "Broken.pas\t10\terror\t@0;;" + kDir +
                          "Broken.pas;;Syntax error type #20 (in);8;0 for Delphi 13 (Win64) in Broken");
  EXPECT_EQ(RunParse({kDir + "NoSuch.pas"}).ExitCode, 1);
  EXPECT_EQ(RunParse({}).ExitCode, 2);
  EXPECT_EQ(RunParse({"--target", "300", kDir + "UnitB.pas"}).ExitCode, 2);
  EXPECT_EQ(RunParse({"--bogus", kDir + "UnitB.pas"}).ExitCode, 2);
}

// An error in a used unit's include file is that unit's: the message names
// the include file, and the project's own program parses.
TEST(KivdevParse, AnErrorInAnIncludeFileIsItsModules) {
  const std::string Dir = KIV_FIXTURES "/source/include/";
  const TRun Run = RunParse({Dir + "StrayUser.dpr"});
  EXPECT_EQ(Run.ExitCode, 1);
  ASSERT_EQ(Run.Lines.size(), 3u);
  EXPECT_EQ(Run.Lines[0], Dir + "StrayUser.dpr\t7\tok");
  EXPECT_EQ(Run.Lines[1], Dir + "StrayEndif.pas\t11\terror\tInvalid compiler directive: '$ENDIF' at row 3 in " + Dir +
                              "StrayEndif.inc");
}

}  // namespace
