#pragma once
// The engine options of the whole-run benchmarks: every check on, or none
// (the parse phase then records no expressions).
#include <cstdint>
#include <cstring>

#include "analysis/VoxcoreOptions.h"

namespace kivbench {

inline kiv::TEngineOptions OptionsWithChecks(bool On) {
  kiv::TEngineOptions O;
  std::memset(&O, 0, sizeof O);
  const uint64_t Sets = On ? ~uint64_t{0} : 0;
  O.StrongWarningsReportSections = O.WarningsReportSections = O.ControlWarningsReportSections = Sets;
  O.MemoryReportSections = O.ConventionReportSections = O.OptimizationReportSections = Sets;
  O.ReductionReportSections = Sets;
  O.AlertsEnabled = O.ConventionsEnabled = O.OptimizationsEnabled = O.ReductionsEnabled = On ? 1 : 0;
  O.SummaryForReports = 1;
  return O;
}

}  // namespace kivbench
