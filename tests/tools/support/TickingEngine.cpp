// An engine library whose runs post "tick" lines until they are cancelled:
// the exports and the run control of the engine, over a run that never ends
// by itself.
#include <chrono>
#include <thread>

#include "analysis/VoxcoreManager.h"

namespace kiv {

namespace {

class TTickingJob final : public TAnalysisJob {
 public:
  explicit TTickingJob(TMessageSink& Sink) : FSink(Sink) {}
  void Run() override {
    for (;;) {
      if (FCancelled) throw ECancelled();
      FSink.Post("tick");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  void SetCancelled() override { FCancelled = true; }

 private:
  TMessageSink& FSink;
  std::atomic<bool> FCancelled{false};
};

TVoxcoreManager Manager([](const TRunRequest&, TMessageSink& Sink) { return std::make_unique<TTickingJob>(Sink); });

}  // namespace

TVoxcoreManager& EngineManager() { return Manager; }

}  // namespace kiv
