// Element and type helpers: texts, size tables, compatibility, hierarchies.
#include "model/TypeHelpers.h"

#include <gtest/gtest.h>

#include <limits>

#include "model/AnalysisGlobals.h"
#include "model/RefsDoubles.h"

using namespace kiv;
using namespace kivtest;

namespace {

// Checks the helpers that answer questions about Pascal types: their display texts, their size on
// a compiler target, the values they take, and how classes, interfaces and methods relate. Apart
// from the plain tables, a test fills a TRefsRun with the elements it needs, sometimes for a
// chosen target, and then asks the functions about them. The hierarchy tests link a class to its
// ancestor through the owner and search the run's lists, so results are expected in the order in
// which the elements were added.
TEST(TypeTexts, KindAndVisibility) {
  // A kind may carry an extra 128, which does not change its text: 128 + 5 reads as kind 5, and
  // 255 as 127, which is untyped.
  const std::pair<int, const char*> kinds[] = {
      {0, "Simple (unknown)"}, {29, "Pointer"},  {30, "Pointer"},   {32, "Pointer"}, {31, "Procedure Type"},
      {49, "WordBool"},        {50, "<Untyped>"}, {127, "<Untyped>"}, {128 + 5, "Boolean"}, {255, "<Untyped>"},
  };
  for (const auto& [kind, text] : kinds) EXPECT_EQ(TypeKindText(kind), text) << kind;
  // 28 and 37 are the neighbours just outside the known flags and give an empty text. As with
  // kinds, an added 128 is ignored.
  const std::pair<int, const char*> visibilities[] = {
      {28, ""}, {29, "Private"}, {30, "Strict Private"}, {32, "Strict Protected"}, {36, "Public/Published"},
      {37, ""}, {128 + 33, "Public"},
  };
  for (const auto& [flag, text] : visibilities) EXPECT_EQ(VisibilityText(flag), text) << flag;
}

TEST(TypeSizes, ExtendedAndKindTablesAtTargetBoundaries) {
  // The rows stand on both sides of the places where the size changes. It does not follow the
  // order of the targets: 117, 118 and 119 give 16, 10 and 8, so one comparison on the target
  // number could not replace the table.
  const std::pair<int, int> extended[] = {
      {0, 0},   {1, 0},   {2, 10},  {18, 10}, {19, 8},   {20, 0},  {21, 10}, {28, 16}, {91, 0},
      {94, 16}, {106, 16}, {117, 16}, {118, 10}, {119, 8}, {124, 16}, {126, 16}, {127, 0},
  };
  for (const auto& [target, size] : extended) EXPECT_EQ(ExtendedSize(static_cast<TCompilerTarget>(target)), size) << target;

  // -1 says that the kind alone gives no size, as for ktRecord, whose size depends on its fields.
  // 0 is a different answer: it is what ktExtended gets on target 127, where ExtendedSize is 0
  // too.
  const struct {
    int Kind, Target, Size;
  } kinds[] = {
      {ktPointer, 1, 4},        {ktPointer, 0, 4},   {ktPointer, 119, 8},      {ktDispInterface, 119, 8},
      {ktInterface, 118, 4},    {ktByteBool, 119, -1}, {ktShortString, 119, 1}, {ktExtended, 124, 16},
      {ktExtended, 127, 0},     {ktReal48, 2, 6},    {ktEnum + 128, 2, 1},     {ktWordBool, 2, 2},
      {ktVariant, 119, -1},     {50, 119, -1},       {ktUnknown, 119, -1},     {ktRecord, 119, -1},
  };
  for (const auto& c : kinds)
    EXPECT_EQ(TypeKindSize(c.Kind, static_cast<TCompilerTarget>(c.Target)), c.Size) << c.Kind << " " << c.Target;
}

TEST(TypeSizes, PredefinedTypesByIdentityAndTarget) {
  // The identity of the predefined type counts as well as its kind. LongInt is a ktInt32 but takes
  // eight bytes on target 124, and Pointer takes two on target 1, where the kind table above says
  // four. ByteBool has a size here although its kind alone has none.
  const struct {
    const char* Name;
    uint8_t Kind;
    int Target, Size;
  } cases[] = {
      {"LongInt", ktInt32, 119, 4},   {"LongInt", ktInt32, 124, 8},  {"LongWord", ktUInt32, 125, 8},
      {"LongInt", ktInt32, 96, 4},    {"LongInt", ktInt32, 2, 4},
      // The 16-bit targets: LongInt stays a 32-bit integer.
      {"LongInt", ktInt32, 0, 4},     {"LongWord", ktUInt32, 1, 4},
      {"Char", ktWideChar, 14, 1},    {"Char", ktWideChar, 15, 2},   {"Pointer", ktPointer, 1, 2},
      {"Pointer", ktPointer, 2, 4},   {"NativeInt", ktInt64, 119, 8}, {"Extended", ktExtended, 124, 16},
      {"Integer", ktInt32, 119, 4},   {"Real48", ktReal48, 119, 6},  {"ByteBool", ktByteBool, 119, 1},
      {"UnicodeString", ktUnicodeString, 0, 2},
  };
  for (const auto& c : cases) {
    // The target is given to the run when it is built, so each row needs a run of its own.
    TRefsRun R(static_cast<TCompilerTarget>(c.Target));
    TPascalType* t = R.Predef(c.Name, c.Kind);
    EXPECT_EQ(ElementTypeSize(t, static_cast<TCompilerTarget>(c.Target)), c.Size) << c.Name << " " << c.Target;
    // No row expects 0, so a size that was never written would fail the comparison below.
    int32_t size = 0;
    EXPECT_TRUE(GetTypeSize(static_cast<TCompilerTarget>(c.Target), t, c.Kind, size));
    EXPECT_EQ(size, c.Size);
  }
  // A source type that only shares the name is no basic type.
  TRefsRun R(119);
  R.Predef("LongInt", ktInt32);
  TPascalType* own = R.Type("LongInt", ktInt64);
  EXPECT_EQ(ElementTypeSize(own, 119), -1);
  int32_t size = 0;
  // Where ElementTypeSize gives up on the type, GetTypeSize still answers with the eight bytes of
  // ktInt64.
  EXPECT_TRUE(GetTypeSize(119, own, ktInt64, size));
  EXPECT_EQ(size, 8);
}

TEST(TypeSizes, StructuredTypes) {
  TRefsRun R(2);
  R.Predef("Integer", ktInt32);
  TPascalType* word = R.Predef("Word", ktUInt16);
  // A variable of a class or interface type holds a reference, so the size is that of the
  // reference on the target asked about: four bytes on 2, two on 0.
  EXPECT_EQ(ElementTypeSize(R.Type("TThing", ktClass), 2), 4);
  EXPECT_EQ(ElementTypeSize(R.Type("IThing", ktInterface), 0), 2);
  TPascalType* en = R.Type("TColor", ktEnum);
  EXPECT_EQ(ElementTypeSize(en, 2), 1);

  TPascalType* rec = R.Type("TRec", ktRecord);
  R.Field("A", rec, word);
  R.Field("B", rec, word);
  EXPECT_EQ(ElementTypeSize(rec, 2), 4);

  // Two records that contain each other (malformed source) end with an answer.
  TPascalType* a = R.Type("TA", ktRecord);
  TPascalType* b = R.Type("TB", ktRecord);
  R.Field("ToB", a, b);
  R.Field("ToA", b, a);
  R.Field("W", a, word);
  EXPECT_EQ(ElementTypeSize(a, 2), 2);  // its Word; TB holds only the way back to TA, which counts nothing

  // Twenty-eight levels of records that each hold two of the level below:
  // every record is sized once per question, not once per path (2^28 paths).
  TPascalType* level = R.Type("TLevel0", ktRecord);
  R.Field("W", level, word);
  for (int i = 1; i <= 28; ++i) {
    TPascalType* outer = R.Type("TLevel" + std::to_string(i), ktRecord);
    R.Field("A", outer, level);
    R.Field("B", outer, level);
    level = outer;
  }
  // The two bytes of the Word double 28 times: 2 << 28 is 536870912, which still fits a 32-bit
  // int.
  EXPECT_EQ(ElementTypeSize(level, 2), 2 << 28);

  const std::pair<int, int> sets[] = {{0, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 4}, {32, 4}, {33, 8}, {64, 8}, {65, 9}, {80, 10}};
  for (const auto& [members, size] : sets) {
    TPascalType* set = R.Type("TSet", ktSet);
    for (int i = 0; i < members; ++i) set->Members.Add(en);
    EXPECT_EQ(SetTypeSize(set), size) << members;
    int32_t got = 0;
    EXPECT_TRUE(GetTypeSize(2, set, ktSet, got));
    EXPECT_EQ(got, size);
  }
  // A set of a byte-sized ordinal holds all 256 values whatever its members
  // say; one of an enumeration is sized by them.
  const std::pair<uint8_t, int> bases[] = {{ktAnsiChar, 32}, {ktUInt8, 32}, {ktWideChar, 32}, {ktEnum, 1}};
  for (const auto& [base, size] : bases) {
    TPascalType* set = R.Type("TBaseSet", ktSet);
    set->BaseTypeKind = base;
    EXPECT_EQ(SetTypeSize(set), size) << int{base};
  }
  // Starting from 7 shows that a failed call overwrites its output with -1 and does not leave the
  // old value there.
  int32_t got = 7;
  EXPECT_FALSE(GetTypeSize(2, nullptr, ktVariant, got));
  EXPECT_EQ(got, -1);
}

TEST(TypeRanges, ValuesAndKinds) {
  TRefsRun R;
  // -2147483649 is one below the lowest ktInt32. 1 << 40 breaks no limit of ktDouble, yet
  // IntegerValueFitsType must still refuse it, because ktDouble is not an integer kind.
  const struct {
    uint8_t Kind;
    int64_t Value;
    bool Out;
  } ranges[] = {
      {ktInt8, -128, false},         {ktInt8, 128, true},           {ktUInt32, 4294967295LL, false},
      {ktUInt32, 4294967296LL, true}, {ktUInt64, -1, true},          {ktUInt64, 4294967296LL, false},
      {ktInt64, std::numeric_limits<int64_t>::min(), false},          {ktDouble, 1LL << 40, false},
      {ktInt32, -2147483649LL, true}, {ktUInt16, 65536, true},
  };
  for (const auto& c : ranges) {
    EXPECT_EQ(IsOutOfKindRange(c.Kind, c.Value), c.Out) << int(c.Kind) << " " << c.Value;
    TPascalVariable* v = R.Var("V");
    v->PasTypeKind = c.Kind;
    EXPECT_EQ(IntegerValueFitsType(v, c.Value), IsIntegerKind(c.Kind) && !c.Out);
  }
  // An array asks its element kind.
  TPascalVariable* arr = R.Var("Arr");
  arr->PasTypeKind = ktArrayDyn;
  // This is the kind the value is measured against, so 255 is the last one that fits.
  arr->BaseTypeKind = ktUInt8;
  EXPECT_TRUE(IntegerValueFitsType(arr, 255));
  EXPECT_FALSE(IntegerValueFitsType(arr, 256));

  const struct {
    int A, B;
    bool Assignable;
  } assign[] = {
      {ktDouble, ktInt32, true},     {ktInt32, ktDouble, false},    {ktInt8, ktUInt64, true},
      {ktSingle, ktExtended, true},  {ktShortString, ktWideString, true}, {ktPointer, ktArrayDyn, true},
      {ktPAnsiChar, ktInterface, true}, {ktArrayDyn, ktPointer, false}, {ktPointer, ktShortString, false},
      {ktClass, ktClass, true},      {ktClass, ktInterface, false},
  };
  for (const auto& c : assign) EXPECT_EQ(AreKindsAssignable(c.A, c.B), c.Assignable) << c.A << " " << c.B;
}

TEST(Hierarchy, CyclesInAncestorChainsEndWithAnAnswer) {
  TRefsRun R;
  TPascalType* a = R.Type("TA", ktClass);
  TPascalType* b = R.Type("TB", ktClass);
  TPascalType* c = R.Type("TC", ktClass);
  // A = class(B), B = class(A).
  a->Owner = b;
  // From here on the chain of owners has no end: a, b, a and so on. A walk has to notice that it
  // is back at a type it has met, or the test would hang instead of failing.
  b->Owner = a;
  EXPECT_TRUE(IsStrictAncestorOf(b, a));
  EXPECT_TRUE(IsStrictAncestorOf(a, a));  // through the cycle
  // c lies outside the cycle, so no match can stop the walk early and it must end by itself.
  EXPECT_FALSE(IsStrictAncestorOf(c, a));
  EXPECT_FALSE(IsSameOrAncestor(c, b));
  EXPECT_FALSE(InheritsFromNameId(c->NameId, a));
  const int32_t ids[] = {c->NameId};
  EXPECT_FALSE(OwnerChainHasNameId(a, ids, 0));
  // There is no TObject to stop below, and the answer is the type the walk started from.
  EXPECT_EQ(TopAncestorBelowTObject(a), a);
  TElementList chain;
  AddWithOwners(a, chain);
  // Each type enters the list once, even though the walk comes round to a again.
  EXPECT_EQ(chain.size(), 2u);
  EXPECT_FALSE(AreCompatibleTypes(a, c));
  EXPECT_TRUE(AreCompatibleTypes(a, a));
}

TEST(Hierarchy, ClassesAndInterfaces) {
  TRefsRun R;
  TPascalType* root = R.G.Pools.TakeRootType("TObject", TLoc{1, 0}, efSystem_Scope, ktClass);
  TPascalType* ta = R.Type("TA", ktClass);
  TPascalType* tb = R.Type("TB", ktClass);
  TPascalType* tc = R.Type("TC", ktClass);
  TPascalType* intf = R.Type("IThing", ktInterface);
  // The tree is TObject with TA and TC below it and TB below TA. Only TC lists IThing at first.
  ta->SetOwner(root);
  tb->SetOwner(ta);
  tc->SetOwner(root);
  tc->AddInterface(intf);
  // The climb stops one step short of the root: tb leads to ta, and ta stays where it is. The root
  // has nothing above it and returns itself.
  EXPECT_EQ(TopAncestorBelowTObject(tb), ta);
  EXPECT_EQ(TopAncestorBelowTObject(ta), ta);
  EXPECT_EQ(TopAncestorBelowTObject(root), root);
  EXPECT_TRUE(AreCompatibleTypes(tb, ta));
  // tb and tc share no more than TObject, and a common ancestor does not make two classes
  // compatible.
  EXPECT_FALSE(AreCompatibleTypes(tb, tc));
  EXPECT_TRUE(AreCompatibleTypes(tc, root));
  EXPECT_TRUE(AreCompatibleTypes(tc, intf));
  // The order of the arguments does not matter between an interface and a class that lists it.
  EXPECT_TRUE(AreCompatibleTypes(intf, tc));
  EXPECT_FALSE(AreCompatibleTypes(tb, intf));
  EXPECT_FALSE(AreCompatibleTypes(nullptr, tb));
  // Null matches nothing, not even another null.
  EXPECT_FALSE(AreCompatibleTypes(nullptr, nullptr));
  EXPECT_TRUE(InheritsFromNameId(root->NameId, tb));
  // A type does not inherit from itself, so its own name id must not count.
  EXPECT_FALSE(InheritsFromNameId(tb->NameId, tb));

  TElementList children;
  CollectDirectDescendants(root, R.G.List(slTypes), children);
  // tb is missing because its owner is ta, not the root.
  EXPECT_EQ(children, (TElementList{ta, tc}));

  TAbsElement* sole = nullptr;
  EXPECT_TRUE(FindSoleImplementor(intf, R.G.List(slTypes), sole));
  EXPECT_EQ(sole, tc);
  // With a second class listing the interface there is no sole implementor any more, and the
  // search must report failure.
  tb->AddInterface(intf);
  EXPECT_FALSE(FindSoleImplementor(intf, R.G.List(slTypes), sole));
}

TEST(Hierarchy, RedeclarationsAndOverriding) {
  TRefsRun R;
  TPascalType* ta = R.Type("TA", ktClass);
  TPascalType* tb = R.Type("TB", ktClass);
  TPascalType* tc = R.Type("TC", ktClass);
  tb->SetOwner(ta);
  tc->SetOwner(tb);
  TPascalStrucProcedure* a1 = R.Method("Draw", ta);
  // Paint shows that the name counts, as it belongs to TA too but must not turn up in the results.
  // It also takes index 1 of the method list, which puts the Draw of TB at 2 and that of TC at 3.
  TPascalStrucProcedure* other = R.Method("Paint", ta);
  TPascalStrucProcedure* b1 = R.Method("Draw", tb);
  TPascalStrucProcedure* c1 = R.Method("Draw", tc);
  const TIdList& methods = R.G.List(slMethodProcedures);

  TElementList found;
  // -1 searches the whole list, while another number looks at the entry with that index alone.
  // This is why 0 yields only a1 below, and 3 only c1.
  CollectAncestorRedeclarations(c1, found, methods, -1);
  EXPECT_EQ(found, (TElementList{a1, b1}));
  found.clear();
  CollectAncestorRedeclarations(c1, found, methods, 0);  // the first entry only
  EXPECT_EQ(found, (TElementList{a1}));
  found.clear();
  CollectDescendantRedeclarations(a1, found, methods, 3);
  EXPECT_EQ(found, (TElementList{c1}));
  (void)other;

  a1->SetDirective(drVirtual);
  b1->SetDirective(drOverride);
  EXPECT_TRUE(OverridesMethod(b1, a1));
  // c1 has no directive yet. The same name in a descendant is a redeclaration, and without
  // drOverride it overrides nothing.
  EXPECT_FALSE(OverridesMethod(c1, b1));
  c1->SetDirective(drOverride);
  found.clear();
  CollectOverridingMethods(a1, methods, found);
  // c1 overrides a1 by way of b1, so the collection reaches beyond the nearest descendant.
  EXPECT_EQ(found, (TElementList{b1, c1}));
  EXPECT_TRUE(HasOverridingMethod(b1, methods));
  EXPECT_FALSE(HasOverridingMethod(c1, methods));

  // Abstract ancestor with the same parameter list.
  a1->SetDirective(drAbstract);
  TAbsElement* abstract = nullptr;
  // The search goes past the Draw of TB, which is an override and not abstract, up to the one in
  // TA.
  EXPECT_TRUE(FindAbstractAncestorMethod(c1, methods, abstract));
  EXPECT_EQ(abstract, a1);
  // The extra parameter goes to c1 alone. Name and ancestry stay as they were, but the parameter
  // lists now differ and the match is lost.
  R.Param("Canvas", c1, efValParam);
  EXPECT_FALSE(FindAbstractAncestorMethod(c1, methods, abstract));

  std::vector<TAbsElement*> types = {tc, tb, ta};
  TAbsElement* where = nullptr;
  // c1 itself sits in types[0]. With 1 passed the answer comes from types[1], and where reports
  // the type that holds the method found.
  EXPECT_EQ(FindClassMemberInTypes(c1, types, 1, where), b1);
  EXPECT_EQ(where, tb);
}

TEST(Hierarchy, TargetZeroOverridesWithVirtual) {
  TRefsRun R(0);
  TPascalType* ta = R.Type("TA", ktClass);
  TPascalType* tb = R.Type("TB", ktClass);
  tb->SetOwner(ta);
  TPascalStrucProcedure* a1 = R.Method("Draw", ta);
  TPascalStrucProcedure* b1 = R.Method("Draw", tb);
  a1->SetDirective(drVirtual);
  // On target 0 a drVirtual in the descendant is enough to override the ancestor's method, so
  // neither method carries drOverride.
  b1->SetDirective(drVirtual);
  EXPECT_TRUE(OverridesMethod(b1, a1));
}

TEST(ValueSizes, PortabilityOfStoredValues) {
  TRefsRun R(119);
  TPascalType* integer = R.Predef("Integer", ktInt32);
  TPascalType* int64 = R.Predef("Int64", ktInt64);
  TPascalType* pointer = R.Predef("Pointer", ktPointer);
  TPascalType* ansi = R.Predef("AnsiString", ktAnsiString);
  TPascalType* unicode = R.Predef("UnicodeString", ktUnicodeString);
  TPascalType* variant = R.Predef("Variant", ktVariant);
  EXPECT_TRUE(FitsTypeSize(integer, int64));
  EXPECT_FALSE(FitsTypeSize(int64, integer));
  // A pointer takes eight bytes on target 119 and would lose half of them in an Integer.
  EXPECT_FALSE(FitsTypeSize(pointer, integer));
  EXPECT_FALSE(FitsTypeSize(unicode, ansi));  // equal sizes, but not without loss
  EXPECT_FALSE(FitsTypeSize(nullptr, integer));

  TPascalVariable* i = R.Var("I", integer);
  TPascalVariable* p = R.Var("P", pointer);
  // The Variant converts the value, so the size of the Integer does not decide.
  EXPECT_TRUE(IsValueSizeCompatible(i, variant, false, nullptr));
  EXPECT_TRUE(IsValueSizeCompatible(p, pointer, false, nullptr));
  EXPECT_FALSE(IsValueSizeCompatible(i, pointer, false, nullptr));
  EXPECT_TRUE(IsValueSizeCompatible(i, int64, false, nullptr));
  EXPECT_FALSE(IsValueSizeCompatible(nullptr, int64, false, nullptr));

  // The same two types on target 2 have equal sizes of four bytes, and both directions between
  // them work.
  TRefsRun R32(2);
  TPascalType* integer32 = R32.Predef("Integer", ktInt32);
  TPascalType* pointer32 = R32.Predef("Pointer", ktPointer);
  EXPECT_TRUE(FitsTypeSize(pointer32, integer32));
  EXPECT_TRUE(IsValueSizeCompatible(R32.Var("I", integer32), pointer32, false, nullptr));
}

TEST(KindPredicates, FamiliesAndPredefinedKinds) {
  TRefsRun R;
  TPascalType* pchar = R.Predef("PChar", ktPWideChar);
  TPascalType* integer = R.Predef("Integer", ktInt32);
  TPascalType* cls = R.Type("TThing", ktClass);
  EXPECT_TRUE(IsPCharType(pchar));
  // Name and kind are those of pchar, but this type comes from the source and is not the
  // predefined one.
  EXPECT_FALSE(IsPCharType(R.Type("PChar", ktPWideChar)));
  EXPECT_EQ(PredefinedTypeOfKind(R.G, ktInt32), integer);
  EXPECT_EQ(PredefinedTypeOfKind(R.G, ktInt32 + 128), integer);
  // This run registered no Variant, and the lookup returns null instead of making one up.
  EXPECT_EQ(PredefinedTypeOfKind(R.G, ktVariant), nullptr);
  EXPECT_TRUE(IsObjectTypedVariable(R.Var("O", cls)));
  // A class is a type and not a variable of that type, so it does not qualify.
  EXPECT_FALSE(IsObjectTypedVariable(cls));
  TPascalVariable* v = R.Var("V", integer);
  EXPECT_TRUE(HasIntegerKind(v));
  EXPECT_TRUE(Has32BitIntegerKind(v));
  EXPECT_FALSE(Has64BitIntegerKind(v));
  EXPECT_FALSE(HasRealKind(v));
  EXPECT_TRUE(SameBottomType(v, R.Var("W", integer)));
  EXPECT_FALSE(SameBottomType(v, nullptr));
  EXPECT_FALSE(HasIntegerKind(nullptr));
}

}  // namespace
