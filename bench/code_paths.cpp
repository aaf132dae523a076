// Code paths of real routines: every .pas and .dpr file of ../shared/corpus
// is parsed alone once (before timing); each iteration then computes the
// code paths of every routine of every file with a fresh handler per file,
// as a worker of the analysis does for its share of the routines.
// Counters: routines and body lines per second, source lines per second
// beside the parse's own rate on the same files, the paths made, and how
// many routines hit the path limit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "flow/CodePaths.h"
#include "flow/CodeStructures.h"
#include "model/AnalysisGlobals.h"
#include "analysis/ProjectParse.h"
#include "source/SourceModules.h"

namespace {

namespace fs = std::filesystem;

struct TParsedCorpus {
  std::vector<std::unique_ptr<kiv::TProjectParse>> Runs;
  int64_t Routines = 0;
  int64_t Lines = 0;       // routine body lines
  int64_t SourceLines = 0;  // every line parsed
  double ParseSeconds = 0;  // the parse of those lines, as the runs measured it
};

const TParsedCorpus& Corpus() {
  static const TParsedCorpus Parsed = [] {
    TParsedCorpus C;
    // The environment may point elsewhere (a worktree without ../shared).
    const char* Env = std::getenv("KIV_CORPUS");
    const fs::path Root = Env != nullptr && *Env != 0 ? fs::path(Env) : fs::path(KIV_CORPUS);
    std::error_code Ec;
    if (!fs::is_directory(Root, Ec)) return C;
    std::vector<std::string> Files;
    for (fs::recursive_directory_iterator It(Root, Ec), End; !Ec && It != End; It.increment(Ec)) {
      std::string Ext = It->path().extension().string();
      std::transform(Ext.begin(), Ext.end(), Ext.begin(), [](unsigned char Ch) { return std::tolower(Ch); });
      if (It->is_regular_file(Ec) && (Ext == ".pas" || Ext == ".dpr")) Files.push_back(It->path().string());
    }
    std::sort(Files.begin(), Files.end());
    kiv::TProjectParseOptions Options;
    Options.Quick = true;
    for (const std::string& File : Files) {
      auto Run = std::make_unique<kiv::TProjectParse>(Options);
      const kiv::TProjectParseResult Result = Run->Parse(File);
      if (!Result.Ok() || Run->MainModule() == nullptr) continue;
      C.SourceLines += Result.TotalLines;
      C.ParseSeconds += Result.Seconds;
      if (kiv::TCodeStructures* Rec = kiv::RunCodeStructures(Run->Globals())) kiv::IndexCodeStructures(*Rec);
      for (const kiv::TAbsSubprog* S : Run->MainModule()->Subprogs) {
        ++C.Routines;
        if (S->CodeEndsLoc.Position >= S->CodeBeginsLoc.Position)
          C.Lines += S->CodeEndsLoc.Position - S->CodeBeginsLoc.Position + 1;
      }
      C.Runs.push_back(std::move(Run));
    }
    return C;
  }();
  return Parsed;
}

void BM_CodePathsCorpus(benchmark::State& State) {
  const TParsedCorpus& C = Corpus();
  if (C.Runs.empty()) {
    State.SkipWithError("no corpus beside the repository (../shared/corpus)");
    return;
  }
  int64_t Paths = 0, TooComplex = 0;
  for (auto _ : State) {
    Paths = TooComplex = 0;
    for (const auto& Run : C.Runs) {
      kiv::TCodePathsHandler Handler(*kiv::RunCodeStructures(Run->Globals()));
      for (const kiv::TAbsSubprog* S : Run->MainModule()->Subprogs) {
        Paths += static_cast<int64_t>(Handler.GetPaths(S).size());
        TooComplex += Handler.TooComplex() ? 1 : 0;
      }
    }
    benchmark::DoNotOptimize(Paths);
  }
  using benchmark::Counter;
  State.counters["routines"] = Counter(static_cast<double>(C.Routines));
  State.counters["routines/s"] = Counter(static_cast<double>(C.Routines), Counter::kIsIterationInvariantRate);
  State.counters["lines/s"] = Counter(static_cast<double>(C.Lines), Counter::kIsIterationInvariantRate);
  // Source lines per second, to set beside the parse of the same files.
  State.counters["source lines/s"] = Counter(static_cast<double>(C.SourceLines), Counter::kIsIterationInvariantRate);
  State.counters["parse lines/s"] = Counter(C.ParseSeconds > 0 ? static_cast<double>(C.SourceLines) / C.ParseSeconds : 0);
  State.counters["paths"] = Counter(static_cast<double>(Paths));
  State.counters["too complex"] = Counter(static_cast<double>(TooComplex));
}
BENCHMARK(BM_CodePathsCorpus)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
