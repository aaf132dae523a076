// Real input: the sample of the Free Pascal sources that the token test
// reads (Debian's fpc-source, installed by scripts/setup) is loaded as the
// engine loads a main file, with its include files, and pre-scanned. Every
// file ends, either pre-scanned or with one of the engine's own messages
// (the sources are Free Pascal, not Delphi: some directives are not
// Delphi's), and every line of the result belongs to a file of the module.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/Quibrex.FileUtils.h"
#include "model/PAnalysisGlobals.h"
#include "platform/BigStackThread.h"
#include "source/FpcSourceTree.h"
#include "source/PCodDir.h"
#include "source/PParserOptions.h"
#include "source/PSrcMod.h"

namespace kiv {
namespace {

// The token test's sample.
const char* const kSample[] = {
    "compiler/scanner.pas",
    "compiler/x86/aasmcpu.pas",
    "compiler/pdecsub.pas",
    "compiler/ncal.pas",
    "rtl/inc/system.inc",
    "rtl/objpas/sysutils/sysstr.inc",
    "rtl/objpas/unicodedata.pas",
    "rtl/objpas/classes/classes.inc",
    "rtl/android/jvm/androidr14.inc",
    "rtl/i386/i386.inc",
    "rtl/x86_64/x86_64.inc",
    "packages/fcl-passrc/src/pscanner.pp",
    "packages/fcl-passrc/src/pasresolver.pp",
    "packages/pastojs/src/fppas2js.pp",
    "packages/fcl-json/tests/testjsonparser.pp",
    "packages/x11/src/xft.pas",
    "packages/numlib/src/typ.pas",
    "packages/fcl-xml/src/xmlwrite.pp",
    "packages/fcl-xml/src/htmldefs.pp",
    "packages/fcl-registry/tests/regtestframework.pp",
    "packages/rtl-generics/src/generics.collections.pas",
    "packages/winunits-jedi/src/jwaaccctrl.pas",
    "packages/univint/src/HIButtonViews.pas",
    "packages/fcl-db/src/base/db.pas",
    "packages/fcl-base/src/inifiles.pp",
    "packages/fpmake.pp",
    "packages/fv/src/views.pas",
    "packages/gtk2/src/gtkhtml/gtkhtml.pas",
    "packages/fcl-stl/src/gvector.pp",
    "packages/fcl-image/src/fpimage.pp",
    "packages/aspell/src/aspelldyn.pp",
};

std::filesystem::path SampleRoot() {
  std::error_code Ec;
  for (const auto& Entry : std::filesystem::directory_iterator(kivtest::FpcSourceRoot(), Ec))
    if (Entry.is_directory(Ec) && std::filesystem::exists(Entry.path() / kSample[0], Ec)) return Entry.path();
  return {};
}

class RealInputPrescanTest : public ::testing::TestWithParam<TCompilerTarget> {
 protected:
  void SetUp() override {
    Root = SampleRoot();
    if (Root.empty()) GTEST_SKIP() << "no Free Pascal sources under " << kivtest::FpcSourceRoot();
  }
  std::filesystem::path Root;
};

TEST_P(RealInputPrescanTest, SampleLoadsAndPreScans) {
  const TCompilerTarget Target = GetParam();
  size_t Clean = 0;
  for (const char* Name : kSample) {
    const std::string Path = (Root / Name).string();
    SCOPED_TRACE(Name);
    TAnalysisGlobals Globals;
    Globals.Target = Target;
    Globals.ReportMissingIncludes = false;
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
      const auto FileLines = reinterpret_cast<intptr_t>(M.FileList.GetObject(File));
      ASSERT_GE(L.FileLineAt(Pos), 0);
      ASSERT_LT(L.FileLineAt(Pos), FileLines) << M.FileList.Get(File);
      ASSERT_LE(L.StatusAt(Pos), stPartCommentSlash);
    }
  }
  // For a current target most of the sample is also valid Delphi as far as
  // the pre-scan goes (for Borland Pascal 7, $IF is an error).
  if (Target >= 100) {
    EXPECT_GE(Clean * 3, std::size(kSample) * 2) << Clean << " clean files";
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, RealInputPrescanTest, ::testing::Values(TCompilerTarget{0}, TCompilerTarget{119}),
                         [](const auto& Info) { return "Target" + std::to_string(int{Info.param}); });

}  // namespace
}  // namespace kiv
