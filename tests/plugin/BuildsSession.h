#pragma once
// Sessions of the headless IDE for the tests of the plug-in builds: any
// build of either processor, in the IDE host of its processor, with the
// runners and engine libraries of both processors beside it, so that a host
// of one bitness can start the runner of the other. The x86 and x86-64
// builds find each other through their deliverables folders (this build's
// and the other bitness's, when that one was built).
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "plugin/IdeVersion.h"
#include "plugin/OptionsHandler.h"
#include "tools/KivdevRun.h"

namespace kivtest {

// The deliverables folder of each processor; empty when it is unknown.
inline std::filesystem::path DeliverablesOf(bool Is64Bit) {
  const bool Own = Is64Bit == (sizeof(void*) == 8);
  return Own ? std::filesystem::path(KIV_DELIVERABLES_DIR) : std::filesystem::path(KIV_OTHER_BITNESS_DIR);
}

// The first file a session with Build needs from the folder of its
// processor that is missing there; empty when everything is built.
inline std::string MissingFor(bool Is64Bit, const std::vector<std::string>& Files) {
  const std::filesystem::path Dir = DeliverablesOf(Is64Bit);
  for (const std::string& F : Files) {
    if (Dir.empty() || !std::filesystem::exists(Dir / F)) {
      return (Dir.empty() ? std::string("<no folder>") : Dir.string()) + "/" + F;
    }
  }
  return {};
}

inline std::string RunnerFile(bool Is64Bit) { return Is64Bit ? "KivRunner64" : "KivRunner32"; }
inline std::string EngineFile(bool Is64Bit) { return Is64Bit ? "libQuibrex.Voxcore64.so" : "libQuibrex.Voxcore32.so"; }
inline std::string PluginFile(const kiv::TKivBuild& Build) { return "lib" + std::string(Build.Deliverable) + ".so"; }

// What a session of Build needs of its own processor: the host, the
// plug-in, the engine and the runner.
inline std::string MissingForBuild(const kiv::TKivBuild& Build) {
  return MissingFor(Build.Is64Bit, {"kivide", PluginFile(Build), EngineFile(Build.Is64Bit), RunnerFile(Build.Is64Bit)});
}

class TBuildSession {
 public:
  // A folder holding Build's library, with the engines of both processors
  // and the runners of Runners (false x86, true x86-64) as far as they are
  // built, and a home of its own whose options file sets RunningMode (no
  // version check).
  TBuildSession(const std::string& Tag, const kiv::TKivBuild& Build, uint8_t RunningMode,
                std::vector<bool> Runners = {false, true})
      : FBuild(Build) {
    Prepare(Tag);
    FPluginDir = FRoot / "plugin";
    std::filesystem::create_directories(PluginDir());
    // A copy: the plug-in's folder is the one its file really lies in.
    std::filesystem::copy_file(DeliverablesOf(Build.Is64Bit) / PluginFile(Build), PluginDir() / PluginFile(Build));
    for (const bool Is64 : {false, true}) {
      if (std::filesystem::exists(DeliverablesOf(Is64) / EngineFile(Is64))) Link(DeliverablesOf(Is64) / EngineFile(Is64));
    }
    for (const bool Is64 : Runners) {
      if (std::filesystem::exists(DeliverablesOf(Is64) / RunnerFile(Is64))) Link(DeliverablesOf(Is64) / RunnerFile(Is64));
    }
    WriteOptionsFile(RunningMode);
  }
  // Build as the build leaves it: the plug-in in its deliverables folder,
  // with whatever lies beside it there, and the default options (the
  // version check off).
  struct TInPlace {};
  TBuildSession(const std::string& Tag, const kiv::TKivBuild& Build, TInPlace) : FBuild(Build) {
    Prepare(Tag);
    FPluginDir = DeliverablesOf(Build.Is64Bit);
    WriteOptionsFile(std::nullopt);
  }
  ~TBuildSession() { std::filesystem::remove_all(FRoot); }
  TBuildSession(const TBuildSession&) = delete;
  TBuildSession& operator=(const TBuildSession&) = delete;

  std::filesystem::path Root() const { return FRoot; }
  std::filesystem::path Home() const { return FRoot / "home"; }
  std::filesystem::path PluginDir() const { return FPluginDir; }

 private:
  void Prepare(const std::string& Tag) {
    FRoot = std::filesystem::temp_directory_path() / ("kiv_builds_" + std::to_string(::getpid()) + "_" + Tag);
    std::filesystem::remove_all(FRoot);
    std::filesystem::create_directories(Home() / "Documents");
  }
  // The options file of the home: the defaults, with RunningMode when given
  // and the version check off.
  void WriteOptionsFile(std::optional<uint8_t> RunningMode) const {
    const kiv::TKivOptionsBuild OptionsBuild{std::string(FBuild.ShortName), std::string(FBuild.RegistryKey), true};
    kiv::TKivOptions Options;
    kiv::SetDefaults(Options, OptionsBuild);
    if (RunningMode) Options.RunningMode = *RunningMode;
    Options.InformNewVersions = false;
    const std::filesystem::path File = Home() / ".config/Quibrex/Lintwright" / kiv::OptionsFileBaseName(FBuild.ShortName);
    std::filesystem::create_directories(File.parent_path());
    kiv::WriteOptions(File.string(), Options);
  }

 public:

  // Runs the host of the build's processor as the build's IDE on the
  // commands of Script, with Project active on Platform (none for the
  // builds without platforms).
  TKivdevRun Run(const std::string& Project, const std::string& Platform, const std::string& Script) const {
    ::setenv("HOME", Home().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (Home() / ".config").c_str(), 1);
    ::setenv("KIV_VERSION_URL", "http://127.0.0.1:9/KivV2.htm", 1);
    const std::filesystem::path ScriptFile = FRoot / "script.txt";
    std::ofstream(ScriptFile) << Script;
    std::vector<std::string> Args = {"--ide", std::to_string(FBuild.PackageVersion), "--plugin",
                                     (PluginDir() / PluginFile(FBuild)).string(), "--project", Project};
    // The IDEs without project platforms have no configurations either.
    if (!Platform.empty()) Args.insert(Args.end(), {"--config", "Debug", "--platform", Platform});
    Args.insert(Args.end(), {"--script", ScriptFile.string()});
    return RunProgram((DeliverablesOf(FBuild.Is64Bit) / "kivide").string(), Args, TStderr::Merge);
  }

 private:
  void Link(const std::filesystem::path& Target) const {
    std::filesystem::create_symlink(Target, PluginDir() / Target.filename());
  }

  const kiv::TKivBuild& FBuild;
  std::filesystem::path FRoot;
  std::filesystem::path FPluginDir;
};

// The message view's entries of the last "messages" command of a run: each
// entry's text, without the font and colours it drew itself in.
inline std::vector<std::string> MessageView(const TKivdevRun& Run) {
  std::vector<std::string> Entries;
  bool In = false;
  for (const std::string& L : Run.Lines) {
    if (L.rfind("group Lintwright: ", 0) == 0) {
      Entries.clear();
      In = true;
    } else if (In && !L.empty() && std::isdigit(static_cast<unsigned char>(L[0]))) {
      const std::size_t Start = L.find(": ");
      const std::size_t End = L.rfind(" | ");
      Entries.push_back(L.substr(Start + 2, End == std::string::npos || End < Start ? std::string::npos : End - Start - 2));
    } else if (!(In && L.rfind("  ", 0) == 0)) {
      In = false;
    }
  }
  return Entries;
}

// The findings among the entries: "[Lintwright] CODE: ..." lines.
inline std::vector<std::string> Findings(const std::vector<std::string>& Entries) {
  std::vector<std::string> Found;
  for (const std::string& E : Entries) {
    if (E.rfind("[Lintwright] ", 0) == 0) Found.push_back(E);
  }
  return Found;
}

}  // namespace kivtest
