/*
 * Wraps the build's constant index once, on first use, in a list of views that copies no text, and
 * looks names up in it by binary search.
 */
#include "predefined/EmbeddedTables.h"

#include <algorithm>
#include <vector>

namespace kiv {

// Defined by the index that the build generates from the table files.
extern const TEmbeddedTableEntry kivEmbeddedTables[];
extern const std::size_t kivEmbeddedTableCount;

std::span<const TEmbeddedTable> EmbeddedTables() {
  static const std::vector<TEmbeddedTable> tables = [] {
    std::vector<TEmbeddedTable> list;
    list.reserve(kivEmbeddedTableCount);
    for (std::size_t i = 0; i < kivEmbeddedTableCount; ++i) {
      const TEmbeddedTableEntry& e = kivEmbeddedTables[i];
      list.push_back({e.name, std::string_view(e.text, *e.size)});
    }
    return list;
  }();
  return tables;
}

const TEmbeddedTable* FindEmbeddedTable(std::string_view name) {
  const auto tables = EmbeddedTables();
  // Nothing here sorts the list, so the generated index must already be in ascending byte order of
  // name.
  const auto it = std::lower_bound(tables.begin(), tables.end(), name,
                                   [](const TEmbeddedTable& t, std::string_view n) { return t.name < n; });
  // With "a" and "c" listed, "b" lands on "c", hence the equality test.
  return it != tables.end() && it->name == name ? &*it : nullptr;
}

}  // namespace kiv
