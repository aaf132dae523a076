#pragma once
// Runs work on a thread of its own with a large stack, so that deep
// recursion over real code (nested units, nested includes, deeply nested
// statements) cannot overflow the stack of the calling thread.
#include <cstddef>
#include <functional>

namespace plat {

// The stack size an analysis runs with.
inline constexpr std::size_t kBigStackSize = std::size_t{256} << 20;

// Runs Work on a new thread whose stack has StackSize bytes and waits until
// it ends. An exception that leaves Work is rethrown on the calling thread.
// Raises std::system_error when the thread cannot be created.
void RunWithBigStack(const std::function<void()>& Work, std::size_t StackSize = kBigStackSize);

// A thread with a big stack that runs Work while its starter goes on with
// other things. The destructor waits for the thread when Join was not
// called.
class TBigStackThread {
 public:
  // Starts Work; raises std::system_error when the thread cannot be created.
  explicit TBigStackThread(std::function<void()> Work, std::size_t StackSize = kBigStackSize);
  ~TBigStackThread();
  TBigStackThread(const TBigStackThread&) = delete;
  TBigStackThread& operator=(const TBigStackThread&) = delete;

  // Waits until Work has ended; rethrows an exception that left it.
  void Join();

 // The thread's work and its outcome, shared with the thread itself.
  struct TJob;

 private:
  TJob* FJob;
};

}  // namespace plat
