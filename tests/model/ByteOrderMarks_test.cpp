// Byte-order marks at the start of a stream.
#include "model/ByteOrderMarks.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>


using namespace kiv;

namespace {

TEST(FindingTexts, ByteOrderMarks) {
  const struct {
    std::string Bytes;
    int Length;
    TBomEncoding Encoding;
  } cases[] = {
      {"", 0, TBomEncoding::None},
      {"\xFF", 0, TBomEncoding::None},
      {"\xFF\xFE", 2, TBomEncoding::Utf16LE},
      {"\xFE\xFF", 2, TBomEncoding::Utf16BE},
      {"\xEF\xBB", 0, TBomEncoding::None},
      {"\xEF\xBB\xBF", 3, TBomEncoding::Utf8},
      {"\xEF\xBB\xBFunit", 3, TBomEncoding::Utf8},
      {std::string("\xFF\xFE\x41\x00", 4), 2, TBomEncoding::Utf16LE},
      // The UTF-32 marks begin like UTF-16 ones but are not taken for them.
      {std::string("\xFF\xFE\x00\x00", 4), 4, TBomEncoding::Utf32LE},
      {std::string("\x00\x00\xFE\xFF", 4), 4, TBomEncoding::Utf32BE},
      {std::string("\xFF\xFE\x00", 3), 2, TBomEncoding::Utf16LE},
      {"unit", 0, TBomEncoding::None},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.Bytes);
    TBomEncoding encoding = TBomEncoding::Utf8;
    EXPECT_EQ(DetectStreamEncoding(in, encoding), c.Length) << c.Bytes.size();
    EXPECT_EQ(encoding, c.Encoding) << c.Bytes.size();
    // The stream is rewound to its start.
    EXPECT_EQ(in.tellg(), 0);
    if (!c.Bytes.empty()) {
      EXPECT_EQ(in.get(), static_cast<unsigned char>(c.Bytes[0]));
    }
  }
}

}  // namespace
