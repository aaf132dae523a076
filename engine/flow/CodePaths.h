#pragma once
// Code paths of one routine. A path is not a graph walk: it holds one
// status per source line of the routine body (from the body's begin line to
// its end line), saying whether the line runs on the path and, for a line
// shared by two parts of an if, which part. TCodePathsHandler builds the
// paths of a routine from its conditional structures, adjusts them for try
// statements, Break, Continue, goto, Exit, Halt, raise and calls of routines
// that never return, drops duplicates and keeps the result per routine.
//
// Invariants: a routine has at most kMaxCodePaths + 1 paths; beyond that it
// is marked too complex and keeps the paths made so far. Path IDs count
// from 0 in creation order. The handler owns every path it made; the lists
// it hands out stay valid until the handler is destroyed.
//
// Threads: a handler is used by one thread at a time (each worker has its
// own); it only reads the run's structures and references, which are
// complete once parsing is over.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "flow/ControlStructures.h"
#include "foundation/EngineErrors.h"

namespace kiv {

class TAbsBaseElement;
class TAbsPascalVariable;
class TAbsSubprog;
class TBaseExpression;
class TCodeStructures;
class TExprManager;
class TExpression;

enum TLineStatus : uint8_t {
  vsUnknown = 0,
  vsInvalid = 1,         // not executed
  vsValid = 2,           // executed
  vsValidInFinally = 3,  // executed inside a finally part (survives Exit, Halt, raise)
  vsValidIfMain = 4,     // a line shared by a then branch and what follows it: the then part is taken
  // A line whose condition runs and whose then part or loop body is skipped:
  // a one-line if without else nested in a branch the path takes, or the
  // "do" line of a while loop whose body the path skips.
  vsValidIfCond = 5,
  // The shared line on a path that skips the then part: a one-line if with
  // else, a then branch ending on its else line, or a one-line if-then at
  // the level of the branch that the path follows.
  vsValidIfElse = 6,
};

// The line runs on the path (statuses 2 to 6).
constexpr bool IsValidStatus(uint8_t Status) { return Status >= vsValid && Status <= vsValidIfElse; }

using TValidLinesArray = std::vector<TLineStatus>;

// More paths than this make a routine too complex.
inline constexpr int kMaxCodePaths = 100;

class TCodePath {
 public:
  TCodePath(int32_t AID, const TValidLinesArray& ALines) : ID(AID), Lines(ALines) {}

  bool Exits = false;   // ends in a call of Exit
  bool Halts = false;   // ends in a call of Halt
  bool Raises = false;  // ends in raise or a call of a routine that never returns
  bool LoopsBack = false;  // stops where it goes round a loop again (never returns from there)
  int32_t ID;
  // The line where the path stops: that of the Exit, Halt, raise, call that
  // never returns or backward goto that ends it, or of the loop end where it
  // goes round again; -1 on a path that runs on to the body's end.
  int32_t EndLine = -1;
  // The jumps the path takes that go on further down without ending it: the
  // loops it leaves by a Break, and each forward goto as (its line, its
  // label's line).
  std::vector<const TStructure*> LoopsBroken;
  std::vector<std::pair<int32_t, int32_t>> GotosTaken;
  TValidLinesArray Lines;
  // Ends inside anonymous methods: for each, the method body's first line
  // and the number of the statement it is written in, whose store is not
  // made on this path.
  std::vector<std::pair<int32_t, uint8_t>> StoresNotMade;
  // The last statements of protected parts whose except part the path runs:
  // each one's line bound (the except line) and number. Such a statement
  // never ends on the path: a creation it assigns made nothing.
  std::vector<std::pair<int32_t, uint8_t>> StatementsFailed;
  // The statements of the bodies and branches on the lines they share
  // with statements outside them: a line where the path skips them
  // (vsValidIfCond) still runs the others.
  std::vector<TStatementSpan> BodyStatements;
  // The statements of branches the path does not take on lines it runs
  // for the statements that share them (1: A := 1; 2: B := 2;).
  std::vector<TStatementSpan> SkippedStatements;
};

using TCodePathList = std::vector<TCodePath*>;

// The computed paths of one routine.
struct TSubCacheItem {
  const TAbsSubprog* Subprog = nullptr;
  TCodePathList Paths;
  bool TooComplex = false;
  std::vector<std::unique_ptr<TCodePath>> Owned;  // every path of the routine's computation
};

// Raised (without a message) when the enumeration passes kMaxCodePaths.
class ETooManyPaths : public EKivError {
 public:
  ETooManyPaths() : EKivError("") {}
};

class ICodePathsHandler {
 public:
  virtual ~ICodePathsHandler() = default;
  // Files the current routine's paths in the cache; gives the item's index.
  virtual int CachePaths() = 0;
  // The cached paths of a routine, or nil (sets TooComplex from the cache).
  virtual const TCodePathList* CachedPaths(const TAbsSubprog* Subprog) = 0;
  // The current routine's paths.
  virtual const TCodePathList& Paths() const = 0;
  virtual const TAbsSubprog* Subprog() const = 0;
  // The routine last prepared or fetched hit the path limit.
  virtual bool TooComplex() const = 0;
  virtual void EnumeratePaths(TCondStructure* S, const TValidLinesArray& Lines, int Level, int FromIndex) = 0;
  virtual void Prepare(const TAbsSubprog* Subprog) = 0;
  // The paths of a routine, computed once per handler. The list stays valid
  // while the handler lives; callers read it and never free its paths.
  virtual const TCodePathList& GetPaths(const TAbsSubprog* Subprog) = 0;
  virtual void ComputePaths() = 0;
};

class TCodePathsHandler : public ICodePathsHandler {
 public:
  // The branches and loops of an anonymous method written in a routine run
  // when the method is called, and are no ways through the routine; with
  // AMethodBranches they are taken all the same: the paths on which the
  // method's own variables are judged.
  explicit TCodePathsHandler(const TCodeStructures& ACodeStructures, bool AMethodBranches = false);
  TCodePathsHandler(const TCodePathsHandler&) = delete;
  TCodePathsHandler& operator=(const TCodePathsHandler&) = delete;

  int CachePaths() override;
  const TCodePathList* CachedPaths(const TAbsSubprog* Subprog) override;
  const TCodePathList& Paths() const override { return FPaths; }
  const TAbsSubprog* Subprog() const override { return FSubprog; }
  bool TooComplex() const override { return FTooComplex; }
  void EnumeratePaths(TCondStructure* S, const TValidLinesArray& Lines, int Level, int FromIndex) override;
  void Prepare(const TAbsSubprog* Subprog) override;
  const TCodePathList& GetPaths(const TAbsSubprog* Subprog) override;
  void ComputePaths() override;

  // The conditional structures of the routine last prepared, by block id.
  const std::vector<TCondStructure*>& Structures() const { return FStructures; }
  // While the routines that never return are being found: the calls that
  // end a path are those of the routines of Found so far (and of those
  // with the directive), not the run's answer.
  void AssumeNeverReturning(const std::unordered_set<const TAbsSubprog*>* Found) { FAssumedNeverReturning = Found; }
  // Frees the paths computed so far; lists handed out before are gone.
  void ForgetPaths();

 private:
  // A new path with the next ID and a copy of Lines, appended to the paths.
  TCodePath* NewPath(const TValidLinesArray& Lines);
  // A new path as NewPath gives, with From's lines and skipped statements.
  TCodePath* CopyPath(const TCodePath& From);
  // Whether the earlier loop over the same range as T ran on P: 1 it ran,
  // 0 it was reached and skipped, -1 when T has no such loop or P does not
  // tell.
  int TwinRuns(const TCondStructure* T, const TCodePath& P) const;
  void AdjustForTry(const std::vector<TTryStructure*>& TryList, bool& HasFinally, int& Count);
  void RunOneHandler(const std::vector<TTryStructure*>& TryList);
  void ResetFinallyParts(TCodePath& Path, const std::vector<TTryStructure*>& TryList) const;
  void RemoveDuplicates();
  // The statements of one kind (Break, Continue, Halt, raise) by module, in
  // line order; built once per handler on first use, so that each routine
  // looks only at its own lines.
  struct TStatementAt {
    int32_t Line;
    int32_t LastLine;
    bool AfterElse;  // written in the else part of an if
  };
  using TStatementLines = std::unordered_map<TModIndex, std::vector<TStatementAt>>;
  enum TStatementKind { skBreakCall, skContinueCall, skHaltCall, skRaiseStatement, kStatementKinds };
  const std::vector<TStatementAt>& StatementLines(TStatementKind Kind, TModIndex ModIdx);
  // The current routine's gotos as (goto line, label line), in line order;
  // the run's labels are indexed by routine on first use.
  std::vector<std::pair<int32_t, int32_t>> GotoJumps();
  // The distinct ways the paths that run Line go on from it: each path's
  // statuses from Line to the body's end.
  std::vector<TValidLinesArray> LinesFrom(int32_t Line) const;
  // The steps that end, cut and fork the enumerated paths at the jumps of
  // the routine, in the order ComputePaths takes them.
  struct TPathEnds;
  void DropUncaughtExceptions(const TPathEnds& E);
  void NoteFailedLastStatements(const TPathEnds& E);
  void EndAtBreaksAndContinues(TPathEnds& E);
  void FollowGotos(TPathEnds& E);
  void EndAtExits(TPathEnds& E);
  void EndAtHaltsAndRaises(TPathEnds& E);
  void EndAtNoReturnCalls(TPathEnds& E);
  bool CallNeverReturns(const TAbsSubprog& Called) const;
  int32_t CallStatementLastLine(const TLoc& Loc) const;
  void GoRoundEndlessLoops(TPathEnds& E);
  bool ComesToLoopEnd(const TCodePath& P, const TStructure& Loop, int32_t End) const;
  void EndPath(TCodePath& P, int32_t Line);
  void NoteStoresNotMade(const TPathEnds& E, TCodePath& P, int32_t Line);
  void SkipBodyInstead(TPathEnds& E, size_t I, int32_t Line);
  template <class TAct>
  void ForEachInBody(TStatementKind Kind, const TPathEnds& E, TAct Act);
  // The references of Exit in the current routine's body outside its
  // anonymous methods, in list order.
  template <class TAct>
  void ForEachExit(TAct Act) const;
  // The lines of the current routine's body where an Exit, raise, Halt,
  // Break or Continue stands outside its anonymous methods, in order.
  std::vector<int32_t> JumpLines();
  bool RunsHandlerInstead(const TPathEnds& E, const TStructure* Loop, const TCodePath& P, int32_t Line) const;

 public:
  // What tells, on a path, which way an if goes besides its own branches:
  // the nearest earlier if of the same condition whose operands keep their
  // values in between (Same) or of its negation (Opposite), or the one local
  // variable the condition names, whose last write on the path before the if
  // gives its value (Flag, with its writes as (line, reference index) in
  // line order).
  struct TConditionLink {
    const TCondStructure* If = nullptr;
    const TCondStructure* Same = nullptr;
    // The nearest earlier if whose condition is this one's negation (not X
    // against X, either way round), whose operands keep their values in
    // between: this main branch runs only where that if skipped its own.
    const TCondStructure* Opposite = nullptr;
    // Writes of the operands between the earlier if and this one: Same and
    // Opposite tell only on the paths that run none of them, as lines and as
    // the loops around some of them (a round the path does not show may
    // have run one).
    struct TWritesBetween {
      std::vector<int32_t> Lines;
      std::vector<std::pair<int32_t, int32_t>> Loops;
    };
    TWritesBetween SameUnless, OppositeUnless;
    // Earlier ifs whose whole condition is a part of this one's "and":
    // taking this main branch means each of them took its own.
    std::vector<const TCondStructure*> Implied;
    const TAbsPascalVariable* Flag = nullptr;
    std::vector<std::pair<int32_t, int32_t>> Writes;
    // The line ranges of the loops before the if that write the flag.
    std::vector<std::pair<int32_t, int32_t>> Loops;
    // For a counting loop: the bound that names the flag, the value of the
    // other one, and whether the body runs when the named bound is at
    // least that value (else at most).
    const TExpression* Bound = nullptr;
    int64_t KnownBound = 0;
    bool BoundAbove = true;
  };

 private:
  // 1 when P takes T's main branch, 0 when it skips it, -1 when P does not
  // reach T or its lines do not tell.
  int TakesMain(const TCondStructure& T, const TCodePath& P) const;
  // The value of T's condition that the last write of its flag before T
  // on P gives: 1 true, 0 false, -1 unknown.
  int FlagGives(const TConditionLink& L, const TCodePath& P, std::unordered_map<int64_t, int>& Known) const;
  // P runs a line of one of Loops (from its first line when a write lies
  // there, else from the line after it).
  bool RunsLoopOf(const std::vector<std::pair<int32_t, int32_t>>& Loops, const std::vector<int32_t>& Writes,
                  const TCodePath& P) const;
  // P runs none of the writes of W: an earlier if's link holds on P.
  bool SkipsWrites(const TConditionLink::TWritesBetween& W, const TCodePath& P) const;
  // Drops the enumerated paths on which an if goes against the earlier if
  // of its condition or against the value its flag was last given.
  void DropContradictedPaths();
  // Fills FBodySpans and FBodyLines from the structures of the routine.
  void FindSharedBodyLines();
  // Skips T's main branch on Lines, as SkipMainBlock does; the lines its
  // body shares with other statements still run those (vsValidIfCond).
  void SkipBody(TValidLinesArray& Lines, const TCondStructure& T, TLineStatus Status) const;
  // Status on Line, a line T's body shares with other statements, tells
  // that the path skips the body.
  bool SkipsBodyOn(const TCondStructure& T, int32_t Line, uint8_t Status) const;
  // Fills FSharedLines: the lines where the enumeration writes a status of
  // its own for a structure, counted once per structure.
  void CountSharedLines();

  const TCodeStructures& FCodeStructures;
  const bool FMethodBranches;
  std::vector<std::unique_ptr<TSubCacheItem>> FCache;
  std::unordered_map<const TAbsSubprog*, size_t> FCacheIndex;  // last item of each routine
  int32_t FPathCounter = 0;
  const TAbsSubprog* FSubprog = nullptr;
  TCodePathList FPaths;
  std::vector<std::unique_ptr<TCodePath>> FOwned;  // the current routine's paths until cached
  std::vector<TCondStructure*> FStructures;
  // Each for loop of FStructures that counts over the same range as an
  // earlier one of them, with that loop.
  std::unordered_map<const TCondStructure*, const TForStructure*> FSameRange;
  // The while loops whose condition fails when first tested: no path runs
  // their bodies.
  std::unordered_set<const TStructure*> FNeverEntered;
  std::vector<TConditionLink> FLinks;
  // The lines where the enumeration writes a status of its own for a
  // structure, with the number of structures that do.
  std::unordered_map<int32_t, int> FSharedLines;
  // The statements of each structure's body on the lines it may share with
  // statements outside it (its first and its last line) where no structure
  // nested in it starts, which every path carries; and those lines by
  // structure.
  std::vector<TStatementSpan> FBodySpans;
  std::unordered_map<const TCondStructure*, std::array<int32_t, 2>> FBodyLines;
  // The skipped statements the next path EnumeratePaths makes starts with.
  std::vector<TStatementSpan> FEntrySkips;
  // (first line, last line) of each try part of the routine.
  std::vector<std::pair<int32_t, int32_t>> FTryParts;
  bool FTooComplex = false;
  int32_t FBeginLine = 0;
  int32_t FEndLine = -1;
  std::array<std::unique_ptr<TStatementLines>, kStatementKinds> FStatementLines;
  std::unique_ptr<std::unordered_map<const TAbsSubprog*, std::vector<const TAbsBaseElement*>>> FLabels;
  const std::unordered_set<const TAbsSubprog*>* FAssumedNeverReturning = nullptr;
};

// The routines of the run whose bodies never return: every path of each
// ends in a raise, in a Halt or in a call of another such routine (or of one
// with the directive noreturn) that no override may replace. Only routines of
// modules the run reports on are judged; the rest return.
void FindNeverReturningRoutines(const TCodeStructures& Rec, std::unordered_set<const TAbsSubprog*>& Found);

// Decl, where a variable or parameter is declared, lies in an anonymous
// method written in the routine's body (its heading, declarations or
// statements): the variable is the method's own.
bool IsDeclaredInAnonymousMethod(const TCodeStructures& Rec, const TAbsSubprog& Subprog, const TLoc& Decl);

// The start and final values of a counting for loop as its control
// variable's initialising reference records them; false for a for-in loop
// or without them.
bool LoopBounds(const TForStructure& Loop, const TExprManager& Manager, const TBaseExpression*& First,
                const TBaseExpression*& Last);

// The for loop of Routine runs its body wherever it is reached: its bounds
// are known and do not exclude each other, or they differ by one value the
// code names (Count - 1 and 0, High(A) and Low(A)) that the conditions of
// the ifs and whiles around the loop keep high enough (Count > 0,
// Length(A) <> 0), or that the ifs before the loop in its block or theirs
// make so by leaving when their condition holds (if Count <= 0 then Exit;
// if (N < 1) or Stop then raise ...), nothing changing it from the
// condition to the loop. JumpLines: the lines of the routine's body, in
// order, where an Exit, raise, Halt, Break or Continue of its own stands.
bool LoopRunsWhenReached(const TForStructure& Loop, const TAbsSubprog& Routine, const TExprManager& Manager,
                         std::span<const int32_t> JumpLines);

// The first path whose ID equals a reference list's 16-bit tag, or nil.
// Kept without a product caller: its tests check the unit's behaviour through it.
TCodePath* FindCodePath(const TCodePathList& Paths, uint16_t ID);

}  // namespace kiv
