// The System units of the Delphi 2007 to 10.2 targets (13 to 75) after a
// whole predefinition step: the declarations per builder operation, the
// elements kept in the routine slots and in the type register, and that
// every member names an owner declared above it.
#include <gtest/gtest.h>

#include <string>

#include "PredefinedRun.h"

namespace kivtest {
namespace {

// Which of TMethod and TInterfacedObject the target keeps in the type register.
enum TKept : uint8_t { kNone = 0, kIntfObj = 1, kMethod = 2 };

struct TSystemCounts {
  int Target;
  int Constants, Variables, Types, RootTypes, Fields, Methods, Functions, Procedures;
  uint8_t Kept;
};

const TSystemCounts kCounts[] = {
    {13, 136, 62, 142, 2, 192, 42, 69, 50, kIntfObj | kMethod},   // 2007 Win32
    {14, 136, 56, 143, 2, 191, 42, 62, 46, kIntfObj | kMethod},   // 2007 .NET
    {15, 147, 69, 171, 2, 210, 82, 96, 60, kIntfObj | kMethod},   // 2009 Win32
    {16, 160, 73, 192, 2, 238, 82, 105, 65, kIntfObj | kMethod},  // 2010 Win32
    {17, 164, 72, 205, 2, 250, 91, 110, 67, kNone},              // XE Win32
    {18, 177, 77, 222, 2, 265, 111, 125, 72, kNone},              // XE2 Win32
    {19, 179, 78, 226, 2, 264, 113, 124, 71, kNone},              // XE2 Win64
    {20, 178, 73, 213, 2, 250, 111, 129, 73, kNone},             // XE2 OSX
    {21, 188, 78, 235, 2, 266, 203, 125, 72, kNone},              // XE3 Win32
    {22, 190, 79, 240, 2, 265, 205, 124, 71, kNone},              // XE3 Win64
    {23, 189, 74, 226, 2, 251, 203, 129, 73, kNone},              // XE3 OSX
    {24, 199, 78, 233, 2, 266, 206, 131, 76, kNone},             // XE4 Win32
    {25, 201, 79, 238, 2, 265, 208, 130, 75, kNone},             // XE4 Win64
    {26, 200, 74, 224, 2, 251, 206, 135, 77, kNone},             // XE4 OSX
    {27, 211, 68, 218, 2, 248, 207, 129, 67, kNone},             // XE4 iOS Device
    {28, 204, 74, 217, 2, 251, 207, 135, 77, kNone},              // XE4 iOS Simulator
    {29, 199, 78, 233, 2, 267, 207, 131, 77, kNone},  // XE5 Win32
    {30, 201, 79, 238, 2, 266, 212, 130, 76, kNone},  // XE5 Win64
    {31, 200, 74, 224, 2, 252, 207, 135, 77, kNone},  // XE5 OSX
    {32, 212, 69, 219, 2, 249, 211, 129, 67, kNone},  // XE5 iOS Device
    {33, 204, 74, 217, 2, 252, 208, 135, 77, kNone},  // XE5 iOS Simulator
    {34, 210, 73, 219, 2, 259, 211, 130, 68, kNone},  // XE5 Android
    {35, 199, 78, 233, 2, 267, 207, 131, 77, kNone},  // XE6 Win32
    {36, 201, 79, 237, 2, 266, 210, 130, 76, kNone},  // XE6 Win64
    {37, 200, 74, 224, 2, 252, 207, 135, 77, kNone},  // XE6 OSX
    {38, 213, 70, 220, 2, 241, 211, 129, 67, kNone},  // XE6 iOS Device
    {39, 204, 74, 217, 2, 248, 208, 135, 77, kNone},  // XE6 iOS Simulator
    {40, 211, 75, 220, 2, 251, 211, 130, 68, kNone},  // XE6 Android
    {41, 222, 78, 235, 2, 269, 212, 131, 81, kIntfObj | kMethod},  // XE7 Win32
    {42, 224, 79, 239, 2, 268, 215, 130, 80, kIntfObj | kMethod},  // XE7 Win64
    {43, 224, 74, 226, 2, 254, 212, 135, 81, kIntfObj | kMethod},  // XE7 OSX
    {44, 236, 69, 222, 2, 243, 214, 129, 71, kIntfObj | kMethod},  // XE7 iOS Device
    {45, 227, 74, 219, 2, 250, 211, 135, 81, kIntfObj | kMethod},  // XE7 iOS Simulator
    {46, 234, 73, 222, 2, 253, 214, 130, 71, kIntfObj | kMethod},  // XE7 Android
    {54, 232, 79, 243, 2, 273, 218, 131, 81, kIntfObj | kMethod},  // 10 Win32
    {55, 234, 79, 247, 2, 272, 221, 130, 80, kIntfObj | kMethod},  // 10 Win64
    {56, 234, 73, 234, 2, 258, 218, 135, 81, kIntfObj | kMethod},  // 10 OSX
    {57, 247, 68, 230, 2, 247, 220, 129, 71, kIntfObj | kMethod},  // 10 iOS Device 32-bit
    {58, 247, 68, 230, 2, 247, 220, 129, 71, kIntfObj | kMethod},  // 10 iOS Device 64-bit
    {59, 237, 73, 227, 2, 254, 217, 135, 81, kIntfObj | kMethod},  // 10 iOS Simulator
    {60, 244, 74, 230, 2, 257, 220, 130, 71, kIntfObj | kMethod},  // 10 Android
    {61, 235, 79, 245, 2, 273, 217, 131, 85, kIntfObj | kMethod},  // 10.1 Win32
    {62, 237, 79, 249, 2, 272, 220, 130, 84, kIntfObj | kMethod},  // 10.1 Win64
    {63, 235, 76, 238, 2, 263, 219, 136, 86, kIntfObj | kMethod},  // 10.1 OSX
    {64, 248, 70, 238, 2, 255, 221, 130, 76, kIntfObj | kMethod},  // 10.1 iOS Device 32-bit
    {65, 248, 70, 238, 2, 255, 221, 130, 76, kIntfObj | kMethod},  // 10.1 iOS Device 64-bit
    {66, 238, 75, 235, 2, 262, 218, 136, 86, kIntfObj | kMethod},  // 10.1 iOS Simulator
    {67, 244, 73, 236, 2, 260, 219, 130, 75, kIntfObj | kMethod},  // 10.1 Android
    {68, 236, 80, 245, 2, 277, 217, 134, 87, kIntfObj | kMethod},  // 10.2 Win32
    {69, 238, 80, 249, 2, 276, 220, 133, 86, kIntfObj | kMethod},  // 10.2 Win64
    {70, 236, 77, 238, 2, 267, 219, 139, 88, kIntfObj | kMethod},  // 10.2 OSX
    {71, 249, 71, 237, 2, 255, 221, 132, 78, kIntfObj | kMethod},  // 10.2 iOS Device 32-bit
    {72, 249, 71, 237, 2, 255, 221, 132, 78, kIntfObj | kMethod},  // 10.2 iOS Device 64-bit
    {73, 239, 76, 235, 2, 266, 218, 139, 88, kIntfObj | kMethod},  // 10.2 iOS Simulator
    {74, 245, 74, 235, 2, 260, 219, 132, 78, kIntfObj | kMethod},  // 10.2 Android
    {75, 250, 77, 237, 2, 267, 219, 133, 77, kIntfObj | kMethod},  // 10.2 Linux64
    {47, 232, 78, 242, 2, 272, 217, 131, 81, kNone},  // XE8 Win32
    {48, 234, 79, 246, 2, 271, 220, 130, 80, kNone},  // XE8 Win64
    {49, 234, 73, 233, 2, 257, 217, 135, 81, kNone},  // XE8 OSX
    {50, 247, 68, 229, 2, 246, 219, 129, 71, kNone},  // XE8 iOS Device 32-bit
    {51, 247, 68, 229, 2, 246, 219, 129, 71, kNone},  // XE8 iOS Device 64-bit
    {52, 237, 73, 226, 2, 253, 216, 135, 81, kNone},  // XE8 iOS Simulator
    {53, 244, 72, 229, 2, 256, 219, 130, 71, kNone},  // XE8 Android
};

class System2007To102 : public ::testing::TestWithParam<TSystemCounts> {};

TEST_P(System2007To102, DeclarationsAndKeptElements) {
  const TSystemCounts& C = GetParam();
  TPredefinedRun Run(C.Target);
  ASSERT_TRUE(Run.Build()) << Run.Error;
  ASSERT_TRUE(Run.Stats().HasSystemUnit);
  const TBuilderCounts& N = Run.Stats().System;
  EXPECT_EQ(N.Constants, C.Constants);
  EXPECT_EQ(N.IntrinsicConstants, 0);
  EXPECT_EQ(N.Variables, C.Variables);
  EXPECT_EQ(N.Types, C.Types);
  EXPECT_EQ(N.RootTypes, C.RootTypes);
  EXPECT_EQ(N.Fields, C.Fields);
  EXPECT_EQ(N.Methods, C.Methods);
  EXPECT_EQ(N.Functions, C.Functions);
  EXPECT_EQ(N.Procedures, C.Procedures);

  const TAnalysisGlobals& G = Run.G;
  const TPascalType* TObjectType = Run.TypeNamed("TObject");
  ASSERT_NE(TObjectType, nullptr);
  EXPECT_EQ(G.RoutineSlots[rsFree], Run.Member(TObjectType, "Free"));
  EXPECT_EQ(G.RoutineSlots[rsAllocMem], Run.InList(slFunctions, "AllocMem"));
  EXPECT_EQ(G.RoutineSlots[rsGetMemory], Run.InList(slFunctions, "GetMemory"));
  EXPECT_EQ(G.RoutineSlots[rsMove], Run.InList(slProcedures, "Move"));
  EXPECT_EQ(G.PredefinedTypeRegister.InterfacedObject,
            (C.Kept & kIntfObj) != 0 ? Run.TypeNamed("TInterfacedObject") : nullptr);
  EXPECT_EQ(G.PredefinedTypeRegister.Method, (C.Kept & kMethod) != 0 ? Run.TypeNamed("TMethod") : nullptr);
  // "Self" takes the table's root class.
  EXPECT_EQ(TypeOf(G.PredefinedTypeRegister.Self), TObjectType);
}

INSTANTIATE_TEST_SUITE_P(Targets, System2007To102, ::testing::ValuesIn(kCounts),
                         [](const ::testing::TestParamInfo<TSystemCounts>& Case) {
                           return "Target" + std::to_string(Case.param.Target);
                         });

}  // namespace
}  // namespace kivtest
