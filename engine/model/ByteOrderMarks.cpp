/*
 * Matches the first bytes of a stream against fixed mark patterns and leaves the stream rewound.
 */
#include "model/ByteOrderMarks.h"

#include <istream>

namespace kiv {

int DetectStreamEncoding(std::istream& Stream, TBomEncoding& Encoding) {
  unsigned char b[4] = {0, 0, 0, 0};
  Stream.clear();
  Stream.seekg(0);
  Stream.read(reinterpret_cast<char*>(b), 4);
  const std::streamsize n = Stream.gcount();
  // Reading a stream shorter than four bytes sets its fail bit, which would make the seek below
  // fail.
  Stream.clear();
  Stream.seekg(0);
  Encoding = TBomEncoding::None;
  if (n < 2) return 0;
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    Encoding = TBomEncoding::Utf8;
    return 3;
  }
  // Must precede the UTF-16LE test: FF FE 00 00 also starts with FF FE and would return 2.
  if (n >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0x00 && b[3] == 0x00) {
    Encoding = TBomEncoding::Utf32LE;
    return 4;
  }
  if (n >= 4 && b[0] == 0x00 && b[1] == 0x00 && b[2] == 0xFE && b[3] == 0xFF) {
    Encoding = TBomEncoding::Utf32BE;
    return 4;
  }
  if (b[0] == 0xFF && b[1] == 0xFE) {
    Encoding = TBomEncoding::Utf16LE;
    return 2;
  }
  if (b[0] == 0xFE && b[1] == 0xFF) {
    Encoding = TBomEncoding::Utf16BE;
    return 2;
  }
  return 0;
}

}  // namespace kiv
