// kivdev parse on real code: the Delphi projects of the corpus parse without an error,
// file by file and program by program; other dialects end with the
// engine's own errors, never a crash or a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/Corpus.h"
#include "support/FpcSourceTree.h"
#include "tools/KivdevRun.h"

namespace {

namespace fs = std::filesystem;
using TRun = kivtest::TKivdevRun;

std::vector<std::string> Split(const std::string& Line) {
  std::vector<std::string> Fields;
  std::stringstream In(Line);
  std::string Field;
  while (std::getline(In, Field, '\t')) Fields.push_back(Field);
  return Fields;
}

// The module lines of a run: "<file>\t<lines>\tok" or "<file>\t<lines>\terror\t<message>".
struct TModuleLine {
  std::string File;
  std::string Status;
  std::string Message;
};

std::vector<TModuleLine> ModuleLines(const TRun& Run) {
  std::vector<TModuleLine> Modules;
  for (const std::string& Line : Run.Lines) {
    const std::vector<std::string> F = Split(Line);
    if (F.size() >= 3 && (F[2] == "ok" || F[2] == "error")) Modules.push_back({F[0], F[2], F.size() > 3 ? F[3] : ""});
  }
  return Modules;
}

bool HasStatisticsLine(const TRun& Run) {
  return std::any_of(Run.Lines.begin(), Run.Lines.end(),
                     [](const std::string& L) { return L.rfind("Parsed ", 0) == 0 && L.find(" lines/sec)") != std::string::npos; });
}

// The modules that did not end as they must: with "ok", with a syntax
// error for the one unit of the corpus that no compiler accepts, with the
// directive error of Indy's unit for Delphi for .NET, with the syntax error
// of the one unfinished form file for its unit, or with an error for the
// unit that its conditionals empty at the newest targets.
std::string Failures(const std::vector<TModuleLine>& Modules) {
  std::string Text;
  for (const TModuleLine& M : Modules) {
    const bool Invalid = kivtest::IsKnownInvalidUnit(M.File);
    const bool DotNet = kivtest::IsIndyDotNetUnit(M.File);
    const bool BadForm = kivtest::IsKnownInvalidForm(fs::path(M.File).replace_extension(".dfm"));
    const bool Refused = kivtest::IsUnitForOlderTargetsOnly(M.File);
    const bool Right = Invalid   ? M.Message.find("Syntax error") != std::string::npos
                       : DotNet  ? M.Message.find("Invalid compiler directive: '$ENDIF'") != std::string::npos
                       : BadForm ? M.Message.find("DFM Syntax error") != std::string::npos
                       : Refused ? M.Status == "error"
                                 : M.Status == "ok";
    if (!Right) Text += M.File + ": " + M.Status + " " + M.Message + "\n";
  }
  return Text;
}

// Every unit, program and package of the real projects parses alone at the
// newest target.
TEST(KivdevParseRealCode, CorpusFilesParseAlone) {
  const std::vector<fs::path> Files = kivtest::ForThisBuild(kivtest::CorpusFiles({".pas", ".dpr", ".dpk"}), 4);
  if (Files.empty()) GTEST_SKIP() << "no corpus";
  std::vector<std::string> Args = {"parse", "--quick", "--target", "119"};
  for (const fs::path& F : Files) Args.push_back(F.string());
  const TRun Run = kivtest::RunKivdev(Args);
  const std::vector<TModuleLine> Modules = ModuleLines(Run);
  EXPECT_EQ(Modules.size(), Files.size());
  EXPECT_EQ(Failures(Modules), "");
  const bool WithInvalid = std::any_of(Files.begin(), Files.end(), [](const fs::path& F) {
    return kivtest::IsKnownInvalidUnit(F) || kivtest::IsIndyDotNetUnit(F) || kivtest::IsUnitForOlderTargetsOnly(F) ||
           kivtest::IsKnownInvalidForm(fs::path(F).replace_extension(".dfm"));
  });
  EXPECT_EQ(Run.ExitCode, WithInvalid ? 1 : 0);
  // The unit for older targets parses at a target it was written for.
  for (const fs::path& F : Files) {
    if (!kivtest::IsUnitForOlderTargetsOnly(F)) continue;
    const TRun Older =
        kivtest::RunKivdev({"parse", "--quick", "--target", std::to_string(kivtest::kOlderTargetOfCorpus), F.string()});
    const std::vector<TModuleLine> OlderModules = ModuleLines(Older);
    ASSERT_EQ(OlderModules.size(), 1u) << F;
    EXPECT_EQ(OlderModules[0].Status, "ok") << F << " " << OlderModules[0].Message;
  }
}

// Each program parses as a whole project: its own units found through the
// uses-in paths, its folder and the folders of its code base that it needs
// on its search path; library units outside the corpus stay unfound.
TEST(KivdevParseRealCode, CorpusProgramsParseWhole) {
  const std::vector<fs::path> Programs = kivtest::ForThisBuild(kivtest::CorpusFiles({".dpr"}), 8);
  if (Programs.empty()) GTEST_SKIP() << "no corpus";
  for (const fs::path& P : Programs) {
    std::vector<std::string> Args = {"parse", "--target", "119"};
    for (const fs::path& Folder : kivtest::CorpusSearchFolders(P)) {
      Args.push_back("--search");
      Args.push_back(Folder.string());
    }
    Args.push_back(P.string());
    const TRun Run = kivtest::RunKivdev(Args);
    const std::vector<TModuleLine> Modules = ModuleLines(Run);
    EXPECT_GE(Modules.size(), 1u) << P;
    EXPECT_EQ(Failures(Modules), "") << P;
    // A program that reaches a file no compiler accepts stops there.
    const bool Stops = std::any_of(Modules.begin(), Modules.end(), [](const TModuleLine& M) {
      return M.Status == "error" && (kivtest::IsIndyDotNetUnit(M.File) ||
                                     kivtest::IsKnownInvalidForm(fs::path(M.File).replace_extension(".dfm")));
    });
    EXPECT_EQ(Run.ExitCode, Stops ? 1 : 0) << P;
  }
}

// Other dialects: a module may stop with a syntax error, but every file ends
// with a module line and the run with its statistics (no crash, no hang).
TEST(KivdevParseRealCode, OtherDialectsEndWithOkOrAnEngineError) {
  const fs::path Root = kivtest::FpcSampleRoot();
  if (Root.empty()) GTEST_SKIP() << "no Free Pascal source tree";
  for (const char* Rel : kivtest::kFpcSample) {
    const TRun Run = kivtest::RunKivdev({"parse", "--quick", (Root / Rel).string()});
    EXPECT_TRUE(Run.ExitCode == 0 || Run.ExitCode == 1) << Rel << " exit " << Run.ExitCode;
    const std::vector<TModuleLine> Modules = ModuleLines(Run);
    ASSERT_EQ(Modules.size(), 1u) << Rel;
    if (Modules[0].Status == "error") {
      EXPECT_FALSE(Modules[0].Message.empty()) << Rel;
    }
    EXPECT_TRUE(HasStatisticsLine(Run)) << Rel;
  }
}

}  // namespace
