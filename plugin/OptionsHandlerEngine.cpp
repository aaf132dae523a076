#include "plugin/OptionsHandler.h"

#include "analysis/CheckCatalogue.h"

namespace kiv {

int32_t ChecksInCategory(uint8_t Category) {
  int32_t Count = 0;
  for (const TCheckInfo& Check : AllChecks()) Count += Check.Group == Category ? 1 : 0;
  return Count;
}

void FillEngineParams(const TKivOptions& Options, TEngineOptions& EngineOptions) {
  EngineOptions = TEngineOptions{};
  TEngineOptions& E = EngineOptions;
  SetEngineOptionText(E.ExcludedDirs, Options.ExcludedDirs);
  SetEngineOptionText(E.IFExpressions, Options.IFExpressions);
  SetEngineOptionText(E.SubprogramDisplay, Options.SubprogramDisplay);
  SetEngineOptionText(E.SuppressedLineMarker, Options.SuppressedLineMarker);
  E.ExcludeDelphiSource = Options.ExcludeDelphiSource ? 1 : 0;
  E.ShowImplLineNumber = Options.ShowImplLineNumber ? 1 : 0;
  E.ShowVRTReportPrefix = Options.ShowVRTReportPrefix ? 1 : 0;
  E.SuppressedLines = Options.SuppressedLines ? 1 : 0;
  E.ThreadPriority = Options.ThreadPriority;
  E.ConventionReportSections = static_cast<uint64_t>(Options.ConventionReportSections);
  E.ControlWarningsReportSections = static_cast<uint64_t>(Options.ControlWarningsReportSections);
  E.MemoryReportSections = static_cast<uint64_t>(Options.MemoryReportSections);
  E.OptimizationReportSections = static_cast<uint64_t>(Options.OptimizationReportSections);
  E.ReductionReportSections = static_cast<uint64_t>(Options.ReductionReportSections);
  E.StrongWarningsReportSections = static_cast<uint64_t>(Options.StrongWarningsReportSections);
  E.WarningsReportSections = static_cast<uint64_t>(Options.WarningsReportSections);
  SetEngineOptionText(E.PrefixCONV24, Options.PrefixCONV24);
  SetEngineOptionText(E.PrefixCONV25, Options.PrefixCONV25);
  SetEngineOptionText(E.PrefixCONV26, Options.PrefixCONV26);
  SetEngineOptionText(E.PrefixCONV27, Options.PrefixCONV27);
  E.AlertsEnabled = Options.AlertsEnabled ? 1 : 0;
  E.ConventionsEnabled = Options.ConventionsEnabled ? 1 : 0;
  E.OptimizationsEnabled = Options.OptimizationsEnabled ? 1 : 0;
  E.ReductionsEnabled = Options.ReductionsEnabled ? 1 : 0;
  E.SummaryForSections = Options.SummaryForSections ? 1 : 0;
  E.SummaryForReports = Options.SummaryForReports ? 1 : 0;
}

bool HasActiveChecks(const TKivOptions& Options) {
  return (Options.AlertsEnabled &&
          (Options.StrongWarningsReportSections != 0 || Options.WarningsReportSections != 0 ||
           Options.MemoryReportSections != 0 || Options.ControlWarningsReportSections != 0)) ||
         (Options.ConventionsEnabled && Options.ConventionReportSections != 0) ||
         (Options.OptimizationsEnabled && Options.OptimizationReportSections != 0) ||
         (Options.ReductionsEnabled && Options.ReductionReportSections != 0);
}

}  // namespace kiv
