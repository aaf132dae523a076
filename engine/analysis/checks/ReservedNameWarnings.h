#pragma once
// Warnings about names that repeat a System identifier, a reserved word or
// a directive. The predicates answer false whenever the element lacks what
// they look at.
#include "analysis/checks/CheckRegistry.h"
#include "foundation/Dictionaries.h"

namespace kiv {

class TAbsElement;

void AddWarnReservedNameChecks(TCheckRegistry& Checks);

// The predefined names the run dropped after parsing (display name ->
// element), letter case ignored.
using TPredefinedNames = TQbxDictionaryStringOf<TAbsElement*>;

// A constant, plain routine, type or variable named like a predefined
// element of Names (except Name and Index), not declared in a type's scope.
bool RedeclaresSystemIdentifier(const TAbsElement& Element, const TCheckIdent& Id, const TPredefinedNames& Names);
// Named like a reserved word or a directive of the run's target, under a
// name the element could have chosen otherwise (IsAcceptedNamesake).
bool HasKeywordOrDirectiveName(const TAbsElement& Element, const TCheckContext& Context);

}  // namespace kiv
