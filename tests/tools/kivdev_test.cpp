// The developer tool's output formats, as the scripts and benchmarks read
// them: runs the built kivdev and checks lines of its output.
#include <gtest/gtest.h>

#include "tools/KivdevRun.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

using TRun = kivtest::TKivdevRun;
using kivtest::RunKivdev;

class KivdevTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("KIV_REGISTRY", KIV_FIXTURES "/foundation/ide-registry.reg", 1);
    // The expansion asks the process environment before the built-in macros.
    std::vector<std::string> names;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      const std::string key = entry.substr(0, entry.find('='));
      for (const char* own : {"BDS", "PLATFORM", "Config"})
        if (strcasecmp(key.c_str(), own) == 0) names.push_back(key);
    }
    for (const std::string& key : names) unsetenv(key.c_str());
  }
};

// "kivdev help" lists each subcommand once, with its arguments after its
// name: an option or a word, never the name again.
TEST_F(KivdevTest, HelpListsEachCommandWithItsArguments) {
  for (const char* Flag : {"--help", "-h"}) {
    const TRun Other = RunKivdev({Flag});
    EXPECT_EQ(Other.ExitCode, 0) << Flag;
    EXPECT_EQ(Other.Lines, RunKivdev({"help"}).Lines) << Flag;
  }
  const TRun run = RunKivdev({"help"});
  EXPECT_EQ(run.ExitCode, 0);
  ASSERT_GT(run.Lines.size(), 10u);
  EXPECT_EQ(run.Lines[0], "usage: kivdev COMMAND [ARGS]");
  for (size_t i = 1; i < run.Lines.size(); ++i) {
    const std::string& line = run.Lines[i];
    ASSERT_EQ(line.rfind("  kivdev ", 0), 0u) << line;
    const std::string rest = line.substr(9);
    const std::string name = rest.substr(0, rest.find(' '));
    EXPECT_NE(rest.substr(name.size()).rfind(" " + name + " ", 0), 0u) << line;
  }
}

// --version names the build's version and the commit it was built from;
// a source tree outside git builds with the commit "unknown".
TEST_F(KivdevTest, VersionNamesTheBuildAndItsCommit) {
  const TRun run = RunKivdev({"--version"});
  EXPECT_EQ(run.ExitCode, 0);
  ASSERT_EQ(run.Lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(run.Lines[0], std::regex(R"(kivdev \d+\.\d+\.\d+\.\d+ \(commit ([0-9a-f]{12}|unknown)\))")))
      << run.Lines[0];

  char Folder[] = "/tmp/kivdev-version-XXXXXX";
  ASSERT_NE(mkdtemp(Folder), nullptr);
  const std::string Out = std::string(Folder) + "/BuildCommit.cpp";
  const TRun Script = kivtest::RunProgram(
      KIV_CMAKE_COMMAND, {"-DSOURCE_DIR=" + std::string(Folder), "-DOUT=" + Out, "-P", KIV_BUILD_COMMIT_SCRIPT});
  EXPECT_EQ(Script.ExitCode, 0);
  std::ifstream In(Out);
  const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  EXPECT_NE(Text.find("return \"unknown\";"), std::string::npos) << Text;
  std::filesystem::remove_all(Folder);
}

TEST_F(KivdevTest, TargetsListsEveryCodeWithNameBitnessAndPlatform) {
  const TRun run = RunKivdev({"targets"});
  ASSERT_EQ(run.ExitCode, 0);
  ASSERT_EQ(run.Lines.size(), 128u);
  EXPECT_EQ(run.Lines[0], "0\tBorland Pascal 7 and earlier\t16\tWin32");
  EXPECT_EQ(run.Lines[2], "2\tDelphi 2\t32\tWin32");
  EXPECT_EQ(run.Lines[20], "20\tDelphi XE2 (OSX)\t32\tOSX32");
  EXPECT_EQ(run.Lines[101], "101\tDelphi 11 (iOS Simulator 64-bits)\t64\tiOSSimulator64");
  EXPECT_EQ(run.Lines[127], "127\tDelphi 13 (Win64 ARM)\t64\tWin64ARM");
}

// What a target predefines, in the form another parser takes: symbols, then
// the version constants as macros.
TEST_F(KivdevTest, TargetsDefinesListsTheSymbolsAndVersions) {
  TRun run = RunKivdev({"targets", "--defines", "119"});
  ASSERT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Lines, (std::vector<std::string>{"_QUIBREX_", "VER370", "ASSEMBLER", "CONDITIONALEXPRESSIONS",
                                                 "CPU64BITS", "CPUX64", "DCC", "MSWINDOWS", "NATIVECODE", "UNICODE",
                                                 "WEAKINSTREF", "WIN64", "COMPILERVERSION:=37", "RTLVERSION:=37"}));
  run = RunKivdev({"targets", "--defines", "124"});
  ASSERT_EQ(run.ExitCode, 0);
  EXPECT_TRUE(run.Has("LINUX64"));
  EXPECT_FALSE(run.Has("MSWINDOWS"));
  EXPECT_EQ(RunKivdev({"targets", "--defines", "300"}).ExitCode, 2);
  EXPECT_EQ(RunKivdev({"targets", "--defines"}).ExitCode, 2);
}

TEST_F(KivdevTest, ExpandPrintsTheTextThenTheLog) {
  const TRun run = RunKivdev({"expand", "17", "$(BDS)\\lib;$(bds)\\bin;$(PLATFORM)\\$(Config)"});
  ASSERT_EQ(run.ExitCode, 0);
  const std::vector<std::string> expected = {
      "C:\\IDE\\lib;C:\\IDE\\bin;Win32\\$(Config)",
      "$(BDS)=C:\\IDE",
      "$(PLATFORM)=Win32",
      "Not found: $(Config)",
  };
  EXPECT_EQ(run.Lines, expected);
}

TEST_F(KivdevTest, ExpandRefusesABadTarget) {
  for (const char* target : {"x", "256", "-1"}) EXPECT_EQ(RunKivdev({"expand", target, "$(BDS)"}).ExitCode, 2) << target;
  EXPECT_EQ(RunKivdev({"expand", "119"}).ExitCode, 2);
}

}  // namespace
