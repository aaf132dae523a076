// The predefinition step over the compiler targets: dispatch, the counts of
// the System-unit and intrinsic-routine tables, the elements kept in the
// run's register and slots, the type names the tables resolve, the pointer
// base types and "Self".
#include "predefined/Predefinition.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/CompilerTargets.h"
#include "model/TypeKinds.h"
#include "predefined/PredefinedRun.h"

namespace kivtest {
namespace {

// The targets with a System-unit table: Delphi 2007 and later, but for the
// 32-bit OSX and iOS Device targets of 10.4, 11 and 12.
bool HasSystemUnitTable(int Target) {
  static const std::set<int> kWithout = {88, 89, 98, 99, 109, 110};
  return Target >= 13 && Target <= 127 && kWithout.count(Target) == 0;
}

TEST(Predefinition, EveryTargetRunsAndTargetsWithoutTablesStopAtTObject) {
  std::vector<int> Targets;
  for (int t = 0; t < 256; ++t) Targets.push_back(t);
  for (int t : Targets) {
    SCOPED_TRACE("target " + std::to_string(t));
    TPredefinedRun R(t);
    const bool Ok = R.Build();
    // False and True first, for every target.
    for (std::string_view Name : {"False", "True"}) {
      const TAbsElement* C = R.Indexed(Name);
      ASSERT_NE(C, nullptr);
      EXPECT_TRUE(C->IsConstant());
      EXPECT_EQ(KindOf(C), ktBoolean);
      EXPECT_TRUE(C->HasFlag(efIntrinsic));
      EXPECT_EQ(static_cast<const TPascalConstant*>(C)->ValueKey, -1);
    }
    EXPECT_NE(R.G.PredefinedTypeRegister.GenericParamT, nullptr);
    if (t < 13 || t > 127) {
      EXPECT_FALSE(Ok);
      EXPECT_EQ(R.Error, "Predefined type \"TObject\" missing");
      EXPECT_EQ(R.Count(slConstants), 2);
      EXPECT_EQ(R.Count(slTypes), 0);
      EXPECT_EQ(R.Count(slVariables), 0);
      continue;
    }
    ASSERT_TRUE(Ok) << R.Error;
    const TPascalVariable* Self = static_cast<const TPascalVariable*>(R.G.PredefinedTypeRegister.Self);
    ASSERT_NE(Self, nullptr);
    EXPECT_EQ(R.G.List(slVariables).Items.back(), Self);
    EXPECT_EQ(R.Indexed("self"), Self);
    EXPECT_TRUE(Self->IsDeclared());
    EXPECT_FALSE(Self->IsPredefined());
    EXPECT_EQ(Self->GetDeclBegin(), (TLoc{kSystemModule, 0}));
    EXPECT_EQ(Self->GetScope(), efSystem_Scope);
    if (R.Stats().HasSystemUnit) {
      EXPECT_EQ(Self->PasType, R.G.PredefinedTypeRegister.RootClass);
      EXPECT_EQ(Self->PasTypeKind, ktClass);
    } else {
      // No System unit (yet): no TObject, and no other type in its place.
      EXPECT_EQ(Self->PasType, nullptr);
      EXPECT_EQ(Self->PasTypeKind, ktUnknown);
      EXPECT_EQ(R.G.PredefinedTypeRegister.RootClass, nullptr);
    }
    EXPECT_EQ(R.Stats().HasSystemUnit, HasSystemUnitTable(t));
    EXPECT_EQ(R.Stats().HasIntrinsicRoutines, t >= 13 && t <= 127);
    EXPECT_TRUE(R.Stats().HasBasicTypes);
  }
}

struct TSystemCounts {
  int Constants, Variables, Types, RootTypes, Fields, Methods, Functions, Procedures;
};
struct TIntrinsicCounts {
  int Functions, Procedures, IntrinsicConstants, OtherConstants, Declarations, Slots;
};

// The System unit of the Delphi 13 targets, per target.
const std::pair<int, TSystemCounts> kSystemCounts[] = {
    {118, {239, 86, 256, 2, 278, 218, 142, 91}}, {119, {241, 86, 258, 2, 276, 221, 143, 90}},
    {120, {248, 76, 250, 2, 256, 223, 140, 81}}, {121, {239, 82, 248, 2, 267, 220, 147, 91}},
    {122, {246, 80, 247, 2, 261, 221, 142, 82}}, {123, {246, 80, 247, 2, 262, 221, 140, 82}},
    {124, {250, 83, 249, 2, 268, 221, 141, 81}}, {125, {253, 82, 250, 2, 265, 223, 140, 80}},
    {126, {248, 76, 250, 2, 257, 223, 140, 81}}, {127, {241, 86, 258, 2, 276, 221, 143, 90}},
};

// The intrinsic routines of the Delphi 11 to 13 targets. OtherConstants are
// MaxInt and MaxLongInt, declared through DeclarePredefinedConstant, each
// with its value: MaxInt High(Integer) on every target, MaxLongInt
// High(LongInt), as wide as the target's LongInt.
TIntrinsicCounts IntrinsicCountsOf(int Target) {
  if (Target == 96 || Target == 97 || Target == 104) return {41, 55, 4, 2, 102, 65};
  if (Target <= 106) return {40, 55, 4, 2, 101, 65};
  if (Target == 107 || Target == 118) return {90, 61, 4, 2, 157, 123};
  return {60, 61, 4, 2, 127, 93};
}

TEST(Predefinition, CountsOfTheSystemAndIntrinsicTablesPerTarget) {
  for (int t = 96; t <= 127; ++t) {
    SCOPED_TRACE("target " + std::to_string(t));
    TPredefinedRun R(t);
    ASSERT_TRUE(R.Build()) << R.Error;
    const TBuilderCounts& I = R.Stats().Intrinsic;
    const TIntrinsicCounts Want = IntrinsicCountsOf(t);
    EXPECT_EQ(I.Functions, Want.Functions);
    EXPECT_EQ(I.Procedures, Want.Procedures);
    EXPECT_EQ(I.IntrinsicConstants, Want.IntrinsicConstants);
    EXPECT_EQ(I.Constants - I.IntrinsicConstants, Want.OtherConstants);
    EXPECT_EQ(I.Declarations(), Want.Declarations);
    EXPECT_EQ(I.Slots, Want.Slots);
    EXPECT_EQ(I.Types + I.Variables + I.Fields + I.Methods + I.RootTypes, 0);
    const TPascalType* LongInt = PredefinedType(R.G, "longint");
    ASSERT_NE(LongInt, nullptr);
    const bool WideLongInt = LongInt->PasTypeKind == ktInt64;
    for (std::string_view Name : {"MaxInt", "MaxLongInt"}) {
      const TPascalConstant* C = static_cast<const TPascalConstant*>(R.InList(slConstants, Name));
      ASSERT_NE(C, nullptr);
      const bool Wide = Name == "MaxLongInt" && WideLongInt;
      EXPECT_EQ(R.G.Values->GetString(C->ValueKey), Wide ? "9223372036854775807" : "2147483647");
      EXPECT_EQ(C->PasTypeKind, Wide ? ktInt64 : ktInt32);
      EXPECT_TRUE(C->HasFlag(efIntrinsic));
    }

    // The counts of the older versions' System units are pinned beside their tables.
    const TBuilderCounts& Sys = R.Stats().System;
    for (const auto& [Target, S] : kSystemCounts) {
      if (Target != t) continue;
      EXPECT_EQ(Sys.Constants, S.Constants);
      EXPECT_EQ(Sys.Variables, S.Variables);
      EXPECT_EQ(Sys.Types, S.Types);
      EXPECT_EQ(Sys.RootTypes, S.RootTypes);
      EXPECT_EQ(Sys.Fields, S.Fields);
      EXPECT_EQ(Sys.Methods, S.Methods);
      EXPECT_EQ(Sys.Functions, S.Functions);
      EXPECT_EQ(Sys.Procedures, S.Procedures);
    }

    // The symbol lists hold exactly what the builders made, plus False,
    // True and "Self"; every kept routine element sits in its slot.
    EXPECT_EQ(R.Count(slConstants), 2 + I.Constants + Sys.Constants);
    EXPECT_EQ(R.Count(slFunctions), I.Functions + Sys.Functions);
    EXPECT_EQ(R.Count(slProcedures), I.Procedures + Sys.Procedures);
    EXPECT_EQ(R.Count(slTypes), R.Stats().Basic.Types + Sys.Types + Sys.RootTypes);
    EXPECT_EQ(R.Count(slVariables), Sys.Variables + 1);
    EXPECT_EQ(R.Count(slConstructors) + R.Count(slDestructors) + R.Count(slOperators) +
                  R.Count(slMethodFunctions) + R.Count(slMethodProcedures),
              Sys.Methods);
    int Filled = 0;
    for (TAbsElement* E : R.G.RoutineSlots) Filled += E != nullptr;
    EXPECT_EQ(Filled, Want.Slots + (R.Stats().HasSystemUnit ? 4 : 0));
  }
}

TEST(Predefinition, KeptElementsOfTheSystemUnit) {
  for (const auto& [t, Counts] : kSystemCounts) {
    SCOPED_TRACE("target " + std::to_string(t));
    TPredefinedRun R(t);
    ASSERT_TRUE(R.Build()) << R.Error;
    const TPredefinedTypeRegister& Reg = R.G.PredefinedTypeRegister;
    ASSERT_NE(Reg.RootClass, nullptr);
    EXPECT_EQ(Reg.RootClass, R.Indexed("TObject"));
    EXPECT_EQ(Reg.RootInterface, R.Indexed("IInterface"));
    EXPECT_EQ(Reg.RootInterface->PasTypeKind, ktInterface);
    EXPECT_EQ(Reg.Method, R.TypeNamed("TMethod"));
    EXPECT_EQ(Reg.Method->PasTypeKind, ktRecord);
    EXPECT_EQ(Reg.InterfacedObject, R.TypeNamed("TInterfacedObject"));
    EXPECT_EQ(Reg.InterfacedObject->Owner, Reg.RootClass);

    const TAbsElement* Free = RoutineSlot(R.G, rsFree);
    EXPECT_EQ(Free, R.Member(Reg.RootClass, "Free"));
    EXPECT_TRUE(Free->IsStrucProcedure());
    EXPECT_EQ(RoutineSlot(R.G, rsAllocMem), R.InList(slFunctions, "AllocMem"));
    EXPECT_EQ(RoutineSlot(R.G, rsGetMemory), R.InList(slFunctions, "GetMemory"));
    EXPECT_EQ(RoutineSlot(R.G, rsMove), R.InList(slProcedures, "Move"));
    for (TRoutineSlot S : {rsAllocMem, rsGetMemory, rsMove}) {
      EXPECT_TRUE(RoutineSlot(R.G, S)->IsPredefined());
      EXPECT_FALSE(RoutineSlot(R.G, S)->HasFlag(efIntrinsic));
    }
    // The parser's slots stay empty.
    for (TRoutineSlot S : {rsFormat1, rsFormat2, rsLoadLibrary, rsLoadPackage}) EXPECT_EQ(RoutineSlot(R.G, S), nullptr);
  }
}

TEST(Predefinition, SystemDeclarationsReplaceIntrinsicOnesOfTheSameName) {
  for (const auto& [t, Counts] : kSystemCounts) {
    SCOPED_TRACE("target " + std::to_string(t));
    TPredefinedRun R(t);
    ASSERT_TRUE(R.Build()) << R.Error;
    const TAbsElement* IntrinsicFm = R.InList(slConstants, "fmClosed", 1);
    const TAbsElement* SystemFm = R.InList(slConstants, "fmClosed", 2);
    ASSERT_TRUE(IntrinsicFm && SystemFm);
    EXPECT_EQ(KindOf(IntrinsicFm), ktUInt16);
    EXPECT_EQ(R.G.Values->GetString(static_cast<const TPascalConstant*>(SystemFm)->ValueKey), "$D7B0");
    EXPECT_EQ(R.Indexed("fmclosed"), SystemFm);

    const TAbsElement* FlushProc = R.InList(slProcedures, "Flush");
    const TAbsElement* FlushFunc = R.InList(slFunctions, "Flush");
    ASSERT_TRUE(FlushProc && FlushFunc);
    EXPECT_EQ(RoutineSlot(R.G, rsFlush), FlushProc);
    EXPECT_EQ(R.Indexed("flush"), FlushFunc);
  }
}

// The type names of the System tables resolve when their row is declared,
// against the types declared before it; a name no type bore yet takes the
// type it names once the table has declared it. A generic type displays its plain
// name: "IEnumerator" finds the first IEnumerator declared, while names with
// a count or with arguments ("IEnumerator<1>", "TArray<Byte>") find none.
TEST(Predefinition, TypeNamesResolveInTableOrder) {
  for (const auto& [t, Counts] : kSystemCounts) {
    SCOPED_TRACE("target " + std::to_string(t));
    TPredefinedRun R(t);
    ASSERT_TRUE(R.Build()) << R.Error;
    const TPascalType* TObject = R.G.PredefinedTypeRegister.RootClass;
    // Forward names in TObject's methods take the types the table declares
    // after TObject: ClassType gives a class reference, no object.
    const std::pair<std::string_view, std::string_view> Forward[] = {{"ClassType", "TClass"},
                                                                     {"ClassParent", "TClass"},
                                                                     {"GetInterfaceEntry", "PInterfaceEntry"},
                                                                     {"GetInterfaceTable", "PInterfaceTable"}};
    for (const auto& [M, Type] : Forward) {
      ASSERT_NE(R.TypeNamed(Type), nullptr) << Type;
      EXPECT_EQ(TypeOf(R.Member(TObject, M)), R.TypeNamed(Type)) << M;
    }
    EXPECT_EQ(KindOf(R.Member(TObject, "ClassType")), ktClassRef);
    const TAbsSubprog* InheritsFrom = AsSubprog(R.Member(TObject, "InheritsFrom"));
    EXPECT_EQ(InheritsFrom->Params[0]->PasType, R.TypeNamed("TClass"));
    const TAbsElement* ToString = R.Member(TObject, "ToString");
    EXPECT_EQ(TypeOf(ToString), nullptr);
    EXPECT_EQ(KindOf(ToString), ktUnicodeString);

    // The plain and the generic forms, both in the types list, both shown
    // under the declared name; the index keeps them apart.
    const TPascalType* PlainEnumerator = R.TypeNamed("IEnumerator", 1);
    const TPascalType* GenericEnumerator = R.TypeNamed("IEnumerator", 2);
    const TPascalType* PlainEnumerable = R.TypeNamed("IEnumerable", 1);
    const TPascalType* GenericEnumerable = R.TypeNamed("IEnumerable", 2);
    const TPascalType* GenericComparable = R.TypeNamed("IComparable", 2);
    const TPascalType* Equatable = R.TypeNamed("IEquatable");
    ASSERT_TRUE(PlainEnumerator && GenericEnumerator && PlainEnumerable && GenericEnumerable && GenericComparable &&
                Equatable);
    EXPECT_EQ(PlainEnumerator->NumGenericParams, 0);
    EXPECT_EQ(GenericEnumerator->NumGenericParams, 1);
    EXPECT_EQ(R.Indexed("IEnumerator"), PlainEnumerator);
    EXPECT_EQ(R.Indexed("IEnumerator<1>"), GenericEnumerator);
    // IEnumerator<T> = interface(IEnumerator) and IEnumerable<T> =
    // interface(IEnumerable); IComparable<T> descends from IInterface.
    const TPascalType* IInterface = R.G.PredefinedTypeRegister.RootInterface;
    EXPECT_EQ(GenericEnumerator->Ancestor(), PlainEnumerator);
    EXPECT_EQ(GenericEnumerable->Ancestor(), PlainEnumerable);
    EXPECT_EQ(PlainEnumerator->Ancestor(), IInterface);
    EXPECT_EQ(PlainEnumerable->Ancestor(), IInterface);
    EXPECT_EQ(GenericComparable->Ancestor(), IInterface);
    EXPECT_EQ(TypeOf(R.Member(PlainEnumerable, "GetEnumerator")), PlainEnumerator);
    // Names no type bears take no type (least of all the one declared last,
    // the owner): T is in no list, "IEnumerator<1>", "TArray<Byte>" and
    // "TArray<1>" name no type.
    const TPascalType* None = nullptr;
    EXPECT_EQ(TypeOf(R.Member(GenericEnumerator, "GetCurrent")), None);
    EXPECT_EQ(TypeOf(R.Member(GenericEnumerable, "GetEnumerator")), None);
    EXPECT_EQ(KindOf(R.Member(GenericEnumerable, "GetEnumerator")), ktUnknown);
    EXPECT_EQ(AsSubprog(R.Member(GenericComparable, "CompareTo"))->Params[0]->PasType, None);
    EXPECT_EQ(AsSubprog(R.Member(Equatable, "Equals"))->Params[0]->PasType, None);

    const TPascalType* Marshal = R.TypeNamed("TMarshal");
    ASSERT_NE(Marshal, nullptr);
    // "_AnsiStr" stands for AnsiString in results as in fields; a target
    // without that type leaves the results untyped.
    const TPascalType* Ansi = R.TypeNamed("AnsiString");
    EXPECT_EQ(TypeOf(R.Member(Marshal, "AsAnsi", 1)), Ansi);
    EXPECT_EQ(TypeOf(R.Member(Marshal, "AsAnsi", 2)), Ansi);
    const TAbsSubprog* Copy = AsSubprog(R.Member(Marshal, "Copy"));
    EXPECT_EQ(Copy->Params[0]->PasType, None);
    EXPECT_EQ(Copy->Params[0]->PasTypeKind, ktUnknown);
    const TAbsSubprog* FixArray = AsSubprog(R.Member(Marshal, "FixArray<1>"));
    ASSERT_NE(FixArray, nullptr);
    EXPECT_EQ(FixArray->Params[0]->PasType, None);
    EXPECT_EQ(FixArray->Params[0]->PasTypeKind, ktUnknown);
    EXPECT_EQ(FixArray->NumGenericParams, 0);
    // The generic TArray keeps its plain name.
    const TPascalType* Array = R.TypeNamed("TArray");
    ASSERT_NE(Array, nullptr);
    EXPECT_EQ(Array->NumGenericParams, 1);
    EXPECT_EQ(R.Indexed("TArray<1>"), Array);
  }
}

TEST(Predefinition, EnumerationValuesAreNumberedPerTarget) {
  struct TCase {
    std::string_view Value;
    std::set<int> Targets;
    int Ordinal;
  };
  const TCase Cases[] = {
      {"reRangeError", {118, 119, 120, 121, 122, 123, 124, 125, 126, 127}, 4},
      {"reObjectDisposed", {118, 119, 127}, 28},
      {"reObjectDisposed", {120, 121, 122, 123, 124, 125, 126}, 30},
      {"fsNaN", {118, 119, 120, 121, 122, 123, 124, 125, 126, 127}, 8},
      {"_URC_FAILURE", {120, 122, 123, 124, 125, 126}, 9},
  };
  for (int t = 118; t <= 127; ++t) {
    TPredefinedRun R(t);
    ASSERT_TRUE(R.Build()) << R.Error;
    for (const TCase& C : Cases) {
      if (!C.Targets.count(t)) continue;
      const TPascalConstant* V = static_cast<const TPascalConstant*>(R.InList(slConstants, C.Value));
      ASSERT_NE(V, nullptr) << C.Value << " on " << t;
      EXPECT_EQ(V->EnumOrdinal, C.Ordinal) << C.Value << " on " << t;
      EXPECT_EQ(TypeKindOf(V->Owner), ktEnum);
    }
  }
}

TEST(Predefinition, PointerTypesGetTheirBaseTypes) {
  // The 64-bit kinds of PLongInt and PLongWord: every 64-bit target that is
  // not a Win64 target.
  const std::set<int> Long64 = {51,  58,  65,  72,  75,  80,  83,  84,  85,  90,  93,  94,  95,  100, 101, 103,
                                104, 105, 106, 111, 112, 114, 115, 116, 117, 120, 121, 123, 124, 125, 126, 127};
  for (int t = 0; t < 256; ++t) EXPECT_EQ(HasLongPointerBase64(t), Long64.count(t) == 1) << t;

  struct TCase {
    int Target;
    std::string_view Pointer, Base;  // Base empty: none
    uint8_t Kind;
  };
  const TCase Cases[] = {
      {119, "PLongInt", "LongInt", ktInt32},        {119, "PLongWord", "LongWord", ktUInt32},
      {127, "PLongInt", "LongInt", ktInt64},        {127, "PLongWord", "LongWord", ktUInt64},
      {124, "PLongInt", "LongInt", ktInt64},        {122, "PLongInt", "LongInt", ktInt32},
      {119, "PSingle", "Single", ktSingle},         {119, "PDate", "Double", ktDouble},
      {119, "PString", "UnicodeString", ktUnicodeString}, {119, "PVarData", "TVarData", ktRecord},
      {119, "PUTF8Char", "AnsiChar", ktAnsiChar},   {120, "PUTF8Char", "AnsiChar", ktAnsiChar},
      {123, "PShortString", "ShortString", ktShortString},   {124, "PShortString", "ShortString", ktShortString},
      {119, "PWordBool", "WordBool", ktWordBool},   {119, "PPointer", "Pointer", ktPointer},
      {119, "PDouble", "Double", ktDouble},         {119, "PFixedUInt", "Cardinal", ktUInt32},
      // Of the pointed type's own kind, which may differ between targets.
      {119, "PRawByteString", "RawByteString", ktAnsiString}, {120, "PRawByteString", "RawByteString", ktAnsiString},
      {120, "PPAnsiChar", "PAnsiChar", ktPAnsiChar}, {111, "PAnsiString", "AnsiString", ktAnsiString},
      {119, "PNativeInt", "NativeInt", ktInt64},    {118, "PNativeInt", "NativeInt", ktInt32},
      {119, "PVariant", "Variant", ktVariant},      {119, "PPAnsiChar", "PAnsiChar", ktPAnsiChar},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Target) + " " + std::string(C.Pointer));
    TPredefinedRun R(C.Target);
    ASSERT_TRUE(R.Build()) << R.Error;
    const TPascalType* P = R.TypeNamed(C.Pointer);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->BaseType, C.Base.empty() ? nullptr : R.TypeNamed(C.Base));
    EXPECT_EQ(P->BaseTypeKind, C.Kind);
  }
  // A pointer type outside the list keeps no base type.
  TPredefinedRun R(119);
  ASSERT_TRUE(R.Build());
  EXPECT_EQ(R.TypeNamed("PGUID")->BaseType, nullptr);
}

// Every declaration of a run as text: step, op, name, owner, the resolved
// type and kind of the element (or of its result) and of each parameter.
std::vector<std::string> Declarations(int Target) {
  std::vector<std::string> Lines;
  TAnalysisGlobals G;
  G.Settings.Target = static_cast<TCompilerTarget>(Target);
  G.ResetObjectPools();
  TPredefinition Step(G, [&Lines](const TPredefinedDeclaration& D) {
    std::string L = std::string(D.Step) + " " + std::string(D.Op) + " " + D.Element->GetName();
    if (const TAbsBaseElement* B = AsBase(D.Element); B && B->Owner) L += " owner=" + B->Owner->GetName();
    const TAbsBaseElement* Type = TypeOf(D.Element);
    L += " type=" + (Type ? Type->GetName() : std::string("-")) + "/" + std::to_string(KindOf(D.Element));
    if (const TAbsSubprog* S = AsSubprog(D.Element))
      for (const TPascalParameter* P : S->Params)
        L += " " + P->GetName() + ":" + (P->PasType ? P->PasType->GetName() : "-") + "/" +
             std::to_string(P->PasTypeKind);
    Lines.push_back(L);
  });
  Step.BuildPredefinedDeclarations();
  return Lines;
}

TEST(Predefinition, Win64ArmDeclaresWhatWin64Declares) {
  EXPECT_EQ(Declarations(127), Declarations(119));
  TPredefinedRun Arm(127), Win64(119);
  ASSERT_TRUE(Arm.Build());
  ASSERT_TRUE(Win64.Build());
  ASSERT_EQ(Arm.Count(slTypes), Win64.Count(slTypes));
  for (int i = 0; i < Arm.Count(slTypes); ++i) {
    const TPascalType* A = AsType(Arm.G.List(slTypes)[i]);
    const TPascalType* W = AsType(Win64.G.List(slTypes)[i]);
    const std::string Name = A->GetName();
    if (Name == "PLongInt" || Name == "PLongWord") {
      EXPECT_EQ(A->BaseTypeKind, Name == "PLongInt" ? ktInt64 : ktUInt64);
      EXPECT_EQ(W->BaseTypeKind, Name == "PLongInt" ? ktInt32 : ktUInt32);
    } else {
      EXPECT_EQ(A->BaseTypeKind, W->BaseTypeKind) << Name;
    }
  }
}

TEST(Predefinition, RunsInParallelKeepNothingInCommon) {
  const std::vector<std::string> Win32 = Declarations(118);
  const std::vector<std::string> Osx = Declarations(125);
  ASSERT_NE(Win32, Osx);
  std::vector<std::vector<std::string>> Results(6);
  {
    std::vector<std::jthread> Threads;
    for (size_t i = 0; i < Results.size(); ++i)
      Threads.emplace_back([&Results, i] { Results[i] = Declarations(i % 2 == 0 ? 118 : 125); });
  }
  for (size_t i = 0; i < Results.size(); ++i) EXPECT_EQ(Results[i], i % 2 == 0 ? Win32 : Osx) << i;
}

TEST(Predefinition, RoutineSlotsOfTheIntrinsicTables) {
  for (int t = 96; t <= 127; ++t) {
    SCOPED_TRACE("target " + std::to_string(t));
    TPredefinedRun R(t);
    ASSERT_TRUE(R.Build()) << R.Error;
    // Both Initialize declarations keep their slots.
    EXPECT_EQ(RoutineSlot(R.G, rsInitialize1), R.InList(slProcedures, "Initialize", 1));
    EXPECT_EQ(RoutineSlot(R.G, rsInitialize2), R.InList(slProcedures, "Initialize", 2));
    EXPECT_NE(RoutineSlot(R.G, rsInitialize2), nullptr);
    // Read: only the second declaration is kept, and it is the indexed one.
    EXPECT_EQ(RoutineSlot(R.G, rsRead), R.InList(slProcedures, "Read", 2));
    EXPECT_EQ(R.Indexed("read"), RoutineSlot(R.G, rsRead));
    EXPECT_EQ(RoutineSlot(R.G, rsAtomicIncrement1) != nullptr, t >= 107);
    EXPECT_EQ(RoutineSlot(R.G, rsBuiltInSqrt3) != nullptr, t == 107 || t == 118);
    EXPECT_EQ(R.Indexed("BuiltInSqrt") != nullptr, t == 107 || t == 118);
    if (t == 118) {
      EXPECT_EQ(R.Indexed("BuiltInSqrt"), RoutineSlot(R.G, rsBuiltInSqrt3));
    }
  }
}

}  // namespace
}  // namespace kivtest
