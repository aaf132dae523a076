// Interning in the string table and lookups in the dictionaries, the paths
// the parser and the expression workers take for every identifier.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/Dictionaries.h"
#include "foundation/StringTable.h"

namespace {

// Identifier-like words of 2 to 24 characters, mixed case.
std::vector<std::string> MakeWords(size_t N, uint32_t Seed) {
  // The order matters: the 52 letters come first, then the underscore and ten digits, 63
  // characters in all. Taking the remainder by 52 therefore gives a letter for the first
  // character, and by 63 any of them for the rest.
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
  // The generator is seeded explicitly, so a given size and seed produce the same words on every
  // run and timings stay comparable.
  std::mt19937 Rng(Seed);
  std::vector<std::string> Words;
  Words.reserve(N);
  for (size_t I = 0; I < N; ++I) {
    std::string W(2 + Rng() % 23, ' ');
    W[0] = kChars[Rng() % 52];
    for (size_t J = 1; J < W.size(); ++J) W[J] = kChars[Rng() % 63];
    // The index is appended to keep short random words apart, which makes the final word longer
    // than the random part: 24 characters at index 49999 become 29.
    Words.push_back(std::move(W) + std::to_string(I));
  }
  return Words;
}

void BM_StringTableInternNew(benchmark::State& State) {
  const auto Words = MakeWords(static_cast<size_t>(State.range(0)), 1);
  for (auto _ : State) {
    // A new table for each iteration keeps every pass on the insert path. Its construction, growth
    // and release are part of the measured time.
    kiv::TStringTable T(false);
    for (const auto& W : Words) benchmark::DoNotOptimize(T.Add(W));
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(BM_StringTableInternNew)->Arg(1000)->Arg(50000)->Arg(200000);

void BM_StringTableInternExisting(benchmark::State& State) {
  const auto Words = MakeWords(static_cast<size_t>(State.range(0)), 2);
  kiv::TStringTable T(false);
  // Everything is interned before the loop, so each timed Add finds its word already there.
  for (const auto& W : Words) T.Add(W);
  size_t I = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(T.Add(Words[I]));
    if (++I == Words.size()) I = 0;
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_StringTableInternExisting)->Arg(1000)->Arg(50000);

// The hit path from several threads at once on one shared table, as the
// parser and the expression threads intern names: lookups take no lock.
void BM_StringTableInternExistingShared(benchmark::State& State) {
  static const auto Words = MakeWords(50000, 2);
  // Initialization of a local static runs once even when several threads arrive together; the
  // others wait, so none sees a half-filled table.
  static kiv::TStringTable* Shared = [] {
    auto* T = new kiv::TStringTable(false);  // kept for the process: threads share it
    for (const auto& W : Words) T->Add(W);
    return T;
  }();
  // Spreads the starting points so the threads don't walk the same words in step: thread 1 starts
  // at word 7919, thread 3 at 23757.
  size_t I = static_cast<size_t>(State.thread_index()) * 7919 % Words.size();
  for (auto _ : State) {
    benchmark::DoNotOptimize(Shared->Add(Words[I]));
    if (++I == Words.size()) I = 0;
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_StringTableInternExistingShared)->Threads(1)->Threads(4);

void BM_StringTableIndexOfMiss(benchmark::State& State) {
  const auto Words = MakeWords(50000, 3);
  // Another seed gives other words, so the lookups miss. The count must stay a power of two for
  // the mask below: 4095 + 1 masked with 4095 is 0.
  const auto Missing = MakeWords(4096, 4);
  kiv::TStringTable T(true);
  for (const auto& W : Words) T.Add(W);
  size_t I = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(T.IndexOf(Missing[I]));
    I = (I + 1) & 4095;
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_StringTableIndexOfMiss);

void BM_StringTableGetString(benchmark::State& State) {
  const auto Words = MakeWords(50000, 5);
  kiv::TStringTable T(false);
  for (const auto& W : Words) T.Add(W);
  int32_t Id = 1;
  for (auto _ : State) {
    benchmark::DoNotOptimize(T.GetString(Id).size());
    // Ids run from 1 to GetCount() - 1 here; wrapping to 1 leaves id 0 unread.
    if (++Id == T.GetCount()) Id = 1;
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_StringTableGetString);

// A name set of the size of the run's well-known names (389 buckets) and a
// large one; half of the lookups miss.
void BM_DictionaryStringLookup(benchmark::State& State) {
  const size_t N = static_cast<size_t>(State.range(0));
  const auto Words = MakeWords(N, 6);
  const auto Missing = MakeWords(N, 7);
  // Both sizes start with 389 buckets. 150 words leave most lookups a short chain, while 20000
  // would average about 51 per bucket if the number stayed fixed.
  kiv::TQbxDictionaryStringOf<intptr_t> D(false, 389);
  for (size_t I = 0; I < N; ++I) D.Add(Words[I], static_cast<intptr_t>(I));
  size_t I = 0;
  for (auto _ : State) {
    intptr_t V;
    benchmark::DoNotOptimize(D.TryGetValue(Words[I], V));
    benchmark::DoNotOptimize(D.ContainsKey(Missing[I]));
    if (++I == N) I = 0;
  }
  // Each iteration does one hit and one miss, hence two items.
  State.SetItemsProcessed(State.iterations() * 2);
}
BENCHMARK(BM_DictionaryStringLookup)->Arg(150)->Arg(20000);

void BM_DictionaryStringAdd(benchmark::State& State) {
  const auto Words = MakeWords(static_cast<size_t>(State.range(0)), 8);
  for (auto _ : State) {
    kiv::TQbxDictionaryStringOf<intptr_t> D(false, 389);
    for (const auto& W : Words) D.Add(W, 1);
    benchmark::DoNotOptimize(D.GetCount());
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(BM_DictionaryStringAdd)->Arg(150)->Arg(20000);

void BM_DictionaryDualNumericLookup(benchmark::State& State) {
  const int32_t N = static_cast<int32_t>(State.range(0));
  kiv::TQbxDictionaryDualNumericOf<intptr_t> D(1024);
  // The second key is derived from the first, so the lookup can rebuild the pair without a stored
  // list: 18 goes in as (18, 1).
  for (int32_t I = 0; I < N; ++I) D.Add(I, I % 17, I);
  int32_t I = 0;
  for (auto _ : State) {
    intptr_t V;
    benchmark::DoNotOptimize(D.TryGetValue(I, I % 17, V));
    // Stored second keys lie between 0 and 16, so -1 is a sure miss even though the first key is
    // present.
    benchmark::DoNotOptimize(D.ContainsKey(I, -1));
    if (++I == N) I = 0;
  }
  State.SetItemsProcessed(State.iterations() * 2);
}
BENCHMARK(BM_DictionaryDualNumericLookup)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
