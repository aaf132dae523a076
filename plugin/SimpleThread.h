#pragma once
// A thread that runs one method, for background work of the plug-in that
// must never block the host's main thread.
//
// Unlike a thread that frees itself when it ends, a TSimpleThread belongs to
// the object that started it: the plug-in's code may not run once the
// plug-in is unloaded, so the owner can ask the method to stop (its stop
// token) and waits for the thread when it is destroyed. An exception that
// leaves the method ends the thread silently.
#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

namespace kiv {

// The method a thread runs; it should return soon after Stop is requested.
using TThreadMethod = std::function<void(std::stop_token Stop)>;

class TSimpleThread {
 public:
  // Starts Method on a new thread at once. Raises std::system_error when the
  // thread cannot be created.
  explicit TSimpleThread(TThreadMethod Method);
  // RequestStop, then WaitFor.
  ~TSimpleThread();
  TSimpleThread(const TSimpleThread&) = delete;
  TSimpleThread& operator=(const TSimpleThread&) = delete;

  // Raises the method's stop flag; does not wait.
  void RequestStop() noexcept;
  // Waits until the method has returned (at once when it already has, or
  // when called on the thread itself).
  void WaitFor() noexcept;
  // True once the method has returned or thrown.
  bool Finished() const noexcept { return FFinished.load(std::memory_order_acquire); }

 private:
  void Execute(std::stop_token Stop) noexcept;

  TThreadMethod FMethod;
  std::atomic<bool> FFinished{false};
  std::jthread FThread;  // last: started after the fields it reads
};

// Starts Method on a TSimpleThread of its own; the caller owns the thread.
std::unique_ptr<TSimpleThread> RunInThread(TThreadMethod Method);

}  // namespace kiv
