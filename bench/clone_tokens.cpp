// Collecting the clone-token stream over real code: every token of every
// .pas file of ../shared/corpus fed to one run's collector, as if every
// routine body were reported (the most the stream can hold). A routine
// starts at each procedure/function word, a statement after each ";".
// The files are tokenized once, before timing; the counters give tokens/s
// and the bytes the collector holds per token and per source line. Corpus
// folder: $KIV_CORPUS, else the nearest "shared/corpus" in a parent folder
// of the working directory.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/EngineErrors.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "parser/CloneTokens.h"
#include "source/Tokenizers.h"
#include "source/Keywords.h"

namespace {

struct TFedToken {
  uint8_t Kind;
  uint8_t Id;
  int32_t Line;
};

struct TCorpus {
  std::vector<std::vector<TFedToken>> Files;
  int64_t Tokens = 0;
  int64_t Lines = 0;
};

namespace fs = std::filesystem;

fs::path CorpusFolder() {
  if (const char* Env = std::getenv("KIV_CORPUS")) return Env;
  for (fs::path P = fs::current_path(); !P.empty(); P = P.parent_path()) {
    if (fs::is_directory(P / "shared" / "corpus")) return P / "shared" / "corpus";
    if (P == P.root_path()) break;
  }
  return {};
}

bool IsPasFile(const fs::path& P) {
  std::string Ext = P.extension().string();
  for (char& Ch : Ext) Ch = static_cast<char>(std::tolower(static_cast<unsigned char>(Ch)));
  return Ext == ".pas";
}

const TCorpus& Corpus() {
  static const TCorpus Loaded = [] {
    TCorpus C;
    const fs::path Root = CorpusFolder();
    std::error_code Ec;
    if (Root.empty() || !fs::is_directory(Root, Ec)) return C;
    const kiv::TKeywords Keywords(119);
    for (const auto& Entry : fs::recursive_directory_iterator(Root, Ec)) {
      if (!Entry.is_regular_file() || !IsPasFile(Entry.path())) continue;
      std::ifstream In(Entry.path(), std::ios::binary);
      std::stringstream Buf;
      Buf << In.rdbuf();
      const std::string Text = Buf.str();
      kiv::TAnsiTokenizer Tokenizer(Keywords);
      Tokenizer.SetSource(std::string_view(Text));
      std::vector<TFedToken> Tokens;
      kiv::TToken Kind = kiv::toNone;
      uint8_t Id = 0;
      std::string_view Word;
      try {
        for (Tokenizer.NextToken(Kind, Id, Word); Kind != kiv::toEndOfFile; Tokenizer.NextToken(Kind, Id, Word))
          Tokens.push_back(TFedToken{Kind, Id, Tokenizer.Line()});
      } catch (const kiv::EOwnHandledError&) {
      }
      C.Lines += Tokenizer.Line() + 1;
      C.Tokens += static_cast<int64_t>(Tokens.size());
      C.Files.push_back(std::move(Tokens));
    }
    return C;
  }();
  return Loaded;
}

void BM_CollectCloneTokens(benchmark::State& State) {
  const TCorpus& C = Corpus();
  if (C.Files.empty()) {
    State.SkipWithError("no corpus at ../shared/corpus");
    return;
  }
  // Routines only identify their bodies; two alternate so that each routine
  // word starts a new record.
  kiv::TAnalysisGlobals Globals;
  Globals.ResetObjectPools();
  const std::vector<const kiv::TAbsSubprog*> Routines = {
      Globals.Pools.TakePascalFunction("F", kiv::TLoc{0, 1}, kiv::efLocal_Scope, 0),
      Globals.Pools.TakePascalFunction("G", kiv::TLoc{0, 2}, kiv::efLocal_Scope, 0)};
  size_t Bytes = 0;
  int64_t Collected = 0;
  for (auto _ : State) {
    kiv::TCloneCodeManager M;
    size_t Routine = 0;
    for (size_t F = 0; F < C.Files.size(); ++F) {
      for (const TFedToken& T : C.Files[F]) {
        if (T.Kind == kiv::toSymbol && (T.Id == kiv::kwProcedure || T.Id == kiv::kwFunction)) {
          ++Routine;
          M.StartSubprog();
        }
        M.AddToken(static_cast<int32_t>(F), T.Line, T.Id, T.Kind, Routines[Routine % Routines.size()]);
        if (T.Kind == kiv::toSemicolon) M.SetStatementStart(true);
      }
    }
    Bytes = M.MemoryBytes();
    Collected = M.Count();
    benchmark::DoNotOptimize(Bytes);
  }
  using benchmark::Counter;
  State.counters["tokens/s"] = Counter(static_cast<double>(C.Tokens), Counter::kIsIterationInvariantRate);
  State.counters["collected"] = Counter(static_cast<double>(Collected));
  State.counters["bytes/token"] = Counter(static_cast<double>(Bytes) / static_cast<double>(Collected));
  State.counters["bytes/line"] = Counter(static_cast<double>(Bytes) / static_cast<double>(C.Lines));
  State.counters["lines"] = Counter(static_cast<double>(C.Lines));
}
BENCHMARK(BM_CollectCloneTokens)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
