#pragma once
// Warnings about out parameters read before they are set or never set, and
// about locals set and then passed to an out parameter. The predicates
// answer false whenever the element lacks what they look at.
#include "analysis/checks/CheckAdmission.h"
#include "analysis/checks/CheckRegistry.h"

namespace kiv {

class TAbsElement;

void AddWarnOutParameterChecks(TCheckRegistry& Checks);

// WARN51: out parameters not of a record, of routines with a body that are
// no event handlers.
inline bool AdmitsWarn51(const TTraits& Has) {
  using enum TTrait;
  return Has(Parameter) && Has(OutParameter) && !Has(InAbstractRoutine) && !Has(RecordTyped) &&
         !Has(InEventHandler);
}

// An out parameter that some code path of its routine leaves unset or reads
// before it sets it.
bool IsOutParamReadBeforeSet(const TAbsElement& Parameter, TCheckContext& Context);
// Some code path sets the local and then passes it to an out parameter
// before anything else uses it; the place of that argument is listed.
bool IsSetBeforeOutArgument(const TAbsElement& Variable, TCheckContext& Context);

}  // namespace kiv
