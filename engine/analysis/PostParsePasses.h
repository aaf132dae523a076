#pragma once
// The passes that reshape a parsed run's element model once, before the
// checks read it: references that the parser gave one element only are
// handed on (to redeclarations in descendant classes, to overrides, to the
// variables that own accessed members), elements that are used through
// dispatch count as used, an assignment that reads and writes one place
// lists the read first, generic types get their arity-qualified names, and
// everything that must not be reported (predefined and foreign elements,
// suppressed lines, generic instances, structures of unreported modules) is
// dropped from the symbol and structure lists.
//
// The code handler runs them in a fixed order (RunModelPasses) after the
// background expression thread has ended: several passes insert into and
// reorder reference lists that the thread reads while it runs. They run on
// the run's writer thread.
#include <cstdint>
#include <vector>

#include "foundation/Dictionaries.h"
#include "foundation/PointerList.h"
#include "model/AnalysisGlobals.h"
#include "model/LocationList.h"

namespace kiv {

class TCodeStructures;
class TStructure;

// What the passes need of the run besides its globals.
struct TPostParseScope {
  TAnalysisGlobals& Globals;
  // Receives the display names of the predefined elements the pruning drops
  // (keys without regard to case).
  TQbxDictionaryStringOf<TAbsElement*>& NameDictionary;
  // Elements of local scope stay in the symbol lists.
  bool IncludeLocals = true;
};

// Run by the parse itself, once every module is parsed (it only reads
// references and clears element flags): a field cleared in a constructor
// after a call that may have set it (the inherited constructor, a method of
// the object, a routine given it) is no zero initialisation there.
void DropZeroInitsAfterWritingCalls(TAnalysisGlobals& Globals);
// Run by the parse itself too (it only reads references, the right sides of
// assignments, and sets element flags): an Implicit operator of a record
// that converts a variable's value where it is passed to a parameter, or
// the value an assignment stores whole, counts as used; so does the
// Explicit operator (else the Implicit one) that a cast of a variable applies.
void MarkImplicitConversionsUsed(TAnalysisGlobals& Globals);
// Run by the parse itself too: the Initialize and Finalize operators of a
// record count as used wherever a variable, a field or a function result
// holds a value of the record (or an array of them), since the compiler
// calls them on every such value.
void MarkManagedRecordOperatorsUsed(TAnalysisGlobals& Globals);

// Run once the expression thread has ended (the constants' kinds are its
// results): an inline variable initialized by a constant alone takes the
// type the compiler gives the constant's value.
void TypeInlineVarsOfConstants(TAnalysisGlobals& Globals);

// Every pass below, in the pipeline's order, up to the duplicate-line fix.
void RunModelPasses(TPostParseScope& Scope);

// --- reference passes ---
void PropagateDispatchedRefs(TAnalysisGlobals& Globals);
void MarkDispatchedRedeclarationsUsed(TAnalysisGlobals& Globals);
void PropagateInternalCallsToOverrides(TAnalysisGlobals& Globals);
void HandOnDispatchedCalls(TAnalysisGlobals& Globals);
void MarkThreadExecuteUsed(TAnalysisGlobals& Globals);
void MarkVirtualOverridesUsed(TAnalysisGlobals& Globals);
void PropagateMemberRefsToOwners(TAnalysisGlobals& Globals);
void OrderAssignmentRefs(TAnalysisGlobals& Globals);
void OrderAssignmentRefsOf(TAnalysisGlobals& Globals, TAbsBaseElement* Element);
void InternGenericTypeNames(TAnalysisGlobals& Globals);

// --- pruning and filtering ---
void FilterBadCaseElements(TAnalysisGlobals& Globals);
void FilterAmbiguousUnitRefs(TAnalysisGlobals& Globals);
bool IsKeptElement(const TPostParseScope& Scope, const TAbsElement* Element);
void PruneSymbolList(TPostParseScope& Scope, TSymbolList List);
// The symbol lists PruneSymbolList runs on, in its order.
const std::vector<TSymbolList>& PrunedSymbolLists();
void PruneInterfaceMethodParams(TAnalysisGlobals& Globals);
void PruneGenericInstances(TAnalysisGlobals& Globals, TSymbolList List);
// Only when suppressed lines are honoured: drops the entries of unreported
// modules and of suppressed lines, and the partner's entries at the same
// indexes.
void FilterLocList(TAnalysisGlobals& Globals, TLocList& Locations, TQbxList* Partner);
void FilterLocLists(TAnalysisGlobals& Globals, TCodeStructures& Structures);
void FilterStructureLists(TAnalysisGlobals& Globals, TCodeStructures& Structures);
// Keeps the duplicated statements whose two lines lie in the same innermost
// structure, in the order of their module names (case ignored), then lines.
void FixDuplicateLines(TAnalysisGlobals& Globals);

}  // namespace kiv
