// The embedded System-unit table of the Delphi 13 targets 118 to 127, read
// through the table loader: the declarations each target takes, per builder
// operation, the elements the table keeps, and the owners its members name.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "predefined/PTableData.h"
#include "predefined/PTableReader.h"

namespace {

using kiv::TTableFamily;
using kiv::TTableOp;
using kiv::TTableReader;
using kiv::TTableRow;

std::vector<TTableRow> SystemRows(int target) {
  const kiv::TEmbeddedTable* table = kiv::FindTableFor(TTableFamily::System, target);
  if (table == nullptr) {
    ADD_FAILURE() << "no System table for target " << target;
    return {};
  }
  TTableReader reader(table->name, table->text);
  EXPECT_EQ(reader.Header().family, TTableFamily::System);
  EXPECT_TRUE(reader.Header().targets.Has(target));
  return reader.ReadAll(target);
}

struct CountCase {
  int Target;
  int Constants, Variables, Types, RootTypes, Fields, Methods, Functions, Procedures;
};

// Per target: the declarations the System unit of that target makes, by kind.
const CountCase kCounts[] = {
    {118, 239, 86, 257, 2, 278, 218, 142, 91},  // Win32
    {119, 241, 86, 259, 2, 276, 221, 143, 90},  // Win64
    {120, 251, 75, 248, 2, 255, 222, 140, 81},  // iOS Device 64-bit
    {121, 242, 81, 246, 2, 266, 219, 147, 91},  // iOS Simulator 64-bit
    {122, 249, 79, 245, 2, 260, 220, 142, 82},  // Android 32-bit
    {123, 249, 80, 249, 2, 262, 220, 140, 82},  // Android 64-bit
    {124, 250, 83, 250, 2, 268, 221, 141, 81},  // Linux64
    {125, 256, 81, 248, 2, 264, 222, 140, 80},  // OSX 64-bit
    {126, 248, 76, 251, 2, 257, 223, 140, 81},  // OSX ARM 64-bit
    {127, 241, 86, 259, 2, 276, 221, 143, 90},  // Win64 ARM: the Win64 table
};

class System13Table : public ::testing::TestWithParam<CountCase> {};

TEST_P(System13Table, DeclarationsPerKind) {
  const CountCase& c = GetParam();
  std::map<TTableOp, int> count;
  for (const TTableRow& row : SystemRows(c.Target)) ++count[row.op];
  EXPECT_EQ(count[TTableOp::Const], c.Constants);
  EXPECT_EQ(count[TTableOp::Var], c.Variables);
  EXPECT_EQ(count[TTableOp::Type], c.Types);
  EXPECT_EQ(count[TTableOp::RootType], c.RootTypes);
  EXPECT_EQ(count[TTableOp::Field], c.Fields);
  EXPECT_EQ(count[TTableOp::Method], c.Methods);
  EXPECT_EQ(count[TTableOp::Function], c.Functions);
  EXPECT_EQ(count[TTableOp::Procedure], c.Procedures);
  // A System unit declares nothing through the intrinsic and basic-type builders.
  EXPECT_EQ(count[TTableOp::IntrinsicConst] + count[TTableOp::IntrinsicVar] + count[TTableOp::BasicType] +
                count[TTableOp::IntrinsicFunction] + count[TTableOp::IntrinsicProcedure],
            0);
}

// Every member, enumeration value and nested type names as owner or outer
// type a type that the same target declared above it; the six kept elements
// are each kept once, by the declaration the rest of the engine expects.
TEST_P(System13Table, OwnersAndKeptElements) {
  const int target = GetParam().Target;
  std::set<std::string> declared;
  std::map<std::string, std::vector<std::string>> kept;  // slot -> "op name owner"
  for (const TTableRow& row : SystemRows(target)) {
    if (!row.owner.empty()) {
      EXPECT_TRUE(declared.count(std::string(row.owner)))
          << "target " << target << " line " << row.line << ": owner " << row.owner;
    }
    if (!row.outer.empty()) {
      EXPECT_TRUE(declared.count(std::string(row.outer)))
          << "target " << target << " line " << row.line << ": outer " << row.outer;
    }
    if (row.op == TTableOp::Type || row.op == TTableOp::RootType) {
      std::string name(row.name);
      if (row.genericParamCount > 0) name += "<" + std::to_string(row.genericParamCount) + ">";
      declared.insert(name);
    }
    if (!row.slot.empty()) {
      kept[std::string(row.slot)].push_back(std::string(kiv::TableOpWord(row.op)) + " " + std::string(row.name) +
                                            " " + std::string(row.owner));
    }
    EXPECT_EQ(row.intrinsic, row.op == TTableOp::Const) << "line " << row.line << " " << row.name;
  }
  const std::map<std::string, std::vector<std::string>> expected = {
      {"PredefFree", {"method Free TObject"}},
      {"PredefTMethod", {"type TMethod "}},
      {"PredefTInterfacedObject", {"type TInterfacedObject "}},
      {"PredefAllocMem", {"func AllocMem "}},
      {"PredefMove", {"proc Move "}},
      {"PredefGetMemory", {"func GetMemory "}},
  };
  EXPECT_EQ(kept, expected) << "target " << target;
}

INSTANTIATE_TEST_SUITE_P(Delphi13, System13Table, ::testing::ValuesIn(kCounts),
                         [](const ::testing::TestParamInfo<CountCase>& Case) {
                           return "Target" + std::to_string(Case.param.Target);
                         });

// Win64 ARM declares exactly what Win64 declares, row for row.
TEST(System13Table, Win64ArmTakesTheWin64Rows) {
  const std::vector<TTableRow> win64 = SystemRows(119);
  const std::vector<TTableRow> arm = SystemRows(127);
  ASSERT_EQ(arm.size(), win64.size());
  for (std::size_t i = 0; i < arm.size(); ++i) {
    EXPECT_EQ(arm[i].line, win64[i].line) << "row " << i;
  }
}

}  // namespace
