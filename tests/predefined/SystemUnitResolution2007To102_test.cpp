// The System units of the Delphi 2007 to 10.2 targets after a whole
// predefinition step: what their type names resolve to (forward names, names
// declared twice, letter case, internal aliases inside and outside fields,
// basic types a target lacks), the value texts their constants keep, the
// names a target does not declare and the members its types own.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "predefined/PredefinedRun.h"

namespace kivtest {
namespace {

TEST(SystemUnitResolution2007To102, TypeNamesBindAsTheTablesOrderMakesThem) {
  TRuns RunOf;
  const std::vector<int> kEveryFamily = {13, 14, 15, 16, 17, 18, 20, 21, 24, 26, 28, 29, 31, 35, 41, 47, 54, 61, 64};
  const TResolutionCase Cases[] = {
      // Names used in TObject's methods before their types are declared take
      // TObject, the type declared last.
      {kEveryFamily, "TObject.ClassType/result", "TObject", ktClass},
      {kEveryFamily, "TObject.InheritsFrom/AClass", "TObject", ktClass},
      {{47, 35, 54}, "TObject.GetInterface/IID", "TObject", ktClass},
      {{31}, "TObject.FieldAddress#1/Name", "TObject", ktClass},  // "_ShortStr": no alias outside fields
      {{47, 54}, "TObject.ToString/result", "-", ktUnicodeString},
      {{13}, "TObject.ClassName/result", "ShortString", ktShortString},
      // The same alias name: the last type declared in a parameter, the real
      // type in a field.
      {{47}, "UnloadDelayLoadedDLL2/szDll", "TDelayedLoadHook", ktProceduralType},
      {{47, 41, 43}, "TVarRec.VPChar", "PAnsiChar", ktPAnsiChar},
      {{41, 43}, "TFileRec.BufPtr", "PAnsiChar", ktPAnsiChar},
      {{44, 45, 46}, "TFileRec.BufPtr", "TFileRec", ktRecord},
      {{35, 36, 37, 38, 39, 40}, "UpCase#1/Ch", "TFileIOFunc", ktProceduralType},
      // Names declared twice: the first declaration is found.
      {{47, 54}, "TLibModule.Instance", "HINST", ktUnknown},
      {{47}, "FindHInstance/result", "HINST", ktUnknown},
      {{35}, "TLibModule.Instance", "HINST", ktUnknown},
      {{37}, "TLibModule.Instance", "HINST", ktUInt32},
      {{38, 40}, "VclInit/hInst", "PackageInfo", ktUnknown},
      {{36, 55}, "VclInit/hInst", "HINST", ktUnknown},
      {{55}, "TInitContext.OuterContext", "PInitContext", ktUnknown},
      {{54}, "TInitContext.OuterContext", "PInitContext", ktPointer},
      {{55}, "TInitContext.InitTable", "PackageInfo", ktUnknown},
      {{55}, "TInitContext.ExitDllJmpBuf", "TInitContext", ktRecord},
      {{36}, "TInitContext.ExitDllJmpBuf", "TInitContext", ktRecord},
      // The generic interfaces and their plain namesakes.
      {{35}, "IEnumerator#2.GetCurrent/result", "IEnumerator#2", ktInterface},
      {{35}, "IEnumerable#2.GetEnumerator/result", "IEnumerable#2", ktInterface},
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
      {{68, 69, 70}, "TObject.ClassType/result", "TObject", ktClass},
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
  };
  for (const TResolutionCase& C : Cases) ExpectResolution(RunOf, C);
}

TEST(SystemUnitResolution2007To102, ConstantsKeepTheirValueTexts) {
  TRuns RunOf;
  struct TCase {
    std::vector<int> Targets;
    std::string_view Constant;  // "Name" or "Name#n" in the constants list
    std::string_view Value;     // "-": no value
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
  };
  for (const TCase& C : Cases)
    for (int t : C.Targets) EXPECT_EQ(ValueTextOf(RunOf(t), C.Constant), C.Value) << t << " " << C.Constant;
}

TEST(SystemUnitResolution2007To102, NamesATargetDoesNotDeclare) {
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
  };
  for (const TCase& C : Cases)
    for (int t : C.Targets)
      for (std::string_view Name : C.Names) EXPECT_EQ(Declared(RunOf(t), Name), C.Present) << t << " " << Name;
}

// How many members a type owns (methods, fields and constants), its ancestor
// and the visibility its members carry.
TEST(SystemUnitResolution2007To102, MembersOfTheTypes) {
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
  };
  for (const TCase& C : Cases) {
    for (int t : C.Targets) {
      const TPascalType* T = RunOf(t).TypeNamed(C.Type);
      ASSERT_NE(T, nullptr) << t << " " << C.Type;
      EXPECT_EQ(T->Members.Items.size() + T->ClassMembers.Items.size(), C.Members) << t << " " << C.Type;
    }
  }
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
