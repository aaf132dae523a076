#pragma once
// Optimization checks: code that could run faster or lighter.
#include "analysis/checks/CheckAdmission.h"

namespace kiv {

class TCheckRegistry;

void AddOptimizationChecks(TCheckRegistry& Registry);

// OPTI5: virtual or dynamic class methods.
inline bool AdmitsOpti5(const TTraits& Has) {
  using enum TTrait;
  return Has.AnyOf({ClassFunction, ClassProcedure}) && Has(VirtualOrDynamic);
}

}  // namespace kiv
