// The element model's hot paths: a run's pools (reset and takes), display
// names (first computation and cached reads), member lookup through an
// ancestor chain, and recording references on variables.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "model/AnalysisGlobals.h"
#include "model/Elements.h"

namespace {

using namespace kiv;

void BM_ResetObjectPools(benchmark::State& State) {
  TAnalysisGlobals G;
  // The same globals are reset each time, so every iteration but the first works on pools that
  // have already been set up.
  for (auto _ : State) G.ResetObjectPools();
}
BENCHMARK(BM_ResetObjectPools)->Unit(benchmark::kMillisecond);

void BM_TakeNamedVariables(benchmark::State& State) {
  const int N = static_cast<int>(State.range(0));
  std::vector<std::string> Names;
  // Names repeat after 512, as local names do across routines: with 1000 variables, the first 488
  // names occur twice.
  for (int i = 0; i < N; ++i) Names.push_back("LocalVariable" + std::to_string(i % 512));
  for (auto _ : State) {
    State.PauseTiming();
    // Fresh globals keep each pass from drawing on pools already used by the one before; building
    // them is not timed.
    TAnalysisGlobals G;
    G.ResetObjectPools();
    State.ResumeTiming();
    for (int i = 0; i < N; ++i)
      benchmark::DoNotOptimize(G.Pools.TakePascalVariable(Names[static_cast<size_t>(i)], TLoc{0, i}, efLocal_Scope));
  }
  State.SetItemsProcessed(State.iterations() * N);
}
BENCHMARK(BM_TakeNamedVariables)->Arg(1000)->Arg(20000);

void BM_DisplayName(benchmark::State& State) {
  TAnalysisGlobals G;
  G.ResetObjectPools();
  std::vector<TPascalVariable*> Vars;
  for (int i = 0; i < 1000; ++i)
    Vars.push_back(G.Pools.TakePascalVariable("SomeVariableName" + std::to_string(i), TLoc{0, i}, efLocal_Scope));
  const bool Cached = State.range(0) != 0;
  for (auto _ : State) {
    for (TPascalVariable* V : Vars) {
      // Setting the name again forces the display name to be computed anew, so the uncached figure
      // includes the cost of SetName. In the cached case only the first pass has to compute it.
      if (!Cached) V->SetName("SomeVariableName");
      benchmark::DoNotOptimize(V->GetDisplayName());
    }
  }
  State.SetItemsProcessed(State.iterations() * 1000);
}
BENCHMARK(BM_DisplayName)->Arg(0)->Arg(1);

void BM_FindMemberThroughAncestors(benchmark::State& State) {
  TAnalysisGlobals G;
  G.ResetObjectPools();
  const int Depth = static_cast<int>(State.range(0));
  TPascalType* Prev = nullptr;
  TPascalType* Last = nullptr;
  for (int d = 0; d < Depth; ++d) {
    TPascalType* T = G.Pools.TakePascalType("TLevel" + std::to_string(d), TLoc{0, d}, efInterfaced_Scope, ktClass, 0);
    // Each type is owned by the one made before it, which forms the chain the lookup climbs. The
    // first gets null and is the root.
    T->SetOwner(Prev);
    for (int m = 0; m < 20; ++m) {
      // Numbering runs on across levels, so no method name occurs twice: level 0 has Method0 to
      // Method19, level 3 Method60 to Method79.
      TPascalStrucProcedure* M = G.Pools.TakePascalStrucProcedure("Method" + std::to_string(d * 20 + m), TLoc{0, d},
                                                                  efInterfaced_Scope, false, efPublic, 0);
      M->SetOwner(T);
    }
    Prev = Last = T;
  }
  // The member lives on the root type only; the second argument asks for
  // the climb to the highest ancestor that has it.
  const int32_t Target = G.LookupName("method0");
  const bool ClimbToRoot = State.range(1) != 0;
  for (auto _ : State) {
    TAbsBaseElement* Hit = nullptr;
    // Starts at the deepest type, so at depth 16 the fifteen types below the root are searched
    // without a match first.
    benchmark::DoNotOptimize(Last->Members.FindMember(Target, Hit, 0, -1, true, ClimbToRoot));
  }
}
BENCHMARK(BM_FindMemberThroughAncestors)->Args({4, 0})->Args({16, 0})->Args({4, 1})->Args({16, 1});

void BM_RecordReadReferences(benchmark::State& State) {
  TAnalysisGlobals G;
  G.ResetObjectPools();
  G.Collected.CollectReferenced = false;
  TPascalVariable* V = G.Pools.TakePascalVariable("Counter", TLoc{0, 1}, efLocal_Scope);
  const TRefFlags Read = MakeRefFlags({TRefFlag::Read});
  int32_t Line = 0;
  for (auto _ : State) {
    V->AddReference(TLoc{0, ++Line}, Read, nullptr);
    // The library picks the iteration count, so the list is emptied now and then to bound its
    // memory. That cost is timed, but spread over some 100000 calls.
    if (V->RefCount() > 100000) V->FreeRefs();
  }
}
BENCHMARK(BM_RecordReadReferences);

}  // namespace

BENCHMARK_MAIN();
