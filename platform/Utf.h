#pragma once
// Conversions between UTF-8 (the text form used inside the system), UTF-16
// (char16_t, used at library exports, callbacks and shared memory) and the
// Windows-1252 code page that stands in for the system's ANSI code page.
// None of them fails: malformed input becomes U+FFFD (or '?' in 8-bit text).
#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the code point at Pos and advances Pos past it (at least one byte,
// so a loop over a text always progresses). A malformed, overlong or
// surrogate sequence gives kReplacementChar and consumes one byte.
char32_t NextUtf8Char(std::string_view S, std::size_t& Pos);

// Appends the UTF-8 form of Ch; surrogates and values above U+10FFFF are
// written as U+FFFD.
void AppendUtf8(std::string& Out, char32_t Ch);

bool IsValidUtf8(std::string_view S);

// The number of leading bytes of S below 0x80 (S.size() for ASCII text).
std::size_t AsciiPrefixLength(std::string_view S);
// Every byte of S is below 0x80.
inline bool IsAscii(std::string_view S) { return AsciiPrefixLength(S) == S.size(); }

// The first Count code points of S (the whole S when it is shorter).
std::string_view Utf8Prefix(std::string_view S, std::size_t Count);

std::u16string Utf8ToUtf16(std::string_view S);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view S);

// Native text (a file name, a message that names files) may hold bytes
// that are no UTF-8: a name made in another encoding, Latin-1 "caf\xE9".
// EncodeNativeBytes makes such text valid UTF-8, so that it passes through
// UTF-16 whole: each byte B that starts no UTF-8 sequence becomes the
// private-use character U+F000 + B (U+F080..U+F0FF), and a character of
// that range, or the escape U+F05D, already in the text gets U+F05D before
// it. DecodeNativeBytes gives the bytes back; a U+F05D before any other
// character stays as it is. Text that is valid UTF-8 and holds none of
// those characters is the same in both forms.
std::string EncodeNativeBytes(std::string_view S);
std::string DecodeNativeBytes(std::string_view S);
// The conversions of the engine's interface, for texts that may name files:
// Utf8ToUtf16 and Utf16ToUtf8 with the native bytes kept.
inline std::u16string NativeTextToUtf16(std::string_view S) { return Utf8ToUtf16(EncodeNativeBytes(S)); }
inline std::string Utf16ToNativeText(std::u16string_view S) { return DecodeNativeBytes(Utf16ToUtf8(S)); }

// Windows-1252 bytes to UTF-8 (the five unassigned bytes map to the C1
// controls of the same number, as Windows does).
std::string Cp1252ToUtf8(std::string_view S);
// UTF-8 to Windows-1252; characters without a byte there become Missing.
std::string Utf8ToCp1252(std::string_view S, char Missing = '?');

// 8-bit text of unknown kind: valid UTF-8 sequences are kept, every byte
// that does not start one is read as Windows-1252.
std::string Utf8OrCp1252ToUtf8(std::string_view S);

// Full Unicode simple upper-casing (locale-independent), as the system's
// case-insensitive file and registry names need it.
char32_t UpperCaseChar(char32_t Ch);
std::string UpperCaseUtf8(std::string_view S);
// A and B are equal when compared with UpperCaseChar per code point.
bool SameTextUtf8(std::string_view A, std::string_view B);

}  // namespace plat
