// The predefinition step that starts every analysis: the basic types, the
// intrinsic routines and the System unit of a compiler target, declared into
// a fresh run. BM_FreshRun is the part every run pays anyway (globals and
// element pools); BM_Predefine adds the step, so the difference is its cost.
#include <benchmark/benchmark.h>

#include "model/PAnalysisGlobals.h"
#include "predefined/PPreDef.h"

namespace {

void BM_FreshRun(benchmark::State& state) {
  for (auto _ : state) {
    kiv::TAnalysisGlobals globals;
    globals.Settings.Target = static_cast<kiv::TCompilerTarget>(state.range(0));
    globals.ResetObjectPools();
    benchmark::DoNotOptimize(globals.SymbolLists.Get(kiv::slTypes));
  }
}

void BM_Predefine(benchmark::State& state) {
  int64_t elements = 0;
  for (auto _ : state) {
    kiv::TAnalysisGlobals globals;
    globals.Settings.Target = static_cast<kiv::TCompilerTarget>(state.range(0));
    globals.ResetObjectPools();
    kiv::BuildPredefinedDeclarations(globals);
    elements += static_cast<int64_t>(globals.PredefinedElements.size());
  }
  state.counters["indexed"] = benchmark::Counter(static_cast<double>(elements), benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_FreshRun)->Arg(119)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Predefine)->Arg(119)->Arg(118)->Arg(125)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
