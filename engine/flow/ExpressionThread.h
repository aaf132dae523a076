#pragma once
// The two phases in which the run's expressions are processed.
//
// While the parser appends to the expression list, TExprThread follows it
// and evaluates every constant declaration soon after it is recorded (the
// post-parse pass then has the other expressions left), and it
// moves the last-argument mark along the arguments of each call. After
// parsing, TExprManager::ProcessAll evaluates and checks the rest on a pool of
// worker threads, one module part (a group) per task.
//
// Threads:
// - TExprThread reads only the entries below the count it has just read,
//   and never the newest entry until a later one exists or parsing is over:
//   the recorder may still bind a token of the newest entry. It is the one
//   writer of the flags of the entries it touches until it is joined.
// - The pool is std::thread, not TBB: the pass is one barrier-separated
//   pair of loops over a few hundred uneven groups, which an atomic "next
//   group" counter distributes well; the threads live only for the pass,
//   so nothing outlives the run, no process-wide scheduler is shared
//   between runs that go on in parallel, and the build needs nothing more.
// - Every group is evaluated before any is checked: a check may read the
//   value of an expression of another group (a constant of another unit's
//   interface), so a barrier separates the two loops.
// - Whatever the worker count, the results are the same: each expression is
//   evaluated by one worker (a part recorded within another part's stretch
//   of the list is still processed by its own part's task alone), checks
//   run after every evaluation, and the comment lists are put in location
//   order once the checks are over.
// - A constant declaration's value stays with its expression, where later
//   declarations fold it: the thread takes the list in order, so what an
//   expression folds was always evaluated before it, however far the
//   thread had got. The constant's value key is the parser's value text,
//   which the parser copies and reads while the thread runs; the thread
//   never writes it.
// - Progress lines: "Evaluating expression n/total" from the first loop and
//   "Processing expression n/total" from the second, a line at every
//   hundredth of the list, all sent by the thread that runs the pass (the
//   run's): workers and the background thread never call the run's
//   callbacks. With more than one worker that thread only watches the
//   workers' counts, so the lines come in the same order whatever the
//   number of workers. "Processing constant expression n/total" lines come
//   from Finish, on the run's thread, for the constant declarations at every
//   hundredth index.
// - A progress line or a step may raise (the run's cancel, a failed check),
//   or a cancel flag may be raised. The pass then stops handing out work,
//   every worker ends after its current expression and is joined; the first
//   exception reaches the caller of ProcessAll, a raised flag makes it
//   return.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "model/FlowServices.h"

namespace kiv {

class TExprManager;

// What a phase does to one expression (Index: its index in the list).
using TExprStep = std::function<void(TBaseExpression& Expression, int32_t Index)>;
// Makes the step of one group for one phase. A step is used by one worker
// at a time, so it may own per-task state such as a code-paths handler.
using TExprStepMaker = std::function<TExprStep()>;

// The background thread of one run. It starts running when constructed and
// is stopped and joined at the latest by its destructor, so it can never
// outlive the store it reads.
class TExprThread {
 public:
  // Step evaluates one constant declaration (a composite expression of
  // context ecConDec not yet done); an exception it raises ends the thread
  // and is raised again by Finish.
  TExprThread(TExprManager& AManager, TExprStep AStep);
  ~TExprThread();
  TExprThread(const TExprThread&) = delete;
  TExprThread& operator=(const TExprThread&) = delete;

  // Parsing is over: the thread processes what is left and ends. Waits for
  // it, then sends the progress lines of the constant declarations on the
  // calling thread; an exception of a step escaping the thread, or of a
  // progress line (the run's cancel), is raised here.
  void Finish();
  // Ends the thread at its next entry without processing the rest, and
  // waits for it. For the paths on which the run gives up.
  void Stop();
  // The parser appended entries: wakes the thread if it waits.
  // Kept without a product caller: its tests check the class's behaviour through it.
  void Notify();

 private:
  void Execute();
  void Sweep(int32_t& Next, int32_t Settled);
  void Join();

  TExprManager& FManager;
  TExprStep FStep;
  std::mutex FLock;  // guards FParseDone, FTerminated and the wait
  std::condition_variable FWake;
  bool FParseDone = false;
  bool FTerminated = false;
  std::exception_ptr FFailure;  // written by the thread, read after the join
  std::thread FThread;
};

// The number of workers of the analysis pass: the setting when it is a
// number from 1 to 1024, else (nil, empty, anything else) every core of the
// machine.
int ExprWorkerCount(const char* Setting);

// What the analysis pass does.
struct TExprPassSteps {
  // Evaluates one reportable expression not yet evaluated (phase 1).
  TExprStepMaker Evaluate;
  // Checks one reportable expression (phase 2, after every evaluation).
  TExprStepMaker Check;
  // The test a reportable expression passes besides not being done; when
  // empty, being recorded in a reported module.
  std::function<bool(const TBaseExpression&)> Reportable;
  // The same subexpression twice in a routine: run after the checks when
  // the store's options ask for it (the bit CommonSubexpressionsOption).
  std::function<void(TExprManager&)> CommonSubexpressions;
  int CommonSubexpressionsOption = 0;
  // Raised from any thread: the pass stops handing out work, every worker
  // ends after its current expression and ProcessAll returns without the
  // common-subexpression step (the caller tells the cancel from its flag).
  const std::atomic<bool>* Cancel = nullptr;
  // Told once when a raising line or step ends the pass, by the thread that
  // met it, once every worker is bound to end after its current expression:
  // lets a caller see the stop that the workers see. It raises nothing.
  std::function<void()> Stopped;
};

// The analysis pass itself is TExprManager::ProcessAll, with BuildGroups
// (every module's interface part, in module order, then every
// implementation part; the part of an entry is told by the implementation
// position of its module) and SendProgress. An exception of a step (a
// failed check, named, or a failed evaluation, with the expression's place)
// or of a progress line ends the pass and is raised again by ProcessAll.

}  // namespace kiv
