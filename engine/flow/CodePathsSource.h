#pragma once
// The usage analysis reads a routine's code paths through its path source;
// TCodePathsSource answers it from a code-paths handler. Each routine's paths
// are converted once and kept, so the pointers handed out stay valid while
// the source lives. Like its handler, a source belongs to one thread.
#include <memory>
#include <unordered_map>
#include <vector>

#include "flow/CodePaths.h"
#include "flow/UsageInRoutines.h"

namespace kiv {

// A code path as the usage analysis reads it.
TUsagePath UsagePathOf(const TCodePath& Path);

class TCodePathsSource : public IUsagePathSource {
 public:
  explicit TCodePathsSource(ICodePathsHandler& AHandler) : FHandler(AHandler) {}

  // The routine's paths in order; false (and none) when it is too complex.
  bool GetPaths(TAbsSubprog* Subprog, std::vector<const TUsagePath*>& Paths) override;

 private:
  struct TRoutinePaths {
    bool TooComplex = false;
    std::vector<std::unique_ptr<TUsagePath>> Paths;
  };
  ICodePathsHandler& FHandler;
  std::unordered_map<const TAbsSubprog*, TRoutinePaths> FRoutines;
};

}  // namespace kiv
