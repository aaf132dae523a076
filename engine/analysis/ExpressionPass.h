#pragma once
// The analysis pass over a parsed run's expressions, with its real steps:
// every reportable composite expression is evaluated (folded, split, its
// parts and the whole evaluated), then, after the barrier of the pass, every
// reportable expression is checked. Each group of the pass checks with its
// own code-paths source and usage analysis over the run's shared
// reference-list cache, so no per-task state is shared between workers.
#include <atomic>

#include "model/AnalysisGlobals.h"

namespace kiv {

// Runs the pass on the run's expression store (nothing when the run keeps
// none), then, when the store's options ask for it, the common-subexpression
// analysis. Workers: 0 for the run's setting (KIV_THREADS, else every core).
// Progress lines go through the run's message callback from the calling
// thread only; an exception of the callback (the run's cancel) ends the pass
// and reaches the caller, every worker joined. A raised Cancel flag ends the
// pass too, which then returns quietly (the caller knows its own flag).
void ProcessExpressions(TAnalysisGlobals& Globals, int Workers = 0, const std::atomic<bool>* Cancel = nullptr);

}  // namespace kiv
