/*
 * Finds Delphi 2 keyword ids by length, then by folded chunks.
 */
#include "source/ReservedWordsDelphi2.h"

namespace kiv {

namespace {
constexpr keytable::TTable kTable = keytable::BuildTable(llD2);
// 66 less dispinterface and resourcestring, both FirstLevel 3.
static_assert(kTable.Count == 64);
}  // namespace

uint8_t ReservedWordIdD2(std::string_view Word) { return kTable.Lookup(Word); }

}  // namespace kiv
