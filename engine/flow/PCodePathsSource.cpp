/*
 * Converts a routine's code paths into usage paths on the first request for that routine and
 * answers later requests from the stored result.
 */
#include "flow/PCodePathsSource.h"

namespace kiv {

// The two sides number the line statuses alike.
static_assert(kLineInvalid == vsInvalid && kLineValid == vsValid && kLineInFinally == vsValidInFinally &&
              kLineIfMain == vsValidIfMain && kLineIfCond == vsValidIfCond && kLineIfElse == vsValidIfElse);

bool TCodePathsSource::GetPaths(TAbsSubprog* Subprog, std::vector<const TUsagePath*>& Paths) {
  Paths.clear();
  // A too-complex verdict is stored too, so asking again returns false without another handler
  // run.
  auto [It, New] = FRoutines.try_emplace(Subprog);
  TRoutinePaths& Mine = It->second;
  if (New) {
    const TCodePathList& Made = FHandler.GetPaths(Subprog);
    Mine.TooComplex = FHandler.TooComplex();
    if (!Mine.TooComplex)
      for (const TCodePath* P : Made) {
        auto U = std::make_unique<TUsagePath>();
        U->ID = P->ID;
        U->Exits = P->Exits;
        U->Halts = P->Halts;
        U->Raises = P->Raises;
        U->LoopsBack = P->LoopsBack;
        U->Lines.assign(P->Lines.begin(), P->Lines.end());
        Mine.Paths.push_back(std::move(U));
      }
  }
  if (Mine.TooComplex) return false;
  // The pointers are borrowed: FRoutines keeps ownership, so callers must not delete them. An
  // empty list with true means no paths, not a refusal.
  for (const auto& P : Mine.Paths) Paths.push_back(P.get());
  return true;
}

}  // namespace kiv
