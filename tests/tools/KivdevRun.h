/*
 * Starts child processes with posix_spawn, reads their output through pipes and turns it into
 * lists of lines plus an exit code. The parent keeps one order throughout: it closes its own
 * copies of the write ends, takes what it wants from the pipes, and only then waits for the child.
 * The kivdev variants resolve the tool's path at each call; RunKivdevApart does its own spawning
 * because it has two streams to read at once.
 */
#pragma once
// Runs the built developer tool and collects its output lines, for the tests
// of its output formats. The program is started directly (no shell), found
// through KIV_BINARY_DIR: the environment's, else the build's.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; passing it to posix_spawn gives the child the
// test's own environment.
extern char** environ;

namespace kivtest {

struct TKivdevRun {
  // Stays -1 when a pipe or the spawn fails or a signal ends the child; a normal exit gives 0 to
  // 255, so the two can't be confused.
  int ExitCode = -1;
  std::vector<std::string> Lines;
  std::vector<std::string> Errors;  // standard error's lines, when kept apart (RunKivdevApart)
  bool Has(const std::string& Line) const { return std::find(Lines.begin(), Lines.end(), Line) != Lines.end(); }
};

enum class TStderr { Discard, Merge };

inline std::string KivdevPath() {
  const char* BinaryDir = std::getenv("KIV_BINARY_DIR");
  // An empty variable counts as unset. The quoted name above is the environment's; the bare one
  // here is the build's macro.
  if (BinaryDir == nullptr || *BinaryDir == '\0') BinaryDir = KIV_BINARY_DIR;
  return std::string(BinaryDir) + "/tools/kivdev";
}

// Runs "Program Args..."; standard error is dropped or joins the output.
inline TKivdevRun RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                             TStderr Errors = TStderr::Discard) {
  TKivdevRun Run;
  std::vector<char*> Argv;
  // posix_spawn wants char* but doesn't write to the strings. Argv only borrows them, so Program
  // and Args must stay unchanged until the spawn returns.
  Argv.push_back(const_cast<char*>(Program.c_str()));
  for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);

  int Pipe[2];
  if (pipe(Pipe) != 0) return Run;
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  // The child performs these actions in the order they are added, so the write end may be closed
  // only after it has been duplicated.
  posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
  if (Errors == TStderr::Merge) {
    // Both descriptors share one pipe, so lines from the two streams arrive in the order the child
    // wrote them.
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addclose(&Actions, Pipe[1]);
  pid_t Pid = 0;
  const int Spawned = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  // While the parent still held a write end, the read loop below would never see end of file.
  close(Pipe[1]);

  std::string Output;
  char Buffer[4096];
  // Draining comes before waitpid: a child with more output than the pipe holds blocks until
  // someone reads, and would never exit.
  for (ssize_t N; (N = read(Pipe[0], Buffer, sizeof Buffer)) > 0;) Output.append(Buffer, static_cast<size_t>(N));
  close(Pipe[0]);
  // No child exists to wait for here; posix_spawn reports failure through its return value.
  if (Spawned != 0) return Run;
  int Status = 0;
  if (waitpid(Pid, &Status, 0) == Pid && WIFEXITED(Status)) Run.ExitCode = WEXITSTATUS(Status);

  size_t Start = 0;
  for (size_t Nl; (Nl = Output.find('\n', Start)) != std::string::npos; Start = Nl + 1)
    Run.Lines.push_back(Output.substr(Start, Nl - Start));
  // Keeps a last line without a newline: "a\nb" gives "a" and "b", while "a\n" gives just "a".
  if (Start < Output.size()) Run.Lines.push_back(Output.substr(Start));
  return Run;
}

// Runs "kivdev Args...".
// A run's output as one text, for failure messages.
inline std::string Joined(const TKivdevRun& Run) {
  std::string Text;
  for (const std::string& L : Run.Lines) Text += L + "\n";
  return Text;
}

inline TKivdevRun RunKivdev(const std::vector<std::string>& Args, TStderr Errors = TStderr::Discard) {
  return RunProgram(KivdevPath(), Args, Errors);
}

inline std::vector<std::string> SplitLines(const std::string& Output) {
  std::vector<std::string> Lines;
  size_t Start = 0;
  for (size_t Nl; (Nl = Output.find('\n', Start)) != std::string::npos; Start = Nl + 1)
    Lines.push_back(Output.substr(Start, Nl - Start));
  if (Start < Output.size()) Lines.push_back(Output.substr(Start));
  return Lines;
}

// Runs "kivdev Args..." with its standard output in Lines and its standard
// error in Errors.
inline TKivdevRun RunKivdevApart(const std::vector<std::string>& Args) {
  TKivdevRun Run;
  const std::string Program = KivdevPath();
  std::vector<char*> Argv;
  Argv.push_back(const_cast<char*>(Program.c_str()));
  for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  int Out[2], Err[2];
  if (pipe(Out) != 0) return Run;
  if (pipe(Err) != 0) return Run;
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addclose(&Actions, Out[0]);
  posix_spawn_file_actions_addclose(&Actions, Err[0]);
  posix_spawn_file_actions_adddup2(&Actions, Out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&Actions, Err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&Actions, Out[1]);
  posix_spawn_file_actions_addclose(&Actions, Err[1]);
  pid_t Pid = 0;
  const int Spawned = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  close(Out[1]);
  close(Err[1]);
  std::string Texts[2];
  // Both pipes are watched together: reading one to its end first could hang once the child filled
  // the other.
  pollfd Fds[2] = {{Out[0], POLLIN, 0}, {Err[0], POLLIN, 0}};
  for (int Open = 2; Open > 0;) {
    if (poll(Fds, 2, -1) < 0) break;
    for (int I = 0; I < 2; ++I) {
      // Any event counts, not just POLLIN: a pipe closed without data may report only POLLHUP, and
      // the read then returns 0.
      if (Fds[I].fd < 0 || Fds[I].revents == 0) continue;
      char Buffer[4096];
      const ssize_t N = read(Fds[I].fd, Buffer, sizeof Buffer);
      if (N > 0) {
        Texts[I].append(Buffer, static_cast<size_t>(N));
      } else {
        close(Fds[I].fd);
        // poll skips negative descriptors, so the finished pipe no longer wakes the loop while the
        // other is still open.
        Fds[I].fd = -1;
        --Open;
      }
    }
  }
  if (Spawned != 0) return Run;
  int Status = 0;
  if (waitpid(Pid, &Status, 0) == Pid && WIFEXITED(Status)) Run.ExitCode = WEXITSTATUS(Status);
  Run.Lines = SplitLines(Texts[0]);
  Run.Errors = SplitLines(Texts[1]);
  return Run;
}

// Where a run's standard output goes when the test is about writing it: a
// device that is always full, a closed descriptor, or a small pipe whose
// reader takes the first bytes and then goes away.
enum class TOutputSink { DevFull, Closed, PipeClosedEarly };

// Runs "Program Args..." with its standard output on Sink; Lines are the
// lines of its standard error.
inline TKivdevRun RunProgramWithOutputOn(const std::string& Program, const std::vector<std::string>& Args,
                                         TOutputSink Sink) {
  TKivdevRun Run;
  std::vector<char*> Argv;
  Argv.push_back(const_cast<char*>(Program.c_str()));
  for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  int Err[2];
  int Out[2] = {-1, -1};
  if (pipe(Err) != 0) return Run;
  if (Sink == TOutputSink::PipeClosedEarly) {
    if (pipe(Out) != 0) return Run;
    // With a 4096-byte pipe and at most 64 bytes read, a child writing 10000 bytes can't finish
    // before the reader is gone.
    fcntl(Out[1], F_SETPIPE_SZ, 4096);
  }
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addclose(&Actions, Err[0]);
  posix_spawn_file_actions_adddup2(&Actions, Err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&Actions, Err[1]);
  if (Sink == TOutputSink::DevFull) {
    // Opening /dev/full succeeds; it is the writes that fail, with ENOSPC.
    posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
  } else if (Sink == TOutputSink::Closed) {
    posix_spawn_file_actions_addclose(&Actions, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addclose(&Actions, Out[0]);
    posix_spawn_file_actions_adddup2(&Actions, Out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&Actions, Out[1]);
  }
  pid_t Pid = 0;
  const int Spawned = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  close(Err[1]);
  // Only the early-closing pipe sets Out; the other sinks leave it at -1.
  if (Out[1] >= 0) {
    close(Out[1]);
    char First[64];
    [[maybe_unused]] const ssize_t N = read(Out[0], First, sizeof First);
    // From here a write by the child raises SIGPIPE, or fails with EPIPE if it ignores the signal;
    // death by the signal leaves ExitCode at -1.
    close(Out[0]);
  }
  std::string Output;
  char Buffer[4096];
  for (ssize_t N; (N = read(Err[0], Buffer, sizeof Buffer)) > 0;) Output.append(Buffer, static_cast<size_t>(N));
  close(Err[0]);
  if (Spawned != 0) return Run;
  int Status = 0;
  if (waitpid(Pid, &Status, 0) == Pid && WIFEXITED(Status)) Run.ExitCode = WEXITSTATUS(Status);
  Run.Lines = SplitLines(Output);
  return Run;
}

// The same of "kivdev Args...".
inline TKivdevRun RunKivdevWithOutputOn(const std::vector<std::string>& Args, TOutputSink Sink) {
  return RunProgramWithOutputOn(KivdevPath(), Args, Sink);
}

}  // namespace kivtest
