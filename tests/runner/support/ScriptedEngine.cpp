// An engine library for the runner's tests: the engine's exports and run
// control over a run scripted by its main file name.
//   "lines:N"   N finding lines "@1;;F.pas;WARN1;Finding <i>;<i>;0", then "#N;0"
//   "silent"    nothing until cancelled
//   "abort"     one line, then the process aborts
//   "fail"      one line, then the run fails (the engine's failure line)
//   "nothing"   the run ends without any line
//   ".../malformed.dpr"  a finding line whose category is no number, then "#1;0"
//   else        one line naming the run's arguments, then "#0;0"
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "analysis/VoxcoreManager.h"

namespace kiv {

namespace {

class TScriptedJob final : public TAnalysisJob {
 public:
  TScriptedJob(const TRunRequest& Request, TMessageSink& Sink) : FRequest(Request), FSink(Sink) {}

  void Run() override {
    const std::string& Main = FRequest.Args.MainFile;
    if (Main.starts_with("lines:")) {
      const long Count = std::strtol(Main.c_str() + 6, nullptr, 10);
      for (long I = 0; I < Count; ++I) {
        if (FCancelled) throw ECancelled();
        FSink.Post("@1;;F.pas;WARN1;Finding " + std::to_string(I) + ";" + std::to_string(I) + ";0");
      }
      FSink.Post("#" + std::to_string(Count) + ";0");
    } else if (Main == "silent") {
      while (!FCancelled) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      throw ECancelled();
    } else if (Main == "abort") {
      FSink.Post("Parsing main module: abort");
      // The line goes to the caller on the caller's own thread: time enough
      // for it to be delivered before the process dies, on a loaded machine
      // too.
      std::this_thread::sleep_for(std::chrono::seconds(1));
      std::abort();
    } else if (Main == "fail") {
      FSink.Post("Parsing main module: fail");
      throw std::runtime_error("Scripted failure");
    } else if (Main.ends_with("/malformed.dpr")) {
      FSink.Post("@x;;F.pas;WARN1;Malformed;1;0");
      FSink.Post("#1;0");
    } else if (Main != "nothing") {
      FSink.Post("target=" + std::to_string(FRequest.Args.Target) + "|config=" + FRequest.Args.Configuration +
                 "|main=" + Main + "|module=" + FRequest.Args.ModuleFilter +
                 "|quick=" + (FRequest.Args.Quick ? "1" : "0") +
                 "|sections=" + std::to_string(FRequest.Options.WarningsReportSections));
      FSink.Post("#0;0");
    }
  }
  void SetCancelled() override { FCancelled = true; }

 private:
  const TRunRequest& FRequest;
  TMessageSink& FSink;
  std::atomic<bool> FCancelled{false};
};

TVoxcoreManager Manager([](const TRunRequest& Request, TMessageSink& Sink) {
  return std::make_unique<TScriptedJob>(Request, Sink);
});

}  // namespace

TVoxcoreManager& EngineManager() { return Manager; }

}  // namespace kiv
