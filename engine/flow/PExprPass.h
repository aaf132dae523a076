#pragma once
// The analysis pass over a parsed run's expressions, with its real steps:
// every reportable composite expression is evaluated (folded, split, its
// parts and the whole evaluated), then, after the barrier of the pass, every
// reportable expression is checked. Each group of the pass checks with its
// own code-paths source and usage analysis over the run's shared
// reference-list cache, so no per-task state is shared between workers.
#include "model/PAnalysisGlobals.h"

namespace kiv {

// Runs the pass on the run's expression store (nothing when the run keeps
// none). Workers: 0 for the run's setting (KIV_THREADS, else every core).
void ProcessExpressions(TAnalysisGlobals& Globals, int Workers = 0);

}  // namespace kiv
