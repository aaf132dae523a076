#pragma once
// TVoxcoreManager: the engine's state between calls of its exports. One run
// at a time: the busy flag is taken with one atomic step, so of two threads
// calling Analyze together exactly one runs and the other is answered
// "Busy"; a call from inside the callback of a running analysis is answered
// the same way. Cancel may come from any thread, and from inside the
// callback; it reaches the run only while the run is active, and the current
// worker is read and replaced under a lock, so that Cancel never meets a
// worker that is being released.
//
// The library has one manager (with the engine's own run); tests make their
// own, with runs of their own, and so can run side by side.
#include <atomic>
#include <memory>
#include <mutex>

#include "analysis/VoxcoreWorker.h"

namespace kiv {

class TVoxcoreManager {
 public:
  explicit TVoxcoreManager(TAnalysisJobFactory Factory = CreateProjectAnalyzerJob);
  ~TVoxcoreManager();
  TVoxcoreManager(const TVoxcoreManager&) = delete;
  TVoxcoreManager& operator=(const TVoxcoreManager&) = delete;

  // One whole analysis with every message delivered, or "Busy". Options nil
  // reads as a record of zeros; a nil text reads as empty.
  void Analyze(const TEngineOptions* Options, const TEngineCallback& Callback, TCompilerTarget Target,
               const char16_t* Configuration, const char16_t* MainFile, const char16_t* ModuleFilter,
               bool Quick) noexcept;
  // Analyze with 8-bit texts in the system's ANSI code page and no
  // configuration.
  void AnalyzeAnsi(const TEngineOptions* Options, const TEngineCallback& Callback, TCompilerTarget Target,
                   const char* MainFile, const char* ModuleFilter, bool Quick) noexcept;
  void Cancel() noexcept;
  // Releases a message of this engine; does nothing before the first call
  // of Analyze, when no message can have been handed out.
  void FreeString(char16_t* Message) noexcept;

  // Kept without a product caller: its tests check the class's behaviour through it.
  bool EngineBusy() const { return FEngineBusy.load(); }

 private:
  void WorkerTerminated() noexcept;

  TAnalysisJobFactory FFactory;
  std::atomic<bool> FEngineBusy{false};
  std::atomic<bool> FMessagesHandedOut{false};
  std::mutex FWorkerLock;  // guards FCurrentWorker
  // The worker of the latest accepted call; it stays after its run.
  std::unique_ptr<TVoxcoreWorker> FCurrentWorker;
};

// The library's one manager, made when the library is loaded and released
// when it is unloaded. Defined only in the library, beside its exports.
TVoxcoreManager& EngineManager();

}  // namespace kiv
