// The numeric evaluator on typical constant declarations after their symbols
// were replaced by values: the text form (the expression model's path) and
// the Int64 form (literal arguments of overloaded calls).
#include <benchmark/benchmark.h>

#include <string>

#include "flow/NumericEvaluator.h"

namespace {

constexpr const char* kExpressions[] = {
    "(1 shl 16) - 1",
    "256 * 4 + 1024 div 3",
    "not 5 and 255",
    "(100 - 20) / 3.5",
    "round(2.5 * 3) mod 7",
};

void BM_EvaluateConstText(benchmark::State& State) {
  const std::string Text = kExpressions[State.range(0)];
  std::string ValueText;
  bool Failed;
  for (auto _ : State) {
    kiv::EvaluateConstText(Text, Failed, ValueText);
    benchmark::DoNotOptimize(ValueText.data());
  }
  State.SetLabel(Text + " = " + ValueText);
}
BENCHMARK(BM_EvaluateConstText)->DenseRange(0, 4);

void BM_EvaluateConstInt64(benchmark::State& State) {
  const std::string Text = "(1 shl 16) - 1";
  bool Failed;
  for (auto _ : State) benchmark::DoNotOptimize(kiv::EvaluateConstInt64(Text, Failed));
}
BENCHMARK(BM_EvaluateConstInt64);

}  // namespace

BENCHMARK_MAIN();
