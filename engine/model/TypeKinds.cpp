/*
 * Sorts type kinds into families and links kinds and lower-case names to the predefined type
 * elements registered for a run. The element tests fetch a kind with TypeKindOf, and several hand
 * it to a bare-kind test, so such a family is defined in one place. The predefined-type tests
 * compare element addresses with the register, so another element that merely shares a name does
 * not match. Nothing here keeps state of its own.
 */
#include "model/TypeKinds.h"

#include <string_view>

#include "model/AnalysisGlobals.h"
#include "model/ElementLookups.h"

namespace kiv {

// --- Kind predicates -------------------------------------------------------------

bool IsRealKind(int K) {
  // Comp and Currency hold 64-bit integers in memory but count as reals here, so TakesNumberAsIs
  // refuses them where an integer is wanted.
  return K == ktComp || K == ktCurrency || K == ktDouble || K == ktExtended || K == ktFloat || K == ktReal ||
         K == ktReal48 || K == ktSingle;
}
bool IsStringKind(int K) {
  return K == ktAnsiString || K == ktShortString || K == ktUnicodeString || K == ktWideString;
}
// The rule runs one way: ktInt32 is taken where ktDouble is wanted, not the reverse. Widths are
// not compared, so a wider integer passes for a narrower one.
bool TakesNumberAsIs(int Wanted, int Given) {
  return (IsIntegerKind(Given) && (IsIntegerKind(Wanted) || IsRealKind(Wanted))) ||
         (IsRealKind(Given) && IsRealKind(Wanted));
}
uint8_t JoinedIntegerKind(uint8_t A, uint8_t B) {
  const auto Wide = [](uint8_t K) { return K == ktInt64 || K == ktUInt64; };
  // The known operand decides alone, but a narrow one is still widened: ktUInt8 with ktUnknown
  // gives ktInt32, while ktUInt32 stays as it is.
  if (A == ktUnknown || B == ktUnknown) {
    const uint8_t K = A == ktUnknown ? B : A;
    return K == ktUnknown || K == ktUInt32 || Wide(K) ? K : static_cast<uint8_t>(ktInt32);
  }
  // The order of these tests matters: ktUInt32 with ktUInt64 must leave as ktUInt64 before the
  // Cardinal line is reached. There, ktUInt32 with ktInt8 gives ktInt64.
  if (A == ktInt64 || B == ktInt64) return ktInt64;
  if (A == ktUInt64 || B == ktUInt64) return ktUInt64;
  if (A == ktUInt32 || B == ktUInt32) return IsUnsignedIntegerKind(A) && IsUnsignedIntegerKind(B) ? ktUInt32 : ktInt64;
  // Two narrow unsigned operands also end in the signed kind: ktUInt8 with ktUInt16 gives ktInt32.
  return ktInt32;
}

bool IsPointerLikeKind(int K) {
  return K == ktPAnsiChar || K == ktPointer || K == ktProceduralType || K == ktPWideChar;
}
bool IsReferenceKind(int K) {
  // Strings and dynamic arrays are not in this set, although their values are pointer-sized.
  return K == ktClass || K == ktClassRef || K == ktInterface || K == ktDispInterface || IsPointerLikeKind(K);
}
bool IsVariantKind(int K) { return K == ktVariant || K == ktOleVariant; }
bool IsFieldValueKind(int K) { return K == ktRecord || K == ktOldObject; }
bool HasCharKind(const TAbsElement* E) {
  const int k = TypeKindOf(E);
  return k == ktAnsiChar || k == ktWideChar;
}
bool HasRealKind(const TAbsElement* E) { return IsRealKind(TypeKindOf(E)); }
bool HasIntegerKind(const TAbsElement* E) { return IsIntegerKind(TypeKindOf(E)); }
// The integer width tests below have no caller yet; they stay beside HasIntegerKind for range checks of literals.
bool Has8BitIntegerKind(const TAbsElement* E) {
  const int k = TypeKindOf(E);
  return k == ktInt8 || k == ktUInt8;
}
bool Has16BitIntegerKind(const TAbsElement* E) {
  const int k = TypeKindOf(E);
  return k == ktInt16 || k == ktUInt16;
}
bool Has32BitIntegerKind(const TAbsElement* E) {
  const int k = TypeKindOf(E);
  return k == ktInt32 || k == ktUInt32;
}
bool Has64BitIntegerKind(const TAbsElement* E) {
  const int k = TypeKindOf(E);
  return k == ktInt64 || k == ktUInt64;
}
bool HasPointerKind(const TAbsElement* E) { return IsPointerLikeKind(TypeKindOf(E)); }
bool HasStringKind(const TAbsElement* E) { return IsStringKind(TypeKindOf(E)); }

// --- Predefined types -------------------------------------------------------------

bool IsPredefinedNamed(const TAbsElement* Element, std::string_view LowerName) {
  const TAnalysisGlobals* g = GlobalsOf(Element);
  // Element is tested before its NameId is read, and the text is compared only once the register
  // has confirmed this very element.
  if (g == nullptr || Element == nullptr || g->PredefinedTypeRegister.Find(Element->NameId) != Element) return false;
  return g->NameText(Element->NameId) == LowerName;
}

bool IsRootClass(const TAbsElement* Element) {
  const TAnalysisGlobals* g = GlobalsOf(Element);
  return g != nullptr && Element != nullptr && Element == g->PredefinedTypeRegister.RootClass;
}

TPascalType* PredefinedType(const TAnalysisGlobals& Globals, std::string_view LowerName) {
  return Globals.PredefinedTypeRegister.Find(Globals.LookupName(LowerName));
}

bool IsPCharType(const TAbsElement* Type) {
  // The element is compared as given, without going to its bottom type.
  return Type != nullptr && (IsPredefinedNamed(Type, "pchar") || IsPredefinedNamed(Type, "pansichar") ||
                             IsPredefinedNamed(Type, "pwidechar"));
}

bool SameBottomType(const TAbsElement* A, const TAbsElement* B) {
  if (A == nullptr || B == nullptr) return false;
  const TAbsBaseElement* a = BottomOf(A);
  // Two types that both lack a bottom type must not count as the same, hence the null test.
  return a != nullptr && a == BottomOf(B);
}

bool IsObjectTypedVariable(const TAbsElement* Element) {
  const TAbsPascalVariable* v = AsVariable(Element);
  return v != nullptr && (v->PasTypeKind == ktClass || v->PasTypeKind == ktOldObject);
}

bool IsUntypedPointerVariable(const TAbsElement* Element) {
  const TAbsPascalVariable* v = AsVariable(Element);
  // Globals is tested before it is dereferenced for the lookup.
  return v != nullptr && v->PasTypeKind == ktPointer && v->BaseType == nullptr && v->Globals != nullptr &&
         v->GetBottomType() == PredefinedType(*v->Globals, "pointer");
}

bool HoldsConstructedObject(const TAbsElement* Element) {
  const TAbsPascalVariable* v = AsVariable(Element);
  return v != nullptr && (IsObjectTypedVariable(v) || v->PasTypeKind == ktInterface);
}

TPascalType* PredefinedTypeOfKind(const TAnalysisGlobals& Globals, int Kind) {
  const char* name = nullptr;
  // The modulo lets a kind with 128 added find the same entry.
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
    // ktLongBool, ktClass and ktRecord end here, among others. Null can also come from the lookup
    // below, when the name is not registered.
    default: return nullptr;
  }
  return PredefinedType(Globals, name);
}

TPascalType* PredefinedStringType(const TAnalysisGlobals& Globals) {
  // Target 14 still gives AnsiString, 15 gives UnicodeString.
  return PredefinedTypeOfKind(Globals, Globals.Settings.Target < 15 ? ktAnsiString : ktUnicodeString);
}

}  // namespace kiv
