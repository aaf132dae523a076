#include "platform/BigStackThread.h"

#include <pthread.h>

#include <exception>
#include <system_error>

namespace plat {

namespace {

struct TThreadJob {
  const std::function<void()>* Work = nullptr;
  std::exception_ptr Error;
};

void* RunJob(void* Arg) {
  auto* Job = static_cast<TThreadJob*>(Arg);
  try {
    (*Job->Work)();
  } catch (...) {
    Job->Error = std::current_exception();
  }
  return nullptr;
}

// Destroys the attribute object on every way out.
struct TAttrGuard {
  pthread_attr_t* Attr;
  ~TAttrGuard() { pthread_attr_destroy(Attr); }
};

}  // namespace

void RunWithBigStack(const std::function<void()>& Work, std::size_t StackSize) {
  pthread_attr_t Attr;
  int Rc = pthread_attr_init(&Attr);
  if (Rc != 0) throw std::system_error(Rc, std::generic_category(), "pthread_attr_init");
  TAttrGuard Guard{&Attr};
  const auto MinStack = static_cast<std::size_t>(PTHREAD_STACK_MIN);
  if (StackSize < MinStack) StackSize = MinStack;
  Rc = pthread_attr_setstacksize(&Attr, StackSize);
  if (Rc != 0) throw std::system_error(Rc, std::generic_category(), "pthread_attr_setstacksize");

  TThreadJob Job;
  Job.Work = &Work;
  pthread_t Thread;
  Rc = pthread_create(&Thread, &Attr, &RunJob, &Job);
  if (Rc != 0) throw std::system_error(Rc, std::generic_category(), "pthread_create");
  Rc = pthread_join(Thread, nullptr);
  if (Rc != 0) throw std::system_error(Rc, std::generic_category(), "pthread_join");
  if (Job.Error) std::rethrow_exception(Job.Error);
}

}  // namespace plat
