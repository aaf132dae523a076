// The engine's own run: the project analyzer, driven by the worker.
#include "analysis/VoxcoreWorker.h"

namespace kiv {

namespace {

class TProjectAnalyzerRun final : public TAnalysisRun {
 public:
  TProjectAnalyzerRun(const TRunRequest& Request, TMessageSink& Sink) : FRequest(Request), FAnalyzer(Sink) {}
  void Run() override { FAnalyzer.Run(FRequest.Options, FRequest.Args); }
  void SetCancelled() override { FAnalyzer.SetCancelled(); }

 private:
  const TRunRequest& FRequest;
  TDelphiProjectAnalyzer FAnalyzer;
};

}  // namespace

std::unique_ptr<TAnalysisRun> CreateProjectAnalyzerRun(const TRunRequest& Request, TMessageSink& Sink) {
  return std::make_unique<TProjectAnalyzerRun>(Request, Sink);
}

}  // namespace kiv
