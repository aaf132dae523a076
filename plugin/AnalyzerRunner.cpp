// The analysis host's runner road: the run's channel (two shared-memory
// areas named for this run), the runner process, and the poll that hands
// the ring's lines to the reader.
//
// The poll also watches the runner process: a runner that has ended (it
// crashed, was killed, could not start its analysis, gave up waiting for the
// IDE) without a last line in the ring ends the run with an error line, so
// the IDE is never left busy; so does a runner that gives no sign of life
// (stopped, or hanging) or does not answer Stop, which is then killed.
// Each run has areas of its own, so a runner of an earlier run that is still
// ending never shares them; such runners are asked to stop, reaped once they
// have ended, and ended when the host is destroyed.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "ide/ClassLib.h"
#include "platform/Process.h"
#include "platform/Utf.h"
#include "plugin/Analyzer.h"
#include "plugin/ToolsApi.h"
#include "runner/EngineLibrary.h"
#include "runner/RunnerChannel.h"

namespace kiv {

struct TKivAnalyzer::TRunnerRoad {
  explicit TRunnerRoad(TKivAnalyzer& Host) {
    PollTimer.SetEnabled(false);
    PollTimer.SetInterval(500);
    PollTimer.OnTimer = [&Host](ide::TTimer&) { Host.PollResults(); };
  }
  // Destroying the road ends every runner still running (the process
  // objects end and reap their children) and removes the areas' names.
  ~TRunnerRoad() { PollTimer.SetEnabled(false); }

  // Enabled exactly while a runner run is in flight.
  ide::TTimer PollTimer;
  // The channel and the runner of the run in flight, and the number of
  // runs started (a poll reads on only while its run is the current one).
  std::unique_ptr<TRunnerChannel> Channel;
  uint64_t RunNumber = 0;
  plat::TChildProcess Runner;
  // The runner's last sign of life (a line or a heartbeat) and when it
  // came; when Stop was used on the run in flight.
  uint16_t Heartbeat = 0;
  std::chrono::steady_clock::time_point LastSign;
  std::optional<std::chrono::steady_clock::time_point> StopAsked;
  // Runners of earlier runs that had not ended yet when their run ended.
  std::vector<plat::TChildProcess> Ending;

  void ReapEnded() {
    std::erase_if(Ending, [](plat::TChildProcess& P) { return !P.Running(); });
  }
};

void TKivAnalyzer::TRunnerRoadDeleter::operator()(TRunnerRoad* Road) const noexcept { delete Road; }

namespace {

// The runner takes texts of at most 256 UTF-16 units; a longer path would
// arrive cut and name another file.
std::optional<std::string> TooLongForTheRunner(const std::string& Configuration, const std::string& ModuleFile,
                                                const std::string& MainFile) {
  for (const std::string* Text : {&MainFile, &ModuleFile, &Configuration})
    if (plat::NativeTextToUtf16(*Text).size() > kChannelTextLength) return *Text;
  return std::nullopt;
}

}  // namespace

void TKivAnalyzer::RunExternal(TCompilerTarget Target, const std::string& Configuration,
                               const std::string& MainFile) {
  if (!FRunnerRoad) FRunnerRoad.reset(new TRunnerRoad(*this));
  TRunnerRoad& Road = *FRunnerRoad;
  Road.ReapEnded();
  if (const std::optional<std::string> Long = TooLongForTheRunner(Configuration, ModuleFileName, MainFile)) {
    ReportError("Unable to run the analysis in the runner: \"" + *Long + "\" is longer than " +
                std::to_string(kChannelTextLength) + " characters");
    return;
  }

  TRunnerParams Params{};
  Params.Target = Target;
  Params.EngineOptions = EngineOptions;
  Params.Quick = QuickRun ? 1 : 0;
  SetChannelText(Params.Configuration, plat::NativeTextToUtf16(Configuration));
  SetChannelText(Params.ModuleFilter, plat::NativeTextToUtf16(ModuleFileName));
  SetChannelText(Params.MainFile, plat::NativeTextToUtf16(MainFile));
  std::unique_ptr<TRunnerChannel> Channel = CreateRunChannel(Params);

  const std::string RunnerPath = OwnModuleFolder() + RunnerFileName();
  Road.Channel = std::move(Channel);
  ++Road.RunNumber;
  Road.Heartbeat = 0;
  Road.LastSign = std::chrono::steady_clock::now();
  Road.StopAsked.reset();
  Road.PollTimer.SetEnabled(true);
  Road.Channel->SetCancelRequested(false);
  std::string Error;
  if (!Road.Runner.Start(RunnerPath, {Road.Channel->RunTag()}, Error)) {
    ShowInformation("Unable to run " + RunnerPath);
    StopRunner();
    if (OnAnalysisDone) OnAnalysisDone(*this);
  }
}

bool TKivAnalyzer::RunnerInFlight() const { return FRunnerRoad && FRunnerRoad->PollTimer.Enabled(); }

void TKivAnalyzer::PollResults() {
  if (!RunnerInFlight()) return;
  TRunnerRoad& Road = *FRunnerRoad;
  TRunnerChannel* const Channel = Road.Channel.get();
  const uint64_t Run = Road.RunNumber;
  // The runner's state before the ring is read: when it had ended by now,
  // every line it wrote is in the ring.
  const plat::TChildStatus Status = Road.Runner.Poll();
  TChannelLine Line;
  bool Drained = false;
  const auto Now = std::chrono::steady_clock::now();
  if (const uint16_t Beat = Channel->HeartbeatSeen(); Beat != Road.Heartbeat) {
    Road.Heartbeat = Beat;
    Road.LastSign = Now;
  }
  // A line can end the run (and a nested poll can read on, or a new run
  // start, whose channel may take the freed one's address) while it is
  // handled: the loop goes on only with this run. One
  // tick takes at most a full ring, so a runner that writes without pause
  // cannot hold the IDE here.
  for (uint32_t Taken = 0; Taken <= kRingRoom && RunnerInFlight() && Road.RunNumber == Run; ++Taken) {
    const TRunnerChannel::TReadResult Result = Channel->ReadLine(Line);
    if (Result == TRunnerChannel::TReadResult::Empty) {
      Drained = true;
      break;
    }
    if (Result == TRunnerChannel::TReadResult::Damaged) {
      ReportError("The runner's result area is damaged");
      return;
    }
    Road.LastSign = Now;
    HandleLine(Line);
  }
  if (!RunnerInFlight() || Road.RunNumber != Run) return;
  if (Drained && !plat::ChildAlive(Status)) {
    ReportError(DescribeRunnerEnding(Status, FFindingsShown));
    return;
  }
  if (Road.StopAsked && Now - *Road.StopAsked >= RunnerStopPatience) {
    EndUnansweredRun("The runner did not answer Stop (it is " + plat::DescribeChildStatus(Status) + ")");
  } else if (Now - Road.LastSign >= RunnerSilenceLimit) {
    const auto Seconds = std::chrono::duration_cast<std::chrono::seconds>(Now - Road.LastSign).count();
    EndUnansweredRun("The runner has given no sign of life for " + std::to_string(Seconds) + " seconds (it is " +
                     plat::DescribeChildStatus(Status) + ")");
  }
}

void TKivAnalyzer::EndUnansweredRun(const std::string& Text) {
  if (FRunnerRoad) FRunnerRoad->Runner.Kill(SIGKILL);
  ReportError(Text + "; the analysis was ended, " + std::to_string(FFindingsShown) + " findings arrived");
}

bool TKivAnalyzer::CancelRunner() {
  if (!RunnerInFlight()) return false;
  TRunnerRoad& Road = *FRunnerRoad;
  Road.Channel->SetCancelRequested(true);
  if (!Road.StopAsked) Road.StopAsked = std::chrono::steady_clock::now();
  // A stopped runner cannot answer: the run ends now.
  const plat::TChildStatus Status = Road.Runner.Poll();
  if (Status.State == plat::TChildState::Stopped)
    EndUnansweredRun("The runner did not answer Stop (it is " + plat::DescribeChildStatus(Status) + ")");
  return true;
}

void TKivAnalyzer::StopRunner() {
  if (!FRunnerRoad) return;
  TRunnerRoad& Road = *FRunnerRoad;
  Road.PollTimer.SetEnabled(false);
  if (Road.Channel) {
    // A runner that is still writing (behind a damaged ring, or after a
    // last line of its own) has nobody to read for it any more.
    Road.Channel->SetCancelRequested(true);
    Road.Channel->CloseParamsMapping();
    Road.Channel->CloseDataMapping();
    Road.Channel.reset();
  }
  // The runner ends itself right after its last line; it is not waited for
  // here but reaped later.
  if (Road.Runner.Running()) Road.Ending.push_back(std::move(Road.Runner));
  Road.Runner = plat::TChildProcess();
}

}  // namespace kiv
