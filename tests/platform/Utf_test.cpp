#include "platform/Utf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Utf, Utf8AndUtf16RoundTrip) {
  const std::string Texts[] = {"", "abc", "Grüße", "€ 5", "😀 x", "\xE2\x82", "a\x80z", "\xC0\xAF", "\xED\xA0\x80"};
  // One U+FFFD for each byte that does not start a valid sequence.
  const std::u16string Expected[] = {u"", u"abc", u"Grüße", u"€ 5", u"😀 x", u"\uFFFD\uFFFD", u"a\uFFFDz",
                                     u"\uFFFD\uFFFD", u"\uFFFD\uFFFD\uFFFD"};
  for (std::size_t I = 0; I < std::size(Texts); ++I) {
    EXPECT_EQ(plat::Utf8ToUtf16(Texts[I]), Expected[I]) << I;
    EXPECT_EQ(plat::Utf8ToUtf16(plat::Utf16ToUtf8(Expected[I])), Expected[I]) << I;
  }
  // Unpaired surrogates of UTF-16 become U+FFFD.
  const char16_t Lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
  EXPECT_EQ(plat::Utf16ToUtf8(Lone), "a\uFFFDb\uFFFD");
  EXPECT_FALSE(plat::IsValidUtf8("a\x80"));
  EXPECT_TRUE(plat::IsValidUtf8("😀"));
}

// The ASCII runs are skipped in blocks: a non-ASCII byte at any place of a
// block, and a sequence cut by the end of a block, are still seen.
TEST(Utf, ValidationAcrossAsciiBlocks) {
  for (std::size_t At = 0; At < 70; ++At) {
    const std::string Ascii(At, 'a');
    EXPECT_EQ(plat::AsciiPrefixLength(Ascii + "\xC3\xA9" + std::string(40, 'b')), At) << At;
    EXPECT_TRUE(plat::IsValidUtf8(Ascii + "\xC3\xA9" + std::string(At, 'b'))) << At;
    EXPECT_FALSE(plat::IsValidUtf8(Ascii + "\xC3" + std::string(At + 1, 'b'))) << At;  // cut sequence
    EXPECT_FALSE(plat::IsValidUtf8(Ascii + "\xFF")) << At;
    EXPECT_EQ(plat::AsciiPrefixLength(Ascii), At);
  }
}

TEST(Utf, EightBitText) {
  EXPECT_EQ(plat::Cp1252ToUtf8("caf\xE9 \x80 \x81"), "café € \u0081");
  EXPECT_EQ(plat::Utf8ToCp1252("café € 😀"), "caf\xE9 \x80 ?");
  // Valid UTF-8 stays, stray bytes read as Windows-1252.
  EXPECT_EQ(plat::Utf8OrCp1252ToUtf8("€ caf\xE9 \xE2\x82"), "€ café â‚");
}

TEST(Utf, CaseAndLength) {
  EXPECT_TRUE(plat::SameTextUtf8("Äpfel.PAS", "äpfel.pas"));
  EXPECT_TRUE(plat::SameTextUtf8("ΣΟΦΙΑ", "σοφια"));
  EXPECT_FALSE(plat::SameTextUtf8("abc", "abd"));
  EXPECT_FALSE(plat::SameTextUtf8("abc", "ab"));
  EXPECT_EQ(plat::UpperCaseUtf8("grüße\x80"), "GRÜßE\x80");  // one character for one; bad bytes kept
  EXPECT_EQ(plat::Utf8Prefix("aé😀b", 3), "aé😀");
  EXPECT_EQ(plat::Utf8Prefix("ab", 5), "ab");
}

// Native text with bytes that are no UTF-8 passes through UTF-16 whole;
// the private-use characters of the encoding, already in a text, come back
// as they were; valid text without them is not changed.
TEST(Utf, NativeBytesPassThroughUtf16) {
  struct TCase {
    std::string Native;
    std::string Encoded;
  };
  const std::vector<TCase> Cases = {
      {"/tmp/caf\xE9/P.dpr", "/tmp/caf\xEF\x83\xA9/P.dpr"},                 // Latin-1 e acute: U+F0E9
      {"a\xC3", "a\xEF\x83\x83"},                                          // a sequence cut short
      {"\xFF\x80", "\xEF\x83\xBF\xEF\x82\x80"},                             // two stray bytes
      {"x\xEF\x83\xA9y", "x\xEF\x81\x9D\xEF\x83\xA9y"},                    // U+F0E9 itself
      {"x\xEF\x81\x9Dy", "x\xEF\x81\x9D\xEF\x81\x9Dy"},                    // the escape itself
      {"caf\xC3\xA9 \xEF\x81\x9C \xEF\xBF\xBD", "caf\xC3\xA9 \xEF\x81\x9C \xEF\xBF\xBD"},  // valid
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(plat::EncodeNativeBytes(C.Native), C.Encoded) << C.Native;
    EXPECT_TRUE(plat::IsValidUtf8(C.Encoded)) << C.Native;
    EXPECT_EQ(plat::DecodeNativeBytes(C.Encoded), C.Native) << C.Native;
    EXPECT_EQ(plat::Utf16ToNativeText(plat::NativeTextToUtf16(C.Native)), C.Native) << C.Native;
  }
  // An escape before any other character is kept.
  EXPECT_EQ(plat::DecodeNativeBytes("\xEF\x81\x9D\xEF\x81\x9Cz\xEF\x81\x9D"), "\xEF\x81\x9D\xEF\x81\x9Cz\xEF\x81\x9D");
}

}  // namespace
