#pragma once
// Warnings about goto jumps into loops, thread variables of types that must
// not be thread-local, and instantiated classes that leave an abstract
// method of an ancestor without an override.
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analysis/checks/CheckRegistry.h"

namespace kiv {

class TAbsElement;
class TJumpLabel;
class TStructure;
class TPascalType;

void AddWarnLabelChecks(TCheckRegistry& Checks);

// Loop structures of one or more kinds, each list in source order.
using TLoopLists = std::span<const std::span<TStructure* const>>;

// Adds to Locs the place of every reference of the label that lies outside
// the innermost of the loops around the label (or in a loop that encloses
// it); true when it added one.
bool CollectLabelJumpsIntoLoops(const TJumpLabel& Label, TLoopLists Loops, TLocList& Locs);
// A thread variable of a type that needs finalization or points into
// another thread's memory.
bool IsBadThreadVar(const TAbsElement& Variable);
// The instantiated, non-abstract descendants of the abstract method's class
// that do not override it, below every class that overrides it: (the name of
// the class that declares the method, the descendant) in walk order.
using TMissingOverrides = std::vector<std::pair<std::string, TPascalType*>>;
bool HasSubclassesWithoutOverride(const TAbsElement& Method, TMissingOverrides& Entries);

}  // namespace kiv
