// What a reference means for variables, fields, properties, constants and
// routines beyond the recorded reference itself.
#include <gtest/gtest.h>

#include "support/ModelDoubles.h"
#include "model/Elements.h"

using namespace kiv;
using namespace kivtest;

namespace {

const TRefFlags kRead = MakeRefFlags({TRefFlag::Read});
const TRefFlags kSet = MakeRefFlags({TRefFlag::Set});

// Members are built in the order they are declared, so the model must come first and the record
// before its fields and the variable.
struct TRecordFixture : ::testing::Test {
  TTestModel R;
  TPascalType* Rec = R.Type("TRec", ktRecord);
  TPascalType* Int = R.Type("Integer", ktInt32);
  TPascalField* A = R.Field("A", Rec, Int);
  TPascalField* B = R.Field("B", Rec, Int);
  TPascalVariable* V = R.Var("V", Rec);
  TFakeContext Ctx;
};

}  // namespace

TEST_F(TRecordFixture, WritingAFieldReadsTheRecordAndWritesTheInstance) {
  // V.A := 1
  Ctx.Next = TCtxToken::ctDot;
  // The caller passes a write, but the dot that follows means only a member is written. The
  // reference is therefore stored on V as a read with member access.
  V->AddReference(TLoc{0, 10}, kSet, &Ctx);
  ASSERT_EQ(V->RefCount(), 1);
  const TRef RV = V->GetLastRef();
  EXPECT_TRUE(RV.IsRead());
  EXPECT_TRUE(RV.IsAlsoMemberAccess());
  EXPECT_FALSE(RV.IsSet());

  Ctx.Next = TCtxToken::ctAssignment;
  // The instance stands for field A within V alone. With the assignment as the next token, the
  // write stays a write and lands here.
  TPascalFieldInstance* VA = A->GetInstance(V);
  VA->AddReference(TLoc{0, 10}, kSet, &Ctx);
  EXPECT_TRUE(VA->GetLastRef().IsSet());
  EXPECT_EQ(VA->StrucField, A);
  EXPECT_EQ(VA->Owner, V);
}

TEST_F(TRecordFixture, WritingTheRecordWritesEachFieldInstanceImplicitly) {
  // Both instances must exist before the record is written, since the write is passed on to those
  // already there.
  TPascalFieldInstance* VA = A->GetInstance(V);
  TPascalFieldInstance* VB = B->GetInstance(V);
  V->AddReference(TLoc{0, 20}, kSet, nullptr);  // V := S
  EXPECT_TRUE(V->GetLastRef().IsSet());
  for (TPascalFieldInstance* I : {VA, VB}) {
    ASSERT_EQ(I->RefCount(), 1);
    const TRef Ref = I->GetLastRef();
    EXPECT_TRUE(Ref.IsSet());
    // The implicit mark tells the copied write apart from one that names the field in the source.
    // Its place is that of the whole assignment.
    EXPECT_TRUE(Ref.IsImplicit());
    EXPECT_EQ(Ref.Loc, (TLoc{0, 20}));
  }
}

TEST_F(TRecordFixture, AnInstanceMetAfterAWholeWriteGetsThatWriteFirst) {
  V->AddReference(TLoc{0, 5}, kSet, nullptr);     // V := S   (line 5)
  V->AddReference(TLoc{0, 40}, kSet, nullptr);    // V := T   (line 40, after the read)
  // The instance is made after both writes, so it has missed them and starts without references.
  TPascalFieldInstance* VA = A->GetInstance(V);
  VA->AddReference(TLoc{0, 30}, kRead, nullptr);  // x := V.A (line 30)
  ASSERT_EQ(VA->RefCount(), 2);
  const TRef First = (*VA->Refs)[0];
  EXPECT_TRUE(First.IsSet());
  EXPECT_TRUE(First.IsImplicit());
  EXPECT_EQ(First.Loc, (TLoc{0, 5}));
  EXPECT_TRUE((*VA->Refs)[1].IsRead());
  VA->AddReference(TLoc{0, 31}, kRead, nullptr);  // the copy is not added twice
  EXPECT_EQ(VA->RefCount(), 3);
}

TEST(VariableReferences, IndexedWriteGoesToTheDefaultPropertyAndItsWriter) {
  TTestModel R;
  TPascalType* C = R.Type("TList", ktClass);
  TPascalProperty* Items = R.G.Pools.TakePascalProperty("Items", TLoc{0, 3}, efInterfaced_Scope, efPublic, false);
  Items->SetOwner(C);
  // An index straight after the variable name has no property name to go by, so the class's
  // default property is what links it to Items.
  C->DefaultProperty = Items;
  TPascalStrucProcedure* Setter = R.Method("SetItem", C);
  Items->WriteObj = Setter;
  Setter->SetImplemented(true);
  TPascalStrucProcedure* Caller = R.Method("Caller", C);
  TPascalVariable* Obj = R.Var("Obj", C);

  TFakeContext Ctx;
  // The fake context plays the tokens of the statement: the bracket is current, 1 follows, then
  // the closing bracket and the assignment. What comes after the closing bracket decides between
  // write and read.
  Ctx.Current = TCtxToken::ctLeftBrack;
  Ctx.NextText = "1";
  Ctx.Later = {TCtxToken::ctRightBrack, TCtxToken::ctAssignment};
  Ctx.LeftSide = true;
  Ctx.SubprogStack.push_back(Caller);
  Obj->AddReference(TLoc{0, 50}, kSet, &Ctx);  // Obj[1] := V

  ASSERT_EQ(Obj->PropertyInstances.size(), 1u);
  TPascalPropertyInstance* PI = Obj->PropertyInstances[0];
  EXPECT_EQ(PI->Prop, Items);
  EXPECT_TRUE(PI->GetLastRef().IsSet());
  // The new instance is entered in the run's list of property instances as well as in the
  // variable's own.
  EXPECT_EQ(R.G.List(slPropertyInstances).Count(), 1);
  ASSERT_EQ(Setter->RefCount(), 1);
  // Writing through the property calls the setter, and a call counts as a read of the routine. It
  // is implicit because the source does not name SetItem.
  EXPECT_TRUE(Setter->GetLastRef().IsRead());
  EXPECT_TRUE(Setter->GetLastRef().IsImplicit());
  // The caller is taken from the subprogram stack of the context, and the link is made on both
  // sides.
  EXPECT_EQ(Caller->Calls, (TSubprogList{Setter}));
  EXPECT_EQ(Setter->CalledBy, (TSubprogList{Caller}));

  // Obj[1].Value := V: the element is read to write its member, and the
  // same instance takes the read.
  Ctx.Later = {TCtxToken::ctRightBrack, TCtxToken::ctDot};
  // After the closing bracket comes a dot this time. The existing instance is used again, so the
  // count stays 1 and only its latest reference changes to a read.
  Obj->AddReference(TLoc{0, 51}, kRead, &Ctx);
  EXPECT_EQ(Obj->PropertyInstances.size(), 1u);
  EXPECT_TRUE(PI->GetLastRef().IsRead());
  EXPECT_FALSE(PI->GetLastRef().IsSet());
}

TEST(VariableReferences, GetterReadInsideAMethodLinksTheCallOnce) {
  TTestModel R;
  TPascalType* C = R.Type("TC", ktClass);
  TPascalProperty* P = R.G.Pools.TakePascalProperty("Count", TLoc{0, 3}, efInterfaced_Scope, efPublic, false);
  P->SetOwner(C);
  TPascalStrucFunction* Getter =
      R.G.Pools.TakePascalStrucFunction("GetCount", TLoc{0, 4}, efInterfaced_Scope, false, efPublic, 0, false);
  Getter->SetOwner(C);
  Getter->SetImplemented(true);
  P->ReadObj = Getter;
  TPascalStrucProcedure* M = R.Method("M", C);
  TFakeContext Ctx;
  // With M on the stack the reads happen inside its body, so M becomes the caller of the getter.
  Ctx.SubprogStack.push_back(M);
  P->AddReference(TLoc{0, 60}, kRead, &Ctx);
  P->AddReference(TLoc{0, 61}, kRead, &Ctx);
  EXPECT_EQ(M->Calls, (TSubprogList{Getter}));
  EXPECT_EQ(Getter->CalledBy, (TSubprogList{M}));
  // Both reads are recorded as references to the getter, while the call between M and the getter
  // is linked only once.
  EXPECT_EQ(Getter->RefCount(), 2);
  EXPECT_FALSE(P->UsedFromOtherUnit);
  // The property is declared in module 0. The earlier references came from there too, and this one
  // from module 2 sets the mark.
  P->AddReference(TLoc{2, 5}, kRead, &Ctx);
  EXPECT_TRUE(P->UsedFromOtherUnit);
}

TEST(VariableReferences, ClassFieldReadsAreSafeRecordFieldReadsAreNot) {
  TTestModel R;
  struct TCase {
    uint8_t OwnerKind;
    bool Safe;
  } Cases[] = {{ktClass, true}, {ktRecord, false}};
  for (const TCase& C : Cases) {
    TPascalType* T = R.Type("T", C.OwnerKind);
    TPascalField* F = R.Field("F", T);
    F->AddReference(TLoc{0, 9}, kRead, nullptr);
    // The kind of the owner alone decides here: the same read is marked safe for a class field and
    // plain for a record field.
    EXPECT_EQ(F->GetLastRef().IsSafeRead(), C.Safe);
    EXPECT_TRUE(F->GetLastRef().IsRead());
  }
}

TEST(VariableReferences, UntypedConstantsAreNeverWritten) {
  TTestModel R;
  TPascalConstant* C = R.G.Pools.TakePascalConstant("C", TLoc{0, 2}, efInterfaced_Scope, ktInt32);
  C->AddReference(TLoc{0, 9}, kSet, nullptr);
  // A constant passed as a var parameter is stored as passed by value, and the write before it is
  // not kept as a write. The set count therefore stays 0.
  C->AddReference(TLoc{0, 10}, MakeRefFlags({TRefFlag::VarP}), nullptr);
  EXPECT_EQ(C->Refs->SetCount(), 0);
  EXPECT_TRUE(C->GetLastRef().IsValP());
  EXPECT_FALSE(C->GetLastRef().IsVarP());
  TPascalConstant* Typed = R.G.Pools.TakePascalConstant("T", TLoc{0, 2}, efInterfaced_Scope, ktInt32);
  // The typed mark turns this off, so a typed constant takes the write like a variable.
  Typed->SetTypedConstant(true);
  Typed->AddReference(TLoc{0, 9}, kSet, nullptr);
  EXPECT_EQ(Typed->Refs->SetCount(), 1);
}

TEST(RoutineReferences, ResultAssignmentsLandInResultSetNotInReferences) {
  TTestModel R;
  TPascalFunction* F = R.Function("F");
  F->SetImplemented(true);
  TFakeContext Ctx;
  // F is on the stack, so the assignment to its name stands inside its own body and sets the
  // result.
  Ctx.SubprogStack.push_back(F);
  F->AddReference(TLoc{0, 11}, kSet, &Ctx);  // F := 0
  TPascalVariable* Result = R.Var("Result", nullptr, TLoc{0, 12}, efLocal_Scope);
  // The local variable named Result is tied to its function by this owner, which lets the write
  // reach the result set of F.
  Result->SubprogOwner = F;
  Result->AddReference(TLoc{0, 12}, kSet, &Ctx);  // Result := 1
  ASSERT_EQ(F->ResultSet.size(), 2u);
  EXPECT_EQ(F->ResultSet[0], (TLoc{0, 11}));
  EXPECT_EQ(F->ResultSet[1], (TLoc{0, 12}));
  // Neither way of setting the result counts as a use of F. A function that only assigns its own
  // result keeps a reference count of 0.
  EXPECT_EQ(F->RefCount(), 0);

  // Before compiler target 1 Result is an ordinary name.
  TTestModel Old(0);
  TPascalFunction* G = Old.Function("G");
  TFakeContext Ctx0;
  Ctx0.SubprogStack.push_back(G);
  TPascalVariable* Result0 = Old.Var("Result", nullptr, TLoc{0, 12}, efLocal_Scope);
  Result0->SubprogOwner = G;
  Result0->AddReference(TLoc{0, 12}, kSet, &Ctx0);
  // The same steps as for F leave nothing in the result set, because the target of this model is
  // 0.
  EXPECT_TRUE(G->ResultSet.empty());
}

TEST(RoutineReferences, UnimplementedRoutinesOutsideBodiesOnlyInPhaseOne) {
  TTestModel R;
  struct TCase {
    bool Implemented;
    uint8_t Phase;
    bool InBody;
    bool Recorded;
  } Cases[] = {{false, 0, false, false}, {false, 1, false, true}, {false, 2, true, true}, {true, 2, false, true}};
  // Only the first case drops the reference: no implementation, phase 0 and no enclosing body.
  // Changing the phase, adding a body or implementing the routine is enough to have it recorded,
  // as the other rows show.
  for (const TCase& C : Cases) {
    TPascalStrucProcedure* P = R.Method("P", nullptr);
    P->SetImplemented(C.Implemented);
    TFakeContext Ctx;
    Ctx.ParsePhase = C.Phase;
    // A routine on the stack is what makes the reference count as lying in a body.
    if (C.InBody) Ctx.SubprogStack.push_back(R.Method("Outer", nullptr));
    P->AddReference(TLoc{0, 3}, kRead, &Ctx);
    EXPECT_EQ(P->RefCount(), C.Recorded ? 1 : 0) << C.Implemented << int(C.Phase) << C.InBody;
    P->AddReference(TLoc{0, 4}, kSet, nullptr);  // a write of a routine is dropped
    EXPECT_EQ(P->RefCount(), C.Recorded ? 1 : 0);
  }
}

TEST(RoutineReferences, MethodFunctionsThroughAQualifierAreCalledAsFunctions) {
  TTestModel R;
  TPascalStrucFunction* F =
      R.G.Pools.TakePascalStrucFunction("Get", TLoc{0, 4}, efInterfaced_Scope, false, efPublic, 0, false);
  F->SetImplemented(true);
  TFakeContext Ctx;
  F->AddReference(TLoc{0, 5}, kRead, &Ctx);
  // An ordinary read does not mark the function as called for its value.
  EXPECT_FALSE(F->IsCalledAsFunction());
  // From here the statement is an inherited call, and the same kind of read now sets the mark.
  Ctx.StatementKinds.push_back(skInheritedCall);
  F->AddReference(TLoc{0, 6}, kRead, &Ctx);
  EXPECT_TRUE(F->IsCalledAsFunction());
}

TEST(RoutineReferences, DroppedResultsKeepTheirBranch) {
  TTestModel R;
  TPascalFunction* F = R.Function("F");
  TFakeContext Ctx;
  F->AddCalledAsProc(TLoc{0, 1}, &Ctx);
  Ctx.ThenBranch = true;
  F->AddCalledAsProc(TLoc{0, 2}, &Ctx);
  // The then flag is cleared before the else flag is set, so the third call belongs to the else
  // branch only.
  Ctx.ThenBranch = false;
  Ctx.ElseBranch = true;
  F->AddCalledAsProc(TLoc{0, 3}, &Ctx);
  ASSERT_EQ(F->CalledAsProc->Count(), 3);
  // Each call keeps the branch that was current when it was added. Later changes to the context do
  // not alter the first entry.
  EXPECT_FALSE((*F->CalledAsProc)[0].Has(TRefFlag::InIfMain));
  EXPECT_TRUE((*F->CalledAsProc)[1].Has(TRefFlag::InIfMain));
  EXPECT_TRUE((*F->CalledAsProc)[2].Has(TRefFlag::InIfElse));
}

TEST(RoutineReferences, PlacingALabelRecordsItsLineNotAReference) {
  TTestModel R;
  TJumpLabel* L = R.G.Pools.TakeJumpLabel("L1", TLoc{0, 2}, efLocal_Scope);
  TFakeContext Ctx;
  Ctx.Current = TCtxToken::ctColon;
  L->AddReference(TLoc{0, 7}, kRead, &Ctx);
  // A colon as the current token means the label is being placed. The line is stored as given, and
  // the reference count stays 0.
  EXPECT_EQ(L->LabelLine, 7);
  EXPECT_EQ(L->RefCount(), 0);
  Ctx.Current = TCtxToken::ctSymbol;
  L->AddReference(TLoc{0, 9}, kRead, &Ctx);  // goto L1
  EXPECT_EQ(L->RefCount(), 1);
}

TEST(VariableReferences, PropertyReadThroughNestedFieldsReachesItsFieldInstance) {
  // x := V.F5.F4.F3.F2.F1.X, where X is a property of the innermost record
  // type that reads its field FX: the parser's chain may be deep.
  TTestModel R;
  TPascalType* Inner = R.Type("T0", ktRecord);
  TPascalField* FX = R.Field("FX", Inner, R.Type("Integer", ktInt32));
  TPascalProperty* X = R.G.Pools.TakePascalProperty("X", TLoc{0, 3}, efInterfaced_Scope, efPublic, false);
  X->SetOwner(Inner);
  X->ReadObj = FX;
  // The fields are kept from the inside out. F1 has type T0 and belongs to T1, and so on up to F5
  // in T5, the type of V.
  std::vector<TPascalField*> Path;  // F1 .. F5
  TPascalType* T = Inner;
  for (int i = 1; i <= 5; ++i) {
    TPascalType* Outer = R.Type("T" + std::to_string(i), ktRecord);
    Path.push_back(R.Field("F" + std::to_string(i), Outer, T));
    T = Outer;
  }
  TAbsPascalVariable* Owner = R.Var("V", T);
  // Walking the path backwards starts at the outermost field. Each instance becomes the owner of
  // the next, giving V.F5, then V.F5.F4, down to F1.
  for (auto It = Path.rbegin(); It != Path.rend(); ++It) Owner = (*It)->GetInstance(Owner);
  X->GetInstance(Owner)->AddReference(TLoc{0, 40}, kRead, nullptr);
  // The read is recorded on the field itself as well as on its instance checked below.
  ASSERT_EQ(FX->RefCount(), 1);
  TAbsBaseElement* Reached = Owner->InstanceForMember(FX);
  // Getting the field itself back would mean that no instance was found for this owner.
  ASSERT_NE(Reached, FX);
  EXPECT_EQ(Reached->GetQualifiedName(), "V.F5.F4.F3.F2.F1.FX");
  ASSERT_EQ(Reached->RefCount(), 1);
  // The source names only X, so the read that reaches FX through the property is implicit.
  EXPECT_TRUE(Reached->GetLastRef().IsImplicit());
}

TEST(VariableReferences, AccessorsThatLeadBackEndWithoutHanging) {
  TTestModel R;
  // A class whose default property reads a field of the class itself.
  TPascalType* C = R.Type("TC", ktClass);
  // The field belongs to TC and also has type TC. Reading it through the default property leads
  // back to a type with the same default property, which closes the circle.
  TPascalField* Items = R.Field("FItems", C, C);
  TPascalProperty* P = R.G.Pools.TakePascalProperty("Items", TLoc{0, 3}, efInterfaced_Scope, efPublic, false);
  P->SetOwner(C);
  P->SetPasType(C);
  P->ReadObj = Items;
  C->DefaultProperty = P;
  TPascalVariable* Obj = R.Var("Obj", C);
  TFakeContext Ctx;
  Ctx.Current = TCtxToken::ctLeftBrack;
  Obj->AddReference(TLoc{0, 9}, kRead, &Ctx);
  // Only a lower bound is checked, because the field may be reached more than once before the walk
  // ends.
  EXPECT_GE(Items->RefCount(), 1);

  // Writes through such a property (Obj[1] := X, with a field as writer),
  // and a read and write at once, reach the same fields along many paths;
  // each reference passes on a bounded number of times and makes a bounded
  // number of instances.
  TPascalField* Other = R.Field("FOther", C, C);
  P->WriteObj = Other;
  const TObjectPool& FieldInstances = R.G.Pools.Pool(pkPascalFieldInstance);
  const TObjectPool& PropInstances = R.G.Pools.Pool(pkPascalPropertyInstance);
  Ctx.LeftSide = true;
  Ctx.NextText = "1";
  Ctx.Later = {TCtxToken::ctRightBrack, TCtxToken::ctAssignment};
  // The reference is repeated on three lines to show that the cost does not build up: each pass
  // must make fewer than 64 new instances, counting both pools.
  for (int Line = 20; Line < 23; ++Line) {
    const int Before = FieldInstances.Used() + PropInstances.Used();
    Obj->AddReference(TLoc{0, Line}, kSet, &Ctx);
    EXPECT_LT(FieldInstances.Used() + PropInstances.Used() - Before, 64);
  }
  EXPECT_GE(Other->RefCount(), 1);
  // The upper limit covers all three writes together and catches a writer reached along a growing
  // number of paths.
  EXPECT_LT(Other->RefCount(), 100);
  Ctx.LeftSide = false;
  TPascalPropertyInstance* Both = P->GetInstance(Obj);
  const int Before = FieldInstances.Used() + PropInstances.Used();
  // A read and write at once uses the reader and the writer, FItems and FOther, so both circular
  // paths are followed from one reference.
  Both->AddReference(TLoc{0, 30}, MakeRefFlags({TRefFlag::Read, TRefFlag::Set}), &Ctx);
  EXPECT_LT(FieldInstances.Used() + PropInstances.Used() - Before, 64);
  EXPECT_LT(Items->RefCount() + Other->RefCount(), 200);

  // Two properties that read each other.
  TPascalProperty* A = R.G.Pools.TakePascalProperty("A", TLoc{0, 4}, efInterfaced_Scope, efPublic, false);
  TPascalProperty* B = R.G.Pools.TakePascalProperty("B", TLoc{0, 5}, efInterfaced_Scope, efPublic, false);
  A->ReadObj = B;
  B->ReadObj = A;
  // A passes the read to B, and B would pass it back to A. Returning at all is the main check
  // here; the next line makes sure that B was reached.
  A->AddReference(TLoc{0, 10}, kRead, nullptr);
  EXPECT_GE(B->RefCount(), 1);
}

TEST(VariableReferences, InstancesAreStillMadeAfterTheSymbolListsAreFreed) {
  // The run frees its symbol lists early at its end; a late reference must
  // not fail on them.
  TTestModel R;
  TPascalType* Rec = R.Type("TRec", ktRecord);
  TPascalField* A = R.Field("A", Rec);
  TPascalVariable* V = R.Var("V", Rec);
  TPascalStrucFunction* F =
      R.G.Pools.TakePascalStrucFunction("F", TLoc{0, 4}, efInterfaced_Scope, false, efPublic, 0, false);
  F->SetDirective(drOverride);
  // The lists go while the elements stay in their pools, so the pointers taken before remain
  // usable.
  R.G.FreeSymbolLists();
  // There is no list left to enter the new instance in, but it must still be made and tied to its
  // field.
  TPascalFieldInstance* VA = A->GetInstance(V);
  ASSERT_NE(VA, nullptr);
  EXPECT_EQ(VA->StrucField, A);
  EXPECT_FALSE(F->IsCalledAsFunction());
  // The function carries the override directive, yet with the lists gone the answer is simply
  // false.
  EXPECT_FALSE(F->OverridesOverloadedMethod());
}
