#pragma once
// The run's expression store and the comment lists of the expression checks.
//
// TExprManager keeps every expression the parser records, in the order of
// recording: the parser hands it the token texts of the expression being
// recorded one by one (RecordToken), tells it which element a token named
// (BindRecordedToken), and at the end of the expression asks it to make the
// expression object (AddExpression: a literal for one or two tokens that
// spell one, else a TExpression). Entry 0 of the list is a placeholder, so an
// expression's Id is its index and 0 means "none" in a reference. The checks
// file their findings as TExprComment objects in seven lists, one per kind.
//
// One manager exists per run: InstallExprManager makes it the run's
// Expressions (owned) and ExprManager (the model's view), puts the value
// texts the expression code compares by id at the start of the value table,
// and interns the names the expression code and the buffer-argument test
// recognise, keeping them here.
//
// Threads (the run's contract, model/AnalysisGlobals.h):
// - The parser's thread alone records tokens and appends expressions. The
//   list never moves an entry: it grows in segments, and an entry is
//   complete before the count that makes it visible is published, so other
//   threads may read any index below ExpressionCount() while the parser
//   appends. The newest entry may still be bound by the recorder until a
//   later one exists or parsing ends.
// - Comments may be added from any thread: each list has its own lock, under
//   which the duplicate test and the append happen in one hold.
// - The value table is the run's own and safe from any thread.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "flow/BufferRoutines.h"
#include "flow/ExpressionValues.h"
#include "flow/CompositeExpressions.h"
#include "flow/NumericEvaluator.h"
#include "model/FlowServices.h"
#include "model/Locations.h"

namespace kiv {

class TKeywords;
struct TExprPassSteps;

// One finding of an expression check.
struct TExprComment {
  TLoc Loc;             // the expression's location
  std::string Subject;  // the trimmed source line, or a quoted subexpression text
  std::string Text;     // the comment itself
  uint8_t Kind = 0;     // 1..7
};

// The comments of one kind, guarded by their own lock.
class TExprCommentList {
 public:
  // Appends the comment unless one with the same location and the same
  // subject and text (letter case ignored) is there; false when dropped.
  bool AddUnique(TExprComment Comment);
  int32_t Count() const;
  // A copy of the comments in the order they were added.
  std::vector<TExprComment> Snapshot() const;
  // Puts the comments in location order (module, position), then subject
  // and text, so that the order does not depend on which thread added first.
  void SortByLocation();

 private:
  static uint64_t KeyOf(const TLoc& Loc);

  mutable std::mutex FLock;
  std::vector<TExprComment> FItems;
  // The indexes of the comments by location: a comment is checked against
  // those at its own place only.
  std::unordered_multimap<uint64_t, size_t> FAt;
};

inline constexpr int kExprCommentKinds = 7;

// The seven lists, kind 1 first. Copies share the lists.
struct TExprCommentLists {
  std::array<std::shared_ptr<TExprCommentList>, kExprCommentKinds> Lists;
  // The list of a kind (1..7); nil for any other kind or before creation.
  TExprCommentList* ListOfKind(uint8_t Kind) const;
};

void CreateCommentLists(TExprCommentLists& Lists);
// Files the comment in the list of its kind unless an equal one is there;
// false when it was dropped (kind outside 1..7, lists not created, equal).
bool AddComment(TExprCommentLists& Lists, TExprComment Comment);
void FreeCommentLists(TExprCommentLists& Lists);

// Locations kept in location order (module, then position), made once:
// the first Made call fills them, on whichever thread asks first, and every
// later call finds them as they were made. Filled only once what they are
// made from no longer changes.
class TLocIndex {
 public:
  // Fill appends the locations to the vector it is given, in any order
  // and with repeats.
  template <class TFill>
  const TLocIndex& Made(TFill&& Fill) const {
    std::call_once(FOnce, [&] {
      Fill(FLocs);
      std::sort(FLocs.begin(), FLocs.end(), LocBefore);
      FLocs.erase(std::unique(FLocs.begin(), FLocs.end()), FLocs.end());
      FLocs.shrink_to_fit();
    });
    return *this;
  }
  // A location lies from From to To (LocInRange).
  bool AnyInRange(const TLoc& From, const TLoc& To) const;

 private:
  mutable std::once_flag FOnce;
  mutable std::vector<TLoc> FLocs;
};

// The run's expressions by index. Appended by one thread; read by any while
// it grows: entries never move and the count is published after the entry.
class TRawExpressions {
 public:
  TRawExpressions() = default;
  ~TRawExpressions();
  TRawExpressions(const TRawExpressions&) = delete;
  TRawExpressions& operator=(const TRawExpressions&) = delete;

  // Takes the expression; gives its index.
  int32_t Add(std::unique_ptr<TBaseExpression> Expression);
  int32_t Count() const { return FCount.load(std::memory_order_acquire); }
  // The entry at an index below Count() (not checked).
  TBaseExpression* Get(int32_t Index) const;
  TBaseExpression* operator[](int32_t Index) const { return Get(Index); }

 private:
  // Segment 0 holds indexes 0 .. 1023, segment s >= 1 the indexes
  // 1024 * 2^(s-1) .. 1024 * 2^s - 1.
  static constexpr int32_t kSegmentBits = 10;
  static constexpr int32_t kSegments = 32 - kSegmentBits;
  std::array<std::atomic<TBaseExpression**>, kSegments> FSegments{};
  std::atomic<int32_t> FCount{0};
};

// The ids of the value texts that the expression code compares by id; put
// at the start of the run's value table.
struct TExprValueIds {
  int32_t False = -1, True = -1, Equal = -1, Greater = -1, GreaterOrEqual = -1, Less = -1, LessOrEqual = -1,
          NotEqual = -1, Unknown = -1;
};

class TExprManager final : public IExprManager {
 public:
  // Interns the value texts and the recognised names into the run's tables;
  // the reserved words are those of the run's compiler target.
  explicit TExprManager(TAnalysisGlobals& AGlobals);
  ~TExprManager() override;
  TExprManager(const TExprManager&) = delete;
  TExprManager& operator=(const TExprManager&) = delete;

  // --- options: the run's expression check bits; 0 records nothing ---
  int Options() const override { return FOptions.load(std::memory_order_relaxed); }
  void SetOptions(int Bits) { FOptions.store(Bits, std::memory_order_relaxed); }

  // --- recording (the parser's thread) ---
  void RecordToken(std::string_view Text) override;
  void MarkParenAfterInactiveName() override { FParenAfterInactive = true; }
  void DropLastToken();
  // From the last recorded token back (the last 1024 at most), the first
  // spelling the element's name (letter case ignored) is bound to it.
  // NameId is the name the token spells: the element's own (0), or "Self"
  // for the object or record a method runs on.
  void BindRecordedToken(TAbsElement* Element, int32_t NameId = 0);
  // From the last recorded token back, the first bound to Old gets New.
  void ReplaceRecordedElement(const TAbsElement* Old, TAbsElement* New);
  // The position of the last recorded token when it is the "<" that opens
  // a list of generic arguments after a name; -1 otherwise.
  int32_t RecordedGenericOpen() const;
  // The name before the "<" at Open, the arguments and the ">" that closes
  // them become one token bound to Type, the generic's instance: the
  // expression names the type there as a declaration does. Left as they
  // are while the list is not closed among the recorded tokens.
  void JoinRecordedGenericType(int32_t Open, TAbsElement* Type);
  const TRecordedTokens& GetRecordedTokens() const { return FRecordedTokens; }
  // Makes the expression of the recorded tokens (tokens "end" dropped) and
  // appends it; nil when no token was recorded. An argument recorded without
  // its routine (ObjBefore nil, ParamIndex above 0) takes the routine of the
  // nearest earlier expression of the previous argument position.
  TBaseExpression* AddExpression(const TLoc& Loc, uint8_t ContextKind, int16_t ParamIndex,
                                 TAbsElement* ObjBefore, bool InReportedModule) override;

  // --- the list ---
  TRawExpressions& Expressions() { return FExpressions; }
  const TRawExpressions& Expressions() const { return FExpressions; }
  int32_t ExpressionCount() const override { return FExpressions.Count(); }
  // Raises std::out_of_range for an index outside the list.
  TBaseExpression* Expression(int32_t Index) const override;
  // The first expression of the list filed under Structure (the condition
  // of an if or while, a for loop's start value), in any part of its module
  // (a program's main block too); nil when none. Each call indexes what was
  // appended since the one before; any thread may ask.
  TBaseExpression* FindStructureExpression(const TStructure* Structure) const;

  // Where the run's code may call what changes a unit's variable or a
  // field (the repeated-condition check fills it on its first ask).
  const TLocIndex& CallPlaces() const { return FCallPlaces; }
  // Where the run's code may raise: its call places, dereferences,
  // divisions and as casts (the redundant-store checks fill it on their
  // first ask).
  const TLocIndex& RaisePlaces() const { return FRaisePlaces; }

  // --- comments ---
  // The seven lists, shared with the store.
  TExprCommentLists GetComments() const { return FComments; }

  // --- the run's vocabulary ---
  TAnalysisGlobals& Globals() const { return FGlobals; }
  const TKeywords& Keywords() const { return *FKeywords; }
  // Kept without a product caller: its tests check the class's behaviour through it.
  const TExprValueIds& ValueIds() const { return FValueIds; }
  const TEvaluatorFunctionNames& FunctionNames() const { return FFunctionNames; }
  // Kept without a product caller: its tests check the class's behaviour through it.
  const TBufferRoutineNames& BufferRoutines() const { return FBufferRoutines; }

  // --- the analysis pass after parsing (flow/ExpressionThread.h) ---
  // Fills ImplFirst, ImplLast, GroupFirst and GroupLast.
  void BuildGroups();
  // Evaluates, then checks, every module part on Workers threads (0:
  // KIV_THREADS, else all cores but one per thousand expressions; 1: the
  // calling thread), then runs the
  // common-subexpression step when the options ask for it.
  void ProcessAll(const TExprPassSteps& Steps, int Workers = 0);
  // A progress line through the run's message callback (which may raise).
  void SendProgress(std::string_view Text);

  // Index ranges filled by the grouping of the analysis pass, by module
  // index: the first and last expression of each implementation part (-1
  // when none), and the ranges processed in parallel.
  std::vector<int32_t> ImplFirst, ImplLast, GroupFirst, GroupLast;

 private:
  TAnalysisGlobals& FGlobals;
  std::unique_ptr<TKeywords> FKeywords;
  std::atomic<int> FOptions{0};
  TRecordedTokens FRecordedTokens;
  bool FParenAfterInactive = false;  // of the tokens recorded
  TExprCommentLists FComments;
  TRawExpressions FExpressions;
  TExprValueIds FValueIds;
  TEvaluatorFunctionNames FFunctionNames;
  TBufferRoutineNames FBufferRoutines;
  // Each structure's first expression, indexed as FindStructureExpression
  // is asked: the entries below FIndexed are in, and the structure the
  // newest of them had then (the parser may still file it elsewhere).
  mutable std::mutex FStructureLock;
  mutable std::unordered_map<const TStructure*, int32_t> FStructureIndex;
  mutable int32_t FIndexed = 1;
  mutable const TStructure* FNewestIndexedStructure = nullptr;
  TLocIndex FCallPlaces;
  TLocIndex FRaisePlaces;
};

// Makes the run's expression store (Globals.Expressions, shown to the model
// as Globals.ExprManager) and gives it. The run's name and value tables and
// its compiler target must be set.
TExprManager& InstallExprManager(TAnalysisGlobals& Globals);
// The run's store; nil when none was installed.
TExprManager* RunExprManager(const TAnalysisGlobals& Globals);

}  // namespace kiv
