// The tokenizers: token kinds and texts of the tricky cases, keyword ids,
// lines and columns, truncated input, and reading across buffer refills.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/EngineErrors.h"
#include "source/Tokenizers.h"

namespace kiv {
namespace {

// The targets sit at or around the points where behaviour changes. 8 is the highest target that
// still gets the older tokenizer, as CreateTokenizerChoosesByTarget checks with 8 and 9. 95 and 96
// lie on either side of digit separators, while 106 and 119 both get the UTF-8 tokenizer but
// differ on multi-line literals.
constexpr TCompilerTarget kUtf8Target = 119;   // multi-line literals known
constexpr TCompilerTarget kUtf8Old = 106;      // UTF-8 tokenizer without them
constexpr TCompilerTarget kAnsiTarget = 8;
constexpr TCompilerTarget kDelphi11 = 96;       // digit separators and binary literals known
constexpr TCompilerTarget kBeforeDelphi11 = 95;

struct TTok {
  TToken Kind;
  std::string Text;
  uint8_t KeywordId = 0;
  int32_t Line = 0;
  int32_t Column = 0;
};

// Every token up to and including toEndOfFile. A tokenizer that does not
// progress fails instead of hanging.
std::vector<TTok> TokenizeWith(TAnsiTokenizer& Tokenizer, std::string_view Source) {
  Tokenizer.SetSource(Source);
  std::vector<TTok> Tokens;
  // Each token must use up at least one byte, so a source of N bytes gives at most N tokens and
  // then the end. Three bytes such as "+-*" need four reads, and the limit of five leaves one
  // spare. Only a tokenizer that stands still gets past the loop to the failure below.
  for (size_t Guard = 0; Guard < Source.size() + 2; ++Guard) {
    TTok T;
    Tokenizer.NextToken(T.Kind, T.KeywordId, T.Text);
    // The position belongs to the latest NextToken, so it has to be taken before the next call
    // moves it.
    T.Line = Tokenizer.Line();
    T.Column = Tokenizer.TokenColumn();
    Tokens.push_back(T);
    if (T.Kind == toEndOfFile) return Tokens;
  }
  ADD_FAILURE() << "no end of input after " << Source.size() + 2 << " tokens";
  return Tokens;
}

std::vector<TTok> Tokenize(std::string_view Source, TCompilerTarget Target) {
  // Locals are destroyed in reverse order, so the keyword table declared first outlives the
  // tokenizer that is built with it. The returned tokens own their texts and depend on neither.
  const TKeywords Keywords(Target);
  const auto Tokenizer = CreateTokenizer(Target, Keywords);
  return TokenizeWith(*Tokenizer, Source);
}

// Joins the tokens as "kind:text " with the kind as its enum number, for failure messages. An
// assignment token shows up as its number followed by "::=", because the separator is a colon too.
std::string Describe(const std::vector<TTok>& Tokens) {
  std::string S;
  for (const TTok& T : Tokens) S += std::to_string(T.Kind) + ":" + T.Text + " ";
  return S;
}

// One row of the table below. Source is a std::string rather than a char pointer so that it can
// carry NUL bytes, as NulBytesAreBlanks does by passing an explicit length. Name becomes part of
// the test's name, so it must be unique and consist of letters, digits or underscores.
struct TKindsCase {
  const char* Name;
  std::string Source;
  TCompilerTarget Target;
  std::vector<std::pair<TToken, std::string>> Expected;  // before toEndOfFile
};

class TokenKindsTest : public ::testing::TestWithParam<TKindsCase> {};

TEST_P(TokenKindsTest, KindsAndTexts) {
  const TKindsCase& C = GetParam();
  const std::vector<TTok> Tokens = Tokenize(C.Source, C.Target);
  // This has to stop the test on a mismatch, since the loop below indexes Tokens by the positions
  // in Expected. The extra one is the toEndOfFile token, which the rows leave out.
  ASSERT_EQ(Tokens.size(), C.Expected.size() + 1) << Describe(Tokens);
  for (size_t I = 0; I < C.Expected.size(); ++I) {
    EXPECT_EQ(Tokens[I].Kind, C.Expected[I].first) << "token " << I << ": " << Describe(Tokens);
    EXPECT_EQ(Tokens[I].Text, C.Expected[I].second) << "token " << I;
  }
  EXPECT_EQ(Tokens.back().Kind, toEndOfFile);
  // The end token must also clear the caller's text, or the previous token's text would still
  // stand in it.
  EXPECT_EQ(Tokens.back().Text, "");
}

// A literal becomes toUnicodeString only when the UTF-8 tokenizer meets non-ASCII bytes written
// out in it; character codes such as #233 leave it toAnsiString, though their text is UTF-8 as
// well. Two surrogate codes in a row join into one character: for #$D83D#$DE00, $3D * $400 + $200
// + $10000 = $1F600, which is the four bytes F0 9F 98 80. A lone surrogate or a code out of range
// turns into U+FFFD, the bytes EF BF BD. Rows ending in "Old" mostly pin down where the older
// tokenizer differs, for example in taking "-5" as one number.
const TKindsCase kKindsCases[] = {
    {"Assignment", "a:=b", kUtf8Target, {{toSymbol, "a"}, {toAssignment, ":="}, {toSymbol, "b"}}},
    {"TwoCharComparisonsAreSplit", "x<=y<>z", kUtf8Target,
     {{toSymbol, "x"}, {toLeftChevron, "<"}, {toEquals, "="}, {toSymbol, "y"}, {toLeftChevron, "<"},
      {toRightChevron, ">"}, {toSymbol, "z"}}},
    {"Punctuation", "+-*/,;=<>@\\^[]():.. . ^", kUtf8Target,
     {{toPlus, "+"}, {toMinus, "-"}, {toMultiply, "*"}, {toDiv, "/"}, {toComma, ","}, {toSemicolon, ";"},
      {toEquals, "="}, {toLeftChevron, "<"}, {toRightChevron, ">"}, {toAt, "@"}, {toBackslash, "\\"},
      {toCaret, "^"}, {toLeftBrack, "["}, {toRightBrack, "]"}, {toLeftPar, "("}, {toRightPar, ")"},
      {toColon, ":"}, {toDoubleDot, ".."}, {toDot, "."}, {toCaret, "^"}}},
    {"BracketDigraphs", "a(.1.)", kUtf8Target,
     {{toSymbol, "a"}, {toLeftBrack, "["}, {toInteger, "1"}, {toRightBrack, "]"}}},
    {"BracketDigraphsOld", "a(.i.)", kAnsiTarget,
     {{toSymbol, "a"}, {toLeftBrack, "["}, {toSymbol, "i"}, {toRightBrack, "]"}}},
    {"DoubledQuote", "'it''s'", kUtf8Target, {{toAnsiString, "it's"}}},
    {"EmptyLiteral", "''", kUtf8Target, {{toAnsiString, ""}}},
    {"QuoteOnly", "''''", kUtf8Target, {{toAnsiString, "'"}}},
    {"CharCode", "#65", kUtf8Target, {{toAnsiString, "A"}}},
    {"CharCodeInLiteral", "'a'#13'b'", kUtf8Target, {{toAnsiString, "a\rb"}}},
    {"CharCodeRunIsOneCharEach", "'a'#13#10'b'", kUtf8Target, {{toAnsiString, "a\r\nb"}}},
    {"HexCharCodes", "#$0D#$0a#$41", kUtf8Target, {{toAnsiString, "\r\nA"}}},
    {"CharCodesOld", "#13#10'x'#$41", kAnsiTarget, {{toAnsiString, "\r\nxA"}}},
    {"CharCodeAboveAscii", "#233#$20AC", kUtf8Target, {{toAnsiString, "\xC3\xA9\xE2\x82\xAC"}}},
    {"SurrogatePairCodes", "#$D83D#$DE00", kUtf8Target, {{toAnsiString, "\xF0\x9F\x98\x80"}}},
    {"LoneSurrogateCode", "#$D800'x'#$DC00", kUtf8Target, {{toAnsiString, "\xEF\xBF\xBDx\xEF\xBF\xBD"}}},
    {"HugeCharCode", "#99999999999999999999", kUtf8Target, {{toAnsiString, "\xEF\xBF\xBD"}}},
    {"NonAsciiLiteral", "'\xC3\xA9t\xC3\xA9'", kUtf8Target, {{toUnicodeString, "\xC3\xA9t\xC3\xA9"}}},
    {"NonAsciiLiteralOld", "'\xC3\xA9'", kAnsiTarget, {{toAnsiString, "\xC3\xA9"}}},
    {"LiteralThenSemicolon", "s:='a' ;", kUtf8Target,
     {{toSymbol, "s"}, {toAssignment, ":="}, {toAnsiString, "a"}, {toSemicolon, ";"}}},
    {"Range", "1..9", kUtf8Target, {{toInteger, "1"}, {toDoubleDot, ".."}, {toInteger, "9"}}},
    {"RangeOld", "1..9", kAnsiTarget, {{toInteger, "1"}, {toDoubleDot, ".."}, {toInteger, "9"}}},
    {"FloatRangeOld", "1.5..2", kAnsiTarget, {{toFloat, "1.5"}, {toDoubleDot, ".."}, {toInteger, "2"}}},
    {"Exponent", "1.5e-3 2E+4 7e2", kUtf8Target, {{toFloat, "1.5e-3"}, {toFloat, "2E+4"}, {toFloat, "7e2"}}},
    {"ExponentOld", "1.5e-3 7e2", kAnsiTarget, {{toFloat, "1.5e-3"}, {toFloat, "7e2"}}},
    {"Subtraction", "1-2", kUtf8Target, {{toInteger, "1"}, {toMinus, "-"}, {toInteger, "2"}}},
    {"SignedNumberOld", "-5 -.5 - 5", kAnsiTarget,
     {{toInteger, "-5"}, {toFloat, "-.5"}, {toMinus, "-"}, {toInteger, "5"}}},
    {"SignAfterFloatOld", "1.5-2", kAnsiTarget, {{toFloat, "1.5"}, {toInteger, "-2"}}},
    {"Hex", "$FF $1a $", kUtf8Target, {{toInteger, "$FF"}, {toInteger, "$1a"}, {toInteger, "$"}}},
    {"DSuffix", "12d", kUtf8Target, {{toAnsiString, "12d"}}},
    {"NumberThenWord", "2abc", kUtf8Target, {{toInteger, "2"}, {toSymbol, "abc"}}},
    {"NumberThenKeyword", "1then 12div 3", kUtf8Target,
     {{toInteger, "1"}, {toSymbol, "then"}, {toInteger, "12"}, {toSymbol, "div"}, {toInteger, "3"}}},
    {"Ampersand", "&123 &begin", kUtf8Target, {{toSymbol, "&123"}, {toSymbol, "&begin"}}},
    {"NonAsciiIdentifier", "\xC3\xA4x \xCF\x80", kUtf8Target, {{toSymbol, "\xC3\xA4x"}, {toSymbol, "\xCF\x80"}}},
    {"NonAsciiIdentifierOld", "a\xC3\xA4x", kAnsiTarget,
     {{toSymbol, "a"}, {toNone, "\xC3"}, {toNone, "\xA4"}, {toSymbol, "x"}}},
    {"StrayBytes", "! \" % ? ` | } ~", kUtf8Target,
     {{toNone, "!"}, {toNone, "\""}, {toNone, "%"}, {toNone, "?"}, {toNone, "`"}, {toNone, "|"}, {toNone, "}"},
      {toNone, "~"}}},
    {"NulBytesAreBlanks", std::string("a\0b", 3), kUtf8Target, {{toSymbol, "a"}, {toSymbol, "b"}}},
    {"BraceComment", "{ a }x", kUtf8Target, {{toComment, " a "}, {toSymbol, "x"}}},
    {"ParenCommentDropsStars", "(* a*b **)x", kUtf8Target, {{toComment, " ab "}, {toSymbol, "x"}}},
    {"ParenStarParenIsNoClose", "(*)*)", kUtf8Target, {{toComment, ")"}}},
    {"SlashComment", "a// x\r\nb", kUtf8Target, {{toSymbol, "a"}, {toSlashComment, " x"}, {toSymbol, "b"}}},
    {"CommentsDoNotNest", "{ (* } (* { *) *)", kUtf8Target,
     {{toComment, " (* "}, {toComment, " { "}, {toMultiply, "*"}, {toRightPar, ")"}}},
    {"Directive", "{$DEFINE X}(*$I a.inc*)", kUtf8Target, {{toComment, "$DEFINE X"}, {toComment, "$I a.inc"}}},
    {"Division", "a/b", kUtf8Target, {{toSymbol, "a"}, {toDiv, "/"}, {toSymbol, "b"}}},
    {"Empty", "", kUtf8Target, {}},
    {"BlanksOnly", " \t\r\n \n", kAnsiTarget, {}},
    // Truncated input: every unterminated token ends with the input.
    {"OpenBrace", "x { abc", kUtf8Target, {{toSymbol, "x"}, {toComment, " abc"}}},
    {"OpenParenComment", "(* abc*", kUtf8Target, {{toComment, " abc"}}},
    {"OpenSlashComment", "// abc", kUtf8Target, {{toSlashComment, " abc"}}},
    {"OpenQuote", "'abc", kUtf8Target, {{toAnsiString, "abc"}}},
    {"OpenQuoteOld", "'abc", kAnsiTarget, {{toAnsiString, "abc"}}},
    {"OpenQuoteAtLineEndOld", "'ab\n", kAnsiTarget, {{toAnsiString, "ab"}}},
    {"OpenQuoteEndsAtLineEnd", "'abc\nx", kUtf8Target, {{toAnsiString, "abc"}, {toSymbol, "x"}}},
    {"OpenQuoteOldRunsOverTheLine", "'ab\ncd'x", kAnsiTarget, {{toAnsiString, "abcd"}, {toSymbol, "x"}}},
    {"OpenMultiLine", "'''\nabc", kUtf8Target, {{toAnsiString, "abc"}}},
    {"LoneHash", "#", kUtf8Target, {{toAnsiString, std::string(1, '\0')}}},
    {"HashDollar", "#$", kUtf8Target, {{toAnsiString, std::string(1, '\0')}}},
    {"OpenParen", "(", kUtf8Target, {{toLeftPar, "("}}},
    {"TrailingDot", "1.", kUtf8Target, {{toFloat, "1."}}},
    {"TrailingColon", ":", kUtf8Target, {{toColon, ":"}}},
    {"TrailingMinusOld", "-", kAnsiTarget, {{toMinus, "-"}}},
    // Multi-line literals (Delphi 12 and later).
    {"MultiLine", "x := '''\nab\ncd\n''';", kUtf8Target,
     {{toSymbol, "x"}, {toAssignment, ":="}, {toAnsiString, "ab\ncd"}, {toSemicolon, ";"}}},
    {"MultiLineCrLf", "'''\r\nab\r\n\r\ncd\r\n'''", kUtf8Target, {{toAnsiString, "ab\n\ncd"}}},
    {"MultiLineEmpty", "'''\n'''", kUtf8Target, {{toAnsiString, ""}}},
    {"MultiLineFiveQuotes", "'''''\nab'''c\n'''''#33", kUtf8Target, {{toAnsiString, "ab'''c!"}}},
    {"MultiLineNonAscii", "'''\n\xC3\xA9\n'''", kUtf8Target, {{toUnicodeString, "\xC3\xA9"}}},
    {"MultiLineNeedsItsTarget", "'''\nx y\n'''", kUtf8Old,
     {{toAnsiString, "'"}, {toSymbol, "x"}, {toSymbol, "y"}, {toAnsiString, "'"}}},
    {"ThreeQuotesMidLine", "'''a'''", kUtf8Target, {{toAnsiString, "'a'"}}},
    // An indented closing run closes too; its indentation leaves every line.
    {"MultiLineIndentedClose", "x := '''\n    ab\n      cd\n\n    ''';", kUtf8Target,
     {{toSymbol, "x"}, {toAssignment, ":="}, {toAnsiString, "ab\n  cd\n"}, {toSemicolon, ";"}}},
    {"MultiLineTabIndentedClose", "'''\r\n\tab\r\n\t'''#33", kUtf8Target, {{toAnsiString, "ab!"}}},
    {"MultiLineRunAfterTextIsText", "'''\nab '''\n''' x", kUtf8Target, {{toAnsiString, "ab '''"}, {toSymbol, "x"}}},
    {"MultiLineLoneCr", "'''\rab\r'''x", kUtf8Target, {{toAnsiString, "ab"}, {toSymbol, "x"}}},
    // A lone CR ends a line: a "//" comment stops there.
    {"SlashCommentEndsAtLoneCr", "a// x\rb", kUtf8Target, {{toSymbol, "a"}, {toSlashComment, " x"}, {toSymbol, "b"}}},
    // Digit separators and binary literals (Delphi 11 and later).
    {"DigitSeparators", "1_000 $FF_FF 1_0.5e1_0 %01_01", kDelphi11,
     {{toInteger, "1_000"}, {toInteger, "$FF_FF"}, {toFloat, "1_0.5e1_0"}, {toInteger, "%01_01"}}},
    {"DigitSeparatorsNeedTheirTarget", "1_000 %01", kBeforeDelphi11,
     {{toInteger, "1"}, {toSymbol, "_000"}, {toNone, "%"}, {toInteger, "01"}}},
    // Anywhere after the first digit or the prefix, doubled or last.
    {"SeparatorsAnywhereAfterTheFirstDigit", "123_ $_1_ %_01 12_3_.1_ 1__2", kDelphi11,
     {{toInteger, "123_"}, {toInteger, "$_1_"}, {toInteger, "%_01"}, {toFloat, "12_3_.1_"}, {toInteger, "1__2"}}},
    {"NoBinaryLiteralWithoutDigits", "%2 _1", kDelphi11, {{toNone, "%"}, {toInteger, "2"}, {toSymbol, "_1"}}},
};

// The lambda names each test after its row, giving Tokens/TokenKindsTest.KindsAndTexts/Range
// instead of a bare index, so one row can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Tokens, TokenKindsTest, ::testing::ValuesIn(kKindsCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The lookup ignores case, so "Begin" yields kwBegin. The same words inside a literal or a comment
// yield 0, because only word tokens are looked up.
TEST(TokenizerTest, WordsCarryTheirReservedWordIdAndNothingElseDoes) {
  const std::vector<TTok> New = Tokenize("Begin class read 'begin' {end} 1", 119);
  ASSERT_EQ(New.size(), 7u);
  EXPECT_EQ(New[0].KeywordId, kwBegin);
  EXPECT_EQ(New[1].KeywordId, kwClass);
  EXPECT_EQ(New[2].KeywordId, 0);  // a directive is a plain word here
  for (size_t I = 3; I < New.size(); ++I) EXPECT_EQ(New[I].KeywordId, 0) << I;
  // Which words are reserved depends on the target: at 0, "class" is still an ordinary identifier,
  // whereas "interrupt" is reserved.
  const std::vector<TTok> Old = Tokenize("class interrupt", 0);
  EXPECT_EQ(Old[0].KeywordId, 0);
  EXPECT_EQ(Old[1].KeywordId, kwInterrupt);
}

TEST(TokenizerTest, LinesAndColumns) {
  const std::vector<TTok> T = Tokenize("a\n  bb := {x\ny} c // d\r\n\te '1\n", 119);
  // a, bb, :=, {x y}, c, //, e, '1 (unterminated), end
  ASSERT_EQ(T.size(), 9u) << Describe(T);
  const int32_t Lines[] = {0, 1, 1, 2, 2, 3, 3, 3, 4};
  // One entry fewer than Lines, as the column of the end token is not checked. Columns count bytes
  // from 0 and a tab counts as one, which puts "e" after the tab at 1. The 8 is the opening brace
  // on the comment's first line, and the 3 after it is "c" on the next line.
  const int32_t Columns[] = {0, 2, 5, 8, 3, 5, 1, 3};
  for (size_t I = 0; I < T.size(); ++I) EXPECT_EQ(T[I].Line, Lines[I]) << I << " " << T[I].Text;
  for (size_t I = 0; I + 1 < T.size(); ++I) EXPECT_EQ(T[I].Column, Columns[I]) << I << " " << T[I].Text;
}

// Every line end counts once: LF, CR LF and a lone CR, also inside comments
// and multi-line literals.
TEST(TokenizerTest, LoneCarriageReturnsEndLines) {
  const std::vector<TTok> T = Tokenize("a\rb\r\nc\n{x\ry}d(*\r*)e//\rf '''\rg\r'''h", 119);
  // a, b, c, {x y}, d, (* *), e, //, f, literal, h, end
  ASSERT_EQ(T.size(), 12u) << Describe(T);
  const int32_t Lines[] = {0, 1, 2, 4, 4, 5, 5, 6, 6, 8, 8, 8};
  for (size_t I = 0; I < T.size(); ++I) EXPECT_EQ(T[I].Line, Lines[I]) << I << " " << T[I].Text;
}

TEST(TokenizerTest, EndOfInputRepeats) {
  const TKeywords Keywords(119);
  TUTF8Tokenizer Tokenizer(Keywords, 119);
  TToken Kind;
  uint8_t Id;
  std::string Text;
  // Without a source the tokenizer acts as if its input were empty, so a caller gets toEndOfFile
  // rather than an error.
  Tokenizer.NextToken(Kind, Id, Text);  // no source attached
  EXPECT_EQ(Kind, toEndOfFile);
  Tokenizer.SetSource(std::string_view("x"));
  Tokenizer.NextToken(Kind, Id, Text);
  EXPECT_EQ(Kind, toSymbol);
  // Reading past the end is allowed and changes nothing, so a caller that looks ahead may ask
  // again after toEndOfFile.
  for (int I = 0; I < 3; ++I) {
    Tokenizer.NextToken(Kind, Id, Text);
    EXPECT_EQ(Kind, toEndOfFile);
  }
}

TEST(TokenizerTest, CreateTokenizerChoosesByTarget) {
  // The same keyword table serves every target here, so the result can depend only on the Target
  // passed to CreateTokenizer.
  const TKeywords Keywords(0);
  for (const TCompilerTarget Target : {0, 8, 9, 119}) {
    const auto Tokenizer = CreateTokenizer(Target, Keywords);
    const bool Utf8 = dynamic_cast<TUTF8Tokenizer*>(Tokenizer.get()) != nullptr;
    EXPECT_EQ(Utf8, Target > 8) << int(Target);
  }
}

// A truncated token must end at the end of its own input, never in bytes
// left in the buffer by an earlier, longer source.
TEST(TokenizerTest, TruncatedInputNeverReadsStaleBytes) {
  for (const TCompilerTarget Target : {kAnsiTarget, kUtf8Target}) {
    const TKeywords Keywords(Target);
    const auto Tokenizer = CreateTokenizer(Target, Keywords);
    // The long source leaves closing quotes, braces and "*)" behind in the buffer. If a scan ran
    // past the end of one of the short sources below, it would find such a closer and return a
    // longer text or further tokens. The tokenizer must therefore be reused, not created anew for
    // each source.
    const std::string Long = "x := 'abc' + 'def'; {} (* *) '''\nz\n''' y;\n" + std::string(2000, ' ') + "'q'";
    TokenizeWith(*Tokenizer, Long);
    for (const char* Short : {"'", "'a", "{", "(*", "//", "#", "'''\n", "'a'#"}) {
      const std::vector<TTok> T = TokenizeWith(*Tokenizer, Short);
      // Guards the access to T[0] below. The next check then demands exactly one token and the
      // end, so that nothing left over shows up as an extra token.
      ASSERT_GE(T.size(), 2u) << Short;
      EXPECT_EQ(T.size(), 2u) << Short << ": " << Describe(T);
      // No token here can be longer than its source. The tightest case is "#", whose single byte
      // yields a text of one NUL character.
      EXPECT_LE(T[0].Text.size(), std::string_view(Short).size()) << Short;
      EXPECT_EQ(T.back().Kind, toEndOfFile) << Short;
    }
  }
}

// --- Refills ---------------------------------------------------------------------

std::string RepeatLines(std::string_view Line, size_t MinBytes) {
  // Appends whole copies only, so the result can exceed MinBytes by up to one byte less than the
  // length of Line: 13 bytes repeated for a minimum of 30 give 39. Line must not be empty unless
  // MinBytes is 0, or the loop would not end.
  std::string S;
  while (S.size() < MinBytes) S += Line;
  return S;
}

TEST(TokenizerRefillTest, LongSourcesGiveTheSameTokensOnEveryLine) {
  const std::string Line = "x := 'a''b'#13; {c} y:=1.5e3 // t\r\n";
  // Several buffers' worth of text forces refills while the tokens are being read. One line
  // tokenized on its own serves as the model that every repetition has to match.
  const std::string Source = RepeatLines(Line, 5 * TAnsiTokenizer::kBufferSize);
  const std::vector<TTok> One = Tokenize(Line, 119);
  ASSERT_EQ(One.size(), 10u) << Describe(One);
  // Leaves out the end token, which comes once after the last line and not after each one.
  const size_t PerLine = One.size() - 1;
  for (const bool FromStream : {false, true}) {
    const TKeywords Keywords(119);
    TUTF8Tokenizer Tokenizer(Keywords, 119);
    std::istringstream Stream(Source);
    if (FromStream)
      Tokenizer.SetSource(Stream);
    else
      Tokenizer.SetSource(std::string_view(Source));
    // The division is exact because RepeatLines appends whole lines.
    const size_t Lines = Source.size() / Line.size();
    for (size_t L = 0; L < Lines; ++L) {
      for (size_t I = 0; I < PerLine; ++I) {
        TTok T;
        Tokenizer.NextToken(T.Kind, T.KeywordId, T.Text);
        ASSERT_EQ(T.Kind, One[I].Kind) << "line " << L << " token " << I;
        ASSERT_EQ(T.Text, One[I].Text) << "line " << L << " token " << I;
        ASSERT_EQ(Tokenizer.Line(), static_cast<int32_t>(L) + One[I].Line) << "line " << L << " token " << I;
        ASSERT_EQ(Tokenizer.TokenColumn(), One[I].Column) << "line " << L << " token " << I;
      }
    }
    TTok End;
    Tokenizer.NextToken(End.Kind, End.KeywordId, End.Text);
    EXPECT_EQ(End.Kind, toEndOfFile);
    EXPECT_EQ(Tokenizer.Line(), static_cast<int32_t>(Lines));
  }
}

// Comments and multi-line literals longer than the buffer keep their whole text.
TEST(TokenizerRefillTest, LongCommentsAndLiteralsKeepTheirText) {
  const std::string Body = RepeatLines("abc*def ghij\n", 3 * TAnsiTokenizer::kBufferSize);
  // Comments in "(*" form lose the stars in their text, while brace comments keep them, so the two
  // need different expectations for the same body.
  std::string NoStars = Body;
  std::erase(NoStars, '*');
  const int32_t BodyLines = static_cast<int32_t>(std::count(Body.begin(), Body.end(), '\n'));
  std::string Indented;  // the body's lines, indented by two blanks
  for (int32_t I = 0; I < BodyLines; ++I) Indented += "  abc*def ghij\n";
  struct TCase {
    std::string Source;
    TCompilerTarget Target;
    TToken Kind;
    std::string Text;
  };
  // In both multi-line cases the last line feed belongs to the closing quotes and not to the text,
  // hence the substr that cuts one byte. The indented case expects the same text as the plain one,
  // since the two blanks before the closing quotes are taken off every line.
  const TCase Cases[] = {
      {"x {" + Body + "} z", 119, toComment, Body},
      {"x (*" + Body + "*) z", 119, toComment, NoStars},
      {"x '''\n" + Body + "''' z", 119, toAnsiString, Body.substr(0, Body.size() - 1)},
      {"x '''\n" + Indented + "  ''' z", 119, toAnsiString, Body.substr(0, Body.size() - 1)},
      // The old tokenizer passes over each line feed in a quoted segment and
      // takes the byte after it as it is.
      {"x '" + Body + "!' z", kAnsiTarget, toAnsiString, [&] {
         std::string S = Body + "!";
         std::erase(S, '\n');
         return S;
       }()},
  };
  for (const TCase& C : Cases) {
    const std::vector<TTok> T = Tokenize(C.Source, C.Target);
    // The tokens are x, the long one, z and the end. A text cut off at a refill would usually
    // spill its remainder into further tokens and change this count.
    ASSERT_EQ(T.size(), 4u);
    EXPECT_EQ(T[1].Kind, C.Kind);
    // Compares inside EXPECT_TRUE so that a failure prints the two sizes instead of texts that are
    // several buffers long.
    EXPECT_TRUE(T[1].Text == C.Text) << "text of " << T[1].Text.size() << " bytes, expected " << C.Text.size();
    EXPECT_EQ(T[2].Text, "z");
    // The multi-line literals have one more line end than the body, the one after the opening
    // quotes. The older tokenizer drops line feeds from the literal's text but still counts them,
    // so z stands on line BodyLines there.
    EXPECT_EQ(T[2].Line, BodyLines + (C.Kind == toAnsiString && C.Target == 119 ? 1 : 0));
  }
}

// Byte soup, rich in the bytes that start or end tokens, with NUL bytes and
// bytes of 0x80 and above: every source ends within its size in tokens, and
// gives the same tokens, lines and columns when it starts just before the
// end of a full buffer, so that a refill falls into its first line.
TEST(TokenizerRefillTest, ByteSoupEndsAndSurvivesARefill) {
  // Bytes that occur several times are drawn more often. The view below is given its length
  // because the data holds a NUL at which a plain char pointer would stop; the minus 1 removes
  // only the terminator that the compiler adds.
  static constexpr char kBytes[] = "'''##$${}((**))//..\n\n\r:=;<>+-^[]@ abdeE_&019!\"\0\x80\xC3\xA4\xFF";
  const std::string_view Bytes(kBytes, sizeof kBytes - 1);
  // A fixed seed makes every run draw the same sources, so a failure can be reproduced.
  std::mt19937 Random(4);
  for (const TCompilerTarget Target : {TCompilerTarget{0}, TCompilerTarget{106}, TCompilerTarget{119}}) {
    const TKeywords Keywords(Target);
    const auto Tokenizer = CreateTokenizer(Target, Keywords);
    for (int Round = 0; Round < 300; ++Round) {
      std::string Source;
      // Draws 0 to 63 bytes, so the empty source can occur too.
      for (size_t I = Random() % 64; I > 0; --I) Source += Bytes[Random() % Bytes.size()];
      const std::vector<TTok> Alone = TokenizeWith(*Tokenizer, Source);
      const size_t Before = 1 + Random() % 8;  // bytes of the source in the first buffer
      // Fills the buffer up to exactly Before bytes short of its end. RepeatLines overshoots its
      // minimum by at most 99 bytes, which leaves between 1 and 100 to add. If 40 are left, the
      // next line adds 39 blanks and a line feed. Ending on a line feed makes Source start at
      // column 0, so its columns can be compared directly with those of the lone run.
      std::string Padded = RepeatLines(std::string(99, ' ') + "\n", TAnsiTokenizer::kBufferSize - Before - 100);
      Padded += std::string(TAnsiTokenizer::kBufferSize - Before - Padded.size() - 1, ' ') + "\n";
      const auto PadLines = static_cast<int32_t>(std::count(Padded.begin(), Padded.end(), '\n'));
      // The same tokenizer reads both versions, so SetSource must also reset the line count and
      // whatever state the previous source left behind.
      const std::vector<TTok> Moved = TokenizeWith(*Tokenizer, Padded + Source);
      ASSERT_EQ(Moved.size(), Alone.size()) << Describe(Alone) << "| " << Describe(Moved);
      for (size_t I = 0; I < Alone.size(); ++I) {
        EXPECT_EQ(Moved[I].Kind, Alone[I].Kind) << I << ": " << Describe(Alone);
        EXPECT_EQ(Moved[I].Text, Alone[I].Text) << I << ": " << Describe(Alone);
        // The padding adds only blanks and line ends, no tokens, so the token indexes agree and
        // the lines differ by exactly PadLines.
        EXPECT_EQ(Moved[I].Line - PadLines, Alone[I].Line) << I << ": " << Describe(Alone);
        EXPECT_EQ(Moved[I].Column, Alone[I].Column) << I << ": " << Describe(Alone);
      }
    }
  }
}

TEST(TokenizerRefillTest, LineTooLong) {
  // The longest line that is accepted. The first block below reads a line of exactly this length,
  // and the second one a line that is a single byte longer and must raise the error.
  const int64_t Max = TAnsiTokenizer::kBufferSize - 2;  // bytes before the line feed
  {
    const std::string Source = "a\n" + std::string(static_cast<size_t>(Max), 'b') + "\nc";
    const std::vector<TTok> T = Tokenize(Source, 119);
    ASSERT_EQ(T.size(), 4u);
    EXPECT_EQ(T[1].Text.size(), static_cast<size_t>(Max));
    EXPECT_EQ(T[2].Text, "c");
  }
  const std::string Source = "a\n" + std::string(static_cast<size_t>(Max + 1), 'b') + "\nc";
  const TKeywords Keywords(119);
  TUTF8Tokenizer Tokenizer(Keywords, 119);
  Tokenizer.SetSource(std::string_view(Source));
  TToken Kind;
  uint8_t Id;
  std::string Text;
  try {
    // Three reads would cover a, the long word and c, so the error has to come before the loop is
    // through. Otherwise FAIL ends the test.
    for (int I = 0; I < 3; ++I) Tokenizer.NextToken(Kind, Id, Text);
    FAIL() << "no error";
  } catch (const EOwnHandledError& E) {
    // The message counts lines from 1, unlike Line(): the overlong line is the second one, which
    // Line() would call 1.
    EXPECT_STREQ(E.what(), "Line too long in  on line 2");
  }
  // The error ends the source for good. The next read gives toEndOfFile and does not resume at
  // "c", so a caller that catches the error cannot go on with half a line.
  Tokenizer.NextToken(Kind, Id, Text);
  EXPECT_EQ(Kind, toEndOfFile);
}

}  // namespace
}  // namespace kiv
