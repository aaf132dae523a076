#include "analysis/VoxcoreWorker.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

#include "foundation/FileVersion.h"
#include "foundation/ExceptionLog.h"
#include "platform/BigStackThread.h"
#include "platform/Utf.h"

namespace kiv {

namespace {

constexpr std::string_view kCancelledMessage = "Cancelled by user";

// Releases the caller's thread in every case, also when the run's own
// thread ends by an exception nobody expected.
struct TFinishGuard {
  TEngineMessageQueue& Queue;
  std::optional<std::string> LastLine;
  ~TFinishGuard() { Queue.Finish(std::move(LastLine)); }
};

}  // namespace

char16_t* NewEngineMessage(std::string_view Text) noexcept {
  try {
    // The bytes of a file name that are no UTF-8 are kept for the host.
    const std::u16string Wide = plat::NativeTextToUtf16(Text);
    auto* Message = static_cast<char16_t*>(std::malloc((Wide.size() + 1) * sizeof(char16_t)));
    if (Message == nullptr) return nullptr;
    std::memcpy(Message, Wide.data(), Wide.size() * sizeof(char16_t));
    Message[Wide.size()] = 0;
    return Message;
  } catch (...) {
    return nullptr;
  }
}

void FreeEngineMessage(char16_t* Message) noexcept { std::free(Message); }

bool DeliverEngineMessage(const TEngineCallback& Callback, std::string_view Text) noexcept {
  if (Callback.Code == nullptr) return true;
  char16_t* const Message = NewEngineMessage(Text);
  if (Message == nullptr) return true;
  try {
    Callback.Code(Callback.Context, Message);
    return true;
  } catch (...) {
    return false;
  }
}

void TEngineMessageQueue::Post(std::string Text) {
  {
    std::lock_guard Lock(FLock);
    FMessages.push_back(std::move(Text));
  }
  FReady.notify_one();
}

void TEngineMessageQueue::Finish(std::optional<std::string> LastLine) noexcept {
  {
    std::lock_guard Lock(FLock);
    FLastLine = std::move(LastLine);
    FFinished = true;
  }
  FReady.notify_one();
}

TEngineMessageQueue::TNext TEngineMessageQueue::Next(std::string& Text) {
  std::unique_lock Lock(FLock);
  FReady.wait(Lock, [this] { return !FMessages.empty() || FFinished; });
  if (!FMessages.empty()) {
    Text = std::move(FMessages.front());
    FMessages.pop_front();
    return TNext::Message;
  }
  if (FLastLine) {
    Text = std::move(*FLastLine);
    FLastLine.reset();
    return TNext::LastLine;
  }
  return TNext::End;
}

std::string EscapedExceptionLine(std::string_view Message) {
  std::string Line = "@0;;;;";
  for (char C : Message)
    if (C != ';') Line += C;
  Line += ";0;0";
  return Line;
}

TVoxcoreWorker::TVoxcoreWorker(TRunRequest Request)
    : FRequest(std::make_unique<const TRunRequest>(std::move(Request))) {}

std::string TVoxcoreWorker::ReportEscapedException(std::string_view Message) const noexcept {
  try {
    WriteExceptionLog("Exception: " + std::string(Message) + " for " + CompilerTargetName(FRequest->Args.Target) +
                      " in " + GetModuleVersion());
  } catch (...) {
    // The line below still reaches the caller.
  }
  try {
    return EscapedExceptionLine(Message);
  } catch (...) {
    return {};
  }
}

void TVoxcoreWorker::RunOnOwnThread(TEngineMessageQueue& Queue) noexcept {
  TFinishGuard Guard{Queue, std::nullopt};
  try {
    FJob->Run();
  } catch (const std::exception& E) {
    Guard.LastLine = ReportEscapedException(E.what());
  } catch (...) {
    Guard.LastLine = ReportEscapedException("Unknown exception");
  }
}

void TVoxcoreWorker::Deliver(const TEngineCallback& Callback, std::string_view Text) noexcept {
  if (FCallbackFailed) return;
  if (!DeliverEngineMessage(Callback, Text)) {
    // A receiver that throws gets nothing more; the run stops at its next
    // message and its remaining output goes nowhere.
    FCallbackFailed = true;
    ReportEscapedException("Exception in the message callback");
    Cancel();
  }
}

void TVoxcoreWorker::Execute(const TAnalysisJobFactory& Factory, const TEngineCallback& Callback) noexcept {
  TEngineMessageQueue Queue;
  std::optional<std::string> StartFailure;
  try {
    std::unique_ptr<TAnalysisJob> Job = Factory(*FRequest, Queue);
    std::lock_guard Lock(FJobLock);
    FJob = std::move(Job);
    if (FJob && FCancelRequested.load()) FJob->SetCancelled();
  } catch (const std::exception& E) {
    StartFailure = ReportEscapedException(E.what());
  } catch (...) {
    StartFailure = ReportEscapedException("Unknown exception");
  }

  bool LastLineDelivered = false;
  if (FJob) {
    std::optional<plat::TBigStackThread> Thread;
    try {
      Thread.emplace([this, &Queue] { RunOnOwnThread(Queue); });
    } catch (const std::exception& E) {
      Queue.Finish(ReportEscapedException(E.what()));
    }
    std::string Text;
    for (;;) {
      TEngineMessageQueue::TNext Kind;
      try {
        Kind = Queue.Next(Text);
      } catch (...) {
        // Only a broken lock gets here; nothing more can be taken.
        break;
      }
      if (Kind == TEngineMessageQueue::TNext::End) break;
      if (Kind == TEngineMessageQueue::TNext::LastLine) {
        Deliver(Callback, Text);
        LastLineDelivered = true;
      } else if (!FCancelRequested.load()) {
        Deliver(Callback, Text);
      }
    }
    if (Thread) {
      try {
        Thread->Join();
      } catch (...) {
        // RunOnOwnThread lets nothing escape.
      }
    }
  } else if (StartFailure) {
    Deliver(Callback, *StartFailure);
    LastLineDelivered = true;
  }
  // A cancel that came after the run had posted its last message stops the
  // delivery all the same, with the line a stopped run ends with.
  if (FCancelRequested.load() && !LastLineDelivered) Deliver(Callback, ReportEscapedException(kCancelledMessage));

  std::lock_guard Lock(FJobLock);
  FJob.reset();
}

void TVoxcoreWorker::Cancel() noexcept {
  std::lock_guard Lock(FJobLock);
  FCancelRequested.store(true);
  if (FJob) FJob->SetCancelled();
}

}  // namespace kiv
