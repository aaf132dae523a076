/*
 * Compares the match positions reported by TBmhSearcher with hand-written lists and with
 * std::string::find. AllMatches sets the text and walks FindFirst and FindNext until a negative
 * position; Expected builds the reference list for the random test. Matches never overlap: after a
 * hit the search resumes behind the whole pattern.
 */
#include "foundation/BoyerMooreHorspool.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kiv {
namespace {

std::vector<int32_t> AllMatches(TBmhSearcher& S, std::string_view Text) {
  S.SetText(Text);
  std::vector<int32_t> Found;
  for (int32_t P = S.FindFirst(); P >= 0; P = S.FindNext()) {
    Found.push_back(P);
    // N bytes hold at most N matches, so a longer list means the search is stuck; the comparison
    // then fails instead of the test hanging.
    if (Found.size() > Text.size() + 1) break;  // guard against a non-advancing search
  }
  return Found;
}

// Non-overlapping matches, leftmost first.
std::vector<int32_t> Expected(const std::string& Text, const std::string& Pattern) {
  std::vector<int32_t> Found;
  // Stepping by the pattern length needs a non-empty pattern, since a step of 0 would find the
  // same position for ever.
  for (size_t P = Text.find(Pattern); P != std::string::npos; P = Text.find(Pattern, P + Pattern.size()))
    Found.push_back(static_cast<int32_t>(P));
  return Found;
}

TEST(BmhSearcher, Cases) {
  struct Case {
    const char* Pattern;
    const char* Text;
    std::vector<int32_t> Found;
  };
  const Case Cases[] = {
      {"abc", "xabcabc", {1, 4}},
      {"aa", "aaaa", {0, 2}},
      {"abcdef", "abc", {}},
      {"Abc", "abc", {}},
      {"a", "banana", {1, 3, 5}},
      {"ana", "banana", {1}},
      {"x", "", {}},
      {"\xFF\x80", "\x80\xFF\x80\xFF", {1}},
  };
  for (const Case& C : Cases) {
    TBmhSearcher S;
    ASSERT_TRUE(S.SetPattern(C.Pattern));
    EXPECT_EQ(AllMatches(S, C.Text), C.Found) << C.Pattern << " in " << C.Text;
    // An exhausted search stays exhausted when asked again.
    EXPECT_EQ(S.FindNext(), -1);
  }
}

TEST(BmhSearcher, SetPatternAndSetText) {
  TBmhSearcher S;
  S.SetText("abcab");
  EXPECT_EQ(S.FindFirst(), -1);  // no pattern yet
  EXPECT_EQ(S.FindNext(), -1);
  ASSERT_TRUE(S.SetPattern("ab"));
  // A refused empty pattern leaves the previous one, "ab", in force.
  EXPECT_FALSE(S.SetPattern(""));
  EXPECT_EQ(S.GetPattern(), "ab");
  EXPECT_TRUE(S.SetPattern("ab"));
  EXPECT_EQ(S.GetText(), "abcab");
  EXPECT_EQ(AllMatches(S, "xxab"), (std::vector<int32_t>{2}));
  // FindNext straight after SetText starts from the beginning.
  S.SetPattern("ba");
  S.SetText("abab");
  EXPECT_EQ(S.FindNext(), 1);
  EXPECT_EQ(S.FindNext(), -1);
}

// Against std::string::find on random data, over pattern lengths around
// and beyond 256, on small alphabets where partial matches abound.
TEST(BmhSearcher, LongPatternsMatchStringFind) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 Rng(12345);
  const size_t Lengths[] = {1, 2, 3, 17, 254, 255, 256, 257, 300, 511, 512, 1000};
  for (int Alphabet : {2, 4, 256}) {
    for (size_t Len : Lengths) {
      for (int Round = 0; Round < 6; ++Round) {
        auto Byte = [&] { return static_cast<char>(Alphabet == 256 ? Rng() % 256 : 'a' + Rng() % Alphabet); };
        std::string Pattern(Len, ' ');
        for (char& C : Pattern) C = Byte();
        std::string Text;
        const size_t TextLen = 4000 + Rng() % 2000;
        while (Text.size() < TextLen) {
          if (Rng() % 500 == 0) {
            Text += Pattern;  // plant a match
          } else if (Rng() % 300 == 0 && Len > 1) {
            // The bytes appended next may still complete this into a real match; Expected is
            // computed from the finished text, so such a match is counted too.
            Text += Pattern.substr(0, Len - 1);  // plant a near miss
          } else {
            Text += Byte();
          }
        }
        TBmhSearcher S;
        ASSERT_TRUE(S.SetPattern(Pattern));
        ASSERT_EQ(AllMatches(S, Text), Expected(Text, Pattern)) << "alphabet " << Alphabet << " length " << Len;
      }
    }
  }
}

}  // namespace
}  // namespace kiv
