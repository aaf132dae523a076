// The developer tool's output formats, as the scripts and benchmarks read
// them: runs the built kivdev and checks lines of its output.
#include <gtest/gtest.h>

#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct TRun {
  int ExitCode = -1;
  std::vector<std::string> Lines;
};

// Single-quotes an argument for the shell.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

TRun RunKivdev(const std::vector<std::string>& args) {
  const char* binaryDir = std::getenv("KIV_BINARY_DIR");
  if (binaryDir == nullptr || *binaryDir == '\0') binaryDir = KIV_BINARY_DIR;
  std::string command = Quoted(std::string(binaryDir) + "/tools/kivdev");
  for (const std::string& a : args) command += " " + Quoted(a);
  command += " 2>/dev/null";
  TRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = pclose(pipe);
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::size_t start = 0;
  for (std::size_t nl; (nl = output.find('\n', start)) != std::string::npos; start = nl + 1)
    run.Lines.push_back(output.substr(start, nl - start));
  if (start < output.size()) run.Lines.push_back(output.substr(start));
  return run;
}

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
