// The silent rows of every fixture project against a run with every check
// on: a fixture test runs only its own family's checks, so a row naming a
// check of another family would never be asked there. Here each row is
// asked of the whole engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ExpectedFindings.h"
#include "tools/KivdevRun.h"

namespace {

const std::filesystem::path kChecks = std::filesystem::path(KIV_FIXTURES) / "checks";

// "@category;element;file;code;text;line;help" as "code;file name;line;element;text";
// empty for any other line.
std::string FixtureLine(const std::string& Message) {
  if (Message.empty() || Message[0] != '@') return {};
  std::vector<std::string> F;
  size_t Start = 1;
  for (size_t Semi; (Semi = Message.find(';', Start)) != std::string::npos; Start = Semi + 1)
    F.push_back(Message.substr(Start, Semi - Start));
  F.push_back(Message.substr(Start));
  if (F.size() != 7) return {};
  return F[3] + ";" + std::filesystem::path(F[2]).filename().string() + ";" + F[5] + ";" + F[1] + ";" + F[4];
}

// The fixture projects that hold silent rows: a folder with an
// expected-findings file and one program.
std::vector<std::filesystem::path> ProjectsWithSilentRows() {
  std::vector<std::filesystem::path> Projects;
  for (const auto& Entry : std::filesystem::directory_iterator(kChecks)) {
    const std::filesystem::path Expected = Entry.path() / "expected.txt";
    if (!Entry.is_directory() || !std::filesystem::exists(Expected)) continue;
    if (kivtest::ReadExpectedRows(Expected, true).empty()) continue;
    std::vector<std::filesystem::path> Programs;
    for (const auto& File : std::filesystem::directory_iterator(Entry.path()))
      if (File.path().extension() == ".dpr") Programs.push_back(File.path());
    if (Programs.size() == 1) Projects.push_back(Programs.front());
  }
  return Projects;
}

TEST(KivdevAnalyzeSilentRows, NoCheckReportsWhereAFixtureSaysNoneMay) {
  const std::vector<std::filesystem::path> Projects = ProjectsWithSilentRows();
  ASSERT_GT(Projects.size(), 10u);
  for (const std::filesystem::path& Project : Projects) {
    SCOPED_TRACE(Project.parent_path().filename().string());
    // Reported at declarations, and a line marked to be ignored suppressed,
    // as the fixture tests run them.
    const kivtest::TKivdevRun Run = kivtest::RunKivdev({"analyze", "--checks", "all", "--set", "ShowImplLineNumber=0",
                                                        "--set", "SuppressedLines=1", "--set",
                                                        "SuppressedLineMarker=ignore", Project.string()});
    ASSERT_EQ(Run.ExitCode, 0);
    std::vector<std::string> Found;
    for (const std::string& Line : Run.Lines)
      if (std::string F = FixtureLine(Line); !F.empty()) Found.push_back(F);
    EXPECT_FALSE(Found.empty());
    EXPECT_EQ(kivtest::FindingsAtSilentRows(Found, Project.parent_path() / "expected.txt"),
              std::vector<std::string>{});
  }
}

}  // namespace
