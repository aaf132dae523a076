#include "parser/CloneTokenCodes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "source/Tokenizers.h"
#include "source/Keywords.h"

namespace kiv {
namespace {

// The codes of the tokens of Text as the tokenizer of target 119 reads them.
std::vector<uint32_t> CodesOf(std::string_view Text) {
  TKeywords Keywords(119);
  TAnsiTokenizer Tokenizer(Keywords);
  Tokenizer.SetSource(Text);
  std::vector<uint32_t> Codes;
  TToken Kind = toNone;
  uint8_t Id = 0;
  std::string_view Word;
  for (Tokenizer.NextToken(Kind, Id, Word); Kind != toEndOfFile; Tokenizer.NextToken(Kind, Id, Word))
    Codes.push_back(CloneCode(Kind, Id));
  return Codes;
}

struct TCodeCase {
  const char* Text;
  std::vector<uint32_t> Codes;
};

TEST(CloneCode, EveryTokenClassHasItsCode) {
  const std::vector<TCodeCase> Cases = {
      {"and", {2}},        {"as", {3}},         {":=", {4}},          {"@", {5}},          {"^", {6}},
      {"case", {7}},       {":", {8}},          {",", {9}},           {"div", {10}},       {"/", {11}},
      {".", {12}},         {"..", {13}},        {"do", {14}},         {"downto", {15}},    {"else", {16}},
      {"=", {17}},         {"except", {18}},    {"finally", {19}},    {"for", {20}},       {"goto", {21}},
      {"Foo", {22}},       {"if", {23}},        {"in", {24}},         {"inherited", {25}}, {"is", {26}},
      {"[", {27}},         {"(.", {27}},        {"<", {28}},          {"(", {29}},         {"-", {30}},
      {"mod", {31}},       {"*", {32}},         {"nil", {33}},        {"not", {34}},       {"42", {35}},
      {"1.5e3", {35}},     {"$FF", {35}},       {"of", {37}},         {"on", {38}},        {"or", {39}},
      {"+", {40}},         {"raise", {41}},     {"repeat", {42}},     {"]", {43}},         {".)", {43}},
      {">", {44}},         {")", {45}},         {"shl", {46}},        {"shr", {47}},       {"string", {48}},
      {"'abc'", {49}},     {"#13#10", {49}},    {"then", {50}},       {"to", {51}},        {"try", {52}},
      {"until", {53}},     {"while", {54}},     {"with", {55}},       {"xor", {56}},
      // Operators of two characters come as two tokens.
      {"<=", {28, 17}},    {"<>", {28, 44}},
      // Directives and other plain words are identifiers.
      {"override Name Index Read", {22, 22, 22, 22}},
      // Structure words, ";" and comments are not collected.
      {"begin end ; var const procedure function type", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"{ c } (* c *) // c", {0, 0, 0}},
      {"\\", {0}},
  };
  for (const TCodeCase& C : Cases) EXPECT_EQ(CodesOf(C.Text), C.Codes) << C.Text;
}

TEST(CloneCode, KindHighBitIgnoredAndUnknownValuesGiveZero) {
  EXPECT_EQ(CloneCode(toComma | 0x80, 0), 9u);
  EXPECT_EQ(CloneCode(toSymbol | 0x80, kwThen), 50u);
  EXPECT_EQ(CloneCode(toSymbol, 3), 1u);
  EXPECT_EQ(CloneCode(toSymbol, 255), 0u);
  EXPECT_EQ(CloneCode(toEndOfFile, 0), 0u);
  EXPECT_EQ(CloneCode(0x7F, 0), 0u);
  EXPECT_EQ(CloneCode(toInteger, kwThen), 35u);  // the id counts for words only
}

// Every code from 1 to the last is given by exactly one (kind, id) class,
// except 36, which nothing gives; every other input gives 0.
TEST(CloneCode, CodesCoverTheirRangeOnce) {
  std::multiset<uint32_t> Seen;
  for (int Kind = 0; Kind < 128; ++Kind) {
    if (Kind == toSymbol) {
      for (int Id = 0; Id < 256; ++Id) Seen.insert(CloneCode(static_cast<uint8_t>(Kind), static_cast<uint8_t>(Id)));
    } else {
      Seen.insert(CloneCode(static_cast<uint8_t>(Kind), 0));
    }
  }
  for (uint32_t Code = 1; Code <= kCloneLastTokenCode; ++Code) {
    // Numbers (integer, float) and strings (ANSI, Unicode) have two kinds each.
    const size_t Want = Code == 36 ? 0 : (Code == 35 || Code == 49 ? 2 : 1);
    EXPECT_EQ(Seen.count(Code), Want) << Code;
  }
  for (uint32_t Code : Seen) EXPECT_LE(Code, kCloneLastTokenCode);
}

}  // namespace
}  // namespace kiv
