// The engine's own run: the project analyzer, driven by the worker.
#include "analysis/Quibrex.Voxcore.Worker.h"

namespace kiv {

namespace {

#if defined(KIV_HAS_PROJECT_ANALYZER)
class TProjectAnalyzerRun final : public TAnalysisRun {
 public:
  // Only a reference to Request is kept, so the caller's object must outlive this run.
  TProjectAnalyzerRun(const TRunRequest& Request, TMessageSink& Sink) : FRequest(Request), FAnalyzer(Sink) {}
  void Run() override { FAnalyzer.Run(FRequest.Options, FRequest.Args); }
  void SetCancelled() override { FAnalyzer.SetCancelled(); }

 private:
  const TRunRequest& FRequest;
  TDelphiProjectAnalyzer FAnalyzer;
};
#else
class TProjectAnalyzerRun final : public TAnalysisRun {
 public:
  TProjectAnalyzerRun(const TRunRequest&, TMessageSink& Sink) : FSink(Sink) {}
  // Posts two messages in this order and returns; no file is read.
  void Run() override {
    FSink.Post("The project analyzer is not built in");
    FSink.Post("#");
  }
  // Run only posts two messages, so there is nothing to interrupt.
  void SetCancelled() override {}

 private:
  TMessageSink& FSink;
};
#endif

}  // namespace

std::unique_ptr<TAnalysisRun> CreateProjectAnalyzerRun(const TRunRequest& Request, TMessageSink& Sink) {
  // Both variants share one class name and constructor signature, so this line compiles unchanged
  // under either setting.
  return std::make_unique<TProjectAnalyzerRun>(Request, Sink);
}

}  // namespace kiv
