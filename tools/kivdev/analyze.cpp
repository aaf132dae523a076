// kivdev analyze [--target N] [--config NAME] [--module FILE] [--quick]
// [--checks all|none|ide|CODE,...] [--search DIR]... [--set FIELD=VALUE]...
// [--options FILE] [--library FILE] MAIN: one whole analysis through the
// engine library, as the IDE plug-in and the runner make it. The library is
// loaded with dlopen and bound by the names of its exports; it is the one
// given by --library, else the one named by the environment variable
// KIV_ENGINE_LIBRARY, else the library of kivdev's own bitness beside kivdev.
//
// The option record starts as the plug-in's defaults with every check on
// (--options FILE: the 17240 bytes of FILE instead, every check as FILE has
// it); --checks chooses the checks (codes such as WARN5, comma-separated, in
// any letter case; ide: the check sets and category switches the IDE
// plug-in's options give a run of MAIN); --search adds folders to the unit
// search path (through the library search path of the registry the engine
// reads); --set sets any field of the record by its name (text, 0/1, a
// byte, or a check set in decimal or 0x hexadecimal), applied in order,
// last.
//
// Output: every message of the engine as delivered, in UTF-8, one per line;
// kivdev's own lines go to standard error.
// Exit status: 0 when the run completed (its end line "#<count>;0" came
// last), 1 when it ended with an error, a cancel or "Busy", or had nothing
// to analyse (no such main file or main source, a main file without a
// program, library, package or unit: a line on standard error says which),
// 2 on a usage error (one line says what is wrong), when MAIN cannot give
// the run asked for (a folder, a project file without a main source, a
// configuration the project lacks) or when the library cannot be loaded.
// SIGINT cancels the run; the engine then ends it at its next message.
// --help (-h) prints the options.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "analysis/CodeHandler.h"
#include "analysis/ProjectParse.h"
#include "analysis/CheckCatalogue.h"
#include "analysis/VoxcoreExports.h"
#include "foundation/CompilerTargets.h"
#include "foundation/ProductFolders.h"
#include "foundation/IdeBuilds.h"
#include "kivdev.h"
#include "temporary_paths.h"
#include "platform/Module.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/Utf.h"
#include "plugin/OptionsHandler.h"
#include "source/ProjectReader.h"

namespace {

constexpr const char* kUsage =
    "[--target N] [--config NAME] [--module FILE] [--quick] [--checks all|none|ide|CODE,...] [--search DIR]... "
    "[--set FIELD=VALUE]... [--options FILE] [--library FILE] MAIN";

constexpr const char* kHelp =
    "Analyses MAIN (a .dproj, .dpr, .dpk or .pas) with the engine library and prints every message of the run,\n"
    "one a line: the progress, the \"===Parsed\" statistics, one \"@\" line per finding\n"
    "(category;element;file;check code;text;line;help context), the summary and the end line \"#<findings>;0\".\n"
    "\n"
    "  --target N         compiler target by number, 0..127 (kivdev targets lists them; default: Delphi 13's\n"
    "                     target for the platform of the project's .dproj, else 119)\n"
    "  --config NAME      the project's build configuration, by its exact name\n"
    "  --module FILE      analyse this unit of the project alone\n"
    "  --quick            the quick analysis\n"
    "  --checks WHICH     all (the default), none, ide (the IDE plug-in's checks and excluded folders,\n"
    "                     from its options file) or codes such as WARN5,CONV3 (kivdev checks lists them)\n"
    "  --search DIR       add a folder to the unit search path (repeatable)\n"
    "  --set FIELD=VALUE  set a field of the engine's option record by its name (repeatable, applied last)\n"
    "  --options FILE     take the whole option record from FILE\n"
    "  --library FILE     another engine library (also: KIV_ENGINE_LIBRARY)\n"
    "  -h, --help         this help\n"
    "\n"
    "Exit status: 0 the run completed; 1 it ended with an error or a cancel, or its report could not be\n"
    "written whole; 2 the command line or MAIN cannot give the run asked for.\n";

#if defined(__i386__)
constexpr const char* kEngineFileName = "libQuibrex.Voxcore32.so";
#else
constexpr const char* kEngineFileName = "libQuibrex.Voxcore64.so";
#endif

void SetAllChecks(kiv::TEngineOptions& Options, bool On) {
  for (const kiv::TCheckInfo& Check : kiv::AllChecks()) kiv::SetCheckEnabled(Options, Check, On);
}

// The plug-in's defaults for the record, with every check on.
kiv::TEngineOptions DefaultOptions(kiv::TCompilerTarget Target) {
  kiv::TEngineOptions Options{};
  kiv::SetEngineOptionText(Options.ExcludedDirs, kiv::GetIdeRootDir(kiv::IdeRegistryKey(Target)) + "<+>");
  Options.ExcludeDelphiSource = 1;
  Options.ShowImplLineNumber = 1;
  Options.ShowVRTReportPrefix = 1;
  kiv::SetEngineOptionText(Options.SubprogramDisplay, "subprogram");
  kiv::SetEngineOptionText(Options.SuppressedLineMarker, "VRTOFF");
  SetAllChecks(Options, true);
  Options.AlertsEnabled = Options.ConventionsEnabled = Options.OptimizationsEnabled = Options.ReductionsEnabled = 1;
  return Options;
}

std::string OwnFolder() {
  std::vector<char> Path(4096);
  const ssize_t N = ::readlink("/proc/self/exe", Path.data(), Path.size() - 1);
  if (N <= 0) return ".";
  const std::string Exe(Path.data(), static_cast<std::size_t>(N));
  const std::size_t Slash = Exe.rfind('/');
  return Slash == std::string::npos ? "." : Exe.substr(0, Slash);
}

// SIGINT reaches Cancel through a pipe: the handler only writes a byte, and
// a watcher thread makes the call.
int CancelPipe[2] = {-1, -1};

void OnInterrupt(int) {
  const char Byte = 'c';
  [[maybe_unused]] const ssize_t N = ::write(CancelPipe[1], &Byte, 1);
}

class TInterruptWatcher {
 public:
  explicit TInterruptWatcher(kiv::TCancelProc Cancel) {
    if (::pipe(CancelPipe) != 0) return;
    FThread = std::thread([Cancel] {
      char Byte = 0;
      while (::read(CancelPipe[0], &Byte, 1) == 1 && Byte == 'c') Cancel();
    });
    struct sigaction Action {};
    Action.sa_handler = &OnInterrupt;
    sigemptyset(&Action.sa_mask);
    sigaction(SIGINT, &Action, &FPrevious);
  }
  ~TInterruptWatcher() {
    if (!FThread.joinable()) return;
    sigaction(SIGINT, &FPrevious, nullptr);
    const char Stop = 'q';
    [[maybe_unused]] const ssize_t N = ::write(CancelPipe[1], &Stop, 1);
    FThread.join();
    ::close(CancelPipe[0]);
    ::close(CancelPipe[1]);
    CancelPipe[0] = CancelPipe[1] = -1;
  }
  TInterruptWatcher(const TInterruptWatcher&) = delete;
  TInterruptWatcher& operator=(const TInterruptWatcher&) = delete;

 private:
  std::thread FThread;
  struct sigaction FPrevious {};
};

struct TPrinter {
  std::ostream* Out;
  kiv::TFreeStringProc FreeString;
  std::string Last;
  // What the run said about its main file, for the line kivdev adds.
  bool CannotFind = false;
  std::string CannotFindText;  // the engine's line for it
  bool NotSource = false;
  // The engine's line for a check or an expression's analysis that failed.
  std::string Failure;
  static void KIV_STDCALL Receive(void* Context, char16_t* Message) {
    auto& Self = *static_cast<TPrinter*>(Context);
    Self.Last = plat::Utf16ToNativeText(Message);
    Self.FreeString(Message);
    *Self.Out << Self.Last << '\n' << std::flush;
    if (Self.Last.starts_with("Cannot find ")) {
      Self.CannotFind = true;
      Self.CannotFindText = Self.Last;
    }
    if (Self.Failure.empty() && (Self.Last.starts_with("Check ") || Self.Last.starts_with("Expression ")) &&
        Self.Last.find(" failed") != std::string::npos)
      Self.Failure = Self.Last;
    if (Self.Last.starts_with("Error loading module ") &&
        Self.Last.find("Check that the file format is ANSI or UTF8") != std::string::npos)
      Self.NotSource = true;
  }
};

// A line that tells the user what is wrong with the command line and how to
// mend it; the run does not start.
int UsageError(std::ostream& Err, const std::string& Problem) {
  Err << "kivdev analyze: " << Problem << '\n';
  return 2;
}

bool EndsWithNoCase(std::string_view Text, std::string_view Suffix) {
  return Text.size() >= Suffix.size() && kiv::SameTextAscii(Text.substr(Text.size() - Suffix.size()), Suffix);
}

std::string Joined(const std::vector<std::string>& Items) {
  std::string Text;
  for (const std::string& Item : Items) Text += (Text.empty() ? "" : ", ") + Item;
  return Text;
}

// The project files of Folder, by name, for the lines that point at them.
std::vector<std::string> ProjectsIn(const std::string& Folder) {
  std::vector<std::string> Projects;
  std::error_code Ec;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder.empty() ? "." : Folder, Ec)) {
    const std::string Name = Entry.path().filename().string();
    if (EndsWithNoCase(Name, ".dproj") || EndsWithNoCase(Name, ".dpr") || EndsWithNoCase(Name, ".dpk"))
      Projects.push_back(Name);
  }
  std::sort(Projects.begin(), Projects.end());
  return Projects;
}

// What keeps MAIN from being analysed as asked, told before the run starts:
// a folder in place of a file, a project file that names no main source, a
// configuration the project does not define. Empty when nothing does (a
// missing file is the engine's to report). Project receives the project
// file the run reads (native form; empty when there is none) and
// UsedConfig the configuration the run reads of a .dproj.
std::string MainProblem(const std::string& Main, kiv::TCompilerTarget Target, const std::string& Config,
                        std::string& Project, std::string& UsedConfig) {
  std::error_code Ec;
  if (std::filesystem::is_directory(Main, Ec)) {
    const std::vector<std::string> Projects = ProjectsIn(Main);
    return Main + " is a folder; give a project file (.dproj, .dpr, .dpk) or a unit (.pas)" +
           (Projects.empty() ? std::string() : ", e.g. one of: " + Joined(Projects));
  }
  if (!std::filesystem::is_regular_file(Main, Ec)) return {};
  // The engine's readers take the path in the form the run gives it.
  const std::string EngineMain = plat::GivenPathForEngine(Main);
  const bool Dproj = EndsWithNoCase(Main, ".dproj");
  if (Dproj) {
    std::string Source, Unreadable;
    try {
      Source = kiv::ReadDprojMainSource(EngineMain);
    } catch (const std::exception& E) {
      Unreadable = E.what();
    }
    if (Source.empty() && !Unreadable.empty()) return Main + " cannot be read (" + Unreadable + ")";
    if (Source.empty())
      return Main + " names no main source (no <MainSource> element: an empty or broken project file?); give "
                    "the project's .dpr or .dpk instead";
  }
  // The option file the run reads: the .dproj itself, or the one beside the
  // project source for the targets that read a .dproj.
  const std::string OptionFile = Dproj ? EngineMain : kiv::OptionFileOf(EngineMain, Target);
  if (!OptionFile.empty() && plat::TPathResolver().FileExists(OptionFile)) Project = plat::ToNativePath(OptionFile);
  if (!EndsWithNoCase(OptionFile, ".dproj") || Project.empty()) return {};
  if (!Config.empty()) {
    std::vector<std::string> Configs;
    try {
      Configs = kiv::ReadDprojConfigurations(OptionFile);
    } catch (const std::exception&) {
    }
    if (!Configs.empty() && std::find(Configs.begin(), Configs.end(), Config) == Configs.end())
      return plat::ToNativePath(OptionFile) + " has no configuration \"" + Config + "\"; give --config one of: " +
             Joined(Configs) + " (the names are compared exactly)";
  }
  // A project file the reader refuses would leave the run without the
  // project's search path, defines and configuration: a run of a few units
  // that passes for the project's.
  if (const auto Unreadable = kiv::FindUnreadableProjectFile(EngineMain, Target, Config))
    return Unreadable->FileName + " cannot be read (" + Unreadable->Reason +
           "), so the run would miss the project's search path and options; mend the project file";
  UsedConfig = Config;
  if (UsedConfig.empty()) {
    try {
      UsedConfig = kiv::ReadDprojStartSettings(OptionFile).Config;
    } catch (const std::exception&) {
    }
  }
  return {};
}

// The compiler target of a run of Main without --target: the newest IDE's
// target for the platform the project opens with (its .dproj's), as the IDE
// plug-in's run takes it; 119 (Delphi 13 Win64) when there is no .dproj,
// it names no platform or one that IDE lacks. Why says how it was chosen.
kiv::TCompilerTarget ProjectTarget(const std::string& Main, std::string& Why) {
  constexpr kiv::TCompilerTarget kDefault = 119;
  const kiv::TKivBuild& Newest = kiv::kKivBuilds.back();
  const std::string Dproj = kiv::DprojOfProject(plat::GivenPathForEngine(Main));
  if (Dproj.empty() || !plat::TPathResolver().FileExists(Dproj)) {
    Why = "by default (no .dproj)";
    return kDefault;
  }
  std::string Platform;
  try {
    Platform = kiv::ReadDprojStartSettings(Dproj).Platform;
  } catch (const std::exception&) {
    // An unreadable project file is refused before the run.
  }
  if (const std::optional<kiv::TCompilerTarget> Target = Newest.PlatformTargetCode(Platform)) {
    Why = "the project's platform";
    return *Target;
  }
  Why = Platform.empty() ? std::string("by default (the project names no platform)")
                         : "by default (the project's platform " + Platform + " is not one of " +
                               std::string(Newest.IdeVersionName) + "'s)";
  return kDefault;
}

// The first word of a Pascal source, past blanks, comments and directives:
// empty when the text holds none. A word that is no identifier is taken to
// the next blank (at most 40 bytes); what cannot be shown becomes "?".
struct TFirstWord {
  std::string Word;
  int Line = 0;
};

TFirstWord FirstWordOf(std::string Bytes) {
  if (Bytes.starts_with("\xEF\xBB\xBF")) {
    Bytes.erase(0, 3);
  } else if (Bytes.size() >= 2 && (Bytes.starts_with("\xFF\xFE") || Bytes.starts_with("\xFE\xFF"))) {
    const bool Little = Bytes[0] == '\xFF';
    std::u16string Text;
    for (std::size_t I = 2; I + 1 < Bytes.size(); I += 2) {
      const auto Lo = static_cast<unsigned char>(Bytes[Little ? I : I + 1]);
      const auto Hi = static_cast<unsigned char>(Bytes[Little ? I + 1 : I]);
      Text += static_cast<char16_t>(Lo | Hi << 8);
    }
    Bytes = plat::Utf16ToUtf8(Text);
  }
  const std::string_view T(Bytes);
  int Line = 1;
  const auto SkipTo = [&](std::size_t& I, std::string_view End) {
    const std::size_t At = T.find(End, I);
    const std::size_t Stop = At == std::string_view::npos ? T.size() : At + End.size();
    Line += static_cast<int>(std::count(T.begin() + static_cast<std::ptrdiff_t>(I),
                                        T.begin() + static_cast<std::ptrdiff_t>(Stop), '\n'));
    I = Stop;
  };
  const auto IsWordChar = [](char C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_' ||
           static_cast<unsigned char>(C) >= 0x80;
  };
  for (std::size_t I = 0; I < T.size();) {
    const char C = T[I];
    if (C == '\n') {
      ++Line;
      ++I;
    } else if (C == ' ' || C == '\t' || C == '\r' || C == '\f' || C == '\v') {
      ++I;
    } else if (C == '{') {
      SkipTo(I, "}");
    } else if (T.substr(I).starts_with("(*")) {
      SkipTo(I, "*)");
    } else if (T.substr(I).starts_with("//")) {
      I = std::min(T.find('\n', I), T.size());
    } else {
      std::size_t End = I;
      if (IsWordChar(C))
        while (End < T.size() && IsWordChar(T[End])) ++End;
      else
        while (End < T.size() && End - I < 40 && T[End] != ' ' && T[End] != '\t' && T[End] != '\r' && T[End] != '\n')
          ++End;
      std::string Word(T.substr(I, End - I));
      const bool Valid = plat::IsValidUtf8(Word);
      for (char& W : Word)
        if (static_cast<unsigned char>(W) < 0x20 || W == 0x7F || (!Valid && static_cast<unsigned char>(W) >= 0x80))
          W = '?';
      return {Word, Line};
    }
  }
  return {};
}

// Why the run of Main gave nothing to analyse, when the engine's own
// message leaves the user guessing: a main file that is not there, a
// project file naming a main source that is not there, a main source
// without a program, library, package or unit in it. Empty when none of
// these is the case. Completed: the run ended with its end line.
std::string WhyNothingRan(const std::string& Main, const TPrinter& Printer, bool Completed) {
  std::error_code Ec;
  const std::string Folder = std::filesystem::path(Main).parent_path().string();
  if (Printer.CannotFind && !std::filesystem::exists(Main, Ec)) {
    const std::vector<std::string> Projects = ProjectsIn(Folder);
    return "there is no file " + Main + "; check its name" +
           (Projects.empty() ? std::string() : " (its folder holds " + Joined(Projects) + ")");
  }
  std::string Source = Main;
  if (EndsWithNoCase(Main, ".dproj")) {
    try {
      Source = plat::ToNativePath(kiv::ReadDprojMainSource(plat::GivenPathForEngine(Main)));
    } catch (const std::exception&) {
      return {};
    }
    if (Printer.CannotFind && !plat::TPathResolver().FileExists(plat::GivenPathForEngine(Source)))
      return Main + " names the main source " + Source +
             ", and there is no such file; mend its <MainSource> or give the project's .dpr or .dpk";
  }
  if (!Completed && !Printer.NotSource) return {};
  const std::optional<std::string> Found = plat::TPathResolver().Resolve(plat::GivenPathForEngine(Source));
  std::string Bytes, Error;
  if (!Found || !plat::ReadWholeFile(*Found, Bytes, Error)) return {};
  const TFirstWord First = FirstWordOf(Bytes);
  const std::string Lower = [&First] {
    std::string L = First.Word;
    for (char& C : L)
      if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
    return L;
  }();
  if (Lower == "program" || Lower == "library" || Lower == "package" || Lower == "unit") return {};
  if (First.Word.empty())
    return Source + " holds no program, library, package or unit: " +
           (Bytes.find_first_not_of(" \t\r\n\f\v\xEF\xBB\xBF\xFF\xFE") == std::string::npos ? "it is empty"
                                                                                 : "it holds only blanks and comments");
  if (Completed) return {};
  return Source + " holds no program, library, package or unit heading: its first word is \"" + First.Word +
         "\" (line " + std::to_string(First.Line) + "); is it Delphi source?";
}

// What --set takes for a field of the kind, for the line that refuses a value.
const char* AcceptedValues(kiv::TEngineOptionKind Kind) {
  switch (Kind) {
    case kiv::TEngineOptionKind::Text:
      return "any text";
    case kiv::TEngineOptionKind::Boolean:
      return "0, 1, true or false";
    case kiv::TEngineOptionKind::Byte:
      return "a number 0 to 255";
    case kiv::TEngineOptionKind::CheckSet:
      return "a set of check bits: a decimal number (64-bit) or 0x and hexadecimal digits";
  }
  return "another value";
}

// Why Main is refused before any run, its text read: a main source that
// holds nothing to analyse (empty, or blanks and comments with no directive
// that could bring code in), or a program or package file that holds a unit.
// Empty when the run is to be made.
std::string RefusedBeforeTheRun(const std::string& Main) {
  std::string Source = Main;
  if (EndsWithNoCase(Main, ".dproj")) {
    try {
      Source = plat::ToNativePath(kiv::ReadDprojMainSource(plat::GivenPathForEngine(Main)));
    } catch (const std::exception&) {
      return {};
    }
  }
  const std::optional<std::string> Found = plat::TPathResolver().Resolve(plat::GivenPathForEngine(Source));
  std::string Bytes, Error;
  if (!Found || !plat::ReadWholeFile(*Found, Bytes, Error)) return {};
  const TFirstWord First = FirstWordOf(Bytes);
  if (First.Word.empty()) {
    if (Bytes.find("{$") != std::string::npos || Bytes.find("(*$") != std::string::npos) return {};
    return Source + " holds no program, library, package or unit: " +
           (Bytes.find_first_not_of(" \t\r\n\f\v\xEF\xBB\xBF\xFF\xFE") == std::string::npos
                ? "it is empty"
                : "it holds only blanks and comments");
  }
  if (kiv::SameTextAscii(First.Word, "unit") && (EndsWithNoCase(Source, ".dpr") || EndsWithNoCase(Source, ".dpk")))
    return Source + " holds a unit, not a program, library or package (line " + std::to_string(First.Line) +
           "); a unit is analysed as a .pas";
  return {};
}

// The fields --set knows, for the line that refuses another name.
std::string FieldNames() {
  std::vector<std::string> Names;
  for (const kiv::TEngineOptionField& Field : kiv::EngineOptionFields()) Names.emplace_back(Field.Name);
  return Joined(Names);
}

// The plug-in build whose IDE compiles for Target (the newest build when none
// does): its options file is the one the IDE's run for that target reads.
const kiv::TKivBuild& BuildOfTarget(kiv::TCompilerTarget Target) {
  for (const kiv::TKivBuild& Build : kiv::kKivBuilds) {
    if (Build.FixedTarget == Target) return Build;
    for (const kiv::TKivPlatform& Platform : Build.Platforms)
      if (Platform.Target == Target) return Build;
  }
  return kiv::kKivBuilds.back();
}

// The check sets, category switches and excluded folders of the IDE
// plug-in's run of Main: its options file (and the project's own, when the
// file says to load it), or its defaults when there is none. Says on Err
// which it took.
void TakeIdeChecks(kiv::TEngineOptions& Options, kiv::TCompilerTarget Target, const std::string& Main,
                   std::ostream& Err) {
  kiv::TProductFolders Folders;
  const kiv::TKivOptionsHandler Handler(kiv::OptionsPlace(Folders, kiv::OptionsBuildOf(BuildOfTarget(Target))));
  const std::string File = plat::ToNativePath(Handler.FileName());
  const bool HasFile = !Handler.FileName().empty() && plat::TPathResolver().FileExists(Handler.FileName());
  Err << "kivdev analyze: the IDE's checks " << (HasFile ? "of " + File : "by default (no " + File + ")") << '\n';
  kiv::TEngineOptions Ide{};
  kiv::FillEngineParams(kiv::ProjectRunOptions(Handler, plat::GivenPathForEngine(Main)), Ide);
  Options.StrongWarningsReportSections = Ide.StrongWarningsReportSections;
  Options.WarningsReportSections = Ide.WarningsReportSections;
  Options.ControlWarningsReportSections = Ide.ControlWarningsReportSections;
  Options.MemoryReportSections = Ide.MemoryReportSections;
  Options.ConventionReportSections = Ide.ConventionReportSections;
  Options.OptimizationReportSections = Ide.OptimizationReportSections;
  Options.ReductionReportSections = Ide.ReductionReportSections;
  Options.AlertsEnabled = Ide.AlertsEnabled;
  Options.ConventionsEnabled = Ide.ConventionsEnabled;
  Options.OptimizationsEnabled = Ide.OptimizationsEnabled;
  Options.ReductionsEnabled = Ide.ReductionsEnabled;
  // The folders whose findings the IDE leaves out, as its run gets them.
  std::memcpy(Options.ExcludedDirs, Ide.ExcludedDirs, sizeof Options.ExcludedDirs);
  Options.ExcludeDelphiSource = Ide.ExcludeDelphiSource;
}

// Sets the checks of --checks: all, none, ide, or codes (any letter case).
std::string ChooseChecks(kiv::TEngineOptions& Options, const std::string& Checks, kiv::TCompilerTarget Target,
                         const std::string& Main, std::ostream& Err) {
  if (kiv::SameTextAscii(Checks, "all")) {
    SetAllChecks(Options, true);
    return {};
  }
  if (kiv::SameTextAscii(Checks, "none")) {
    SetAllChecks(Options, false);
    return {};
  }
  if (kiv::SameTextAscii(Checks, "ide")) {
    TakeIdeChecks(Options, Target, Main, Err);
    return {};
  }
  SetAllChecks(Options, false);
  for (size_t Start = 0; Start <= Checks.size();) {
    const size_t Comma = std::min(Checks.find(',', Start), Checks.size());
    std::string Code = Checks.substr(Start, Comma - Start);
    for (char& C : Code)
      if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
    const kiv::TCheckInfo* Check = kiv::FindCheckByCode(Code);
    if (Check == nullptr)
      return "no check \"" + Checks.substr(Start, Comma - Start) +
             "\" in --checks; give all, none, ide or codes such as WARN5,CONV3 (kivdev checks lists them)";
    kiv::SetCheckEnabled(Options, *Check, true);
    Start = Comma + 1;
  }
  return {};
}

// Dirs after the target's library search path of the registry the engine
// reads (KIV_REGISTRY's file): the registry file with that one value
// replaced, in a temporary file that KIV_REGISTRY names while the object
// lives. The engine takes the library search path into every run.
class TSearchDirs {
 public:
  TSearchDirs(const std::vector<std::string>& Dirs, kiv::TCompilerTarget Target) : FTemporary(false) {
    if (Dirs.empty()) return;
    const std::string Key = kiv::IdeLibraryKeyOfTarget(Target);
    const std::string_view Value = kiv::IdeSearchPathValueName(Target);
    std::string Path = plat::TUserRegistry::LoadCurrentUser().ReadString(Key, Value);
    for (const std::string& D : Dirs) Path += (Path.empty() ? "" : ";") + std::filesystem::absolute(D).string();
    std::string Bytes;
    if (const char* Given = std::getenv("KIV_REGISTRY"); Given != nullptr && *Given != 0) {
      FGiven = Given;
      std::ifstream In(Given, std::ios::binary);
      Bytes.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }
    // A section of the key again, after the file's own: its value replaces
    // theirs. The text goes in the file's own encoding.
    std::string Added = "\r\n[HKEY_CURRENT_USER\\" + Key + "]\r\n\"" + std::string(Value) + "\"=\"";
    for (char C : Path) {
      if (C == '\\' || C == '"') Added += '\\';
      Added += C;
    }
    Added += "\"\r\n";
    if (Bytes.empty()) {
      Bytes = "Windows Registry Editor Version 5.00\r\n" + Added;
    } else if (Bytes.size() >= 2 && static_cast<unsigned char>(Bytes[0]) == 0xFF &&
               static_cast<unsigned char>(Bytes[1]) == 0xFE) {
      for (char16_t U : plat::Utf8ToUtf16(Added)) {
        Bytes += static_cast<char>(U & 0xFF);
        Bytes += static_cast<char>(U >> 8);
      }
    } else {
      Bytes += Added;
    }
    int Fd = -1;
    const std::string Name = FTemporary.Create([&Fd] {
      std::string Made = (std::filesystem::temp_directory_path() / "kivdev-registry-XXXXXX").string();
      Fd = ::mkstemp(Made.data());
      return Fd < 0 ? std::string() : Made;
    });
    if (Fd < 0) return;
    const bool Written = ::write(Fd, Bytes.data(), Bytes.size()) == static_cast<ssize_t>(Bytes.size());
    ::close(Fd);
    FFile = Name;
    if (Written) ::setenv("KIV_REGISTRY", FFile.c_str(), 1);
  }
  ~TSearchDirs() {
    if (FFile.empty()) return;
    if (FGiven.empty())
      ::unsetenv("KIV_REGISTRY");
    else
      ::setenv("KIV_REGISTRY", FGiven.c_str(), 1);
    std::error_code Ec;
    std::filesystem::remove(FFile, Ec);
  }
  TSearchDirs(const TSearchDirs&) = delete;
  TSearchDirs& operator=(const TSearchDirs&) = delete;

 private:
  std::string FGiven;
  std::string FFile;
  // SIGINT is the run's cancel, after which the file goes as usual.
  kivdev::TTemporaryPaths FTemporary;
};

int RunAnalyze(const kivdev::Args& Args, std::ostream& Out, std::ostream& Err) {
  kiv::TProjectParseOptions Run;  // the target and the search folders
  std::string Config, Module, Main, OptionsFile, Library, Checks;
  bool Quick = false, TargetGiven = false;
  std::vector<std::string> Sets;
  for (size_t I = 0; I < Args.size(); ++I) {
    const std::string& A = Args[I];
    const bool HasValue = I + 1 < Args.size();
    bool BadTarget = false;
    std::string Problem;
    if (A == "--target") TargetGiven = true;
    if (kivdev::ReadRunOption(Args, I, Run, kivdev::roTarget | kivdev::roSearch, BadTarget, &Problem)) {
      if (BadTarget) return UsageError(Err, Problem);
    } else if (A == "--config" && HasValue) {
      Config = Args[++I];
    } else if (A == "--module" && HasValue) {
      Module = Args[++I];
    } else if (A == "--quick") {
      Quick = true;
    } else if (A == "--checks" && HasValue) {
      Checks = Args[++I];
      if (Checks.empty()) return UsageError(Err, "--checks needs all, none, ide or check codes such as WARN5,CONV3");
    } else if (A == "--set" && HasValue) {
      Sets.push_back(Args[++I]);
    } else if (A == "--options" && HasValue) {
      OptionsFile = Args[++I];
    } else if (A == "--library" && HasValue) {
      Library = Args[++I];
    } else if (A == "--help" || A == "-h") {
      Out << "usage: kivdev analyze " << kUsage << "\n\n" << kHelp;
      return 0;
    } else if (!A.empty() && A[0] != '-') {
      if (!Main.empty()) return UsageError(Err, "one MAIN file only: \"" + Main + "\" and also \"" + A + "\"");
      Main = A;
    } else if (std::string_view(kUsage).find("[" + A + " ") != std::string_view::npos) {
      return UsageError(Err, A + " needs a value: " + kUsage);
    } else {
      return UsageError(Err, "unknown option \"" + A + "\"; the options: " + kUsage);
    }
  }
  if (Main.empty()) {
    Err << "usage: kivdev analyze " << kUsage << '\n';
    return 2;
  }
  std::string TargetWhy = "given by --target";
  if (!TargetGiven) Run.Target = ProjectTarget(Main, TargetWhy);
  const kiv::TCompilerTarget Target8 = Run.Target;
  if (!Run.SearchDirs.empty() && kiv::IdeLibraryKeyOfTarget(Target8).empty())
    return UsageError(Err, "--search needs a target with an IDE library path; target " + std::to_string(Target8) +
                               " has none (kivdev targets lists them)");
  std::string Project, UsedConfig;
  if (const std::string Problem = MainProblem(Main, Target8, Config, Project, UsedConfig); !Problem.empty())
    return UsageError(Err, Problem);

  kiv::TEngineOptions Options = DefaultOptions(Target8);
  if (!OptionsFile.empty()) {
    std::string Bytes, Error;
    if (!plat::ReadWholeFile(OptionsFile, Bytes, Error))
      return UsageError(Err, "--options " + OptionsFile + " cannot be read: " + Error);
    if (Bytes.size() != sizeof Options)
      return UsageError(Err, "--options " + OptionsFile + " does not hold an option record of " +
                                 std::to_string(sizeof Options) + " bytes (it holds " + std::to_string(Bytes.size()) +
                                 ": an option record is the engine's whole record, as the plug-in hands it to "
                                 "the engine; the ini file of the options dialog is no such record)");
    std::memcpy(&Options, Bytes.data(), sizeof Options);
  }
  if (!Checks.empty()) {
    if (const std::string Problem = ChooseChecks(Options, Checks, Target8, Main, Err); !Problem.empty())
      return UsageError(Err, Problem);
  }
  for (const std::string& S : Sets) {
    const size_t Eq = S.find('=');
    const kiv::TEngineOptionField* Field =
        Eq == std::string::npos ? nullptr : kiv::FindEngineOptionField(std::string_view(S).substr(0, Eq));
    if (Eq == std::string::npos) return UsageError(Err, "--set takes FIELD=VALUE, not \"" + S + "\"");
    if (Field == nullptr)
      return UsageError(Err, "no option field \"" + S.substr(0, Eq) + "\" for --set; the fields: " + FieldNames());
    if (!kiv::SetEngineOptionField(Options, *Field, std::string_view(S).substr(Eq + 1))) {
      Err << "kivdev analyze: bad value for " << Field->Name << ": \"" << S.substr(Eq + 1) << "\"; it takes "
          << AcceptedValues(Field->Kind) << '\n';
      return 2;
    }
  }

  if (Library.empty()) {
    if (const char* FromEnv = std::getenv("KIV_ENGINE_LIBRARY"); FromEnv != nullptr && *FromEnv != 0)
      Library = FromEnv;
    else
      Library = OwnFolder() + "/" + kEngineFileName;
  }
  if (Module.empty()) {
    if (const std::string Why = RefusedBeforeTheRun(Main); !Why.empty()) {
      Err << "kivdev analyze: " << Why << '\n';
      return 1;
    }
  }
  std::string Reason;
  void* const Handle = plat::LoadModule(Library, &Reason);
  if (Handle == nullptr) {
    Err << "kivdev analyze: cannot load " << Library << ": " << Reason << '\n';
    return 2;
  }
  const auto Analyze = reinterpret_cast<kiv::TAnalyzeProc>(plat::FindModuleSymbol(Handle, "Analyze"));
  const auto Cancel = reinterpret_cast<kiv::TCancelProc>(plat::FindModuleSymbol(Handle, "Cancel"));
  const auto FreeString = reinterpret_cast<kiv::TFreeStringProc>(plat::FindModuleSymbol(Handle, "FreeString"));
  if (Analyze == nullptr || Cancel == nullptr || FreeString == nullptr) {
    Err << "kivdev analyze: " << Library << " lacks the engine's exports\n";
    plat::FreeModule(Handle);
    return 2;
  }

  // One line says what the run is made for.
  Err << "kivdev analyze: target " << static_cast<int>(Target8) << ' ' << kiv::CompilerTargetName(Target8) << ", "
      << TargetWhy << "; "
      << (Project.empty() ? std::string("no project file")
                          : (EndsWithNoCase(Project, ".dproj")
                                 ? "configuration " + (UsedConfig.empty() ? std::string("(none)") : UsedConfig) + "; "
                                 : std::string()) +
                                "project file " + plat::EscapeMessagePath(Project))
      << '\n';
  TPrinter Printer{&Out, FreeString, {}, false, {}, false, {}};
  const std::u16string WideConfig = plat::NativeTextToUtf16(Config);
  const std::u16string WideMain = plat::NativeTextToUtf16(Main);
  const std::u16string WideModule = plat::NativeTextToUtf16(Module);
  {
    const TSearchDirs Search(Run.SearchDirs, Target8);
    TInterruptWatcher Watcher(Cancel);
    kiv::CallAnalyze(Analyze, &Options, {&TPrinter::Receive, &Printer}, Target8, WideConfig.c_str(),
                     WideMain.c_str(), Module.empty() ? nullptr : WideModule.c_str(), Quick ? 1 : 0);
  }
  plat::FreeModule(Handle);
  const std::string& Last = Printer.Last;
  const bool Completed = Last.size() > 1 && Last[0] == '#';
  if (Module.empty()) {
    if (const std::string Why = WhyNothingRan(Main, Printer, Completed); !Why.empty()) {
      Err << "kivdev analyze: " << Why << '\n';
      return 1;
    }
  } else if (Printer.CannotFind && Printer.Last.size() <= 1) {
    // The engine names the unit it could not find; the run ends with nothing.
    Err << "kivdev analyze: the --module unit " << Module << " was not found: "
        << (Printer.CannotFindText.empty() ? std::string("check its name") : Printer.CannotFindText) << '\n';
    return 1;
  }
  if (!Completed && !Printer.Failure.empty()) {
    Err << "kivdev analyze: the run failed, its findings are not whole: " << Printer.Failure << '\n';
    return 1;
  }
  return Completed ? 0 : 1;
}

}  // namespace

KIVDEV_COMMAND("analyze", kUsage, RunAnalyze);
