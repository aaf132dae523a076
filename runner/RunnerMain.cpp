// The runner program: started by the plug-in with the tag of its run, it
// runs one analysis with the engine library beside it and streams every
// line back through the run's result ring. No window, no console output in
// a normal run; started by hand it explains itself and ends.
#include <iostream>
#include <string_view>

#include "platform/HeapGrowth.h"
#include "runner/ExternalRunner.h"
#include "runner/EngineLibrary.h"
#include "runner/RunnerChannel.h"

int main(int argc, char** argv) {
  plat::GrowHeapInLargeSteps();
  const char* Name = argc > 0 && argv[0] != nullptr ? argv[0] : "KivRunner";
  if (argc != 2 || !kiv::IsValidRunTag(argv[1])) {
    std::cerr << Name << ": this program runs analyses for the Lintwright plug-in, which starts it with the tag of "
                 "its run; it is not started by hand.\n";
    return kiv::kRunnerUsage;
  }
  // Without the engine the runner still answers the plug-in, which shows the
  // failure; a look at the runner's own error output shows it too.
  std::string EngineFailure = kiv::OpenEngineLibrary(false, {}, [](std::string_view Failure) {
    std::cerr << "Message: " << Failure << '\n';
  });
  try {
    kiv::TKivRunner Runner(argv[1], kiv::EngineLibrary(), std::move(EngineFailure));
    Runner.Run();
  } catch (const std::exception& E) {
    std::cerr << Name << ": " << E.what() << '\n';
  }
  return kiv::kRunnerNoChannel;
}
