// A cancel from another thread is heard within a few seconds in every
// phase of a run that would take seconds more: the units' parse,
// the parse of one large module (no line for seconds), the expression pass
// and the common-subexpression analysis of a long routine. The run ends as
// cancelled, never as a completed run.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "LongRuns.h"
#include "analysis/AnalyzerSupport.h"
#include "platform/BigStackThread.h"

namespace kiv {
namespace {

using namespace std::chrono_literals;
using testing::AllOnOptions;
using testing::TProjectDir;
using testing::TRecordingSink;

// Generous for a loaded machine (the model is still released after the
// cancel); the phases cancelled here go on for seconds uncancelled.
constexpr auto kHeardWithin = 3s;

TEST(AnalyzerCancel, ACancelIsHeardPromptlyInEveryPhase) {
  TProjectDir Dir;
  // The main block's parse alone takes some six seconds in the larger one.
  const std::string Shorter = kivtest::WriteLongProject(Dir.Dir / "shorter", 5000);
  const std::string Larger = kivtest::WriteLongProject(Dir.Dir / "larger", 60000);
  const struct {
    const char* Phase;
    const std::string& Main;
    const char* Line;  // the cancel comes Delay after the first line that starts so
    std::chrono::milliseconds Delay;
  } Cases[] = {
      {"units' parse", Shorter, "Parsing unit interface:  U3", 50ms},
      {"one module's parse", Larger, "Parsing main module:", 500ms},
      {"expression pass", Shorter, "Evaluating expression ", 200ms},
      {"common subexpressions", Larger, "Analyzing expressions", 1000ms},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Phase);
    TAnalyzerRunArgs Args;
    Args.MainFile = C.Main;
    TRecordingSink Sink;
    TDelphiProjectAnalyzer Analyzer(Sink);
    std::mutex Lock;
    std::chrono::steady_clock::time_point CancelledAt{};
    std::thread Canceller;
    Sink.OnPost = [&](const std::string& Line) {
      if (!Line.starts_with(C.Line) || Canceller.joinable()) return;
      Canceller = std::thread([&] {
        std::this_thread::sleep_for(C.Delay);
        std::lock_guard<std::mutex> Guard(Lock);
        CancelledAt = std::chrono::steady_clock::now();
        Analyzer.SetCancelled();
      });
    };
    bool Cancelled = false;
    plat::RunWithBigStack([&] {
      try {
        Analyzer.Run(AllOnOptions(), Args);
      } catch (const ECancelled&) {
        Cancelled = true;
      }
    });
    const auto EndedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(Canceller.joinable()) << "the line never came";
    Canceller.join();
    EXPECT_TRUE(Cancelled);
    EXPECT_FALSE(Sink.Has("Analysis completed"));
    std::lock_guard<std::mutex> Guard(Lock);
    EXPECT_LT(EndedAt - CancelledAt, kHeardWithin);
  }
}

}  // namespace
}  // namespace kiv
