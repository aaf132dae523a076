#include "foundation/TextHash.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv {
namespace {

// Every length and every byte position: a changed byte is always seen, a
// letter of other case never (and hashes follow), non-letters never fold.
TEST(TextHash, EveryPositionOfEveryLength) {
  for (size_t Len = 1; Len <= 33; ++Len) {
    std::string Base;
    for (size_t I = 0; I < Len; ++I) Base += static_cast<char>('a' + I % 26);
    for (size_t Pos = 0; Pos < Len; ++Pos) {
      std::string Other = Base;
      Other[Pos] = static_cast<char>(Other[Pos] - 32);  // upper-case letter
      EXPECT_TRUE(SameTextAscii(Base, Other)) << Len << "@" << Pos;
      EXPECT_EQ(HashTextAsciiNoCase(Base), HashTextAsciiNoCase(Other)) << Len << "@" << Pos;
      EXPECT_NE(HashTextExact(Base), HashTextExact(Other)) << Len << "@" << Pos;

      for (char Changed : {'#', '\xC3', '{', '@', '`', '['}) {
        Other = Base;
        Other[Pos] = Changed;
        EXPECT_FALSE(SameTextAscii(Base, Other)) << Len << "@" << Pos << " " << int(Changed);
      }
    }
    EXPECT_FALSE(SameTextAscii(Base, Base + "a"));
  }
  EXPECT_TRUE(SameTextAscii("", ""));
  EXPECT_NE(HashTextExact(""), HashTextExact(std::string(1, '\0')));
}

}  // namespace
}  // namespace kiv
