#pragma once
// Small reads of the model that the warning checks about single elements
// share.
#include <cstdint>
#include <string_view>

#include "analysis/checks/CheckRegistry.h"

namespace kiv {

class TAnalysisGlobals;
class TBaseExpression;
class TExpression;
class TPascalParameter;
struct TRef;

// The run's expression of a reference's expression index; nil for 0 and for
// an index outside the run's list.
TBaseExpression* RunExpression(const TAnalysisGlobals& Globals, int32_t Index);
// The same when it is a composite expression; nil for a literal value too.
const TExpression* RunCompositeExpression(const TAnalysisGlobals& Globals, int32_t Index);
// The type an explicit cast around the whole right side of the assignment
// that Ref takes part in gives the value assigned (TOffset in
// "TOffset(NativeUInt(A) + NativeUInt(B))"); nil when no cast spans it, and
// for a reference whose expressions are those of its indexes.
const TAbsElement* WholeCastTypeOf(const TAnalysisGlobals& Globals, const TRef& Ref);
// The whole right side of the assignment that Ref takes part in is bound
// (by an "and" with a constant mask, a "shr" or a "mod" by a constant) to
// values the integer kind Kind holds: what is stored always fits there.
// False for a reference whose expressions are those of its indexes.
bool AssignedValueFitsKind(const TAnalysisGlobals& Globals, const TRef& Ref, int Kind);
// The value of Expression, as its bound tells, fits the integer kind Kind.
bool BoundValueFitsKind(const TExpression& Expression, int Kind);
// The argument for Param that Ref, a reference to Element, stands in, with
// no call of its own, is so bound to values the integer kind Kind holds:
// what is passed always fits there.
bool PassedValueFitsKind(const TAnalysisGlobals& Globals, const TRef& Ref, const TAbsElement& Element,
                         const TPascalParameter& Param, int Kind);

// A location check of the element checker: Locations lists the places;
// each detail text is the title, the name of the element Name says in
// parentheses and, WithText, the text listed with the place.
TCheck LocationCheck(std::string_view Code, bool (*Gate)(const TAbsElement&, const TCheckContext&),
                     bool (*Locations)(const TAbsElement&, TCheckContext&), TDetailName Name, bool WithText);

// The reference passes the element as an argument (of any passing kind).
bool IsArgumentRef(const TRef& Ref);

}  // namespace kiv
