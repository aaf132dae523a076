#include "plugin/SimpleThread.h"

namespace kiv {

TSimpleThread::TSimpleThread(TThreadMethod Method)
    : FMethod(std::move(Method)), FThread([this](std::stop_token Stop) { Execute(std::move(Stop)); }) {}

TSimpleThread::~TSimpleThread() {
  RequestStop();
  // A method that destroys its own thread object cannot wait for itself.
  if (FThread.joinable() && FThread.get_id() == std::this_thread::get_id()) FThread.detach();
  WaitFor();
}

void TSimpleThread::RequestStop() noexcept { FThread.request_stop(); }

void TSimpleThread::WaitFor() noexcept {
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) {
    try {
      FThread.join();
    } catch (...) {
      // join fails only for a thread that cannot be joined, checked above
    }
  }
}

void TSimpleThread::Execute(std::stop_token Stop) noexcept {
  try {
    if (FMethod) FMethod(std::move(Stop));
  } catch (...) {
    // A background method has no one to report to: its failure ends it.
  }
  FFinished.store(true, std::memory_order_release);
}

std::unique_ptr<TSimpleThread> RunInThread(TThreadMethod Method) {
  return std::make_unique<TSimpleThread>(std::move(Method));
}

}  // namespace kiv
