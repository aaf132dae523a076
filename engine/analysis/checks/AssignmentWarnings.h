#pragma once
// The warning about assignments whose two sides have type kinds that do not
// fit: narrowing integers, string kinds of another width, pointer-like
// values in integers of the wrong size.
#include <cstdint>

#include "analysis/checks/CheckRegistry.h"

namespace kiv {

class TAbsElement;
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

}  // namespace kiv
