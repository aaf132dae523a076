#pragma once
// Warnings about identifiers of a unit's interface that nothing outside the
// unit needs, and about variables whose value is read without being set or
// set without being read. The predicates answer false whenever the element
// lacks what they look at, and whenever the usage analysis of the routine
// gives no answer (nothing analysed, or too many code paths).
#include <functional>

#include "analysis/checks/CheckAdmission.h"
#include "analysis/checks/CheckRegistry.h"

namespace kiv {

class TAbsBaseElement;
class TAbsElement;
struct TRef;
class TRefList;

void AddWarnVariableChecks(TCheckRegistry& Checks);

// WARN1: interfaced declarations, not external, no form reference, no
// routine of a procedural type.
inline bool AdmitsWarn1(const TTraits& Has) {
  using enum TTrait;
  return Has.AnyOf({ClassConstructor, ClassDestructor, ClassField, ClassFunction, ClassOperator, ClassProcedure,
                    ClassProperty, Constant, Constructor, DispFunction, DispProcedure, DispProperty, Function,
                    IntfFunction, IntfProcedure, IntfProperty, JumpLabel, ModuleBlock, Operator, Procedure,
                    RecConstructor, RecDestructor, FieldInstance, RecFunction, RecOperator, RecProcedure, RecProperty,
                    Type, Variable}) &&
         Has(InterfacedScope) && !Has(External) && !Has(FormReference) && !Has(ProcTypeRoutine);
}

// An identifier of a unit's interface part that only its own unit uses (no
// class-level member, member or form class, no value of an enumeration
// written in place of a type; a record type none of whose members another
// module uses; nothing the body of an inline routine of the interface names).
bool IsInterfacedButUsedOnlyInUnit(const TAbsBaseElement* Element);
// A public or published member of a class or object that only its own unit
// uses, neither virtual nor dynamic nor an override, with no use the code
// does not show.
bool IsPublicButUsedOnlyInUnit(const TAbsBaseElement* Element);

// A local read on some code path before anything sets it (Possibly: passed
// first to a routine whose parameter kinds are unknown).
bool IsReferencedButNeverSet(const TAbsElement& Variable, TCheckContext& Context, bool Possibly);
// Set but never read, also not by the routines it is passed to as a var
// or out argument.
bool IsSetButNeverReferenced(const TAbsElement& Variable, TCheckContext& Context);
// Set, never read, but passed to a routine whose parameter kinds are unknown.
bool IsSetButPossiblyNeverReferenced(const TAbsElement& Variable);
// Some code path of its routine reads the local before setting it
// (Possibly: may hand it unset to a routine whose parameter kinds are unknown).
bool IsLocalReadBeforeSet(const TAbsElement& Variable, TCheckContext& Context, bool Possibly);

// Of the safe reads, those that read the variable's value all the same
// (Assigned of a pointer no path has set yet); none when empty.
using TValueReadTest = std::function<bool(const TRef&)>;

// The path reads the variable (a plain read, or a safe read ReadsValue
// names) before anything sets it. A record member read after the same
// member was assigned on the path does not count.
bool PathReadsBeforeSet(const TRefList& Path, const TAbsElement& Variable, const TValueReadTest& ReadsValue = {});
// Nothing on the path sets the variable before it is passed to a routine
// whose parameter kinds are unknown, or before the path ends when the path
// uses its value (a read other than SizeOf, High, Low, Length, "@" or of a
// record member assigned before, or a safe read ReadsValue names).
bool PathMayReadBeforeSet(const TRefList& Path, const TAbsElement& Variable, const TValueReadTest& ReadsValue = {});

}  // namespace kiv
