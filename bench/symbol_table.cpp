// The symbol table's hot paths: lookups by name id (bound and unbound), the
// scoped bindings of a routine entered and undone, and what one module's
// table costs from creation (predefined names and the globals of its used
// units) to release.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "parser/SymbolTable.h"

namespace {

using namespace kiv;

// A run with N module-level variables of module 2 and N locals of module 0,
// each of its own name.
struct TNames {
  TAnalysisGlobals G;
  std::vector<TAbsElement*> Globals, Locals;

  explicit TNames(int N) {
    G.ResetObjectPools();
    for (int I = 0; I < N; ++I) {
      Globals.push_back(G.Pools.TakePascalVariable("global" + std::to_string(I), TLoc{2, I}, efInterfaced_Scope));
      Locals.push_back(G.Pools.TakePascalVariable("local" + std::to_string(I % 64), TLoc{0, I}, efLocal_Scope));
    }
  }
};

void BM_Lookup(benchmark::State& State) {
  TNames R(20000);
  TSymbolTable T(R.G);
  T.SetModIdx(0);
  for (size_t I = 0; I < R.Globals.size(); I += 2) T.AddGlobal(R.Globals[I]);  // half bound
  std::vector<int32_t> Ids;
  for (TAbsElement* E : R.Globals) Ids.push_back(E->NameId);
  for (auto _ : State)
    for (int32_t Id : Ids) benchmark::DoNotOptimize(T.Lookup(Id));
  State.SetItemsProcessed(State.iterations() * static_cast<int64_t>(Ids.size()));
}
BENCHMARK(BM_Lookup);

// A routine's locals declared, then undone when it ends.
void BM_RoutineScope(benchmark::State& State) {
  const int Locals = static_cast<int>(State.range(0));
  TNames R(Locals);
  TSymbolTable T(R.G);
  T.SetModIdx(0);
  for (auto _ : State) {
    for (TAbsElement* E : R.Locals) T.DeclareScoped(E);
    T.Undo(Locals);
  }
  State.SetItemsProcessed(State.iterations() * Locals);
}
BENCHMARK(BM_RoutineScope)->Arg(16)->Arg(1024);

// One module's table: created, filled with the used units' globals, released.
void BM_ModuleTable(benchmark::State& State) {
  TNames R(static_cast<int>(State.range(0)));
  for (auto _ : State) {
    TSymbolTable T(R.G);
    T.SetModIdx(0);
    T.AddElements(R.Globals);
    benchmark::DoNotOptimize(T.Lookup(R.Globals.back()->NameId));
    State.counters["bytes"] = static_cast<double>(T.AllocatedBytes());
    T.Release();
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(BM_ModuleTable)->Arg(1000)->Arg(50000);

}  // namespace

BENCHMARK_MAIN();
