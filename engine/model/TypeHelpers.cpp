/*
 * Answers questions about Pascal types for the analysis: how many bytes a type takes on a compiler
 * target, whether one type or value fits another, how classes and interfaces relate, and which
 * methods implement, override or redeclare others. Type questions mostly reduce an element to its
 * bottom type and then compare pointers, so an alias and its target count as one type. Size
 * questions go through GetTypeSize, which asks the element first and its kind second; nested
 * record sizes share a memo kept per thread. Hierarchy questions climb Owner links under a
 * TChainGuard, and most member searches fetch candidate positions by name before they test owners
 * and signatures. The compiler target and the predefined types come from the Globals of the
 * element asked about.
 */
#include "model/TypeHelpers.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/AnalysisGlobals.h"
#include "model/FlowServices.h"
#include "model/ElementList.h"
#include "model/RoutineHelpers.h"

namespace kiv {

namespace {

int KindOf(const TAbsElement* Element) { return TypeKindOf(Element); }

// Null when the element is no base element or has no bottom type; callers that go on to read the
// result must test it.
TAbsBaseElement* BottomOf(const TAbsElement* Element) {
  const TAbsBaseElement* b = AsBase(Element);
  return b ? b->GetBottomType() : nullptr;
}

// For a type the owner is its ancestor, for a member it is the type that declares it. The
// hierarchy functions below rely on the first meaning, the member searches on both.
TAbsBaseElement* OwnerOf(const TAbsElement* Element) {
  const TAbsBaseElement* b = AsBase(Element);
  return b ? b->Owner : nullptr;
}

const TAnalysisGlobals* GlobalsOf(const TAbsElement* Element) { return Element ? Element->Globals : nullptr; }

bool IsPredefinedNamed(const TAbsElement* Element, std::string_view LowerName) {
  // The register must hold this very element under its name id, so a type that merely reuses a
  // predefined name does not pass. LowerName is compared as it stands and has to be given in lower
  // case.
  const TAnalysisGlobals* g = GlobalsOf(Element);
  if (g == nullptr || Element == nullptr || g->PredefinedTypeRegister.Find(Element->NameId) != Element) return false;
  return g->NameText(Element->NameId) == LowerName;
}

bool IsRootClass(const TAbsElement* Element) {
  // Decided by identity with the registered root, whatever the root is called; ElementTypeSize
  // tests the name separately.
  const TAnalysisGlobals* g = GlobalsOf(Element);
  return g != nullptr && Element != nullptr && Element == g->PredefinedTypeRegister.RootClass;
}

// The rules of ElementTypeSize for the predefined basic types, by name.
enum class TBasicSize : uint8_t { One, Two, Four, LongInt, Eight, Char, Six, Extended, Pointer };

// The enumerator found here, cast to int8_t, is the rule number that BasicSizeRule hands out and
// BasicSizeOfRule reads back: "byte" gives 0, "longint" 3, "pointer" 8. Integer and LongInt have
// different rules because LongInt grows to 8 bytes on some 64-bit targets. A name that is not in
// the table, such as "shortstring", has no rule and is sized by its kind.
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

// Depth counts the record questions now open on the thread; Known holds each record's size once
// its fields have been summed.
struct TRecordSizes {
  int Depth = 0;
  std::unordered_map<const TAbsElement*, int32_t> Known;
};
// Points to the memo inside the outermost open scope, or is null when no record is being sized.
// Being per thread, it needs no lock.
thread_local TRecordSizes* tRecordSizes = nullptr;

// Opens the size memo for the outermost question and counts the nesting.
class TRecordSizeScope {
 public:
  TRecordSizeScope() {
    // Only the outermost scope installs its own memo. A nested scope leaves FOwn empty and works
    // on the outer one, which is how sizes found deep down are shared with sibling fields.
    if (tRecordSizes == nullptr) tRecordSizes = &FOwn;
    ++tRecordSizes->Depth;
  }
  ~TRecordSizeScope() {
    --tRecordSizes->Depth;
    // The memo lives inside the outermost scope object, so the pointer has to be cleared before
    // that object goes. Scopes are local variables and close in reverse order, so no inner scope
    // can still be using it. No size is carried over to the next outermost question.
    if (tRecordSizes == &FOwn) tRecordSizes = nullptr;
  }
  // A copy would count the depth down in its destructor without ever having counted it up.
  TRecordSizeScope(const TRecordSizeScope&) = delete;
  TRecordSizeScope& operator=(const TRecordSizeScope&) = delete;

  // Depth already includes this scope: 64 nested records are still sized, the 65th is refused.
  bool TooDeep() const { return tRecordSizes->Depth > kMaxSizeDepth; }
  std::unordered_map<const TAbsElement*, int32_t>& Known() { return tRecordSizes->Known; }

 private:
  TRecordSizes FOwn;
};

// A variable of a procedural type written out in its declaration (F:
// function(P: PByte): PByte cdecl) has no type element: its own kind tells
// its size.
const TAbsElement* TypeOrBottom(const TAbsElement* Variable, const TAbsElement* VariableType) {
  // A type given by the caller takes precedence over the one the variable was declared with.
  if (VariableType != nullptr) return VariableType;
  const TAbsElement* Bottom = BottomOf(Variable);
  if (Bottom == nullptr && KindOf(Variable) == ktProceduralType) return Variable;
  return Bottom;
}

bool IsClassTypeElement(const TAbsElement* E) {
  const TAbsTypedElement* t = AsTyped(E);
  return t && t->IsClassType();
}

bool IsPointerTypeElement(const TAbsElement* E) {
  const TAbsTypedElement* t = AsTyped(E);
  return t && t->IsPointerType();
}

TCompilerTarget TargetOf(const TAbsElement* E) {
  const TAnalysisGlobals* g = GlobalsOf(E);
  // Without globals the target is 0. ExtendedSize knows no size for that code, and OverridesMethod
  // takes its branch for targets that are not positive.
  return g ? g->Settings.Target : TCompilerTarget{0};
}

// Size of a type as the portability rules take it: from GetTypeSize with the
// type's own kind; -1 when unknown.
int32_t SizeOfType(const TAbsElement* Type) {
  int32_t size = -1;
  if (Type == nullptr) return -1;
  return GetTypeSize(TargetOf(Type), Type, KindOf(Type), size) ? size : -1;
}

}  // namespace

// --- Kind predicates -------------------------------------------------------------

bool IsRealKind(int K) {
  // Comp and Currency count as reals, so the assignment rules let them take integers and other
  // reals.
  return K == ktComp || K == ktCurrency || K == ktDouble || K == ktExtended || K == ktFloat || K == ktReal ||
         K == ktReal48 || K == ktSingle;
}
bool IsStringKind(int K) {
  // Character kinds are not strings here; HasCharKind covers them.
  return K == ktAnsiString || K == ktShortString || K == ktUnicodeString || K == ktWideString;
}
bool IsPointerLikeKind(int K) {
  // A procedural type counts as a pointer. Classes, interfaces and long strings do not, although
  // TypeKindSize gives them a pointer's size; the assignment rules treat them separately.
  return K == ktPAnsiChar || K == ktPointer || K == ktProceduralType || K == ktPWideChar;
}

bool HasCharKind(const TAbsElement* E) {
  const int k = KindOf(E);
  return k == ktAnsiChar || k == ktWideChar;
}
bool HasRealKind(const TAbsElement* E) { return IsRealKind(KindOf(E)); }
bool HasIntegerKind(const TAbsElement* E) { return IsIntegerKind(KindOf(E)); }
// The integer width tests below have no caller yet; they stay beside HasIntegerKind for range checks of literals.
bool Has8BitIntegerKind(const TAbsElement* E) {
  const int k = KindOf(E);
  return k == ktInt8 || k == ktUInt8;
}
bool Has16BitIntegerKind(const TAbsElement* E) {
  const int k = KindOf(E);
  return k == ktInt16 || k == ktUInt16;
}
bool Has32BitIntegerKind(const TAbsElement* E) {
  const int k = KindOf(E);
  return k == ktInt32 || k == ktUInt32;
}
bool Has64BitIntegerKind(const TAbsElement* E) {
  const int k = KindOf(E);
  return k == ktInt64 || k == ktUInt64;
}
bool HasPointerKind(const TAbsElement* E) { return IsPointerLikeKind(KindOf(E)); }
bool HasStringKind(const TAbsElement* E) { return IsStringKind(KindOf(E)); }

// --- Other element tests -----------------------------------------------------------

TPascalType* PredefinedType(const TAnalysisGlobals& Globals, std::string_view LowerName) {
  // Goes from the text to its name id and from there to the registered type. Callers compare the
  // result by identity with a bottom type.
  return Globals.PredefinedTypeRegister.Find(Globals.LookupName(LowerName));
}

bool IsPCharType(const TAbsElement* Type) {
  // Tests the element itself and not its bottom type: an alias of PChar passes only if the caller
  // has reduced it first.
  return Type != nullptr && (IsPredefinedNamed(Type, "pchar") || IsPredefinedNamed(Type, "pansichar") ||
                             IsPredefinedNamed(Type, "pwidechar"));
}

bool SameBottomType(const TAbsElement* A, const TAbsElement* B) {
  if (A == nullptr || B == nullptr) return false;
  const TAbsBaseElement* a = BottomOf(A);
  // Two elements whose types are both unknown do not count as having the same type, hence the test
  // for null before the comparison.
  return a != nullptr && a == BottomOf(B);
}

bool IsObjectTypedVariable(const TAbsElement* Element) {
  const TAbsPascalVariable* v = AsVariable(Element);
  return v != nullptr && (v->PasTypeKind == ktClass || v->PasTypeKind == ktOldObject);
}

TPascalType* PredefinedTypeOfKind(const TAnalysisGlobals& Globals, int Kind) {
  const char* name = nullptr;
  // Taken modulo 128, as in TypeKindSize, so a kind with 128 added still finds its type: 128 +
  // ktInt8 gives "shortint".
  switch (Kind % 128) {
    case ktAnsiChar: name = "ansichar"; break;
    case ktAnsiString: name = "ansistring"; break;
    case ktBoolean: name = "boolean"; break;
    case ktComp: name = "comp"; break;
    case ktCurrency: name = "currency"; break;
    case ktDouble: name = "double"; break;
    case ktExtended: name = "extended"; break;
    case ktInt8: name = "shortint"; break;
    case ktInt16: name = "smallint"; break;
    case ktInt32: name = "integer"; break;
    case ktInt64: name = "int64"; break;
    case ktPAnsiChar: name = "pansichar"; break;
    case ktPointer: name = "pointer"; break;
    case ktPWideChar: name = "pwidechar"; break;
    case ktReal: name = "real"; break;
    case ktReal48: name = "real48"; break;
    case ktShortString: name = "shortstring"; break;
    case ktSingle: name = "single"; break;
    case ktUInt8: name = "byte"; break;
    case ktUInt16: name = "word"; break;
    case ktUInt32: name = "cardinal"; break;
    case ktUInt64: name = "uint64"; break;
    case ktUnicodeString: name = "unicodestring"; break;
    case ktWideChar: name = "widechar"; break;
    case ktWideString: name = "widestring"; break;
    case ktWordBool: name = "wordbool"; break;
    // Classes, records, sets and arrays have no single predefined type to stand for their kind,
    // and ktLongBool and ktFloat are not mapped either, so callers must be ready for null.
    default: return nullptr;
  }
  return PredefinedType(Globals, name);
}

bool IsOutOfKindRange(int Kind, int64_t Value) {
  // Both bounds belong to the range: for ktUInt8, 255 is inside and 256 outside, and -1 lies
  // outside every unsigned kind. False for a kind that is no integer does not mean that the value
  // fits it, so the caller has to check the kind first, as IntegerValueFitsType does.
  switch (Kind) {
    case ktInt8: return Value < -128 || Value > 127;
    case ktInt16: return Value < -32768 || Value > 32767;
    case ktInt32: return Value < std::numeric_limits<int32_t>::min() || Value > std::numeric_limits<int32_t>::max();
    case ktUInt8: return Value < 0 || Value > 255;
    case ktUInt16: return Value < 0 || Value > 65535;
    case ktUInt32: return Value < 0 || Value > int64_t{4294967295};
    // Value is signed, so the upper half of the unsigned 64-bit range cannot arrive here; only a
    // negative number can be outside.
    case ktUInt64: return Value < 0;
    default: return false;
  }
}

// --- Sizes -----------------------------------------------------------------------------

int32_t ExtendedSize(TCompilerTarget Target) {
  // The size of Extended follows the platform and not just the pointer size, so it is chosen by
  // target code. A new target code has to be added to its group here, or it falls through to the
  // default.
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
      // Codes 2 to 18 have the 10-byte format and any code not listed gives 0: 18 gives 10, 20
      // gives 0. Note that 0 is not the -1 that marks an unknown size, so GetTypeSize reports it
      // as found.
      return (Target >= 2 && Target <= 18) ? 10 : 0;
  }
}

int32_t TypeKindSize(int Kind, TCompilerTarget Target) {
  // Sizes here come from the kind alone, without bounds, fields or names. That is why arrays count
  // as one pointer, and why GetTypeSize asks the type element first.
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
      // Records and sets end here, as their size depends on their declaration. The -1 lets
      // GetTypeSize go on to the rule for sets.
      return -1;
  }
}

int32_t SetTypeSize(const TAbsElement* SetType) {
  const TPascalType* t = AsType(SetType);
  // A set of a byte-sized ordinal holds 256 elements (a set of WideChar is
  // taken down to one of AnsiChar).
  if (t != nullptr && (t->BaseTypeKind == ktAnsiChar || t->BaseTypeKind == ktUInt8 || t->BaseTypeKind == ktWideChar))
    return 32;
  // One bit per member, rounded up to 1, 2, 4 or 8 bytes and beyond 64 members to whole bytes: 9
  // members take 2 bytes, 33 take 8, and 65 take (65 + 7) / 8 = 9. A missing type or one without
  // members counts as 1 byte.
  const int32_t n = t ? t->Members.Count() : 0;
  if (n <= 8) return 1;
  if (n <= 16) return 2;
  if (n <= 32) return 4;
  if (n <= 64) return 8;
  return (n + 7) / 8;
}

int32_t ElementTypeSize(const TAbsElement* TypeElement, TCompilerTarget Target) {
  const TAbsTypedElement* typed = AsTyped(TypeElement);
  // Variables of these types hold a reference, so the size is a pointer's whatever fields the type
  // declares. This comes before the lookup by name and before the record branch.
  if (typed != nullptr && (typed->IsObjectType() || typed->IsInterfaceType())) return TargetPointerSize(Target);
  if (TypeElement == nullptr) return -1;

  // The registered basic types, by atom; the root class under its own name.
  const TAnalysisGlobals* g = TypeElement->Globals;
  if (g != nullptr) {
    const TPredefinedTypeRegister::TEntry* entry = g->PredefinedTypeRegister.Entry(TypeElement->NameId);
    // The entry must be for this very element, as a user's type may share the name of a basic one.
    // A negative rule means that the type is registered but has no basic size, and the tests below
    // go on.
    if (entry != nullptr && entry->Type == TypeElement && entry->SizeRule >= 0)
      return BasicSizeOfRule(entry->SizeRule, Target);
    // Reached by a root class that the object test at the top did not catch. The name id is
    // checked against the bounds of the name table before its text is read.
    if (IsRootClass(TypeElement) && g->Names != nullptr && TypeElement->NameId > 0 &&
        TypeElement->NameId < g->Names->GetCount() && g->NameText(TypeElement->NameId) == "tobject")
      return BasicTypeSize("tobject", Target);
  }
  if (TypeElement->IsEnumTypeDecl()) return 1;
  if (typed != nullptr && typed->IsRecordType()) {
    const TPascalType* record = AsType(TypeElement);
    if (record == nullptr) return -1;
    // Only records open a scope, so the depth limit counts records within records and no other
    // types.
    TRecordSizeScope scope;
    // A record that leads back to itself is not in the memo yet, because its size is stored only
    // after its fields are summed. This limit is what ends such a loop, and the refused question
    // itself stores nothing.
    if (scope.TooDeep()) return -1;
    const auto known = scope.Known().find(record);
    if (known != scope.Known().end()) return known->second;
    // Sizing the fields can come back into this function for nested records, which open their own
    // scopes and add to the same memo.
    const int32_t size = record->SizeOfFields();
    // Stored through a new lookup: the nested calls may have added entries and rehashed the map,
    // which makes iterators taken before the call invalid.
    scope.Known()[record] = size;
    return size;
  }
  return -1;
}

int8_t TargetDependentSizeRule(const TAbsElement* Element) {
  // Works on the bottom type, so an alias of NativeInt gives the same rule as NativeInt itself.
  // The result can be passed to BasicSizeOfRule with different targets to compare the sizes.
  const TAbsBaseElement* base = Element != nullptr ? AsBase(Element) : nullptr;
  const TAbsBaseElement* type = base != nullptr ? base->GetBottomType() : nullptr;
  if (type == nullptr || type->Globals == nullptr) return -1;
  const TPredefinedTypeRegister::TEntry* entry = type->Globals->PredefinedTypeRegister.Entry(type->NameId);
  // As in ElementTypeSize, a type that only shares its name with a registered one has no rule.
  if (entry == nullptr || entry->Type != type) return -1;
  const int8_t rule = entry->SizeRule;
  // Only the pointer-sized rule and the LongInt rule are reported; every other rule, Char and
  // Extended included, gives -1.
  return rule == static_cast<int8_t>(TBasicSize::Pointer) || rule == static_cast<int8_t>(TBasicSize::LongInt) ? rule
                                                                                                            : -1;
}

int8_t BasicSizeRule(std::string_view LowerName) {
  // The name has to be in lower case like the keys. The number returned is the enumerator's
  // position, so reordering TBasicSize changes the number of each rule that moves.
  const auto rule = BasicSizes().find(LowerName);
  return rule == BasicSizes().end() ? int8_t{-1} : static_cast<int8_t>(rule->second);
}

int32_t BasicTypeSize(std::string_view LowerName, TCompilerTarget Target) {
  // An unknown name becomes rule -1, which BasicSizeOfRule turns into size -1.
  return BasicSizeOfRule(BasicSizeRule(LowerName), Target);
}

int32_t BasicSizeOfRule(int8_t Rule, TCompilerTarget Target) {
  // Rules arrive as plain numbers, so the range is checked before the cast. The check needs
  // Pointer to stay the last enumerator: one added after it would be rejected here.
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
  // Size is written even on failure, when it is left at -1, so a caller cannot keep an older value
  // by mistake.
  Size = -1;
  if (TypeElement != nullptr) Size = ElementTypeSize(TypeElement, Target);
  // The kind is asked only when the element gave nothing. Kind may come from a different element
  // than TypeElement: FitsTypeSize passes a bottom type with the kind of the element it started
  // from.
  if (Size == -1) Size = TypeKindSize(Kind, Target);
  // The last resort, for sets, which neither step above can size: a set with 20 members ends up
  // with 4 bytes. This looks at the element's own kind and not at the Kind argument.
  if (Size == -1 && TypeElement != nullptr && KindOf(TypeElement) == ktSet) Size = SetTypeSize(TypeElement);
  return Size != -1;
}

// --- Compatibility ----------------------------------------------------------------------

bool AreKindsAssignable(int A, int B) {
  // A is the kind assigned to and B the kind of the value. The order matters, as the rules below
  // are not symmetric.
  if (A == B) return true;
  if (IsIntegerKind(A) && IsIntegerKind(B)) return true;
  if (IsRealKind(A) && IsRealKind(B)) return true;
  // One way only: a Double takes an Integer, but an Integer takes no Double.
  if (IsRealKind(A) && IsIntegerKind(B)) return true;
  if (IsStringKind(A) && IsStringKind(B)) return true;
  // A pointer also takes arrays, long strings and interfaces, whose values are references or start
  // at an address. ShortString is left out because its characters lie in the variable itself. The
  // reverse is not allowed: a string kind takes no pointer here.
  if (IsPointerLikeKind(A)) {
    const bool arrayKind = B == ktArrayDyn || B == ktArrayStat;
    const bool longString = B == ktAnsiString || B == ktUnicodeString || B == ktWideString;
    if (arrayKind || longString || IsPointerLikeKind(B) || B == ktInterface) return true;
  }
  return false;
}

// A var or out parameter takes a variable of its own type: the kinds stay
// within one family (integers, reals, strings, pointers); a pointer is no
// string variable, nor a string a pointer variable.
bool AreKindsPassableByReference(int ParamKind, int ArgKind) {
  if (ParamKind == ArgKind) return true;
  if (IsIntegerKind(ParamKind) && IsIntegerKind(ArgKind)) return true;
  // Unlike in an assignment, a real parameter takes no integer variable: the routine works on the
  // caller's own storage, where no conversion can take place.
  if (IsRealKind(ParamKind) && IsRealKind(ArgKind)) return true;
  if (IsStringKind(ParamKind) && IsStringKind(ArgKind)) return true;
  return IsPointerLikeKind(ParamKind) && IsPointerLikeKind(ArgKind);
}

// Kept without a caller yet: whether a literal's value lies in the range of an element's integer kind.
bool IntegerValueFitsType(const TAbsElement* TypedElement, int64_t Value) {
  const TAbsTypedElement* t = AsTyped(TypedElement);
  if (t == nullptr) return false;
  // For an array the value is tested against its elements: with an array of Byte, 255 fits and 256
  // does not.
  const int kind = t->IsArrayType() ? t->BaseTypeKind : t->PasTypeKind;
  // Needed because IsOutOfKindRange answers false for kinds that are no integers, which would
  // otherwise read as a fit.
  if (!IsIntegerKind(kind)) return false;
  return !IsOutOfKindRange(kind, Value);
}

bool AreCompatibleTypes(const TAbsElement* A, const TAbsElement* B) {
  if (A == nullptr || B == nullptr) return false;
  TAbsBaseElement* ab = BottomOf(A);
  TAbsBaseElement* bb = BottomOf(B);
  // An element whose type cannot be resolved is compatible with nothing, not even with another
  // such element.
  if (ab == nullptr || bb == nullptr) return false;
  if (ab == bb) return true;
  const int ak = KindOf(ab), bk = KindOf(bb);
  if (ak == ktClass && bk == ktClass) {
    const TAbsTypedElement* at = AsTyped(ab);
    const TAbsTypedElement* bt = AsTyped(bb);
    if (at->BaseType == bb || bt->BaseType == ab) return true;
    // Every class descends from the root class, so a root on either side is enough.
    if (IsRootClass(ab) || IsRootClass(bb)) return true;
    // Two classes are compatible when they meet in the same class directly below the root. With
    // TPersistent under TObject, and TButton and TEdit both somewhere below TPersistent, the two
    // are compatible although neither descends from the other; FitsTypeSize narrows this down
    // further. If no root is found, TopAncestorBelowTObject returns the class itself, and two
    // different classes then do not match.
    const TAbsElement* top = TopAncestorBelowTObject(ab);
    return top != nullptr && top == TopAncestorBelowTObject(bb);
  }
  if (ak == ktClass && bk == ktInterface) {
    // The class is always the side asked whether it implements the other; the next case is the
    // same with the arguments exchanged.
    const TPascalType* cls = AsType(ab);
    return cls != nullptr && cls->ImplementsInterface(AsType(bb));
  }
  if (ak == ktInterface && bk == ktClass) {
    const TPascalType* cls = AsType(bb);
    return cls != nullptr && cls->ImplementsInterface(AsType(ab));
  }
  // An interface and one it inherits from, either way round.
  if (ak == ktInterface && bk == ktInterface) return IsStrictAncestorOf(ab, bb) || IsStrictAncestorOf(bb, ab);
  // Other pairs of kinds are not judged here; FitsTypeSize goes on to compare their sizes.
  return false;
}

bool FitsTypeSize(const TAbsElement* T, const TAbsElement* V) {
  if (T == nullptr || V == nullptr) return false;
  TAbsBaseElement* tb = BottomOf(T);
  TAbsBaseElement* vb = BottomOf(V);
  if (tb != nullptr && tb == vb) return true;
  if (AreCompatibleTypes(T, V)) {
    // T is what is cast, V the type it is cast to: an object cast to an
    // interface its class implements is converted to that interface, as an
    // assignment would.
    if (KindOf(tb) == ktClass && KindOf(vb) == ktInterface) return true;
    // Among compatible types only a cast up the hierarchy fits: TButton cast to its ancestor
    // TComponent gives true, TComponent cast to TButton gives false.
    return IsSameOrAncestor(vb, tb);
  }
  const TAbsTypedElement* tt = AsTyped(T);
  const TAbsTypedElement* vt = AsTyped(V);
  // Object types that get this far are unrelated. They must be turned away here, since both have
  // the size of a pointer and would pass the size comparison below.
  if (tt && vt && tt->IsObjectType() && vt->IsObjectType()) return false;
  // Pointers have one size on a target, whatever they point to.
  if (tt && vt && tt->IsPointerType() && vt->IsPointerType()) return true;

  bool fits = false;
  int32_t valueSize = -1;
  // The value fits when the type cast to is at least as large: an Integer (4 bytes) fits Int64 (8)
  // but not Word (2). An unknown size, or a T that is not typed, leaves the answer at false.
  if (GetTypeSize(TargetOf(T), vb, KindOf(V), valueSize)) fits = tt != nullptr && valueSize >= tt->TypeSize();
  const TAnalysisGlobals* g = GlobalsOf(T);
  // All these strings are references of equal size, so the comparison above lets them through, yet
  // going to AnsiString can lose characters. Testing vb for null first keeps a missing type from
  // matching a predefined type that was not found.
  if (g != nullptr && vb != nullptr && vb == PredefinedType(*g, "ansistring") &&
      (tb == PredefinedType(*g, "unicodestring") || tb == PredefinedType(*g, "widestring")))
    fits = false;
  return fits;
}

bool FitsPointerTarget(const TAbsElement* Variable, const TAbsElement* Value, bool AsPointer,
                       const TAbsElement* VariableType) {
  const TAbsElement* t = TypeOrBottom(Variable, VariableType);
  const TAbsElement* valueBottom = BottomOf(Value);
  // An address, or a cast to the untyped Pointer, keeps its full width, so nothing is left to
  // compare.
  if (AsPointer || (valueBottom != nullptr && IsPredefinedNamed(valueBottom, "pointer"))) return true;
  const TAbsTypedElement* variable = AsTyped(Variable);
  const TAbsTypedElement* value = AsTyped(Value);
  // When both sides have a class as their base type, the classes are compared, so the hierarchy
  // rules of FitsTypeSize decide and not just the equal pointer sizes.
  if (variable && value && IsClassTypeElement(variable->BaseType) && IsClassTypeElement(value->BaseType))
    return FitsTypeSize(variable->BaseType, value->BaseType);
  return FitsTypeSize(t, valueBottom);
}

bool FitsPointerVariable(const TAbsElement* Variable, const TAbsElement* Value, bool AsPointer,
                         const TAbsElement* VariableType) {
  const TAbsElement* t = TypeOrBottom(Variable, VariableType);
  const TAbsElement* valueBottom = BottomOf(Value);
  if (valueBottom == nullptr) return false;
  if (IsPredefinedNamed(valueBottom, "pointer")) return true;
  // Pointer against pointer is a question about what they point to. Only casts to types that are
  // no pointers go on to the size test below.
  if (IsPointerTypeElement(Value)) return FitsPointerTarget(Variable, Value, AsPointer, VariableType);
  // What is cast is the variable's address, so the predefined Pointer type takes the place of the
  // variable's type. Integer(@X) thus fits on a 32-bit target, where both have 4 bytes, and fails
  // on a 64-bit one, where 8 bytes meet 4; NativeInt(@X) fits on both. Without globals t is null
  // and FitsTypeSize answers false.
  if (AsPointer) {
    const TAnalysisGlobals* g = GlobalsOf(Value);
    t = g ? PredefinedType(*g, "pointer") : nullptr;
  }
  return FitsTypeSize(t, valueBottom);
}

bool FitsPointerValue(const TAbsElement* Variable, const TAbsElement* Value, const TAbsElement* VariableType) {
  if (KindOf(Variable) == ktShortString && KindOf(Value) == ktPAnsiChar) return true;
  if (IsPointerTypeElement(Variable)) return FitsPointerTarget(Variable, Value, false, VariableType);
  const int32_t size = SizeOfType(TypeOrBottom(Variable, VariableType));
  // A variable that is no pointer must have exactly the size of one: an Integer passes on a 32-bit
  // target only, and an Int64 on a 64-bit target only. The first test keeps an unknown size from
  // being compared.
  return size != -1 && size == TargetPointerSize(TargetOf(Variable));
}

namespace {

// A static array of characters: a string cast of it (string(Buffer))
// converts the characters up to the first #0.
bool IsCharArray(const TAbsElement* E) {
  const TAbsTypedElement* t = AsTyped(E);
  if (t == nullptr || t->PasTypeKind != ktArrayStat) return false;
  // With a base type element the answer goes through its bottom type, so an array of an alias of
  // Char counts too. The stored base kind is used only when there is no such element.
  if (t->BaseType != nullptr) return HasCharKind(BottomOf(t->BaseType));
  return t->BaseTypeKind == ktAnsiChar || t->BaseTypeKind == ktWideChar;
}

}  // namespace

bool IsValueSizeCompatible(const TAbsElement* Variable, const TAbsElement* Value, bool AsPointer,
                           const TAbsElement* VariableType) {
  // The order of the tests below matters. Casts that convert the value or keep a whole pointer are
  // accepted first, then pointer cases go to the function for their side, and only plain values
  // reach the size comparison. AsPointer means that the variable's address is cast and not its
  // contents.
  if (Variable == nullptr || Value == nullptr) return false;
  const TAbsElement* valueBottom = BottomOf(Value);
  if (valueBottom != nullptr && IsPredefinedNamed(valueBottom, "variant")) return true;
  // This has to come before the size tests: a static array's kind says nothing of its length, and
  // the cast converts characters without reinterpreting bytes. It does not hold for the array's
  // address, hence the test of AsPointer.
  if (!AsPointer && IsStringKind(KindOf(valueBottom)) &&
      IsCharArray(VariableType != nullptr ? VariableType : Variable))
    return true;
  const TAbsElement* variableType = TypeOrBottom(Variable, VariableType);
  const bool valueIsPointer = valueBottom != nullptr && IsPredefinedNamed(valueBottom, "pointer");
  if ((AsPointer || (variableType != nullptr && IsPredefinedNamed(variableType, "pointer"))) && valueIsPointer)
    return true;
  const TAbsPascalVariable* variable = AsVariable(Variable);
  // The side of the variable is tested first, so a pointer variable cast to a pointer type goes to
  // FitsPointerVariable. FitsPointerValue gets the variables that are not seen as pointers here.
  if (AsPointer || (variable != nullptr && variable->IsPointerTyped()))
    return FitsPointerVariable(Variable, Value, AsPointer, VariableType);
  if (IsPointerTypeElement(Value)) return FitsPointerValue(Variable, Value, VariableType);
  return FitsTypeSize(variableType, valueBottom);
}

// --- Class hierarchy ---------------------------------------------------------------------

bool IsStrictAncestorOf(const TAbsElement* Ancestor, const TAbsElement* Type) {
  if (Type == nullptr || Ancestor == nullptr) return false;
  TChainGuard guard;
  // Starts at the owner, so a type is never found to be its own ancestor unless the chain loops.
  // The guard ends the walk on a malformed chain that would otherwise go round forever.
  for (const TAbsElement* e = OwnerOf(Type); e != nullptr && guard.Next(e); e = OwnerOf(e))
    if (e == Ancestor) return true;
  return false;
}

bool IsSameOrAncestor(const TAbsElement* Candidate, const TAbsElement* Type) {
  // Without this test two null arguments would compare as equal and give true.
  if (Type == nullptr) return false;
  return Candidate == Type || IsStrictAncestorOf(Candidate, Type);
}

bool InheritsFromNameId(int32_t NameId, const TAbsElement* Type) {
  TChainGuard guard;
  // The type's own name does not count, only the names of its ancestors. Since ids are compared
  // and not elements, a class of the same name from another unit matches as well.
  for (const TAbsElement* e = OwnerOf(Type); e != nullptr && guard.Next(e); e = OwnerOf(e))
    if (e->NameId == NameId) return true;
  return false;
}

bool OwnerChainHasNameId(const TAbsElement* Element, const int32_t* NameIds, int High) {
  TChainGuard guard;
  // Starts at the element itself, unlike InheritsFromNameId. High is the last valid index of
  // NameIds, not the count, so -1 stands for an empty array.
  for (const TAbsElement* e = Element; e != nullptr && guard.Next(e); e = OwnerOf(e))
    for (int i = 0; i <= High; ++i)
      if (e->NameId == NameIds[i]) return true;
  return false;
}

TAbsElement* TopAncestorBelowTObject(TAbsElement* Type) {
  TChainGuard guard;
  for (TAbsElement* e = Type; e != nullptr && guard.Next(e); e = OwnerOf(e)) {
    // With TComponent under TPersistent under TObject, a TComponent gives TPersistent, the class
    // whose owner is the root.
    const TAbsElement* owner = OwnerOf(e);
    if (owner != nullptr && IsRootClass(owner)) return e;
  }
  // The chain never met the root, either because Type is the root itself or because an ancestor is
  // unknown. The type then stands for itself.
  return Type;
}

void AddWithOwners(TAbsElement* Element, TElementList& List) {
  TChainGuard guard;
  // Appends the element first and its outermost owner last; what the list already holds stays in
  // place.
  for (TAbsElement* e = Element; e != nullptr && guard.Next(e); e = OwnerOf(e)) List.push_back(e);
}

void CollectDirectDescendants(const TAbsElement* ClassType, const TIdList& List, TElementList& Result) {
  for (TAbsElement* e : List.Items) {
    const TPascalType* t = AsType(e);
    // Only types whose owner is this very class are taken, so grandchildren are left out.
    // Interfaces are left out by their kind. Results are appended in list order.
    if (t && (t->PasTypeKind == ktClass || t->PasTypeKind == ktOldObject) && t->Owner == ClassType)
      Result.push_back(e);
  }
}

// --- Members, interfaces and overriding -----------------------------------------------------

const TSymbolIndexes::TGroupTable* GroupsOf(const TAbsElement* Asker, int Which, TSymbolIndexes::TGrouping By) {
  // Null means that no index can be had, either because the element has no globals or because
  // there is no list of that number.
  if (Asker == nullptr || Asker->Globals == nullptr) return nullptr;
  const TIdList* List = Asker->Globals->SymbolLists.Get(Which);
  return List != nullptr ? &Asker->Globals->Indexes.Groups(*List, Which, By) : nullptr;
}

void NamedPositions(const TAbsElement* Asker, const TIdList& List, int32_t NameId, int32_t Last,
                    std::vector<uint32_t>& Result) {
  Result.clear();
  // Lists that belong to the run have a number and an index by name; any other list gives -1 and
  // is scanned below. Asker is read without a test, so callers must not pass null.
  const int which = Asker->Globals != nullptr ? Asker->Globals->SymbolLists.NumberOf(List) : -1;
  if (which >= 0) {
    Asker->Globals->Indexes.PositionsNamed(List, which, NameId, Last, Result);
    return;
  }
  // Last is inclusive and a negative value means the whole list. It is cut to the list's end: with
  // 10 entries a Last of 20 becomes 9. An empty list gives -1 and the loop does not run.
  const int32_t last = Last < 0 ? List.Count() - 1 : std::min(Last, List.Count() - 1);
  for (int32_t i = 0; i <= last; ++i)
    if (const TAbsElement* e = List[i]; e != nullptr && e->NameId == NameId) Result.push_back(static_cast<uint32_t>(i));
}

bool FindAbstractAncestorMethod(const TAbsElement* Method, const TIdList& List, TAbsElement*& Found) {
  Found = nullptr;
  const TAbsBaseElement* method = AsBase(Method);
  if (method == nullptr) return false;
  const TPascalType* owner = AsType(method->Owner);
  std::vector<uint32_t> named;
  NamedPositions(method, List, method->NameId, -1, named);
  for (const uint32_t p : named) {
    TAbsElement* e = List[static_cast<int32_t>(p)];
    const TAbsBaseElement* candidate = AsBase(e);
    // Skips the method itself and anything that is not an abstract method of the same name with
    // the same number of generic parameters. These cheap tests come before the parameter lists are
    // compared.
    if (candidate == nullptr || candidate == method || candidate->NameId != method->NameId ||
        candidate->NumGenericParams != method->NumGenericParams || !candidate->IsAbstract())
      continue;
    // The abstract method may be declared in the same type or in one of its ancestors. The first
    // match in list order is taken, not the nearest ancestor.
    const bool ownerFits = candidate->Owner == method->Owner || (owner && owner->IsOwnerInAncestry(candidate));
    if (ownerFits && SameParamLists(candidate, method, true)) {
      Found = e;
      return true;
    }
  }
  return false;
}

TAbsElement* FindImplementedInterfaceMethod(const TAbsElement* Method, const TAbsElement* ClassType) {
  const TAbsSubprog* method = AsSubprog(Method);
  const TPascalType* cls = AsType(ClassType);
  if (method == nullptr || cls == nullptr || method->Globals == nullptr) return nullptr;
  // Functions and procedures are kept in separate lists, so choosing the list already rules out
  // candidates of the other sort. A method that is neither has no counterpart to find.
  TSymbolList which;
  if (method->IsStrucFunction())
    which = slMethodFunctions;
  else if (method->IsStrucProcedure())
    which = slMethodProcedures;
  else
    return nullptr;
  const TIdList* list = method->Globals->SymbolLists.Get(which);
  if (list == nullptr) return nullptr;
  // The first method of the list, by interface, that the interface or one of
  // its ancestors owns (a class implementing an interface implements its
  // ancestors' methods too) and that has the method's signature. When none
  // has, one whose signature differs only where types of units without
  // source stand (named through an alias, or with their unit's name, on one
  // side): the run cannot tell those types apart, the compiler could.
  std::vector<TAbsElement*> owned;
  // The strict pass covers all interfaces before the lenient one starts, so an exact match in the
  // last interface is preferred to a loose match in the first.
  for (const bool unseenTypesMatch : {false, true}) {
    for (const TPascalType* listed : cls->Interfaces) {
      TChainGuard guard;
      for (const TPascalType* intf = listed; intf != nullptr && guard.Next(intf); intf = intf->Ancestor()) {
        method->Globals->Indexes.MethodsOwnedBy(*list, which == slMethodFunctions, intf, owned);
        for (TAbsElement* e : owned) {
          const TAbsSubprog* s = AsSubprog(e);
          if (s && s->HasSameSignature(method, unseenTypesMatch)) return e;
        }
      }
    }
  }
  return nullptr;
}

TAbsElement* FindInterfaceMemberByName(const TAbsElement* Element, const TAbsElement* ClassType,
                                       const TIdList& List) {
  const TPascalType* cls = AsType(ClassType);
  if (Element == nullptr || cls == nullptr) return nullptr;
  // Looks only at the interfaces that the class itself lists, not at their ancestors, and compares
  // names but no parameters. With overloads the first one in List is returned.
  for (const TPascalType* intf : cls->Interfaces) {
    if (intf == nullptr) continue;
    for (TAbsElement* e : List.Items)
      if (e && e->NameId == Element->NameId && OwnerOf(e) == intf) return e;
  }
  return nullptr;
}

bool FindSoleImplementor(const TAbsElement* InterfaceType, const TIdList& List, TAbsElement*& Type) {
  Type = nullptr;
  // The run's type list through its index of implementors.
  if (InterfaceType != nullptr && InterfaceType->Globals != nullptr &&
      InterfaceType->Globals->SymbolLists.Get(slTypes) == &List)
    return InterfaceType->Globals->Indexes.CountImplementors(List, InterfaceType, Type) == 1;
  int found = 0;
  for (TAbsElement* e : List.Items) {
    const TPascalType* t = AsType(e);
    if (t == nullptr) continue;
    for (const TPascalType* intf : t->Interfaces) {
      if (intf == InterfaceType) {
        // Type keeps the first implementor even if more are found, so it means something only when
        // the function returns true. The break counts a type once even if it lists the interface
        // twice.
        if (++found == 1) Type = e;
        break;
      }
    }
  }
  return found == 1;
}

bool FindSoleImplementorMember(const TAbsElement* Element, TAbsSubprog*& Subprog) {
  Subprog = nullptr;
  const TAbsBaseElement* element = AsBase(Element);
  if (element == nullptr || AsType(element->Owner) == nullptr || element->Globals == nullptr) return false;
  const TIdList* types = element->Globals->SymbolLists.Get(slTypes);
  if (types == nullptr) return false;
  TAbsElement* implementor = nullptr;
  // With two or more implementors the method behind the interface member depends on the object at
  // run time, so no answer is given.
  if (!FindSoleImplementor(element->Owner, *types, implementor)) return false;
  TAbsBaseElement* member = AsType(implementor)->FindMemberWithHelpers(element->NameId, nullptr, nullptr, false, -1, false);
  Subprog = AsSubprog(member);
  // A member that was found but is no subprogram, such as a property, also gives false.
  return Subprog != nullptr;
}

void CollectAncestorRedeclarations(const TAbsElement* Element, TElementList& Result, const TIdList& List,
                                   int32_t StopIndex, bool (*Accept)(const TAbsElement&)) {
  if (Element == nullptr) return;
  const TAbsElement* owner = OwnerOf(Element);
  std::vector<uint32_t> named;
  NamedPositions(Element, List, Element->NameId, StopIndex, named);
  // The owner's strict ancestors, walked once for all the entries: a deep
  // hierarchy with a redeclaration at each level stays linear.
  std::unordered_set<const TAbsElement*> ancestors;
  bool walked = false;
  for (const uint32_t p : named) {
    TAbsElement* e = List[static_cast<int32_t>(p)];
    // Accept is optional: a null filter lets every element through.
    if (e == nullptr || (Accept != nullptr && !Accept(*e))) continue;
    const TAbsElement* o = OwnerOf(e);
    // Declarations in the same type are overloads and not redeclarations. Elements without an
    // owner belong to no hierarchy.
    if (o == owner || o == nullptr) continue;
    // The ancestor set is built only when a candidate from another owner turns up, so a name
    // declared in one type costs no walk.
    if (!walked) {
      TChainGuard guard;
      for (const TAbsElement* a = OwnerOf(owner); a != nullptr && guard.Next(a); a = OwnerOf(a)) ancestors.insert(a);
      walked = true;
    }
    if (ancestors.contains(o)) Result.push_back(e);
  }
}

void CollectDescendantRedeclarations(const TAbsElement* Element, TElementList& Result, const TIdList& List,
                                     int32_t StartIndex) {
  if (Element == nullptr) return;
  const TAbsElement* owner = OwnerOf(Element);
  std::vector<uint32_t> named;
  NamedPositions(Element, List, Element->NameId, -1, named);
  for (const uint32_t p : named) {
    // StartIndex itself is included. The lookup by name has an upper limit but no lower one, so
    // earlier positions are dropped here.
    if (static_cast<int32_t>(p) < StartIndex) continue;
    TAbsElement* e = List[static_cast<int32_t>(p)];
    const TAbsElement* o = OwnerOf(e);
    // The direction is the reverse of CollectAncestorRedeclarations: here the element's owner has
    // to be above the candidate's owner. Each candidate walks its own chain.
    if (o != owner && IsStrictAncestorOf(owner, o)) Result.push_back(e);
  }
}

bool OverridesMethod(const TAbsElement* Method, const TAbsElement* AncestorMethod) {
  if (Method == nullptr || AncestorMethod == nullptr) return false;
  // Only a method that is virtual or dynamic, or that overrides one itself, can be overridden
  // further down.
  if (!AncestorMethod->IsVirtualOrDynamic() && !AncestorMethod->IsOverride()) return false;
  // With a known target the override directive is required, since a virtual method of the same
  // name without it hides the ancestor's. For target 0 being virtual or dynamic is enough.
  return TargetOf(Method) > 0 ? Method->HasDirective(drOverride) : Method->IsVirtualOrDynamic();
}

void CollectOverridingMethods(const TAbsElement* Method, const TIdList& List, TElementList& Result) {
  const TAbsElement* owner = OwnerOf(Method);
  // Only methods of classes are followed; for those of interfaces and old-style objects Result
  // stays as it was.
  if (owner == nullptr || KindOf(owner) != ktClass) return;
  std::vector<uint32_t> named;
  NamedPositions(Method, List, Method->NameId, -1, named);
  for (const uint32_t p : named) {
    TAbsElement* e = List[static_cast<int32_t>(p)];
    const TPascalType* o = AsType(OwnerOf(e));
    if (o == nullptr || o == owner) continue;
    // OverridesMethod looks at directives and not at parameters, so an overriding overload of the
    // same name is collected too.
    if (o->IsInOwnerChainOf(Method) && OverridesMethod(e, Method)) Result.push_back(e);
  }
}

bool HasOverridingMethod(const TAbsElement* Method, const TIdList& List) {
  TElementList found;
  CollectOverridingMethods(Method, List, found);
  return !found.empty();
}

bool HasUnimplementedAbstractMethod(const TPascalType& Class) {
  // Names declared without abstract from the class up: a method of such a
  // name overrides (or hides) the ancestor's abstract one. A bad ancestor
  // chain that loops ends at the first type met again.
  std::vector<int32_t> concrete;
  std::vector<const TPascalType*> seen;
  for (const TPascalType* t = &Class; t != nullptr; t = t->Ancestor()) {
    if (std::find(seen.begin(), seen.end(), t) != seen.end()) break;
    seen.push_back(t);
    // The concrete names of a type are gathered before its abstract ones are checked, so an
    // abstract method with a concrete overload in the same type counts as implemented. Going
    // upwards, a Draw implemented in the class is already known when an ancestor's abstract Draw
    // is reached. Names alone decide, not signatures.
    for (const TMembers* list : {&t->Members, &t->ClassMembers})
      for (const TAbsBaseElement* m : list->Items)
        if (m != nullptr && m->IsSubprog() && !static_cast<const TAbsSubprog*>(m)->IsAbstract())
          concrete.push_back(m->NameId);
    for (const TMembers* list : {&t->Members, &t->ClassMembers})
      for (const TAbsBaseElement* m : list->Items)
        if (m != nullptr && m->IsSubprog() && static_cast<const TAbsSubprog*>(m)->IsAbstract() &&
            std::find(concrete.begin(), concrete.end(), m->NameId) == concrete.end())
          return true;
  }
  return false;
}

TAbsBaseElement* FindClassMemberInTypes(const TAbsElement* Element, const std::vector<TAbsElement*>& Types,
                                        int32_t StartIndex, TAbsElement*& Type) {
  Type = nullptr;
  if (Element == nullptr) return nullptr;
  // A negative StartIndex means from the beginning, and one past the end finds nothing. The order
  // of Types decides which type is reported if several have the member.
  for (size_t i = StartIndex < 0 ? 0 : static_cast<size_t>(StartIndex); i < Types.size(); ++i) {
    const TPascalType* t = AsType(Types[i]);
    if (t == nullptr) continue;
    TAbsBaseElement* member = nullptr;
    if (t->Members.FindMember(Element->NameId, member, 0, -1, true) && member != nullptr) {
      Type = Types[i];
      return member;
    }
  }
  return nullptr;
}

// --- References -------------------------------------------------------------------------------

bool IsReleasingRef(const TRef& Ref, const TAnalysisGlobals& Globals, IUsageAnalysis& Usage,
                    const ICodeStructures& Structures) {
  if (Ref.IsFreed() || Ref.IsSetWithExprKind5(Globals)) return true;
  TPascalFunction* function = AsFunction(Ref.Tag4());
  // An assignment counts as releasing when its value comes from a function that may return nil,
  // since the variable may hold no object afterwards. CanReturnNil is asked last, only for
  // references that set the variable from a function.
  return Ref.IsSet() && function != nullptr && CanReturnNil(function, Usage, Structures);
}

// --- Texts ----------------------------------------------------------------------------------------

std::string VisibilityText(int VisibilityFlag) {
  // The flag is taken modulo 128 like the kinds above; a value that is no visibility gives an
  // empty text.
  switch (VisibilityFlag % 128) {
    case efPrivate: return "Private";
    case efStrictPrivate: return "Strict Private";
    case efProtected: return "Protected";
    case efStrictProtected: return "Strict Protected";
    case efPublic: return "Public";
    case efPublished: return "Published";
    case efAutomated: return "Automated";
    case efPublicPublished: return "Public/Published";
    default: return "";
  }
}

std::string TypeKindText(int Kind) {
  // Indexed by the kind's number, so the texts must stay in the order of the kind constants. The
  // assertion below catches a missing or extra text but not two that are swapped.
  static const char* const kTexts[] = {
      "Simple (unknown)",        "AnsiChar",       "AnsiString",
      "Array (dynamic)",         "Array (static)", "Boolean",
      "ByteBool",                "Class",          "ClassRef",
      "Undefined Class",         "Comp",           "Currency",
      "Dispinterface",           "Undefined Dispinterface", "Double",
      "Enumerated",              "Extended",       "File",
      "Untyped File",            "Float",          "Signed 8-bit Integer",
      "Signed 16-bit Integer",   "Signed 32-bit Integer", "Signed 64-bit Integer",
      "Interface",               "Undefined Interface", "LongBool",
      "Object",                  "OleVariant",     "Pointer",
      "Pointer",                 "Procedure Type", "Pointer",
      "Real",                    "Real48",         "Record",
      "Set",                     "ShortString",    "Simple",
      "Single",                  "Subrange",       "Unsigned 8-bit Integer",
      "Unsigned 16-bit Integer", "Unsigned 32-bit Integer", "Unsigned 64-bit Integer",
      "UnicodeString",           "Variant",        "WideChar",
      "WideString",              "WordBool",
  };
  static_assert(sizeof(kTexts) / sizeof(kTexts[0]) == kMaxPasTypeKind + 1);
  // The remainder of a negative number is negative in C++, so 128 is added to keep the index
  // valid: -1 becomes 127, which is past the last text and gives "<Untyped>", while 130 becomes 2,
  // "AnsiString".
  const int k = ((Kind % 128) + 128) % 128;
  return k <= kMaxPasTypeKind ? kTexts[k] : "<Untyped>";
}

}  // namespace kiv
