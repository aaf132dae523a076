#pragma once
// The arguments that stand for a generic's type parameters where one of its
// members is reached through an instance, or through a type whose heritage
// lists name its arguments (TNumbers = class(TSpan<Integer>)).
#include <cstddef>
#include <vector>

#include "model/AnalysisGlobals.h"
#include "model/Elements.h"

namespace kiv {

// The position of Type among Generic's type parameters, or the list's
// length when it is none of them; Constraint is the constraint of the
// parameter found, if any.
size_t TypeParamIndex(const TAnalysisGlobals& G, const TPascalType& Generic, const TAbsBaseElement* Type,
                      const TAnalysisGlobals::TConstrainedParam*& Constraint);

// The argument that Type takes among Args, given for the parameters of
// Generic: Type itself when it is none of them.
TPascalType* ArgumentFor(const TAnalysisGlobals& G, const TPascalType& Generic, TPascalType* Type,
                         const std::vector<TPascalType*>& Args);

// The arguments of Generic's type parameters where a member of it is reached
// through Through: those of Through when it is an instance of Generic, else
// those that the heritage lists from Through up to Generic name, where a
// parameter of a generic on the way stands for the argument its instance or
// its own heritage gives (TBox<T> = class(TBase<T>) reached through
// TBox<THandler>). Empty when nothing names them.
std::vector<TPascalType*> ArgumentsSeenFrom(const TAnalysisGlobals& G, const TPascalType& Generic,
                                            const TAbsBaseElement* Through);

// Copy is the copy of Own, a type nested in a generic, that the instance of
// the generic's arguments seen from Through holds (TSpan<T>.TCursor seen
// from TNumbers = class(TSpan<Integer>) is TSpan<Integer>.TCursor).
bool IsCopySeenFrom(const TPascalType& Copy, const TPascalType& Own, const TAbsBaseElement* Through);

}  // namespace kiv
