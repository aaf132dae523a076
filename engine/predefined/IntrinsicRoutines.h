#pragma once
// Questions about calls of the compiler's intrinsic routines. The parser,
// the reference recording and some checks treat Inc, Dec, Read, Write, New,
// Dispose, SizeOf and a few more specially; they recognise them by identity:
// the routine element of a call is compared with the predefined elements kept
// in the run's routine slots (model/RoutineSlots.h), never by name, since a
// unit may declare its own Inc. A nil element or a nil slot matches nothing.
// The run is the element's own (TAbsElement::Globals).
//
// MarkCreatedOrFreedArgument, the fifth question of this group, lives with
// the reference recording (model/ReferenceRecording.h) that asks it.
#include <cstdint>
#include <string_view>

#include "model/RoutineSlots.h"

namespace kiv {

class TAbsElement;

// The name a table gives the slot ("PredefAddr", "PredefEof1").
// Kept without a product caller: its tests check the unit's behaviour through it.
std::string_view RoutineSlotName(TRoutineSlot Slot);
// The slot of a table's slot name; false for a name that is no routine slot.
bool FindRoutineSlot(std::string_view Name, TRoutineSlot& Slot);

bool IsIntrinsicDec(const TAbsElement* Element);
bool IsIntrinsicInc(const TAbsElement* Element);
bool IsIntrinsicAssigned(const TAbsElement* Element);
// Addr, whose call is the address of its argument, as "@" before it is.
bool IsIntrinsicAddr(const TAbsElement* Element);
// New and Dispose, whose second argument may call a constructor or a
// destructor of the object type the first points to (New(P, Init(X))).
bool IsIntrinsicNewOrDispose(const TAbsElement* Element);
// Read, Readln (the kept declarations), Write, Writeln.
bool IsIntrinsicReadWrite(const TAbsElement* Element);
// Read alone (the kept declaration).
bool IsIntrinsicRead(const TAbsElement* Element);
// Addr, Assigned, GetMem, GetMemory, High, Length, Low, both SetLength,
// SizeOf, or SysUtils' Supports: reads inside their arguments are safe reads.
bool IsSafeReadIntrinsic(const TAbsElement* Element);
// A compiler function that takes the value of what it is given (Length,
// High, Ord, Succ, Abs, Trunc): a function named there is called.
// Addr and Assigned take a routine's address, SizeOf, TypeInfo, Default and
// the type queries only its type.
bool IsValueTakingIntrinsic(const TAbsElement* Element);
// Hi, High, Length, Lo, Low, Ord, SizeOf.
bool IsIntegerResultIntrinsic(const TAbsElement* Element);

// Copy: the value of a call has the type of its first argument (a string
// of that string type, an array of that array type), not the one its
// declaration gives. Known by being the compiler's own (a unit may declare
// its own Copy).
bool IsArgumentTypedIntrinsic(const TAbsElement* Element);
// Low, High, Succ and Pred: the value of a call is of the ordinal type of
// its argument (Low(TKind), Succ(Kind) a TKind).
bool IsOrdinalTypedIntrinsic(const TAbsElement* Element);
// Succ and Pred, the compiler's own: the step a call takes from its
// argument, 1 for Succ, -1 for Pred; 0 for any other element.
int32_t SuccOrPredStep(const TAbsElement* Element);

// The bits of an intrinsic argument access.
inline constexpr uint16_t kIntrinsicArgReadWrite = 0x0C40;  // read and written: must be a variable
inline constexpr uint16_t kIntrinsicArgRead = 0x0C00;       // read (a file, a pointer to free, a tested value)
inline constexpr uint16_t kIntrinsicArgWrite = 0x00C0;      // written without being read first

// How a call of Routine uses its argument at Index (0-based): true with the
// access bits for the arguments the tables single out, false with 0 otherwise.
bool GetIntrinsicArgumentAccess(const TAbsElement* Routine, int Index, uint16_t& Access);
// The same for an argument that is one whole name or one element of an
// array (ElementFollows), the element it names given (nil for any other
// argument): Read and Readln take a file first only when they are given one;
// given a variable of another known type first (Read(Ch), Readln(N),
// Read(Line[I])) they read the console into it, and it is written.
bool GetIntrinsicArgumentAccess(const TAbsElement* Routine, int Index, const TAbsElement* Argument,
                                bool ElementFollows, uint16_t& Access);

}  // namespace kiv
