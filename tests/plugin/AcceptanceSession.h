#pragma once
// One session of the headless IDE with a real plug-in build, for the
// acceptance runs: a home folder of its own (options file, documents), a
// folder holding a copy of the plug-in beside the engine library and the
// runner (or without the engine, or with a help file), and the script the
// user's commands come from. Each session runs kivide once per Run call and
// collects everything it printed.
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/OptionsHandler.h"
#include "platform/Paths.h"
#include "tools/KivdevRun.h"

namespace kivtest {

struct TPluginBuild {
  std::string Deliverable;  // "Kiv13_x64"
  std::string ShortName;    // "13": the options file is Kiv13.ini
  std::string Package;      // "370": kivide --ide
};

inline const TPluginBuild kDelphi13{"Kiv13_x64", "13", "370"};
inline const TPluginBuild kDelphi12{"Kiv12_x64", "12", "290"};

struct TSessionSetup {
  TPluginBuild Build = kDelphi13;
  bool Engine = true;  // the engine library lies beside the plug-in
  // A copy of the runner lies beside the plug-in (it then looks for the
  // engine there), not a link to the runner beside the engine.
  bool RunnerCopied = false;
  bool Help = false;   // a help file lies beside the plug-in
  // The version page; by default a port where nothing listens.
  std::string VersionUrl = "http://127.0.0.1:9/KivV2.htm";
};

inline std::string DeliverablesDir() {
  const char* BinaryDir = std::getenv("KIV_BINARY_DIR");
  return std::string(BinaryDir != nullptr && *BinaryDir != '\0' ? BinaryDir : KIV_BINARY_DIR) + "/tools";
}

// The first of kivide and the plug-in builds that is not built yet; empty
// when all are there.
inline std::string MissingDeliverable() {
  for (const std::string& File : {std::string("kivide"), "lib" + kDelphi13.Deliverable + ".so",
                                  "lib" + kDelphi12.Deliverable + ".so", std::string("libQuibrex.Voxcore64.so")}) {
    if (!std::filesystem::exists(DeliverablesDir() + "/" + File)) return File;
  }
  // A plug-in build without its entry is no plug-in yet.
  const std::string Plugin = DeliverablesDir() + "/lib" + kDelphi13.Deliverable + ".so";
  void* Library = ::dlopen(Plugin.c_str(), RTLD_LAZY | RTLD_LOCAL);
  const bool Entry = Library != nullptr && ::dlsym(Library, "INITWIZARD0001") != nullptr;
  if (Library != nullptr) ::dlclose(Library);
  if (!Entry) return "the entry of lib" + kDelphi13.Deliverable + ".so";
  return {};
}

// Skips a test while a deliverable it drives is not built.
#define KIV_REQUIRE_DELIVERABLES()                                              \
  if (const std::string Missing = kivtest::MissingDeliverable(); !Missing.empty()) \
  GTEST_SKIP() << Missing << " is not built"

inline std::string FixtureProject(const std::string& Name) {
  return std::string(KIV_FIXTURES) + "/plugin/" + Name + "/" + Name + ".dpr";
}

class TIdeSession {
 public:
  explicit TIdeSession(const std::string& Tag, TSessionSetup Setup = {}) : FSetup(std::move(Setup)) {
    FRoot = std::filesystem::temp_directory_path() / ("kiv_accept_" + std::to_string(::getpid()) + "_" + Tag);
    std::filesystem::remove_all(FRoot);
    std::filesystem::create_directories(PluginDir());
    std::filesystem::create_directories(Home() / "Documents");
    const std::string Tools = DeliverablesDir();
    std::filesystem::copy_file(Tools + "/lib" + FSetup.Build.Deliverable + ".so", PluginFile());
    if (FSetup.Engine) {
      std::filesystem::create_symlink(Tools + "/libQuibrex.Voxcore64.so", PluginDir() / "libQuibrex.Voxcore64.so");
    }
    if (std::filesystem::exists(Tools + "/KivRunner64")) {
      if (FSetup.RunnerCopied)
        std::filesystem::copy_file(Tools + "/KivRunner64", PluginDir() / "KivRunner64");
      else
        std::filesystem::create_symlink(Tools + "/KivRunner64", PluginDir() / "KivRunner64");
    }
    if (FSetup.Help) std::ofstream(PluginDir() / "KIV.CHM") << "help";
    // Runs in the IDE's process and no request to the version page, unless
    // a test says otherwise.
    StoreOptions([](kiv::TKivOptions& O) {
      O.RunningMode = 0;
      O.InformNewVersions = false;
    });
  }
  ~TIdeSession() { std::filesystem::remove_all(FRoot); }
  TIdeSession(const TIdeSession&) = delete;
  TIdeSession& operator=(const TIdeSession&) = delete;

  std::filesystem::path Home() const { return FRoot / "home"; }
  std::filesystem::path PluginDir() const { return FRoot / "plugin"; }
  std::filesystem::path PluginFile() const { return PluginDir() / ("lib" + FSetup.Build.Deliverable + ".so"); }
  std::filesystem::path OptionsFile() const {
    return Home() / ".config/Quibrex/Lintwright" / kiv::OptionsFileBaseName(FSetup.Build.ShortName);
  }
  std::filesystem::path ProjectOptionsFile(const std::string& Project) const {
    return Home() / "Documents/Lintwright" / (Project + ".ini");
  }

  kiv::TKivOptionsBuild OptionsBuild() const {
    return {FSetup.Build.ShortName, "Software\\Embarcadero\\BDS\\37.0", true};
  }
  // The options as the plug-in stored them (the defaults when there is no file).
  kiv::TKivOptions StoredOptions(const std::filesystem::path& File) const {
    kiv::TKivOptions Options;
    kiv::SetDefaults(Options, OptionsBuild());
    if (std::filesystem::exists(File)) kiv::ReadOptions(File.string(), Options, OptionsBuild());
    return Options;
  }
  kiv::TKivOptions StoredOptions() const { return StoredOptions(OptionsFile()); }
  // Changes the options file (or another one, e.g. a project's) before a run.
  void StoreOptions(const std::function<void(kiv::TKivOptions&)>& Change, std::filesystem::path File = {}) {
    if (File.empty()) File = OptionsFile();
    kiv::TKivOptions Options = StoredOptions(File);
    Change(Options);
    std::filesystem::create_directories(File.parent_path());
    kiv::WriteOptions(File.string(), Options);
  }

  // Runs kivide on Script (commands, one a line) with the session's home,
  // registry and plug-in; Extra goes before the script on its command line.
  TKivdevRun Run(const std::string& Script, const std::vector<std::string>& Extra = {}) {
    const std::filesystem::path ScriptFile = FRoot / "script.txt";
    std::ofstream(ScriptFile) << Script;
    TKivdevRun Result =
        RunProgram(DeliverablesDir() + "/kivide", Arguments(Extra, ScriptFile.string()), TStderr::Merge);
    ReportSanitizerLines(Result.Lines);
    return Result;
  }

  // Starts kivide with its commands coming from standard input, written
  // while it runs (it reads them as they arrive, also while the plug-in
  // keeps it busy).
  class TLive {
   public:
    TLive(const std::string& Program, const std::vector<std::string>& Args) {
      // A kivide that has ended must fail the test, not end it by a signal
      // at the next command written.
      ::signal(SIGPIPE, SIG_IGN);
      std::vector<char*> Argv{const_cast<char*>(Program.c_str())};
      for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
      Argv.push_back(nullptr);
      int In[2], Out[2];
      if (pipe(In) != 0) return;
      if (pipe(Out) != 0) {
        close(In[0]);
        close(In[1]);
        return;
      }
      posix_spawn_file_actions_t Actions;
      posix_spawn_file_actions_init(&Actions);
      posix_spawn_file_actions_addclose(&Actions, In[1]);
      posix_spawn_file_actions_addclose(&Actions, Out[0]);
      posix_spawn_file_actions_adddup2(&Actions, In[0], STDIN_FILENO);
      posix_spawn_file_actions_adddup2(&Actions, Out[1], STDOUT_FILENO);
      posix_spawn_file_actions_adddup2(&Actions, Out[1], STDERR_FILENO);
      posix_spawn_file_actions_addclose(&Actions, In[0]);
      posix_spawn_file_actions_addclose(&Actions, Out[1]);
      if (posix_spawn(&FPid, Program.c_str(), &Actions, nullptr, Argv.data(), environ) != 0) FPid = -1;
      posix_spawn_file_actions_destroy(&Actions);
      close(In[0]);
      close(Out[1]);
      FIn = In[1];
      FOut = Out[0];
    }
    // Ends kivide when the test did not.
    ~TLive() {
      if (FPid > 0) {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
      }
      if (FIn >= 0) close(FIn);
      if (FOut >= 0) close(FOut);
    }
    TLive(const TLive&) = delete;
    TLive& operator=(const TLive&) = delete;

    bool Started() const { return FPid > 0; }
    // Writes Commands (whole lines) to kivide's standard input.
    void Send(const std::string& Commands) {
      for (std::size_t Done = 0; Done < Commands.size();) {
        const ssize_t N = ::write(FIn, Commands.data() + Done, Commands.size() - Done);
        if (N <= 0) return;
        Done += static_cast<std::size_t>(N);
      }
    }
    // Reads kivide's output until a line equal to Line has come after the
    // one the last call found (true), or until Within has passed or the
    // output ended (false).
    bool ReadUntil(const std::string& Line, std::chrono::milliseconds Within) {
      const auto Until = std::chrono::steady_clock::now() + Within;
      for (;;) {
        for (; FLooked < FLines.size(); ++FLooked) {
          if (FLines[FLooked] == Line) {
            ++FLooked;
            return true;
          }
        }
        using std::chrono::milliseconds;
        const auto Left = std::chrono::duration_cast<milliseconds>(Until - std::chrono::steady_clock::now());
        if (Left.count() <= 0 || !ReadSome(static_cast<int>(Left.count()))) return false;
      }
    }
    // Closes standard input, reads the rest and waits for kivide's end.
    TKivdevRun Finish() {
      close(FIn);
      FIn = -1;
      while (ReadSome(-1)) {
      }
      if (!FPartial.empty()) FLines.push_back(FPartial);
      TKivdevRun Run;
      int Status = 0;
      if (::waitpid(FPid, &Status, 0) == FPid && WIFEXITED(Status)) Run.ExitCode = WEXITSTATUS(Status);
      FPid = -1;
      Run.Lines = FLines;
      ReportSanitizerLines(Run.Lines);
      return Run;
    }
    const std::vector<std::string>& Lines() const { return FLines; }

   private:
    // Waits up to TimeoutMs (-1: without end) for output and splits what
    // came into lines; false at the output's end or when nothing came.
    bool ReadSome(int TimeoutMs) {
      pollfd Fd{FOut, POLLIN, 0};
      if (::poll(&Fd, 1, TimeoutMs) <= 0) return false;
      char Buffer[65536];
      const ssize_t N = ::read(FOut, Buffer, sizeof Buffer);
      if (N <= 0) return false;
      FPartial.append(Buffer, static_cast<std::size_t>(N));
      for (std::size_t Nl; (Nl = FPartial.find('\n')) != std::string::npos; FPartial.erase(0, Nl + 1))
        FLines.push_back(FPartial.substr(0, Nl));
      return true;
    }
    pid_t FPid = -1;
    int FIn = -1, FOut = -1;
    std::string FPartial;
    std::vector<std::string> FLines;
    std::size_t FLooked = 0;  // the lines ReadUntil has looked at
  };
  std::unique_ptr<TLive> Start(const std::vector<std::string>& Extra = {}) {
    return std::make_unique<TLive>(DeliverablesDir() + "/kivide", Arguments(Extra, "-"));
  }

  // In the sanitizer builds the IDE's own end tells what the plug-in left.
  static void ReportSanitizerLines(const std::vector<std::string>& Lines) {
    for (const std::string& Line : Lines) {
      if (Line.find("Sanitizer") != std::string::npos) ADD_FAILURE() << Line;
    }
  }

 private:
  // kivide's command line for Script (a file, or "-"), with the session's
  // home, registry and version page in the environment.
  std::vector<std::string> Arguments(const std::vector<std::string>& Extra, const std::string& Script) const {
    ::setenv("HOME", Home().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (Home() / ".config").c_str(), 1);
    ::setenv("KIV_REGISTRY", (std::string(KIV_FIXTURES) + "/plugin/registry.reg").c_str(), 1);
    ::setenv("KIV_VERSION_URL", FSetup.VersionUrl.c_str(), 1);
    std::vector<std::string> Args = {"--ide", FSetup.Build.Package, "--plugin", PluginFile().string()};
    Args.insert(Args.end(), Extra.begin(), Extra.end());
    Args.insert(Args.end(), {"--script", Script});
    return Args;
  }

  TSessionSetup FSetup;
  std::filesystem::path FRoot;
};

// The lines that begin with Start, in order.
inline std::vector<std::string> LinesStartingWith(const TKivdevRun& Run, const std::string& Start) {
  std::vector<std::string> Result;
  for (const std::string& L : Run.Lines) {
    if (L.rfind(Start, 0) == 0) Result.push_back(L);
  }
  return Result;
}

// The lines that contain Part, in order.
inline std::vector<std::string> LinesWith(const TKivdevRun& Run, const std::string& Part) {
  std::vector<std::string> Result;
  for (const std::string& L : Run.Lines) {
    if (L.find(Part) != std::string::npos) Result.push_back(L);
  }
  return Result;
}

}  // namespace kivtest
