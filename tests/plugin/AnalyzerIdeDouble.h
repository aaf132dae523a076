#pragma once
// A small IDE for the analysis host's tests: the active project, the
// current editor and a message view that records what it is given, and an
// engine binding whose FreeString counts the lines handed back.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ide/IdeServices.h"
#include "plugin/CustomMessage.h"
#include "plugin/OptionsHandler.h"

namespace kiv::testing {

struct TFakeProject : ide::IProject {
  std::string File, Configuration = "Debug", Platform = "Win32";
  std::string FileName() const override { return File; }
  std::string Personality() const override { return "Delphi.Personality"; }
  std::string CurrentConfiguration() const override { return Configuration; }
  std::string CurrentPlatform() const override { return Platform; }
};

struct TFakeEditor : ide::IEditor {
  std::string File;
  std::string FileName() const override { return File; }
};

struct TFakeModule : ide::IModule {
  std::shared_ptr<TFakeEditor> Editor = std::make_shared<TFakeEditor>();
  std::string FileName() const override { return Editor->File; }
  std::shared_ptr<ide::IEditor> CurrentEditor() const override { return Editor; }
};

struct TFakeGroup : ide::IMessageGroup {
  bool Scrolls = false;
  std::string Name() const override { return "Lintwright"; }
  bool AutoScroll() const override { return Scrolls; }
  void SetAutoScroll(bool Value) override { Scrolls = Value; }
};

class TFakeIde : public ide::IIdeServices,
                 public ide::IMessageServices,
                 public ide::IProjectServices,
                 public ide::IModuleServices {
 public:
  std::shared_ptr<TFakeProject> Project;  // null: no project open
  std::shared_ptr<TFakeModule> Module = std::make_shared<TFakeModule>();
  TFakeGroup Group;
  std::vector<std::shared_ptr<ide::ICustomMessage>> Messages;
  int Clears = 0;
  int ViewsShown = 0;

  void* Supports(std::string_view Iid) override {
    if (Iid == ide::IMessageServices::Iid) return static_cast<ide::IMessageServices*>(this);
    if (Iid == ide::IProjectServices::Iid) return static_cast<ide::IProjectServices*>(this);
    if (Iid == ide::IModuleServices::Iid) return static_cast<ide::IModuleServices*>(this);
    return nullptr;
  }
  ide::ISplashScreenServices* SplashScreenServices() override { return nullptr; }

  ide::IMessageGroup* AddMessageGroup(std::string_view) override { return &Group; }
  ide::IMessageGroup* FindMessageGroup(std::string_view) override { return &Group; }
  void ClearMessageGroup(ide::IMessageGroup*) override {
    ++Clears;
    Messages.clear();
  }
  void ShowMessageView(ide::IMessageGroup*) override { ++ViewsShown; }
  void AddCustomMessage(std::shared_ptr<ide::ICustomMessage> Message, ide::IMessageGroup*) override {
    Messages.push_back(std::move(Message));
  }

  std::shared_ptr<ide::IProject> ActiveProject() const override { return Project; }
  std::shared_ptr<ide::IModule> CurrentModule() const override { return Module; }

  // The texts of the messages, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> Result;
    for (const auto& M : Messages) Result.push_back(M->LineText());
    return Result;
  }
  const TKivCustomMessage& Message(std::size_t Index) const {
    return dynamic_cast<const TKivCustomMessage&>(*Messages.at(Index));
  }
};

// The options of a run as the plug-in starts with them.
inline TKivOptions DefaultOptions() {
  TKivOptions Options;
  SetDefaults(Options, TKivOptionsBuild{"13", "Software\\Embarcadero\\BDS\\37.0", true});
  return Options;
}

// Points the user's folders at a fresh folder of the test's own, so that
// exception logs land there; the folder goes when the object does.
class TIsolatedHome {
 public:
  explicit TIsolatedHome(const std::string& Name)
      : FPath(std::filesystem::temp_directory_path() / ("kiv-host-" + Name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(FPath);
    std::filesystem::create_directories(FPath);
    ::setenv("HOME", FPath.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (FPath / ".config").c_str(), 1);
  }
  ~TIsolatedHome() {
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
  }
  TIsolatedHome(const TIsolatedHome&) = delete;
  TIsolatedHome& operator=(const TIsolatedHome&) = delete;
  const std::filesystem::path& Path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};

// The texts of every exception log written below Home.
inline std::vector<std::string> ExceptionLogs(const std::filesystem::path& Home) {
  std::vector<std::string> Logs;
  for (const auto& Entry : std::filesystem::recursive_directory_iterator(Home)) {
    if (!Entry.is_regular_file() || Entry.path().filename().string().rfind("KIV", 0) != 0) continue;
    std::string Text;
    std::FILE* F = std::fopen(Entry.path().c_str(), "rb");
    if (F == nullptr) continue;
    char Buffer[4096];
    for (std::size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, F)) > 0;) Text.append(Buffer, N);
    std::fclose(F);
    Logs.push_back(Text);
  }
  return Logs;
}

}  // namespace kiv::testing
