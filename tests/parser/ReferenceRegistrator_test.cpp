/*
 * Checks the flags, links and unit marks that TRefRegistrator leaves behind when elements are
 * used. The tests parse no source: each sets fields of a fake lookup (tokens around the name,
 * module part, open statement kinds, casts) to the parser state wanted, calls the registrator
 * directly and reads back the newest reference of the element. The registrator takes this state
 * from the lookup, so the fields have to be set before the call. Some results land outside the
 * element: pending overloads in a call stack, spelling differences in the records, used units in
 * two mark arrays.
 */
#include "parser/ReferenceRegistrator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/BufferRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "parser/LookupDoubles.h"
#include "parser/Overloads.h"
#include "parser/Stacks.h"

namespace kiv {
namespace {

using kivtest::TFakeLookup;
using kivtest::TFakeRecords;
using kivtest::TTestModel;

// One registrator with everything it works on; a new one per case keeps references and marks from
// leaking into the next. Reg stays the last member because members are constructed in declaration
// order and its initializer uses all the others.
struct TRegRun {
  TTestModel R;
  TFakeLookup L;
  TFakeRecords Records;
  TOverloadCallsStack Calls;
  // Each number is the module's index in the name list filled by the constructor: Unit2 is at 2,
  // Unit3 at 3. The order within the list matters too, since marks are stored by position in it.
  std::vector<TNamedModule> IntfUses{{"Unit2", 2}, {"Unit3", 3}};
  std::vector<TNamedModule> ImplUses{{"Unit4", 4}};
  TUseMarkArray IntfMarks, ImplMarks;
  TRefRegistrator Reg{L, R.G, TModuleUses{&IntfUses, &ImplUses, &IntfMarks, &ImplMarks}, Records.Records(), 0,
                      Calls};

  // The position of a name is its module index, which is also the first number of a TLoc: 0 is
  // Unit1, the module being parsed, and TLoc{5, 5} lies in Windows.
  TRegRun() { R.Modules->Names = {"Unit1", "System", "Unit2", "Unit3", "Unit4", "Windows"}; }
  static TRef Last(const TAbsBaseElement* E) { return E->GetLastRef(); }
};


// True when every listed flag is set, and so also for an empty list. Additional flags go
// unnoticed, which is why the tests check separately for flags that must be absent.
bool HasAll(const TRef& R, std::initializer_list<TRefFlag> F) {
  for (TRefFlag X : F)
    if (!R.Has(X)) return false;
  return true;
}

// --- arguments ------------------------------------------------------------------------

TEST(RefRegistrator, ArgumentFlagsFollowThePassingMode) {
  struct TCase {
    const char* What;
    int Kind;  // parameter kind flag; 0 no formal parameter
    std::initializer_list<TRefFlag> Has;
    std::initializer_list<TRefFlag> HasNot;
  };
  const TCase Cases[] = {
      {"out", efOutParam, {TRefFlag::Set, TRefFlag::OutP}, {TRefFlag::Read}},
      {"untyped out", efUntypedOutParam, {TRefFlag::Set, TRefFlag::OutP}, {TRefFlag::Read}},
      {"var", efVarParam, {TRefFlag::Set, TRefFlag::VarP}, {TRefFlag::Read}},
      {"untyped var", efUntypedVarParam, {TRefFlag::Set, TRefFlag::VarP}, {TRefFlag::Read}},
      {"const", efConstParam, {TRefFlag::Read, TRefFlag::ConstP}, {TRefFlag::Set}},
      {"value", efValParam, {TRefFlag::Read, TRefFlag::ValP}, {TRefFlag::Set}},
      {"unknown routine", 0, {TRefFlag::Read, TRefFlag::UnkP}, {TRefFlag::Set, TRefFlag::ParamWinApiInfo}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TRegRun T;
    TPascalVariable* V = T.R.Var("V", nullptr, TLoc{0, 2}, efLocal_Scope);
    TPascalFunction* F = T.R.Function("F");
    TPascalParameter* P = C.Kind != 0 ? T.R.Param("P", F, C.Kind) : nullptr;
    // Kind 0 stands for a call whose routine is not known: it passes index -1 and a null
    // parameter, and the reference then gets Read and UnkP instead of a passing-mode flag.
    T.Reg.RegisterArgument(TLoc{0, 9}, V, C.Kind != 0 ? 0 : -1, "V", P);
    EXPECT_EQ(T.L.Parameter, P);
    // Stops the case here when no reference was made, as the following checks read the newest one.
    ASSERT_EQ(V->RefCount(), 1);
    const TRef R = TRegRun::Last(V);
    EXPECT_TRUE(HasAll(R, C.Has));
    for (TRefFlag X : C.HasNot) EXPECT_FALSE(R.Has(X)) << static_cast<int>(X);
  }
}

// F(Obj.Field) or F(P^) hands an unknown routine what the object or the
// pointer leads to; F(Rec.Field) and F(Arr[I]) hand it a part of the
// variable itself.
TEST(RefRegistrator, UnknownPassingReachesThroughReferencesToTheMemberOnly) {
  // Decides whether UnkP belongs on the variable itself. With a class, "V.Field" leads away to the
  // object, so V cannot be changed by the call; with a record the field is part of V, so it can.
  // An unknown type counts as changeable.
  struct TCase {
    const char* What;
    uint8_t Kind;  // of the variable passed
    TToken Next;   // the token after its name
    bool Unknown;
  };
  const TCase Cases[] = {
      {"a whole object", ktClass, toRightPar, true},
      {"an object's member", ktClass, toDot, false},
      {"an object's default property", ktClass, toLeftBrack, false},
      {"an interface's member", ktInterface, toDot, false},
      {"a pointer dereferenced", ktPointer, toCaret, false},
      {"a record's field", ktRecord, toDot, true},
      {"an array's element", ktArrayDyn, toLeftBrack, true},
      {"a member of a type the run does not know", ktUnknown, toDot, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TRegRun T;
    TPascalVariable* V = T.R.Var("V", nullptr, TLoc{0, 2}, efLocal_Scope);
    // The variable is made without a type, so its kind is set directly; the kind and the following
    // token are all that differ between the cases.
    V->PasTypeKind = C.Kind;
    T.L.Token = C.Next;
    T.Reg.RegisterArgument(TLoc{0, 9}, V, -1, "V", nullptr);
    EXPECT_EQ(TRegRun::Last(V).Has(TRefFlag::UnkP), C.Unknown);
    // Read is expected in every case: only the possible write depends on what follows the name.
    EXPECT_TRUE(TRegRun::Last(V).Has(TRefFlag::Read));
  }
}

TEST(RefRegistrator, BufferArgumentOfAWindowsRoutine) {
  TRegRun T;
  // The location puts the routine in module 5, Windows, unlike the routines of the other tests,
  // which are made without a location of their own.
  TPascalFunction* F = T.R.Function("GetComputerName", TLoc{5, 5});
  TPascalParameter* Buffer = T.R.Param("lpBuffer", F, efValParam);
  TPascalParameter* Size = T.R.Param("nSize", F, efVarParam);
  TPascalVariable* B = T.R.Var("B", nullptr, TLoc{0, 2}, efLocal_Scope);
  TPascalVariable* N = T.R.Var("N", nullptr, TLoc{0, 2}, efLocal_Scope);
  T.Reg.RegisterArgument(TLoc{0, 9}, B, 0, "B", Buffer);
  T.Reg.RegisterArgument(TLoc{0, 9}, N, 1, "N", Size);
  // lpBuffer is declared as a value parameter, which in the passing-mode table gives Read and
  // ValP. For this routine the buffer counts as filled by the call instead, so the expected flags
  // are those of an out parameter.
  EXPECT_TRUE(HasAll(TRegRun::Last(B), {TRefFlag::Set, TRefFlag::OutP}));
  EXPECT_FALSE(TRegRun::Last(B).Has(TRefFlag::Read));
  // The size keeps the usual flags of a var parameter and gets ParamWinApiInfo in addition.
  EXPECT_TRUE(HasAll(TRegRun::Last(N), {TRefFlag::Set, TRefFlag::VarP, TRefFlag::ParamWinApiInfo}));
}

// --- unit marks ------------------------------------------------------------------------

TEST(RefRegistrator, UnitMarksByModulePart) {
  struct TCase {
    const char* What;
    std::vector<std::pair<uint8_t, TModIndex>> Uses;  // (module part, module) in order
    // Marks by position in the uses list, 1 for a use from the interface or project body, 2 for
    // one from implementation code. Module 3 is second in the interface uses, so using it gives
    // {0, 1}; module 2 is first, and the array then ends after one entry.
    std::vector<uint8_t> IntfMarks, ImplMarks;
  };
  const TCase Cases[] = {
      {"used in the interface", {{2, 3}}, {0, 1}, {}},
      {"used from implementation code only", {{3, 2}}, {2}, {}},
      {"interface use keeps its mark", {{2, 2}, {4, 2}}, {1}, {}},
      {"implementation code, implementation uses", {{5, 4}}, {}, {2}},
      {"project body", {{1, 2}}, {1}, {}},
      {"own module, System and unknown units mark nothing", {{2, 0}, {3, 1}, {3, -1}, {3, 9}}, {}, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TRegRun T;
    for (auto [Part, Module] : C.Uses) {
      // MarkUnitUsed takes only the module, so the part has to be in the lookup before each call.
      // In the third case part 2 marks Unit2 with 1, and the later use from part 4 must not turn
      // that into 2.
      T.L.Part = Part;
      T.Reg.MarkUnitUsed(Module);
    }
    EXPECT_EQ(T.IntfMarks, C.IntfMarks);
    EXPECT_EQ(T.ImplMarks, C.ImplMarks);
  }
}

// --- member access and with bodies -------------------------------------------------------

TEST(RefRegistrator, MemberReachedThroughAVariableLinksItsReference) {
  TRegRun T;
  TPascalType* Foo = T.R.Type("TFoo", ktClass);
  TPascalVariable* Q = T.R.Var("Q", Foo, TLoc{0, 2}, efLocal_Scope);
  Q->PasTypeKind = ktClass;
  TPascalStrucProcedure* M = T.R.Method("M", Foo);
  TPascalConstructor* Create = T.R.G.Pools.TakePascalConstructor("Create", TLoc{0, 4}, efInterfaced_Scope, false, efPublic);
  Create->SetOwner(Foo);
  // Q - M: the member after an operator is no member reached through Q.
  T.Reg.RegisterRead(TLoc{0, 8}, Q, {}, nullptr, "Q");
  // The link needs both the last element, Q, and the token before the member's name. When a member
  // is registered the parser is already past its name, so that token is the one before the
  // previous: "-" here, "." further down.
  T.L.Last = Q;
  T.L.PrevPrev = toMinus;
  T.Reg.RegisterRead(TLoc{0, 8}, M, {}, Q, "M");
  EXPECT_FALSE(TRegRun::Last(Q).Has(TRefFlag::AlsoMemberAccess));

  // A fresh read of Q gives the member a new reference to attach to; registering M then changes
  // this reference of Q, adding the flag and M as its second tag.
  T.Reg.RegisterRead(TLoc{0, 9}, Q, {}, nullptr, "Q");
  T.L.PrevPrev = toDot;
  T.Reg.RegisterRead(TLoc{0, 9}, M, {}, Q, "M");
  TRef R = TRegRun::Last(Q);
  EXPECT_TRUE(R.Has(TRefFlag::AlsoMemberAccess));
  EXPECT_EQ(R.Tag2(), M);
  EXPECT_FALSE(R.Has(TRefFlag::SafeRead));

  T.Reg.RegisterRead(TLoc{0, 10}, Q, {}, nullptr, "Q");
  // The dot set above still applies, so Create is linked like M; being a constructor, it also
  // turns the read of Q into a SafeRead.
  T.Reg.RegisterRead(TLoc{0, 10}, Create, {}, Q, "Create");
  R = TRegRun::Last(Q);
  EXPECT_EQ(R.Tag2(), Create);
  EXPECT_TRUE(R.Has(TRefFlag::SafeRead)) << "calling a constructor through a reference does not read it";
}

TEST(RefRegistrator, WithBodyReadsTheObjectOncePerPlace) {
  TRegRun T;
  TPascalType* Rec = T.R.Type("TRec", ktRecord);
  TPascalField* X = T.R.Field("X", Rec);
  TPascalVariable* R = T.R.Var("R", Rec, TLoc{0, 2}, efLocal_Scope);
  // The field X as part of the variable R. Registering this instance is what lets the registrator
  // find R, which the text inside a with body never names.
  TPascalFieldInstance* RX = X->GetInstance(R);
  T.L.StatementKinds = {skWithBody};
  // Two registrations of the field at the same place must leave a single implicit read on R, so
  // the count below is 1 and not 2.
  T.Reg.AddRef(TLoc{0, 9}, RX, {}, "X");
  T.Reg.RegisterRead(TLoc{0, 9}, RX, {}, nullptr, "X");
  ASSERT_EQ(R->RefCount(), 1);
  const TRef Implicit = TRegRun::Last(R);
  EXPECT_TRUE(HasAll(Implicit, {TRefFlag::Read, TRefFlag::Implicit, TRefFlag::AlsoMemberAccess}));
  EXPECT_FALSE(Implicit.Has(TRefFlag::Set));
  T.L.StatementKinds.clear();
  // A different place than before, so the count can't stay at 1 merely because this place was
  // already noted.
  T.Reg.RegisterRead(TLoc{0, 11}, RX, {}, nullptr, "X");
  EXPECT_EQ(R->RefCount(), 1) << "outside the with body nothing is read implicitly";
}

TEST(RefRegistrator, LetterCaseIsCollectedOnlyWhileRecording) {
  for (bool Recording : {false, true}) {
    TRegRun T;
    T.L.Recorded = Recording;
    TPascalVariable* V = T.R.Var("Value", nullptr, TLoc{0, 2}, efLocal_Scope);
    // "VALUE" differs from the declared "Value" only in letter case and gives the one entry; the
    // second read is spelled as declared and adds none.
    T.Reg.RegisterRead(TLoc{0, 9}, V, {}, nullptr, "VALUE");
    T.Reg.RegisterRead(TLoc{0, 10}, V, {}, nullptr, "Value");
    EXPECT_EQ(T.Records.BadCase.Count(), Recording ? 1 : 0);
  }
}

// --- overloads, results, predefined elements ------------------------------------------------

TEST(RefRegistrator, OverloadedRoutinesWaitForTheirArguments) {
  TRegRun T;
  TPascalFunction* F = T.R.Function("F");
  TPascalFunction* G = T.R.Function("G");
  // The overload directive is what makes the registrator put off the reference: the right routine
  // is known only once the arguments are.
  F->SetDirective(drOverload);
  G->SetDirective(drOverload);
  TPascalProcedure* Outer = T.R.G.Pools.TakePascalProcedure("Outer", TLoc{0, 7}, efInterfaced_Scope, 0);
  T.L.Open(Outer);
  T.Reg.RegisterRead(TLoc{0, 9}, F, {}, nullptr, "F");
  T.Reg.RegisterRead(TLoc{0, 9}, F, {}, nullptr, "F");
  T.Reg.RegisterRead(TLoc{0, 9}, G, {}, nullptr, "G");
  // F was read twice and G once inside Outer, leaving the pairs F/Outer and G/Outer.
  EXPECT_EQ(T.Calls.Count(), 2) << "one pending call per routine and context";
  EXPECT_EQ(F->RefCount(), 0);
  TPascalProcedure* Inner = T.R.G.Pools.TakePascalProcedure("Inner", TLoc{0, 8}, efLocal_Scope, 0);
  T.L.Open(Inner);
  T.Reg.RegisterRead(TLoc{0, 9}, F, {}, nullptr, "F");
  // Inner is now the open routine, so the same F is pending a second time: F/Outer, G/Outer and
  // F/Inner make 3.
  EXPECT_EQ(T.Calls.Count(), 3);
  EXPECT_TRUE(IsOverloadCallPending(T.Calls, F, Inner));
  EXPECT_EQ(T.IntfMarks, TUseMarkArray{}) << "no unit mark before the call is resolved";
}

TEST(RefRegistrator, FunctionNameAssignedSetsItsResult) {
  TRegRun T;
  TPascalFunction* F = T.R.Function("F");
  // The token after the name decides: in "F := ..." the name stands for the function's result, so
  // the reference goes to ResultVar and F itself gets none.
  T.L.Token = toAssignment;
  T.Reg.AddRef(TLoc{0, 9}, F, {}, "F");
  EXPECT_EQ(F->RefCount(), 0);
  // Has to hold before the next check, which dereferences the result variable.
  ASSERT_TRUE(F->ResultVar);
  EXPECT_TRUE(TRegRun::Last(F->ResultVar.get()).Has(TRefFlag::Set));
  EXPECT_TRUE(F->HasFlag(efNameAsResult));
}

TEST(RefRegistrator, PredefinedElementsGetNoReferences) {
  TRegRun T;
  // Declared in a module, so that only the registrator can keep it unreferenced.
  TPascalVariable* Pre = T.R.Var("Pre", nullptr, TLoc{0, 1});
  Pre->SetPredefined(true);
  T.Reg.RegisterRead(TLoc{0, 9}, Pre, {}, nullptr, "Pre");
  T.Reg.AddRef(TLoc{0, 9}, Pre, {}, "Pre");
  T.Reg.RegisterPlainRead(TLoc{0, 9}, Pre, true, true);
  EXPECT_EQ(Pre->RefCount(), 0);
  // The counter-check: with the mark gone the same call adds exactly one reference, so the zero
  // above came from the predefined mark alone.
  Pre->SetPredefined(false);
  T.Reg.RegisterPlainRead(TLoc{0, 9}, Pre, true, true);
  ASSERT_EQ(Pre->RefCount(), 1);
  EXPECT_TRUE(HasAll(TRegRun::Last(Pre), {TRefFlag::Read, TRefFlag::SafeRead, TRefFlag::AsmCode}));
}

TEST(RefRegistrator, TypecastFlags) {
  struct TCase {
    const char* What;
    bool Operand;
    // Where the parser stands: Token ")" means the cast closes right after the variable, and Next
    // is what follows the cast. Token toSymbol with Next "+" means the expression goes on inside
    // it.
    TToken Token, Next;
    bool AddressOf;
    TRefFlag Expect;
    bool Unknown;  // the argument may still be written by the unknown routine
    uint8_t Kind = ktClass;      // of the variable cast
    uint8_t CastKind = ktClass;  // of the type it is cast to
  };
  // UnkP needs the cast to be the whole argument, with "," or ")" after it, and to leave the
  // variable's storage as it is. ktUInt32 to ktInt32 keeps 4 bytes, so the routine may write
  // through it; ktInt32 to ktUInt8 goes from 4 bytes to 1 and passes a value.
  const TCase Cases[] = {
      {"a cast of a plain argument", false, toRightPar, toDot, false, TRefFlag::Typecasted, false},
      {"an operator follows inside the cast", false, toSymbol, toPlus, false, TRefFlag::InTypecast, false},
      {"an operator after the cast's ')' is outside it", false, toRightPar, toPlus, false, TRefFlag::Typecasted, false},
      {"the cast is an operand", true, toRightPar, toComma, false, TRefFlag::InTypecast, false},
      {"an address cast", false, toRightPar, toDot, true, TRefFlag::AfterAt, false},
      {"the cast is the whole argument", false, toRightPar, toComma, false, TRefFlag::Typecasted, true},
      {"the cast is the last argument", false, toRightPar, toRightPar, false, TRefFlag::Typecasted, true},
      {"a value cast is the whole argument", false, toRightPar, toComma, false, TRefFlag::Typecasted, false,
       ktUnicodeString},
      {"an ordinal cast to its own size", false, toRightPar, toComma, false, TRefFlag::Typecasted, true, ktUInt32,
       ktInt32},
      {"an ordinal cast to another size", false, toRightPar, toComma, false, TRefFlag::Typecasted, false, ktInt32,
       ktUInt8},
      {"a string cast to a pointer", false, toRightPar, toComma, false, TRefFlag::Typecasted, false,
       ktUnicodeString, ktPWideChar},
      {"a variable of a type the run does not know", false, toRightPar, toRightPar, false, TRefFlag::Typecasted,
       true, ktUnknown},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TRegRun T;
    TPascalType* Cast = T.R.Type("TCast", C.CastKind);
    TPascalVariable* V = T.R.Var("V", nullptr, TLoc{0, 2}, efLocal_Scope);
    V->PasTypeKind = C.Kind;
    // The cast has to be on the stack before the argument is registered, since RegisterArgument is
    // given the variable but not the cast around it.
    T.L.Casts.Push(TTypecast{Cast, static_cast<uint8_t>(C.Operand), static_cast<uint8_t>(C.AddressOf)});
    T.L.Token = C.Token;
    T.L.Prev = toSymbol;
    T.L.Next = C.Next;
    // Index -1 and no parameter, as for an unknown routine, so the cast alone decides whether UnkP
    // is set.
    T.Reg.RegisterArgument(TLoc{0, 9}, V, -1, "V", nullptr);
    const TRef R = TRegRun::Last(V);
    EXPECT_TRUE(R.Has(C.Expect));
    // F(TObject(V)) and F(Integer(C)) may fill the variable through an out
    // parameter; F(TObject(V).X), F(TObject(V) + 1), F(PChar(S)) and
    // F(Byte(I)) pass values.
    EXPECT_EQ(R.Has(TRefFlag::UnkP), C.Unknown);
  }
}

}  // namespace
}  // namespace kiv
