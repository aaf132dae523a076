#include "model/TypeSizes.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "model/AnalysisGlobals.h"
#include "model/ElementLookups.h"
#include "model/FlowServices.h"
#include "model/TypeKinds.h"

namespace kiv {

namespace {

// The rules of ElementTypeSize for the predefined basic types, by name.
enum class TBasicSize : uint8_t { One, Two, Four, LongInt, Eight, Char, Six, Extended, Pointer };

const std::unordered_map<std::string_view, TBasicSize>& BasicSizes() {
  static const std::unordered_map<std::string_view, TBasicSize> map = {
      {"ansichar", TBasicSize::One},         {"boolean", TBasicSize::One},
      {"bytebool", TBasicSize::One},         {"shortint", TBasicSize::One},
      {"byte", TBasicSize::One},             {"smallint", TBasicSize::Two},
      {"word", TBasicSize::Two},             {"widechar", TBasicSize::Two},
      {"wordbool", TBasicSize::Two},         {"cardinal", TBasicSize::Four},
      {"integer", TBasicSize::Four},         {"longbool", TBasicSize::Four},
      {"longword", TBasicSize::LongInt},     {"longint", TBasicSize::LongInt},
      {"int64", TBasicSize::Eight},          {"uint64", TBasicSize::Eight},
      {"char", TBasicSize::Char},            {"double", TBasicSize::Eight},
      {"real", TBasicSize::Eight},           {"comp", TBasicSize::Eight},
      {"currency", TBasicSize::Eight},       {"real48", TBasicSize::Six},
      {"single", TBasicSize::Four},          {"extended", TBasicSize::Extended},
      {"ansistring", TBasicSize::Pointer},   {"nativeint", TBasicSize::Pointer},
      {"nativeuint", TBasicSize::Pointer},   {"pansichar", TBasicSize::Pointer},
      {"pchar", TBasicSize::Pointer},        {"pointer", TBasicSize::Pointer},
      {"pwidechar", TBasicSize::Pointer},    {"tobject", TBasicSize::Pointer},
      {"unicodestring", TBasicSize::Pointer}, {"widestring", TBasicSize::Pointer},
  };
  return map;
}

// Record sizes sum field sizes, which may lead back to the record through a
// malformed declaration; the depth of nested size questions is bounded. The
// size of each record is worked out once per outermost question: records
// that hold several fields of the same nested record would otherwise cost
// time exponential in the nesting depth.
constexpr int kMaxSizeDepth = 64;

struct TRecordSizes {
  int Depth = 0;
  std::unordered_map<const TAbsElement*, int32_t> Known;
};
thread_local TRecordSizes* tRecordSizes = nullptr;

// Opens the size memo for the outermost question and counts the nesting.
class TRecordSizeScope {
 public:
  TRecordSizeScope() {
    if (tRecordSizes == nullptr) tRecordSizes = &FOwn;
    ++tRecordSizes->Depth;
  }
  ~TRecordSizeScope() {
    --tRecordSizes->Depth;
    if (tRecordSizes == &FOwn) tRecordSizes = nullptr;
  }
  TRecordSizeScope(const TRecordSizeScope&) = delete;
  TRecordSizeScope& operator=(const TRecordSizeScope&) = delete;

  bool TooDeep() const { return tRecordSizes->Depth > kMaxSizeDepth; }
  std::unordered_map<const TAbsElement*, int32_t>& Known() { return tRecordSizes->Known; }

 private:
  TRecordSizes FOwn;
};

}  // namespace

TCompilerTarget TargetOf(const TAbsElement* E) {
  const TAnalysisGlobals* g = GlobalsOf(E);
  return g ? g->Settings.Target : TCompilerTarget{0};
}

int32_t ExtendedSize(TCompilerTarget Target) {
  switch (Target) {
    // Win64 codes.
    case 19: case 22: case 25: case 30: case 36: case 42: case 48: case 55:
    case 62: case 69: case 77: case 87: case 97: case 108: case 119:
      return 8;
    // Linux64, OSX 64-bits and OSX ARM 64-bits, and the 32-bit iOS Simulator codes.
    case 75: case 84: case 94: case 104: case 115: case 124:
    case 85: case 95: case 105: case 106: case 116: case 117: case 125: case 126:
    case 28: case 33: case 39: case 45: case 52: case 59: case 66: case 73: case 81:
      return 16;
    // Later Win32 codes.
    case 21: case 24: case 29: case 35: case 41: case 47: case 54: case 61:
    case 68: case 76: case 86: case 96: case 107: case 118:
      return 10;
    default:
      return (Target >= 2 && Target <= 18) ? 10 : 0;
  }
}

int32_t TypeKindSize(int Kind, TCompilerTarget Target) {
  const int32_t pointerSize = Is64BitTarget(Target) ? 8 : 4;
  switch (Kind % 128) {
    case ktAnsiChar: case ktBoolean: case ktEnum: case ktInt8: case ktShortString: case ktSimple: case ktUInt8:
      return 1;
    case ktInt16: case ktUInt16: case ktWideChar: case ktWordBool:
      return 2;
    case ktInt32: case ktLongBool: case ktSingle: case ktUInt32:
      return 4;
    case ktReal48:
      return 6;
    case ktComp: case ktCurrency: case ktDouble: case ktInt64: case ktReal: case ktUInt64:
      return 8;
    case ktExtended:
      return ExtendedSize(Target);
    case ktAnsiString: case ktArrayDyn: case ktArrayStat: case ktClass: case ktClassRef: case ktClassUndefined:
    case ktDispInterface: case ktDispInterfaceUndefined: case ktInterface: case ktInterfaceUndefined:
    case ktOldObject: case ktPAnsiChar: case ktPointer: case ktProceduralType: case ktPWideChar:
    case ktUnicodeString: case ktWideString:
      return pointerSize;
    default:
      return -1;
  }
}

int32_t SetTypeSize(const TAbsElement* SetType) {
  const TPascalType* t = AsType(SetType);
  // A set of a byte-sized ordinal holds 256 elements (a set of WideChar is
  // taken down to one of AnsiChar).
  if (t != nullptr && (t->BaseTypeKind == ktAnsiChar || t->BaseTypeKind == ktUInt8 || t->BaseTypeKind == ktWideChar))
    return 32;
  const int32_t n = t ? t->Members.Count() : 0;
  if (n <= 8) return 1;
  if (n <= 16) return 2;
  if (n <= 32) return 4;
  if (n <= 64) return 8;
  return (n + 7) / 8;
}

int32_t ElementTypeSize(const TAbsElement* TypeElement, TCompilerTarget Target) {
  const TAbsTypedElement* typed = AsTyped(TypeElement);
  if (typed != nullptr && (typed->IsObjectType() || typed->IsInterfaceType())) return TargetPointerSize(Target);
  if (TypeElement == nullptr) return -1;

  // The registered basic types, by atom; the root class under its own name.
  const TAnalysisGlobals* g = TypeElement->Globals;
  if (g != nullptr) {
    const TPredefinedTypeRegister::TEntry* entry = g->PredefinedTypeRegister.Entry(TypeElement->NameId);
    if (entry != nullptr && entry->Type == TypeElement && entry->SizeRule >= 0)
      return BasicSizeOfRule(entry->SizeRule, Target);
    if (IsRootClass(TypeElement) && g->Names != nullptr && TypeElement->NameId > 0 &&
        TypeElement->NameId < g->Names->GetCount() && g->NameText(TypeElement->NameId) == "tobject")
      return BasicTypeSize("tobject", Target);
  }
  // An enumerated type as its declaration sized it (a predefined one, and
  // one read before its size was known, takes a byte).
  if (TypeElement->IsEnumTypeDecl()) {
    const TPascalType* Enum = AsType(TypeElement);
    return Enum->EnumSize() != 0 ? Enum->EnumSize() : 1;
  }
  if (typed != nullptr && typed->IsStaticArrayType()) return StaticArraySize(*typed, Target);
  if (typed != nullptr && typed->IsRecordType()) {
    const TPascalType* record = AsType(TypeElement);
    if (record == nullptr) return -1;
    TRecordSizeScope scope;
    if (scope.TooDeep()) return -1;
    const auto known = scope.Known().find(record);
    if (known != scope.Known().end()) return known->second;
    const int32_t size = record->SizeOfFields();
    scope.Known()[record] = size;
    return size;
  }
  return -1;
}

int32_t StaticArraySize(const TAbsTypedElement& Array, TCompilerTarget Target) {
  if (!Array.IsStaticArrayType()) return -1;
  // Each dimension's bounds, the nested arrays' among them (array [0..1] of
  // array [0..3] of Byte holds the bounds of both): only literal bounds
  // give a count here. A dimension given by an ordinal type (array [Byte],
  // array [TColor]) has no upper bound of its own, and a bound written as
  // an expression (0 .. N - 1) has no value until the expressions are
  // evaluated.
  const TExpressionArray& Lows = Array.LowArray();
  const TExpressionArray& Highs = Array.HighArray();
  if (Lows.empty() || Lows.size() != Highs.size()) return -1;
  int64_t Count = 1;
  for (size_t I = 0; I < Lows.size(); ++I) {
    const TBaseExpression* Low = Lows[I];
    const TBaseExpression* High = Highs[I];
    if (Low == nullptr || High == nullptr || Low->AsExpression() != nullptr || High->AsExpression() != nullptr ||
        Low->ValueKind() != vkInt64 || High->ValueKind() != vkInt64)
      return -1;
    const int64_t L = Low->AsInt64(), H = High->AsInt64();
    if (H < L || H - L >= INT32_MAX) return -1;
    Count *= H - L + 1;
    if (Count > INT32_MAX) return -1;
  }
  // The element's size: a type's, or its kind's when it has no type element.
  TRecordSizeScope scope;
  if (scope.TooDeep()) return -1;
  const TAbsBaseElement* Element = Array.BaseType != nullptr ? Array.BaseType->GetBottomType() : nullptr;
  if (Element == &Array) return -1;
  int32_t ElementSize = -1;
  if (!GetTypeSize(Target, Element, Array.BaseTypeKind, ElementSize) || ElementSize <= 0) return -1;
  const int64_t Size = Count * ElementSize;
  return Size > INT32_MAX ? -1 : static_cast<int32_t>(Size);
}

int8_t TargetDependentSizeRule(const TAbsElement* Element) {
  const TAbsBaseElement* base = Element != nullptr ? AsBase(Element) : nullptr;
  const TAbsBaseElement* type = base != nullptr ? base->GetBottomType() : nullptr;
  if (type == nullptr || type->Globals == nullptr) return -1;
  const TPredefinedTypeRegister::TEntry* entry = type->Globals->PredefinedTypeRegister.Entry(type->NameId);
  if (entry == nullptr || entry->Type != type) return -1;
  const int8_t rule = entry->SizeRule;
  return rule == static_cast<int8_t>(TBasicSize::Pointer) || rule == static_cast<int8_t>(TBasicSize::LongInt) ? rule
                                                                                                            : -1;
}

int8_t BasicSizeRule(std::string_view LowerName) {
  const auto rule = BasicSizes().find(LowerName);
  return rule == BasicSizes().end() ? int8_t{-1} : static_cast<int8_t>(rule->second);
}

int32_t BasicTypeSize(std::string_view LowerName, TCompilerTarget Target) {
  return BasicSizeOfRule(BasicSizeRule(LowerName), Target);
}

int32_t BasicSizeOfRule(int8_t Rule, TCompilerTarget Target) {
  if (Rule < 0 || Rule > static_cast<int8_t>(TBasicSize::Pointer)) return -1;
  switch (static_cast<TBasicSize>(Rule)) {
    case TBasicSize::One: return 1;
    case TBasicSize::Two: return 2;
    case TBasicSize::Four: return 4;
    case TBasicSize::Six: return 6;
    case TBasicSize::Eight: return 8;
    // 4 on the 16-bit and 32-bit targets and on Win64; 8 on the other 64-bit
    // targets (LongInt is a 32-bit integer on the 16-bit targets too).
    case TBasicSize::LongInt: return HasLongInt64(Target) ? 8 : 4;
    case TBasicSize::Char: return HasUnicodeStrings(Target) ? 2 : 1;
    case TBasicSize::Extended: return ExtendedSize(Target);
    case TBasicSize::Pointer: return TargetPointerSize(Target);
  }
  return -1;
}

bool GetTypeSize(TCompilerTarget Target, const TAbsElement* TypeElement, int Kind, int32_t& Size) {
  Size = -1;
  if (TypeElement != nullptr) Size = ElementTypeSize(TypeElement, Target);
  if (Size == -1) Size = TypeKindSize(Kind, Target);
  if (Size == -1 && TypeElement != nullptr && TypeKindOf(TypeElement) == ktSet) Size = SetTypeSize(TypeElement);
  return Size != -1;
}

}  // namespace kiv
