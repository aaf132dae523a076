// Walking the embedded predefined tables of one target, as every analysis
// start does before it builds the declarations.
#include <benchmark/benchmark.h>

#include "predefined/TableReader.h"

namespace {

// Both table benchmarks run through here, so they differ only in the family they pass; the target
// comes from Arg and also filters the rows in Next.
void WalkTable(benchmark::State& state, kiv::TTableFamily family) {
  const int target = static_cast<int>(state.range(0));
  const kiv::TEmbeddedTable* table = kiv::FindTableFor(family, target);
  // Tested before the timing loop, because the loop reads the table's name and text through this
  // pointer.
  if (table == nullptr) {
    state.SkipWithError("no table for the target");
    return;
  }
  int64_t rows = 0;
  for (auto _ : state) {
    // Each iteration needs a new reader: the walk ends only when Next returns false.
    kiv::TTableReader reader(table->name, table->text);
    kiv::TTableRow row;
    while (reader.Next(row, target)) {
      benchmark::DoNotOptimize(row.name.data());
      ++rows;
    }
  }
  // rows has already been summed over the iterations, so it is not multiplied by their number.
  state.SetItemsProcessed(rows);
}

void BM_WalkSystemTable(benchmark::State& state) { WalkTable(state, kiv::TTableFamily::System); }
void BM_WalkIntrinsicTable(benchmark::State& state) { WalkTable(state, kiv::TTableFamily::Intrinsic); }
void BM_FindTableFor(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kiv::FindTableFor(kiv::TTableFamily::System, 119));
}

}  // namespace

BENCHMARK(BM_WalkSystemTable)->Arg(119)->Arg(118);
BENCHMARK(BM_WalkIntrinsicTable)->Arg(119)->Arg(118);
BENCHMARK(BM_FindTableFor);
BENCHMARK_MAIN();
