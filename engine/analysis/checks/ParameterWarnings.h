#pragma once
// Warnings about parameters and routines: var parameters read but never
// set, value parameters that are set or should be const, absolute
// variables, constructors and destructors without inherited calls or
// override, classes with several destructors, functions whose result is
// not set, and recursive routines. The predicates answer false whenever the
// element lacks what they look at, and whenever the usage analysis of the
// routine gives no answer.
#include "analysis/checks/CheckRegistry.h"

namespace kiv {

class TAbsElement;

void AddWarnParameterChecks(TCheckRegistry& Checks);

// Every code path of its routine reads the var parameter and none sets it
// (Possibly: every path also passes it to a routine whose parameter kinds
// are unknown).
bool IsVarParamUsedButNeverSet(const TAbsElement& Param, TCheckContext& Context, bool Possibly);
bool IsValueParamSet(const TAbsElement& Param);
bool IsValueParamPossiblySet(const TAbsElement& Param);
bool IsInterfaceValueParam(const TAbsElement& Param);
bool IsVariableWithAbsolute(const TAbsElement& Variable);
bool LacksInheritedCall(const TAbsElement& Subprog);
bool IsDestructorWithoutOverride(const TAbsElement& Destructor);
bool HasSeveralDestructors(const TAbsElement& Type);
// Some code path of the function ends without setting its Result.
bool IsFunctionResultNotSet(const TAbsElement& Function, TCheckContext& Context);
// The routine calls itself from its own text (not only naming itself as a
// value).
bool IsRecursive(const TAbsElement& Subprog);

}  // namespace kiv
