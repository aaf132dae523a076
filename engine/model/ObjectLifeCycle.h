#pragma once
// Where an object's life ends: destructors, destroy and close handlers,
// methods named as the end of a life cycle its class began (TearDown with
// SetUp, StopServer with RunServer), finalization sections and the routines
// they call; and whether a location lies outside every try statement of a
// routine that does not end a life.
#include "model/Elements.h"

namespace kiv {

class TAnalysisGlobals;
class ICodeStructures;

// Loc lies in a routine that ends its object's life: a destructor, a destroy
// or close handler, a method the class pairs with the one that began the
// life cycle (TearDown with SetUp), a finalization section or a routine it
// calls.
bool EndsObjectLife(const TAnalysisGlobals& Globals, const TLoc& Loc);
// Ending's name pairs it with Beginning as the two ends of a life cycle
// (StopServer with RunServer, FinalizeStore with InitializeStore).
bool EndsLifeBegunIn(const TAbsSubprog& Ending, const TAbsSubprog& Beginning);
bool IsOutsideTryInSubprog(const TAnalysisGlobals& Globals, const TLoc& Loc, const ICodeStructures& Structures);

}  // namespace kiv
