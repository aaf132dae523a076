// kivdev form: the form objects of a form file parsed alone, the converted
// text of a binary form, and every form file of the real projects.
#include <gtest/gtest.h>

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

TEST(KivdevForm, EveryCorpusFormParsesAlone) {
  const std::vector<fs::path> Forms = kivtest::ForThisBuild(kivtest::CorpusFiles({".dfm", ".fmx"}), 2);
  if (Forms.empty()) GTEST_SKIP() << "no corpus";
  for (const fs::path& F : Forms) {
    const kivtest::TKivdevRun Run = kivtest::RunKivdev({"form", F.string()});
    EXPECT_EQ(Run.ExitCode, 0) << F;
    ASSERT_FALSE(Run.Lines.empty()) << F;
    EXPECT_EQ(Run.Lines[0].rfind("1\t", 0), 0u) << F << ": " << Run.Lines[0];
  }
}

}  // namespace
