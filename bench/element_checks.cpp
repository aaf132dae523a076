// The checkers over real projects: every .dpr file of ../shared/corpus is
// parsed with the units it uses once (before timing); each iteration then
// runs the engine's checks (every one of them, or one section's: family 1..7
// is STWA, WARN, MEMO, COWA, CONV, OPTI, REDU) over every parsed project
// with a fresh analyzer, as a run does after its parse. Counters: source
// lines per second of the checks alone, the parse's own rate on the same
// projects, and the findings.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/CheckCatalogue.h"
#include "analysis/Analyzer.h"
#include "analysis/VoxcoreOptions.h"
#include "model/AnalysisGlobals.h"
#include "analysis/ProjectParse.h"

namespace {

namespace fs = std::filesystem;

struct TParsedProjects {
  std::vector<std::unique_ptr<kiv::TProjectParse>> Runs;
  int64_t SourceLines = 0;
  double ParseSeconds = 0;
};

const TParsedProjects& Projects() {
  static const TParsedProjects Parsed = [] {
    TParsedProjects P;
    // The environment may point elsewhere (a worktree without ../shared).
    const char* Env = std::getenv("KIV_CORPUS");
    const fs::path Root = Env != nullptr && *Env != 0 ? fs::path(Env) : fs::path(KIV_CORPUS);
    std::error_code Ec;
    if (!fs::is_directory(Root, Ec)) return P;
    std::vector<std::string> Files;
    for (fs::recursive_directory_iterator It(Root, Ec), End; !Ec && It != End; It.increment(Ec)) {
      std::string Ext = It->path().extension().string();
      std::transform(Ext.begin(), Ext.end(), Ext.begin(), [](unsigned char Ch) { return std::tolower(Ch); });
      if (It->is_regular_file(Ec) && Ext == ".dpr") Files.push_back(It->path().string());
    }
    std::sort(Files.begin(), Files.end());
    for (const std::string& File : Files) {
      kiv::TProjectParseOptions Options;
      Options.SearchDirs.push_back(fs::path(File).parent_path().string());
      auto Run = std::make_unique<kiv::TProjectParse>(Options);
      const kiv::TProjectParseResult Result = Run->Parse(File);
      if (!Result.Ok()) continue;
      P.SourceLines += Result.TotalLines;
      P.ParseSeconds += Result.Seconds;
      P.Runs.push_back(std::move(Run));
    }
    return P;
  }();
  return Parsed;
}

class TCountingSink : public kiv::TMessageSink {
 public:
  void Post(std::string Text) override { Findings += Text[0] == '@' ? 1 : 0; }
  int64_t Findings = 0;
};

void BM_ElementChecks(benchmark::State& State) {
  const TParsedProjects& P = Projects();
  if (P.Runs.empty()) {
    State.SkipWithError("no corpus");
    return;
  }
  auto Options = std::make_unique<kiv::TEngineOptions>();
  Options->AlertsEnabled = Options->ConventionsEnabled = Options->OptimizationsEnabled = 1;
  Options->ReductionsEnabled = 1;
  static constexpr std::string_view kFamilies[] = {"", "STWA", "WARN", "MEMO", "COWA", "CONV", "OPTI", "REDU"};
  const std::string_view Family = kFamilies[State.range(0)];
  for (const kiv::TCheckInfo& Check : kiv::AllChecks())
    if (Family.empty() || Check.SectionCode == Family) kiv::SetCheckEnabled(*Options, Check, true);
  int64_t Findings = 0;
  for (auto _ : State) {
    TCountingSink Sink;
    for (const auto& Run : P.Runs) {
      kiv::TDelphiProjectAnalyzer Analyzer(Sink);
      Analyzer.SetUpForTest(*Options, &Run->Globals(), std::string(), true);
      Analyzer.RunChecks();
    }
    Findings = Sink.Findings;
  }
  State.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(P.SourceLines), benchmark::Counter::kIsIterationInvariantRate);
  State.counters["parse lines/s"] = P.ParseSeconds > 0 ? static_cast<double>(P.SourceLines) / P.ParseSeconds : 0;
  State.counters["findings"] = static_cast<double>(Findings);
}
BENCHMARK(BM_ElementChecks)->ArgName("family")->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
