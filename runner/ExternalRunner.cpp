#include "runner/ExternalRunner.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "platform/Utf.h"

namespace kiv {

namespace {

constexpr auto kWatchInterval = std::chrono::milliseconds(5);

// How long the runner waits at the end for a plug-in that takes no line:
// kRunnerReaderPatienceSeconds, or the milliseconds the environment variable
// KIV_RUNNER_READER_PATIENCE_MS names (1 to 600000; the tests' seam).
std::chrono::milliseconds ReaderPatience() {
  if (const char* Text = std::getenv("KIV_RUNNER_READER_PATIENCE_MS")) {
    char* End = nullptr;
    const long Value = std::strtol(Text, &End, 10);
    if (End != Text && *End == '\0' && Value >= 1 && Value <= 600000) return std::chrono::milliseconds(Value);
  }
  return std::chrono::seconds(kRunnerReaderPatienceSeconds);
}

bool IsEndLine(std::u16string_view Line) { return !Line.empty() && Line.front() == u'#'; }
bool IsCategoryZeroLine(std::u16string_view Line) { return Line.starts_with(u"@0;"); }

std::u16string FailureLine(std::string_view Text) {
  std::string Clean(Text);
  // A ";" would shift the fields of the line.
  std::replace(Clean.begin(), Clean.end(), ';', ',');
  return plat::Utf8ToUtf16("@0;;;;" + Clean + ";0;0");
}

}  // namespace

TKivRunner::TKivRunner(const std::string& RunTag, const TEngineLibrary& Engine, std::string EngineFailure)
    : FEngine(Engine), FEngineFailure(std::move(EngineFailure)), FChannel(RunTag), FParent(::getppid()) {
  FChannel.OpenDataMapping();
  if (!FChannel.ClaimFreshRing()) {
    FChannel.CloseDataMapping();
    throw std::runtime_error("the result ring of run " + RunTag +
                             " is already in use (by another runner, or written before); nothing was written to it");
  }
}

TKivRunner::~TKivRunner() { FChannel.CloseDataMapping(); }

bool TKivRunner::ParentGone() const { return ::getppid() != FParent; }

void TKivRunner::DrainBacklog() {
  if (FChannel.ReadCountDamaged()) {
    // Whatever was written over the reader's count, no line can be placed
    // safely any more; the plug-in sees the runner end.
    std::cerr << "KivRunner: the result ring is damaged\n";
    ::_exit(kRunnerFailed);
  }
  // A cancel request stops the lines at once, however much room the reader
  // makes: the cancel line is to follow what the ring held when the request
  // came. The room is looked at before the flag: room made after the request
  // is seen only with the request.
  while (!FBacklog.empty() && FChannel.RingHasRoom(FBacklog.front()) && !FChannel.CancelRequested()) {
    FChannel.WriteToRing(FBacklog.front());
    FBacklog.pop_front();
  }
}

void TKivRunner::DeliverLocked(std::u16string_view Line) {
  if (FLastLineWritten) return;
  DrainBacklog();
  if (FBacklog.empty() && FChannel.RingHasRoom(Line) && !FChannel.CancelRequested())
    FChannel.WriteToRing(Line);
  else
    FBacklog.emplace_back(Line);
  FLastLineWritten = IsEndLine(Line) || IsCategoryZeroLine(Line);
}

void TKivRunner::Deliver(std::u16string_view Line) {
  std::unique_lock Lock(FRingLock);
  if (FChannel.CancelRequested()) AnswerCancel(Lock);
  DeliverLocked(Line);
}

void TKivRunner::AnswerCancel(std::unique_lock<std::mutex>& Lock) {
  if (FCancelAnswered) {
    // The other thread has written the cancel line and is ending the
    // process; nothing more may reach the ring.
    Lock.unlock();
    for (;;) std::this_thread::sleep_for(kWatchInterval);
  }
  FChannel.WriteToRing(kRunnerCancelLine);
  FCancelAnswered = FLastLineWritten = true;
  Lock.unlock();
  if (FEngine.Cancel != nullptr) FEngine.Cancel();
  ::_exit(kRunnerDone);
}

void TKivRunner::FinishAndExit(int Code) {
  const auto Patience = ReaderPatience();
  auto LastProgress = std::chrono::steady_clock::now();
  uint32_t LastRead = FChannel.ReadCountSeen();
  for (;;) {
    {
      std::unique_lock Lock(FRingLock);
      if (FChannel.CancelRequested()) AnswerCancel(Lock);
      DrainBacklog();
      if (FBacklog.empty()) break;
      FChannel.Beat();
    }
    if (ParentGone()) {
      FChannel.RemoveOrphanedNames();
      break;
    }
    const auto Now = std::chrono::steady_clock::now();
    const uint32_t Read = FChannel.ReadCountSeen();
    if (Read != LastRead) {
      LastRead = Read;
      LastProgress = Now;
    } else if (Now - LastProgress > Patience) {
      // The plug-in took nothing for that long: the lines still waiting are
      // lost, which the exit code tells.
      ::_exit(kRunnerReaderGone);
    }
    std::this_thread::sleep_for(kWatchInterval);
  }
  ::_exit(Code);
}

void TKivRunner::Fail(std::string_view Text) {
  std::cerr << "KivRunner: " << Text << '\n';
  {
    std::unique_lock Lock(FRingLock);
    if (FChannel.CancelRequested()) AnswerCancel(Lock);
    DeliverLocked(FailureLine(Text));
  }
  FinishAndExit(kRunnerFailed);
}

void TKivRunner::WatchCancel() {
  for (;;) {
    std::this_thread::sleep_for(kWatchInterval);
    std::unique_lock Lock(FRingLock);
    // Once the run's last line is out the main thread only waits for room
    // (beating itself) and answers a cancel itself.
    if (FLastLineWritten) return;
    FChannel.Beat();
    if (FChannel.CancelRequested()) AnswerCancel(Lock);
    if (ParentGone()) {
      // Nobody reads the ring any more, nor removes the areas: stop the
      // engine and end.
      FChannel.RemoveOrphanedNames();
      Lock.unlock();
      if (FEngine.Cancel != nullptr) FEngine.Cancel();
      ::_exit(kRunnerFailed);
    }
  }
}

void KIV_STDCALL TKivRunner::RunnerCallback(void* UserData, char16_t* Msg) {
  if (UserData == nullptr || Msg == nullptr) return;
  auto& Self = *static_cast<TKivRunner*>(UserData);
  const std::u16string_view Line(Msg);
  Self.Deliver(Line);
  // The engine's messages are never handed back: they live until the
  // process ends, right here after the end line.
  if (IsEndLine(Line)) Self.FinishAndExit(kRunnerDone);
}

void TKivRunner::Run() {
  std::thread(&TKivRunner::WatchCancel, this).detach();
  // Nothing leaves: the watcher thread uses this object until the end.
  try {
    RunAnalysis();
  } catch (const std::exception& E) {
    Fail(E.what());
  } catch (...) {
    Fail("Unknown exception");
  }
}

void TKivRunner::RunAnalysis() {
  if (FEngine.Analyze == nullptr)
    Fail(!FEngineFailure.empty() ? FEngineFailure
         : FEngine.Handle != nullptr ? "Error, the engine's exports are missing from " + EngineLibraryPath()
                                     : "Error, could not find " + EngineLibraryPath() + " (0)");
  TRunnerParams Params;
  FChannel.ReadParams(Params);
  if (Params.Target > 127) Fail("Invalid compiler target " + std::to_string(Params.Target));
  const std::u16string Configuration(ChannelText(Params.Configuration));
  const std::u16string MainFile(ChannelText(Params.MainFile));
  const std::u16string ModuleFilter(ChannelText(Params.ModuleFilter));
  const TEngineCallback Callback{&TKivRunner::RunnerCallback, this};
  CallAnalyze(FEngine.Analyze, &Params.EngineOptions, Callback, Params.Target, Configuration.c_str(),
              MainFile.c_str(), ModuleFilter.c_str(), Params.Quick != 0 ? 1 : 0);
  // The engine returned without an end line: its own failure line, or none.
  bool Reported = false;
  {
    std::unique_lock Lock(FRingLock);
    Reported = FLastLineWritten;
  }
  if (!Reported) Fail("The analysis ended without a result");
  FinishAndExit(kRunnerDone);
}

}  // namespace kiv
