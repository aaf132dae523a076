// Damaged modules loaded as a run loads its main file: the module with its
// include files is located, loaded and pre-scanned (no parser), on a thread
// with the analysis's large stack. Each damaged variant of the main file or
// of one of its include files, and each extreme include structure (deep
// include chains, includes of folders, devices and the file itself), loads
// or stops with one of the engine's own errors; nothing else is thrown,
// nothing crashes or hangs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Robustness.h"
#include "foundation/FilePaths.h"
#include "model/AnalysisGlobals.h"
#include "platform/BigStackThread.h"
#include "source/Directives.h"
#include "source/ParserOptions.h"
#include "source/SourceModules.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// The valid module: a unit with includes in several forms, one in a
// sub-folder that includes another, one in inactive code, one of a missing file.
const std::map<std::string, std::string> kFiles = {
    {"Main.pas",
     "unit Main;\r\n"
     "interface\r\n"
     "{$I Defs.inc}\r\n"
     "{$IFDEF NEVER}{$I Never.inc}{$ENDIF}\r\n"
     "const T = {$INCLUDE 'sub/Inner.inc'} + 1; (*$I *_star.inc*)\r\n"
     "{ {$I InComment.inc} } const Q = '{$I InText.inc}';\r\n"
     "const L = '''\r\n"
     "  {$I InLiteral.inc}\r\n"
     "  ''';\r\n"
     "{$I Missing.inc}\r\n"
     "implementation\r\n"
     "end.\r\n"},
    {"Defs.inc", "{$DEFINE FROMDEFS}\r\nconst D = 1; // defs\r\n{$IFDEF FROMDEFS}const E = 2;{$ENDIF}\r\n"},
    {"sub/Inner.inc", "{$I Tail.inc}\r\n"},
    {"sub/Tail.inc", "2 (* tail *)\r\n"},
    {"Main_star.inc", "const Star = 3;\r\n"},
    {"Never.inc", "this is never read\r\n"},
};

class SourceModuleRobustness : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("kiv_srcmod_robust_" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir / "sub");
  }
  void TearDown() override { fs::remove_all(Dir); }

  void Write(const std::string& Name, const std::string& Bytes) const {
    std::ofstream(Dir / Name, std::ios::binary | std::ios::trunc) << Bytes;
  }

  // Loads and pre-scans the main file as `kivdev prescan` does.
  void Load(const std::string& MainFile = "Main.pas") const {
    plat::RunWithBigStack([&] {
      TAnalysisGlobals Globals;
      Globals.Settings.Target = 119;
      Globals.Settings.ReportMissingIncludes = false;
      TSourceModuleList& Modules = InstallSourceModules(Globals);
      TParserOptions Options;
      CreateSwitchList(Options);
      SetDefaults(Options, true);
      TDirectiveHandler Directives("", Options.Switches, "", 119, &Globals);
      const std::string Path = (Dir / MainFile).string();
      TSourceModule& M = TSourceModule::Create(Modules, 0, nullptr, nullptr, Dir.string(), Path,
                                               ExtractFileBaseName(Path), &Directives, mkUnit);
      M.LoadAndParse();
    });
  }

  fs::path Dir;
};

TEST_F(SourceModuleRobustness, DamagedMainAndIncludeFilesLoadOrStop) {
  for (const auto& [Name, Valid] : kFiles) Write(Name, Valid);
  ASSERT_NO_THROW(Load());
  uint32_t Seed = 50;
  for (const char* Damaged : {"Main.pas", "Defs.inc", "sub/Inner.inc"}) {
    SCOPED_TRACE(Damaged);
    const std::string& Valid = kFiles.at(Damaged);
    kivtest::ExpectReadOrEngineError(kivtest::DamagedVariants(Valid, ++Seed, 50, 24), [&](const std::string& Bytes) {
      Write(Damaged, Bytes);
      Load();
    });
    Write(Damaged, Valid);
  }
}

TEST_F(SourceModuleRobustness, ExtremeIncludeStructuresLoadOrStop) {
  const std::string Unit = "unit Main;\ninterface\n";
  const std::string End = "\nimplementation\nend.\n";
  // A chain of 1,000 include files, each including the next.
  const int Chain = 1000;
  for (int I = 0; I < Chain; ++I) {
    const std::string N = std::to_string(I);
    Write("c" + N + ".inc", "{$I c" + std::to_string(I + 1) + ".inc}\nconst C" + N + " = 1;\n");
  }
  Write("c" + std::to_string(Chain) + ".inc", "const Last = 1;\n");
  Write("Empty.inc", "");
  Write("Mark.inc", "\xEF\xBB\xBF");
  Write("Utf16.inc", std::string("\xFF\xFE\x00\xD8\x41", 5));  // a lone surrogate, an odd byte
  Write("BadUtf8.inc", "\xEF\xBB\xBF{$I \xC3\x28.inc}\xFF\n");
  Write("Big.inc", std::string(1 << 18, 'x') + "\n" + std::string(50000, '\n'));
  Write("Loop.inc", "{$I Loop2.inc}");
  Write("Loop2.inc", "{$I LOOP.INC}");
  std::string Many, Missing, LongPath;
  for (int I = 0; I < 5000; ++I) Many += "{$I Empty.inc}";
  for (int I = 0; I < 5000; ++I) Missing += "{$I none.inc}";
  for (int I = 0; I < 10000; ++I) LongPath += "sub\\..\\";
  const std::vector<kivtest::TVariant> Variants = {
      {"include chain", Unit + "{$I c0.inc}" + End},
      {"the file itself", Unit + "{$I Main.pas}{$I main}{$I .\\MAIN.PAS}{$I sub\\..\\Main.pas}" + End},
      {"include cycle", Unit + "{$I Loop.inc}" + End},
      {"a folder", Unit + "{$I sub}{$I sub\\}{$I .}{$I ..}{$I \\}" + End},
      {"devices", Unit + "{$I /dev/zero}{$I \\dev\\zero}{$I /dev/stdin}{$I /proc/self/mem}" + End},
      {"odd names", Unit + "{$I ''}{$I ' '}{$I *}{$I **}{$I \"}{$I '}{$I C:\\}{$I \\\\server\\share\\x.inc}" +
                        std::string("{$I a\0b.inc}", 12) + End},
      {"long name", Unit + "{$I " + std::string(100000, 'n') + ".inc}" + End},
      {"long path", Unit + "{$I " + LongPath + "Defs.inc}" + End},
      {"odd encodings", Unit + "{$I Empty.inc}{$I Mark.inc}{$I Utf16.inc}{$I BadUtf8.inc}" + End},
      {"a big include", Unit + "{$I Big.inc}" + End},
      {"5,000 includes on a line", Unit + Many + End},
      {"5,000 missing includes on a line", Unit + Missing + End},
      {"unclosed include", Unit + "{$I Defs.inc" + End},
      {"include in an unclosed comment", Unit + "(* {$I Defs.inc}" + End},
  };
  kivtest::ExpectReadOrEngineError(Variants, [&](const std::string& Bytes) {
    Write("Main.pas", Bytes);
    Load();
  });
  // A main file that is missing, a folder or empty.
  kivtest::ExpectReadOrEngineError({{"missing", "NoSuch.pas"}, {"folder", "sub"}, {"empty", "Empty.inc"}},
                                   [&](const std::string& MainFile) { Load(MainFile); });
}

}  // namespace
}  // namespace kiv
