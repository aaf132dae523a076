// The engine library's manager, whose runs are the project analyzer's.
#include "analysis/Quibrex.Voxcore.Manager.h"

namespace kiv {

namespace {

TVoxcoreManager Manager(CreateProjectAnalyzerRun);

}  // namespace

TVoxcoreManager& EngineManager() { return Manager; }

}  // namespace kiv
