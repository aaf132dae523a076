// The naming fixture through the tool: the parameter prefixes given on the
// command line reach the checks as the option record's text fields.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/ExpectedFindings.h"
#include "tools/KivdevRun.h"

namespace {

const std::filesystem::path kNaming = std::filesystem::path(KIV_FIXTURES) / "checks" / "naming";
// CONV24 to CONV27 must stay in this list, since the tests below set the prefixes of those same
// codes.
const char* const kCodes = "CONV1,CONV2,CONV3,CONV4,CONV6,CONV7,CONV8,CONV9,CONV10,CONV11,CONV23,CONV24,CONV25,"
                           "CONV26,CONV27";

// The convention findings of a run as the fixture lists them.
std::vector<std::string> ConventionFindings(std::vector<std::string> Args) {
  // The fixed options go in front and the project last, so a caller's --set pairs land between
  // them in the order given.
  Args.insert(Args.begin(), {"analyze", "--checks", kCodes, "--set", "ShowImplLineNumber=0"});
  Args.push_back((kNaming / "Naming.dpr").string());
  const kivtest::TKivdevRun Run = kivtest::RunKivdev(Args);
  EXPECT_EQ(Run.ExitCode, 0);
  std::vector<std::string> Found;
  for (const std::string& Line : Run.Lines) {
    std::vector<std::string> F;
    // Dropping the leading "@" makes the category field 0, the file 2 and the code 3. getline
    // yields no field after a final ";", so a message with an empty last field counts six and is
    // skipped.
    std::stringstream In(Line.empty() ? Line : Line.substr(1));
    for (std::string Field; std::getline(In, Field, ';');) F.push_back(Field);
    // "@2;TFoo;/x/Naming.pas;CONV1;text;12;h" becomes "CONV1;Naming.pas;12;TFoo;text"; without the
    // folder, rows match wherever the fixtures lie.
    if (Line.rfind("@", 0) == 0 && F.size() == 7 && F[3].rfind("CONV", 0) == 0)
      Found.push_back(F[3] + ";" + std::filesystem::path(F[2]).filename().string() + ";" + F[5] + ";" + F[1] +
                      ";" + F[4]);
  }
  return Found;
}

TEST(KivdevAnalyzeConventions, PrefixesSetOnTheCommandLineJudgeTheParameters) {
  const std::vector<std::string> Expected = kivtest::ReadExpectedFindings(kNaming / "expected.txt");
  // Vectors compare element by element, so order and duplicates count too.
  EXPECT_EQ(ConventionFindings({"--set", "PrefixCONV24=A", "--set", "PrefixCONV25=Const", "--set",
                                "PrefixCONV26=O", "--set", "PrefixCONV27=Var"}),
            Expected);
}

TEST(KivdevAnalyzeConventions, ClearedPrefixesReportNoParameter) {
  // The second setting of the same field must override the first.
  const std::vector<std::string> Found = ConventionFindings({"--set", "PrefixCONV24=A", "--set", "PrefixCONV24="});
  // With no findings at all, the loop below would pass without checking anything.
  ASSERT_FALSE(Found.empty());
  for (const std::string& F : Found) EXPECT_EQ(F.find("parameters that do not start"), std::string::npos) << F;
}

}  // namespace
