#pragma once
// Small reads of the model that the warning checks share.
#include "model/RoutineSlots.h"

namespace kiv {

class TAbsElement;
class TAbsTypedElement;
class TAnalysisGlobals;
class TCheckContext;
class TRefList;
struct TRef;

// The references of the element; nil for an element that keeps none.
const TRefList* RefsOf(const TAbsElement& Element);

// The element's type is not known: none given, or a name that no unit of
// the run declares, also through aliases of any name (TFloatPoint =
// Types.TPointF). What kind of type it is (a record, a class, a string)
// cannot be told. An open array parameter names no type but is known.
bool HasTypeNotFound(const TAbsTypedElement& Element);

// The reference is an argument of the predefined routine of a slot (Inc,
// SetLength): its parameter belongs to that routine.
bool IsArgumentOfSlot(const TAnalysisGlobals& Globals, const TRef& Ref, TRoutineSlot Slot);

// The variable holds a method reference (reference to procedure): an
// interface to an anonymous method and to what that method captured.
bool HoldsMethodReference(const TAbsElement& Variable);

// A value of the element's type holds references the runtime counts whose
// release may run code: an interface or a method reference (or a type whose
// kind is not known, which may be either), or an array or record with one
// among its elements or fields, at any depth. A string or an array of
// numbers holds only memory.
bool HoldsReferencesReleasedWithEffect(const TAbsElement& Element);

// The store gives the variable the empty value of its type (nil, [] or
// Default(T)) and so releases what it held there and then, which for a type
// above runs the code of the objects let go (a connection closed, a server
// stopped): a store made for its effect.
bool ReleasesReferencesWithEffect(const TAnalysisGlobals& Globals, const TAbsElement& Variable, const TRef& Store);

// A local that holds what lives to the end of its block for the block's
// sake: set once on each code path and never read, it is either an interface
// given an object made for it there or handed back through a var or out
// parameter (the object's release is the point: a lock, a timer, a saved
// state restored, a log left), or a record whose type finalises itself. Its
// lifetime is its use.
bool IsScopeGuard(const TAbsElement& Variable, TCheckContext& Context);

}  // namespace kiv
