/*
 * Serves Delphi 3 and every later level from one constant table.
 */
#include "source/ReservedWordsDelphi3AndLater.h"

namespace kiv {

namespace {
constexpr keytable::TTable kTable = keytable::BuildTable(llD3AndLater);
// 66 less interrupt, whose LastLevel is 2.
static_assert(kTable.Count == 65);
}  // namespace

uint8_t ReservedWordIdD3AndLater(std::string_view Word) { return kTable.Lookup(Word); }

}  // namespace kiv
