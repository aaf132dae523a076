// The post-parse pipeline of the code handler.
#include "analysis/ExpressionPass.h"
#include "analysis/CodeHandler.h"
#include "analysis/PostParsePasses.h"
#include "source/SourceModules.h"

namespace kiv {

void TCodeHandler::PostProcess() {
  // However Run got here, the thread has ended before any list changes.
  FinishExprThread();
  TypeInlineVarsOfConstants(*FGlobals);
  // No reader runs beside the writer from here on: the workers of the
  // passes keep the bottom types they find too.
  FGlobals->ReadersKeepBottomTypes.store(true, std::memory_order_relaxed);
  TPostParseScope Scope{*FGlobals, FNameDictionary, FIncludeLocals};
  RunModelPasses(Scope);
  if (FGlobals->SourceModules) {
    TSourceModuleList& Modules = *FGlobals->SourceModules;
    for (int32_t I = 0; I < Modules.Count(); ++I) Modules.Module(I).ReleaseParser();
  }
  if (FExprOptions != 0 && FRunExprAnalysis) ProcessExpressions(*FGlobals);
  // The pass ends quietly on a cancel: the run stops here.
  FGlobals->Callbacks.PollCancel();
}

}  // namespace kiv
