#pragma once
// Child processes: started with posix_spawn (no shell, so no argument is
// ever interpreted), watched without blocking, ended and reaped. The object
// owns its child: the destructor ends a child still running and reaps it,
// so no zombie outlives the object.
#include <sys/types.h>

#include <string>
#include <vector>

namespace plat {

// Stopped: the child exists but does not run (a stop signal, a debugger),
// until it is continued.
enum class TChildState : unsigned char { NotStarted, Running, Stopped, Exited, Signalled };

struct TChildStatus {
  TChildState State = TChildState::NotStarted;
  int Code = 0;  // the exit code, or the signal that ended or stopped the child
};

// Whether a child in that state has not ended yet (running or stopped).
inline bool ChildAlive(const TChildStatus& Status) {
  return Status.State == TChildState::Running || Status.State == TChildState::Stopped;
}

// "exit code 3", "signal 9 (Killed)", "running", "stopped by signal 19
// (Stopped (signal))": for messages.
std::string DescribeChildStatus(const TChildStatus& Status);

class TChildProcess {
 public:
  TChildProcess() = default;
  ~TChildProcess();
  TChildProcess(TChildProcess&& Other) noexcept;
  TChildProcess& operator=(TChildProcess&& Other) noexcept;
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Starts Program (a path, not searched on PATH) with Args after its own
  // name, the caller's environment and current folder, and the standard
  // streams of the caller (no other descriptor is inherited). False, with
  // the system's text in Error, when it cannot be started.
  bool Start(const std::string& Program, const std::vector<std::string>& Args, std::string& Error);

  // The child's state now, without waiting (it is reaped once it has ended;
  // a stop and a continuation are seen as well).
  TChildStatus Poll();
  // Waits until the child has ended.
  TChildStatus Wait();
  // Sends Signal to a child that has not ended.
  void Kill(int Signal);
  // Ends a child that has not ended (SIGKILL, which also ends a stopped one)
  // and reaps it.
  void Terminate();

  // Whether the child has not ended yet: running, or stopped.
  bool Running() { return ChildAlive(Poll()); }
  pid_t Pid() const { return FPid; }

 private:
  void Finish(int WaitStatus);
  // One waitpid with Options; records the ending when there is one.
  void Reap(int Options);

  pid_t FPid = -1;
  TChildStatus FStatus;
};

}  // namespace plat
