// kivdev analyze [--target N] [--config NAME] [--module FILE] [--quick]
// [--checks all|none|CODE,...] [--set FIELD=VALUE]... [--options FILE]
// [--library FILE] MAIN: one whole analysis through the engine library, as
// the IDE plug-in and the runner make it. The library is loaded with dlopen
// and bound by the names of its exports; it is the one given by --library,
// else the one named by the environment variable KIV_ENGINE_LIBRARY, else
// the library of kivdev's own bitness beside kivdev.
//
// The option record starts as the plug-in's defaults with every check on
// (--options FILE: the 17240 bytes of FILE instead, every check as FILE has
// it); --checks chooses the checks (codes such as WARN5, comma-separated);
// --set sets any field of the record by its name (text, 0/1, a byte, or a
// check set in decimal or 0x hexadecimal), applied in order, last.
//
// Output: every message of the engine as delivered, in UTF-8, one per line.
// Exit status: 0 when the run completed (its end line "#<count>;0" came
// last), 1 when it ended with an error, a cancel or "Busy", 2 on a usage
// error or when the library cannot be loaded. SIGINT cancels the run; the
// engine then ends it at its next message.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "analysis/PReportUtils.h"
#include "analysis/Quibrex.Voxcore.Exports.h"
#include "foundation/Quibrex.DelphiUtils.h"
#include "kivdev.h"
#include "platform/Module.h"
#include "platform/Utf.h"

namespace {

constexpr const char* kUsage =
    "[--target N] [--config NAME] [--module FILE] [--quick] [--checks all|none|CODE,...] [--set FIELD=VALUE]... "
    "[--options FILE] [--library FILE] MAIN";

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
  static void KIV_STDCALL Receive(void* Context, char16_t* Message) {
    auto& Self = *static_cast<TPrinter*>(Context);
    Self.Last = plat::Utf16ToUtf8(Message);
    Self.FreeString(Message);
    *Self.Out << Self.Last << '\n' << std::flush;
  }
};

int RunAnalyze(const kivdev::Args& Args, std::ostream& Out, std::ostream& Err) {
  int Target = 119;
  std::string Config, Module, Main, OptionsFile, Library, Checks;
  bool Quick = false;
  std::vector<std::string> Sets;
  bool Usage = false;
  for (size_t I = 0; I < Args.size() && !Usage; ++I) {
    const std::string& A = Args[I];
    const bool HasValue = I + 1 < Args.size();
    if (A == "--target" && HasValue) {
      Usage = !kivdev::ParseTargetArg(Args[++I], Target) || Target > 127;
    } else if (A == "--config" && HasValue) {
      Config = Args[++I];
    } else if (A == "--module" && HasValue) {
      Module = Args[++I];
    } else if (A == "--quick") {
      Quick = true;
    } else if (A == "--checks" && HasValue) {
      Checks = Args[++I];
      Usage = Checks.empty();
    } else if (A == "--set" && HasValue) {
      Sets.push_back(Args[++I]);
    } else if (A == "--options" && HasValue) {
      OptionsFile = Args[++I];
    } else if (A == "--library" && HasValue) {
      Library = Args[++I];
    } else if (!A.empty() && A[0] != '-' && Main.empty()) {
      Main = A;
    } else {
      Usage = true;
    }
  }
  if (Usage || Main.empty()) {
    Err << "usage: kivdev analyze " << kUsage << '\n';
    return 2;
  }
  const auto Target8 = static_cast<kiv::TCompilerTarget>(Target);

  kiv::TEngineOptions Options = DefaultOptions(Target8);
  if (!OptionsFile.empty()) {
    std::ifstream In(OptionsFile, std::ios::binary);
    const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    if (!In || Bytes.size() != sizeof Options) {
      Err << "kivdev analyze: " << OptionsFile << " does not hold an option record of " << sizeof Options
          << " bytes\n";
      return 2;
    }
    std::memcpy(&Options, Bytes.data(), sizeof Options);
  }
  if (Checks == "all") {
    SetAllChecks(Options, true);
  } else if (Checks == "none") {
    SetAllChecks(Options, false);
  } else if (!Checks.empty()) {
    SetAllChecks(Options, false);
    for (size_t Start = 0; Start <= Checks.size();) {
      const size_t Comma = std::min(Checks.find(',', Start), Checks.size());
      const std::string Code = Checks.substr(Start, Comma - Start);
      const kiv::TCheckInfo* Check = kiv::FindCheckByCode(Code);
      if (Check == nullptr) {
        Err << "kivdev analyze: no check \"" << Code << "\"\n";
        return 2;
      }
      kiv::SetCheckEnabled(Options, *Check, true);
      Start = Comma + 1;
    }
  }
  for (const std::string& S : Sets) {
    const size_t Eq = S.find('=');
    const kiv::TEngineOptionField* Field =
        Eq == std::string::npos ? nullptr : kiv::FindEngineOptionField(std::string_view(S).substr(0, Eq));
    if (Field == nullptr) {
      Err << "kivdev analyze: no option field \"" << S.substr(0, Eq) << "\"\n";
      return 2;
    }
    if (!kiv::SetEngineOptionField(Options, *Field, std::string_view(S).substr(Eq + 1))) {
      Err << "kivdev analyze: bad value for " << Field->Name << ": \"" << S.substr(Eq + 1) << "\"\n";
      return 2;
    }
  }

  if (Library.empty()) {
    if (const char* FromEnv = std::getenv("KIV_ENGINE_LIBRARY"); FromEnv != nullptr && *FromEnv != 0)
      Library = FromEnv;
    else
      Library = OwnFolder() + "/" + kEngineFileName;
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

  TPrinter Printer{&Out, FreeString, {}};
  const std::u16string WideConfig = plat::Utf8ToUtf16(Config);
  const std::u16string WideMain = plat::Utf8ToUtf16(Main);
  const std::u16string WideModule = plat::Utf8ToUtf16(Module);
  {
    TInterruptWatcher Watcher(Cancel);
    kiv::CallAnalyze(Analyze, &Options, {&TPrinter::Receive, &Printer}, Target8, WideConfig.c_str(),
                     WideMain.c_str(), Module.empty() ? nullptr : WideModule.c_str(), Quick ? 1 : 0);
  }
  plat::FreeModule(Handle);
  const std::string& Last = Printer.Last;
  return Last.size() > 1 && Last[0] == '#' ? 0 : 1;
}

}  // namespace

KIVDEV_COMMAND("analyze", kUsage, RunAnalyze);
