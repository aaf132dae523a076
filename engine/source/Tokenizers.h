#pragma once
// Tokenizers: turn the text of one prepared source into tokens (kind, keyword
// id, text).
//
// TAnsiTokenizer serves the old compiler targets (codes 0 to 8);
// TUTF8Tokenizer, derived from it, every later one: it takes bytes of 0x80
// and above into identifiers, marks string literals that hold such bytes,
// and, from target 107 (Delphi 12) on, knows multi-line string literals.
// The text is UTF-8 (the sources are decoded when they are read), so the
// token texts are UTF-8 too; the tokenizers scan its bytes.
//
// The stream is read in blocks of 64 KiB into a buffer that ends, after the
// last complete line, in a zero byte (the end marker), so that no scan tests
// the buffer's end; a token never reads beyond the marker. Literal and
// comment texts are compacted in place over the bytes already scanned, and a
// token's text is handed out as a view of the buffer (of a side buffer for
// the rare literal or comment that spans a refill), so a token costs no
// allocation. A line may hold at most 65534 bytes.
//
// Lines are counted from 0 (the number of line feeds passed); columns count
// bytes from the start of the line, from 0.
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/CompilerTargets.h"
#include "source/Keywords.h"

namespace kiv {

// Token kinds.
enum TToken : uint8_t {
  toNone = 0,            // a byte that starts no token
  toEndOfFile = 1,
  toSymbol = 2,          // a word: identifier, reserved word or directive
  toAnsiString = 3,      // a string literal without non-ASCII bytes; also a number directly followed by 'd'
  toUnicodeString = 4,   // a string literal with a non-ASCII byte (UTF-8 tokenizer only)
  toInteger = 5,         // a decimal integer, or '$' and hexadecimal digits
  toFloat = 6,           // a number with a '.' or an exponent
  toComment = 7,         // a comment in braces or in "(*" and "*)"
  toColon = 8,
  toEquals = 9,
  toLeftPar = 10,
  toRightPar = 11,
  toLeftBrack = 12,      // "[" or "(."
  toRightBrack = 13,     // "]" or ".)"
  toAssignment = 14,     // ":="
  toCaret = 15,
  toSemicolon = 16,
  toDoubleDot = 17,      // ".."
  toComma = 18,
  toSlashComment = 19,   // a comment from "//" to the end of the line
  toBackslash = 20,
  toDot = 21,
  toDiv = 22,            // "/"
  toMultiply = 23,
  toPlus = 24,
  toMinus = 25,
  toLeftChevron = 26,    // "<" ("<=", ">=" and "<>" come as two tokens)
  toRightChevron = 27,   // ">"
  toAt = 28,
};

inline constexpr int kTokenKindCount = 29;

// The operator symbols: toDiv to toRightChevron ("/", "*", "+", "-", "<", ">").
inline bool IsOperatorSymbolToken(TToken Kind) { return Kind >= toDiv && Kind <= toRightChevron; }
// toEquals or an operator symbol.
inline bool IsOperatorToken(TToken Kind) { return Kind == toEquals || IsOperatorSymbolToken(Kind); }

class TAnsiTokenizer {
 public:
  static constexpr int64_t kBufferSize = 65536;

  // Keywords must outlive the tokenizer; it gives every word token its
  // reserved-word id.
  explicit TAnsiTokenizer(const TKeywords& Keywords);
  virtual ~TAnsiTokenizer();
  TAnsiTokenizer(const TAnsiTokenizer&) = delete;
  TAnsiTokenizer& operator=(const TAnsiTokenizer&) = delete;

  // Attaches Stream (not owned; it must outlive its use) and starts over:
  // empty buffer, line 0.
  virtual void SetSource(std::istream& Stream);
  // The same for a text in memory (not copied; it must outlive its use).
  void SetSource(std::string_view Text);
  // The next token. At the end of the input: toEndOfFile, again on every
  // further call. Raises EOwnHandledError "Line too long in  on line <n>"
  // for a line longer than 65534 bytes. Text is a view into the tokenizer's
  // buffer, valid until the next call (no copy is made).
  void NextToken(TToken& Kind, uint8_t& KeywordId, std::string_view& Text);
  // The same with the text copied into Text (its capacity is reused).
  void NextToken(TToken& Kind, uint8_t& KeywordId, std::string& Text);

  // The line on which the last token ended (line feeds passed, from 0).
  int32_t Line() const { return FLine; }
  // The column of the last token's first byte, from 0, counted on the line
  // where the token starts.
  int32_t TokenColumn() const { return FTokenColumn; }

  // Named in the "Line too long" message; empty unless a caller sets it.
  std::string SourceName;

 protected:
  template <bool Utf8>
  void Scan(TToken& Kind, uint8_t& KeywordId, std::string_view& Text);

  // UTF-8 tokenizer: bytes of 0x80 and above in words, Unicode literals.
  bool FUtf8 = false;

  // Multi-line literals (UTF-8 tokenizer from target 107 on).
  bool FMultiLineLiterals = false;

  // Digit separators ("1_000", "$FF_FF") and binary literals ("%0101"):
  // UTF-8 tokenizer from Delphi 11 on.
  bool FDigitSeparators = false;

 private:
  // Reads on from the stream (FCurrent is at the end marker); false when the
  // input is exhausted.
  bool Refill();
  // Inside a literal or comment at the end marker: keeps the text collected
  // from FTextStart to Write, refills and moves both positions to the new
  // scanning position. False at the end of the input.
  bool MoreInToken(int64_t& P, int64_t& Write);
  // Text := the collected text (the kept part and FTextStart .. Write).
  void TakeText(int64_t Write, std::string_view& Text);
  [[noreturn]] void LineTooLong();

  // The scanners of the longer tokens, from FTokenStart; each leaves
  // FCurrent after the token.
  template <bool Utf8>
  TToken ScanLiteral(std::string_view& Text);
  template <bool Utf8>
  TToken ScanNumber();
  void ScanBraceComment(std::string_view& Text);
  void ScanParenComment(std::string_view& Text);
  void ScanSlashComment(std::string_view& Text);
  // Drops the last byte of the collected text (Write or the kept part).
  void DropLastTextByte(int64_t& Write);
  // At the close of an indented multi-line segment: moves the collected
  // text to the kept part and takes up to Indent blanks from the start of
  // each line of the segment, whose text begins at SegmentStart of the
  // literal's text; the text goes on at Next.
  void StripIndentation(size_t SegmentStart, int64_t Indent, int64_t& Write, int64_t Next);

  void Restart();

  const TKeywords& FKeywords;
  // The source: a stream, or a text in memory read from FTextPos on; null
  // and empty once it is exhausted.
  std::istream* FStream = nullptr;
  std::string_view FText;
  size_t FTextPos = 0;
  std::unique_ptr<char[]> FBuffer;
  // Positions are offsets into FBuffer. FLineStart, FTokenStart and
  // FTextStart move with the text when a refill shifts it and may then lie
  // before the buffer's start.
  int64_t FDataEnd = 0;     // end of the bytes read
  int64_t FSourceEnd = 0;   // end of the scannable part; the end marker stands here
  char FSavedChar = 0;      // the byte the end marker replaced
  int64_t FLineStart = 0;   // first byte of the current line
  int64_t FOrigin = 0;      // bytes read from the stream so far
  int64_t FCurrent = 0;     // scanning position
  int64_t FTokenStart = 0;  // first byte of the current token
  int64_t FTextStart = 0;   // start of the collected text of a literal or comment
  int32_t FLine = 0;
  int32_t FTokenColumn = 0;
  // Text of a literal or comment collected before a refill.
  std::string FKept;
  bool FHasKept = false;
};

class TUTF8Tokenizer : public TAnsiTokenizer {
 public:
  // Target decides whether multi-line string literals are known (107 and above).
  TUTF8Tokenizer(const TKeywords& Keywords, TCompilerTarget Target);
};

// The tokenizer of a compiler target: a TUTF8Tokenizer above target 8, else a
// TAnsiTokenizer.
std::unique_ptr<TAnsiTokenizer> CreateTokenizer(TCompilerTarget Target, const TKeywords& Keywords);

}  // namespace kiv
