/*
 * Maps a token to a small code through two tables built at compile time, one indexed by token kind
 * and one by reserved-word id. CloneCode picks the table: a symbol goes by its word id, everything
 * else by its kind. An entry that MakeTables leaves unset stays 0, which makes the collector leave
 * the token out.
 */
#include "parser/CloneTokenCodes.h"

#include <array>

#include "source/Tokenizers.h"
#include "source/Keywords.h"

namespace kiv {

namespace {

struct TCloneCodeTables {
  std::array<uint8_t, 128> ByKind{};
  std::array<uint8_t, 256> ByKeyword{};
};

constexpr TCloneCodeTables MakeTables() {
  TCloneCodeTables T;
  T.ByKind[toAssignment] = 4;
  T.ByKind[toAt] = 5;
  T.ByKind[toCaret] = 6;
  T.ByKind[toColon] = 8;
  T.ByKind[toComma] = 9;
  T.ByKind[toDiv] = 11;
  T.ByKind[toDot] = 12;
  T.ByKind[toDoubleDot] = 13;
  T.ByKind[toEquals] = 17;
  T.ByKind[toLeftBrack] = 27;
  T.ByKind[toLeftChevron] = 28;
  T.ByKind[toLeftPar] = 29;
  T.ByKind[toMinus] = 30;
  T.ByKind[toMultiply] = 32;
  // Both number kinds share 35 and both string kinds share 49, so 1 and 2.5 look alike in the
  // stream.
  T.ByKind[toInteger] = 35;
  T.ByKind[toFloat] = 35;
  T.ByKind[toPlus] = 40;
  T.ByKind[toRightBrack] = 43;
  T.ByKind[toRightChevron] = 44;
  T.ByKind[toRightPar] = 45;
  T.ByKind[toAnsiString] = 49;
  T.ByKind[toUnicodeString] = 49;

  T.ByKeyword[kwNone] = kCloneIdentifierCode;
  T.ByKeyword[3] = 1;  // an id no recogniser gives; kept distinct from the rest
  T.ByKeyword[kwAnd] = 2;
  T.ByKeyword[kwAs] = 3;
  T.ByKeyword[kwCase] = 7;
  T.ByKeyword[kwDiv] = 10;
  T.ByKeyword[kwDo] = 14;
  T.ByKeyword[kwDownto] = 15;
  T.ByKeyword[kwElse] = 16;
  T.ByKeyword[kwExcept] = 18;
  T.ByKeyword[kwFinally] = 19;
  T.ByKeyword[kwFor] = 20;
  T.ByKeyword[kwGoto] = 21;
  T.ByKeyword[kwIf] = 23;
  T.ByKeyword[kwIn] = 24;
  T.ByKeyword[kwInherited] = 25;
  T.ByKeyword[kwIs] = 26;
  T.ByKeyword[kwMod] = 31;
  T.ByKeyword[kwNil] = 33;
  T.ByKeyword[kwNot] = 34;
  T.ByKeyword[kwOf] = 37;
  T.ByKeyword[kwOn] = 38;
  T.ByKeyword[kwOr] = 39;
  T.ByKeyword[kwRaise] = 41;
  T.ByKeyword[kwRepeat] = 42;
  T.ByKeyword[kwShl] = 46;
  T.ByKeyword[kwShr] = 47;
  T.ByKeyword[kwString] = 48;
  T.ByKeyword[kwThen] = 50;
  T.ByKeyword[kwTo] = 51;
  T.ByKeyword[kwTry] = 52;
  T.ByKeyword[kwUntil] = 53;
  T.ByKeyword[kwWhile] = 54;
  T.ByKeyword[kwWith] = 55;
  T.ByKeyword[kwXor] = 56;
  return T;
}

constexpr TCloneCodeTables kTables = MakeTables();

}  // namespace

uint32_t CloneCode(uint8_t Kind, uint8_t KeywordId) {
  // Without the high bit the index stays within the 128 entries of ByKind, and a flagged toSymbol
  // still matches below; 0x85 becomes 5.
  Kind &= 0x7F;
  if (Kind == toSymbol) return kTables.ByKeyword[KeywordId];
  return kTables.ByKind[Kind];
}

}  // namespace kiv
