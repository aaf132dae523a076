#include "flow/ExpressionThread.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "flow/ExpressionStore.h"
#include "flow/Blocks.h"
#include "flow/ExpressionValues.h"
#include "foundation/EngineErrors.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/ParserServices.h"
#include "model/RoutineQueries.h"

namespace kiv {

namespace {

// Step on the expression at Index. What it raises ends the run: the run's
// cancel and a check's named failure as they are, anything else as the
// failure of the expression's Phase ("evaluation", "check") at its place.
void RunExpressionStep(const TExprStep& Step, TBaseExpression& E, int32_t Index, std::string_view Phase) {
  try {
    Step(E, Index);
  } catch (const ECancelled&) {
    throw;
  } catch (const ECheckFailed&) {
    throw;
  } catch (const std::exception& Error) {
    const ISourceModules* Modules = E.Globals != nullptr ? E.Globals->Modules : nullptr;
    const std::string Where = Modules != nullptr && IsLocDefined(E.Loc) ? " at " + Modules->LocToText(E.Loc) : "";
    throw EKivError("Expression " + std::string(Phase) + " failed" + Where + ": " + Error.what());
  }
}

// The idle wait of the background thread once it has caught up.
constexpr std::chrono::milliseconds kIdleWait{200};

// Expressions per worker of the default count.
constexpr int32_t kMinExpressionsPerWorker = 1000;

}  // namespace

void TExprManager::SendProgress(std::string_view Text) {
  const TRunCallbacks& C = FGlobals.Callbacks;
  if (C.OnMessage) C.OnMessage(C.MessageUserData, Text, "");
}

// --- the background thread ---

TExprThread::TExprThread(TExprManager& AManager, TExprStep AStep) : FManager(AManager), FStep(std::move(AStep)) {
  FThread = std::thread([this] { Execute(); });
}

TExprThread::~TExprThread() { Stop(); }

// Kept without a caller in the product: wakes the worker at once; the tests hand it entries with it.
void TExprThread::Notify() { FWake.notify_one(); }

void TExprThread::Join() {
  if (FThread.joinable()) FThread.join();
}

void TExprThread::Finish() {
  {
    std::lock_guard<std::mutex> Lock(FLock);
    FParseDone = true;
  }
  FWake.notify_one();
  Join();
  if (FFailure) std::rethrow_exception(std::exchange(FFailure, nullptr));
  // The thread never sends a line: the lines of the constant declarations
  // come from here, the same ones however far the thread had got while the
  // parser ran.
  const TRawExpressions& List = FManager.Expressions();
  const int32_t Count = List.Count();
  for (int32_t I = 0; I < Count; I += 100) {
    const TBaseExpression* E = List[I];
    if (E->ContextKind == ecConDec && IsCompositeExpression(E))
      FManager.SendProgress("Processing constant expression " + std::to_string(I + 1) + "/" + std::to_string(Count));
  }
}

void TExprThread::Stop() {
  {
    std::lock_guard<std::mutex> Lock(FLock);
    FTerminated = true;
  }
  FWake.notify_one();
  Join();
}

void TExprThread::Execute() {
  int32_t Next = 0;
  try {
    for (;;) {
      bool ParseDone = false;
      {
        std::lock_guard<std::mutex> Lock(FLock);
        if (FTerminated) return;
        ParseDone = FParseDone;
      }
      const int32_t Count = FManager.ExpressionCount();
      // The recorder may still bind a token of the newest entry until a
      // later one exists or parsing is over.
      Sweep(Next, ParseDone ? Count : Count - 1);
      // Nothing is appended once parsing is over.
      if (ParseDone) return;
      std::unique_lock<std::mutex> Lock(FLock);
      FWake.wait_for(Lock, kIdleWait,
                     [&] { return FTerminated || FParseDone || FManager.ExpressionCount() > Count; });
    }
  } catch (...) {
    // A step failed: Finish passes it on.
    FFailure = std::current_exception();
  }
}

void TExprThread::Sweep(int32_t& Next, int32_t Settled) {
  const TRawExpressions& List = FManager.Expressions();
  for (; Next < Settled; ++Next) {
    {
      std::lock_guard<std::mutex> Lock(FLock);
      if (FTerminated) return;
    }
    const int32_t I = Next;
    TBaseExpression* E = List[I];
    if (E->ContextKind == ecConDec && IsCompositeExpression(E) && !E->HasFlag(efDone)) {
      // A step that raises ends the thread: Finish raises it again.
      RunExpressionStep(FStep, *E, I, "evaluation");
    } else if (E->ContextKind == ecParam && I > 0) {
      // The mark ends on the last argument recorded for a call.
      if (E->ParamIndex == 0) {
        E->SetFlag(efLastParam);
      } else {
        TBaseExpression* Before = List[I - 1];
        if (Before->ObjBefore == E->ObjBefore) {
          Before->ClearFlag(efLastParam);
          E->SetFlag(efLastParam);
        }
      }
    }
  }
}

// --- the analysis pass ---

namespace {

// The worker count a setting asks for, when it holds a number from 1 to 1024.
bool ReadWorkerSetting(const char* Setting, int& Count) {
  if (Setting == nullptr) return false;
  const std::string_view S(Setting);
  const auto [End, Error] = std::from_chars(S.data(), S.data() + S.size(), Count);
  return Error == std::errc() && End == S.data() + S.size() && Count >= 1 && Count <= 1024;
}

int CoreCount() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

// The workers of one pass over Count entries: those asked for, else those
// KIV_THREADS sets, else every core, but a worker only per so many
// expressions: a small project's pass is over before more threads would
// have started.
int PassWorkers(int Asked, int32_t Count) {
  if (Asked > 0) return Asked;
  int Set = 0;
  if (ReadWorkerSetting(std::getenv("KIV_THREADS"), Set)) return Set;
  return std::clamp(Count / kMinExpressionsPerWorker, 1, CoreCount());
}

}  // namespace

int ExprWorkerCount(const char* Setting) {
  int Count = 0;
  return ReadWorkerSetting(Setting, Count) ? Count : CoreCount();
}

namespace {

// One module part of the list: the entries of module ModIdx in its
// interface (Interface) or implementation part, between First and Last.
struct TExprGroup {
  TModIndex ModIdx = -1;
  bool Interface = false;
  int32_t First = -1, Last = -1;
};

// Where each module's implementation begins (-1: none), by module index.
struct TModuleParts {
  std::vector<int32_t> ImplementationPos;

  // Whether the entry lies before its module's implementation.
  bool InInterface(const TLoc& Loc) const {
    const int32_t Pos = ImplementationPos[static_cast<size_t>(Loc.ModIdx)];
    return Pos < 0 || Loc.Position < Pos;
  }
};

// A module part of more entries than this is checked in pieces, so that one
// large unit keeps several workers busy.
constexpr size_t kEntriesPerPiece = 2048;

// The routine declared outside any other that holds Loc; nil outside routines.
const TAbsSubprog* TopRoutineAt(const TAnalysisGlobals& Globals, const TLoc& Loc) {
  const TAbsSubprog* Routine = FindSubprogAt(Globals, Loc);
  const TAbsSubprog* Outermost = Routine != nullptr ? OutermostSubprogOwnerOf(Routine) : nullptr;
  return Outermost != nullptr ? Outermost : Routine;
}

// Appends Group to Groups, in pieces of at least kEntriesPerPiece entries
// when it is large. A piece ends only between two top-level routines, where
// every entry before lies before every entry after in the source: an entry
// reads the values of entries of its own routine alone (a variable's value
// from its assignment before it), and those stay in its piece, in order.
void SplitBetweenRoutines(const TExprGroup& Group, const TRawExpressions& List, const TModuleParts& Parts,
                          const TAnalysisGlobals& Globals, std::vector<TExprGroup>& Groups) {
  std::vector<int32_t> Entries;
  for (int32_t I = Group.First; I <= Group.Last; ++I) {
    const TLoc& Loc = List[I]->Loc;
    if (Loc.ModIdx == Group.ModIdx && Parts.InInterface(Loc) == Group.Interface) Entries.push_back(I);
  }
  if (Entries.size() < 2 * kEntriesPerPiece) {
    Groups.push_back(Group);
    return;
  }
  const size_t N = Entries.size();
  // The smallest position from each entry on.
  std::vector<int32_t> LowestAfter(N + 1, INT32_MAX);
  for (size_t K = N; K-- > 0;) LowestAfter[K] = std::min(LowestAfter[K + 1], List[Entries[K]]->Loc.Position);
  size_t Start = 0;
  int32_t HighestBefore = INT32_MIN;
  const TAbsSubprog* Previous = nullptr;
  for (size_t K = 0; K < N; ++K) {
    const TLoc& Loc = List[Entries[K]]->Loc;
    const TAbsSubprog* Top = TopRoutineAt(Globals, Loc);
    if (K - Start >= kEntriesPerPiece && N - K >= kEntriesPerPiece && Top != Previous &&
        HighestBefore < LowestAfter[K]) {
      Groups.push_back(TExprGroup{Group.ModIdx, Group.Interface, Entries[Start], Entries[K - 1]});
      Start = K;
    }
    HighestBefore = std::max(HighestBefore, Loc.Position);
    Previous = Top;
  }
  Groups.push_back(TExprGroup{Group.ModIdx, Group.Interface, Entries[Start], Entries[N - 1]});
}

std::vector<TExprGroup> FindGroups(TExprManager& Manager, TModuleParts& Parts) {
  const TRawExpressions& List = Manager.Expressions();
  const int32_t Count = List.Count();
  TModIndex Highest = -1;
  for (int32_t I = 1; I < Count; ++I) Highest = std::max(Highest, List[I]->Loc.ModIdx);
  const size_t M = static_cast<size_t>(Highest + 1);
  const ISourceModules* Modules = Manager.Globals().Modules;
  Parts.ImplementationPos.assign(M, -1);
  for (size_t K = 0; K < M && Modules != nullptr; ++K)
    Parts.ImplementationPos[K] = Modules->ImplementationBeginsPosition(static_cast<TModIndex>(K));
  std::vector<TExprGroup> Interfaces(M), Implementations(M);
  for (size_t K = 0; K < M; ++K) {
    Interfaces[K] = TExprGroup{static_cast<TModIndex>(K), true};
    Implementations[K] = TExprGroup{static_cast<TModIndex>(K), false};
  }
  for (int32_t I = 1; I < Count; ++I) {
    const TLoc& Loc = List[I]->Loc;
    if (Loc.ModIdx < 0) continue;  // an undefined location belongs to no group
    TExprGroup& G = (Parts.InInterface(Loc) ? Interfaces : Implementations)[static_cast<size_t>(Loc.ModIdx)];
    if (G.First < 0) G.First = I;
    G.Last = I;
  }
  Manager.ImplFirst.assign(M, -1);
  Manager.ImplLast.assign(M, -1);
  for (size_t K = 0; K < M; ++K) {
    Manager.ImplFirst[K] = Implementations[K].First;
    Manager.ImplLast[K] = Implementations[K].Last;
  }
  std::vector<TExprGroup> Groups;
  for (const auto* Part : {&Interfaces, &Implementations})
    for (const TExprGroup& G : *Part)
      if (G.First >= 0) SplitBetweenRoutines(G, List, Parts, Manager.Globals(), Groups);
  Manager.GroupFirst.clear();
  Manager.GroupLast.clear();
  for (const TExprGroup& G : Groups) {
    Manager.GroupFirst.push_back(G.First);
    Manager.GroupLast.push_back(G.Last);
  }
  return Groups;
}

// The state one pass shares between its workers and the thread that runs
// it. With one worker the running thread does the work itself; with more it
// only reports: the workers count what they visit, and the running thread
// turns the counts into progress lines (each multiple of the step once, the
// evaluation lines before the checking lines), so the lines come from one
// thread in the same order whatever the number of workers.
class TExprPass {
 public:
  TExprPass(TExprManager& AManager, const TExprPassSteps& ASteps, std::vector<TExprGroup> AGroups,
            TModuleParts AParts, int AWorkers)
      : FManager(AManager),
        FSteps(ASteps),
        FGroups(std::move(AGroups)),
        FParts(std::move(AParts)),
        FWorkers(std::clamp(AWorkers, 1, std::max(1, static_cast<int>(FGroups.size())))),
        FTotal(AManager.ExpressionCount()),
        FStep(FTotal / 100) {}

  // Evaluates every group, then (past a barrier that every worker reaches)
  // checks every group; returns when every worker has ended, then raises
  // what ended the pass early (a progress line's exception).
  void Run() {
    if (FWorkers == 1) {
      Work(true, true);
      Work(false, true);
    } else {
      RunOnWorkers();
    }
    if (FFailure) std::rethrow_exception(FFailure);
  }

 private:
  void RunOnWorkers() {
    std::barrier Sync(FWorkers, [this]() noexcept { FNextGroup.store(0); });
    auto Body = [this, &Sync] {
      Work(true, false);
      Sync.arrive_and_wait();
      Work(false, false);
      {
        std::lock_guard<std::mutex> Lock(FReportLock);
        ++FEnded;
      }
      FReport.notify_one();
    };
    std::vector<std::thread> Workers;
    Workers.reserve(static_cast<size_t>(FWorkers));
    try {
      // Starting threads takes a while: the first workers' lines and a
      // cancel are looked at between two starts.
      for (int W = 0; W < FWorkers && !FStop.load(); ++W) {
        Workers.emplace_back(Body);
        Watch();
      }
    } catch (const std::system_error&) {
      // Fewer threads than asked: the ones there share the groups.
    }
    // The barrier waits for the started workers alone. None at all: this
    // thread works.
    for (size_t Missing = Workers.size(); Missing < static_cast<size_t>(FWorkers); ++Missing)
      (void)Sync.arrive_and_drop();
    if (Workers.empty()) {
      Work(true, true);
      Work(false, true);
      return;
    }
    const int Started = static_cast<int>(Workers.size());
    for (;;) {
      bool AllEnded = false;
      {
        std::unique_lock<std::mutex> Lock(FReportLock);
        FReport.wait_for(Lock, kReportWait, [&] { return FEnded == Started || FReportDue; });
        FReportDue = false;
        AllEnded = FEnded == Started;
      }
      Watch();
      if (AllEnded) break;
    }
    for (std::thread& T : Workers) T.join();
  }

  // The running thread's look at the pass: a raised cancel flag stops it,
  // else the lines due are sent; a line's exception stops it too.
  void Watch() {
    if (CancelRequested()) FStop.store(true);
    if (FStop.load()) return;
    try {
      ReportProgress();
    } catch (...) {
      Fail(std::current_exception());
    }
  }

  bool CancelRequested() const { return FSteps.Cancel != nullptr && FSteps.Cancel->load(std::memory_order_relaxed); }
  bool Stopping() const { return FStop.load(std::memory_order_relaxed) || CancelRequested(); }

  void Fail(std::exception_ptr Failure) {
    bool First = false;
    {
      std::lock_guard<std::mutex> Lock(FFailureLock);
      First = !FFailure;
      if (First) FFailure = std::move(Failure);
      FStop.store(true);
    }
    if (First && FSteps.Stopped) FSteps.Stopped();
  }

  // Lines for every multiple of the step that the counts have passed since
  // the last call, the evaluation lines first. Once any check is counted,
  // every evaluation is (the barrier lies between them).
  void ReportProgress() {
    if (FStep <= 0) return;
    const int32_t Checked = FDoneChecks.load();
    const int32_t Evaluated = FDoneEvaluations.load();
    for (; FReportedEvaluations + FStep <= Evaluated;) {
      FReportedEvaluations += FStep;
      FManager.SendProgress("Evaluating expression " + std::to_string(FReportedEvaluations) + "/" +
                            std::to_string(FTotal));
    }
    for (; FReportedChecks + FStep <= Checked;) {
      FReportedChecks += FStep;
      FManager.SendProgress("Processing expression " + std::to_string(FReportedChecks) + "/" +
                            std::to_string(FTotal));
    }
  }

  // One loop of the pass. Reporting: this is the running thread, which sends
  // the progress lines itself.
  void Work(bool Evaluating, bool Reporting) {
    try {
      while (!Stopping()) {
        const size_t K = FNextGroup.fetch_add(1);
        if (K >= FGroups.size()) break;
        RunGroup(FGroups[K], Evaluating, Reporting);
      }
    } catch (...) {
      Fail(std::current_exception());
    }
    if (Reporting) FNextGroup.store(0);
  }

  void RunGroup(const TExprGroup& Group, bool Evaluating, bool Reporting) {
    const TRawExpressions& List = FManager.Expressions();
    const TExprStepMaker& Maker = Evaluating ? FSteps.Evaluate : FSteps.Check;
    const TExprStep Step = Maker ? Maker() : TExprStep();
    std::atomic<int32_t>& Done = Evaluating ? FDoneEvaluations : FDoneChecks;
    for (int32_t I = Group.First; I <= Group.Last; ++I) {
      if (Stopping()) return;
      TBaseExpression* E = List[I];
      // Another part recorded within this one's range is its own group's.
      if (E->Loc.ModIdx != Group.ModIdx || FParts.InInterface(E->Loc) != Group.Interface) continue;
      // A step that raises ends the pass (Work passes it on).
      if (Step && !E->HasFlag(efDone) && Reportable(*E) && !(Evaluating && E->HasFlag(efEvaluated)))
        RunExpressionStep(Step, *E, I, Evaluating ? "evaluation" : "check");
      const int32_t Count = Done.fetch_add(1) + 1;
      if (FStep > 0 && Count % FStep == 0) {
        if (Reporting) {
          ReportProgress();
        } else {
          {
            std::lock_guard<std::mutex> Lock(FReportLock);
            FReportDue = true;
          }
          FReport.notify_one();
        }
      }
    }
  }

  bool Reportable(const TBaseExpression& E) const {
    return FSteps.Reportable ? FSteps.Reportable(E) : E.HasFlag(efInReportedModule);
  }

  // How long the running thread sleeps between looks at a cancel flag.
  static constexpr std::chrono::milliseconds kReportWait{10};

  TExprManager& FManager;
  const TExprPassSteps& FSteps;
  const std::vector<TExprGroup> FGroups;
  const TModuleParts FParts;
  const int FWorkers;
  const int32_t FTotal;
  const int32_t FStep;
  std::atomic<size_t> FNextGroup{0};
  std::atomic<int32_t> FDoneEvaluations{0}, FDoneChecks{0};
  // The running thread's own: the counts its lines have reached.
  int32_t FReportedEvaluations = 0, FReportedChecks = 0;
  std::atomic<bool> FStop{false};
  std::mutex FReportLock;  // guards FEnded, FReportDue and the wait
  std::condition_variable FReport;
  int FEnded = 0;
  bool FReportDue = false;
  std::mutex FFailureLock;
  std::exception_ptr FFailure;
};

}  // namespace

// Kept without a caller in the product: the module-part grouping of ProcessAll on its own, for inspecting it.
void TExprManager::BuildGroups() {
  TModuleParts Parts;
  FindGroups(*this, Parts);
}

void TExprManager::ProcessAll(const TExprPassSteps& Steps, int Workers) {
  TModuleParts Parts;
  std::vector<TExprGroup> Groups = FindGroups(*this, Parts);
  if (!Groups.empty()) {
    TExprPass Pass(*this, Steps, std::move(Groups), std::move(Parts), PassWorkers(Workers, ExpressionCount()));
    Pass.Run();
    for (const auto& L : FComments.Lists)
      if (L) L->SortByLocation();
  }
  if (Steps.Cancel != nullptr && Steps.Cancel->load()) return;
  if ((Options() & Steps.CommonSubexpressionsOption) != 0 && Steps.CommonSubexpressions) {
    SendProgress("Analyzing expressions");
    Steps.CommonSubexpressions(*this);
  }
}

}  // namespace kiv
