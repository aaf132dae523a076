// Bad input never crashes or hangs the parser: the golden fixtures cut at
// every token boundary, and very deep nesting of every construct that
// nests, each end with ok or an engine error.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "analysis/ProjectParse.h"

namespace {

namespace fs = std::filesystem;
const fs::path kGolden = KIV_FIXTURES "/parser/golden";

std::string ReadFile(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

class TScratchDir {
 public:
  TScratchDir() : FDir(fs::temp_directory_path() / ("kiv_robust_" + std::to_string(::getpid()))) {
    fs::create_directories(FDir);
  }
  ~TScratchDir() {
    std::error_code Ec;
    fs::remove_all(FDir, Ec);
  }
  fs::path Write(const std::string& Name, const std::string& Text) const {
    const fs::path P = FDir / Name;
    std::ofstream(P, std::ios::binary) << Text;
    return P;
  }

 private:
  fs::path FDir;
};

// Parses one file alone; the module must end with ok or an error that has a message.
::testing::AssertionResult ParsesOrStopsCleanly(const fs::path& File) {
  kiv::TProjectParseOptions Options;
  Options.Quick = true;
  kiv::TProjectParse Run(Options);
  const kiv::TProjectParseResult R = Run.Parse(File.string());
  if (R.Modules.size() != 1) return ::testing::AssertionFailure() << R.Modules.size() << " modules";
  if (!R.Modules[0].Ok && R.Modules[0].Error.empty()) return ::testing::AssertionFailure() << "error without text";
  if (R.Modules[0].Error.find("Unexpected error") != std::string::npos)
    return ::testing::AssertionFailure() << R.Modules[0].Error;
  return ::testing::AssertionSuccess() << (R.Modules[0].Ok ? "ok" : R.Modules[0].Error);
}

// Offsets where a token ends: after a word or a number, a string literal,
// a comment, a run of blanks, or a single other character.
std::vector<size_t> TokenEnds(const std::string& Text) {
  std::vector<size_t> Ends;
  size_t I = 0;
  auto Word = [](char C) { return std::isalnum(static_cast<unsigned char>(C)) || C == '_'; };
  while (I < Text.size()) {
    const char C = Text[I];
    if (Word(C)) {
      while (I < Text.size() && Word(Text[I])) ++I;
    } else if (C == '\'') {
      ++I;
      while (I < Text.size() && Text[I] != '\'' && Text[I] != '\n') ++I;
      if (I < Text.size()) ++I;
    } else if (C == '{') {
      while (I < Text.size() && Text[I] != '}') ++I;
      if (I < Text.size()) ++I;
    } else if (std::isspace(static_cast<unsigned char>(C))) {
      while (I < Text.size() && std::isspace(static_cast<unsigned char>(Text[I]))) ++I;
    } else {
      ++I;
    }
    Ends.push_back(I);
  }
  return Ends;
}

TEST(ParseRobustness, FixturesCutAtEveryTokenEnd) {
  const TScratchDir Dir;
  for (const auto& Entry : fs::directory_iterator(kGolden)) {
    if (Entry.path().extension() != ".pas") continue;
    const std::string Text = ReadFile(Entry.path());
    for (const size_t End : TokenEnds(Text)) {
      const fs::path Cut = Dir.Write(Entry.path().filename().string(), Text.substr(0, End));
      EXPECT_TRUE(ParsesOrStopsCleanly(Cut)) << Entry.path().filename() << " cut at " << End;
    }
  }
}

// N copies of S, each on a line of its own (a line of a megabyte would stop
// the reading before the parser ever nests).
std::string Repeat(const std::string& S, int N) {
  std::string R;
  R.reserve((S.size() + 1) * static_cast<size_t>(N));
  for (int I = 0; I < N; ++I) R += S + "\n";
  return R;
}

// Nesting far beyond real code, in the places where the grammar recurses.
TEST(ParseRobustness, DeepNestingEndsWithOkOrAnError) {
  constexpr int N = 100000;
  const std::string Unit = "unit Deep;\ninterface\nimplementation\n";
  const struct {
    const char* Name;
    std::string Text;
  } Cases[] = {
      {"parentheses", Unit + "const C = " + Repeat("(", N) + "1" + Repeat(")", N) + ";\nend.\n"},
      {"begin-end", Unit + "procedure P;\nbegin\n" + Repeat("begin ", N) + Repeat("end; ", N) + "end;\nend.\n"},
      {"try", Unit + "procedure P;\nbegin\n" + Repeat("try ", N) + Repeat("finally end; ", N) + "end;\nend.\n"},
      {"nested routines", Unit + Repeat("procedure P; ", N) + Repeat("begin end; ", N) + "end.\n"},
      {"generic arguments", Unit + "type T = " + Repeat("TList<", N) + "Integer" + Repeat(">", N) + ";\nend.\n"},
      {"unclosed parentheses", Unit + "const C = " + Repeat("(", N) + "\nend.\n"},
      {"parentheses in a statement",
       Unit + "procedure P;\nvar X: Integer;\nbegin\n  X := " + Repeat("(", N) + "1" + Repeat(")", N) + ";\nend;\nend.\n"},
      {"calls in calls", Unit + "procedure P;\nbegin\n" + Repeat("Abs(", N) + "1" + Repeat(")", N) + ";\nend;\nend.\n"},
      {"case branches", Unit + "procedure P(I: Integer);\nbegin\n  case I of\n" + Repeat("1: P(1);", 4096) + "  end;\nend;\nend.\n"},
      {"raise statements", Unit + "procedure P;\nbegin\n" + Repeat("raise TObject.Create;", 1000) + "end;\nend.\n"},
      {"if chains", Unit + "procedure P;\nbegin\n" + Repeat("if True then ", N) + "P;\nend;\nend.\n"},
  };
  const TScratchDir Dir;
  for (const auto& C : Cases) {
    const ::testing::AssertionResult R = ParsesOrStopsCleanly(Dir.Write("Deep.pas", C.Text));
    EXPECT_TRUE(R) << C.Name;
    std::printf("%s: %s\n", C.Name, R.message());
  }
}

// A unit whose conditions test what the units of its uses clauses declare
// is pre-scanned again once those are read: cut at every token end, inside
// a clause, a condition or its block, it ends with ok or an engine error in
// each module of the run.
TEST(ParseRobustness, DeclaredTestsOfUsedUnitsCutAtEveryTokenEnd) {
  const TScratchDir Dir;
  Dir.Write("Seen.pas", "unit Seen;\ninterface\nconst SeenLimit = 3;\ntype TSeen = (sA, sB);\nimplementation\nend.\n");
  Dir.Write("Later.pas", "unit Later;\ninterface\nprocedure LaterRoutine;\nimplementation\nprocedure LaterRoutine;\nbegin\nend;\nend.\n");
  const std::string Text =
      "unit Tests;\ninterface\nuses\n{$IF Declared(TSeen)} Later, {$ELSE} Seen, {$IFEND}\n  Seen2;\n"
      "{$IF Declared(SeenLimit) and (SeenLimit >= 3)}\nconst Wide = SizeOf(TSeen);\n{$IFEND}\n"
      "implementation\nuses {$IF Declared(LaterRoutine)} Seen {$ELSE} Later {$IFEND};\n"
      "{$IF Declared(LaterRoutine)}\nprocedure Run;\nbegin\n  LaterRoutine;\nend;\n{$IFEND}\nend.\n";
  Dir.Write("Seen2.pas", "unit Seen2;\ninterface\nimplementation\nend.\n");
  for (const size_t End : TokenEnds(Text)) {
    const fs::path Cut = Dir.Write("Tests.pas", Text.substr(0, End));
    kiv::TProjectParseOptions Options;
    Options.SearchDirs = {Cut.parent_path().string()};
    kiv::TProjectParse Run(Options);
    const kiv::TProjectParseResult R = Run.Parse(Cut.string());
    EXPECT_FALSE(R.Modules.empty()) << "cut at " << End;
    // Whole, it reads the units both scans name.
    if (End == Text.size()) {
      EXPECT_TRUE(R.Ok() && R.Modules.size() >= 4) << R.Modules.size() << " modules";
    }
    for (const kiv::TParsedModule& M : R.Modules) {
      EXPECT_TRUE(M.Ok || !M.Error.empty()) << M.FileName << ", cut at " << End;
      EXPECT_EQ(M.Error.find("Unexpected error"), std::string::npos) << M.Error << ", cut at " << End;
    }
  }
}

}  // namespace
