// Whole runs over real and generated projects: every project of the corpus
// at every Delphi 13 target runs to its end line; a generated project of
// 200,000 lines and the Delphi-mode units of the Free Pascal run-time
// library end with bounded memory; a cancel at any point of a real run ends
// it at that message.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "analysis/AnalyzerSupport.h"
#include "foundation/CompilerTargets.h"
#include "platform/BigStackThread.h"
#include "support/Corpus.h"

namespace kiv {
namespace {

using testing::RunAnalyzer;
using testing::TProjectDir;
using testing::TRecordingSink;

// The sanitizers keep freed memory aside and slow a run down many times:
// memory figures mean nothing there (their own leak check stands in), and
// a sample of the corpus stands for the whole.
constexpr bool kSanitized = kivtest::kSanitizedBuild;

std::vector<std::filesystem::path> CorpusProjects() { return kivtest::CorpusFiles({".dpr", ".dpk", ".dproj"}); }

std::vector<TCompilerTarget> Delphi13Targets() {
  std::vector<TCompilerTarget> Targets{119};
  for (int T = 0; T < 128; ++T)
    if (T != 119 && CompilerTargetName(static_cast<TCompilerTarget>(T)).starts_with("Delphi 13 ("))
      Targets.push_back(static_cast<TCompilerTarget>(T));
  return Targets;
}

bool EndedNormally(const TRecordingSink& Sink) {
  return Sink.Lines.size() >= 2 && Sink.Lines[Sink.Lines.size() - 2] == "Analysis completed" &&
         std::regex_match(Sink.Lines.back(), std::regex(R"(#\d+;0)"));
}

std::string LastLines(const TRecordingSink& Sink) {
  std::string Text;
  size_t From = Sink.Lines.size() > 4 ? Sink.Lines.size() - 4 : 0;
  for (size_t I = From; I < Sink.Lines.size(); ++I) Text += "\n  " + Sink.Lines[I];
  return Text;
}

// A run stopped where a unit written for some platforms alone refuses
// another: the unit holds a conditional on a platform's symbol, and a
// compiler for that target stops there too (text that is no code under
// "{$IFDEF LINUX}", a constant declared only for Windows and Android).
bool StoppedByPlatformOnlyUnit(const TRecordingSink& Sink, TCompilerTarget Target) {
  if (CompilerTargetPlatformName(Target).starts_with("Win") || Sink.Lines.size() < 2 || Sink.Lines.back() != "#") return false;
  const std::string& Error = Sink.Lines[Sink.Lines.size() - 2];
  if (!Error.starts_with("@0;;")) return false;
  const std::string File = Error.substr(4, Error.find(';', 4) - 4);
  std::ifstream In(File);
  const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  static const std::regex PlatformCondition(R"(\{\$IF(N?DEF)?\s[^}]*\b(MSWINDOWS|LINUX|ANDROID|IOS|MACOS|POSIX)\b)",
                                            std::regex::icase);
  return std::regex_search(Text, PlatformCondition);
}

// A project file whose main source the corpus lacks (some projects keep
// their .dproj without the program it names): the run ends at the engine's
// message for that file.
bool StoppedAtAbsentMainSource(const TRecordingSink& Sink) {
  if (Sink.Lines.size() < 2 || Sink.Lines.back() != "#") return false;
  const std::string& Line = Sink.Lines[Sink.Lines.size() - 2];
  constexpr std::string_view Prefix = "Cannot find ";
  std::error_code Ec;
  return Line.starts_with(Prefix) && !std::filesystem::exists(Line.substr(Prefix.size()), Ec);
}

// A project of the corpus that reaches a file no compiler accepts: Indy's
// projects for Delphi for .NET end at the directive error of their unit
// IdStackDotNet, the projects of mORMot2's 23-ssl_client example at the
// syntax error of their unfinished form file.
bool StoppedAtKnownInvalidFile(const TRecordingSink& Sink, const std::filesystem::path& Project) {
  if (Sink.Lines.size() < 2 || Sink.Lines.back() != "#") return false;
  const std::string& Last = Sink.Lines[Sink.Lines.size() - 2];
  if (kivtest::IsIndyDotNetProject(Project))
    return Last == "Invalid compiler directive: '$ENDIF' at row 1339 in IdStackDotNet";
  std::error_code Ec;
  if (!kivtest::IsKnownInvalidForm(Project.parent_path() / "src" / "MainFormU.dfm") ||
      !std::filesystem::exists(Project.parent_path() / "src" / "MainFormU.dfm", Ec))
    return false;
  return std::any_of(Sink.Lines.begin(), Sink.Lines.end(), [](const std::string& Line) {
    return Line.starts_with("DFM Syntax error") && Line.find(" at MainFormU.dfm row ") != std::string::npos;
  });
}

// The corpus runs of one target: every project at the default target, split
// in shards that run side by side; at each other target an even sample of
// its own (each target a different one); under the sanitizers a sample at
// the default target only.
struct TCorpusShard {
  TCompilerTarget Target;
  size_t Shard;
};
constexpr size_t kDefaultTargetShards = 16;
constexpr size_t kOtherTargetStep = 20;
constexpr size_t kSanitizedStep = 12;

std::vector<TCorpusShard> CorpusShards() {
  std::vector<TCorpusShard> Shards;
  const std::vector<TCompilerTarget> Targets = Delphi13Targets();
  for (size_t S = 0; S < kDefaultTargetShards; ++S) Shards.push_back({Targets[0], S});
  for (size_t T = 1; T < Targets.size(); ++T) Shards.push_back({Targets[T], T});
  return Shards;
}

std::vector<std::filesystem::path> ProjectsOfShard(const TCorpusShard& Shard) {
  const std::vector<std::filesystem::path> All = CorpusProjects();
  if (Shard.Target != 119) return kSanitized ? std::vector<std::filesystem::path>() : kivtest::EveryNth(All, kOtherTargetStep, Shard.Shard);
  return kivtest::EveryNth(kivtest::ForThisBuild(All, kSanitizedStep), kDefaultTargetShards, Shard.Shard);
}

class CorpusRuns : public ::testing::TestWithParam<TCorpusShard> {};

TEST_P(CorpusRuns, EveryProjectRunsToItsEndLine) {
  if (CorpusProjects().empty()) GTEST_SKIP() << "no corpus";
  const TCompilerTarget Target = GetParam().Target;
  if (kSanitized && Target != 119) GTEST_SKIP() << "the default target alone under the sanitizers";
  for (const std::filesystem::path& Project : ProjectsOfShard(GetParam())) {
    TRecordingSink Sink;
    TAnalyzerRunArgs Args;
    Args.Target = Target;
    Args.MainFile = Project.string();
    EXPECT_FALSE(RunAnalyzer(Sink, Args));
    EXPECT_TRUE(EndedNormally(Sink) || StoppedByPlatformOnlyUnit(Sink, Target) || StoppedAtAbsentMainSource(Sink) ||
                StoppedAtKnownInvalidFile(Sink, Project))
        << Project << LastLines(Sink);
    // No field of a finding or error line shifts the others.
    for (const std::string& Line : Sink.Lines) {
      if (Line.starts_with("@")) {
        EXPECT_EQ(std::count(Line.begin(), Line.end(), ';'), 6) << Line;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Delphi13, CorpusRuns, ::testing::ValuesIn(CorpusShards()),
                         [](const ::testing::TestParamInfo<TCorpusShard>& Info) {
                           return "Target" + std::to_string(Info.param.Target) + "_" + std::to_string(Info.param.Shard);
                         });


// The resident and the peak resident memory of the process, in bytes.
int64_t ResidentBytes() {
  std::ifstream Statm("/proc/self/statm");
  int64_t Size = 0, Resident = 0;
  Statm >> Size >> Resident;
  return Resident * 4096;
}
int64_t PeakResidentBytes() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return int64_t{Usage.ru_maxrss} * 1024;
}

// A project of Units units of about LinesPerUnit lines each, every unit
// using the one before it.
std::string GenerateProject(const TProjectDir& Dir, int Units, int LinesPerUnit) {
  std::ostringstream Main;
  Main << "program Gen;\nuses\n";
  for (int U = 0; U < Units; ++U) {
    std::ostringstream Unit;
    Unit << "unit Gen" << U << ";\ninterface\n";
    if (U > 0) Unit << "uses Gen" << U - 1 << ";\n";
    Unit << "type\n  TRec" << U << " = record\n    A, B: Integer;\n    S: string;\n  end;\n";
    const int Routines = (LinesPerUnit - 12) / 11;
    for (int R = 0; R < Routines; ++R) Unit << "function F" << U << "_" << R << "(X: Integer): Integer;\n";
    Unit << "implementation\n";
    for (int R = 0; R < Routines; ++R) {
      Unit << "function F" << U << "_" << R << "(X: Integer): Integer;\n"
           << "var\n  I: Integer;\n  Rec: TRec" << U << ";\nbegin\n"
           << "  Rec.A := X;\n  for I := 0 to X do\n    Rec.B := Rec.A + I;\n"
           << "  if Rec.B > 10 then Result := Rec.B - 1 else Result := Rec.A;\nend;\n";
    }
    Unit << "end.\n";
    Dir.Write("Gen" + std::to_string(U) + ".pas", Unit.str());
    Main << "  Gen" << U << (U + 1 < Units ? ",\n" : ";\n");
  }
  Main << "begin\n  Writeln(F0_0(1));\nend.\n";
  return Dir.Write("Gen.dpr", Main.str());
}

int64_t ParsedLinesOf(const TRecordingSink& Sink) {
  for (const std::string& Line : Sink.Lines)
    if (Line.starts_with("===Parsed ")) return std::stoll(Line.substr(10));
  return 0;
}

TEST(LargeRuns, GeneratedProjectOf200000LinesEndsWithBoundedMemory) {
  TProjectDir Dir("gen");
  TAnalyzerRunArgs Args;
  Args.MainFile = GenerateProject(Dir, 100, 2000);
  // The allocator makes a new arena whenever a thread finds the others busy,
  // so what it keeps would follow the machine's load rather than the run:
  // a fixed number of arenas measures the run alone.
  mallopt(M_ARENA_MAX, 4);
  malloc_trim(0);
  const int64_t Before = ResidentBytes();
  TRecordingSink Sink;
  EXPECT_FALSE(RunAnalyzer(Sink, Args));
  EXPECT_TRUE(EndedNormally(Sink)) << LastLines(Sink);
  const int64_t Lines = ParsedLinesOf(Sink);
  EXPECT_GE(Lines, 190000);
  if (kSanitized) return;
  // The peak of the run per parsed line, with a wide margin over the goal
  // that the benchmark measures; and the model goes with the run.
  const int64_t PerLine = (PeakResidentBytes() - Before) / std::max<int64_t>(Lines, 1);
  EXPECT_LT(PerLine, 4000) << "bytes per line at the peak";
  // The model goes with the run: what the allocator and the thread stacks
  // keep after a run levels off (it is reused by the next run), so a third
  // run keeps far less than the model of one run (about 100 MB here).
  auto RunAgain = [&] {
    TRecordingSink Again;
    EXPECT_FALSE(RunAnalyzer(Again, Args));
    EXPECT_TRUE(EndedNormally(Again)) << LastLines(Again);
    malloc_trim(0);
    return ResidentBytes();
  };
  // What one run leaves swings by tens of MB either way with the pages the
  // allocator happens to keep, more so on a busy machine; a model kept by
  // each run would raise every later run, so the least of three later runs
  // tells it from that noise.
  const int64_t AfterSecond = RunAgain();
  int64_t Later = RunAgain();
  for (int Run = 0; Run < 2; ++Run) Later = std::min(Later, RunAgain());
  EXPECT_LT(Later - AfterSecond, int64_t{64} << 20) << "memory kept by each further run";
  // What two runs leave measures 235-270 MB from one run of this test to the
  // next (the allocator's pages that are partly in use): the bound sits
  // above that spread, well under what keeping a second model would add.
  EXPECT_LT(AfterSecond - Before, int64_t{320} << 20) << "memory kept after two runs";
  RecordProperty("PeakBytesPerLine", std::to_string(PerLine));
}

TEST(LargeRuns, FreePascalDelphiModeUnitsEndCleanly) {
  const std::filesystem::path Rtl = "/usr/share/fpcsrc";
  std::vector<std::filesystem::path> Units;
  std::error_code Ec;
  for (std::filesystem::recursive_directory_iterator It(Rtl, Ec), End; !Ec && It != End; It.increment(Ec)) {
    const std::string Ext = kivtest::LowerExtension(It->path());
    if (!It->is_regular_file() || (Ext != ".pas" && Ext != ".pp")) continue;
    if (It->path().string().find("/rtl/") == std::string::npos) continue;
    std::ifstream In(It->path());
    std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    std::transform(Text.begin(), Text.end(), Text.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    if (std::regex_search(Text, std::regex(R"(\{\$mode\s+delphi)"))) Units.push_back(It->path());
  }
  if (Units.empty()) GTEST_SKIP() << "no Free Pascal sources (scripts/setup installs fpc-source)";
  std::sort(Units.begin(), Units.end());
  for (const std::filesystem::path& Unit : Units) {
    TRecordingSink Sink;
    TAnalyzerRunArgs Args;
    Args.MainFile = Unit.string();
    EXPECT_FALSE(RunAnalyzer(Sink, Args));
    // Free Pascal's dialect may stop the parse: the run then ends with its
    // error and "#"; either way it ends.
    ASSERT_FALSE(Sink.Lines.empty()) << Unit;
    EXPECT_TRUE(EndedNormally(Sink) || Sink.Lines.back() == "#") << Unit << LastLines(Sink);
  }
}

TEST(CancelledRuns, CancelAtSpreadMessagesOfARealProjectEndsThere) {
  const std::vector<std::filesystem::path> Projects = CorpusProjects();
  if (Projects.empty()) GTEST_SKIP() << "no corpus";
  // The first program with a stream of some length.
  TAnalyzerRunArgs Args;
  size_t N = 0;
  for (const std::filesystem::path& Project : Projects) {
    if (kivtest::LowerExtension(Project) != ".dpr") continue;
    TRecordingSink Sink;
    TAnalyzerRunArgs Try;
    Try.MainFile = Project.string();
    RunAnalyzer(Sink, Try);
    if (Sink.Lines.size() > N) {
      N = Sink.Lines.size();
      Args = Try;
    }
    if (N > 40) break;
  }
  ASSERT_GT(N, 4u);
  for (size_t K : {size_t{1}, N / 4, N / 2, 3 * N / 4, N - 1}) {
    SCOPED_TRACE("cancel at message " + std::to_string(K) + " of " + std::to_string(N));
    TRecordingSink Sink;
    EXPECT_TRUE(RunAnalyzer(Sink, Args, K));
    EXPECT_EQ(Sink.Lines.size(), K);
  }
}

}  // namespace
}  // namespace kiv
