#pragma once
// What the element model asks of the expression, control-structure and
// data-flow code: recorded expressions, the run's expression manager, the
// reference-list cache, the control-structure record and the usage analysis
// inside routines. The flow code implements these interfaces; the model and
// its tests see only them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "model/PSrcLoc.h"

namespace kiv {

class TAbsElement;
class TAbsSubprog;
class TAnalysisGlobals;
class TExpression;
class TRefList;
class TStructure;

// What an expression was recorded for (its context kind).
enum TExprContext : uint8_t {
  ecNone = 0,
  ecArrHiDec = 1,   // upper bound in an array type declaration
  ecArrLoDec = 2,   // lower bound in an array type declaration
  ecAss = 3,        // right side of an assignment
  ecAssFor = 4,     // initial value of a for loop
  ecConDec = 5,     // value of a constant declaration
  ecDefParam = 6,   // default value of a parameter
  ecIfCond = 7,     // condition of an if statement
  ecIdx = 8,        // an index, and a bracketed sub-expression
  ecParam = 9,      // argument of a call
  ecToCond = 10,    // final value of a for loop
  ecUntilCond = 11, // condition of a repeat loop
  ecWhileCond = 12, // condition of a while loop
};
inline constexpr int kExprContextCount = 13;

// The kind of an expression's value.
enum TExprValueKind : uint8_t {
  vkUnknown = 0,
  vkBoolean = 1,
  vkEmptySet = 2,
  vkFloat = 3,
  vkInt64 = 4,
  vkNil = 5,
  vkString = 6,
};
inline constexpr int kExprValueKindCount = 7;

// The flags of an expression (bit numbers of its 16-bit flag word).
enum TExprFlag : uint8_t {
  efDone = 0,             // nothing is left to do for the analysis pass
  efHasBracket = 1,       // a "[" occurs
  efHasComma = 2,         // a comma occurs
  efHasIntrinsic = 3,     // Assigned, High, Length, Low, Ord or SizeOf is called
  efHasParen = 4,         // a grouping parenthesis occurs
  efHasCallParen = 5,     // a call's parenthesis occurs
  efEvaluated = 6,        // an evaluation was attempted
  efLastParam = 7,        // the last argument of its call recorded so far
  efInReportedModule = 8, // recorded in a module that the run reports on
};

// One recorded expression (or literal value). The expression layer derives
// the literal classes and the composite expression from it; the model reads
// recorded expressions through this class only.
//
// Threads: the fields are written by the thread that makes the expression
// (the parser) before it is published in the run's list; afterwards only
// the flag word changes, from the one thread that processes the expression,
// so it is a word of relaxed atomics that any thread may test.
class TBaseExpression {
 public:
  TBaseExpression() = default;
  TBaseExpression(TAnalysisGlobals* AGlobals, const TLoc& ALoc, bool InReportedModule, uint8_t AContextKind,
                  int16_t AFirstIndexInParent, int16_t ALastIndexInParent)
      : Globals(AGlobals),
        Loc(ALoc),
        FirstIndexInParent(AFirstIndexInParent),
        LastIndexInParent(ALastIndexInParent),
        ContextKind(AContextKind) {
    SetFlag(efInReportedModule, InReportedModule);
  }
  TBaseExpression(const TBaseExpression&) = delete;
  TBaseExpression& operator=(const TBaseExpression&) = delete;
  virtual ~TBaseExpression() = default;

  TAnalysisGlobals* Globals = nullptr;  // the run (value table, module list)
  uint32_t Id = 0;                      // index in the run's list; a sub-expression has its outermost's
  TLoc Loc = NoLoc;                     // where it was recorded
  TAbsElement* ObjBefore = nullptr;     // called routine of an argument, assigned variable, ...
  TExpression* Parent = nullptr;        // enclosing expression of a sub-expression
  TStructure* Structure = nullptr;      // innermost control structure around it
  int16_t ParamIndex = -1;              // position of an argument
  int16_t FirstIndexInParent = 0;       // token positions within the parent
  int16_t LastIndexInParent = 0;
  uint8_t ContextKind = ecNone;         // TExprContext

  uint16_t Flags() const { return FFlags.load(std::memory_order_relaxed); }
  void SetFlags(uint16_t Value) { FFlags.store(Value, std::memory_order_relaxed); }
  bool HasFlag(TExprFlag Flag) const { return (Flags() >> Flag & 1u) != 0; }
  void SetFlag(TExprFlag Flag, bool On = true) {
    const uint16_t Bit = static_cast<uint16_t>(1u << Flag);
    if (On)
      FFlags.fetch_or(Bit, std::memory_order_relaxed);
    else
      FFlags.fetch_and(static_cast<uint16_t>(~Bit), std::memory_order_relaxed);
  }
  void ClearFlag(TExprFlag Flag) { SetFlag(Flag, false); }

  // TExprValueKind of the value.
  virtual uint8_t ValueKind() const = 0;
  // One line with the class, id, location, context and value (debug dumps).
  virtual std::string DebugText() const = 0;
  // Context, id, location and value (dumps of the elements' expressions).
  virtual std::string Description() const = 0;
  // The source text; "!" for an expression that keeps none.
  virtual std::string SourceText() const { return "!"; }
  // A token is bound to no known kind of element.
  virtual bool ContainsSymbol() const { return false; }
  // The Int64 value (literals other than Int64 raise; callers ask ValueKind first).
  virtual int64_t AsInt64() const { return 0; }
  // Id of the value's text in the run's value table; -1 without one.
  virtual int32_t ValueId() const { return -1; }
  // The expression token kind (TExprToken) that stands for the value.
  virtual uint8_t TokenKind() const { return 0; }
  // The expression, or one nested in it, compares Element with nil by "=" /
  // by "<>" (either operand order). Literal values answer false.
  virtual bool TestsEqualNil(const TAbsElement* /*Element*/) const { return false; }
  virtual bool TestsNotNil(const TAbsElement* /*Element*/) const { return false; }
  // The expression's value is known as a 64-bit integer (a literal, or an
  // evaluated expression of that kind): it is given in Value.
  virtual bool EvaluatedInt64(int64_t& /*Value*/) const { return false; }

 private:
  std::atomic<uint16_t> FFlags{0};
};

// The run's expression manager as the model sees it. The flow layer's
// TExprManager implements it; the run owns that as Expressions and shows it
// to the model as ExprManager.
class IExprManager {
 public:
  virtual ~IExprManager() = default;
  // Option bits; 0 means that expressions are not being recorded.
  virtual int Options() const = 0;
  // Appends one recorded token; an empty text is ignored.
  virtual void RecordToken(std::string_view Text) = 0;
  // Builds an expression of a context kind (TExprContext) from the tokens
  // recorded since the last call and appends it; nil when none was
  // recorded. ParamIndex is an argument's position (-1 for none), ObjBefore
  // the element named before the expression (the called routine, the
  // assigned variable), InReportedModule whether the run reports on the
  // module.
  virtual TBaseExpression* AddExpression(const TLoc& Loc, uint8_t ContextKind, int16_t ParamIndex,
                                         TAbsElement* ObjBefore, bool InReportedModule) = 0;
  // The run's expressions by index; an index at or beyond the count raises
  // std::out_of_range.
  virtual int32_t ExpressionCount() const = 0;
  virtual TBaseExpression* Expression(int32_t Index) const = 0;
};

// Cache of reference-list selections of the data-flow code, keyed by two
// numbers. The keys are 64 bits wide so that an element's identity (its
// address) is never cut. Every access holds the cache's lock; the cache does
// not own its values.
class TRefListCache {
 public:
  explicit TRefListCache(int Capacity) { FItems.reserve(static_cast<size_t>(Capacity > 0 ? Capacity : 0)); }

  void AddOrSetValue(uint64_t Key1, uint64_t Key2, TRefList* Value) {
    std::lock_guard<std::mutex> Lock(FLock);
    FItems[TKey{Key1, Key2}] = Value;
  }
  bool TryGetValue(uint64_t Key1, uint64_t Key2, TRefList*& Value) const {
    std::lock_guard<std::mutex> Lock(FLock);
    auto It = FItems.find(TKey{Key1, Key2});
    if (It == FItems.end()) return false;
    Value = It->second;
    return true;
  }
  size_t Count() const {
    std::lock_guard<std::mutex> Lock(FLock);
    return FItems.size();
  }
  // Forgets every selection and gives back the memory.
  void Clear() {
    std::lock_guard<std::mutex> Lock(FLock);
    std::unordered_map<TKey, TRefList*, THash>().swap(FItems);
  }

 private:
  struct TKey {
    uint64_t A, B;
    bool operator==(const TKey&) const = default;
  };
  struct THash {
    size_t operator()(const TKey& K) const noexcept {
      return std::hash<uint64_t>()(K.A * 0x9E3779B97F4A7C15ull ^ (K.B + 0x7F4A7C15u));
    }
  };
  mutable std::mutex FLock;
  std::unordered_map<TKey, TRefList*, THash> FItems;
};

// The run's control-structure record, as far as the model asks it.
class ICodeStructures {
 public:
  virtual ~ICodeStructures() = default;
  // The run's raise statements, by their locations.
  virtual int RaiseCount() const = 0;
  virtual TLoc RaiseLoc(int Index) const = 0;
  // LocB lies inside the innermost if structure (else part included) that
  // contains LocA, or neither lies in such a structure.
  virtual bool IsInSameConditional(const TLoc& LocA, const TLoc& LocB) const = 0;
  // First and last index, within the structure list of a kind (1..7; 5 = try
  // statements), of the structures of a module; false when it has none.
  virtual bool StructureRange(TModIndex ModIdx, int Kind, int& First, int& Last) const = 0;
  // For the try structure at Index of the try list: the location lies in its
  // except part / finally part.
  virtual bool TryInExceptPart(int Index, const TLoc& Loc) const = 0;
  virtual bool TryInFinallyPart(int Index, const TLoc& Loc) const = 0;
  // The location lies in the body of the structure at Index of a kind's list.
  virtual bool StructureInBody(int Kind, int Index, const TLoc& Loc) const = 0;
};

// The reference lists of the code paths of one usage analysis.
class TListOfRefLists {
 public:
  virtual ~TListOfRefLists() = default;
  virtual int Count() const = 0;
  virtual TRefList* Items(int Index) const = 0;
};

// Usage of an element inside a routine, along the routine's code paths.
class IUsageAnalysis {
 public:
  virtual ~IUsageAnalysis() = default;
  // Hands back one reference list per path in Paths (shared: the analysis may
  // keep the list too) and the 16-bit usage result; results 0 and 2 mean
  // that there are no paths.
  virtual uint16_t AnalyzeUsageInSub(TAbsElement* Element, std::shared_ptr<TListOfRefLists>& Paths, int Flag,
                                     TAbsSubprog* Subprog) = 0;
};

}  // namespace kiv
