// The System units of every target from Delphi 2007 to 12 after a whole
// predefinition step, one table of cases over the targets: what their type
// names resolve to (forward names, names declared twice, letter case,
// internal aliases in fields and routines, basic types a target lacks), the
// value texts their constants keep, the names a target does not declare and
// the members its types own.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "predefined/PredefinedRun.h"

namespace kivtest {
namespace {

const std::vector<int> kEveryFamily = {13, 14, 15, 16, 17, 18, 20, 21, 24, 26, 28, 29, 31, 35, 41, 47, 54, 61, 64};
const std::vector<int> kDelphi12 = {107, 108, 111, 112, 113, 114, 115, 116, 117};

TEST(SystemUnitResolutionByTarget, TypeNamesBindAsTheTablesOrderMakesThem) {
  TRuns RunOf;
  const TResolutionCase Cases[] = {
      // Names used in TObject's methods before their types are declared take
      // those types once the table has declared them.
      {kEveryFamily, "TObject.ClassType/result", "TClass", ktClassRef},
      {kEveryFamily, "TObject.InheritsFrom/AClass", "TClass", ktClassRef},
      {{47, 35, 54}, "TObject.GetInterface/IID", "TGUID", ktRecord},
      {{31}, "TObject.FieldAddress#1/Name", "ShortString", ktShortString},  // "_ShortStr" in a parameter
      {{47, 54}, "TObject.ToString/result", "-", ktUnicodeString},
      {{13}, "TObject.ClassName/result", "ShortString", ktShortString},
      // The same alias name means the real type in a parameter as in a field;
      // on a target without that type, no type (never the one declared last).
      {{47}, "UnloadDelayLoadedDLL2/szDll", "PAnsiChar", ktPAnsiChar},
      {{47, 41, 43}, "TVarRec.VPChar", "PAnsiChar", ktPAnsiChar},
      {{41, 43}, "TFileRec.BufPtr", "PAnsiChar", ktPAnsiChar},
      {{44, 45, 46}, "TFileRec.BufPtr", "-", ktUnknown},
      {{35, 36, 37}, "UpCase#1/Ch", "AnsiChar", ktAnsiChar},
      {{38, 39, 40}, "UpCase#1/Ch", "-", ktUnknown},
      // Names declared twice: the first declaration is found.
      {{47, 54}, "TLibModule.Instance", "HINST", ktUnknown},
      {{47}, "FindHInstance/result", "HINST", ktUnknown},
      {{35}, "TLibModule.Instance", "HINST", ktUnknown},
      {{37}, "TLibModule.Instance", "HINST", ktUInt32},
      {{38, 40}, "VclInit/hInst", "HINST", ktUnknown},
      {{36, 55}, "VclInit/hInst", "HINST", ktUnknown},
      {{55}, "TInitContext.OuterContext", "PInitContext", ktUnknown},
      {{54}, "TInitContext.OuterContext", "PInitContext", ktPointer},
      {{55}, "TInitContext.InitTable", "PackageInfo", ktUnknown},
      {{55, 36}, "TInitContext.ExitDllJmpBuf", "-", ktUnknown},  // "__TExitDllJumpBuf" names no type
      // The generic interfaces and their plain namesakes: "T" and
      // "IEnumerator<1>" name no type.
      {{35}, "IEnumerator#2.GetCurrent/result", "-", ktUnknown},
      {{35}, "IEnumerable#2.GetEnumerator/result", "-", ktUnknown},
      // Basic types, special words and names without a type.
      {{47, 54}, "HInstance", "-", ktUnknown},
      {{47}, "CoverageLibraryName", "-", ktArrayDyn},
      {{55}, "RaiseExceptionProc", "TRaiseExceptionProc", ktProceduralType},
      {{55}, "TExceptionPointers.ContextRecord", "Pointer", ktPointer},
      {{30}, "_TExitDllException.FExitCode", "Integer", ktInt32},
      {{13, 18, 47, 54}, "AllocMem/result", "Pointer", ktPointer},
      {{59}, "VclInit/hInst", "LongInt", ktInt32},
      {{65}, "TInterfaceEntry._Filler", "uint32", ktUnknown},
      {{33}, "TVarRec.VObject", "Pointer", ktPointer},
      {{68, 69, 70}, "TObject.ClassType/result", "TClass", ktClassRef},
      {{69}, "VclInit/hInst", "HINST", ktUnknown},
      {{70}, "TVarData.VUInt32", "uint32", ktUnknown},
      {{68, 69}, "TVarData.VUInt32", "UInt32", ktUInt32},
      {{68}, "TLibModule.Instance", "HINST", ktUnknown},
      {{70}, "TLibModule.Instance", "HINST", ktUInt32},
      {{68, 69, 70}, "HInstance", "-", ktUnknown},
      {{70}, "GetThisModuleHandle/result", "-", ktUnknown},
      {{71}, "TVarData.VUInt32", "uint32", ktUnknown},
      {{73}, "TCPUIDRec.EAX", "uint32", ktUnknown},
      {{75}, "TVarData.VUInt32", "UInt32", ktUInt32},
      {{73}, "TLibModule.Instance", "HINST", ktUInt32},
      {{73}, "TUnwinder.RaiseException", "-", ktUnknown},
      {{34}, "pthread_attr_t.stack_size", "TSize_T", ktUInt32},
      // Delphi 12: forward names, "uint32" before "UInt32" on the Apple
      // targets, and the Android 64-bit and Linux64 rows.
      {kDelphi12, "TObject.ClassType/result", "TClass", ktClassRef},
      {{111, 112, 116, 117}, "TVarData.VUInt32", "uint32", ktUnknown},
      {{107, 108, 113, 114}, "TVarData.VUInt32", "UInt32", ktUInt32},
      {{114}, "TVarRec.VString", "PShortString", ktPointer},
      {{114}, "pthread_attr_t.stack_size", "TSize_T", ktUInt32},
      {{114}, "TFileRec.Handle", "THandle", ktUInt32},
      {{114}, "UTF8CompareLocale/result", "MarshaledAString", ktPAnsiChar},
      {{111, 114}, "Pos#1/SubStr", "ShortString", ktShortString},
      {{111, 114}, "StringOfChar#2/result", "AnsiString", ktAnsiString},
      {{114}, "UniqueString#3/Str", "AnsiString", ktAnsiString},
      {{115}, "VclInit/hInst", "HINST", ktUnknown},
      {{115}, "TLibModule.Instance", "HINST", ktUnknown},
      {{115}, "pthread_attr_t.__stacksize", "TSize_T", ktUInt32},
      {{108, 111, 112, 113, 116, 117}, "TInitContext.OuterContext", "PInitContext", ktUnknown},
      {{107}, "TInitContext.OuterContext", "PInitContext", ktPointer},
      {{107}, "TInitContext.InitTable", "PackageInfo", ktUnknown},
      // Delphi 11 Win32 and Win64.
      {{96}, "UnloadDelayLoadedDLL2/szDll", "PAnsiChar", ktPAnsiChar},
      {{96}, "TCVModInfo.ModName", "PAnsiChar", ktPAnsiChar},
      {{96}, "TLibModule.Instance", "HINST", ktUnknown},
      {{96}, "TObject.ToString/result", "-", ktUnicodeString},
      {{96}, "TGUID.D4", "-", ktArrayDyn},
      {{96}, "IEnumerator#2.GetCurrent/result", "-", ktUnknown},
      {{96}, "IEnumerable#2.GetEnumerator/result", "-", ktUnknown},
      {{96}, "IEnumerable#1.GetEnumerator/result", "IEnumerator", ktInterface},
      {{96}, "TMarshal.AsAnsi/result", "AnsiString", ktAnsiString},
      {{96}, "TVarRec.VChar", "AnsiChar", ktAnsiChar},
      {{96}, "TVarRec.VString", "PShortString", ktPointer},
      {{96}, "LocaleCharsFromUnicode/LocaleStr", "PAnsiChar", ktPAnsiChar},
      {{96}, "UpCase#1/Ch", "AnsiChar", ktAnsiChar},
      {{96}, "Pos#1/SubStr", "ShortString", ktShortString},
      {{97}, "VclInit/hInst", "HINST", ktUnknown},
      {{97}, "TLibModule.Instance", "HINST", ktUnknown},
      {{97}, "MainInstance", "THandle", ktUInt64},
      {{97}, "TInitContext.OuterContext", "PInitContext", ktUnknown},
      {{97}, "TInitContext.ExitDllJmpBuf", "-", ktUnknown},
      {{97}, "TExceptionPointers.ContextRecord", "Pointer", ktPointer},
      {{97}, "TInterfaceEntry._Filler", "UInt32", ktUInt32},
      {{97}, "RaiseExceptionProc", "TRaiseExceptionProc", ktProceduralType},
      {{97}, "Pos#1/SubStr", "ShortString", ktShortString},
      // Delphi 11 Apple, Android and Linux targets.
      {{105}, "TMachEHData.Get/task", "uint32", ktUnknown},
      {{105}, "TInterfaceEntry._Filler", "uint32", ktUnknown},
      {{105}, "TLibModule.Instance", "HINST", ktUInt32},
      {{105}, "ArgValues", "-", ktUnknown},  // "_PPAnsiChr" is no alias
      {{105}, "TUnwindException.exception_cleanup", "-", ktUnknown},
      {{105}, "GetThisModuleHandle/result", "-", ktUnknown},
      {{105}, "TVarRec.VChar", "AnsiChar", ktAnsiChar},
      {{106}, "VclInit/hInst", "HINST", ktUnknown},
      {{106}, "DefaultFPSCR", "uint32", ktUnknown},
      {{106}, "TPackageTypeInfo.UnitNames", "PShortString", ktPointer},
      {{100}, "TResStringRec.Key", "MarshaledAString", ktPAnsiChar},
      {{100}, "TVarRec.VChar", "AnsiChar", ktAnsiChar},
      {{101}, "TVarRec.VChar", "AnsiChar", ktAnsiChar},
      {{100}, "TFileRec.BufPtr", "PAnsiChar", ktPAnsiChar},
      {{100}, "TVarRec.VObject", "TObject", ktClass},
      {{102}, "pthread_attr_t.flags", "UInt32", ktUInt32},
      {{102}, "VclInit/hInst", "HINST", ktUnknown},
      {{104}, "pthread_attr_t.__schedparam", "TSchedParam", ktRecord},
      // Delphi 10.4.
      {{86}, "TVarRec.VString", "PShortString", ktPointer},
      {{86}, "TDynArrayTypeInfo.elType", "-", ktUnknown},
      {{86}, "TDynArrayTypeInfo.name", "Byte", ktUInt8},
      {{87}, "VclInit/hInst", "HINST", ktUnknown},
      {{87}, "TInitContext.OuterContext", "PInitContext", ktUnknown},
      {{95}, "TInterfaceEntry._Filler", "uint32", ktUnknown},
      {{95}, "GetThisModuleHandle/result", "-", ktUnknown},
      {{90}, "VclInit/hInst", "HINST", ktUnknown},
      {{90}, "SetFPSCR/NewFlag", "uint32", ktUnknown},
      {{94}, "MainThreadID", "TThreadID", ktUInt64},
      {{94}, "TUnwindException.exception_cleanup", "-", ktUnknown},
      {{92}, "TVarRec.VChar", "AnsiChar", ktAnsiChar},
      {{92}, "TVarRec.VObject", "TObject", ktClass},
      {{92}, "pthread_attr_t.sched_priority", "Int32", ktInt32},
      // Delphi 10.3.
      {{76}, "TObject.InheritsFrom/AClass", "TClass", ktClassRef},
      {{76}, "TLibModule.Instance", "HINST", ktUnknown},
      {{78}, "RTLExceptionPort", "uint32", ktUnknown},
      {{78}, "TVarData.VUInt32", "uint32", ktUnknown},
      {{78}, "TLibModule.Instance", "HINST", ktUInt32},
      {{78}, "TInitContext.OuterContext", "PInitContext", ktUnknown},
      {{78}, "ArgValues", "-", ktUnknown},
      {{78}, "GetThisModuleHandle/result", "-", ktUnknown},
      {{79}, "VclInit/hInst", "HINST", ktUnknown},
      {{79}, "TLibModule.Instance", "HINST", ktUnknown},
      {{79}, "DefaultFPSCR", "uint32", ktUnknown},
      {{79}, "GetFPSCR/result", "uint32", ktUnknown},
      {{79}, "TUnwindException.reserved", "-", ktArrayDyn},
      {{84}, "MainThreadID", "TThreadID", ktUInt64},
      {{82}, "TUnwindException.exception_class", "UInt64", ktUInt64},
  };
  for (const TResolutionCase& C : Cases) ExpectResolution(RunOf, C);
}

// The value text a constant keeps ("-": none), exactly as the table gives it.
TEST(SystemUnitResolutionByTarget, ConstantsKeepTheirValueTexts) {
  TRuns RunOf;
  struct TCase {
    std::vector<int> Targets;
    std::string_view Constant;  // "Name" or "Name#n" in the constants list
    std::string_view Value;
  };
  const TCase Cases[] = {
      {{13, 14}, "RTLVersion", "18.00"},
      {{15}, "RTLVersion", "20.00"},
      {{17}, "RTLVersion", "22.00"},
      {{20}, "RTLVersion", "23.00"},
      {{24, 25, 26}, "RTLVersion", "25.00"},
      {{29, 30, 31}, "RTLVersion", "26.00"},
      {{35, 36, 37, 38, 39, 40}, "RTLVersion", "27.00"},
      {{47}, "RTLVersion", "29.00"},
      {{54, 55, 56, 57, 58, 59, 60}, "RTLVersion", "30.00"},
      {{61, 62, 63, 64}, "RTLVersion", "31.00"},
      {{13}, "sLineBreak", "\xC2\xB6"},
      {{14, 15}, "sLineBreak", "-"},
      {{13}, "vmtSelfPtr", "76"},
      {{15}, "vmtSelfPtr", "88"},
      {{47, 54}, "vmtSelfPtr", "0"},
      {{48, 55}, "vmtSelfPtr", "-"},
      {{59}, "vmtSelfPtr", "0"},
      {{47, 54}, "NumSmallBlockTypes", "55"},
      {{48, 55, 58}, "NumSmallBlockTypes", "46"},
      {{59}, "NumSmallBlockTypes", "55"},
      {{48, 55}, "femINEXACT", "$1000"},
      {{47, 54}, "femINEXACT", "$0020"},
      {{54}, "PtrToNil", "-"},
      {{56, 59}, "LibCPP", "stdc++"},
      {{57, 58}, "LibCPP", "c++"},
      {{60}, "LibCPP", "gnustl_static"},
      {{26}, "CP_UTF8", "65001"},
      {{27}, "RTLVersion", "25.00"},
      {{68, 69, 70}, "RTLVersion", "32.00"},
      {{68, 70}, "NumSmallBlockTypes", "55"},
      {{69}, "NumSmallBlockTypes", "46"},
      {{70, 73}, "LibCPP", "stdc++"},
      {{71, 72}, "LibCPP", "c++"},
      {{73}, "vmtSelfPtr", "0"},
      {{73}, "feeDENORMALOPERAND", "-"},
      {{73}, "ferALLROUND", "$0C00"},
      {{27}, "vmtSelfPtr", "0"},
      {{32}, "vmtSelfPtr", "-"},
      {{32}, "ferUPWARD", "$00400000"},
      {{33}, "vmtArcOffset", "-"},
      {kDelphi12, "RTLVersion", "36.00"},
      {kDelphi12, "RTLVersion121", "True"},
      {kDelphi12, "varEmpty", "$0000"},
      {{107, 112}, "vmtSelfPtr", "0"},
      {{108, 111, 113, 114, 115, 116, 117}, "vmtSelfPtr", "-"},
      {{114}, "ferTONEAREST", "$0"},
      {{114}, "LibCPP", "c++_static"},
      {{115}, "LibCPP", "stdc++"},
      {{96, 97, 100, 101, 102, 103, 104, 105, 106}, "RTLVersion", "35.00"},
      {{96}, "RTLVersion111", "-"},
      {{96}, "fmClosed#2", "$D7B0"},
      {{96}, "S_FALSE", "$00000001"},
      {{97}, "CPP_ABI_ADJUST", "-"},
      {{97}, "vmtArcOffset", "0"},
      {{97}, "ferTOWARDZERO", "$6000"},
      {{97}, "femALLEXCEPT", "$1F80"},
      {{105}, "MAX_EXCEPTION_PORTS", "16"},
      {{105, 100, 103, 92, 113}, "vtString", "4"},
      {{106}, "ferTOWARDZERO", "$00C00000"},
      {{102}, "ferUPWARD", "$1"},
      {{104}, "ferTONEAREST", "$0000"},
      {{86, 87, 90, 91, 92, 93, 94, 95}, "RTLVersion", "34.00"},
      {{86}, "varTypeMask", "$0FFF"},
      {{86}, "NumSmallBlockTypes", "55"},
      {{87}, "NumSmallBlockTypes", "46"},
      {{87}, "ferALLROUND", "$6000"},
      {{90}, "feeALLEXCEPT", "$009F"},
      {{90}, "LibCPP", "c++"},
      {{91}, "vmtSelfPtr", "0"},
      {{92}, "ferTOWARDZERO", "$3"},
      {{92}, "LibCPP_ABI", "c++abi"},
      {{76, 77, 78, 79, 80, 81, 82, 83, 84, 85}, "RTLVersion", "33.00"},
      {{76}, "tfCRLF", "$1"},
      {{78, 81, 84, 85}, "LibCPP", "stdc++"},
      {{79, 80}, "LibCPP", "c++"},
      {{79}, "ferTONEAREST", "$00000000"},
      {{79}, "feeFLUSHTOZERO", "-"},
      {{82}, "LibCPP", "gnustl_static"},
      {{82}, "ferALLROUND", "$00C00000"},
      {{83}, "LibCPP_ABI", "c++abi"},
      {{83}, "ferALLROUND", "$3"},
  };
  for (const TCase& C : Cases)
    for (int t : C.Targets) EXPECT_EQ(ValueTextOf(RunOf(t), C.Constant), C.Value) << t << " " << C.Constant;
  // The Delphi 12 version constants are the only ones with a kind.
  for (int t : kDelphi12) {
    for (std::string_view Name : {"RTLVersion121", "RTLVersion122", "RTLVersion123"})
      EXPECT_EQ(KindOf(RunOf(t).InList(slConstants, Name)), ktBoolean) << t << " " << Name;
    EXPECT_EQ(KindOf(RunOf(t).InList(slConstants, "RTLVersion")), ktUnknown) << t;
  }
}

TEST(SystemUnitResolutionByTarget, NamesATargetDoesNotDeclare) {
  TRuns RunOf;
  struct TCase {
    std::vector<int> Targets;
    std::vector<std::string_view> Names;
    bool Present;
  };
  const TCase Cases[] = {
      {{14}, {"ExceptClsProc", "RaiseExceptionProc", "GetHeapStatus", "BeginThread", "ShareMemoryManager"}, false},
      {{14}, {"Variant", "Currency", "Comp"}, true},
      {{47, 54}, {"RaiseList", "SetRaiseList", "DLLSaveEBP", "ImgDelayDescr"}, true},
      {{48, 55}, {"RaiseList", "SetRaiseList", "DLLSaveEBP"}, false},
      {{48, 55}, {"CPP_ABI_1", "FSSegBase", "_Filler", "TVarArgList", "ExitDllJmpBuf"}, true},
      {{49, 56}, {"ImgDelayDescr", "CmdLine", "HPrevInst", "TCVModInfo"}, false},
      {{49, 56}, {"ExeBaseAddress", "TUnwinder", "ArgValues"}, true},
      {{30}, {"ExitDllJmpBuf", "__TExitDllJumpBuf"}, false},
      {{30}, {"_TExitDllException", "FExitCode", "FreeInstance"}, true},
      {{36}, {"_TExitDllException"}, false},
      {{59}, {"TlsStart", "CPP_ABI_1", "TVarArgList", "DefaultFPSCR", "feeFLUSHTOZERO", "SetFPSCR", "TUnwindReasonCode",
              "_URC_FAILURE", "PUnwind_Exception", "ExcFrame", "Key"},
       false},
      {{59}, {"TextStartAdj", "Test8086", "CPUi386", "Reset8087CW", "TRaisedException", "feeDENORMALOPERAND"}, true},
      {{60}, {"_Filler", "TSchedParam", "PTHREAD_ATTR_SIZE", "CPPExceptionPersonality1", "__sig"}, false},
      {{60}, {"UTF8CompareCollator", "TSize_T", "DelphiActivity", "LibICUSuffix", "reserved1"}, true},
      {{20, 26}, {"CmdShow", "CmdLine"}, false},
      {{19, 25}, {"CmdShow", "CmdLine"}, true},
      {{68, 69}, {"ImgDelayDescr"}, true},
      {{70}, {"ImgDelayDescr", "CPP_ABI_1", "RaiseList"}, false},
      {{70}, {"TMachEHData"}, true},
      {{68}, {"TMachEHData", "CPP_ABI_1"}, false},
      {{69}, {"CPP_ABI_1"}, true},
      {{68}, {"RaiseList"}, true},
      {{69}, {"RaiseList"}, false},
      {{75}, {"MAX_EXCEPTION_PORTS", "TMachEHData", "uint32", "DefaultFPSCR", "SetFPSCR", "PTHREAD_ATTR_SIZE",
              "feeFLUSHTOZERO", "CPPExceptionPersonality1"},
       false},
      {{71}, {"TMachEHData", "uint32", "DefaultFPSCR", "CPP_ABI_1", "objDisposedFlag"}, true},
      {{102}, {"MAX_EXCEPTION_PORTS", "TMachEHData", "uint32", "ExcThreadPort", "lldb_invoke_except_handler",
               "TSchedParam", "PTHREAD_ATTR_SIZE", "CPPExceptionPersonality1", "CFLocaleRef", "UTF8CompareLocaleName"},
       false},
      {{103}, {"CheckForCyclesProc", "AllocateExceptionFrame", "IsLeafFunction"}, false},
      {{104}, {"LibCPP_ABI", "EnableReallocMemoryGap", "DelphiActivity", "JavaMachine", "JavaContext"}, false},
      {{87}, {"RaiseList", "SetRaiseList", "DLLSaveEBP", "DLLSaveEDI"}, false},
      {{90}, {"TypeImportsTable", "FSSegBase", "Test8086", "TCPUIDRec", "GetCPUID", "feeDENORMALOPERAND", "__F1",
              "ExitDllJmpBuf"},
       false},
      {{90}, {"DefaultFPSCR", "SetFPSCR", "GetFPSCR", "feeFLUSHTOZERO", "femFLUSHTOZERO"}, true},
      {{92}, {"TSchedParam", "UTF8CompareLocaleName", "ReleaseICUThreadResources", "EnableReallocMemoryGap"}, false},
      // From 10.4 on every target has the ANSI and short string types and
      // their pointers.
      {{90, 92, 93, 95, 100, 102, 103, 105, 111, 113, 114, 116},
       {"PShortString", "PAnsiString", "PWideString", "PPAnsiChar", "VarToWStrProc", "UTF8String", "RawByteString"},
       true},
      {{93}, {"AllocateExceptionFrame", "IsLeafFunction"}, false},
      // From 10.4 on TObject counts no references on any target, and
      // TInterfacedObject counts its own.
      {{90, 92, 95, 100, 103, 105, 111, 114, 116}, {"__ObjAddRef", "__ObjRelease", "__SetDisposed", "objDisposedFlag",
                                                   "vmtObjAddRef", "vmtObjRelease", "CheckForCyclesProc"},
       false},
      {{90, 92, 95, 100, 103, 105, 111, 114, 116}, {"GetRefCount", "FRefCount", "__MarkDestroying"}, true},
      {{95}, {"Default8087CW", "DelayLoadHelper"}, false},
      {{78}, {"RaiseList", "HPrevInst", "CmdShow", "DLLShutdown", "GetResourceModuleName", "TCVModInfo", "DelayLoadInfo"},
       false},
      {{79}, {"TypeImportsTable", "FSSegBase", "_Filler", "__F1", "Test8086", "CPUi386", "TCPUIDRec", "CPUIDTable",
              "GetCPUID", "DefaultFPEnv", "feeDENORMALOPERAND", "femDENORMALOPERAND", "ExitDllJmpBuf"},
       false},
      {{82}, {"LibCPP_ABI", "__Stack"}, false},
      {{83}, {"LibCPP_ABI", "__Stack", "_Filler"}, true},
      {{86, 76}, {"TCustomAttributeClass", "TNoRefCountObject", "LoadResStringFunc", "UTF8IdentLength"}, false},
      {{76}, {"IsEmpty", "mkNoOperator", "InvokeRecordInitializer"}, false},
      {{86}, {"IsEmpty", "mkNoOperator", "InvokeRecordInitializer"}, true},
  };
  for (const TCase& C : Cases)
    for (int t : C.Targets)
      for (std::string_view Name : C.Names) EXPECT_EQ(Declared(RunOf(t), Name), C.Present) << t << " " << Name;
}

// How many members a type owns: methods, fields and constants.
TEST(SystemUnitResolutionByTarget, MembersOfTheTypes) {
  TRuns RunOf;
  struct TCase {
    std::vector<int> Targets;
    std::string_view Type;
    size_t Members;
  };
  const TCase Cases[] = {
      {{13}, "TObject", 25},
      {{17}, "TObject", 31},
      {{20}, "TObject", 33},
      {{47}, "TObject", 36},
      {{48}, "TObject", 39},
      {{33}, "TObject", 43},
      {{47, 54, 61}, "TInterfacedObject", 10},
      {{33, 32, 34}, "TInterfacedObject", 3},
      {{34}, "pthread_attr_t", 6},
      {{34}, "TUnwindException", 12},
      // TMonitor: its four nested types, then 9 fields and 29 methods on XE5
      // OSX, 8 and 28 on XE4 OSX.
      {{31}, "TMonitor", 42},
      {{26}, "TMonitor", 40},
      {{59}, "TUnwinder", 5},
      {{59}, "TRaisedException", 8},
      {{59}, "TExceptionRecord", 0},
      {{59}, "TInitContext", 10},
      {{30}, "_TExitDllException", 3},
      {{68, 70}, "TObject", 36},
      {{69}, "TObject", 39},
      {{68, 69, 70}, "TInterfacedObject", 10},
      {{68, 69, 70}, "IDispatch", 4},
      {{68}, "ImgDelayDescr", 8},
      {{71, 72, 73, 74, 75}, "TInterfacedObject", 3},
      {{75}, "TInterfaceEntry", 5},
      {{75}, "TInitContext", 8},
      {{73}, "TExceptionRecord", 0},
      // From 10.4 on every target has the one TObject, with the three
      // CPP_ABI methods where the compiler keeps them (not on Win32 nor
      // the iOS Simulator), and the one TInterfacedObject.
      {{107, 112}, "TObject", 36},
      {{108, 111, 113, 116, 117}, "TObject", 39},
      {{107, 108, 111, 112, 113, 116, 117}, "TInterfacedObject", 10},
      {{97, 100, 104}, "TObject", 39},
      {{96, 100, 105, 106}, "TInterfacedObject", 10},
      {{86, 91}, "TObject", 36},
      {{95, 92}, "TObject", 39},
      {{86, 91, 92, 95}, "TInterfacedObject", 10},
      {{86}, "TMarshal", 69},
      {{86}, "TVarRec", 18},
      {{86}, "TVarData", 32},
      {{86}, "TVariantManager", 44},
      {{86}, "TSingleRec", 22},
      {{86, 91}, "TExtendedRec", 0},
      {{91}, "TRaisedException", 8},
      {{91}, "TLibModule", 12},
      {{90}, "TInitContext", 7},
      {{93}, "TVarArgList", 5},
      {{76, 77}, "TInterfacedObject", 10},
      {{78}, "TLibModule", 12},
      {{78}, "TExceptionRecord", 0},
      {{79, 80}, "TVarArgList", 0},
      {{84}, "TVarArgList", 4},
  };
  for (const TCase& C : Cases) {
    for (int t : C.Targets) {
      const TPascalType* T = RunOf(t).TypeNamed(C.Type);
      ASSERT_NE(T, nullptr) << t << " " << C.Type;
      EXPECT_EQ(T->Members.Items.size() + T->ClassMembers.Items.size(), C.Members) << t << " " << C.Type;
    }
  }
}

// The ancestors of the root classes and interfaces, the names the intrinsic
// step declared first, the ordinals of enumeration members and the visibility
// that members carry.
TEST(SystemUnitResolutionByTarget, AncestorsOrdinalsAndVisibility) {
  TRuns RunOf;
  // Classes descend from the root class, interfaces from the root interface.
  for (int t : {13, 30, 47}) {
    const TPredefinedRun& R = RunOf(t);
    EXPECT_EQ(R.TypeNamed("TInterfacedObject")->Ancestor(), R.G.PredefinedTypeRegister.RootClass) << t;
    EXPECT_EQ(R.TypeNamed("IDispatch")->Ancestor(), R.G.PredefinedTypeRegister.RootInterface) << t;
  }
  EXPECT_EQ(RunOf(30).TypeNamed("_TExitDllException")->Ancestor(), RunOf(30).G.PredefinedTypeRegister.RootClass);
  // After the Delphi 10.2 units the names the intrinsic step declared first
  // belong to the System unit.
  for (int t : {68, 69, 70}) {
    EXPECT_EQ(ValueTextOf(RunOf(t), "fmClosed#2"), "$D7B0") << t;
    EXPECT_EQ(RunOf(t).Indexed("fmClosed"), RunOf(t).InList(slConstants, "fmClosed", 2)) << t;
    EXPECT_EQ(RunOf(t).Indexed("HINST")->GetName(), "HINST");
  }
  EXPECT_EQ(KindOf(RunOf(69).Indexed("HINST")), ktUInt64);
  EXPECT_EQ(RunOf(73).TypeNamed("HINST", 2), nullptr);
  EXPECT_EQ(KindOf(RunOf(75).TypeNamed("HINST", 2)), ktUInt64);
  EXPECT_EQ(KindOf(RunOf(75).TypeNamed("TSize_T")), ktUInt32);
  EXPECT_EQ(KindOf(RunOf(75).TypeNamed("TThreadID")), ktUInt64);
  EXPECT_EQ(KindOf(RunOf(68).Indexed("CmdLine")), ktPWideChar);
  EXPECT_TRUE(RunOf(68).Indexed("CmdLine")->IsVariable());
  // The enumeration members take their ordinals from their order.
  const TPredefinedRun& D2007 = RunOf(13);
  const TPascalType* ChunkStatus = D2007.TypeNamed("TChunkStatus");
  EXPECT_EQ(static_cast<const TPascalConstant*>(D2007.Member(ChunkStatus, "csUnallocated"))->EnumOrdinal, 0);
  EXPECT_EQ(static_cast<const TPascalConstant*>(D2007.Member(ChunkStatus, "csSysReserved"))->EnumOrdinal, 4);
  // TMonitor's methods that pass the visibility 0 carry none of the flags.
  const TPredefinedRun& Xe5Osx = RunOf(31);
  for (std::string_view Name : {"GetFieldAddress", "GetMonitor", "SetDefaultSpinCount"}) {
    const TAbsBaseElement* M = Xe5Osx.Member(Xe5Osx.TypeNamed("TMonitor"), Name);
    ASSERT_NE(M, nullptr) << Name;
    EXPECT_EQ(ElementVisibility(M), 0) << Name;
  }
}

}  // namespace
}  // namespace kivtest
