#pragma once
// The reductions of the element checker: declarations and statements that
// can go or be simpler. Unused identifiers and identifiers used only in
// local routines (Reductions.cpp), redundant assignments and
// initializations (ReductionsAssignments.cpp), and calls, fields, Boolean
// assignments and typecasts (ReductionsCalls.cpp). The predicates
// answer false whenever the element lacks what they look at.
#include "analysis/checks/CheckRegistry.h"

namespace kiv {

class TAbsBaseElement;
class TAbsElement;
class TCodeStructures;

void AddReductionChecks(TCheckRegistry& Checks);
void AddRedundantAssignmentChecks(TCheckRegistry& Checks);
void AddReductionCallChecks(TCheckRegistry& Checks);

// --- Unused identifiers ---

// What REDU1 and REDU24 report: an identifier that nothing uses, nor
// anything the language or the run's forms reach by other ways.
bool IsNeverUsed(const TAbsBaseElement* Element);

// --- Redundant assignments and initializations ---

class TRefList;

// A local declared in its routine, not absolute.
bool IsLocalIdentifier(const TAbsElement& Element);
// Set once and read once, the read outside loops and conditional code.
bool IsSetAndReadOnce(const TAbsElement& Element, const TCodeStructures* Structures);
// Set once and passed once as an argument of unknown passing kind, the
// argument outside loops and conditional code.
bool IsPossiblySetAndReadOnce(const TAbsElement& Element, const TCodeStructures* Structures);
// Some code path of the routine sets the local twice with no reference in
// between (Possibly: passes it twice as an argument of unknown kind).
bool IsSetTwiceWithoutRead(const TAbsElement& Element, TCheckContext& Context, bool Possibly);
// The statement of the write at SetIndex also reads the variable: its
// reads are listed after the write (S := S + X).
bool ReadsInSameStatement(const TRefList& L, int32_t SetIndex);
// A class field the constructor sets to zero (Possibly: probably).
bool IsZeroInitialized(const TAbsElement& Element, bool Possibly);
// A local long string set to the empty string (Possibly: probably).
bool IsInitializedToEmptyString(const TAbsElement& Element, bool Possibly);

// --- Calls, fields, Boolean assignments and typecasts ---

bool IsCalledOnlyAsProcedure(const TAbsElement& Element);
bool IsCalledOnce(const TAbsElement& Element);
bool IsCalledOnceFromSameClass(const TAbsElement& Element);
// Adds the then-branch assignment of each if statement whose two branches
// only assign a Boolean literal to the variable; true when any was added.
bool CollectShortenableBoolAssignments(const TAbsElement& Element, TCheckContext& Context);
// A private or protected field that one method alone uses, writing it
// before any read on each of its code paths.
bool IsUsedInSingleMethod(const TAbsElement& Element, TCheckContext& Context);
bool CouldUseInterfaceType(const TAbsElement& Element);
// Adds the places where the variable is cast to the type it has; true when
// any was added.
bool CollectOmittableTypecasts(const TAbsElement& Element, TFindingLists& Findings);

}  // namespace kiv
