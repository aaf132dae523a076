#pragma once
// The kind family of a type or of a typed element (TypeKindOf of the
// element), and the predefined basic types of a run: by kind, by name, and
// the tests whether an element is one of them.
#include <string_view>

#include "model/Elements.h"

namespace kiv {

class TAnalysisGlobals;

// --- Kind predicates (TypeKindOf of the element) ----------------------------

bool HasCharKind(const TAbsElement* Element);
bool HasRealKind(const TAbsElement* Element);
bool HasIntegerKind(const TAbsElement* Element);
// Kept without a caller yet (these two): one of this unit's routines, kept with the unit whole.
bool Has8BitIntegerKind(const TAbsElement* Element);
bool Has16BitIntegerKind(const TAbsElement* Element);
// Kept without a product caller (these two): its tests check the unit's behaviour through them.
bool Has32BitIntegerKind(const TAbsElement* Element);
bool Has64BitIntegerKind(const TAbsElement* Element);
bool HasPointerKind(const TAbsElement* Element);
bool HasStringKind(const TAbsElement* Element);

// Kind-set tests on bare kinds.
bool IsRealKind(int Kind);
bool IsStringKind(int Kind);
bool IsPointerLikeKind(int Kind);
// A number of the kind Given is taken as it is where one of the kind Wanted
// is, as the language widens numbers: an integer where an integer or a
// real is taken, a real where a real is.
bool TakesNumberAsIs(int Wanted, int Given);
// The kind an arithmetic or bitwise operator works in on operands of the
// kinds A and B, where ktUnknown is an operand that adapts to the other (a
// number): a 64-bit operand makes it 64-bit, Int64 where an Int64 is among
// them, else UInt64; a Cardinal with a signed operand works in Int64, with
// an unsigned one in Cardinal; anything narrower in Integer. Two operands
// of no kind give none.
uint8_t JoinedIntegerKind(uint8_t A, uint8_t B);
// A value of the kind refers to memory kept elsewhere: an object, a class,
// an interface or a pointer.
bool IsReferenceKind(int Kind);
bool IsVariantKind(int Kind);
// A value of the kind holds its fields in itself, filled one by one: a
// record or an old-style object.
bool IsFieldValueKind(int Kind);

// --- Predefined types ---------------------------------------------------------

// The element is the predefined type registered under the lower-case name.
bool IsPredefinedNamed(const TAbsElement* Element, std::string_view LowerName);
// The element is the run's root class (the predefined TObject).
bool IsRootClass(const TAbsElement* Element);
// The element is the predefined PChar, PAnsiChar or PWideChar.
bool IsPCharType(const TAbsElement* Type);
// Both given and their bottom types are the same element.
bool SameBottomType(const TAbsElement* A, const TAbsElement* B);
// A variable of kind ktClass or ktOldObject.
bool IsObjectTypedVariable(const TAbsElement* Element);
// A variable of the predefined untyped Pointer (through aliases), not of a
// pointer type of its own (PRec = ^TRec), whose base type a variable of it
// does not carry.
bool IsUntypedPointerVariable(const TAbsElement* Element);
// A constructor's result gives the variable a new object to look after: it
// is of a class, old-style object or interface type. A record's constructor
// only fills the variable's own value.
bool HoldsConstructedObject(const TAbsElement* Element);
// The predefined basic type of a kind (kind taken modulo 128); nil for kinds
// without one.
TPascalType* PredefinedTypeOfKind(const TAnalysisGlobals& Globals, int Kind);
// The type the word string names: AnsiString before the Unicode
// targets, UnicodeString from them on.
TPascalType* PredefinedStringType(const TAnalysisGlobals& Globals);
// The predefined type of a lower-case name ("integer", "pointer"); nil when
// the run declared none.
TPascalType* PredefinedType(const TAnalysisGlobals& Globals, std::string_view LowerName);

}  // namespace kiv
