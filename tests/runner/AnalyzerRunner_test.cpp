// The analysis host's runner road, with the built runner beside the test
// program (as beside the plug-in) and the real engine beside the runner: the
// same messages as in process, Stop, a killed runner, a path too long for
// the channel, a missing runner, runs one after another and side by side,
// and a host destroyed while its runner works.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LongRuns.h"
#include "ide/ClassLib.h"
#include "platform/SharedMemory.h"
#include "plugin/AnalyzerIdeDouble.h"
#include "plugin/Analyzer.h"
#include "plugin/IdeVersion.h"
#include "runner/EngineLibrary.h"
#include "runner/RunnerChannel.h"

namespace kiv {
namespace {

using namespace std::chrono_literals;

const std::string kEngineFolder = std::string(KIV_BINARY_DIR) + "/tools";
const std::string kProject = std::string(KIV_FIXTURES) + "/analyzer/Tiny.dpr";
const std::string kUnit = std::string(KIV_FIXTURES) + "/analyzer/TinyUnit.pas";

// The running modes that choose the runner of this build's bitness (the one
// beside the test program) and the other one.
constexpr uint8_t kOwnRunner = sizeof(void*) == 8 ? 4 : 3;
constexpr uint8_t kOtherRunner = sizeof(void*) == 8 ? 3 : 4;

// The processes this test program has started and not yet reaped.
std::vector<pid_t> ChildProcesses() {
  std::vector<pid_t> Children;
  DIR* Tasks = ::opendir("/proc/self/task");
  if (Tasks == nullptr) return Children;
  while (const dirent* Task = ::readdir(Tasks)) {
    if (Task->d_name[0] == '.') continue;
    std::ifstream In(std::string("/proc/self/task/") + Task->d_name + "/children");
    for (pid_t Pid; In >> Pid;) Children.push_back(Pid);
  }
  ::closedir(Tasks);
  return Children;
}

// Shared-memory areas of this process's runs.
int OwnAreas() {
  int Count = 0;
  const std::string Mark = "." + std::to_string(::getpid()) + ".";
  DIR* Shm = ::opendir("/dev/shm");
  if (Shm == nullptr) return 0;
  while (const dirent* Entry = ::readdir(Shm)) {
    const std::string Name = Entry->d_name;
    if (Name.starts_with("QuibrexKiv") && Name.find(Mark) != std::string::npos) ++Count;
  }
  ::closedir(Shm);
  return Count;
}

// The statistics line holds the time the parse took.
std::vector<std::string> WithoutTimes(std::vector<std::string> Texts) {
  for (std::string& T : Texts)
    if (T.starts_with("Parsed ")) T = T.substr(0, T.find(" lines in "));
  return Texts;
}

// The poll timer's ticks during an in-process run (as the IDE's message
// processing gives them), until the runner run still in flight has ended.
TKivAnalyzer* GTicking = nullptr;
TFreeStringProc GRealFreeString = nullptr;
void KIV_STDCALL FreeStringAndTick(char16_t* Message) {
  GRealFreeString(Message);
  TKivAnalyzer* Host = std::exchange(GTicking, nullptr);
  const auto Until = std::chrono::steady_clock::now() + 30s;
  while (Host != nullptr && Host->RunnerInFlight() && std::chrono::steady_clock::now() < Until) {
    Host->PollResults();
    std::this_thread::sleep_for(2ms);
  }
}

class RunnerRoad : public ::testing::Test {
 protected:
  RunnerRoad() {
    Ide.Project = std::make_shared<testing::TFakeProject>();
    Ide.Project->File = kProject;
    Ide.Module->Editor->File = kUnit;
  }
  ~RunnerRoad() override {
    EXPECT_EQ(OwnAreas(), 0);
  }

  std::unique_ptr<TKivAnalyzer> MakeHost(testing::TFakeIde& AIde, uint8_t Mode, int& Done) {
    auto Host = std::make_unique<TKivAnalyzer>(&AIde, *FindBuild("Kiv13_x64"), Engine);
    Host->Options = testing::DefaultOptions();
    Host->Options.RunningMode = Mode;
    Host->Options.RemoveParserMessages = false;
    Host->PreviousIssueCount = -1;
    Host->OnAnalysisDone = [&Done](TKivAnalyzer&) { ++Done; };
    return Host;
  }

  // The poll timer's ticks, until the run has ended (never longer than a
  // minute).
  static void PollUntilDone(std::initializer_list<TKivAnalyzer*> Hosts) {
    const auto Until = std::chrono::steady_clock::now() + 60s;
    for (bool Busy = true; Busy && std::chrono::steady_clock::now() < Until;) {
      Busy = false;
      for (TKivAnalyzer* H : Hosts) {
        H->PollResults();
        Busy = Busy || H->RunnerInFlight();
      }
      std::this_thread::sleep_for(2ms);
    }
  }

  // The texts of one run of the project (or module) in the given mode.
  std::vector<std::string> RunOnce(uint8_t Mode, bool Module, bool Quick) {
    testing::TFakeIde Own;
    Own.Project = Ide.Project;
    Own.Module = Ide.Module;
    int Done = 0;
    auto Host = MakeHost(Own, Mode, Done);
    Host->ModuleRun = Module;
    Host->QuickRun = Quick;
    Host->StartAnalysis();
    PollUntilDone({Host.get()});
    EXPECT_EQ(Done, 1);
    EXPECT_FALSE(Host->RunnerInFlight());
    return WithoutTimes(Own.Texts());
  }

  void SetUp() override { ASSERT_EQ(BindEngineLibrary(Engine, false, kEngineFolder), ""); }
  void TearDown() override { UnbindEngineLibrary(Engine); }

  testing::TIsolatedHome Home{"runner-road"};
  TEngineLibrary Engine;
  testing::TFakeIde Ide;
};

TEST_F(RunnerRoad, TheSameMessagesAsInProcess) {
  struct TCase {
    bool Module, Quick;
  } const Cases[] = {{false, false}, {true, false}, {true, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << "module " << C.Module << " quick " << C.Quick);
    const std::vector<std::string> InProcess = RunOnce(0, C.Module, C.Quick);
    ASSERT_GE(InProcess.size(), 5u);
    ASSERT_TRUE(InProcess.back().starts_with("Found ")) << InProcess.back();
    EXPECT_EQ(RunOnce(kOwnRunner, C.Module, C.Quick), InProcess);
  }
  EXPECT_TRUE(ChildProcesses().empty());
}

// A finding in a unit whose full path is 300 characters reaches the IDE
// through the runner as it does in process: its file (the one double-click
// opens), line, element and text whole.
TEST_F(RunnerRoad, AFindingInAUnitOfALongPathArrivesWhole) {
  const std::filesystem::path Root = Home.Path() / "long";
  const std::string Name = "/LongPathUnit.pas";
  std::string Folder = Root.string();
  while (Folder.size() + Name.size() < 300) {
    const std::size_t Left = 300 - Name.size() - Folder.size();
    Folder += Left == 1 ? std::string("d") : "/" + std::string(std::min<std::size_t>(40, Left - 1), 'd');
  }
  const std::string Relative = Folder.substr(Root.string().size() + 1) + Name;
  const std::filesystem::path Unit = Root / Relative;
  ASSERT_EQ(Unit.string().size(), 300u);
  std::filesystem::create_directories(Unit.parent_path());
  std::ofstream(Root / "LongPath.dpr") << "program LongPath;\nuses\n  LongPathUnit in '" << Relative
                                       << "';\nbegin\n  Run(3);\nend.\n";
  std::ofstream(Unit) << "unit LongPathUnit;\ninterface\nprocedure Run(Count: Integer);\nimplementation\n"
                         "procedure Run(Count: Integer);\nvar\n  AnUnusedLocalVariableOfALongName: Integer;\n"
                         "begin\nend;\nend.\n";
  Ide.Project->File = (Root / "LongPath.dpr").string();
  // Every message as the IDE holds it: its text, file and line.
  auto Run = [this](uint8_t Mode) {
    int Done = 0;
    auto Host = MakeHost(Ide, Mode, Done);
    Host->StartAnalysis();
    PollUntilDone({Host.get()});
    EXPECT_EQ(Done, 1);
    std::vector<std::string> Messages;
    for (std::size_t I = 0; I < Ide.Messages.size(); ++I)
      Messages.push_back(Ide.Message(I).LineText() + "|" + Ide.Message(I).FileName() + "|" +
                         std::to_string(Ide.Message(I).LineNumber()));
    return WithoutTimes(Messages);
  };
  const std::vector<std::string> InProcess = Run(0);
  ASSERT_TRUE(std::any_of(InProcess.begin(), InProcess.end(), [&Unit](const std::string& M) {
    return M.find("AnUnusedLocalVariableOfALongName") != std::string::npos &&
           M.find("|" + Unit.string() + "|") != std::string::npos;
  })) << ::testing::PrintToString(InProcess);
  EXPECT_EQ(Run(kOwnRunner), InProcess);
}

TEST_F(RunnerRoad, StopEndsTheRunAtTheRunnersCancelLine) {
  int Done = 0;
  auto Host = MakeHost(Ide, kOwnRunner, Done);
  Host->StartAnalysis();
  ASSERT_TRUE(Host->RunnerInFlight());
  Host->CancelAnalysis();
  EXPECT_EQ(Done, 0);  // the run ends when the runner has answered
  PollUntilDone({Host.get()});
  EXPECT_EQ(Done, 1);
  EXPECT_EQ(Ide.Texts().back(), "[Lintwright]  Cancelled by user");
}

// Stop in a long run, in process and through the runner, while the
// common-subexpression analysis of a long main block runs (one line, then
// seconds uncancelled): the run ends within a few seconds at the cancel line.
TEST_F(RunnerRoad, StopEndsALongRunPromptlyInBothModes) {
  Ide.Project->File = kivtest::WriteLongProject(Home.Path() / "long", 60000);
  const std::string Phase = "Analyzing expressions";
  auto InPhase = [&] {
    const std::vector<std::string> Texts = Ide.Texts();
    return !Texts.empty() && Texts.back().find(Phase) != std::string::npos;
  };
  for (const uint8_t Mode : {uint8_t{0}, kOwnRunner}) {
    SCOPED_TRACE(Mode == 0 ? "in process" : "runner");
    Ide.Messages.clear();
    int Done = 0;
    auto Host = MakeHost(Ide, Mode, Done);
    std::chrono::steady_clock::time_point StoppedAt{};
    auto Stop = [&] {
      std::this_thread::sleep_for(500ms);
      StoppedAt = std::chrono::steady_clock::now();
      Host->CancelAnalysis();
    };
    if (Mode == 0) {
      // In process the IDE gets its turn after each line: Stop comes then.
      std::function<void()> StopInThePhase = [&] {
        if (InPhase())
          Stop();
        else
          ide::Application().Queue(StopInThePhase);
      };
      ide::Application().Queue(StopInThePhase);
      Host->StartAnalysis();
    } else {
      Host->StartAnalysis();
      const auto Until = std::chrono::steady_clock::now() + 120s;
      while (!InPhase() && Host->RunnerInFlight() && std::chrono::steady_clock::now() < Until) {
        Host->PollResults();
        std::this_thread::sleep_for(2ms);
      }
      Stop();
      PollUntilDone({Host.get()});
    }
    const auto EndedAt = std::chrono::steady_clock::now();
    ASSERT_NE(StoppedAt, std::chrono::steady_clock::time_point{}) << "the phase never came";
    EXPECT_LT(EndedAt - StoppedAt, 3s);
    EXPECT_GE(Done, 1);
    EXPECT_FALSE(Host->RunnerInFlight());
    EXPECT_EQ(Ide.Texts().back(), "[Lintwright]  Cancelled by user");
  }
  EXPECT_TRUE(ChildProcesses().empty());
}

TEST_F(RunnerRoad, AKilledRunnerEndsTheRunWithAMessage) {
  int Done = 0;
  auto Host = MakeHost(Ide, kOwnRunner, Done);
  Host->StartAnalysis();
  const std::vector<pid_t> Children = ChildProcesses();
  ASSERT_EQ(Children.size(), 1u);
  ::kill(Children[0], SIGKILL);
  PollUntilDone({Host.get()});
  EXPECT_EQ(Done, 1);
  EXPECT_FALSE(Host->RunnerInFlight());
  EXPECT_EQ(Ide.Texts().back(),
            "[Lintwright]  The runner ended without finishing the analysis (signal 9 (" + std::string(strsignal(SIGKILL)) +
                "))");
  // A new run starts afresh.
  Done = 0;
  Host->StartAnalysis();
  PollUntilDone({Host.get()});
  EXPECT_EQ(Done, 1);
  EXPECT_TRUE(Ide.Texts().back().starts_with("Found ")) << Ide.Texts().back();
}

// A runner that is stopped (or hangs) gives no sign of life: the run ends
// after the host's silence limit with a message naming the runner's state,
// and Stop on a stopped runner ends the run at once; the runner is ended.
TEST_F(RunnerRoad, AStoppedRunnerEndsTheRunWithAMessage) {
  const std::string StoppedState = "it is stopped by signal " + std::to_string(SIGSTOP);
  for (const bool UseStop : {false, true}) {
    SCOPED_TRACE(UseStop ? "Stop" : "silence");
    // The runner is stopped right after its start, long before the engine
    // is loaded; should it ever have finished first, the run is made again.
    for (int Attempt = 0; Attempt < 5; ++Attempt) {
      int Done = 0;
      auto Host = MakeHost(Ide, kOwnRunner, Done);
      Host->RunnerSilenceLimit = 300ms;
      Host->StartAnalysis();
      const std::vector<pid_t> Children = ChildProcesses();
      ASSERT_EQ(Children.size(), 1u);
      ::kill(Children[0], SIGSTOP);
      // Until the stop is seen (the runner may have ended before it).
      siginfo_t Info{};
      ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(Children[0]), &Info, WSTOPPED | WEXITED | WNOWAIT), 0);
      if (Info.si_code != CLD_STOPPED) {
        PollUntilDone({Host.get()});
        continue;
      }
      if (UseStop) {
        Host->CancelAnalysis();
        EXPECT_EQ(Done, 1);
      } else {
        PollUntilDone({Host.get()});
      }
      EXPECT_FALSE(Host->RunnerInFlight());
      EXPECT_EQ(Done, 1);
      const std::string Last = Ide.Texts().back();
      EXPECT_TRUE(Last.starts_with(UseStop ? "[Lintwright]  The runner did not answer Stop ("
                                           : "[Lintwright]  The runner has given no sign of life for "))
          << Last;
      EXPECT_NE(Last.find(StoppedState), std::string::npos) << Last;
      EXPECT_NE(Last.find("; the analysis was ended, 0 findings arrived"), std::string::npos) << Last;
      // The stopped runner is ended with the host.
      Host.reset();
      EXPECT_TRUE(ChildProcesses().empty());
      break;
    }
  }
}

// Whether the child Pid has ended (and waits to be reaped).
bool HasEnded(pid_t Pid) {
  std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
  std::string Fields;
  std::getline(Stat, Fields);
  const std::size_t Name = Fields.rfind(')');
  return Name == std::string::npos || Fields.substr(Name + 2, 1) == "Z";
}

// The IDE's messages are let through after each line, so a new run can
// start while the line that ended the last one is still being handled, even
// after its runner has ended: the new run is left to run to its own end.
TEST_F(RunnerRoad, ARunStartedWhileTheLastRunsLineIsHandledRunsToItsEnd) {
  int Done = 0;
  auto Host = MakeHost(Ide, kOwnRunner, Done);
  Host->StartAnalysis();
  Host->CancelAnalysis();
  // The runner answers and ends before the poll reads its answer.
  const auto Until = std::chrono::steady_clock::now() + 60s;
  for (const pid_t Runner : ChildProcesses())
    while (!HasEnded(Runner) && std::chrono::steady_clock::now() < Until) std::this_thread::sleep_for(2ms);
  std::function<void()> StartWhenEnded = [&] {
    if (Host->RunnerInFlight())
      ide::Application().Queue(StartWhenEnded);
    else
      Host->StartAnalysis();
  };
  ide::Application().Queue(StartWhenEnded);
  Host->PollResults();
  EXPECT_EQ(Done, 1);
  EXPECT_TRUE(Host->RunnerInFlight());
  PollUntilDone({Host.get()});
  EXPECT_EQ(Done, 2);
  EXPECT_TRUE(Ide.Texts().back().starts_with("Found ")) << Ide.Texts().back();
}

// Nothing is started for a run the runner cannot take or cannot be found
// for, and the run ends at once.
TEST_F(RunnerRoad, RunsThatCannotStart) {
  int Done = 0;
  const std::string LongPath = "/tmp/" + std::string(300, 'a') + ".dpr";
  Ide.Project->File = LongPath;
  auto Host = MakeHost(Ide, kOwnRunner, Done);
  Host->StartAnalysis();
  EXPECT_EQ(Done, 1);
  EXPECT_FALSE(Host->RunnerInFlight());
  EXPECT_TRUE(ChildProcesses().empty());
  EXPECT_EQ(Ide.Texts().back(), "[Lintwright]  Unable to run the analysis in the runner: \"" + LongPath +
                                    "\" is longer than 256 characters");

  // Only the runner of this build's bitness lies beside the test program.
  Ide.Project->File = kProject;
  Host->Options.RunningMode = kOtherRunner;
  if (Host->RunnerFileName() == std::string(sizeof(void*) == 8 ? "KivRunner64" : "KivRunner32"))
    GTEST_SKIP() << "this system runs only the runner of this build's bitness";
  ::testing::internal::CaptureStderr();
  Host->StartAnalysis();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Information: Unable to run " + OwnModuleFolder() + Host->RunnerFileName() + "\n");
  EXPECT_EQ(Done, 2);
  EXPECT_FALSE(Host->RunnerInFlight());
  EXPECT_TRUE(ChildProcesses().empty());
}

// Two IDEs running at once each have their areas and runner of their own.
TEST_F(RunnerRoad, RunsSideBySideDoNotShareTheirAreas) {
  testing::TFakeIde Other;
  Other.Project = Ide.Project;
  int Done = 0, OtherDone = 0;
  auto Host = MakeHost(Ide, kOwnRunner, Done);
  auto OtherHost = MakeHost(Other, kOwnRunner, OtherDone);
  Host->StartAnalysis();
  OtherHost->StartAnalysis();
  EXPECT_EQ(OwnAreas(), 4);
  PollUntilDone({Host.get(), OtherHost.get()});
  EXPECT_EQ(Done, 1);
  EXPECT_EQ(OtherDone, 1);
  EXPECT_EQ(WithoutTimes(Ide.Texts()), WithoutTimes(Other.Texts()));
  EXPECT_TRUE(Ide.Texts().back().starts_with("Found ")) << Ide.Texts().back();

  // Stop, and a new run at once while the stopped runner may still work:
  // the new run has areas of its own and runs to its end.
  const std::vector<std::string> Whole = WithoutTimes(Ide.Texts());
  Host->StartAnalysis();
  Host->CancelAnalysis();
  Host->StartAnalysis();
  EXPECT_EQ(OwnAreas(), 2);
  PollUntilDone({Host.get()});
  EXPECT_EQ(Done, 2);
  EXPECT_EQ(WithoutTimes(Ide.Texts()), Whole);

  // Stop, and a quick run that goes in process while the poll timer ticks
  // on: the stopped runner's late lines reach neither that run's view nor
  // its end.
  Host->StartAnalysis();
  Host->CancelAnalysis();
  Host->Options.RunningMode = 2;
  Host->ModuleRun = Host->QuickRun = true;
  GTicking = Host.get();
  GRealFreeString = std::exchange(Engine.FreeString, &FreeStringAndTick);
  Host->StartAnalysis();
  Engine.FreeString = GRealFreeString;
  EXPECT_EQ(GTicking, nullptr);
  EXPECT_EQ(Done, 3);
  EXPECT_FALSE(Host->RunnerInFlight());
  const std::vector<std::string> Quick = WithoutTimes(Ide.Texts());
  EXPECT_EQ(std::count(Quick.begin(), Quick.end(), "[Lintwright]  Cancelled by user"), 0);
  EXPECT_TRUE(Quick.back().starts_with("Found ")) << Quick.back();
}

// The name of this process's one data area.
std::string OwnDataArea() {
  const std::string Mark = "." + std::to_string(::getpid()) + ".";
  std::string Found;
  DIR* Shm = ::opendir("/dev/shm");
  if (Shm == nullptr) return Found;
  while (const dirent* Entry = ::readdir(Shm)) {
    const std::string Name = Entry->d_name;
    if (Name.starts_with("QuibrexKivData.") && Name.find(Mark) != std::string::npos) Found = "/" + Name;
  }
  ::closedir(Shm);
  return Found;
}

// A ring that another process has damaged (counters far apart, slots
// without terminators) is read without harm, and the run ends.
TEST_F(RunnerRoad, ADamagedRingEndsTheRun) {
  enum TDamage { CountsFarApart, SlotsWithoutTerminators };
  for (TDamage Damage : {CountsFarApart, SlotsWithoutTerminators}) {
    SCOPED_TRACE(Damage);
    int Done = 0;
    auto Host = MakeHost(Ide, kOwnRunner, Done);
    Host->StartAnalysis();
    const std::vector<pid_t> Children = ChildProcesses();
    ASSERT_EQ(Children.size(), 1u);
    ::kill(Children[0], SIGSTOP);  // the runner writes nothing meanwhile
    plat::TSharedMemory Area = plat::TSharedMemory::Open(OwnDataArea(), sizeof(TResultRing));
    TResultRing& Ring = *static_cast<TResultRing*>(Area.Data());
    const uint32_t Written = std::atomic_ref<uint32_t>(Ring.WriteCount).load();
    if (Damage == CountsFarApart) {
      std::atomic_ref<uint32_t>(Ring.WriteCount).store(Written + 50000);
    } else {
      for (uint32_t I = 0; I < 5; ++I) {
        auto& Slot = Ring.Slots[RingSlotIndex(Written + I)];
        std::fill(std::begin(Slot), std::end(Slot), static_cast<char16_t>(I % 2 == 0 ? u'@' : 0xD800));
      }
      std::atomic_ref<uint32_t>(Ring.WriteCount).store(Written + 5);
    }
    Host->PollResults();
    ::kill(Children[0], SIGCONT);
    PollUntilDone({Host.get()});
    EXPECT_EQ(Done, 1);
    EXPECT_FALSE(Host->RunnerInFlight());
    if (Damage == CountsFarApart) {
      EXPECT_EQ(Ide.Texts().back(), "[Lintwright]  The runner's result area is damaged");
    }
  }
}

TEST_F(RunnerRoad, ADestroyedHostEndsItsRunner) {
  int Done = 0;
  auto Host = MakeHost(Ide, kOwnRunner, Done);
  Host->StartAnalysis();
  ASSERT_EQ(ChildProcesses().size(), 1u);
  Host.reset();
  EXPECT_TRUE(ChildProcesses().empty());
  EXPECT_EQ(OwnAreas(), 0);
}

}  // namespace
}  // namespace kiv
