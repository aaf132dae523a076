#pragma once
// Whether a value or a type fits another: kinds that may be assigned or
// passed by reference, types compatible for assignment and casts, and the
// 32/64-bit portability of a value stored in a variable (no size lost).
#include <cstdint>

#include "model/Elements.h"

namespace kiv {

// Value lies outside the range of an integer kind; false for ktInt64 and for
// every non-integer kind.
bool IsOutOfKindRange(int Kind, int64_t Value);
bool AreKindsAssignable(int KindA, int KindB);
bool AreKindsPassableByReference(int ParamKind, int ArgKind);
// The element's PasTypeKind (BaseTypeKind for an array) is an integer kind
// whose range holds Value.
// Kept without a product caller: its tests check the unit's behaviour through it.
bool IntegerValueFitsType(const TAbsElement* TypedElement, int64_t Value);
bool AreCompatibleTypes(const TAbsElement* A, const TAbsElement* B);
// 32/64-bit portability: a value of type V stored in T loses no size.
bool FitsTypeSize(const TAbsElement* T, const TAbsElement* V);
bool FitsPointerTarget(const TAbsElement* Variable, const TAbsElement* Value, bool AsPointer,
                       const TAbsElement* VariableType);
bool FitsPointerVariable(const TAbsElement* Variable, const TAbsElement* Value, bool AsPointer,
                         const TAbsElement* VariableType);
bool FitsPointerValue(const TAbsElement* Variable, const TAbsElement* Value, const TAbsElement* VariableType);
// A static array of characters (or a type of one): a string cast of it
// (string(Buffer)) converts the characters up to the first #0, and named
// whole where a pointer is wanted it stands for its first character's
// address.
bool IsCharArray(const TAbsElement* E);
bool IsValueSizeCompatible(const TAbsElement* Variable, const TAbsElement* Value, bool AsPointer,
                           const TAbsElement* VariableType);

}  // namespace kiv
