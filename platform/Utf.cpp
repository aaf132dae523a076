/*
 * Decodes and encodes UTF-8 by hand and builds on that the conversions to UTF-16 and Windows-1252,
 * upper-casing, case-insensitive comparison and a reversible form for bytes that are not UTF-8.
 * ValidSequenceLength is the one judge of what is well formed: NextUtf8Char turns its 0 into
 * U+FFFD and a one-byte step, while others call it directly to keep, reinterpret or reject bad
 * bytes. AppendUtf8 writes the characters that were produced or changed. The only shared state is
 * a locale object, made at the first non-ASCII case mapping.
 */
#include "platform/Utf.h"

#include <locale.h>
#include <cstdint>
#include <cstring>
#include <wctype.h>

namespace plat {

namespace {

// The 32 characters of bytes 0x80 to 0x9F in Windows-1252; the five bytes
// without a character there stand for the C1 control of the same number.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Outside 0x80 to 0x9F a Windows-1252 byte equals its code point, so only that range needs the
// table: 0x80 gives entry 0, U+20AC, while 0xE9 stays U+00E9.
char32_t Cp1252Char(unsigned char B) {
  if (B >= 0x80 && B <= 0x9F) return kCp1252High[B - 0x80];
  return B;
}

// Length of the valid UTF-8 sequence at Pos, or 0 when none starts there.
std::size_t ValidSequenceLength(std::string_view S, std::size_t Pos, char32_t& Ch) {
  const auto Byte = [&](std::size_t I) { return static_cast<unsigned char>(S[I]); };
  const unsigned char B0 = Byte(Pos);
  if (B0 < 0x80) {
    Ch = B0;
    return 1;
  }
  std::size_t Len;
  char32_t Min;
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, and leads above 0xF4 would pass
  // U+10FFFF. Both end in the final else, as do stray continuation bytes.
  if (B0 >= 0xC2 && B0 <= 0xDF) {
    Len = 2;
    Ch = B0 & 0x1F;
    Min = 0x80;
  } else if (B0 >= 0xE0 && B0 <= 0xEF) {
    Len = 3;
    Ch = B0 & 0x0F;
    Min = 0x800;
  } else if (B0 >= 0xF0 && B0 <= 0xF4) {
    Len = 4;
    Ch = B0 & 0x07;
    Min = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop, which reads Len - 1 more bytes. Callers keep Pos below S.size(), so
  // the subtraction cannot wrap.
  if (S.size() - Pos < Len) return 0;
  for (std::size_t I = 1; I < Len; ++I) {
    const unsigned char B = Byte(Pos + I);
    if ((B & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    Ch = (Ch << 6) | (B & 0x3F);
  }
  // The lead byte does not exclude everything: E0 80 80 decodes to 0, below Min; ED A0 80 gives
  // the surrogate 0xD800; F4 90 80 80 gives 0x110000. Ch has been overwritten by then, so callers
  // must ignore it when the result is 0.
  if (Ch < Min || Ch > 0x10FFFF || (Ch >= 0xD800 && Ch <= 0xDFFF)) return 0;
  return Len;
}

// The C library's Unicode case tables, reached through a locale object of
// our own (never the process's global locale). Created once, never changed,
// and freed with the module that made it (a library unloaded by its host
// leaves nothing behind).
class TUnicodeLocale {
 public:
  TUnicodeLocale() {
    FLocale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    // A second spelling of the same locale name. If neither opens, FLocale stays null and
    // UpperCaseChar changes ASCII letters only.
    if (FLocale == static_cast<locale_t>(nullptr))
      FLocale = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
  }
  ~TUnicodeLocale() {
    if (FLocale != static_cast<locale_t>(nullptr)) freelocale(FLocale);
  }
  // A copy would free the same locale twice.
  TUnicodeLocale(const TUnicodeLocale&) = delete;
  TUnicodeLocale& operator=(const TUnicodeLocale&) = delete;
  locale_t Get() const { return FLocale; }

 private:
  locale_t FLocale;
};

locale_t UnicodeLocale() {
  static const TUnicodeLocale Loc;
  return Loc.Get();
}

}  // namespace

char32_t NextUtf8Char(std::string_view S, std::size_t& Pos) {
  if (Pos >= S.size()) {
    // Pos grows even at the end, so it can exceed S.size() after such a call; loops test Pos
    // before calling.
    ++Pos;
    return kReplacementChar;
  }
  char32_t Ch = 0;
  const std::size_t Len = ValidSequenceLength(S, Pos, Ch);
  if (Len == 0) {
    ++Pos;
    return kReplacementChar;
  }
  Pos += Len;
  return Ch;
}

void AppendUtf8(std::string& Out, char32_t Ch) {
  // Replaced before the length is chosen, so U+FFFD takes the three-byte branch and comes out as
  // EF BF BD.
  if (Ch > 0x10FFFF || (Ch >= 0xD800 && Ch <= 0xDFFF)) Ch = kReplacementChar;
  if (Ch < 0x80) {
    Out += static_cast<char>(Ch);
  } else if (Ch < 0x800) {
    Out += static_cast<char>(0xC0 | (Ch >> 6));
    Out += static_cast<char>(0x80 | (Ch & 0x3F));
  } else if (Ch < 0x10000) {
    Out += static_cast<char>(0xE0 | (Ch >> 12));
    Out += static_cast<char>(0x80 | ((Ch >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Ch & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Ch >> 18));
    Out += static_cast<char>(0x80 | ((Ch >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Ch >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Ch & 0x3F));
  }
}

std::size_t AsciiPrefixLength(std::string_view S) {
  // Eight bytes at a time: source text is mostly ASCII, and a byte-wise test
  // of every character is what reading a file would spend its time on.
  const char* const Begin = S.data();
  const char* P = Begin;
  const char* const End = Begin + S.size();
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  // The remaining length is compared, not P + 32, since forming a pointer beyond End would be
  // undefined. For 45 bytes whose first non-ASCII byte is at 40, one step of 32 and one of 8 are
  // taken and the last loop stops at 40.
  while (End - P >= 32) {
    std::uint64_t W[4];
    // memcpy because P need not be aligned for a 64-bit read. Byte order does not matter, as the
    // mask is the same in every byte.
    std::memcpy(W, P, sizeof W);
    if (((W[0] | W[1] | W[2] | W[3]) & kHighBits) != 0) break;
    P += 32;
  }
  while (End - P >= 8) {
    std::uint64_t W;
    std::memcpy(&W, P, sizeof W);
    if ((W & kHighBits) != 0) break;
    P += 8;
  }
  while (P < End && static_cast<unsigned char>(*P) < 0x80) ++P;
  return static_cast<std::size_t>(P - Begin);
}

bool IsValidUtf8(std::string_view S) {
  std::size_t Pos = AsciiPrefixLength(S);
  while (Pos < S.size()) {
    if (static_cast<unsigned char>(S[Pos]) < 0x80) {
      Pos += AsciiPrefixLength(S.substr(Pos));
      continue;
    }
    char32_t Ch;
    const std::size_t Len = ValidSequenceLength(S, Pos, Ch);
    if (Len == 0) return false;
    Pos += Len;
  }
  return true;
}

std::string_view Utf8Prefix(std::string_view S, std::size_t Count) {
  std::size_t Pos = 0;
  // A malformed byte counts as one code point. The result is a view into S and is valid only as
  // long as its storage.
  for (std::size_t N = 0; N < Count && Pos < S.size(); ++N) NextUtf8Char(S, Pos);
  return S.substr(0, Pos);
}

std::u16string Utf8ToUtf16(std::string_view S) {
  std::u16string Out;
  // Enough for any input: no sequence yields more UTF-16 units than it has bytes (four bytes give
  // two units).
  Out.reserve(S.size());
  for (std::size_t Pos = 0; Pos < S.size();) {
    const char32_t Ch = NextUtf8Char(S, Pos);
    if (Ch >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give 0xD83D and its lower ten bits
      // 0x200 give 0xDE00.
      Out += static_cast<char16_t>(0xD800 + ((Ch - 0x10000) >> 10));
      Out += static_cast<char16_t>(0xDC00 + ((Ch - 0x10000) & 0x3FF));
    } else {
      Out += static_cast<char16_t>(Ch);
    }
  }
  return Out;
}

std::string Utf16ToUtf8(std::u16string_view S) {
  std::string Out;
  // Only a starting size, since one unit can need three bytes.
  Out.reserve(S.size());
  for (std::size_t I = 0; I < S.size(); ++I) {
    const char16_t U = S[I];
    if (U >= 0xD800 && U <= 0xDBFF && I + 1 < S.size() && S[I + 1] >= 0xDC00 && S[I + 1] <= 0xDFFF) {
      AppendUtf8(Out, 0x10000 + ((static_cast<char32_t>(U) - 0xD800) << 10) + (S[I + 1] - 0xDC00));
      ++I;
    } else {
      AppendUtf8(Out, U);  // a lone surrogate is written as U+FFFD
    }
  }
  return Out;
}

std::string Cp1252ToUtf8(std::string_view S) {
  std::string Out;
  Out.reserve(S.size());
  for (const char C : S) AppendUtf8(Out, Cp1252Char(static_cast<unsigned char>(C)));
  return Out;
}

std::string Utf8ToCp1252(std::string_view S, char Missing) {
  std::string Out;
  Out.reserve(S.size());
  for (std::size_t Pos = 0; Pos < S.size();) {
    const char32_t Ch = NextUtf8Char(S, Pos);
    // U+0080 to U+009F must not take this shortcut, because most of those bytes mean other
    // characters. U+0081 is found in the table, but U+0085 is not and becomes Missing, as does the
    // U+FFFD of each malformed byte.
    if (Ch < 0x80 || (Ch >= 0xA0 && Ch <= 0xFF)) {
      Out += static_cast<char>(Ch);
      continue;
    }
    char Found = Missing;
    for (unsigned B = 0; B < 32; ++B) {
      if (kCp1252High[B] == Ch) {
        Found = static_cast<char>(0x80 + B);
        break;
      }
    }
    Out += Found;
  }
  return Out;
}

std::string Utf8OrCp1252ToUtf8(std::string_view S) {
  std::string Out;
  Out.reserve(S.size());
  for (std::size_t Pos = 0; Pos < S.size();) {
    char32_t Ch;
    const std::size_t Len = ValidSequenceLength(S, Pos, Ch);
    // A lone 0xE9 becomes U+00E9, written C3 A9. Windows-1252 bytes that happen to form a valid
    // sequence are kept as UTF-8.
    if (Len == 0) {
      AppendUtf8(Out, Cp1252Char(static_cast<unsigned char>(S[Pos])));
      ++Pos;
    } else {
      Out.append(S.substr(Pos, Len));
      Pos += Len;
    }
  }
  return Out;
}

char32_t UpperCaseChar(char32_t Ch) {
  // ASCII is settled here without touching the locale.
  if (Ch < 0x80) return (Ch >= 'a' && Ch <= 'z') ? Ch - 32 : Ch;
  const locale_t Loc = UnicodeLocale();
  if (Loc == static_cast<locale_t>(nullptr)) return Ch;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(Ch), Loc));
}

std::string UpperCaseUtf8(std::string_view S) {
  // The ASCII part, byte by byte; the rest decoded.
  const std::size_t Ascii = AsciiPrefixLength(S);
  std::string Out(S.substr(0, Ascii));
  for (char& C : Out)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 32);
  if (Ascii == S.size()) return Out;
  // Only a first guess: an upper-case form can differ in length from its original.
  Out.reserve(S.size());
  for (std::size_t Pos = Ascii; Pos < S.size();) {
    char32_t Ch;
    const std::size_t Len = ValidSequenceLength(S, Pos, Ch);
    if (Len == 0) {  // keep malformed bytes as they are
      Out += S[Pos++];
    } else if (Len == 1) {
      Out += static_cast<char>(UpperCaseChar(Ch));
      ++Pos;
    } else {
      AppendUtf8(Out, UpperCaseChar(Ch));
      Pos += Len;
    }
  }
  return Out;
}

bool SameTextUtf8(std::string_view A, std::string_view B) {
  std::size_t PA = 0, PB = 0;
  while (PA < A.size() && PB < B.size()) {
    const unsigned char CA = static_cast<unsigned char>(A[PA]);
    const unsigned char CB = static_cast<unsigned char>(B[PB]);
    if (CA < 0x80 && CB < 0x80) {
      if (UpperCaseChar(CA) != UpperCaseChar(CB)) return false;
      ++PA;
      ++PB;
      continue;
    }
    char32_t XA, XB;
    const std::size_t LA = ValidSequenceLength(A, PA, XA);
    const std::size_t LB = ValidSequenceLength(B, PB, XB);
    if (LA == 0 || LB == 0) {  // malformed bytes compare as bytes
      // A malformed byte equals only the same malformed byte, never a valid character, not even a
      // real U+FFFD.
      if (LA != LB || CA != CB) return false;
      ++PA;
      ++PB;
      continue;
    }
    if (UpperCaseChar(XA) != UpperCaseChar(XB)) return false;
    // The two positions move separately, as equal characters may have different lengths.
    PA += LA;
    PB += LB;
  }
  return PA == A.size() && PB == B.size();
}

namespace {

constexpr char32_t kNativeByteBase = 0xF000;  // + the byte
constexpr char32_t kNativeEscapeChar = 0xF05D;

bool IsNativeByteChar(char32_t C) { return C >= kNativeByteBase + 0x80 && C <= kNativeByteBase + 0xFF; }

}  // namespace

std::string EncodeNativeBytes(std::string_view S) {
  if (IsAscii(S)) return std::string(S);
  std::string Out;
  Out.reserve(S.size());
  for (std::size_t Pos = 0; Pos < S.size();) {
    const std::size_t Start = Pos;
    const char32_t C = NextUtf8Char(S, Pos);
    const auto Byte = static_cast<unsigned char>(S[Start]);
    // The length tells a bad byte from a real U+FFFD, which takes three bytes. The byte 0xE9
    // becomes U+F0E9, written EF 83 A9.
    if (C == kReplacementChar && Pos - Start == 1 && Byte >= 0x80) {
      AppendUtf8(Out, kNativeByteBase + Byte);
      continue;
    }
    // The escape is escaped too; otherwise a U+F05D already standing before a U+F0E9 would be
    // dropped when decoding.
    if (C == kNativeEscapeChar || IsNativeByteChar(C)) AppendUtf8(Out, kNativeEscapeChar);
    Out.append(S.substr(Start, Pos - Start));
  }
  return Out;
}

std::string DecodeNativeBytes(std::string_view S) {
  // Every character of the encoding begins with the byte 0xEF.
  if (S.find('\xEF') == std::string_view::npos) return std::string(S);
  std::string Out;
  Out.reserve(S.size());
  for (std::size_t Pos = 0; Pos < S.size();) {
    const std::size_t Start = Pos;
    const char32_t C = NextUtf8Char(S, Pos);
    if (C == kNativeEscapeChar && Pos < S.size()) {
      std::size_t Next = Pos;
      const char32_t Escaped = NextUtf8Char(S, Next);
      if (Escaped == kNativeEscapeChar || IsNativeByteChar(Escaped)) {
        // Only the character after the escape is copied: U+F05D U+F0E9 gives U+F0E9 itself, not
        // the byte 0xE9.
        Out.append(S.substr(Pos, Next - Pos));
        Pos = Next;
        continue;
      }
    }
    // An unescaped U+F0E9 gives back 0xE9, so the result need not be valid UTF-8. Anything else,
    // malformed bytes included, is copied unchanged.
    if (IsNativeByteChar(C))
      Out += static_cast<char>(C - kNativeByteBase);
    else
      Out.append(S.substr(Start, Pos - Start));
  }
  return Out;
}

}  // namespace plat
