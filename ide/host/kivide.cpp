// kivide: the headless IDE. It loads one wizard library, offers it the
// IDE's services and runs a script of user commands against it.
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "ide/host/Host.h"
#include "platform/BuildCommit.h"
#include "platform/CheckedOutput.h"

namespace {

// Set only while the host in RunKivide is alive, and null before and after. The two exported
// functions below hand it to the plug-in.
kivide::THost* GHost = nullptr;

// Printed as it stands by --help. The option parser does not consult it, so a new option or IDE
// version has to be added here by hand. A closing parenthesis directly followed by a double quote
// would end the literal early.
constexpr const char* Help = R"(usage: kivide [OPTION...]

Loads a plug-in library into a headless IDE, calls its INITWIZARD0001 and
runs commands against it, one per line, from scripts or standard input.

Options:
  --ide VERSION        the IDE to stand in for, by package version: 100 120
                       140 150 160 170 180 200 210 250 260 280 (the x86
                       builds) 290 370 (the x86-64 builds); default: the
                       newest one of kivide's own processor
  --plugin FILE|none   the library to load (default: the build for that IDE
                       beside kivide, e.g. libKiv13_x64.so for 370)
  --project FILE       the active project at start; with --config NAME
                       and --platform NAME (default: those the project's
                       .dproj opens with, else Debug and the IDE's first
                       platform) and --personality NAME (default
                       Delphi.Personality)
  --editor FILE        the file in the editor at start
  --script FILE|-      runs the commands of FILE ("-": standard input); may
                       be given more than once
  -e, --exec COMMAND   runs one command; may be given more than once
                       (scripts and commands run in the order given; with
                       none of them, standard input is read)
  --refuse-menu NAME   the menu refuses insertions next to item NAME
  --remove-menu NAME   the main menu has no item NAME
  --version            the version and commit of this build
  --help               this text

Commands (blank lines and lines beginning with # are skipped; an argument
in double quotes may hold blanks; every command is echoed as "> command"):
  project FILE [CONFIG [PLATFORM [PERSONALITY]]]   set the active project
                                        (CONFIG, PLATFORM left out or "":
                                        as with --project)
  project none                          close it
  config NAME | platform NAME | personality NAME   change the active project
  editor FILE | editor none             the file in the editor
  action CAPTION|NAME                   run an action, found by component
                                        name, caption, or caption beginning
                                        (after the IDE updated every action;
                                        a disabled one is reported, not run)
  shortcut KEYS                         press a shortcut, e.g. Ctrl+Shift+F9
  click NAME                            click a main-menu item by name
  menu [NAME]                           the main menu (or one item's subtree)
  toolbar [NAME]                        toolbars and their buttons
  actions                               every action: name, caption,
                                        enabled, shortcut, image, category
  images                                images the plug-in added
  messages [GROUP]                      the message view (the group in front
                                        by default): "N: text | font size
                                        style colour on background", as each
                                        message drew itself
  message N [GROUP]                     one message in full
  dblclick N [GROUP]                    prints the file and line the IDE
                                        opens and makes it the editor's file
  help N [GROUP]                        asks message N for its help
  clear [GROUP]                         clears the message view
  answer ok|cancel|yes|no ...           queues answers for message boxes
                                        (without one a box takes its first
                                        button; an "answer" right after the
                                        command that opens a box also serves)
  dialog [show]                         the open dialog's controls
  dialog items NAME                     a list's items
  dialog set NAME TEXT                  type into an edit, pick a list entry
                                        by text, arm a common dialog
  dialog check NAME [on|off]            a check box
  dialog select NAME INDEX|TEXT         a list, combo box, radio group, tree
  dialog checkitem NAME INDEX [on|off]  an item of a check list
  dialog page NAME                      click the tab of a page
  dialog click NAME | dblclick NAME     a button, label or list
  dialog key KEYS                       press a key in the dialog (F1, Esc)
  dialog close                          the close box
  about | splash                        the About box and splash entries
  ide                                   the IDE this host stands in for
  wait [SECONDS]                        until the plug-in is idle: no call
                                        queued, no timer enabled, no "Stop"
                                        action enabled (default 60 s; an
                                        error when it runs out)
  sleep MILLISECONDS                    let time pass (timers run)
  echo TEXT                             print TEXT
  quit                                  unload the plug-in and end

While the plug-in runs (it lets the IDE process messages, e.g. during an
analysis in process) the next commands run as they arrive, up to a wait,
sleep or quit: "action Analyze project", "action Stop analysis", "wait"
stops a run under way. A dialog's modal loop takes the commands that follow
until the dialog closes.

Output: one line per event: "messagebox "CAPTION" ICON BUTTONS: TEXT ->
ANSWER", "htmlhelp FILE contents|context N", "shell VERB TARGET", "dialog
NAME "CAPTION" opened|closed: RESULT", "open FILE line N column N". Errors
go to standard error as "error: SOURCE:LINE: ...".
Exit status: 0, 1 when a command failed, 2 when the plug-in could not be
loaded or the command line is wrong.
)";

// The folder of the running program, taken from the link Linux keeps in /proc. The link leads to
// the real file, so a start through a symbolic link still finds the library beside the program. A
// program at /opt/kiv/kivide gives /opt/kiv; when the link cannot be read, the current folder
// serves.
std::string OwnFolder() {
  char Buffer[PATH_MAX];
  ssize_t N = readlink("/proc/self/exe", Buffer, sizeof Buffer - 1);
  if (N <= 0) return ".";
  // readlink writes no terminating zero, so the string is built from the length it returned.
  return std::filesystem::path(std::string(Buffer, static_cast<std::size_t>(N))).parent_path().string();
}

// Returns the exit status for a wrong command line, so that the parser can report and leave in one
// statement.
int Usage(const std::string& Why) {
  std::cerr << "kivide: " << Why << " (kivide --help)" << std::endl;
  return 2;
}

}  // namespace

// Kept apart from main so that each of its early returns still passes through the flush and the
// output check there.
static int RunKivide(int argc, char** argv, std::ostream& Out);

// Wraps the run in checked output: everything goes through Out, and a write that failed is found
// when Output closes, after the run. Output is declared before Out because the stream uses it as
// its buffer and must be destroyed first.
int main(int argc, char** argv) {
  // A reader that went away is a failed write, told as such, not a silent
  // death by signal.
  std::signal(SIGPIPE, SIG_IGN);
  plat::TCheckedOutput Output;
  std::ostream Out(&Output);
  // A line on standard error comes after the output written before it.
  std::ostream* const Tied = std::cerr.tie(&Out);
  int Status = RunKivide(argc, argv, Out);
  // Must come before Close, so that text still held back is written and counted in the check.
  Out.flush();
  // std::cerr outlives Out. Left tied, its next write would flush a stream that no longer exists.
  std::cerr.tie(Tied);
  if (const int Error = Output.Close(); Error != 0) {
    std::cerr << "kivide: standard output: " << std::strerror(Error) << "; the output was not written whole\n";
    // Lost output turns success into 1, but a status of 1 or 2 from the run itself is kept.
    if (Status == 0) Status = 1;
  }
  return Status;
}

// The plug-in finds the IDE's application object and services by these names.
extern "C" ide::IApplication* KivIdeApplication() { return GHost; }
// C linkage keeps the names unmangled, so the plug-in can find them by plain name. Both functions
// return the same host, each as a different interface, and null while no host exists.
extern "C" ide::IIdeServices* KivIdeServices() { return GHost; }

// Runs in three stages: read the options and queue the scripts, prepare the host with project,
// editor and plug-in, then run the queue. Returns 0, 1 when a command failed, or 2 when the run
// could not begin.
static int RunKivide(int argc, char** argv, std::ostream& Out) {
  // By default the newest IDE whose plug-in build this kivide can load.
  int Package = 0;
  // The loop does not stop at a match, so the last build of this processor's width wins; the table
  // has to list newer builds later. Pointers of 8 bytes stand for a 64-bit kivide: with 290 and
  // then 370 matching, 370 is chosen.
  for (const kiv::TKivBuild& B : kiv::kKivBuilds)
    if (B.Is64Bit == (sizeof(void*) == 8)) Package = B.PackageVersion;
  std::string Plugin, Project, Config, Platform, Personality = "Delphi.Personality", Editor;
  kivide::THostOptions Options;
  kivide::TScriptReader Script;
  bool HaveScript = false;

  for (int I = 1; I < argc; ++I) {
    std::string Arg = argv[I];
    // Takes the next argument as the option's value, even one that begins with "-", as "--script
    // -" needs. At the end of the line it returns false and moves nothing, so the option falls
    // through to the error branch. It stands after the name test in each condition so that only
    // the matching option takes a value.
    auto Value = [&](std::string& Into) {
      if (I + 1 >= argc) return false;
      Into = argv[++I];
      return true;
    };
    std::string V;
    if (Arg == "--help" || Arg == "-h") {
      Out << Help;
      return 0;
    } else if (Arg == "--version") {
      Out << plat::VersionLine("kivide") << '\n';
      return 0;
    } else if (Arg == "--ide" && Value(V)) {
      char* End = nullptr;
      Package = static_cast<int>(std::strtol(V.c_str(), &End, 10));
      // Trailing characters, as in "370x", are refused along with versions that have no build. A
      // version chosen here is therefore sure to be found again when Options.Ide is looked up.
      if (*End != 0 || kiv::FindBuildByPackage(Package) == nullptr) return Usage("no IDE of package version " + V);
    } else if (Arg == "--plugin" && Value(Plugin)) {
    } else if (Arg == "--project" && Value(Project)) {
    } else if (Arg == "--config" && Value(Config)) {
    } else if (Arg == "--platform" && Value(Platform)) {
    } else if (Arg == "--personality" && Value(Personality)) {
    } else if (Arg == "--editor" && Value(Editor)) {
    } else if (Arg == "--script" && Value(V)) {
      // Queued as it is met, which gives scripts and --exec commands the order of the command
      // line. A missing file ends the program here, before a host exists or a plug-in is loaded.
      if (!Script.AddFile(V)) return Usage("cannot read the script " + V);
      HaveScript = true;
    } else if ((Arg == "-e" || Arg == "--exec") && Value(V)) {
      Script.AddLine(V, "command line");
      HaveScript = true;
    } else if (Arg == "--refuse-menu" && Value(V)) {
      Options.RefusedMenuTargets.push_back(V);
    } else if (Arg == "--remove-menu" && Value(V)) {
      Options.RemovedMenuItems.push_back(V);
    } else {
      // A known option at the end of the line without its value also lands here, hence the double
      // wording.
      return Usage(Arg.starts_with("-") ? "unknown option or missing value: " + Arg : "unexpected argument " + Arg);
    }
  }
  // Standard input is read by default only when neither a script nor a command was given;
  // otherwise it takes "--script -" to have it read.
  if (!HaveScript) Script.AddFile("-");
  Options.Ide = kiv::FindBuildByPackage(Package);
  // Needs Options.Ide from the line above. For 370 the name becomes libKiv13_x64.so in kivide's
  // own folder. "none" is not empty and so passes through unchanged.
  if (Plugin.empty()) Plugin = OwnFolder() + "/lib" + std::string(Options.Ide->Deliverable) + ".so";

  int Status = 0;
  {
    // The inner block ends the host's life before the function returns, while the options and the
    // script it was given still exist.
    kivide::THost Host(Options, Out, std::cerr);
    // Set before the plug-in is loaded, because the library may ask for the application object or
    // the services as soon as its code runs.
    GHost = &Host;
    std::string Setup;
    // The options become an ordinary "project" command, so they take the same path as one in a
    // script. With only a.dproj given, it reads: project "a.dproj" "" "" "Delphi.Personality". The
    // empty quotes hold the places of configuration and platform; without them the personality
    // would be read as the configuration. Without --project the other three options have no
    // effect.
    if (!Project.empty()) {
      // An empty configuration or platform is the project's own.
      Setup = "project \"" + Project + "\" \"" + Config + "\" \"" + Platform + "\" \"" + Personality + "\"";
    }
    // Project and editor are set before the plug-in is loaded, so it finds them in place from the
    // start. The first failure skips whatever comes after it.
    bool Ok = (Setup.empty() || Host.Execute(Setup)) && (Editor.empty() || Host.Execute("editor \"" + Editor + "\""));
    if (Ok && Plugin != "none") Ok = Host.LoadPlugin(Plugin);
    if (!Ok) {
      // A project or editor that could not be set counts like a failed load: the script is not run
      // at all.
      Status = 2;
    } else {
      Host.RunScript(Script);
      // One failed command does not change the status by itself; the host's error count is read
      // once the script is over.
      Status = Host.Errors() > 0 ? 1 : 0;
    }
    // Also reached when loading failed or no plug-in was wanted. It comes before GHost is cleared
    // so that the plug-in can still reach its host while it shuts down.
    Host.UnloadPlugin();
    GHost = nullptr;
  }
  return Status;
}
