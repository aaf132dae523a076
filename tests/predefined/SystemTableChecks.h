#pragma once
// Checks of an embedded System-unit table, read through the table loader for
// one compiler target: the declarations it makes per builder operation, the
// owners its members name and the elements it keeps.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "predefined/EmbeddedTables.h"
#include "predefined/TableReader.h"

namespace kivtest {

// The System rows that target takes, in table order.
inline std::vector<kiv::TTableRow> SystemRows(int target) {
  const kiv::TEmbeddedTable* table = kiv::FindTableFor(kiv::TTableFamily::System, target);
  if (table == nullptr) {
    ADD_FAILURE() << "no System table for target " << target;
    return {};
  }
  kiv::TTableReader reader(table->name, table->text);
  EXPECT_EQ(reader.Header().family, kiv::TTableFamily::System);
  EXPECT_TRUE(reader.Header().targets.Has(target));
  return reader.ReadAll(target);
}

struct TSystemCounts {
  int Target;
  int Constants, Variables, Types, RootTypes, Fields, Methods, Functions, Procedures;
};

inline void PrintTo(const TSystemCounts& c, std::ostream* os) { *os << "target " << c.Target; }

// The declarations the target's System unit makes, per builder operation; a
// System unit declares nothing through the intrinsic and basic-type builders.
inline void ExpectSystemCounts(const TSystemCounts& c) {
  std::map<kiv::TTableOp, int> count;
  for (const kiv::TTableRow& row : SystemRows(c.Target)) ++count[row.op];
  using kiv::TTableOp;
  EXPECT_EQ(count[TTableOp::Const], c.Constants);
  EXPECT_EQ(count[TTableOp::Var], c.Variables);
  EXPECT_EQ(count[TTableOp::Type], c.Types);
  EXPECT_EQ(count[TTableOp::RootType], c.RootTypes);
  EXPECT_EQ(count[TTableOp::Field], c.Fields);
  EXPECT_EQ(count[TTableOp::Method], c.Methods);
  EXPECT_EQ(count[TTableOp::Function], c.Functions);
  EXPECT_EQ(count[TTableOp::Procedure], c.Procedures);
  EXPECT_EQ(count[TTableOp::IntrinsicConst] + count[TTableOp::IntrinsicVar] + count[TTableOp::BasicType] +
                count[TTableOp::IntrinsicFunction] + count[TTableOp::IntrinsicProcedure],
            0);
}

// Every member, enumeration value and nested type names as owner or outer
// type a type that the same target declared above it; only constants are
// intrinsic; the six kept elements are each kept once, by the declaration
// the rest of the engine expects.
inline void ExpectOwnersAndKeptElements(int target) {
  std::set<std::string> declared;
  std::map<std::string, std::vector<std::string>> kept;  // slot -> "op name owner"
  for (const kiv::TTableRow& row : SystemRows(target)) {
    if (!row.owner.empty()) {
      EXPECT_TRUE(declared.count(std::string(row.owner)))
          << "target " << target << " line " << row.line << ": owner " << row.owner;
    }
    if (!row.outer.empty()) {
      EXPECT_TRUE(declared.count(std::string(row.outer)))
          << "target " << target << " line " << row.line << ": outer " << row.outer;
    }
    if (row.op == kiv::TTableOp::Type || row.op == kiv::TTableOp::RootType) {
      std::string name(row.name);
      if (row.genericParamCount > 0) name += "<" + std::to_string(row.genericParamCount) + ">";
      declared.insert(name);
    }
    if (!row.slot.empty()) {
      kept[std::string(row.slot)].push_back(std::string(kiv::TableOpWord(row.op)) + " " + std::string(row.name) +
                                            " " + std::string(row.owner));
    }
    EXPECT_EQ(row.intrinsic, row.op == kiv::TTableOp::Const) << "line " << row.line << " " << row.name;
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

}  // namespace kivtest
