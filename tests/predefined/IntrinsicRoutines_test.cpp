// The questions about intrinsic routine calls, asked of the elements a run's
// predefinition made and of look-alikes declared in source.
#include "predefined/IntrinsicRoutines.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/ReferenceRecording.h"
#include "predefined/PredefinedRun.h"

namespace kivtest {
namespace {

// A routine declared in a source unit (module 0) under a predefined name.
TPascalProcedure* SourceRoutine(TPredefinedRun& R, std::string_view Name) {
  TPascalProcedure* P = R.G.Pools.TakePascalProcedure(Name, TLoc{0, 3}, efInterfaced_Scope, 0);
  R.G.List(slProcedures).Add(P);
  return P;
}

TEST(RoutineSlotNames, EverySlotHasItsTableName) {
  std::set<std::string_view> Names;
  for (int i = 0; i < rsSlotCount; ++i) {
    const TRoutineSlot S = static_cast<TRoutineSlot>(i);
    const std::string_view Name = RoutineSlotName(S);
    EXPECT_TRUE(Name.starts_with("Predef")) << i;
    EXPECT_TRUE(Names.insert(Name).second) << Name;
    TRoutineSlot Found = rsSlotCount;
    EXPECT_TRUE(FindRoutineSlot(Name, Found));
    EXPECT_EQ(Found, S);
  }
  EXPECT_EQ(RoutineSlotName(rsInitialize2), "PredefInitialize2");
  TRoutineSlot Unused;
  EXPECT_FALSE(FindRoutineSlot("PredefTMethod", Unused));
  EXPECT_FALSE(FindRoutineSlot("predefaddr", Unused));
}

TEST(RoutinePredicates, RecogniseThePredefinedElementsOnly) {
  TPredefinedRun R(119);
  ASSERT_TRUE(R.Build()) << R.Error;
  auto Slot = [&](TRoutineSlot S) { return RoutineSlot(R.G, S); };

  EXPECT_TRUE(IsIntrinsicInc(Slot(rsInc)));
  EXPECT_TRUE(IsIntrinsicDec(Slot(rsDec)));
  EXPECT_FALSE(IsIntrinsicInc(Slot(rsDec)));
  EXPECT_FALSE(IsIntrinsicInc(SourceRoutine(R, "Inc")));
  EXPECT_FALSE(IsIntrinsicInc(nullptr));

  for (TRoutineSlot S : {rsRead, rsReadln, rsWrite, rsWriteln}) EXPECT_TRUE(IsIntrinsicReadWrite(Slot(S)));
  EXPECT_FALSE(IsIntrinsicReadWrite(R.InList(slProcedures, "Read", 1)));  // the untyped first Read

  for (TRoutineSlot S : {rsAddr, rsAssigned, rsGetMem, rsGetMemory, rsHigh, rsLength, rsLow, rsSetLength1,
                         rsSetLength2, rsSizeOf})
    EXPECT_TRUE(IsSafeReadIntrinsic(Slot(S))) << RoutineSlotName(S);
  EXPECT_FALSE(IsSafeReadIntrinsic(Slot(rsInc)));
  EXPECT_FALSE(IsSafeReadIntrinsic(R.InList(slFunctions, "Copy")));

  for (TRoutineSlot S : {rsHi, rsHigh, rsLength, rsLo, rsLow, rsOrd, rsSizeOf})
    EXPECT_TRUE(IsIntegerResultIntrinsic(Slot(S))) << RoutineSlotName(S);
  EXPECT_FALSE(IsIntegerResultIntrinsic(Slot(rsAddr)));
  EXPECT_FALSE(IsIntegerResultIntrinsic(R.InList(slFunctions, "Abs")));
}

TEST(RoutinePredicates, ArgumentAccessOfIntrinsicCalls) {
  struct TCase {
    int Target;
    std::string_view Routine;  // the routine element: "Name" or "Name#n" (nth declaration)
    int Index;
    uint16_t Access;
  };
  const TCase Cases[] = {
      {108, "AtomicIncrement", 0, kIntrinsicArgReadWrite},
      {108, "AtomicIncrement#2", 0, kIntrinsicArgReadWrite},
      {108, "AtomicIncrement", 1, 0},
      {119, "Inc", 0, kIntrinsicArgReadWrite},
      {119, "ReallocMem", 0, kIntrinsicArgReadWrite},
      {119, "Val", 0, 0},
      {119, "Val", 1, kIntrinsicArgWrite},
      {119, "Val", 2, kIntrinsicArgWrite},
      {119, "BlockRead", 0, kIntrinsicArgRead},
      {119, "BlockRead", 1, 0},
      {119, "BlockRead", 3, kIntrinsicArgWrite},
      {119, "BlockWrite", 1, kIntrinsicArgRead},
      {119, "BlockWrite", 3, kIntrinsicArgWrite},
      {119, "FreeMem", 0, kIntrinsicArgRead},
      {119, "Dispose", 0, kIntrinsicArgRead},
      {119, "Assigned", 0, kIntrinsicArgRead},
      {119, "Eof#1", 0, kIntrinsicArgRead},
      {119, "Eof#2", 0, kIntrinsicArgRead},
      {119, "SetTextBuf#2", 0, kIntrinsicArgRead},
      {119, "SetTextBuf#2", 1, kIntrinsicArgWrite},
      {119, "GetDir", 1, kIntrinsicArgWrite},
      {119, "New", 0, kIntrinsicArgWrite},
      {119, "AtomicCmpExchange#6", 0, kIntrinsicArgReadWrite},
      {119, "Assign#3", 0, kIntrinsicArgWrite},
      {119, "SetLength#2", 0, kIntrinsicArgWrite},
      {119, "FillChar", 0, kIntrinsicArgWrite},
      {119, "FillChar", 1, 0},
      {119, "SizeOf", 0, 0},
      {119, "Inc", -1, 0},
      {119, "Inc", 4, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Target) + " " + std::string(C.Routine) + " " + std::to_string(C.Index));
    TPredefinedRun R(C.Target);
    ASSERT_TRUE(R.Build()) << R.Error;
    const size_t Hash = C.Routine.find('#');
    const std::string_view Name = C.Routine.substr(0, Hash);
    const int Nth = Hash == std::string_view::npos ? 1 : C.Routine[Hash + 1] - '0';
    const TAbsElement* Routine = R.InList(slProcedures, Name, Nth);
    if (Routine == nullptr) Routine = R.InList(slFunctions, Name, Nth);
    ASSERT_NE(Routine, nullptr);
    uint16_t Access = 0xFFFF;
    EXPECT_EQ(GetIntrinsicArgumentAccess(Routine, C.Index, Access), C.Access != 0);
    EXPECT_EQ(Access, C.Access);
  }
  // Delphi 11 declares no AtomicIncrement: a routine of that name declared
  // in source is not recognised.
  TPredefinedRun R(97);
  ASSERT_TRUE(R.Build()) << R.Error;
  EXPECT_EQ(R.InList(slFunctions, "AtomicIncrement"), nullptr);
  uint16_t Access = 0xFFFF;
  EXPECT_FALSE(GetIntrinsicArgumentAccess(SourceRoutine(R, "AtomicIncrement"), 0, Access));
  EXPECT_EQ(Access, 0);
  EXPECT_FALSE(GetIntrinsicArgumentAccess(nullptr, 0, Access));
}

// The memory routines' slots, as the reference recording reads them.
TEST(RoutinePredicates, CreatedAndFreedArgumentsOfTheMemoryRoutines) {
  TPredefinedRun R(119);
  ASSERT_TRUE(R.Build()) << R.Error;
  auto FlagsFor = [](const TAbsElement* Routine, int Param) {
    TRefFlags F;
    MarkCreatedOrFreedArgument(AsSubprog(Routine)->Params[static_cast<size_t>(Param)], F);
    return F;
  };
  const TAbsElement* FreeMem = RoutineSlot(R.G, rsFreeMem);
  const TAbsElement* GetMem = RoutineSlot(R.G, rsGetMem);
  EXPECT_TRUE(FlagsFor(FreeMem, 0).Has(TRefFlag::Freed));
  EXPECT_FALSE(FlagsFor(FreeMem, 1).Has(TRefFlag::Freed));
  EXPECT_TRUE(FlagsFor(GetMem, 0).Has(TRefFlag::Created));
  EXPECT_FALSE(FlagsFor(GetMem, 1).Has(TRefFlag::Created));
  EXPECT_TRUE(FlagsFor(RoutineSlot(R.G, rsNew), 0).Has(TRefFlag::Created));
  EXPECT_TRUE(FlagsFor(RoutineSlot(R.G, rsDispose), 0).Has(TRefFlag::Freed));
  const TRefFlags None = FlagsFor(RoutineSlot(R.G, rsReallocMem), 0);
  EXPECT_FALSE(None.Has(TRefFlag::Freed) || None.Has(TRefFlag::Created));
}

}  // namespace
}  // namespace kivtest
