/*
 * Puts the plug-in into the IDE and runs its commands. INITWIZARD0001 does the start-up work, then
 * builds a wizard whose constructor makes the options handler first, from it the actions, then the
 * menu and toolbar that show them, and last the analysis host. A click goes through an action's
 * OnExecute and Guarded to a command method. The three analyse commands meet in RunAnalysis, which
 * hands its settings to the host and hears back through AnalysisDone. OnUpdate handlers derive the
 * run, stop and options actions' state from FBusy, FStarting and the project, so commands need not
 * restore it.
 */
#include "plugin/Wizard.h"

#include <exception>
#include <utility>

#include "foundation/TextRoutines.h"
#include "foundation/FileVersion.h"
#include "foundation/ExceptionLog.h"
#include "foundation/ProductFolders.h"
#include "platform/Module.h"
#include "platform/Paths.h"
#include "foundation/FilePaths.h"
#include "plugin/AboutDialog.h"
#include "plugin/HelpFile.h"
#include "plugin/Analyzer.h"
#include "plugin/IdeVersion.h"
#include "plugin/OptionsDialog.h"
#include "plugin/ToolsApi.h"
#include "plugin/VersionCheck.h"
#include "runner/EngineLibrary.h"

namespace kiv {

namespace {

constexpr std::string_view kMenuStem = "Lintwright";
constexpr std::string_view kToolbarName = "Lintwright";

// One command's fixed texts. ShortCut points to a member rather than holding a value, so a row can
// read the key from whichever options object is at hand; null means the command has no shortcut
// option.
struct TActionDesc {
  std::string_view Stem;  // the action is Stem + "Action", its menu item Stem + "Menu"
  std::string_view Caption;
  std::string_view Category;
  std::string_view Hint;
  std::string_view Bitmap;
  std::string TKivOptions::*ShortCut;
};

// Indexed by TKivCommand, so the rows must keep the enum's order: Stop is 4 and finds row 4,
// "LintwrightStop". Each Bitmap must also occur in kImageOrder, because the search in
// CreateActions has no other end.
constexpr std::array<TActionDesc, kKivCommandCount> kActionDescs = {{
    {"Lintwright", "Lintwright", "", "", "KIV16", nullptr},
    {"LintwrightRun", "Analyze project", "Lintwright", "Analyze project with Lintwright", "KIVANALYZE",
     &TKivOptions::ShortCutAnalyzeProject},
    {"LintwrightRunModule", "Analyze module", "Lintwright", "Analyze current module with Lintwright", "KIVANALYZE2",
     &TKivOptions::ShortCutAnalyzeModule},
    {"LintwrightRunModuleQuick", "Quick analysis of module", "Lintwright",
     "Quick analysis of current module with Lintwright", "KIVANALYZE3", &TKivOptions::ShortCutQuickAnalysis},
    {"LintwrightStop", "Stop analysis", "Lintwright", "Stop analysis", "KIVSTOP", &TKivOptions::ShortCutStop},
    {"LintwrightOptions", "Options", "Lintwright", "Options for Lintwright", "KIVOPTIONS", nullptr},
    {"LintwrightHelp", "Lintwright Help", "Lintwright", "Help for Lintwright", "KIVHELP", nullptr},
    {"LintwrightAbout", "About Lintwright", "Lintwright", "About Lintwright", "KIVABOUT", nullptr},
}};

// The image list's order differs from the actions' (About before Help).
constexpr std::array<std::string_view, kKivCommandCount> kImageOrder = {
    "KIV16", "KIVANALYZE", "KIVANALYZE2", "KIVANALYZE3", "KIVSTOP", "KIVOPTIONS", "KIVABOUT", "KIVHELP"};

// The menu below the root item: the commands' stems, separators as "-".
constexpr std::array<std::string_view, 9> kMenuChildren = {
    "LintwrightRun",  "LintwrightRunModule", "LintwrightRunModuleQuick", "LintwrightStop", "LintwrightLine1",
    "LintwrightOptions", "LintwrightLine2", "LintwrightHelp",           "LintwrightAbout"};

// The toolbar's buttons are "Btn" + the stems of these commands.
constexpr std::array<TKivCommand, 7> kToolbarCommands = {TKivCommand::RunProject, TKivCommand::RunModule,
                                                         TKivCommand::RunModuleQuick, TKivCommand::Stop,
                                                         TKivCommand::Options,    TKivCommand::Help,
                                                         TKivCommand::About};

const TActionDesc& DescOf(TKivCommand Command) { return kActionDescs[static_cast<std::size_t>(Command)]; }

}  // namespace

// The inner try is there because showing the box can itself throw, and an exception leaving a
// noexcept function ends the process. Without the window service the box gets owner 0; a thrown
// object that is not a std::exception is dropped without a box.
template <class TCall>
void TKivWizard::Guarded(TCall&& Call) noexcept {
  try {
    Call();
  } catch (const std::exception& E) {
    try {
      auto* Window = ide::Supports<ide::IIdeWindowServices>(FServices);
      ide::Application().MessageBox(Window != nullptr ? Window->MainWindow() : 0, E.what(), "Error",
                                    ide::TMessageIcon::Error, ide::TMessageButtons::Ok);
    } catch (...) {
    }
  } catch (...) {
  }
}

// Build is kept by reference and must outlive the wizard. The order counts: CreateActions reads
// shortcuts from the options handler, and the menu and toolbar take the actions. FSelf is set
// before StartVersionCheck makes its weak pointer from it.
TKivWizard::TKivWizard(ide::IIdeServices* Services, const TKivBuild& Build, TKivWizardPlace Place)
    : FServices(Services), FBuild(Build), FPlace(std::move(Place)), FSelf(std::make_shared<TKivWizard*>(this)) {
  FOptionsHandler = std::make_unique<TKivOptionsHandler>(FPlace.Options);
  // -1 stands for no earlier count to compare with; 0 is a run without issues.
  FLastIssueCount = -1;
  CreateActions();
  CreateMenu();
  CreateToolbar();
  SetHelpFile(FPlace.HelpFile);
  if (FOptionsHandler->Options().InformNewVersions) StartVersionCheck();
  FAnalysisHost = std::make_unique<TKivAnalyzer>(Services, Build,
                                                 FPlace.Engine != nullptr ? *FPlace.Engine : EngineLibrary());
  FAnalysisHost->OnAnalysisDone = [this](TKivAnalyzer&) { AnalysisDone(); };
}

TKivWizard::~TKivWizard() {
  // The check first: it may still be queueing its result.
  FVersionCheck.reset();
  // Calls already queued find their weak pointer expired from here on. The menu and toolbar go
  // while the actions they show still exist, and the host goes before the actions, since its
  // callback AnalysisDone touches the Stop action.
  FSelf.reset();
  RemoveMenuAndToolbar();
  FAnalysisHost.reset();
  for (auto& Action : FActions) Action.reset();
  FOptionsHandler.reset();
  // Cleared only while it is still this wizard's pointer, so services set by another owner since
  // then stay.
  if (IdeServices() == FServices) SetIdeServices(nullptr);
}

// --- Creation --------------------------------------------------------------------

void TKivWizard::CreateActions() {
  ide::TImageList Images(16, 16);
  for (std::string_view Name : kImageOrder) {
    const ide::TBitmap Bitmap = LoadResourceBitmap(Name);
    Images.AddMasked(Bitmap, Bitmap.TransparentColor());
  }
  const int FirstImage = AddImagesToIde(MainWindowServices(FServices, FBuild.OldServiceIds), Images);

  const TKivOptions& Options = FOptionsHandler->Options();
  for (int I = 0; I < kKivCommandCount; ++I) {
    const TActionDesc& Desc = kActionDescs[static_cast<std::size_t>(I)];
    auto Action = std::make_unique<ide::TAction>();
    Action->Name = std::string(Desc.Stem) + "Action";
    Action->Caption = std::string(Desc.Caption);
    Action->Category = std::string(Desc.Category);
    Action->Hint = std::string(Desc.Hint);
    if (Desc.ShortCut != nullptr) Action->ShortCut = ide::TextToShortCut(Options.*Desc.ShortCut);
    // The index is the bitmap's place in kImageOrder, moved by where the IDE put the first image:
    // with FirstImage 40, KIVHELP at place 7 gets 47. A negative FirstImage leaves the bare 7.
    int Position = 0;
    while (kImageOrder[static_cast<std::size_t>(Position)] != Desc.Bitmap) ++Position;
    Action->ImageIndex = FirstImage >= 0 ? FirstImage + Position : Position;
    FActions[static_cast<std::size_t>(I)] = std::move(Action);
  }

  // The handlers capture this, which holds because the wizard owns the actions. A null Run or Rule
  // leaves that event unset: Root has nothing to run, Help and About have no update rule.
  auto Bind = [this](TKivCommand Command, void (TKivWizard::*Run)(), void (TKivWizard::*Rule)(ide::TAction&)) {
    ide::TAction& A = Action(Command);
    if (Run != nullptr) A.OnExecute = [this, Run](ide::TAction&) { Guarded([&] { (this->*Run)(); }); };
    if (Rule != nullptr) A.OnUpdate = [this, Rule](ide::TAction& Sender) { Guarded([&] { (this->*Rule)(Sender); }); };
  };
  Bind(TKivCommand::Root, nullptr, &TKivWizard::RootUpdate);
  Bind(TKivCommand::RunProject, &TKivWizard::RunProjectClick, &TKivWizard::RunProjectUpdate);
  Bind(TKivCommand::RunModule, &TKivWizard::RunModuleClick, &TKivWizard::RunModuleUpdate);
  Bind(TKivCommand::RunModuleQuick, &TKivWizard::RunModuleQuickClick, &TKivWizard::RunModuleQuickUpdate);
  Bind(TKivCommand::Stop, &TKivWizard::StopClick, &TKivWizard::StopUpdate);
  Bind(TKivCommand::Options, &TKivWizard::OptionsClick, &TKivWizard::OptionsUpdate);
  Bind(TKivCommand::Help, &TKivWizard::HelpClick, nullptr);
  Bind(TKivCommand::About, &TKivWizard::AboutClick, nullptr);
  Action(TKivCommand::Root).Enabled = true;
  Action(TKivCommand::About).Enabled = true;
}

void TKivWizard::CreateMenu() {
  ide::IMainWindowServices* Menus = MainWindowServices(FServices, FBuild.OldServiceIds);
  if (Menus == nullptr) return;
  try {
    if (AddRootMenu(Menus, Action(TKivCommand::Root), kMenuStem) == nullptr) return;
    // Set before the children are added: if one of them throws, the destructor still removes the
    // partial menu.
    FMenuAdded = true;
    const std::string Parent = std::string(kMenuStem) + "Menu";
    for (std::string_view Stem : kMenuChildren) {
      if (Stem.starts_with("LintwrightLine")) {
        AddMenuSeparator(Menus, Stem, Parent);
        continue;
      }
      // The row number is the command's value, so finding the stem finds the action. A stem
      // without a row adds nothing.
      for (int I = 0; I < kKivCommandCount; ++I) {
        if (kActionDescs[static_cast<std::size_t>(I)].Stem == Stem) {
          AddActionMenuItem(Menus, Action(static_cast<TKivCommand>(I)), Stem, Parent);
        }
      }
    }
  } catch (const ide::Exception&) {
    // A partial menu is kept; the actions and the toolbar work without it.
  }
}

void TKivWizard::CreateToolbar() {
  if (!FOptionsHandler->Options().ShowToolbar) return;
  ide::IMainWindowServices* Menus = MainWindowServices(FServices, FBuild.OldServiceIds);
  ide::TToolBar* Toolbar = CreateIdeToolbar(Menus, kToolbarName, kToolbarName, {});
  FToolbarAdded = Toolbar != nullptr;
  for (TKivCommand Command : kToolbarCommands) {
    AddToolbarButton(Menus, kToolbarName, "Btn" + std::string(DescOf(Command).Stem), &Action(Command), false);
  }
  if (Toolbar != nullptr) {
    Toolbar->Enabled = true;
    Toolbar->Visible = true;
  }
}

// Undoes only what FMenuAdded and FToolbarAdded record. Taking out the root item takes the items
// below it along. The destructor calls this, so no exception may escape.
void TKivWizard::RemoveMenuAndToolbar() noexcept {
  ide::IMainWindowServices* Menus = MainWindowServices(FServices, FBuild.OldServiceIds);
  if (Menus == nullptr) return;
  try {
    if (FMenuAdded) {
      ide::TMenuItem* Root = FindMainMenuItem(Menus, std::string(kMenuStem) + "Menu");
      if (Root != nullptr && Root->Parent() != nullptr) Root->Parent()->Remove(Root);
    }
    if (FToolbarAdded) Menus->RemoveToolbar(kToolbarName);
  } catch (...) {
    // The IDE keeps what it would not give back; the actions go anyway.
  }
}

// The check's callback runs on the check's thread and never uses the wizard there: it only queues
// a call. Version is captured by value, because the check's own string need not live until the
// main thread gets to it.
void TKivWizard::StartVersionCheck() {
  TVersionCheckSettings Settings;
  Settings.Http.TimeoutMs = HttpTimeoutForClient(FBuild.IndyHttp);
  std::weak_ptr<TKivWizard*> Self = FSelf;
  try {
    FVersionCheck = std::make_unique<TNewerVersionCheck>(std::move(Settings), [Self](const std::string& Version) {
      ide::Application().Queue([Self, Version] {
        if (std::shared_ptr<TKivWizard*> Wizard = Self.lock()) (*Wizard)->NewerVersionFound(Version);
      });
    });
  } catch (const std::exception&) {
    // No thread, no check: the plug-in works as without the option.
  }
}

void TKivWizard::NewerVersionFound(const std::string& Version) {
  const TNewerVersionOutcome Outcome = DecideNewerVersion(Version, FOptionsHandler->Options().LastInformedVersion);
  FNewerVersion = Outcome.NewerVersion;
  if (Outcome.ChangesLastInformed) {
    TKivOptions Options = FOptionsHandler->Options();
    Options.LastInformedVersion = Outcome.NewerVersion;
    FOptionsHandler->Assign(Options);
  }
}

// --- Update rules ------------------------------------------------------------------

bool TKivWizard::CanAnalyze() const {
  return !RunBlocked() && HasActiveProject(FServices) && IsDelphiProject(FServices);
}

std::string TKivWizard::AnalyzableEditorFile() const {
  if (!CanAnalyze()) return {};
  std::string File = GetCurrentEditorFileName(FServices);
  return IsDelphiSourceFile(File) ? File : std::string();
}

void TKivWizard::RootUpdate(ide::TAction& Sender) { Sender.Enabled = true; }

// The caption is rebuilt from its base each time, or repeated updates would add the project again
// and again. Demo.dproj gives "Analyze project Demo.dproj (Win32, Debug)"; a build with a fixed
// target leaves out the bracket.
void TKivWizard::RunProjectUpdate(ide::TAction& Sender) {
  Sender.Enabled = CanAnalyze();
  Sender.Caption = "Analyze project";
  if (!Sender.Enabled) return;
  const std::shared_ptr<ide::IProject> Project = GetCurrentProject(FServices);
  if (Project == nullptr) return;
  Sender.Caption += " " + ExtractFileName(Project->FileName());
  if (!FBuild.HasFixedTarget()) {
    Sender.Caption += " (" + Project->CurrentPlatform() + ", " + Project->CurrentConfiguration() + ")";
  }
}

void TKivWizard::RunModuleUpdate(ide::TAction& Sender) {
  const std::string File = AnalyzableEditorFile();
  Sender.Enabled = !File.empty();
  Sender.Caption = "Analyze " + (File.empty() ? std::string("module") : ExtractFileName(File));
}

void TKivWizard::RunModuleQuickUpdate(ide::TAction& Sender) {
  const std::string File = AnalyzableEditorFile();
  Sender.Enabled = !File.empty();
  Sender.Caption = "Quick analysis of " + (File.empty() ? std::string("module") : ExtractFileName(File));
}

void TKivWizard::OptionsUpdate(ide::TAction& Sender) { Sender.Enabled = !RunBlocked(); }

// Tests FBusy rather than RunBlocked(): after a stop the engine's call may still be returning,
// with nothing left to stop.
void TKivWizard::StopUpdate(ide::TAction& Sender) { Sender.Enabled = FBusy; }

// --- Commands ------------------------------------------------------------------------

void TKivWizard::RunAnalysis(bool ModuleRun, bool QuickRun) {
  if (!FNewerVersion.empty()) {
    // Emptied before the message opens, so a command reached while it is showing does not tell the
    // version twice.
    const std::string Version = std::exchange(FNewerVersion, std::string());
    ShowNewerVersionMessage(Version);
  }
  // A shortcut or a nested message loop may reach here while a run is on.
  if (RunBlocked()) return;
  const std::shared_ptr<ide::IProject> Project = GetCurrentProject(FServices);
  if (Project == nullptr) return;

  // Only a whole-project run goes through ProjectRunOptions; module runs, quick or not, take the
  // stored options. The early returns below come before FBusy is set, so they have nothing to
  // undo.
  TKivOptions RunOptions = ModuleRun || QuickRun ? FOptionsHandler->Options()
                                                : ProjectRunOptions(*FOptionsHandler, Project->FileName());
  if (!HasActiveChecks(RunOptions)) {
    ShowWarning("There are no active report items. Please check your options.");
    return;
  }
  if (!IsDelphiProject(FServices)) {
    ShowWarning("This is not a Delphi project!");
    return;
  }

  const std::string RunFile = ModuleRun ? GetCurrentEditorFileName(FServices) : Project->FileName();
  // A count compares only with a run on the same file. If A.dproj ended with 12 issues, running it
  // again passes 12 as PreviousIssueCount. Running Unit1.pas next passes -1, and so does A.dproj
  // after that.
  if (!SameText(RunFile, FLastFileName)) FLastIssueCount = -1;
  FLastFileName = RunFile;

  // Turned off at once instead of at the next update. AnalysisDone does not turn them on again;
  // their update rules do, once RunBlocked() is false.
  for (TKivCommand Command : {TKivCommand::RunProject, TKivCommand::RunModule, TKivCommand::RunModuleQuick,
                              TKivCommand::Options}) {
    Action(Command).Enabled = false;
  }
  Action(TKivCommand::Stop).Enabled = true;
  FBusy = true;

  TKivAnalyzer& Host = *FAnalysisHost;
  Host.ModuleRun = ModuleRun;
  Host.PreviousIssueCount = FLastIssueCount;
  Host.Options = std::move(RunOptions);
  Host.QuickRun = QuickRun;
  // AnalysisDone or StopClick may clear FBusy while StartAnalysis is still on the stack. FStarting
  // keeps RunBlocked() true until that call is back.
  FStarting = true;
  try {
    Host.StartAnalysis();
  } catch (...) {
    // Cleared on this path too, or RunBlocked() would stay true and no run or options dialog could
    // start again. The rethrown exception reaches Guarded, which shows its text.
    FStarting = false;
    // A run that never got under way leaves nothing to stop.
    if (!Host.RunnerInFlight()) AnalysisDone();
    throw;
  }
  FStarting = false;
}

void TKivWizard::AnalysisDone() {
  FBusy = false;
  Action(TKivCommand::Stop).Enabled = false;
  FLastIssueCount = FAnalysisHost->IssueCount;
}

// FBusy is cleared before CancelAnalysis, so whatever asks during the cancel sees the run as
// stopped. FStarting still blocks a new run while an in-process call unwinds.
void TKivWizard::StopClick() {
  FBusy = false;
  Action(TKivCommand::Stop).Enabled = false;
  FAnalysisHost->CancelAnalysis();
}

void TKivWizard::OptionsClick() {
  if (RunBlocked()) return;
  // A copy, because the dialog works on the handler itself and the comparison below needs the old
  // values.
  const TKivOptions Before = FOptionsHandler->Options();
  if (!ExecuteOptionsDialog(*FOptionsHandler)) return;
  const TKivOptions& After = FOptionsHandler->Options();
  // Only commands whose row has a ShortCut may stand here, as the member pointer is used
  // unchecked. ShowToolbar is not applied here: CreateToolbar reads it when a wizard is built.
  for (TKivCommand Command : {TKivCommand::RunProject, TKivCommand::RunModule, TKivCommand::RunModuleQuick,
                              TKivCommand::Stop}) {
    std::string TKivOptions::*ShortCut = DescOf(Command).ShortCut;
    if (After.*ShortCut != Before.*ShortCut) Action(Command).ShortCut = ide::TextToShortCut(After.*ShortCut);
  }
}

void TKivWizard::HelpClick() {
  try {
    ShowHelpContents();
  } catch (const ide::Exception&) {
    ShowWarning("Cannot open help file " + std::string(kHelpFileDisplayName));
  }
}

void TKivWizard::AboutClick() { ShowAboutBox(kNoticeLine, kProductName, GetModuleVersion()); }

// --- The library ----------------------------------------------------------------------

TKivWizardPlace StartPluginLibrary(ide::IIdeServices* Services, const TKivBuild& Build) {
  // The product's folders belong to the library and live until it is unloaded.
  static TProductFolders Folders;
  TKivWizardPlace Place;
  Place.Options = OptionsPlace(Folders, OptionsBuildOf(Build));
  // The function's own address picks the module, so the help file is expected beside the plug-in
  // library, not beside the IDE's program.
  Place.HelpFile = plat::ModuleFolderOf(reinterpret_cast<const void*>(&StartPluginLibrary)) + "Kiv.chm";

  // Place is complete before this block, so a throw here costs only the remaining steps. A failed
  // engine load does not throw: it is shown through the lambda, and the splash and About entries
  // still follow.
  try {
    OpenEngineLibrary(Build.Ansi, {}, [](std::string_view Failure) {
      ide::Application().MessageBox(0, Failure, "Message", ide::TMessageIcon::None, ide::TMessageButtons::Ok);
    });
    const std::string Version = GetModuleVersion();
    AddSplashBitmap(Services, std::string(kProductName) + " " + Version + " for " + std::string(Build.IdeVersionName),
                    "KIV24");
    AddAboutBoxEntry(AboutBoxServices(Services, Build.OldServiceIds), kProductName, "KIV24", kAboutText, "Version " + Version);
  } catch (const std::exception&) {
    // The splash and About entries may then be missing; the plug-in works.
  }
  return Place;
}

}  // namespace kiv

// --- The entry point ---------------------------------------------------------------------

extern "C" bool INITWIZARD0001(ide::IIdeServices* Services, const ide::TWizardRegisterProc& RegisterProc,
                               ide::TWizardTerminateProc* Terminate) {
  // Null services are refused before any start-up work. Every other call answers true, even when
  // the block below fails.
  if (Services == nullptr) return false;
  try {
    // Being a local static, this runs on the first call and is reused later; if it throws, the
    // next call tries again. The terminate procedure is set before the wizard is built, so the
    // engine is released even if that construction fails.
    static const kiv::TKivWizardPlace Place = kiv::StartPluginLibrary(Services, kiv::ThisBuild());
    // The engine binding is let go when the IDE unloads the library, in its
    // unload call: never from the process's exit handlers, where the engine
    // (or this library) may be gone already.
    if (Terminate != nullptr) *Terminate = [] { kiv::CloseEngineLibrary(); };
    kiv::SetIdeServices(Services);
    auto Wizard = std::make_unique<kiv::TKivWizard>(Services, kiv::ThisBuild(), Place);
    // The IDE owns the wizard from here, whatever it answers.
    RegisterProc(Wizard.release());
  } catch (...) {
    // Nothing may unwind into the IDE; it goes on without the plug-in.
  }
  return true;
}
