#pragma once
// GUIDs declared more than once in a run.
#include <vector>

namespace kiv {

class TAnalysisGlobals;
struct TGuidObject;

// Every GUID object whose GUID occurs again later in the run's GUID list,
// with the later one, each at most once.
void CollectDuplicateGuids(const TAnalysisGlobals& Globals, std::vector<const TGuidObject*>& List);

}  // namespace kiv
