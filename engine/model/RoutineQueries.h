#pragma once
// Facts about routines and their parameters that the parser, the post-parse
// passes and the checks ask: the routine that holds a source location, the
// number of arguments a routine accepts, whether two parameter lists are the
// same, the overloads a call may pick, virtual methods of a family, goto
// labels, whether one routine is nested in another, and whether a function
// can hand back nil.
//
// The run (symbol lists, module list, name table) is the one of the
// elements passed in, or the Globals argument.
#include <cstddef>
#include <unordered_set>
#include <vector>

#include "model/Elements.h"

namespace kiv {

class TAnalysisGlobals;
class IUsageAnalysis;
class ICodeStructures;

// The routine whose body holds the location (the first in begin order of its
// module's routine bodies); nil for module -1 or when none does.
TAbsSubprog* FindSubprogAt(const TAnalysisGlobals& Globals, const TLoc& Loc);
// The method Routine is, or the one it is nested in at any depth: a routine
// nested in a method reaches what the method reaches. Nil for a routine
// outside any method.
const TAbsSubprog* MethodOf(const TAbsSubprog* Routine);
// The method whose body holds the location, also from a routine nested in
// it; nil outside a method.
const TAbsSubprog* MethodAt(const TAnalysisGlobals& Globals, const TLoc& Loc);
// The class whose object Self stands for at the location: that of the
// method whose body holds it, also from a routine nested in that method.
// Nil outside a method of a class, and in a class method (where Self is the
// class itself).
const TPascalType* SelfClassAt(const TAnalysisGlobals& Globals, const TLoc& Loc);
// The SetLength of a dynamic array: after the array it takes one length
// per dimension (SetLength(Grid, Rows, Cols)), each as its length parameter.
bool TakesLengthPerDimension(const TAbsSubprog* Subprog);
// The index of the parameter that takes the argument at ArgIndex: the
// length parameter for every length of a SetLength of a dynamic array,
// otherwise ArgIndex itself.
int32_t ParamIndexOfArg(const TAbsSubprog* Subprog, int32_t ArgIndex);
// With trailing default parameters: RequiredParamCount <= N <= ParamCount;
// otherwise N = ParamCount; any count of further arguments for a routine
// declared varargs; and any count of further lengths for the SetLength of a
// dynamic array.
bool AcceptsArgCount(const TAbsSubprog* Subprog, int N);
// An argument after the declared parameters of a routine with a variable
// argument list is pushed as a value, unless it is an address (AfterAt) or a
// whole static array or record, which may go by its address. An element or a
// field of one (Selected: an index or a member follows the name) is a value.
bool PassesAsExtraVararg(const TAbsSubprog* Receiver, int32_t ArgIndex, const TAbsElement* Argument, bool AfterAt,
                         bool Selected);
// Same ParamCount; pairwise the same PasType, the same passing kind and,
// with CompareNames, the same NameId.
bool SameParamLists(const TAbsElement* A, const TAbsElement* B, bool CompareNames);
// The signature of what a variable, field, parameter, property or type of a
// procedural type (or an alias of one) calls, or of the element type of an
// array of such values; nil for another kind or where it is not known.
const TAbsSubprog* ProceduralSignatureOf(const TAbsElement* Element);
// Routine itself may be a value of that signature: a function for a
// function's signature, a procedure for a procedure's, with as many
// parameters, whose result is not a value of that signature. One that
// cannot (a function that gives a procedural value) is called where it is
// assigned to such a value. The parameters' types are not
// compared: those of a generic procedural type are its type parameters.
bool MayBeProceduralValueOf(const TAbsSubprog& Routine, const TAbsSubprog& Signature);
// Some goto label of the run has the routine as SubprogOwner.
bool HasJumpLabels(const TAbsSubprog* Subprog);
// A source function named Supports declared in SysUtils or System.SysUtils.
bool IsSysUtilsSupports(const TAbsElement* Element);
// Routine is Outer or is nested in it, at any depth (its SubprogOwner chain
// reaches Outer). False for a nil Routine or Outer; a chain that comes back
// on itself (malformed nesting) ends.
bool IsWithinRoutine(const TAbsSubprog* Routine, const TAbsSubprog* Outer);
// A's SubprogOwner chain is shorter than B's.
// Kept without a product caller: its tests check the unit's behaviour through it.
bool IsLessNested(const TAbsElement* A, const TAbsElement* B);
// Declared message or dynamic, or a member overridden by a virtual or
// dynamic method.
bool IsVirtualInFamily(const TAbsElement* Method);
// A call of the virtual or dynamic method Method that goes by the object's
// class may run the code of another class: a descendant in the run
// overrides it, or its class is abstract (declared so, or leaving abstract
// methods unimplemented), whose objects are of descendants the program at
// hand may not hold.
bool IsDispatchedToOverride(const TAbsSubprog& Method);
// A call of Receiver made in Caller may run the code of another class:
// Receiver is a virtual method that goes by the object's class to
// overrides, and the call is none that Caller may make as an override of
// it (inherited runs Receiver's own code).
bool CallMayRunOverride(const TAbsSubprog& Receiver, const TAbsSubprog& Caller);
// The routines of Element's name and owner in the list of its class, then in
// the companion list (functions with procedures, methods likewise).
// Kept without a product caller: its tests check the unit's behaviour through it.
void CollectRoutinesOfSameName(const TAbsElement* Element, std::vector<TAbsElement*>& Result);
// The overloads of Element (same owner or an ancestor's) that take
// GenericArgCount generic arguments and accept ArgCount arguments and that a
// call in unit From sees (-1: Element's own unit). A routine of a unit is
// seen in that unit and, declared in its interface, in the others.
void CollectCallCandidates(const TAbsElement* Element, int GenericArgCount, int ArgCount,
                           std::vector<TAbsElement*>& Result, TModIndex From = -1);
void CollectCallCandidatesTyped(const TAbsElement* Element, int GenericArgCount, int ArgCount,
                                std::vector<TAbsSubprog*>& Result, TModIndex From = -1);
// Identifier kind from the exact class: 15, 24, 9, 10, 22, or 0.
int ElementIdKind(const TAbsElement* Element);
// Some code path of the function that returns sets Result to nil without overwriting it
// later in the same conditional region.
bool CanReturnNil(TPascalFunction* Function, IUsageAnalysis& Usage, const ICodeStructures& Structures);
// A method of a class, an old-style object or a record that is neither
// virtual nor dynamic and whose body tests its own Self for nil (Self = nil,
// @Self <> nil, Assigned(Self)) before it touches a member: a call of it
// through nil reads nothing there. A virtual call reads the object's VMT.
bool AnswersForNilSelf(const TAbsSubprog& Method);
// A variable, field, parameter or constant whose value is a routine (of a
// procedural type), or an array of them: naming it with arguments calls what
// it holds, and a routine stored in it or handed to it is not run there.
bool HoldsRoutines(const TAbsElement* Element);
// The routines a call of Start may run, each met once, Start first and then
// breadth first; Skip (when given) is not entered. Step(Routine, Add) looks
// at one, hands Add each routine it may run in turn, and answers true to end
// the walk there. A walk that has met more than Limit routines is too wide
// to follow and ends.
enum class TRoutineWalkEnd { Done, Stopped, TooWide };
template <class TStep>
TRoutineWalkEnd WalkCalledRoutines(const TAbsSubprog& Start, const TAbsSubprog* Skip, size_t Limit, TStep&& Step) {
  if (&Start == Skip) return TRoutineWalkEnd::Done;
  std::vector<const TAbsSubprog*> Queue{&Start};
  std::unordered_set<const TAbsSubprog*> Seen{&Start};
  if (Skip != nullptr) Seen.insert(Skip);
  const auto Add = [&](const TAbsSubprog* Routine) {
    if (Routine != nullptr && Seen.insert(Routine).second) Queue.push_back(Routine);
  };
  for (size_t Next = 0; Next < Queue.size(); ++Next) {
    if (Seen.size() > Limit) return TRoutineWalkEnd::TooWide;
    if (Step(*Queue[Next], Add)) return TRoutineWalkEnd::Stopped;
  }
  return TRoutineWalkEnd::Done;
}
// The reference frees its element, sets it to nil, or sets it from a
// function that can return nil (for a virtual method that descendants
// override, from one of the overrides that nothing overrides again).
bool IsReleasingRef(const TRef& Ref, const TAnalysisGlobals& Globals, IUsageAnalysis& Usage,
                    const ICodeStructures& Structures);

}  // namespace kiv
