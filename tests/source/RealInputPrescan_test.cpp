// Real input: the fixed sample of the Free Pascal sources (Debian's
// fpc-source, installed by scripts/setup) is loaded as the engine loads a
// main file, with its include files, and pre-scanned. Every file ends,
// either pre-scanned or with one of the engine's own messages (the sources
// are Free Pascal, not Delphi: some directives are not Delphi's), and every
// line of the result belongs to a file of the module.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/FilePaths.h"
#include "model/AnalysisGlobals.h"
#include "platform/BigStackThread.h"
#include "support/FpcSourceTree.h"
#include "source/Directives.h"
#include "source/ParserOptions.h"
#include "source/SourceModules.h"

namespace kiv {
namespace {

class RealInputPrescanTest : public ::testing::TestWithParam<TCompilerTarget> {
 protected:
  void SetUp() override {
    Root = kivtest::FpcSampleRoot();
    if (Root.empty()) GTEST_SKIP() << "no Free Pascal sources under " << kivtest::FpcSourceRoot();
  }
  std::filesystem::path Root;
};

TEST_P(RealInputPrescanTest, SampleLoadsAndPreScans) {
  const TCompilerTarget Target = GetParam();
  size_t Clean = 0;
  for (const char* Name : kivtest::kFpcSample) {
    const std::string Path = (Root / Name).string();
    SCOPED_TRACE(Name);
    TAnalysisGlobals Globals;
    Globals.Settings.Target = Target;
    Globals.Settings.ReportMissingIncludes = false;
    TSourceModuleList& Modules = InstallSourceModules(Globals);
    TParserOptions Options;
    CreateSwitchList(Options);
    SetDefaults(Options, true);
    TDirectiveHandler Directives("", Options.Switches, "", Target, &Globals);
    TSourceModule& M = TSourceModule::Create(Modules, 0, nullptr, nullptr, ExtractFilePath(Path), Path,
                                             ExtractFileBaseName(Path), &Directives, mkUnit);
    std::string Error;
    plat::RunWithBigStack([&] {
      try {
        M.LoadAndParse();
      } catch (const EKivError& E) {
        Error = E.what();
      }
    });
    // Borland Pascal 7 knows file names of eight characters only: a longer
    // main file stays unloaded there.
    const bool ShortName = ExtractFileBaseName(Path).size() <= 8;
    if (Error.empty() && (Target != 0 || ShortName)) {
      ++Clean;
      ASSERT_TRUE(M.Loaded);
    }
    // As far as the scan got, every line belongs to a file of the module.
    const TCodeLines& L = M.Lines;
    for (int32_t Pos = 0; Pos < L.Count(); ++Pos) {
      const int32_t File = L.FileIndexAt(Pos);
      ASSERT_GE(File, 0);
      ASSERT_LT(File, M.FileList.GetCount());
      ASSERT_LT(static_cast<size_t>(File), M.FileLineCounts.size());
      const int32_t FileLines = M.FileLineCounts[static_cast<size_t>(File)];
      ASSERT_GE(L.FileLineAt(Pos), 0);
      ASSERT_LT(L.FileLineAt(Pos), FileLines) << M.FileList.Get(File);
      ASSERT_LE(L.StatusAt(Pos), stPartCommentSlash);
    }
  }
  // For a current target most of the sample is also valid Delphi as far as
  // the pre-scan goes (for Borland Pascal 7, $IF is an error).
  if (Target >= 100) {
    EXPECT_GE(Clean * 3, std::size(kivtest::kFpcSample) * 2) << Clean << " clean files";
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, RealInputPrescanTest, ::testing::Values(TCompilerTarget{0}, TCompilerTarget{119}),
                         [](const auto& Info) { return "Target" + std::to_string(int{Info.param}); });

}  // namespace
}  // namespace kiv
