#pragma once
// Routines on ';'-separated lists (search paths, conditional symbols, unit
// aliases, folder lists with the "<+>" mark) and on the ';'-separated fields
// of message lines.
//
// Texts are UTF-8; field numbers and counts are 1-based as in the rest of
// the system's text routines (see TextRoutines.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/StringLists.h"

namespace kiv {

// The object value DelimitedTextToCheckedList attaches to a folder taken
// together with its subfolders ("<+>" in the list text).
inline constexpr std::uintptr_t CheckedItemMark = 1;

// 0 for an empty S; otherwise 1 + the number of Sep among the characters
// 2 .. length-1 (a separator first or last is not counted).
int32_t CountFields(std::string_view S, char32_t Sep);

// Skips the leading characters up to U+0020, then gives the N-th
// Sep-separated field, untrimmed; the whole S when S has fewer than N fields
// ("" for N below 1).
std::string GetFieldAfterBlanks(std::string_view S, char32_t Sep, int32_t N);

// Cuts Text at each ';' from the left and adds every piece untrimmed, empty
// pieces included (a trailing ';' adds nothing); with Unique a piece that
// IndexOf finds is skipped.
void AddDelimitedText(std::string_view Text, TStringList& Strings, bool Unique);

// Fields 1 .. CountFields(Text, ';') by GetFieldAfterBlanks, trimmed, each
// added unless IndexOf finds it.
void AddDelimitedTextTrimmedUnique(std::string_view Text, TStringList& List);

// Fields 1 .. CountFields(Text, ';') of Trim(Text) (each field itself
// untrimmed; beyond the last separator the text after it): a field with
// "<+>" is cut before the mark and added with the object CheckedItemMark
// (with Unique only when IndexOf does not find it); any other field is added
// unchanged.
void DelimitedTextToCheckedList(std::string_view Text, TStringList& Strings, bool Unique);

// All strings joined by ';' ("" for an empty list).
std::string JoinWithSemicolons(const TStringList& Strings);

// Every trimmed item of the ';' list once (ignoring case), in the order of
// first appearance, joined by ';'.
std::string RemoveDuplicateItems(std::string_view Text);

// Fields of message lines: the first character is never a separator, so a
// line may begin with ';'.
// The N-th field (N 0 counts as 1); the whole S when S has fewer than N fields.
std::string GetSemicolonField(std::string_view S, uint8_t N);
// The text up to the first ';' at position 2 or later; the whole S when none.
// Kept without a product caller: its tests check the unit's behaviour through it.
std::string FirstSemicolonField(std::string_view S);
// The text after the first ';' at position 2 or later; the whole S when none.
// Kept without a product caller: its tests check the unit's behaviour through it.
std::string AfterFirstSemicolonField(std::string_view S);

}  // namespace kiv
