// The predefinition step that starts every analysis: the basic types, the
// intrinsic routines and the System unit of a compiler target, declared into
// a fresh run. BM_FreshRun is the part every run pays anyway (globals and
// element pools); BM_Predefine adds the step, so the difference is its cost.
// BM_BasicTypeSizes asks the size of every type of the predefined types list
// and whether it is a PChar type, as the portability checks ask them.
#include <benchmark/benchmark.h>

#include "model/AnalysisGlobals.h"
#include "model/TypeKinds.h"
#include "model/TypeSizes.h"
#include "predefined/Predefinition.h"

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

void BM_BasicTypeSizes(benchmark::State& state) {
  kiv::TAnalysisGlobals globals;
  globals.Settings.Target = 119;
  globals.ResetObjectPools();
  kiv::BuildPredefinedDeclarations(globals);
  const kiv::TIdList& types = *globals.SymbolLists.Get(kiv::slTypes);
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t i = 0; i < types.Count(); ++i) {
      sum += kiv::ElementTypeSize(types[i], 119);
      sum += kiv::IsPCharType(types[i]) ? 1 : 0;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["types"] = static_cast<double>(types.Count());
}

}  // namespace

BENCHMARK(BM_BasicTypeSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreshRun)->Arg(119)->Unit(benchmark::kMicrosecond);
// One target of each System table: 13, 12, 11, 10.4, 10.3, 10.2, 10.1, 10,
// XE8, XE7, XE6, XE5, XE3 and XE4, XE and XE2, 2007 to 2010.
BENCHMARK(BM_Predefine)
    ->Arg(119)
    ->Arg(118)
    ->Arg(125)
    ->Arg(107)
    ->Arg(117)
    ->Arg(96)
    ->Arg(104)
    ->Arg(86)
    ->Arg(92)
    ->Arg(76)
    ->Arg(79)
    ->Arg(84)
    ->Arg(68)
    ->Arg(73)
    ->Arg(61)
    ->Arg(54)
    ->Arg(47)
    ->Arg(41)
    ->Arg(35)
    ->Arg(31)
    ->Arg(21)
    ->Arg(18)
    ->Arg(13)
    ->Arg(14)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
