// The embedded System-unit tables of the Delphi 10.3, 10.4, 11 and 12
// targets, read through the table loader: per target the declarations of
// each builder operation, the owners its members name and the elements it
// keeps; and the targets of these versions that have no System unit.
#include <gtest/gtest.h>

#include <string>

#include "predefined/PredefinedRun.h"
#include "predefined/SystemTableChecks.h"

namespace {

using kivtest::TSystemCounts;

// Per target: constants, variables, types, root types, fields, methods,
// functions and procedures of its System unit.
// From 10.4 on the mobile and macOS targets take the desktop TObject and
// TInterfacedObject: no reference counting of TObject (its FRefCount,
// __ObjAddRef, __ObjRelease, __MarkDestroying, __SetDisposed and two flags,
// vmtObjAddRef, vmtObjRelease, CheckForCyclesProc where it was), and
// TInterfacedObject's own FRefCount, flag and five methods.
// Their mobile targets also declare PShortString, PAnsiString, PWideString,
// PPAnsiChar, VarToWStrProc and TVarRec.VString as the desktop ones do, and the
// 64-bit Android ones no second OpenString of no kind (the basic one is there).
const TSystemCounts kCounts[] = {
    // Delphi 10.3
    {76, 237, 83, 250, 2, 277, 217, 135, 91},  // Win32
    {77, 239, 83, 254, 2, 276, 220, 134, 90},  // Win64
    {78, 237, 80, 244, 2, 267, 219, 140, 91},  // OSX 32-bit
    {79, 250, 74, 243, 2, 255, 221, 133, 81},  // iOS Device 32-bit
    {80, 249, 74, 243, 2, 255, 221, 133, 81},  // iOS Device 64-bit
    {81, 240, 79, 241, 2, 266, 218, 140, 91},  // iOS Simulator
    {82, 246, 77, 240, 2, 260, 219, 135, 81},  // Android 32-bit
    {83, 247, 77, 240, 2, 266, 219, 133, 81},  // Android 64-bit
    {84, 248, 81, 245, 2, 268, 220, 134, 80},  // Linux64
    {85, 254, 80, 243, 2, 264, 221, 133, 80},  // OSX 64-bit
    // Delphi 10.4
    {86, 238, 83, 250, 2, 277, 218, 135, 91},  // Win32
    {87, 240, 83, 254, 2, 276, 221, 134, 90},  // Win64
    {90, 247, 75, 246, 2, 256, 223, 133, 81},  // iOS Device 64-bit
    {91, 238, 80, 244, 2, 267, 220, 140, 91},  // iOS Simulator
    {92, 245, 78, 243, 2, 261, 221, 135, 81},  // Android 32-bit
    {93, 245, 78, 243, 2, 267, 221, 133, 81},  // Android 64-bit
    {94, 249, 81, 245, 2, 268, 221, 134, 80},  // Linux64
    {95, 252, 81, 246, 2, 265, 223, 133, 80},  // OSX 64-bit
    // Delphi 11
    {96, 241, 85, 252, 2, 277, 218, 140, 91},   // Win32
    {97, 243, 85, 256, 2, 276, 221, 141, 90},   // Win64
    {100, 250, 76, 248, 2, 256, 223, 138, 81},  // iOS Device 64-bit
    {101, 241, 81, 246, 2, 267, 220, 145, 91},  // iOS Simulator 64-bit
    {102, 248, 80, 245, 2, 261, 221, 140, 82},  // Android 32-bit
    {103, 248, 80, 245, 2, 262, 221, 138, 82},  // Android 64-bit
    {104, 252, 82, 247, 2, 268, 221, 139, 81},  // Linux64
    {105, 255, 81, 248, 2, 265, 223, 138, 80},  // OSX 64-bit
    {106, 250, 76, 248, 2, 257, 223, 138, 81},  // OSX ARM 64-bit
    // Delphi 12
    {107, 241, 86, 256, 2, 278, 218, 142, 91},  // Win32
    {108, 243, 86, 258, 2, 276, 221, 143, 90},  // Win64
    {111, 250, 76, 250, 2, 256, 223, 140, 81},  // iOS Device 64-bit
    {112, 241, 82, 248, 2, 267, 220, 147, 91},  // iOS Simulator 64-bit
    {113, 248, 80, 247, 2, 261, 221, 142, 82},  // Android 32-bit
    {114, 248, 80, 247, 2, 262, 221, 140, 82},  // Android 64-bit
    {115, 252, 83, 249, 2, 268, 221, 141, 81},  // Linux64
    {116, 255, 82, 250, 2, 265, 223, 140, 80},  // OSX 64-bit
    {117, 250, 76, 250, 2, 257, 223, 140, 81},  // OSX ARM 64-bit
};

class SystemTable : public ::testing::TestWithParam<TSystemCounts> {};

TEST_P(SystemTable, DeclarationsPerKind) { kivtest::ExpectSystemCounts(GetParam()); }

TEST_P(SystemTable, OwnersAndKeptElements) { kivtest::ExpectOwnersAndKeptElements(GetParam().Target); }

// The step of a run builds every row: the counts that the run reports are the
// table's, and the kept elements are in their registers.
TEST_P(SystemTable, RunDeclaresTheRows) {
  const TSystemCounts& c = GetParam();
  kivtest::TPredefinedRun R(c.Target);
  ASSERT_TRUE(R.Build()) << R.Error;
  const kiv::TBuilderCounts& S = R.Stats().System;
  EXPECT_EQ(S.Constants, c.Constants);
  EXPECT_EQ(S.Variables, c.Variables);
  EXPECT_EQ(S.Types, c.Types);
  EXPECT_EQ(S.RootTypes, c.RootTypes);
  EXPECT_EQ(S.Fields, c.Fields);
  EXPECT_EQ(S.Methods, c.Methods);
  EXPECT_EQ(S.Functions, c.Functions);
  EXPECT_EQ(S.Procedures, c.Procedures);
  const kiv::TPredefinedTypeRegister& Reg = R.G.PredefinedTypeRegister;
  EXPECT_EQ(Reg.RootClass, R.TypeNamed("TObject"));
  EXPECT_EQ(Reg.RootInterface, R.TypeNamed("IInterface"));
  EXPECT_EQ(Reg.Method, R.TypeNamed("TMethod"));
  EXPECT_EQ(Reg.InterfacedObject, R.TypeNamed("TInterfacedObject"));
  for (kiv::TRoutineSlot Slot : {kiv::rsAllocMem, kiv::rsMove, kiv::rsGetMemory, kiv::rsFree})
    EXPECT_NE(kiv::RoutineSlot(R.G, Slot), nullptr) << static_cast<int>(Slot);
}

INSTANTIATE_TEST_SUITE_P(Delphi103To12, SystemTable, ::testing::ValuesIn(kCounts),
                         [](const ::testing::TestParamInfo<TSystemCounts>& Case) {
                           return "Target" + std::to_string(Case.param.Target);
                         });

// The 32-bit OSX and iOS Device targets of these versions have no System unit.
TEST(SystemTable, TargetsWithoutSystemUnit) {
  for (const int target : {88, 89, 98, 99, 109, 110}) {
    EXPECT_EQ(kiv::FindTableFor(kiv::TTableFamily::System, target), nullptr) << target;
  }
}

}  // namespace
