/*
 * Turns the text of a constant argument into a number for an overloaded call and manages the stack
 * of such calls. Literals are read directly; other text goes to the constant evaluators, and
 * Negate can then flip the stored sign. The argument kind must be set before the text arrives,
 * because it selects the field that receives the value.
 */
#include "parser/POverloa.h"

#include <charconv>
#include <limits>
#include <string>

#include "flow/Quibrex.NumEvaluator.h"
#include "model/PCodElem.h"

namespace kiv {

namespace {

// An integer literal as the tokenizer gives it: decimal, "$" hexadecimal or
// "%" binary, digit separators "_" allowed. False on overflow or any other
// character.
bool ParseIntegerLiteral(std::string_view Text, int64_t& Value) {
  int Base = 10;
  size_t I = 0;
  if (!Text.empty() && Text[0] == '$') {
    Base = 16;
    I = 1;
  } else if (!Text.empty() && Text[0] == '%') {
    Base = 2;
    I = 1;
  }
  uint64_t V = 0;
  bool AnyDigit = false;
  for (; I < Text.size(); ++I) {
    const char C = Text[I];
    if (C == '_') continue;
    int D;
    if (C >= '0' && C <= '9') D = C - '0';
    else if (C >= 'a' && C <= 'f') D = C - 'a' + 10;
    else if (C >= 'A' && C <= 'F') D = C - 'A' + 10;
    else return false;
    // Letters pass the digit test in any base, so this check is what rejects "1A" without "$" or
    // "%12".
    if (D >= Base) return false;
    // Tests before multiplying, since unsigned arithmetic would wrap silently. In base 10 with V =
    // 1844674407370955161, a next digit 5 gives exactly the uint64_t maximum and passes, while 6
    // is refused.
    if (V > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(D)) / static_cast<uint64_t>(Base))
      return false;
    V = V * static_cast<uint64_t>(Base) + static_cast<uint64_t>(D);
    AnyDigit = true;
  }
  // Catches empty text, a bare prefix such as "$", and separators alone.
  if (!AnyDigit) return false;
  // A decimal literal beyond Int64 is no Int64; a hexadecimal one keeps its
  // bit pattern, as the compiler reads $FFFFFFFFFFFFFFFF as -1.
  if (Base == 10 && V > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
  Value = static_cast<int64_t>(V);
  return true;
}

bool ParseRealLiteral(std::string_view Text, long double& Value) {
  std::string Clean;
  Clean.reserve(Text.size());
  for (char C : Text)
    if (C != '_') Clean += C;
  double D = 0;
  const char* End = Clean.data() + Clean.size();
  auto [Ptr, Ec] = std::from_chars(Clean.data(), End, D);
  // The whole text must be consumed: "1.5+2" stops at "+" and returns false, which sends it to the
  // evaluator.
  if (Ec != std::errc() || Ptr != End) return false;
  Value = D;
  return true;
}

}  // namespace

// Both lists grow together, so an element and its count share one index.
void TOverloadCallParam::AddElement(TAbsBaseElement* Element, int32_t Count) {
  Elements.push_back(Element);
  RefCounts.push_back(Count);
}

// A failed evaluation stores 0 and is not reported to the caller; an argument of another kind
// leaves both values untouched.
void TOverloadCallParam::SetValueText(std::string_view Text) {
  bool Failed = false;
  if (ArgKind == oakInteger) {
    int64_t V = 0;
    if (!ParseIntegerLiteral(Text, V)) {
      V = EvaluateConstInt64(Text, Failed);
      if (Failed) V = 0;
    }
    IntValue = V;
  } else if (ArgKind == oakReal) {
    long double V = 0;
    if (!ParseRealLiteral(Text, V)) {
      V = EvaluateConstFloat(Text, Failed);
      if (Failed) V = 0;
    }
    FloatValue = V;
  }
}

void TOverloadCallParam::Negate() {
  // The lowest Int64 has no positive counterpart: it stays as it is.
  if (IntValue != std::numeric_limits<int64_t>::min()) IntValue = -IntValue;
  FloatValue = -FloatValue;
}

void SetConstantValue(TOverloadCallParam& Param, std::string_view Text) { Param.SetValueText(Text); }

// Ownership passes to the caller; an empty stack yields nullptr.
std::unique_ptr<TOverloadCall> TOverloadCallsStack::Pop() {
  if (FCalls.empty()) return nullptr;
  std::unique_ptr<TOverloadCall> Top = std::move(FCalls.back());
  FCalls.pop_back();
  return Top;
}

// Compares by pointer identity through the whole stack, not just its top; the same element under
// another routine context does not count.
bool IsOverloadCallPending(const TOverloadCallsStack& Stack, const TAbsElement* Element,
                           const TAbsSubprog* SubprogContext) {
  for (const auto& Call : Stack.Items())
    if (Call->Element == Element && Call->SubprogContext == SubprogContext)
      return true;
  return false;
}

}  // namespace kiv
