// The analysis pass over the expressions of parsed real code, with one
// worker and with every core: each program of ../shared/corpus is parsed
// whole (not timed), then its expressions are evaluated and checked on the
// pool (timed). The per-expression work is the evaluation (constants and
// variables folded, parts split and evaluated) and a check that reads the
// value; the counters give expressions/s and lines/s of the pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "flow/PExprManager.h"
#include "flow/PExprThread.h"
#include "flow/PExprValues.h"
#include "model/PAnalysisGlobals.h"
#include "analysis/PParseRun.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> CorpusPrograms() {
  std::vector<std::string> Files;
  std::error_code Ec;
  if (!fs::is_directory(KIV_CORPUS, Ec)) return Files;
  for (fs::recursive_directory_iterator It(KIV_CORPUS, Ec), End; !Ec && It != End; It.increment(Ec)) {
    std::string Ext = It->path().extension().string();
    for (char& C : Ext) C = static_cast<char>(C >= 'A' && C <= 'Z' ? C + ('a' - 'A') : C);
    if (It->is_regular_file(Ec) && Ext == ".dpr") Files.push_back(It->path().string());
  }
  std::sort(Files.begin(), Files.end());
  return Files;
}

kiv::TExprPassSteps Steps() {
  kiv::TExprPassSteps S;
  S.Evaluate = [] {
    return [](kiv::TBaseExpression& E, int32_t) {
      if (kiv::IsCompositeExpression(&E)) static_cast<kiv::TExpression&>(E).EvaluateAndCheck({});
    };
  };
  S.Check = [] {
    return [](kiv::TBaseExpression& E, int32_t) {
      int64_t V = 0;
      benchmark::DoNotOptimize(E.EvaluatedInt64(V));
    };
  };
  return S;
}

// Arg 0: the default count (KIV_THREADS, else the cores); otherwise that many workers.
void BM_ExprPassCorpusProjects(benchmark::State& State) {
  static const std::vector<std::string> Files = CorpusPrograms();
  if (Files.empty()) {
    State.SkipWithError("no corpus beside the repository (../shared/corpus)");
    return;
  }
  const kiv::TExprPassSteps S = Steps();
  const int Workers = static_cast<int>(State.range(0));
  int64_t Expressions = 0, Lines = 0;
  for (auto _ : State) {
    Expressions = Lines = 0;
    for (const std::string& File : Files) {
      State.PauseTiming();
      auto Run = std::make_unique<kiv::TParseRun>(kiv::TParseRunOptions{});
      Lines += Run->Parse(File).TotalLines;
      kiv::TExprManager& Store = *kiv::RunExprManager(Run->Globals());
      Expressions += Store.ExpressionCount() - 1;
      State.ResumeTiming();
      Store.ProcessAll(S, Workers);
      State.PauseTiming();
      Run.reset();  // released outside the timing
      State.ResumeTiming();
    }
  }
  using benchmark::Counter;
  // Arg 0 starts a worker per thousand expressions of a program, at most this many.
  State.counters["max workers"] = Counter(Workers > 0 ? Workers : kiv::ExprWorkerCount());
  State.counters["expressions/s"] = Counter(static_cast<double>(Expressions), Counter::kIsIterationInvariantRate);
  State.counters["lines/s"] = Counter(static_cast<double>(Lines), Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ExprPassCorpusProjects)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
