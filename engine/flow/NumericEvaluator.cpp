#include "flow/NumericEvaluator.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "foundation/StringTable.h"

namespace kiv {
namespace {

// Token kinds of the scanner. The one-character operators map in the order
// of kOperators to 8 .. 23; the word operators were replaced by the
// characters shown before scanning.
enum : uint8_t {
  tkEnd = 5,
  tkNumber = 6,
  tkName = 7,
  tkLeftParen = 8,
  tkRightParen = 9,
  tkComma = 10,
  tkPlus = 11,
  tkMinus = 12,
  tkMultiply = 13,
  tkDivide = 14,
  tkDiv = 15,  // "&"
  tkShl = 16,  // "{"
  tkShr = 17,  // "}"
  tkAnd = 18,  // "["
  tkOr = 19,   // "]"
  tkMod = 20,  // "#"
  tkXor = 21,  // "@"
  tkEqual = 22,
  tkPower = 23,
};
constexpr std::string_view kOperators = "(),+-*/&{}[]#@=^";

// Replaced in this order: "xor" before "or", so that "xor" never becomes "x]".
constexpr std::pair<std::string_view, char> kWordOperators[] = {
    {"div", '&'}, {"shl", '{'}, {"shr", '}'}, {"and", '['}, {"xor", '@'}, {"or", ']'}, {"mod", '#'}};

constexpr double kTwoTo63 = 9223372036854775808.0;

bool IsLetter(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
char LowerAscii(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C + ('a' - 'A')) : C; }

// X rounded to the nearest integer, halves to the even one; false when the
// result lies outside the Int64 range (or X is not finite).
bool RoundToInt64(double X, int64_t& Out) {
  double R = std::floor(X);
  const double Rest = X - R;
  if (Rest > 0.5 || (Rest == 0.5 && std::fmod(R, 2.0) != 0)) R += 1;
  if (!(R >= -kTwoTo63 && R < kTwoTo63)) return false;
  Out = static_cast<int64_t>(R);
  return true;
}

bool TruncToInt64(double X, int64_t& Out) {
  const double T = std::trunc(X);
  if (!(T >= -kTwoTo63 && T < kTwoTo63)) return false;
  Out = static_cast<int64_t>(T);
  return true;
}

// A function of the argument rounded or truncated to Int64.
template <bool (*ToInt64)(double, int64_t&), int64_t (*Func)(int64_t)>
bool IntegerFunction(double X, double& Result) {
  int64_t V;
  if (!ToInt64(X, V)) return false;
  Result = static_cast<double>(Func(V));
  return true;
}
int64_t Same(int64_t V) { return V; }
int64_t Complement(int64_t V) { return ~V; }
int64_t HighByte(int64_t V) { return static_cast<int64_t>((static_cast<uint64_t>(V) >> 8) & 0xFF); }
int64_t LowByte(int64_t V) { return V & 0xFF; }

constexpr TFuncRec kFunctions[kNumFunctionCount] = {
    {"arctan", 1, [](double X, double& R) { R = std::atan(X); return true; }},
    {"cos", 1, [](double X, double& R) { R = std::cos(X); return true; }},
    {"exp", 1, [](double X, double& R) { R = std::exp(X); return true; }},
    {"frac", 1, [](double X, double& R) { R = X - std::trunc(X); return true; }},
    {"hi", 1, IntegerFunction<RoundToInt64, HighByte>},
    {"int", 1, [](double X, double& R) { R = std::trunc(X); return true; }},
    {"trunc", 1, IntegerFunction<TruncToInt64, Same>},
    {"ln", 1, [](double X, double& R) { R = std::log(X); return true; }},
    {"lo", 1, IntegerFunction<RoundToInt64, LowByte>},
    {"not", 1, IntegerFunction<RoundToInt64, Complement>},
    {"pi", 0, [](double, double& R) { R = 3.141592653589793; return true; }},
    {"round", 1, IntegerFunction<RoundToInt64, Same>},
    {"sin", 1, [](double X, double& R) { R = std::sin(X); return true; }},
    {"sqr", 1, [](double X, double& R) { R = X * X; return true; }},
    {"sqrt", 1, [](double X, double& R) { R = std::sqrt(X); return true; }},
};

// The number conversion of the evaluator (not the library's): digits
// accumulate in the widest floating type (long double, 80-bit extended on x86, so
// integer literals up to 2^64 come out exact), fraction digits with weights
// 0.1, 0.01, ...; the exponent multiplies by 10 or 0.1 once per unit. Accepts
// "1." but not ".", "1e" or "1e+". A value beyond the double range is refused.
bool ConvertNumber(std::string_view S, double& Value) {
  enum { sStart, sSign, sInt, sDotAfterInt, sDotFirst, sFrac, sExpMark, sExpSign, sExpDigits, sTrail, sError };
  int State = sStart;
  long double V = 0, Weight = 0.1L;
  bool Negative = false, NegativeExp = false;
  int32_t Exp = 0;
  for (char C : S) {
    const bool Digit = IsDigit(C);
    const int D = C - '0';
    const bool ExpMark = C == 'e' || C == 'E';
    switch (State) {
      case sStart:
      case sSign:
        if (Digit) V = D, State = sInt;
        else if (C == '.') State = sDotFirst;
        else if (State == sStart && (C == '-' || C == '+')) Negative = C == '-', State = sSign;
        else State = sError;
        break;
      case sInt:
        if (Digit) V = V * 10 + D;
        else if (C == '.') State = sDotAfterInt;
        else if (ExpMark) State = sExpMark;
        else State = C == ' ' ? sTrail : sError;
        break;
      case sDotAfterInt:
      case sDotFirst:
      case sFrac:
        if (Digit) V += D * Weight, Weight *= 0.1L, State = sFrac;
        else if (State != sDotFirst && ExpMark) State = sExpMark;
        else State = State != sDotFirst && C == ' ' ? sTrail : sError;
        break;
      case sExpMark:
        if (C == '-' || C == '+') NegativeExp = C == '-', State = sExpSign;
        else if (Digit) Exp = D, State = sExpDigits;
        else State = sError;
        break;
      case sExpSign:
      case sExpDigits:
        // The count saturates: past it the value is 0 or out of range anyway.
        if (Digit) Exp = std::min(Exp * 10 + D, 100000), State = sExpDigits;
        else State = State == sExpDigits && C == ' ' ? sTrail : sError;
        break;
      case sTrail:
        if (C != ' ') State = sError;
        break;
    }
    if (State == sError) return false;
  }
  if (State != sInt && State != sDotAfterInt && State != sFrac && State != sExpDigits && State != sTrail)
    return false;
  const long double Factor = NegativeExp ? 0.1L : 10;
  for (int32_t I = 0; I < Exp && V != 0 && std::isfinite(V); ++I) V *= Factor;
  if (!(V <= std::numeric_limits<double>::max())) return false;
  const double Result = static_cast<double>(V);
  Value = Negative ? -Result : Result;
  return true;
}

// Whether Word (lower case) stands at Text[I], ignoring case.
bool WordAt(const std::string& Text, size_t I, std::string_view Word) {
  if (I + Word.size() > Text.size()) return false;
  for (size_t J = 0; J < Word.size(); ++J)
    if ((Text[I + J] | 0x20) != Word[J]) return false;
  return true;
}

// Every occurrence of Word, ignoring case and word boundaries, becomes Op;
// the text only shrinks, so it is rewritten in place.
void ReplaceWord(std::string& Text, std::string_view Word, char Op) {
  size_t I = 0;
  while (I < Text.size() && !WordAt(Text, I, Word)) ++I;
  size_t Out = I;
  while (I < Text.size()) {
    if (WordAt(Text, I, Word)) {
      Text[Out++] = Op;
      I += Word.size();
    } else {
      Text[Out++] = Text[I++];
    }
  }
  Text.resize(Out);
}

// Delphi's integer conversion of a whole text: leading blanks, a sign, then
// decimal digits or hexadecimal ones after "$", "0x" or "x". Decimal must fit
// Int64; hexadecimal may fill all 64 bits.
bool IsWholeInt64(std::string_view S) {
  size_t I = 0;
  while (I < S.size() && S[I] == ' ') ++I;
  bool Negative = false;
  if (I < S.size() && (S[I] == '+' || S[I] == '-')) Negative = S[I++] == '-';
  int Base = 10;
  if (I < S.size() && S[I] == '$') {
    Base = 16, ++I;
  } else if (I < S.size() && (S[I] == 'x' || S[I] == 'X')) {
    Base = 16, ++I;
  } else if (I + 1 < S.size() && S[I] == '0' && (S[I + 1] == 'x' || S[I + 1] == 'X')) {
    Base = 16, I += 2;
  }
  if (I == S.size()) return false;
  uint64_t V = 0;
  const uint64_t Limit = Base == 16 ? std::numeric_limits<uint64_t>::max()
                                    : static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + Negative;
  for (; I < S.size(); ++I) {
    const char C = LowerAscii(S[I]);
    int D;
    if (IsDigit(C)) D = C - '0';
    else if (Base == 16 && C >= 'a' && C <= 'f') D = C - 'a' + 10;
    else return false;
    if (V > (Limit - static_cast<uint64_t>(D)) / static_cast<uint64_t>(Base)) return false;
    V = V * static_cast<uint64_t>(Base) + static_cast<uint64_t>(D);
  }
  return true;
}

// A decimal Int64 text (an optional sign, digits); Value gets its value.
bool ParseDecimalInt64(std::string_view S, int64_t& Value) {
  const char* First = S.data();
  const char* Last = S.data() + S.size();
  if (First != Last && *First == '+') ++First;
  if (First == Last || *First == '+') return false;
  const auto [Ptr, Ec] = std::from_chars(First, Last, Value);
  return Ec == std::errc() && Ptr == Last;
}

bool EqualsNoCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (LowerAscii(A[I]) != LowerAscii(B[I])) return false;
  return true;
}

// The value handed back: magnitudes up to 1e-12 count as 0, so that sums of
// decimal fractions such as 0.1 + 0.2 - 0.3 give 0.
double Settled(double V) { return std::fabs(V) <= 1e-12 ? 0 : V; }

// Nesting guard of the recursive parse.
struct TNesting {
  explicit TNesting(int32_t& ADepth) : Depth(++ADepth) {}
  ~TNesting() { --Depth; }
  TNesting(const TNesting&) = delete;
  TNesting& operator=(const TNesting&) = delete;
  int32_t& Depth;
};

}  // namespace

double TNumEvaluator::Evaluate(std::string_view Text) {
  FText.assign(Text);
  // A word can occur only when all of its letters do: most texts skip most
  // of the passes.
  uint32_t Letters = 0;
  for (char C : FText)
    if (IsLetter(C)) Letters |= 1u << ((C | 0x20) - 'a');
  for (const auto& [Word, Op] : kWordOperators) {
    uint32_t Needed = 0;
    for (char C : Word) Needed |= 1u << (C - 'a');
    if ((Letters & Needed) == Needed) ReplaceWord(FText, Word, Op);
  }
  FErrorCode = 0;
  FStack.clear();
  FDepth = 0;
  if (FText.empty()) Error(neEmptyText);
  FPos = 0;
  FCh = FText.empty() ? 0 : FText[0];
  NextToken();
  ParseExpression();
  if (FTokenKind != tkEnd || FStack.size() != 1) Error(neSyntax);
  return FStack.empty() ? 0 : Pop();
}

void TNumEvaluator::NextChar() {
  if (FPos < FText.size()) ++FPos;
  FCh = FPos < FText.size() ? FText[FPos] : 0;
}

void TNumEvaluator::StopScan() {
  FPos = FText.size();
  FCh = 0;
  FTokenKind = tkEnd;
  FTokenText.clear();
}

void TNumEvaluator::NextToken() {
  FTokenKind = 0;
  FTokenText.clear();
  enum { sStart, sName, sNumber, sExpMark, sExponent };
  int State = sStart;
  for (;;) {
    const char C = FCh;
    switch (State) {
      case sStart:
        if (C == ' ' || C == '\t') {
          NextChar();
        } else if (C == 0) {
          FTokenKind = tkEnd;
          return;
        } else if (IsLetter(C) || C == '_') {
          FTokenText += LowerAscii(C);
          State = sName;
          NextChar();
        } else if (IsDigit(C) || C == '.') {
          FTokenText += C;
          State = sNumber;
          NextChar();
        } else if (const size_t Op = kOperators.find(C); Op != std::string_view::npos) {
          FTokenKind = static_cast<uint8_t>(tkLeftParen + Op);
          NextChar();
          return;
        } else {
          // The character and the one after it are skipped.
          Error(neBadCharacter);
          NextChar();
          NextChar();
        }
        break;
      case sName:
        if (!IsLetter(C) && !IsDigit(C) && C != '_') {
          FTokenKind = tkName;
          return;
        }
        FTokenText += LowerAscii(C);
        NextChar();
        break;
      case sNumber:
      case sExponent:
        if (State == sNumber && (C == 'e' || C == 'E')) {
          FTokenText += 'e';
          State = sExpMark;
        } else if (IsDigit(C) || C == '.') {
          FTokenText += C;
        } else {
          FTokenKind = tkNumber;
          return;
        }
        NextChar();
        break;
      case sExpMark:
        if (C == '+' || C == '-' || C == '.' || IsDigit(C)) {
          FTokenText += C;
          State = sExponent;
        } else {
          Error(neBadNumber);
          if (C == 0) {
            FTokenKind = tkNumber;
            return;
          }
        }
        NextChar();
        break;
    }
  }
}

double TNumEvaluator::Pop() {
  if (FStack.empty()) {
    Error(neSyntax);
    return 0;
  }
  const double V = FStack.back();
  FStack.pop_back();
  return V;
}

// Expression = Term { ("+" | "-" | "or" | "xor") Term }
void TNumEvaluator::ParseExpression() {
  ParseTerm();
  while (FTokenKind == tkPlus || FTokenKind == tkMinus || FTokenKind == tkOr || FTokenKind == tkXor) {
    const uint8_t Op = FTokenKind;
    NextToken();
    ParseTerm();
    ApplyBinary(Op);
  }
}

// Term = Power { ("*" | "/" | "div" | "shl" | "shr" | "and" | "mod") Power }
void TNumEvaluator::ParseTerm() {
  ParsePower();
  while (FTokenKind == tkMultiply || FTokenKind == tkDivide || FTokenKind == tkDiv || FTokenKind == tkShl ||
         FTokenKind == tkShr || FTokenKind == tkAnd || FTokenKind == tkMod) {
    const uint8_t Op = FTokenKind;
    NextToken();
    ParsePower();
    ApplyBinary(Op);
  }
}

// Power = Primary [ "^" Power ]   (right-associative)
// Every nesting (parentheses, arguments, signs, powers) passes here, so the
// depth guard bounds the recursion.
void TNumEvaluator::ParsePower() {
  TNesting Nesting(FDepth);
  if (FDepth > kMaxNesting) {
    Error(neSyntax);
    StopScan();
    return;
  }
  ParsePrimary();
  if (FTokenKind == tkPower) {
    NextToken();
    ParsePower();
    ApplyBinary(tkPower);
  }
}

// Primary = Number | Name [ "(" Expression ")" ] | "(" Expression ")" | ("+" | "-") Power
void TNumEvaluator::ParsePrimary() {
  switch (FTokenKind) {
    case tkNumber:
      ParseNumber();
      break;
    case tkName:
      ParseCall();
      break;
    case tkLeftParen:
      NextToken();
      ParseExpression();
      if (FTokenKind != tkRightParen) {
        Error(neSyntax);
        return;
      }
      NextToken();
      break;
    case tkPlus:
    case tkMinus: {
      // The sign applies after the power: -2^2 is -4.
      const bool Negate = FTokenKind == tkMinus;
      NextToken();
      ParsePower();
      if (Negate) Push(-Pop());
      break;
    }
    default:
      Error(neOperandExpected);
  }
}

// Kept without a caller yet: the evaluator's registered functions as a whole, for listing them.
std::span<const TFuncRec, kNumFunctionCount> NumFunctionTable() { return kFunctions; }

int32_t FindNumFunction(std::string_view Name) {
  for (size_t I = 0; I < kNumFunctionCount; ++I)
    if (kFunctions[I].Name == Name) return static_cast<int32_t>(I);
  return -1;
}

void TNumEvaluator::ParseNumber() {
  const std::string Text = FTokenText[0] == '.' ? "0" + FTokenText : FTokenText;
  double V = 0;
  if (!ConvertNumber(Text, V)) {
    Error(neBadNumber);
    V = 0;
  }
  Push(V);
  NextToken();
}

void TNumEvaluator::ParseCall() {
  const int32_t Index = FindNumFunction(FTokenText);
  const TFuncRec* Found = Index >= 0 ? &kFunctions[Index] : nullptr;
  // An unknown name is left as the current token: the parse stops there and
  // the left-over text is reported.
  if (!Found) return;
  NextToken();
  if (Found->ArgCount > 0) {
    if (FTokenKind != tkLeftParen) {
      Error(neLeftParenMissing);
      return;
    }
    for (int32_t I = 0; I < Found->ArgCount; ++I) {
      NextToken();
      ParseExpression();
      if (I < Found->ArgCount - 1 && FTokenKind != tkComma) Error(neCommaMissing);
    }
    if (FTokenKind != tkRightParen) {
      Error(neRightParenMissing);
      return;
    }
    NextToken();
  }
  const double Argument = Found->ArgCount == 1 ? Pop() : 0;
  double Result = 0;
  if (Found->ArgCount > 1 || !Found->Func(Argument, Result) || !std::isfinite(Result)) {
    Error(neArithmetic);
    return;
  }
  Push(Result);
}

void TNumEvaluator::ApplyBinary(uint8_t Op) {
  const double Right = Pop();
  const double Left = Pop();
  double Result = 0;
  switch (Op) {
    case tkPlus: Result = Left + Right; break;
    case tkMinus: Result = Left - Right; break;
    case tkMultiply: Result = Left * Right; break;
    case tkDivide:
      if (Right == 0) return Error(neArithmetic);
      Result = Left / Right;
      break;
    case tkPower: Result = std::pow(Left, Right); break;
    default: {
      int64_t L, R;
      if (!RoundToInt64(Left, L) || !RoundToInt64(Right, R)) return Error(neArithmetic);
      int64_t V = 0;
      switch (Op) {
        case tkDiv:
        case tkMod:
          // The lowest Int64 by -1 overflows as integer division does.
          if (R == 0 || (L == std::numeric_limits<int64_t>::min() && R == -1)) return Error(neArithmetic);
          V = Op == tkDiv ? L / R : L % R;
          break;
        // Shift counts are taken modulo 64, as the processor does.
        case tkShl: V = static_cast<int64_t>(static_cast<uint64_t>(L) << (R & 63)); break;
        case tkShr: V = static_cast<int64_t>(static_cast<uint64_t>(L) >> (R & 63)); break;
        case tkAnd: V = L & R; break;
        case tkOr: V = L | R; break;
        case tkXor: V = L ^ R; break;
        default: return Error(neArithmetic);
      }
      Result = static_cast<double>(V);
    }
  }
  // Overflow, and invalid operations such as a negative base to a fractional
  // power, leave no finite value.
  if (!std::isfinite(Result)) return Error(neArithmetic);
  Push(Result);
}

double EvaluateConstFloat(std::string_view Text, bool& Failed) {
  Failed = false;
  if (Text.empty()) return 0;
  try {
    TNumEvaluator Evaluator;
    const double V = Settled(Evaluator.Evaluate(Text));
    Failed = Evaluator.ErrorCode() != 0;
    return V;
  } catch (...) {
    Failed = true;
    return 0;
  }
}

int64_t EvaluateConstInt64(std::string_view Text, bool& Failed) {
  int64_t Result = 0;
  if (!RoundToInt64(EvaluateConstFloat(Text, Failed), Result)) Failed = true;
  return Result;
}

void EvaluateConstText(std::string_view Text, bool& Failed, std::string& ValueText) {
  ValueText.assign(Text);
  Failed = false;
  if (Text.find_first_of("[]") != std::string_view::npos || EqualsNoCase(Text, "nil") ||
      EqualsNoCase(Text, "string")) {
    Failed = true;
    return;
  }
  if (Text.empty()) return;
  if (Text[0] != '$' && IsWholeInt64(Text)) return;
  try {
    TNumEvaluator Evaluator;
    const double V = Settled(Evaluator.Evaluate(RewriteNotOperators(Text)));
    std::string Formatted = FormatEvaluatedValue(V);
    Failed = Evaluator.ErrorCode() != 0;
    ValueText = std::move(Formatted);
  } catch (...) {
    Failed = true;
    ValueText.assign(Text);
  }
}

std::string RewriteNotOperators(std::string_view Text) {
  size_t At = Text.find("not ");
  if (At == std::string_view::npos) return std::string(Text);
  // Each replacement lies after the previous one, so the result is built
  // front to back in one pass.
  std::string Out;
  Out.reserve(Text.size() + 8);
  size_t Cursor = 0;
  while (At != std::string_view::npos) {
    Out.append(Text, Cursor, At - Cursor);
    size_t First = At + 3;
    while (First < Text.size() && Text[First] == ' ') ++First;
    if (First >= Text.size()) {
      Cursor = At;
      break;
    }
    const size_t Blank = Text.find(' ', First);
    const bool ReachesEnd = Blank == std::string_view::npos;
    const std::string_view Operand = Text.substr(First, (ReachesEnd ? Text.size() : Blank) - First);
    int64_t V;
    std::string Replacement =
        ParseDecimalInt64(Operand, V) ? std::to_string(~V) : "not(" + std::string(Operand) + ")";
    const size_t Width = (ReachesEnd ? Text.size() : Blank + 1) - At;
    if (Replacement.size() < Width) Replacement.resize(Width, ' ');
    Out += Replacement;
    if (ReachesEnd) return Out;
    Cursor = Blank + 1;
    At = Text.find("not", Cursor);
  }
  Out.append(Text, Cursor);
  return Out;
}

std::string FormatEvaluatedValue(double Value) {
  if (Value == 0 || !std::isfinite(Value)) return "0";
  // 15 significant digits in the form d.dddddddddddddde<exponent>.
  char Buf[40];
  const auto [End, Ec] = std::to_chars(Buf, Buf + sizeof Buf, Value, std::chars_format::scientific, 14);
  if (Ec != std::errc()) return "0";
  const std::string_view S(Buf, static_cast<size_t>(End - Buf));
  const bool Negative = S[0] == '-';
  const size_t E = S.find('e');
  std::string Digits;
  for (size_t I = Negative ? 1 : 0; I < E; ++I)
    if (IsDigit(S[I])) Digits += S[I];
  int Exp = 0;
  std::from_chars(S.data() + E + (S[E + 1] == '+' ? 2 : 1), S.data() + S.size(), Exp);
  while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();

  std::string Out = Negative ? "-" : "";
  if (Exp < -5 || Exp >= 15) {
    Out += Digits[0];
    if (Digits.size() > 1) Out += "." + Digits.substr(1);
    Out += "E" + std::to_string(Exp);
  } else if (Exp < 0) {
    Out += "0." + std::string(static_cast<size_t>(-Exp - 1), '0') + Digits;
  } else {
    const size_t IntDigits = static_cast<size_t>(Exp) + 1;
    if (Digits.size() <= IntDigits) {
      Out += Digits + std::string(IntDigits - Digits.size(), '0');
    } else {
      Out += Digits.substr(0, IntDigits) + "." + Digits.substr(IntDigits);
    }
  }
  return Out;
}

TEvaluatorFunctionNames InternEvaluatorFunctionNames(TStringTable& Names) {
  TEvaluatorFunctionNames Result;
  for (size_t I = 0; I < TEvaluatorFunctionNames::kNames.size(); ++I)
    Result.FIds[I] = Names.Add(TEvaluatorFunctionNames::kNames[I]);
  return Result;
}

}  // namespace kiv
