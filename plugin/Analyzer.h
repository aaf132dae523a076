#pragma once
// The plug-in's analysis host: one object, made by the wizard, that runs
// every analysis either in the IDE's process or in a runner process that
// streams the engine's lines back through the result ring, and turns each
// engine line into an entry of the message group "Lintwright".
//
// In process, the engine's Analyze is called on a thread of the host's own
// while the IDE's thread waits for the run: each line the engine delivers is
// handed to the IDE's thread and shown there before the engine goes on, and
// while the engine sends nothing the IDE's thread gives the IDE a turn every
// few tens of milliseconds, so that Stop is heard in every phase of a run.
// Lines are shown, and the IDE's turns taken, on the IDE's thread only.
//
// Every line, whichever way it came, goes through one reader (ShowLine).
// Only lines the engine delivered in this process are handed back to its
// FreeString; ring lines belong to the ring. No exception leaves the reader:
// one raised while a line is handled is written to the exception log and the
// line is dropped, so nothing ever unwinds through the engine's frames or out
// of a timer event.
//
// A run ends (OnAnalysisDone) at the engine's end line, at an item line of
// category 0 (an error or a cancel), when the runner cannot be started, and
// at once when Stop is used on an in-process run; repeats are harmless to
// the wizard.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "analysis/VoxcoreExports.h"
#include "analysis/VoxcoreOptions.h"
#include "foundation/CompilerTargets.h"
#include "plugin/OptionsHandler.h"

namespace ide {
class IIdeServices;
class IMessageGroup;
}

namespace kiv {

struct TEngineLibrary;
struct TKivBuild;

// Name of the IDE message group that receives every line of a run.
inline constexpr const char* kMessageGroupName = "Lintwright";

class TKivAnalyzer {
 public:
  // The host of this plug-in build (ThisBuild()) in the IDE whose services
  // are Services (the ones the IDE handed to the wizard), running in process
  // through this module's engine binding (EngineLibrary()).
  explicit TKivAnalyzer(ide::IIdeServices* Services);
  // The same for Build, running in process through Engine; the services,
  // Build and Engine must outlive the host.
  TKivAnalyzer(ide::IIdeServices* Services, const TKivBuild& Build, const TEngineLibrary& Engine);
  // Ends a runner that is still working.
  ~TKivAnalyzer();
  TKivAnalyzer(const TKivAnalyzer&) = delete;
  TKivAnalyzer& operator=(const TKivAnalyzer&) = delete;

  // The engine option record of the current run, filled from Options at
  // every start.
  TEngineOptions EngineOptions{};
  // End-of-run notification.
  std::function<void(TKivAnalyzer&)> OnAnalysisDone;
  // Set by the wizard: analyse the current editor's file, not the project.
  bool ModuleRun = false;
  // The active project's file, taken at each start.
  std::string ProjectFileName;
  // Set by the wizard before each run: the issue count of the last run of
  // the same file, -1 when there is none.
  int32_t PreviousIssueCount = 0;
  // The count of the run's end line; 0 after creation and -1 from each
  // start until an end line with a count arrives, so a run that ends
  // without one (an error, Stop) never passes on an earlier run's count.
  int32_t IssueCount = 0;
  // For a module run the current editor's file, else empty; kept for the
  // whole run.
  std::string ModuleFileName;
  // Copy of the plug-in options for this run, set by the wizard.
  TKivOptions Options{};
  // Set by the wizard: quick analysis (the module without its used units).
  bool QuickRun = false;
  // A runner run ends, with a message naming the runner's state, when the
  // runner has given no sign of life (no line, no heartbeat) for
  // RunnerSilenceLimit, or has not answered Stop within RunnerStopPatience
  // (at once when it is stopped).
  std::chrono::milliseconds RunnerSilenceLimit{30000};
  std::chrono::milliseconds RunnerStopPatience{5000};

  // Starts one run from the fields above. In process it returns when the
  // run is over (the IDE having its turns meanwhile); with the runner as
  // soon as the runner is started. An exception is logged and raised again
  // to the caller.
  void StartAnalysis();
  // The Stop command: asks a runner run to stop (it ends when the runner's
  // cancel line arrives), or asks the in-process engine to stop and ends
  // the run at once.
  void CancelAnalysis();
  // Whether this run goes to a runner process, by the running mode of
  // Options and QuickRun.
  bool UsesRunner() const;
  // The runner program's file name for this run ("KivRunner32" or
  // "KivRunner64"); meaningful when UsesRunner().
  std::string RunnerFileName() const;

  // Shows one line delivered by the engine in this process (UserData: the
  // host), on the IDE's thread, and returns it to the engine's FreeString
  // once handled (also when its handling failed).
  static void KIV_STDCALL EngineCallback(void* UserData, char16_t* Msg);
  // Reads one line that is not the engine's to free (a ring slot's text)
  // and shows it. Never throws.
  void HandleLine(std::u16string_view Line) noexcept;

  // The display of one line by its kind; used by ShowLine.
  void AddPlainMessage(const std::string& Text);
  void ShowHeader(const std::string& Line);
  void ShowSummary(const std::string& Line);
  void AddReportItem(const std::string& Line);

  // The runner road (defined with the runner channel).
  // Hands every ring line written since the last call to HandleLine (the
  // poll timer's event, every 500 ms while a runner run is in flight).
  void PollResults();
  // Whether a runner run is in flight (the poll timer is enabled).
  bool RunnerInFlight() const;

 private:
  // The in-process road: CallEngine calls the engine with the callback it
  // is given, on a thread of its own, while this (the IDE's) thread shows
  // the lines and gives the IDE its turns; returns when the call has
  // returned, raising what the call raised.
  void RunInProcess(const std::function<void(const TEngineCallback&)>& CallEngine);
  // One turn of the IDE's message processing; never throws.
  void IdleTurn() noexcept;
  // The runner road: prepares the channel and starts the runner.
  void RunExternal(TCompilerTarget Target, const std::string& Configuration, const std::string& MainFile);
  // Asks the runner of the run in flight to stop; false when there is none.
  bool CancelRunner();
  // Closes everything that belongs to a runner run.
  void StopRunner();
  // Writes one exception entry to the exception log; never throws.
  void LogException(std::string_view Message) noexcept;
  // The end of a run: StopRunner when a runner run is in flight, then
  // OnAnalysisDone.
  void EndRun();
  // Shows Text as an error line (as the engine's own errors look) and ends
  // the run.
  void ReportError(const std::string& Text);
  // Runs Show (which shows a run's last line), then EndRun, also when Show
  // failed; the failure is raised again after the run has ended.
  void EndRunAfter(const std::function<void()>& Show);
  // Reads and shows one line; exceptions are the caller's.
  void ShowLine(std::u16string_view Line);
  // The message group "Lintwright" (asked for once and kept).
  ide::IMessageGroup* MessageGroup();

  ide::IIdeServices* FServices;
  const TKivBuild* FBuild;
  const TEngineLibrary* FEngine;
  ide::IMessageGroup* FMessageGroup = nullptr;
  // The findings (item lines of categories 1 to 4) shown in this run.
  int32_t FFindingsShown = 0;
  // Ends a runner run whose runner gives no answer: the runner is killed and
  // Text shown as an error line with the findings that arrived.
  void EndUnansweredRun(const std::string& Text);
  // Stop was used during the in-process run (asked again of the engine at
  // its next line).
  bool FStopAsked = false;
  // The last plain line shown: a plain line equal to it is not shown again.
  // Kept across runs and group clearings.
  std::string FLastMessageText;

  // What a runner run holds (the channel, the process, the poll timer);
  // defined with the runner road.
  struct TRunnerRoad;
  struct TRunnerRoadDeleter {
    void operator()(TRunnerRoad* Road) const noexcept;
  };
  std::unique_ptr<TRunnerRoad, TRunnerRoadDeleter> FRunnerRoad;
};

}  // namespace kiv
