// The engine interface's run control over scripted runs: one run at a time,
// deliveries on the caller's thread in the run's order, Cancel from
// anywhere, and nothing thrown ever reaching the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "analysis/VoxcoreManager.h"
#include "platform/Utf.h"

namespace kiv {
namespace {

using namespace std::chrono_literals;

// A run whose body is given by the test. Post behaves like the analyzer's
// delivery: after a cancel it throws instead of posting.
class TScriptedJob final : public TAnalysisJob {
 public:
  using TBody = std::function<void(TScriptedJob&)>;
  // The body is copied, so a test may give the engine another one for its next run. The sink, the
  // request and the counter are held by reference and must outlive the job.
  TScriptedJob(TBody Body, TMessageSink& Sink, const TRunRequest& ARequest, std::atomic<int>& CancelCount)
      : FBody(std::move(Body)), FSink(Sink), FCancelCount(CancelCount), Request(ARequest) {}
  void Run() override {
    RunThread = std::this_thread::get_id();
    FBody(*this);
  }
  // Can be called from a thread other than the one inside Run, hence the atomic flag and counter.
  // It only marks the job; the body ends when its next Post throws.
  void SetCancelled() override {
    FCancelled = true;
    ++FCancelCount;
  }
  void Post(std::string Text) {
    if (FCancelled) throw std::runtime_error("Cancelled by user");
    FSink.Post(std::move(Text));
  }
  bool Cancelled() const { return FCancelled; }

  std::thread::id RunThread;

 private:
  TBody FBody;
  TMessageSink& FSink;
  std::atomic<int>& FCancelCount;
  std::atomic<bool> FCancelled{false};

 public:
  const TRunRequest& Request;
};

// What a caller received, and on which threads.
struct TReceiver {
  // One receiver can serve several runs, and its messages then add up. Its address is the callback
  // context, so it must not move during a run.
  TVoxcoreManager* Manager = nullptr;
  std::vector<std::string> Messages;
  std::vector<std::thread::id> Threads;
  std::function<void(TReceiver&, const std::string&)> OnMessage;

  static void KIV_STDCALL Receive(void* Context, char16_t* Message) {
    auto& Self = *static_cast<TReceiver*>(Context);
    const std::string Text = plat::Utf16ToUtf8(Message);
    // Released as soon as the text is copied, so that a hook which throws further down leaves no
    // message behind.
    Self.Manager->FreeString(Message);
    Self.Messages.push_back(Text);
    Self.Threads.push_back(std::this_thread::get_id());
    // The hook comes after the recording: a message during which a test cancels, nests a call or
    // throws is already in Messages.
    if (Self.OnMessage) Self.OnMessage(Self, Text);
  }
  TEngineCallback Callback() { return {&Receive, this}; }
  void Analyze(const char16_t* MainFile = u"a.dpr") {
    Manager->Analyze(nullptr, Callback(), 119, u"Debug", MainFile, nullptr, false);
  }
};

// A manager whose factory makes scripted jobs. Body is read when a run is made, so assigning it
// between runs changes the next one. Manager is declared last and is therefore destroyed first,
// while the body and the counters its jobs refer to still exist. The factory captures this, so the
// object must stay where it is.
struct TScriptedEngine {
  TScriptedJob::TBody Body;
  std::atomic<int> Runs{0};
  std::atomic<int> Cancels{0};
  TVoxcoreManager Manager{[this](const TRunRequest& Request, TMessageSink& Sink) {
    // Counts jobs made, which comes before the job's body starts.
    ++Runs;
    return std::make_unique<TScriptedJob>(Body, Sink, Request, Cancels);
  }};
  TReceiver Receiver() { return TReceiver{&Manager, {}, {}, {}}; }
};

// Gives each test a configuration folder named by process and test, so that a log found there
// comes from that test alone.
class VoxcoreManager : public ::testing::Test {
 protected:
  void SetUp() override {
    // Exception logs go to a folder of the test's own.
    FLogRoot = std::filesystem::temp_directory_path() /
               ("kiv_manager_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(FLogRoot);
    ::setenv("XDG_CONFIG_HOME", FLogRoot.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(FLogRoot); }
  // Returns the contents of the log files and checks each name's prefix on the way. A folder that
  // does not exist means nothing was logged. Directory order is unspecified, so a test may rely on
  // an index only when it expects a single log.
  std::vector<std::string> LogFiles() const {
    std::vector<std::string> Texts;
    const auto Folder = FLogRoot / "Quibrex" / "Lintwright";
    if (!std::filesystem::exists(Folder)) return Texts;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder)) {
      std::ifstream In(Entry.path());
      Texts.emplace_back(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
      EXPECT_EQ(Entry.path().filename().string().substr(0, 3), "KIV");
    }
    return Texts;
  }
  std::filesystem::path FLogRoot;
};

// Numbered(3) gives "message 0", "message 1" and "message 2"; the bodies post this list and the
// checks compare against it.
std::vector<std::string> Numbered(int Count) {
  std::vector<std::string> Texts;
  for (int I = 0; I < Count; ++I) Texts.push_back("message " + std::to_string(I));
  return Texts;
}

TEST_F(VoxcoreManager, EveryMessageArrivesInOrderOnTheCallersThreadBeforeAnalyzeReturns) {
  TScriptedEngine Engine;
  Engine.Body = [](TScriptedJob& Run) {
    for (const std::string& Text : Numbered(2000)) Run.Post(Text);
  };
  TReceiver Receiver = Engine.Receiver();
  Receiver.Analyze();
  EXPECT_EQ(Receiver.Messages, Numbered(2000));
  // An assertion rather than an expectation, so a wrong thread is reported once and not up to 2000
  // times.
  for (std::thread::id Id : Receiver.Threads) ASSERT_EQ(Id, std::this_thread::get_id());
  EXPECT_EQ(Engine.Runs, 1);
  EXPECT_FALSE(Engine.Manager.EngineBusy());
  // The run's arguments reach it as texts of its own.
  TReceiver Second = Engine.Receiver();
  Engine.Body = [](TScriptedJob& Run) {
    // The bars make empty texts visible: the null configuration below shows as nothing between two
    // bars.
    Run.Post(Run.Request.Args.MainFile + "|" + Run.Request.Args.Configuration + "|" + Run.Request.Args.ModuleFilter);
  };
  Engine.Manager.Analyze(nullptr, Second.Callback(), 7, nullptr, u"\u00e9.dpr", u"m.pas", true);
  EXPECT_EQ(Second.Messages, std::vector<std::string>{"\xC3\xA9.dpr||m.pas"});
  // The narrow entry converts its bytes: the single byte E9 reaches the run as the UTF-8 pair C3
  // A9. The null filter arrives as an empty text.
  Engine.Manager.AnalyzeAnsi(nullptr, Second.Callback(), 7, "\xE9t\xE9.dpr", nullptr, false);
  EXPECT_EQ(Second.Messages.back(), "\xC3\xA9t\xC3\xA9.dpr||");
}

TEST_F(VoxcoreManager, OfTwoCallsAtOnceOneRunsAndTheOtherHearsBusy) {
  // Which thread wins is up to the scheduler, so the race is repeated with a fresh engine each
  // time.
  for (int Round = 0; Round < 20; ++Round) {
    TScriptedEngine Engine;
    std::promise<void> Release;
    // A shared future can be copied, which the body needs because std::function copies its
    // captures.
    std::shared_future<void> Released = Release.get_future().share();
    Engine.Body = [Released](TScriptedJob& Run) {
      Run.Post("started");
      // Holds the winning run open until the other call has been refused. Without the wait it
      // could finish first, and both calls would run.
      Released.wait();
      Run.Post("#0;0");
    };
    TReceiver A = Engine.Receiver(), B = Engine.Receiver();
    std::atomic<int> BusyHeard{0};
    // The comparison adds 1 for "Busy" and 0 for other texts. The counter is atomic since the two
    // receivers are called on different threads.
    A.OnMessage = B.OnMessage = [&BusyHeard](TReceiver&, const std::string& Text) { BusyHeard += Text == "Busy"; };
    std::atomic<int> Ready{0};
    // Each thread announces itself and spins until both are there, so that the two Analyze calls
    // start as close together as possible.
    auto Call = [&Ready](TReceiver& R) {
      ++Ready;
      while (Ready < 2) std::this_thread::yield();
      R.Analyze();
    };
    std::thread TA(Call, std::ref(A)), TB(Call, std::ref(B));
    // The one that heard "Busy" returns at once; then the other may end.
    while (BusyHeard == 0) std::this_thread::sleep_for(1ms);
    Release.set_value();
    TA.join();
    TB.join();
    // Either thread may have won. If B holds nothing but "Busy", A ran; otherwise A must be the
    // one refused, and B's messages are checked.
    const bool ARan = B.Messages == std::vector<std::string>{"Busy"};
    EXPECT_EQ((ARan ? A : B).Messages, (std::vector<std::string>{"started", "#0;0"}));
    EXPECT_FALSE(Engine.Manager.EngineBusy());
  }
}

TEST_F(VoxcoreManager, AnalyzeFromInsideTheCallbackHearsBusyAndTheRunGoesOn) {
  TScriptedEngine Engine;
  Engine.Body = [](TScriptedJob& Run) {
    for (const std::string& Text : Numbered(5)) Run.Post(Text);
  };
  TReceiver Outer = Engine.Receiver(), Inner = Engine.Receiver();
  Outer.OnMessage = [&Inner](TReceiver&, const std::string& Text) {
    // The call is made while the outer run's callback is still on the stack, so waiting for that
    // run to end would deadlock; it has to be refused at once.
    if (Text == "message 1") Inner.Analyze();
  };
  Outer.Analyze();
  EXPECT_EQ(Inner.Messages, std::vector<std::string>{"Busy"});
  EXPECT_EQ(Inner.Threads.front(), std::this_thread::get_id());
  EXPECT_EQ(Outer.Messages, Numbered(5));
}

TEST_F(VoxcoreManager, CancelWhenIdleDoesNothingAndTheNextRunStartsClean) {
  TScriptedEngine Engine;
  Engine.Manager.Cancel();  // before any run
  char16_t NotOurs[] = u"x";
  Engine.Manager.FreeString(NotOurs);  // before any run: left alone
  Engine.Body = [](TScriptedJob& Run) {
    for (const std::string& Text : Numbered(3)) Run.Post(Text);
  };
  TReceiver First = Engine.Receiver();
  First.Analyze();
  Engine.Manager.Cancel();  // after the run
  TReceiver Second = Engine.Receiver();
  Second.Analyze();
  EXPECT_EQ(First.Messages, Numbered(3));
  EXPECT_EQ(Second.Messages, Numbered(3));
  EXPECT_EQ(Engine.Runs, 2);
  // The two idle cancels must not reach a job, neither the finished one nor the one made
  // afterwards.
  EXPECT_EQ(Engine.Cancels, 0);
  EXPECT_TRUE(LogFiles().empty());
}

// Cancel from the callback, while the run has long posted everything: the
// caller gets what it received before, then the cancel line, nothing else.
TEST_F(VoxcoreManager, CancelInsideTheCallbackStopsTheDeliveryAtOnce) {
  TScriptedEngine Engine;
  std::promise<void> AllPosted;
  Engine.Body = [&AllPosted](TScriptedJob& Run) {
    for (const std::string& Text : Numbered(50)) Run.Post(Text);
    Run.Post("#0;0");
    AllPosted.set_value();
  };
  TReceiver Receiver = Engine.Receiver();
  Receiver.OnMessage = [&](TReceiver& R, const std::string& Text) {
    // Blocks the first delivery until the body has made all 51 posts. This works only because
    // posting does not wait for the callback; if it did, both sides would wait for each other. The
    // future may be taken only once, which holds as "message 0" comes once.
    if (Text == "message 0") AllPosted.get_future().wait();
    if (Text == "message 2") R.Manager->Cancel();
  };
  Receiver.Analyze();
  // Messages 0, 1 and 2 were delivered when the cancel came; the other 48 are dropped.
  std::vector<std::string> Expected = Numbered(3);
  Expected.push_back("@0;;;;Cancelled by user;0;0");
  EXPECT_EQ(Receiver.Messages, Expected);
  // The body had finished posting and threw nothing, so the cancel line and this log entry come
  // from the manager itself.
  EXPECT_EQ(LogFiles().size(), 1u);
}

TEST_F(VoxcoreManager, CancelFromAnotherThreadEndsARunningAnalysis) {
  TScriptedEngine Engine;
  Engine.Body = [](TScriptedJob& Run) {
    // The loop has no end of its own: only the exception Post throws after a cancel gets it out,
    // so a lost cancel would hang the test.
    for (int I = 0;; ++I) {
      Run.Post("progress " + std::to_string(I));
      std::this_thread::sleep_for(100us);
    }
  };
  TReceiver Receiver = Engine.Receiver();
  std::thread Caller([&Receiver] { Receiver.Analyze(); });
  while (Engine.Runs == 0) std::this_thread::sleep_for(1ms);
  // Gives the run time to get going, as the counter rises before the job is even handed to the
  // manager.
  std::this_thread::sleep_for(20ms);
  // Cancel and Analyze's own release of the worker race here; neither may
  // meet a worker being released.
  for (int I = 0; I < 100; ++I) Engine.Manager.Cancel();
  // Joining first makes it sound to read the receiver, which the caller's thread filled without a
  // lock.
  Caller.join();
  ASSERT_FALSE(Receiver.Messages.empty());
  EXPECT_EQ(Receiver.Messages.back(), "@0;;;;Cancelled by user;0;0");
  // On a loaded machine the cancel may come before the first progress line
  // is delivered; whatever came before it came in order.
  for (std::size_t I = 0; I + 1 < Receiver.Messages.size(); ++I)
    ASSERT_EQ(Receiver.Messages[I], "progress " + std::to_string(I));
  // Deliveries belong to the thread that called Analyze, here Caller, and not to the one that
  // cancelled.
  for (std::thread::id Id : Receiver.Threads) EXPECT_NE(Id, std::this_thread::get_id());
}

TEST_F(VoxcoreManager, AnEscapingExceptionIsLoggedAndEndsTheStreamInOneField) {
  TScriptedEngine Engine;
  Engine.Body = [](TScriptedJob& Run) {
    Run.Post("Parsing main module:  a.dpr");
    throw std::runtime_error("bad; worse;");
  };
  TReceiver Receiver = Engine.Receiver();
  Receiver.Analyze();
  // Semicolons separate the fields of the closing line, so they are taken out of the exception's
  // text: "bad; worse;" becomes "bad worse". The log, checked next, keeps the text as thrown.
  EXPECT_EQ(Receiver.Messages, (std::vector<std::string>{"Parsing main module:  a.dpr", "@0;;;;bad worse;0;0"}));
  const std::vector<std::string> Logs = LogFiles();
  ASSERT_EQ(Logs.size(), 1u);
  EXPECT_NE(Logs[0].find("\r\n=========================\r\nException: bad; worse; for "), std::string::npos) << Logs[0];
  EXPECT_NE(Logs[0].find(" in 2."), std::string::npos) << Logs[0];

  // Neither a thrown non-exception, nor a run that cannot even be made,
  // nor a callback that throws gets past Analyze.
  Engine.Body = [](TScriptedJob&) { throw 42; };
  TReceiver Second = Engine.Receiver();
  Second.Analyze();
  EXPECT_EQ(Second.Messages, std::vector<std::string>{"@0;;;;Unknown exception;0;0"});

  // The factory throws before any job exists, so the manager has to report the failure and clear
  // its busy state without a worker to end.
  TVoxcoreManager Failing([](const TRunRequest&, TMessageSink&) -> std::unique_ptr<TAnalysisJob> {
    throw std::runtime_error("no run");
  });
  TReceiver Third{&Failing, {}, {}, {}};
  Third.Analyze();
  EXPECT_EQ(Third.Messages, std::vector<std::string>{"@0;;;;no run;0;0"});
  EXPECT_FALSE(Failing.EngineBusy());

  // Endless on purpose: Analyze can return only if the manager also stops the run when the
  // callback throws.
  Engine.Body = [](TScriptedJob& Run) {
    for (int I = 0;; ++I) Run.Post("line");
  };
  TReceiver Throwing = Engine.Receiver();
  Throwing.OnMessage = [](TReceiver&, const std::string&) { throw std::runtime_error("receiver broke"); };
  Throwing.Analyze();
  // The line was recorded before the hook threw. After that the receiver is not called again, not
  // even with a closing error line.
  EXPECT_EQ(Throwing.Messages, std::vector<std::string>{"line"});
  EXPECT_FALSE(Engine.Manager.EngineBusy());
}

}  // namespace
}  // namespace kiv
