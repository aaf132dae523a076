// The intrinsic routine rows of the Delphi 11, 12 and 13 targets (96 to 127):
// per-target counts, the shared row lists and the rows that tell them apart.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "predefined/EmbeddedTables.h"
#include "predefined/TableReader.h"

namespace kiv {
namespace {

std::vector<TTableRow> RowsOf(int target, std::vector<std::unique_ptr<TTableReader>>& keep) {
  const TEmbeddedTable* table = FindTableFor(TTableFamily::Intrinsic, target);
  if (table == nullptr) return {};
  keep.push_back(std::make_unique<TTableReader>(table->name, table->text));
  return keep.back()->ReadAll(target);
}

// Everything a builder receives from a row, as one text.
std::string Signature(const TTableRow& r) {
  std::string s(TableOpWord(r.op));
  s += ' ';
  s += r.name;
  s += " k" + std::to_string(r.kind) + " v" + (r.hasValue ? "1:" + std::string(r.valueText) : "0");
  s += " t:" + std::string(r.typeName) + " d" + std::to_string(r.directives) + " i" + std::to_string(r.intrinsic);
  s += " s:" + std::string(r.slot) + " (";
  for (const TTableParam& p : r.params) {
    s += std::string(p.name) + ' ' + std::to_string(p.mode) + ' ' + std::string(p.typeName) +
         (p.hasDefault ? " =" : "") + ';';
  }
  return s + ")";
}

std::vector<std::string> Signatures(const std::vector<TTableRow>& rows) {
  std::vector<std::string> out;
  for (const TTableRow& r : rows) out.push_back(Signature(r));
  return out;
}

// The signatures but for the kind and value of MaxLongInt, which follow the
// target's LongInt (MaxLongIntFollowsLongInt).
std::vector<std::string> SharedSignatures(const std::vector<TTableRow>& rows) {
  std::vector<std::string> out;
  for (const TTableRow& r : rows) out.push_back(r.name == "MaxLongInt" ? std::string(r.name) : Signature(r));
  return out;
}

struct TCounts {
  int functions, procedures, intrinsicConstants, valueConstants, declarations, slots;
};

struct TTargetCase {
  std::vector<int> targets;
  TCounts counts;
};

// functions, procedures, DeclareIntrinsicConstant rows, DeclarePredefinedConstant
// rows, declarations, routine slots.
const TTargetCase kCases[] = {
    {{96, 97, 104}, {41, 55, 4, 2, 102, 65}},
    {{98, 99, 100, 101, 102, 103, 105, 106}, {40, 55, 4, 2, 101, 65}},
    {{107, 118}, {90, 61, 4, 2, 157, 123}},
    {{108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 119, 120, 121, 122, 123, 124, 125, 126, 127},
     {60, 61, 4, 2, 127, 93}},
};

TEST(IntrinsicTables, CountsPerTarget) {
  std::vector<std::unique_ptr<TTableReader>> keep;
  int covered = 0;
  for (const TTargetCase& c : kCases) {
    const std::vector<std::string> first = SharedSignatures(RowsOf(c.targets.front(), keep));
    for (const int target : c.targets) {
      SCOPED_TRACE("target " + std::to_string(target));
      ++covered;
      const std::vector<TTableRow> rows = RowsOf(target, keep);
      TCounts n{};
      for (const TTableRow& r : rows) {
        EXPECT_TRUE(r.intrinsic);
        // Overloads apart, only RunError carries a directive: it never returns.
        EXPECT_EQ(r.directives & ~(uint64_t{1} << 37), r.name == "RunError" ? uint64_t{1} << 35 : 0u) << r.name;
        n.functions += r.op == TTableOp::IntrinsicFunction;
        n.procedures += r.op == TTableOp::IntrinsicProcedure;
        n.intrinsicConstants += r.op == TTableOp::IntrinsicConst;
        n.valueConstants += r.op == TTableOp::Const;
        n.slots += !r.slot.empty();
      }
      n.declarations = static_cast<int>(rows.size());
      EXPECT_EQ(n.functions, c.counts.functions);
      EXPECT_EQ(n.procedures, c.counts.procedures);
      EXPECT_EQ(n.intrinsicConstants, c.counts.intrinsicConstants);
      EXPECT_EQ(n.valueConstants, c.counts.valueConstants);
      EXPECT_EQ(n.declarations, c.counts.declarations);
      EXPECT_EQ(n.slots, c.counts.slots);
      // The targets of one table declare the same rows in the same order.
      EXPECT_EQ(SharedSignatures(rows), first);
    }
  }
  EXPECT_EQ(covered, 32);
}

std::vector<std::string> Names(const std::vector<TTableRow>& rows) {
  std::vector<std::string> names;
  for (const TTableRow& r : rows) names.emplace_back(r.name);
  return names;
}

const TTableRow* Find(const std::vector<TTableRow>& rows, std::string_view name, int nth = 1) {
  for (const TTableRow& r : rows) {
    if (r.name == name && --nth == 0) return &r;
  }
  return nullptr;
}

// MaxLongInt is the largest LongInt: of LongInt's kind and its largest value
// on every target that has basic types, 64-bit where LongInt is.
TEST(IntrinsicTables, MaxLongIntFollowsLongInt) {
  std::vector<std::unique_ptr<TTableReader>> keep;
  for (int target = 13; target <= 127; ++target) {
    SCOPED_TRACE("target " + std::to_string(target));
    const TEmbeddedTable* basic = FindTableFor(TTableFamily::Basic, target);
    ASSERT_NE(basic, nullptr);
    keep.push_back(std::make_unique<TTableReader>(basic->name, basic->text));
    int longIntKind = -1;
    for (const TTableRow& r : keep.back()->ReadAll(target))
      if (r.name == "LongInt") longIntKind = r.kind;
    ASSERT_TRUE(longIntKind == 22 || longIntKind == 23);
    const std::vector<TTableRow> rows = RowsOf(target, keep);
    const TTableRow* max = Find(rows, "MaxLongInt");
    ASSERT_NE(max, nullptr);
    EXPECT_EQ(max->kind, longIntKind);
    EXPECT_EQ(max->valueText, longIntKind == 22 ? "2147483647" : "9223372036854775807");
  }
}

TEST(IntrinsicTables, Win32RowsAreTheOthersWithTheBuiltInsAfterBreak) {
  std::vector<std::unique_ptr<TTableReader>> keep;
  const std::vector<TTableRow> win32 = RowsOf(118, keep);
  const std::vector<TTableRow> win64 = RowsOf(119, keep);
  ASSERT_EQ(win32.size(), 157u);
  ASSERT_EQ(win64.size(), 127u);
  const std::vector<std::string> s32 = Signatures(win32);
  const std::vector<std::string> s64 = Signatures(win64);
  EXPECT_EQ(std::vector<std::string>(s32.begin(), s32.begin() + 28),
            std::vector<std::string>(s64.begin(), s64.begin() + 28));
  EXPECT_EQ(std::vector<std::string>(s32.begin() + 58, s32.end()),
            std::vector<std::string>(s64.begin() + 28, s64.end()));
  EXPECT_EQ(win64[27].name, "Break");
  const char* const builtIns[] = {"BuiltInArcTan", "BuiltInArcTan2", "BuiltInCos", "BuiltInLn", "BuiltInXPlus1",
                                  "BuiltInLog10",  "BuiltInLog2",    "BuiltInSin", "BuiltInSqrt", "BuiltInTan"};
  const char* const floats[] = {"Extended", "Double", "Single"};
  for (int i = 0; i < 30; ++i) {
    const TTableRow& r = win32[28 + i];
    const std::string name = builtIns[i / 3];
    EXPECT_EQ(r.name, name);
    EXPECT_EQ(r.typeName, floats[i % 3]);
    EXPECT_EQ(r.directives, uint64_t{1} << 37);
    EXPECT_EQ(r.slot, "Predef" + name + std::to_string(i % 3 + 1));
    ASSERT_EQ(r.params.size(), name == "BuiltInArcTan2" ? 2u : 1u);
    EXPECT_EQ(r.params.back().name, "X");
    for (const TTableParam& p : r.params) {
      EXPECT_EQ(p.mode, 46);
      EXPECT_EQ(p.typeName, floats[i % 3]);
      EXPECT_FALSE(p.hasDefault);
    }
  }
  EXPECT_EQ(Find(win64, "BuiltInSqrt"), nullptr);
}

TEST(IntrinsicTables, RowsThatTellTheReleasesApart) {
  std::vector<std::unique_ptr<TTableReader>> keep;
  const std::vector<TTableRow> d11win = RowsOf(96, keep);
  const std::vector<TTableRow> d11osx = RowsOf(98, keep);
  const std::vector<TTableRow> d13 = RowsOf(119, keep);

  // Read: the first row is not kept, the second is.
  const TTableRow* read1 = Find(d13, "Read", 1);
  const TTableRow* read2 = Find(d13, "Read", 2);
  ASSERT_TRUE(read1 && read2);
  EXPECT_TRUE(read1->slot.empty());
  EXPECT_EQ(read1->directives, uint64_t{1} << 37);
  ASSERT_EQ(read1->params.size(), 1u);
  EXPECT_EQ(read1->params[0].mode, 46);
  EXPECT_TRUE(read1->params[0].typeName.empty());
  EXPECT_EQ(read2->slot, "PredefRead");
  EXPECT_EQ(read2->directives, 0u);
  EXPECT_EQ(read2->params[0].mode, 49);
  EXPECT_EQ(read2->params[0].typeName, "Text");

  // AssignFile: const FileName on Delphi 11, value FileName on 12 and 13.
  for (int nth = 1; nth <= 2; ++nth) {
    const TTableRow* a11 = Find(d11win, "AssignFile", nth);
    const TTableRow* a13 = Find(d13, "AssignFile", nth);
    ASSERT_TRUE(a11 && a13);
    EXPECT_EQ(a11->params[1].mode, 47);
    EXPECT_EQ(a13->params[1].mode, 46);
    EXPECT_EQ(a11->slot, a13->slot);
    EXPECT_EQ(a11->slot, "PredefAssignFile" + std::to_string(nth));
  }
  EXPECT_EQ(Find(d11win, "AssignFile", 3), nullptr);
  EXPECT_EQ(Find(d13, "AssignFile", 3)->params.size(), 3u);

  // CmdLine (row 15) only on the Delphi 11 Windows and Linux targets;
  // IsConsole and IsLibrary (rows 53, 54) on every Delphi 11 target.
  ASSERT_EQ(d11win.size(), 102u);
  EXPECT_EQ(d11win[14].name, "CmdLine");
  EXPECT_EQ(d11win[14].typeName, "PChar");
  EXPECT_TRUE(d11win[14].params.empty());
  EXPECT_EQ(d11win[52].name, "IsConsole");
  EXPECT_EQ(d11win[53].name, "IsLibrary");
  EXPECT_EQ(Find(d11osx, "CmdLine"), nullptr);
  EXPECT_EQ(Find(RowsOf(104, keep), "CmdLine")->typeName, "PChar");
  EXPECT_EQ(Find(d13, "CmdLine"), nullptr);
  EXPECT_EQ(Find(d13, "IsConsole"), nullptr);
  std::vector<std::string> osx = Names(d11osx);
  std::vector<std::string> win = Names(d11win);
  win.erase(win.begin() + 14);
  EXPECT_EQ(osx, win);

  // The Delphi 11 tables lack 28 rows of the later ones.
  for (const char* name : {"Assign", "AtomicCmpExchange", "AtomicDecrement", "AtomicExchange", "AtomicIncrement",
                           "Default", "Fail", "GetTypeKind", "HasWeakRef", "IsConstValue", "IsManagedType",
                           "MemoryBarrier", "MulDivInt64", "ReturnAddress", "TypeHandle"}) {
    EXPECT_EQ(Find(d11win, name), nullptr) << name;
    EXPECT_NE(Find(d13, name), nullptr) << name;
  }
  EXPECT_EQ(Find(d13, "AtomicIncrement", 2)->params[1].name, "Decrement");
  // The step of AtomicIncrement and AtomicDecrement may be left out (it is 1).
  for (const char* name : {"AtomicIncrement", "AtomicDecrement"})
    for (int nth : {1, 2}) {
      const TTableRow* r = Find(d13, name, nth);
      ASSERT_NE(r, nullptr) << name << nth;
      ASSERT_EQ(r->params.size(), 2u) << name << nth;
      EXPECT_FALSE(r->params[0].hasDefault) << name << nth;
      EXPECT_TRUE(r->params[1].hasDefault) << name << nth;
    }

  // Constants: four through DeclareIntrinsicConstant, MaxInt and MaxLongInt
  // through DeclarePredefinedConstant, each with its value; MaxLongInt is
  // 64-bit on a target whose LongInt is (OSX 64-bits).
  for (const char* name : {"fmClosed", "fmInOut", "fmInput", "fmOutput"}) {
    const TTableRow* c = Find(d13, name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->op, TTableOp::IntrinsicConst);
    EXPECT_EQ(c->kind, 42);
    EXPECT_FALSE(c->hasValue);
  }
  for (const char* name : {"MaxInt", "MaxLongInt"}) {
    const TTableRow* c = Find(d11osx, name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->op, TTableOp::Const);
    EXPECT_EQ(c->kind, 22);
    EXPECT_TRUE(c->owner.empty());
    EXPECT_TRUE(c->hasValue);
    EXPECT_EQ(c->valueText, "2147483647");
  }
  const std::vector<TTableRow> d11osx64 = RowsOf(105, keep);
  const TTableRow* wide = Find(d11osx64, "MaxLongInt");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->kind, 23);
  EXPECT_EQ(wide->valueText, "9223372036854775807");

  // Untyped var parameters with a default flag; functions without a result type.
  EXPECT_TRUE(Find(d13, "Eof", 1)->params[0].hasDefault);
  EXPECT_EQ(Find(d13, "Eof", 1)->params[0].mode, 50);
  EXPECT_TRUE(Find(d13, "Erase")->params[0].hasDefault);
  EXPECT_EQ(Find(d13, "Halt")->params[0].name, "Exitcode");
  for (const char* name : {"Abs", "Default", "GetTypeKind", "High", "Low", "Pred", "Succ", "Swap"}) {
    EXPECT_TRUE(Find(d13, name)->typeName.empty()) << name;
  }
}

}  // namespace
}  // namespace kiv
