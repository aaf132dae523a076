/*
 * Starts a pthread with a chosen stack size and carries an exception from it to the thread that
 * joins it. Both threads work on one heap-allocated job record: RunJob stores the error there, and
 * Join reads it only after pthread_join, so no lock is needed. The destructor joins first and
 * frees the record last.
 */
#include "platform/BigStackThread.h"

#include <pthread.h>

#include <exception>
#include <system_error>
#include <utility>

namespace plat {

struct TBigStackThread::TJob {
  std::function<void()> Work;
  std::exception_ptr Error;
  pthread_t Thread{};
  bool Joined = false;
};

namespace {

void* RunJob(void* Arg) {
  auto* Job = static_cast<TBigStackThread::TJob*>(Arg);
  try {
    Job->Work();
  } catch (...) {
    // An exception that left a thread's start routine would end the program, so it is kept for
    // Join.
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

TBigStackThread::TBigStackThread(std::function<void()> Work, std::size_t StackSize)
    : FJob(new TJob{std::move(Work), nullptr}) {
  pthread_attr_t Attr;
  int Rc = pthread_attr_init(&Attr);
  if (Rc != 0) {
    delete FJob;
    throw std::system_error(Rc, std::generic_category(), "pthread_attr_init");
  }
  TAttrGuard Guard{&Attr};
  const auto MinStack = static_cast<std::size_t>(PTHREAD_STACK_MIN);
  // pthread_attr_setstacksize refuses sizes below this minimum, so a request of 0 gets the minimum
  // instead of an error.
  if (StackSize < MinStack) StackSize = MinStack;
  Rc = pthread_attr_setstacksize(&Attr, StackSize);
  if (Rc == 0) Rc = pthread_create(&FJob->Thread, &Attr, &RunJob, FJob);
  if (Rc != 0) {
    delete FJob;
    throw std::system_error(Rc, std::generic_category(), "pthread_create");
  }
}

TBigStackThread::~TBigStackThread() {
  if (!FJob->Joined) pthread_join(FJob->Thread, nullptr);
  delete FJob;
}

void TBigStackThread::Join() {
  if (!FJob->Joined) {
    const int Rc = pthread_join(FJob->Thread, nullptr);
    if (Rc != 0) throw std::system_error(Rc, std::generic_category(), "pthread_join");
    FJob->Joined = true;
  }
  // The exchange clears the stored error, so a second Join returns normally.
  if (FJob->Error) std::rethrow_exception(std::exchange(FJob->Error, nullptr));
}

void RunWithBigStack(const std::function<void()>& Work, std::size_t StackSize) {
  TBigStackThread Thread(Work, StackSize);
  Thread.Join();
}

}  // namespace plat
