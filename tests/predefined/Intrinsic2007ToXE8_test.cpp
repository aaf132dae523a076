// The intrinsic routine rows of the Delphi 2007 to XE8 targets (13 to 53), as
// a run declares them: per-target counts and slots, the three forms of the
// list, and the rows that tell the forms apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PredefinedRun.h"

namespace kivtest {
namespace {

struct TIntrinsicCounts {
  std::vector<int> Targets;
  int Functions, Procedures, IntrinsicConstants, ValueConstants, Variables, Declarations, Slots;
};

const TIntrinsicCounts kForms[] = {
    // Win32 and Win64: the full list.
    {{13, 15, 16, 17, 18, 19, 21, 22, 24, 25, 29, 30, 35, 36, 41, 42, 47, 48}, 41, 55, 4, 2, 0, 102, 65},
    // OSX, iOS and Android: the full list without CmdLine.
    {{20, 23, 26, 27, 28, 31, 32, 33, 34, 37, 38, 39, 40, 43, 44, 45, 46, 49, 50, 51, 52, 53},
     40, 55, 4, 2, 0, 101, 65},
    // .NET.
    {{14}, 57, 50, 4, 2, 3, 116, 54},
};

TEST(Intrinsic2007ToXE8, CountsPerTarget) {
  int Covered = 0;
  for (const TIntrinsicCounts& C : kForms) {
    for (const int Target : C.Targets) {
      SCOPED_TRACE("target " + std::to_string(Target));
      ++Covered;
      TPredefinedRun Run(Target);
      Run.Build();
      const TBuilderCounts& N = Run.Stats().Intrinsic;
      ASSERT_TRUE(Run.Stats().HasIntrinsicRoutines);
      EXPECT_EQ(N.Functions, C.Functions);
      EXPECT_EQ(N.Procedures, C.Procedures);
      EXPECT_EQ(N.IntrinsicConstants, C.IntrinsicConstants);
      EXPECT_EQ(N.Constants - N.IntrinsicConstants, C.ValueConstants);
      EXPECT_EQ(N.Variables, C.Variables);
      EXPECT_EQ(N.Declarations(), C.Declarations);
      EXPECT_EQ(N.Slots, C.Slots);
    }
  }
  EXPECT_EQ(Covered, 41);
}

// Run of one target with its intrinsic routines declared (the System unit may
// be missing; only the routine step matters here).
struct TIntrinsicRun : TPredefinedRun {
  explicit TIntrinsicRun(int Target) : TPredefinedRun(Target) {
    Step->Builder().TakeSymbolLists();
    Step->DeclareBasicTypes();
    Step->DeclareIntrinsicRoutines();
  }
  TAbsElement* Slot(TRoutineSlot S) const { return G.RoutineSlots[S]; }
};

TEST(Intrinsic2007ToXE8, FormsDifferOnlyInCmdLineAndTheDotNetRows) {
  const TIntrinsicRun Win64(19), Osx(20), DotNet(14);
  const auto Names = [](const TIntrinsicRun& R, TSymbolList L) {
    std::vector<std::string> Out;
    for (const TAbsElement* E : R.G.List(L).Items) Out.push_back(E->GetName());
    return Out;
  };
  std::vector<std::string> Functions = Names(Win64, slFunctions);
  std::vector<std::string> OsxFunctions = Names(Osx, slFunctions);
  ASSERT_EQ(Functions.size(), 41u);
  EXPECT_EQ(Functions[4], "CmdLine");
  Functions.erase(Functions.begin() + 4);
  EXPECT_EQ(OsxFunctions, Functions);
  EXPECT_EQ(Names(Osx, slProcedures), Names(Win64, slProcedures));
  EXPECT_EQ(Osx.Indexed("CmdLine"), nullptr);

  // The .NET list drops the memory, block and variant routines, empties
  // their slots, and adds its own rows and three variables.
  for (const TRoutineSlot S : {rsBlockRead, rsBlockWrite, rsDispose, rsFillChar, rsFinalize1,
                               rsFinalize2, rsFreeMem, rsGetMem, rsReallocMem, rsVarCast,
                               rsVarCopy}) {
    EXPECT_EQ(DotNet.Slot(S), nullptr) << S;
    EXPECT_NE(Win64.Slot(S), nullptr) << S;
  }
  EXPECT_NE(DotNet.Indexed("CmdLine"), nullptr);
  const TAbsElement* Random = DotNet.Indexed("Random");
  ASSERT_NE(AsFunction(Random), nullptr);
  EXPECT_EQ(AsFunction(Random)->ParamCount(), 0);
  EXPECT_EQ(TypeOf(Random), DotNet.InList(slTypes, "Extended"));
  EXPECT_EQ(KindOf(DotNet.Indexed("Upcase")), ktAnsiChar);
  EXPECT_EQ(KindOf(DotNet.Indexed("RandSeed")), ktInt32);
  EXPECT_EQ(KindOf(DotNet.Indexed("Input")), KindOf(DotNet.InList(slTypes, "Text")));
  EXPECT_EQ(Win64.Indexed("Random"), nullptr);

  // Both Initialize overloads keep their slots on every form.
  for (const TIntrinsicRun* R : {&Win64, &Osx, &DotNet}) {
    EXPECT_EQ(R->Slot(rsInitialize1), R->InList(slProcedures, "Initialize", 1));
    EXPECT_EQ(R->Slot(rsInitialize2), R->InList(slProcedures, "Initialize", 2));
  }
  // Read: the second overload is kept, the first is not.
  EXPECT_EQ(Win64.Slot(rsRead), Win64.InList(slProcedures, "Read", 2));
  EXPECT_EQ(Win64.Slot(rsRead), Win64.Indexed("Read"));
}

// The same row resolves against each target's own basic types.
TEST(Intrinsic2007ToXE8, TypeTextsFollowTheTarget) {
  const TIntrinsicRun D2007(13), D2009(15), Ios32(50), Ios64(51);
  EXPECT_EQ(KindOf(D2007.Indexed("Chr")), ktAnsiChar);
  EXPECT_EQ(KindOf(D2009.Indexed("Chr")), ktWideChar);
  EXPECT_EQ(KindOf(D2007.Indexed("Concat")), ktAnsiString);
  EXPECT_EQ(KindOf(D2009.Indexed("Concat")), ktUnicodeString);
  EXPECT_EQ(KindOf(D2007.Indexed("CmdLine")), ktPAnsiChar);
  EXPECT_EQ(KindOf(D2009.Indexed("CmdLine")), ktPWideChar);
  EXPECT_EQ(KindOf(Ios64.Indexed("Ord")), ktInt64);
  EXPECT_EQ(KindOf(Ios32.Indexed("Ord")), ktInt32);
}

}  // namespace
}  // namespace kivtest
