#include "parser/SymbolTable.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "source/SourceModules.h"
#include "support/ModelDoubles.h"

namespace kiv {
namespace {

using kivtest::TTestModel;

// A variable named Name declared in module Module.
TAbsElement* Decl(TTestModel& R, const char* Name, TModIndex Module) {
  return R.Var(Name, nullptr, TLoc{Module, 2});
}

// --- permanent bindings ------------------------------------------------------------

// Module-level declarations of "x", entered in order into the table of
// module TableModule; which of them the name denotes afterwards.
struct TGlobalCase {
  const char* What;
  TModIndex TableModule;
  std::vector<TModIndex> Declared;  // module of each declaration
  int Winner;                       // index into Declared
};

TEST(SymbolTable, GlobalPrecedence) {
  const TGlobalCase Cases[] = {
      {"an unbound name takes the element", 0, {2}, 0},
      {"the first declaration of a module wins", 0, {0, 0}, 0},
      {"the first of a used unit's twin declarations wins", 0, {2, 2}, 0},
      {"the own module is not displaced by a used unit", 0, {0, 2}, 0},
      {"a used unit's binding yields to the own module", 0, {2, 0}, 1},
      {"the later of two used units wins", 0, {2, 3}, 1},
      {"the own module holds against later units", 0, {2, 0, 3}, 1},
  };
  for (const TGlobalCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TTestModel R;
    TSymbolTable T(R.G);
    T.SetModIdx(C.TableModule);
    std::vector<TAbsElement*> Made;
    for (TModIndex M : C.Declared) Made.push_back(Decl(R, "x", M));
    T.AddElements(Made);
    EXPECT_EQ(T.Lookup(Made[0]->NameId), Made[static_cast<size_t>(C.Winner)]);
  }
}

TEST(SymbolTable, RemoveAndPredefined) {
  TTestModel R;
  TAbsElement* Pre = Decl(R, "writeln", kSystemModule);
  R.G.PredefinedElements[Pre->NameId] = Pre;
  TSymbolTable T(R.G);
  T.SetModIdx(0);
  EXPECT_EQ(T.Lookup(Pre->NameId), Pre) << "predefined names resolve before any declaration";

  TAbsElement* Own = Decl(R, "writeln", 0);
  T.AddGlobal(Own);
  EXPECT_EQ(T.Lookup(Pre->NameId), Own);
  T.Remove(Own);
  EXPECT_EQ(T.Lookup(Pre->NameId), nullptr);
  T.AddGlobal(nullptr);
  T.Remove(nullptr);
}

TEST(SymbolTable, UsedModulesInUsesOrder) {
  TTestModel R;
  TSourceModuleList& Modules = InstallSourceModules(R.G);
  auto Make = [&](const char* Name) -> TSourceModule& {
    return TSourceModule::Create(Modules, 0, nullptr, nullptr, "C:\\src", std::string("C:\\src\\") + Name + ".pas",
                                 Name, nullptr, mkUnit);
  };
  TSourceModule& Own = Make("Main");
  TSourceModule& A = Make("A");
  TSourceModule& B = Make("B");
  TAbsElement* OwnX = Decl(R, "x", Own.ModIdx);
  TAbsElement* AX = Decl(R, "x", A.ModIdx);
  TAbsElement* AY = Decl(R, "y", A.ModIdx);
  TAbsElement* BY = Decl(R, "y", B.ModIdx);
  TAbsElement* BZ = Decl(R, "z", B.ModIdx);
  Own.ContextItems = {OwnX};
  A.ContextItems = {AX, AY, nullptr};
  B.ContextItems = {BY, BZ};

  TSymbolTable T(R.G);
  T.SetModIdx(Own.ModIdx);
  T.AddModuleElements(Own.ModIdx);
  // Units that were not loaded and indexes beyond the run's modules are skipped.
  T.AddUsedModules({{"Gone", kNoModule}, {"A", A.ModIdx}, {"Far", 9999}, {"B", B.ModIdx}, {"Neg", -7}});
  EXPECT_EQ(T.Lookup(OwnX->NameId), OwnX);
  EXPECT_EQ(T.Lookup(AY->NameId), BY);
  EXPECT_EQ(T.Lookup(BZ->NameId), BZ);
}

// --- scoped bindings ---------------------------------------------------------------

// Ops on one name "v": 'G' binds the global, 'L' and 'M' declare two locals
// scoped, a digit undoes that many entries ('9' undoes more than the log
// holds), '-' undoes a negative count. Then the name denotes Expect.
struct TScopeCase {
  const char* Ops;
  char Expect;  // 'G', 'L', 'M' or '0' for nil
  int32_t LogAfter;
};

TEST(SymbolTable, ScopedBindingsUnwindInReverse) {
  const TScopeCase Cases[] = {
      {"GL", 'L', 1},    {"GL1", 'G', 0},  {"GLM", 'M', 2},   {"GLM1", 'L', 1}, {"GLL2", 'G', 0},
      {"GLM2", 'G', 0},  {"L1", '0', 0},   {"GL0", 'L', 1},   {"G1", 'G', 0},   {"GL-", 'L', 1},
      {"GLM9", 'G', 0},  {"GLM1M1", 'L', 1},
      // A global entered while a local of the module holds the name leaves it.
      {"LGM1", 'L', 1},
  };
  for (const TScopeCase& C : Cases) {
    SCOPED_TRACE(C.Ops);
    TTestModel R;
    TAbsElement* G = Decl(R, "v", 0);
    TAbsElement* L = R.Var("v", nullptr, TLoc{0, 5}, efLocal_Scope);
    TAbsElement* M = R.Var("v", nullptr, TLoc{0, 7}, efLocal_Scope);
    TSymbolTable T(R.G);
    T.SetModIdx(0);
    for (const char* P = C.Ops; *P; ++P) {
      switch (*P) {
        case 'G': T.AddGlobal(G); break;
        case 'L': T.DeclareScoped(L); break;
        case 'M': T.DeclareScoped(M); break;
        case '-': T.Undo(-3); break;
        default: T.Undo(*P - '0');
      }
    }
    TAbsElement* Expect = C.Expect == 'G' ? G : C.Expect == 'L' ? L : C.Expect == 'M' ? M : nullptr;
    EXPECT_EQ(T.Lookup(G->NameId), Expect);
    EXPECT_EQ(T.UndoCount(), C.LogAfter);
  }
}

TEST(SymbolTable, NestedScopesRestoreEachName) {
  TTestModel R;
  TAbsElement* GA = Decl(R, "a", 0);
  TAbsElement* LA = R.Var("a", nullptr, TLoc{0, 5}, efLocal_Scope);
  TAbsElement* LB = R.Var("b", nullptr, TLoc{0, 6}, efLocal_Scope);
  TAbsElement* NA = R.Var("a", nullptr, TLoc{0, 8}, efLocal_Scope);
  TSymbolTable T(R.G);
  T.SetModIdx(0);
  T.AddGlobal(GA);
  T.DeclareScoped(LA);  // outer routine: a, b
  T.DeclareScoped(LB);
  T.DeclareScoped(NA);  // nested routine: a
  EXPECT_EQ(T.Lookup(GA->NameId), NA);
  T.Undo(1);
  EXPECT_EQ(T.Lookup(GA->NameId), LA);
  EXPECT_EQ(T.Lookup(LB->NameId), LB);
  T.Undo(2);
  EXPECT_EQ(T.Lookup(GA->NameId), GA);
  EXPECT_EQ(T.Lookup(LB->NameId), nullptr);
}

// --- bad input ---------------------------------------------------------------------

TEST(SymbolTable, StrayIdsNeitherCrashNorGrow) {
  TTestModel R;
  TAbsElement* G = Decl(R, "g", 0);
  TSymbolTable T(R.G);
  T.SetModIdx(0);
  T.AddGlobal(G);
  const int32_t Count = T.Count();
  for (int32_t Id : {-1, INT_MIN, Count, Count + 1, INT_MAX}) EXPECT_EQ(T.Lookup(Id), nullptr) << Id;
  EXPECT_EQ(T.Count(), Count) << "a lookup beyond the table does not grow it";

  // Elements whose id the run's name table never gave out.
  TAbsElement* Neg = R.Var("n", nullptr, TLoc{0, 4}, efLocal_Scope);
  TAbsElement* Huge = R.Var("h", nullptr, TLoc{0, 4}, efLocal_Scope);
  Neg->NameId = -5;
  Huge->NameId = INT_MAX;
  T.AddGlobal(Neg);
  T.AddGlobal(Huge);
  T.Remove(Neg);
  T.Remove(Huge);
  T.DeclareScoped(Huge);
  T.DeclareScoped(G);
  T.DeclareScoped(Neg);
  T.DeclareScoped(nullptr);
  EXPECT_EQ(T.UndoCount(), 4) << "every declaration is logged, so a routine's count unwinds it";
  EXPECT_EQ(T.Count(), Count);
  T.Undo(2);
  EXPECT_EQ(T.Lookup(G->NameId), G);
  T.Undo(INT_MAX);
  EXPECT_EQ(T.UndoCount(), 0);
  EXPECT_EQ(T.Lookup(G->NameId), G);
}

TEST(SymbolTable, NamesInternedAfterCreationGrowTheTable) {
  TTestModel R;
  TSymbolTable T(R.G);
  T.SetModIdx(0);
  std::vector<TAbsElement*> Made;
  for (int I = 0; I < 40000; ++I) Made.push_back(Decl(R, ("n" + std::to_string(I)).c_str(), 0));
  for (TAbsElement* E : Made) T.DeclareScoped(E);
  for (TAbsElement* E : Made) ASSERT_EQ(T.Lookup(E->NameId), E);
  T.Undo(static_cast<int32_t>(Made.size()));
  for (TAbsElement* E : Made) ASSERT_EQ(T.Lookup(E->NameId), nullptr);
}

TEST(SymbolTable, MillionsOfScopedBindings) {
  TTestModel R;
  TAbsElement* G = Decl(R, "g", 0);
  TAbsElement* L = R.Var("g", nullptr, TLoc{0, 5}, efLocal_Scope);
  TSymbolTable T(R.G);
  T.SetModIdx(0);
  T.AddGlobal(G);
  constexpr int32_t N = 3'000'000;
  for (int32_t I = 0; I < N; ++I) T.DeclareScoped(L);
  EXPECT_EQ(T.UndoCount(), N);
  T.Undo(N - 1);
  EXPECT_EQ(T.Lookup(G->NameId), L);
  T.Undo(1);
  EXPECT_EQ(T.Lookup(G->NameId), G);
}

// --- memory ------------------------------------------------------------------------

TEST(SymbolTable, ReleaseGivesTheStorageBack) {
  TTestModel R;
  TAbsElement* Pre = Decl(R, "pre", kSystemModule);
  R.G.PredefinedElements[Pre->NameId] = Pre;
  TAbsElement* G = Decl(R, "g", 0);
  TAbsElement* L = R.Var("l", nullptr, TLoc{0, 5}, efLocal_Scope);
  // One table per module's parser, each released after its module: what the
  // run holds stays that of the live tables, not modules times names.
  size_t Held = 0;
  for (int Module = 0; Module < 50; ++Module) {
    TSymbolTable T(R.G);
    T.SetModIdx(0);
    T.AddGlobal(G);
    for (int I = 0; I < 1000; ++I) T.DeclareScoped(L);
    EXPECT_GT(T.AllocatedBytes(), 0u);
    T.Release();
    Held += T.AllocatedBytes();
    if (Module == 0) {
      EXPECT_EQ(T.Lookup(Pre->NameId), nullptr);
      EXPECT_EQ(T.Lookup(G->NameId), nullptr);
      EXPECT_EQ(T.UndoCount(), 0);
      T.Undo(5);  // nothing left to undo
      T.DeclareScoped(L);  // still usable
      EXPECT_EQ(T.Lookup(L->NameId), L);
      T.Release();
    }
  }
  EXPECT_EQ(Held, 0u);
}

}  // namespace
}  // namespace kiv
