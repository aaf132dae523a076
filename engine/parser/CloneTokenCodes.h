#pragma once
// The code of a token in the clone-token stream.
#include <cstdint>

namespace kiv {

// The code of an identifier before it resolves; the codes of every other
// collected token lie between 1 and kCloneLastTokenCode.
inline constexpr uint32_t kCloneIdentifierCode = 22;
inline constexpr uint32_t kCloneLastTokenCode = 56;

// The code of a token of kind Kind (a TToken; its high bit is ignored) and
// reserved-word id KeywordId; 0 for a token that is not collected (begin,
// end, ";", comments and every reserved word that does not shape a
// statement). A word with id 0 (a plain identifier or a directive) is
// kCloneIdentifierCode.
uint32_t CloneCode(uint8_t Kind, uint8_t KeywordId);

}  // namespace kiv
