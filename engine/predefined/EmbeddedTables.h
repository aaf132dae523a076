#pragma once
// The predefined declaration tables embedded in the library at build time:
// one text per file of engine/predefined/tables, found by its name (the file
// name without ".tab"). The texts live as long as the program.
#include <cstddef>
#include <span>
#include <string_view>

namespace kiv {

struct TEmbeddedTable {
  std::string_view name;
  std::string_view text;
};

// Every embedded table, ordered by name.
std::span<const TEmbeddedTable> EmbeddedTables();

// The table of that name, or nullptr when none is embedded.
// Kept without a product caller: its tests check the unit's behaviour through it.
const TEmbeddedTable* FindEmbeddedTable(std::string_view name);

// One entry of the index the build generates; only constants, so that the
// index needs no dynamic initialisation.
struct TEmbeddedTableEntry {
  const char* name;
  const char* text;
  const std::size_t* size;
};

}  // namespace kiv
