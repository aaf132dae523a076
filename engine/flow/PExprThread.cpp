#include "flow/PExprThread.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "flow/PExprManager.h"
#include "flow/PExprValues.h"
#include "model/PAnalysisGlobals.h"
#include "model/PParserServices.h"

namespace kiv {

namespace {

// The idle wait of the background thread once it has caught up.
constexpr std::chrono::milliseconds kIdleWait{200};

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
      Sweep(Next, ParseDone ? Count : Count - 1, ParseDone);
      // Nothing is appended once parsing is over.
      if (ParseDone) return;
      std::unique_lock<std::mutex> Lock(FLock);
      FWake.wait_for(Lock, kIdleWait,
                     [&] { return FTerminated || FParseDone || FManager.ExpressionCount() > Count; });
    }
  } catch (...) {
    // A progress line raised (the run's cancel): Finish passes it on.
    FFailure = std::current_exception();
  }
}

void TExprThread::Sweep(int32_t& Next, int32_t Settled, bool ParseDone) {
  const TRawExpressions& List = FManager.Expressions();
  for (; Next < Settled; ++Next) {
    {
      std::lock_guard<std::mutex> Lock(FLock);
      if (FTerminated) return;
    }
    const int32_t I = Next;
    TBaseExpression* E = List[I];
    if (E->ContextKind == ecConDec && IsCompositeExpression(E) && !E->HasFlag(efDone)) {
      try {
        FStep(*E, I);
      } catch (...) {
        // One declaration that cannot be evaluated leaves the others alone.
      }
      if (ParseDone && I % 100 == 0)
        FManager.SendProgress("Processing constant expression " + std::to_string(I + 1) + "/" +
                                       std::to_string(FManager.ExpressionCount()));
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

int ExprWorkerCount() { return ExprWorkerCount(std::getenv("KIV_THREADS")); }

int ExprWorkerCount(const char* Setting) {
  if (Setting != nullptr) {
    const std::string_view S(Setting);
    int N = 0;
    const auto [End, Error] = std::from_chars(S.data(), S.data() + S.size(), N);
    if (Error == std::errc() && End == S.data() + S.size() && N >= 1 && N <= 1024) return N;
  }
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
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
      if (G.First >= 0) Groups.push_back(G);
  Manager.GroupFirst.clear();
  Manager.GroupLast.clear();
  for (const TExprGroup& G : Groups) {
    Manager.GroupFirst.push_back(G.First);
    Manager.GroupLast.push_back(G.Last);
  }
  return Groups;
}

// The state one pass shares between its workers.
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

  // One loop over every group; returns when every worker has ended, then
  // raises what ended the loop early.
  void RunPhase(bool Evaluating) {
    FNextGroup.store(0);
    FDone.store(0);
    std::vector<std::thread> Helpers;
    Helpers.reserve(static_cast<size_t>(FWorkers - 1));
    try {
      for (int W = 1; W < FWorkers; ++W) Helpers.emplace_back([this, Evaluating] { Work(Evaluating); });
    } catch (const std::system_error&) {
      // Fewer threads than asked: the ones there share the groups.
    }
    Work(Evaluating);
    for (std::thread& T : Helpers) T.join();
    if (FFailure) std::rethrow_exception(FFailure);
  }

 private:
  void Work(bool Evaluating) {
    try {
      for (;;) {
        if (FStop.load(std::memory_order_relaxed)) return;
        const size_t K = FNextGroup.fetch_add(1);
        if (K >= FGroups.size()) return;
        RunGroup(FGroups[K], Evaluating);
      }
    } catch (...) {
      std::lock_guard<std::mutex> Lock(FFailureLock);
      if (!FFailure) FFailure = std::current_exception();
      FStop.store(true);
    }
  }

  void RunGroup(const TExprGroup& Group, bool Evaluating) {
    const TRawExpressions& List = FManager.Expressions();
    const TExprStepMaker& Maker = Evaluating ? FSteps.Evaluate : FSteps.Check;
    const TExprStep Step = Maker ? Maker() : TExprStep();
    for (int32_t I = Group.First; I <= Group.Last; ++I) {
      if (FStop.load(std::memory_order_relaxed)) return;
      TBaseExpression* E = List[I];
      // Another part recorded within this one's range is its own group's.
      if (E->Loc.ModIdx != Group.ModIdx || FParts.InInterface(E->Loc) != Group.Interface) continue;
      if (Step && !E->HasFlag(efDone) && Reportable(*E) && !(Evaluating && E->HasFlag(efEvaluated))) {
        try {
          Step(*E, I);
        } catch (...) {
          // The expression keeps the state it reached; the others go on.
        }
      }
      const int32_t Done = FDone.fetch_add(1) + 1;
      if (FStep > 0 && Done % FStep == 0)
        FManager.SendProgress((Evaluating ? "Evaluating expression " : "Processing expression ") +
                                       std::to_string(Done) + "/" + std::to_string(FTotal));
    }
  }

  bool Reportable(const TBaseExpression& E) const {
    return FSteps.Reportable ? FSteps.Reportable(E) : E.HasFlag(efInReportedModule);
  }

  TExprManager& FManager;
  const TExprPassSteps& FSteps;
  const std::vector<TExprGroup> FGroups;
  const TModuleParts FParts;
  const int FWorkers;
  const int32_t FTotal;
  const int32_t FStep;
  std::atomic<size_t> FNextGroup{0};
  std::atomic<int32_t> FDone{0};
  std::atomic<bool> FStop{false};
  std::mutex FFailureLock;
  std::exception_ptr FFailure;
};

}  // namespace

void TExprManager::BuildGroups() {
  TModuleParts Parts;
  FindGroups(*this, Parts);
}

void TExprManager::ProcessAll(const TExprPassSteps& Steps, int Workers) {
  TModuleParts Parts;
  std::vector<TExprGroup> Groups = FindGroups(*this, Parts);
  if (!Groups.empty()) {
    TExprPass Pass(*this, Steps, std::move(Groups), std::move(Parts), Workers > 0 ? Workers : ExprWorkerCount());
    Pass.RunPhase(true);
    // The barrier: every group is evaluated before any is checked.
    Pass.RunPhase(false);
    for (const auto& L : FComments.Lists)
      if (L) L->SortByLocation();
  }
  if ((Options() & kCommonSubexpressionOption) != 0 && Steps.CommonSubexpressions) {
    SendProgress("Analyzing expressions");
    Steps.CommonSubexpressions(*this);
  }
}

}  // namespace kiv
