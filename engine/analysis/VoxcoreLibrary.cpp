// The engine library's manager, whose runs are the project analyzer's.
#include "analysis/VoxcoreManager.h"

namespace kiv {

namespace {

TVoxcoreManager Manager(CreateProjectAnalyzerJob);

}  // namespace

TVoxcoreManager& EngineManager() { return Manager; }

}  // namespace kiv
