/*
 * Parses a binary form by recursive descent and writes its text while reading, with no tree in
 * between. SignatureOffset finds the start; then ConvertObject, ConvertProperty, ConvertValue and
 * ConvertCollection call one another, moving one read position through the input and appending to
 * one output string. Need checks the data left before bytes are taken and throws TBadForm when
 * there are too few; BinaryFormToText turns that into the error result. The float helpers split a
 * value into digits and a decimal exponent before they choose between fixed and scientific layout.
 */
#include "platform/FormBinary.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Utf.h"

namespace plat {

namespace {

// The value types of the format, by their byte.
enum TValueType : uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
  vaDouble = 21,
};

constexpr std::string_view kSignature = "TPF0";
constexpr std::string_view kEol = "\r\n";
// Strings are cut into quoted pieces of at most this many characters, binary
// data into lines of this many bytes.
constexpr size_t kLineLength = 64;
constexpr uint32_t kBytesPerLine = 32;

// Thrown inside the converter only; BinaryFormToText turns it into the error.
struct TBadForm {
  std::string What;
  size_t Offset;
};

// Where the signature starts: 0, or behind a 16-bit resource header (byte
// $FF, the type word 10, the zero-terminated resource name, the flags word
// and the size). npos when neither.
size_t SignatureOffset(std::string_view Bytes) {
  if (Bytes.substr(0, kSignature.size()) == kSignature) return 0;
  if (Bytes.size() < 3 || static_cast<uint8_t>(Bytes[0]) != 0xFF || Bytes[1] != 10 || Bytes[2] != 0)
    return std::string_view::npos;
  const size_t NameEnd = Bytes.find('\0', 3);
  if (NameEnd == std::string_view::npos) return std::string_view::npos;
  // Skips the name's zero byte, two bytes of flags and four of size. With the name "AB" in bytes 3
  // and 4, NameEnd is 5 and the signature must start at byte 12.
  const size_t Start = NameEnd + 1 + 2 + 4;
  // The size test comes first because substr throws when Start lies beyond the end.
  if (Bytes.size() < Start + kSignature.size() || Bytes.substr(Start, kSignature.size()) != kSignature)
    return std::string_view::npos;
  return Start;
}

// Decimal digits of a value: Digits holds the significant digits (no
// trailing zeros), the value being 0.Digits * 10^DecExp.
struct TDecimal {
  bool Negative = false;
  std::string Digits;
  int DecExp = 0;
};

// Lets snprintf round to Precision digits and takes its scientific text apart. 1234.5 prints as
// 1.2345...e+03, which gives Digits "12345" and DecExp 4, that is 0.12345 * 10^4. Zero, negative
// zero included, gives empty Digits and no sign. Value must be finite, since "inf" and "nan" hold
// no digits to collect.
TDecimal ToDecimal(long double Value, int Precision) {
  TDecimal D;
  if (Value == 0) return D;
  char Buf[64];
  std::snprintf(Buf, sizeof Buf, "%.*Le", Precision - 1, Value);
  const char* P = Buf;
  if (*P == '-') {
    D.Negative = true;
    ++P;
  }
  for (; *P != 'e' && *P != '\0'; ++P)
    if (*P >= '0' && *P <= '9') D.Digits += *P;
  const int Exp = *P == 'e' ? std::atoi(P + 1) : 0;
  while (!D.Digits.empty() && D.Digits.back() == '0') D.Digits.pop_back();
  D.DecExp = Exp + 1;
  return D;
}

std::string SpecialFloat(long double Value) {
  if (std::isnan(Value)) return "NAN";
  return Value < 0 ? "-INF" : "INF";
}

// Plain decimal form of D with at least MinDecimals digits after the point
// (none and no point when MinDecimals is 0 and the value is whole).
std::string FixedText(const TDecimal& D, size_t MinDecimals) {
  std::string Int, Frac;
  if (D.DecExp <= 0) {
    Int = "0";
    // Zeros between the point and the first digit: Digits "5" with DecExp -2 gives "0.005".
    Frac = std::string(static_cast<size_t>(-D.DecExp), '0') + D.Digits;
  } else {
    const size_t N = static_cast<size_t>(D.DecExp);
    Int = D.Digits.substr(0, N);
    // Trailing zeros were stripped from Digits, so a whole number gets them back here: "12" with
    // DecExp 6 becomes "120000".
    if (Int.size() < N) Int.append(N - Int.size(), '0');
    if (D.Digits.size() > N) Frac = D.Digits.substr(N);
  }
  if (Frac.size() < MinDecimals) Frac.append(MinDecimals - Frac.size(), '0');
  std::string Text = D.Negative ? "-" : "";
  Text += Int;
  if (!Frac.empty()) Text += "." + Frac;
  return Text;
}

// The class library's general float text: fifteen significant digits, the
// shortest form, scientific ("1.5E20", "1E-6") when the integer part has
// more than fifteen digits or the value is below 0.00001.
std::string GeneralFloat(long double Value) {
  if (!std::isfinite(Value)) return SpecialFloat(Value);
  const TDecimal D = ToDecimal(Value, 15);
  if (D.Digits.empty()) return "0";
  // 0.00001 is 0.1 * 10^-4 and still prints in fixed form; 0.000001 has DecExp -5 and becomes
  // "1E-6".
  if (D.DecExp <= 15 && D.DecExp >= -4) return FixedText(D, 0);
  std::string Text = D.Negative ? "-" : "";
  Text += D.Digits[0];
  if (D.Digits.size() > 1) Text += "." + D.Digits.substr(1);
  // One digit stands before the point here, while DecExp counts from a point before all digits,
  // hence the minus one.
  return Text + "E" + std::to_string(D.DecExp - 1);
}

// Fixed notation with eighteen decimals and sixteen significant digits, as
// the class library writes extended and double values.
std::string FixedFloat(long double Value) {
  constexpr int kPrecision = 16;
  constexpr size_t kDecimals = 18;
  if (!std::isfinite(Value)) return SpecialFloat(Value);
  TDecimal D = ToDecimal(Value, kPrecision);
  if (D.DecExp > kPrecision) return GeneralFloat(Value);
  // The limit is 16 - 18 = -2. At DecExp -2, two zeros and sixteen digits just fill the eighteen
  // decimals; at -3 they would need nineteen.
  if (D.DecExp < kPrecision - static_cast<int>(kDecimals)) {
    // The sixteen digits would reach beyond the decimals: round at the last decimal instead.
    char Buf[64];
    std::snprintf(Buf, sizeof Buf, "%.18Lf", Value);
    std::string Text = Buf;
    // A tiny negative value may round to all zeros; it then loses its minus sign.
    if (Text.find_first_of("123456789") == std::string::npos && Text[0] == '-') Text.erase(0, 1);
    return Text;
  }
  if (D.Digits.empty()) D.Negative = false;
  return FixedText(D, kDecimals);
}

// The 80-bit extended format: sign, 15-bit exponent, 64-bit mantissa with
// its integer bit.
long double DecodeExtended(const unsigned char* P) {
  uint64_t Mantissa = 0;
  for (int I = 7; I >= 0; --I) Mantissa = (Mantissa << 8) | P[I];
  const unsigned SignExp = static_cast<unsigned>(P[8]) | (static_cast<unsigned>(P[9]) << 8);
  const bool Negative = (SignExp & 0x8000) != 0;
  const int Exp = static_cast<int>(SignExp & 0x7FFF);
  long double Value;
  if (Exp == 0x7FFF) {
    // The shift drops the integer bit, so only the fraction bits decide between infinity and NaN.
    Value = (Mantissa << 1) == 0 ? HUGE_VALL : std::nanl("");
  } else {
    // The mantissa is taken as a whole number, hence the extra 63: for 1.0 it is 2^63 with Exp
    // 16383, and the scale is 2^-63. A stored exponent of 0 scales like 1, as denormal numbers
    // require.
    Value = std::ldexp(static_cast<long double>(Mantissa), (Exp == 0 ? 1 : Exp) - 16383 - 63);
  }
  return Negative ? -Value : Value;
}

// Converts one form and is then used up, since Run moves the output out. It holds only a view, so
// the input bytes must outlive it. FPos stays at or below the input size, which keeps the
// subtraction in Need from wrapping. FLevel is the indentation of the text, FDepth the depth of
// recursion; they differ, as a plain value adds depth but no indentation.
class TConverter {
 public:
  explicit TConverter(std::string_view Bytes) : FIn(Bytes) {}

  std::string Run() {
    const size_t Start = SignatureOffset(FIn);
    if (Start == std::string_view::npos) Fail("no binary form signature");
    FPos = Start + kSignature.size();
    ConvertObject();
    return std::move(FOut);
  }

 private:
  [[noreturn]] void Fail(const std::string& What) const { throw TBadForm{What, FPos}; }

  void Need(size_t Count) const {
    // Comparing with what is left, rather than adding Count to FPos, cannot overflow for a huge
    // Count.
    if (Count > FIn.size() - FPos) Fail("unexpected end of data");
  }
  uint8_t Byte() {
    Need(1);
    return static_cast<uint8_t>(FIn[FPos++]);
  }
  uint8_t PeekByte() const {
    Need(1);
    return static_cast<uint8_t>(FIn[FPos]);
  }
  uint64_t Unsigned(int Size) {
    Need(static_cast<size_t>(Size));
    uint64_t V = 0;
    // Numbers are stored lowest byte first, so the loop starts at the last one: bytes 34 12 (hex)
    // give 0x1234.
    for (int I = Size - 1; I >= 0; --I) V = (V << 8) | static_cast<uint8_t>(FIn[FPos + static_cast<size_t>(I)]);
    FPos += static_cast<size_t>(Size);
    return V;
  }
  std::string_view Take(size_t Count) {
    Need(Count);
    const std::string_view S = FIn.substr(FPos, Count);
    FPos += Count;
    return S;
  }
  // A short string: length byte and bytes.
  std::string_view ShortStr() { return Take(Byte()); }
  // vaNull is 0, the same byte as the length of an empty name, so a property or child with an
  // empty leading name cannot occur in a list: it reads as the end.
  bool EndOfList() const { return PeekByte() == vaNull; }
  void ReadListEnd() {
    if (Byte() != vaNull) Fail("end of list expected");
  }

  void Enter() {
    // Each object and each value, simple ones included, counts as one level. A failure skips
    // Leave, which does no harm because the exception ends the whole conversion.
    if (++FDepth > kMaxFormNesting) Fail("form nested too deeply");
  }
  void Leave() { --FDepth; }

  void Write(std::string_view S) { FOut += S; }
  void WriteIndent() { FOut.append(static_cast<size_t>(FLevel) * 2, ' '); }

  int64_t ReadInteger() {
    switch (Byte()) {
      // The narrow signed cast restores the sign: byte FF becomes -1, not 255.
      case vaInt8: return static_cast<int8_t>(Unsigned(1));
      case vaInt16: return static_cast<int16_t>(Unsigned(2));
      case vaInt32: return static_cast<int32_t>(Unsigned(4));
      // Steps back so that the error names the offset of the type byte.
      default: --FPos; Fail("integer expected");
    }
  }

  void ConvertObject() {
    Enter();
    uint8_t Flags = 0;
    int64_t ChildPos = 0;
    // A byte from F0 to FF is the optional flags prefix; a lower one is already the length of the
    // class name. The bytes F2 02 05 set flag 2 and give child position 5, printed as " [5]".
    if ((PeekByte() & 0xF0) == 0xF0) {
      Flags = Byte() & 0x0F;
      if (Flags & 2) ChildPos = ReadInteger();
    }
    const std::string_view ClassName = ShortStr();
    const std::string_view ObjectName = ShortStr();
    WriteIndent();
    Write((Flags & 1) ? "inherited " : (Flags & 4) ? "inline " : "object ");
    if (!ObjectName.empty()) {
      Write(ObjectName);
      Write(": ");
    }
    Write(ClassName);
    if (Flags & 2) {
      Write(" [");
      Write(std::to_string(ChildPos));
      Write("]");
    }
    Write(kEol);
    ++FLevel;
    while (!EndOfList()) ConvertProperty();
    // Properties and children each have an end marker of their own, so an object with neither
    // still ends with two.
    ReadListEnd();
    while (!EndOfList()) ConvertObject();
    ReadListEnd();
    --FLevel;
    WriteIndent();
    Write("end");
    Write(kEol);
    Leave();
  }

  void ConvertProperty() {
    WriteIndent();
    Write(ShortStr());
    Write(" = ");
    ConvertValue();
    Write(kEol);
  }

  // Reads one type byte and its data. The caller writes what stands before the value and the line
  // end after it, so nested values can share lines with their brackets.
  void ConvertValue() {
    Enter();
    const uint8_t Type = Byte();
    switch (Type) {
      case vaList:
        Write("(");
        ++FLevel;
        // The line break comes before each item, so an empty list is "()" and the closing bracket
        // follows the last item directly.
        while (!EndOfList()) {
          Write(kEol);
          WriteIndent();
          ConvertValue();
        }
        ReadListEnd();
        --FLevel;
        Write(")");
        break;
      case vaInt8:
      case vaInt16:
      case vaInt32:
        // ReadInteger reads the type byte itself, so it is given back first.
        --FPos;
        Write(std::to_string(ReadInteger()));
        break;
      case vaInt64:
        Write(std::to_string(static_cast<int64_t>(Unsigned(8))));
        break;
      case vaExtended:
        Write(FixedFloat(DecodeExtended(reinterpret_cast<const unsigned char*>(Take(10).data()))));
        break;
      case vaDouble:
        Write(FixedFloat(Double()));
        break;
      case vaSingle: {
        const uint32_t Bits = static_cast<uint32_t>(Unsigned(4));
        float F;
        std::memcpy(&F, &Bits, sizeof F);
        Write(GeneralFloat(F));
        Write("s");
        break;
      }
      case vaCurrency:
        // Stored scaled by 10,000; the text keeps the scaled number.
        Write(GeneralFloat(static_cast<long double>(static_cast<int64_t>(Unsigned(8)))));
        Write("c");
        break;
      case vaDate:
        Write(GeneralFloat(Double()));
        Write("d");
        break;
      case vaString:
        WriteQuoted(Utf8ToUtf16(Cp1252ToUtf8(ShortStr())));
        break;
      case vaLString:
        WriteQuoted(Utf8ToUtf16(Cp1252ToUtf8(Take(Length(1)))));
        break;
      case vaUTF8String:
        WriteQuoted(Utf8ToUtf16(Take(Length(1))));
        break;
      case vaWString: {
        // Length counts two-byte units and has checked that they all fit, so doubling stays within
        // the data.
        const std::string_view Raw = Take(Length(2) * 2);
        std::u16string W(Raw.size() / 2, u'\0');
        for (size_t I = 0; I < W.size(); ++I)
          W[I] = static_cast<char16_t>(static_cast<uint8_t>(Raw[2 * I]) | (static_cast<uint8_t>(Raw[2 * I + 1]) << 8));
        WriteQuoted(W);
        break;
      }
      case vaIdent:
        Write(ShortStr());
        break;
      case vaFalse: Write("False"); break;
      case vaTrue: Write("True"); break;
      case vaNil: Write("nil"); break;
      case vaNull: Write("Null"); break;
      case vaBinary:
        ConvertBinary();
        break;
      case vaSet: {
        Write("[");
        // A set has no vaNull test of its own: an empty name ends it.
        for (int I = 0;; ++I) {
          const std::string_view Name = ShortStr();
          if (Name.empty()) break;
          if (I > 0) Write(", ");
          Write(Name);
        }
        Write("]");
        break;
      }
      case vaCollection:
        ConvertCollection();
        break;
      default:
        --FPos;
        Fail("unknown value type " + std::to_string(Type));
    }
    Leave();
  }

  double Double() {
    const uint64_t Bits = Unsigned(8);
    double D;
    std::memcpy(&D, &Bits, sizeof D);
    return D;
  }

  // A 32-bit length of items of UnitSize bytes, checked against the data left.
  size_t Length(size_t UnitSize) {
    const uint32_t N = static_cast<uint32_t>(Unsigned(4));
    // Dividing the space left avoids overflow in a multiplication: with 5 bytes left and two-byte
    // units, at most 2 are accepted. The check also comes before anything is allocated from the
    // length.
    if (N > (FIn.size() - FPos) / UnitSize) Fail("length beyond the end of data");
    return N;
  }

  void ConvertBinary() {
    uint32_t Count = static_cast<uint32_t>(Length(1));
    Write("{");
    ++FLevel;
    // 31 bytes stay on the line of the brace, while 32 already start a new one; 40 bytes make
    // lines of 32 and 8.
    const bool MultiLine = Count >= kBytesPerLine;
    static constexpr char kHex[] = "0123456789ABCDEF";
    while (Count > 0) {
      if (MultiLine) {
        Write(kEol);
        WriteIndent();
      }
      const uint32_t N = Count < kBytesPerLine ? Count : kBytesPerLine;
      for (const char C : Take(N)) {
        FOut += kHex[static_cast<uint8_t>(C) >> 4];
        FOut += kHex[static_cast<uint8_t>(C) & 15];
      }
      Count -= N;
    }
    --FLevel;
    Write("}");
  }

  void ConvertCollection() {
    Write("<");
    ++FLevel;
    while (!EndOfList()) {
      Write(kEol);
      WriteIndent();
      Write("item");
      // An item may carry an integer before its property list; the type byte is only peeked at,
      // because ReadInteger must read it.
      const uint8_t Next = PeekByte();
      if (Next == vaInt8 || Next == vaInt16 || Next == vaInt32) {
        Write(" [");
        Write(std::to_string(ReadInteger()));
        Write("]");
      }
      Write(kEol);
      // The vaList byte opens the item's properties and a vaNull closes them; another vaNull ends
      // the collection.
      if (Byte() != vaList) {
        --FPos;
        Fail("collection item expected");
      }
      ++FLevel;
      while (!EndOfList()) ConvertProperty();
      ReadListEnd();
      --FLevel;
      WriteIndent();
      Write("end");
    }
    ReadListEnd();
    --FLevel;
    Write(">");
  }

  // A string as quoted pieces and #NNN codes, cut after kLineLength
  // characters with " +" and a new line; a long string starts on a line of
  // its own.
  void WriteQuoted(const std::u16string& W) {
    const size_t L = W.size();
    if (L == 0) {
      Write("''");
      return;
    }
    ++FLevel;
    if (L > kLineLength) {
      Write(kEol);
      WriteIndent();
    }
    auto Plain = [](char16_t C) { return C >= u' ' && C != u'\'' && C <= 127; };
    size_t I = 0, K = 0;
    while (I < L) {
      bool LineBreak = false;
      if (Plain(W[I])) {
        const size_t J = I;
        do ++I;
        while (I < L && Plain(W[I]) && I - K < kLineLength);
        if (I - K >= kLineLength) LineBreak = true;
        Write("'");
        for (size_t P = J; P < I; ++P) FOut += static_cast<char>(W[P]);
        Write("'");
      } else {
        Write("#");
        // The code is that of one UTF-16 unit, so a character stored as a surrogate pair gives two
        // # codes.
        Write(std::to_string(static_cast<unsigned>(W[I])));
        ++I;
        if (I - K >= kLineLength) LineBreak = true;
      }
      // The test against L keeps a string of exactly 64 characters from ending in a dangling " +".
      if (LineBreak && I < L) {
        Write(" +");
        Write(kEol);
        WriteIndent();
        K = I;
      }
    }
    --FLevel;
  }

  std::string_view FIn;
  size_t FPos = 0;
  std::string FOut;
  int FLevel = 0;
  int FDepth = 0;
};

}  // namespace

// Only the signature is looked at, so a true answer does not promise that the conversion succeeds.
bool IsBinaryForm(std::string_view Bytes) { return SignatureOffset(Bytes) != std::string_view::npos; }

TFormTextResult BinaryFormToText(std::string_view Bytes) {
  TFormTextResult Result;
  try {
    // Text is assigned only when Run returns, so it stays empty after an error.
    Result.Text = TConverter(Bytes).Run();
    Result.Ok = true;
  } catch (const TBadForm& Bad) {
    Result.Error = Bad.What + " at byte " + std::to_string(Bad.Offset);
  }
  return Result;
}

}  // namespace plat
