#pragma once
// What the element model asks of the expression, control-structure and
// data-flow code: recorded expressions, the run's expression manager, the
// reference-list cache, the control-structure record and the usage analysis
// inside routines. The flow code implements these interfaces; the model and
// its tests see only them.
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "model/ReferenceList.h"
#include "model/Locations.h"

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
  efHasIntrinsic = 3,     // Assigned, High, Length, Low, Ord, SizeOf, Succ or Pred is called
  efHasParen = 4,         // a grouping parenthesis occurs
  efHasCallParen = 5,     // a call's parenthesis occurs
  efEvaluated = 6,        // an evaluation was attempted
  efLastParam = 7,        // the last argument of its call recorded so far
  efInReportedModule = 8, // recorded in a module that the run reports on
  efParenAfterInactive = 9, // a "(" follows a word of inactive code (a cast or an operator of another branch)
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
  // Kept without a product caller: its tests check the class's behaviour through it.
  virtual bool ContainsSymbol() const { return false; }
  // The Int64 value (literals other than Int64 raise; callers ask ValueKind first).
  virtual int64_t AsInt64() const { return 0; }
  // Id of the value's text in the run's value table; -1 without one.
  virtual int32_t ValueId() const { return -1; }
  // The expression token kind (TExprToken) that stands for the value.
  virtual uint8_t TokenKind() const { return 0; }
  // The expression, or one nested in it, compares Element, by its name or
  // by a member path that ends in it (State.Scope), with nil by "=" / by
  // "<>" (either operand order). Literal values answer false.
  virtual bool TestsEqualNil(const TAbsElement* /*Element*/) const { return false; }
  virtual bool TestsNotNil(const TAbsElement* /*Element*/) const { return false; }
  // The expression as a whole, within grouping parentheses, asks whether
  // Element is nil: Element = nil, nil = Element or not Assigned(Element).
  // A test that is one operand of "and" or "or" does not.
  virtual bool AsksNil(const TAbsElement* /*Element*/) const { return false; }
  // The expression's value is known as a 64-bit integer (a literal, or an
  // evaluated expression of that kind): it is given in Value.
  virtual bool EvaluatedInt64(int64_t& /*Value*/) const { return false; }
  // The same for a value of an ordinal type: an integer, or a Boolean as its
  // ordinal (False 0, True 1).
  virtual bool EvaluatedOrdinal(int64_t& Value) const { return EvaluatedInt64(Value); }
  // The composite expression this is (tokens, elements, sub-expressions);
  // nil for a literal value or a placeholder.
  virtual TExpression* AsExpression() { return nullptr; }
  virtual const TExpression* AsExpression() const { return nullptr; }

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
  // The last recorded token is a "(" that follows a word of inactive code.
  virtual void MarkParenAfterInactiveName() {}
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

// The run's control-structure record, as far as the model asks it.
class ICodeStructures {
 public:
  virtual ~ICodeStructures() = default;
  // The run's raise statements, by their locations.
  virtual int RaiseCount() const = 0;
  virtual TLoc RaiseLoc(int Index) const = 0;
  // A raise statement starts at Loc.
  virtual bool HasRaiseAt(const TLoc& Loc) const {
    for (int I = 0; I < RaiseCount(); ++I)
      if (RaiseLoc(I) == Loc) return true;
    return false;
  }
  // The routine's own body never comes back to its caller; here, when a
  // raise is its first statement.
  virtual bool BodyNeverReturns(const TAbsSubprog& Routine) const;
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

// The reference lists of the code paths of one usage analysis: one list per
// distinct path, tagged with the path's number, its flag bits 0..2 telling
// whether the path ends in Exit, Halt, or raise / a call that never returns.
//
// A set that owns its lists frees them with itself. Once stored in the
// run's reference-list cache (InCache) a set is shared by every worker that
// asks for it and is never changed again: every change is refused with
// std::logic_error. Marks that a reader needs while it walks a set (visited
// lists) live in the reader, never on the set.
class TListOfRefLists {
 public:
  explicit TListOfRefLists(bool AOwnsLists = true) : FOwnsLists(AOwnsLists) { FLists.reserve(32); }
  TListOfRefLists(const TListOfRefLists&) = delete;
  TListOfRefLists& operator=(const TListOfRefLists&) = delete;
  virtual ~TListOfRefLists() {
    if (!FOwnsLists) return;
    for (auto It = FLists.rbegin(); It != FLists.rend(); ++It) delete *It;
  }

  virtual int Count() const { return static_cast<int>(FLists.size()); }
  // The list at Index; nil outside the set (or for an entry being removed).
  virtual TRefList* Items(int Index) const {
    return Index >= 0 && Index < static_cast<int>(FLists.size()) ? FLists[static_cast<size_t>(Index)] : nullptr;
  }
  // Kept without a caller yet: a member of this class's interface, kept with the interface whole.
  bool OwnsLists() const { return FOwnsLists; }
  bool InCache() const { return FInCache; }

  // Every path ends in Halt, raise or a call that never returns (flag bit 1
  // or 2 on every list); true for an empty set.
  bool AllListsFlagged() const {
    for (const TRefList* L : FLists)
      if (L == nullptr || (!L->GetFlag1() && !L->GetFlag2())) return false;
    return true;
  }

  // --- changes (refused once the set is cached) ---
  // Appends a list; an owning set takes it over, also when it refuses it.
  void Add(TRefList* List) {
    if (FInCache && FOwnsLists) delete List;
    FailIfCached();
    FLists.push_back(List);
  }
  // Takes the list at Index out of the set (freed when owned); its entry
  // stays nil until Pack.
  void Remove(int Index) {
    FailIfCached();
    if (Index < 0 || Index >= Count()) return;
    TRefList*& Slot = FLists[static_cast<size_t>(Index)];
    if (FOwnsLists) delete Slot;
    Slot = nullptr;
  }
  // Drops the nil entries, keeping the order of the rest.
  void Pack() {
    FailIfCached();
    std::erase(FLists, nullptr);
  }
  // Removes (and frees when owned) every list.
  void Clear() {
    for (int I = Count() - 1; I >= 0; --I) Remove(I);
    FLists.clear();
  }
  // From here on the set belongs to the cache, with the usage summary worked
  // out when it was made; called by the cache itself.
  void MarkInCache(uint16_t Summary) {
    FSummary = Summary;
    FInCache = true;
  }
  // The usage summary the set was stored with (0 before it is cached).
  uint16_t CachedSummary() const { return FSummary; }

  // The first entry of list ListIndex that belongs to the expression with
  // index ExpressionIndex (TRefList::IndexOfExpression); -1 when none. On a
  // cached set every list is indexed by expression once, on the first ask,
  // so that asking for each expression of a long routine stays linear.
  int32_t IndexOfExpression(int ListIndex, int32_t ExpressionIndex) const {
    const TRefList* L = Items(ListIndex);
    if (L == nullptr) return -1;
    if (!FInCache) return L->IndexOfExpression(ExpressionIndex);
    std::call_once(FExprIndexOnce, [this] { BuildExpressionIndex(); });
    const auto& Index = FExprIndex[static_cast<size_t>(ListIndex)];
    const auto It = std::lower_bound(Index.begin(), Index.end(), std::pair<int32_t, int32_t>(ExpressionIndex, -1));
    return It != Index.end() && It->first == ExpressionIndex ? It->second : -1;
  }

 private:
  void FailIfCached() const {
    if (FInCache) throw std::logic_error("a cached reference-list set is read-only");
  }
  // Per list, the pairs (expression index, first entry) in ascending order.
  void BuildExpressionIndex() const {
    FExprIndex.resize(FLists.size());
    for (size_t I = 0; I < FLists.size(); ++I) {
      if (FLists[I] == nullptr) continue;
      const TRefList& L = *FLists[I];
      auto& Index = FExprIndex[I];
      for (int32_t K = 0; K < L.Count(); ++K)
        for (const int32_t X : {L[K].ExprIndex1(), L[K].ExprIndex2(), L[K].ExprIndex3()}) Index.emplace_back(X, K);
      // Sorted by expression, then entry: the first pair of an expression
      // names its first entry.
      std::sort(Index.begin(), Index.end());
      Index.erase(std::unique(Index.begin(), Index.end(),
                              [](const auto& A, const auto& B) { return A.first == B.first; }),
                  Index.end());
    }
  }

  bool FInCache = false;
  bool FOwnsLists;
  uint16_t FSummary = 0;
  std::vector<TRefList*> FLists;
  mutable std::once_flag FExprIndexOnce;
  mutable std::vector<std::vector<std::pair<int32_t, int32_t>>> FExprIndex;
};

// The key of a cached usage result: the full identities (addresses) of the
// element and of the routine, never cut to fewer bits.
struct TRefListKey {
  uint64_t Element = 0;
  uint64_t Subprog = 0;
  TRefListKey() = default;
  TRefListKey(const void* AElement, const void* ASubprog)
      : Element(reinterpret_cast<uintptr_t>(AElement)), Subprog(reinterpret_cast<uintptr_t>(ASubprog)) {}
  bool operator==(const TRefListKey&) const = default;
};

// The run's cache of complete usage results, keyed by (element, routine).
// Shared by every worker of the run. The keys are spread over shards, each
// under a lock of its own, so workers asking about different elements do not
// queue on one lock. The cache shares ownership of what it stores: a set
// replaced by a later Put lives on while a reader still holds it, and every
// set goes when the last holder lets it go, so nothing stored leaks. A
// stored set is marked InCache and is read-only from then on.
class TRefListCache {
 public:
  explicit TRefListCache(int BucketCount) {
    const size_t PerShard = static_cast<size_t>(BucketCount > 0 ? BucketCount : 0) / kShards;
    for (TShard& S : FShards) S.Items.reserve(PerShard);
  }

  // Stores Lists under Key (replacing an earlier set); nil is ignored.
  // Summary is the usage answer the set gives, handed back by later asks.
  void Put(const TRefListKey& Key, std::shared_ptr<TListOfRefLists> Lists, uint16_t Summary = 0) {
    if (Lists == nullptr) return;
    Lists->MarkInCache(Summary);
    const size_t Hash = THash()(Key);
    TShard& S = ShardOf(Hash);
    std::lock_guard<std::mutex> Lock(S.Lock);
    S.Items[Key] = std::move(Lists);
  }
  // The set stored under Key, or nil.
  std::shared_ptr<TListOfRefLists> Get(const TRefListKey& Key) const {
    const size_t Hash = THash()(Key);
    const TShard& S = ShardOf(Hash);
    std::lock_guard<std::mutex> Lock(S.Lock);
    auto It = S.Items.find(Key);
    return It == S.Items.end() ? nullptr : It->second;
  }
  // The answer stored for a parameter or local pointer about writes through
  // the address it holds (see MayWriteThrough); false when none is.
  bool GetWriteFact(const void* Element, uint8_t& Fact) const { return GetFact(FWriteFacts, Element, Fact); }
  void PutWriteFact(const void* Element, uint8_t Fact) { PutFact(FWriteFacts, Element, Fact); }
  // The answer stored for a non-local variable about routines handed on as
  // values that set it (see the expression evaluation); false when none is.
  bool GetSetterFact(const void* Element, uint8_t& Fact) const { return GetFact(FSetterFacts, Element, Fact); }
  void PutSetterFact(const void* Element, uint8_t Fact) const { PutFact(FSetterFacts, Element, Fact); }
  // The answer stored for a parameter about reads through the address it
  // holds before any write through it (see ReadsThroughFirst).
  bool GetReadFact(const void* Element, uint8_t& Fact) const { return GetFact(FReadFacts, Element, Fact); }
  void PutReadFact(const void* Element, uint8_t Fact) { PutFact(FReadFacts, Element, Fact); }
  size_t Count() const {
    size_t N = 0;
    for (const TShard& S : FShards) {
      std::lock_guard<std::mutex> Lock(S.Lock);
      N += S.Items.size();
    }
    return N;
  }
  // Forgets every set and gives back the memory, on Threads threads at once
  // (this one among them; fewer when no more can be made).
  void Clear(int Threads = 1) {
    std::atomic<size_t> Next{0};
    auto Work = [this, &Next] {
      for (size_t K = Next.fetch_add(1); K < kShards; K = Next.fetch_add(1)) {
        TMap Old;
        {
          std::lock_guard<std::mutex> Lock(FShards[K].Lock);
          Old.swap(FShards[K].Items);
        }
      }
    };
    std::vector<std::thread> Helpers;
    for (int T = 1; T < Threads; ++T) {
      try {
        Helpers.emplace_back(Work);
      } catch (const std::system_error&) {
        break;
      }
    }
    Work();
    for (std::thread& H : Helpers) H.join();
    TFacts OldFacts, OldReadFacts, OldSetterFacts;
    std::lock_guard<std::mutex> Lock(FFactsLock);
    OldFacts.swap(FWriteFacts);
    OldReadFacts.swap(FReadFacts);
    OldSetterFacts.swap(FSetterFacts);
  }

 private:
  using TFacts = std::unordered_map<const void*, uint8_t>;
  bool GetFact(const TFacts& Facts, const void* Element, uint8_t& Fact) const {
    std::lock_guard<std::mutex> Lock(FFactsLock);
    auto It = Facts.find(Element);
    if (It == Facts.end()) return false;
    Fact = It->second;
    return true;
  }
  void PutFact(TFacts& Facts, const void* Element, uint8_t Fact) const {
    std::lock_guard<std::mutex> Lock(FFactsLock);
    Facts[Element] = Fact;
  }
  struct THash {
    size_t operator()(const TRefListKey& K) const noexcept {
      return std::hash<uint64_t>()(K.Element * 0x9E3779B97F4A7C15ull ^ (K.Subprog + 0x7F4A7C15u));
    }
  };
  using TMap = std::unordered_map<TRefListKey, std::shared_ptr<TListOfRefLists>, THash>;
  static constexpr size_t kShards = 64;
  struct alignas(64) TShard {
    mutable std::mutex Lock;
    TMap Items;
  };
  // The map inside a shard takes the hash's low bits; the shard takes its top ones.
  static constexpr int kShardShift = std::numeric_limits<size_t>::digits - 6;
  static_assert(size_t{1} << 6 == kShards);
  TShard& ShardOf(size_t Hash) { return FShards[Hash >> kShardShift]; }
  const TShard& ShardOf(size_t Hash) const { return FShards[Hash >> kShardShift]; }
  std::array<TShard, kShards> FShards;
  mutable std::mutex FFactsLock;
  TFacts FWriteFacts;
  TFacts FReadFacts;
  mutable TFacts FSetterFacts;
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
