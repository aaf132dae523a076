#include "source/Tokenizers.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/EngineErrors.h"

namespace kiv {

namespace {

// A line ends at a line feed or at a carriage return not followed by one (a
// CR LF counts once, at its LF). The byte after P is readable: the buffer
// ends in the end marker, and a refill cuts after a line end.
inline bool IsLineEnd(const unsigned char* B, int64_t P) {
  return B[P] == '\n' || (B[P] == '\r' && B[P + 1] != '\n');
}

}  // namespace

namespace {

// Byte classes.
enum : uint8_t {
  cWordStart = 1,  // 'A'..'Z', 'a'..'z', '_', '&'
  cWord = 2,       // those and the digits
  cDigit = 4,
  cHex = 8,
  cHigh = 16,      // 0x80..0xFF
};

constexpr std::array<uint8_t, 256> kClass = [] {
  std::array<uint8_t, 256> T{};
  for (int C = 'A'; C <= 'Z'; ++C) T[static_cast<size_t>(C)] = cWordStart | cWord;
  for (int C = 'a'; C <= 'z'; ++C) T[static_cast<size_t>(C)] = cWordStart | cWord;
  T['_'] = T['&'] = cWordStart | cWord;
  for (int C = '0'; C <= '9'; ++C) T[static_cast<size_t>(C)] = cWord | cDigit | cHex;
  for (int C = 'A'; C <= 'F'; ++C) T[static_cast<size_t>(C)] |= cHex;
  for (int C = 'a'; C <= 'f'; ++C) T[static_cast<size_t>(C)] |= cHex;
  for (int C = 0x80; C <= 0xFF; ++C) T[static_cast<size_t>(C)] = cHigh;
  return T;
}();

inline bool IsDigit(unsigned char C) { return (kClass[C] & cDigit) != 0; }

inline uint32_t HexValue(unsigned char C) {
  if (C <= '9') return C - '0';
  return (C | 0x20u) - 'a' + 10;
}

// Kinds of the one-byte tokens; kNoSingle for every other byte.
constexpr uint8_t kNoSingle = 0xFF;
constexpr std::array<uint8_t, 256> kSingle = [] {
  std::array<uint8_t, 256> T{};
  T.fill(kNoSingle);
  T['+'] = toPlus;
  T['*'] = toMultiply;
  T[','] = toComma;
  T[';'] = toSemicolon;
  T['='] = toEquals;
  T['<'] = toLeftChevron;
  T['>'] = toRightChevron;
  T['@'] = toAt;
  T['\\'] = toBackslash;
  T['^'] = toCaret;
  T['['] = toLeftBrack;
  T[']'] = toRightBrack;
  T[')'] = toRightPar;
  return T;
}();

// A character value outside the code points (or a surrogate half) is written
// as U+FFFD.
constexpr uint32_t kBadChar = 0xFFFD;
constexpr uint32_t kValueCap = 0x110000;

// Writes the UTF-8 form of V at Out; returns the number of bytes (1 to 4).
inline int64_t EncodeUtf8(unsigned char* Out, uint32_t V) {
  if (V < 0x80) {
    Out[0] = static_cast<unsigned char>(V);
    return 1;
  }
  if (V < 0x800) {
    Out[0] = static_cast<unsigned char>(0xC0 | (V >> 6));
    Out[1] = static_cast<unsigned char>(0x80 | (V & 0x3F));
    return 2;
  }
  if ((V >= 0xD800 && V <= 0xDFFF) || V >= kValueCap) V = kBadChar;
  if (V < 0x10000) {
    Out[0] = static_cast<unsigned char>(0xE0 | (V >> 12));
    Out[1] = static_cast<unsigned char>(0x80 | ((V >> 6) & 0x3F));
    Out[2] = static_cast<unsigned char>(0x80 | (V & 0x3F));
    return 3;
  }
  Out[0] = static_cast<unsigned char>(0xF0 | (V >> 18));
  Out[1] = static_cast<unsigned char>(0x80 | ((V >> 12) & 0x3F));
  Out[2] = static_cast<unsigned char>(0x80 | ((V >> 6) & 0x3F));
  Out[3] = static_cast<unsigned char>(0x80 | (V & 0x3F));
  return 4;
}

inline bool IsHighSurrogate(uint32_t V) { return V >= 0xD800 && V <= 0xDBFF; }
inline bool IsLowSurrogate(uint32_t V) { return V >= 0xDC00 && V <= 0xDFFF; }

}  // namespace

// --- Buffer -------------------------------------------------------------------

TAnsiTokenizer::TAnsiTokenizer(const TKeywords& Keywords)
    : FKeywords(Keywords), FBuffer(std::make_unique<char[]>(static_cast<size_t>(kBufferSize))) {}

TAnsiTokenizer::~TAnsiTokenizer() = default;

void TAnsiTokenizer::SetSource(std::istream& Stream) {
  FStream = &Stream;
  FText = {};
  Restart();
}

void TAnsiTokenizer::SetSource(std::string_view Text) {
  FStream = nullptr;
  FText = Text;
  FTextPos = 0;
  Restart();
}

void TAnsiTokenizer::Restart() {
  FDataEnd = FSourceEnd = FCurrent = FLineStart = FTokenStart = FTextStart = 0;
  FBuffer[0] = 0;
  FSavedChar = 0;
  FLine = 0;
  FKept.clear();
  FHasKept = false;
}

bool TAnsiTokenizer::Refill() {
  char* B = FBuffer.get();
  B[FSourceEnd] = FSavedChar;
  // Move what was read but not scanned to the start; the positions follow.
  const int64_t Shift = FCurrent;
  const int64_t Keep = FDataEnd - FCurrent;
  if (Shift > 0 && Keep > 0) std::memmove(B, B + Shift, static_cast<size_t>(Keep));
  FDataEnd = Keep;
  FCurrent = 0;
  FLineStart -= Shift;
  FTokenStart -= Shift;
  FTextStart -= Shift;
  if (FDataEnd < kBufferSize) {
    const int64_t Wanted = kBufferSize - FDataEnd;
    int64_t Read = 0;
    if (FStream != nullptr) {
      FStream->read(B + FDataEnd, Wanted);
      Read = FStream->gcount();
      if (Read < Wanted) FStream = nullptr;  // exhausted (or failed): nothing more comes
    } else if (FTextPos < FText.size()) {
      Read = std::min<int64_t>(Wanted, static_cast<int64_t>(FText.size() - FTextPos));
      std::memcpy(B + FDataEnd, FText.data() + FTextPos, static_cast<size_t>(Read));
      FTextPos += static_cast<size_t>(Read);
    }
    FDataEnd += Read;
    FOrigin += Read;
  }
  FSourceEnd = FDataEnd;
  if (FDataEnd == kBufferSize) {
    // A full buffer is scanned up to its last line feed (searched from the
    // second-to-last byte down to the second, so that the marker fits).
    int64_t P = kBufferSize - 2;
    while (P >= 1 && B[P] != '\n' && !(B[P] == '\r' && B[P + 1] != '\n')) --P;
    if (P < 1) LineTooLong();
    FSourceEnd = P + 1;
  }
  FSavedChar = B[FSourceEnd];
  B[FSourceEnd] = 0;
  return FCurrent < FSourceEnd;
}

void TAnsiTokenizer::LineTooLong() {
  // The tokenizer is left at the end of its input.
  FStream = nullptr;
  FText = {};
  FTextPos = 0;
  FDataEnd = FSourceEnd = FCurrent = 0;
  FBuffer[0] = 0;
  FSavedChar = 0;
  throw EOwnHandledError("Line too long in " + SourceName + " on line " + std::to_string(FLine + 1));
}

bool TAnsiTokenizer::MoreInToken(int64_t& P, int64_t& Write) {
  FCurrent = P;
  FKept.append(FBuffer.get() + FTextStart, static_cast<size_t>(Write - FTextStart));
  FHasKept = true;
  const bool More = Refill();
  P = Write = FTextStart = FCurrent;
  return More;
}

void TAnsiTokenizer::TakeText(int64_t Write, std::string_view& Text) {
  const char* Start = FBuffer.get() + FTextStart;
  const size_t Length = static_cast<size_t>(Write - FTextStart);
  if (!FHasKept) {
    Text = std::string_view(Start, Length);
    return;
  }
  // The text stays in FKept until the next token starts.
  FKept.append(Start, Length);
  Text = FKept;
  FHasKept = false;
}

void TAnsiTokenizer::DropLastTextByte(int64_t& Write) {
  if (Write > FTextStart)
    --Write;
  else if (FHasKept && !FKept.empty())
    FKept.pop_back();
}

void TAnsiTokenizer::StripIndentation(size_t SegmentStart, int64_t Indent, int64_t& Write, int64_t Next) {
  // The text collected so far moves to FKept; scanning goes on at Next.
  if (!FHasKept) FKept.clear();
  FKept.append(FBuffer.get() + FTextStart, static_cast<size_t>(Write - FTextStart));
  FHasKept = true;
  FTextStart = Write = Next;
  size_t Out = SegmentStart;
  bool LineStart = true;
  int64_t Blanks = 0;  // blanks dropped from the current line
  for (size_t In = SegmentStart; In < FKept.size(); ++In) {
    const char C = FKept[In];
    if (LineStart && Blanks < Indent && (C == ' ' || C == '\t')) {
      ++Blanks;
      continue;
    }
    LineStart = C == '\n';
    Blanks = 0;
    FKept[Out++] = C;
  }
  FKept.resize(Out);
}

// --- Tokens -------------------------------------------------------------------

void TAnsiTokenizer::NextToken(TToken& Kind, uint8_t& KeywordId, std::string_view& Text) {
  if (FUtf8) {
    Scan<true>(Kind, KeywordId, Text);
  } else {
    Scan<false>(Kind, KeywordId, Text);
  }
}

void TAnsiTokenizer::NextToken(TToken& Kind, uint8_t& KeywordId, std::string& Text) {
  std::string_view View;
  NextToken(Kind, KeywordId, View);
  Text.assign(View);
}

TUTF8Tokenizer::TUTF8Tokenizer(const TKeywords& Keywords, TCompilerTarget Target) : TAnsiTokenizer(Keywords) {
  FUtf8 = true;
  FMultiLineLiterals = HasMultiLineStrings(Target);
  FDigitSeparators = IsAtLeast(Target, TDelphiRelease::Delphi11);
}

std::unique_ptr<TAnsiTokenizer> CreateTokenizer(TCompilerTarget Target, const TKeywords& Keywords) {
  if (HasUtf8Source(Target)) return std::make_unique<TUTF8Tokenizer>(Keywords, Target);
  return std::make_unique<TAnsiTokenizer>(Keywords);
}

template <bool Utf8>
void TAnsiTokenizer::Scan(TToken& Kind, uint8_t& KeywordId, std::string_view& Text) {
  KeywordId = 0;
  // A text handed out of FKept is the previous token's.
  if (!FKept.empty()) FKept.clear();
  const auto* B = reinterpret_cast<const unsigned char*>(FBuffer.get());
  int64_t P = FCurrent;
  // Blanks and control bytes; a zero byte other than the end marker is a blank too.
  for (;;) {
    const unsigned char C = B[P];
    if (C > 0x20) break;
    if (C == 0 && P == FSourceEnd) {
      FCurrent = P;
      if (!Refill()) {
        FTokenStart = FCurrent;
        FTokenColumn = static_cast<int32_t>(FTokenStart - FLineStart);
        Kind = toEndOfFile;
        Text = {};
        return;
      }
      P = FCurrent;
      continue;
    }
    if (C == '\n' || (C == '\r' && B[P + 1] != '\n')) {
      ++FLine;
      FLineStart = P + 1;
    }
    ++P;
  }
  FTokenStart = P;
  FTokenColumn = static_cast<int32_t>(P - FLineStart);
  const unsigned char C = B[P];

  // Words.
  if ((kClass[C] & cWordStart) != 0 || (Utf8 && C >= 0x80)) {
    constexpr uint8_t kWordMask = Utf8 ? (cWord | cHigh) : cWord;
    int64_t Q = P + 1;
    while ((kClass[B[Q]] & kWordMask) != 0) ++Q;
    FCurrent = Q;
    const std::string_view Word(reinterpret_cast<const char*>(B + P), static_cast<size_t>(Q - P));
    Kind = toSymbol;
    KeywordId = FKeywords.ReservedWordIdOf(Word);
    Text = Word;
    return;
  }

  const uint8_t Single = kSingle[C];
  if (Single != kNoSingle) {
    FCurrent = P + 1;
    Kind = static_cast<TToken>(Single);
    Text = std::string_view(reinterpret_cast<const char*>(B + P), 1);
    return;
  }

  int64_t Length = 1;  // of the tokens whose text is their bytes
  switch (C) {
    case '#':
    case '\'':
      Kind = ScanLiteral<Utf8>(Text);
      return;
    case '$': {
      int64_t Q = P + 1;
      while ((kClass[B[Q]] & cHex) != 0 || (FDigitSeparators && B[Q] == '_')) ++Q;
      Kind = toInteger;
      Length = Q - P;
      break;
    }
    case '%':
      // A binary literal (with the digit separators of the same releases).
      if (FDigitSeparators && (B[P + 1] == '0' || B[P + 1] == '1' || B[P + 1] == '_')) {
        int64_t Q = P + 1;
        while (B[Q] == '0' || B[Q] == '1' || B[Q] == '_') ++Q;
        Kind = toInteger;
        Length = Q - P;
      } else {
        Kind = toNone;
      }
      break;
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      Kind = ScanNumber<Utf8>();
      Text = std::string_view(reinterpret_cast<const char*>(B + P), static_cast<size_t>(FCurrent - P));
      return;
    case '-':
      // The old tokenizer reads a sign before a number as part of it.
      if (!Utf8 && (IsDigit(B[P + 1]) || (B[P + 1] == '.' && IsDigit(B[P + 2])))) {
        Kind = ScanNumber<Utf8>();
        Text = std::string_view(reinterpret_cast<const char*>(B + P), static_cast<size_t>(FCurrent - P));
        return;
      }
      Kind = toMinus;
      break;
    case ':':
      if (B[P + 1] == '=') {
        Kind = toAssignment;
        Length = 2;
      } else {
        Kind = toColon;
      }
      break;
    case '.':
      if (B[P + 1] == '.') {
        Kind = toDoubleDot;
        Length = 2;
      } else if (B[P + 1] == ')') {
        FCurrent = P + 2;
        Kind = toRightBrack;
        Text = "]";
        return;
      } else {
        Kind = toDot;
      }
      break;
    case '(':
      if (B[P + 1] == '*') {
        Kind = toComment;
        ScanParenComment(Text);
        return;
      }
      if (B[P + 1] == '.') {
        FCurrent = P + 2;
        Kind = toLeftBrack;
        Text = "[";
        return;
      }
      Kind = toLeftPar;
      break;
    case '{':
      Kind = toComment;
      ScanBraceComment(Text);
      return;
    case '/':
      if (B[P + 1] == '/') {
        Kind = toSlashComment;
        ScanSlashComment(Text);
        return;
      }
      Kind = toDiv;
      break;
    default:
      Kind = toNone;  // a byte that starts no token; it is skipped
      break;
  }
  FCurrent = P + Length;
  Text = std::string_view(reinterpret_cast<const char*>(B + P), static_cast<size_t>(Length));
}

template <bool Utf8>
TToken TAnsiTokenizer::ScanNumber() {
  const auto* B = reinterpret_cast<const unsigned char*>(FBuffer.get());
  int64_t P = FTokenStart;
  if (B[P] == '-') ++P;
  TToken Kind = toInteger;
  for (;;) {
    const unsigned char C = B[P];
    // Separators may stand anywhere after the first digit, also doubled or last.
    if (IsDigit(C) || (FDigitSeparators && C == '_')) {
      ++P;
    } else if (C == '.') {
      // ".." (a range) and ".)" (a closing bracket) end the number before them.
      if (B[P + 1] == '.' || B[P + 1] == ')') break;
      Kind = toFloat;
      ++P;
    } else if (C == 'E' || C == 'e') {
      Kind = toFloat;
      ++P;
    } else if ((C == '+' || C == '-') && (B[P - 1] == 'E' || B[P - 1] == 'e')) {
      ++P;
    } else {
      break;
    }
  }
  // A number directly followed by 'd' (and no further word byte) is taken
  // with it as a text. Any other letter starts the next token.
  if (B[P] == 'd') {
    const unsigned char After = B[P + 1];
    if ((kClass[After] & cWord) == 0 && !(Utf8 && After >= 0x80)) {
      ++P;
      Kind = toAnsiString;
    }
  }
  FCurrent = P;
  return Kind;
}

template <bool Utf8>
TToken TAnsiTokenizer::ScanLiteral(std::string_view& Text) {
  auto* B = reinterpret_cast<unsigned char*>(FBuffer.get());
  int64_t P = FTokenStart;
  int64_t W = P;  // the text is written over the bytes already scanned
  FTextStart = P;
  bool NonAscii = false;
  uint32_t PendingHigh = 0;  // a high surrogate waiting for its low half
  bool Ended = false;        // end of input, or an unterminated quoted segment
  while (!Ended) {
    const unsigned char C = B[P];
    if (C == '#') {
      // One character code: #<decimal> or #$<hexadecimal>.
      ++P;
      uint32_t V = 0;
      if (B[P] == '$') {
        ++P;
        while ((kClass[B[P]] & cHex) != 0) {
          V = V * 16 + HexValue(B[P]);
          if (V > kValueCap) V = kValueCap;
          ++P;
        }
      } else {
        while (IsDigit(B[P])) {
          V = V * 10 + (B[P] - '0');
          if (V > kValueCap) V = kValueCap;
          ++P;
        }
      }
      if (PendingHigh != 0) {
        if (IsLowSurrogate(V)) {
          W += EncodeUtf8(B + W, 0x10000 + ((PendingHigh - 0xD800) << 10) + (V - 0xDC00));
          PendingHigh = 0;
          continue;
        }
        W += EncodeUtf8(B + W, kBadChar);
        PendingHigh = 0;
      }
      if (IsHighSurrogate(V))
        PendingHigh = V;
      else
        W += EncodeUtf8(B + W, V);
      continue;
    }
    if (C != '\'') break;
    if (PendingHigh != 0) {
      W += EncodeUtf8(B + W, kBadChar);
      PendingHigh = 0;
    }

    if (Utf8 && FMultiLineLiterals && B[P + 1] == '\'') {
      // An odd run of three or more quotes that ends its line opens a
      // multi-line segment. The same run closes it on a line of its own,
      // after nothing but the blanks of its indentation, which are taken
      // from the start of every line of the segment's text.
      int64_t Q = P;
      while (B[Q] == '\'') ++Q;
      const int64_t Run = Q - P;
      if (Run >= 3 && (Run & 1) != 0 && (B[Q] == '\n' || B[Q] == '\r')) {
        P = Q + (B[Q] == '\r' && B[Q + 1] == '\n' ? 2 : 1);
        ++FLine;
        FLineStart = P;
        if (W == FTextStart && !FHasKept) {  // the literal starts here
          FTokenStart = FTextStart = W = P;
          FTokenColumn = 0;
        }
        // Where the segment's text starts in the literal's text.
        const size_t SegmentStart = (FHasKept ? FKept.size() : 0) + static_cast<size_t>(W - FTextStart);
        int64_t LineBlanks = 0;        // blanks written since the line's start; -1 after anything else
        bool LineFeedWritten = false;  // a line feed written before them (the opening one is not)
        for (;;) {
          const unsigned char S = B[P];
          if (S == 0 && P == FSourceEnd) {
            if (!MoreInToken(P, W)) {
              Ended = true;
              break;
            }
            continue;
          }
          if (LineBlanks >= 0 && S == '\'') {
            int64_t R = P;
            while (B[R] == '\'' && R - P < Run) ++R;
            if (R - P == Run) {
              // The closing line, and the line break before it, are no text.
              for (int64_t I = LineBlanks + (LineFeedWritten ? 1 : 0); I > 0; --I) DropLastTextByte(W);
              P = R;
              if (LineBlanks > 0) StripIndentation(SegmentStart, LineBlanks, W, P);
              break;
            }
          }
          if (S == '\r' && B[P + 1] == '\n') {
            ++P;
            continue;
          }
          if (S == '\n' || S == '\r') {  // the CR of a CR LF was passed over above
            ++FLine;
            FLineStart = P + 1;
            LineBlanks = 0;
            LineFeedWritten = true;
          } else if (LineBlanks >= 0 && (S == ' ' || S == '\t')) {
            ++LineBlanks;
          } else {
            LineBlanks = -1;
            if (S >= 0x80) NonAscii = true;
          }
          B[W++] = S;
          ++P;
        }
        continue;
      }
    }

    // A quoted segment; "''" stands for one quote.
    ++P;
    for (;;) {
      const unsigned char S = B[P];
      if (S == '\'') {
        if (B[P + 1] == '\'') {
          B[W++] = '\'';
          P += 2;
          continue;
        }
        ++P;
        break;
      }
      if (S == 0 && P == FSourceEnd) {
        if (MoreInToken(P, W)) continue;
        Ended = true;
        break;
      }
      if (S == '\n' || S == '\r') {
        if (Utf8) {
          // Unterminated: the segment, and the literal, end at the line's end.
          Ended = true;
          break;
        }
        // The old tokenizer passes over the line break and takes the byte
        // after it as it is.
        if (IsLineEnd(B, P)) {
          ++FLine;
          FLineStart = P + 1;
        }
        ++P;
        if (B[P] == 0 && P == FSourceEnd && !MoreInToken(P, W)) {
          Ended = true;
          break;
        }
        const unsigned char T = B[P];
        if (IsLineEnd(B, P)) {
          ++FLine;
          FLineStart = P + 1;
        }
        B[W++] = T;
        ++P;
        continue;
      }
      if (S >= 0x80) NonAscii = true;
      B[W++] = S;
      ++P;
    }
  }
  if (PendingHigh != 0) W += EncodeUtf8(B + W, kBadChar);
  FCurrent = P;
  TakeText(W, Text);
  return Utf8 && NonAscii ? toUnicodeString : toAnsiString;
}

void TAnsiTokenizer::ScanBraceComment(std::string_view& Text) {
  const auto* B = reinterpret_cast<const unsigned char*>(FBuffer.get());
  int64_t P = FTokenStart + 1;
  FTextStart = P;
  for (;;) {
    const unsigned char S = B[P];
    if (S == '}') {
      TakeText(P, Text);
      FCurrent = P + 1;
      return;
    }
    if (S == 0 && P == FSourceEnd) {
      int64_t W = P;
      if (MoreInToken(P, W)) continue;
      break;
    }
    if (IsLineEnd(B, P)) {
      ++FLine;
      FLineStart = P + 1;
    }
    ++P;
  }
  TakeText(P, Text);  // unterminated: the comment ends with the input
  FCurrent = P;
}

void TAnsiTokenizer::ScanParenComment(std::string_view& Text) {
  auto* B = reinterpret_cast<unsigned char*>(FBuffer.get());
  int64_t P = FTokenStart + 2;
  int64_t W = P;
  FTextStart = P;
  bool Star = false;  // the byte before was a '*' (none is kept in the text)
  for (;;) {
    const unsigned char S = B[P];
    if (S == ')' && Star) {
      ++P;
      break;
    }
    if (S == 0 && P == FSourceEnd) {
      if (MoreInToken(P, W)) continue;
      break;  // unterminated: the comment ends with the input
    }
    const bool LineEnd = IsLineEnd(B, P);
    ++P;
    Star = S == '*';
    if (Star) continue;
    if (LineEnd) {
      ++FLine;
      FLineStart = P;
    }
    B[W++] = S;
  }
  TakeText(W, Text);
  FCurrent = P;
}

void TAnsiTokenizer::ScanSlashComment(std::string_view& Text) {
  const auto* B = reinterpret_cast<const unsigned char*>(FBuffer.get());
  int64_t P = FTokenStart + 2;
  FTextStart = P;
  for (;;) {
    const unsigned char S = B[P];
    if (S == '\n' || S == '\r') break;
    if (S == 0 && P == FSourceEnd) {
      int64_t W = P;
      if (MoreInToken(P, W)) continue;
      break;
    }
    ++P;
  }
  int64_t End = P;
  if (End > FTextStart && B[End - 1] == '\r') --End;
  TakeText(End, Text);
  if (B[P] == '\n' || B[P] == '\r') {
    // The comment takes its line end (LF, CR LF or a lone CR) with it.
    P += B[P] == '\r' && B[P + 1] == '\n' ? 2 : 1;
    ++FLine;
    FLineStart = P;
  }
  FCurrent = P;
}

}  // namespace kiv
