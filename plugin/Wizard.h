#pragma once
// The plug-in's spine: the wizard the IDE registers, its actions, menu and
// toolbar, and the commands behind them (analyse project, module or quick
// module; stop; options; help; About).
//
// The wizard owns the options handler and the analysis host. Every analysis
// starts in RunAnalysis with a copy of the stored options and ends in
// AnalysisDone, which the host calls. From the moment a run starts until the
// engine's call has returned, no second run and no options dialog can start:
// an in-process run ends (AnalysisDone) while the engine is still below on
// the stack, and the IDE's messages are let through from there.
//
// The new-version check runs on a thread of its own; what it finds reaches
// the wizard on the main thread through the application's queue, and the
// wizard stops and waits for that thread when it is destroyed, so no code of
// the check runs once the wizard is gone.
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "ide/ClassLib.h"
#include "ide/IdeServices.h"
#include "plugin/OptionsHandler.h"

namespace kiv {

class TKivAnalyzer;
class TNewerVersionCheck;
struct TKivBuild;
struct TEngineLibrary;

// The texts of the IDE's About box and splash screen.
inline constexpr std::string_view kProductName = "Lintwright";
inline constexpr std::string_view kNoticeLine = "Copyright (c) Quibrex. All rights reserved.";
inline constexpr std::string_view kAboutText =
    "Lintwright is a plugin from Quibrex that provides code analyzing capabilities for your Delphi source "
    "code. Visit www.quibrex.com for news and updates.";

// The wizard's commands, in the order of their actions.
enum class TKivCommand : uint8_t { Root, RunProject, RunModule, RunModuleQuick, Stop, Options, Help, About };
inline constexpr int kKivCommandCount = 8;

// What the wizard needs of the plug-in library around it.
struct TKivWizardPlace {
  // The options' build values and the product's folders (each ending in "\").
  TKivOptionsPlace Options;
  // The help file's path.
  std::string HelpFile;
  // The engine binding of in-process runs; null: the library's own.
  const TEngineLibrary* Engine = nullptr;
};

class TKivWizard : public ide::IWizard {
 public:
  // Creates the options handler (reading the options file), the actions,
  // the menu and (when the options say so) the toolbar, sets the help file,
  // starts the new-version check (when the options say so) and creates the
  // analysis host. Services must outlive the wizard.
  TKivWizard(ide::IIdeServices* Services, const TKivBuild& Build, TKivWizardPlace Place);
  // Stops the new-version check, removes the menu and the toolbar, frees the
  // host, the actions and the options handler (which saves changed options).
  ~TKivWizard() override;
  TKivWizard(const TKivWizard&) = delete;
  TKivWizard& operator=(const TKivWizard&) = delete;

  std::string IdString() const override { return "Quibrex.Lintwright"; }
  std::string Name() const override { return std::string(kProductName); }
  ide::TWizardState State() const override { return ide::wsEnabled; }
  void Execute() override {}

  // The commands.
  void RunProjectClick() { RunAnalysis(false, false); }
  void RunModuleClick() { RunAnalysis(true, false); }
  void RunModuleQuickClick() { RunAnalysis(true, true); }
  void StopClick();
  void OptionsClick();
  void HelpClick();
  void AboutClick();

  // The one road into an analysis.
  void RunAnalysis(bool ModuleRun, bool QuickRun);
  // The host's end-of-run notification.
  void AnalysisDone();
  // A newer version found by the check, on the main thread: kept to be told
  // at the next analysis command unless it was told before.
  void NewerVersionFound(const std::string& Version);

  // True from the start of a run until it ends or is stopped.
  bool Busy() const { return FBusy; }
  // True while no run may start: Busy, or the engine's call of an in-process
  // run has not returned yet.
  bool RunBlocked() const { return FBusy || FStarting; }
  // Kept without a product caller (these two): its tests check the class's behaviour through them.
  int LastIssueCount() const { return FLastIssueCount; }
  const std::string& LastFileName() const { return FLastFileName; }
  const std::string& NewerVersion() const { return FNewerVersion; }
  ide::TAction& Action(TKivCommand Command) { return *FActions[static_cast<std::size_t>(Command)]; }
  TKivOptionsHandler& OptionsHandler() { return *FOptionsHandler; }
  // Kept without a product caller: its tests check the class's behaviour through it.
  TKivAnalyzer& AnalysisHost() { return *FAnalysisHost; }

 private:
  void CreateActions();
  void CreateMenu();
  void CreateToolbar();
  void RemoveMenuAndToolbar() noexcept;
  void StartVersionCheck();

  // The update rules.
  void RootUpdate(ide::TAction& Action);
  void RunProjectUpdate(ide::TAction& Action);
  void RunModuleUpdate(ide::TAction& Action);
  void RunModuleQuickUpdate(ide::TAction& Action);
  void OptionsUpdate(ide::TAction& Action);
  void StopUpdate(ide::TAction& Action);
  // Whether an analyse command may run: no run blocks it and the active
  // project is a Delphi project.
  bool CanAnalyze() const;
  // For the module commands: the editor's file when it is a Delphi source
  // file and a module command may run, else empty.
  std::string AnalyzableEditorFile() const;

  // Runs a command; an exception is told in a box rather than passed into
  // the IDE's message loop.
  template <class TCall>
  void Guarded(TCall&& Call) noexcept;

  ide::IIdeServices* FServices;
  const TKivBuild& FBuild;
  TKivWizardPlace FPlace;
  std::unique_ptr<TKivOptionsHandler> FOptionsHandler;
  std::array<std::unique_ptr<ide::TAction>, kKivCommandCount> FActions;
  bool FMenuAdded = false;
  bool FToolbarAdded = false;
  bool FBusy = false;
  bool FStarting = false;
  int FLastIssueCount = -1;
  std::string FLastFileName;
  std::string FNewerVersion;
  std::unique_ptr<TKivAnalyzer> FAnalysisHost;
  // Queued calls of the check hold this weakly: once the wizard is gone they
  // do nothing.
  std::shared_ptr<TKivWizard*> FSelf;
  std::unique_ptr<TNewerVersionCheck> FVersionCheck;
};

// The start-up work of the plug-in library, done once before the first
// wizard is created: the product's folders, the in-process engine binding
// (a missing library shows its box), and the splash-screen and About-box
// entries. Exceptions of these steps are dropped; the steps before stay
// done. Gives the wizard's place.
TKivWizardPlace StartPluginLibrary(ide::IIdeServices* Services, const TKivBuild& Build);

}  // namespace kiv
