// Tokenizing the whole Free Pascal source tree (Debian's fpc-source, every
// .pas, .pp, .inc, .lpr and .dpr file): the tokenizers alone, and through
// the statement buffer as the parser reads them (from the tokenizer, and
// replaying a recorded token stream as every pass after the first does).
// The files are read and decoded once, before timing; the counters give
// MB/s and lines/s.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/EngineErrors.h"
#include "source/StatementBuffer.h"
#include "support/FpcSourceTree.h"

namespace {

using TTree = kivtest::TFpcTree;
const TTree& Tree() { return kivtest::LoadedFpcTree(); }

void SetCounters(benchmark::State& State, const TTree& T, int64_t Tokens) {
  using benchmark::Counter;
  State.SetBytesProcessed(State.iterations() * T.Bytes);
  State.counters["MB/s"] = Counter(static_cast<double>(T.Bytes) / 1e6, Counter::kIsIterationInvariantRate);
  State.counters["lines/s"] = Counter(static_cast<double>(T.Lines), Counter::kIsIterationInvariantRate);
  State.counters["tokens"] = Counter(static_cast<double>(Tokens) / static_cast<double>(State.iterations()));
  State.counters["files"] = Counter(static_cast<double>(T.Texts.size()));
  State.counters["MB"] = Counter(static_cast<double>(T.Bytes) / 1e6);
  State.counters["lines"] = Counter(static_cast<double>(T.Lines));
  State.counters["skipped"] = Counter(static_cast<double>(T.Skipped));
}

// Ends the benchmark with an error when the tree is not installed.
bool SkippedWithoutTree(benchmark::State& State, const TTree& T) {
  if (!T.Texts.empty()) return false;
  State.SkipWithError("no Free Pascal sources under /usr/share/fpcsrc (scripts/setup installs fpc-source)");
  return true;
}

// Reads tokens through Next(Kind) up to the end of the text and counts
// them. "Line too long" ends the file there, as the parse of its module
// would.
template <typename TNext>
void CountTokens(int64_t& Tokens, TNext&& Next) {
  kiv::TToken Kind = kiv::toNone;
  try {
    do {
      Next(Kind);
      ++Tokens;
    } while (Kind != kiv::toEndOfFile);
  } catch (const kiv::EOwnHandledError&) {
  }
}

// Arg: the compiler target (0: the old tokenizer, 119: the UTF-8 one).
void BM_TokenizeFpcSource(benchmark::State& State) {
  const TTree& T = Tree();
  if (SkippedWithoutTree(State, T)) return;
  const auto Target = static_cast<kiv::TCompilerTarget>(State.range(0));
  const kiv::TKeywords Keywords(Target);
  const auto Tokenizer = kiv::CreateTokenizer(Target, Keywords);
  uint8_t Id = 0;
  std::string Text;
  int64_t Tokens = 0;
  for (auto _ : State) {
    for (const std::string& Source : T.Texts) {
      Tokenizer->SetSource(std::string_view(Source));
      CountTokens(Tokens, [&](kiv::TToken& Kind) { Tokenizer->NextToken(Kind, Id, Text); });
    }
    benchmark::DoNotOptimize(Text.data());
  }
  SetCounters(State, T, Tokens);
}

void BM_StatementBufFpcSource(benchmark::State& State) {
  const TTree& T = Tree();
  if (SkippedWithoutTree(State, T)) return;
  const kiv::TCompilerTarget Target = 119;
  const kiv::TKeywords Keywords(Target);
  const auto Tokenizer = kiv::CreateTokenizer(Target, Keywords);
  kiv::TStringTable Names(false);
  const auto Buf = std::make_unique<kiv::TStatementBuf>(*Tokenizer, Names);
  uint8_t Id = 0;
  std::string_view Text;
  int32_t Line = 0;
  int64_t Tokens = 0;
  for (auto _ : State) {
    for (const std::string& Source : T.Texts) {
      Tokenizer->SetSource(std::string_view(Source));
      Buf->Reset();
      CountTokens(Tokens, [&](kiv::TToken& Kind) { Buf->NextToken(Kind, Id, Text, Line); });
    }
    benchmark::DoNotOptimize(Text.data());
  }
  SetCounters(State, T, Tokens);
}

// A later pass over a module: its token stream, recorded before the timing,
// replayed through the statement buffer.
void BM_StatementBufReplayFpcSource(benchmark::State& State) {
  const TTree& T = Tree();
  if (SkippedWithoutTree(State, T)) return;
  const kiv::TCompilerTarget Target = 119;
  const kiv::TKeywords Keywords(Target);
  const auto Tokenizer = kiv::CreateTokenizer(Target, Keywords);
  kiv::TStringTable Names(false);
  const auto Buf = std::make_unique<kiv::TStatementBuf>(Names);
  kiv::TTokenStream Stream;
  uint8_t Id = 0;
  std::string_view Text;
  int32_t Line = 0;
  int64_t Tokens = 0;
  for (auto _ : State) {
    for (const std::string& Source : T.Texts) {
      State.PauseTiming();
      Tokenizer->SetSource(std::string_view(Source));
      Stream.Record(*Tokenizer);
      State.ResumeTiming();
      Buf->Attach(Stream);
      CountTokens(Tokens, [&](kiv::TToken& Kind) { Buf->NextToken(Kind, Id, Text, Line); });
    }
    benchmark::DoNotOptimize(Text.data());
  }
  SetCounters(State, T, Tokens);
}

}  // namespace

BENCHMARK(BM_TokenizeFpcSource)->Arg(119)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StatementBufFpcSource)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StatementBufReplayFpcSource)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
