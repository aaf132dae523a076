#include "flow/CodePaths.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "flow/CaseStructures.h"
#include "flow/ExpressionTokens.h"
#include "flow/CodeStructures.h"
#include "flow/ExpressionStore.h"
#include "flow/ExpressionValues.h"
#include "flow/CompositeExpressions.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/RoutineSlots.h"
#include "model/RoutineQueries.h"
#include "model/UsagePredicates.h"
#include "foundation/TextRoutines.h"
#include "model/ParserServices.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// The references of one of the run's predefined routines; nil without them.
const TRefList* SlotRefs(const TCodeStructures& Rec, TRoutineSlot Slot) {
  const TAnalysisGlobals* Globals = Rec.Globals();
  if (Globals == nullptr) return nullptr;
  const TAbsBaseElement* Routine = AsBase(RoutineSlot(*Globals, Slot));
  return Routine != nullptr ? Routine->Refs.get() : nullptr;
}

// The condition is the evaluated literal Value.
bool IsEvaluatedBoolean(const TBaseExpression* E, bool Value) {
  return E != nullptr && !IsCompositeExpression(E) && E->ValueKind() == vkBoolean && E->HasFlag(efEvaluated) &&
         static_cast<const TBooleanExpression*>(E)->Value == Value;
}

// A while loop whose condition is the evaluated literal True never skips its body.
bool LoopsForever(const TStructure* S) { return IsEvaluatedBoolean(StructureExpression(S), true); }

// What the while loops of one routine ask about it, each gathered once, on
// the first question: the references of its local variables by position,
// and its structures by where they end. A routine of many loops over one
// variable is read once, not once per loop.
class TLoopEntryFacts {
 public:
  using TScanStructures = std::function<void(const std::function<void(const TStructure*)>&)>;
  TLoopEntryFacts(const TAbsSubprog* ASubprog, TScanStructures AScan)
      : FSubprog(ASubprog), FScan(std::move(AScan)) {}

  const TAbsSubprog* Subprog() const { return FSubprog; }
  bool HasLabels() {
    if (FLabels < 0) FLabels = HasJumpLabels(FSubprog) ? 1 : 0;
    return FLabels == 1;
  }
  // The positions of V's references in the routine's body with their list
  // indexes, in position (then list) order; nil when one of them lies
  // elsewhere. A local of an enclosing routine may also be named in that
  // routine's statements or in other routines nested in it, none of which
  // runs while this one does when it calls no routine nested there (nor
  // itself); but not where its address is taken or an anonymous method
  // holds it, which may write it at any time.
  const std::vector<std::pair<int32_t, int32_t>>* RefsByPosition(const TAbsPascalVariable& V) {
    auto [It, Added] = FVariables.try_emplace(&V);
    TVariableRefs& Known = It->second;
    if (Added) {
      const TRefList& Refs = *V.Refs;
      const TAbsSubprog* Owner = V.SubprogOwner != FSubprog ? V.SubprogOwner : nullptr;
      Known.Local = Owner == nullptr || !CallsNestedIn(*Owner);
      for (int32_t I = 0; I < Refs.Count() && Known.Local; ++I) {
        const TRef& R = Refs[I];
        Known.AfterAt = Known.AfterAt || R.Has(TRefFlag::AfterAt);
        if (LocInSubprogCode(R.Loc, FSubprog))
          Known.ByPosition.emplace_back(R.Loc.Position, I);
        else
          Known.Local = Owner != nullptr && LocInRange(R.Loc, Owner->ImplementationBeginsLoc, Owner->CodeEndsLoc) &&
                        !R.Has(TRefFlag::AfterAt) && !R.Has(TRefFlag::InAnonMethod);
      }
      std::sort(Known.ByPosition.begin(), Known.ByPosition.end());
    }
    return Known.Local ? &Known.ByPosition : nullptr;
  }
  // The routine calls one nested in Outer, at any depth, or itself.
  bool CallsNestedIn(const TAbsSubprog& Outer) const {
    for (const TAbsSubprog* Called : FSubprog->Calls)
      if (IsWithinRoutine(Called, &Outer) || IsWithinRoutine(Called, FSubprog)) return true;
    return false;
  }
  // Some reference of V, whose references RefsByPosition has gathered, is
  // the operand of "@".
  bool NamedAfterAt(const TAbsPascalVariable& V) const {
    const auto It = FVariables.find(&V);
    return It != FVariables.end() && It->second.AfterAt;
  }
  // A structure of the body holds line From and ends on or before line To,
  // or has no end.
  bool Separates(int32_t From, int32_t To) {
    if (!FStructuresRead) {
      FStructuresRead = true;
      FScan([this](const TStructure* T) {
        if (IsLocDefined(T->StopLoc))
          FEnds.emplace_back(T->StopLoc.Position, T->StartLoc.Position);
        else
          FFirstOpenStart = std::min(FFirstOpenStart, T->StartLoc.Position);
      });
      std::sort(FEnds.begin(), FEnds.end());
    }
    if (FFirstOpenStart <= From) return true;
    for (auto It = std::lower_bound(FEnds.begin(), FEnds.end(), std::pair<int32_t, int32_t>{From, INT32_MIN});
         It != FEnds.end() && It->first <= To; ++It)
      if (It->second <= From) return true;
    return false;
  }

 private:
  struct TVariableRefs {
    bool Local = false;
    bool AfterAt = false;
    std::vector<std::pair<int32_t, int32_t>> ByPosition;
  };
  const TAbsSubprog* FSubprog;
  TScanStructures FScan;
  int FLabels = -1;
  std::unordered_map<const TAbsPascalVariable*, TVariableRefs> FVariables;
  bool FStructuresRead = false;
  std::vector<std::pair<int32_t, int32_t>> FEnds;  // (end, start) of the structures that end
  int32_t FFirstOpenStart = INT32_MAX;
};

// The raw positions of Condition that a call of Low, High, SizeOf or Length
// folds to a number known where the code is compiled (High(Items) of a
// static array, SizeOf(TRec)): the call and its argument, whose value is
// not read.
std::vector<bool> FoldedCallPlaces(const TExpression& Condition) {
  std::vector<bool> Folded(static_cast<size_t>(Condition.RawCount()), false);
  if (!Condition.HasFlag(efHasIntrinsic)) return Folded;
  std::unique_ptr<TExpression> Copy = TExpression::CreateCopy(Condition);
  Copy->FoldKnownFunctions();
  for (int32_t I = 0; I + 1 < Condition.RawCount(); ++I) {
    const TExprToken Kind = Condition.RToks[static_cast<size_t>(I)];
    if ((Kind != et_Low && Kind != et_High && Kind != et_SizeOf && Kind != et_Length) ||
        Copy->PToks[static_cast<size_t>(I)] != etConstInteger || !OpensGroup(Condition.RToks[static_cast<size_t>(I + 1)]))
      continue;
    int32_t Depth = 0, K = I + 1;
    for (; K < Condition.RawCount(); ++K) {
      const TExprToken T = Condition.RToks[static_cast<size_t>(K)];
      if (OpensGroup(T)) ++Depth;
      if (ClosesGroup(T) && --Depth == 0) break;
    }
    if (K >= Condition.RawCount()) continue;
    for (int32_t J = I; J <= K; ++J) Folded[static_cast<size_t>(J)] = true;
  }
  return Folded;
}

// The one variable that Condition names besides true constants and what a
// folded call of Low, High, SizeOf or Length names, when it is a local
// variable of the routine, or of one it is nested in, that nothing outside
// their bodies refers to (see RefsByPosition), with its references in the
// routine's body by position; nil otherwise.
const TAbsPascalVariable* SoleLocalOperand(const TExpression& Condition, TLoopEntryFacts& Facts,
                                           const std::vector<std::pair<int32_t, int32_t>>*& Refs) {
  const TAbsElement* Found = nullptr;
  const std::vector<bool> Folded = FoldedCallPlaces(Condition);
  for (int32_t I = 0; I < Condition.RawCount(); ++I) {
    const TAbsElement* E = Condition.RObjs[static_cast<size_t>(I)];
    if (Folded[static_cast<size_t>(I)]) continue;
    if (E == nullptr || E == Found || (E->IsConstant() && !E->IsTypedConstant())) continue;
    if (Found != nullptr) return nullptr;
    Found = E;
  }
  if (Found == nullptr || !Found->IsVariable()) return nullptr;
  const auto* V = static_cast<const TAbsPascalVariable*>(Found);
  if (!V->IsLocalScope() || V->IsAbsolute() || V->Refs == nullptr || !IsWithinRoutine(Facts.Subprog(), V->SubprogOwner))
    return nullptr;
  Refs = Facts.RefsByPosition(*V);
  return Refs != nullptr ? V : nullptr;
}

// The value Condition takes when its variable V holds what the store Set
// gave it: 1 true, 0 false, -1 when Set is no plain store of a known value
// or the condition does not come out as a Boolean.
int ConditionAfterStore(const TExpression& Condition, const TAbsPascalVariable& V, const TRef& Set,
                        const TExprManager& Manager) {
  if (!Set.IsDirectSet() || Set.ExprIndex1() <= 0 || Set.ExprIndex1() >= Manager.ExpressionCount()) return -1;
  const TBaseExpression* Value = Manager.Expression(Set.ExprIndex1());
  if (Value == nullptr || Value->ValueKind() == vkUnknown) return -1;
  std::unique_ptr<TExpression> Copy = TExpression::CreateCopy(Condition);
  Copy->SubstituteValue(&V, *Value);
  // A flag compared with True or False (Done = False) tests the flag.
  Copy->SubstituteBooleanConstants();
  if (Copy->HasFlag(efHasIntrinsic)) Copy->FoldKnownFunctions();
  if (!Copy->Evaluate() || Copy->ValueKind() != vkBoolean) return -1;
  return Copy->ExprValue.Value.AsBoolean ? 1 : 0;
}

// Whether the counting loop of L runs its body when its flag holds what the
// store Set gave it: 1 it does, 0 its range is empty, -1 unknown.
int RangeAfterStore(const TCodePathsHandler::TConditionLink& L, const TRef& Set, const TExprManager& Manager) {
  if (!Set.IsDirectSet() || Set.ExprIndex1() <= 0 || Set.ExprIndex1() >= Manager.ExpressionCount()) return -1;
  const TBaseExpression* Value = Manager.Expression(Set.ExprIndex1());
  if (Value == nullptr || Value->ValueKind() == vkUnknown) return -1;
  std::unique_ptr<TExpression> Copy = TExpression::CreateCopy(*L.Bound);
  Copy->SubstituteValue(L.Flag, *Value);
  if (Copy->HasFlag(efHasIntrinsic)) Copy->FoldKnownFunctions();
  int64_t Named = 0;
  if (!Copy->Evaluate() || !Copy->EvaluatedInt64(Named)) return -1;
  return (L.BoundAbove ? Named >= L.KnownBound : Named <= L.KnownBound) ? 1 : 0;
}

// What the condition of a while loop gives when it is first tested: 1 true,
// 0 false, -1 unknown. Known when the one variable it names was last given,
// by the statement just before the loop (on an earlier line, outside every
// structure that ends before the loop), a known value.
int ConditionAtEntry(const TStructure* Loop, TLoopEntryFacts& Facts) {
  const TAnalysisGlobals* G = Loop->Context().Globals;
  const TExprManager* Manager = G != nullptr ? RunExprManager(*G) : nullptr;
  const TBaseExpression* Tested = StructureExpression(Loop);
  const TExpression* Condition = Tested != nullptr ? Tested->AsExpression() : nullptr;
  if (Manager == nullptr || Condition == nullptr || Condition->ValueKind() != vkUnknown || Facts.HasLabels())
    return -1;
  const std::vector<std::pair<int32_t, int32_t>>* Refs = nullptr;
  const TAbsPascalVariable* V = SoleLocalOperand(*Condition, Facts, Refs);
  if (V == nullptr) return -1;
  // The last reference before the loop's line: every reference lies in the
  // routine's body, in the loop's module.
  const int32_t LoopLine = Loop->StartLoc.Position;
  const auto After = std::lower_bound(Refs->begin(), Refs->end(), std::pair<int32_t, int32_t>{LoopLine, INT32_MIN});
  if (After == Refs->begin()) return -1;
  const TRef& Set = (*V->Refs)[std::prev(After)->second];
  return Facts.Separates(Set.Loc.Position, LoopLine) ? -1 : ConditionAfterStore(*Condition, *V, Set, *Manager);
}

// A reference that may change the variable: a store, Inc or Dec, or handing
// it to a var, out or unknown parameter.
bool WritesVariable(const TRef& R) {
  return R.IsSet() || R.IsVarP() || R.IsOutP() || R.IsUnkP() || R.IsIncArgument() || R.IsDecArgument();
}

using TLineRanges = std::vector<std::pair<int32_t, int32_t>>;
using TWritesBetween = TCodePathsHandler::TConditionLink::TWritesBetween;

bool Holds(const std::pair<int32_t, int32_t>& Range, int32_t Line) {
  return Range.first <= Line && Line <= Range.second;
}

// The writes of the routine's own locals, each variable's gathered once for
// all the ifs that test it: their places in the routine's code, in order,
// one a place; none known for a variable whose address is taken or that is
// written outside the routine's code.
class TLocalWrites {
 public:
  explicit TLocalWrites(const TAbsSubprog& ARoutine) : FRoutine(ARoutine) {}
  const std::vector<std::pair<TModIndex, int32_t>>* Of(const TAbsPascalVariable& V) {
    auto [It, Added] = FWrites.try_emplace(&V);
    TWrites& Known = It->second;
    if (Added) {
      const TRefList& Refs = *V.Refs;
      for (int32_t I = 0; I < Refs.Count() && Known.Kept; ++I) {
        const TRef& R = Refs[I];
        if (R.Has(TRefFlag::AfterAt)) Known.Kept = false;
        else if (!WritesVariable(R)) continue;
        else if (!LocInSubprogCode(R.Loc, &FRoutine)) Known.Kept = false;
        else Known.At.emplace_back(R.Loc.ModIdx, R.Loc.Position);
      }
      std::sort(Known.At.begin(), Known.At.end());
      Known.At.erase(std::unique(Known.At.begin(), Known.At.end()), Known.At.end());
    }
    return Known.Kept ? &Known.At : nullptr;
  }

 private:
  struct TWrites {
    bool Kept = true;
    std::vector<std::pair<TModIndex, int32_t>> At;
  };
  const TAbsSubprog& FRoutine;
  std::unordered_map<const TAbsPascalVariable*, TWrites> FWrites;
};

// Where the writes between two ifs may be left to the paths (Unless set):
// the writes below the earlier if's line and above the later one's (Line),
// in no loop that holds the later if, for a path can tell whether it ran
// them; the others change the value on every path.
struct TWritesLeft {
  TWritesBetween* Unless = nullptr;
  const TLineRanges* Loops = nullptr;
  int32_t Line = -1;
  // The locals' writes, when the caller keeps them for many ifs.
  TLocalWrites* Writes = nullptr;

  bool Take(int32_t From, int32_t At) const {
    if (Unless == nullptr || Loops == nullptr || At <= From || At >= Line) return false;
    for (const auto& Loop : *Loops) {
      if (Holds(Loop, Line)) {
        if (Holds(Loop, At)) return false;
      } else if (Holds(Loop, At) &&
                 std::find(Unless->Loops.begin(), Unless->Loops.end(), Loop) == Unless->Loops.end()) {
        Unless->Loops.push_back(Loop);
      }
    }
    Unless->Lines.push_back(At);
    return true;
  }
  // A write at W, in the module of From, leaves the value from From to To
  // as it was, or to the paths that skip it.
  bool Allows(const TLoc& W, const TLoc& From, const TLoc& To) const {
    return W.ModIdx != From.ModIdx || W.Position < From.Position || W.Position > To.Position ||
           Take(From.Position, W.Position);
  }
};

// Nothing from the head of one loop to the head of a later one (From..To)
// can change what E stands for in a bound: a constant, a type, an intrinsic
// call, or a variable or parameter of the routine that is written nowhere
// there and nowhere outside the routine's own code, nor has its address
// taken.
bool KeepsValue(const TAbsElement* E, const TAbsSubprog& Routine, const TLoc& From, const TLoc& To,
                const TWritesLeft& Left = {}) {
  if (E->IsType() || (E->IsConstant() && !E->IsTypedConstant())) return true;
  if (!E->IsVariable() && !E->IsParameter()) return false;
  const auto* V = static_cast<const TAbsPascalVariable*>(E);
  if (V->SubprogOwner != &Routine || !V->IsLocalScope() || V->IsAbsolute() || V->Refs == nullptr) return false;
  if (Left.Writes != nullptr) {
    const auto* Writes = Left.Writes->Of(*V);
    if (Writes == nullptr) return false;
    const auto First = std::lower_bound(Writes->begin(), Writes->end(), std::pair{From.ModIdx, From.Position});
    const auto Last = std::upper_bound(First, Writes->end(), std::pair{From.ModIdx, To.Position});
    return std::all_of(First, Last, [&](const auto& W) { return Left.Allows(TLoc{W.first, W.second}, From, To); });
  }
  const TRefList& Refs = *V->Refs;
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    const TRef& R = Refs[I];
    if (R.Has(TRefFlag::AfterAt)) return false;
    if (!WritesVariable(R)) continue;
    if (!LocInSubprogCode(R.Loc, &Routine) || !Left.Allows(R.Loc, From, To)) return false;
  }
  return true;
}

// Two bounds hold the same value at the heads of the loops From and To:
// equal known integers, or the same text over the same elements, which keep
// their values in between.
bool SameBound(const TBaseExpression* A, const TBaseExpression* B, const TAbsSubprog& Routine, const TLoc& From,
               const TLoc& To, const TWritesLeft& Left = {}) {
  int64_t X = 0, Y = 0;
  if (A->EvaluatedInt64(X) && B->EvaluatedInt64(Y)) return X == Y;
  const TExpression* EA = A->AsExpression();
  const TExpression* EB = B->AsExpression();
  if (EA == nullptr || EB == nullptr || EA->RawCount() != EB->RawCount() || !SameText(EA->SourceText(), EB->SourceText()))
    return false;
  for (int32_t I = 0; I < EA->RawCount(); ++I) {
    const TAbsElement* E = EA->RObjs[static_cast<size_t>(I)];
    if (E != EB->RObjs[static_cast<size_t>(I)] || EA->RToks[static_cast<size_t>(I)] != EB->RToks[static_cast<size_t>(I)])
      return false;
    const TExprToken K = EA->RToks[static_cast<size_t>(I)];
    if (E != nullptr && !(K >= et_Assigned && K <= et_SizeOf) && !KeepsValue(E, Routine, From, To, Left)) return false;
  }
  return true;
}

// Loop counts over the same range as Earlier, which comes before it in the
// routine: both run, or neither does.
bool CountsSameRange(const TForStructure& Earlier, const TForStructure& Loop, const TAbsSubprog& Routine,
                     const TExprManager& Manager) {
  const TBaseExpression *F1 = nullptr, *L1 = nullptr, *F2 = nullptr, *L2 = nullptr;
  if (Earlier.DownTo != Loop.DownTo || Earlier.StartLoc.ModIdx != Loop.StartLoc.ModIdx ||
      !LoopBounds(Earlier, Manager, F1, L1) || !LoopBounds(Loop, Manager, F2, L2))
    return false;
  return SameBound(F1, F2, Routine, Earlier.StartLoc, Loop.StartLoc) &&
         SameBound(L1, L2, Routine, Earlier.StartLoc, Loop.StartLoc);
}

// The parts of Condition that Joint ("and" or "or") joins at its top
// level, as ranges of raw positions; none when it is no such chain (another
// operator at the top level that binds no tighter than Joint takes Joint's
// below it as its operands: "or" or a comparison over "and"s, "xor" or a
// comparison over "or"s).
std::vector<std::pair<int32_t, int32_t>> JoinedParts(const TExpression& Condition, TExprToken Joint) {
  std::vector<std::pair<int32_t, int32_t>> Parts;
  const int Level = ExprTokenPrecedence(Joint);
  int32_t First = 0;
  for (const int32_t I : FindTopLevelTokens(Condition.RToks)) {
    const TExprToken K = Condition.RToks[static_cast<size_t>(I)];
    if (K != Joint && ExprTokenPrecedence(K) >= Level) return {};
    if (K != Joint) continue;
    if (I == First) return {};
    Parts.emplace_back(First, I - 1);
    First = I + 1;
  }
  if (Parts.empty() || First >= Condition.RawCount()) return {};
  Parts.emplace_back(First, Condition.RawCount() - 1);
  return Parts;
}

// Earlier's condition is the part First..Last of Later's, over the same
// elements, which keep their values from the head of the earlier if to
// the head of the later one (From..To).
bool SamePart(const TExpression& Earlier, const TExpression& Later, int32_t First, int32_t Last,
              const TAbsSubprog& Routine, const TLoc& From, const TLoc& To, const TWritesLeft& Left = {}) {
  if (Earlier.RawCount() != Last - First + 1 || !SameText(Earlier.SourceText(), Later.SubText(First, Last)))
    return false;
  for (int32_t I = 0; I < Earlier.RawCount(); ++I) {
    const size_t A = static_cast<size_t>(I), B = static_cast<size_t>(First + I);
    const TAbsElement* E = Earlier.RObjs[A];
    const TExprToken K = Earlier.RToks[A];
    if (E != Later.RObjs[B] || K != Later.RToks[B] || K == etSymbol) return false;
    if (E != nullptr && !(K >= et_Assigned && K <= et_SizeOf) && !KeepsValue(E, Routine, From, To, Left)) return false;
  }
  return true;
}

// The last line whose code can run again before the if at Line is tested
// once more: the end of the last loop that holds Line and not From (Line
// itself without one).
int32_t LastLineBefore(const TLineRanges& Loops, int32_t From, int32_t Line) {
  int32_t Reach = Line;
  for (const auto& Loop : Loops)
    if (Holds(Loop, Line) && !Holds(Loop, From)) Reach = std::max(Reach, Loop.second);
  return Reach;
}

// Condition is "not" over the whole of the rest (not X, not (X or Y)): the
// raw positions of its operand, without the parentheses around it, in
// First..Last. False for a "not" that takes only a first part (not X and Y,
// not X = Y).
bool NegatedOperand(const TExpression& Condition, int32_t& First, int32_t& Last) {
  const int32_t N = Condition.RawCount();
  if (N < 2 || Condition.RToks[0] != etNot) return false;
  for (const int32_t I : FindTopLevelTokens(Condition.RToks))
    if (I > 0 && ExprTokenPrecedence(Condition.RToks[static_cast<size_t>(I)]) > 1) return false;
  First = 1;
  Last = N - 1;
  if (Condition.RToks[1] != etLeftParen) return true;
  int64_t Depth = 0;
  for (int32_t I = 1; I < N; ++I) {
    const TExprToken K = Condition.RToks[static_cast<size_t>(I)];
    if (OpensGroup(K)) ++Depth;
    if (ClosesGroup(K) && --Depth == 0) {
      if (I == N - 1 && N > 3) {
        First = 2;
        Last = N - 2;
      }
      break;
    }
  }
  return true;
}

// For each if of Structures, what else on a path tells which way it goes
// (see TConditionLink). Two ifs of the same condition are linked when every
// loop that holds the earlier one holds the later one too and the
// condition's operands keep their values from the earlier if to the later
// one and through every loop round in between. A local variable links the
// if when nothing outside the routine's code refers to it, its address is
// never taken and no loop writes it around the if; one that writes it
// before the if leaves it unknown on the paths that reach that loop.
// Makes V the flag of Link, the structure at Line, when every write of V
// before Line lets a path tell what V holds there (see FlagGives).
void LinkFlag(TCodePathsHandler::TConditionLink& Link, const TAbsPascalVariable* V,
              const std::vector<std::pair<int32_t, int32_t>>& Refs, const TLineRanges& Loops,
              TLoopEntryFacts& Facts, int32_t Line) {
  // A variable whose address is taken is no flag; once it is none, its
  // other writes tell nothing (only a flag's writes and loops are read).
  bool Kept = !Facts.NamedAfterAt(*V);
  for (const std::pair<int32_t, int32_t>& Write : Refs) {
    if (!Kept) break;
    const int32_t At = Write.first;
    const TRef& R = (*V->Refs)[Write.second];
    if (R.Has(TRefFlag::AfterAt)) Kept = false;
    if (!WritesVariable(R)) continue;
    // A write inside a loop may run in a round the path does not show
    // (one left by Break or Exit later): what it leaves is not known
    // from the path's lines, unless the path does not reach the loop.
    if (At == Line ||
        std::any_of(Loops.begin(), Loops.end(), [&](const auto& L) { return Holds(L, Line) && Holds(L, At); }))
      Kept = false;
    else if (At < Line)
      for (const auto& Loop : Loops)
        if (Holds(Loop, At) && std::find(Link.Loops.begin(), Link.Loops.end(), Loop) == Link.Loops.end())
          Link.Loops.push_back(Loop);
    if (At < Line) Link.Writes.emplace_back(At, Write.second);
  }
  if (Kept && !Link.Writes.empty()) Link.Flag = V;
}

std::vector<TCodePathsHandler::TConditionLink> LinkConditions(const std::vector<TCondStructure*>& Structures,
                                                              const TLineRanges& Loops, TLoopEntryFacts& Facts,
                                                              const TAbsSubprog& Routine,
                                                              const TExprManager& Manager) {
  std::vector<TCodePathsHandler::TConditionLink> Links;
  std::unordered_map<std::string, const TCondStructure*> LastOfText;
  // The last if of each negated condition (not X), by the text of X.
  std::unordered_map<std::string, const TCondStructure*> LastOfNegated;
  std::vector<const TCondStructure*> Ifs;
  TLocalWrites Writes(Routine);
  for (const TCondStructure* T : Structures)
    if (T->IsIfStructure() && IsLocDefined(T->StartLoc)) Ifs.push_back(T);
  std::stable_sort(Ifs.begin(), Ifs.end(), [](const TCondStructure* A, const TCondStructure* B) {
    return A->StartLoc.Position < B->StartLoc.Position;
  });
  for (const TCondStructure* T : Ifs) {
    const TBaseExpression* Tested = StructureExpression(T);
    const TExpression* Condition = Tested != nullptr ? Tested->AsExpression() : nullptr;
    if (Condition == nullptr || Condition->ValueKind() != vkUnknown) continue;
    const int32_t Line = T->StartLoc.Position;
    TCodePathsHandler::TConditionLink Link;
    Link.If = T;
    std::string Text = UpperCase(Condition->SourceText());
    auto [It, Added] = LastOfText.try_emplace(std::move(Text), T);
    if (!Added) {
      const TCondStructure* Earlier = It->second;
      const int32_t From = Earlier->StartLoc.Position;
      TLoc Reach = T->StartLoc;
      Reach.Position = LastLineBefore(Loops, From, Line);
      const bool LoopsHoldBoth = std::all_of(Loops.begin(), Loops.end(), [&](const auto& Loop) {
        return !Holds(Loop, From) || Holds(Loop, Line);
      });
      // A name the run could not bind may be anything that changes.
      const bool AllBound = std::none_of(Condition->RToks.begin(), Condition->RToks.end(),
                                         [](TExprToken K) { return K == etSymbol; });
      if (From < Line && LoopsHoldBoth && AllBound &&
          SameBound(StructureExpression(Earlier), Tested, Routine, Earlier->StartLoc, Reach,
                    TWritesLeft{&Link.SameUnless, &Loops, Line, &Writes}))
        Link.Same = Earlier;
      else
        Link.SameUnless = {};
      It->second = T;
    }
    // An earlier if of this condition's negation, or of the condition this
    // one negates: this main branch runs only where that one skipped its own.
    int32_t OperandFirst = 0, OperandLast = 0;
    const bool Negation = NegatedOperand(*Condition, OperandFirst, OperandLast);
    const std::string Operand =
        UpperCase(Negation ? Condition->SubText(OperandFirst, OperandLast) : Condition->SourceText());
    const auto& Others = Negation ? LastOfText : LastOfNegated;
    if (const auto Found = Others.find(Operand); Found != Others.end()) {
      const TCondStructure* Earlier = Found->second;
      const TBaseExpression* EarlierTested = StructureExpression(Earlier);
      const TExpression* EarlierCondition = EarlierTested != nullptr ? EarlierTested->AsExpression() : nullptr;
      const int32_t From = Earlier->StartLoc.Position;
      TLoc Reach = T->StartLoc;
      Reach.Position = LastLineBefore(Loops, From, Line);
      const bool LoopsHoldBoth = std::all_of(Loops.begin(), Loops.end(), [&](const auto& Loop) {
        return !Holds(Loop, From) || Holds(Loop, Line);
      });
      int32_t EarlierFirst = 0, EarlierLast = 0;
      const TWritesLeft Left{&Link.OppositeUnless, &Loops, Line, &Writes};
      if (EarlierCondition != nullptr && From < Line && LoopsHoldBoth &&
          (Negation ? SamePart(*EarlierCondition, *Condition, OperandFirst, OperandLast, Routine,
                               Earlier->StartLoc, Reach, Left)
                    : NegatedOperand(*EarlierCondition, EarlierFirst, EarlierLast) &&
                          SamePart(*Condition, *EarlierCondition, EarlierFirst, EarlierLast, Routine,
                                   Earlier->StartLoc, Reach, Left)))
        Link.Opposite = Earlier;
      else
        Link.OppositeUnless = {};
    }
    if (Negation) LastOfNegated[Operand] = T;
    // A part of a conjunction that is the whole condition of an earlier if:
    // this main branch runs only when that if took its own.
    for (const auto& [First, Last] : JoinedParts(*Condition, etAnd)) {
      const auto Found = LastOfText.find(UpperCase(Condition->SubText(First, Last)));
      if (Found == LastOfText.end()) continue;
      const TCondStructure* Earlier = Found->second;
      const TBaseExpression* EarlierTested = StructureExpression(Earlier);
      const TExpression* EarlierCondition = EarlierTested != nullptr ? EarlierTested->AsExpression() : nullptr;
      const int32_t From = Earlier->StartLoc.Position;
      if (EarlierCondition == nullptr || From >= Line) continue;
      TLoc Reach = T->StartLoc;
      Reach.Position = LastLineBefore(Loops, From, Line);
      const bool LoopsHoldBoth = std::all_of(Loops.begin(), Loops.end(), [&](const auto& Loop) {
        return !Holds(Loop, From) || Holds(Loop, Line);
      });
      if (LoopsHoldBoth && SamePart(*EarlierCondition, *Condition, First, Last, Routine, Earlier->StartLoc, Reach,
                                   TWritesLeft{.Writes = &Writes}))
        Link.Implied.push_back(Earlier);
    }
    const std::vector<std::pair<int32_t, int32_t>>* Refs = nullptr;
    if (const TAbsPascalVariable* V = SoleLocalOperand(*Condition, Facts, Refs))
      LinkFlag(Link, V, *Refs, Loops, Facts, Line);
    if (Link.Same != nullptr || Link.Opposite != nullptr || Link.Flag != nullptr || !Link.Implied.empty())
      Links.push_back(std::move(Link));
  }
  // A counting loop that may skip its body, one of whose bounds is a known
  // value and the other names one local variable besides constants (for I
  // := 0 to Count - 1): it runs its body exactly when that variable's last
  // write leaves the range not empty.
  for (const TCondStructure* T : Structures) {
    if (!T->IsForStructure() || !IsLocDefined(T->StartLoc)) continue;
    const auto& Loop = static_cast<const TForStructure&>(*T);
    const TBaseExpression *Start = nullptr, *Final = nullptr;
    if (!LoopBounds(Loop, Manager, Start, Final)) continue;
    int64_t Known = 0;
    const bool StartKnown = Start->EvaluatedInt64(Known);
    const TBaseExpression* Named = StartKnown ? Final : Start;
    if (!StartKnown && !Final->EvaluatedInt64(Known)) continue;
    const TExpression* Bound = Named->AsExpression();
    const std::vector<std::pair<int32_t, int32_t>>* Refs = nullptr;
    const TAbsPascalVariable* V = Bound != nullptr ? SoleLocalOperand(*Bound, Facts, Refs) : nullptr;
    if (V == nullptr || V == Loop.LoopVariable) continue;
    TCodePathsHandler::TConditionLink Link;
    Link.If = T;
    LinkFlag(Link, V, *Refs, Loops, Facts, T->StartLoc.Position);
    if (Link.Flag == nullptr) continue;
    Link.Bound = Bound;
    Link.KnownBound = Known;
    // The body runs when Final - Start (Start - Final downwards) is not below 0.
    Link.BoundAbove = StartKnown != Loop.DownTo;
    Links.push_back(std::move(Link));
  }
  return Links;
}

bool OnOneLine(const TStructure* T) {
  return T->IsIfStructure() && T->MainBlock->StopLoc.Position == T->StartLoc.Position;
}

// The then branch ends on the line of the else keyword, or the whole if-then
// stands on one line: the branch's last line is shared with what follows.
bool SharesStopLine(const TCondStructure* T) {
  return (T->HasElse() && T->MainBlock->StopLoc.Position == T->ElseBlock->StartLoc.Position) || OnOneLine(T);
}

// The statements of Block (T's main branch or its else part) on the line
// the main branch shares with what follows: a path that does not run Block
// still runs that line, without them.
void SkipSharedStatements(std::vector<TStatementSpan>& Skipped, const TCondStructure& T, const TBlock* Block) {
  if (Block == nullptr || !Block->StatementsKnown || !SharesStopLine(&T) || !IsLocDefined(T.MainBlock->StopLoc))
    return;
  Skipped.push_back({T.MainBlock->StopLoc.Position, Block->BeforeStatement, Block->LastStatement});
}

// --- ranges that the conditions around a for loop settle ------------------------

// A for loop's bound or one side of a comparison as a sum: a constant and
// terms, each a value the code names (Count, Length(A)) with a factor.
struct TLinearSum {
  struct TTerm {
    int64_t Factor = 0;
    bool NonNegative = false;  // a length, a variable of an unsigned type
  };
  // By the term's tokens and elements (see TermKey).
  std::map<std::string, TTerm> Terms;
  int64_t Constant = 0;
  // Where the terms are written, whose elements must keep their values.
  struct TPlace {
    const TExpression* Owner;
    int32_t First, Last;
  };
  std::vector<TPlace> Places;

  bool AddConstant(int64_t Sign, int64_t Value) {
    int64_t Signed = 0;
    return !__builtin_mul_overflow(Sign, Value, &Signed) && !__builtin_add_overflow(Constant, Signed, &Constant);
  }
  void AddTerm(const std::string& Key, int64_t Sign, bool NonNegative) {
    TTerm& T = Terms[Key];
    T.Factor += Sign;
    T.NonNegative = NonNegative;
  }
  // The one term left with a factor of 1 or -1 once the others cancel out;
  // nil with none or more.
  const std::pair<const std::string, TTerm>* SoleTerm() const {
    const std::pair<const std::string, TTerm>* Found = nullptr;
    for (const auto& Entry : Terms) {
      if (Entry.second.Factor == 0) continue;
      if (Found != nullptr || (Entry.second.Factor != 1 && Entry.second.Factor != -1)) return nullptr;
      Found = &Entry;
    }
    return Found;
  }
  bool HasTerms() const {
    return std::any_of(Terms.begin(), Terms.end(), [](const auto& Entry) { return Entry.second.Factor != 0; });
  }
  // Nothing from From to To changes what the terms stand for: a parameter
  // passed by reference stands for a variable that a routine called in
  // between may change.
  bool KeepsValues(const TAbsSubprog& Routine, const TLoc& From, const TLoc& To) const {
    for (const TPlace& P : Places)
      for (int32_t K = P.First; K <= P.Last; ++K) {
        const TAbsElement* E = P.Owner->RObjs[static_cast<size_t>(K)];
        const TExprToken Kind = P.Owner->RToks[static_cast<size_t>(K)];
        if (E != nullptr && !(Kind >= et_Assigned && Kind <= et_SizeOf) &&
            (E->IsVarOrOutParam() || !KeepsValue(E, Routine, From, To)))
          return false;
      }
    return true;
  }
};

// The key of the term of positions First..Last of E: their kinds with
// their elements, or their texts where unbound.
std::string TermKey(const TExpression& E, int32_t First, int32_t Last) {
  std::string Key;
  for (int32_t K = First; K <= Last; ++K) {
    const TAbsElement* Elem = E.RObjs[static_cast<size_t>(K)];
    Key += std::to_string(E.RToks[static_cast<size_t>(K)]) + ':';
    Key += Elem != nullptr ? std::to_string(reinterpret_cast<uintptr_t>(Elem))
                           : UpperCase(E.ValueText(E.RStrs[static_cast<size_t>(K)]));
    Key += ';';
  }
  return Key;
}

// Low, High and Length of an array or a string that is not static: High
// lies Length - 1 above Low, whichever Low it has (0 for an array, 1 or 0
// for a string, as the strings of the target count).
bool CountsItsLength(const TAbsElement* E) {
  const TAbsTypedElement* Typed = AsTyped(E);
  return Typed != nullptr && (Typed->IsDynArrayType() || Typed->IsLongStringType() ||
                              Typed->PasTypeKind == ktWideString);
}

bool AddSum(const TExpression& E, int32_t First, int32_t Last, int64_t Sign, TLinearSum& Sum);

// Adds Sign times the operand First..Last of a sum (no "+" or "-" outside
// parentheses in it) to Sum; false when it is none that a sum can hold (a
// product, a real, a string, a dereference).
bool AddOperand(const TExpression& E, int32_t First, int32_t Last, int64_t Sign, TLinearSum& Sum) {
  if (First > Last) return false;
  const auto Kind = [&](int32_t K) { return E.RToks[static_cast<size_t>(K)]; };
  if (First == Last && (Kind(First) == etConstInteger || Kind(First) == etConstHexInteger)) {
    int64_t Value = 0;
    return EvaluateInt64Text(E.ValueText(E.RStrs[static_cast<size_t>(First)]), Value) == iaInt64 &&
           Sum.AddConstant(Sign, Value);
  }
  int32_t Close = -1;
  if (Kind(First) == etLeftParen && FindClosingParenToken(E.RToks, First + 1, Close) && Close == Last)
    return AddSum(E, First + 1, Last - 1, Sign, Sum);
  Sum.Places.push_back({&E, First, Last});
  // Length, Low or High of one element.
  const bool OfOne = Last == First + 3 && OpensGroup(Kind(First + 1)) && ClosesGroup(Kind(Last));
  const TAbsElement* Named = OfOne ? E.RObjs[static_cast<size_t>(First + 2)] : nullptr;
  const std::string Of = std::to_string(reinterpret_cast<uintptr_t>(Named));
  if (Named != nullptr && Kind(First) == et_Length) {
    Sum.AddTerm("Length:" + Of, Sign, true);
    return true;
  }
  if (Named != nullptr && (Kind(First) == et_Low || Kind(First) == et_High) && CountsItsLength(Named)) {
    // An array's Low is 0: only its length is left to know.
    const bool FromZero = AsTyped(Named)->IsDynArrayType();
    if (!FromZero) Sum.AddTerm("Low:" + Of, Sign, false);
    if (Kind(First) == et_Low) return true;
    Sum.AddTerm("Length:" + Of, Sign, true);
    return Sum.AddConstant(-Sign, 1);
  }
  int Depth = 0;
  for (int32_t K = First; K <= Last; ++K) {
    const TExprToken T = Kind(K);
    if (OpensGroup(T)) ++Depth;
    else if (ClosesGroup(T)) --Depth;
    else if (T == etConstFloat || T == etConstString || T == etCaret || T == etSymbol) return false;
    else if (Depth == 0 && (ExprTokenPrecedence(T) != 0 || T == etComma)) return false;
  }
  const TAbsTypedElement* Typed = AsTyped(E.RObjs[static_cast<size_t>(First)]);
  const bool Unsigned = First == Last && Typed != nullptr && IsUnsignedIntegerKind(Typed->PasTypeKind);
  Sum.AddTerm(TermKey(E, First, Last), Sign, Unsigned);
  return true;
}

// Adds Sign times the sum of positions First..Last of E to Sum.
bool AddSum(const TExpression& E, int32_t First, int32_t Last, int64_t Sign, TLinearSum& Sum) {
  int Depth = 0;
  int32_t Begin = First;
  int64_t OperandSign = Sign;
  for (int32_t K = First; K <= Last; ++K) {
    const TExprToken T = E.RToks[static_cast<size_t>(K)];
    if (OpensGroup(T)) ++Depth;
    if (ClosesGroup(T)) --Depth;
    if (Depth < 0) return false;
    if (Depth > 0 || (T != etPlus && T != etMinus)) continue;
    if (K == Begin) {
      // A sign.
      if (T == etMinus) OperandSign = -OperandSign;
      Begin = K + 1;
      continue;
    }
    if (!AddOperand(E, Begin, K - 1, OperandSign, Sum)) return false;
    OperandSign = T == etMinus ? -Sign : Sign;
    Begin = K + 1;
  }
  return Depth == 0 && AddOperand(E, Begin, Last, OperandSign, Sum);
}

// Adds Sign times a for loop's bound to Sum.
bool AddBound(const TBaseExpression& Bound, int64_t Sign, TLinearSum& Sum) {
  int64_t Value = 0;
  if (Bound.EvaluatedInt64(Value)) return Sum.AddConstant(Sign, Value);
  const TExpression* E = Bound.AsExpression();
  return E != nullptr && E->RawCount() > 0 && AddSum(*E, 0, E->RawCount() - 1, Sign, Sum);
}

// The values a term may hold where a for loop starts, as the conditions
// around it on the way there settle them: at least Low, at most High,
// none of Excluded.
struct TTermBounds {
  std::optional<int64_t> Low, High;
  std::vector<int64_t> Excluded;

  // Term + Constant Relation 0, for a term of factor 1.
  void Add(TExprToken Relation, int64_t Constant) {
    int64_t Value = 0;
    if (__builtin_sub_overflow(int64_t{0}, Constant, &Value)) return;
    const auto Raise = [&](int64_t V) { Low = Low ? std::max(*Low, V) : V; };
    const auto Lower = [&](int64_t V) { High = High ? std::min(*High, V) : V; };
    switch (Relation) {
      case etGreater:
        if (Value < INT64_MAX) Raise(Value + 1);
        break;
      case etGreaterOrEqual:
        Raise(Value);
        break;
      case etLess:
        if (Value > INT64_MIN) Lower(Value - 1);
        break;
      case etLessOrEqual:
        Lower(Value);
        break;
      case etEqual:
        Raise(Value);
        Lower(Value);
        break;
      case etNotEqual:
        Excluded.push_back(Value);
        break;
      default:
        break;
    }
  }
  // Low and High past the excluded values next to them.
  void Close() {
    std::sort(Excluded.begin(), Excluded.end());
    for (const int64_t V : Excluded)
      if (Low && *Low == V && V < INT64_MAX) Low = V + 1;
    for (auto It = Excluded.rbegin(); It != Excluded.rend(); ++It)
      if (High && *High == *It && *It > INT64_MIN) High = *It - 1;
  }
};

// The relation that holds where Relation does not, and the one that holds
// with its sides swapped.
TExprToken Negated(TExprToken Relation) {
  switch (Relation) {
    case etGreater: return etLessOrEqual;
    case etGreaterOrEqual: return etLess;
    case etLess: return etGreaterOrEqual;
    case etLessOrEqual: return etGreater;
    case etEqual: return etNotEqual;
    case etNotEqual: return etEqual;
    default: return etNone;
  }
}

TExprToken Swapped(TExprToken Relation) {
  switch (Relation) {
    case etGreater: return etLess;
    case etGreaterOrEqual: return etLessOrEqual;
    case etLess: return etGreater;
    case etLessOrEqual: return etGreaterOrEqual;
    default: return Relation;
  }
}

// The comparison of positions First..Last of Condition (its parentheses
// around it dropped) as Sum Relation 0, Sum its left side less its right
// one; etNone when it is no comparison of two sums.
TExprToken ComparisonAsSum(const TExpression& Condition, int32_t First, int32_t Last, TLinearSum& Sum) {
  int32_t Close = -1;
  while (First < Last && Condition.RToks[static_cast<size_t>(First)] == etLeftParen &&
         FindClosingParenToken(Condition.RToks, First + 1, Close) && Close == Last) {
    ++First;
    --Last;
  }
  int32_t At = -1, Depth = 0;
  for (int32_t K = First; K <= Last; ++K) {
    const TExprToken T = Condition.RToks[static_cast<size_t>(K)];
    if (OpensGroup(T)) ++Depth;
    if (ClosesGroup(T)) --Depth;
    if (Depth != 0 || !IsRelationalExprToken(T)) continue;
    if (At >= 0 || !IsComparisonExprToken(T)) return etNone;
    At = K;
  }
  if (At < 0 || !AddSum(Condition, First, At - 1, 1, Sum) || !AddSum(Condition, At + 1, Last, -1, Sum))
    return etNone;
  return Condition.RToks[static_cast<size_t>(At)];
}

// The line an if starts on: its condition's first (the if keyword's), not
// the then line the structure starts on.
int32_t FirstLine(const TStructure& S) {
  if (S.IsIfStructure() && IsLocDefined(static_cast<const TIfStructure&>(S).IfLoc))
    return static_cast<const TIfStructure&>(S).IfLoc.Position;
  return S.StartLoc.Position;
}

// Where Condition, tested at From, comes out as Holds, it narrows the values
// of the term Key of Range in Bounds, when neither changes from there to
// Reach: each part of an "and" holds where it is true, each part of an "or"
// fails where it is false, and a lone comparison either way.
void NarrowByTest(const TExpression& Condition, bool Holds, const TLoc& From, const std::string& Key,
                  const TLinearSum& Range, const TAbsSubprog& Routine, const TLoc& Reach, TTermBounds& Bounds) {
  if (Condition.RawCount() == 0 || !Range.KeepsValues(Routine, From, Reach)) return;
  std::vector<std::pair<int32_t, int32_t>> Parts = JoinedParts(Condition, Holds ? etAnd : etOr);
  if (Parts.empty()) Parts.emplace_back(0, Condition.RawCount() - 1);
  for (const auto& [First, Last] : Parts) {
    TLinearSum Sum;
    TExprToken Relation = ComparisonAsSum(Condition, First, Last, Sum);
    if (!Holds) Relation = Negated(Relation);
    const auto* Term = Sum.SoleTerm();
    if (Relation == etNone || Term == nullptr || Term->first != Key || Sum.Constant == INT64_MIN ||
        !Sum.KeepsValues(Routine, From, Reach))
      continue;
    Bounds.Add(Term->second.Factor > 0 ? Relation : Swapped(Relation), Sum.Constant * Term->second.Factor);
  }
}

// Inner is nested in the then part (or the body) of S, or in its else
// part: what S's condition says there narrows Bounds (see NarrowByTest).
void NarrowByCondition(const TStructure& S, const TStructure& Inner, const std::string& Key,
                       const TLinearSum& Range, const TAbsSubprog& Routine, const TLoc& Reach, TTermBounds& Bounds) {
  const TStrucBlock* In = Inner.EnclosingBlock();
  const bool Main = In == S.MainBlock.get() && (S.IsIfStructure() || S.IsWhileStructure());
  const bool Else = S.IsIfStructure() && In != nullptr && In == static_cast<const TCondStructure&>(S).ElseBlock.get();
  const TBaseExpression* Tested = Main || Else ? StructureExpression(&S) : nullptr;
  const TExpression* Condition = Tested != nullptr ? Tested->AsExpression() : nullptr;
  if (Condition == nullptr) return;
  NarrowByTest(*Condition, Main, TLoc{S.StartLoc.ModIdx, FirstLine(S)}, Key, Range, Routine, Reach, Bounds);
}

// S is an ancestor of T, or T itself.
bool Encloses(const TStructure* S, const TStructure* T) {
  for (; T != nullptr; T = T->Parent)
    if (T == S) return true;
  return false;
}

// A statement of another structure than T, its ancestors and what it holds
// stands on one of T's lines: its lines do not tell T's statements.
bool SharesItsLines(const TStructure& T, const TCodeStructures& Rec) {
  const TLoc First{T.StartLoc.ModIdx, FirstLine(T)}, Last = T.StopLoc;
  for (const int Kind : {skCase, skIf, skFor, skRepeat, skTry, skWhile}) {
    const TStructure* Around = FindStructureAt(First, Kind, Rec);
    if (Around != nullptr && !Encloses(Around, &T)) return true;
    const auto Foreign = [&](int32_t I) {
      const TStructure* S = Rec.StructureAt(Kind, I);
      return S != nullptr && LocInRange(S->StartLoc, First, Last) && !Encloses(&T, S);
    };
    std::span<const int32_t> Items;
    int32_t From = 0, To = -1;
    if (StructuresStartingIn(Rec, Kind, First, Last, Items)) {
      if (std::any_of(Items.begin(), Items.end(), Foreign)) return true;
    } else if (StructureRange(Rec, First.ModIdx, Kind, From, To)) {
      for (int32_t I = std::max(From, 0); I <= To; ++I)
        if (Foreign(I)) return true;
    }
  }
  return false;
}

// The ifs before Inner in its block whose then part ends on every way
// through it in a statement that leaves the statements after it (Exit,
// raise, Halt, Break, Continue: one of JumpLines, written in the then part
// itself, no structure of its own around it): what follows in the block
// runs only where the if's condition was false, which narrows Bounds (see
// NarrowByTest).
void NarrowByExitGuards(const TStructure& Inner, std::span<const int32_t> JumpLines, const TCodeStructures& Rec,
                        const std::string& Key, const TLinearSum& Range, const TAbsSubprog& Routine,
                        const TLoc& Reach, TTermBounds& Bounds) {
  const TStructure* Last = nullptr;
  for (const int32_t Line : JumpLines) {
    if (Line >= FirstLine(Inner)) break;
    const TLoc At{Inner.StartLoc.ModIdx, Line};
    const auto* T = static_cast<const TCondStructure*>(FindInnermostStructureAt(At, Rec));
    if (T == nullptr || T == Last || !T->IsIfStructure() || T->EnclosingBlock() != Inner.EnclosingBlock() ||
        !IsLocDefined(T->StopLoc) || T->StopLoc.Position >= FirstLine(Inner) || !T->InMainBlock(At) ||
        (T->HasElse() && (!IsLocDefined(T->ElseBlock->StartLoc) || Line >= T->ElseBlock->StartLoc.Position)) || SharesItsLines(*T, Rec))
      continue;
    Last = T;
    const TBaseExpression* Tested = StructureExpression(T);
    if (const TExpression* Condition = Tested != nullptr ? Tested->AsExpression() : nullptr)
      NarrowByTest(*Condition, false, TLoc{At.ModIdx, FirstLine(*T)}, Key, Range, Routine, Reach, Bounds);
  }
}

// The element whose length the term Key of Range counts (Length(A), or
// High(A) over Low(A)); nil for any other term.
const TAbsElement* LengthTermElement(const TLinearSum& Range, const std::string& Key) {
  for (const TLinearSum::TPlace& P : Range.Places) {
    const TExpression& E = *P.Owner;
    if (P.Last != P.First + 3 || !OpensGroup(E.RToks[static_cast<size_t>(P.First + 1)])) continue;
    const TAbsElement* Named = E.RObjs[static_cast<size_t>(P.First + 2)];
    if (Named != nullptr && Key == "Length:" + std::to_string(reinterpret_cast<uintptr_t>(Named))) return Named;
  }
  return nullptr;
}

// A SetLength statement of the block Inner stands in, before it and outside
// any structure of that block, gives the length it sets (a known number) to
// the term Key of Range, when nothing changes the array from the next line
// to Reach. Before is the index of an expression of Inner's first line: the
// routine's expressions are recorded in the order of its code, so the call's
// arguments lie below it.
void NarrowBySetLength(const TStructure& Inner, int32_t Before, const TExprManager& Manager,
                       const TCodeStructures& Rec, const std::string& Key, const TLinearSum& Range,
                       const TAbsSubprog& Routine, const TLoc& Reach, TTermBounds& Bounds) {
  const TAbsElement* Named = LengthTermElement(Range, Key);
  const TAnalysisGlobals* G = Inner.Context().Globals;
  if (Named == nullptr || G == nullptr || !Named->IsVariable() || !Named->IsLocalScope()) return;
  const auto* V = static_cast<const TAbsPascalVariable*>(Named);
  if (V->SubprogOwner != &Routine || V->Refs == nullptr) return;
  const TStrucBlock* Block = Inner.EnclosingBlock();
  const TStructure* Owner = Block != nullptr ? Block->Structure : nullptr;
  if (Block != nullptr && !IsLocDefined(Block->StartLoc)) return;
  const TLoc First{Inner.StartLoc.ModIdx, FirstLine(Inner)};
  // The last one of the block before Inner: any earlier one is changed by it.
  for (int32_t I = std::min(Before, Manager.ExpressionCount()) - 1; I > 1; --I) {
    const TBaseExpression* Length = Manager.Expression(I);
    if (Length == nullptr) return;
    const TLoc& At = Length->Loc;
    if (At.ModIdx != First.ModIdx || !LocInSubprogCode(At, &Routine) ||
        (Block != nullptr && LocBefore(At, Block->StartLoc)))
      return;
    if (At.Position >= First.Position || Length->ContextKind != ecParam || Length->ParamIndex != 1 ||
        !(IsRoutineSlot(*G, Length->ObjBefore, rsSetLength1) || IsRoutineSlot(*G, Length->ObjBefore, rsSetLength2)))
      continue;
    // The array, the call's first argument, its name alone (an argument
    // passed by reference is not bound to it; the array's write on that
    // line below tells it is the one).
    const TBaseExpression* Of = Manager.Expression(I - 1);
    const TExpression* Array = Of != nullptr ? Of->AsExpression() : nullptr;
    if (Array == nullptr || Of->ObjBefore != Length->ObjBefore || Of->ParamIndex != 0 || !(Of->Loc == At) ||
        Array->RawCount() != 1 || !SameText(Array->SourceText(), Named->GetName()))
      continue;
    int64_t Value = 0;
    if (Of->Structure != Owner || !Length->EvaluatedInt64(Value) || Value < 0) return;
    // An anonymous method runs when it is called: the call and the loop
    // must lie in the same ones.
    if (std::any_of(Rec.AnonymousMethodBodies.begin(), Rec.AnonymousMethodBodies.end(), [&](const auto& M) {
          return LocInRange(At, M.First, M.Last) != LocInRange(Inner.StartLoc, M.First, M.Last);
        }))
      return;
    // Nothing else writes the array on its line, nor after it.
    int Writes = 0;
    const TRefList& Refs = *V->Refs;
    for (int32_t K = 0; K < Refs.Count(); ++K)
      if (Refs[K].Loc == At && WritesVariable(Refs[K])) ++Writes;
    if (Writes == 1 && Range.KeepsValues(Routine, TLoc{At.ModIdx, At.Position + 1}, Reach))
      Bounds.Add(etEqual, -Value);
    return;
  }
}

}  // namespace

bool LoopBounds(const TForStructure& Loop, const TExprManager& Manager, const TBaseExpression*& First,
                const TBaseExpression*& Last) {
  if (Loop.LoopWithIn || Loop.LoopVariable == nullptr || Loop.LoopVariable->Refs == nullptr) return false;
  First = Last = nullptr;
  const auto Valid = [&](int32_t Index) { return Index > 0 && Index < Manager.ExpressionCount(); };
  Loop.LoopVariable->Refs->AnyInRange(Loop.StartLoc, Loop.StopLoc, [&](int32_t, const TRef& R) {
    if (!R.Flags.Has(TRefFlag::ForInit1) || !Valid(R.ExprIndex1()) || !Valid(R.ExprIndex2())) return false;
    First = Manager.Expression(R.ExprIndex1());
    Last = Manager.Expression(R.ExprIndex2());
    return true;
  });
  return First != nullptr && Last != nullptr;
}

bool LoopRunsWhenReached(const TForStructure& Loop, const TAbsSubprog& Routine, const TExprManager& Manager,
                         std::span<const int32_t> JumpLines) {
  if (Loop.LoopsAtLeastOnce()) return true;
  const TBaseExpression *Start = nullptr, *Final = nullptr;
  if (!LoopBounds(Loop, Manager, Start, Final)) return false;
  const auto First = static_cast<int32_t>(Start->Id);
  // Final - Start (Start - Final downwards): the body runs when it is not below 0.
  TLinearSum Range;
  const int64_t Up = Loop.DownTo ? -1 : 1;
  if (!AddBound(*Final, Up, Range) || !AddBound(*Start, -Up, Range)) return false;
  if (!Range.HasTerms()) return Range.Constant >= 0 && Range.KeepsValues(Routine, Loop.StartLoc, Loop.StartLoc);
  const auto* Term = Range.SoleTerm();
  if (Term == nullptr) return false;
  TTermBounds Bounds;
  if (Term->second.NonNegative) Bounds.Low = 0;
  // The conditions of the structures around the loop and of the ifs before
  // it or them that leave when their condition holds, up to the routine's
  // level or to an anonymous method the loop lies in, which runs when it is
  // called; a jump to a label may enter a branch past its condition. A
  // condition that lies in a loop inside the structure holds only while
  // nothing in that loop's rounds changes the term.
  const TAnalysisGlobals* G = Loop.Context().Globals;
  const TCodeStructures* Rec = G != nullptr ? RunCodeStructures(*G) : nullptr;
  const auto InMethodBelow = [&](const TStructure& S) {
    return std::any_of(Rec->AnonymousMethodBodies.begin(), Rec->AnonymousMethodBodies.end(), [&](const auto& M) {
      return LocInRange(Loop.StartLoc, M.First, M.Last) && !LocInRange(S.StartLoc, M.First, M.Last);
    });
  };
  // A loop in an anonymous method runs when the method is called, which
  // may be after what follows an if written outside it has changed the
  // term: no if outside guards it by its exit.
  const bool InMethod = Rec != nullptr && std::any_of(Rec->AnonymousMethodBodies.begin(),
                                                      Rec->AnonymousMethodBodies.end(), [&](const auto& M) {
                                                        return LocInRange(Loop.StartLoc, M.First, M.Last);
                                                      });
  if (InMethod) JumpLines = {};
  TLoc Reach = Loop.StartLoc;
  const TStructure* Inner = &Loop;
  const bool Walks = !HasJumpLabels(&Routine) && Rec != nullptr;
  const TStructure* S = Walks ? Loop.Parent : nullptr;
  for (; S != nullptr && !InMethodBelow(*S); Inner = S, S = S->Parent) {
    NarrowByExitGuards(*Inner, JumpLines, *Rec, Term->first, Range, Routine, Reach, Bounds);
    NarrowBySetLength(*Inner, First, Manager, *Rec, Term->first, Range, Routine, Reach, Bounds);
    NarrowByCondition(*S, *Inner, Term->first, Range, Routine, Reach, Bounds);
    const bool Loops = S->IsForStructure() || S->IsWhileStructure() || S->IsRepeatStructure();
    if (Loops && !IsLocDefined(S->StopLoc)) break;
    if (Loops && S->StopLoc.ModIdx == Reach.ModIdx) Reach.Position = std::max(Reach.Position, S->StopLoc.Position);
  }
  if (Walks && S == nullptr) {
    NarrowByExitGuards(*Inner, JumpLines, *Rec, Term->first, Range, Routine, Reach, Bounds);
    NarrowBySetLength(*Inner, First, Manager, *Rec, Term->first, Range, Routine, Reach, Bounds);
  }
  Bounds.Close();
  // Factor times the term plus the constant is at least 0 for every value left.
  int64_t Least = 0;
  if (Term->second.Factor > 0)
    return Bounds.Low && !__builtin_add_overflow(*Bounds.Low, Range.Constant, &Least) && Least >= 0;
  return Bounds.High && Range.Constant >= *Bounds.High;
}

TCodePathsHandler::TCodePathsHandler(const TCodeStructures& ACodeStructures, bool AMethodBranches)
    : FCodeStructures(ACodeStructures), FMethodBranches(AMethodBranches) {
  FCache.reserve(32);
  FPaths.reserve(kMaxCodePaths + 1);
}

// --- line helpers ----------------------------------------------------------------

namespace {

struct TBody {
  TModIndex ModIdx;
  int32_t Begin;
  int32_t End;
  bool Holds(const TLoc& Loc) const { return Loc.ModIdx == ModIdx && Loc.Position >= Begin && Loc.Position <= End; }
};

// The anonymous method is written in the routine's Body. (A routine
// declared inside an anonymous method has its own body inside the method's.)
bool WrittenIn(const TCodeStructures::TAnonymousMethodBody& M, const TBody& Body) {
  const bool Encloses = M.First.Position <= Body.Begin && Body.End <= M.Last.Position;
  return M.First.ModIdx == Body.ModIdx && Body.Holds(M.First) && !Encloses;
}

// The bodies of the anonymous methods written in the routine's Body that
// hold Line, in Act.
template <class TAct>
void ForEachAnonymousMethodAt(const TCodeStructures& Rec, const TBody& Body, int32_t Line, TAct Act) {
  for (const TCodeStructures::TAnonymousMethodBody& M : Rec.AnonymousMethodBodies)
    if (M.First.Position <= Line && Line <= M.Last.Position && WrittenIn(M, Body)) Act(M);
}

bool InAnonymousMethodBody(const TCodeStructures& Rec, const TBody& Body, int32_t Line) {
  bool In = false;
  ForEachAnonymousMethodAt(Rec, Body, Line, [&](const TCodeStructures::TAnonymousMethodBody&) { In = true; });
  return In;
}

// The structure is a statement of an anonymous method written in the
// routine's Body: its branches and loops run when the method is called, not
// on the way through the routine. (A statement that holds the method starts
// before its body or ends after it.)
bool InAnonymousMethodBody(const TCodeStructures& Rec, const TBody& Body, const TStructure& S) {
  if (!IsLocDefined(S.StopLoc) || S.StopLoc.ModIdx != Body.ModIdx) return false;
  const int32_t Start = S.StartLoc.Position, Stop = S.StopLoc.Position;
  bool In = false;
  ForEachAnonymousMethodAt(Rec, Body, Start, [&](const TCodeStructures::TAnonymousMethodBody& M) {
    if (Stop <= M.Last.Position && (Start > M.First.Position || Stop < M.Last.Position)) In = true;
  });
  return In;
}

uint8_t StatusAt(const TValidLinesArray& Lines, int32_t Begin, int32_t Line) {
  const int64_t I = static_cast<int64_t>(Line) - Begin;
  return I >= 0 && I < static_cast<int64_t>(Lines.size()) ? Lines[static_cast<size_t>(I)] : vsUnknown;
}

void SetStatus(TValidLinesArray& Lines, int32_t Begin, int32_t Line, TLineStatus Status) {
  const int64_t I = static_cast<int64_t>(Line) - Begin;
  if (I >= 0 && I < static_cast<int64_t>(Lines.size())) Lines[static_cast<size_t>(I)] = Status;
}

// The line of the case's end when Block, a case branch or the rest of the
// case after one, ends there and the statements after the end share it;
// -1 otherwise.
int32_t SharedEndLine(const TCondStructure& T, const TBlock& Block) {
  if (!T.IsCaseLabel() || !Block.StatementsKnown || !IsLocDefined(Block.StopLoc)) return -1;
  const TCaseStructure& Case = *static_cast<const TCaseLabel&>(T).CaseStructure;
  return Case.EndsOnBranchLine && Block.StopLoc == Case.StopLoc ? Block.StopLoc.Position : -1;
}

// A case branch that begins on the line the branch before it ends on, or
// ends on the line of the case's end: the path W that skips it runs that
// line as the path From it came from does, without the branch's statements.
void KeepSharedLines(TValidLinesArray& W, const TValidLinesArray& From, int32_t BeginLine, const TCondStructure& T,
                     std::vector<TStatementSpan>& Skipped) {
  const TStrucBlock& Body = *T.MainBlock;
  if (!T.IsCaseLabel() || !Body.StatementsKnown) return;
  const int32_t First = static_cast<const TCaseLabel&>(T).AfterBranch && IsLocDefined(Body.StartLoc)
                            ? Body.StartLoc.Position
                            : -1;
  const int32_t Last = SharedEndLine(T, Body);
  for (const int32_t Line : {First, Last != First ? Last : -1})
    if (Line >= 0) {
      SetStatus(W, BeginLine, Line, static_cast<TLineStatus>(StatusAt(From, BeginLine, Line)));
      Skipped.push_back({Line, Body.BeforeStatement, Body.LastStatement});
    }
}

// Lines From..To (clamped to the body) get Status; with Only, only the lines
// whose status passes Only change.
template <class TPred>
void SetRange(TValidLinesArray& Lines, int32_t Begin, int32_t From, int32_t To, TLineStatus Status, TPred Only) {
  const int64_t Lo = std::max<int64_t>(static_cast<int64_t>(From) - Begin, 0);
  const int64_t Hi = std::min<int64_t>(static_cast<int64_t>(To) - Begin, static_cast<int64_t>(Lines.size()) - 1);
  for (int64_t I = Lo; I <= Hi; ++I)
    if (Only(Lines[static_cast<size_t>(I)])) Lines[static_cast<size_t>(I)] = Status;
}

void SetRange(TValidLinesArray& Lines, int32_t Begin, int32_t From, int32_t To, TLineStatus Status) {
  SetRange(Lines, Begin, From, To, Status, [](uint8_t) { return true; });
}

void SetBlock(TValidLinesArray& Lines, int32_t Begin, const TBlock& Block, TLineStatus Status) {
  if (!IsLocDefined(Block.StartLoc) || !IsLocDefined(Block.StopLoc)) return;
  SetRange(Lines, Begin, Block.StartLoc.Position, Block.StopLoc.Position, Status);
}

// Skips the main branch of T on a path: Lines of the branch get Status; the
// line a while loop's body shares with its "do" still runs the condition.
void SkipMainBlock(TValidLinesArray& Lines, int32_t Begin, const TCondStructure& T, TLineStatus Status) {
  SetBlock(Lines, Begin, *T.MainBlock, Status);
  if (T.IsWhileStructure() && static_cast<const TWhileStructure&>(T).BodySharesDoLine &&
      IsLocDefined(T.MainBlock->StartLoc))
    SetStatus(Lines, Begin, T.MainBlock->StartLoc.Position, vsValidIfCond);
}

// A case branch that begins on a line P runs for other statements only:
// the rest of the case whose earlier branch P took holds it.
bool SkipsBranch(const TCodePath& P, const TCondStructure& T) {
  const TStrucBlock& Body = *T.MainBlock;
  if (!T.IsCaseLabel() || !Body.StatementsKnown || Body.LastStatement == Body.BeforeStatement ||
      !IsLocDefined(Body.StartLoc))
    return false;
  return std::any_of(P.SkippedStatements.begin(), P.SkippedStatements.end(), [&](const TStatementSpan& Span) {
    return Span.Holds(Body.StartLoc.Position, Body.LastStatement);
  });
}

// P takes T's main branch and skips its else part; the line of the case's
// end that part shares runs as before, without the part's statements.
void SkipElsePart(TCodePath& P, int32_t Begin, const TCondStructure& T) {
  if (!T.HasElse()) return;
  const TStrucBlock& Else = *T.ElseBlock;
  const int32_t End = SharedEndLine(T, Else);
  const uint8_t AtEnd = StatusAt(P.Lines, Begin, End);
  SetBlock(P.Lines, Begin, Else, vsInvalid);
  SkipSharedStatements(P.SkippedStatements, T, &Else);
  if (End < 0) return;
  SetStatus(P.Lines, Begin, End, static_cast<TLineStatus>(AtEnd));
  P.SkippedStatements.push_back({End, Else.BeforeStatement, Else.LastStatement});
}

// Statuses after which an Exit, Halt or raise ends the path. On a line an
// if's then part shares with its else part (end else raise ...; if A then
// B else Exit), one written after the else ends the path that takes the
// else part there, not the one that takes the then part. A Break or Continue
// leaves the loop on the same paths.
bool EndsPathAt(uint8_t S, bool AfterElse = false) {
  return S == vsValid || S == vsValidInFinally || S == (AfterElse ? vsValidIfElse : vsValidIfMain);
}
// Lines that an ending path leaves out; finally lines still run.
bool SkippedAfterEnd(uint8_t S) {
  return S == vsValid || S == vsValidIfMain || S == vsValidIfCond || S == vsValidIfElse;
}

bool IsWordChar(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_';
}

// How a source line uses a label: "Name:" (not "Name :=") puts the label
// there, "goto Name" jumps to it. Strings and comments are passed over.
void ScanLabelUse(std::string_view Line, std::string_view Name, bool& Defines, bool& Jumps) {
  std::string_view Prev;
  size_t I = 0;
  while (I < Line.size()) {
    const char C = Line[I];
    if (C == '/' && I + 1 < Line.size() && Line[I + 1] == '/') return;
    if (C == '\'' || C == '{') {
      const size_t Close = Line.find(C == '{' ? '}' : '\'', I + 1);
      if (Close == std::string_view::npos) return;
      I = Close + 1;
      Prev = {};
      continue;
    }
    if (!IsWordChar(C)) {
      if (C != ' ' && C != '\t') Prev = {};
      ++I;
      continue;
    }
    const size_t Start = I;
    while (I < Line.size() && IsWordChar(Line[I])) ++I;
    const std::string_view Word = Line.substr(Start, I - Start);
    if (SameText(Word, Name)) {
      if (SameText(Prev, "goto")) {
        Jumps = true;
      } else {
        size_t K = I;
        while (K < Line.size() && (Line[K] == ' ' || Line[K] == '\t')) ++K;
        if (K < Line.size() && Line[K] == ':' && (K + 1 >= Line.size() || Line[K + 1] != '=')) Defines = true;
      }
    }
    Prev = Word;
  }
}

// The brackets a source line leaves open ("(" and "[" less ")" and "]"),
// added to Depth; strings and comments are passed over, a comment still
// open at the line's end (InComment: its closing text) carried to the next.
void CountOpenBrackets(std::string_view Line, int32_t& Depth, std::string& InComment) {
  size_t I = 0;
  while (I < Line.size()) {
    if (!InComment.empty()) {
      const size_t Close = Line.find(InComment, I);
      if (Close == std::string_view::npos) return;
      I = Close + InComment.size();
      InComment.clear();
      continue;
    }
    const char C = Line[I];
    const char Next = I + 1 < Line.size() ? Line[I + 1] : '\0';
    if (C == '/' && Next == '/') return;
    if (C == '{' || (C == '(' && Next == '*')) {
      InComment = C == '{' ? "}" : "*)";
      I += C == '{' ? 1 : 2;
      continue;
    }
    if (C == '\'') {
      const size_t Close = Line.find('\'', I + 1);
      if (Close == std::string_view::npos) return;
      I = Close + 1;
      continue;
    }
    if (C == '(' || C == '[') ++Depth;
    if (C == ')' || C == ']') --Depth;
    ++I;
  }
}

// The line ends a repeat loop with "until False" (the condition alone on
// it, letter case ignored; a comment may follow).
bool EndsRepeatForever(std::string_view Line) {
  std::vector<std::string_view> Words;
  size_t I = 0;
  while (I < Line.size() && Words.size() < 3) {
    const char C = Line[I];
    if (C == '/' && I + 1 < Line.size() && Line[I + 1] == '/') break;
    if (C == '{' || C == '(') break;
    if (!IsWordChar(C)) {
      if (C == ';') break;
      if (C != ' ' && C != '\t') return false;
      ++I;
      continue;
    }
    const size_t Start = I;
    while (I < Line.size() && IsWordChar(Line[I])) ++I;
    Words.push_back(Line.substr(Start, I - Start));
  }
  return Words.size() == 2 && SameText(Words[0], "until") && SameText(Words[1], "false");
}

}  // namespace

// --- the cache ---------------------------------------------------------------------

int TCodePathsHandler::CachePaths() {
  auto Item = std::make_unique<TSubCacheItem>();
  Item->Subprog = FSubprog;
  Item->Paths = FPaths;
  Item->TooComplex = FTooComplex;
  Item->Owned = std::move(FOwned);
  FOwned.clear();
  FCache.push_back(std::move(Item));
  FCacheIndex[FSubprog] = FCache.size() - 1;
  return static_cast<int>(FCache.size() - 1);
}

void TCodePathsHandler::ForgetPaths() {
  FCache.clear();
  FCacheIndex.clear();
  FPaths.clear();
  FOwned.clear();
}

const TCodePathList* TCodePathsHandler::CachedPaths(const TAbsSubprog* Subprog) {
  auto It = FCacheIndex.find(Subprog);
  if (It == FCacheIndex.end()) return nullptr;
  const TSubCacheItem& Item = *FCache[It->second];
  FTooComplex = Item.TooComplex;
  return &Item.Paths;
}

const TCodePathList& TCodePathsHandler::GetPaths(const TAbsSubprog* Subprog) {
  if (const TCodePathList* Cached = CachedPaths(Subprog)) return *Cached;
  Prepare(Subprog);
  ComputePaths();
  return FCache.back()->Paths;
}

// --- preparing a routine ---------------------------------------------------------

void TCodePathsHandler::Prepare(const TAbsSubprog* Subprog) {
  FSubprog = Subprog;
  FPathCounter = 0;
  FPaths.clear();
  FOwned.clear();  // paths of an earlier routine that was never cached
  FStructures.clear();
  FSameRange.clear();
  FNeverEntered.clear();
  FLinks.clear();
  FSharedLines.clear();
  FBodySpans.clear();
  FBodyLines.clear();
  FEntrySkips.clear();
  FTryParts.clear();
  FTooComplex = false;
  FBeginLine = 0;
  FEndLine = -1;
  if (Subprog == nullptr) return;
  const TLoc Begin = Subprog->CodeBeginsLoc;
  const TLoc End = Subprog->CodeEndsLoc;
  if (!IsLocDefined(Begin) || !IsLocDefined(End) || End.Position < Begin.Position) return;
  FBeginLine = Begin.Position;
  FEndLine = End.Position;

  const TCodeStructures& Rec = FCodeStructures;
  const TBody Body{Begin.ModIdx, FBeginLine, FEndLine};
  // Scans the module's part of a kind's list, giving each structure of the
  // body to Take, except the statements of anonymous methods (unless the
  // paths take the methods' branches); the list is in source order, so the
  // first one after the body ends the scan.
  auto Scan = [&](int Kind, auto Take) {
    auto TakeOwn = [&](TStructure* S) {
      if (FMethodBranches || !InAnonymousMethodBody(Rec, Body, *S)) Take(S);
    };
    std::span<const int32_t> Items;
    if (StructuresStartingIn(Rec, Kind, Begin, End, Items)) {
      for (const int32_t I : Items)
        if (TStructure* S = Rec.StructureAt(Kind, I)) TakeOwn(S);
      return;
    }
    int32_t First = 0, Last = -1;
    if (!StructureRange(Rec, Begin.ModIdx, Kind, First, Last)) return;
    for (int32_t I = First; I <= Last; ++I) {
      TStructure* S = Rec.StructureAt(Kind, I);
      if (S == nullptr) continue;
      bool StartsAfter = false;
      if (StructureInSubprog(Begin, End, S, StartsAfter))
        TakeOwn(S);
      else if (StartsAfter)
        break;
    }
  };
  Scan(skIf, [&](TStructure* S) { FStructures.push_back(static_cast<TCondStructure*>(S)); });
  Scan(skCase, [&](TStructure* S) {
    for (const auto& Label : static_cast<TCaseStructure*>(S)->Labels) FStructures.push_back(Label.get());
  });
  // A loop that may skip its body and counts over the same range as an
  // earlier one that may skip its own follows that one on every path.
  std::vector<const TForStructure*> MaySkip;
  const TAnalysisGlobals* Globals = Rec.Globals();
  const TExprManager* Manager = Globals != nullptr ? RunExprManager(*Globals) : nullptr;
  std::optional<std::vector<int32_t>> Jumps;
  Scan(skFor, [&](TStructure* S) {
    auto* Loop = static_cast<TForStructure*>(S);
    if (Manager != nullptr && !Jumps) Jumps = JumpLines();
    if (Manager != nullptr ? LoopRunsWhenReached(*Loop, *Subprog, *Manager, *Jumps) : Loop->LoopsAtLeastOnce()) return;
    FStructures.push_back(Loop);
    if (Manager == nullptr) return;
    for (auto It = MaySkip.rbegin(); It != MaySkip.rend(); ++It)
      if (CountsSameRange(**It, *Loop, *Subprog, *Manager)) {
        FSameRange[Loop] = *It;
        break;
      }
    MaySkip.push_back(Loop);
  });
  TLoopEntryFacts Facts(Subprog, [&](const std::function<void(const TStructure*)>& Take) {
    for (const int Kind : {skIf, skCase, skFor, skWhile, skRepeat, skTry}) Scan(Kind, Take);
  });
  // A while loop always runs its body when its condition holds at the
  // first test, and never when it fails there: every path skips it.
  Scan(skWhile, [&](TStructure* S) {
    if (LoopsForever(S)) return;
    const int AtEntry = ConditionAtEntry(S, Facts);
    if (AtEntry == 1) return;
    FStructures.push_back(static_cast<TCondStructure*>(S));
    if (AtEntry == 0) FNeverEntered.insert(S);
  });
  Scan(skTry, [&](TStructure* S) {
    const auto* Try = static_cast<TTryStructure*>(S);
    for (const auto& Handler : Try->ExceptionHandlers)
      if (!Handler->CatchesAll) FStructures.push_back(Handler.get());
    const int32_t Keyword = Try->ExceptLine >= 0 ? Try->ExceptLine : Try->FinallyLine;
    if (Keyword >= 0) FTryParts.emplace_back(Try->StartLoc.Position, Keyword);
  });
  std::stable_sort(FStructures.begin(), FStructures.end(),
                   [](const TCondStructure* A, const TCondStructure* B) { return A->BlockId() < B->BlockId(); });
  FindSharedBodyLines();
  if (Manager == nullptr || Facts.HasLabels()) return;
  TLineRanges Loops;
  for (const int Kind : {skFor, skWhile, skRepeat})
    Scan(Kind, [&](TStructure* S) {
      if (IsLocDefined(S->StopLoc)) Loops.emplace_back(S->StartLoc.Position, S->StopLoc.Position);
      else Loops.emplace_back(S->StartLoc.Position, FEndLine);
    });
  FLinks = LinkConditions(FStructures, Loops, Facts, *Subprog, *Manager);
  if (!FLinks.empty()) CountSharedLines();
}

void TCodePathsHandler::FindSharedBodyLines() {
  const auto NestedIn = [](const TStructure* S, const TStructure* T) {
    for (const TStructure* P = S->Parent; P != nullptr; P = P->Parent)
      if (P == T) return true;
    return false;
  };
  for (const TCondStructure* T : FStructures) {
    const TStrucBlock& Body = *T->MainBlock;
    // A case branch shares its lines with its neighbours only, whose
    // statements the paths tell apart by their numbers.
    if (T->IsCaseLabel() || !Body.StatementsKnown || !IsLocDefined(Body.StartLoc) || !IsLocDefined(Body.StopLoc))
      continue;
    // A then part that ends on its else's line: a structure of the else
    // part skipped there is reached past the then part (else if ...).
    if (T->HasElse() && Body.StopLoc.Position == T->ElseBlock->StartLoc.Position)
      FBodySpans.push_back({Body.StopLoc.Position, Body.BeforeStatement, Body.LastStatement});
    // The header's line, and the last line when a statement follows there.
    std::array<int32_t, 2> Lines{Body.StartLoc.Position == T->StartLoc.Position ? Body.StartLoc.Position : -1,
                                 Body.StatementFollows ? Body.StopLoc.Position : -1};
    // A structure nested in the body on the line is reached only with it.
    for (const TCondStructure* U : FStructures)
      if (NestedIn(U, T))
        for (int32_t& Line : Lines)
          if (U->StartLoc.Position == Line) Line = -1;
    if (Lines[0] < 0 && Lines[1] < 0) continue;
    for (const int32_t Line : Lines)
      if (Line >= 0) FBodySpans.push_back({Line, Body.BeforeStatement, Body.LastStatement});
    FBodyLines[T] = Lines;
  }
}

void TCodePathsHandler::SkipBody(TValidLinesArray& Lines, const TCondStructure& T, TLineStatus Status) const {
  SkipMainBlock(Lines, FBeginLine, T, Status);
  if (Status != vsInvalid) return;
  const auto It = FBodyLines.find(&T);
  if (It == FBodyLines.end()) return;
  for (const int32_t Line : It->second)
    if (Line >= 0) SetStatus(Lines, FBeginLine, Line, vsValidIfCond);
}

void TCodePathsHandler::CountSharedLines() {
  for (const TCondStructure* T : FStructures) {
    std::array<int32_t, 5> Lines{-1, -1, -1, -1, -1};
    if (const auto It = FBodyLines.find(T); It != FBodyLines.end()) std::copy_n(It->second.begin(), 2, &Lines[3]);
    if (OnOneLine(T)) Lines[0] = T->StartLoc.Position;
    if (SharesStopLine(T) && IsLocDefined(T->MainBlock->StopLoc)) Lines[1] = T->MainBlock->StopLoc.Position;
    if (T->IsWhileStructure() && static_cast<const TWhileStructure*>(T)->BodySharesDoLine &&
        IsLocDefined(T->MainBlock->StartLoc))
      Lines[2] = T->MainBlock->StartLoc.Position;
    std::sort(Lines.begin(), Lines.end());
    for (size_t I = 0; I < Lines.size(); ++I)
      if (Lines[I] >= 0 && (I == 0 || Lines[I] != Lines[I - 1])) ++FSharedLines[Lines[I]];
  }
}

// --- enumerating the branches ------------------------------------------------------

TCodePath* TCodePathsHandler::NewPath(const TValidLinesArray& Lines) {
  FOwned.push_back(std::make_unique<TCodePath>(FPathCounter++, Lines));
  FOwned.back()->BodyStatements = FBodySpans;
  FPaths.push_back(FOwned.back().get());
  return FPaths.back();
}

TCodePath* TCodePathsHandler::CopyPath(const TCodePath& From) {
  TCodePath* Copy = NewPath(From.Lines);
  Copy->SkippedStatements = From.SkippedStatements;
  Copy->LoopsBroken = From.LoopsBroken;
  Copy->GotosTaken = From.GotosTaken;
  return Copy;
}

int TCodePathsHandler::TwinRuns(const TCondStructure* T, const TCodePath& P) const {
  const auto It = FSameRange.find(T);
  if (It == FSameRange.end()) return -1;
  const TForStructure& Earlier = *It->second;
  // Its body begins on a line of its own: that line tells whether it ran.
  const TLoc& Body = Earlier.MainBlock->StartLoc;
  if (!IsLocDefined(Body) || Body.Position <= Earlier.StartLoc.Position ||
      !IsValidStatus(StatusAt(P.Lines, FBeginLine, Earlier.StartLoc.Position)))
    return -1;
  const uint8_t AtBody = StatusAt(P.Lines, FBeginLine, Body.Position);
  return IsValidStatus(AtBody) && !SkipsBodyOn(Earlier, Body.Position, AtBody) ? 1 : 0;
}

bool TCodePathsHandler::SkipsBodyOn(const TCondStructure& T, int32_t Line, uint8_t Status) const {
  const auto It = FBodyLines.find(&T);
  return Status == vsValidIfCond && It != FBodyLines.end() &&
         std::find(It->second.begin(), It->second.end(), Line) != It->second.end();
}

void TCodePathsHandler::EnumeratePaths(TCondStructure* S, const TValidLinesArray& Lines, int Level, int FromIndex) {
  TCodePath* P = NewPath(Lines);
  P->SkippedStatements = std::exchange(FEntrySkips, {});
  if (static_cast<int>(FPaths.size()) > kMaxCodePaths) throw ETooManyPaths();
  const bool OneSided = S != nullptr && (!S->HasElse() || S->ElseBlock->HasNoNestedStructures() ||
                                         S->MainBlock->HasNoNestedStructures());
  bool AllValid = true;
  const int Count = static_cast<int>(FStructures.size());
  for (int I = std::max(FromIndex, 0); I < Count; ++I) {
    TCondStructure* T = FStructures[static_cast<size_t>(I)];
    // P takes T's main branch here, a copy of it the other way.
    bool TakesMain = false;
    const int TLevel = static_cast<int16_t>(T->Level);
    const int32_t Start = T->StartLoc.Position;
    const bool Reached =
        Start >= FBeginLine && IsValidStatus(StatusAt(P->Lines, FBeginLine, Start)) && !SkipsBranch(*P, *T);
    const int Twin = !Reached ? -1 : FNeverEntered.contains(T) ? 0 : TwinRuns(T, *P);
    if (Twin == 0) SkipBody(P->Lines, *T, vsInvalid);
    if (Twin >= 0) {
      // Runs or skips its body as the earlier loop over its range did.
    } else if (TLevel > Level) {
      if (Reached) {
        TValidLinesArray W = P->Lines;
        TLineStatus Skip = vsInvalid;
        if (T->IsIfStructure() && T->HasElse() && T->ElseBlock->StopLoc == T->StartLoc)
          Skip = vsValidIfElse;
        else if (OnOneLine(T))
          Skip = vsValidIfCond;
        SkipBody(W, *T, Skip);
        FEntrySkips = P->SkippedStatements;
        SkipSharedStatements(FEntrySkips, *T, T->MainBlock.get());
        KeepSharedLines(W, P->Lines, FBeginLine, *T, FEntrySkips);
        // The line the main branch ends on runs with the statement that
        // follows the else there (end else for ..., end else if ...), as at
        // the level of the path.
        if (Skip == vsInvalid && SharesStopLine(T) && IsLocDefined(T->MainBlock->StopLoc))
          SetStatus(W, FBeginLine, T->MainBlock->StopLoc.Position, vsValidIfElse);
        EnumeratePaths(T, W, TLevel, I + 1);
        // P goes on as the path that takes the main branch.
        SkipElsePart(*P, FBeginLine, *T);
        TakesMain = true;
      } else {
        AllValid = false;
      }
    } else if (TLevel == Level || OneSided) {
      if (Reached) {
        TValidLinesArray W = P->Lines;
        SkipBody(W, *T, vsInvalid);
        FEntrySkips = P->SkippedStatements;
        SkipSharedStatements(FEntrySkips, *T, T->MainBlock.get());
        KeepSharedLines(W, P->Lines, FBeginLine, *T, FEntrySkips);
        SkipElsePart(*P, FBeginLine, *T);
        if (SharesStopLine(T) && IsLocDefined(T->MainBlock->StopLoc))
          SetStatus(W, FBeginLine, T->MainBlock->StopLoc.Position, vsValidIfElse);
        EnumeratePaths(T, W, Level, I + 1);
        TakesMain = true;
      } else {
        AllValid = false;
      }
    }
    // The line the main branch shares with what follows runs on P, though
    // an earlier structure of this path was not reached.
    if ((AllValid || TakesMain) && SharesStopLine(T) && IsLocDefined(T->MainBlock->StopLoc))
      SetStatus(P->Lines, FBeginLine, T->MainBlock->StopLoc.Position, vsValidIfMain);
  }
}

// --- paths that go against what their conditions tell ----------------------------

int TCodePathsHandler::TakesMain(const TCondStructure& T, const TCodePath& P) const {
  const int32_t Start = T.StartLoc.Position;
  const TBlock& Main = *T.MainBlock;
  if (!IsLocDefined(Main.StartLoc) || !IsLocDefined(Main.StopLoc) || Start < FBeginLine) return -1;
  const auto Shares = [&](int32_t Line) {
    const auto It = FSharedLines.find(Line);
    return It == FSharedLines.end() ? 0 : It->second;
  };
  const uint8_t AtStart = StatusAt(P.Lines, FBeginLine, Start);
  if (OnOneLine(&T)) {
    // The line's status is the if's own when no other structure writes one there.
    if (Shares(Start) != 1) return -1;
    if (AtStart == vsValidIfMain) return 1;
    return AtStart == vsValidIfCond || AtStart == vsValidIfElse ? 0 : -1;
  }
  if ((AtStart != vsValid && AtStart != vsValidInFinally) || Shares(Start) != 0) return -1;
  // The first line of the branch below the condition runs exactly when the branch is taken.
  const int32_t Line = Main.StartLoc.Position > Start ? Main.StartLoc.Position : Start + 1;
  if (Line > Main.StopLoc.Position || Shares(Line) != 0) return -1;
  const uint8_t In = StatusAt(P.Lines, FBeginLine, Line);
  return In == vsInvalid ? 0 : IsValidStatus(In) ? 1 : -1;
}

bool TCodePathsHandler::RunsLoopOf(const std::vector<std::pair<int32_t, int32_t>>& Loops,
                                   const std::vector<int32_t>& Writes, const TCodePath& P) const {
  // A loop that writes the variable, whose body P runs: a round P does not
  // show may have left any value. A path that tests the loop's condition and
  // skips its body runs none of the writes below the loop's first line.
  for (const auto& Loop : Loops) {
    const int32_t First = Loop.first, Stop = Loop.second;
    const bool WritesOnFirst = std::find(Writes.begin(), Writes.end(), First) != Writes.end();
    for (int32_t Line = WritesOnFirst ? First : First + 1; Line <= Stop; ++Line)
      if (IsValidStatus(StatusAt(P.Lines, FBeginLine, Line))) return true;
  }
  return false;
}

bool TCodePathsHandler::SkipsWrites(const TConditionLink::TWritesBetween& W, const TCodePath& P) const {
  // A line that several structures share does not tell whether its write ran.
  for (const int32_t Line : W.Lines)
    if (StatusAt(P.Lines, FBeginLine, Line) != vsInvalid || FSharedLines.count(Line) != 0) return false;
  return !RunsLoopOf(W.Loops, W.Lines, P);
}

int TCodePathsHandler::FlagGives(const TConditionLink& L, const TCodePath& P,
                                 std::unordered_map<int64_t, int>& Known) const {
  const int32_t Start = L.If->StartLoc.Position;
  if (!L.Loops.empty()) {
    std::vector<int32_t> WriteLines;
    for (const auto& W : L.Writes) WriteLines.push_back(W.first);
    if (RunsLoopOf(L.Loops, WriteLines, P)) return -1;
  }
  // The writes lie before the if, in line order: the last one P runs.
  auto Last = std::find_if(L.Writes.rbegin(), L.Writes.rend(), [&](const auto& W) {
    return IsValidStatus(StatusAt(P.Lines, FBeginLine, W.first));
  });
  if (Last == L.Writes.rend()) return -1;
  const uint8_t Status = StatusAt(P.Lines, FBeginLine, Last->first);
  if ((Status != vsValid && Status != vsValidInFinally) || FSharedLines.count(Last->first) != 0) return -1;
  // Another write on the same line may come after it.
  if ((Last != L.Writes.rbegin() && std::prev(Last)->first == Last->first) ||
      (std::next(Last) != L.Writes.rend() && std::next(Last)->first == Last->first))
    return -1;
  // An exception inside a try part may skip the write and leave an earlier
  // value for an if outside that part.
  for (const auto& Part : FTryParts)
    if (Holds(Part, Last->first) && !Holds(Part, Start)) return -1;
  const auto [It, Added] = Known.try_emplace(Last->second, -1);
  if (Added) {
    const TAnalysisGlobals* G = FCodeStructures.Globals();
    const TExprManager* Manager = G != nullptr ? RunExprManager(*G) : nullptr;
    const TBaseExpression* Tested = StructureExpression(L.If);
    const TExpression* Condition = Tested != nullptr ? Tested->AsExpression() : nullptr;
    if (Manager != nullptr && L.Bound != nullptr)
      It->second = RangeAfterStore(L, (*L.Flag->Refs)[Last->second], *Manager);
    else if (Manager != nullptr && Condition != nullptr)
      It->second = ConditionAfterStore(*Condition, *L.Flag, (*L.Flag->Refs)[Last->second], *Manager);
  }
  return It->second;
}

void TCodePathsHandler::DropContradictedPaths() {
  if (FLinks.empty() || FPaths.empty()) return;
  std::vector<std::unordered_map<int64_t, int>> Known(FLinks.size());
  std::unordered_set<const TCodePath*> Dropped;
  for (const TCodePath* P : FPaths)
    for (size_t I = 0; I < FLinks.size(); ++I) {
      const TConditionLink& L = FLinks[I];
      const int Taken = TakesMain(*L.If, *P);
      if (Taken < 0) continue;
      const int Earlier = L.Same != nullptr && SkipsWrites(L.SameUnless, *P) ? TakesMain(*L.Same, *P) : -1;
      const int Against =
          L.Opposite != nullptr && SkipsWrites(L.OppositeUnless, *P) ? TakesMain(*L.Opposite, *P) : -1;
      const int Flag = L.Flag != nullptr ? FlagGives(L, *P, Known[I]) : -1;
      const bool Unmet = Taken == 1 && std::any_of(L.Implied.begin(), L.Implied.end(), [&](const TCondStructure* E) {
        return TakesMain(*E, *P) == 0;
      });
      if ((Earlier >= 0 && Earlier != Taken) || (Against >= 0 && Against == Taken) || (Flag >= 0 && Flag != Taken) ||
          Unmet) {
        Dropped.insert(P);
        break;
      }
    }
  // Some path always stays, whatever the conditions seem to say.
  if (Dropped.empty() || Dropped.size() == FPaths.size()) return;
  std::erase_if(FPaths, [&](const TCodePath* P) { return Dropped.count(P) != 0; });
  std::erase_if(FOwned, [&](const std::unique_ptr<TCodePath>& P) { return Dropped.count(P.get()) != 0; });
}

// --- the whole routine -----------------------------------------------------------

void TCodePathsHandler::AdjustForTry(const std::vector<TTryStructure*>& TryList, bool& HasFinally, int& Count) {
  for (const TTryStructure* T : TryList) {
    if (T->ExceptLine < 0) {
      if (T->FinallyLine >= 0) HasFinally = true;
      continue;
    }
    ++Count;
    if (FTooComplex) continue;
    // The existing paths run the except part; each copy skips it.
    const size_t Existing = FPaths.size();
    for (size_t I = 0; I < Existing; ++I) {
      if (!IsValidStatus(StatusAt(FPaths[I]->Lines, FBeginLine, T->StartLoc.Position))) continue;
      if (static_cast<int>(FPaths.size()) >= kMaxCodePaths) {
        FTooComplex = true;
        break;
      }
      TCodePath* Copy = CopyPath(*FPaths[I]);
      SetRange(Copy->Lines, FBeginLine, T->ExceptLine, T->StopLoc.Position, vsInvalid);
    }
  }
  for (const TTryStructure* T : TryList) {
    if (T->FinallyLine < 0) continue;
    for (TCodePath* P : FPaths)
      if (IsValidStatus(StatusAt(P->Lines, FBeginLine, T->StartLoc.Position)))
        SetRange(P->Lines, FBeginLine, T->FinallyLine, T->StopLoc.Position, vsValidInFinally,
                 [](uint8_t S) { return S == vsValid; });
  }
}

// An except part runs the first of its on-handlers that matches the
// exception, and its else part only when none does: a path that takes a
// handler skips the handlers after it and the else part. Only a handler of
// an exception class the run knows is taken or not on a path; one taken as
// catching all (of a class whose heritage the run cannot follow) runs on
// every path that comes to it and leaves the rest as they are, and so does
// one that shares a line with the next.
void TCodePathsHandler::RunOneHandler(const std::vector<TTryStructure*>& TryList) {
  for (const TTryStructure* T : TryList) {
    if (T->ExceptLine < 0 || T->ExceptionHandlers.empty() || !IsLocDefined(T->StopLoc)) continue;
    const auto& Handlers = T->ExceptionHandlers;
    // The try's end line may hold what follows the statement.
    const int32_t Last = T->StopLoc.Position - 1;
    for (TCodePath* P : FPaths)
      for (size_t I = 0; I < Handlers.size(); ++I) {
        const TExceptionHandler& H = *Handlers[I];
        if (H.CatchesAll || TakesMain(H, *P) != 1) continue;
        const TStrucBlock* Else = T->HasElse() ? T->ElseBlock.get() : nullptr;
        const TLoc From = I + 1 < Handlers.size() ? Handlers[I + 1]->StartLoc
                          : Else != nullptr       ? Else->StartLoc
                                                  : NoLoc;
        const TLoc Own = IsLocDefined(H.MainBlock->StopLoc) ? H.MainBlock->StopLoc : H.StartLoc;
        if (IsLocDefined(From) && From.Position > Own.Position && From.Position > H.StartLoc.Position)
          SetRange(P->Lines, FBeginLine, From.Position, Last, vsInvalid);
        break;
      }
  }
}

void TCodePathsHandler::ResetFinallyParts(TCodePath& Path, const std::vector<TTryStructure*>& TryList) const {
  for (const TTryStructure* T : TryList)
    if (T->FinallyLine >= 0 && !IsValidStatus(StatusAt(Path.Lines, FBeginLine, T->StartLoc.Position)))
      SetRange(Path.Lines, FBeginLine, T->FinallyLine, T->StopLoc.Position, vsInvalid);
}

void TCodePathsHandler::RemoveDuplicates() {
  std::unordered_set<const TCodePath*> Dropped;
  TCodePathList Kept;
  Kept.reserve(FPaths.size());
  for (size_t I = 0; I < FPaths.size(); ++I) {
    TCodePath* Later = nullptr;
    for (size_t J = I + 1; J < FPaths.size() && Later == nullptr; ++J)
      if (FPaths[J]->Lines == FPaths[I]->Lines) Later = FPaths[J];
    if (Later != nullptr) {
      // The path kept stands for this one: the stores it does not make too.
      const auto& Notes = FPaths[I]->StoresNotMade;
      Later->StoresNotMade.insert(Later->StoresNotMade.end(), Notes.begin(), Notes.end());
      Dropped.insert(FPaths[I]);
    } else
      Kept.push_back(FPaths[I]);
  }
  if (Dropped.empty()) return;
  FPaths = std::move(Kept);
  std::erase_if(FOwned, [&](const std::unique_ptr<TCodePath>& P) { return Dropped.count(P.get()) != 0; });
}

// What the steps that end, cut and fork the paths of the routine share: its
// body, its try statements and the count of changes made to the paths.
struct TCodePathsHandler::TPathEnds {
  const TCodeStructures& Rec;
  const TBody Body;
  std::vector<TTryStructure*> TryList;
  bool HasFinally = false;
  int Count = 0;
};

// An exception that none of an except part's on-handlers takes, where the
// part has no else, goes on out of the try statement: a path that runs the
// except part and skips every handler never comes to what follows the try.
// It is left out (the paths that take a handler read and write what it
// does up to there), unless the except part of a try around it, valid on
// the path, takes the exception over. Some path always stays.
void TCodePathsHandler::DropUncaughtExceptions(const TPathEnds& E) {
  std::unordered_set<const TCodePath*> Dropped;
  for (const TTryStructure* T : E.TryList) {
    if (T->ExceptLine < 0 || T->ExceptionHandlers.empty() || T->HasElse() || !IsLocDefined(T->StopLoc) ||
        T->StopLoc.ModIdx != E.Body.ModIdx)
      continue;
    const auto& Handlers = T->ExceptionHandlers;
    if (std::any_of(Handlers.begin(), Handlers.end(), [](const auto& H) { return H->CatchesAll; })) continue;
    for (const TCodePath* P : FPaths) {
      if (!IsValidStatus(StatusAt(P->Lines, FBeginLine, T->ExceptLine))) continue;
      if (!std::all_of(Handlers.begin(), Handlers.end(), [&](const auto& H) { return TakesMain(*H, *P) == 0; }))
        continue;
      const bool Handled = std::any_of(E.TryList.begin(), E.TryList.end(), [&](const TTryStructure* O) {
        return O != T && O->ExceptLine >= 0 && O->InProtectedPart(T->StartLoc) &&
               IsValidStatus(StatusAt(P->Lines, FBeginLine, O->ExceptLine));
      });
      if (!Handled) Dropped.insert(P);
    }
  }
  if (Dropped.empty() || Dropped.size() == FPaths.size()) return;
  std::erase_if(FPaths, [&](const TCodePath* P) { return Dropped.count(P) != 0; });
  std::erase_if(FOwned, [&](const std::unique_ptr<TCodePath>& P) { return Dropped.count(P.get()) != 0; });
}

// A path that runs the except part of a try stands for an exception raised
// in its protected part: the part's last statement never ends there (had it
// ended, nothing would have raised). An object that statement creates and
// assigns is not made on the path (X := TThing.Create; except ... end: when
// the handler runs, the creation failed or was never come to).
void TCodePathsHandler::NoteFailedLastStatements(const TPathEnds& E) {
  for (const TTryStructure* T : E.TryList) {
    if (T->ExceptLine < 0 || T->LastProtected < 0 || T->StartLoc.ModIdx != E.Body.ModIdx) continue;
    for (TCodePath* P : FPaths)
      if (IsValidStatus(StatusAt(P->Lines, FBeginLine, T->ExceptLine)))
        P->StatementsFailed.emplace_back(T->ExceptLine, static_cast<uint8_t>(T->LastProtected));
  }
}

// Every line after Line to the body's end that the ending path leaves out.
void TCodePathsHandler::EndPath(TCodePath& P, int32_t Line) {
  SetRange(P.Lines, FBeginLine, Line + 1, FEndLine, vsInvalid, SkippedAfterEnd);
}

// A path that a raise, Halt or call that never returns ends inside
// anonymous methods leaves the statements they are written in inside
// their right sides: those statements store nothing.
void TCodePathsHandler::NoteStoresNotMade(const TPathEnds& E, TCodePath& P, int32_t Line) {
  ForEachAnonymousMethodAt(E.Rec, E.Body, Line, [&](const TCodeStructures::TAnonymousMethodBody& M) {
    P.StoresNotMade.emplace_back(M.First.Position, M.Statement);
  });
}

// The call an anonymous method is handed to may run it or not. Where a
// raise, Halt or call that never returns ends path I inside such a method,
// a twin of the path goes on with the method's body not run: the rest of
// the call, its other methods and what follows it stay reachable. (The
// body's first and last lines may hold parts of the enclosing statement:
// the twin skips only the lines in between.)
void TCodePathsHandler::SkipBodyInstead(TPathEnds& E, size_t I, int32_t Line) {
  const TCodeStructures::TAnonymousMethodBody* Inner = nullptr;
  ForEachAnonymousMethodAt(E.Rec, E.Body, Line, [&](const TCodeStructures::TAnonymousMethodBody& M) {
    if (Inner == nullptr || Inner->First.Position < M.First.Position) Inner = &M;
  });
  if (Inner == nullptr || FTooComplex) return;
  if (static_cast<int>(FPaths.size()) >= kMaxCodePaths) {
    FTooComplex = true;
    return;
  }
  const TCodePath& P = *FPaths[I];
  TCodePath* Twin = CopyPath(P);
  Twin->LoopsBack = P.LoopsBack;
  Twin->EndLine = P.EndLine;
  Twin->StoresNotMade = P.StoresNotMade;
  SetRange(Twin->Lines, FBeginLine, Inner->First.Position + 1, Inner->Last.Position - 1, vsInvalid);
  ++E.Count;
}

// The statements of a kind inside the body, in line order.
template <class TAct>
void TCodePathsHandler::ForEachInBody(TStatementKind Kind, const TPathEnds& E, TAct Act) {
  const auto& Found = StatementLines(Kind, E.Body.ModIdx);
  auto It = std::lower_bound(Found.begin(), Found.end(), FBeginLine,
                             [](const TStatementAt& S, int32_t Line) { return S.Line < Line; });
  for (; It != Found.end() && It->Line <= FEndLine; ++It) Act(It->Line, It->LastLine, It->AfterElse);
}

// A path that runs the except part of a try stands for an exception raised
// in the protected part before the statement on Line: a Break or Continue
// there (of a Loop around the try), an Exit, a raise, a Halt or a call that
// never returns is not taken on it, and the handler runs.
bool TCodePathsHandler::RunsHandlerInstead(const TPathEnds& E, const TStructure* Loop, const TCodePath& P,
                                           int32_t Line) const {
  for (const TTryStructure* T : E.TryList) {
    if (T->ExceptLine < 0 || T->StartLoc.ModIdx != E.Body.ModIdx || Line <= T->StartLoc.Position ||
        Line >= T->ExceptLine || (Loop != nullptr && !Loop->InBody(T->StartLoc)))
      continue;
    if (IsValidStatus(StatusAt(P.Lines, FBeginLine, T->ExceptLine))) return true;
  }
  return false;
}

// Break and Continue leave the rest of the innermost loop; the finally parts
// of the try statements they leave on the way still run. The Continues come
// first: a path that goes round again at one never reaches a Break later in
// the loop, which must not mark the loop left on it; a Break before the
// Continue skips all the lines the Continue skips, and more.
void TCodePathsHandler::EndAtBreaksAndContinues(TPathEnds& E) {
  for (const bool IsBreak : {false, true})
    ForEachInBody(IsBreak ? skBreakCall : skContinueCall, E, [&](int32_t Line, int32_t, bool AfterElse) {
      // One in an anonymous method leaves a loop of the method, which only
      // paths that take the method's loops hold.
      if (!FMethodBranches && InAnonymousMethodBody(E.Rec, E.Body, Line)) return;
      const TStructure* L = FindLoopStructureAt(TLoc{E.Body.ModIdx, Line}, E.Rec);
      if (L == nullptr) return;
      // A Continue in a repeat loop goes on to the until line, in a "while
      // True" loop to the loop's last line, where it goes round again.
      const bool ToLastLine = !IsBreak && L->IsWhileStructure() && LoopsForever(L);
      const int32_t Stop = !IsBreak && L->IsRepeatStructure() ? L->MainBlock->StopLoc.Position - 1
                           : ToLastLine                        ? L->StopLoc.Position - 1
                                                               : L->StopLoc.Position;
      for (TCodePath* P : FPaths) {
        if (!EndsPathAt(StatusAt(P->Lines, FBeginLine, Line), AfterElse)) continue;
        if (RunsHandlerInstead(E, L, *P, Line)) continue;
        SetRange(P->Lines, FBeginLine, Line + 1, Stop, vsInvalid, SkippedAfterEnd);
        if (IsBreak) P->LoopsBroken.push_back(L);
        ++E.Count;
        if (E.HasFinally) ResetFinallyParts(*P, E.TryList);
      }
    });
}

// goto: the path goes on at the label. A forward jump skips the lines in
// between; a backward one runs the lines from the label again, which a
// path that runs each line once cannot show, so the path ends there (the
// path on which the goto is not taken is the one that leaves the loop).
// Finally parts passed on the way still run.
void TCodePathsHandler::FollowGotos(TPathEnds& E) {
  for (const auto& [Line, Label] : GotoJumps()) {
    // A forward jump into a branch that the path skips runs, from the label
    // on, what a path that comes to the label runs: the path takes on the
    // lines of each such path from the label on, a copy of it for each way.
    const std::vector<TValidLinesArray> Onward = Label > Line ? LinesFrom(Label) : std::vector<TValidLinesArray>{};
    auto TakeWay = [](TCodePath& P, const TValidLinesArray& Way) {
      std::copy(Way.begin(), Way.end(), P.Lines.end() - static_cast<std::ptrdiff_t>(Way.size()));
    };
    auto Jumped = [&](TCodePath& P) {
      ++E.Count;
      if (E.HasFinally) ResetFinallyParts(P, E.TryList);
    };
    const size_t Existing = FPaths.size();
    for (size_t I = 0; I < Existing; ++I) {
      TCodePath* P = FPaths[I];
      if (!EndsPathAt(StatusAt(P->Lines, FBeginLine, Line))) continue;
      SetRange(P->Lines, FBeginLine, Line + 1, Label > Line ? Label - 1 : FEndLine, vsInvalid, SkippedAfterEnd);
      if (Label <= Line) {
        P->LoopsBack = true;
        P->EndLine = Line;
      } else
        P->GotosTaken.emplace_back(Line, Label);
      if (!Onward.empty() && !IsValidStatus(StatusAt(P->Lines, FBeginLine, Label))) {
        for (size_t K = 1; K < Onward.size(); ++K) {
          if (static_cast<int>(FPaths.size()) >= kMaxCodePaths) {
            FTooComplex = true;
            break;
          }
          TCodePath* Copy = CopyPath(*P);
          TakeWay(*Copy, Onward[K]);
          Jumped(*Copy);
        }
        TakeWay(*P, Onward[0]);
      }
      Jumped(*P);
    }
  }
}

// Over the module's part of Exit's references.
template <class TAct>
void TCodePathsHandler::ForEachExit(TAct Act) const {
  const TRefList* Exits = SlotRefs(FCodeStructures, rsExit);
  if (Exits == nullptr || FSubprog == nullptr) return;
  const TBody Body{FSubprog->CodeBeginsLoc.ModIdx, FBeginLine, FEndLine};
  int32_t First = 0, Last = -1;
  if (!StructureRange(FCodeStructures, Body.ModIdx, skExit, First, Last)) return;
  for (int32_t R = std::max(First, 0); R <= Last && R < Exits->Count(); ++R) {
    const TLoc Loc = (*Exits)[R].Loc;
    if (Body.Holds(Loc) && !InAnonymousMethodBody(FCodeStructures, Body, Loc.Position)) Act((*Exits)[R]);
  }
}

std::vector<int32_t> TCodePathsHandler::JumpLines() {
  std::vector<int32_t> Lines;
  ForEachExit([&](const TRef& R) { Lines.push_back(R.Loc.Position); });
  const TPathEnds E{FCodeStructures, TBody{FSubprog->CodeBeginsLoc.ModIdx, FBeginLine, FEndLine}, {}, false, 0};
  for (const TStatementKind Kind : {skBreakCall, skContinueCall, skHaltCall, skRaiseStatement})
    ForEachInBody(Kind, E, [&](int32_t Line, int32_t, bool) {
      if (!InAnonymousMethodBody(E.Rec, E.Body, Line)) Lines.push_back(Line);
    });
  std::sort(Lines.begin(), Lines.end());
  return Lines;
}

void TCodePathsHandler::EndAtExits(TPathEnds& E) {
  ForEachExit([&](const TRef& Exit) {
    const int32_t Line = Exit.Loc.Position;
    for (TCodePath* P : FPaths) {
      if (!EndsPathAt(StatusAt(P->Lines, FBeginLine, Line), Exit.IsInIfElse())) continue;
      if (RunsHandlerInstead(E, nullptr, *P, Line)) continue;
      P->Exits = true;
      P->EndLine = Line;
      EndPath(*P, Line);
      ++E.Count;
      if (E.HasFinally) ResetFinallyParts(*P, E.TryList);
    }
  });
}

// Halt ends the path; a raise ends it after the statement's last line.
void TCodePathsHandler::EndAtHaltsAndRaises(TPathEnds& E) {
  ForEachInBody(skHaltCall, E, [&](int32_t Line, int32_t, bool AfterElse) {
    for (size_t I = 0, Existing = FPaths.size(); I < Existing; ++I) {
      TCodePath* P = FPaths[I];
      if (!EndsPathAt(StatusAt(P->Lines, FBeginLine, Line), AfterElse)) continue;
      if (RunsHandlerInstead(E, nullptr, *P, Line)) continue;
      SkipBodyInstead(E, I, Line);
      NoteStoresNotMade(E, *P, Line);
      P->Halts = true;
      P->Exits = false;
      P->EndLine = Line;
      EndPath(*P, Line);
      ++E.Count;
    }
  });

  ForEachInBody(skRaiseStatement, E, [&](int32_t Line, int32_t LastLine, bool AfterElse) {
    for (size_t I = 0, Existing = FPaths.size(); I < Existing; ++I) {
      TCodePath* P = FPaths[I];
      if (!EndsPathAt(StatusAt(P->Lines, FBeginLine, Line), AfterElse)) continue;
      if (RunsHandlerInstead(E, nullptr, *P, Line)) continue;
      SkipBodyInstead(E, I, Line);
      NoteStoresNotMade(E, *P, Line);
      P->Raises = true;
      P->Halts = P->Exits = false;
      P->EndLine = Line;
      EndPath(*P, LastLine);
      ++E.Count;
      if (E.HasFinally) ResetFinallyParts(*P, E.TryList);
    }
  });
}

bool TCodePathsHandler::CallNeverReturns(const TAbsSubprog& Called) const {
  if (FAssumedNeverReturning == nullptr) return Called.IsNoReturn(&FCodeStructures);
  return Called.HasDirective(drNoReturn) ||
         (!Called.MayRunOverride() && FAssumedNeverReturning->count(&Called) != 0);
}

// Calls of routines that never return end the path, finally parts included.
// Such a call ends the paths a raise in its place would end: on the line of
// a one-line if, not the path that skips the then part. The routine named as
// a value (Handler := Fail, @Fail) is not called there.
void TCodePathsHandler::EndAtNoReturnCalls(TPathEnds& E) {
  for (TAbsSubprog* C : FSubprog->Calls) {
    if (C == nullptr || C->Refs == nullptr || !CallNeverReturns(*C)) continue;
    const TRefList& Refs = *C->Refs;
    for (int32_t R = 0; R < Refs.Count(); ++R) {
      const TLoc Loc = Refs[R].Loc;
      if (!E.Body.Holds(Loc) || NamesRoutineAsValue(*C, Refs[R])) continue;
      const bool AfterElse = Refs[R].IsInIfElse();
      for (size_t I = 0, Existing = FPaths.size(); I < Existing; ++I) {
        TCodePath* P = FPaths[I];
        if (!EndsPathAt(StatusAt(P->Lines, FBeginLine, Loc.Position), AfterElse)) continue;
        if (RunsHandlerInstead(E, nullptr, *P, Loc.Position)) continue;
        SkipBodyInstead(E, I, Loc.Position);
        NoteStoresNotMade(E, *P, Loc.Position);
        P->Raises = true;
        P->Halts = P->Exits = false;
        P->EndLine = Loc.Position;
        SetRange(P->Lines, FBeginLine, CallStatementLastLine(Loc) + 1, FEndLine, vsInvalid);
        ++E.Count;
      }
    }
  }
}

// The last line of the statement a call at Loc stands in: the call's
// arguments (Fail('%s failed', [Name])) may go on over the lines after
// the one that names the routine, and are evaluated before it runs.
int32_t TCodePathsHandler::CallStatementLastLine(const TLoc& Loc) const {
  const TAnalysisGlobals* G = FCodeStructures.Globals();
  if (G == nullptr || G->Modules == nullptr) return Loc.Position;
  int32_t Depth = 0;
  std::string InComment, Text;
  for (int32_t Line = Loc.Position; Line <= FEndLine; ++Line) {
    if (!G->Modules->LineTextOfLoc(TLoc{Loc.ModIdx, Line}, Text)) return Line;
    CountOpenBrackets(Text, Depth, InComment);
    if (Depth <= 0) return Line;
  }
  return Loc.Position;
}

// P comes to the end of Loop, on line End, and goes round again: it runs
// the loop's body (a line after the loop's first, or its one line) and
// leaves it by no jump. The status of the end line does not tell: a path
// that skips a branch ending there comes to the end too, and one that takes
// a Break, Exit, raise or goto there does not.
bool TCodePathsHandler::ComesToLoopEnd(const TCodePath& P, const TStructure& Loop, int32_t End) const {
  const int32_t First = Loop.StartLoc.Position;
  bool Runs = false;
  for (int32_t Line = std::min(First + 1, End); Line <= End && !Runs; ++Line)
    Runs = IsValidStatus(StatusAt(P.Lines, FBeginLine, Line));
  if (!Runs) return false;
  if (P.EndLine >= First && P.EndLine <= End) return false;
  if (std::find(P.LoopsBroken.begin(), P.LoopsBroken.end(), &Loop) != P.LoopsBroken.end()) return false;
  return std::none_of(P.GotosTaken.begin(), P.GotosTaken.end(), [&](const std::pair<int32_t, int32_t>& G) {
    return G.first >= First && G.first <= End && (G.second < First || G.second > End);
  });
}

// "while True" and "repeat ... until False": a path that comes to the
// loop's end goes round again; only Break, Exit, raise or goto leave it.
// An Exit, Halt or raise after the loop is never reached on it.
void TCodePathsHandler::GoRoundEndlessLoops(TPathEnds& E) {
  const TAnalysisGlobals* G = E.Rec.Globals();
  std::string UntilLine;
  for (const int Kind : {skWhile, skRepeat}) {
    int32_t First = 0, Last = -1;
    if (!StructureRange(E.Rec, E.Body.ModIdx, Kind, First, Last)) continue;
    for (int32_t I = std::max(First, 0); I <= Last; ++I) {
      const TStructure* S = E.Rec.StructureAt(Kind, I);
      if (S == nullptr || !E.Body.Holds(S->StartLoc) || !IsLocDefined(S->StopLoc)) continue;
      int32_t End = S->StopLoc.Position;
      bool Endless = Kind == skWhile && LoopsForever(S);
      if (Kind == skRepeat && G != nullptr && G->Modules != nullptr) {
        // The until line; a repeat that is the branch of an if before its
        // else ends where the else stands, its body on the until line.
        for (const TLoc& Until : {S->StopLoc, S->MainBlock != nullptr ? S->MainBlock->StopLoc : NoLoc}) {
          if (Endless || !IsLocDefined(Until)) continue;
          Endless = G->Modules->LineTextOfLoc(Until, UntilLine) && EndsRepeatForever(UntilLine);
          if (Endless) End = Until.Position;
        }
        // "until False" after other statements on its line (a loop written
        // on one line): the condition itself tells, and its line ends the loop.
        const TBaseExpression* Condition = Endless ? nullptr : UntilCondition(S);
        if (IsEvaluatedBoolean(Condition, false) && Condition->Loc.ModIdx == S->StartLoc.ModIdx) {
          Endless = true;
          End = std::max(Condition->Loc.Position, S->MainBlock != nullptr ? S->MainBlock->StopLoc.Position : -1);
        }
      }
      if (!Endless) continue;
      for (TCodePath* P : FPaths) {
        if (!ComesToLoopEnd(*P, *S, End)) continue;
        P->LoopsBack = true;
        P->Exits = P->Halts = P->Raises = false;
        P->EndLine = End;
        EndPath(*P, End);
        ++E.Count;
        // A try statement after the loop is never entered: its finally part does not run.
        if (E.HasFinally) ResetFinallyParts(*P, E.TryList);
      }
    }
  }
}

void TCodePathsHandler::ComputePaths() {
  const TValidLinesArray Lines(FEndLine >= FBeginLine ? static_cast<size_t>(FEndLine - FBeginLine + 1) : 0, vsValid);
  try {
    EnumeratePaths(nullptr, Lines, 0, 0);
  } catch (const ETooManyPaths&) {
    FTooComplex = true;
  }
  if (FSubprog == nullptr || FEndLine < FBeginLine) {
    CachePaths();
    return;
  }
  TPathEnds E{FCodeStructures, TBody{FSubprog->CodeBeginsLoc.ModIdx, FBeginLine, FEndLine}, {}, false, 0};
  if (CollectTryStructures(FSubprog, E.Rec, E.TryList)) {
    RunOneHandler(E.TryList);
    AdjustForTry(E.TryList, E.HasFinally, E.Count);
    DropUncaughtExceptions(E);
  }
  EndAtBreaksAndContinues(E);
  FollowGotos(E);
  EndAtExits(E);
  EndAtHaltsAndRaises(E);
  EndAtNoReturnCalls(E);
  GoRoundEndlessLoops(E);
  if (!FTooComplex) DropContradictedPaths();
  if (E.Count > 0) RemoveDuplicates();
  NoteFailedLastStatements(E);
  CachePaths();
}

const std::vector<TCodePathsHandler::TStatementAt>& TCodePathsHandler::StatementLines(TStatementKind Kind,
                                                                                    TModIndex ModIdx) {
  std::unique_ptr<TStatementLines>& Index = FStatementLines[Kind];
  if (Index == nullptr) {
    Index = std::make_unique<TStatementLines>();
    auto Add = [&](const TLoc& Loc, int32_t LastLine, bool AfterElse) {
      if (IsLocDefined(Loc)) (*Index)[Loc.ModIdx].push_back(TStatementAt{Loc.Position, LastLine, AfterElse});
    };
    if (Kind == skRaiseStatement) {
      for (const TRaise& R : FCodeStructures.Raises)
        Add(R.StartLoc, IsLocDefined(R.StopLoc) ? R.StopLoc.Position : R.StartLoc.Position, R.AfterElse);
    } else {
      const TRoutineSlot Slot = Kind == skBreakCall ? rsBreak : Kind == skContinueCall ? rsContinue : rsHalt;
      if (const TRefList* Refs = SlotRefs(FCodeStructures, Slot))
        for (int32_t R = 0; R < Refs->Count(); ++R)
          Add((*Refs)[R].Loc, (*Refs)[R].Loc.Position, (*Refs)[R].IsInIfElse());
    }
    // Source order within a module; statements on one line keep their order.
    for (auto& [Module, Lines] : *Index)
      std::stable_sort(Lines.begin(), Lines.end(),
                       [](const TStatementAt& A, const TStatementAt& B) { return A.Line < B.Line; });
  }
  static const std::vector<TStatementAt> kNone;
  auto It = Index->find(ModIdx);
  return It == Index->end() ? kNone : It->second;
}

std::vector<TValidLinesArray> TCodePathsHandler::LinesFrom(int32_t Line) const {
  std::vector<TValidLinesArray> Ways;
  const int64_t From = static_cast<int64_t>(Line) - FBeginLine;
  for (const TCodePath* P : FPaths) {
    if (From < 0 || From >= static_cast<int64_t>(P->Lines.size()) ||
        !IsValidStatus(P->Lines[static_cast<size_t>(From)]))
      continue;
    TValidLinesArray Way(P->Lines.begin() + From, P->Lines.end());
    if (std::find(Ways.begin(), Ways.end(), Way) == Ways.end()) Ways.push_back(std::move(Way));
  }
  return Ways;
}

std::vector<std::pair<int32_t, int32_t>> TCodePathsHandler::GotoJumps() {
  std::vector<std::pair<int32_t, int32_t>> Jumps;
  const TAnalysisGlobals* G = FCodeStructures.Globals();
  if (G == nullptr || G->Modules == nullptr || FSubprog == nullptr) return Jumps;
  if (FLabels == nullptr) {
    FLabels = std::make_unique<std::unordered_map<const TAbsSubprog*, std::vector<const TAbsBaseElement*>>>();
    if (const TIdList* All = G->SymbolLists.Get(slLabels))
      for (const TAbsElement* E : All->Items)
        if (const TAbsBaseElement* Label = AsBase(E); Label != nullptr && Label->SubprogOwner != nullptr)
          (*FLabels)[Label->SubprogOwner].push_back(Label);
  }
  const auto Own = FLabels->find(FSubprog);
  if (Own == FLabels->end()) return Jumps;
  const TBody Body{FSubprog->CodeBeginsLoc.ModIdx, FBeginLine, FEndLine};
  std::string Text;
  for (const TAbsBaseElement* Label : Own->second) {
    if (Label->Refs == nullptr) continue;
    const std::string Name = Label->GetName();
    // The gotos are the label's references; the label's own place in the
    // body is found in the text.
    std::vector<int32_t> From;
    for (int32_t R = 0; R < Label->Refs->Count(); ++R) {
      const TLoc Loc = (*Label->Refs)[R].Loc;
      if (!Body.Holds(Loc) || (!From.empty() && From.back() == Loc.Position)) continue;
      bool Defines = false, JumpsThere = false;
      if (G->Modules->LineTextOfLoc(Loc, Text)) ScanLabelUse(Text, Name, Defines, JumpsThere);
      if (JumpsThere) From.push_back(Loc.Position);
    }
    if (From.empty()) continue;
    int32_t Target = -1;
    for (int32_t Line = FBeginLine; Line <= FEndLine && Target < 0; ++Line) {
      bool Defines = false, JumpsThere = false;
      if (G->Modules->LineTextOfLoc(TLoc{Body.ModIdx, Line}, Text)) ScanLabelUse(Text, Name, Defines, JumpsThere);
      if (Defines) Target = Line;
    }
    if (Target >= 0)
      for (const int32_t Line : From) Jumps.emplace_back(Line, Target);
  }
  std::sort(Jumps.begin(), Jumps.end());
  return Jumps;
}

bool IsDeclaredInAnonymousMethod(const TCodeStructures& Rec, const TAbsSubprog& Subprog, const TLoc& Decl) {
  const TLoc Begin = Subprog.CodeBeginsLoc;
  const TLoc End = Subprog.CodeEndsLoc;
  if (!IsLocDefined(Begin) || !IsLocDefined(End)) return false;
  const TBody Body{Begin.ModIdx, Begin.Position, End.Position};
  // The routine's own variables and parameters are declared before its body.
  if (!Body.Holds(Decl)) return false;
  for (const TCodeStructures::TAnonymousMethodBody& M : Rec.AnonymousMethodBodies)
    if (WrittenIn(M, Body) && IsLocDefined(M.Heading) && M.Heading.Position <= Decl.Position &&
        Decl.Position <= M.Last.Position)
      return true;
  return false;
}

// Kept without a caller yet: the path of a reference list's tag, for reading paths by their identity.
TCodePath* FindCodePath(const TCodePathList& Paths, uint16_t ID) {
  for (TCodePath* P : Paths)
    if (P != nullptr && P->ID == ID) return P;
  return nullptr;
}

// Grows the set from nothing: a routine joins once its paths, cut at the
// calls of the routines found so far, all end in a raise or a Halt (the
// program ends there: Die(Msg) that writes Msg and halts); its callers are
// then judged again. Each judgement only adds, so the order of the work
// list does not change the set, and a call cycle adds no routine that does
// not raise by itself.
void FindNeverReturningRoutines(const TCodeStructures& Rec, std::unordered_set<const TAbsSubprog*>& Found) {
  const TAnalysisGlobals* G = Rec.Globals();
  if (G == nullptr || !G->SourceModules) return;
  const TSourceModuleList& Modules = *G->SourceModules;
  std::vector<TLoc> RaiseStarts;
  RaiseStarts.reserve(Rec.Raises.size());
  for (const TRaise& R : Rec.Raises) RaiseStarts.push_back(R.StartLoc);
  std::sort(RaiseStarts.begin(), RaiseStarts.end(), LocBefore);
  std::vector<TLoc> Halts;
  if (const TRefList* Refs = SlotRefs(Rec, rsHalt))
    for (int32_t R = 0; R < Refs->Count(); ++R) Halts.push_back((*Refs)[R].Loc);
  std::sort(Halts.begin(), Halts.end(), LocBefore);
  auto Judged = [&](const TAbsSubprog* S) {
    return S != nullptr && IsLocDefined(S->CodeBeginsLoc) && IsLocDefined(S->CodeEndsLoc) &&
           S->CodeBeginsLoc.ModIdx == S->CodeEndsLoc.ModIdx && S->CodeBeginsLoc.Position < S->CodeEndsLoc.Position &&
           !S->IsAsmCode() && IsLocReported(Modules, S->CodeBeginsLoc);
  };
  auto HoldsOneOf = [](const std::vector<TLoc>& Locs, const TAbsSubprog& S) {
    const auto It = std::lower_bound(Locs.begin(), Locs.end(), S.CodeBeginsLoc, LocBefore);
    return It != Locs.end() && It->ModIdx == S.CodeBeginsLoc.ModIdx && It->Position <= S.CodeEndsLoc.Position;
  };
  auto CallsNoReturn = [](const TAbsSubprog& S) {
    return std::any_of(S.Calls.begin(), S.Calls.end(),
                       [](const TAbsSubprog* C) { return C != nullptr && C->HasDirective(drNoReturn); });
  };
  std::vector<const TAbsSubprog*> Work;
  std::unordered_set<const TAbsSubprog*> Queued;
  for (const TSymbolList L :
       {slProcedures, slFunctions, slMethodProcedures, slMethodFunctions, slConstructors, slDestructors, slOperators}) {
    const TIdList* List = G->SymbolLists.Get(L);
    if (List == nullptr) continue;
    for (const TAbsElement* E : List->Items) {
      if (E == nullptr || !E->IsSubprog()) continue;
      const auto* S = static_cast<const TAbsSubprog*>(E);
      if (Judged(S) && (HoldsOneOf(RaiseStarts, *S) || HoldsOneOf(Halts, *S) || CallsNoReturn(*S)) &&
          Queued.insert(S).second)
        Work.push_back(S);
    }
  }
  TCodePathsHandler Handler(Rec);
  Handler.AssumeNeverReturning(&Found);
  while (!Work.empty()) {
    const TAbsSubprog* S = Work.back();
    Work.pop_back();
    Queued.erase(S);
    if (Found.count(S) != 0) continue;
    Handler.Prepare(S);
    Handler.ComputePaths();
    const TCodePathList& Paths = Handler.Paths();
    const bool Never = !Handler.TooComplex() && !Paths.empty() &&
                       std::all_of(Paths.begin(), Paths.end(), [](const TCodePath* P) { return P->Raises || P->Halts; });
    Handler.ForgetPaths();
    if (!Never) continue;
    Found.insert(S);
    if (S->MayRunOverride()) continue;
    for (const TAbsSubprog* Caller : S->CalledBy)
      if (Judged(Caller) && Found.count(Caller) == 0 && Queued.insert(Caller).second) Work.push_back(Caller);
  }
}

}  // namespace kiv
