// The name that ends a condition or a for limit is resolved only after the
// "then" or "do" that follows it arrives; its reference still carries the
// mark of the condition or limit it belongs to.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "analysis/ProjectParse.h"

namespace {

namespace fs = std::filesystem;

// The dump lines of the references of the element named Name.
std::vector<std::string> RefsOf(const std::vector<std::string>& Dump, const std::string& Name) {
  std::vector<std::string> Refs;
  bool In = false;
  for (const std::string& Line : Dump) {
    if (Line.rfind("Name=", 0) == 0) In = Line.rfind("Name=" + Name + " ", 0) == 0;
    if (In && Line.rfind("R[", 0) == 0) Refs.push_back(Line);
  }
  return Refs;
}

TEST(ConditionNames, LastNameKeepsItsMark) {
  const fs::path File = fs::temp_directory_path() / ("kiv_cond_" + std::to_string(::getpid()) + ".pas");
  std::ofstream(File) << "unit W;\ninterface\nimplementation\n"
                         "procedure P(C, N, M: Integer; B, A: Boolean);\nvar I: Integer;\nbegin\n"
                         "  while C > N do\n    Dec(C);\n"
                         "  if B = A then\n    Exit;\n"
                         "  for I := C to M do\n    Dec(C);\n"
                         "end;\nend.\n";
  kiv::TProjectParseOptions Options;
  Options.Quick = true;
  kiv::TProjectParse Run(Options);
  ASSERT_TRUE(Run.Parse(File.string()).Ok());
  const std::vector<std::string> Dump = Run.DumpMainModule();
  fs::remove(File);
  const struct {
    const char* Name;
    const char* Mark;
  } Cases[] = {{"N", "WhileCond"}, {"A", "InIfCond"}, {"M", "ForInit2"}};
  for (const auto& C : Cases) {
    const std::vector<std::string> Refs = RefsOf(Dump, C.Name);
    ASSERT_EQ(Refs.size(), 1u) << C.Name;
    EXPECT_NE(Refs[0].find(C.Mark), std::string::npos) << C.Name << ": " << Refs[0];
  }
}

}  // namespace
