#pragma once
// Plain routines on texts: text before and after a mark, searching, small word
// tests, edits; and the UTF-8 and case primitives they rest on.
//
// Texts are UTF-8. Positions and lengths at this interface are counted in
// characters (code points), 1-based, with 0 for "not found": callers compute
// with them as with Pascal string positions (see CopyChars). A byte that does not start a
// valid UTF-8 sequence counts as one character. Results that are pieces of a
// text are cut at character boundaries and keep the original bytes.
//
// "Ch" arguments are one character (a code point); an ASCII char literal
// works as it is.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Utf.h"

namespace kiv {

// --- UTF-8 primitives -----------------------------------------------------
// Decoding, encoding, validation and the upper case of one character are
// the platform's (platform/Utf.h: NextUtf8Char, AppendUtf8, IsValidUtf8,
// UpperCaseChar).

// Number of characters of S.
int32_t Utf8Length(std::string_view S);

// Byte offset of the character with the 0-based index CharIndex; S.size()
// when CharIndex is at or beyond the end; 0 when it is negative.
size_t Utf8OffsetOfChar(std::string_view S, int32_t CharIndex);

// S with every invalid sequence replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view S);

// Pascal's Copy on characters: Count characters from the 1-based Index;
// Index below 1 counts as 1, a negative Count as 0.
std::string CopyChars(std::string_view S, int32_t Index, int32_t Count);

// --- Case --------------------------------------------------------------------

// Locale-aware upper-casing of full text (the NoCase routines' rule).
std::string AnsiUpperCase(std::string_view S);

// Upper-casing of the ASCII letters 'a' to 'z' only.
std::string UpperCase(std::string_view S);

// Comparison ignoring the case of ASCII letters only: <0, 0, >0.
int32_t CompareText(std::string_view A, std::string_view B);
bool SameText(std::string_view A, std::string_view B);

// Comparison of the plat::UpperCaseChar forms, character by character in code
// point order: <0, 0, >0. The order of sorted string lists.
int32_t AnsiCompareText(std::string_view A, std::string_view B);
bool AnsiSameText(std::string_view A, std::string_view B);

// The Trim family: removes characters up to U+0020 (blanks and control
// characters) from both ends, the start, or the end.
std::string Trim(std::string_view S);
std::string TrimLeft(std::string_view S);
std::string TrimRight(std::string_view S);
// Trim as a view of S.
inline std::string_view TrimView(std::string_view S) {
  while (!S.empty() && static_cast<unsigned char>(S.front()) <= 0x20) S.remove_prefix(1);
  while (!S.empty() && static_cast<unsigned char>(S.back()) <= 0x20) S.remove_suffix(1);
  return S;
}

// --- Text before and after a mark ----------------------------------------
// NoCase routines compare AnsiUpperCase forms; the others compare exactly.
// Kept without a product caller: TextBeforeCharNoCase, TextBeforeLastChar
// and TextAfterLastChar; its tests check the unit's behaviour through them.

std::string TextBeforeChar(char32_t Ch, std::string_view S);        // whole S when absent
std::string TextBeforeCharNoCase(char32_t Ch, std::string_view S);  // whole S when absent
std::string TextBeforeTextNoCase(std::string_view Sub, std::string_view S);  // whole S when absent
std::string TextBeforeLastChar(char32_t Ch, std::string_view S);    // whole S when absent
std::string TextFollowingChar(char32_t Ch, std::string_view S);     // "" when absent
std::string TextAfterTextNoCase(std::string_view Sub, std::string_view S);  // "" when absent
std::string TextAfterLastChar(char32_t Ch, std::string_view S);     // whole S when absent
// The text from the 1-based character Index to the end (below 1: all of S).
std::string TextFrom(std::string_view S, int32_t Index);

// --- Searching (1-based character positions, 0 = not found) ------------------

// Kept without a product caller: its tests check the unit's behaviour through it.
int32_t CharPos(char32_t Ch, std::string_view S);
// First Ch at or after Start; 0 when none or Start > length. Start below 1 counts as 1.
int32_t CharPosFrom(std::string_view S, char32_t Ch, int32_t Start);
// First character at or after Start that is not U+0020; 0 when none.
// Kept without a product caller: its tests check the unit's behaviour through it.
int32_t SkipBlanks(std::string_view S, int32_t Start);
// Sub in S comparing forms upper-cased in ASCII; 0 for an empty Sub.
int32_t PosText(std::string_view Sub, std::string_view S);
// As PosText, at or after Start (a position in S); 0 when Sub or S is empty.
int32_t PosTextFrom(std::string_view Sub, std::string_view S, int32_t Start);

// --- Tests -------------------------------------------------------------------

// Kept without a product caller (these four): its tests check the unit's behaviour through them.
bool IsAndWord(std::string_view S);
bool IsNotWord(std::string_view S);
bool IsOrWord(std::string_view S);
bool IsXorWord(std::string_view S);
bool IsTrueWord(std::string_view S);
bool IsFalseWord(std::string_view S);
// Kept without a product caller: its tests check the unit's behaviour through it.
bool IsBooleanWord(std::string_view S);
// 38 characters "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with hex digits X.
bool IsGuidText(std::string_view S);
// Every character is ' ', '.' or '0'..'9'; true for "".
// Kept without a product caller: its tests check the unit's behaviour through it.
bool IsNumericText(std::string_view S);
// Some character is above U+007F (some UTF-16 code unit is 0x80 or above).
bool HasNonAsciiChar(std::string_view S);
// Appends the texts between each "'" and the next "'" (left to right,
// resuming after the closing quote; an unclosed quote adds nothing).
void AddQuotedLiterals(std::string_view S, std::vector<std::string>& Literals);
// A and B hold the same number of quoted literals and some pair differs.
bool QuotedLiteralsDiffer(std::string_view A, std::string_view B);

// --- Edits ---------------------------------------------------------------------

std::string RemoveCharsInArray(std::string_view S, std::u32string_view Chars);
std::string RemoveCharsOf(std::string_view S, std::string_view Chars);
// Kept without a product caller: its tests check the unit's behaviour through it.
std::string ReplaceChar(std::string_view S, char32_t OldCh, char32_t NewCh);
// Characters 1 .. FromCol-1 of S, Insert padded with blanks on the right to
// ToCol-FromCol+1 characters (never cut), then the characters after ToCol.
// Kept without a product caller: its tests check the unit's behaviour through it.
std::string ReplaceColumns(std::string_view S, std::string_view Insert, int32_t FromCol,
                           int32_t ToCol);

// The pieces of S between any of the Delimiters characters: consecutive
// delimiters give empty pieces; an empty S gives none, and a delimiter at the
// very end adds no empty last piece (the class library's splitting).
std::vector<std::string> SplitText(std::string_view S, std::u32string_view Delimiters);

// The class library's integer conversions: leading blanks, a sign, then
// decimal digits, or hexadecimal ones after "$", "x" or "0x", and nothing
// after the digits. Hexadecimal takes all the bits of the type ("$FFFFFFFF"
// is -1 as a 32-bit value); a decimal number must fit.
std::optional<int32_t> TryStrToInt32(std::string_view S);
std::optional<int64_t> TryStrToInt64(std::string_view S);

}  // namespace kiv
