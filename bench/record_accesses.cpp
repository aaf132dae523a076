// Parsing a unit whose routines access the fields of one global record many
// times, once written whole: each access of a field reaches the field's
// instance, which takes over the earlier writes of the record. The time per
// access must stay flat as the accesses grow (10k against 40k).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/ProjectParse.h"

namespace {

namespace fs = std::filesystem;

// A unit with Accesses field accesses of the record G, 500 to a routine.
std::string RecordUnit(int Accesses) {
  std::string S = "unit U;\ninterface\ntype\n  TRec = record\n    A, B: Integer;\n  end;\nvar\n  G, H: TRec;\n"
                  "implementation\n";
  constexpr int kPerRoutine = 500;
  for (int Done = 0, R = 0; Done < Accesses; ++R) {
    S += "procedure P" + std::to_string(R) + ";\nbegin\n";
    if (R == 0) S += "  G := H;\n";
    for (int I = 0; I < kPerRoutine && Done < Accesses; I += 2, Done += 2) S += "  G.A := G.B + 1;\n";
    S += "end;\n";
  }
  return S + "end.\n";
}

void BM_ParseRecordAccesses(benchmark::State& State) {
  const auto Accesses = static_cast<int>(State.range(0));
  const fs::path Dir = fs::temp_directory_path() / ("kiv_bench_rec_" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  const fs::path File = Dir / "U.pas";
  std::ofstream(File, std::ios::binary) << RecordUnit(Accesses);
  kiv::TProjectParseOptions Options;
  Options.Quick = true;
  int64_t Errors = 0;
  for (auto _ : State) {
    kiv::TProjectParse Run(Options);
    const kiv::TProjectParseResult R = Run.Parse(File.string());
    Errors += R.Ok() ? 0 : 1;
  }
  State.counters["errors"] = static_cast<double>(Errors);
  State.counters["accesses/s"] =
      benchmark::Counter(static_cast<double>(Accesses), benchmark::Counter::kIsIterationInvariantRate);
  std::error_code Ec;
  fs::remove_all(Dir, Ec);
}
// The parse runs on a thread of its own: wall-clock time.
BENCHMARK(BM_ParseRecordAccesses)->Arg(10000)->Arg(40000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
