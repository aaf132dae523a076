// kivdev tokens [--target N] FILE: the tokens of a source file, one per line:
//   <line> TAB <kind> TAB <keyword id> TAB <text>
// line: the line on which the token ends, numbered from 1 as an editor
// shows it (the tokenizer counts from 0; kivdev prescan numbers from 1
// too); kind: the token kind's name ("toSymbol"); keyword id: 0 to 125;
// text: the token's text with backslash, tab, CR, LF and the other control
// bytes written as \\, \t, \r, \n and \xNN (and every byte of 0x80 and
// above as \xNN in a text that is no valid UTF-8). The last line is the
// toEndOfFile token. The file is decoded as the engine reads sources
// (byte-order mark, else UTF-8 when valid, else Windows-1252); the target
// (default 119) chooses the tokenizer and the reserved words.
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "foundation/TextEncoding.h"
#include "kivdev.h"
#include "platform/Utf.h"
#include "source/Tokenizers.h"
#include "source/Keywords.h"
#include "source/ParserOptions.h"
#include "source/SourceFiles.h"

namespace {

constexpr std::array<const char*, kiv::kTokenKindCount> kKindNames = {
    "toNone",        "toEndOfFile",    "toSymbol",      "toAnsiString",  "toUnicodeString", "toInteger",
    "toFloat",       "toComment",      "toColon",       "toEquals",      "toLeftPar",       "toRightPar",
    "toLeftBrack",   "toRightBrack",   "toAssignment",  "toCaret",       "toSemicolon",     "toDoubleDot",
    "toComma",       "toSlashComment", "toBackslash",   "toDot",         "toDiv",           "toMultiply",
    "toPlus",        "toMinus",        "toLeftChevron", "toRightChevron", "toAt",
};

void WriteEscaped(std::ostream& Out, std::string_view Text) {
  // A text that is no valid UTF-8 (a lone byte the old tokenizer splits
  // off) has its bytes of 0x80 and above escaped too.
  const bool Utf8 = plat::IsValidUtf8(Text);
  for (const char Ch : Text) {
    const auto C = static_cast<unsigned char>(Ch);
    switch (C) {
      case '\\': Out << "\\\\"; break;
      case '\t': Out << "\\t"; break;
      case '\r': Out << "\\r"; break;
      case '\n': Out << "\\n"; break;
      default:
        if (C < 0x20 || C == 0x7F || (C >= 0x80 && !Utf8)) {
          char Hex[5];
          std::snprintf(Hex, sizeof Hex, "\\x%02X", C);
          Out << Hex;
        } else {
          Out << Ch;
        }
    }
  }
}

int RunTokens(const kivdev::Args& Args, std::ostream& Out, std::ostream& Err) {
  int Target = kiv::DefaultCompilerTarget;
  std::string FileName;
  bool Usage = false;
  for (size_t I = 0; I < Args.size(); ++I) {
    if (Args[I] == "--target" && I + 1 < Args.size()) {
      if (!kivdev::ParseTargetArg(Args[++I], Target) || Target > 127) Usage = true;
    } else if (FileName.empty() && !Args[I].empty() && Args[I][0] != '-') {
      FileName = Args[I];
    } else {
      Usage = true;
    }
  }
  if (Usage || FileName.empty()) {
    Err << "usage: kivdev tokens [--target N] FILE\n";
    return 2;
  }

  kiv::TAnsiDecoder Ansi;
  std::string Text;
  kiv::DecodeSourceBytes(kiv::LoadFileBytes(FileName), Ansi, Text);

  const auto T = static_cast<kiv::TCompilerTarget>(Target);
  const kiv::TKeywords Keywords(T);
  const auto Tokenizer = kiv::CreateTokenizer(T, Keywords);
  Tokenizer->SetSource(Text);
  kiv::TToken Kind = kiv::toNone;
  uint8_t KeywordId = 0;
  std::string TokenText;
  do {
    Tokenizer->NextToken(Kind, KeywordId, TokenText);
    Out << Tokenizer->Line() + 1 << '\t' << kKindNames[Kind] << '\t' << static_cast<int>(KeywordId) << '\t';
    WriteEscaped(Out, TokenText);
    Out << '\n';
  } while (Kind != kiv::toEndOfFile);
  return 0;
}

}  // namespace

KIVDEV_COMMAND("tokens", "[--target N] FILE", RunTokens);
