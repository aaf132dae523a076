/*
 * Hands the usage analysis the paths through a routine, from one of two sources chosen when the
 * source is made. With a structure record, a code-paths handler builds the paths, which are
 * converted and kept, so a later request is answered from the kept copy. Without one, a single
 * path is made from the routine's begin and end positions. Both fill Out with pointers into their
 * own maps, so results last only as long as the source.
 */
#include "flow/UsagePaths.h"

#include <map>
#include <memory>
#include <utility>

#include "flow/CodePaths.h"
#include "flow/CodePathsSource.h"
#include "flow/CodeStructures.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"

namespace kiv {

namespace {

// Reads the paths of the run's code-paths handlers, each routine's once:
// the routine's own, and for the variables of its anonymous methods those
// that also take the methods' branches.
class TRunPathSource : public IUsagePathSource {
 public:
  explicit TRunPathSource(const TCodeStructures& Rec) : FRec(Rec), FHandler(Rec) {}

  bool GetPaths(TAbsSubprog* Subprog, std::vector<const TUsagePath*>& Out) override {
    return Read(Subprog, false, Out);
  }

  bool GetPathsOf(const TAbsElement* Element, TAbsSubprog* Subprog, std::vector<const TUsagePath*>& Out) override {
    // Without an element the routine's own paths are the answer.
    const bool Own = Element != nullptr && Subprog != nullptr &&
                     IsDeclaredInAnonymousMethod(FRec, *Subprog, Element->GetDeclBegin());
    return Read(Subprog, Own, Out);
  }

 private:
  bool Read(TAbsSubprog* Subprog, bool MethodBranches, std::vector<const TUsagePath*>& Out) {
    Out.clear();
    const std::pair<const TAbsSubprog*, bool> Key{Subprog, MethodBranches};
    auto It = FMade.find(Key);
    if (It == FMade.end()) {
      if (MethodBranches && FMethodHandler == nullptr) FMethodHandler = std::make_unique<TCodePathsHandler>(FRec, true);
      TCodePathsHandler& Handler = MethodBranches ? *FMethodHandler : FHandler;
      TMade Made;
      const TCodePathList& Paths = Handler.GetPaths(Subprog);
      Made.TooComplex = Handler.TooComplex();
      for (const TCodePath* P : Paths) Made.Paths.push_back(UsagePathOf(*P));
      It = FMade.emplace(Key, std::move(Made)).first;
    }
    // The too-complex verdict is kept as well, so a repeated request fails again, with Out empty
    // and no second handler run.
    if (It->second.TooComplex) return false;
    for (const TUsagePath& P : It->second.Paths) Out.push_back(&P);
    return true;
  }

  struct TMade {
    bool TooComplex = false;
    std::vector<TUsagePath> Paths;
  };
  const TCodeStructures& FRec;
  TCodePathsHandler FHandler;
  std::unique_ptr<TCodePathsHandler> FMethodHandler;  // made at the first variable of an anonymous method
  // Map nodes never move and an entry is not changed once inserted, so pointers given out earlier
  // stay valid while other routines are added.
  std::map<std::pair<const TAbsSubprog*, bool>, TMade> FMade;
};

// A run without a structure record has one path per routine, every line run.
class TStraightPathSource : public IUsagePathSource {
 public:
  bool GetPaths(TAbsSubprog* Subprog, std::vector<const TUsagePath*>& Out) override {
    Out.clear();
    TUsagePath& P = FMade[Subprog];
    // Positions 10 to 14 give 5 lines; an end before the beginning leaves the path without lines,
    // yet it is still returned.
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
