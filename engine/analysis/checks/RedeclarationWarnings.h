#pragma once
// Warnings about names that repeat a System identifier or a keyword, out
// parameters read before they are set or never set, interface and object
// values that meet, locals set and then passed to an out parameter, and
// variables assigned to themselves. The predicates answer false whenever
// the element lacks what they look at.
#include "analysis/checks/CheckRegistry.h"
#include "foundation/Dictionaries.h"

namespace kiv {

class TAbsElement;
class TExpression;

void AddWarnRedeclaredChecks(TCheckRegistry& Checks);

// The predefined names the run dropped after parsing (display name ->
// element), letter case ignored.
using TPredefinedNames = TQbxDictionaryStringOf<TAbsElement*>;

// A constant, plain routine, type or variable named like a predefined
// element of Names (except Name and Index), not declared in a type's scope.
bool RedeclaresSystemIdentifier(const TAbsElement& Element, const TCheckIdent& Id, const TPredefinedNames& Names);
// Named like a reserved word or a directive of the run's target, under a
// name the element could have chosen otherwise (IsAcceptedNamesake).
bool HasKeywordOrDirectiveName(const TAbsElement& Element, const TCheckContext& Context);
// An out parameter that some code path of its routine leaves unset or reads
// before it sets it.
bool IsOutParamReadBeforeSet(const TAbsElement& Parameter, TCheckContext& Context);
// Lists the places where an interface value and an object value meet
// (argument, assignment, typecast); true when any was listed.
bool CollectInterfaceObjectMixes(const TAbsElement& Variable, TFindingLists& Findings);
// Some code path sets the local and then passes it to an out parameter
// before anything else uses it; the place of that argument is listed.
bool IsSetBeforeOutArgument(const TAbsElement& Variable, TCheckContext& Context);
// Lists the places where the variable is assigned to itself.
bool CollectSelfAssignments(const TAbsElement& Variable, TFindingLists& Findings);
// Nothing but names and dots: the value of a variable as it stands.
bool IsPlainVariableExpression(const TExpression& Expression);

}  // namespace kiv
