// The parsing run: predeclarations, the background expression thread, the
// parse of the main module with every unit it reaches, and the statistics.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "analysis/CodeHandler.h"
#include "analysis/PostParsePasses.h"
#include "flow/CodeStructures.h"
#include "flow/ExpressionStore.h"
#include "flow/ExpressionThread.h"
#include "flow/CompositeExpressions.h"
#include "foundation/TextRoutines.h"
#include "foundation/TimeMeasurer.h"
#include "foundation/EngineErrors.h"
#include "foundation/FilePaths.h"
#include "platform/Paths.h"
#include "predefined/Predefinition.h"
#include "source/IncludeFiles.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// The background thread's work on one constant declaration: its value,
// with the constants and intrinsic calls in it folded. The value stays with
// the declaration's expression, where later declarations fold it (the
// thread takes the list in order, so an earlier declaration is always done
// first); the constant's value key stays the parser's value text, which the
// parser copies (I = A) and reads while the thread runs.
void EvaluateConstantDeclaration(TBaseExpression& Expression, int32_t /*Index*/) {
  static_cast<TExpression&>(Expression).EvaluateConstant();
}

// The module names the unit Used in one of its uses clauses.
bool UsesModule(const TSourceModule& M, TModIndex Used) {
  const auto Names = [Used](const TUsedUnits& Uses) {
    return std::any_of(Uses.begin(), Uses.end(), [Used](const TNamedModule& U) { return U.ModIdx == Used; });
  };
  return Names(M.InterfaceUses) || Names(M.ImplementationUses);
}

// A constant, type or variable that an evaluated $IF or $ELSEIF condition
// names is used there: the module does not build without it. A local one
// is taken from the condition's own module only. A condition of a module
// that uses the element's unit is a use from outside that unit.
void MarkNamedInConditions(TAnalysisGlobals& G, TSourceModuleList& Modules) {
  if (!G.Names) return;
  std::unordered_map<int32_t, std::vector<TModIndex>> Named;
  for (int32_t I = 0; I < Modules.Count(); ++I) {
    const TSourceModule& M = Modules.Module(I);
    for (const std::string& Name : M.ConditionNames) {
      const int32_t Id = G.LookupName(Name);
      if (Id < 0) continue;
      std::vector<TModIndex>& In = Named[Id];
      if (std::find(In.begin(), In.end(), M.ModIdx) == In.end()) In.push_back(M.ModIdx);
    }
  }
  if (Named.empty()) return;
  for (TSymbolList ListIndex : {slConstants, slTypes, slVariables}) {
    const TIdList* List = G.SymbolLists.Get(ListIndex);
    if (List == nullptr) continue;
    for (TAbsElement* Element : List->Items) {
      TAbsBaseElement* Base = AsBase(Element);
      if (Base == nullptr || Base->IsPredefined()) continue;
      const auto It = Named.find(Base->NameId);
      if (It == Named.end()) continue;
      const std::vector<TModIndex>& In = It->second;
      if (Base->IsLocalScope() && std::find(In.begin(), In.end(), Base->GetModIdx()) == In.end()) continue;
      Base->SetMustKeep(true);
      const TModIndex Own = Base->GetModIdx();
      if (std::any_of(In.begin(), In.end(), [&](TModIndex M) {
            return M != Own && M >= 0 && M < Modules.Count() && UsesModule(Modules.Module(M), Own);
          }))
        Base->SetFlag(efNamedByOtherCondition, true);
    }
  }
}

uint8_t MainModuleKind(std::string_view MainFile) {
  const std::string Ext = ExtractFileExt(MainFile);
  if (SameText(Ext, ".dpr")) return mkProgram;
  if (SameText(Ext, ".dpk")) return mkPackage;
  return mkUnit;
}

}  // namespace

std::string FormatStatisticsLine(int64_t Lines, std::string_view TimerText, std::string& Seconds,
                                 std::string& Rate) {
  const size_t Degree = TimerText.find("\xC2\xB0");
  Seconds = std::string(TimerText.substr(0, Degree));
  Rate = Degree == std::string_view::npos ? std::string() : std::string(TimerText.substr(Degree + 2));
  std::string Line = "Parsed " + std::to_string(Lines) + " lines in " + Seconds + " seconds";
  if (!Rate.empty()) Line += " (" + Rate + " lines/sec)";
  return Line;
}

void TCodeHandler::Run() {
  Parse();
  try {
    // The pipeline ends the expression thread before its first pass.
    PostProcess();
  } catch (...) {
    StopExprThread();
    throw;
  }
  // The model is final: generics show their parameters' names from now on.
  FGlobals->ShowGenericParamNames.store(true);
  FGlobals->Indexes.AncestryFinal();
}

void TCodeHandler::Parse() {
  TAnalysisGlobals& G = *FGlobals;
  if (!FPrepared) throw EKivError("The run was not prepared");
  TSourceModuleList& Modules = SourceModulesOf(G);
  // Messages of a missing file name it as it is written here.
  if (FMainFile.empty() || !Modules.Resolver.FileExists(FMainFile))
    throw EOwnHandledError("Cannot find " + (FMainFile.empty() ? std::string() : plat::ToNativePath(FMainFile)));
  // This thread parses: the run's one writer.
  G.ClaimWriter();
  try {
    BuildPredefinedDeclarations(G);
  } catch (const EKivError&) {
    // A target without predeclarations parses without them.
  }
  std::unique_ptr<TTimeMeasurer> Timer;
  StartTimeMeasurer(Timer);
  const uint8_t Kind = MainModuleKind(FMainFile);
  TExprManager* Store = RunExprManager(G);
  if (Store != nullptr) FExprThread = std::make_unique<TExprThread>(*Store, EvaluateConstantDeclaration);
  try {
    FMainModule = &TSourceModule::Create(Modules, 0, FSourceObjects.get(), G.CodeStructures.get(),
                                         ExtractFilePath(FMainFile), FMainFile, ExtractFileBaseName(FMainFile),
                                         FDirectiveHandler.get(), Kind);
    FMainModule->LoadAndParse();
    // The routines a constructor calls are all parsed now.
    DropZeroInitsAfterWritingCalls(G);
    MarkImplicitConversionsUsed(G);
    MarkManagedRecordOperatorsUsed(G);
    MarkNamedInConditions(G, Modules);
  } catch (...) {
    // Nothing is appended any more: the thread ends before the caller
    // releases what it reads, at once unless the caller still inspects
    // what the parse recorded.
    if (FFinishOnParseError) {
      try {
        FinishExprThread();
      } catch (...) {
        // The parse's own error is the one that counts.
      }
    }
    StopExprThread();
    throw;
  }
  std::string TimerText, SecondsText, RateText;
  StopTimeMeasurer(Timer, FParsedLines + 1, TimerText);
  FStatisticsLine = FormatStatisticsLine(FParsedLines + 1, TimerText, SecondsText, RateText);
}

void TCodeHandler::FinishParse() {
  FinishExprThread();
  TypeInlineVarsOfConstants(*FGlobals);
  if (FGlobals->CodeStructures) IndexCodeStructures(*FGlobals->CodeStructures);
}

void TCodeHandler::FinishExprThread() {
  if (!FExprThread) return;
  // Finish joins the thread before it raises what the thread raised.
  std::unique_ptr<TExprThread> Thread = std::move(FExprThread);
  Thread->Finish();
}

void TCodeHandler::StopExprThread() noexcept {
  if (!FExprThread) return;
  FExprThread->Stop();
  FExprThread.reset();
}

}  // namespace kiv
