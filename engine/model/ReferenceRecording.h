#pragma once
// Reference recording: every name the parser resolves to a declared element
// becomes one reference of that element (RecordReference, declared with the
// element classes). The reference flags the caller knows are completed from
// the parser context: statement and declaration kinds, neighbouring tokens,
// open control structures, the assignment in progress.
#include <string_view>

#include "model/Elements.h"
#include "model/Locations.h"

namespace kiv {

// Adds Freed or Created to the flags of an argument passed to Parameter when
// Parameter belongs to a memory routine: SysUtils' FreeAndNil and Dispose
// free it, FreeMem its first argument; GetMem creates its first argument and
// New its argument. Nothing for an element that is no parameter of a routine.
void MarkCreatedOrFreedArgument(const TAbsElement* Parameter, TRefFlags& Flags);
// The root class's methods that end the life of the object they are called
// on: Free, and DisposeOf, which frees it as Free does (and runs its
// destructor at once where the compiler counts references to objects).
bool NamesFreeingMethod(std::string_view Name);
// The type the values of an enumeration belong to: an enumeration type, or
// a set type whose values are written in it (set of (A, B)).
bool OwnsEnumerationValues(const TAbsBaseElement* Type);
// The enumeration type whose values Element stands for by position: an
// enumeration type, a value or an element of it, or a set type (or an
// element of one) over it or holding the values itself; nil for anything
// else.
TAbsBaseElement* PositionalEnumerationOf(const TAbsElement* Element);
// A cast to Type turns a value into or out of an enumeration (TEnum(N),
// TEnumSet(Mask), Integer(E)): the enumeration's values keep their positions.
void MarkEnumerationCast(const TAbsElement* Type, const TAbsElement* Value);
// The program relies on the bytes of a record type: its fields, and those
// of the records laid inside it (fields of a record type or of a static
// array of one), keep their places.
void MarkFixedLayout(TAbsBaseElement* Record);

// The reference reaches memory through a cast of the element to a pointer
// type (PBlock(P)^, PByte(P)[I]): what is passed or written there is what
// the pointer points at, while the element itself is only read.
bool ReachesThroughPointerCast(const TRef& R);
// The address of a record's field cast to a number (PtrUInt(@P^.F)): the
// program computes with the field's offset, which every field before it
// decides; the record keeps its layout.
void MarkMeasuredFieldOffset(const TAbsElement* Element, const TRefFlags& Flags, const TAbsElement* CastType);
// A value of another type cast to a record type (TSplit(Value).Lo): the
// record is laid over the value's bytes and keeps its layout.
void MarkOverlaidRecord(const TAbsElement* Element, const TRefFlags& Flags, const TAbsElement* CastType);
// A number cast to a pointer to a record (PHeader(LParam)): an address that
// came from out of sight, where whoever handed the number on laid the record
// in the places of all its fields.
void MarkAddressedRecord(const TAbsElement* Element, const TRefFlags& Flags, const TAbsElement* CastType);
// A routine of a foreign calling convention (cdecl, stdcall, safecall) or
// an external one: the records its parameters take, directly or through a
// pointer or an array, have the layout that code outside the program reads.
void MarkForeignSignatureRecords(const TAbsSubprog& Routine);
// An assignment whose source is a member reached through a qualifier
// (X := Obj.Member, X := List[I] through List's default property) takes the
// member's value: the target's link to the qualifier, named by the
// qualifier's reference QualifierRef, now runs to the member.
void LinkAssignmentThroughMember(const TRef& QualifierRef, const TAbsBaseElement* Qualifier, TAbsElement* Member);

}  // namespace kiv
