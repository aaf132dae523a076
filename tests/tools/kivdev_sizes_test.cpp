// kivdev sizes: the type-size tables of every compiler target, as the scripts
// read them (tab-separated; a title and a header line per table).
#include <gtest/gtest.h>

#include "tools/KivdevRun.h"


#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TRun = kivtest::TKivdevRun;
using kivtest::RunKivdev;

std::vector<std::string> Cells(const std::string& Line) {
  std::vector<std::string> out;
  std::istringstream in(Line);
  for (std::string cell; std::getline(in, cell, '\t');) out.push_back(cell);
  return out;
}

// The cell of a column (by header name) in the table row of a target.
std::string Cell(const TRun& Run, const std::string& Title, int Target, const std::string& Column) {
  size_t i = 0;
  while (i < Run.Lines.size() && Run.Lines[i] != Title) ++i;
  if (i + 1 >= Run.Lines.size()) return "<no table>";
  const std::vector<std::string> header = Cells(Run.Lines[i + 1]);
  for (size_t r = i + 2; r < Run.Lines.size(); ++r) {
    const std::vector<std::string> row = Cells(Run.Lines[r]);
    if (row.size() != header.size()) break;  // the next title
    if (row[0] != std::to_string(Target)) continue;
    for (size_t c = 0; c < header.size(); ++c)
      if (header[c] == Column) return row[c];
  }
  return "<no cell>";
}

TEST(KivdevSizes, PrintsBothTablesForEveryTarget) {
  const TRun run = RunKivdev({"sizes"});
  ASSERT_EQ(run.ExitCode, 0);
  // Two tables of title, header and 128 rows.
  ASSERT_EQ(run.Lines.size(), 2u * (2 + 128));
  EXPECT_EQ(run.Lines[0], "Basic type sizes");
  EXPECT_EQ(run.Lines[130], "Type kind sizes");
  EXPECT_EQ(Cells(run.Lines[1]).size(), 2u + 34u);
  EXPECT_EQ(Cells(run.Lines[131]).size(), 2u + 50u);
  EXPECT_EQ(Cells(run.Lines[2])[1], "Borland Pascal 7 and earlier");
  EXPECT_EQ(Cells(run.Lines[129])[1], "Delphi 13 (Win64 ARM)");

  // Sizes at the boundaries of the target groups.
  const struct {
    const char* Title;
    int Target;
    const char* Column;
    const char* Size;
  } cases[] = {
      {"Basic type sizes", 0, "Pointer", "2"},     {"Basic type sizes", 1, "LongInt", "4"},
      {"Basic type sizes", 14, "Char", "1"},       {"Basic type sizes", 15, "Char", "2"},
      {"Basic type sizes", 119, "LongInt", "4"},   {"Basic type sizes", 124, "LongInt", "8"},
      {"Basic type sizes", 118, "Extended", "10"}, {"Basic type sizes", 127, "Extended", "0"},
      {"Basic type sizes", 126, "NativeInt", "8"}, {"Type kind sizes", 1, "ktPointer", "4"},
      {"Type kind sizes", 119, "ktPointer", "8"},  {"Type kind sizes", 0, "ktByteBool", "-1"},
      {"Type kind sizes", 124, "ktExtended", "16"},
  };
  for (const auto& c : cases) EXPECT_EQ(Cell(run, c.Title, c.Target, c.Column), c.Size) << c.Target << ' ' << c.Column;
}

TEST(KivdevSizes, OneTargetOrAUsageError) {
  const TRun one = RunKivdev({"sizes", "97"});
  ASSERT_EQ(one.ExitCode, 0);
  ASSERT_EQ(one.Lines.size(), 6u);
  EXPECT_EQ(Cells(one.Lines[2])[0], "97");
  EXPECT_EQ(Cells(one.Lines[5])[1], "Delphi 11 (Win64)");
  EXPECT_EQ(RunKivdev({"sizes", "128"}).ExitCode, 2);
  EXPECT_EQ(RunKivdev({"sizes", "x"}).ExitCode, 2);
}

}  // namespace
