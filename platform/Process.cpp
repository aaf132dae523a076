/*
 * Starts one child program at a time and follows it until it has been reaped. FPid is positive
 * only while a child is still to be reaped, and FStatus keeps the last state seen, so it can be
 * read after the child is gone. Poll and Wait both go through Reap, which hands what waitpid
 * reports to Finish. Destruction, move assignment and a new Start first kill and reap the child
 * still held.
 */
#include "platform/Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <utility>

extern char** environ;

namespace plat {

std::string DescribeChildStatus(const TChildStatus& Status) {
  switch (Status.State) {
    case TChildState::NotStarted:
      return "not started";
    case TChildState::Running:
      return "running";
    case TChildState::Stopped: {
      const char* Name = ::strsignal(Status.Code);
      return "stopped by signal " + std::to_string(Status.Code) +
             (Name != nullptr ? std::string(" (") + Name + ")" : "");
    }
    case TChildState::Exited:
      return "exit code " + std::to_string(Status.Code);
    case TChildState::Signalled: {
      // Reap stores code 0, which is no signal number, when waitpid could not tell how the child
      // ended.
      if (Status.Code == 0) return "an ending it did not report";
      const char* Name = ::strsignal(Status.Code);
      return "signal " + std::to_string(Status.Code) + (Name != nullptr ? std::string(" (") + Name + ")" : "");
    }
  }
  return {};
}

TChildProcess::~TChildProcess() { Terminate(); }

// The source is left with FPid -1, so its destructor does not kill the child that moved here.
TChildProcess::TChildProcess(TChildProcess&& Other) noexcept
    : FPid(std::exchange(Other.FPid, -1)), FStatus(std::exchange(Other.FStatus, {})) {}

TChildProcess& TChildProcess::operator=(TChildProcess&& Other) noexcept {
  if (this != &Other) {
    Terminate();
    FPid = std::exchange(Other.FPid, -1);
    FStatus = std::exchange(Other.FStatus, {});
  }
  return *this;
}

bool TChildProcess::Start(const std::string& Program, const std::vector<std::string>& Args, std::string& Error) {
  Terminate();
  std::vector<char*> Argv;
  std::string Name = Program;
  Argv.push_back(Name.data());
  // Argv points into these copies, so neither they nor Name may change before the spawn.
  std::vector<std::string> Copies(Args);
  for (std::string& A : Copies) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  // Only the standard streams reach the child.
  posix_spawn_file_actions_t Actions;
  ::posix_spawn_file_actions_init(&Actions);
  ::posix_spawn_file_actions_addclosefrom_np(&Actions, 3);
  // The child starts with the default action of SIGPIPE, whatever its parent
  // ignores (a host that reports failed writes itself ignores it).
  posix_spawnattr_t Attributes;
  ::posix_spawnattr_init(&Attributes);
  sigset_t Defaults;
  sigemptyset(&Defaults);
  sigaddset(&Defaults, SIGPIPE);
  ::posix_spawnattr_setsigdefault(&Attributes, &Defaults);
  ::posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t Pid = -1;
  const int Result = ::posix_spawn(&Pid, Program.c_str(), &Actions, &Attributes, Argv.data(), environ);
  ::posix_spawnattr_destroy(&Attributes);
  ::posix_spawn_file_actions_destroy(&Actions);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (Result != 0) {
    Error = std::strerror(Result);
    FStatus = {};
    return false;
  }
  FPid = Pid;
  FStatus = {TChildState::Running, 0};
  return true;
}

// A stop or a continue keeps FPid, since the child must still be reaped. An ending clears it:
// exit(3) gives {Exited, 3} and FPid -1.
void TChildProcess::Finish(int WaitStatus) {
  if (WIFSTOPPED(WaitStatus)) {
    FStatus = {TChildState::Stopped, WSTOPSIG(WaitStatus)};
    return;
  }
  if (WIFCONTINUED(WaitStatus)) {
    FStatus = {TChildState::Running, 0};
    return;
  }
  if (WIFEXITED(WaitStatus)) {
    FStatus = {TChildState::Exited, WEXITSTATUS(WaitStatus)};
  } else {
    FStatus = {TChildState::Signalled, WIFSIGNALED(WaitStatus) ? WTERMSIG(WaitStatus) : 0};
  }
  FPid = -1;
}

void TChildProcess::Reap(int Options) {
  int WaitStatus = 0;
  // With WNOHANG a result of 0 means no news: FStatus stays as it was.
  const pid_t Result = ::waitpid(FPid, &WaitStatus, Options);
  if (Result == FPid) {
    Finish(WaitStatus);
  } else if (Result < 0 && errno != EINTR) {
    // Reaped elsewhere (or never ours): it is gone, whatever its ending was.
    FStatus = {TChildState::Signalled, 0};
    FPid = -1;
  }
}

TChildStatus TChildProcess::Poll() {
  if (FPid > 0) Reap(WNOHANG | WUNTRACED | WCONTINUED);
  return FStatus;
}

TChildStatus TChildProcess::Wait() {
  while (FPid > 0) Reap(0);
  return FStatus;
}

void TChildProcess::Kill(int Signal) {
  // Polling first reaps a child that has already ended. FPid is then -1, which kill would take as
  // every process it may signal.
  if (ChildAlive(Poll())) ::kill(FPid, Signal);
}

void TChildProcess::Terminate() {
  if (FPid <= 0) return;
  // SIGKILL also ends a stopped child, so the wait that follows cannot hang on one.
  Kill(SIGKILL);
  Wait();
}

}  // namespace plat
