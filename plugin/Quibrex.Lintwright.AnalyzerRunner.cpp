// The analysis host's runner road. Until the runner channel is wired in, a
// run that asks for the runner ends at once with a line saying so.
#include "plugin/Quibrex.Lintwright.Analyzer.h"

namespace kiv {

struct TKivAnalyzer::TRunnerRoad {};

void TKivAnalyzer::TRunnerRoadDeleter::operator()(TRunnerRoad* Road) const noexcept { delete Road; }

void TKivAnalyzer::RunExternal(TCompilerTarget, const std::string&, const std::string&) {
  ReportError("Unable to run " + RunnerFileName());
}

void TKivAnalyzer::PollResults() {}

bool TKivAnalyzer::RunnerInFlight() const { return false; }

bool TKivAnalyzer::CancelRunner() { return false; }

void TKivAnalyzer::StopRunner() {}

}  // namespace kiv
