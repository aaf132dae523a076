#pragma once
// What the element model asks of the expression, control-structure and
// data-flow code: recorded expressions, the run's expression manager, the
// reference-list cache, the control-structure record and the usage analysis
// inside routines. The flow code implements these interfaces; the model and
// its tests see only them.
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
class TRefList;

// One recorded expression (or literal value).
class TBaseExpression {
 public:
  virtual ~TBaseExpression() = default;
  // 0 unknown, 1 Boolean, 2 empty set, 3 float, 4 Int64, 5 nil, 6 string.
  virtual uint8_t ValueKind() const = 0;
  // Short text used for array bounds in dumps.
  virtual std::string DebugText() const = 0;
  // Description used for attached expressions in dumps.
  virtual std::string Description() const = 0;
  // The expression, or one nested in it, compares Element with nil by "=" /
  // by "<>" (either operand order). Literal values answer false.
  virtual bool TestsEqualNil(const TAbsElement* /*Element*/) const { return false; }
  virtual bool TestsNotNil(const TAbsElement* /*Element*/) const { return false; }
  // needed by structs: the expression has been evaluated to a 64-bit
  // integer, given in Value (for-loop bounds decide whether a loop runs).
  virtual bool EvaluatedInt64(int64_t& /*Value*/) const { return false; }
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
  // Builds an expression from the tokens recorded since the last call; nil
  // when none was recorded.
  virtual TBaseExpression* AddExpression(const TLoc& Loc, uint8_t ContextKind, int16_t Sequence,
                                         TAbsElement* Block, bool Flag) = 0;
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
