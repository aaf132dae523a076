#pragma once
// Child processes: started with posix_spawn (no shell, so no argument is
// ever interpreted), watched without blocking, ended and reaped. The object
// owns its child: the destructor ends a child still running and reaps it,
// so no zombie outlives the object.
#include <sys/types.h>

#include <string>
#include <vector>

namespace plat {

enum class TChildState : unsigned char { NotStarted, Running, Exited, Signalled };

struct TChildStatus {
  TChildState State = TChildState::NotStarted;
  int Code = 0;  // the exit code, or the signal that ended the child
};

// "exit code 3", "signal 9 (Killed)": for messages.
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

  // The child's state now, without waiting (it is reaped once it has ended).
  TChildStatus Poll();
  // Waits until the child has ended.
  TChildStatus Wait();
  // Sends Signal to a running child.
  void Kill(int Signal);
  // Ends a running child (SIGKILL) and reaps it.
  void Terminate();

  bool Running() { return Poll().State == TChildState::Running; }
  pid_t Pid() const { return FPid; }

 private:
  void Finish(int WaitStatus);
  // One waitpid with Options; records the ending when there is one.
  void Reap(int Options);

  pid_t FPid = -1;
  TChildStatus FStatus;
};

}  // namespace plat
