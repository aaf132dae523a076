// Pre-scanning the whole Free Pascal source tree (Debian's fpc-source, every
// .pas, .pp, .inc, .lpr and .dpr file):
// - BM_PrescanFpcSource: the line pre-scan alone, over lines read and
//   decoded before timing;
// - BM_LoadAndPrescanFpcSource: each file as the main file of a run of its
//   own, located, read with its include files and pre-scanned, as the engine
//   loads a module (the runs are set up before the timing).
// - BM_LoadedModuleHeap: the heap bytes per line a loaded module holds.
// Files that end with one of the engine's messages (Free Pascal is not
// Delphi everywhere) count as "errors"; the counters give MB/s and lines/s.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "foundation/FilePaths.h"
#include "model/AnalysisGlobals.h"
#include "source/Directives.h"
#include "source/CodeLines.h"
#include "source/ParserOptions.h"
#include "source/SourceModules.h"
#include "support/FpcSourceTree.h"

namespace {

// The tree's texts split into lines once, before timing.
struct TTree {
  std::vector<std::string> Paths;
  std::vector<std::vector<std::string>> Lines;
  int64_t Bytes = 0;
  int64_t LineCount = 0;
  int64_t Skipped = 0;  // files that do not decode
};

const TTree& Tree() {
  static const TTree Split = [] {
    const kivtest::TFpcTree& Loaded = kivtest::LoadedFpcTree();
    TTree T;
    T.Bytes = Loaded.Bytes;
    T.Skipped = Loaded.Skipped;
    for (size_t I = 0; I < Loaded.Texts.size(); ++I) {
      std::vector<std::string> Lines;
      kiv::SplitSourceLines(Loaded.Texts[I], Lines);
      T.LineCount += static_cast<int64_t>(Lines.size());
      T.Paths.push_back(Loaded.Paths[I].string());
      T.Lines.push_back(std::move(Lines));
    }
    return T;
  }();
  return Split;
}

void SetCounters(benchmark::State& State, const TTree& T, int64_t Errors) {
  using benchmark::Counter;
  State.SetBytesProcessed(State.iterations() * T.Bytes);
  State.counters["MB/s"] = Counter(static_cast<double>(T.Bytes) / 1e6, Counter::kIsIterationInvariantRate);
  State.counters["lines/s"] = Counter(static_cast<double>(T.LineCount), Counter::kIsIterationInvariantRate);
  State.counters["files"] = Counter(static_cast<double>(T.Paths.size()));
  State.counters["lines"] = Counter(static_cast<double>(T.LineCount));
  State.counters["errors"] = Counter(static_cast<double>(Errors) / static_cast<double>(State.iterations()));
  State.counters["skipped"] = Counter(static_cast<double>(T.Skipped));
}

// One run's state for a main file: globals, module list, directive handler.
struct TModuleListSetup {
  kiv::TAnalysisGlobals Globals;
  kiv::TSourceModuleList* Modules;
  std::unique_ptr<kiv::TDirectiveHandler> Directives;

  explicit TModuleListSetup(kiv::TCompilerTarget Target) {
    Globals.Settings.Target = Target;
    Globals.Settings.ReportMissingIncludes = false;
    Modules = &kiv::InstallSourceModules(Globals);
    kiv::TParserOptions Options;
    kiv::CreateSwitchList(Options);
    kiv::SetDefaults(Options, true);
    Directives = std::make_unique<kiv::TDirectiveHandler>("", Options.Switches, "", Target, &Globals);
  }
  kiv::TSourceModule& Module(const std::string& Path) {
    return kiv::TSourceModule::Create(*Modules, 0, nullptr, nullptr, kiv::ExtractFilePath(Path), Path,
                                      kiv::ExtractFileBaseName(Path), Directives.get(), kiv::mkUnit);
  }
};

void BM_PrescanFpcSource(benchmark::State& State) {
  const TTree& T = Tree();
  if (T.Paths.empty()) {
    State.SkipWithError("no Free Pascal sources under /usr/share/fpcsrc (scripts/setup installs fpc-source)");
    return;
  }
  TModuleListSetup Run(119);
  kiv::TSourceModule& Owner = Run.Module("Bench.pas");
  int64_t Errors = 0;
  for (auto _ : State) {
    for (const std::vector<std::string>& File : T.Lines) {
      kiv::TCodeLines Lines(&Owner, Run.Directives.get());
      for (size_t I = 0; I < File.size(); ++I) Lines.AddLine(File[I], 0, static_cast<int32_t>(I));
      try {
        Lines.ScanLines();
      } catch (const kiv::EKivError&) {
        ++Errors;
      }
      benchmark::DoNotOptimize(Lines.Count());
    }
  }
  SetCounters(State, T, Errors);
}

void BM_LoadAndPrescanFpcSource(benchmark::State& State) {
  const TTree& T = Tree();
  if (T.Paths.empty()) {
    State.SkipWithError("no Free Pascal sources under /usr/share/fpcsrc (scripts/setup installs fpc-source)");
    return;
  }
  int64_t Errors = 0;
  int64_t ModuleLines = 0;
  for (auto _ : State) {
    for (const std::string& Path : T.Paths) {
      // The run's own set-up (globals, options, directive handler) is made,
      // and dropped, outside the timing: it is not the loading of a module.
      State.PauseTiming();
      auto Run = std::make_unique<TModuleListSetup>(119);
      State.ResumeTiming();
      kiv::TSourceModule& M = Run->Module(Path);
      try {
        M.LoadAndParse();
      } catch (const kiv::EKivError&) {
        ++Errors;
      }
      ModuleLines += M.Lines.Count();
      State.PauseTiming();
      Run.reset();
      State.ResumeTiming();
    }
  }
  SetCounters(State, T, Errors);
  // The lines of the loaded modules with their include files spliced in (the
  // pre-scan drops what follows a module's final "end.").
  State.counters["module lines"] =
      benchmark::Counter(static_cast<double>(ModuleLines) / static_cast<double>(State.iterations()));
}

// The heap a loaded module holds per line: each file loaded as above, the
// bytes in use measured (mallinfo2) before its module is made and after it
// is loaded and pre-scanned, while the module, its run's include-file cache
// and path listings are alive. One pass; the time is not the figure here.
void BM_LoadedModuleHeap(benchmark::State& State) {
  const TTree& T = Tree();
  if (T.Paths.empty()) {
    State.SkipWithError("no Free Pascal sources under /usr/share/fpcsrc (scripts/setup installs fpc-source)");
    return;
  }
  int64_t Bytes = 0;
  int64_t ModuleLines = 0;
  for (auto _ : State) {
    Bytes = 0;
    ModuleLines = 0;
    for (const std::string& Path : T.Paths) {
      auto Run = std::make_unique<TModuleListSetup>(119);
      Run->Directives->Reset(false);  // the run's own state, made before its first module
      const size_t Before = mallinfo2().uordblks;
      kiv::TSourceModule& M = Run->Module(Path);
      try {
        M.LoadAndParse();
      } catch (const kiv::EKivError&) {
      }
      const size_t After = mallinfo2().uordblks;
      if (M.Lines.Count() == 0) continue;
      Bytes += static_cast<int64_t>(After) - static_cast<int64_t>(Before);
      ModuleLines += M.Lines.Count();
    }
  }
  State.counters["module lines"] = benchmark::Counter(static_cast<double>(ModuleLines));
  State.counters["heap bytes/line"] =
      benchmark::Counter(static_cast<double>(Bytes) / static_cast<double>(std::max<int64_t>(ModuleLines, 1)));
}

}  // namespace

BENCHMARK(BM_PrescanFpcSource)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadAndPrescanFpcSource)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadedModuleHeap)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
