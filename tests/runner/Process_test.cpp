// Child processes: exit codes and signals as the poll reports them, a poll
// that never blocks, a program that cannot be started, and the owner
// reaping (or ending) its child.
#include "platform/Process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace plat {
namespace {

TChildStatus WaitAtMost(TChildProcess& Child, std::chrono::seconds Limit) {
  const auto Until = std::chrono::steady_clock::now() + Limit;
  while (Child.Running() && std::chrono::steady_clock::now() < Until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return Child.Poll();
}

TEST(ChildProcess, EndingsAsThePollSeesThem) {
  std::string Error;
  TChildProcess True, False, Sleeper;
  ASSERT_TRUE(True.Start("/bin/true", {}, Error)) << Error;
  ASSERT_TRUE(False.Start("/bin/false", {}, Error)) << Error;
  // An argument is passed as it stands, never read by a shell.
  ASSERT_TRUE(Sleeper.Start("/bin/sleep", {"30; exit 7"}, Error)) << Error;
  EXPECT_EQ(WaitAtMost(True, std::chrono::seconds(20)).State, TChildState::Exited);
  EXPECT_EQ(True.Poll().Code, 0);
  const TChildStatus FalseStatus = WaitAtMost(False, std::chrono::seconds(20));
  EXPECT_EQ(FalseStatus.State, TChildState::Exited);
  EXPECT_EQ(FalseStatus.Code, 1);
  EXPECT_EQ(DescribeChildStatus(FalseStatus), "exit code 1");
  // "sleep" rejects the argument at once: the text was not split.
  const TChildStatus SleepStatus = WaitAtMost(Sleeper, std::chrono::seconds(20));
  EXPECT_EQ(SleepStatus.State, TChildState::Exited);
  EXPECT_NE(SleepStatus.Code, 7);
}

TEST(ChildProcess, KilledChildAndNonBlockingPoll) {
  std::string Error;
  TChildProcess Child;
  ASSERT_TRUE(Child.Start("/bin/sleep", {"30"}, Error)) << Error;
  const pid_t Pid = Child.Pid();
  const auto Before = std::chrono::steady_clock::now();
  EXPECT_EQ(Child.Poll().State, TChildState::Running);
  EXPECT_LT(std::chrono::steady_clock::now() - Before, std::chrono::seconds(5));
  Child.Kill(SIGKILL);
  const TChildStatus Status = Child.Wait();
  EXPECT_EQ(Status.State, TChildState::Signalled);
  EXPECT_EQ(Status.Code, SIGKILL);
  EXPECT_NE(DescribeChildStatus(Status).find("signal 9"), std::string::npos);
  // Reaped: the process is gone, not left as a zombie.
  EXPECT_EQ(::waitpid(Pid, nullptr, WNOHANG), -1);
}

// A stopped child has not ended: the poll says it is stopped (and running
// again once continued), and its owner still ends it.
TEST(ChildProcess, AStoppedChildIsSeenAndStillEnded) {
  std::string Error;
  pid_t Pid = -1;
  {
    TChildProcess Child;
    ASSERT_TRUE(Child.Start("/bin/sleep", {"30"}, Error)) << Error;
    Pid = Child.Pid();
    auto PollUntil = [&Child](TChildState Wanted) {
      const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (Child.Poll().State != Wanted && std::chrono::steady_clock::now() < Until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return Child.Poll();
    };
    ::kill(Pid, SIGSTOP);
    const TChildStatus Stopped = PollUntil(TChildState::Stopped);
    ASSERT_EQ(Stopped.State, TChildState::Stopped);
    EXPECT_EQ(Stopped.Code, SIGSTOP);
    EXPECT_TRUE(Child.Running());
    EXPECT_TRUE(DescribeChildStatus(Stopped).starts_with("stopped by signal " + std::to_string(SIGSTOP)))
        << DescribeChildStatus(Stopped);
    ::kill(Pid, SIGCONT);
    EXPECT_EQ(PollUntil(TChildState::Running).State, TChildState::Running);
    ::kill(Pid, SIGSTOP);
    EXPECT_EQ(PollUntil(TChildState::Stopped).State, TChildState::Stopped);
  }
  EXPECT_EQ(::waitpid(Pid, nullptr, WNOHANG), -1);
  EXPECT_NE(::kill(Pid, 0), 0);
}

TEST(ChildProcess, OwnerEndsARunningChild) {
  std::string Error;
  pid_t Pid = -1;
  {
    TChildProcess Child;
    ASSERT_TRUE(Child.Start("/bin/sleep", {"30"}, Error)) << Error;
    Pid = Child.Pid();
    TChildProcess Moved(std::move(Child));
    EXPECT_EQ(Child.Poll().State, TChildState::NotStarted);
    EXPECT_EQ(Moved.Pid(), Pid);
  }
  EXPECT_EQ(::waitpid(Pid, nullptr, WNOHANG), -1);
  EXPECT_NE(::kill(Pid, 0), 0);
}

TEST(ChildProcess, ProgramThatCannotStart) {
  std::string Error;
  TChildProcess Child;
  EXPECT_FALSE(Child.Start("/nonexistent/KivRunner64", {}, Error));
  EXPECT_FALSE(Error.empty());
  EXPECT_EQ(Child.Poll().State, TChildState::NotStarted);
  // A name without a folder is not searched on PATH.
  EXPECT_FALSE(Child.Start("true", {}, Error));
}

}  // namespace
}  // namespace plat
