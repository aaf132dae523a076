#pragma once
// Warnings about event handlers nothing wires, constructors and destructors
// outside the public sections, function results dropped at a call, properties
// that read one field and write another, and locals whose last value is
// never read. The predicates answer false whenever the element lacks what
// they look at.
#include "analysis/checks/CheckRegistry.h"

namespace kiv {

class TAbsElement;
class TRefList;
struct TRef;

void AddWarnEventChecks(TCheckRegistry& Checks);

// A form's or component's method shaped as an event handler (first
// parameter Sender) that no form file names, nothing references and no
// ancestor declares.
bool IsPossibleOrphanEventHandler(const TAbsElement& Method);
// Neither public nor published, and no class constructor or destructor.
bool IsNonPublicConstructor(const TAbsElement& Constructor);
bool IsNonPublicDestructor(const TAbsElement& Destructor);
// Lists the places where the function is called as a statement of its own;
// true when any was listed.
bool CollectCallsAsProcedure(const TAbsElement& Function, const TCheckIdent& Id, TFindingLists& Findings);
// Reads one field or variable and writes another.
bool HasMismatchedPropertyAccessors(const TAbsElement& Property);
// On every code path that touches the local, the last value stored in it is
// never read.
bool IsSetButNotLaterUsed(const TAbsElement& Variable, TCheckContext& Context);
// The last value the path stores in the variable is not read later on the
// path; LastSet is that store (an empty reference when the path has none).
bool IsLastSetUnusedOnPath(const TRefList& Path, const TAbsElement& Variable, TRef& LastSet);

}  // namespace kiv
