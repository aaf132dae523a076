// The expression store on real code: the expressions the parser records for
// every unit and program of ../shared/corpus (each parsed alone, quick), their
// tokens replayed into a fresh store of a run of its own.
// - BM_RecordExpressions: recording speed (expressions and tokens per second)
//   and the heap the stored expressions hold, per expression and per source
//   line of the corpus.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <filesystem>
#include <string>
#include <vector>

#include "flow/ExpressionStore.h"
#include "model/AnalysisGlobals.h"
#include "analysis/ProjectParse.h"

namespace {

namespace fs = std::filesystem;

fs::path CorpusRoot() {
  // The error_code overload gives false for a missing folder instead of throwing, so an absent
  // KIV_CORPUS folder just starts the search below.
  std::error_code Ec;
  if (fs::is_directory(KIV_CORPUS, Ec)) return KIV_CORPUS;
  // Climbs from the working directory to the root. Each level tries its own shared/corpus first,
  // then that of its parent, so the nearest folder wins.
  for (fs::path Dir = fs::current_path(); !Dir.empty(); Dir = Dir.parent_path()) {
    if (fs::is_directory(Dir / "shared" / "corpus", Ec)) return Dir / "shared" / "corpus";
    if (fs::is_directory(Dir / ".." / "shared" / "corpus", Ec)) return Dir / ".." / "shared" / "corpus";
    // The root is its own parent and never becomes an empty path, so without this stop the loop
    // would not end there.
    if (Dir == Dir.parent_path()) break;
  }
  return "/work/shared/corpus";
}

// One recorded expression: its context kind and the token texts as the
// parser handed them over.
struct TRecording {
  uint8_t Kind;
  std::vector<std::string> Tokens;
};

struct TCorpusRecordings {
  std::vector<TRecording> Items;
  int64_t Lines = 0;
  int64_t Tokens = 0;
};

// The static is filled on the first call and kept, so parsing happens once, before the timed loop,
// however often the library calls the benchmark.
const TCorpusRecordings& Recordings() {
  static const TCorpusRecordings R = [] {
    TCorpusRecordings Out;
    for (const auto& E : fs::recursive_directory_iterator(CorpusRoot())) {
      const std::string Ext = E.path().extension().string();
      if (Ext != ".pas" && Ext != ".dpr" && Ext != ".dpk") continue;
      kiv::TProjectParseOptions Options;
      Options.Quick = true;
      kiv::TProjectParse Run(Options);
      const kiv::TProjectParseResult Result = Run.Parse(E.path().string());
      // Only the first module's lines are counted, because the loop below drops expressions
      // located outside the main module. Counting used units too would lower the per-line figures.
      if (!Result.Modules.empty()) Out.Lines += Result.Modules[0].Lines;
      const kiv::TExprManager* M = kiv::RunExprManager(Run.Globals());
      // Starts at 1, so entry 0 is never replayed. A run without a store gives no recordings,
      // though its lines still count.
      for (int32_t I = 1; M != nullptr && I < M->ExpressionCount(); ++I) {
        const kiv::TBaseExpression* X = M->Expression(I);
        if (X->Loc.ModIdx != kiv::kMainModule) continue;
        TRecording Rec{X->ContextKind, {}};
        if (kiv::IsCompositeExpression(X)) {
          const auto* C = static_cast<const kiv::TExpression*>(X);
          for (int32_t K = 0; K < C->RawCount(); ++K) {
            std::string Text(C->ValueText(C->RStrs[static_cast<size_t>(K)]));
            // The quotes are put back so that the replayed token reads as a string literal again:
            // a constant abc is handed over as 'abc', not as an identifier.
            if (C->RToks[static_cast<size_t>(K)] == kiv::etConstString) Text = "'" + Text + "'";
            Rec.Tokens.push_back(std::move(Text));
          }
        } else {
          // An expression that isn't composite holds one value and gives exactly one token, quoted
          // under the same rule.
          Rec.Tokens.push_back(X->ValueKind() == kiv::vkString
                                   ? "'" + Run.Globals().Values->GetString(X->ValueId()) + "'"
                                   : Run.Globals().Values->GetString(X->ValueId()));
        }
        Out.Tokens += static_cast<int64_t>(Rec.Tokens.size());
        Out.Items.push_back(std::move(Rec));
      }
    }
    return Out;
  }();
  return R;
}

void BM_RecordExpressions(benchmark::State& State) {
  const TCorpusRecordings& R = Recordings();
  double HeapBytes = 0;
  for (auto _ : State) {
    State.PauseTiming();
    auto Globals = std::make_unique<kiv::TAnalysisGlobals>();
    kiv::TExprManager& Store = kiv::InstallExprManager(*Globals);
    Store.SetOptions(1);
    // Taken after the store is installed, so its fixed set-up cost stays out of the per-expression
    // bytes.
    const size_t Before = mallinfo2().uordblks;
    State.ResumeTiming();
    for (const TRecording& Rec : R.Items) {
      // The tokens must go in before AddExpression, which makes one expression of those recorded
      // since the previous call.
      for (const std::string& T : Rec.Tokens) Store.RecordToken(T);
      benchmark::DoNotOptimize(Store.AddExpression(kiv::TLoc{0, 1}, Rec.Kind, -1, nullptr, true));
    }
    State.PauseTiming();
    // Read while the store is still alive, since after the reset the difference would no longer
    // show what it holds. Each iteration overwrites it, so the counters show the last one.
    HeapBytes = static_cast<double>(mallinfo2().uordblks - Before);
    Globals.reset();
    State.ResumeTiming();
  }
  const double N = static_cast<double>(R.Items.size());
  State.counters["expressions/s"] =
      benchmark::Counter(N * static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
  State.counters["tokens/s"] = benchmark::Counter(static_cast<double>(R.Tokens * State.iterations()),
                                                  benchmark::Counter::kIsRate);
  State.counters["expressions/line"] = N / static_cast<double>(R.Lines);
  State.counters["bytes/expression"] = HeapBytes / N;
  State.counters["bytes/line"] = HeapBytes / static_cast<double>(R.Lines);
}
BENCHMARK(BM_RecordExpressions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
