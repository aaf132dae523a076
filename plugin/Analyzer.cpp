#include "plugin/Analyzer.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "foundation/FileVersion.h"
#include "foundation/ExceptionLog.h"
#include "ide/ClassLib.h"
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
    const uint8_t Quick = QuickRun ? 1 : 0;
    if (FEngine->Analyze != nullptr) {
      const std::u16string Configuration16 = plat::NativeTextToUtf16(Configuration);
      const std::u16string Main16 = plat::NativeTextToUtf16(ProjectFileName);
      const std::u16string Module16 = plat::NativeTextToUtf16(ModuleFileName);
      RunInProcess([&](const TEngineCallback& Callback) {
        CallAnalyze(FEngine->Analyze, &EngineOptions, Callback, *Target, Configuration16.c_str(), Main16.c_str(),
                    ModuleRun ? Module16.c_str() : nullptr, Quick);
      });
    } else {
      const std::string MainAnsi = plat::Utf8ToCp1252(ProjectFileName);
      const std::string ModuleAnsi = plat::Utf8ToCp1252(ModuleFileName);
      RunInProcess([&](const TEngineCallback& Callback) {
        CallAnalyzeAnsi(FEngine->AnalyzeAnsi, &EngineOptions, Callback, *Target, MainAnsi.c_str(),
                        ModuleRun ? ModuleAnsi.c_str() : nullptr, Quick);
      });
    }
  } catch (const std::exception& E) {
    LogException(E.what());
    throw;
  }
}

namespace {

// How long the IDE's thread waits for the engine's next line before it
// gives the IDE a turn of its own.
constexpr std::chrono::milliseconds kIdleTurn{50};

// The hand-over of the engine's lines from the thread that called the
// engine to the IDE's thread: the engine's callback leaves its line here and
// waits until the IDE's thread has shown it, so that lines are shown in the
// engine's order, each before the engine goes on, as if the IDE's thread had
// been called itself.
class TLineRelay {
 public:
  // The engine's callback (Context: the relay), on the engine's calling thread.
  static void KIV_STDCALL Hand(void* Context, char16_t* Msg) {
    if (Msg == nullptr) return;
    auto* Self = static_cast<TLineRelay*>(Context);
    std::unique_lock Lock(Self->FLock);
    Self->FLine = Msg;
    Self->FChanged.notify_all();
    Self->FChanged.wait(Lock, [Self] { return Self->FLine == nullptr; });
  }
  // The engine is about to be called: from now on Stop reaches a run.
  void Begin() {
    std::lock_guard Lock(FLock);
    FBegun = true;
  }
  // The engine's call has returned.
  void Finish() {
    std::lock_guard Lock(FLock);
    FFinished = true;
    FChanged.notify_all();
  }

  enum class TNext : uint8_t { Line, Idle, Finished, Starting };
  // Waits up to Within for a line (Line), the end of the call (Finished),
  // or neither (Idle; Starting while the engine is not called yet).
  TNext Next(std::chrono::milliseconds Within, char16_t*& Line) {
    std::unique_lock Lock(FLock);
    FChanged.wait_for(Lock, Within, [this] { return FLine != nullptr || FFinished; });
    if (FLine != nullptr) {
      Line = FLine;
      return TNext::Line;
    }
    if (FFinished) return TNext::Finished;
    return FBegun ? TNext::Idle : TNext::Starting;
  }
  // The line taken by Next has been shown: the engine may go on.
  void Shown() {
    std::lock_guard Lock(FLock);
    FLine = nullptr;
    FChanged.notify_all();
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  char16_t* FLine = nullptr;
  bool FBegun = false;
  bool FFinished = false;
};

}  // namespace

void TKivAnalyzer::RunInProcess(const std::function<void(const TEngineCallback&)>& CallEngine) {
  TLineRelay Relay;
  std::exception_ptr Failure;
  std::optional<std::thread> Caller;
  try {
    Caller.emplace([&] {
      try {
        Relay.Begin();
        CallEngine(TEngineCallback{&TLineRelay::Hand, &Relay});
      } catch (...) {
        Failure = std::current_exception();
      }
      Relay.Finish();
    });
  } catch (const std::system_error&) {
    // Without a thread the engine runs on this one, the IDE waiting for its
    // lines as before.
    CallEngine(TEngineCallback{&TKivAnalyzer::EngineCallback, this});
    return;
  }
  FStopAsked = false;
  for (;;) {
    char16_t* Line = nullptr;
    const TLineRelay::TNext Next = Relay.Next(kIdleTurn, Line);
    if (Next == TLineRelay::TNext::Finished) break;
    if (Next == TLineRelay::TNext::Line) {
      // A Stop taken while the engine was still setting up its run may have
      // come before the engine had a run to stop: it is asked again now,
      // while the engine delivers.
      if (std::exchange(FStopAsked, false) && FEngine->Cancel != nullptr) FEngine->Cancel();
      EngineCallback(this, Line);
      Relay.Shown();
    } else if (Next == TLineRelay::TNext::Idle) {
      // The engine is silent (a long parse, a long check): the IDE still
      // gets its turns, the Stop command among them.
      IdleTurn();
    }
  }
  Caller->join();
  if (Failure) std::rethrow_exception(Failure);
}

void TKivAnalyzer::IdleTurn() noexcept {
  try {
    ide::Application().ProcessMessages();
  } catch (const std::exception& E) {
    LogException(E.what());
  } catch (...) {
    LogException("unknown exception while the IDE had its turn");
  }
}

void TKivAnalyzer::CancelAnalysis() {
  try {
    if (CancelRunner()) return;
    FStopAsked = true;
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
