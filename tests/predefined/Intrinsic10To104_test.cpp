// The intrinsic routine rows of the Delphi 10 to 10.4 targets (54 to 95):
// per-target counts, the one row list they share, what sets it apart from
// the Delphi 11 rows, and how its names resolve in a run.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "predefined/EmbeddedTables.h"
#include "predefined/TableReader.h"
#include "predefined/PredefinedRun.h"

namespace kivtest {
namespace {

// The targets whose table has CmdLine: Win32, Win64 and Linux64 of each version.
const std::set<int> kWithCmdLine = {54, 55, 61, 62, 68, 69, 75, 76, 77, 84, 86, 87, 94};

std::vector<TTableRow> RowsOf(int target, std::vector<std::unique_ptr<TTableReader>>& keep) {
  const TEmbeddedTable* table = FindTableFor(TTableFamily::Intrinsic, target);
  if (table == nullptr) return {};
  keep.push_back(std::make_unique<TTableReader>(table->name, table->text));
  return keep.back()->ReadAll(target);
}

// Op, name and line: rows of one table compare by the line they come from,
// but for MaxLongInt, whose row follows the width of the target's LongInt.
std::vector<std::string> Lines(const std::vector<TTableRow>& rows) {
  std::vector<std::string> out;
  for (const TTableRow& r : rows)
    out.push_back(r.name == "MaxLongInt" ? std::string(r.name) : std::string(r.name) + ":" + std::to_string(r.line));
  return out;
}

TEST(Intrinsic10To104Table, CountsPerTarget) {
  std::vector<std::unique_ptr<TTableReader>> keep;
  std::vector<std::string> withCmdLine = Lines(RowsOf(54, keep));
  std::vector<std::string> without = withCmdLine;
  without.erase(without.begin() + 14);
  for (int target = 54; target <= 95; ++target) {
    SCOPED_TRACE("target " + std::to_string(target));
    const bool full = kWithCmdLine.count(target) > 0;
    const std::vector<TTableRow> rows = RowsOf(target, keep);
    int functions = 0, procedures = 0, intrinsicConstants = 0, valueConstants = 0, slots = 0;
    for (const TTableRow& r : rows) {
      EXPECT_TRUE(r.intrinsic);
      // Overloads apart, only RunError carries a directive: it never returns.
      EXPECT_EQ(r.directives & ~(uint64_t{1} << 37), r.name == "RunError" ? uint64_t{1} << 35 : 0u) << r.name;
      functions += r.op == TTableOp::IntrinsicFunction;
      procedures += r.op == TTableOp::IntrinsicProcedure;
      intrinsicConstants += r.op == TTableOp::IntrinsicConst;
      valueConstants += r.op == TTableOp::Const;
      slots += !r.slot.empty();
    }
    EXPECT_EQ(functions, full ? 41 : 40);
    EXPECT_EQ(procedures, 55);
    EXPECT_EQ(intrinsicConstants, 4);
    EXPECT_EQ(valueConstants, 2);
    EXPECT_EQ(rows.size(), full ? 102u : 101u);
    EXPECT_EQ(slots, 63);
    EXPECT_EQ(Lines(rows), full ? withCmdLine : without);
  }
}

// The Delphi 11 rows, but for the two Initialize rows, which keep no element here.
TEST(Intrinsic10To104Table, TheDelphi11RowsWithoutTheInitializeSlots) {
  std::vector<std::unique_ptr<TTableReader>> keep;
  for (const auto& [older, newer] : {std::pair{54, 96}, std::pair{56, 98}, std::pair{94, 104}}) {
    SCOPED_TRACE(std::to_string(older) + " " + std::to_string(newer));
    const std::vector<TTableRow> a = RowsOf(older, keep);
    const std::vector<TTableRow> b = RowsOf(newer, keep);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].name, b[i].name);
      EXPECT_EQ(a[i].op, b[i].op);
      EXPECT_EQ(a[i].typeName, b[i].typeName);
      EXPECT_EQ(a[i].directives, b[i].directives);
      ASSERT_EQ(a[i].params.size(), b[i].params.size()) << a[i].name;
      for (std::size_t p = 0; p < a[i].params.size(); ++p) {
        EXPECT_EQ(a[i].params[p].name, b[i].params[p].name);
        EXPECT_EQ(a[i].params[p].mode, b[i].params[p].mode);
        EXPECT_EQ(a[i].params[p].typeName, b[i].params[p].typeName);
        EXPECT_EQ(a[i].params[p].hasDefault, b[i].params[p].hasDefault);
      }
      if (a[i].name == "Initialize") {
        EXPECT_TRUE(a[i].slot.empty());
        EXPECT_FALSE(b[i].slot.empty());
      } else {
        EXPECT_EQ(a[i].slot, b[i].slot) << a[i].name;
      }
    }
  }
}

// The elements a run makes of the rows, on the targets the cases name.
TEST(Intrinsic10To104Table, ElementsOfTheRows) {
  TPredefinedRun Win32(54), Osx(56), Ios64(58), Simulator(59), Win32Of101(61), OsxOf101(63);
  for (TPredefinedRun* R : {&Win32, &Osx, &Ios64, &Simulator, &Win32Of101, &OsxOf101}) {
    R->Build();  // the intrinsic routines are made whether or not the target has a System unit
    EXPECT_TRUE(R->Stats().HasIntrinsicRoutines);
  }
  EXPECT_EQ(Win32.Stats().Intrinsic.Procedures, 55);
  EXPECT_EQ(Win32.Stats().Intrinsic.Functions, 41);
  EXPECT_EQ(Win32.Stats().Intrinsic.Constants, 6);
  EXPECT_EQ(Osx.Stats().Intrinsic.Functions, 40);
  // The System unit's variable CmdLine, where there is one, takes the name's
  // entry; the routine stays in the functions list.
  EXPECT_EQ(Osx.InList(slFunctions, "CmdLine"), nullptr);
  ASSERT_NE(AsSubprog(Win32.InList(slFunctions, "CmdLine")), nullptr);
  EXPECT_EQ(AsSubprog(Win32.InList(slFunctions, "CmdLine"))->ParamCount(), 0);

  EXPECT_EQ(TypeOf(Win32.InList(slFunctions, "High")), nullptr);
  EXPECT_EQ(KindOf(Win32.InList(slFunctions, "High")), ktUnknown);

  const auto Param = [](const TPredefinedRun& R, TSymbolList L, std::string_view Name, int Nth, int Index) {
    const TAbsSubprog* S = AsSubprog(R.InList(L, Name, Nth));
    return S != nullptr && Index < S->ParamCount() ? S->Params[Index] : nullptr;
  };
  const TPascalParameter* IncN32 = Param(Win32, slProcedures, "Inc", 1, 1);
  const TPascalParameter* IncN64 = Param(Ios64, slProcedures, "Inc", 1, 1);
  ASSERT_TRUE(IncN32 && IncN64);
  EXPECT_EQ(IncN32->PasTypeKind, ktInt32);
  EXPECT_EQ(IncN64->PasTypeKind, ktInt64);
  EXPECT_TRUE(IncN32->IsDefaultParam());
  EXPECT_TRUE(IncN64->IsDefaultParam());

  const TPascalParameter* SetStringP = Param(Win32, slProcedures, "SetString", 1, 1);
  ASSERT_NE(SetStringP, nullptr);
  EXPECT_EQ(SetStringP->PasType, Win32.Indexed("PChar"));
  EXPECT_EQ(SetStringP->PasTypeKind, ktPWideChar);
  EXPECT_EQ(Param(Simulator, slProcedures, "SetString", 1, 1)->PasTypeKind, ktPWideChar);

  const TPascalParameter* FileF = Param(Win32, slProcedures, "AssignFile", 2, 0);
  const TPascalParameter* TextF = Param(Win32, slProcedures, "AssignFile", 1, 0);
  ASSERT_TRUE(FileF && TextF);
  EXPECT_EQ(FileF->PasType, nullptr);
  EXPECT_EQ(FileF->PasTypeKind, ktFileUntyped);
  EXPECT_EQ(TextF->PasType, Win32.Indexed("TextFile"));
  EXPECT_EQ(TextF->PasTypeKind, ktFileTyped);
  const TPascalParameter* CopyS = Param(Win32, slFunctions, "Copy", 1, 0);
  ASSERT_NE(CopyS, nullptr);
  EXPECT_EQ(CopyS->PasType, nullptr);
  EXPECT_EQ(CopyS->PasTypeKind, ktUnicodeString);

  // Both Read rows, the untyped one first; the name index holds the second.
  EXPECT_EQ(Win32.Indexed("Read"), Win32.InList(slProcedures, "Read", 2));
  EXPECT_EQ(AsSubprog(Win32.InList(slProcedures, "Read", 1))->Params[0]->ParamKind(), efValParam);
  const TPascalConstant* MaxInt = static_cast<const TPascalConstant*>(Win32.InList(slConstants, "MaxInt"));
  ASSERT_NE(MaxInt, nullptr);
  EXPECT_EQ(MaxInt->PasTypeKind, ktInt32);
  EXPECT_EQ(Win32.G.Values->GetString(MaxInt->ValueKey), "2147483647");
  for (int Nth = 1; Nth <= 2; ++Nth) EXPECT_EQ(AsSubprog(Win32.InList(slProcedures, "Str", Nth))->ParamCount(), 4);

  // The same 63 slots with and without CmdLine; none holds CmdLine.
  for (const TPredefinedRun* R : {&Win32Of101, &OsxOf101}) {
    int Filled = 0;
    for (TAbsElement* E : R->G.RoutineSlots) {
      Filled += E != nullptr;
      if (E != nullptr) {
        EXPECT_NE(E->GetName(), "CmdLine");
      }
    }
    EXPECT_EQ(Filled, 63 + (R->Stats().HasSystemUnit ? 4 : 0));
  }
}

}  // namespace
}  // namespace kivtest
