// The engine's own job: the project analyzer, driven by the worker.
#include "analysis/VoxcoreWorker.h"

namespace kiv {

namespace {

class TProjectAnalyzerJob final : public TAnalysisJob {
 public:
  TProjectAnalyzerJob(const TRunRequest& Request, TMessageSink& Sink) : FRequest(Request), FAnalyzer(Sink) {}
  void Run() override { FAnalyzer.Run(FRequest.Options, FRequest.Args); }
  void SetCancelled() override { FAnalyzer.SetCancelled(); }

 private:
  const TRunRequest& FRequest;
  TDelphiProjectAnalyzer FAnalyzer;
};

}  // namespace

std::unique_ptr<TAnalysisJob> CreateProjectAnalyzerJob(const TRunRequest& Request, TMessageSink& Sink) {
  return std::make_unique<TProjectAnalyzerJob>(Request, Sink);
}

}  // namespace kiv
