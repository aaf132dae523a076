#pragma once
// The headless IDE: one object that is the application (message loop,
// timers, message boxes, help, shell, modal forms) and offers the IDE's
// services to one wizard library, driven by the commands of a script.
//
// Its state is what a user of the IDE would see: the active project and
// editor, the main menu, toolbars and image list, the message view, the
// About box and splash-screen entries. Everything it prints goes to one
// output stream (errors to another), a line per event, so that scripts and
// tests read it line by line.
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ide/ClassLib.h"
#include "ide/IdeServices.h"
#include "ide/host/Script.h"
#include "foundation/IdeBuilds.h"

namespace kivide {

// The IDE the host stands in for is the one a plug-in build is made for:
// its row of the builds' table (name, registry key, project platforms,
// service identifiers). The platforms' names, blank-separated.
std::string PlatformNames(const kiv::TKivBuild& Ide);
std::string IdeDisplayName(const kiv::TKivBuild& Ide);

struct THostOptions {
  const kiv::TKivBuild* Ide = nullptr;
  std::vector<std::string> RefusedMenuTargets;  // the menu refuses insertions next to these
  std::vector<std::string> RemovedMenuItems;    // absent from the emulated main menu
};

class THost final : public ide::IApplication, public ide::IIdeServices {
 public:
  THost(const THostOptions& Options, std::ostream& Out, std::ostream& Err);
  ~THost() override;
  THost(const THost&) = delete;
  THost& operator=(const THost&) = delete;

  // Loads the library, lets its start-up run and calls its wizard entry;
  // false (with an error printed) when it cannot be loaded or has no entry.
  bool LoadPlugin(const std::string& FileName);
  // Releases the wizard (its destructor runs), drops everything of the
  // plug-in the IDE still holds, and unloads the library.
  void UnloadPlugin();

  // Runs the script to its end or to "quit"; the number of failed commands.
  int RunScript(TScriptReader& Script);
  // One command line (as a script holds it); false when it failed.
  bool Execute(const std::string& Line);
  int Errors() const { return FErrors; }

  // The active project and editor, as the command line sets them.
  void SetProject(const std::string& FileName, const std::string& Config, const std::string& Platform,
                  const std::string& Personality);
  void CloseProject();
  void SetEditor(const std::string& FileName);

  // IApplication
  void ProcessMessages() override;
  void Queue(std::function<void()> Call) override;
  ide::TModalResult MessageBox(ide::TWindowHandle Owner, std::string_view Text, std::string_view Caption,
                               ide::TMessageIcon Icon, ide::TMessageButtons Buttons) override;
  void HtmlHelp(ide::TWindowHandle Owner, std::string_view File, ide::THelpCommand Command, int Data) override;
  void ShellOpen(std::string_view Verb, std::string_view Target) override;
  ide::TModalResult RunModal(ide::TForm& Form) override;
  void SetScreenCursor(ide::TCursor Cursor) override;
  void ActionCreated(ide::TAction& Action) override;
  void ActionDestroyed(ide::TAction& Action) override;
  void TimerCreated(ide::TTimer& Timer) override;
  void TimerDestroyed(ide::TTimer& Timer) override;

  // IIdeServices
  void* Supports(std::string_view Iid) override;
  ide::ISplashScreenServices* SplashScreenServices() override;

  static constexpr ide::TWindowHandle MainWindowHandle = 0x1DE;

 private:
  struct TServices;
  struct TProjectState;
  class TMainWindowServices;
  class TMessageServices;
  class TMessageGroup;
  class TToolBarImpl;
  using TCommand = bool (THost::*)(const TCommandLine&);

  // Output.
  void Print(const std::string& Line);
  void Fail(const std::string& Line);

  // The loop.
  void RunTimersAndQueue();
  void RunPendingCommands();
  bool UpdateActions();
  bool Idle();
  bool ExecuteLine(const TCommandLine& Line);
  std::optional<TCommandLine> NextCommand();
  bool Guarded(const std::function<void()>& Work, std::string_view What);

  // Commands (HostCommands.cpp).
  static const std::vector<std::pair<std::string_view, TCommand>>& Commands();
  bool CmdProject(const TCommandLine& L);
  bool SetProjectProperty(const TCommandLine& L, std::string TProjectState::*Property);
  bool CmdConfig(const TCommandLine& L);
  bool CmdPlatform(const TCommandLine& L);
  bool CmdPersonality(const TCommandLine& L);
  bool CmdEditor(const TCommandLine& L);
  bool CmdAction(const TCommandLine& L);
  bool CmdShortCut(const TCommandLine& L);
  bool CmdClick(const TCommandLine& L);
  bool CmdMenu(const TCommandLine& L);
  bool CmdToolbar(const TCommandLine& L);
  bool CmdActions(const TCommandLine& L);
  bool CmdImages(const TCommandLine& L);
  bool CmdMessages(const TCommandLine& L);
  bool CmdMessage(const TCommandLine& L);
  bool CmdDblClick(const TCommandLine& L);
  bool CmdHelp(const TCommandLine& L);
  bool CmdClear(const TCommandLine& L);
  bool CmdAnswer(const TCommandLine& L);
  bool CmdDialog(const TCommandLine& L);
  bool CmdAbout(const TCommandLine& L);
  bool CmdSplash(const TCommandLine& L);
  bool CmdIde(const TCommandLine& L);
  bool CmdWait(const TCommandLine& L);
  bool CmdSleep(const TCommandLine& L);
  bool CmdEcho(const TCommandLine& L);
  bool CmdQuit(const TCommandLine& L);

  // Menu, toolbars and images (HostMenu.cpp).
  void BuildMainMenu();
  ide::TMenuItem* FindMenuItem(std::string_view Name) const;
  void PrintMenu(const ide::TMenuItem& Item, int Depth, bool Self);
  void DropPluginMenuItems();
  std::string ImageName(int Index) const;
  ide::TAction* FindAction(std::string_view CaptionOrName);
  ide::TAction* FindActionByShortCut(ide::TShortCut Key);
  bool RunAction(ide::TAction& Action);

  // Message view (HostMessages.cpp).
  TMessageGroup* GroupNamed(std::string_view Name) const;
  TMessageGroup* ViewGroup(const TCommandLine& L, std::size_t Arg);
  std::shared_ptr<ide::ICustomMessage> MessageAt(const TCommandLine& L, std::size_t Arg);
  std::string DescribeMessage(ide::ICustomMessage& Message, bool Full);

  // Modal forms (HostForms.cpp).
  bool DialogCommand(const TCommandLine& L);

  THostOptions FOptions;
  const kiv::TKivBuild& FIde;
  std::ostream& FOut;
  std::ostream& FErr;
  std::unique_ptr<TServices> FServices;
  std::unique_ptr<TProjectState> FProject;
  std::string FEditorFile;

  // The plug-in.
  void* FLibrary = nullptr;
  std::string FLibraryName;
  std::unique_ptr<ide::IWizard> FWizard;
  ide::TWizardTerminateProc FTerminate;
  bool FSplashShowing = false;

  // The application.
  std::vector<ide::TAction*> FActions;
  std::vector<ide::TTimer*> FTimers;
  std::mutex FQueueMutex;
  std::deque<std::function<void()>> FQueued;
  std::deque<ide::TModalResult> FAnswers;
  std::vector<ide::TForm*> FModalForms;
  TScriptReader* FScript = nullptr;
  int FNesting = 0;
  bool FWaiting = false;  // a wait or sleep is under way: no command may pass it
  bool FQuit = false;
  int FErrors = 0;

  // Menu, toolbars, images, About box, splash screen, message view.
  std::unique_ptr<ide::TMenuItem> FMainMenu;
  std::set<const ide::TMenuItem*> FIdeMenuItems;
  std::vector<std::unique_ptr<TToolBarImpl>> FToolBars;
  std::vector<std::pair<ide::TBitmap, ide::TColor>> FImages;
  int FIdeImageCount = 0;
  std::vector<std::optional<ide::TAboutEntry>> FAboutEntries;
  std::vector<std::pair<ide::TBitmap, std::string>> FSplashEntries;
  std::vector<std::unique_ptr<TMessageGroup>> FGroups;
  TMessageGroup* FFrontGroup = nullptr;
  bool FMessageViewShown = false;
};

}  // namespace kivide
