# cmake -DIN=<file> -DOUT=<file.cpp> -DSYMBOL=<name> -P EmbedTable.cmake
# Writes a .cpp that defines <name> (the bytes of IN as one string literal)
# and <name>_size (their count). The text is split into one literal per line;
# backslash, double quote, TAB and CR are escaped, every other byte is kept.
file(READ "${IN}" text)
string(REPLACE "\\" "\\\\" text "${text}")
string(REPLACE "\"" "\\\"" text "${text}")
string(REPLACE "\t" "\\t" text "${text}")
string(REPLACE "\r" "\\r" text "${text}")
string(REPLACE "\n" "\\n\"\n    \"" text "${text}")
file(WRITE "${OUT}.tmp"
"// Generated from ${IN} by cmake/EmbedTable.cmake; do not edit.
#include <cstddef>

namespace kiv {

extern const char ${SYMBOL}[];
extern const std::size_t ${SYMBOL}_size;
const char ${SYMBOL}[] =
    \"${text}\";
const std::size_t ${SYMBOL}_size = sizeof(${SYMBOL}) - 1;

}  // namespace kiv
")
file(RENAME "${OUT}.tmp" "${OUT}")
