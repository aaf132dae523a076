// An engine library whose runs carry a check that raises: the engine's
// exports, run control and analyzer, over a registry of the run's own with
// two checks, WARN5 (element check: raises on an element named Broken) and
// WARN27 (walk over the code structures: raises when the main file's name
// holds "walk"), so that a failed check can be seen end to end.
#include <stdexcept>

#include "analysis/Analyzer.h"
#include "analysis/VoxcoreManager.h"
#include "analysis/checks/CheckRegistry.h"
#include "model/Elements.h"

namespace kiv {

namespace {

bool RaiseOnBroken(const TAbsElement& Element, TCheckContext&) {
  if (Element.GetName() == "Broken") throw std::out_of_range("made to fail on Broken");
  return false;
}

void RaisingWalk(TCheckContext&, const TCheck&) { throw std::runtime_error("made to fail in its walk"); }

TCheckRegistry FailingChecks(const std::string& MainFile) {
  TCheckRegistry Checks;
  TCheck Element = TableCheck("WARN5");
  Element.Predicate = RaiseOnBroken;
  Checks.Add(Element);
  if (MainFile.find("walk") != std::string::npos) {
    TCheck Walk = TableCheck("WARN27");
    Walk.Walk = RaisingWalk;
    Checks.Add(Walk);
  }
  return Checks;
}

class TFailingCheckJob final : public TAnalysisJob {
 public:
  TFailingCheckJob(const TRunRequest& Request, TMessageSink& Sink)
      : FRequest(Request), FChecks(FailingChecks(Request.Args.MainFile)), FAnalyzer(Sink, &FChecks) {}
  void Run() override { FAnalyzer.Run(FRequest.Options, FRequest.Args); }
  void SetCancelled() override { FAnalyzer.SetCancelled(); }

 private:
  const TRunRequest& FRequest;
  TCheckRegistry FChecks;
  TDelphiProjectAnalyzer FAnalyzer;
};

TVoxcoreManager Manager([](const TRunRequest& Request, TMessageSink& Sink) {
  return std::make_unique<TFailingCheckJob>(Request, Sink);
});

}  // namespace

TVoxcoreManager& EngineManager() { return Manager; }

}  // namespace kiv
