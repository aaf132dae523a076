#pragma once
// TVoxcoreWorker: one accepted Analyze call. It keeps its own copies of the
// call's arguments, runs the analysis on a thread of its own with a big
// stack, and meanwhile, on the thread that called Analyze, hands every
// message of the run to the caller's callback, in the order the run posted
// them. The run posts UTF-8 texts to a FIFO queue; each delivery is a fresh
// zero-terminated UTF-16 copy that belongs to the receiver, who returns it
// with FreeString. Execute returns only after the last message has been
// delivered, so every callback of a run happens inside its Analyze call and
// on the caller's thread.
//
// Nothing thrown leaves Execute: an exception that escapes the run (or its
// start) is written to the exception log and becomes the run's last message,
// "@0;;;;<message>;0;0", with every ";" of the message removed so that it
// cannot shift the fields of the line.
//
// Cancel (any thread, also from inside the callback) asks the run to stop
// at its next message. Messages the run posted before it stopped but that
// were not yet delivered are dropped; the caller's last message is the
// cancel line, just as if the run had stopped at the message it was about
// to hand over.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/Analyzer.h"
#include "analysis/VoxcoreExports.h"
#include "analysis/VoxcoreOptions.h"
#include "foundation/CompilerTargets.h"

namespace kiv {

// What one run is asked to do: a copy of every argument of Analyze but the
// callback, texts in UTF-8.
struct TRunRequest {
  TEngineOptions Options{};
  TAnalyzerRunArgs Args;
};

// The work of one run as the worker drives it. Run is called once, on the
// run's own thread, and posts every message of the run to the sink the job
// was made with; SetCancelled may be called from any thread at any time.
class TAnalysisJob {
 public:
  virtual ~TAnalysisJob() = default;
  virtual void Run() = 0;
  virtual void SetCancelled() = 0;
};

// Makes the job of a request, posting to Sink (which outlives the job).
using TAnalysisJobFactory =
    std::function<std::unique_ptr<TAnalysisJob>(const TRunRequest& Request, TMessageSink& Sink)>;

// The engine's own job: the project analyzer.
std::unique_ptr<TAnalysisJob> CreateProjectAnalyzerJob(const TRunRequest& Request, TMessageSink& Sink);

// A message as the caller receives it: Text as zero-terminated UTF-16 in a
// block of its own (nullptr when no memory is left). FreeEngineMessage
// releases it; nullptr is ignored.
char16_t* NewEngineMessage(std::string_view Text) noexcept;
void FreeEngineMessage(char16_t* Message) noexcept;

// Hands Text to the callback as a new message. A callback that throws is
// not called again by the caller of this (see TVoxcoreWorker); false then.
bool DeliverEngineMessage(const TEngineCallback& Callback, std::string_view Text) noexcept;

// The run's messages between the run's thread (Post, Finish) and the
// caller's thread (Next).
class TEngineMessageQueue final : public TMessageSink {
 public:
  void Post(std::string Text) override;
  // The run is over; LastLine, when given, follows every posted message and
  // is never dropped.
  void Finish(std::optional<std::string> LastLine) noexcept;

  enum class TNext : uint8_t { Message, LastLine, End };
  // Waits for the next message. End: the run is over and everything was
  // taken.
  TNext Next(std::string& Text);

 private:
  std::mutex FLock;
  std::condition_variable FReady;
  std::deque<std::string> FMessages;
  std::optional<std::string> FLastLine;
  bool FFinished = false;
};

// The line that reports an exception which escaped a run.
std::string EscapedExceptionLine(std::string_view Message);

class TVoxcoreWorker {
 public:
  explicit TVoxcoreWorker(TRunRequest Request);
  TVoxcoreWorker(const TVoxcoreWorker&) = delete;
  TVoxcoreWorker& operator=(const TVoxcoreWorker&) = delete;

  // The whole run with every delivery; on the caller's thread.
  void Execute(const TAnalysisJobFactory& Factory, const TEngineCallback& Callback) noexcept;
  // Any thread, any time.
  void Cancel() noexcept;

  const TRunRequest& Request() const { return *FRequest; }

 private:
  // Writes the exception log and gives the line for the caller.
  std::string ReportEscapedException(std::string_view Message) const noexcept;
  void RunOnOwnThread(TEngineMessageQueue& Queue) noexcept;
  void Deliver(const TEngineCallback& Callback, std::string_view Text) noexcept;

  std::unique_ptr<const TRunRequest> FRequest;
  std::mutex FJobLock;                 // guards FJob against Cancel
  std::unique_ptr<TAnalysisJob> FJob;  // only while Execute runs
  std::atomic<bool> FCancelRequested{false};
  bool FCallbackFailed = false;
};

}  // namespace kiv
