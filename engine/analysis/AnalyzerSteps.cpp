// The steps of one whole run: set-up, parse, statistics line, checks,
// release of the model, summary and closing lines; an error ends the run
// with its message lines and "#".
#include <exception>
#include <string>

#include "analysis/CodeHandler.h"
#include "analysis/CheckCatalogue.h"
#include "analysis/SourceObjects.h"
#include "analysis/Analyzer.h"
#include "analysis/VoxcoreOptions.h"
#include "model/AnalysisGlobals.h"
#include "source/ParserOptions.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// More inner errors than this are reported by the aggregate's own message.
constexpr size_t kMaxInnerErrorLines = 10;

}  // namespace

void TDelphiProjectAnalyzer::ReleaseCodeHandler() {
  ReleaseUsageAnalysis();
  FGlobals = nullptr;
  FCodeHandler.reset();
}

void TDelphiProjectAnalyzer::Run(const TEngineOptions& Options, const TAnalyzerRunArgs& Args) {
  Start(Options, Args.ModuleFilter, !Args.Quick && Args.ModuleFilter.empty());
  try {
    DoRun(Args);
  } catch (const EAggregateException& Error) {
    ReleaseCodeHandler();
    if (Error.InnerMessages.size() > kMaxInnerErrorLines) {
      DeliverMessage(Error.what());
    } else {
      for (const std::string& Message : Error.InnerMessages) DeliverMessage(Message);
    }
    DeliverMessage("#");
  } catch (const std::exception& Error) {
    ReleaseCodeHandler();
    DeliverMessage(Error.what());
    DeliverMessage("#");
  }
}

void TDelphiProjectAnalyzer::DoRun(const TAnalyzerRunArgs& Args) {
  // The progress of the parse phase comes back through Progress, which may
  // end the run (a cancel) from inside the parse.
  FCodeHandler = std::make_unique<TCodeHandler>(
      [this](std::string_view Text, std::string_view Name) { Progress(Text, Name); },
      /*LineCount=*/nullptr, /*ARunExprAnalysis=*/true,
      std::make_unique<TAllSourceObjects>());
  FGlobals = &FCodeHandler->Globals();
  // Every phase of the run looks at the run's own flag.
  FGlobals->Callbacks.Cancel = &FCancelled;

  TParserOptions ParserOptions;
  CreateSwitchList(ParserOptions);
  SetDefaults(ParserOptions, /*ClearMainFile=*/true);
  ParserOptions.ReportMissingIncludes = false;
  ParserOptions.Target = Args.Target;
  ParserOptions.ParseAllImplementations = false;
  ParserOptions.ModuleFilterMode = mfmAll;
  ParserOptions.ExcludedDirs = EngineOptionText(FOptions->ExcludedDirs);
  if (FOptions->ExcludeDelphiSource != 0) {
    // Without an IDE root there is no IDE source to leave out: an empty root
    // with "<+>" would stand for every folder.
    std::string Root = ReadIdeRootDir(FCodeHandler->Registry(), Args.Target);
    if (!Root.empty()) {
      if (!ParserOptions.ExcludedDirs.empty()) ParserOptions.ExcludedDirs += ';';
      ParserOptions.ExcludedDirs += Root + "<+>";
    }
  }
  ParserOptions.IFExpressions = EngineOptionText(FOptions->IFExpressions);
  ParserOptions.MainFile = Args.MainFile;

  std::string Configuration = Args.Configuration;
  FCodeHandler->Prepare(Args.MainFile, Configuration, ParserOptions, /*IncludeLocals=*/true,
                        FOptions->SuppressedLines != 0, EngineOptionText(FOptions->SuppressedLineMarker));
  // Suppression comments name their sections by the catalogue's codes.
  SourceModulesOf(*FGlobals).ReportCodeToSection = [](std::string_view Code) { return ReportCodeToSection(Code); };
  FCodeHandler->SetExprOptions(static_cast<int32_t>(ComputeExprOptions()));
  // Parsing starts at the filtered module; the project's options stay.
  if (!Args.ModuleFilter.empty()) FCodeHandler->SetMainFile(Args.ModuleFilter);
  if (Args.Quick) FGlobals->Settings.ModuleFilterMode = mfmMainOnly;
  FCodeHandler->Run();
  DeliverMessage("===" + FCodeHandler->StatisticsLine());
  RunChecks();
  ReleaseUsageAnalysis();
  FCodeHandler->Cleanup(CheckWorkerCount());
  ReleaseCodeHandler();

  WriteSummary();
  DeliverMessage("Analysis completed");
  DeliverMessage("#" + std::to_string(FReportedCount) + ";0");
}

}  // namespace kiv
