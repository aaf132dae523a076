#pragma once
// Warnings about assignments whose two sides have type kinds that do not
// fit (narrowing integers, string kinds of another width, pointer-like
// values in integers of the wrong size), about interface and object values
// that meet, and about variables assigned to themselves.
#include <cstdint>

#include "analysis/checks/CheckRegistry.h"

namespace kiv {

class TAbsElement;
class TExpression;
struct TRef;

void AddWarnAssignmentChecks(TCheckRegistry& Checks);

// A value of kind Source may be stored in a place of kind Target.
bool AreTypeKindsAssignable(uint8_t Source, uint8_t Target);
// Lists, with a text naming the two kinds, each assignment the variable
// takes part in whose kinds do not fit; true when one off the suppressed
// lines was listed.
bool CollectBadAssignments(const TAbsElement& Variable, const TCheckIdent& Id, TFindingLists& Findings);
// The variable read as the source of an assignment (the reference's Tag4 is
// the target): true when the place was listed.
bool CheckAssignmentFromVariable(const TAbsElement& Variable, const TRef& Ref, TFindingLists& Findings);
// The variable assigned: true when the place was listed.
bool CheckAssignmentToVariable(const TAbsElement& Variable, const TRef& Ref, TFindingLists& Findings);
// Lists the places where an interface value and an object value meet
// (argument, assignment, typecast); true when any was listed.
bool CollectInterfaceObjectMixes(const TAbsElement& Variable, TFindingLists& Findings);
// Lists the places where the variable is assigned to itself.
bool CollectSelfAssignments(const TAbsElement& Variable, TFindingLists& Findings);
// Nothing but names and dots: the value of a variable as it stands.
bool IsPlainVariableExpression(const TExpression& Expression);

}  // namespace kiv
