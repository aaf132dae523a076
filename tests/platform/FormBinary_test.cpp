// Binary form files to their text form: fixtures made by an independent
// converter from the text beside them, each value type of the format, and
// damaged input that must end with an error, never a crash or a hang.
#include "platform/FormBinary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
// KIV_FIXTURES must be a macro for a string literal, as the compiler joins it with the literal
// after it.
const fs::path kForms = KIV_FIXTURES "/platform/forms";

// Binary mode keeps the bytes unchanged, zeros and line ends included. A file that cannot be
// opened gives an empty string, not an error, so callers notice it through their own checks.
std::string ReadFile(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

TEST(FormBinary, FixturesGiveBackTheirText) {
  const struct {
    const char* Binary;
    const char* Text;
  } Cases[] = {{"Main.dfm", "Main.txt"}, {"Child.dfm", "Child.txt"}, {"ChildRes.dfm", "Child.txt"}};
  for (const auto& C : Cases) {
    const std::string Bytes = ReadFile(kForms / C.Binary);
    ASSERT_TRUE(plat::IsBinaryForm(Bytes)) << C.Binary;
    const plat::TFormTextResult R = plat::BinaryFormToText(Bytes);
    ASSERT_TRUE(R.Ok) << C.Binary << ": " << R.Error;
    // The text must agree byte for byte, line ends included.
    EXPECT_EQ(R.Text, ReadFile(kForms / C.Text)) << C.Binary;
  }
  EXPECT_FALSE(plat::IsBinaryForm(ReadFile(kForms / "Main.txt")));
}

// Builds binary forms by hand for the value types a text converter does not
// produce from plain text.
struct TBytes {
  std::string S;
  // Takes ints so that bytes from 0x80 up can be listed without casts. Like the other appenders it
  // returns the object itself, so that calls chain in the order of the file.
  TBytes& B(std::initializer_list<int> Bytes) {
    for (int X : Bytes) S += static_cast<char>(X);
    return *this;
  }
  // Writes one length byte and then the text, so the text can have 255 bytes at most: "TX" becomes
  // 02 54 58.
  TBytes& Str(std::string_view Text) {
    S += static_cast<char>(Text.size());
    S += Text;
    return *this;
  }
  template <typename T>
  TBytes& Raw(T Value) {
    // The bytes are copied in the machine's own order. The cases rely on that being little-endian,
    // the order of the hand-written UTF-16 units below.
    char Buf[sizeof(T)];
    std::memcpy(Buf, &Value, sizeof(T));
    S.append(Buf, sizeof(T));
    return *this;
  }
};

// "TPF0", an object TX named X, one property P of the given value bytes,
// no children.
std::string OneProperty(const std::string& Value) {
  TBytes F;
  F.S = "TPF0";
  F.Str("TX").Str("X").Str("P");
  F.S += Value;
  // The first zero ends the property list, the second the list of children.
  F.B({0, 0});
  return F.S;
}

// Returns just the text after "P = ". Failures come back as text too, so that a mismatch in the
// case table shows the reason.
std::string ValueText(const std::string& Value) {
  const plat::TFormTextResult R = plat::BinaryFormToText(OneProperty(Value));
  if (!R.Ok) return "error: " + R.Error;
  const std::string Head = "object X: TX\r\n  P = ";
  const std::string Tail = "\r\nend\r\n";
  // The size check comes before the subtraction below, which is unsigned and would wrap around for
  // a text shorter than head and tail together.
  if (R.Text.compare(0, Head.size(), Head) != 0 || R.Text.size() < Head.size() + Tail.size()) return "bad: " + R.Text;
  return R.Text.substr(Head.size(), R.Text.size() - Head.size() - Tail.size());
}

// The first byte of each value is its type. Types 12 and 20 count bytes: the four bytes C3 A9 78
// 09 are read as UTF-8 and give #233, 'x' and #9. Type 18 counts 16-bit units: 3D D8 00 DE are two
// units, 0xD83D = 55357 and 0xDE00 = 56832, and each gets its own # code although together they
// form one character.
TEST(FormBinary, ValueTypes) {
  const struct {
    std::string Value;
    std::string Text;
  } Cases[] = {
      {TBytes().B({2, 0x80}).S, "-128"},
      {TBytes().B({3}).Raw<int16_t>(-300).S, "-300"},
      {TBytes().B({19}).Raw<int64_t>(INT64_MIN).S, "-9223372036854775808"},
      {TBytes().B({21}).Raw<double>(0.1).S, "0.100000000000000000"},
      {TBytes().B({21}).Raw<double>(-2.5e-6).S, "-0.000002500000000000"},
      {TBytes().B({21}).Raw<double>(1e-30).S, "0.000000000000000000"},
      {TBytes().B({15}).Raw<float>(1.5f).S, "1.5s"},
      {TBytes().B({15}).Raw<float>(0.1f).S, "0.100000001490116s"},
      {TBytes().B({16}).Raw<int64_t>(15000).S, "15000c"},
      {TBytes().B({17}).Raw<double>(45000.25).S, "45000.25d"},
      {TBytes().B({17}).Raw<double>(1e20).S, "1E20d"},
      {TBytes().B({17}).Raw<double>(1e-6).S, "1E-6d"},
      {TBytes().B({6}).Str("caf\xE9 \x80").S, "'caf'#233' '#8364"},
      {TBytes().B({12}).Raw<uint32_t>(3).S + "a'b", "'a'#39'b'"},
      {TBytes().B({20}).Raw<uint32_t>(4).S + "\xC3\xA9x\t", "#233'x'#9"},
      {TBytes().B({18}).Raw<uint32_t>(2).B({0x3D, 0xD8, 0x00, 0xDE}).S, "#55357#56832"},
      {TBytes().B({6, 0}).S, "''"},
      {TBytes().B({7}).Str("clRed").S, "clRed"},
      {TBytes().B({8}).S, "False"},
      {TBytes().B({9}).S, "True"},
      {TBytes().B({13}).S, "nil"},
      {TBytes().B({0}).S, "Null"},
      {TBytes().B({11}).Str("fsBold").Str("fsItalic").B({0}).S, "[fsBold, fsItalic]"},
      {TBytes().B({10}).Raw<uint32_t>(2).B({0xAB, 0x01}).S, "{AB01}"},
      {TBytes().B({1, 2, 1, 9, 0}).S, "(\r\n    1\r\n    True)"},
      {TBytes().B({14, 2, 7, 1}).Str("N").B({2, 4, 0, 1, 0, 0}).S,
       "<\r\n    item [7]\r\n      N = 4\r\n    end\r\n    item\r\n    end>"},
  };
  for (const auto& C : Cases) EXPECT_EQ(ValueText(C.Value), C.Text);
}

TEST(FormBinary, LongStringsWrapAfterSixtyFourCharacters) {
  // 130 characters make two full pieces of 64 and a rest of 2.
  const std::string Text(130, 'a');
  TBytes V;
  V.B({12}).Raw<uint32_t>(static_cast<uint32_t>(Text.size()));
  V.S += Text;
  const std::string Expected = "\r\n    '" + std::string(64, 'a') + "' +\r\n    '" + std::string(64, 'a') +
                               "' +\r\n    'aa'";
  EXPECT_EQ(ValueText(V.S), Expected);
}

TEST(FormBinary, DamagedInputEndsWithAnError) {
  const std::string Good = ReadFile(kForms / "Main.dfm");
  // Without this check, a fixture that never converts would let the loop below pass for the wrong
  // reason.
  ASSERT_TRUE(plat::BinaryFormToText(Good).Ok);
  // Tries each proper prefix, from the empty input to the file without its last byte.
  for (size_t N = 0; N < Good.size(); ++N) EXPECT_FALSE(plat::BinaryFormToText(Good.substr(0, N)).Ok) << N;

  // The lengths are picked near the 32-bit limits, where adding to them or doubling them can
  // overflow: 0x7FFFFFFF wide characters take 0xFFFFFFFE bytes. The last case states its size of 7
  // because the zero byte would otherwise end the literal.
  const std::string Cases[] = {
      "TPF1",
      OneProperty(TBytes().B({99}).S),                                  // unknown value type
      OneProperty(TBytes().B({12}).Raw<uint32_t>(0xFFFFFFF0u).S),      // length beyond the data
      OneProperty(TBytes().B({18}).Raw<uint32_t>(0x7FFFFFFFu).S),      // wide length beyond the data
      OneProperty(TBytes().B({10}).Raw<uint32_t>(0x80000000u).S),      // binary length beyond the data
      OneProperty(TBytes().B({14, 2, 1, 5}).S),                        // collection item without its list
      std::string("\xFF\x0A\x00NAME", 7),                               // resource header without a signature
  };
  for (const std::string& Bytes : Cases) {
    const plat::TFormTextResult R = plat::BinaryFormToText(Bytes);
    EXPECT_FALSE(R.Ok);
    EXPECT_FALSE(R.Error.empty());
  }
}

TEST(FormBinary, DeepNestingIsRefused) {
  for (const int Depth : {100, 100000}) {
    TBytes F;
    F.S = "TPF0";
    for (int I = 0; I < Depth; ++I) F.Str("TX").Str("X").B({0});  // no properties, then a child
    // Closes the child list of each object opened above, so the input is well formed and depth is
    // the sole reason to refuse it.
    for (int I = 0; I < Depth; ++I) F.B({0});
    const plat::TFormTextResult R = plat::BinaryFormToText(F.S);
    EXPECT_EQ(R.Ok, Depth <= plat::kMaxFormNesting) << Depth << " " << R.Error;
  }
  TBytes Lists;
  Lists.S = "TPF0";
  Lists.Str("TX").Str("X").Str("P");
  // Each byte opens a list inside the previous one and none is closed. The input is invalid in any
  // case; what counts is that the call returns instead of running out of stack.
  for (int I = 0; I < 100000; ++I) Lists.B({1});
  EXPECT_FALSE(plat::BinaryFormToText(Lists.S).Ok);
}

}  // namespace
