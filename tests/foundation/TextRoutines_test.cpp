/*
 * Runs the text routines over tables: a row pairs a call, or its input, with the answer expected,
 * and a loop at the end of the test compares the two and prints the row on a mismatch. Searching,
 * cutting and column edits count characters and not bytes, so rows with accented letters, arrows
 * and malformed bytes stand beside the ASCII ones. Routines that fold ASCII letters only are
 * checked apart from those that fold by Unicode, partly on the same words. The tests share no
 * state and can run in any order.
 */
#include "foundation/TextRoutines.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kiv {
namespace {

// --- Text before and after a mark ------------------------------------------

struct TMarkCase {
  // Printed only when the comparison fails; it is what tells the rows of one loop apart.
  const char* Name;
  // Held as a function so that the call runs inside the loop, under its row's name, and not while
  // the table is being built.
  std::function<std::string()> Run;
  std::string Expected;
};

// A missing mark is not handled alike: the "before" routines and TextAfterLastChar return the
// whole text, while TextAfterTextNoCase returns an empty one. A caller that swaps one for another
// has to check this case first.
TEST(GStringTest, TextBeforeAndAfterMarks) {
  // The first match decides, whatever its case: in "caféÉ" the search for É stops at the small é
  // and leaves "caf". The Greek row needs the final ς to fold to the same capital as σ, or "ΛΌΓΟΣ"
  // would not be found in "λόγος". TextFrom raises no error for a start past the end; it gives an
  // empty text.
  const TMarkCase Cases[] = {
      {"before char absent", [] { return TextBeforeChar(':', "abc"); }, "abc"},
      {"before char", [] { return TextBeforeChar(':', "a:b:c"); }, "a"},
      {"before multibyte char", [] { return TextBeforeChar(U'→', "x→y"); }, "x"},
      {"following char", [] { return TextFollowingChar('=', "k=v=w"); }, "v=w"},
      {"after last char", [] { return TextAfterLastChar('.', "a.b.c"); }, "c"},
      {"after last char absent", [] { return TextAfterLastChar('.', "abc"); }, "abc"},
      {"before last char", [] { return TextBeforeLastChar('.', "a.b.c"); }, "a.b"},
      {"before last char absent", [] { return TextBeforeLastChar('.', "abc"); }, "abc"},
      {"before char no case", [] { return TextBeforeCharNoCase('X', "abxcd"); }, "ab"},
      {"before accented char no case", [] { return TextBeforeCharNoCase(U'É', "caféÉ"); }, "caf"},
      {"before text no case latin", [] { return TextBeforeTextNoCase("ÄB", "xxäbyy"); }, "xx"},
      {"after text no case latin", [] { return TextAfterTextNoCase("ÄB", "xxäbyy"); }, "yy"},
      {"after text no case absent", [] { return TextAfterTextNoCase("q", "abc"); }, ""},
      {"before text no case absent", [] { return TextBeforeTextNoCase("q", "abc"); }, "abc"},
      {"after text no case cyrillic", [] { return TextAfterTextNoCase("привет", "Скажи ПРИВЕТ мир"); }, " мир"},
      {"before text no case greek", [] { return TextBeforeTextNoCase("ΛΌΓΟΣ", "ο λόγος!"); }, "ο "},
      // Upper-casing changes the byte length here (dotless i to I): the cut
      // must still fall after the matched characters of the original.
      {"after text no case shrinking", [] { return TextAfterTextNoCase("I", "aıb"); }, "b"},
      {"text from", [] { return TextFrom("héllo", 2); }, "éllo"},
      {"text from zero", [] { return TextFrom("abc", 0); }, "abc"},
      {"text from beyond", [] { return TextFrom("abc", 5); }, ""},
  };
  for (const auto& C : Cases) EXPECT_EQ(C.Run(), C.Expected) << C.Name;
}

// --- Searching: 1-based positions counted in characters -------------------------

struct TPosCase {
  const char* Name;
  std::function<int32_t()> Run;
  // Positions begin at 1, which leaves 0 free to mean "not found".
  int32_t Expected;
};

// A start position is itself searched, and the result still counts from the beginning of the text:
// in "a;b;c" a start of 2 finds the mark at 2, a start of 3 finds the one at 4. A start of 0
// searches from the first character. An empty search text is never a match and gives 0.
TEST(GStringTest, SearchPositionsCountCharacters) {
  // In "ä;ö;" the second semicolon is character 4 but byte 6, so a byte count would fail that row.
  // Malformed bytes count as one character apiece, which puts the x after two of them at 3.
  // SkipBlanks stops at a tab, and gives 0 when only blanks remain.
  const TPosCase Cases[] = {
      {"char pos", [] { return CharPos('b', "aéb"); }, 3},
      {"char pos multibyte", [] { return CharPos(U'é', "aéb"); }, 2},
      {"char pos absent", [] { return CharPos('z', "abc"); }, 0},
      {"char pos after malformed bytes", [] { return CharPos('x', "\xFF\xFEx"); }, 3},
      {"char pos from", [] { return CharPosFrom("a;b;c", ';', 3); }, 4},
      {"char pos from at start", [] { return CharPosFrom("a;b;c", ';', 2); }, 2},
      {"char pos from after multibyte", [] { return CharPosFrom("ä;ö;", ';', 3); }, 4},
      {"char pos from beyond", [] { return CharPosFrom("a;b", ';', 4); }, 0},
      {"char pos from zero start", [] { return CharPosFrom("a;b", ';', 0); }, 2},
      {"skip blanks", [] { return SkipBlanks("  é x", 1); }, 3},
      {"skip blanks none", [] { return SkipBlanks("ab  ", 3); }, 0},
      {"skip blanks tab is no blank", [] { return SkipBlanks(" \tx", 1); }, 2},
      {"pos text", [] { return PosText("B", "abab"); }, 2},
      {"pos text from", [] { return PosTextFrom("B", "abab", 3); }, 4},
      {"pos text from empty text", [] { return PosTextFrom("b", "", 1); }, 0},
      {"pos text empty sub", [] { return PosTextFrom("", "ab", 1); }, 0},
      {"pos text from beyond", [] { return PosTextFrom("a", "ab", 3); }, 0},
      {"pos text ascii folding only", [] { return PosText("É", "café"); }, 0},
      {"pos text counts characters", [] { return PosText("X", "éx"); }, 2},
  };
  for (const auto& C : Cases) EXPECT_EQ(C.Run(), C.Expected) << C.Name;
}

// --- Tests -------------------------------------------------------------------------

struct TBoolCase {
  const char* Name;
  std::function<bool()> Run;
  bool Expected;
};

// The GUID rows with a moved dash and without braces keep the full 38 characters, so a check of
// the length alone would not refuse them. IsNumericText accepts blanks, points and the empty text
// but no sign; a true answer does not mean that the text converts to a number.
TEST(GStringTest, WordAndTextTests) {
  // QuotedLiteralsDiffer compares the literals pair by pair and ignores the text around them. With
  // unequal counts, as in 'x' 'y' against 'z', it answers false although the first pair differs. A
  // quote that is never closed opens no literal, so that row has nothing to compare.
  const TBoolCase Cases[] = {
      {"and", [] { return IsAndWord("AnD"); }, true},
      {"and prefix", [] { return IsAndWord("andx"); }, false},
      {"not", [] { return IsNotWord("NOT"); }, true},
      {"or", [] { return IsOrWord("oR"); }, true},
      {"xor", [] { return IsXorWord("Xor"); }, true},
      {"true", [] { return IsTrueWord("TRUE"); }, true},
      {"false", [] { return IsFalseWord("false"); }, true},
      {"boolean", [] { return IsBooleanWord("False"); }, true},
      {"boolean other", [] { return IsBooleanWord("yes"); }, false},
      {"guid", [] { return IsGuidText("{3DEA6702-BAC9-4C0A-BAAD-5B15073073B7}"); }, true},
      {"guid lower case", [] { return IsGuidText("{3dea6702-bac9-4c0a-baad-5b15073073b7}"); }, true},
      {"guid bad digit", [] { return IsGuidText("{3DEA6702-BAC9-4C0A-BAAD-5B15073073BG}"); }, false},
      {"guid dash moved", [] { return IsGuidText("{3DEA670-2BAC9-4C0A-BAAD-5B15073073B7}"); }, false},
      {"guid without braces", [] { return IsGuidText("3DEA6702-BAC9-4C0A-BAAD-5B15073073B7xx"); }, false},
      {"guid short", [] { return IsGuidText("{}"); }, false},
      {"numeric", [] { return IsNumericText("1 2.5"); }, true},
      {"numeric sign", [] { return IsNumericText("-1"); }, false},
      {"numeric empty", [] { return IsNumericText(""); }, true},
      {"non ascii", [] { return HasNonAsciiChar("abcé"); }, true},
      {"non ascii none", [] { return HasNonAsciiChar("abc~"); }, false},
      {"literals differ", [] { return QuotedLiteralsDiffer("a 'x' b", "a 'y' b"); }, true},
      {"literals same", [] { return QuotedLiteralsDiffer("'x' + 'y'", "'x' - 'y'"); }, false},
      {"literals case", [] { return QuotedLiteralsDiffer("'A'", "'a'"); }, true},
      {"literals count differs", [] { return QuotedLiteralsDiffer("'x' 'y'", "'z'"); }, false},
      {"literals unclosed", [] { return QuotedLiteralsDiffer("'x", "'y"); }, false},
      // A doubled quote is no escape: 'it''s' is the literals "it" and "s".
      {"literals doubled quote", [] { return QuotedLiteralsDiffer("'it''s'", "'it''t'"); }, true},
  };
  for (const auto& C : Cases) EXPECT_EQ(C.Run(), C.Expected) << C.Name;
}

TEST(GStringTest, AddQuotedLiteralsResumesAfterClosingQuote) {
  // Starts with an entry to show that the routine appends and does not clear the list.
  std::vector<std::string> L{"kept"};
  // After a closing quote the search starts again at the next character, so 'two''three' yields
  // two entries and the quote between them is lost. The last quote has no partner and adds
  // nothing.
  AddQuotedLiterals("a 'one' b 'two''three' 'open", L);
  EXPECT_EQ(L, (std::vector<std::string>{"kept", "one", "two", "three"}));
}

// --- Edits ------------------------------------------------------------------------

TEST(GStringTest, Edits) {
  // ReplaceColumns takes the first and last column, both included: columns 2 to 5 of "abcdef" are
  // four wide, so "XY" is padded with two blanks before the f. A longer insert is not cut. With
  // INT32_MIN for both columns nothing is removed and the insert goes in front, which also tries
  // the column arithmetic at the end of its range. CopyChars moves a start below 1 up to 1 and
  // keeps the count, so -1 and 2 give "ab".
  const TMarkCase Cases[] = {
      {"remove chars of", [] { return RemoveCharsOf("a(b)é-c", "()é"); }, "ab-c"},
      {"remove chars in array", [] { return RemoveCharsInArray("x→y z", U"→ "); }, "xyz"},
      {"remove keeps malformed byte", [] { return RemoveCharsOf("a\xFF)", ")"); }, "a\xFF"},
      {"remove ascii keeps other sequences", [] { return RemoveCharsOf("\xC3\xA9;a;\xE2\x86;", ";"); },
       "\xC3\xA9" "a\xE2\x86"},
      {"replace char", [] { return ReplaceChar("a.b.c", '.', '\\'); }, "a\\b\\c"},
      {"replace char by multibyte", [] { return ReplaceChar("aéa", 'a', U'ö'); }, "öéö"},
      {"columns padded", [] { return ReplaceColumns("abcdef", "XY", 2, 5); }, "aXY  f"},
      {"columns longer insert", [] { return ReplaceColumns("abcdef", "WXYZV", 2, 3); }, "aWXYZVdef"},
      {"columns count characters", [] { return ReplaceColumns("äbcdef", "Ü", 2, 3); }, "äÜ def"},
      {"columns from first", [] { return ReplaceColumns("abc", "X", 1, 1); }, "Xbc"},
      {"columns beyond end", [] { return ReplaceColumns("abc", "X", 2, 5); }, "aX   "},
      {"columns far before start", [] { return ReplaceColumns("abc", "X", INT32_MIN, INT32_MIN); }, "Xabc"},
      {"trim", [] { return Trim(" \t a b \r\n"); }, "a b"},
      {"trim left", [] { return TrimLeft("  a "); }, "a "},
      {"trim right", [] { return TrimRight("  a "); }, "  a"},
      {"copy chars", [] { return CopyChars("héllo", 2, 3); }, "éll"},
      {"copy chars before start", [] { return CopyChars("abc", -1, 2); }, "ab"},
      {"copy chars negative count", [] { return CopyChars("abc", 1, -1); }, ""},
  };
  for (const auto& C : Cases) EXPECT_EQ(C.Run(), C.Expected) << C.Name;
}

// Empty parts are kept at the front and in the middle, but a delimiter at the very end adds none:
// "a;" is one part, ";a" is two. The empty text has no parts at all, not one empty part.
TEST(GStringTest, SplitText) {
  struct {
    std::string S;
    // A set of single characters, not one long separator: with ",;" either of them splits.
    std::u32string Delims;
    std::vector<std::string> Expected;
  } const Cases[] = {
      {"a;b;;c", U";", {"a", "b", "", "c"}},
      {"", U";", {}},
      {"a;", U";", {"a"}},
      {";a", U";", {"", "a"}},
      {"a,b;c", U",;", {"a", "b", "c"}},
      {"é→ü→", U"→", {"é", "ü"}},
  };
  for (const auto& C : Cases) EXPECT_EQ(SplitText(C.S, C.Delims), C.Expected) << C.S;
}

// --- Case and UTF-8 primitives -------------------------------------------------------

TEST(GStringTest, CaseFoldingIsUnicodeAwareWhereTheRoutineSaysSo) {
  // The mapping is one character to one character, so ß stays as it is and does not become SS.
  // Both ı and i become I, and both σ and ς become Σ, so different texts can be equal once folded.
  EXPECT_EQ(AnsiUpperCase("straße ÿ ıi ёж σς"), "STRAßE Ÿ II ЁЖ ΣΣ");
  EXPECT_EQ(AnsiUpperCase("a\xFF" "b"), "A\xFF" "B");  // a malformed byte stays
  EXPECT_EQ(UpperCase("abcé"), "ABCé");
  EXPECT_TRUE(AnsiSameText("Ärger", "äRGER"));
  // The same pair as above: SameText folds ASCII letters only, so Ä and ä remain different.
  EXPECT_FALSE(SameText("Ärger", "äRGER"));
  EXPECT_TRUE(SameText("Abc", "aBC"));
  EXPECT_LT(AnsiCompareText("abc", "ABD"), 0);
  EXPECT_LT(AnsiCompareText("a", "ab"), 0);
  EXPECT_GT(AnsiCompareText("b", "A"), 0);
  // By plain byte value "a" (0x61) would come after "B" (0x42); the order holds only because case
  // is folded first.
  EXPECT_LT(CompareText("a", "B"), 0);
}

// The comparison per upper-cased code point, decoded from the first byte:
// AnsiCompareText must order and match every pair as this does, whether the
// texts are ASCII, mixed or malformed.
TEST(GStringTest, AnsiCompareTextAgreesWithCodePointComparison) {
  const auto Reference = [](std::string_view A, std::string_view B) {
    std::u32string Ua, Ub;
    // NextUtf8Char moves P past what it decodes; the loop has no other step, so it relies on that
    // for malformed bytes too.
    for (size_t P = 0; P < A.size();) Ua += plat::UpperCaseChar(plat::NextUtf8Char(A, P));
    for (size_t P = 0; P < B.size();) Ub += plat::UpperCaseChar(plat::NextUtf8Char(B, P));
    // Returns exactly -1, 0 or 1. The results are compared for equality below, so AnsiCompareText
    // has to give these values and not just the right sign.
    return Ua == Ub ? 0 : (Ua < Ub ? -1 : 1);
  };
  const std::string Texts[] = {"",        "a",        "A",         "ab",          "aB_1",       "abc",
                               "abd",     "ABC~",     "abc\x7f",    "\xC4rger",     "\xC3\xA4rger", "\xC3\x84RGER",
                               "Ärger2",  "i",        "I",         "\xC4\xB1",      "\xC5\xBF",     "S",
                               "UnitA.s", "unita.\xC5\xBF", "unit\xFF", "unit\xE2\x82", "zz",         "Z"};
  // The 24 texts make 576 ordered pairs, so every pair is compared both ways round and every text
  // with itself.
  for (const std::string& A : Texts) {
    for (const std::string& B : Texts) {
      EXPECT_EQ(AnsiCompareText(A, B), Reference(A, B)) << A << " / " << B;
      EXPECT_EQ(AnsiSameText(A, B), Reference(A, B) == 0) << A << " / " << B;
    }
  }
}

TEST(GStringTest, Utf8Primitives) {
  EXPECT_EQ(Utf8Length("héllo"), 5);
  EXPECT_EQ(Utf8Length("a\xE2\x82"), 3);  // truncated sequence: one character per byte
  EXPECT_EQ(Utf8Length("\xF0\x9F\x98\x80"), 1);
  // The character index counts from 0 here, unlike the 1-based search positions: index 2 is the
  // first l, after one byte for h and two for é.
  EXPECT_EQ(Utf8OffsetOfChar("héllo", 2), 3u);
  // An index past the end gives the size of the text, an offset that can still be used for
  // cutting.
  EXPECT_EQ(Utf8OffsetOfChar("ab", 9), 2u);
  EXPECT_TRUE(plat::IsValidUtf8("héllo"));
  EXPECT_FALSE(plat::IsValidUtf8("\xC0\x80"));      // overlong
  EXPECT_FALSE(plat::IsValidUtf8("\xED\xA0\x80"));  // surrogate
  // The bad byte becomes U+FFFD, three bytes long, so the text can grow. The literals are split
  // because b is a hex digit and would otherwise be read as part of the escape.
  EXPECT_EQ(SanitizeUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

// --- The class library's integer conversions --------------------------------

TEST(ClassLibraryIntegers, BothWidthsTakeTheSameFormsWithinTheirOwnRanges) {
  struct TCase {
    const char* Text;
    // No value means that the text is refused, either for its form or because it does not fit this
    // width.
    std::optional<int32_t> As32;
    std::optional<int64_t> As64;
  };
  // Hex digits fill the bits of the type while decimals must fit its signed range. So $FFFFFFFF is
  // -1 in 32 bits and 4294967295 in 64, but 2147483648 is refused in 32 bits. Leading blanks are
  // accepted, trailing ones are not, and a sign comes before the hex prefix.
  const TCase Cases[] = {
      {"42", 42, 42},
      {"  -7", -7, -7},
      {"+0", 0, 0},
      {"$FF", 255, 255},
      {"0x10", 16, 16},
      {"x1f", 31, 31},
      {"$FFFFFFFF", -1, 0xFFFFFFFF},
      {"-$1", -1, -1},
      {"2147483647", INT32_MAX, INT32_MAX},
      {"-2147483648", INT32_MIN, INT32_MIN},
      {"2147483648", std::nullopt, 2147483648LL},
      {"$100000000", std::nullopt, 0x100000000LL},
      {"$FFFFFFFFFFFFFFFF", std::nullopt, -1},
      {"9223372036854775807", std::nullopt, INT64_MAX},
      {"-9223372036854775808", std::nullopt, INT64_MIN},
      {"9223372036854775808", std::nullopt, std::nullopt},
      {"$10000000000000000", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"$", std::nullopt, std::nullopt},
      {"12 ", std::nullopt, std::nullopt},
      {"1a", std::nullopt, std::nullopt},
      {"$1g", std::nullopt, std::nullopt},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(TryStrToInt32(C.Text), C.As32) << C.Text;
    EXPECT_EQ(TryStrToInt64(C.Text), C.As64) << C.Text;
  }
}

}  // namespace
}  // namespace kiv
