/*
 * Converts the paths a code-paths handler computes into the form the usage analysis reads, and
 * keeps them per routine, so a repeated request is answered without asking the handler again.
 */
#include "flow/CodePathsSource.h"

namespace kiv {

// The two sides number the line statuses alike.
static_assert(kLineInvalid == vsInvalid && kLineValid == vsValid && kLineInFinally == vsValidInFinally &&
              kLineIfMain == vsValidIfMain && kLineIfCond == vsValidIfCond && kLineIfElse == vsValidIfElse);

TUsagePath UsagePathOf(const TCodePath& Path) {
  TUsagePath U;
  U.ID = Path.ID;
  U.Exits = Path.Exits;
  U.Halts = Path.Halts;
  U.Raises = Path.Raises;
  U.LoopsBack = Path.LoopsBack;
  // The statuses are copied as bare numbers, which is why the assertion above ties the two
  // numberings together.
  U.Lines.assign(Path.Lines.begin(), Path.Lines.end());
  U.StoresNotMade = Path.StoresNotMade;
  U.StatementsFailed = Path.StatementsFailed;
  U.BodyStatements = Path.BodyStatements;
  U.SkippedStatements = Path.SkippedStatements;
  return U;
}

bool TCodePathsSource::GetPaths(TAbsSubprog* Subprog, std::vector<const TUsagePath*>& Paths) {
  Paths.clear();
  auto [It, New] = FRoutines.try_emplace(Subprog);
  TRoutinePaths& Mine = It->second;
  if (New) {
    const TCodePathList& Made = FHandler.GetPaths(Subprog);
    // Read straight after GetPaths, because the handler's flag speaks of the routine it last
    // fetched. A routine over the limit keeps no converted paths, only the flag.
    Mine.TooComplex = FHandler.TooComplex();
    if (!Mine.TooComplex)
      for (const TCodePath* P : Made) Mine.Paths.push_back(std::make_unique<TUsagePath>(UsagePathOf(*P)));
  }
  if (Mine.TooComplex) return false;
  for (const auto& P : Mine.Paths) Paths.push_back(P.get());
  return true;
}

}  // namespace kiv
