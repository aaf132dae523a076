// The System unit of the Delphi 13 targets after a whole predefinition step:
// the types its type names resolve to, row by row in table order (forward
// names, names declared twice, letter case, generic names, internal aliases
// in routines), the entries left in PredefinedElements and the elements
// kept in the routine slots.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "predefined/PredefinedRun.h"

namespace kivtest {
namespace {

const std::vector<int> kNonWindows = {120, 121, 122, 123, 124, 126};
const std::vector<int> kAll = {118, 119, 120, 121, 122, 123, 124, 125, 126, 127};

// The type of the element at Path and its kind: the name a row gave was
// resolved when the row was declared.
TEST(SystemUnitResolution, TypeNamesBindAsTheTablesOrderMakesThem) {
  TRuns RunOf;
  const TResolutionCase Cases[] = {
      // Names used before their type is declared take that type once the
      // table has declared it.
      {kAll, "TObject.ClassType/result", "TClass", ktClassRef},
      {kAll, "TObject.InheritsFrom/AClass", "TClass", ktClassRef},
      {kAll, "TObject.SafeCallException/result", "HRESULT", ktInt32},
      {kAll, "TObject.GetInterface/IID", "TGUID", ktRecord},
      // "_ShortStr" in a parameter means ShortString, which every target has.
      {kAll, "TObject.FieldAddress#1/Name", "ShortString", ktShortString},
      {kAll, "TObject.FieldAddress#2/Name", "UnicodeString", ktUnicodeString},
      {kAll, "TObject.ToString/result", "-", ktUnicodeString},
      {kAll, "TGUID.Equal/Left", "TGUID", ktRecord},
      {kAll, "TGUID.Empty/result", "TGUID", ktRecord},
      {kAll, "TInterfaceEntry.IID", "TGUID", ktRecord},
      {{120, 121, 125, 126}, "TMachEHData.Get/task", "uint32", ktUnknown},
      {{120, 121, 125, 126}, "TMachEHData.Get/result", "Integer", ktInt32},
      {{120, 121, 125, 126}, "TMachEHData.eh_portcnt", "-", ktUnknown},
      // "uint32" comes before "UInt32" on the Apple targets: letter case is
      // ignored and the first wins.
      {{120, 121, 126}, "TVarData.VUInt32", "uint32", ktUnknown},
      {{122, 123, 124}, "TVarData.VUInt32", "UInt32", ktUInt32},
      {{120, 126}, "DefaultFPSCR", "uint32", ktUnknown},
      {{122, 123}, "DefaultFPSCR", "UInt32", ktUInt32},
      {{121}, "TCPUIDRec.EAX", "uint32", ktUnknown},
      {{124}, "TCPUIDRec.EAX", "UInt32", ktUInt32},
      {{126}, "FGetRound/result", "uint32", ktUnknown},
      {{122}, "FGetRound/result", "UInt32", ktUInt32},
      // Names declared twice: the first declaration is found.
      {{120, 122, 123, 124, 126}, "VclInit/hInst", "HINST", ktUnknown},
      {{121}, "VclInit/hInst", "LongInt", ktInt64},
      {{118}, "VclInit/hInst", "LongInt", ktInt32},
      {{119, 127}, "VclInit/hInst", "HINST", ktUnknown},
      {{120, 122, 123, 124, 126}, "FindHInstance/result", "HINST", ktUnknown},
      {{121, 125}, "FindHInstance/result", "HINST", ktUInt32},
      {{118}, "FindHInstance/result", "HINST", ktUnknown},
      {{121}, "TLibModule.Instance", "HINST", ktUInt32},
      {{124}, "TLibModule.Instance", "HINST", ktUnknown},
      {kNonWindows, "TInitContext.OuterContext", "PInitContext", ktUnknown},
      {kNonWindows, "TInitContext.InitTable", "PackageInfo", ktUnknown},
      // Names no type bears take none.
      {{124, 126}, "TInitContext.ExitDllJmpBuf", "-", ktUnknown},
      {{120, 122, 123, 124, 126}, "TUnwindException.exception_cleanup", "-", ktUnknown},
      // Special words and basic types.
      {kNonWindows, "TVarData.VType", "TVarType", ktUInt16},
      {kNonWindows, "TVarData.VError", "HRESULT", ktInt32},
      {kNonWindows, "TVarData.VBytes", "-", ktArrayDyn},
      {kNonWindows, "TVariantManager.VarClear", "-", ktUnknown},
      {kNonWindows, "TCallDesc.ArgTypes", "-", ktArrayDyn},
      {kNonWindows, "TDynArrayTypeInfo.kind", "TTypeKind", ktEnum},
      {kNonWindows, "TMarshal.ReadStringAsAnsi/result", "-", ktUnicodeString},
      {kNonWindows, "ErrorProc", "-", ktUnknown},
      {{118, 122}, "Move/Count", "NativeInt", ktInt32},
      {{119, 120, 121, 123, 124, 125, 126, 127}, "Move/Count", "NativeInt", ktInt64},
      {kAll, "AllocMem/result", "Pointer", ktPointer},
      // Basic types a target lacks, and names of no type.
      {kAll, "TVarRec.VObject", "TObject", ktClass},
      {kNonWindows, "TVarRec.VChar", "AnsiChar", ktAnsiChar},
      {kNonWindows, "TVarRec.VPChar", "PAnsiChar", ktPAnsiChar},
      {kNonWindows, "TVarRec.VString", "PShortString", ktPointer},
      {kNonWindows, "TPackageTypeInfo.UnitNames", "PShortString", ktPointer},
      {kNonWindows, "TFileRec.BufPtr", "PAnsiChar", ktPAnsiChar},
      {{120, 122, 123, 124, 126}, "TResStringRec.Key", "MarshaledAString", ktPAnsiChar},
      {{121}, "TResStringRec.Module", "-", ktUnknown},
      {kNonWindows, "ArgValues", "-", ktUnknown},  // "_PPAnsiChr" is no alias
      // Internal aliases in routines mean the types they stand for, where
      // the target has them.
      {kNonWindows, "UpCase#1/Ch", "AnsiChar", ktAnsiChar},
      {kNonWindows, "UpCase#1/result", "AnsiChar", ktAnsiChar},
      {kNonWindows, "UpCase#2/Ch", "WideChar", ktWideChar},
      {kNonWindows, "UTF8Encode#2/result", "RawByteString", ktAnsiString},
      {kNonWindows, "UTF8ToWideString/S", "RawByteString", ktAnsiString},
      {kNonWindows, "StringElementSize#2/S", "RawByteString", ktAnsiString},
      {kNonWindows, "Pos#1/SubStr", "ShortString", ktShortString},
      {kNonWindows, "StringOfChar#2/result", "AnsiString", ktAnsiString},
      {kNonWindows, "LocaleCharsFromUnicode#1/LocaleStr", "PAnsiChar", ktPAnsiChar},
      {kNonWindows, "LocaleCharsFromUnicode#2/LocaleName", "AnsiString", ktAnsiString},
      {{125}, "GetThisModuleHandle/result", "-", ktUnknown},
  };
  for (const TResolutionCase& C : Cases) ExpectResolution(RunOf, C);
}

// A name declared twice: the type-name search finds the first declaration,
// PredefinedElements holds the last.
TEST(SystemUnitResolution, TwiceDeclaredNamesAreFoundFirstAndIndexedLast) {
  TRuns RunOf;
  struct TCase {
    std::vector<int> Targets;
    std::string_view Name;
    uint8_t FirstKind, LastKind;
  };
  const TCase Cases[] = {
      {{118}, "HINST", ktUnknown, ktUInt32},
      {{118, 119, 127}, "PackageInfo", ktUnknown, ktPointer},
      {{119, 127}, "HINST", ktUnknown, ktUInt64},
      {{119, 127}, "PInitContext", ktUnknown, ktPointer},
      {{125}, "PInitContext", ktUnknown, ktPointer},
      {{125}, "PackageInfo", ktUnknown, ktPointer},
      {kNonWindows, "PInitContext", ktUnknown, ktPointer},
      {kNonWindows, "PackageInfo", ktUnknown, ktPointer},
  };
  for (const TCase& C : Cases) {
    for (int t : C.Targets) {
      SCOPED_TRACE(std::to_string(t) + " " + std::string(C.Name));
      const TPredefinedRun& R = RunOf(t);
      const TPascalType* First = R.TypeNamed(C.Name, 1);
      const TPascalType* Last = R.TypeNamed(C.Name, 2);
      ASSERT_TRUE(First && Last);
      EXPECT_EQ(R.TypeNamed(C.Name, 3), nullptr);
      EXPECT_EQ(First->PasTypeKind, C.FirstKind);
      EXPECT_EQ(Last->PasTypeKind, C.LastKind);
      EXPECT_EQ(R.Indexed(C.Name), Last);
    }
  }
  // On OSX 64-bit HINST is declared once.
  EXPECT_EQ(RunOf(125).TypeNamed("HINST", 2), nullptr);
  EXPECT_EQ(RunOf(125).TypeNamed("HINST")->PasTypeKind, ktUInt32);
  // OleVariant is the built-in type alone on every target, and found as such.
  for (int t : {13, 14, 47, 90, 91, 92, 119, 120}) {
    SCOPED_TRACE(t);
    const TPredefinedRun& R = RunOf(t);
    EXPECT_EQ(R.TypeNamed("OleVariant", 2), nullptr);
    ASSERT_NE(R.Indexed("OleVariant"), nullptr);
    EXPECT_EQ(AsType(R.Indexed("OleVariant"))->PasTypeKind, ktOleVariant);
  }
}

// The last overload of a name is the one PredefinedElements keeps; the
// routine slots hold the System elements.
TEST(SystemUnitResolution, IndexedOverloadsAndKeptRoutines) {
  TRuns RunOf;
  for (int t : kAll) {
    SCOPED_TRACE(t);
    const TPredefinedRun& R = RunOf(t);
    const TAbsSubprog* Random = AsSubprog(R.Indexed("Random"));
    ASSERT_NE(Random, nullptr);
    EXPECT_EQ(Random->ParamCount(), 0);
    EXPECT_EQ(AsFunction(Random)->ResultVar->PasType, R.TypeNamed("Extended"));
    const TAbsSubprog* Pos = AsSubprog(R.Indexed("Pos"));
    ASSERT_NE(Pos, nullptr);
    EXPECT_EQ(Pos, AsSubprog(R.InList(slFunctions, "Pos", 4)));

    const TAbsSubprog* GetMemory = AsSubprog(RoutineSlot(R.G, rsGetMemory));
    ASSERT_NE(GetMemory, nullptr);
    ASSERT_EQ(GetMemory->ParamCount(), 1);
    EXPECT_EQ(GetMemory->Params[0]->GetName(), "Size");
    EXPECT_TRUE(GetMemory->HasDirective(drCdecl));
    const TAbsSubprog* Move = AsSubprog(RoutineSlot(R.G, rsMove));
    ASSERT_NE(Move, nullptr);
    ASSERT_EQ(Move->ParamCount(), 3);
    EXPECT_EQ(Move->Params[0]->ParamKind(), efUntypedConstParam);
    EXPECT_EQ(Move->Params[1]->ParamKind(), efUntypedVarParam);
    EXPECT_EQ(Move->Params[2]->ParamKind(), efValParam);
  }
  // The last System declaration of the non-Windows tables.
  for (int t : kNonWindows) EXPECT_EQ(RunOf(t).G.List(slFunctions).Items.back()->GetName(), "GetRTLVersion") << t;
}

}  // namespace
}  // namespace kivtest
