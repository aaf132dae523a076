// The per-run globals: lifecycle, early frees, and runs that share nothing.
#include "model/AnalysisGlobals.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/ModelDoubles.h"
#include "model/Descriptions.h"

using namespace kiv;
using namespace kivtest;

TEST(AnalysisGlobals, FreshGlobalsHoldEmptyListsAndOnlyTheEmptyName) {
  TAnalysisGlobals G;
  for (int i = 0; i < kSymbolListCount; ++i) EXPECT_EQ(G.SymbolLists[i].Count(), 0);
  // The count is 1 and not 0 because the empty name always holds index 0. Index 0 therefore never
  // stands for a real name, and -1 means not found.
  EXPECT_EQ(G.Names->GetCount(), 1);
  EXPECT_EQ(G.Names->GetString(0), "");
  EXPECT_EQ(G.Values->GetCount(), 1);
  EXPECT_TRUE(G.Collected.CollectReferenced);
  EXPECT_FALSE(G.ShowGenericParamNames);
  EXPECT_TRUE(G.Collected.SameLineEntries.empty());
  EXPECT_EQ(G.LookupName("result"), -1);
  // The well-known words have no index until AppendTo has run.
  EXPECT_EQ(G.WellKnown.Result, -1);
}

TEST(AnalysisGlobals, WellKnownWordsAreAppendedOnceEach) {
  TAnalysisGlobals G;
  G.WellKnown.AppendTo(*G.Names);
  // The names come back in lower case, while the lookup below finds "Exception" spelled with a
  // capital.
  EXPECT_EQ(G.NameText(G.WellKnown.Result), "result");
  EXPECT_EQ(G.NameText(G.WellKnown.TCustomStaticText), "tcustomstatictext");
  EXPECT_EQ(G.LookupName("Exception"), G.WellKnown.Exception);
  EXPECT_NE(G.WellKnown.Sender, G.WellKnown.Result);
}

TEST(AnalysisGlobals, MembersFreedEarlyDoNotTroubleTheDestructor) {
  // Held by pointer so that the test itself decides when the destructor runs.
  auto G = std::make_unique<TAnalysisGlobals>();
  G->ResetObjectPools();
  // Puts an element from the pools into a list, so the early frees below have something real to
  // release.
  G->List(slTypes).Add(G->Pools.TakePascalType("T", TLoc{0, 1}, efInterfaced_Scope, ktClass, 0));
  G->RefListCache.Clear();
  G->NamespaceHandler.reset();
  G->FormatCalls.reset();
  G->Expressions.reset();
  G->Collected.DuplicateLines.clear();
  // The pools go before the lists, so the lists are freed when the elements they pointed to are
  // already gone.
  G->ReleaseObjectPools();
  G->FreeSymbolLists();
  EXPECT_EQ(G->SymbolLists.Get(slTypes), nullptr);
  // No expectation is needed here: freeing something twice would show as a crash or a sanitizer
  // report.
  G.reset();
}

TEST(AnalysisGlobals, ElementIdentityIsTheFullAddressInTheReferenceListCache) {
  TTestModel R;
  TPascalVariable* A = R.Var("a");
  TPascalVariable* B = R.Var("b");
  auto ListsA = std::make_shared<TListOfRefLists>(), ListsB = std::make_shared<TListOfRefLists>();
  // Keys that differ only above bit 31 stay apart.
  TRefListKey High;
  // The element is 4294967303, whose lower 32 bits are 7, the same as Low. A key cut to 32 bits
  // would make both equal. The 1 must be 64 bits wide, since shifting a 32-bit value by 32 is
  // undefined.
  High.Element = (uint64_t{1} << 32) | 7;
  High.Subprog = 1;
  TRefListKey Low = High;
  Low.Element = 7;
  R.G.RefListCache.Put(TRefListKey(A->Identity(), nullptr), ListsA);
  R.G.RefListCache.Put(TRefListKey(B->Identity(), nullptr), ListsB);
  R.G.RefListCache.Put(High, ListsB);
  EXPECT_EQ(R.G.RefListCache.Get(TRefListKey(A->Identity(), nullptr)), ListsA);
  // Low was never put in, so finding anything here would mean it was taken for High.
  EXPECT_EQ(R.G.RefListCache.Get(Low), nullptr);
}

namespace {

// Builds a small model in a run of its own and returns its dump.
std::vector<std::string> BuildAndDump(const std::string& Prefix) {
  // The model and its globals are local, so nothing outlives the call except the returned text.
  TTestModel R;
  TPascalType* C = R.Type(Prefix + "Class", ktClass);
  TPascalField* F = R.Field(Prefix + "Field", C);
  TPascalStrucProcedure* M = R.Method(Prefix + "Method", C);
  M->SetImplemented(true);
  for (int i = 0; i < 50; ++i) F->AddReference(TLoc{0, 100 + i}, MakeRefFlags({TRefFlag::Read}), nullptr);
  std::vector<std::string> Lines;
  for (TAbsElement* E : {static_cast<TAbsElement*>(C), static_cast<TAbsElement*>(F), static_cast<TAbsElement*>(M)})
    E->DebugDump(Lines, 0);
  // The number of names comes last, so that callers can read it with back().
  Lines.push_back(std::to_string(R.G.Names->GetCount()));
  return Lines;
}

}  // namespace

TEST(AnalysisGlobals, ParallelRunsBuildSeparateModels) {
  // The expected dumps are made one after the other before any thread starts.
  const std::vector<std::string> ExpectA = BuildAndDump("A");
  const std::vector<std::string> ExpectB = BuildAndDump("B");
  // Sized once and never resized, and each thread writes only its own element, so no lock is
  // needed.
  std::vector<std::vector<std::string>> Results(8);
  std::vector<std::thread> Threads;
  for (size_t i = 0; i < Results.size(); ++i)
    Threads.emplace_back([&Results, i] {
      // Several rounds make it likelier that the runs overlap. Only the last dump of each thread
      // is kept.
      for (int Round = 0; Round < 5; ++Round) Results[i] = BuildAndDump(i % 2 == 0 ? "A" : "B");
    });
  // All threads must be done before the results are read.
  for (auto& T : Threads) T.join();
  for (size_t i = 0; i < Results.size(); ++i) EXPECT_EQ(Results[i], i % 2 == 0 ? ExpectA : ExpectB);
  // Each run interned only its own names.
  EXPECT_EQ(ExpectA.back(), ExpectB.back());
}

TEST(AnalysisGlobals, ListNineteenStaysEmpty) {
  TTestModel R;
  TFakeObjectHandler H(R.G);
  for (TElemClass C : {TElemClass::PascalField, TElemClass::PascalType, TElemClass::PascalConstant})
    H.AddObject(C, "x", TLoc{0, 1}, efInterfaced_Scope, false);
  // Fields, types and constants each go to some other list, never to this one.
  EXPECT_EQ(R.G.List(slUnused19).Count(), 0);
}
