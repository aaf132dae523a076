#include "flow/ExpressionThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "flow/ExpressionStore.h"
#include "foundation/EngineErrors.h"
#include "support/ModelDoubles.h"

namespace kiv {
namespace {

// The option bit a test pass names for its common-subexpression step.
constexpr int kAnalysisOption = 1 << 22;

struct TPassRun : kivtest::TTestModel {
  TExprManager& Store = InstallExprManager(G);
  std::mutex MessageLock;
  std::vector<std::string> Messages;
  // Messages sent from another thread than the one that made the run.
  int ForeignMessages = 0;
  const std::thread::id Owner = std::this_thread::get_id();
  // A message that begins with this text raises (the run's cancel).
  std::string CancelAt = "\x01";

  TPassRun() {
    G.Callbacks.OnMessage = [this](void*, std::string_view Prefix, std::string_view) {
      std::lock_guard<std::mutex> Lock(MessageLock);
      Messages.emplace_back(Prefix);
      if (std::this_thread::get_id() != Owner) ++ForeignMessages;
      if (Prefix.starts_with(CancelAt)) throw std::runtime_error("Cancelled by user");
    };
  }

  // A composite expression (three tokens) or, with Literal, a literal.
  TBaseExpression* Add(TLoc Loc, uint8_t Ctx = ecIfCond, bool Reported = true, int16_t ParamIndex = -1,
                       TAbsElement* ObjBefore = nullptr, bool Literal = false) {
    if (Literal) {
      Store.RecordToken("5");
    } else {
      for (std::string_view T : {"a", "+", "b"}) Store.RecordToken(T);
    }
    return Store.AddExpression(Loc, Ctx, ParamIndex, ObjBefore, Reported);
  }

  int CountMessages(std::string_view Start) {
    std::lock_guard<std::mutex> Lock(MessageLock);
    return static_cast<int>(std::count_if(Messages.begin(), Messages.end(),
                                          [&](const std::string& M) { return M.starts_with(Start); }));
  }
};

// --- the background thread ---

TEST(ExprThread, EvaluatesConstantsAndMovesTheLastArgumentMark) {
  TPassRun R;
  TAbsElement* A = R.G.Pools.TakePascalProcedure("A", TLoc{0, 1}, efInterfaced_Scope, 0);
  TAbsElement* B = R.G.Pools.TakePascalProcedure("B", TLoc{0, 1}, efInterfaced_Scope, 0);
  std::vector<int32_t> Evaluated;  // the thread's own until it is joined
  TExprThread Thread(R.Store, [&](TBaseExpression&, int32_t Index) { Evaluated.push_back(Index); });
  R.Add({0, 1}, ecConDec);                       // 1
  R.Add({0, 2}, ecConDec, true, -1, nullptr, true);  // 2: a literal needs nothing
  R.Add({0, 3}, ecConDec);                       // 3
  R.Add({0, 4}, ecParam, true, 0, A);            // 4..6: three arguments of one call
  R.Add({0, 4}, ecParam, true, 1, A);
  R.Add({0, 4}, ecParam, true, 2, A);
  Thread.Notify();
  R.Add({0, 5}, ecParam, true, 0, B);            // 7: a call with one argument
  R.Add({0, 6}, ecAss);                          // 8: not a declaration
  R.Add({0, 7}, ecConDec);                       // 9
  // The newest entry is left alone while the parser may complete it.
  R.Add({0, 8}, ecConDec)->SetFlag(efDone);      // 10
  R.Add({0, 9}, ecConDec);                       // 11
  Thread.Finish();
  EXPECT_EQ(Evaluated, (std::vector<int32_t>{1, 3, 9, 11}));
  const std::pair<int32_t, bool> Marks[] = {{4, false}, {5, false}, {6, true}, {7, true}, {8, false}};
  for (const auto& [Index, Last] : Marks) EXPECT_EQ(R.Store.Expression(Index)->HasFlag(efLastParam), Last) << Index;
}

// However the run ends, the thread is stopped and joined: asked to stop while
// it waits for more entries, or by its destructor alone.
TEST(ExprThread, StopsOnEveryPath) {
  for (const bool Explicit : {true, false}) {
    TPassRun R;
    std::atomic<int> Steps{0};
    {
      TExprThread Thread(R.Store, [&](TBaseExpression&, int32_t) { ++Steps; });
      for (int K = 0; K < 50; ++K) R.Add({0, K}, ecConDec);
      if (Explicit) Thread.Stop();
    }
    EXPECT_LE(Steps.load(), 49) << Explicit;  // the newest entry was never settled
  }
}

// A step that raises ends the thread there: Finish raises it, and nothing
// after it was evaluated (no failure passes for a run with fewer results).
TEST(ExprThread, AStepThatRaisesEndsTheThreadAndFinishRaisesIt) {
  TPassRun R;
  std::vector<int32_t> Evaluated;
  TExprThread Thread(R.Store, [&](TBaseExpression&, int32_t Index) {
    Evaluated.push_back(Index);
    if (Index == 2) throw std::out_of_range("bad index");
  });
  for (int K = 1; K <= 5; ++K) R.Add({0, K}, ecConDec);
  try {
    Thread.Finish();
    ADD_FAILURE() << "Finish did not raise";
  } catch (const EKivError& E) {
    EXPECT_STREQ(E.what(), "Expression evaluation failed at Unit1.pas(3): bad index");
  }
  EXPECT_EQ(Evaluated, (std::vector<int32_t>{1, 2}));
}

TEST(ExprThread, FinishPassesOnTheCancelOfAProgressLine) {
  TPassRun R;
  R.CancelAt = "Processing constant expression ";
  TExprThread Thread(R.Store, [](TBaseExpression&, int32_t) {});
  // Entry 100 is the newest, so it is processed after parsing, with its line.
  for (int K = 1; K <= 100; ++K) R.Add({0, K}, ecConDec);
  EXPECT_THROW(Thread.Finish(), std::runtime_error);
  EXPECT_EQ(R.CountMessages("Processing constant expression 101/101"), 1);
}

// --- the analysis pass ---

TEST(ExprPass, WorkerCountSetting) {
  const int Cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  const std::pair<const char*, int> Cases[] = {{nullptr, Cores}, {"", Cores},   {"1", 1},        {"32", 32},
                                               {"1024", 1024},   {"0", Cores},  {"-3", Cores},   {"1025", Cores},
                                               {"4x", Cores},    {"abc", Cores}, {" 4", Cores}};
  for (const auto& [Setting, Expected] : Cases)
    EXPECT_EQ(ExprWorkerCount(Setting), Expected) << (Setting ? Setting : "(none)");
}

TEST(ExprPass, GroupsTheInterfacePartsFirst) {
  TPassRun R;
  R.Modules->ImplBegins = {{0, 50}, {2, 30}};
  R.Store.BuildGroups();
  EXPECT_TRUE(R.Store.GroupFirst.empty());  // the placeholder alone
  for (const TLoc Loc : {TLoc{0, 10}, TLoc{0, 20}, TLoc{2, 5}, TLoc{2, 40}, TLoc{0, 60}, TLoc{0, 70}, NoLoc})
    R.Add(Loc);
  R.Store.BuildGroups();
  EXPECT_EQ(R.Store.GroupFirst, (std::vector<int32_t>{1, 3, 5, 4}));
  EXPECT_EQ(R.Store.GroupLast, (std::vector<int32_t>{2, 3, 6, 4}));
  EXPECT_EQ(R.Store.ImplFirst, (std::vector<int32_t>{5, -1, 4}));
  EXPECT_EQ(R.Store.ImplLast, (std::vector<int32_t>{6, -1, 4}));
}

// A large part goes to the workers in pieces of at least 2048 entries, each
// ending between two routines where nothing of the earlier routines follows.
TEST(ExprPass, SplitsALargePartBetweenRoutines) {
  for (const bool LateEntry : {false, true}) {
    TPassRun R;
    for (int K = 0; K < 3; ++K) {
      TAbsElement* Routine = R.G.Pools.TakePascalProcedure("R" + std::to_string(K), TLoc{0, 1}, efInterfaced_Scope, 0);
      R.Modules->Bodies[0].push_back({K * 3000, K * 3000 + 2999, AsSubprog(Routine)});
    }
    for (int32_t P = 0; P < 6000; ++P) R.Add({0, P});
    // An entry of the first routine recorded after the second one's.
    if (LateEntry) R.Add({0, 10});
    for (int32_t P = 6000; P < 9000; ++P) R.Add({0, P});
    R.Store.BuildGroups();
    SCOPED_TRACE(LateEntry);
    if (LateEntry) {
      EXPECT_EQ(R.Store.GroupFirst, (std::vector<int32_t>{1, 6002}));
      EXPECT_EQ(R.Store.GroupLast, (std::vector<int32_t>{6001, 9001}));
    } else {
      EXPECT_EQ(R.Store.GroupFirst, (std::vector<int32_t>{1, 3001, 6001}));
      EXPECT_EQ(R.Store.GroupLast, (std::vector<int32_t>{3000, 6000, 9000}));
    }
  }
}

// A project of many module parts whose stretches of the list overlap (a
// part recorded within another's), with entries already done, already
// evaluated, outside the reported modules, and one whose evaluation fails.
struct TPassProject {
  static constexpr int kModules = 24;
  TPassRun R;
  std::vector<std::atomic<int64_t>> Values;
  std::vector<std::atomic<int>> Evaluations, Checks;
  std::atomic<int> UnevaluatedPartners{0};
  TExprPassSteps Steps;
  // Raised by the evaluation of this entry (0: never).
  int32_t CancelAtEntry = 0;
  // The evaluation of this entry raises (0: none does).
  int32_t RaiseAtEntry = 0;
  std::atomic<bool> Cancel{false};
  // Held steps wait until the pass has stopped (told by its Stopped) or the
  // cancel flag is raised, so that a stop always meets work still to do,
  // however the threads are scheduled. With HoldFrom set, the steps of one
  // phase (evaluations, or checks with HoldChecks) from that many on; with
  // HoldOthers, every evaluation but those of CancelAtEntry's module up to it.
  int HoldFrom = -1;
  bool HoldChecks = false;
  bool HoldOthers = false;
  std::atomic<int> HoldStarted{0};
  std::mutex HoldLock;
  std::condition_variable HoldRelease;
  bool Released = false;
  // A held step that waited the full minute: the pass never stopped.
  std::atomic<bool> HoldMissed{false};

  void Hold(const TBaseExpression& E, int32_t I, bool Checking) {
    if (HoldOthers) {
      if (Checking || (I <= CancelAtEntry && E.Loc.ModIdx == R.Store.Expression(CancelAtEntry)->Loc.ModIdx)) return;
    } else if (HoldFrom < 0 || Checking != HoldChecks || HoldStarted.fetch_add(1) < HoldFrom) {
      return;
    }
    std::unique_lock<std::mutex> Lock(HoldLock);
    if (!HoldRelease.wait_for(Lock, std::chrono::minutes(1), [this] { return Released; })) HoldMissed = true;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> Lock(HoldLock);
      Released = true;
    }
    HoldRelease.notify_all();
  }

  TPassProject() {
    Steps.Stopped = [this] { Release(); };
    for (int M = 0; M < kModules; ++M) R.Modules->ImplBegins[M] = 1000;
    for (int Pos = 0; Pos < 40; ++Pos)
      for (int M = 0; M < kModules; ++M) {
        const int Line = Pos < 20 ? Pos : 1000 + Pos;
        TBaseExpression* E = R.Add({M, Line}, ecIfCond, (M + Pos) % 7 != 0);
        if ((M + Pos) % 11 == 0) E->SetFlag(efDone);
        if ((M + Pos) % 13 == 0) E->SetFlag(efEvaluated);
      }
    const size_t N = static_cast<size_t>(R.Store.ExpressionCount());
    Values = std::vector<std::atomic<int64_t>>(N);
    Evaluations = std::vector<std::atomic<int>>(N);
    Checks = std::vector<std::atomic<int>>(N);
    for (auto& V : Values) V.store(-1);
    Steps.Evaluate = [this] {
      return [this](TBaseExpression& E, int32_t I) {
        ++Evaluations[static_cast<size_t>(I)];
        Hold(E, I, false);
        if (I == CancelAtEntry) {
          Cancel.store(true);
          Release();
        }
        if (I == RaiseAtEntry) throw std::runtime_error("cannot evaluate");
        Values[static_cast<size_t>(I)].store(7 * I);
      };
    };
    Steps.Check = [this] {
      return [this](TBaseExpression& E, int32_t I) {
        ++Checks[static_cast<size_t>(I)];
        Hold(E, I, true);
        // A partner in another module's part: evaluated before any check.
        const int32_t Partner = (I * 37) % (static_cast<int32_t>(Values.size()) - 1) + 1;
        if (ShouldEvaluate(Partner) && Values[static_cast<size_t>(Partner)].load() < 0) ++UnevaluatedPartners;
        TExprCommentLists Lists = R.Store.GetComments();
        AddComment(Lists, TExprComment{E.Loc, std::to_string(Values[static_cast<size_t>(I)].load()),
                                       std::to_string(Values[static_cast<size_t>(Partner)].load()), 2});
      };
    };
  }

  bool ShouldCheck(int32_t I) const {
    const TBaseExpression* E = R.Store.Expression(I);
    return !E->HasFlag(efDone) && E->HasFlag(efInReportedModule);
  }
  bool ShouldEvaluate(int32_t I) const {
    return ShouldCheck(I) && !R.Store.Expression(I)->HasFlag(efEvaluated);
  }

  std::vector<std::string> CommentTexts() {
    std::vector<std::string> Out;
    for (const TExprComment& C : R.Store.GetComments().ListOfKind(2)->Snapshot())
      Out.push_back(std::to_string(C.Loc.ModIdx) + ":" + std::to_string(C.Loc.Position) + " " + C.Subject + " " +
                    C.Text);
    return Out;
  }
};

TEST(ExprPass, SameResultsWhateverTheWorkerCount) {
  std::vector<std::string> First;
  for (const int Workers : {1, 32, 5}) {
    TPassProject P;
    P.R.Store.ProcessAll(P.Steps, Workers);
    for (int32_t I = 1; I < P.R.Store.ExpressionCount(); ++I) {
      const size_t K = static_cast<size_t>(I);
      const bool Evaluate = P.ShouldCheck(I) && !P.R.Store.Expression(I)->HasFlag(efEvaluated);
      ASSERT_EQ(P.Evaluations[K].load(), Evaluate ? 1 : 0) << Workers << " workers, entry " << I;
      ASSERT_EQ(P.Checks[K].load(), P.ShouldCheck(I) ? 1 : 0) << Workers << " workers, entry " << I;
    }
    EXPECT_EQ(P.UnevaluatedPartners.load(), 0) << Workers;
    const std::vector<std::string> Texts = P.CommentTexts();
    EXPECT_GT(Texts.size(), 100u);
    if (First.empty())
      First = Texts;
    else
      EXPECT_EQ(Texts, First) << Workers;
  }
}

// The first line of a phase raises: the pass stops there, every worker
// after its current step. The steps after those that make the line due
// wait for the stop, so however the threads are scheduled the cancel meets
// the phase with most of its work still to do.
TEST(ExprPass, ACancelEndsThePassPromptly) {
  const struct {
    const char* CancelAt;
    bool Evaluated;  // every evaluation happened before the cancel
  } Cases[] = {{"Evaluating expression ", false}, {"Processing expression ", true}};
  for (const auto& C : Cases)
    for (const int Workers : {1, 32}) {
      TPassProject P;
      P.R.CancelAt = C.CancelAt;
      // The first line is due once this many entries are counted.
      const int LineStep = P.R.Store.ExpressionCount() / 100;
      P.HoldFrom = LineStep;
      P.HoldChecks = C.Evaluated;
      EXPECT_THROW(P.R.Store.ProcessAll(P.Steps, Workers), std::runtime_error);
      EXPECT_FALSE(P.HoldMissed.load()) << C.CancelAt << Workers;
      int Evaluations = 0, Checks = 0, Eligible = 0, ToEvaluate = 0;
      for (int32_t I = 1; I < P.R.Store.ExpressionCount(); ++I) {
        Evaluations += P.Evaluations[static_cast<size_t>(I)].load();
        Checks += P.Checks[static_cast<size_t>(I)].load();
        Eligible += P.ShouldCheck(I) ? 1 : 0;
        ToEvaluate += P.ShouldEvaluate(I) ? 1 : 0;
      }
      // The running thread alone sends lines; the first one raised.
      EXPECT_EQ(P.R.CountMessages(C.CancelAt), 1) << C.CancelAt << Workers;
      EXPECT_EQ(P.R.ForeignMessages, 0);
      // One worker sends the line itself before its next step; with more,
      // each started at most the one step it was held in.
      const int AtMost = LineStep + (Workers > 1 ? Workers : 0);
      ASSERT_LT(AtMost, Eligible / 2);
      if (C.Evaluated) {
        EXPECT_EQ(Evaluations, ToEvaluate) << Workers;
        EXPECT_LE(Checks, AtMost) << Workers;
      } else {
        EXPECT_LE(Evaluations, AtMost) << Workers;
        EXPECT_EQ(Checks, 0) << Workers;
      }
    }
}

// A step that raises ends the pass, with every worker joined, and the
// caller gets the failure (of a named check as it is, any other with the
// expression's phase), never a pass that merely did less.
TEST(ExprPass, AStepThatRaisesEndsThePassAndReachesTheCaller) {
  for (const int Workers : {1, 32}) {
    TPassProject P;
    P.RaiseAtEntry = 62;  // reported, neither done nor evaluated before
    try {
      P.R.Store.ProcessAll(P.Steps, Workers);
      ADD_FAILURE() << "the pass did not raise, " << Workers << " workers";
    } catch (const EKivError& E) {
      EXPECT_STREQ(E.what(), "Expression evaluation failed at .pas(3): cannot evaluate") << Workers;
    }
    int Checks = 0;
    for (int32_t I = 1; I < P.R.Store.ExpressionCount(); ++I) Checks += P.Checks[static_cast<size_t>(I)].load();
    EXPECT_EQ(Checks, 0) << Workers;

    TPassProject Q;
    Q.Steps.Check = [] {
      return [](TBaseExpression&, int32_t I) {
        if (I == 62) RunNamedCheck("WARN58", [] { throw std::logic_error("broken"); });
      };
    };
    EXPECT_THROW(
        {
          try {
            Q.R.Store.ProcessAll(Q.Steps, Workers);
          } catch (const ECheckFailed& E) {
            EXPECT_STREQ(E.what(), "Check WARN58 failed: broken") << Workers;
            throw;
          }
        },
        ECheckFailed);
  }
}

// A cancel flag raised during the evaluations: the pass ends with every
// worker joined, checks nothing and skips the common-subexpression step.
TEST(ExprPass, ACancelFlagEndsThePass) {
  for (const int Workers : {1, 32}) {
    TPassProject P;
    P.CancelAtEntry = 62;  // reported, neither done nor evaluated before
    // The other workers wait at their first evaluation until the flag is
    // raised (one worker meets the entry in the order of the list).
    P.HoldOthers = Workers > 1;
    P.Steps.Cancel = &P.Cancel;
    int Analyses = 0;
    P.Steps.CommonSubexpressions = [&](TExprManager&) { ++Analyses; };
    P.Steps.CommonSubexpressionsOption = kAnalysisOption;
    P.R.Store.SetOptions(kAnalysisOption);
    P.R.Store.ProcessAll(P.Steps, Workers);
    int Evaluations = 0, Checks = 0, Eligible = 0;
    for (int32_t I = 1; I < P.R.Store.ExpressionCount(); ++I) {
      Evaluations += P.Evaluations[static_cast<size_t>(I)].load();
      Checks += P.Checks[static_cast<size_t>(I)].load();
      Eligible += P.ShouldCheck(I) ? 1 : 0;
    }
    EXPECT_FALSE(P.HoldMissed.load()) << Workers;
    EXPECT_LT(Evaluations, Eligible / 2) << Workers;
    EXPECT_EQ(Checks, 0) << Workers;
    EXPECT_EQ(Analyses, 0) << Workers;
  }
}

// The lines of the pass come from the thread that runs it, the same ones in
// the same order with one worker or many.
TEST(ExprPass, TheSameProgressLinesFromTheRunningThread) {
  std::vector<std::string> First;
  for (const int Workers : {1, 32, 7}) {
    TPassProject P;
    P.R.Store.ProcessAll(P.Steps, Workers);
    EXPECT_EQ(P.R.ForeignMessages, 0) << Workers;
    EXPECT_GT(P.R.CountMessages("Evaluating expression "), 90) << Workers;
    EXPECT_EQ(P.R.CountMessages("Processing expression "), P.R.CountMessages("Evaluating expression "));
    if (First.empty())
      First = P.R.Messages;
    else
      EXPECT_EQ(P.R.Messages, First) << Workers;
  }
}

TEST(ExprPass, ProgressLinesAndTheCommonSubexpressionStep) {
  for (const int Entries : {60, 2000}) {
    TPassRun R;
    for (int K = 0; K < Entries; ++K) R.Add({K % 3 == 1 ? 0 : K % 3, K});
    int Analyses = 0;
    TExprPassSteps Steps;
    Steps.CommonSubexpressions = [&](TExprManager&) { ++Analyses; };
    Steps.CommonSubexpressionsOption = kAnalysisOption;
    R.Store.ProcessAll(Steps, 4);
    EXPECT_EQ(Analyses, 0);
    const int Lines = R.CountMessages("Processing expression ");
    if (Entries < 100) {
      EXPECT_EQ(Lines, 0);
    } else {
      EXPECT_GE(Lines, 99);
      EXPECT_LE(Lines, 101);
    }
    R.Store.SetOptions(kAnalysisOption);
    R.Store.ProcessAll(Steps, 4);
    EXPECT_EQ(Analyses, 1);
    EXPECT_EQ(R.CountMessages("Analyzing expressions"), 1);
  }
  // Without groups only the analysis runs.
  TPassRun Empty;
  Empty.Store.SetOptions(kAnalysisOption);
  int Analyses = 0;
  TExprPassSteps Steps;
  Steps.CommonSubexpressions = [&](TExprManager&) { ++Analyses; };
  Steps.CommonSubexpressionsOption = kAnalysisOption;
  Empty.Store.ProcessAll(Steps, 0);
  EXPECT_EQ(Analyses, 1);
}

}  // namespace
}  // namespace kiv
