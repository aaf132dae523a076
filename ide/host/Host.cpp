/*
 * Plays the part of an IDE for one plug-in library, driven by script commands and reporting as
 * lines of text. LoadPlugin opens the library and calls its entry point with this host as the
 * services object; Supports then hands out the parts gathered in TServices, which read and change
 * the host's own state. RunScript alternates between timers, queued calls and the next command,
 * and every command goes through ExecuteLine. Plug-in code mostly runs inside Guarded, which turns
 * exceptions into counted errors. UnloadPlugin must drop whatever refers to plug-in code before
 * the library is closed.
 */
#include "ide/host/Host.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <thread>

#include "ide/host/HostParts.h"

namespace kivide {

// Keeps a report on one output line: a line feed becomes the two characters \n and a carriage
// return is dropped, so "a", CR, LF, "b" prints as a\nb.
std::string OneLine(std::string_view Text) {
  std::string Result;
  for (char C : Text) {
    if (C == '\n')
      Result += "\\n";
    else if (C != '\r')
      Result += C;
  }
  return Result;
}

// The text takes ten characters and a terminator, which the buffer of 16 holds; the cast makes %X
// see an unsigned value.
std::string ColorText(ide::TColor Color) {
  char Buffer[16];
  std::snprintf(Buffer, sizeof Buffer, "0x%08X", static_cast<unsigned>(Color));
  return Buffer;
}

// Joins the names of the set bits with '+' in a fixed order, so bold and underline give
// "bold+underline"; no bit set gives "regular".
std::string StyleText(ide::TFontStyles Style) {
  std::string Result;
  auto Add = [&](ide::TFontStyles Bit, const char* Name) {
    if (!(Style & Bit)) return;
    if (!Result.empty()) Result += '+';
    Result += Name;
  };
  Add(ide::fsBold, "bold");
  Add(ide::fsItalic, "italic");
  Add(ide::fsUnderline, "underline");
  Add(ide::fsStrikeOut, "strikeout");
  return Result.empty() ? "regular" : Result;
}

std::string PlatformNames(const kiv::TKivBuild& Ide) {
  std::string Names;
  for (const kiv::TKivPlatform& P : Ide.Platforms) Names += (Names.empty() ? "" : " ") + std::string(P.Name);
  return Names;
}

// A short name such as "D2007" adds " 2007" to the version name, since only the leading letter is
// cut off.
std::string IdeDisplayName(const kiv::TKivBuild& Ide) {
  // The oldest IDEs share their name; their short name tells them apart.
  if (Ide.ShortName.starts_with("D20")) return std::string(Ide.IdeVersionName) + " " + std::string(Ide.ShortName.substr(1));
  return std::string(Ide.IdeVersionName);
}

// Accepts both slash kinds, so a Windows path is cut correctly on this platform too. A path
// without a slash comes back whole, and one that ends in a slash gives an empty name.
std::string BaseName(std::string_view Path) {
  std::size_t Slash = Path.find_last_of("\\/");
  return std::string(Slash == std::string_view::npos ? Path : Path.substr(Slash + 1));
}

// ---------------------------------------------------------------------------
namespace {

class TEditor final : public ide::IEditor {
 public:
  explicit TEditor(std::string AFileName) : FFileName(std::move(AFileName)) {}
  std::string FileName() const override { return FFileName; }

 private:
  std::string FFileName;
};

// A snapshot of the focused file: module and editor carry the same name, and each CurrentEditor
// call makes a new editor object, so callers cannot compare editors by pointer.
class TModule final : public ide::IModule {
 public:
  explicit TModule(std::string AFileName) : FFileName(std::move(AFileName)) {}
  std::string FileName() const override { return FFileName; }
  std::shared_ptr<ide::IEditor> CurrentEditor() const override { return std::make_shared<TEditor>(FFileName); }

 private:
  std::string FFileName;
};

// Holds copies of the project's values, so a plug-in that keeps the shared pointer can go on
// reading it after SetProject or CloseProject has replaced the host's state.
class TProject final : public ide::IProject {
 public:
  TProject(std::string AFileName, std::string APersonality, std::string AConfig, std::string APlatform)
      : FFileName(std::move(AFileName)),
        FPersonality(std::move(APersonality)),
        FConfig(std::move(AConfig)),
        FPlatform(std::move(APlatform)) {}
  std::string FileName() const override { return FFileName; }
  std::string Personality() const override { return FPersonality; }
  std::string CurrentConfiguration() const override { return FConfig; }
  std::string CurrentPlatform() const override { return FPlatform; }

 private:
  std::string FFileName, FPersonality, FConfig, FPlatform;
};

}  // namespace

// One object implements five interfaces, while the menu and message services are separate members.
// It refers back to the host instead of holding state, so the lists it fills stay with THost. The
// two AddEntry methods come from different bases and are told apart by their parameters.
struct THost::TServices final : ide::IProjectServices,
                                ide::IModuleServices,
                                ide::IIdeWindowServices,
                                ide::IAboutBoxServices,
                                ide::ISplashScreenServices {
  explicit TServices(THost& AHost) : Host(AHost), Menus(AHost), Messages(AHost) {}
  THost& Host;
  TMainWindowServices Menus;
  TMessageServices Messages;

  std::shared_ptr<ide::IProject> ActiveProject() const override {
    if (!Host.FProject) return nullptr;
    const TProjectState& P = *Host.FProject;
    return std::make_shared<TProject>(P.FileName, P.Personality, P.Config, P.Platform);
  }
  std::shared_ptr<ide::IModule> CurrentModule() const override {
    // An empty file name stands for no open editor, so SetEditor("") makes this return nullptr.
    if (Host.FEditorFile.empty()) return nullptr;
    return std::make_shared<TModule>(Host.FEditorFile);
  }
  ide::TWindowHandle MainWindow() const override { return MainWindowHandle; }
  int AddEntry(const ide::TAboutEntry& Entry) override {
    Host.FAboutEntries.emplace_back(Entry);
    // The index is zero-based: the first entry added gives 0.
    return static_cast<int>(Host.FAboutEntries.size()) - 1;
  }
  void AddEntry(const ide::TBitmap& Image, std::string_view Caption) override {
    Host.FSplashEntries.emplace_back(Image, std::string(Caption));
  }
};

// ---------------------------------------------------------------------------
THost::THost(const THostOptions& Options, std::ostream& Out, std::ostream& Err)
    : FOptions(Options), FIde(*Options.Ide), FOut(Out), FErr(Err), FServices(std::make_unique<TServices>(*this)) {
  // Waits for the constructor body, when FServices and the other members exist.
  BuildMainMenu();
}

THost::~THost() {
  UnloadPlugin();
  // Whatever is still registered belongs to the host's own objects.
  FActions.clear();
  FTimers.clear();
}

void THost::Print(const std::string& Line) { FOut << Line << std::endl; }

// Flushes normal output first so that the error appears after the lines that led to it when both
// streams go to the same place. FErrors is also what RunScript returns.
void THost::Fail(const std::string& Line) {
  ++FErrors;
  FOut.flush();
  FErr << "error: " << Line << std::endl;
}

// Returns true only when Work ends without throwing; anything thrown is reported under the name
// What and goes no further.
bool THost::Guarded(const std::function<void()>& Work, std::string_view What) {
  try {
    Work();
    return true;
  } catch (const std::exception& E) {
    Fail(std::string(What) + ": exception: " + E.what());
  } catch (...) {
    Fail(std::string(What) + ": unknown exception");
  }
  return false;
}

// ---------------------------------------------------------------------------
bool THost::LoadPlugin(const std::string& FileName) {
  // Set before dlopen, because static objects of the library may ask for the splash screen while
  // it loads. Each way out of this method clears it again.
  FSplashShowing = true;
  // The library's own start-up (its static objects) runs inside dlopen and
  // may already use the IDE's services.
  FLibrary = dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  // With RTLD_NOW a function the library needs but cannot find makes the load fail here, not at
  // its first call.
  if (FLibrary == nullptr) {
    const char* Why = dlerror();
    Fail("cannot load plug-in " + FileName + ": " + (Why ? Why : "unknown error"));
    FSplashShowing = false;
    return false;
  }
  FLibraryName = FileName;
  auto Entry = reinterpret_cast<ide::TInitWizardFunc>(dlsym(FLibrary, ide::InitWizardEntryName));
  if (Entry == nullptr) {
    Fail("plug-in " + FileName + " exports no " + ide::InitWizardEntryName);
    FSplashShowing = false;
    // The library's static objects have already run and may have left actions, timers or queued
    // calls, so a plain dlclose would not be enough.
    UnloadPlugin();
    return false;
  }
  Print("loaded " + BaseName(FileName));
  // Ownership is taken before any check, so a refused wizard is destroyed on return. The first
  // wizard stays; a later one gets Destroyed and the answer false.
  ide::TWizardRegisterProc Register = [this](ide::IWizard* Wizard) {
    std::unique_ptr<ide::IWizard> Owned(Wizard);
    if (!Owned) return false;
    if (FWizard) {
      Print("wizard " + Owned->IdString() + " refused: one wizard is registered already");
      Owned->Destroyed();
      return false;
    }
    Print("wizard " + Owned->IdString() + " \"" + Owned->Name() + "\" registered");
    FWizard = std::move(Owned);
    return true;
  };
  bool Started = false;
  // If the entry point throws, Started stays false, so both the error and the "returned false"
  // line appear.
  Guarded([&] { Started = Entry(this, Register, &FTerminate); }, ide::InitWizardEntryName);
  FSplashShowing = false;
  if (!Started) Print(std::string(ide::InitWizardEntryName) + " returned false");
  // True means that the library is loaded with an entry point, even when that entry point returned
  // false; it then stays loaded until UnloadPlugin.
  return true;
}

// Does nothing without a library, so the destructor can call it after an explicit unload. The
// order matters: terminate procedure, wizard, leftovers, and dlclose last.
void THost::UnloadPlugin() {
  if (FLibrary == nullptr) return;
  if (FTerminate) Guarded(FTerminate, "terminate procedure");
  // The function object may hold code or data of the plug-in, so it is emptied while the library
  // is still mapped.
  FTerminate = nullptr;
  if (FWizard) {
    Guarded(
        [&] {
          FWizard->Destroyed();
          FWizard.reset();
        },
        "releasing the wizard");
    // Still has work to do when Destroyed threw, since the reset inside the guarded call was then
    // skipped.
    FWizard.reset();
  }
  // Nothing of the plug-in may be called or destroyed once its code is gone:
  // messages, queued calls and its menu items go now, and what it left alive
  // is reported and forgotten.
  for (auto& Group : FGroups) Group->Messages.clear();
  {
    std::lock_guard Lock(FQueueMutex);
    FQueued.clear();
  }
  DropPluginMenuItems();
  // Names are read before dlclose because a surviving action may be a static object of the
  // library, whose storage goes away with it.
  for (ide::TAction* A : FActions) Print("warning: action " + A->Name + " outlived the wizard");
  for (std::size_t I = 0; I < FTimers.size(); ++I) Print("warning: a timer outlived the wizard");
  FActions.clear();
  FTimers.clear();
  dlclose(FLibrary);
  FLibrary = nullptr;
  // A library that something keeps loaded (a thread-local object with a
  // destructor, for one) would run its own teardown only at the process's
  // exit, after everything it relies on may be gone: say so.
  if (void* Still = dlopen(FLibraryName.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
    // RTLD_NOLOAD loads nothing, but a successful call adds a reference, which must be given back.
    dlclose(Still);
    Print("warning: plug-in " + BaseName(FLibraryName) + " stayed loaded after its unload");
  }
  Print("unloaded " + BaseName(FLibraryName));
}

// ---------------------------------------------------------------------------
void THost::SetProject(const std::string& FileName, const std::string& Config, const std::string& Platform,
                       const std::string& Personality) {
  FProject = std::make_unique<TProjectState>(TProjectState{FileName, Config, Platform, Personality});
}

void THost::CloseProject() { FProject.reset(); }

void THost::SetEditor(const std::string& FileName) { FEditorFile = FileName; }

// ---------------------------------------------------------------------------
// The application.

void THost::Queue(std::function<void()> Call) {
  std::lock_guard Lock(FQueueMutex);
  FQueued.push_back(std::move(Call));
}

void THost::RunTimersAndQueue() {
  std::deque<std::function<void()>> Calls;
  {
    // The queue is swapped out so that calls run without the lock held and may queue more
    // themselves. Such new calls wait for the next round, which keeps this loop finite.
    std::lock_guard Lock(FQueueMutex);
    Calls.swap(FQueued);
  }
  for (auto& Call : Calls) Guarded(Call, "queued call");
  // A timer's handler may destroy timers, so the list is looked at afresh
  // after each firing.
  std::int64_t Now = ide::SteadyMilliseconds();
  std::vector<ide::TTimer*> Due;
  for (ide::TTimer* T : FTimers)
    if (T->Enabled() && T->OnTimer && T->DueAt() <= Now) Due.push_back(T);
  // Due holds plain pointers from before the first firing, so each is looked up in FTimers again
  // before it is touched: an earlier handler may have destroyed or disabled it.
  for (ide::TTimer* T : Due) {
    if (std::find(FTimers.begin(), FTimers.end(), T) == FTimers.end() || !T->Enabled()) continue;
    Guarded([T] { T->Fire(); }, "timer");
  }
}

void THost::ProcessMessages() {
  RunTimersAndQueue();
  RunPendingCommands();
}

void THost::RunPendingCommands() {
  // Commands that wait, end the session or stand after one of those are
  // left for the outer loop; the nesting is bounded so that a command that
  // itself processes messages cannot recurse without end.
  if (FScript == nullptr || FNesting >= 4 || FQuit || FWaiting) return;
  // Levels 0 to 3 may enter, so at most four of these loops are nested; a fifth request returns at
  // once and leaves the commands in the script.
  ++FNesting;
  while (!FQuit) {
    const TCommandLine* Next = FScript->Peek(0);
    if (Next == nullptr || Next->Verb == "wait" || Next->Verb == "quit" || Next->Verb == "sleep") break;
    // Peek has just shown that a line is ready, so the result can be dereferenced. The line is
    // moved into a local because the command may read further lines itself.
    TCommandLine Line = *FScript->Next(0);
    ExecuteLine(Line);
  }
  --FNesting;
}

// Shows nothing and does not block: the answer comes from the script, or is the default for these
// buttons, and the box is printed with its outcome.
ide::TModalResult THost::MessageBox(ide::TWindowHandle Owner, std::string_view Text, std::string_view Caption,
                                    ide::TMessageIcon Icon, ide::TMessageButtons Buttons) {
  ide::TModalResult Answer = ide::DefaultAnswer(Buttons);
  std::string Note;
  // A queued answer, or an "answer" that is the script's next command.
  if (FAnswers.empty() && FScript != nullptr) {
    const TCommandLine* Next = FScript->Peek(0);
    if (Next != nullptr && Next->Verb == "answer") ExecuteLine(*FScript->Next(0));
  }
  if (!FAnswers.empty()) {
    ide::TModalResult Wanted = FAnswers.front();
    // The answer is used up even if it does not fit. With mrOk queued for a YesNo box, the default
    // answer is returned and the printed line carries a note.
    FAnswers.pop_front();
    bool Fits = false;
    switch (Buttons) {
      case ide::TMessageButtons::Ok: Fits = Wanted == ide::mrOk; break;
      case ide::TMessageButtons::OkCancel: Fits = Wanted == ide::mrOk || Wanted == ide::mrCancel; break;
      case ide::TMessageButtons::YesNo: Fits = Wanted == ide::mrYes || Wanted == ide::mrNo; break;
      case ide::TMessageButtons::YesNoCancel:
        Fits = Wanted == ide::mrYes || Wanted == ide::mrNo || Wanted == ide::mrCancel;
        break;
    }
    if (Fits)
      Answer = Wanted;
    else
      Note = " (the queued answer " + ide::ModalResultName(Wanted) + " is no button of this box)";
  }
  // The main window is the expected owner and adds nothing to the line; a zero handle or another
  // window is made visible.
  std::string OwnerText = Owner == MainWindowHandle ? "" : Owner == 0 ? " no-owner" : " foreign-owner";
  Print("messagebox \"" + OneLine(Caption) + "\" " + std::string(ide::MessageIconName(Icon)) + " " +
        std::string(ide::MessageButtonsName(Buttons)) + OwnerText + ": " + OneLine(Text) + " -> " +
        ide::ModalResultName(Answer) + Note);
  return Answer;
}

void THost::HtmlHelp(ide::TWindowHandle, std::string_view File, ide::THelpCommand Command, int Data) {
  if (Command == ide::THelpCommand::DisplayContents)
    Print("htmlhelp " + std::string(File) + " contents");
  else
    Print("htmlhelp " + std::string(File) + " context " + std::to_string(Data));
}

void THost::ShellOpen(std::string_view Verb, std::string_view Target) {
  Print("shell " + std::string(Verb) + " " + std::string(Target));
}

void THost::SetScreenCursor(ide::TCursor) {}

// The host keeps a plain pointer and does not own the action; the list relies on ActionDestroyed
// to stay valid.
void THost::ActionCreated(ide::TAction& Action) { FActions.push_back(&Action); }

// Erasing a pointer that is not listed does nothing, which matters for objects destroyed after
// UnloadPlugin has cleared the lists.
void THost::ActionDestroyed(ide::TAction& Action) { std::erase(FActions, &Action); }

void THost::TimerCreated(ide::TTimer& Timer) { FTimers.push_back(&Timer); }

void THost::TimerDestroyed(ide::TTimer& Timer) { std::erase(FTimers, &Timer); }

// ---------------------------------------------------------------------------
void* THost::Supports(std::string_view Iid) {
  TServices& S = *FServices;
  // Each cast selects the matching base before the type is lost. The bases of TServices lie at
  // different addresses, so returning &S itself would give the caller a wrong pointer for some of
  // them.
  if (Iid == ide::IProjectServices::Iid) return static_cast<ide::IProjectServices*>(&S);
  if (Iid == ide::IModuleServices::Iid) return static_cast<ide::IModuleServices*>(&S);
  if (Iid == ide::IIdeWindowServices::Iid) return static_cast<ide::IIdeWindowServices*>(&S);
  if (Iid == ide::IMessageServices::Iid) return static_cast<ide::IMessageServices*>(&S.Messages);
  // The older IDEs know the menu and About-box services only by their older
  // identifiers, the newer ones only by the newer.
  std::string_view MainWindowIid = FIde.OldServiceIds ? ide::IMainWindowServices::OldIid : ide::IMainWindowServices::Iid;
  std::string_view AboutIid = FIde.OldServiceIds ? ide::IAboutBoxServices::OldIid : ide::IAboutBoxServices::Iid;
  if (Iid == MainWindowIid) return static_cast<ide::IMainWindowServices*>(&S.Menus);
  if (Iid == AboutIid) return static_cast<ide::IAboutBoxServices*>(&S);
  return nullptr;
}

// Available only from the start of LoadPlugin until the entry point has returned; afterwards
// plug-ins get nullptr.
ide::ISplashScreenServices* THost::SplashScreenServices() {
  return FSplashShowing ? static_cast<ide::ISplashScreenServices*>(FServices.get()) : nullptr;
}

// ---------------------------------------------------------------------------
// The loop.

bool THost::UpdateActions() {
  bool Ok = true;
  // Iterates over a copy, since an update handler may create or destroy actions; the look-up skips
  // those destroyed meanwhile.
  std::vector<ide::TAction*> Actions = FActions;
  for (ide::TAction* A : Actions) {
    if (std::find(FActions.begin(), FActions.end(), A) == FActions.end()) continue;
    // Guarded stands left of && so that the remaining actions are still updated after one has
    // failed.
    Ok = Guarded([A] { A->Update(); }, "update of action " + A->Name) && Ok;
  }
  return Ok;
}

// Tells whether nothing is left to happen by itself. An armed timer counts as work however far off
// it is.
bool THost::Idle() {
  {
    std::lock_guard Lock(FQueueMutex);
    if (!FQueued.empty()) return false;
  }
  for (ide::TTimer* T : FTimers)
    if (T->Enabled() && T->OnTimer) return false;
  // Refreshes Enabled first, because an enabled action with "stop" in its name is taken as a sign
  // of work in progress.
  UpdateActions();
  for (ide::TAction* A : FActions)
    if (A->Enabled && ContainsText(A->Name, "stop")) return false;
  return true;
}

// Returns the host's running error total, which includes errors from before this script. FScript
// is set only during the run, so that nested message processing and MessageBox can read ahead in
// it.
int THost::RunScript(TScriptReader& Script) {
  FScript = &Script;
  while (!FQuit) {
    RunTimersAndQueue();
    std::optional<TCommandLine> Line = NextCommand();
    if (!Line) break;
    ExecuteLine(*Line);
  }
  FScript = nullptr;
  return FErrors;
}

std::optional<TCommandLine> THost::NextCommand() {
  // Timers and queued calls keep running while the user has not typed the
  // next command yet.
  while (FScript != nullptr && !FQuit) {
    if (std::optional<TCommandLine> Line = FScript->Next(0)) return Line;
    if (FScript->Ended()) break;
    // The wait is capped at 50 ms because Queue does not wake the reader. A timer due in 20 ms
    // shortens it to 20, and an overdue one gives 1, not zero or a negative wait.
    std::int64_t Wait = 50;
    for (ide::TTimer* T : FTimers)
      if (T->Enabled() && T->OnTimer) Wait = std::min(Wait, std::max<std::int64_t>(1, T->DueAt() - ide::SteadyMilliseconds()));
    if (std::optional<TCommandLine> Line = FScript->Next(static_cast<int>(Wait))) return Line;
    RunTimersAndQueue();
  }
  return std::nullopt;
}

bool THost::Execute(const std::string& Text) { return ExecuteLine(TCommandLine::Parse(Text, "command", 1)); }

bool THost::ExecuteLine(const TCommandLine& Line) {
  Print("> " + Line.Text);
  if (!Line.Error.empty()) {
    Fail(Line.Where() + ": " + Line.Error + ": " + Line.Text);
    return false;
  }
  for (const auto& [Verb, Command] : Commands()) {
    if (Verb != Line.Verb) continue;
    int Before = FErrors;
    bool Ok = false;
    // The lambda captures a copy: clang 14 cannot capture a structured binding.
    const auto Run = Command;
    if (!Guarded([&] { Ok = (this->*Run)(Line); }, Line.Where() + ": " + Line.Verb)) return false;
    // A command that returns false without reporting anything still counts as one error. If it has
    // called Fail, FErrors has already grown and is not raised again.
    if (!Ok && FErrors == Before) ++FErrors;
    return Ok;
  }
  Fail(Line.Where() + ": unknown command \"" + Line.Verb + "\" (kivide --help lists the commands)");
  return false;
}

}  // namespace kivide
