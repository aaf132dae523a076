// Whole analysis runs over the corpus's programs and packages: set-up,
// parse, post-parse passes, checks and summary, with every check off (the
// parse phase then records no expressions) and with every check on.
// Reports parsed lines per second of wall time (the runs work on their own
// big-stack threads) and the resident bytes per parsed line that the model
// holds when the checks start.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/Analyzer.h"
#include "analysis/VoxcoreOptions.h"
#include "bench/BenchOptions.h"
#include "platform/BigStackThread.h"

namespace {

using namespace kiv;
using kivbench::OptionsWithChecks;

std::vector<std::string> CorpusMainFiles() {
  std::vector<std::string> Files;
  std::error_code Ec;
  const char* Env = std::getenv("KIV_CORPUS");
  for (std::filesystem::recursive_directory_iterator It(Env != nullptr ? Env : KIV_CORPUS, Ec), End; !Ec && It != End; It.increment(Ec)) {
    std::string Ext = It->path().extension().string();
    std::transform(Ext.begin(), Ext.end(), Ext.begin(), [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    if (It->is_regular_file() && (Ext == ".dpr" || Ext == ".dpk")) Files.push_back(It->path().string());
  }
  std::sort(Files.begin(), Files.end());
  return Files;
}

int64_t ResidentBytes() {
  std::ifstream Statm("/proc/self/statm");
  int64_t Size = 0, Resident = 0;
  Statm >> Size >> Resident;
  return Resident * 4096;
}


// Counts the run's lines and notes the model's memory at the statistics
// line, which comes when the parse and its passes are done.
class TMeasuringSink : public TMessageSink {
 public:
  void Post(std::string Text) override {
    if (Text.starts_with("===Parsed ")) {
      Lines += std::stoll(Text.substr(10));
      ModelBytes += std::max<int64_t>(ResidentBytes() - Baseline, 0);
    }
    if (Text == "Analysis completed") ++Completed;
  }
  int64_t Baseline = 0;
  int64_t Lines = 0;
  int64_t ModelBytes = 0;
  int Completed = 0;
};

void BM_AnalyzeCorpus(benchmark::State& State) {
  const std::vector<std::string> Files = CorpusMainFiles();
  if (Files.empty()) {
    State.SkipWithError("no corpus");
    return;
  }
  const TEngineOptions Options = OptionsWithChecks(State.range(0) != 0);
  // The expression pass on one worker, or on every core (the default).
  if (State.range(1) == 1)
    setenv("KIV_THREADS", "1", 1);
  else
    unsetenv("KIV_THREADS");
  TMeasuringSink Sink;
  int Runs = 0;
  for (auto _ : State) {
    for (const std::string& File : Files) {
      malloc_trim(0);
      Sink.Baseline = ResidentBytes();
      TDelphiProjectAnalyzer Analyzer(Sink);
      TAnalyzerRunArgs Args;
      Args.MainFile = File;
      plat::RunWithBigStack([&] { Analyzer.Run(Options, Args); });
      ++Runs;
    }
  }
  State.counters["lines/s"] = benchmark::Counter(static_cast<double>(Sink.Lines), benchmark::Counter::kIsRate);
  State.counters["bytes/line"] =
      static_cast<double>(Sink.ModelBytes) / static_cast<double>(std::max<int64_t>(Sink.Lines, 1));
  State.counters["completed"] = static_cast<double>(Sink.Completed) / std::max(Runs, 1);
  State.counters["lines"] = static_cast<double>(Sink.Lines) / static_cast<double>(std::max<int64_t>(State.iterations(), 1));
}

BENCHMARK(BM_AnalyzeCorpus)
    ->ArgNames({"checks", "one_worker"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
