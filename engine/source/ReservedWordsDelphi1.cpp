/*
 * Finds Delphi 1 keyword ids in a compile-time table.
 */
#include "source/ReservedWordsDelphi1.h"

namespace kiv {

namespace {
constexpr keytable::TTable kTable = keytable::BuildTable(llD1);
// 66 listed words less the four whose FirstLevel exceeds 1.
static_assert(kTable.Count == 62);
}  // namespace

uint8_t ReservedWordIdD1(std::string_view Word) { return kTable.Lookup(Word); }

}  // namespace kiv
