#include "model/TypeCompatibility.h"

#include <limits>

#include "model/AnalysisGlobals.h"
#include "model/ClassHierarchy.h"
#include "model/ElementLookups.h"
#include "model/TypeKinds.h"
#include "model/TypeSizes.h"

namespace kiv {

namespace {

// A variable of a procedural type written out in its declaration (F:
// function(P: PByte): PByte cdecl) has no type element: its own kind tells
// its size.
const TAbsElement* TypeOrBottom(const TAbsElement* Variable, const TAbsElement* VariableType) {
  if (VariableType != nullptr) return VariableType;
  const TAbsElement* Bottom = BottomOf(Variable);
  if (Bottom == nullptr && TypeKindOf(Variable) == ktProceduralType) return Variable;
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

// Size of a type as the portability rules take it: from GetTypeSize with the
// type's own kind; -1 when unknown.
int32_t SizeOfType(const TAbsElement* Type) {
  int32_t size = -1;
  if (Type == nullptr) return -1;
  return GetTypeSize(TargetOf(Type), Type, TypeKindOf(Type), size) ? size : -1;
}

}  // namespace

bool IsOutOfKindRange(int Kind, int64_t Value) {
  switch (Kind) {
    case ktInt8: return Value < -128 || Value > 127;
    case ktInt16: return Value < -32768 || Value > 32767;
    case ktInt32: return Value < std::numeric_limits<int32_t>::min() || Value > std::numeric_limits<int32_t>::max();
    case ktUInt8: return Value < 0 || Value > 255;
    case ktUInt16: return Value < 0 || Value > 65535;
    case ktUInt32: return Value < 0 || Value > int64_t{4294967295};
    case ktUInt64: return Value < 0;
    default: return false;
  }
}

bool AreKindsAssignable(int A, int B) {
  if (A == B) return true;
  if (IsIntegerKind(A) && IsIntegerKind(B)) return true;
  if (IsRealKind(A) && IsRealKind(B)) return true;
  if (IsRealKind(A) && IsIntegerKind(B)) return true;
  if (IsStringKind(A) && IsStringKind(B)) return true;
  if (IsPointerLikeKind(A)) {
    const bool arrayKind = B == ktArrayDyn || B == ktArrayStat;
    const bool longString = B == ktAnsiString || B == ktUnicodeString || B == ktWideString;
    if (arrayKind || longString || IsPointerLikeKind(B) || B == ktInterface) return true;
  }
  // An untyped pointer takes an object or a class reference as it is.
  if (A == ktPointer && (B == ktClass || B == ktClassRef)) return true;
  return false;
}

// A var or out parameter takes a variable of its own type: the kinds stay
// within one family (integers, reals, strings, pointers); a pointer is no
// string variable, nor a string a pointer variable.
bool AreKindsPassableByReference(int ParamKind, int ArgKind) {
  if (ParamKind == ArgKind) return true;
  if (IsIntegerKind(ParamKind) && IsIntegerKind(ArgKind)) return true;
  if (IsRealKind(ParamKind) && IsRealKind(ArgKind)) return true;
  if (IsStringKind(ParamKind) && IsStringKind(ArgKind)) return true;
  return IsPointerLikeKind(ParamKind) && IsPointerLikeKind(ArgKind);
}

// Kept without a caller yet: whether a literal's value lies in the range of an element's integer kind.
bool IntegerValueFitsType(const TAbsElement* TypedElement, int64_t Value) {
  const TAbsTypedElement* t = AsTyped(TypedElement);
  if (t == nullptr) return false;
  const int kind = t->IsArrayType() ? t->BaseTypeKind : t->PasTypeKind;
  if (!IsIntegerKind(kind)) return false;
  return !IsOutOfKindRange(kind, Value);
}

bool AreCompatibleTypes(const TAbsElement* A, const TAbsElement* B) {
  if (A == nullptr || B == nullptr) return false;
  TAbsBaseElement* ab = BottomOf(A);
  TAbsBaseElement* bb = BottomOf(B);
  if (ab == nullptr || bb == nullptr) return false;
  if (ab == bb) return true;
  const int ak = TypeKindOf(ab), bk = TypeKindOf(bb);
  if (ak == ktClass && bk == ktClass) {
    const TAbsTypedElement* at = AsTyped(ab);
    const TAbsTypedElement* bt = AsTyped(bb);
    if (at->BaseType == bb || bt->BaseType == ab) return true;
    if (IsRootClass(ab) || IsRootClass(bb)) return true;
    const TAbsElement* top = TopAncestorBelowTObject(ab);
    return top != nullptr && top == TopAncestorBelowTObject(bb);
  }
  if (ak == ktClass && bk == ktInterface) {
    const TPascalType* cls = AsType(ab);
    return cls != nullptr && cls->ImplementsInterface(AsType(bb));
  }
  if (ak == ktInterface && bk == ktClass) {
    const TPascalType* cls = AsType(bb);
    return cls != nullptr && cls->ImplementsInterface(AsType(ab));
  }
  // An interface and one it inherits from, either way round.
  if (ak == ktInterface && bk == ktInterface) return IsStrictAncestorOf(ab, bb) || IsStrictAncestorOf(bb, ab);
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
    // assignment would; an interface cast to a class that implements it
    // (itself or through an ancestor) gives the object behind it.
    const int tk = TypeKindOf(tb), vk = TypeKindOf(vb);
    if ((tk == ktClass && vk == ktInterface) || (tk == ktInterface && vk == ktClass)) return true;
    return IsSameOrAncestor(vb, tb);
  }
  const TAbsTypedElement* tt = AsTyped(T);
  const TAbsTypedElement* vt = AsTyped(V);
  if (tt && vt && tt->IsObjectType() && vt->IsObjectType()) return false;
  if (tt && vt && tt->IsPointerType() && vt->IsPointerType()) return true;

  bool fits = false;
  int32_t valueSize = -1;
  // A record the run cannot lay out (a field of a type it does not see),
  // or a set whose range it does not know, has no size to compare with.
  if (vb != nullptr && (TypeKindOf(vb) == ktRecord || TypeKindOf(vb) == ktSet) &&
      !GetTypeSize(TargetOf(T), vb, TypeKindOf(V), valueSize))
    return true;
  if (GetTypeSize(TargetOf(T), vb, TypeKindOf(V), valueSize)) fits = tt != nullptr && valueSize >= tt->TypeSize();
  const TAnalysisGlobals* g = GlobalsOf(T);
  if (g != nullptr && vb != nullptr && vb == PredefinedType(*g, "ansistring") &&
      (tb == PredefinedType(*g, "unicodestring") || tb == PredefinedType(*g, "widestring")))
    fits = false;
  return fits;
}

bool FitsPointerTarget(const TAbsElement* Variable, const TAbsElement* Value, bool AsPointer,
                       const TAbsElement* VariableType) {
  const TAbsElement* t = TypeOrBottom(Variable, VariableType);
  const TAbsElement* valueBottom = BottomOf(Value);
  if (AsPointer || (valueBottom != nullptr && IsPredefinedNamed(valueBottom, "pointer"))) return true;
  const TAbsTypedElement* variable = AsTyped(Variable);
  const TAbsTypedElement* value = AsTyped(Value);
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
  if (IsPointerTypeElement(Value)) return FitsPointerTarget(Variable, Value, AsPointer, VariableType);
  if (AsPointer) {
    const TAnalysisGlobals* g = GlobalsOf(Value);
    t = g ? PredefinedType(*g, "pointer") : nullptr;
  }
  return FitsTypeSize(t, valueBottom);
}

bool FitsPointerValue(const TAbsElement* Variable, const TAbsElement* Value, const TAbsElement* VariableType) {
  if (TypeKindOf(Variable) == ktShortString && TypeKindOf(Value) == ktPAnsiChar) return true;
  if (IsPointerTypeElement(Variable)) return FitsPointerTarget(Variable, Value, false, VariableType);
  const int32_t size = SizeOfType(TypeOrBottom(Variable, VariableType));
  return size != -1 && size == TargetPointerSize(TargetOf(Variable));
}

bool IsCharArray(const TAbsElement* E) {
  const TAbsTypedElement* t = AsTyped(E);
  if (t == nullptr || t->PasTypeKind != ktArrayStat) return false;
  if (t->BaseType != nullptr) return HasCharKind(BottomOf(t->BaseType));
  return t->BaseTypeKind == ktAnsiChar || t->BaseTypeKind == ktWideChar;
}

bool IsValueSizeCompatible(const TAbsElement* Variable, const TAbsElement* Value, bool AsPointer,
                           const TAbsElement* VariableType) {
  if (Variable == nullptr || Value == nullptr) return false;
  const TAbsElement* valueBottom = BottomOf(Value);
  const TAbsElement* variableType = TypeOrBottom(Variable, VariableType);
  // A cast to a Variant or an OleVariant, or of one (not of its address),
  // converts the value: OleVariant(Count), TDateTime(Value), Integer(Ole).
  if (valueBottom != nullptr && IsVariantKind(TypeKindOf(valueBottom))) return true;
  if (!AsPointer && IsVariantKind(TypeKindOf(variableType))) return true;
  if (!AsPointer && IsStringKind(TypeKindOf(valueBottom)) &&
      IsCharArray(VariableType != nullptr ? VariableType : Variable))
    return true;
  const bool valueIsPointer = valueBottom != nullptr && IsPredefinedNamed(valueBottom, "pointer");
  if ((AsPointer || (variableType != nullptr && IsPredefinedNamed(variableType, "pointer"))) && valueIsPointer)
    return true;
  const TAbsPascalVariable* variable = AsVariable(Variable);
  if (AsPointer || (variable != nullptr && variable->IsPointerTyped()))
    return FitsPointerVariable(Variable, Value, AsPointer, VariableType);
  if (IsPointerTypeElement(Value)) return FitsPointerValue(Variable, Value, VariableType);
  return FitsTypeSize(variableType, valueBottom);
}

}  // namespace kiv
