/*
 * Checks which element the symbol finder picks for a name, given what surrounds that name in the
 * source. A test builds a small model, binds global names with AddSymbol and describes the
 * parser's state through a fake lookup: neighbouring tokens, steering type, open routines,
 * statement and declaration kinds. The lookup then has to answer one particular element or null,
 * compared by pointer because several elements share a name on purpose. Names travel as ids and
 * match whatever their case, so a spelling that no element carries is first given an id with
 * InternName.
 */
#include "parser/SymbolFinder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "parser/LookupDoubles.h"
#include "parser/Stacks.h"
#include "source/SourceModules.h"

namespace kiv {
namespace {

using kivtest::TFakeLookup;
using kivtest::TFakeRecords;
using kivtest::TTestModel;

// Holds the model, the fakes and the finder for one run. Table tests create a new one per row, so
// bindings and parser state do not leak from one case into the next.
struct TFinderRun {
  TTestModel R;
  TFakeLookup L;
  TFakeRecords Records;
  // Built from the three members above, so it has to be declared after them.
  TSymbolFinder F{L, R.G, nullptr, Records.Records()};

  // Makes module 0 the current one; elements located at TLoc{0, n} are then the module's own.
  TFinderRun() { F.SetModIdx(0); }
  int32_t Id(const char* Name) const { return R.G.LookupName(Name); }
  TAbsElement* Find(const char* Name, const TWithStack* With = nullptr, TModIndex Module = kNoModule,
                    bool TypeExpected = false) {
    // FindSymbol reports through this flag whether the name meant self. Find drops the answer; a
    // test that needs it calls FindSymbol directly.
    bool IsSelf = false;
    return F.FindSymbol(Id(Name), IsSelf, With, Module, false, TypeExpected);
  }
  TPascalType* Record(const char* Name) { return R.Type(Name, ktRecord); }
  TPascalType* Class(const char* Name) { return R.Type(Name, ktClass); }
};

// --- plain names inside a method ---------------------------------------------------

// TFoo = class(TBase) with field X and method M; TBase has field Y; a global
// X and a global Y exist. Which element a name denotes inside TFoo.M.
TEST(SymbolFinder, MethodScopePrecedence) {
  struct TCase {
    const char* What;
    const char* Name;
    bool Local;      // a local named like the name is committed
    bool Inherited;  // inside an inherited call
    bool TypeExpected;
    char Expect;  // 'F' field X, 'Y' field Y, 'G' global, 'L' local, 'C' the class (self), '0' nil
  };
  // In the inherited row the search skips TFoo and its field X and starts at TBase, which has only
  // Y, so x ends at the global. The two rows without a plain member or variable, self and tfoo,
  // both lead to the class TFoo.
  const TCase Cases[] = {
      {"a field of the class wins over a global", "x", false, false, false, 'F'},
      {"a local wins over the field", "x", true, false, false, 'L'},
      {"an ancestor's field is a member too", "y", false, false, false, 'Y'},
      {"an inherited call looks in the ancestor", "x", false, true, false, 'G'},
      {"self is the method's class", "self", false, false, false, 'C'},
      {"a type expected keeps the table's type", "tfoo", false, false, true, 'T'},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TFinderRun T;
    TPascalType* Base = T.Class("TBase");
    TPascalType* Foo = T.Class("TFoo");
    // For a class, Owner is the ancestor; this is what makes Y a member of TFoo as well.
    Foo->Owner = Base;
    TPascalField* FieldX = T.R.Field("X", Foo);
    TPascalField* FieldY = T.R.Field("Y", Base);
    TAbsElement* GlobalX = T.R.Var("X");
    T.F.AddSymbol(GlobalX);
    T.F.AddSymbol(T.R.Var("Y"));
    T.F.AddSymbol(Foo);
    // No element here is named self, so without this the name would have no id to look up.
    T.R.G.InternName("self");
    TPascalStrucProcedure* M = T.R.Method("M", Foo);
    T.L.Open(M);
    // Created in every row, but it becomes visible only if it is added to the open routine and
    // committed below.
    TAbsElement* Local = T.R.Var("X", nullptr, TLoc{0, 20}, efLocal_Scope);
    if (C.Local) {
      // The scope flag is set before the local is added and committed, as in the test of locals
      // further down.
      T.L.ScopeFlag = efLocal_Scope;
      T.L.Subprogs.back()->AddElement(static_cast<TAbsBaseElement*>(Local));
      T.F.CommitLocals();
    }
    if (C.Inherited) T.L.StatementKinds = {skInheritedCall};
    bool IsSelf = false;
    TAbsElement* Got = T.F.FindSymbol(T.Id(C.Name), IsSelf, nullptr, kNoModule, false, C.TypeExpected);
    // 'C' and 'T' expect the same element; only the IsSelf check below tells them apart, being
    // true for self and false for the type name.
    TAbsElement* Expect = C.Expect == 'F'   ? FieldX
                          : C.Expect == 'Y' ? FieldY
                          : C.Expect == 'G' ? GlobalX
                          : C.Expect == 'L' ? Local
                          : C.Expect == 'C' || C.Expect == 'T' ? static_cast<TAbsElement*>(Foo)
                                                                : nullptr;
    EXPECT_EQ(Got, Expect);
    EXPECT_EQ(IsSelf, C.Expect == 'C');
  }
}

TEST(SymbolFinder, LocalsAppearOnCommitAndLeaveWithTheirScope) {
  TFinderRun T;
  TAbsElement* Global = T.R.Var("v");
  T.F.AddSymbol(Global);
  TPascalProcedure* P = T.R.G.Pools.TakePascalProcedure("P", TLoc{0, 5}, efInterfaced_Scope, 0);
  T.L.Open(P);
  T.L.ScopeFlag = efLocal_Scope;
  TAbsBaseElement* Local = T.R.Var("v", nullptr, TLoc{0, 6}, efLocal_Scope);
  T.L.Subprogs.back()->AddElement(Local);
  EXPECT_EQ(T.Find("v"), Global) << "a local is visible only once its declarations are complete";
  T.F.CommitLocals();
  EXPECT_EQ(T.Find("v"), Local);
  // The commit moves the locals out of the routine's list into the symbol table, so the list can
  // no longer say how many there were.
  EXPECT_EQ(T.L.Subprogs.back()->Elements.GetCount(), 0);
  // Hence the count comes from DeclCount, which is 1 here. Taking that local away uncovers the
  // global of the same name again.
  T.F.LeaveSubprogScope(T.L.Subprogs.back()->DeclCount);
  EXPECT_EQ(T.Find("v"), Global);
}

// --- members --------------------------------------------------------------------------

TEST(SymbolFinder, FieldsReachedThroughVariablesGetOneInstanceEach) {
  TFinderRun T;
  TPascalType* Rec = T.Record("TRec");
  TPascalField* X = T.R.Field("X", Rec);
  TPascalVariable* A = T.R.Var("A", Rec);
  TPascalVariable* B = T.R.Var("B", Rec);
  // Describes the source "A.x;" at the moment x is looked up: Token is what follows the name, Prev
  // is the name itself and PrevPrev the dot. Steer gives the type before the dot and Last the
  // variable.
  T.L.Token = toSemicolon;
  T.L.Prev = toSymbol;
  T.L.PrevPrev = toDot;
  T.L.Steer(Rec);
  T.L.Last = A;
  TAbsElement* AX = T.Find("x");
  T.L.Last = B;
  TAbsElement* BX = T.Find("x");
  ASSERT_NE(AX, nullptr);
  ASSERT_NE(BX, nullptr);
  EXPECT_TRUE(AX->IsFieldInstance());
  EXPECT_NE(AX, BX);
  T.L.Last = A;
  EXPECT_EQ(T.Find("x"), AX) << "the same variable reaches the same instance again";
  // An instance stands for the field under one variable and leads back to the declared field X.
  EXPECT_EQ(static_cast<TPascalFieldInstance*>(AX)->StrucField, X);
}

TEST(SymbolFinder, MemberContextStopsAtUnknownSteering) {
  struct TCase {
    const char* What;
    char Steering;  // 'U' an undeclared type, 'V' a declared variable, 'T' the record
    TToken Token;
    bool ExpectGlobal;
  };
  const TCase Cases[] = {
      {"a name after '.' in a type never resolved is unknown", 'U', toSemicolon, false},
      {"a declared non-type stops the lookup", 'V', toSemicolon, false},
      {"... except before ')'", 'V', toRightPar, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TFinderRun T;
    TAbsElement* Global = T.R.Var("z");
    // The global z can be found, so a null answer shows that the member context stopped the
    // lookup, not that there was nothing to find.
    T.F.AddSymbol(Global);
    // The kind ktUnknown and the missing position mark a type that was never resolved.
    TPascalType* Unknown = T.R.Type("TUnknown", ktUnknown, NoLoc);
    TAbsBaseElement* Steering = C.Steering == 'U' ? static_cast<TAbsBaseElement*>(Unknown) : T.R.Var("V");
    T.L.Steer(Steering);
    T.L.Token = C.Token;
    T.L.Prev = toSymbol;
    T.L.PrevPrev = toDot;
    EXPECT_EQ(T.Find("z"), C.ExpectGlobal ? Global : nullptr);
  }
}

TEST(SymbolFinder, WithObjectsReachFieldsInnermostFirst) {
  struct TCase {
    const char* What;
    const char* Entries;  // bottom first: 'a' variable A, 'b' variable B (both TRec), 'r' the type TRec, 'o' TOther
    char Expect;          // 'a' / 'b' the instance of X under A / B, 'X' the field itself, '0' nil
  };
  // The last letter is the innermost entry and is asked first. In "ab" both variables have an X
  // and B wins; in "ao" TOther has no X, so the search goes on down to A.
  const TCase Cases[] = {
      {"a record variable", "a", 'a'},
      {"the inner of two variables of one type", "ab", 'b'},
      {"the inner of two variables, the other way round", "ba", 'a'},
      {"a type opened by with gives the field itself", "r", 'X'},
      {"a variable below an unrelated type scope", "ao", 'a'},
      {"a type scope below a variable", "oa", 'a'},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TFinderRun T;
    TPascalType* Rec = T.Record("TRec");
    TPascalType* Other = T.Record("TOther");
    TPascalField* X = T.R.Field("X", Rec);
    TPascalVariable* A = T.R.Var("A", Rec);
    TPascalVariable* B = T.R.Var("B", Rec);
    TWithStack With;
    for (const char* P = C.Entries; *P; ++P) {
      switch (*P) {
        // Kind 0 opens a variable, so the result is a field instance under it; kind 1, used for
        // the types below, leads to the field itself.
        case 'a': With.Push(A, Rec, 1, 0, 0, TLoc{0, 1}); break;
        case 'b': With.Push(B, Rec, 1, 0, 0, TLoc{0, 1}); break;
        case 'r': With.Push(Rec, Rec, 1, 0, 1, TLoc{0, 1}); break;
        case 'o': With.Push(Other, Other, 1, 0, 1, TLoc{0, 1}); break;
      }
    }
    TAbsElement* Got = T.Find("x", &With);
    TAbsElement* Expect = C.Expect == 'a'   ? static_cast<TAbsElement*>(X->FindInstance(A))
                          : C.Expect == 'b' ? static_cast<TAbsElement*>(X->FindInstance(B))
                          : C.Expect == 'X' ? static_cast<TAbsElement*>(X)
                                            : nullptr;
    // Without this, a failed lookup could pass: FindInstance may answer null too, and two nulls
    // compare equal.
    ASSERT_NE(Got, nullptr);
    EXPECT_EQ(Got, Expect);
  }
}

TEST(SymbolFinder, WithShadowingIsRecordedWhenTheNameIsBoundToo) {
  for (bool Bound : {false, true}) {
    for (bool Recording : {false, true}) {
      SCOPED_TRACE(std::string(Bound ? "bound" : "unbound") + (Recording ? ", recording" : ""));
      TFinderRun T;
      TPascalType* Rec = T.Record("TRec");
      T.R.Field("Name", Rec);
      TPascalVariable* A = T.R.Var("A", Rec);
      // Gives the name a second meaning outside the with statement, which the field then hides.
      if (Bound) T.F.AddSymbol(T.R.Var("Name"));
      T.L.Recorded = Recording;
      T.L.Steer(Rec, stkWithScope);
      TWithStack With;
      With.Push(A, Rec, 1, 0, 0, TLoc{0, 1});
      TAbsElement* Got = T.Find("name", &With);
      ASSERT_NE(Got, nullptr);
      // Of the four combinations only the one that is both bound and recording leaves a record.
      // The field is found in all four, so recording must not change the answer.
      const int Expected = Bound && Recording ? 1 : 0;
      EXPECT_EQ(T.Records.WithShadowLocs.Count(), Expected);
      // Locations and elements are separate lists and have to grow together.
      EXPECT_EQ(T.Records.WithShadowElements.GetCount(), Expected);
    }
  }
}

TEST(SymbolFinder, TValueHelperOverTValueDataStopsTheSearch) {
  TFinderRun T;
  TPascalType* Data = T.Record("TValueData");
  TPascalType* Helper = T.Record("TValueHelper");
  // TValueData does have the field, so the null below comes from the stop rule for this pair of
  // types and not from a missing member.
  TPascalField* Field = T.R.Field("FAsObject", Data);
  TWithStack With;
  With.Push(Helper, Data, 1, 0, 1, TLoc{0, 1});
  // Starts as false, so the true checked below must have been set by FindMember.
  bool Stop = false;
  EXPECT_EQ(T.F.FindMember(Field->NameId, nullptr, Stop, &With, Data), nullptr);
  EXPECT_TRUE(Stop);
}

TEST(SymbolFinder, GenericMemberNamedWithoutItsArity) {
  for (bool FormFile : {false, true}) {
    SCOPED_TRACE(FormFile ? "form file" : "source");
    TFinderRun T;
    TPascalType* Outer = T.Class("TOuter");
    // The arity is part of the stored name, so the plain name tinner matches no member directly.
    TPascalType* Inner = T.R.Type("TInner<2>", ktClass);
    Inner->SetNestedType(true);
    Inner->SetOwner(nullptr);
    Outer->AddMember(Inner);
    T.R.G.InternName("tinner");
    T.F.SetFormFileMode(FormFile);
    T.L.Steer(Outer);
    T.L.Token = toLeftChevron;
    T.L.Prev = toSymbol;
    T.L.PrevPrev = toDot;
    // Together with the '<' that follows the name, arity 2 leads from tinner to TInner<2>. In form
    // file mode the same state gives null.
    T.L.GenericArity = 2;
    EXPECT_EQ(T.Find("tinner"), FormFile ? nullptr : Inner);
  }
}

// --- qualified names, attributes, special names ----------------------------------------

TEST(SymbolFinder, UnitQualifiedNamesSeeOnlyThatUnit) {
  TFinderRun T;
  TAbsElement* OwnX = T.R.Var("X", nullptr, TLoc{0, 1});
  TAbsElement* TypeX = T.R.Type("X", ktRecord, TLoc{2, 1});
  TAbsElement* ConstX = T.R.G.Pools.TakePascalConstant("X", TLoc{2, 2}, efInterfaced_Scope, ktInt32);
  T.R.G.List(slConstants).Add(ConstX);
  // Only the X of module 0 is bound in the symbol table. A search qualified with unit 2 must pass
  // over it, although it is what a plain x would find.
  T.F.AddSymbol(OwnX);
  EXPECT_EQ(T.Find("x", nullptr, 2), ConstX) << "constants come first";
  T.L.DeclarationKinds = {TypeDeclKind};
  EXPECT_EQ(T.Find("x", nullptr, 2), TypeX) << "a type denoter searches types only";
  // Unit 7 declares no X. The answer is null, with no fallback to the bound X of module 0.
  EXPECT_EQ(T.Find("x", nullptr, 7), nullptr);
}

TEST(SymbolFinder, UnitQualifiedNamesThroughTheUnitsInterface) {
  TFinderRun T;
  TSourceModuleList& Modules = InstallSourceModules(T.R.G);
  TModIndex Lib = kNoModule;
  // Lib is overwritten in each round and ends up as the index of the last module, the one named
  // Lib.
  for (const char* Name : {"Main", "System", "Lib"})
    Lib = TSourceModule::Create(Modules, 0, nullptr, nullptr, "C:\\src", std::string("C:\\src\\") + Name + ".pas",
                                Name, nullptr, mkUnit)
              .ModIdx;
  ASSERT_GT(Lib, kSystemModule);
  TAbsElement* TypeX = T.R.Type("X", ktRecord, TLoc{Lib, 1});
  TAbsElement* ConstX = T.R.G.Pools.TakePascalConstant("X", TLoc{Lib, 2}, efInterfaced_Scope, ktInt32);
  TAbsElement* Other = T.R.Var("X", nullptr, TLoc{0, 1});
  // The order is chosen to mislead: the variable comes first but belongs to module 0, and the
  // constant comes last but must win over the type.
  Modules.Module(Lib).ContextItems = {Other, TypeX, ConstX};
  EXPECT_EQ(T.Find("x", nullptr, Lib), ConstX) << "constants before types, whatever the declaration order";
  T.L.DeclarationKinds = {TypeDeclKind};
  EXPECT_EQ(T.Find("x", nullptr, Lib), TypeX);
  // The type declaration kind restricts the search to types and would hide the procedure looked up
  // next.
  T.L.DeclarationKinds.clear();
  TAbsElement* Move = T.R.G.Pools.TakePascalProcedure("Move", TLoc{1, 0}, efInterfaced_Scope, 0);
  Move->SetPredefined(true);
  // The procedure is registered by name id among the predefined elements and bound nowhere else in
  // this test; the search qualified with the system unit finds it there.
  T.R.G.PredefinedElements[Move->NameId] = Move;
  EXPECT_EQ(T.Find("move", nullptr, kSystemModule), Move);
}

TEST(SymbolFinder, AttributeNamesAndTheWordString) {
  TFinderRun T;
  TPascalType* Attr = T.Class("StoredAttribute");
  T.F.AddSymbol(Attr);
  T.R.G.InternName("stored");
  // Inside an attribute, stored also matches StoredAttribute. Once the flag is off, the short name
  // finds nothing.
  T.L.Attribute = true;
  EXPECT_EQ(T.Find("stored"), Attr);
  EXPECT_EQ(T.Find("storedattribute"), Attr);
  T.L.Attribute = false;
  EXPECT_EQ(T.Find("stored"), nullptr);

  // The two values lie on either side of the switch: below 15 the word string means AnsiString,
  // from 15 on UnicodeString.
  for (TCompilerTarget Target : {TCompilerTarget(14), TCompilerTarget(15)}) {
    TFinderRun S;
    S.R.G.Settings.Target = Target;
    TPascalType* Ansi = S.R.Type("AnsiString", ktAnsiString, TLoc{1, 0});
    TPascalType* Unicode = S.R.Type("UnicodeString", ktUnicodeString, TLoc{1, 0});
    S.R.G.PredefinedTypeRegister.Add(Ansi->NameId, "ansistring", Ansi);
    S.R.G.PredefinedTypeRegister.Add(Unicode->NameId, "unicodestring", Unicode);
    S.R.G.InternName("string");
    S.L.Ident = "String";
    EXPECT_EQ(S.Find("string"), Target < 15 ? Ansi : Unicode);
  }
}

// --- declarations -----------------------------------------------------------------------

TEST(SymbolFinder, OddInputGivesNilNotACrash) {
  TFinderRun T;
  TAbsElement* V = T.R.Var("v");
  T.F.AddSymbol(V);
  // The unit without a module index is left out, and Unit2, named in both calls, is listed once.
  T.F.AddUsedModules({{"Gone", kNoModule}, {"Unit2", 2}});
  T.F.AddUsedModules({{"Unit2", 2}});
  EXPECT_EQ(T.F.UsedModules(), std::vector<TModIndex>{2}) << "a unit that was not loaded is no helper source";
  EXPECT_EQ(T.F.FindTypeByNameId(V->NameId), nullptr) << "a name bound to a non-type is no type";
  EXPECT_EQ(T.F.FindTypeByNameId(-1), nullptr);
  // Starts as true because a lookup that reset the flag could not be noticed if it were false
  // already.
  bool IsSelf = true;
  EXPECT_EQ(T.F.FindSymbol(-1, IsSelf, nullptr, kNoModule, false, false), nullptr);
  EXPECT_TRUE(IsSelf) << "the name -1 leaves the flag alone";
  EXPECT_EQ(T.F.FindSymbol(1 << 30, IsSelf, nullptr, kNoModule, false, false), nullptr);
  // With neither a type nor a with stack there is nothing to search. IsSelf merely fills the place
  // of the stop flag here.
  EXPECT_EQ(T.F.FindMember(V->NameId, nullptr, IsSelf, nullptr, nullptr), nullptr);
}

TEST(SymbolFinder, ReleasedTableHoldsNoMemoryAndFindsNothing) {
  TFinderRun T;
  TAbsElement* V = T.R.Var("v");
  T.F.AddSymbol(V);
  EXPECT_EQ(T.Find("v"), V);
  // Shows that the table did hold memory, which gives the zero after the release its meaning.
  EXPECT_GT(T.F.SymbolTable().AllocatedBytes(), 0u);
  T.F.ReleaseSymbolTable();
  EXPECT_EQ(T.F.SymbolTable().AllocatedBytes(), 0u);
  // The variable itself still exists in the model; only its binding is gone, and a lookup in the
  // released table has to cope with that.
  EXPECT_EQ(T.Find("v"), nullptr);
}

TEST(SymbolFinder, RoutineImplementations) {
  TFinderRun T;
  TPascalFunction* Both = T.R.Function("Both");
  // Has module-global scope, so it has no interface declaration that a later body could belong to.
  TPascalFunction* ImplOnly = T.R.G.Pools.TakePascalFunction("ImplOnly", TLoc{0, 30}, efModuleGlobal_Scope, 0);
  TPascalFunction* Foreign = T.R.Function("Foreign", TLoc{2, 5});
  for (TAbsElement* E : {static_cast<TAbsElement*>(Both), static_cast<TAbsElement*>(ImplOnly),
                         static_cast<TAbsElement*>(Foreign)})
    T.F.AddSymbol(E);
  EXPECT_EQ(T.F.FindRoutineDecl(Both->NameId, 0), Both);
  EXPECT_EQ(T.F.FindRoutineDecl(Foreign->NameId, 0), nullptr) << "another module's routine";
  EXPECT_EQ(T.F.FindRoutineDecl(ImplOnly->NameId, 0), ImplOnly);
  ImplOnly->SetImplemented(true);
  // Both are now implemented, yet only ImplOnly stops being found; Both is still answered as the
  // declaration.
  Both->SetImplemented(true);
  EXPECT_EQ(T.F.FindRoutineDecl(ImplOnly->NameId, 0), nullptr) << "a second body of an implementation-only routine";
  EXPECT_EQ(T.F.FindRoutineDecl(Both->NameId, 0), Both);

  // A nested routine declared forward is found by name and owner.
  TPascalProcedure* Outer = T.R.G.Pools.TakePascalProcedure("Outer", TLoc{0, 40}, efModuleGlobal_Scope, 0);
  TPascalProcedure* Nested = T.R.G.Pools.TakePascalProcedure("Nested", TLoc{0, 41}, efLocal_Scope, 0);
  Nested->SubprogOwner = Outer;
  Nested->SetDirective(drForward);
  T.R.G.List(slProcedures).Add(Outer);
  T.R.G.List(slProcedures).Add(Nested);
  // The name matches whatever its case, but the owner has to be Outer itself, and the search for
  // functions does not see a procedure.
  EXPECT_EQ(T.F.FindForwardNestedProcedure("NESTED", Outer), Nested);
  EXPECT_EQ(T.F.FindForwardNestedProcedure("Nested", Nested), nullptr);
  EXPECT_EQ(T.F.FindForwardNestedFunction("Nested", Outer), nullptr);
}

TEST(SymbolFinder, InterfaceMethodOfASoleImplementor) {
  TFinderRun T;
  TPascalType* Intf = T.R.Type("IFoo", ktInterface);
  TPascalStrucProcedure* Declared = T.R.Method("Run", Intf);
  TPascalType* A = T.Class("TA");
  A->AddInterface(Intf);
  TPascalStrucProcedure* Implemented = T.R.Method("Run", A);
  T.L.Steer(Intf);
  T.L.Token = toSemicolon;
  T.L.Prev = toSymbol;
  T.L.PrevPrev = toDot;
  EXPECT_EQ(T.Find("run"), Implemented) << "one class implements the interface";
  // Declared after the first lookup, so the finder must not hold on to its earlier answer. With
  // two implementors the choice is open and the interface's own method is returned.
  T.Class("TB")->AddInterface(Intf);
  EXPECT_EQ(T.Find("run"), Declared) << "a second implementor declared later is seen too";
}

TEST(SymbolFinder, OverloadedMethodByArgumentCount) {
  TFinderRun T;
  TPascalType* Foo = T.Class("TFoo");
  TPascalStrucProcedure* One = T.R.Method("Put", Foo, TLoc{0, 4});
  TPascalStrucProcedure* Two = T.R.Method("Put", Foo, TLoc{0, 5});
  for (TPascalStrucProcedure* P : {One, Two}) P->SetDirective(drOverload);
  // The two methods differ in the number of parameters, one against two, which is what the choice
  // below rests on.
  T.R.Param("A", One, efValParam);
  T.R.Param("A", Two, efValParam);
  T.R.Param("B", Two, efValParam);
  TPascalStrucProcedure* Caller = T.R.Method("Run", Foo, TLoc{0, 6});
  // With a method of TFoo open, the plain name put is looked up among the members of TFoo, without
  // a dot or a steering type.
  T.L.Open(Caller);
  // The number of arguments in the call picks the overload: 2 leads to the method with A and B, 1
  // to the one with A alone.
  T.L.CallArgs = 2;
  EXPECT_EQ(T.Find("put"), Two);
  T.L.CallArgs = 1;
  EXPECT_EQ(T.Find("put"), One);
}

}  // namespace
}  // namespace kiv
