#pragma once
// The run's code paths as the usage analysis reads them: an adapter from the
// code-path builder of a parsed run to IUsagePathSource. One source per
// thread; it keeps the paths of every routine it was asked about.
#include <memory>

#include "flow/UsageInRoutines.h"

namespace kiv {

class TAnalysisGlobals;

std::unique_ptr<IUsagePathSource> MakeUsagePathSource(TAnalysisGlobals& Globals);

}  // namespace kiv
