// The reductions' fixture project through the whole engine: kivdev analyze
// with every check on reports the reductions the expected-findings file
// lists, in its order, and no other.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ExpectedFindings.h"
#include "tools/KivdevRun.h"

namespace {

const std::filesystem::path kFixture = std::filesystem::path(KIV_FIXTURES) / "checks" / "reductions";

// "@category;element;file;code;text;line;help" of a reduction as
// "code;file name;line;element;text"; empty for any other line.
std::string ReductionLine(const std::string& Message) {
  if (Message.empty() || Message[0] != '@') return {};
  std::vector<std::string> F;
  size_t Start = 1;
  for (size_t Semi; (Semi = Message.find(';', Start)) != std::string::npos; Start = Semi + 1)
    F.push_back(Message.substr(Start, Semi - Start));
  F.push_back(Message.substr(Start));
  if (F.size() != 7 || F[3].rfind("REDU", 0) != 0) return {};
  return F[3] + ";" + std::filesystem::path(F[2]).filename().string() + ";" + F[5] + ";" + F[1] + ";" + F[4];
}

TEST(KivdevAnalyzeReductions, FixtureProjectGivesTheExpectedFindings) {
  const kivtest::TKivdevRun Run = kivtest::RunKivdev(
      {"analyze", "--checks", "all", "--set", "ShowImplLineNumber=0", (kFixture / "Reductions.dpr").string()});
  ASSERT_EQ(Run.ExitCode, 0);
  std::vector<std::string> Found;
  for (const std::string& Line : Run.Lines)
    if (std::string R = ReductionLine(Line); !R.empty()) Found.push_back(R);
  EXPECT_EQ(Found, kivtest::ReadExpectedFindings(kFixture / "expected.txt"));
}

}  // namespace
