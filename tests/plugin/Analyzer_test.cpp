// The analysis host's runs: where a run goes by the running mode, a whole
// in-process run of a small project through the real engine library (the
// Unicode and the ANSI binding), a module run, Stop during a run, and the
// runs that cannot start.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AnalyzerIdeDouble.h"
#include "ide/ClassLib.h"
#include "plugin/Analyzer.h"
#include "plugin/IdeVersion.h"
#include "runner/EngineLibrary.h"

namespace kiv {
namespace {

using testing::TFakeIde;

const std::string kEngineFolder = std::string(KIV_BINARY_DIR) + "/tools";
const std::string kProject = std::string(KIV_FIXTURES) + "/analyzer/Tiny.dpr";
const std::string kUnit = std::string(KIV_FIXTURES) + "/analyzer/TinyUnit.pas";

class AnalyzerRun : public ::testing::Test {
 protected:
  AnalyzerRun() {
    Ide.Project = std::make_shared<testing::TFakeProject>();
    Ide.Project->File = kProject;
    Ide.Module->Editor->File = kUnit;
  }

  // A host of Build over Engine, with the default options run in process.
  std::unique_ptr<TKivAnalyzer> MakeHost(const TEngineLibrary& Engine,
                                         const TKivBuild& Build = *FindBuild("Kiv13_x64")) {
    auto Host = std::make_unique<TKivAnalyzer>(&Ide, Build, Engine);
    Host->Options = testing::DefaultOptions();
    Host->Options.RunningMode = 0;
    Host->Options.RemoveParserMessages = false;
    Host->PreviousIssueCount = -1;
    Host->OnAnalysisDone = [this](TKivAnalyzer&) { ++Done; };
    return Host;
  }

  // The shown findings (the lines with the plug-in's prefix).
  std::vector<std::string> Findings() const {
    std::vector<std::string> Result;
    for (const std::string& T : Ide.Texts())
      if (T.rfind("[Lintwright] ", 0) == 0) Result.push_back(T);
    return Result;
  }

  TFakeIde Ide;
  int Done = 0;
};

TEST_F(AnalyzerRun, RunningModeChoosesInProcessOrWhichRunner) {
  struct TCase {
    int Mode;
    bool Quick;
    bool Runner;
    const char* FileOnPlatformBuild;  // on this x86-64 system
    const char* FileOnFixedBuild;
  };
  const TCase Cases[] = {
      {0, false, false, "", ""},
      {0, true, false, "", ""},
      {1, false, true, "KivRunner32", "KivRunner32"},
      {1, true, false, "", ""},
      {2, false, true, "KivRunner64", "KivRunner64"},
      {2, true, false, "", ""},
      {3, false, true, "KivRunner32", "KivRunner32"},
      {3, true, true, "KivRunner32", "KivRunner32"},
      {4, false, true, "KivRunner64", "KivRunner64"},
      {4, true, true, "KivRunner64", "KivRunner64"},
      {7, false, false, "", ""},
      {255, true, false, "", ""},
  };
  ASSERT_TRUE(IsWindows64());
  const TEngineLibrary None;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << Case.Mode << (Case.Quick ? " quick" : ""));
    for (const TKivBuild* Build : {FindBuild("Kiv13_x64"), FindBuild("KivXE")}) {
      const auto Host = MakeHost(None, *Build);
      Host->Options.RunningMode = static_cast<uint8_t>(Case.Mode);
      Host->QuickRun = Case.Quick;
      EXPECT_EQ(Host->UsesRunner(), Case.Runner);
      if (Case.Runner) {
        EXPECT_EQ(Host->RunnerFileName(), Build->HasFixedTarget() ? Case.FileOnFixedBuild : Case.FileOnPlatformBuild);
      }
    }
  }
}

TEST_F(AnalyzerRun, InProcessRunShowsEveryStageAndEndsOnce) {
  TEngineLibrary Engine;
  ASSERT_EQ(BindEngineLibrary(Engine, false, kEngineFolder), "");
  const auto Host = MakeHost(Engine);
  Host->IssueCount = 99;
  Host->StartAnalysis();

  const std::vector<std::string> Texts = Ide.Texts();
  ASSERT_GE(Texts.size(), 5u);
  EXPECT_EQ(Texts[0], "Parsing started for " + kProject + " (Win32)");
  EXPECT_EQ(Texts[1], "Configuration: Debug");
  EXPECT_NE(std::find(Texts.begin(), Texts.end(), "Reported issues for " + kProject + ":"), Texts.end());
  const std::vector<std::string> Found = Findings();
  ASSERT_FALSE(Found.empty());
  EXPECT_EQ(Texts.back(), "Found " + std::to_string(Found.size()) + " issues");
  EXPECT_EQ(Host->IssueCount, static_cast<int>(Found.size()));
  EXPECT_EQ(Done, 1);
  EXPECT_EQ(Ide.ViewsShown, 1);
  EXPECT_TRUE(Ide.Group.AutoScroll());
  EXPECT_EQ(Host->ProjectFileName, kProject);
  EXPECT_EQ(Host->ModuleFileName, "");

  // A finding points at its file and line.
  const auto First = std::find_if(Ide.Messages.begin(), Ide.Messages.end(),
                                  [](const auto& M) { return M->LineText().rfind("[Lintwright] ", 0) == 0; });
  EXPECT_GT((*First)->LineNumber(), 0);
  EXPECT_TRUE((*First)->FileName() == kProject || (*First)->FileName() == kUnit) << (*First)->FileName();

  // The same project again, with the parser lines removed at the header
  // and the count of the last run named.
  Ide.Messages.clear();
  Host->Options.RemoveParserMessages = true;
  Host->PreviousIssueCount = Host->IssueCount;
  Host->StartAnalysis();
  EXPECT_EQ(Findings(), Found);
  ASSERT_GE(Ide.Texts().size(), 2u);
  // The header's statistics, then the file reported on, come first.
  EXPECT_EQ(Ide.Texts()[1], "Reported issues for " + kProject + ":");
  EXPECT_EQ(Ide.Texts().back(), "Found " + std::to_string(Found.size()) + " issues, last run found " +
                                    std::to_string(Found.size()) + " issues");
  EXPECT_EQ(Done, 2);

  // The ANSI binding gives the same findings.
  TEngineLibrary Ansi;
  ASSERT_EQ(BindEngineLibrary(Ansi, true, kEngineFolder), "");
  const auto AnsiHost = MakeHost(Ansi, *FindBuild("Kiv2007"));
  Ide.Messages.clear();
  AnsiHost->Options.RemoveParserMessages = true;
  AnsiHost->StartAnalysis();
  EXPECT_EQ(Findings(), Found);
  EXPECT_EQ(Done, 3);
}

TEST_F(AnalyzerRun, ModuleRunReportsOnTheEditorsFileOnly) {
  TEngineLibrary Engine;
  ASSERT_EQ(BindEngineLibrary(Engine, false, kEngineFolder), "");
  const auto Host = MakeHost(Engine);
  Host->ModuleRun = true;
  Host->StartAnalysis();
  EXPECT_EQ(Host->ModuleFileName, kUnit);
  const std::vector<std::string> Texts = Ide.Texts();
  ASSERT_FALSE(Texts.empty());
  EXPECT_EQ(Texts[0], "Parsing started for " + kUnit + " (Win32)");
  EXPECT_NE(std::find(Texts.begin(), Texts.end(), "Reported issues for " + kUnit + ":"), Texts.end());
  ASSERT_FALSE(Findings().empty());
  for (const auto& M : Ide.Messages) {
    if (!M->FileName().empty()) {
      EXPECT_EQ(M->FileName(), kUnit) << M->LineText();
    }
  }
  EXPECT_EQ(Done, 1);
}

TEST_F(AnalyzerRun, StopDuringAnInProcessRunEndsItAtOnceAndAgainAtTheCancelLine) {
  TEngineLibrary Engine;
  ASSERT_EQ(BindEngineLibrary(Engine, false, kEngineFolder), "");
  const auto Host = MakeHost(Engine);
  Host->IssueCount = 42;
  std::vector<int> DoneAt;
  Host->OnAnalysisDone = [&](TKivAnalyzer&) { DoneAt.push_back(static_cast<int>(Ide.Messages.size())); };
  // The Stop command arrives while the first engine line lets the IDE through.
  ide::Application().Queue([&] { Host->CancelAnalysis(); });
  Host->StartAnalysis();
  ASSERT_EQ(DoneAt.size(), 2u);
  EXPECT_LT(DoneAt[0], DoneAt[1]);
  EXPECT_EQ(Ide.Texts().back(), "[Lintwright]  Cancelled by user");
  EXPECT_TRUE(Findings().size() == 1) << "only the cancel line";
  // The count of an earlier run does not survive a run without an end line.
  EXPECT_EQ(Host->IssueCount, -1);
}

TEST_F(AnalyzerRun, RunsThatCannotStartSaySoAndEnd) {
  const TEngineLibrary Unbound;
  // No engine bound: the run is refused, never a call through a null entry.
  for (const TKivBuild* Build : {FindBuild("Kiv13_x64"), FindBuild("KivXE")}) {
    SCOPED_TRACE(Build->Deliverable);
    Ide.Messages.clear();
    Done = 0;
    const auto Host = MakeHost(Unbound, *Build);
    Host->StartAnalysis();
    const std::vector<std::string> Expected =
        Build->HasFixedTarget()
            ? std::vector<std::string>{"Parsing started for " + kProject,
                                       "[Lintwright]  The analysis engine " + std::string(kEngineLibraryFileName) +
                                           " is not loaded"}
            : std::vector<std::string>{"Parsing started for " + kProject + " (Win32)", "Configuration: Debug",
                                       "[Lintwright]  The analysis engine " + std::string(kEngineLibraryFileName) +
                                           " is not loaded"};
    EXPECT_EQ(Ide.Texts(), Expected);
    EXPECT_EQ(Ide.Message(Expected.size() - 1).ForeColor(), 0x0000FFu);
    EXPECT_EQ(Done, 1);
  }

  // A platform this IDE build does not know.
  Ide.Messages.clear();
  Done = 0;
  Ide.Project->Platform = "Win99";
  MakeHost(Unbound)->StartAnalysis();
  EXPECT_EQ(Ide.Texts().back(), "[Lintwright]  Platform \"Win99\" is not supported");
  EXPECT_EQ(Done, 1);

  // No active project: nothing is shown and the run never ends.
  Ide.Messages.clear();
  Done = 0;
  Ide.Project = nullptr;
  MakeHost(Unbound)->StartAnalysis();
  EXPECT_TRUE(Ide.Messages.empty());
  EXPECT_EQ(Done, 0);
}

}  // namespace
}  // namespace kiv
