#pragma once
// The reserved words of every language level and the compile-time tables the
// level recognisers (ReservedWordsPascal7, ReservedWordsDelphi1, ReservedWordsDelphi2, ReservedWordsDelphi3AndLater) search.
//
// A recogniser rejects a word by its length first and then compares it, with
// its ASCII letters folded to lower case, against the few reserved words of
// exactly that length, as two 8-byte chunks each. Nothing is allocated.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/CompilerTargets.h"

namespace kiv {

// The language levels: the reserved words of Borland Pascal 7, of Delphi 1,
// of Delphi 2, and of Delphi 3 and every later release.
enum TLanguageLevel : uint8_t { llBP7 = 0, llD1 = 1, llD2 = 2, llD3AndLater = 3 };

// The language level of a target's release.
inline TLanguageLevel LanguageLevelOf(TCompilerTarget Target) {
  switch (TargetRelease(Target)) {
    case TDelphiRelease::BorlandPascal7: return llBP7;
    case TDelphiRelease::Delphi1: return llD1;
    case TDelphiRelease::Delphi2: return llD2;
    default: return llD3AndLater;
  }
}

namespace keytable {

// A reserved word, its keyword id and the levels that reserve it.
struct TWordDef {
  std::string_view Word;
  uint8_t Id;
  uint8_t FirstLevel;
  uint8_t LastLevel;
};

inline constexpr std::array<TWordDef, 66> kReservedWords{{
    {"and", 4, 0, 3},           {"array", 5, 0, 3},          {"as", 6, 1, 3},
    {"asm", 7, 0, 3},           {"begin", 10, 0, 3},         {"case", 11, 0, 3},
    {"class", 13, 1, 3},        {"const", 14, 0, 3},         {"constructor", 15, 0, 3},
    {"destructor", 21, 0, 3},   {"dispinterface", 23, 3, 3}, {"div", 24, 0, 3},
    {"do", 25, 0, 3},           {"downto", 26, 0, 3},        {"else", 28, 0, 3},
    {"end", 29, 0, 3},          {"except", 30, 1, 3},        {"exports", 33, 0, 3},
    {"file", 36, 0, 3},         {"finalization", 38, 2, 3},  {"finally", 39, 1, 3},
    {"for", 40, 0, 3},          {"function", 42, 0, 3},      {"goto", 43, 0, 3},
    {"if", 44, 0, 3},           {"implementation", 45, 0, 3}, {"in", 47, 0, 3},
    {"inherited", 49, 0, 3},    {"initialization", 50, 1, 3}, {"inline", 51, 0, 3},
    {"interface", 52, 0, 3},    {"interrupt", 53, 0, 2},     {"is", 54, 1, 3},
    {"label", 55, 0, 3},        {"library", 56, 0, 3},       {"mod", 59, 0, 3},
    {"nil", 63, 0, 3},          {"not", 66, 0, 3},           {"object", 67, 0, 3},
    {"of", 68, 0, 3},           {"on", 69, 1, 3},            {"or", 71, 0, 3},
    {"packed", 76, 0, 3},       {"procedure", 79, 0, 3},     {"program", 80, 0, 3},
    {"property", 81, 1, 3},     {"raise", 86, 1, 3},         {"record", 89, 0, 3},
    {"repeat", 93, 0, 3},       {"resourcestring", 96, 3, 3}, {"set", 98, 0, 3},
    {"shl", 99, 0, 3},          {"shr", 100, 0, 3},          {"string", 106, 0, 3},
    {"then", 108, 0, 3},        {"threadvar", 109, 2, 3},    {"to", 110, 0, 3},
    {"try", 111, 1, 3},         {"type", 112, 0, 3},         {"unit", 113, 0, 3},
    {"until", 115, 0, 3},       {"uses", 116, 0, 3},         {"var", 117, 0, 3},
    {"while", 120, 0, 3},       {"with", 122, 0, 3},         {"xor", 125, 0, 3},
}};

inline constexpr size_t kMinLength = 2;
inline constexpr size_t kMaxLength = 14;  // "implementation", "initialization"

// A word folded into two chunks: byte i of the word is byte i % 8 of chunk
// i / 8, counted from the low end.
struct TChunks {
  uint64_t Lo = 0;
  uint64_t Hi = 0;
  friend constexpr bool operator==(const TChunks&, const TChunks&) = default;
};

constexpr TChunks ChunksOf(std::string_view LowerWord) {
  TChunks C;
  for (size_t I = 0; I < LowerWord.size(); ++I) {
    const uint64_t B = static_cast<unsigned char>(LowerWord[I]);
    if (I < 8)
      C.Lo |= B << (8 * I);
    else
      C.Hi |= B << (8 * (I - 8));
  }
  return C;
}

struct TEntry {
  TChunks Chunks;
  uint8_t Id;
};

// The reserved words of one level grouped by length: the words of length L
// are Entries[Start[L]] .. Entries[Start[L + 1] - 1].
struct TTable {
  std::array<TEntry, kReservedWords.size()> Entries{};
  std::array<uint8_t, kMaxLength + 2> Start{};
  size_t Count = 0;

  uint8_t Lookup(std::string_view Word) const {
    const size_t N = Word.size();
    if (N < kMinLength || N > kMaxLength) return 0;
    TChunks C;
    for (size_t I = 0; I < N; ++I) {
      uint64_t B = static_cast<unsigned char>(Word[I]);
      if (B >= 0x80) return 0;  // a word with a non-ASCII character is never reserved
      if (B >= 'A' && B <= 'Z') B += 'a' - 'A';
      if (I < 8)
        C.Lo |= B << (8 * I);
      else
        C.Hi |= B << (8 * (I - 8));
    }
    for (size_t I = Start[N]; I < Start[N + 1]; ++I)
      if (Entries[I].Chunks == C) return Entries[I].Id;
    return 0;
  }
};

constexpr TTable BuildTable(uint8_t Level) {
  TTable T;
  size_t Out = 0;
  for (size_t Length = 0; Length <= kMaxLength; ++Length) {
    T.Start[Length] = static_cast<uint8_t>(Out);
    for (const TWordDef& W : kReservedWords) {
      if (W.Word.size() != Length || Level < W.FirstLevel || Level > W.LastLevel) continue;
      T.Entries[Out++] = TEntry{ChunksOf(W.Word), W.Id};
    }
  }
  T.Start[kMaxLength + 1] = static_cast<uint8_t>(Out);
  T.Count = Out;
  return T;
}

}  // namespace keytable

// A level recogniser: the keyword id of a reserved word, 0 for any other word.
using TReservedWordRecognizer = uint8_t (*)(std::string_view Word);

}  // namespace kiv
