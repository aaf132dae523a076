// The runner program, started as the plug-in starts it (a folder of its
// own with the engine library beside it, the run's tag as its argument), and
// read through the ring as the plug-in reads it: the engine's order with the
// run's last line last, a cancel at any moment, crashes, failures that end
// with a line of their own, hostile parameters and ring contents, and the
// real engine giving the same lines as in process.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/Process.h"
#include "platform/Utf.h"
#include "runner/EngineLibrary.h"
#include "runner/RunnerChannel.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TReadResult = TRunnerChannel::TReadResult;

std::string Line8(const TChannelLine& Line) { return plat::Utf16ToUtf8(Line.data()); }

bool IsLastLine(const std::string& Line) { return Line.starts_with("#") || Line.starts_with("@0;"); }

std::string Finding(long I) {
  return "@1;;F.pas;WARN1;Finding " + std::to_string(I) + ";" + std::to_string(I) + ";0";
}

enum class TEngineKind { Scripted, Real, Missing, Truncated, NoExports };

// A runner in a folder of its own, as the plug-in installs it.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The runner ends its process from inside the engine's callback, without
    // joining the engine's threads; in a build with the thread sanitizer that
    // is no fault, while a race still ends the runner with a failing code.
    // The caller's own options (halt on error, ...) are kept.
    const char* Options = std::getenv("TSAN_OPTIONS");
    std::string Wanted = Options != nullptr ? Options : "";
    if (Wanted.find("report_thread_leaks") == std::string::npos)
      ::setenv("TSAN_OPTIONS", (Wanted.empty() ? std::string() : Wanted + ":").append("report_thread_leaks=0").c_str(), 1);
    Install(TEngineKind::Scripted);
  }
  void TearDown() override {
    FChild.Terminate();
    FChannel.reset();
    std::error_code Ignored;
    fs::remove_all(FFolder, Ignored);
  }

  void Install(TEngineKind Engine) {
    if (!FFolder.empty()) fs::remove_all(FFolder);
    FFolder = fs::temp_directory_path() / ("kiv_runner_" + std::to_string(::getpid()) + "_" + NewRunTag());
    fs::create_directories(FFolder);
    // Exception logs of failing runs land here, not in the user's folders.
    ::setenv("HOME", FFolder.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", FFolder.c_str(), 1);
    FRunner = FFolder / fs::path(KIV_RUNNER_PROGRAM).filename();
    fs::copy_file(KIV_RUNNER_PROGRAM, FRunner);
    // The runner is a file of its own (it finds the engine beside its real
    // path); the engine may be a link.
    if (Engine == TEngineKind::Truncated) {
      fs::copy_file(KIV_ENGINE_LIBRARY, FFolder / kEngineLibraryFileName);
      // Cut inside its code: loading it would fault on the data after it.
      fs::resize_file(FFolder / kEngineLibraryFileName, 1 << 20);
    } else if (Engine == TEngineKind::NoExports) {
      fs::copy_file(KIV_NO_EXPORTS_LIBRARY, FFolder / kEngineLibraryFileName);
    } else if (Engine != TEngineKind::Missing) {
      fs::create_symlink(Engine == TEngineKind::Real ? KIV_ENGINE_LIBRARY : KIV_SCRIPTED_ENGINE,
                         FFolder / kEngineLibraryFileName);
    }
  }

  static TRunnerParams Params(std::string_view Main, uint8_t Target = 119) {
    TRunnerParams P{};
    P.Target = Target;
    SetChannelText(P.MainFile, plat::Utf8ToUtf16(Main));
    return P;
  }

  // Creates the areas (the parameter area unless left out) and starts the
  // runner; Cancel sets the flag before the runner exists.
  void Start(const std::optional<TRunnerParams>& P, bool Cancel = false) {
    FChannel = std::make_unique<TRunnerChannel>(NewRunTag());
    FChannel->CreateDataMapping();
    if (P) FChannel->CreateParamsMapping(*P);
    FChannel->SetCancelRequested(Cancel);
    std::string Error;
    ASSERT_TRUE(FChild.Start(FRunner.string(), {FChannel->RunTag()}, Error)) << Error;
  }

  // Reads as the plug-in does until the run's last line, or until the
  // runner has ended and the ring is empty; never longer than a minute.
  std::vector<std::string> ReadAll() {
    std::vector<std::string> Lines;
    TChannelLine Line;
    const auto Until = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < Until) {
      const bool Ended = !FChild.Running();
      const TReadResult Result = FChannel->ReadLine(Line);
      EXPECT_NE(Result, TReadResult::Damaged);
      if (Result == TReadResult::Line) {
        Lines.push_back(Line8(Line));
        if (IsLastLine(Lines.back())) break;
      } else if (Ended) {
        break;
      } else {
        std::this_thread::sleep_for(1ms);
      }
    }
    return Lines;
  }

  plat::TChildStatus Ending() {
    const auto Until = std::chrono::steady_clock::now() + 60s;
    while (FChild.Running() && std::chrono::steady_clock::now() < Until) std::this_thread::sleep_for(1ms);
    return FChild.Poll();
  }

  void ExpectExit(int Code) {
    const plat::TChildStatus Status = Ending();
    EXPECT_EQ(Status.State, plat::TChildState::Exited) << plat::DescribeChildStatus(Status);
    EXPECT_EQ(Status.Code, Code);
  }

  void WaitForWrites(uint32_t Count) {
    const auto Until = std::chrono::steady_clock::now() + 60s;
    while (FChannel->DataView()->WriteCount < Count && std::chrono::steady_clock::now() < Until)
      std::this_thread::sleep_for(1ms);
  }

  fs::path FFolder;
  fs::path FRunner;
  std::unique_ptr<TRunnerChannel> FChannel;
  plat::TChildProcess FChild;
};

TEST_F(RunnerTest, StartedByHandOrWithABadArgumentItExplainsAndEnds) {
  struct TCase {
    std::vector<std::string> Args;
    int Code;
  };
  const TCase Cases[] = {{{}, 2},
                         {{"--help"}, 2},
                         {{NewRunTag(), "x"}, 2},
                         {{"0" + NewRunTag()}, 2},  // another user's run
                         {{NewRunTag()}, 3}};       // no such run
  for (const TCase& C : Cases) {
    std::string Error;
    ASSERT_TRUE(FChild.Start(FRunner.string(), C.Args, Error)) << Error;
    ExpectExit(C.Code);
  }
}

// A run area that others may read or write (someone made it under the run's
// name) is not used: the runner ends without a channel and says why.
TEST_F(RunnerTest, AnAreaOthersMayUseIsRefusedWithTheReason) {
  const std::string Tag = NewRunTag();
  const std::string Name = DataAreaName(Tag);
  const int Fd = ::shm_open(Name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(Fd, 0);
  ASSERT_EQ(::fchmod(Fd, 0666), 0);
  ASSERT_EQ(::ftruncate(Fd, sizeof(TResultRing)), 0);
  ::close(Fd);
  const fs::path Errors = FFolder / "stderr.txt";
  std::string Error;
  ASSERT_TRUE(FChild.Start("/bin/sh", {"-c", "exec \"$0\" \"$1\" 2>\"$2\"", FRunner.string(), Tag, Errors.string()},
                           Error))
      << Error;
  ExpectExit(3);  // no channel
  ::shm_unlink(Name.c_str());
  std::ifstream In(Errors);
  const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  EXPECT_NE(Text.find("shared memory " + Name + " may be read or written by other users (mode 0666); it is not used"),
            std::string::npos)
      << Text;
}

// A second runner started with the tag of a running one finds the ring
// taken and writes nothing into it: the first run's lines arrive alone.
TEST_F(RunnerTest, ASecondRunnerOnARingInUseWritesNothing) {
  Start(Params("lines:100000"));
  WaitForWrites(kRingRoom);
  const fs::path Errors = FFolder / "second.txt";
  plat::TChildProcess Second;
  std::string Error;
  ASSERT_TRUE(Second.Start("/bin/sh", {"-c", "exec \"$0\" \"$1\" 2>\"$2\"", FRunner.string(), FChannel->RunTag(),
                                       Errors.string()},
                           Error))
      << Error;
  const auto Until = std::chrono::steady_clock::now() + 60s;
  while (Second.Running() && std::chrono::steady_clock::now() < Until) std::this_thread::sleep_for(1ms);
  const plat::TChildStatus Status = Second.Poll();
  EXPECT_EQ(Status.State, plat::TChildState::Exited) << plat::DescribeChildStatus(Status);
  EXPECT_EQ(Status.Code, 3);  // no channel
  EXPECT_EQ(FChannel->DataView()->WriteCount, kRingRoom);
  std::ifstream In(Errors);
  const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  EXPECT_NE(Text.find("is already in use"), std::string::npos) << Text;
  const std::vector<std::string> Lines = ReadAll();
  ASSERT_EQ(Lines.size(), 100001u);
  EXPECT_EQ(Lines.back(), "#100000;0");
  ExpectExit(0);
}

// 100,000 findings while the plug-in reads late: the ring fills, the rest
// waits in the backlog, and everything arrives in the engine's order with
// the end line last.
TEST_F(RunnerTest, EveryLineInTheEnginesOrderWithTheEndLineLast) {
  Start(Params("lines:100000"));
  WaitForWrites(kRingRoom);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(FChannel->DataView()->WriteCount, kRingRoom);  // full: the rest waits
  const std::vector<std::string> Lines = ReadAll();
  ASSERT_EQ(Lines.size(), 100001u);
  for (long I = 0; I < 100000; ++I) ASSERT_EQ(Lines[static_cast<std::size_t>(I)], Finding(I));
  EXPECT_EQ(Lines.back(), "#100000;0");
  ExpectExit(0);
}

TEST_F(RunnerTest, TheRunsArgumentsReachTheEngine) {
  TRunnerParams P = Params("C:\\src\\Project1.dpr", 107);
  SetChannelText(P.Configuration, u"Release");
  SetChannelText(P.ModuleFilter, u"C:\\src\\Unit1.pas");
  P.Quick = 7;
  P.EngineOptions.WarningsReportSections = 12345;
  Start(P);
  EXPECT_EQ(ReadAll(), (std::vector<std::string>{"target=107|config=Release|main=C:\\src\\Project1.dpr|"
                                                 "module=C:\\src\\Unit1.pas|quick=1|sections=12345",
                                                 "#0;0"}));
  ExpectExit(0);
}

// The cancel line is the last line at whatever moment the flag is set.
TEST_F(RunnerTest, CancelAtAnyMoment) {
  const std::string Cancel = "@0;;;;Cancelled by user;0;0";
  enum TMoment { BeforeStart, EngineSilent, RingFull, WaitingForRoomAtTheEnd };
  for (TMoment Moment : {BeforeStart, EngineSilent, RingFull, WaitingForRoomAtTheEnd}) {
    SCOPED_TRACE(Moment);
    switch (Moment) {
      case BeforeStart:
        Start(Params("lines:10"), true);
        break;
      case EngineSilent:
        Start(Params("silent"));
        std::this_thread::sleep_for(100ms);
        break;
      case RingFull:
        Start(Params("lines:30000"));
        WaitForWrites(kRingRoom);
        break;
      case WaitingForRoomAtTheEnd:
        Start(Params("lines:10500"));  // the end line waits behind a full ring
        WaitForWrites(kRingRoom);
        std::this_thread::sleep_for(200ms);
        break;
    }
    FChannel->SetCancelRequested(true);
    const std::vector<std::string> Lines = ReadAll();
    ASSERT_FALSE(Lines.empty());
    EXPECT_EQ(Lines.back(), Cancel);
    for (std::size_t I = 0; I + 1 < Lines.size(); ++I) ASSERT_EQ(Lines[I], Finding(static_cast<long>(I)));
    if (Moment == BeforeStart) {
      EXPECT_EQ(Lines.size(), 1u);
    } else if (Moment != EngineSilent) {
      EXPECT_EQ(Lines.size(), kRingRoom + 1);  // the full ring, then the cancel line
    }
    ExpectExit(0);
  }
}

// A runner that waits at the end for an IDE that has stopped reading gives
// up after its patience and says so by its exit code, not with the code of
// a finished run.
TEST_F(RunnerTest, GivingUpOnAReaderThatTakesNothingIsNoSuccess) {
  ::setenv("KIV_RUNNER_READER_PATIENCE_MS", "200", 1);
  Start(Params("lines:10500"));  // the end line waits behind a full ring
  ExpectExit(kRunnerReaderGone);
  ::unsetenv("KIV_RUNNER_READER_PATIENCE_MS");
  EXPECT_EQ(FChannel->DataView()->WriteCount, kRingRoom);
}

// The heartbeat moves while the runner lives, however silent its engine,
// also while it waits for room at the end; a stopped runner's stands still.
TEST_F(RunnerTest, TheHeartbeatShowsTheRunnerLives) {
  auto Moves = [this] {
    const uint16_t Before = FChannel->HeartbeatSeen();
    const auto Until = std::chrono::steady_clock::now() + 60s;
    while (FChannel->HeartbeatSeen() == Before && std::chrono::steady_clock::now() < Until)
      std::this_thread::sleep_for(1ms);
    return FChannel->HeartbeatSeen() != Before;
  };
  Start(Params("silent"));
  EXPECT_TRUE(Moves());
  ::kill(FChild.Pid(), SIGSTOP);
  const auto Until = std::chrono::steady_clock::now() + 60s;
  while (FChild.Poll().State != plat::TChildState::Stopped && std::chrono::steady_clock::now() < Until)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(FChild.Poll().State, plat::TChildState::Stopped);
  const uint16_t Stopped = FChannel->HeartbeatSeen();
  std::this_thread::sleep_for(50ms);  // ten beats' time: none comes
  EXPECT_EQ(FChannel->HeartbeatSeen(), Stopped);
  ::kill(FChild.Pid(), SIGCONT);
  EXPECT_TRUE(Moves());
  FChild.Terminate();

  Start(Params("lines:10500"));
  WaitForWrites(kRingRoom);
  EXPECT_TRUE(Moves());
  EXPECT_TRUE(Moves());
}

TEST_F(RunnerTest, ACrashedOrKilledRunnerIsSeenByItsStatus) {
  Start(Params("abort"));
  EXPECT_EQ(ReadAll(), std::vector<std::string>{"Parsing main module: abort"});
  plat::TChildStatus Status = Ending();
  EXPECT_EQ(Status.State, plat::TChildState::Signalled);
  EXPECT_EQ(Status.Code, SIGABRT);

  Start(Params("silent"));
  std::this_thread::sleep_for(50ms);
  FChild.Kill(SIGKILL);
  EXPECT_TRUE(ReadAll().empty());
  Status = Ending();
  EXPECT_EQ(Status.State, plat::TChildState::Signalled);
  EXPECT_EQ(Status.Code, SIGKILL);
}

// Every way a run can fail to give a result still ends with a line the
// plug-in stops at, and the runner ends.
TEST_F(RunnerTest, FailuresEndWithALineOfTheirOwn) {
  struct TCase {
    TEngineKind Engine;
    std::optional<TRunnerParams> P;
    std::string LastLine;  // the start of it
    int Code;
  };
  const TCase Cases[] = {
      {TEngineKind::Missing, Params("lines:1"), "@0;;;;Error, could not find ", 1},
      {TEngineKind::Truncated, Params("lines:1"), "@0;;;;Error, could not load ", 1},
      // Found and loaded, but not the engine.
      {TEngineKind::NoExports, Params("lines:1"), "@0;;;;Error, the engine's exports are missing from ", 1},
      {TEngineKind::Scripted, std::nullopt, "@0;;;;cannot open shared memory /QuibrexKivParams.", 1},
      {TEngineKind::Scripted, Params("lines:1", 200), "@0;;;;Invalid compiler target 200;0;0", 1},
      {TEngineKind::Scripted, Params("nothing"), "@0;;;;The analysis ended without a result;0;0", 1},
      {TEngineKind::Scripted, Params("fail"), "@0;;;;Scripted failure;0;0", 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.LastLine);
    Install(C.Engine);
    Start(C.P);
    const std::vector<std::string> Lines = ReadAll();
    ASSERT_FALSE(Lines.empty());
    EXPECT_TRUE(Lines.back().starts_with(C.LastLine)) << Lines.back();
    ExpectExit(C.Code);
  }
}

// Random parameter records (texts without terminators, any target, any
// flags) never crash the runner: it ends with a last line.
TEST_F(RunnerTest, HostileParametersNeverCrashIt) {
  std::mt19937 Random(99);
  for (int Round = 0; Round < 12; ++Round) {
    TRunnerParams P;
    auto* Bytes = reinterpret_cast<uint8_t*>(&P);
    for (std::size_t I = 0; I < sizeof P; ++I) Bytes[I] = static_cast<uint8_t>(Random());
    if (Round % 2 == 0) P.Target = static_cast<uint8_t>(Random() % 128);
    Start(P);
    const std::vector<std::string> Lines = ReadAll();
    ASSERT_FALSE(Lines.empty()) << Round;
    EXPECT_TRUE(IsLastLine(Lines.back())) << Lines.back();
    EXPECT_EQ(Ending().State, plat::TChildState::Exited) << Round;
  }
}

// A plug-in side that scribbles over the ring while the runner writes: the
// runner keeps to the ring, and a cancel still ends it.
TEST_F(RunnerTest, HostileRingContentsNeverCrashIt) {
  Start(Params("lines:60000"));
  std::mt19937 Random(7);
  TResultRing& Ring = *FChannel->DataView();
  for (int I = 0; I < 200; ++I) {
    std::atomic_ref<uint32_t>(Ring.ReadCount).store(static_cast<uint32_t>(Random()));
    auto& Slot = Ring.Slots[Random() % kRingSlotCount];
    std::fill(std::begin(Slot), std::end(Slot), static_cast<char16_t>(Random()));
    std::this_thread::sleep_for(1ms);
  }
  FChannel->SetCancelRequested(true);
  const plat::TChildStatus Status = Ending();
  EXPECT_EQ(Status.State, plat::TChildState::Exited) << plat::DescribeChildStatus(Status);
}

// A runner whose plug-in is gone (the IDE crashed) stops and removes the
// areas it would otherwise leave behind.
TEST_F(RunnerTest, AnOrphanedRunnerEndsAndRemovesTheAreas) {
  FChannel = std::make_unique<TRunnerChannel>(NewRunTag());
  FChannel->CreateDataMapping();
  FChannel->CreateParamsMapping(Params("silent"));
  // A parent that starts the runner and goes away while it runs.
  std::string Error;
  ASSERT_TRUE(FChild.Start("/bin/sh", {"-c", "\"$0\" \"$1\" & sleep 0.3", FRunner.string(), FChannel->RunTag()},
                           Error))
      << Error;
  const auto Until = std::chrono::steady_clock::now() + 60s;
  while ((plat::SharedMemoryExists(DataAreaName(FChannel->RunTag())) ||
          plat::SharedMemoryExists(ParamsAreaName(FChannel->RunTag()))) &&
         std::chrono::steady_clock::now() < Until)
    std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(plat::SharedMemoryExists(DataAreaName(FChannel->RunTag())));
  EXPECT_FALSE(plat::SharedMemoryExists(ParamsAreaName(FChannel->RunTag())));
}

std::vector<std::string> WithoutTimes(std::vector<std::string> Lines) {
  for (std::string& Line : Lines)
    if (Line.starts_with("===Parsed ")) Line = Line.substr(0, Line.find(" lines in "));
  return Lines;
}

struct TCollect {
  TFreeStringProc FreeString;
  std::vector<std::string> Lines;
  static void KIV_STDCALL Receive(void* Context, char16_t* Message) {
    auto& Self = *static_cast<TCollect*>(Context);
    Self.Lines.push_back(plat::Utf16ToUtf8(Message));
    Self.FreeString(Message);
  }
};

// The real engine on the example project: the runner's lines are the
// in-process run's lines.
TEST_F(RunnerTest, TheRealEngineGivesTheSameLinesAsInProcess) {
  Install(TEngineKind::Real);
  TRunnerParams P = Params(std::string(KIV_FIXTURES) + "/../../examples/Demo/Demo.dproj");
  SetChannelText(P.Configuration, u"Debug");
  SetEngineOptionText(P.EngineOptions.SubprogramDisplay, "subprogram");
  P.EngineOptions.WarningsReportSections = P.EngineOptions.ReductionReportSections = ~uint64_t{0};
  P.EngineOptions.AlertsEnabled = P.EngineOptions.ReductionsEnabled = 1;
  P.EngineOptions.SummaryForReports = 1;

  TEngineLibrary Engine;
  ASSERT_EQ(BindEngineLibrary(Engine, false, FFolder.string()), "");
  TCollect InProcess{Engine.FreeString, {}};
  const std::u16string Main(ChannelText(P.MainFile));
  CallAnalyze(Engine.Analyze, &P.EngineOptions, {&TCollect::Receive, &InProcess}, P.Target, u"Debug", Main.c_str(),
              u"", 0);
  UnbindEngineLibrary(Engine);
  ASSERT_GE(InProcess.Lines.size(), 3u);
  ASSERT_TRUE(InProcess.Lines.back().starts_with("#")) << InProcess.Lines.back();

  Start(P);
  EXPECT_EQ(WithoutTimes(ReadAll()), WithoutTimes(InProcess.Lines));
  ExpectExit(0);
}

}  // namespace
}  // namespace kiv
