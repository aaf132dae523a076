// The script's commands (kivide --help describes them).
#include <chrono>
#include <filesystem>
#include <thread>

#include "ide/host/HostParts.h"
#include "platform/Registry.h"
#include "source/ProjectReader.h"

namespace kivide {

namespace {

// A file as the IDE names it: Windows paths as written, anything else made
// absolute.
std::string IdeFileName(const std::string& Name) {
  // A backslash anywhere, or a colon in second place, marks a Windows path, so "C:/Work/A.dproj"
  // comes back unchanged. Run from /home/u, "src/../A.dproj" becomes "/home/u/A.dproj".
  bool Windows = Name.find('\\') != std::string::npos || (Name.size() >= 2 && Name[1] == ':');
  if (Windows || Name.empty()) return Name;
  // With an error code passed in, a failing lookup of the current directory does not throw, and
  // the name is then used as typed.
  std::error_code Error;
  std::filesystem::path Path = std::filesystem::absolute(Name, Error);
  return Error ? Name : Path.lexically_normal().string();
}

// The whole text must be one number that is not negative: "1.5" passes, while "5s", "-1" and an
// empty text fail. Value is overwritten even on failure, so a caller must not use it then.
bool ReadNumber(const std::string& Text, double& Value) {
  char* End = nullptr;
  Value = std::strtod(Text.c_str(), &End);
  return End != Text.c_str() && *End == 0 && Value >= 0;
}

// Without a blank, find gives npos and the whole text is returned. CmdProject takes the IDE's
// first platform this way: "Win32 Win64" gives "Win32".
std::string FirstWord(std::string_view Text) { return std::string(Text.substr(0, Text.find(' '))); }

// Holds back the following commands while a wait or sleep lets the plug-in
// run (a timer's handler that processes messages would otherwise run them).
struct TWaiting {
  bool& Flag;
  // The value found on entry is put back, not plain false, so that a guard inside another one
  // leaves the outer hold in force. The destructor does it on every way out, exceptions included.
  bool Before;
  explicit TWaiting(bool& AFlag) : Flag(AFlag), Before(AFlag) { Flag = true; }
  ~TWaiting() { Flag = Before; }
};

}  // namespace

// A new command needs its entry here besides its method. All handlers share one signature: they
// take the split line and return false when the command failed. The table is built on the first
// call and then reused.
const std::vector<std::pair<std::string_view, THost::TCommand>>& THost::Commands() {
  static const std::vector<std::pair<std::string_view, TCommand>> Table{
      {"project", &THost::CmdProject},   {"config", &THost::CmdConfig},     {"platform", &THost::CmdPlatform},
      {"personality", &THost::CmdPersonality}, {"editor", &THost::CmdEditor}, {"action", &THost::CmdAction},
      {"shortcut", &THost::CmdShortCut}, {"click", &THost::CmdClick},       {"menu", &THost::CmdMenu},
      {"toolbar", &THost::CmdToolbar},   {"actions", &THost::CmdActions},   {"images", &THost::CmdImages},
      {"messages", &THost::CmdMessages}, {"message", &THost::CmdMessage},   {"dblclick", &THost::CmdDblClick},
      {"help", &THost::CmdHelp},         {"clear", &THost::CmdClear},       {"answer", &THost::CmdAnswer},
      {"dialog", &THost::CmdDialog},     {"about", &THost::CmdAbout},       {"splash", &THost::CmdSplash},
      {"ide", &THost::CmdIde},           {"wait", &THost::CmdWait},         {"sleep", &THost::CmdSleep},
      {"echo", &THost::CmdEcho},         {"quit", &THost::CmdQuit},
  };
  return Table;
}

// project FILE [CONFIG [PLATFORM [PERSONALITY]]] | project none
bool THost::CmdProject(const TCommandLine& L) {
  if (L.Args.empty() || L.Args.size() > 4) {
    Fail(L.Where() + ": usage: project FILE [CONFIG [PLATFORM [PERSONALITY]]], or project none");
    return false;
  }
  // "none" has this meaning only as the single argument; with a configuration after it, it is
  // taken as a file name.
  if (L.Args.size() == 1 && L.Args[0] == "none") {
    CloseProject();
    return true;
  }
  // A configuration or platform not given (or given empty) is the one the
  // project opens with, as its .dproj names it: the configuration, else
  // Debug; the platform when this IDE has it, else the IDE's first one.
  const std::string FileName = IdeFileName(L.Args[0]);
  std::string Config = L.Args.size() > 1 ? L.Args[1] : std::string();
  std::string Platform = L.Args.size() > 2 ? L.Args[2] : std::string();
  // A platform the IDE lacks is only noted, and the project still gets it. An IDE whose platform
  // list is empty gives no note.
  if (!Platform.empty() && !FIde.Platforms.empty() && !FIde.PlatformTargetCode(Platform))
    Print("note: " + IdeDisplayName(FIde) + " has no platform " + Platform);
  // The project's file is read only when it has something to supply; with both values given it is
  // not touched.
  if (Config.empty() || Platform.empty()) {
    kiv::TDprojStartSettings Start;
    // A missing or unreadable file is no failure of the command. The assignment is not reached
    // when reading throws, so Start keeps its initial values and the fallbacks below apply.
    try {
      if (const std::string Dproj = kiv::DprojOfProject(FileName); !Dproj.empty())
        Start = kiv::ReadDprojStartSettings(Dproj);
    } catch (const std::exception&) {
      // No project file, or one that cannot be read: the IDE's defaults.
    }
    if (Config.empty()) Config = Start.Config.empty() ? "Debug" : Start.Config;
    // If the file names Linux64 and the IDE has "Win32 Win64", the lookup finds no target code and
    // Win32 is taken.
    if (Platform.empty())
      Platform = FIde.PlatformTargetCode(Start.Platform) ? Start.Platform : FirstWord(PlatformNames(FIde));
  }
  // The personality is not read from the project's file: without a fourth argument it is this
  // fixed one.
  SetProject(FileName, Config, Platform, L.Args.size() > 3 ? L.Args[3] : "Delphi.Personality");
  return true;
}

// config NAME | platform NAME | personality NAME: one property of the
// active project.
bool THost::SetProjectProperty(const TCommandLine& L, std::string THost::TProjectState::*Property) {
  // One test covers both failures. With no project the message says so, even when the number of
  // arguments is wrong too. The name itself is stored as given.
  if (L.Args.size() != 1 || !FProject) {
    Fail(L.Where() + (FProject ? ": usage: " + L.Verb + " NAME" : std::string(": no active project")));
    return false;
  }
  (*FProject).*Property = L.Args[0];
  return true;
}

// The member pointer tells SetProjectProperty which string of the active project to overwrite, so
// the three commands share its checks.
bool THost::CmdConfig(const TCommandLine& L) { return SetProjectProperty(L, &TProjectState::Config); }
bool THost::CmdPlatform(const TCommandLine& L) { return SetProjectProperty(L, &TProjectState::Platform); }
bool THost::CmdPersonality(const TCommandLine& L) { return SetProjectProperty(L, &TProjectState::Personality); }

// editor FILE | editor none
bool THost::CmdEditor(const TCommandLine& L) {
  if (L.Args.size() != 1) {
    Fail(L.Where() + ": usage: editor FILE, or editor none");
    return false;
  }
  // An empty name stands for no editor. IdeFileName passes an empty argument through unchanged, so
  // that has the same effect as "none".
  SetEditor(L.Args[0] == "none" ? std::string() : IdeFileName(L.Args[0]));
  return true;
}

// action CAPTION|NAME
bool THost::CmdAction(const TCommandLine& L) {
  // The arguments are taken together as one text, because a caption may contain blanks.
  std::string Text = L.RestFrom(0);
  if (Text.empty()) {
    Fail(L.Where() + ": usage: action CAPTION|NAME");
    return false;
  }
  // An update may change captions, and FindAction compares with them, so it has to come before the
  // search.
  UpdateActions();
  ide::TAction* Action = FindAction(Text);
  if (Action == nullptr) {
    Fail(L.Where() + ": no action \"" + Text + "\" (\"actions\" lists them)");
    return false;
  }
  // True here does not mean that a handler ran: RunAction also succeeds for an action that is
  // disabled or has no handler, and prints which it was.
  return RunAction(*Action);
}

// shortcut KEYS
bool THost::CmdShortCut(const TCommandLine& L) {
  // Zero stands for a wrong number of arguments as well as for a text that names no key, so one
  // usage message serves both.
  ide::TShortCut Key = L.Args.size() == 1 ? ide::TextToShortCut(L.Args[0]) : 0;
  if (Key == 0) {
    Fail(L.Where() + ": usage: shortcut KEYS (e.g. Ctrl+Shift+F9)");
    return false;
  }
  UpdateActions();
  if (ide::TAction* Action = FindActionByShortCut(Key)) return RunAction(*Action);
  // A key that belongs to no action is an ordinary outcome, as in an IDE where pressing it does
  // nothing; the script's error count is left alone.
  Print("no action has the shortcut " + ide::ShortCutToText(Key));
  return true;
}

// click NAME: a main-menu item by its name
bool THost::CmdClick(const TCommandLine& L) {
  // A null Item means either a wrong number of arguments or an unknown name; the message below
  // tells them apart by the count.
  ide::TMenuItem* Item = L.Args.size() == 1 ? FindMenuItem(L.Args[0]) : nullptr;
  if (Item == nullptr) {
    Fail(L.Where() + (L.Args.size() == 1 ? ": no menu item \"" + L.Args[0] + "\"" : ": usage: click MENUITEM"));
    return false;
  }
  // The emulated menu's own items are made without an action, so clicking FileNewItem ends here
  // unless something has given it one.
  if (Item->Action() == nullptr) {
    Print("menu item " + Item->Name + " has no action");
    return true;
  }
  return RunAction(*Item->Action());
}

// menu [NAME]
bool THost::CmdMenu(const TCommandLine& L) {
  // Items show the caption and state of their actions, so these are brought up to date before
  // printing.
  UpdateActions();
  if (L.Args.empty()) {
    // The root is only a container for the menu bar, so its own line is left out and its children
    // start at depth 0.
    PrintMenu(*FMainMenu, 0, false);
    return true;
  }
  ide::TMenuItem* Item = FindMenuItem(L.Args[0]);
  if (Item == nullptr || L.Args.size() > 1) {
    Fail(L.Where() + (L.Args.size() > 1 ? ": usage: menu [NAME]" : ": no menu item \"" + L.Args[0] + "\""));
    return false;
  }
  PrintMenu(*Item, 0, true);
  return true;
}

// toolbar [NAME]
bool THost::CmdToolbar(const TCommandLine& L) {
  UpdateActions();
  // Tells an unknown name, which is an error, from a listing without a name, which succeeds even
  // if there are no toolbars.
  bool Found = false;
  for (const auto& Bar : FToolBars) {
    if (!L.Args.empty() && !SameText(Bar->Name, L.Args[0])) continue;
    Found = true;
    std::string Line = "toolbar " + Bar->Name + " \"" + Bar->Caption + "\"";
    if (!Bar->Visible) Line += " (hidden)";
    if (!Bar->Enabled) Line += " (disabled)";
    Print(Line);
    for (const auto& Button : Bar->Buttons) {
      std::string B = "  " + Button->Name;
      if (Button->Divider) B += " (divider)";
      // A button without an action prints its name only. With a disabled one the line reads, for
      // example: MyButton -> MyAction "Run it" (disabled) image 40 MYBMP.
      if (ide::TAction* A = Button->Action()) {
        B += " -> " + A->Name + " \"" + A->Caption + "\"";
        if (!A->Enabled) B += " (disabled)";
        B += " image " + ImageName(A->ImageIndex);
      }
      Print(B);
    }
  }
  if (!Found && !L.Args.empty()) {
    Fail(L.Where() + ": no toolbar \"" + L.Args[0] + "\"");
    return false;
  }
  return true;
}

// actions
bool THost::CmdActions(const TCommandLine& L) {
  if (!L.Args.empty()) {
    Fail(L.Where() + ": usage: actions");
    return false;
  }
  UpdateActions();
  for (ide::TAction* A : FActions) {
    // An action without a shortcut prints "-", so that the field keeps its place in the line for
    // scripts that read it.
    std::string Key = ide::ShortCutToText(A->ShortCut);
    // The caption is printed with its ampersands, although the action command compares it without
    // them. Category and hint appear only when they are set.
    Print(A->Name + " \"" + A->Caption + "\" " + (A->Enabled ? "enabled" : "disabled") + " " +
          (Key.empty() ? "-" : Key) + " image " + ImageName(A->ImageIndex) +
          (A->Category.empty() ? "" : " category \"" + A->Category + "\"") +
          (A->Hint.empty() ? "" : " hint \"" + A->Hint + "\""));
  }
  return true;
}

// images: those the plug-ins added to the IDE's image list
bool THost::CmdImages(const TCommandLine&) {
  for (std::size_t I = 0; I < FImages.size(); ++I) {
    const ide::TBitmap& B = FImages[I].first;
    // FImages holds only the added images, so the IDE's own count is added to get the index a
    // plug-in uses: with 40 of them, the first added image is number 40.
    Print(ImageName(FIdeImageCount + static_cast<int>(I)) + " " + std::to_string(B.Width) + "x" +
          std::to_string(B.Height) + " mask " + ColorText(FImages[I].second));
  }
  return true;
}

// messages [GROUP]
bool THost::CmdMessages(const TCommandLine& L) {
  if (L.Args.size() > 1) {
    Fail(L.Where() + ": usage: messages [GROUP]");
    return false;
  }
  // Having no group at all is not an error unless a group was asked for by name; that case goes on
  // to ViewGroup.
  if (L.Args.empty() && FGroups.empty()) {
    Print("no messages");
    return true;
  }
  TMessageGroup* Group = ViewGroup(L, 0);
  if (Group == nullptr) return false;
  // A message may be dropped while the plug-in runs inside a drawing call:
  // the list is copied first.
  auto Messages = Group->Messages;
  // The count comes from the copy, so it agrees with the lines that follow even if the group
  // changes meanwhile. The printed numbers start at 1.
  Print("group " + Group->Name() + ": " + std::to_string(Messages.size()) + " messages");
  for (std::size_t I = 0; I < Messages.size(); ++I)
    Print(std::to_string(I + 1) + ": " + DescribeMessage(*Messages[I], false));
  return true;
}

// message N [GROUP]
bool THost::CmdMessage(const TCommandLine& L) {
  // The shared pointer keeps the message alive while its own code runs, even if that code drops it
  // from its group. CmdDblClick and CmdHelp rely on the same.
  auto Message = MessageAt(L, 0);
  if (!Message) return false;
  Print(L.Args[0] + ": " + DescribeMessage(*Message, true));
  return true;
}

// dblclick N [GROUP]
bool THost::CmdDblClick(const TCommandLine& L) {
  auto Message = MessageAt(L, 0);
  if (!Message) return false;
  std::string File = Message->FileName();
  // A message without a file is a valid one: the command reports it, succeeds and leaves the
  // editor as it was.
  if (File.empty()) {
    Print("open nothing (message " + L.Args[0] + " names no file)");
    return true;
  }
  Print("open " + File + " line " + std::to_string(Message->LineNumber()) + " column " +
        std::to_string(Message->ColumnNumber()));
  // The name goes on as the message gives it, without IdeFileName. Line and column are only
  // printed, since the editor state holds just a file name.
  SetEditor(File);
  return true;
}

// help N [GROUP]
bool THost::CmdHelp(const TCommandLine& L) {
  auto Message = MessageAt(L, 0);
  if (!Message) return false;
  Message->ShowHelp();
  return true;
}

// clear [GROUP]
bool THost::CmdClear(const TCommandLine& L) {
  if (L.Args.empty()) {
    // Only the messages go. The groups stay in FGroups, and pointers to them remain valid.
    for (auto& Group : FGroups) Group->Messages.clear();
    return true;
  }
  TMessageGroup* Group = ViewGroup(L, 0);
  if (Group == nullptr) return false;
  Group->Messages.clear();
  return true;
}

// answer ok|cancel|yes|no ...
bool THost::CmdAnswer(const TCommandLine& L) {
  if (L.Args.empty()) {
    Fail(L.Where() + ": usage: answer ok|cancel|yes|no ...");
    return false;
  }
  // Answers are collected first, so that a bad word leaves the queue untouched: "answer ok maybe"
  // fails and queues nothing, not even the ok.
  std::vector<ide::TModalResult> Answers;
  for (const std::string& A : L.Args) {
    ide::TModalResult R = ide::ModalResultFromName(A);
    if (R != ide::mrOk && R != ide::mrCancel && R != ide::mrYes && R != ide::mrNo) {
      Fail(L.Where() + ": \"" + A + "\" is no answer (ok, cancel, yes, no)");
      return false;
    }
    Answers.push_back(R);
  }
  // New answers line up behind those not yet used, so several answer commands add up.
  FAnswers.insert(FAnswers.end(), Answers.begin(), Answers.end());
  return true;
}

// The work is done on the topmost open form, and the command fails when none is open.
bool THost::CmdDialog(const TCommandLine& L) { return DialogCommand(L); }

// about: the About box's entries
bool THost::CmdAbout(const TCommandLine&) {
  Print("about " + IdeDisplayName(FIde));
  for (const auto& Entry : FAboutEntries) {
    // A slot without an entry is passed over, so fewer lines than slots may appear.
    if (!Entry) continue;
    Print("  \"" + Entry->Title + "\" \"" + Entry->Version + "\" image " +
          (Entry->Image.Name.empty() ? "(unnamed)" : Entry->Image.Name) + " " + std::to_string(Entry->Image.Width) +
          "x" + std::to_string(Entry->Image.Height) + (Entry->Unregistered ? " unregistered" : "") +
          (Entry->LicenseStatus.empty() ? "" : " license \"" + Entry->LicenseStatus + "\"") + ": " +
          OneLine(Entry->Description));
  }
  return true;
}

// splash: the splash screen's entries
bool THost::CmdSplash(const TCommandLine&) {
  for (const auto& [Image, Caption] : FSplashEntries)
    Print("splash \"" + Caption + "\" image " + (Image.Name.empty() ? "(unnamed)" : Image.Name) + " " +
          std::to_string(Image.Width) + "x" + std::to_string(Image.Height));
  return true;
}

// ide: the IDE this host stands in for
bool THost::CmdIde(const TCommandLine&) {
  // The registry is loaded anew for each command, so a change made since the last one shows. An
  // empty RootDir prints as "(none)".
  plat::TUserRegistry Registry = plat::TUserRegistry::LoadCurrentUser();
  std::string Root = Registry.ReadString(FIde.RegistryKey, "RootDir");
  Print("ide " + IdeDisplayName(FIde) + " package " + std::to_string(FIde.PackageVersion));
  Print("  registry HKEY_CURRENT_USER\\" + std::string(FIde.RegistryKey) +
        " RootDir " + (Root.empty() ? "(none)" : Root));
  Print("  platforms " + (FIde.Platforms.empty() ? std::string("(none: one fixed target)") : PlatformNames(FIde)));
  Print(std::string("  services ") + (FIde.OldServiceIds ? "older menu and About-box identifiers" : "current identifiers"));
  Print("  plug-in " + (FLibraryName.empty() ? std::string("(none)") : BaseName(FLibraryName)));
  return true;
}

// wait [SECONDS]: until the plug-in is idle
bool THost::CmdWait(const TCommandLine& L) {
  // The default also stands as text in the timeout message below; the two must be changed
  // together.
  double Seconds = 60;
  if (L.Args.size() > 1 || (L.Args.size() == 1 && !ReadNumber(L.Args[0], Seconds))) {
    Fail(L.Where() + ": usage: wait [SECONDS]");
    return false;
  }
  // A modal loop runs its commands one after another, so the code that opened the dialog could not
  // finish before this command returned.
  if (!FModalForms.empty() || FNesting > 0) {
    Fail(L.Where() + ": wait cannot run while a dialog is open or a command is under way");
    return false;
  }
  // The steady clock is not moved by changes to the system time, so the limit holds.
  auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
  TWaiting Waiting(FWaiting);
  while (true) {
    // Work comes before both tests: "wait 0" still gives timers and queue one round. Being idle is
    // tested before the deadline, so a plug-in that finishes in the last round counts as a
    // success.
    RunTimersAndQueue();
    if (Idle()) return true;
    if (std::chrono::steady_clock::now() >= Deadline) {
      Fail(L.Where() + ": still busy after " + (L.Args.empty() ? std::string("60") : L.Args[0]) + " s");
      return false;
    }
    // The short pause keeps the loop from using a whole processor core while other threads work.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// sleep MILLISECONDS: lets time pass with the message loop running
bool THost::CmdSleep(const TCommandLine& L) {
  double Ms = 0;
  if (L.Args.size() != 1 || !ReadNumber(L.Args[0], Ms)) {
    Fail(L.Where() + ": usage: sleep MILLISECONDS");
    return false;
  }
  auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(Ms);
  TWaiting Waiting(FWaiting);
  // The body runs before the time is tested, so "sleep 0" still serves the loop once. Unlike wait,
  // sleep ignores whether the plug-in is idle and may be used while a dialog is open.
  do {
    RunTimersAndQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < Deadline);
  return true;
}

bool THost::CmdEcho(const TCommandLine& L) {
  Print(L.RestFrom(0));
  return true;
}

bool THost::CmdQuit(const TCommandLine&) {
  // Only the flag is set; the command itself returns normally and counts as a success.
  FQuit = true;
  return true;
}

}  // namespace kivide
