// kivdev ended by a signal in the middle of a command leaves none of its
// temporary files behind: the registry file of "analyze --search" and the
// work folder of "form" (with its copy of the user's form).
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/KivdevRun.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The entries of Dir whose names begin with Prefix.
std::vector<std::string> EntriesLike(const fs::path& Dir, const std::string& Prefix) {
  std::vector<std::string> Names;
  std::error_code Ec;
  for (const auto& E : fs::directory_iterator(Dir, Ec))
    if (E.path().filename().string().rfind(Prefix, 0) == 0) Names.push_back(E.path().filename().string());
  return Names;
}

// Starts "kivdev Args..." with TMPDIR at Temp (output dropped), waits until
// an entry named Prefix... is in Temp, sends Signal and waits for the end.
// Returns whether the entry was seen while kivdev ran.
bool SignalWhileItsFileIsThere(const std::vector<std::string>& Args, const fs::path& Temp, const std::string& Prefix,
                               int Signal, int& Status) {
  const std::string Program = kivtest::KivdevPath();
  std::vector<char*> Argv{const_cast<char*>(Program.c_str())};
  for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  std::vector<std::string> Env{"TMPDIR=" + Temp.string()};
  for (char** E = environ; *E != nullptr; ++E)
    if (std::string(*E).rfind("TMPDIR=", 0) != 0) Env.emplace_back(*E);
  std::vector<char*> Envp;
  for (std::string& E : Env) Envp.push_back(E.data());
  Envp.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t Pid = 0;
  const int Spawned = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), Envp.data());
  posix_spawn_file_actions_destroy(&Actions);
  if (Spawned != 0) return false;
  bool Seen = false;
  for (const auto Until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < Until;) {
    if (!EntriesLike(Temp, Prefix).empty()) {
      Seen = true;
      break;
    }
    if (waitpid(Pid, &Status, WNOHANG) == Pid) return false;
    std::this_thread::sleep_for(1ms);
  }
  kill(Pid, Signal);
  waitpid(Pid, &Status, 0);
  return Seen;
}

TEST(KivdevSignals, NothingIsLeftBehind) {
  const fs::path Dir = fs::temp_directory_path() / ("kiv_signals_" + std::to_string(::getpid()));
  const fs::path Temp = Dir / "tmp";
  fs::create_directories(Temp);
  // Work that takes a while: a long unit analysed, a large form read.
  {
    std::ofstream Unit(Dir / "Long.pas");
    Unit << "unit Long;\ninterface\nimplementation\n";
    for (int I = 0; I < 20000; ++I)
      Unit << "procedure P" << I << "(A: Integer);\nvar X: Integer;\nbegin\n  X := A + 1;\n  if X > 2 then X := 0;\nend;\n";
    Unit << "end.\n";
    std::ofstream Form(Dir / "Large.dfm");
    Form << "object F: TForm\n";
    for (int I = 0; I < 300000; ++I) Form << "  object B" << I << ": TButton\n    Left = " << I << "\n  end\n";
    Form << "end\n";
  }
  const struct {
    std::vector<std::string> Args;
    const char* Prefix;
    std::vector<int> Signals;
  } Cases[] = {
      {{"analyze", "--search", Dir.string(), (Dir / "Long.pas").string()}, "kivdev-registry-", {SIGTERM, SIGHUP}},
      {{"form", (Dir / "Large.dfm").string()}, "kivdev_form_", {SIGTERM, SIGHUP, SIGINT}},
  };
  for (const auto& C : Cases) {
    for (int Signal : C.Signals) {
      SCOPED_TRACE(C.Args[0] + " / signal " + std::to_string(Signal));
      int Status = 0;
      const bool Seen = SignalWhileItsFileIsThere(C.Args, Temp, C.Prefix, Signal, Status);
      EXPECT_TRUE(Seen);
      EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == Signal) << Status;
      EXPECT_EQ(EntriesLike(Temp, C.Prefix), std::vector<std::string>{});
    }
  }
  fs::remove_all(Dir);
}

}  // namespace
