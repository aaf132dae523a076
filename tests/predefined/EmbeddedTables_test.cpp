// Every embedded table, whoever wrote it: it is found by name, its rows decode
// for each target it serves, its owner, outer and base names point at a type
// declared above for the same target, and no slot is filled twice.
#include "predefined/EmbeddedTables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "predefined/TableReader.h"

namespace kiv {
namespace {

TEST(EmbeddedTables, FoundByName) {
  const auto tables = EmbeddedTables();
  ASSERT_FALSE(tables.empty());
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(tables[i - 1].name, tables[i].name);
    }
    EXPECT_EQ(FindEmbeddedTable(tables[i].name), &tables[i]);
    EXPECT_FALSE(tables[i].text.empty());
    EXPECT_EQ(tables[i].text.find('\0'), std::string_view::npos);
  }
  EXPECT_EQ(FindEmbeddedTable("no-such-table"), nullptr);
  EXPECT_EQ(FindEmbeddedTable(""), nullptr);
  // The text is the file, byte for byte: the format's escapes are untouched.
  const TEmbeddedTable* intrinsic = FindEmbeddedTable("intrinsic-11-13");
  ASSERT_NE(intrinsic, nullptr);
  EXPECT_EQ(intrinsic->text.substr(0, 2), "# ");
  EXPECT_NE(intrinsic->text.find("\tifunc\tAbs\tparams=X:val:\n"), std::string_view::npos);
  EXPECT_EQ(intrinsic->text.back(), '\n');
}

std::string DeclaredName(const TTableRow& row) {
  std::string name(row.name);
  if (row.genericParamCount > 0) name += "<" + std::to_string(row.genericParamCount) + ">";
  return name;
}

TEST(EmbeddedTables, RowsAndReferencesHoldForEveryTarget) {
  for (const TEmbeddedTable& table : EmbeddedTables()) {
    SCOPED_TRACE(std::string(table.name));
    const TTableReader header(table.name, table.text);
    for (int target = 0; target < 128; ++target) {
      if (!header.Header().targets.Has(target)) continue;
      SCOPED_TRACE("target " + std::to_string(target));
      TTableReader reader(table.name, table.text);
      std::set<std::string> types;
      std::set<std::string_view> slots;
      TTableRow row;
      int rows = 0;
      while (reader.Next(row, target)) {
        ++rows;
        for (const std::string_view ref : {row.owner, row.outer, row.baseType, row.ancestor}) {
          if (!ref.empty()) {
            EXPECT_TRUE(types.count(std::string(ref)) > 0)
                << "line " << row.line << ": " << ref << " is not declared above";
          }
        }
        if (!row.slot.empty()) {
          EXPECT_TRUE(slots.insert(row.slot).second) << "line " << row.line << ": slot " << row.slot << " twice";
        }
        if (row.op == TTableOp::Type || row.op == TTableOp::BasicType || row.op == TTableOp::RootType) {
          types.insert(DeclaredName(row));
        }
      }
      EXPECT_GT(rows, 0);
    }
  }
}

TEST(EmbeddedTables, OneTablePerFamilyAndTarget) {
  for (const TTableFamily family : {TTableFamily::Basic, TTableFamily::Intrinsic, TTableFamily::System}) {
    for (int target = 0; target < 128; ++target) {
      const TEmbeddedTable* found = nullptr;
      for (const TEmbeddedTable& table : EmbeddedTables()) {
        const TTableReader reader(table.name, table.text);
        if (reader.Header().family != family || !reader.Header().targets.Has(target)) continue;
        EXPECT_EQ(found, nullptr) << table.name << " and " << found->name << " both serve target " << target;
        found = &table;
      }
      EXPECT_EQ(FindTableFor(family, target), found);
    }
  }
  const TEmbeddedTable* intrinsic = FindTableFor(TTableFamily::Intrinsic, 119);
  ASSERT_NE(intrinsic, nullptr);
  EXPECT_EQ(intrinsic->name, "intrinsic-11-13");
  EXPECT_EQ(FindTableFor(TTableFamily::Intrinsic, 128), nullptr);
  EXPECT_EQ(FindTableFor(TTableFamily::Intrinsic, -1), nullptr);
}

}  // namespace
}  // namespace kiv
