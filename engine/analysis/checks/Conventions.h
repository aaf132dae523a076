#pragma once
// The name tests the convention checks share, and what the block judges.
#include <cstdint>
#include <string_view>

#include "analysis/checks/CheckRegistry.h"
#include "model/WellKnownIds.h"

namespace kiv {

// The name begins with the letter in either case (Upper is 'A'..'Z'); a
// name beginning with "_" or a digit begins with no letter.
bool BeginsWithLetter(std::string_view Name, char Upper);
// The name begins with Text, ASCII letters compared without case; a name
// shorter than Text never does.
bool BeginsWithText(std::string_view Name, std::string_view Text);
// The run's id of a well-known name; -1 without a code handler.
int32_t WellKnownIdOf(const TCheckContext& Context, TWellKnownName Name);
// The convention checks judge what the programmer declared: no field
// instance, and no generic instance the compiler makes nor anything copied
// into one (the generic's own element is judged, once). The element checker
// hands them nothing else.
bool ConventionsJudge(const TAbsElement& Element);
// A name the element cannot choose, or one so common that nothing is said
// against it: the language names operators; Name and Index; a constructor
// Create and a destructor Destroy; an override keeps the name of the method
// it replaces, a method implementing an interface method the interface's
// name; and a package's parameterless procedure Register is the one the IDE
// calls.
bool IsAcceptedNamesake(const TAbsElement& Element, const TCheckContext& Context);

void AddNamingChecks(TCheckRegistry& Registry);
void AddScopeConventionChecks(TCheckRegistry& Registry);

}  // namespace kiv
