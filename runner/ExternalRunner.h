#pragma once
// The runner's work: one analysis, its arguments taken from the parameter
// area, every engine line streamed into the result ring in the engine's
// order, then the end of the process.
//
// Lines that find no room in the ring wait in a backlog, and while it is
// not empty every later line queues behind it, so the plug-in reads the
// lines in the engine's order with the end line last. At the end the runner
// waits for the plug-in to make room (giving up only when the plug-in has
// taken nothing for a long while, with the exit code kRunnerReaderGone, or
// is gone).
//
// While it lives the runner counts the ring's heartbeat up every few
// milliseconds (the watcher thread during the run, the main thread while it
// waits at the end), so the plug-in tells a runner that is working, however
// silent its engine, from one that is stopped or hangs.
//
// A cancel request is answered at any moment, also while the engine is
// silent: a watcher thread looks at the flag every few milliseconds. The
// cancel line is then the last line the runner writes. Writes into the ring
// from the engine's callback and from the watcher are serialised by a lock
// of this process (the ring still has one writing process).
//
// Every ending leaves a last line the plug-in stops at: the end line, the
// cancel line, the engine's own failure line, or a failure line of the
// runner ("@0;;;;<text>;0;0": engine missing, parameter area missing or
// damaged, the engine returning without a result).
#include <sys/types.h>

#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "runner/EngineLibrary.h"
#include "runner/RunnerChannel.h"

namespace kiv {

// Exit codes of the runner program.
inline constexpr int kRunnerDone = 0;        // end line or cancel line written
inline constexpr int kRunnerFailed = 1;      // a failure line written instead
inline constexpr int kRunnerUsage = 2;       // started without a valid run tag
inline constexpr int kRunnerNoChannel = 3;   // the ring could not be opened
// kRunnerReaderGone (SharedData.h): the plug-in took no line for too long.

class TKivRunner {
 public:
  // Opens the ring of the run RunTag (raises std::system_error when it
  // cannot), with the engine bound in Engine (which outlives the runner);
  // EngineFailure is the binding's failure text when Engine is unbound.
  TKivRunner(const std::string& RunTag, const TEngineLibrary& Engine, std::string EngineFailure = {});
  ~TKivRunner();
  TKivRunner(const TKivRunner&) = delete;
  TKivRunner& operator=(const TKivRunner&) = delete;

  // The whole run; ends the process (never returns).
  [[noreturn]] void Run();

  // The engine's callback; UserData is the runner.
  static void KIV_STDCALL RunnerCallback(void* UserData, char16_t* Msg);

 private:
  // Reads the parameters and runs the engine; ends the process, or raises.
  [[noreturn]] void RunAnalysis();
  // Hands Line on, behind the backlog; nothing is handed on after the
  // run's last line.
  void Deliver(std::u16string_view Line);
  // Moves backlog lines into the ring while there is room and no cancel
  // request; a reader count that no reader can publish ends the process.
  void DrainBacklog();
  // Writes the failure line and ends.
  [[noreturn]] void Fail(std::string_view Text);
  // Waits until the backlog is in the ring, then ends the process.
  [[noreturn]] void FinishAndExit(int Code);
  // The cancel line, then the end of the process; Lock holds FRingLock and
  // is released before the engine is asked to stop.
  [[noreturn]] void AnswerCancel(std::unique_lock<std::mutex>& Lock);
  // Hands a line on with the lock held.
  void DeliverLocked(std::u16string_view Line);
  bool ParentGone() const;
  void WatchCancel();

  const TEngineLibrary& FEngine;
  std::string FEngineFailure;
  TRunnerChannel FChannel;
  std::mutex FRingLock;  // the ring and the backlog
  std::deque<std::u16string> FBacklog;
  bool FLastLineWritten = false;  // the end line or a category-0 line has been handed on
  bool FCancelAnswered = false;   // the cancel line is in the ring
  pid_t FParent;
};

}  // namespace kiv
