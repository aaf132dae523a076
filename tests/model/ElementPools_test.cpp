// Element pools and identifier lists.
#include "model/ElementPools.h"

#include <gtest/gtest.h>

#include <set>

#include "support/ModelDoubles.h"
#include "model/ElementList.h"

using namespace kiv;
using namespace kivtest;

TEST(ObjectPools, GrowOneStepAtATimeAndKeepAddresses) {
  TTestModel R;
  TObjectPool& P = R.G.Pools.Pool(pkPascalField);
  EXPECT_EQ(P.Capacity(), 2048);
  std::vector<TPascalField*> Taken;
  for (int i = 0; i < 2049; ++i)
    Taken.push_back(R.G.Pools.TakePascalField("f", TLoc{0, i}, efInterfaced_Scope, efPublic, false));
  // The first batch holds 2048 fields, so the last take needs one more step of 64, and 2048 + 64 =
  // 2112.
  EXPECT_EQ(P.Capacity(), 2112);
  EXPECT_EQ(P.Used(), 2049);
  // Index 2048 is the first element past the initial batch, so this checks that indexing carries
  // on across the border.
  EXPECT_EQ(P.Item(2048), Taken[2048]);
  // Elements keep their places and are handed out once each, in order.
  for (int i = 0; i < 2049; ++i) {
    // Each field was taken with its own index as its line. A moved, repeated or overwritten
    // element would show the wrong number here.
    EXPECT_EQ(Taken[static_cast<size_t>(i)]->DeclBegins, i);
    EXPECT_EQ(P.Item(i), Taken[static_cast<size_t>(i)]);
  }
  // The second element is the telling one: it is aligned only if the distance between elements
  // respects the alignment of the type.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(Taken[1]) % alignof(TPascalField), 0u);

  // Many growth steps: every element is a distinct, live object.
  const TObjectPool& Labels = R.G.Pools.Pool(pkJumpLabel);
  std::vector<TJumpLabel*> L;
  for (int i = 0; i < 100; ++i) L.push_back(R.G.Pools.TakeJumpLabel("l", TLoc{0, i}, efLocal_Scope));
  // A hundred labels need 36 places beyond the first 64. Four steps of 8 reach only 96, so a fifth
  // is taken and the capacity ends at 104.
  EXPECT_EQ(Labels.Capacity(), 64 + 5 * 8);
  std::set<TJumpLabel*> Distinct(L.begin(), L.end());
  EXPECT_EQ(Distinct.size(), L.size());
  for (int i = 0; i < 100; ++i) EXPECT_EQ(L[static_cast<size_t>(i)]->DeclBegins, i);
}

TEST(ObjectPools, SizesOfEveryPool) {
  TTestModel R;
  // The size table is indexed by pool kind, so its rows must stay in the order of the enumeration.
  // A new model starts each pool with one batch of the listed count.
  for (int K = 0; K < kPoolCount; ++K) EXPECT_EQ(R.G.Pools.Pool(TPoolKind(K)).Capacity(), PoolSizes[K].Count);
  EXPECT_EQ(PoolSizes[pkPascalFieldInstance].Count, 8192);
  EXPECT_EQ(PoolSizes[pkPascalFieldInstance].Step, 256);
  EXPECT_EQ(PoolSizes[pkJumpLabel].Step, 8);
}

TEST(ObjectPools, ResetTwiceLeavesOneFreshBatchAndReleaseEmpties) {
  TTestModel R;
  R.G.Pools.TakePascalVariable("a", TLoc{0, 1}, efLocal_Scope);
  R.G.ResetObjectPools();
  // The second reset must replace the first fresh batch and not add to it. The capacity stays at
  // 8192, the initial count for variables.
  R.G.ResetObjectPools();
  EXPECT_EQ(R.G.Pools.Pool(pkPascalVariable).Used(), 0);
  EXPECT_EQ(R.G.Pools.Pool(pkPascalVariable).Capacity(), 8192);
  R.G.ReleaseObjectPools();
  // A release, unlike a reset, leaves no batch behind: the capacity drops to 0 and the pools
  // report that they are not ready.
  EXPECT_EQ(R.G.Pools.Pool(pkPascalVariable).Capacity(), 0);
  EXPECT_FALSE(R.G.Pools.Ready());
  // A take after the release starts a fresh set instead of failing.
  EXPECT_NE(R.G.Pools.TakePascalVariable("b", TLoc{0, 1}, efLocal_Scope), nullptr);
}

TEST(ObjectPools, PrivateInterfacedMembersBecomeModuleGlobal) {
  TTestModel R;
  TObjectPools& P = R.G.Pools;
  const TLoc L{0, 1};
  struct TCase {
    TAbsElement* E;
    int Scope;
  } Cases[] = {
      {P.TakePascalField("a", L, efInterfaced_Scope, efPrivate, false), efModuleGlobal_Scope},
      {P.TakePascalField("b", L, efInterfaced_Scope, efStrictPrivate, true), efModuleGlobal_Scope},
      {P.TakePascalField("c", L, efInterfaced_Scope, efProtected, false), efInterfaced_Scope},
      {P.TakePascalStrucProcedure("d", L, efInterfaced_Scope, false, efPrivate, 0), efModuleGlobal_Scope},
      {P.TakePascalStrucFunction("e", L, efInterfaced_Scope, false, efPrivate, 0, false), efModuleGlobal_Scope},
      {P.TakePascalOperator("f", L, efInterfaced_Scope, efPrivate, 0), efModuleGlobal_Scope},
      {P.TakePascalProperty("g", L, efInterfaced_Scope, efPrivate, false), efInterfaced_Scope},
      {P.TakePascalConstructor("h", L, efInterfaced_Scope, false, efPrivate), efInterfaced_Scope},
  };
  // Private and strict private fields move to module scope, as do private methods and operators. A
  // protected field keeps its scope, and so do the property and the constructor although they are
  // private.
  for (const TCase& C : Cases) EXPECT_EQ(C.E->GetScope(), C.Scope) << C.E->GetName();
  // The last argument of the field take marks a class variable, and the second case is the one
  // that passes true.
  EXPECT_TRUE(Cases[1].E->IsClassVar());
}

TEST(ObjectPools, TakeOperationsNameResultsAndSetKinds) {
  TTestModel R;
  TObjectPools& P = R.G.Pools;
  const TLoc L{0, 4};
  // The true in the middle makes this a class method. The last argument, false here, leaves the
  // function with a result variable named Result.
  TPascalStrucFunction* WithResult = P.TakePascalStrucFunction("F", L, efInterfaced_Scope, true, efPublic, 0, false);
  EXPECT_EQ(WithResult->ResultVar->GetDisplayName(), "Result");
  EXPECT_EQ(WithResult->ResultVar->GetDeclBegin(), L);
  EXPECT_TRUE(WithResult->ResultVar->IsLocalScope());
  EXPECT_TRUE(WithResult->ResultVar->HasFlag(efResultVar));
  EXPECT_TRUE(WithResult->IsClassMethod());
  TPascalStrucFunction* NoResult = P.TakePascalStrucFunction("G", L, efInterfaced_Scope, false, efPublic, 0, true);
  // The result variable still exists in this case, but it has no name: name id 0 stands for the
  // empty one.
  EXPECT_EQ(NoResult->ResultVar->NameId, 0);
  EXPECT_EQ(P.TakePascalFunction("H", L, efInterfaced_Scope, 0)->ResultVar->GetDisplayName(), "Result");
  EXPECT_EQ(P.TakePascalParameter("p", L, efLocal_Scope, efOutParam)->ParamKind(), efOutParam);
  EXPECT_EQ(P.TakePascalConstant("k", L, efInterfaced_Scope, ktInt32)->PasTypeKind, ktInt32);
  EXPECT_TRUE(P.TakeModule("Unit2", L, efUnit)->HasFlag(efUnit));
  TModuleBlock* B = P.TakeModuleBlock(L, efFinal_Block);
  EXPECT_EQ(B->NameId, 0);
  // A block has no name, and the place it is taken with becomes the start of its implementation.
  EXPECT_EQ(B->ImplementationBeginsLoc, L);
  EXPECT_EQ(B->BlockKind(), efFinal_Block);
  // A label starts with line -1 until its place in the code is recorded; 0 could not serve, since
  // lines count from 0.
  EXPECT_EQ(P.TakeJumpLabel("L", L, efLocal_Scope)->LabelLine, -1);
}

TEST(ObjectPools, RootTypesAndTheAncestorOfNewClasses) {
  TTestModel R;
  TObjectPools& P = R.G.Pools;
  const TLoc Sys{1, 0};
  // Root types must be taken before the types that should descend from them, because taking one
  // registers it as the owner for later classes or interfaces.
  TPascalType* Obj = P.TakeRootType("TObject", Sys, efSystem_Scope, ktClass);
  TPascalType* Intf = P.TakeRootType("IInterface", Sys, efSystem_Scope, ktInterface);
  EXPECT_EQ(R.G.PredefinedTypeRegister.RootClass, Obj);
  EXPECT_EQ(R.G.PredefinedTypeRegister.RootInterface, Intf);
  EXPECT_EQ(Obj->Owner, nullptr);  // the root is not its own ancestor
  EXPECT_EQ(P.TakePascalType("TFoo", TLoc{0, 1}, efInterfaced_Scope, ktClass, 0)->Owner, Obj);
  EXPECT_EQ(P.TakePascalType("IFoo", TLoc{0, 1}, efInterfaced_Scope, ktInterface, 0)->Owner, Intf);
  // A record has no common ancestor, so its owner stays null even though both roots are
  // registered.
  EXPECT_EQ(P.TakePascalType("TRec", TLoc{0, 1}, efInterfaced_Scope, ktRecord, 0)->Owner, nullptr);
}

TEST(IdList, AddPackAndFindByName) {
  TTestModel R;
  TIdList& L = R.G.List(slVariables);
  TPascalVariable* A = R.Var("TFoo");
  // The helper has already put the variable in the list, and Add does not look for duplicates, so
  // there are now two entries. AddUnique finds it present and adds nothing.
  L.Add(A);  // twice with Add
  L.AddUnique(A);
  EXPECT_EQ(L.Count(), 2);
  L.Items.insert(L.Items.begin(), nullptr);
  // Packing removes the null at the front but keeps the duplicate, so the count goes from 3 back
  // to 2 and the variable moves to index 0.
  L.Pack();
  EXPECT_EQ(L.Count(), 2);
  EXPECT_EQ(L[0], A);
  EXPECT_EQ(L.FindByName("tfoo"), A);
  EXPECT_EQ(L.FindByName("TFOO"), A);
  // The size of the name table is kept to show that a failed search leaves it as it was.
  const int32_t Count = R.G.Names->GetCount();
  EXPECT_EQ(L.FindByName("NeverSeen"), nullptr);
  EXPECT_EQ(R.G.Names->GetCount(), Count);  // nothing interned
  // The empty text finds the first unnamed entry.
  TModuleBlock* B = R.G.Pools.TakeModuleBlock(TLoc{0, 1}, efMain_Block);
  R.G.List(slModuleBlocks).Add(B);
  EXPECT_EQ(R.G.List(slModuleBlocks).FindByName(""), B);
}
