// Element base classes, types, members, routines and their accessors.
#include "model/Elements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <thread>

#include "support/ModelDoubles.h"
#include "model/Descriptions.h"
#include "model/ClassHierarchy.h"
#include "model/RoutineQueries.h"
#include "model/TypeSizes.h"

using namespace kiv;
using namespace kivtest;

// --- names ----------------------------------------------------------------------

TEST(ElementNames, CapitalsComeBackFromTheMaskUpToSixtyFourCharacters) {
  TTestModel R;
  std::string Name(70, 'x');
  Name[0] = 'A';   // position 1
  Name[63] = 'B';  // position 64
  Name[64] = 'C';  // position 65: beyond the mask
  TPascalVariable* V = R.Var(Name);
  std::string Expected(70, 'x');
  Expected[0] = 'A';
  Expected[63] = 'B';
  Expected[64] = 'c';
  EXPECT_EQ(V->GetDisplayName(), Expected);
}

TEST(ElementNames, TheMaskCountsCharactersNotBytes) {
  // Ten two-byte letters first: the 64th character is the 74th byte.
  TTestModel R;
  std::string Name;
  for (int I = 0; I < 10; ++I) Name += "\xC3\xA9";  // é
  Name += std::string(53, 'x') + "B" + "C";          // characters 64 and 65
  TPascalVariable* V = R.Var(Name);
  std::string Expected = Name;
  Expected.back() = 'c';
  EXPECT_EQ(V->GetDisplayName(), Expected);
}

TEST(ElementNames, SpellingsOfOneNameShareTheAtomAndKeepTheirOwnCapitals) {
  TTestModel R;
  TPascalVariable* A = R.Var("Foo");
  TPascalVariable* B = R.Var("FOO");
  EXPECT_EQ(A->NameId, B->NameId);
  EXPECT_EQ(A->GetDisplayName(), "Foo");
  EXPECT_EQ(B->GetDisplayName(), "FOO");
  EXPECT_TRUE(A->DiffersOnlyInCase("FOO"));
  EXPECT_FALSE(A->DiffersOnlyInCase("Foo"));
  EXPECT_FALSE(A->DiffersOnlyInCase("Bar"));
}

TEST(ElementNames, RenamingReplacesACachedDisplayName) {
  TTestModel R;
  TPascalVariable* V = R.Var("First");
  EXPECT_EQ(V->GetDisplayName(), "First");
  V->SetName("Second");
  EXPECT_EQ(V->GetDisplayName(), "Second");
  V->SetName("");  // an empty name changes nothing
  EXPECT_EQ(V->GetDisplayName(), "Second");
}

TEST(ElementNames, GenericsShowParameterNamesOrCountAndAreNeverCached) {
  TTestModel R;
  TPascalType* List = R.Type("TList", ktClass);
  TPascalType* T = R.Type("T", ktUnknown);
  List->AddGenericParam(T);
  List->SetNumGenericParams(1);
  EXPECT_EQ(List->GetDisplayName(), "TList<1>");
  R.G.ShowGenericParamNames = true;
  EXPECT_EQ(List->GetDisplayName(), "TList<T>");
  R.G.ShowGenericParamNames = false;
  EXPECT_EQ(List->GetDisplayName(), "TList<1>");

  List->AddGenericParam(nullptr);
  EXPECT_EQ(List->GetGenericParamsText(), "<T,?>");
  EXPECT_EQ(GenericInstanceName(List, {T, nullptr}), "TList<T,?>");

  // Parameter lists of malformed declarations that lead back to the generic,
  // or nest many generics each listing the next several times, end.
  R.G.ShowGenericParamNames = true;
  TPascalType* Self = R.Type("TSelf", ktClass);
  Self->AddGenericParam(Self);
  Self->AddGenericParam(T);
  EXPECT_EQ(Self->GetDisplayName(), "TSelf<?,T>");
  TPascalType* Next = R.Type("TLast", ktClass);
  for (int i = 0; i < 20; ++i) {
    TPascalType* G = R.Type("TG", ktClass);
    for (int k = 0; k < 3; ++k) G->AddGenericParam(Next);
    Next = G;
  }
  EXPECT_LT(Next->GetDisplayName().size(), 20000u);
}

TEST(ElementNames, SetNumGenericParamsRenamesOnceAndRefilesTheMemberOnce) {
  TTestModel R;
  TPascalType* C = R.Type("TC", ktClass);
  TPascalStrucProcedure* M = R.Method("TPair", C);
  ASSERT_EQ(C->Members.Count(), 1);
  M->SetNumGenericParams(2);
  EXPECT_EQ(R.G.NameText(M->NameId), "tpair<2>");
  EXPECT_EQ(M->GetDisplayName(), "TPair");  // interned under the generic key, shown as declared
  EXPECT_EQ(C->Members.Count(), 1);  // moved, not duplicated
  const int32_t Atom = M->NameId;
  M->SetNumGenericParams(2);
  EXPECT_EQ(M->NameId, Atom);
  EXPECT_EQ(C->Members.Count(), 1);
}

TEST(ElementNames, QualifiedNamesGoOneOwnerLevelUp) {
  TTestModel R;
  TPascalType* Outer = R.Type("TOuter", ktClass);
  TPascalType* Foo = R.Type("TFoo", ktClass);
  Foo->SetOwner(Outer);
  TPascalStrucProcedure* M = R.Method("Method", Foo);
  EXPECT_EQ(M->GetQualifiedName(), "TFoo.Method");
  EXPECT_EQ(Foo->GetQualifiedName(), "TFoo");  // a type's owner is its ancestor
}

TEST(ElementNames, FieldInstancesQualifyThroughTheirChain) {
  TTestModel R;
  TPascalType* Inner = R.Type("TInner", ktRecord);
  TPascalField* F = R.Field("F", Inner);
  TPascalType* Outer = R.Type("TOuter", ktRecord);
  TPascalField* Rf = R.Field("R", Outer, Inner);
  TPascalVariable* V = R.Var("V", Outer);
  TPascalFieldInstance* VR = Rf->GetInstance(V);
  TPascalFieldInstance* VRF = F->GetInstance(VR);
  EXPECT_EQ(VRF->GetQualifiedName(), "V.R.F");
  EXPECT_EQ(Rf->GetInstance(V), VR);  // one instance per owner
  EXPECT_TRUE(F->HasFlag(efMustKeep));
  EXPECT_EQ(R.G.List(slFieldInstances).Count(), 2);
}

TEST(ElementNames, DisplayNamesCanBeReadFromManyThreadsAtOnce) {
  TTestModel R;
  std::vector<TPascalVariable*> Vars;
  for (int i = 0; i < 200; ++i) Vars.push_back(R.Var("Variable" + std::to_string(i)));
  std::vector<std::thread> Workers;
  std::atomic<int> Wrong{0};
  for (int t = 0; t < 8; ++t)
    Workers.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        if (Vars[static_cast<size_t>(i)]->GetDisplayName() != "Variable" + std::to_string(i)) ++Wrong;
    });
  for (auto& W : Workers) W.join();
  EXPECT_EQ(Wrong.load(), 0);
}

// --- locations and scopes ---------------------------------------------------------

TEST(ElementLocations, DeclaredOnlyInSourceModules) {
  TTestModel R;
  struct TCase {
    TLoc Loc;
    bool Predefined;
    bool Declared;
    TModIndex ModIdx;
  } Cases[] = {
      {{0, 5}, false, true, 0}, {{2, 5}, false, true, 2},  {{1, 0}, false, false, -1},
      {{1, 0}, true, false, 1}, {{-1, -1}, false, false, -1}, {{-1, -1}, true, false, 1},
  };
  for (const TCase& C : Cases) {
    TPascalVariable* V = R.Var("v");
    V->SetDeclLoc(C.Loc);
    V->SetPredefined(C.Predefined);
    EXPECT_EQ(V->IsDeclared(), C.Declared) << C.Loc.ModIdx;
    EXPECT_EQ(V->GetModIdx(), C.ModIdx) << C.Loc.ModIdx << " " << C.Predefined;
  }
  TModuleBlock* B = R.G.Pools.TakeModuleBlock(TLoc{1, 3}, efInit_Block);
  EXPECT_EQ(B->GetModIdx(), 1);  // a block answers its module whatever Declared says
}

TEST(ElementFlags, GroupSettersKeepOneMemberAndIgnoreNumbersAbove95) {
  TTestModel R;
  TPascalVariable* V = R.Var("v");
  V->SetScope(efLocal_Scope);
  V->SetScope(efSystem_Scope);
  EXPECT_EQ(V->GetScope(), efSystem_Scope);
  EXPECT_FALSE(V->HasFlag(efLocal_Scope));
  V->SetScope(96);  // clears the group, sets nothing
  EXPECT_EQ(V->GetScope(), 0);
  EXPECT_EQ(V->GetScopeText(), "Unknown scope");

  V->SetVisibility(efPrivate);
  V->SetVisibility(efPublicPublished);
  EXPECT_EQ(V->GetVisibility(), efPublicPublished);
  EXPECT_EQ(V->GetVisibilityText(), "Public/Published");

  V->SetParamKind(efVarParam);
  V->SetParamKind(efConstParam);
  EXPECT_EQ(V->ParamKind(), efConstParam);
  V->SetFlag(efVarParam, true);  // both set bypassing the group setter
  EXPECT_EQ(V->ParamKind(), efConstParam);
  V->SetParamKind(0);
  EXPECT_EQ(V->ParamKind(), 0);

  V->SetParamKind(efTypedConstant);  // another group's number: own group cleared, that flag set
  EXPECT_EQ(V->ParamKind(), 0);
  EXPECT_TRUE(V->IsTypedConstant());

  V->SetDirective(64);
  EXPECT_TRUE(V->Directives.Empty());
  V->SetFlag(kMaxElementFlag + 1, true);
  EXPECT_FALSE(V->HasFlag(kMaxElementFlag + 1));
}

TEST(ElementFlags, ScopeTextsAndOverrideByTarget) {
  const char* Texts[] = {"System", "Interfaced", "Global", "Local"};
  TTestModel R;
  for (int F = efSystem_Scope; F <= efLocal_Scope; ++F) {
    TPascalVariable* V = R.Var("v");
    V->SetScope(F);
    EXPECT_EQ(V->GetScopeText(), Texts[F - efSystem_Scope]);
  }
  TTestModel Old(0);
  TPascalStrucProcedure* M = Old.Method("M", nullptr);
  M->SetDirective(drVirtual);
  EXPECT_TRUE(M->IsOverride());  // target 0: overriding is written with virtual
  TPascalStrucProcedure* N = R.Method("N", nullptr);
  N->SetDirective(drVirtual);
  EXPECT_FALSE(N->IsOverride());
  N->SetDirective(drOverride);
  EXPECT_TRUE(N->IsOverride());
}

// --- class tests ----------------------------------------------------------------

TEST(ElementClasses, ExactAndBranchTests) {
  TTestModel R;
  TObjectPools& P = R.G.Pools;
  TLoc L{0, 1};
  struct TCase {
    TAbsElement* E;
    bool Base, Typed, Var, Subprog, Method, MemberKind, FunctionOrOperator;
  } Cases[] = {
      {P.TakeModule("M", L, efUnit), false, false, false, false, false, false, false},
      {P.TakeJumpLabel("L", L, efLocal_Scope), true, false, false, false, false, false, false},
      {P.TakePascalType("T", L, efInterfaced_Scope, ktRecord, 0), true, true, false, false, false, false, false},
      {P.TakePascalVariable("V", L, efLocal_Scope), true, true, true, false, false, false, false},
      {P.TakePascalField("F", L, efInterfaced_Scope, efPublic, false), true, true, true, false, false, true, false},
      {P.TakePascalProperty("P", L, efInterfaced_Scope, efPublic, false), true, true, true, false, false, true, false},
      {P.TakePascalPropertyInstance("PI", L, efLocal_Scope), true, true, true, false, false, true, false},
      {P.TakePascalFunction("Fn", L, efInterfaced_Scope, 0), true, false, false, true, false, false, true},
      {P.TakePascalStrucFunction("SF", L, efInterfaced_Scope, false, efPublic, 0, false), true, false, false, true,
       true, true, true},
      {P.TakePascalOperator("Op", L, efInterfaced_Scope, efPublic, 0), true, false, false, true, true, true, true},
      {P.TakePascalConstructor("C", L, efInterfaced_Scope, false, efPublic), true, false, false, true, true, true,
       false},
      {P.TakeModuleBlock(L, efMain_Block), true, false, false, true, false, false, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.E->ClassName());
    EXPECT_EQ(C.E->IsBaseElement(), C.Base);
    EXPECT_EQ(C.E->IsTypedElement(), C.Typed);
    EXPECT_EQ(C.E->IsPascalVariable(), C.Var);
    EXPECT_EQ(C.E->IsSubprog(), C.Subprog);
    EXPECT_EQ(C.E->IsMethod(), C.Method);
    EXPECT_EQ(C.E->IsMemberKind(), C.MemberKind);
    EXPECT_EQ(C.E->IsFunctionOrOperator(), C.FunctionOrOperator);
  }
  // A kind test on a routine answers false; so does the exact class test of an ancestor class.
  TAbsElement* Fn = Cases[7].E;
  EXPECT_EQ(TypeKindOf(Fn), ktUnknown);
  EXPECT_FALSE(Cases[8].E->IsFunction());
  EXPECT_TRUE(Cases[8].E->IsFunctionOrDescendant());
}

// --- owners and members -------------------------------------------------------------

// A long member list is looked up through its name index: the answers are
// the walk's (the last member of the name, the kind asked for), also after
// a member is taken out, the list is filled anew, and an ancestor's member
// is found when the type lacks one of the name.
TEST(Members, ALongListFindsWhatTheWalkFinds) {
  TTestModel R;
  TPascalType* Base = R.Type("TBase", ktClass);
  TPascalField* Inherited = R.Field("OnlyInBase", Base);
  TPascalType* C = R.Type("TC", ktClass);
  C->SetOwner(Base);
  std::vector<TPascalField*> Fields;
  for (int I = 0; I < 100; ++I) Fields.push_back(R.Field("F" + std::to_string(I % 60), C));
  TPascalStrucProcedure* M = R.Method("F7", C);  // a method of a field's name, filed last
  const auto Find = [&](const std::string& Name, uint8_t Kind = 0) {
    std::string Lower = Name;
    for (char& Ch : Lower) Ch = static_cast<char>(std::tolower(static_cast<unsigned char>(Ch)));
    TAbsBaseElement* Hit = nullptr;
    C->Members.FindMember(R.G.InternName(Lower), Hit, Kind);
    return Hit;
  };
  EXPECT_EQ(Find("F3"), Fields[63]);   // two of the name: the later one
  EXPECT_EQ(Find("F59"), Fields[59]);
  EXPECT_EQ(Find("F7"), M);
  const auto MethodKind = static_cast<uint8_t>(ElementIdKind(M));
  EXPECT_EQ(Find("F3", MethodKind), nullptr);
  EXPECT_EQ(Find("OnlyInBase"), Inherited);
  EXPECT_EQ(Find("Nothing"), nullptr);

  C->Members.Erase(Fields[63]);
  EXPECT_EQ(Find("F3"), Fields[3]);
  C->Members.Erase(M);
  EXPECT_EQ(Find("F7"), Fields[67]);
  EXPECT_EQ(Find("F7", MethodKind), nullptr);
  C->Members.Add(M);
  EXPECT_EQ(Find("F7", MethodKind), M);

  C->Members.Assign({Fields.begin(), Fields.begin() + 40});
  EXPECT_EQ(Find("F3"), Fields[3]);
  EXPECT_EQ(Find("F45"), nullptr);
  C->Members.Clear();
  EXPECT_EQ(Find("F3"), nullptr);
}

TEST(Members, OwnerFilesMembersInTheRightListAndEnumerationOrdinals) {
  TTestModel R;
  TPascalType* C = R.Type("TC", ktClass);
  TPascalField* F = R.Field("F", C);
  TPascalStrucProcedure* M = R.Method("M", C);
  TPascalStrucProcedure* CM = R.Method("CM", nullptr);
  CM->SetClassMethod(true);
  CM->SetOwner(C);
  EXPECT_EQ(C->Members.Items, (std::vector<TAbsBaseElement*>{F, M}));
  EXPECT_EQ(C->ClassMembers.Items, (std::vector<TAbsBaseElement*>{CM}));
  CM->SetOwner(C);  // unchanged owner: nothing happens
  EXPECT_EQ(C->ClassMembers.Count(), 1);

  TPascalType* E = R.Type("TE", ktEnum);
  for (const char* N : {"A", "B", "C"}) {
    TPascalConstant* K = R.G.Pools.TakePascalConstant(N, TLoc{0, 1}, efInterfaced_Scope, ktEnum);
    K->SetOwner(E);
    EXPECT_EQ(K->EnumOrdinal, E->Members.Count() - 1);
  }
  // A routine is filed only by the nine member-owner kinds.
  TPascalStrucProcedure* X = R.Method("X", nullptr);
  X->SetOwner(E);
  EXPECT_EQ(E->Members.Count(), 3);
}

TEST(Members, FindMemberClimbsAncestorsOverloadsAndGenericForms) {
  TTestModel R;
  TPascalType* A = R.Type("TA", ktClass);
  TPascalType* C = R.Type("TC", ktClass);
  C->SetOwner(A);
  TPascalStrucProcedure* AM = R.Method("M", A);
  TPascalStrucProcedure* CM = R.Method("M", C);
  const int32_t MId = AM->NameId;
  TAbsBaseElement* Hit = nullptr;
  ASSERT_TRUE(C->Members.FindMember(MId, Hit, 0, -1, true, false));
  EXPECT_EQ(Hit, CM);
  ASSERT_TRUE(C->Members.FindMember(MId, Hit, 0, -1, true, true));
  EXPECT_EQ(Hit, AM);  // the first declaration of an overridden method

  TPascalStrucProcedure* Foo1 = R.Method("Foo", C);
  R.Param("a", Foo1, efValParam);
  TPascalStrucProcedure* Foo2 = R.Method("Foo", C);
  R.Param("a", Foo2, efValParam);
  R.Param("b", Foo2, efValParam);
  ASSERT_TRUE(C->Members.FindMember(Foo1->NameId, Hit, 0, 1, true, false));
  EXPECT_EQ(Hit, Foo1);
  ASSERT_TRUE(C->Members.FindMember(Foo1->NameId, Hit, 0, -1, true, false));
  EXPECT_EQ(Hit, Foo2);
  EXPECT_FALSE(C->Members.FindMember(Foo1->NameId, Hit, ikFunction, -1, true, false));
  EXPECT_EQ(Hit, nullptr);

  TPascalStrucProcedure* G = R.Method("List", C);
  G->SetNumGenericParams(1);
  ASSERT_TRUE(C->Members.FindMember(R.G.InternName("list"), Hit));
  EXPECT_EQ(Hit, G);
  TPascalStrucProcedure* G2 = R.Method("Pair", C);
  G2->SetNumGenericParams(2);  // only the one-parameter form answers the plain name
  EXPECT_FALSE(C->Members.FindMember(R.G.InternName("pair"), Hit));
  G->SetName("Other");  // a renamed generic no longer answers its old name
  EXPECT_FALSE(C->Members.FindMember(R.G.LookupName("list"), Hit));

  // The climb passes levels without the member: D -> X -> C -> A.
  TPascalType* X = R.Type("TX", ktClass);
  X->SetOwner(C);
  TPascalType* D = R.Type("TD", ktClass);
  D->SetOwner(X);
  TPascalStrucProcedure* DM = R.Method("M", D);
  ASSERT_TRUE(D->Members.FindMember(MId, Hit, 0, -1, true, true));
  EXPECT_EQ(Hit, AM);
  ASSERT_TRUE(D->Members.FindMember(MId, Hit, 0, -1, false, true));
  EXPECT_EQ(Hit, AM);
  ASSERT_TRUE(D->Members.FindMember(MId, Hit, 0, -1, true, false));
  EXPECT_EQ(Hit, DM);
  EXPECT_FALSE(C->Members.FindMember(-1, Hit));

  // RemoveMember: only an own entry goes.
  C->RemoveMember(MId);
  EXPECT_TRUE(C->Members.FindMember(MId, Hit));
  EXPECT_EQ(Hit, AM);
  const int Before = A->Members.Count();
  C->RemoveMember(MId);  // only the ancestor declares M now
  EXPECT_EQ(A->Members.Count(), Before);
}

TEST(Members, HelpersReachDescendantsDeclaredBeforeThemAndLocalHelpersWin) {
  TTestModel R;
  TPascalType* Base = R.Type("TBase", ktClass);
  TPascalType* Early = R.Type("TEarly", ktClass);
  Early->SetOwner(Base);
  TPascalType* H0 = R.Type("THelper0", ktClass, TLoc{0, 7});
  H0->Helps = Base;
  Base->AddHelper(H0);
  TPascalType* Late = R.Type("TLate", ktClass);
  Late->SetOwner(Base);
  TPascalType* H = R.Type("THelper", ktClass, TLoc{2, 1});
  H->Helps = Base;
  Base->AddHelper(H);
  EXPECT_EQ(Early->HelpedBy, (std::vector<TPascalType*>{H0, H}));
  EXPECT_EQ(Late->HelpedBy, (std::vector<TPascalType*>{H}));

  // Both helpers declare Go: the one in the class's module wins over the
  // later one; failing that, the one in the context element's module.
  TPascalStrucProcedure* Go0 = R.Method("Go", H0, TLoc{0, 8});
  TPascalStrucProcedure* Go2 = R.Method("Go", H, TLoc{2, 2});
  const int32_t Go = Go0->NameId;
  EXPECT_EQ(Base->FindMemberWithHelpers(Go, nullptr, nullptr, true, -1, true), Go0);
  EXPECT_NE(Go2, nullptr);
  // A class in a module without a helper: the context element's module
  // decides, then the given module indexes (last first); else nothing.
  TPascalType* Other = R.Type("TOther", ktClass, TLoc{3, 9});
  for (TLoc L : {TLoc{0, 10}, TLoc{2, 11}}) {
    TPascalType* HO = R.Type("THO", ktClass, L);
    HO->Helps = Other;
    Other->AddHelper(HO);
    R.Method("Run", HO, TLoc{L.ModIdx, 12});
  }
  const int32_t Run = R.G.LookupName("run");
  TPascalVariable* InModule0 = R.Var("ctx", nullptr, TLoc{0, 14});
  const TAbsBaseElement* Hit = Other->FindMemberWithHelpers(Run, InModule0, nullptr, true, -1, true);
  ASSERT_NE(Hit, nullptr);
  EXPECT_EQ(Hit->GetModIdx(), 0);
  const std::vector<TModIndex> Mods{2, 0};
  Hit = Other->FindMemberWithHelpers(Run, nullptr, &Mods, true, -1, true);
  ASSERT_NE(Hit, nullptr);
  EXPECT_EQ(Hit->GetModIdx(), 0);
  EXPECT_EQ(Other->FindMemberWithHelpers(Run, nullptr, nullptr, true, -1, true), nullptr);
  // Without helpers nothing is found.
  EXPECT_EQ(Base->FindMemberWithHelpers(Go, nullptr, nullptr, false, -1, true), nullptr);
}

TEST(Members, ManagedFlagsOfRecords) {
  TTestModel R;
  TPascalType* Str = R.Type("string", ktUnicodeString);
  TPascalType* Int = R.Type("Integer", ktInt32);
  TPascalType* Mixed = R.Type("TMixed", ktRecord);
  R.Field("S", Mixed, Str);
  R.Field("I", Mixed, Int);
  Mixed->UpdateManagedFlags();
  // One managed field is enough: the compiler initialises the whole record.
  EXPECT_TRUE(Mixed->HasFlag(efRecordWithManagedField));
  EXPECT_TRUE(Mixed->HasFlag(efManagedType));

  TPascalType* Only = R.Type("TOnly", ktRecord);
  R.Field("S", Only, Str);
  Only->UpdateManagedFlags();
  EXPECT_TRUE(Only->HasFlag(efRecordWithManagedField));
  EXPECT_TRUE(Only->HasFlag(efManagedType));

  // Methods alone make no record managed.
  TPascalType* NoFields = R.Type("TNoFields", ktRecord);
  R.Method("M", NoFields);
  NoFields->UpdateManagedFlags();
  EXPECT_FALSE(NoFields->HasFlag(efManagedType));

  // A variable of such a record is managed through its type; one of a
  // record of plain fields is not.
  TPascalType* Plain = R.Type("TPlain", ktRecord);
  R.Field("I", Plain, Int);
  Plain->UpdateManagedFlags();
  EXPECT_FALSE(Plain->HasFlag(efRecordWithManagedField));
  EXPECT_TRUE(R.Var("v", Only)->IsManaged());
  EXPECT_TRUE(R.Var("w", Mixed)->IsManaged());
  EXPECT_FALSE(R.Var("p", Plain)->IsManaged());
}

TEST(Members, ManagedKindsIncludeWideStringAndVariants) {
  TTestModel R;
  struct TCase {
    uint8_t Kind;
    bool Managed;
  } Cases[] = {{ktAnsiString, true}, {ktUnicodeString, true}, {ktArrayDyn, true}, {ktInterface, true},
               {ktWideString, true}, {ktVariant, true},       {ktOleVariant, true}, {ktShortString, false},
               {ktInt32, false},     {ktArrayStat, false},    {ktClass, false}};
  for (const TCase& C : Cases) {
    TPascalVariable* V = R.Var("v");
    V->SetPasTypeKind(C.Kind);
    EXPECT_EQ(V->IsManaged(), C.Managed) << PasTypeKindName(C.Kind);
    EXPECT_EQ(V->IsUnmanaged(), !C.Managed);
  }
  // The Result variable of a source function is never managed; of a predefined one it is.
  TPascalFunction* Src = R.Function("F");
  Src->ResultVar->SetPasTypeKind(ktUnicodeString);
  EXPECT_FALSE(Src->ResultVar->IsManaged());
  TPascalFunction* Pre = R.G.Pools.TakePascalFunction("G", NoLoc, efSystem_Scope, 0);
  Pre->ResultVar->ModIdx = -1;
  Pre->ResultVar->DeclBegins = -1;
  Pre->ResultVar->SetPasTypeKind(ktUnicodeString);
  EXPECT_TRUE(Pre->ResultVar->IsManaged());
}

TEST(Members, InitializeOperatorFromTarget86) {
  for (TCompilerTarget Target : {85, 86}) {
    TTestModel R(Target);
    TPascalType* Rec = R.Type("TRec", ktRecord);
    TPascalOperator* Op = R.G.Pools.TakePascalOperator("Initialize", TLoc{0, 2}, efInterfaced_Scope, efPublic, 0);
    Op->SetOwner(Rec);
    EXPECT_EQ(Rec->HasInitializeOperator(), Target >= 86);
    EXPECT_EQ(R.Var("v", Rec)->HasInitializeOperator(), Target >= 86);
  }
}

TEST(Members, SameTypeUpToOneAliasStep) {
  TTestModel R;
  TPascalType* Int = R.Type("Integer", ktInt32);
  TPascalType* Str = R.Type("string", ktUnicodeString);
  TPascalType* MyInt = R.Type("TMyInt", ktInt32);
  MyInt->SetPasType(Int);
  TPascalType* MyInt2 = R.Type("TMyInt2", ktInt32);
  MyInt2->SetPasType(Int);
  EXPECT_TRUE(Int->IsSameTypeAs(Int));
  EXPECT_TRUE(MyInt->IsSameTypeAs(Int));
  EXPECT_TRUE(Int->IsSameTypeAs(MyInt));
  EXPECT_TRUE(MyInt->IsSameTypeAs(MyInt2));
  // Two types that alias nothing are not the same type.
  EXPECT_FALSE(Int->IsSameTypeAs(Str));
  EXPECT_FALSE(Int->IsSameTypeAs(nullptr));

  TPascalStrucProcedure* P1 = R.Method("P", nullptr);
  TPascalStrucProcedure* P2 = R.Method("P", nullptr);
  TPascalParameter* A = R.Param("x", P1, efConstParam, Int);
  TPascalParameter* B = R.Param("x", P2, efConstParam, Str);
  EXPECT_FALSE(A->SameParameterAs(B));
  EXPECT_FALSE(P1->HasSameSignature(P2));
  TPascalParameter* C = R.Param("x", nullptr, efConstParam, MyInt);
  EXPECT_TRUE(A->SameParameterAs(C));
  // Two parameters without a type match by their kinds alone.
  TPascalParameter* U1 = R.Param("y", nullptr, efConstParam);
  TPascalParameter* U2 = R.Param("y", nullptr, efConstParam);
  U1->SetPasTypeKind(ktInt32);
  U2->SetPasTypeKind(ktInt32);
  EXPECT_TRUE(U1->SameParameterAs(U2));
  U2->SetPasTypeKind(ktUnicodeString);
  EXPECT_FALSE(U1->SameParameterAs(U2));
}

TEST(Members, TypeCopyMakesNewMembersThroughTheObjectHandler) {
  TTestModel R;
  TFakeObjectHandler Handler(R.G);
  TPascalType* Gen = R.Type("TGen", ktClass);
  Gen->AddGenericParam(R.Type("T", ktUnknown));
  TPascalStrucProcedure* M1 = R.Method("One", Gen);
  TPascalStrucProcedure* M2 = R.Method("Two", Gen);
  TPascalStrucProcedure* CM = R.Method("Three", nullptr);
  CM->SetClassMethod(true);
  CM->SetOwner(Gen);
  TPascalType* Inst = R.Type("TInst", ktClass);
  Inst->Assign(Gen, &Handler, TLoc{0, 20}, nullptr);
  ASSERT_EQ(Inst->Members.Count(), 2);
  ASSERT_EQ(Inst->ClassMembers.Count(), 1);
  EXPECT_NE(Inst->Members[0], M1);
  EXPECT_EQ(Inst->Members[0]->Owner, Inst);
  EXPECT_EQ(Inst->Members[0]->BaseGenericType, M1);
  EXPECT_EQ(Inst->Members[1]->GetDisplayName(), "Two");
  EXPECT_EQ(Inst->Members[1]->BaseGenericType, M2);
  EXPECT_EQ(Inst->ClassMembers[0]->Owner, Inst);
  EXPECT_EQ(Inst->BaseGenericType, Gen);
  EXPECT_EQ(Gen->Members.Count(), 2);  // the generic keeps its own

  TPascalVariable* V = R.Var("v");
  EXPECT_THROW(Inst->Assign(V, &Handler, TLoc{0, 1}, nullptr), EInvalidCast);
  EXPECT_THROW(V->Assign(M1, &Handler, TLoc{0, 1}, nullptr), EInvalidCast);
}

// --- bottom types ---------------------------------------------------------------

// Types kept their bottom types as they were asked: a link changed afterwards
// (a forward declaration completed, an alias repointed, a type cleared) gives
// every type whose chain runs through it the answer of the chain as it is
// now, and leaves the others as they were.
TEST(BottomTypes, AnAliasChainAnswersAsItsLinksAreNow) {
  TTestModel R;
  TPascalType* Base = R.Type("TBase", ktInt32);
  TPascalType* Other = R.Type("TOther", ktRecord);
  std::vector<TPascalType*> Chain;  // T0 = TBase; T1 = T0; ...
  for (int I = 0; I < 6; ++I) {
    Chain.push_back(R.Type("T" + std::to_string(I), ktInt32));
    Chain.back()->SetPasType(I == 0 ? Base : Chain[static_cast<size_t>(I - 1)]);
  }
  TPascalVariable* V = R.Var("V", Chain.back());
  auto Bottoms = [&] {
    std::vector<const TAbsBaseElement*> Out;
    for (const TPascalType* T : Chain) Out.push_back(T->GetBottomType());
    Out.push_back(V->GetBottomType());
    return Out;
  };
  using TBottoms = std::vector<const TAbsBaseElement*>;
  // Asked from the end first, then from every link.
  EXPECT_EQ(V->GetBottomType(), Base);
  EXPECT_EQ(Bottoms(), TBottoms(7, Base));

  // A link in the middle.
  Chain[2]->LinkPasType(Other);
  EXPECT_EQ(Bottoms(), (TBottoms{Base, Base, Other, Other, Other, Other, Other}));
  // The first link, which no kept answer runs through.
  Chain[0]->SetPasType(Other);
  EXPECT_EQ(Bottoms(), (TBottoms{Other, Other, Other, Other, Other, Other, Other}));
  // A type cleared ends the chains through it.
  Chain[3]->Clear();
  const TAbsBaseElement* Three = Chain[3];
  EXPECT_EQ(Bottoms(), (TBottoms{Other, Other, Other, Three, Three, Three, Three}));
  // A type that stood at the end of the chains now leads on.
  Three = nullptr;
  Other->LinkPasType(Base);
  EXPECT_EQ(Bottoms(), (TBottoms{Base, Base, Base, Chain[3], Chain[3], Chain[3], Chain[3]}));
}

// A chain that comes back on itself, made after its types kept answers,
// answers as the same chain asked for the first time: what the walk finds
// there depends on where it starts, and is never kept.
TEST(BottomTypes, AChainClosedLaterAnswersAsOneNeverAskedBefore) {
  auto Closed = [](bool AskedBefore) {
    TTestModel R;
    TPascalType* Base = R.Type("TBase", ktInt32);
    std::vector<TPascalType*> Chain;
    for (int I = 0; I < 5; ++I) {
      Chain.push_back(R.Type("T" + std::to_string(I), ktInt32));
      Chain.back()->SetPasType(I == 0 ? Base : Chain[static_cast<size_t>(I - 1)]);
    }
    if (AskedBefore) {
      for (const TPascalType* T : Chain) EXPECT_EQ(T->GetBottomType(), Base);
    }
    Chain[0]->LinkPasType(Chain[4]);
    std::vector<std::string> Names;
    for (int Round = 0; Round < 2; ++Round)
      for (const TPascalType* T : Chain) {
        const TAbsBaseElement* B = T->GetBottomType();
        Names.push_back(B != nullptr ? B->GetDisplayName() : "nil");
      }
    return Names;
  };
  const std::vector<std::string> Fresh = Closed(false);
  EXPECT_EQ(Closed(true), Fresh);
  EXPECT_EQ(std::count(Fresh.begin(), Fresh.end(), "TBase"), 0);
}

// --- cycles from malformed source -----------------------------------------------

TEST(Cycles, OwnerAncestorAndAliasChainsEndWithAnAnswer) {
  TTestModel R;
  TPascalType* A = R.Type("TA", ktClass);
  TPascalType* B = R.Type("TB", ktClass);
  A->SetOwner(B);  // A = class(B)
  B->SetOwner(A);  // B = class(A)
  const int32_t Missing = R.G.InternName("tmissing");
  EXPECT_FALSE(A->InheritsFromNameId(Missing));
  EXPECT_TRUE(A->InheritsFromNameId(B->NameId));
  EXPECT_FALSE(A->IsButtonClass());
  EXPECT_FALSE(A->IsExceptionClass());
  TAbsBaseElement* Hit = nullptr;
  EXPECT_FALSE(A->Members.FindMember(Missing, Hit, 0, -1, true, true));
  R.Method("M", B);
  EXPECT_TRUE(A->Members.FindMember(R.G.LookupName("m"), Hit, 0, -1, true, true));
  EXPECT_EQ(A->FindMemberWithHelpers(Missing, nullptr, nullptr, true, -1, true), nullptr);
  EXPECT_FALSE(A->IsOwnerInAncestry(R.Var("x")));
  std::vector<TPascalType*> Helpers;
  A->CollectHelpers(Helpers);
  TPascalType* H = R.Type("THelper", ktClass);
  H->Helps = A;
  A->AddHelper(H);  // the descendants of A include B, whose descendants include A
  EXPECT_EQ(B->HelpedBy, (std::vector<TPascalType*>{H}));
  EXPECT_EQ(A->HelpedBy, (std::vector<TPascalType*>{H}));

  // Alias chains: X = Y; Y = X.
  TPascalType* X = R.Type("TX", ktRecord);
  TPascalType* Y = R.Type("TY", ktRecord);
  X->LinkPasType(Y);
  Y->LinkPasType(X);
  EXPECT_NE(X->GetBottomType(), nullptr);
  TPascalVariable* V = R.Var("v", X);
  EXPECT_FALSE(V->IsManagedMarked());
  EXPECT_FALSE(V->HasInitializeOperator());
  EXPECT_EQ(V->TypeSize(), 0);  // an alias cycle has no fields

  // Owner chains through elements.
  TPascalFieldInstance* I1 = R.G.Pools.TakePascalFieldInstance("a", TLoc{0, 1}, efLocal_Scope);
  TPascalFieldInstance* I2 = R.G.Pools.TakePascalFieldInstance("b", TLoc{0, 1}, efLocal_Scope);
  I1->Owner = I2;
  I2->Owner = I1;
  EXPECT_FALSE(I1->IsUsed());
  EXPECT_FALSE(I1->HasUsedOwner());
  EXPECT_FALSE(I1->HasParameterOwner());
  EXPECT_EQ(I1->GetQualifiedName(), "b.a");  // the owner chain stops where it comes back

  // SubprogOwner chains.
  TPascalFunction* F = R.Function("F");
  TPascalFunction* G = R.Function("G");
  F->SubprogOwner = G;
  G->SubprogOwner = F;
  EXPECT_NE(F->OutermostSubprogOwner(), nullptr);
  EXPECT_FALSE(R.Var("z")->IsShadowedBy(F));
}

// Records that contain each other (malformed source) end with an answer:
// a record met again inside its own layout has no size, and neither has
// the record that holds it, with or without other fields.
TEST(Cycles, RecordsThatContainEachOtherEndWithoutASize) {
  TTestModel R;
  TPascalType* A = R.Type("TA", ktRecord);
  TPascalType* B = R.Type("TB", ktRecord);
  R.Field("b", A, B);
  R.Field("a", B, A);
  EXPECT_EQ(RecordLayoutSize(*A, 119), -1);
  R.Field("n", A, nullptr)->PasTypeKind = ktInt32;
  R.Field("n", B, nullptr)->PasTypeKind = ktInt32;
  EXPECT_EQ(RecordLayoutSize(*A, 119), -1);
  EXPECT_EQ(RecordLayoutSize(*B, 119), -1);
  // A record of plain fields is laid out for the target.
  TPascalType* C = R.Type("TC", ktRecord);
  R.Field("n", C, nullptr)->PasTypeKind = ktInt32;
  R.Field("p", C, nullptr)->PasTypeKind = ktPointer;
  EXPECT_EQ(RecordLayoutSize(*C, 119), 16);
  EXPECT_EQ(RecordLayoutSize(*C, 118), 8);
}

// --- routines ---------------------------------------------------------------------

TEST(Routines, ParameterCountsAndDefaults) {
  TTestModel R;
  TPascalStrucProcedure* P = R.Method("P", nullptr);
  EXPECT_EQ(P->FirstDefaultParamIndex(), 0);
  EXPECT_FALSE(P->HasDefaultParams());
  R.Param("a", P, efValParam);
  R.Param("b", P, efValParam)->SetDefaultParam(true);
  R.Param("c", P, efValParam)->SetDefaultParam(true);
  EXPECT_EQ(P->ParamCount(), 3);
  EXPECT_EQ(P->RequiredParamCount(), 1);
  EXPECT_EQ(P->FirstDefaultParamIndex(), 1);
  EXPECT_EQ(P->TrailingDefaultParamCount(), 2);
  EXPECT_TRUE(P->HasDefaultParams());
  EXPECT_EQ(P->Params[2]->ParamIndex(), 2);
  EXPECT_THROW(P->GetParam(3), std::out_of_range);
}

TEST(Routines, SpansDecisionPointsAndNoReturn) {
  TTestModel R;
  TPascalFunction* F = R.Function("F");
  EXPECT_EQ(F->DecisionPoints(), 0);
  F->CodeBeginsLoc = TLoc{0, 10};
  F->CodeEndsLoc = TLoc{0, 11};
  F->DP = 3;
  EXPECT_TRUE(F->IsEmptySpan());
  EXPECT_EQ(F->CodeLineCount(), 2);
  EXPECT_EQ(F->DecisionPoints(), 3);  // two lines: DP alone
  F->CodeEndsLoc = TLoc{0, 14};
  EXPECT_EQ(F->DecisionPoints(), 4);
  F->SetDirective(drExternal);
  EXPECT_EQ(F->DecisionPoints(), 3);

  TFakeStructures S;
  EXPECT_FALSE(F->IsNoReturn(&S));
  S.Raises.push_back(TLoc{0, 11});
  EXPECT_TRUE(F->IsNoReturn(&S));
}

TEST(Routines, ConstructorsAndDestructorsAreAlwaysUsed) {
  TTestModel R;
  EXPECT_TRUE(R.G.Pools.TakePascalConstructor("Create", TLoc{0, 1}, efInterfaced_Scope, false, efPublic)->IsUsed());
  EXPECT_TRUE(R.G.Pools.TakePascalDestructor("Destroy", TLoc{0, 1}, efInterfaced_Scope, false, efPublic)->IsUsed());
  TPascalStrucProcedure* P = R.Method("P", nullptr);
  EXPECT_FALSE(P->IsUsed());
  TPascalStrucProcedure* Q = R.Method("Q", nullptr);
  Q->LinkCall(P);
  Q->LinkCall(P);
  EXPECT_TRUE(P->IsUsed());
  EXPECT_EQ(P->CalledByCount(), 1);
  EXPECT_EQ(Q->CallsCount(), 1);
  EXPECT_FALSE(P->IsCalledOnlyBySelf());
  P->LinkCall(P);
  EXPECT_FALSE(P->IsCalledOnlyBySelf());
}

TEST(Routines, ModuleBlockNames) {
  TTestModel R;
  const std::pair<int, const char*> Cases[] = {
      {efMain_Block, "main block"}, {efInit_Block, "initialization"}, {efFinal_Block, "finalization"}, {0, ""}};
  for (const auto& [Kind, Name] : Cases) {
    TModuleBlock* B = R.G.Pools.TakeModuleBlock(TLoc{0, 1}, Kind);
    EXPECT_EQ(B->GetQualifiedName(), Name);
    EXPECT_EQ(B->BlockKind(), Kind);
    EXPECT_EQ(ElementDisplayName(B), "<moduleblock>");
  }
}

TEST(Routines, ForLoopVariableTurnsItsLastReadIntoAWrite) {
  TTestModel R;
  TPascalVariable* I = R.Var("i");
  I->SetForLoopVar(true);  // no references: only the flag
  EXPECT_TRUE(I->IsForLoopVar());
  I->AddReference(TLoc{0, 5}, MakeRefFlags({TRefFlag::Read}), nullptr);
  I->SetForLoopVar(true);
  EXPECT_TRUE(I->GetLastRef().IsSet());
  EXPECT_FALSE(I->GetLastRef().IsRead());
  I->SetForLoopVar(false);
  EXPECT_FALSE(I->IsForLoopVar());
}

TEST(Routines, ShadowingByNestedLocals) {
  TTestModel R;
  TPascalFunction* Outer = R.Function("Outer");
  TPascalFunction* Inner = R.Function("Inner");
  Inner->SubprogOwner = Outer;
  TPascalVariable* A = R.Var("x", nullptr, TLoc{0, 2}, efLocal_Scope);
  A->SubprogOwner = Outer;
  TPascalVariable* B = R.Var("x", nullptr, TLoc{0, 9}, efLocal_Scope);
  B->SubprogOwner = Inner;
  EXPECT_TRUE(A->IsShadowedBy(B));
  EXPECT_FALSE(B->IsShadowedBy(A));
  TPascalVariable* Global = R.Var("x", nullptr, TLoc{0, 1});
  EXPECT_TRUE(Global->IsShadowedBy(A));
  // A local of Inner is out of reach in a routine nested in Inner's sibling.
  TPascalFunction* Sibling = R.Function("Sibling");
  Sibling->SubprogOwner = Outer;
  TPascalFunction* Deep = R.Function("Deep");
  Deep->SubprogOwner = Sibling;
  TPascalVariable* D = R.Var("x", nullptr, TLoc{0, 20}, efLocal_Scope);
  D->SubprogOwner = Deep;
  EXPECT_FALSE(B->IsShadowedBy(D));
  EXPECT_TRUE(A->IsShadowedBy(D));

  TPascalType* C = R.Type("TC", ktClass);
  TPascalField* F = R.Field("x", C);
  TPascalStrucProcedure* M = R.Method("M", C);
  TPascalVariable* Local = R.Var("x", nullptr, TLoc{0, 12}, efLocal_Scope);
  Local->SubprogOwner = M;
  EXPECT_TRUE(F->IsMemberShadowedByLocal(Local));
  // Two elements without owners are no member and a local.
  EXPECT_FALSE(Global->IsMemberShadowedByLocal(A));
}
