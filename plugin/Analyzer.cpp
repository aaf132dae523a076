#include "plugin/Analyzer.h"

#include <exception>
#include <optional>

#include "foundation/FileVersion.h"
#include "foundation/ExceptionLog.h"
#include "ide/IdeServices.h"
#include "platform/Utf.h"
#include "plugin/IdeVersion.h"
#include "plugin/ToolsApi.h"
#include "runner/EngineLibrary.h"
#include "source/ProjectReader.h"

namespace kiv {

TKivAnalyzer::TKivAnalyzer(ide::IIdeServices* Services) : TKivAnalyzer(Services, ThisBuild(), EngineLibrary()) {}

TKivAnalyzer::TKivAnalyzer(ide::IIdeServices* Services, const TKivBuild& Build, const TEngineLibrary& Engine)
    : FServices(Services), FBuild(&Build), FEngine(&Engine) {}

TKivAnalyzer::~TKivAnalyzer() = default;

bool TKivAnalyzer::UsesRunner() const {
  switch (Options.RunningMode) {
    case 1:
    case 2:
      return !QuickRun;
    case 3:
    case 4:
      return true;
    default:
      return false;
  }
}

std::string TKivAnalyzer::RunnerFileName() const {
  bool Wants64 = Options.RunningMode == 2 || Options.RunningMode == 4;
  // The builds that know project platforms ask for the 64-bit runner only
  // where the system can run it.
  if (Wants64 && !FBuild->HasFixedTarget()) Wants64 = IsWindows64();
  return Wants64 ? "KivRunner64" : "KivRunner32";
}

ide::IMessageGroup* TKivAnalyzer::MessageGroup() {
  if (FMessageGroup == nullptr) {
    if (auto* Messages = ide::Supports<ide::IMessageServices>(FServices))
      FMessageGroup = Messages->AddMessageGroup(kMessageGroupName);
  }
  return FMessageGroup;
}

void TKivAnalyzer::StartAnalysis() {
  try {
    // A run that ends without an end line (error, cancel) reports no count
    // rather than the one of an earlier run.
    IssueCount = -1;
    FFindingsShown = 0;
    // A stopped runner run whose runner has not answered yet is over for the
    // user: its late lines must not reach this run, whichever way it goes.
    if (RunnerInFlight()) StopRunner();
    auto* Messages = ide::Supports<ide::IMessageServices>(FServices);
    FMessageGroup = nullptr;
    ide::IMessageGroup* Group = MessageGroup();
    if (Group != nullptr) Group->SetAutoScroll(true);
    if (Messages != nullptr) Messages->ClearMessageGroup(Group);

    const std::shared_ptr<ide::IProject> Project = GetCurrentProject(FServices);
    if (Project == nullptr) return;
    // The ANSI IDE holds its file names in its code page, whichever way the run goes.
    ProjectFileName = FBuild->IdeText(Project->FileName());
    ModuleFileName = ModuleRun ? FBuild->IdeText(GetCurrentEditorFileName(FServices)) : std::string();
    const std::string& Shown = ModuleRun ? ModuleFileName : ProjectFileName;

    std::string Configuration, Platform;
    if (FBuild->HasFixedTarget()) {
      AddPlainMessage("Parsing started for " + Shown);
    } else {
      Configuration = Project->CurrentConfiguration();
      Platform = Project->CurrentPlatform();
      AddPlainMessage("Parsing started for " + Shown + " (" + Platform + ")");
      AddPlainMessage("Configuration: " + Configuration);
    }
    if (Messages != nullptr) Messages->ShowMessageView(Group);

    FillEngineParams(Options, EngineOptions);
    const std::optional<TCompilerTarget> Target = FBuild->RunTarget(Platform);
    if (!Target) {
      // A target guessed for an unknown platform would analyse the project
      // for the wrong compiler.
      ReportError("Platform \"" + Platform + "\" is not supported");
      return;
    }
    // A project file that cannot be read would give a run without the
    // project's search path and options, whose count passes for the project's.
    if (const auto Unreadable = FindUnreadableProjectFile(ProjectFileName, *Target, Configuration)) {
      ReportError("The project file " + Unreadable->FileName + " could not be read (" + Unreadable->Reason +
                  "); mend it and analyze again");
      return;
    }

    if (UsesRunner()) {
      RunExternal(*Target, Configuration, ProjectFileName);
      return;
    }
    if (!FEngine->CanAnalyze()) {
      ReportError("The analysis engine " + std::string(kEngineLibraryFileName) + " is not loaded");
      return;
    }
    const TEngineCallback Callback{&TKivAnalyzer::EngineCallback, this};
    const uint8_t Quick = QuickRun ? 1 : 0;
    if (FEngine->Analyze != nullptr) {
      const std::u16string Configuration16 = plat::NativeTextToUtf16(Configuration);
      const std::u16string Main16 = plat::NativeTextToUtf16(ProjectFileName);
      const std::u16string Module16 = plat::NativeTextToUtf16(ModuleFileName);
      CallAnalyze(FEngine->Analyze, &EngineOptions, Callback, *Target, Configuration16.c_str(), Main16.c_str(),
                  ModuleRun ? Module16.c_str() : nullptr, Quick);
    } else {
      const std::string MainAnsi = plat::Utf8ToCp1252(ProjectFileName);
      const std::string ModuleAnsi = plat::Utf8ToCp1252(ModuleFileName);
      CallAnalyzeAnsi(FEngine->AnalyzeAnsi, &EngineOptions, Callback, *Target, MainAnsi.c_str(),
                      ModuleRun ? ModuleAnsi.c_str() : nullptr, Quick);
    }
  } catch (const std::exception& E) {
    LogException(E.what());
    throw;
  }
}

void TKivAnalyzer::CancelAnalysis() {
  try {
    if (CancelRunner()) return;
    if (FEngine->Cancel != nullptr) FEngine->Cancel();
    if (OnAnalysisDone) OnAnalysisDone(*this);
  } catch (const std::exception& E) {
    LogException(E.what());
    throw;
  }
}

void TKivAnalyzer::EndRun() {
  if (RunnerInFlight()) StopRunner();
  if (OnAnalysisDone) OnAnalysisDone(*this);
}

void TKivAnalyzer::LogException(std::string_view Message) noexcept {
  try {
    WriteExceptionLog("Exception (" + GetModuleVersion() + "): " + std::string(Message));
  } catch (...) {
    // The log is the last resort; there is nowhere left to report to.
  }
}

}  // namespace kiv
