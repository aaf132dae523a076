// kivdev form: the form objects of a form file parsed alone, the converted
// text of a binary form, and every form file of the real projects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/Corpus.h"
#include "tools/KivdevRun.h"

namespace {

namespace fs = std::filesystem;
const fs::path kForms = KIV_FIXTURES "/platform/forms";

std::vector<std::string> TextLines(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::vector<std::string> Lines;
  std::string Line;
  while (std::getline(In, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    Lines.push_back(Line);
  }
  return Lines;
}

TEST(KivdevForm, ObjectsTextAndUsage) {
  const kivtest::TKivdevRun Objects = kivtest::RunKivdev({"form", (kForms / "Child.dfm").string()});
  ASSERT_EQ(Objects.ExitCode, 0);
  const std::vector<std::string> Expected = {
      "1\tChildForm\tTChildForm\t\tCaption='Caf\xC3\xA9 \xE2\x82\xAC \xD0\x94\xD0\xB0!' Inherited",
      "2\tPanel1\tTPanel\tChildForm\tInherited",
      "3\tEdit1\tTEdit\tPanel1\t",
  };
  EXPECT_EQ(Objects.Lines, Expected);

  kivtest::TKivdevRun Text = kivtest::RunKivdev({"form", "--text", (kForms / "Child.dfm").string()});
  for (std::string& L : Text.Lines)
    if (!L.empty() && L.back() == '\r') L.pop_back();
  EXPECT_EQ(Text.ExitCode, 0);
  EXPECT_EQ(Text.Lines, TextLines(kForms / "Child.txt"));

  EXPECT_EQ(kivtest::RunKivdev({"form"}).ExitCode, 2);
  EXPECT_EQ(kivtest::RunKivdev({"form", "--target", "x", "F.dfm"}).ExitCode, 2);
  EXPECT_EQ(kivtest::RunKivdev({"form", "/nonexistent/F.dfm"}).ExitCode, 1);
}

// A form that does not parse is told of by the name of the file given, not
// of the work copy the run parses.
TEST(KivdevForm, ErrorsNameTheFileGiven) {
  const fs::path Dir = fs::temp_directory_path() / ("kiv_form_errors_" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  std::ofstream(Dir / "Broken Main.dfm") << "object Form1: TForm1\n  Left = \n  object B: TButton\nend\n";
  std::ofstream(Dir / "Garbage.dfm") << "no form at all";
  std::ofstream(Dir / "Cut.dfm") << "TPF0\x01\x02";
  const struct {
    const char* File;
    std::string First;
  } Cases[] = {{"Broken Main.dfm", "DFM Syntax error #264 () at Broken Main.dfm row 4..."},
               {"Garbage.dfm", "Error loading " + (Dir / "Garbage.dfm").string()},
               {"Cut.dfm", "Error loading " + (Dir / "Cut.dfm").string()}};
  for (const auto& C : Cases) {
    const kivtest::TKivdevRun Run = kivtest::RunKivdev({"form", (Dir / C.File).string()});
    EXPECT_EQ(Run.ExitCode, 1) << C.File;
    ASSERT_FALSE(Run.Lines.empty()) << C.File;
    EXPECT_EQ(Run.Lines[0].substr(0, Run.Lines[0].find('\r')), C.First);
    EXPECT_EQ(kivtest::Joined(Run).find("kivdev_form_"), std::string::npos) << kivtest::Joined(Run);
  }
  fs::remove_all(Dir);
}

// The work files go into a folder made for the run alone: a name another
// user prepared in the shared temporary folder (here a link to a folder of
// theirs, under the name the run's process id would give) is never written
// through, and the run leaves nothing behind.
TEST(KivdevForm, WorkFilesStayInAFolderOfTheRunsOwn) {
  const fs::path Temp = fs::temp_directory_path() / ("kiv_form_tmp_" + std::to_string(::getpid()));
  const fs::path Victim = Temp / "victim";
  fs::create_directories(Victim);
  const char* OldTemp = std::getenv("TMPDIR");
  const std::string Saved = OldTemp != nullptr ? OldTemp : "";
  ::setenv("TMPDIR", Temp.c_str(), 1);
  // The shell puts the link where the run's folder would be and becomes
  // kivdev under the same process id.
  const kivtest::TKivdevRun Run = kivtest::RunProgram(
      "/bin/sh", {"-c", "ln -s \"$1\" \"$TMPDIR/kivdev_form_$$\" && exec \"$0\" form \"$2\"", kivtest::KivdevPath(),
                  Victim.string(), (kForms / "Child.dfm").string()});
  if (OldTemp != nullptr)
    ::setenv("TMPDIR", Saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_EQ(Run.Lines.size(), 3u);
  EXPECT_TRUE(fs::is_empty(Victim));
  std::vector<std::string> Left;
  for (const auto& Entry : fs::directory_iterator(Temp)) Left.push_back(Entry.path().filename().string());
  std::sort(Left.begin(), Left.end());
  ASSERT_EQ(Left.size(), 2u) << ::testing::PrintToString(Left);  // the link and the victim's folder
  EXPECT_TRUE(Left[0].starts_with("kivdev_form_"));
  fs::remove_all(Temp);
}

TEST(KivdevForm, EveryCorpusFormParsesAlone) {
  const std::vector<fs::path> Forms = kivtest::ForThisBuild(kivtest::CorpusFiles({".dfm", ".fmx"}), 2);
  if (Forms.empty()) GTEST_SKIP() << "no corpus";
  for (const fs::path& F : Forms) {
    const kivtest::TKivdevRun Run = kivtest::RunKivdev({"form", F.string()});
    if (kivtest::IsKnownInvalidForm(F)) {
      EXPECT_EQ(Run.ExitCode, 1) << F;
      continue;
    }
    EXPECT_EQ(Run.ExitCode, 0) << F;
    ASSERT_FALSE(Run.Lines.empty()) << F;
    EXPECT_EQ(Run.Lines[0].rfind("1\t", 0), 0u) << F << ": " << Run.Lines[0];
  }
}

}  // namespace
