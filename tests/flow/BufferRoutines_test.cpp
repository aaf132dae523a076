/*
 * Checks which argument positions of a library routine are written as buffers, and which carry the
 * separate WinApiInfo mark. Most lookups take two steps: the rows' names are interned into the
 * model's name table, and a routine is then matched by its name, the unit that declares it and the
 * argument position. Interning has to come first, since an empty set of names answers false. Other
 * cases compare the Windows table itself with known counts and rows, where bit N of a mask stands
 * for argument N, counted from 0. The last cases test when a list of fields covers a whole branch
 * of a variant record.
 */
#include "flow/BufferRoutines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <initializer_list>
#include <string>
#include <vector>

#include "flow/BufferRoutinesWindows.h"
#include "foundation/StringTable.h"
#include "model/RoutineSlots.h"
#include "support/ModelDoubles.h"

namespace kiv {
namespace {

using kivtest::TTestModel;

// Modules of the run: 0 Unit1, 1 System, 2 Unit2, then the library units.
enum : TModIndex { mUnit1 = 0, mSystem = 1, mWinapiWindows = 3, mWindowsUpper, mWindows, mSHFolder, mShlObj,
                   // The values are indexes into the module names that TBufferRun sets, so both
                   // lists must keep the same order: counting on from mWinapiWindows = 3,
                   // mSHFolder is 6 and mOther is 12, the Winapi.WindowsX entry.
                   mShLwApi, mSysUtils, mTlHelp32, mFileCtrl, mOther };

// A model with named modules and the interned routine names. R is declared before Names because
// the constructor fills Names from R's name table.
struct TBufferRun {
  TTestModel R;
  TBufferRoutineNames Names;
  TBufferRun() {
    R.Modules->Names = {"Unit1",          "System",        "Unit2",          "Winapi.Windows",
                        "WINAPI.WINDOWS", "windows",       "SHFolder",       "Winapi.ShlObj",
                        "Winapi.ShLwApi", "System.SysUtils", "Winapi.TlHelp32", "Vcl.FileCtrl",
                        "Winapi.WindowsX"};
    // Lookups go by name id, so the names are interned into the same table that belongs to the
    // model the routines are made in.
    Names = InternBufferRoutineNames(*R.G.Names);
  }
  // The module index in the location is what places the routine in a unit; the same name can so be
  // tried in several units.
  TAbsElement* Routine(std::string_view Name, TModIndex Module) { return R.Function(Name, TLoc{Module, 5}); }
};

// Written is the expected result and WinApiInfo the expected out flag. They vary independently:
// VerQueryValue at 3 has both, GetComputerName at 1 only the mark, ReadFile at 1 only the result.
struct TCase {
  TModIndex Module;
  const char* Routine;
  int ArgIndex;
  bool Written;
  bool WinApiInfo;
};

// Each unit's rule, names in any letter case, positions next to the listed
// ones, unknown units and routines, positions outside every table.
constexpr TCase kCases[] = {
    // Windows, under every spelling of the unit.
    {mWinapiWindows, "GetComputerName", 0, true, false},
    {mWinapiWindows, "GetComputerNameW", 1, false, true},
    {mWindowsUpper, "GETCOMPUTERNAMEA", 1, false, true},
    {mWindows, "getcomputername", 2, false, false},
    {mWinapiWindows, "VerQueryValue", 3, true, true},
    {mWinapiWindows, "VerQueryValueW", 2, true, false},
    {mWinapiWindows, "verqueryvaluea", 1, false, false},
    {mWinapiWindows, "DrawTextW", 1, false, true},
    {mWinapiWindows, "DrawText", 3, false, true},
    {mWinapiWindows, "DrawText", 0, false, false},
    {mWinapiWindows, "ReadFile", 1, true, false},
    {mWinapiWindows, "ReadFile", 3, true, false},
    {mWinapiWindows, "ReadFile", 2, false, false},
    {mWinapiWindows, "_lread", 1, true, false},
    {mWinapiWindows, "GetWindowTextW", 1, true, false},
    {mWinapiWindows, "ZeroMemory", 0, true, false},
    {mWinapiWindows, "GetVolumeInformationW", 6, true, false},
    {mWinapiWindows, "GetVolumeInformationW", 2, false, false},
    {mWinapiWindows, "AccessCheckByTypeAndAuditAlarmW", 15, true, false},
    {mWinapiWindows, "AccessCheckByTypeAndAuditAlarmW", 16, false, false},
    {mWinapiWindows, "ObjectOpenAuditAlarm", 11, true, false},
    {mWinapiWindows, "ObjectOpenAuditAlarm", 12, false, false},
    {mWinapiWindows, "ReadFile", -1, false, false},
    {mWinapiWindows, "ReadFile", 1000, false, false},
    {mWinapiWindows, "CreateFile", 0, false, false},
    {mWinapiWindows, "ShGetFolderPath", 4, false, false},  // known name, other unit's
    // The other units: their one position only.
    {mSHFolder, "SHGetFolderPath", 4, true, false},
    {mSHFolder, "shgetfolderpathw", 3, false, false},
    {mSHFolder, "SHGetFolderPathA", 5, false, false},
    {mShlObj, "SHGetSpecialFolderPathW", 1, true, false},
    {mShlObj, "SHGetSpecialFolderPath", 0, false, false},
    {mShLwApi, "PathCanonicalizeW", 0, true, false},
    {mSysUtils, "StrLCopy", 0, true, false},
    {mSysUtils, "FloatToTextFmt", 0, true, false},
    {mSysUtils, "StrPCopy", 1, false, false},
    {mTlHelp32, "Process32Next", 1, true, false},
    {mTlHelp32, "Module32NextW", 1, true, false},
    {mTlHelp32, "Process32Next", 0, false, false},
    {mTlHelp32, "Process32First", 1, false, false},
    {mFileCtrl, "SelectDirectory", 2, true, false},
    {mFileCtrl, "SelectDirectory", 1, false, false},
    // A name of one unit's table declared in another listed unit.
    {mSysUtils, "SHGetFolderPath", 4, false, false},
    {mShlObj, "ReadFile", 1, false, false},
    // A user's own routine named like a table entry.
    {mUnit1, "GetWindowText", 1, false, false},
    {mUnit1, "StrCopy", 0, false, false},
    {mOther, "ReadFile", 1, false, false},
    {mSystem, "ReadFile", 1, false, false},
};

TEST(BufferFuncs, AnswersPerUnitRoutineAndPosition) {
  TBufferRun B;
  for (const TCase& C : kCases) {
    SCOPED_TRACE(std::string(C.Routine) + " of " + B.R.Modules->Names[static_cast<size_t>(C.Module)] + " at " +
                 std::to_string(C.ArgIndex));
    // Starts as true, so a row that expects false also shows that the call clears the flag.
    bool Info = true;
    EXPECT_EQ(WritesBufferArgument(B.Names, B.Routine(C.Routine, C.Module), C.ArgIndex, Info), C.Written);
    EXPECT_EQ(Info, C.WinApiInfo);
  }
}

// The same GetWindowText of Unit1 that WritesBufferArgument turns down in kCases is accepted here,
// because this function looks at name and position only.
TEST(BufferFuncs, WindowsTableAloneIgnoresTheUnit) {
  TBufferRun B;
  bool Info = false;
  EXPECT_TRUE(WritesWindowsBufferArgument(B.Names, B.Routine("GetWindowText", mUnit1), 1, Info));
  EXPECT_TRUE(WritesWindowsBufferArgument(B.Names, B.Routine("verqueryvalue", mOther), 3, Info));
  EXPECT_TRUE(Info);
  // Info is still true from the verqueryvalue call, so this also shows that a miss resets it.
  EXPECT_FALSE(WritesWindowsBufferArgument(B.Names, B.Routine("StrCopy", mSysUtils), 0, Info));
  EXPECT_FALSE(Info);
  EXPECT_FALSE(WritesWindowsBufferArgument(B.Names, nullptr, 1, Info));
  EXPECT_FALSE(WritesBufferArgument(B.Names, nullptr, 1, Info));
  // Before the run interns the names nothing is known.
  TBufferRoutineNames Empty;
  EXPECT_EQ(Empty.Find(0), nullptr);
  // With interned names this routine and position give true, so the false comes from the empty
  // names alone.
  EXPECT_FALSE(WritesBufferArgument(Empty, B.Routine("ReadFile", mWinapiWindows), 1, Info));
}

TEST(BufferFuncs, SetStringReadsItsBuffer) {
  // SetString(S, P, Len) copies from P: the intrinsic's buffer is read, and
  // only its var string is written, as its parameters say.
  TBufferRun B;
  TAbsElement* Intrinsic = B.Routine("SetString", mSystem);
  // Registers the routine as the run's SetString intrinsic; without the slot it would be just
  // another System routine of that name.
  B.R.G.RoutineSlots[rsSetString] = Intrinsic;
  bool Info = true;
  for (int ArgIndex : {0, 1, 2}) EXPECT_FALSE(WritesBufferArgument(B.Names, Intrinsic, ArgIndex, Info)) << ArgIndex;
  EXPECT_FALSE(Info);
  // The name alone gives no answer either when the routine is declared in a Windows unit and is
  // not the intrinsic.
  EXPECT_FALSE(WritesBufferArgument(B.Names, B.Routine("SetString", mWinapiWindows), 1, Info));
}

TEST(BufferFuncs, InterningKeepsIdsTheTableAlreadyHolds) {
  TTestModel R;
  // Interned before the tables are, so that name already has an id when its row is added. The row
  // must take over this id, or routines named earlier would not be found.
  const int32_t Before = R.G.InternName("readfile");
  const TBufferRoutineNames Names = InternBufferRoutineNames(*R.G.Names);
  // The two tables have 676 and 27 rows, so 703 entries: no row is lost and no name is shared
  // between them.
  EXPECT_EQ(Names.Count(), kWindowsBufferRoutineCount + kOtherBufferRoutineCount);
  ASSERT_NE(Names.Find(Before), nullptr);
  // Bits 1 and 3 are set: ReadFile writes its arguments 1 and 3, as in kCases.
  EXPECT_EQ(Names.Find(Before)->WindowsWritten, 0b1010);
  EXPECT_EQ(Names.Find(R.G.InternName("process32next"))->OtherUnit, TBufferUnit::TlHelp32);
  // This id is asked for after the names were built, so Find meets an id that none of its rows
  // holds.
  EXPECT_EQ(Names.Find(R.G.InternName("createfile")), nullptr);
  EXPECT_EQ(Names.Find(-1), nullptr);
  // Every row is found under its own id.
  for (const TWindowsBufferRoutine& Row : WindowsBufferRoutines())
    EXPECT_NE(Names.Find(R.G.Names->IndexOf(Row.Name)), nullptr) << Row.Name;
  for (const TOtherBufferRoutine& Row : OtherBufferRoutines())
    EXPECT_NE(Names.Find(R.G.Names->IndexOf(Row.Name)), nullptr) << Row.Name;
}

TEST(BufferFuncs, UnitNamesCompareWithoutCase) {
  EXPECT_EQ(BufferUnitOfShortName("WINDOWS"), TBufferUnit::Windows);
  EXPECT_EQ(BufferUnitOfShortName("shlwapi"), TBufferUnit::ShLwApi);
  EXPECT_EQ(BufferUnitOfShortName("TLHelp32"), TBufferUnit::TlHelp32);
  // A dotted name does not match, so the unit's prefix has to come off before the name gets here.
  EXPECT_EQ(BufferUnitOfShortName("Winapi.Windows"), TBufferUnit::None);  // short names only
  // The whole name must match; beginning with Windows is not enough.
  EXPECT_EQ(BufferUnitOfShortName("WindowsX"), TBufferUnit::None);
  EXPECT_EQ(BufferUnitOfShortName(""), TBufferUnit::None);
}

// The Windows table as its source lists it: 676 names in 893 (name, position)
// pairs, these many names per position, written and marked.
TEST(WindowsBufferTable, CountsPerPosition) {
  // The index is the argument position: 109 names write argument 0, 296 write argument 1. A change
  // to the table's rows has to be carried over to these counts.
  constexpr std::array<int, 16> kWritten = {109, 296, 162, 109, 88, 40, 23, 9, 3, 9, 9, 3, 0, 6, 6, 3};
  constexpr std::array<int, 16> kMarked = {0, 9, 6, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(WindowsBufferRoutines().size(), 676u);
  std::array<int, 16> Written{}, Marked{};
  int Pairs = 0;
  for (const TWindowsBufferRoutine& Row : WindowsBufferRoutines()) {
    // A row with both masks empty would be found by name but say nothing about any position.
    EXPECT_NE(Row.Written | Row.WinApiInfo, 0) << Row.Name;
    // The masks are joined before counting, so a position both written and marked is one pair. The
    // written counts add up to 875 and the marked ones to 21, 896 together; three positions are in
    // both, which leaves 893.
    Pairs += std::popcount(static_cast<unsigned>(Row.Written | Row.WinApiInfo));
    for (int I = 0; I < 16; ++I) {
      Written[static_cast<size_t>(I)] += (Row.Written >> I) & 1;
      Marked[static_cast<size_t>(I)] += (Row.WinApiInfo >> I) & 1;
    }
  }
  EXPECT_EQ(Pairs, 893);
  EXPECT_EQ(Written, kWritten);
  EXPECT_EQ(Marked, kMarked);
  EXPECT_EQ(OtherBufferRoutines().size(), 27u);
}

// Rows checked by hand: every position each name is listed at.
TEST(WindowsBufferTable, SpotChecks) {
  struct TRow {
    const char* Name;
    uint16_t Written;
    uint16_t Marked;
  };
  // For verqueryvaluew, 0b1100 means arguments 2 and 3 are written and 0b1000 that argument 3 is
  // marked as well.
  constexpr TRow kRows[] = {
      {"readfile", 0b1010, 0},
      {"getvolumeinformationa", 0b1111010, 0},
      {"getcomputername", 0b1, 0b10},
      {"getusernamew", 0b1, 0b10},
      {"getcomputernameex", 0b10, 0b100},
      {"drawtexta", 0, 0b1010},
      {"verqueryvaluew", 0b1100, 0b1000},
      {"accesscheck", (1 << 4) | (1 << 6) | (1 << 7), 0},
      {"accesscheckbytyperesultlist", (1 << 6) | (1 << 7) | (1 << 9) | (1 << 10), 0},
      {"makeabsolutesd", (1 << 1) | (1 << 3) | (1 << 5) | (1 << 7) | (1 << 9), 0},
      {"createprocessasuserw", 1 << 10, 0},
      {"accesscheckbytypeandauditalarmw", (1 << 13) | (1 << 14) | (1 << 15), 0},
      {"accesscheckbytyperesultlistandauditalarma", (1 << 13) | (1 << 14), 0},
      {"createpipe", 0b11, 0},
      {"wnetgetlasterrorw", 0b1011, 0},
      {"_lread", 0b10, 0},
      {"zeromemory", 0b1, 0},
      {"wow64getthreadcontext", 0b10, 0},
  };
  for (const TRow& Row : kRows) {
    const auto Rows = WindowsBufferRoutines();
    // The comparison is exact, so names in kRows must be spelled in lower case like the table's.
    const auto Found = std::find_if(Rows.begin(), Rows.end(), [&](const TWindowsBufferRoutine& R) { return R.Name == Row.Name; });
    // Has to be an ASSERT: Found is dereferenced next, which is not allowed for the end iterator.
    ASSERT_NE(Found, Rows.end()) << Row.Name;
    EXPECT_EQ(Found->Written, Row.Written) << Row.Name;
    EXPECT_EQ(Found->WinApiInfo, Row.Marked) << Row.Name;
  }
}

// A record whose variant part has the branches given by Branches (0 for a
// fixed field), one field per entry.
struct TRecord {
  // Fields holds the record's fields in the order of the branch list, so a test can pick them by
  // index.
  TPascalType* Type;
  std::vector<TPascalField*> Fields;
};
TRecord MakeRecord(TTestModel& R, std::initializer_list<int16_t> Branches) {
  TRecord Rec{R.Type("TRec", ktRecord), {}};
  int N = 0;
  for (int16_t B : Branches) {
    TPascalField* F = R.Field("f" + std::to_string(N++), Rec.Type);
    // A fixed field keeps its default branch index. Any other number, a negative one too, makes a
    // variant field.
    if (B != 0) {
      F->SetVariantField(true);
      F->CaseBranchIndex = B;
    }
    Rec.Fields.push_back(F);
  }
  return Rec;
}

TEST(VariantBranchCovered, WholeBranchesOnly) {
  TTestModel R;
  // f0 fixed; f1, f2 in branch 1; f3 in branch 2.
  TRecord Rec = MakeRecord(R, {0, 1, 1, 2});
  // Picks are indexes into Rec.Fields and are handed on in the given order, repeated or not.
  auto Covered = [&](std::vector<int> Picks) {
    std::vector<TPascalField*> List;
    for (int P : Picks) List.push_back(Rec.Fields[static_cast<size_t>(P)]);
    return VariantBranchCovered(Rec.Type, List);
  };
  EXPECT_TRUE(Covered({1, 2}));
  EXPECT_TRUE(Covered({3}));
  // The order of the list does not matter, and a fixed field beside a complete branch does no
  // harm.
  EXPECT_TRUE(Covered({0, 2, 1}));
  EXPECT_FALSE(Covered({1}));
  // f2 is absent from branch 1, and the fixed f0 does not make up for it.
  EXPECT_FALSE(Covered({1, 0}));
  // Both branches have fields here, so an empty list covers neither.
  EXPECT_FALSE(Covered({}));
  EXPECT_FALSE(Covered({0}));
}

TEST(VariantBranchCovered, EdgeCases) {
  TTestModel R;
  // No type, or a record without fields, has nothing left to cover and counts as covered.
  EXPECT_TRUE(VariantBranchCovered(nullptr, {}));
  EXPECT_TRUE(VariantBranchCovered(R.Type("TEmpty", ktRecord), {}));
  TRecord Plain = MakeRecord(R, {0, 0});
  // Even with all its fields listed, a record of fixed fields only is not covered, unlike the
  // empty record above.
  EXPECT_FALSE(VariantBranchCovered(Plain.Type, Plain.Fields));
  // Branch 2 carries no field: it counts as covered.
  TRecord Gap = MakeRecord(R, {1, 3});
  EXPECT_TRUE(VariantBranchCovered(Gap.Type, {}));
  // Negative branch numbers (bad input) only: no branch to cover.
  TRecord Negative = MakeRecord(R, {-2});
  EXPECT_FALSE(VariantBranchCovered(Negative.Type, Negative.Fields));
}

}  // namespace
}  // namespace kiv
