#pragma once
// Questions several checks reduce to, about one element: what references it, is
// it used only inside its unit or its class, does it hide another
// identifier, is it a form's event handler, may a member be reached from a
// place. Each predicate reads the element, its owners, its references and
// the run's symbol lists; none changes anything (reading references may
// create an element's empty reference list). Every predicate answers false
// when its preconditions do not hold.
#include <vector>

#include "foundation/PointerList.h"
#include "model/Elements.h"
#include "model/LocationList.h"

namespace kiv {

class TIdList;

// The element's references and, for a field or property, those of the
// instances that stand for it (a field read through a record variable or
// parameter, a property set through an object's field).
std::vector<const TRefList*> MemberRefLists(const TAbsBaseElement* Element);
// The element is a member of an interface type.
bool IsInterfaceOwned(const TAbsBaseElement* E);
// The routine carries the link of a method that implements an interface method.
bool HasInterfaceMethodLink(const TAbsSubprog* S);
// Some reference of the element carries Flag.
bool HasRefWith(const TAbsElement* E, TRefFlag Flag);
// The variable holds a reference to an array: it is of a dynamic array
// type. An open array parameter (array of T, no type of its own) is a copy
// of its argument's elements.
bool HoldsArrayReference(const TAbsElement& Variable);
// The variable holds an object: it is of a class or an interface type, also
// one only named ("class of" a class no unit declares), or of a type found
// nowhere that a member is selected of (List.Clear), which only an object or
// a record has. An index of it (List[I]) is its default array property,
// which a unit not read may declare.
bool HoldsObjectReference(const TAbsElement& Variable);
// R gives the variable a value of its own. An element written of a dynamic
// array lands in the array the variable points at, one of an object goes to
// its default array property: the variable is read for it and keeps its
// value (the caller's array or object changes, not a parameter).
bool SetsOwnValue(const TRef& R, const TAbsElement& Variable);
// Some reference of the element gives it a value of its own.
bool HasOwnValueSet(const TAbsElement& Variable);
// R hands the variable to a routine the run does not know, which may give
// it a value of its own: not an element of a dynamic array, which that
// routine can write only in the array the variable points at.
bool MaySetOwnValueUnseen(const TRef& R, const TAbsElement& Variable);
// Some reference of the element may give it a value of its own unseen.
bool MayHaveOwnValueSetUnseen(const TAbsElement& Variable);
// The field or method is the read or write accessor of a property (of a
// published one with PublishedOnly).
bool IsPropertyAccessor(const TAbsElement& Accessor, bool PublishedOnly = false);
// A property names the routine: as its read or write accessor, or after
// `stored`. The property fixes the routine's parameters (its index, its
// index parameters, the value written).
bool IsNamedByProperty(const TAbsElement& Routine);
// Run-time type information names the published members of a class, and
// streaming reads and writes a published property through its accessors:
// code anywhere reaches those by name, and no source shows it.
bool IsReachedThroughRtti(const TAbsBaseElement& Element);
// A property declared without a type in a descendant (property Size;
// property Size default 1; property Size write SetSize;): it redeclares the
// ancestor's property, whose name it keeps, also where the ancestor is of a
// unit not read.
bool IsPropertyRedeclaration(const TAbsElement& Element);
// A value of an enumeration that the program turns into numbers or back,
// other than its last: the values after it would move were it removed.
bool HoldsEnumerationPosition(const TAbsBaseElement* Element);
// A field of a record whose bytes the program hands on whole (read from a
// file, given to an external routine) or that a routine of a foreign calling
// convention takes: removing it would move the fields after it and change
// the record's size. So does a field of a record whose bytes one alternative
// of its untagged variant part writes and another reads (E.ARGB := C; Result
// := E.R): the program lays the record over itself.
bool HoldsRecordLayoutPlace(const TAbsBaseElement* Element);
// Two fields of different branches of a record's variant part share their
// memory: a write of one changes the other.
bool SharesMemory(const TPascalField* A, const TPascalField* B);
// Local identifier used only in nested routines: in one (Several false) or
// in several of them (Several true).
bool IsUsedOnlyInNestedSubprogs(const TAbsBaseElement* Element, bool Several);
// The parameter takes its argument's storage by reference: a var or out
// parameter, or a constant one that is untyped or of a record or static
// array type.
bool TakesStorage(const TAbsElement& Param);
// R hands an address on to the parameter that receives it (Tag3): the value
// of Element when it is a pointer, Element's address (@X), a static array
// given to a pointer parameter, or Element's storage given whole to a
// parameter that takes it.
bool HandsOnAddress(const TRef& R, const TAbsElement& Element);
// R hands an address in Element on to a routine that keeps it after it
// returns: in a field, a global or its result, itself or through a routine
// it hands it on to (a writer keeping the buffer it is given). Element must
// live as long as what keeps it.
bool HandsAddressToKeeper(const TRef& R, const TAbsElement& Element);
// The variables of routine Q declared absolute on Overlaid, a parameter or
// local of Q (D: TItems absolute Dest): the references of their
// declarations' clauses name them. Under those names the routine reads and
// writes Overlaid's storage. False when a reference of Overlaid among Q's
// declarations names no such variable, or none does.
bool OverlaysOf(const TAbsElement& Overlaid, const TAbsSubprog& Q, std::vector<TAbsElement*>& Overlays);
// Local identifier that hides an outer one declared earlier in its module.
bool ShadowsOuterIdentifier(const TAbsElement* Element);
// Local identifier of a method that hides a member of the method's class.
bool ShadowsClassMember(const TAbsBaseElement* Element);
// Private member referenced only from its own class (in its module).
bool IsUsedOnlyInOwnClass(const TAbsBaseElement* Element);
// Protected member referenced only from its class family.
bool IsUsedOnlyInClassFamily(const TAbsBaseElement* Element);
// Collects the places where a non-object (an interface, a function's result,
// a property read through a function) is passed to SysUtils' FreeAndNil
// (Locs) with the element (Elems); true when anything was added.
bool CollectFreeAndNilNonObjectArgs(const TAbsBaseElement* Variable, TLocList& Locs, TQbxList& Elems);
// The routine is an event handler of a form or component, or is assigned as
// a method pointer.
bool IsEventHandler(const TAbsElement* Subprog);
// The method is an event handler by its form or component: linked from the
// form file, or with a Sender parameter first.
bool IsComponentEventHandler(const TAbsElement* Subprog);
// Some reference hands the routine on as a procedural value instead of
// calling it (@F, a procedural variable, table entry or parameter given F).
bool IsHandedOnAsValue(const TAbsElement& Routine);
// The reference R of the routine hands it on as such a value.
bool HandsOnRoutine(const TAbsElement& Routine, const TRef& R);
// The reference R names the routine as a value and does not call it: its
// address (@F), an entry of a constant's or variable's initial value, or the
// routine given as above to a procedural variable or parameter. Where the
// value may also be a result (a read in Assigned or a typecast), it is a
// call.
bool NamesRoutineAsValue(const TAbsElement& Routine, const TRef& R);
// Some reference names the routine so.
bool IsNamedAsValue(const TAbsElement& Routine);
// A reference of the routine at Loc hands it on as such a value: what is
// assigned or passed there is the routine, not a result of it.
bool IsHandedOnAsValueAt(const TAbsElement& Routine, const TLoc& Loc);
// The visibility rule of member lookup: may From reach the member?
bool IsMemberAccessibleFrom(const TAbsElement* Member, const TAbsElement* From);
// Some variable or field of this type has a reference that frees it.
bool HasFreedInstanceOfType(const TAbsElement* Type);

// --- Parts of the questions above, as the checks name them ---

// Candidate has Element's name and hides it: it is declared earlier and is
// not local, or is local to a less nested routine of the same outermost
// routine.
bool IsOuterNamesake(const TAbsElement* Candidate, const TAbsElement* Element);
// Candidate has Element's name, is not Element, and is a member of the class
// of the method Element is declared in.
bool IsMemberNamesake(const TAbsElement* Candidate, const TAbsElement* Element);
// The run of entries of Element's module in a symbol list (the lists keep
// each module's elements together) holds an outer / a member namesake.
bool HasOuterNamesakeInList(const TIdList* List, const TAbsElement* Element);
bool HasMemberNamesakeInList(const TIdList* List, const TAbsElement* Element);
// Kept without a caller yet: one of this unit's routines, kept with the unit whole.
inline bool IsTypeOfFreedInstance(const TAbsElement* ClassType) { return HasFreedInstanceOfType(ClassType); }

}  // namespace kiv
