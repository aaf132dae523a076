/*
 * Answers Borland Pascal 7 reserved-word lookups from a table built at compile time.
 */
#include "source/ReservedWordsPascal7.h"

namespace kiv {

namespace {
constexpr keytable::TTable kTable = keytable::BuildTable(llBP7);
static_assert(kTable.Count == 52);
}  // namespace

uint8_t ReservedWordIdBP7(std::string_view Word) { return kTable.Lookup(Word); }

}  // namespace kiv
