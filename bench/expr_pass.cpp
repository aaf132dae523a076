// The data-flow subsystem over whole real projects, everything switched on:
// each program of ../shared/corpus is parsed with the units it uses (the
// background thread evaluating constant declarations as the parser goes),
// then the analysis pass evaluates and checks every expression with every
// check and the common-subexpression analysis on, and then the usage of
// every local variable and parameter inside its routine is asked along the
// routine's code paths, as the run's checks ask it. Arg 1: one worker; arg
// 0: a worker per core. Counters: source lines per second of the whole, and
// the share of the time spent in the parse, the expression pass and the code
// paths with the usage queries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/ExpressionPass.h"
#include "analysis/ProjectParse.h"
#include "flow/ExpressionStore.h"
#include "flow/ExpressionThread.h"
#include "flow/UsageInRoutines.h"
#include "flow/UsagePaths.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

std::vector<std::string> CorpusPrograms() {
  std::vector<std::string> Files;
  // The environment may point elsewhere (a worktree without ../shared).
  const char* Env = std::getenv("KIV_CORPUS");
  const fs::path Root = Env != nullptr && *Env != 0 ? fs::path(Env) : fs::path(KIV_CORPUS);
  std::error_code Ec;
  if (!fs::is_directory(Root, Ec)) return Files;
  for (fs::recursive_directory_iterator It(Root, Ec), End; !Ec && It != End; It.increment(Ec)) {
    std::string Ext = It->path().extension().string();
    for (char& C : Ext) C = static_cast<char>(C >= 'A' && C <= 'Z' ? C + ('a' - 'A') : C);
    if (It->is_regular_file(Ec) && Ext == ".dpr") Files.push_back(It->path().string());
  }
  std::sort(Files.begin(), Files.end());
  return Files;
}

double Since(TClock::time_point Start) { return std::chrono::duration<double>(TClock::now() - Start).count(); }

// Every local variable and parameter asked inside its routine; gives the
// number of queries.
int64_t AskEveryLocal(kiv::TAnalysisGlobals& G) {
  const std::unique_ptr<kiv::IUsagePathSource> Paths = kiv::MakeUsagePathSource(G);
  int64_t Queries = 0;
  for (const kiv::TSymbolList L : {kiv::slParameters, kiv::slVariables}) {
    const kiv::TIdList& List = G.List(L);
    for (int32_t I = 0; I < List.Count(); ++I) {
      kiv::TAbsBaseElement* E = kiv::AsBase(List[I]);
      if (E == nullptr || E->SubprogOwner == nullptr || E->SubprogOwner->CodeBeginsLoc == kiv::NoLoc) continue;
      benchmark::DoNotOptimize(
          kiv::UsageInSubFlags(*Paths, &G.RefListCache, E, kiv::umDefault, E->SubprogOwner));
      ++Queries;
    }
  }
  return Queries;
}

void BM_DataFlowCorpusProjects(benchmark::State& State) {
  static const std::vector<std::string> Files = CorpusPrograms();
  if (Files.empty()) {
    State.SkipWithError("no corpus beside the repository (../shared/corpus, or KIV_CORPUS)");
    return;
  }
  const int Workers = State.range(0) > 0 ? static_cast<int>(State.range(0)) : kiv::ExprWorkerCount(nullptr);
  int64_t Lines = 0, Expressions = 0, Queries = 0;
  double Parse = 0, Pass = 0, Usage = 0;
  for (auto _ : State) {
    Lines = Expressions = Queries = 0;
    Parse = Pass = Usage = 0;
    for (const std::string& File : Files) {
      auto Run = std::make_unique<kiv::TProjectParse>(kiv::TProjectParseOptions{});
      TClock::time_point Start = TClock::now();
      Lines += Run->Parse(File).TotalLines;
      Parse += Since(Start);
      kiv::TAnalysisGlobals& G = Run->Globals();
      Expressions += kiv::RunExprManager(G)->ExpressionCount() - 1;
      Start = TClock::now();
      kiv::ProcessExpressions(G, Workers);
      Pass += Since(Start);
      Start = TClock::now();
      Queries += AskEveryLocal(G);
      Usage += Since(Start);
      State.PauseTiming();
      Run.reset();  // released outside the timing
      State.ResumeTiming();
    }
  }
  using benchmark::Counter;
  const double Whole = Parse + Pass + Usage;
  State.counters["workers"] = Counter(Workers);
  State.counters["lines/s"] = Counter(static_cast<double>(Lines), Counter::kIsIterationInvariantRate);
  State.counters["parse lines/s"] = Counter(Parse > 0 ? static_cast<double>(Lines) / Parse : 0);
  State.counters["expressions"] = Counter(static_cast<double>(Expressions));
  State.counters["usage queries"] = Counter(static_cast<double>(Queries));
  State.counters["parse %"] = Counter(Whole > 0 ? 100 * Parse / Whole : 0);
  State.counters["expr pass %"] = Counter(Whole > 0 ? 100 * Pass / Whole : 0);
  State.counters["paths+usage %"] = Counter(Whole > 0 ? 100 * Usage / Whole : 0);
}
BENCHMARK(BM_DataFlowCorpusProjects)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
