#include "flow/UsagePaths.h"

#include <map>

#include "flow/CodePaths.h"
#include "flow/CodePathsSource.h"
#include "flow/CodeStructures.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"

namespace kiv {

namespace {

// Reads the paths of the run's code-paths handler, each routine's once.
class TRunPathSource : public IUsagePathSource {
 public:
  explicit TRunPathSource(const TCodeStructures& Rec) : FHandler(Rec) {}

  bool GetPaths(TAbsSubprog* Subprog, std::vector<const TUsagePath*>& Out) override {
    Out.clear();
    auto It = FMade.find(Subprog);
    if (It == FMade.end()) {
      TMade Made;
      const TCodePathList& Paths = FHandler.GetPaths(Subprog);
      Made.TooComplex = FHandler.TooComplex();
      for (const TCodePath* P : Paths) Made.Paths.push_back(UsagePathOf(*P));
      It = FMade.emplace(Subprog, std::move(Made)).first;
    }
    if (It->second.TooComplex) return false;
    for (const TUsagePath& P : It->second.Paths) Out.push_back(&P);
    return true;
  }

 private:
  struct TMade {
    bool TooComplex = false;
    std::vector<TUsagePath> Paths;
  };
  TCodePathsHandler FHandler;
  std::map<const TAbsSubprog*, TMade> FMade;
};

// A run without a structure record has one path per routine, every line run.
class TStraightPathSource : public IUsagePathSource {
 public:
  bool GetPaths(TAbsSubprog* Subprog, std::vector<const TUsagePath*>& Out) override {
    Out.clear();
    TUsagePath& P = FMade[Subprog];
    if (P.Lines.empty() && Subprog->CodeEndsLoc.Position >= Subprog->CodeBeginsLoc.Position)
      P.Lines.assign(static_cast<size_t>(Subprog->CodeEndsLoc.Position - Subprog->CodeBeginsLoc.Position + 1),
                     kLineValid);
    Out.push_back(&P);
    return true;
  }

 private:
  std::map<const TAbsSubprog*, TUsagePath> FMade;
};

}  // namespace

std::unique_ptr<IUsagePathSource> MakeUsagePathSource(TAnalysisGlobals& Globals) {
  if (const TCodeStructures* Rec = RunCodeStructures(Globals)) return std::make_unique<TRunPathSource>(*Rec);
  return std::make_unique<TStraightPathSource>();
}

}  // namespace kiv
