#pragma once
// The byte-order mark at the start of a source stream.
#include <cstdint>
#include <iosfwd>

namespace kiv {

// The encodings a byte-order mark names.
enum class TBomEncoding : uint8_t { None, Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// Reads up to four bytes, rewinds the stream to its start and returns the
// length of the byte-order mark found (0 for none) with its encoding.
// FF FE 00 00 and 00 00 FE FF are UTF-32 marks, not UTF-16 ones.
// Kept without a product caller: its tests check the unit's behaviour through it.
int DetectStreamEncoding(std::istream& Stream, TBomEncoding& Encoding);

}  // namespace kiv
