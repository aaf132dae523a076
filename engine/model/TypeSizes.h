#pragma once
// How many bytes a value of a type takes on the run's compiler target: by
// kind, by the predefined basic type's name, by the type element (records
// by their layout, sets by their members). Sizes are in bytes, -1 when
// unknown.
#include <cstdint>
#include <string_view>

#include "foundation/CompilerTargets.h"
#include "model/Elements.h"

namespace kiv {

// The compiler target of the element's run; 0 without a run.
TCompilerTarget TargetOf(const TAbsElement* Element);

int32_t ExtendedSize(TCompilerTarget Target);
// Size of a value of a kind (kind taken modulo 128); pointer-sized kinds take
// 8 on a 64-bit target and 4 on every other, 0 and 1 included.
int32_t TypeKindSize(int Kind, TCompilerTarget Target);
// The set's size as TypeLayout lays it out; -1 when its range is not known.
int32_t SetTypeSize(const TAbsElement* SetType);
int32_t ElementTypeSize(const TAbsElement* TypeElement, TCompilerTarget Target);
// A static array type, or a field or variable whose static array type is
// written out in its declaration: the count of each dimension's folded
// index range times the element's size; -1 when a dimension or the element
// has no known size.
int32_t StaticArraySize(const TAbsTypedElement& Array, TCompilerTarget Target);
// The size ElementTypeSize gives the predefined basic type of a lower-case
// name ("longint", "extended", "tobject", ...); -1 for other names.
int32_t BasicTypeSize(std::string_view LowerName, TCompilerTarget Target);
// The size rule of a basic type's lower-case name (kept with the type when it
// is registered, so that sizes are answered by atom); -1 for other names.
int8_t BasicSizeRule(std::string_view LowerName);
// The size rule of the basic type an element's type comes down to when that
// size follows the target (NativeInt, NativeUInt, Pointer and the strings
// the size of a pointer; LongInt, LongWord 8 bytes on some 64-bit targets);
// -1 for a type of fixed size or no basic type.
int8_t TargetDependentSizeRule(const TAbsElement* Element);
// The size of a basic type under a rule of BasicSizeRule.
int32_t BasicSizeOfRule(int8_t Rule, TCompilerTarget Target);
// The size and alignment a value of the type takes where the compiler lays
// it out (a field of a record, an element of an array): a record by its
// fields, aligned by the $A switch of its declaration and padded to its
// largest field alignment, its variant part by its largest variant; static
// arrays by their element; sets by the range of their base type;
// enumerations by their declaration; a short string by its length (the
// element itself holds it, not its bottom type). False whenever a part is
// not known (a field of a type the run does not see, a procedural type).
// Align is 0 when only the size is known (Real48).
bool TypeLayout(const TAbsElement* TypeElement, int Kind, TCompilerTarget Target, int32_t& Size, int32_t& Align);
// The number of characters a short string holds: N for string[N] (a type,
// field or variable declared so, or with a type declared so), 255 for
// ShortString; false when N is not written as a number from 1 to 255, and
// for a var or out parameter of ShortString (an open string).
bool ShortStringLength(const TAbsTypedElement& Str, int64_t& Length);
// The size SizeOf gives a type of the run: TypeLayout of the type it comes
// down to (of a short string type itself); -1 when not known.
int32_t DeclaredTypeSize(const TAbsElement* Type, TCompilerTarget Target);
// Where a field of a record's variant part lies: its first byte and the
// byte past it, from the start of the record. False when the record's
// layout is not known, when the field lies in a nested variant part, and
// when the two ways an alternative may start (right after the fixed part,
// or aligned as the whole variant part) put the field at different places.
bool VariantFieldSpan(const TPascalField& Field, TCompilerTarget Target, int64_t& Begin, int64_t& End);
// The record's size by TypeLayout; -1 when not known.
int32_t RecordLayoutSize(const TPascalType& Record, TCompilerTarget Target);
// ElementTypeSize, else TypeKindSize of Kind, else SetTypeSize of a set
// element; false when no size is found.
bool GetTypeSize(TCompilerTarget Target, const TAbsElement* TypeElement, int Kind, int32_t& Size);

}  // namespace kiv
