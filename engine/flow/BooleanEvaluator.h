#pragma once
// Reduces a blank-separated list of the words True, False, not, and, or and
// xor (letter case ignored) to one Boolean: the value of a condition whose
// operands are all Boolean constants. "not" binds tighter than "and", which
// binds tighter than "or" and "xor" (one level); operators of one level group
// to the right, so True or True xor True is True or (True xor True).
//
// Pure and re-entrant; linear in the length of the text.
#include <string_view>

namespace kiv {

// True when Text reduces to exactly one word; Value is then whether that word
// is True (a single other word, such as a name, gives false). An operator
// without its Boolean operands, two words left over or an empty text fail and
// leave Value as it was.
bool EvaluateBoolWords(std::string_view Text, bool& Value);

}  // namespace kiv
