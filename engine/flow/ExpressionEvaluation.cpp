// Folding known values into an expression's processed tokens, the two
// drivers' steps (constant declarations while parsing, every expression
// after it) and the possible values of an expression along the code paths
// of its routine.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "flow/CodeStructures.h"
#include "flow/CompositeExpressions.h"
#include "flow/ControlStructures.h"
#include "flow/ExpressionChecks.h"
#include "flow/UsageInRoutines.h"
#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/ReferenceList.h"
#include "model/RoutineQueries.h"
#include "model/TypeKinds.h"
#include "model/TypeSizes.h"
#include "predefined/IntrinsicRoutines.h"
#include "platform/Utf.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

bool IsIntrinsic(TExprToken K) { return K >= et_Assigned && K <= et_SizeOf; }

bool NamesElement(TExprToken K) {
  return K == etSymbol || K == etConstSymbol || K == etSubCall || K == etType || K == etVar;
}

// The 16-bit code units of a UTF-8 text; false when it is not valid.
bool Utf16Units(std::string_view S, std::vector<uint32_t>& Units) {
  Units.clear();
  size_t Pos = 0;
  while (Pos < S.size()) {
    const size_t Before = Pos;
    const char32_t C = plat::NextUtf8Char(S, Pos);
    if (Pos <= Before) return false;
    if (C >= 0x10000) {
      Units.push_back(0xD800 + ((C - 0x10000) >> 10));
      Units.push_back(0xDC00 + ((C - 0x10000) & 0x3FF));
    } else {
      Units.push_back(static_cast<uint32_t>(C));
    }
  }
  return true;
}

// The Int64 value of a literal expression of that kind.
bool LiteralInt64(const TBaseExpression* E, int64_t& Value) {
  if (E == nullptr || IsCompositeExpression(E) || E->ValueKind() != vkInt64) return false;
  Value = E->AsInt64();
  return true;
}

// The bound of the first dimension of an array type, or of an array
// variable or typed constant: its own, else its declared static array type's.
const TBaseExpression* FirstArrayBound(const TAbsTypedElement& Typed, bool High) {
  if (!Typed.IsArrayType()) return nullptr;
  const TExpressionArray& Own = High ? Typed.HighArray() : Typed.LowArray();
  if (!Own.empty()) return Own.front();
  const TAbsTypedElement* Declared = AsTyped(Typed.PasType);
  if (Declared == nullptr || Declared == &Typed || !Declared->IsStaticArrayType()) return nullptr;
  const TExpressionArray& Its = High ? Declared->HighArray() : Declared->LowArray();
  return Its.empty() ? nullptr : Its.front();
}

// The known value of the bound of the first dimension of a static array:
// the range the parser folded for it, else a literal, or a constant
// expression of an array declared in a routine (a local variable or type,
// N - 1 in "array [0 .. N - 1]"). Such a bound lies
// in the module part of the routine's code, whose expressions are evaluated
// one after the other in their order: it has its value before any use of
// the array is evaluated.
bool KnownArrayBound(const TAbsTypedElement& Typed, bool High, int64_t& Value) {
  // The range the parser folded for the first dimension, the array's own
  // or its declared type's, holds the bound whatever the run records.
  if (Typed.IsStaticArrayType()) {
    const TAbsTypedElement* Declared = AsTyped(Typed.PasType);
    const TAbsTypedElement& Holder =
        Typed.Ranges().empty() && Declared != nullptr && Declared != &Typed && Declared->IsStaticArrayType()
            ? *Declared
            : Typed;
    if (!Holder.Ranges().empty()) {
      if (const TOrdinalRange& R = Holder.Ranges().front(); R.Known) {
        Value = High ? R.High : R.Low;
        return true;
      }
    }
  }
  const TBaseExpression* Bound = FirstArrayBound(Typed, High);
  if (LiteralInt64(Bound, Value)) return true;
  if (!IsCompositeExpression(Bound)) return false;
  const TExpressionArray& Own = High ? Typed.HighArray() : Typed.LowArray();
  const TAbsBaseElement* Declaring = Own.empty() ? AsBase(Typed.PasType) : &Typed;
  return Declaring != nullptr && Declaring->SubprogOwner != nullptr && Bound->EvaluatedInt64(Value);
}

// The range of the integers of a kind; nil for a kind that is no integer.
struct TIntegerRange {
  uint8_t Kind;
  int64_t Low, High;
};
const TIntegerRange* IntegerRangeOfKind(uint8_t Kind) {
  static constexpr TIntegerRange kRanges[] = {
      {ktInt8, INT8_MIN, INT8_MAX},       {ktInt16, INT16_MIN, INT16_MAX}, {ktInt32, INT32_MIN, INT32_MAX},
      {ktInt64, INT64_MIN, INT64_MAX},    {ktUInt8, 0, UINT8_MAX},         {ktUInt16, 0, UINT16_MAX},
      {ktUInt32, 0, UINT32_MAX},          {ktUInt64, 0, -1},
  };
  for (const TIntegerRange& R : kRanges)
    if (R.Kind == Kind) return &R;
  return nullptr;
}

// The range of a predefined integer type itself (not of a subrange or an
// alias, whose bounds are their own); false for other types and for the
// top of UInt64, which no Int64 holds.
bool BasicIntegerBound(const TAnalysisGlobals& G, const TPascalType* Type, bool High, int64_t& Value) {
  if (Type == nullptr || !IsIntegerKind(Type->PasTypeKind) || PredefinedTypeOfKind(G, Type->PasTypeKind) != Type)
    return false;
  const TIntegerRange* R = IntegerRangeOfKind(Type->PasTypeKind);
  if (R == nullptr) return false;
  Value = High ? R->High : R->Low;
  return !(High && R->Kind == ktUInt64);
}

// The run's expression at Index; nil outside the list.
TBaseExpression* RunExpression(const TAnalysisGlobals& G, int32_t Index) {
  if (G.ExprManager == nullptr || Index <= 0 || Index >= G.ExprManager->ExpressionCount()) return nullptr;
  return G.ExprManager->Expression(Index);
}

// The value a setting reference gives its element: the expression it
// assigns. A variable passed to a var or out parameter has its expression
// too, but that is the argument, the value before the call; what the call
// leaves in it is unknown, and nil says so; so is what a routine given its
// address (SetOpt(@V)) leaves there.
const TBaseExpression* AssignedValue(const TAnalysisGlobals& G, const TRef& Set) {
  const bool AddressPassed = Set.IsAddressTaken() || Set.IsValP() || Set.Has(TRefFlag::ConstP);
  return Set.IsDirectSet() && !AddressPassed ? RunExpression(G, Set.ExprIndex1()) : nullptr;
}

// The reference hands the element to a routine that may write it: a var,
// out or untyped var argument, or the whole argument of a routine not known
// (its parameter may be a var one: S.Read(N, 4) of a stream class the run
// lacks).
bool WritesAsArgument(const TRef& R) { return R.IsUnkP() || (R.IsSet() && IsArgRefFlags(R.Flags)); }

// Of the references after Start and before Stop, one hands the element to
// a routine that may write it.
bool ArgumentWriteBetween(const TRefList& Refs, int32_t Start, int32_t Stop) {
  if (Refs.HasUnknownArgumentBetween(Start, Stop)) return true;
  bool Written = false;
  Refs.AnySetAfter(Start, [&](int32_t K, const TRef& R) {
    if (K >= Stop) return true;
    Written = WritesAsArgument(R);
    return Written;
  });
  return Written;
}

// The reference belongs to the expression with that index.
bool BelongsTo(const TRef& R, int32_t ExprIndex) {
  return R.ExprIndex1() == ExprIndex || R.ExprIndex2() == ExprIndex || R.ExprIndex3() == ExprIndex;
}

// Of the references from First on that belong to expression ExprIndex,
// one hands the element to a routine that may write it.
bool ArgumentWriteIn(const TRefList& Refs, int32_t First, int32_t ExprIndex) {
  for (int32_t K = First; K >= 0 && K < Refs.Count() && BelongsTo(Refs[K], ExprIndex); ++K)
    if (WritesAsArgument(Refs[K])) return true;
  return false;
}

// Of the references from First on that belong to expression ExprIndex, one
// lies in an operand that "and" or "or" may skip.
bool ShortCircuitIn(const TRefList& Refs, int32_t First, int32_t ExprIndex) {
  for (int32_t K = First; K >= 0 && K < Refs.Count() && BelongsTo(Refs[K], ExprIndex); ++K)
    if (Refs[K].Has(TRefFlag::ShortCircuited)) return true;
  return false;
}

// The reference at At lies in a loop, and a later one in a loop sets the
// element: the assignment before it holds on the first pass only.
bool SetAgainInLoop(const TRefList& Refs, int At) {
  return Refs[At].IsInLoop() && Refs.AnySetAfter(At, [](int32_t, const TRef& R) { return R.IsInLoop(); });
}

// A loop between the setting reference Set and Loc sets the element again:
// the paths follow a loop's body once, so the value Set gave may be gone
// by Loc (N := 0; repeat ... Inc(N) ... until False; N = 3).
bool SetInLoopBetween(const TAbsElement* Element, const TRef& Set, const TLoc& Loc) {
  const TAbsBaseElement* Base = AsBase(Element);
  const TRefList* Refs = Base != nullptr ? Base->Refs.get() : nullptr;
  return Refs != nullptr && Refs->AnyInRange(Set.Loc, Loc, [&](int32_t, const TRef& R) {
    return R.IsSet() && R.IsInLoop() && R.Loc.Position > Set.Loc.Position && R.Loc.Position < Loc.Position;
  });
}

// The expression, first met on the path at First with the value the set at
// Stop gave, is met again later on it (a nested routine called once more)
// after another set of the element or a write by a call: that run tests the
// value its earlier ones left, not the one set before the first.
bool MetAgainWithOtherValue(const TRefList& Path, int32_t First, int32_t Stop, int32_t ExprIndex) {
  for (int32_t K = First + 1; K < Path.Count(); ++K) {
    if (!BelongsTo(Path[K], ExprIndex) || BelongsTo(Path[K - 1], ExprIndex)) continue;
    const int32_t Set = Path.FindPrevSetIndex(K - 1);
    if (Set < 0 || Path[Set].Loc != Path[Stop].Loc) return true;
    for (int32_t J = Set + 1; J < K; ++J)
      if (WritesAsArgument(Path[J])) return true;
  }
  return false;
}

// The routines nested in the one that declares Element through which a
// call may set it: those that set it in their bodies, and those nested
// there too that call one of them. Empty for an element no nested routine
// sets (and at once for a routine without nested routines).
std::vector<const TAbsSubprog*> NestedSetters(const TAnalysisGlobals& G, const TAbsElement* Element) {
  std::vector<const TAbsSubprog*> Setters;
  const TAbsBaseElement* Base = AsBase(Element);
  const TAbsSubprog* Owner = Base != nullptr ? Base->SubprogOwner : nullptr;
  if (Owner == nullptr || !Owner->HasLocalSubprogs() || Base->Refs == nullptr) return Setters;
  const TLoc Begins = Owner->CodeBeginsLoc;
  const TRefList& Refs = *Base->Refs;
  // The nested routines' bodies lie before the owner's own code.
  for (int32_t K = 0; K < Refs.Count(); ++K) {
    const TRef& R = Refs[K];
    if (R.Loc.ModIdx != Begins.ModIdx) continue;
    if (R.Loc.Position >= Begins.Position) break;
    if (!R.IsSet()) continue;
    const TAbsSubprog* Setter = FindSubprogAt(G, R.Loc);
    if (Setter != nullptr && Setter != Owner && IsWithinRoutine(Setter, Owner) &&
        std::find(Setters.begin(), Setters.end(), Setter) == Setters.end())
      Setters.push_back(Setter);
  }
  for (size_t I = 0; I < Setters.size(); ++I)
    for (const TAbsSubprog* Caller : Setters[I]->CalledBy)
      if (Caller != nullptr && Caller != Owner && IsWithinRoutine(Caller, Owner) &&
          std::find(Setters.begin(), Setters.end(), Caller) == Setters.end())
        Setters.push_back(Caller);
  return Setters;
}

// The routine at Loc runs again while an earlier run of it, or of a routine
// it is nested in, is not done: one of them calls itself back through
// routines nested in Owner (directly, through a sibling, or through a
// routine nested in it), and one of those that may set the element
// (Setters) is among them. A run then meets what an earlier one set, not
// only the value set before the first call.
bool ReenteredSetter(const TAnalysisGlobals& G, const std::vector<const TAbsSubprog*>& Setters,
                     const TAbsElement* Element, const TLoc& Loc) {
  const TAbsBaseElement* Base = AsBase(Element);
  const TAbsSubprog* Owner = Base != nullptr ? Base->SubprogOwner : nullptr;
  const TAbsSubprog* At = FindSubprogAt(G, Loc);
  if (Owner == nullptr || At == nullptr || At == Owner || Setters.empty()) return false;
  const auto Nested = [Owner](const TAbsSubprog* S) { return S != nullptr && S != Owner && IsWithinRoutine(S, Owner); };
  // The routine at Loc and those it is nested in, up to Owner.
  for (const TAbsSubprog* Run = At; Nested(Run); Run = Run->SubprogOwner) {
    if (std::find(Setters.begin(), Setters.end(), Run) == Setters.end()) continue;
    // Run reaches itself through the nested routines it calls.
    std::vector<const TAbsSubprog*> Reached{Run};
    for (size_t I = 0; I < Reached.size(); ++I)
      for (const TAbsSubprog* C : Reached[I]->Calls) {
        if (C == Run) return true;
        if (Nested(C) && std::find(Reached.begin(), Reached.end(), C) == Reached.end()) Reached.push_back(C);
      }
  }
  return false;
}

// One of the routines is called, or handed on by its address (a callback),
// between From and To: the element they may set is not known after it.
bool SetterReachedBetween(const std::vector<const TAbsSubprog*>& Setters, const TLoc& From, const TLoc& To) {
  for (const TAbsSubprog* S : Setters) {
    if (S->Refs == nullptr) continue;
    if (S->Refs->AnyInRange(From, To, [&](int32_t, const TRef& R) {
          return R.Loc.ModIdx == To.ModIdx && R.Loc.Position > From.Position && R.Loc.Position < To.Position;
        }))
      return true;
  }
  return false;
}

// The for loop whose start and final values are Start and Final never runs
// its body: both are known and the final lies on the wrong side of the start.
bool LoopNeverRuns(const TBaseExpression& Start, const TBaseExpression& Final) {
  const TStructure* S = Start.Structure;
  if (S == nullptr || S->Kind != TStructureKind::For || Start.ValueKind() != vkInt64 ||
      Final.ValueKind() != vkInt64)
    return false;
  const int64_t First = Start.AsInt64(), Last = Final.AsInt64();
  return static_cast<const TForStructure*>(S)->DownTo ? First < Last : First > Last;
}

// Loc lies in the then part of the if statement S (not in its else part).
bool InThenPart(const TCondStructure& S, const TLoc& Loc) {
  return S.InMainBlock(Loc) && (S.ElseBlock == nullptr || !LocInRange(Loc, S.ElseBlock->StartLoc, S.StopLoc));
}

// The Boolean Cond evaluates to with Element holding Value: 1 true, 0
// false, -1 none.
int BooleanWith(const TExpression& Cond, const TAbsElement* Element, const TBaseExpression& Value) {
  std::unique_ptr<TExpression> Copy = TExpression::CreateCopy(Cond);
  Copy->SubstituteValue(Element, Value);
  if (!Copy->Evaluate() || Copy->ExprValue.ValueKind != vkBoolean) return -1;
  return Copy->ExprValue.Value.AsBoolean ? 1 : 0;
}

// Cond, with Element holding Value, evaluates to the Boolean Expected.
bool HoldsWith(const TExpression& Cond, const TAbsElement* Element, const TBaseExpression& Value, bool Expected) {
  return BooleanWith(Cond, Element, Value) == (Expected ? 1 : 0);
}

// An if statement inside the for loop Loop, around Loc (Within, the
// expression there, not being its condition), has a condition that is false
// when Element holds Value: the loop's body reaches Loc with no such value.
bool GuardExcludes(const TStructure& Loop, const TBaseExpression* Within, const TLoc& Loc,
                   const TAbsElement* Element, const TBaseExpression& Value) {
  const TStrucBlock* Block = Loop.MainBlock.get();
  // Each step goes one structure deeper, towards Loc.
  for (int Depth = 0; Block != nullptr && Depth < kMaxStructureLevel; ++Depth) {
    const TStrucBlock* Next = nullptr;
    for (const TStructure* S : Block->Structures) {
      if (S == nullptr || !S->InBody(Loc)) continue;
      if (S->IsIfStructure()) {
        const auto& If = static_cast<const TCondStructure&>(*S);
        if (!InThenPart(If, Loc)) {
          Next = If.ElseBlock.get();
          break;
        }
        const TBaseExpression* Cond = StructureExpression(S);
        if (Cond != nullptr && Cond != Within && IsCompositeExpression(Cond) &&
            HoldsWith(*Cond->AsExpression(), Element, Value, false))
          return true;
      }
      Next = S->MainBlock.get();
      break;
    }
    Block = Next;
  }
  return false;
}

// The composite sub-expression of Outermost over its raw positions
// First..Last, or nil.
const TExpression* SubExpressionOver(const TExpression& Outermost, int32_t First, int32_t Last) {
  const TExpression* E = &Outermost;
  int32_t Offset = 0;
  for (int Depth = 0; E != nullptr && Depth < 64; ++Depth) {
    const TExpression* Next = nullptr;
    for (const auto& Sub : E->SubExpressions) {
      if (!IsCompositeExpression(Sub.get())) continue;
      const int32_t SubFirst = Offset + Sub->FirstIndexInParent, SubLast = Offset + Sub->LastIndexInParent;
      if (SubFirst > First || SubLast < Last) continue;
      if (SubFirst == First && SubLast == Last) return Sub->AsExpression();
      Next = Sub->AsExpression();
      Offset = SubFirst;
      break;
    }
    E = Next;
  }
  return nullptr;
}

// Outermost runs the operands that "and" and "or" join one after another,
// also inside groups, and stops at the first false (true) one: operands
// before position At that are false (true) when Element holds Value keep the
// evaluation from reaching At with that value ((Top >= 0) and (Stack[Top]
// = C), (Ready) and ((Top < 0) or (Stack[Top] <> C))).
bool ShortCircuitExcludes(const TExpression& Outermost, int32_t At, const TAbsElement* Element,
                          const TBaseExpression& Value) {
  if (At <= 0 || At >= Outermost.RawCount()) return false;
  return SkippedGiven(Outermost, At, [&](int32_t First, int32_t Last) {
    const TExpression* Operand = SubExpressionOver(Outermost, First, Last);
    return Operand != nullptr ? BooleanWith(*Operand, Element, Value) : -1;
  });
}

// Met is a reference of a nested routine that the path meets where the
// routine around calls it (the call's location, Tag1 the routine that holds
// it): the call, of that routine or of one nested there too that calls it,
// stands in an operand that "and" or "or" may skip, and an operand before it
// ends the test when Element holds Value ((Top >= 0) and (Peek = C)).
bool CallShortCircuitExcludes(const TAnalysisGlobals& G, const TRef& Met, const TAbsElement* Element,
                              const TBaseExpression& Value) {
  if (!Met.Has(TRefFlag::CalledLocal)) return false;
  std::vector<const TAbsSubprog*> Called;
  if (const TAbsSubprog* Holder = AsSubprog(Met.Tag1())) Called.push_back(Holder);
  for (size_t I = 0; I < Called.size(); ++I) {
    const TAbsSubprog* R = Called[I];
    if (R->Refs != nullptr)
      for (int32_t K = 0; K < R->Refs->Count(); ++K) {
        const TRef& Call = (*R->Refs)[K];
        if (Call.Loc != Met.Loc || !Call.Has(TRefFlag::ShortCircuited)) continue;
        const TBaseExpression* X = RunExpression(G, Call.ExprIndex1());
        if (X == nullptr || !IsCompositeExpression(X)) return false;
        const TExpression& Condition = *X->AsExpression();
        for (int32_t At = 0; At < Condition.RawCount(); ++At)
          if (Condition.RObjs[static_cast<size_t>(At)] == R)
            return ShortCircuitExcludes(Condition, At, Element, Value);
        return false;
      }
    for (const TAbsSubprog* Caller : R->CalledBy)
      if (Caller != nullptr && std::find(Called.begin(), Called.end(), Caller) == Called.end() && Called.size() < 64)
        Called.push_back(Caller);
  }
  return false;
}

// The value of a non-local element that Set gave it still holds at Loc: no
// routine is called between the two, which might change it (Count := 0;
// Add(S); ... Count).
bool NoCallBetween(const TAnalysisGlobals& G, const TRef& Set, const TLoc& Loc) {
  const TAbsSubprog* Routine = FindSubprogAt(G, Loc);
  if (Routine == nullptr || Set.Loc.ModIdx != Loc.ModIdx) return false;
  for (const TAbsSubprog* Called : Routine->Calls) {
    if (Called == nullptr || Called->Refs == nullptr) continue;
    if (Called->Refs->AnyInRange(Set.Loc, Loc, [&](int32_t, const TRef& R) {
          return R.Loc.ModIdx == Loc.ModIdx && R.Loc.Position > Set.Loc.Position && R.Loc.Position < Loc.Position;
        }))
      return false;
  }
  return true;
}

// A routine that sets the non-local Element (in its own body, or through a
// routine it calls) is handed on as a value somewhere (kept in a procedural
// variable or a constant, passed to a parameter, its address taken): a call
// through a procedural value, which names no routine the run can follow, may
// run it anywhere, so no value set before such a call is known after it.
// Worked out once per element for the whole run, in the run's cache.
bool SetByRoutineHandedOn(const TAnalysisGlobals& G, const TAbsElement* Element, const TRefList& Refs) {
  uint8_t Known = 0;
  if (G.RefListCache.GetSetterFact(Element, Known)) return Known != 0;
  const TAbsSubprog* Routine = nullptr;
  std::vector<const TAbsSubprog*> Setters;
  for (int32_t K = 0; K < Refs.Count(); ++K) {
    const TRef& R = Refs[K];
    if (!R.IsSet()) continue;
    const TAbsSubprog* Setter = FindSubprogAt(G, R.Loc);
    if (Setter != nullptr && Setter != Routine && std::find(Setters.begin(), Setters.end(), Setter) == Setters.end())
      Setters.push_back(Setter);
  }
  for (size_t I = 0; I < Setters.size() && I < 64; ++I)
    for (const TAbsSubprog* Caller : Setters[I]->CalledBy)
      if (Caller != nullptr && Caller != Routine && std::find(Setters.begin(), Setters.end(), Caller) == Setters.end())
        Setters.push_back(Caller);
  for (const TAbsSubprog* S : Setters) {
    if (S->Refs == nullptr) continue;
    const TRefList& Named = *S->Refs;
    for (int32_t K = 0; K < Named.Count(); ++K) {
      const TRef& R = Named[K];
      if (R.IsSafeRead() || R.IsAssignSource() || R.IsValP() || R.Has(TRefFlag::ConstP) || R.IsAddressTaken()) {
        G.RefListCache.PutSetterFact(Element, 1);
        return true;
      }
    }
  }
  G.RefListCache.PutSetterFact(Element, 0);
  return false;
}

// Code at Loc may run after the protected part of a try that holds Set was
// left early, by an exception, an Exit or a Break, before Set ran: Loc lies
// in that try's except or finally part.
bool MayRunWithoutSet(const TAnalysisGlobals& G, const TRef& Set, const TLoc& Loc) {
  const TCodeStructures* Rec = RunCodeStructures(G);
  if (Rec == nullptr || Set.Loc.ModIdx != Loc.ModIdx) return false;
  for (const TStructure* S = FindTryStructureAt(Set.Loc, *Rec); S != nullptr; S = S->Parent) {
    if (!S->IsTryStructure()) continue;
    const auto* Try = static_cast<const TTryStructure*>(S);
    if (!Try->InProtectedPart(Set.Loc) || Try->PrecedesKeyword(Set.Loc, Set.StatSeqNo) || Try->InProtectedPart(Loc))
      continue;
    if (Try->InExceptPart(Loc) || Try->InFinallyPart(Loc)) return true;
  }
  return false;
}

// Set lies in the body of a loop that Loc lies outside of: the body may run
// no round, or its last round be cut short by Continue or Break before Set,
// so an earlier value may hold at Loc.
bool SetInLoopLeftBefore(const TAnalysisGlobals& G, const TRef& Set, const TLoc& Loc) {
  const TCodeStructures* Rec = RunCodeStructures(G);
  if (Rec == nullptr || !Set.IsInLoop()) return false;
  const TStructure* Loop = FindLoopStructureAt(Set.Loc, *Rec);
  return Loop != nullptr && !Loop->InBody(Loc);
}

// Text is a decimal integer, with a minus before it: a value the
// declaration of a constant computed.
bool IsDecimalIntegerText(std::string_view Text) {
  if (!Text.empty() && Text[0] == '-') Text.remove_prefix(1);
  return !Text.empty() && Text.size() <= 20 &&
         std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; });
}

// The value a store of Value leaves in a variable of an integer kind
// narrower than 64 bits, where the kind does not hold Value: with the range
// and overflow checks off, its low bits read as the kind reads them (a Word
// given 65536 holds 0, a Byte given -1 holds 255); with either check on at
// the store it raises, and no value is left there (false).
bool WrappedStore(const TIntegerRange& Range, uint8_t Checks, int64_t& Value) {
  if (Checks != 0) return false;
  const uint64_t Count = static_cast<uint64_t>(Range.High - Range.Low) + 1;
  Value = static_cast<int64_t>((static_cast<uint64_t>(Value) - static_cast<uint64_t>(Range.Low)) % Count) + Range.Low;
  return true;
}

}  // namespace

// --- substitution ----------------------------------------------------------------------

void TExpression::Substitute(const TAbsElement* Element, int32_t TextId, TExprToken Kind) {
  const auto Erased = [this](size_t K) { return PToks[K] == etNone && PStrs[K] == 0; };
  for (size_t K = 0; K < RObjs.size(); ++K) {
    if (RObjs[K] != Element) continue;
    // A part folded into its first position holds the part's value there,
    // and its other positions none: the element's value goes to neither.
    if (Erased(K) || (K + 1 < RObjs.size() && Erased(K + 1))) continue;
    PStrs[K] = TextId;
    PToks[K] = Kind;
  }
}

void TExpression::SubstituteValue(const TAbsElement* Element, const TBaseExpression& Source) {
  // A source without a value yet stands as unknown, which keeps this one
  // unevaluated rather than evaluating an empty text.
  if (Source.ValueKind() == vkUnknown || Source.ValueId() <= 0) {
    SubstituteUnknown(Element);
    return;
  }
  // An assignment stores the value in the variable's width.
  if (Source.ValueKind() == vkInt64 && Source.ContextKind == ecAss && !Element->IsConstant() && Globals != nullptr) {
    const TIntegerRange* Range = IntegerRangeOfKind(TypeKindOf(Element));
    int64_t Value = Source.AsInt64();
    if (Range != nullptr && Range->Kind != ktInt64 && Range->Kind != ktUInt64 &&
        (Value < Range->Low || Value > Range->High)) {
      const uint8_t Checks = Globals->SourceModules ? RuntimeChecksAt(*Globals->SourceModules, Source.Loc)
                                                    : static_cast<uint8_t>(TCodeLines::kRangeChecks);
      if (WrappedStore(*Range, Checks, Value))
        Substitute(Element, Intern(std::to_string(Value)), etConstInteger);
      else
        SubstituteUnknown(Element);
      return;
    }
  }
  // A negative number stands for the bits of a variable of an unsigned kind
  // ($FFFFFFFFFFFFFFFF read as -1), not for the value it holds.
  if (Source.ValueKind() == vkInt64 && Source.AsInt64() < 0 && !Element->IsConstant() &&
      IsUnsignedIntegerKind(TypeKindOf(Element))) {
    SubstituteUnknown(Element);
    return;
  }
  Substitute(Element, Source.ValueId(), static_cast<TExprToken>(Source.TokenKind()));
}

void TExpression::SubstituteUnknown(const TAbsElement* Element) {
  Substitute(Element, Intern("??"), static_cast<TExprToken>(ValueKindToken(vkUnknown)));
}

void TExpression::SubstituteOrdinal(const TAbsElement* Element, uint64_t Ordinal) {
  Substitute(Element, Intern(std::to_string(Ordinal)), etConstInteger);
}

void TExpression::SubstituteBooleanConstants() {
  for (size_t K = 0; K < RObjs.size(); ++K) {
    const TAbsElement* E = RObjs[K];
    if (E == nullptr || !E->IsConstant() || !E->HasFlag(efIntrinsic) || TypeKindOf(E) != ktBoolean) continue;
    const std::string_view Word = ValueText(RStrs[K]);
    if (SameText(Word, "True") || SameText(Word, "False")) Substitute(E, RStrs[K], etConstBoolean);
  }
}

void TExpression::ErasePositions(int32_t First, int32_t Last) {
  for (int32_t K = std::max(First, 0); K <= Last && K < static_cast<int32_t>(PToks.size()); ++K) {
    PStrs[static_cast<size_t>(K)] = 0;
    PToks[static_cast<size_t>(K)] = etNone;
  }
}

// --- folding ------------------------------------------------------------------------------

void TExpression::FoldConstants() {
  for (size_t K = 0; K < RObjs.size(); ++K) {
    TAbsElement* E = RObjs[K];
    if (E == nullptr || !E->IsConstant() || E->IsTypedConstant()) continue;
    if (E->IsEnumerated()) {
      SubstituteOrdinal(E, static_cast<const TPascalConstant*>(E)->EnumOrdinal);
      continue;
    }
    const TAbsTypedElement* Typed = AsTyped(E);
    if (Typed == nullptr || Typed->ExpressionCount() == 0 || Typed->Expressions().front() == nullptr) continue;
    const TBaseExpression& Source = *Typed->Expressions().front();
    // An integer the declaration computed in the kinds of its operands
    // (1 shl 31 an Integer, not of a Cardinal a Cardinal) has the value the
    // compiler gives it, where the value's own 64-bit reading differs.
    const int32_t Key = static_cast<const TPascalConstant*>(E)->ValueKey.load();
    if (Source.ValueKind() == vkInt64 && Key > 0 && Globals != nullptr &&
        IsDecimalIntegerText(Globals->Values->GetString(Key))) {
      Substitute(E, Key, etConstInteger);
      continue;
    }
    SubstituteValue(E, Source);
  }
}

void TExpression::FoldVariables() {
  if (Globals == nullptr) return;
  std::vector<const TAbsElement*> Done;
  for (size_t K = 0; K < RObjs.size(); ++K) {
    TAbsElement* E = RObjs[K];
    TAbsPascalVariable* V = AsVariable(E);
    if (V == nullptr || std::find(Done.begin(), Done.end(), E) != Done.end()) continue;
    Done.push_back(E);
    if (E->IsConstant() && !E->IsTypedConstant()) continue;  // folded as constants
    const bool Integer = V->IsIntegerTyped() || E->IsIntegerTypedConstant();
    if (!Integer && !V->IsPointerTyped() && !E->IsEnumTypedVariable()) continue;
    const int At = V->IndexOfRefAt(Loc);
    // The list is read, never made here: workers share the element.
    if (At < 0 || V->Refs == nullptr || At >= V->Refs->Count()) continue;
    const TRefList& Refs = *V->Refs;
    if (Integer && (Refs[At].IsIncArgument() || Refs[At].IsDecArgument())) continue;
    // Handed to a routine that may write it within the expression itself
    // (TryRecv(N) and (N <> 0)): the places after the call do not hold the
    // value set before.
    if (ArgumentWriteIn(Refs, At, static_cast<int32_t>(Id))) continue;
    if (SetAgainInLoop(Refs, At)) continue;
    const int Prev = V->IndexOfPrevSetRef(At);
    if (Prev < 0 || Prev >= Refs.Count()) continue;
    TRef Set;
    Refs.GetRef(Prev, Set);
    // Only a plain assignment that always ran before this expression in the
    // same routine decides the value here.
    if (!SameSubprogAt(*Globals, Set.Loc, Loc) || Set.IsInCondCode() || Set.IsInExcept() ||
        MayRunWithoutSet(*Globals, Set, Loc) || SetInLoopLeftBefore(*Globals, Set, Loc))
      continue;
    // A for loop's control variable holds the value of each pass, or none
    // after the loop, not its start value.
    if (Set.IsForInit1() || Set.IsForInit2()) continue;
    if (!E->IsLocalScope() && !NoCallBetween(*Globals, Set, Loc)) continue;
    if (!E->IsLocalScope() && SetByRoutineHandedOn(*Globals, E, Refs)) continue;
    if (E->IsLocalScope() && SetterReachedBetween(NestedSetters(*Globals, E), Set.Loc, Loc)) continue;
    // Its address taken in between (handed to a routine, kept in a
    // pointer): a write through that address may have replaced the value.
    if (Refs.HasAddressTakenBetween(Prev, At)) continue;
    // Handed in between to a routine that may write it.
    if (ArgumentWriteBetween(Refs, Prev, At)) continue;
    if (const TBaseExpression* Source = AssignedValue(*Globals, Set)) SubstituteValue(E, *Source);
  }
}

namespace {

// The type whose size SizeOf gives: the named type, or the declared type of
// a variable or parameter named (an open array has none).
const TPascalType* SizedType(const TPascalType* Type, const TAbsTypedElement* Typed) {
  if (Type != nullptr || Typed == nullptr) return Type;
  return AsType(Typed->PasType);
}

}  // namespace

namespace {

// The argument of the call whose name stands at I: its parentheses at L and
// R and the positions between them that are not erased. False when no
// parenthesis follows the name or it is not closed.
bool CallArgument(const TExprSpan<TExprToken>& Toks, const TExprSpan<int32_t>& Strs, int32_t I, int32_t& L,
                  int32_t& R, std::vector<int32_t>& Kept) {
  const int32_t N = static_cast<int32_t>(Toks.size());
  const auto Erased = [&](int32_t K) { return Toks[static_cast<size_t>(K)] == etNone && Strs[static_cast<size_t>(K)] == 0; };
  L = I + 1;
  while (L < N && Erased(L)) ++L;
  if (L >= N || (Toks[static_cast<size_t>(L)] != etLeftSubParen && Toks[static_cast<size_t>(L)] != etKnownFuncLParen))
    return false;
  Kept.clear();
  int Depth = 0;
  for (int32_t K = L; K < N; ++K) {
    const TExprToken T = Toks[static_cast<size_t>(K)];
    if (OpensGroup(T)) {
      ++Depth;
    } else if (ClosesGroup(T) && --Depth == 0) {
      R = K;
      return true;
    }
    if (K > L && !Erased(K)) Kept.push_back(K);
  }
  return false;
}

// The argument is one name, or one qualified by its unit or its enclosing
// types (System.Integer): the position of that name; -1 for anything else
// (a member, an element, a computation).
int32_t NamedArgument(const TExprSpan<TExprToken>& Toks, const TExprSpan<TAbsElement*>& Objs,
                      const std::vector<int32_t>& Kept) {
  if (Kept.empty() || Kept.size() % 2 == 0) return -1;
  for (size_t K = 0; K < Kept.size(); ++K) {
    const size_t At = static_cast<size_t>(Kept[K]);
    if (K % 2 == 1) {
      if (Toks[At] != etDot) return -1;
      continue;
    }
    if (!NamesElement(Toks[At])) return -1;
    const bool Qualifier = K + 1 < Kept.size();
    if (Qualifier && (Objs[At] == nullptr || !(Objs[At]->IsModule() || Objs[At]->IsType()))) return -1;
  }
  return Kept.back();
}

// The number of elements of the static array (a variable, typed constant or
// type) that the argument names, from the known bounds of its first
// dimension.
bool StaticArrayLength(const TExprSpan<TExprToken>& Toks, const TExprSpan<TAbsElement*>& Objs,
                       const std::vector<int32_t>& Kept, int64_t& Value) {
  const int32_t T = NamedArgument(Toks, Objs, Kept);
  const TAbsTypedElement* Typed = T >= 0 ? AsTyped(Objs[static_cast<size_t>(T)]) : nullptr;
  int64_t Low = 0, High = 0;
  if (Typed == nullptr || !KnownArrayBound(*Typed, false, Low) || !KnownArrayBound(*Typed, true, High) ||
      High < Low)
    return false;
  // Bounds far apart (the whole Int64 range) are compared as unsigned: their
  // difference does not fit an Int64.
  const uint64_t Width = static_cast<uint64_t>(High) - static_cast<uint64_t>(Low);
  if (Width >= INT32_MAX) return false;
  Value = static_cast<int64_t>(Width) + 1;
  return true;
}

}  // namespace

bool NamedIntrinsicValue(const TAnalysisGlobals* G, TExprToken Kind, const TAbsElement* Named, int64_t& Value) {
  if (Named == nullptr) return false;
  const TAbsTypedElement* Typed = AsTyped(Named);
  const TPascalType* Type = AsType(Named);
  if (Kind == et_SizeOf) {
    // A static array variable holds its own ranges (A: array [0..N - 1] of T).
    if (Type == nullptr && Typed != nullptr && Typed->IsStaticArrayType() && !Typed->Ranges().empty()) {
      const int32_t Size = G != nullptr ? StaticArraySize(*Typed, G->Settings.Target) : -1;
      if (Size < 0) return false;
      Value = Size;
      return true;
    }
    // A short string variable holds its own length (S: string[20]).
    const TAbsElement* OfType = Type == nullptr && Typed != nullptr && Typed->PasTypeKind == ktShortString
                                    ? static_cast<const TAbsElement*>(Typed)
                                    : SizedType(Type, Typed);
    if (OfType == nullptr || G == nullptr) return false;
    const int32_t Size = DeclaredTypeSize(OfType, G->Settings.Target);
    if (Size < 0) return false;
    Value = Size;
    return true;
  }
  if (Kind != et_Low && Kind != et_High) return false;
  // Low and High of a variable are those of its declared type
  // (for S := Low(S) to High(S)).
  const bool Holder = Typed != nullptr && (Named->IsVariableOrDescendant() || Named->IsParameter() || Named->IsField());
  const TPascalType* Bounded = Type;
  if (Bounded == nullptr && Holder) Bounded = AsType(Typed->PasType);
  if (G != nullptr && BasicIntegerBound(*G, Bounded, Kind == et_High, Value)) return true;
  // A dynamic or open array counts its elements from 0, whatever its length.
  if (Holder && Kind == et_Low && Typed->IsDynArrayType()) {
    Value = 0;
    return true;
  }
  // A short string holds its length at 0 and as many characters as its
  // type declares (string[8]).
  if (Holder && Typed->PasTypeKind == ktShortString) {
    if (Kind == et_Low) {
      Value = 0;
      return true;
    }
    return ShortStringLength(*Typed, Value);
  }
  // A subrange type keeps the range the parser folded for it
  // (TIdx = 1..3, TDigit = '0'..'9', TMid = Green..Blue); one whose bounds
  // it could not work out has none, and its bounds stay unknown.
  if (Bounded != nullptr && !Bounded->IsArrayType() && Bounded->Ranges().size() == 1) {
    const TOrdinalRange& Range = Bounded->Ranges().front();
    if (!Range.Known) return false;
    Value = Kind == et_High ? Range.High : Range.Low;
    return true;
  }
  // A subrange of an enumeration has no members of its own: its bounds
  // are not those of a whole enumeration.
  if (Bounded != nullptr && Bounded->IsEnumTypeDecl() && Bounded->Members.Count() == 0) return false;
  if (Kind == et_Low && (Named->IsEnumTypeDecl() || Named->IsEnumTypedVariable())) {
    Value = 0;
    return true;
  }
  if (Kind == et_High && Bounded != nullptr && Bounded->IsEnumTypeDecl() &&
      (Type != nullptr || Named->IsEnumTypedVariable())) {
    Value = std::max(Bounded->Members.Count() - 1, 0);
    return true;
  }
  return Typed != nullptr && KnownArrayBound(*Typed, Kind == et_High, Value);
}

bool StringIntrinsicValue(TExprToken Kind, std::string_view Text, int64_t& Value) {
  std::vector<uint32_t> Units;
  if (!Utf16Units(Text, Units) || (Kind == et_Ord && Units.size() != 1)) return false;
  Value = Kind == et_Ord ? Units[0] : static_cast<int64_t>(Units.size());
  return Kind == et_Ord || Kind == et_Length;
}

bool IntegerCastValue(const TAbsElement* Type, int64_t& Value) {
  const TPascalType* Cast = AsType(Type);
  const TIntegerRange* R = Cast != nullptr ? IntegerRangeOfKind(Cast->PasTypeKind) : nullptr;
  if (R == nullptr) return false;
  if (R->Kind == ktInt64) return true;
  if (R->Kind == ktUInt64) return Value >= 0;
  // The value's low bits, read as the type reads them: counted from the
  // type's low bound, modulo the number of its values.
  const uint64_t Count = static_cast<uint64_t>(R->High - R->Low) + 1;
  Value = static_cast<int64_t>((static_cast<uint64_t>(Value) - static_cast<uint64_t>(R->Low)) % Count) + R->Low;
  return true;
}

void TExpression::FoldKnownFunctions() {
  const int32_t N = static_cast<int32_t>(PToks.size());
  const auto Put = [&](int32_t I, const std::string& Text, TExprToken Kind) {
    PStrs[static_cast<size_t>(I)] = Intern(Text);
    PToks[static_cast<size_t>(I)] = Kind;
  };
  std::vector<int32_t> Kept;
  for (int32_t I = 0; I < N; ++I) {
    const TExprToken Kind = RToks[static_cast<size_t>(I)];
    if (RObjs[static_cast<size_t>(I)] == nullptr || !IsIntrinsic(Kind)) continue;
    // Each folds only what its whole argument decides.
    int32_t L = -1, R = -1;
    if (!CallArgument(PToks, PStrs, I, L, R, Kept)) continue;
    const int32_t Only = Kept.size() == 1 ? Kept.front() : -1;
    const TExprToken OnlyKind = Only >= 0 ? PToks[static_cast<size_t>(Only)] : etNone;
    const std::string_view OnlyText = Only >= 0 ? ValueText(PStrs[static_cast<size_t>(Only)]) : std::string_view();
    switch (Kind) {
      case et_Ord: {
        PToks[static_cast<size_t>(L)] = etKnownFuncLParen;
        PToks[static_cast<size_t>(R)] = etKnownFuncRParen;
        int64_t Value = 0;
        if (OnlyKind == etConstInteger && TryTextToInt64(OnlyText, Value)) {
          // the ordinal of an integer is itself
        } else if (OnlyKind == etConstBoolean && (SameText(OnlyText, "True") || SameText(OnlyText, "False"))) {
          Value = SameText(OnlyText, "True") ? 1 : 0;
        } else if (OnlyKind != etConstString || !StringIntrinsicValue(Kind, OnlyText, Value)) {
          break;
        }
        Put(I, std::to_string(Value), etConstInteger);
        ErasePositions(I + 1, R);
        break;
      }
      case et_Assigned: {
        if (OnlyKind != etNil) break;
        Put(I, "False", etConstBoolean);
        ErasePositions(I + 1, R);
        break;
      }
      case et_Length: {
        int64_t Value = 0;
        if ((OnlyKind != etConstString || !StringIntrinsicValue(Kind, OnlyText, Value)) &&
            !StaticArrayLength(PToks, RObjs, Kept, Value)) {
          break;
        }
        Put(I, std::to_string(Value), etConstInteger);
        ErasePositions(I + 1, R);
        break;
      }
      default: {  // Low, High, SizeOf
        const int32_t T = NamedArgument(PToks, RObjs, Kept);
        ErasePositions(I + 1, R);
        int64_t Value = 0;
        const bool Found = T >= 0 && NamedIntrinsicValue(Globals, Kind, RObjs[static_cast<size_t>(T)], Value);
        if (Found) Put(I, std::to_string(Value), etConstInteger);
        break;
      }
    }
  }
  // Succ and Pred step the integer they are given, also one that a call
  // inside them folded to (Succ(Low(TKind)), Pred(Pred(N))): the innermost
  // first.
  for (int32_t I = N - 1; I >= 0; --I) {
    const size_t At = static_cast<size_t>(I);
    const int32_t Step = RToks[At] == etSubCall ? SuccOrPredStep(RObjs[At]) : 0;
    int32_t L = -1, R = -1;
    if (Step == 0 || !CallArgument(PToks, PStrs, I, L, R, Kept) || Kept.size() != 1) continue;
    const size_t Only = static_cast<size_t>(Kept.front());
    int64_t Value = 0;
    if (PToks[Only] != etConstInteger || !TryTextToInt64(ValueText(PStrs[Only]), Value) ||
        __builtin_add_overflow(Value, Step, &Value))
      continue;
    Put(I, std::to_string(Value), etConstInteger);
    ErasePositions(I + 1, R);
  }
}

// --- the drivers' steps ------------------------------------------------------------------

void TExpression::EvaluateConstant() {
  FoldConstants();
  if (Parent == nullptr && SubExpressions.empty() && RawCount() > 2) SplitSubExpressions();
  for (auto It = SubExpressions.rbegin(); It != SubExpressions.rend(); ++It)
    if (IsCompositeExpression(It->get())) static_cast<TExpression*>(It->get())->EvaluateConstant();
  if (HasFlag(efHasIntrinsic)) FoldKnownFunctions();
  Evaluate();
  SetFlag(efDone);
}

void TExpression::EvaluateAndCheck(const TCheckStep& Check) {
  if (Parent == nullptr) {
    FoldConstants();
    FoldVariables();
    // The parts are cut from the folded tokens.
    if (SubExpressions.empty() && RawCount() > 2) SplitSubExpressions();
  }
  for (auto It = SubExpressions.rbegin(); It != SubExpressions.rend(); ++It)
    if (IsCompositeExpression(It->get())) static_cast<TExpression*>(It->get())->EvaluateAndCheck(Check);
  if (HasFlag(efHasIntrinsic)) FoldKnownFunctions();
  Evaluate();
  if (Check && (ContextKind == ecNone || ContextKind > ecArrLoDec)) Check(*this);
}

// --- possible values -------------------------------------------------------------------

// One variable of the expression with its code paths' reference lists and
// the paths already applied (kept here, not on the lists, which the
// reference-list cache may share with other threads).
struct TExpression::TPathVariable {
  TAbsElement* Element = nullptr;
  std::shared_ptr<TListOfRefLists> Paths;
  std::vector<bool> Visited;
  std::vector<const TAbsSubprog*> Setters;  // NestedSetters
  bool Reentered = false;                   // ReenteredSetter at the expression
};

// The copies of the expression the paths' values are put in: C1 takes the
// value a path sets, C2 a for loop's final value.
struct TExpression::TValueCopies {
  std::unique_ptr<TExpression> C1, C2;
  const TBaseExpression* Outermost;
  // A loop's start value that an if around this expression rules out.
  bool StartGuarded = false;
  // The values asked for are those at some positions (the index of an
  // array): the operands before them guard them.
  bool Guards = false;
  // The variables whose value in C1 an operand before this expression rules
  // out ("and" or "or" ends before it), until a path gives them another.
  std::vector<const TAbsElement*> HeldOut;
};

namespace {

// The usage result bit that tells that the paths hold the variable's
// assignments.
constexpr uint16_t kUsagePathsKept = 0x40;

}  // namespace

void TExpression::EvaluatePossibleValues(IUsageAnalysis& Usage, const TFirstLastArray* Intervals,
                                         TExprValueArray& Values) {
  Values.clear();
  if (Globals == nullptr) return;
  TAbsSubprog* Routine = FindSubprogAt(*Globals, Loc);
  if (Routine == nullptr) return;
  if (TAbsSubprog* Outer = Routine->OutermostSubprogOwner()) Routine = Outer;
  CollectPossibleValues(Usage, Routine, Intervals, Values);
}

bool TExpression::WrittenByCallBefore(const TRefList& Path, int32_t First, const TAbsElement* Element) const {
  const int32_t ExprIndex = static_cast<int32_t>(Id);
  const TExpression* Outermost = this;
  while (Outermost->Parent != nullptr) Outermost = Outermost->Parent;
  // The place of the element last in this sub-expression, as a position of the
  // outermost expression, and how many places name it before that one.
  int32_t Last = -1;
  for (int32_t K = 0; K < RawCount(); ++K)
    if (RObjs[static_cast<size_t>(K)] == Element) Last = IndexInOutermost(K);
  int32_t Before = 0, Places = 0;
  for (int32_t K = 0; K < Outermost->RawCount(); ++K)
    if (Outermost->RObjs[static_cast<size_t>(K)] == Element) {
      if (K < Last) ++Before;
      ++Places;
    }
  // The path's entries of the expression, one a place: a var argument has
  // two (the read of what is passed and the write by the call).
  std::vector<bool> Writes;
  for (int32_t K = First; K < Path.Count() && BelongsTo(Path[K], ExprIndex); ++K) {
    const TRef& R = Path[K];
    const bool Written = WritesAsArgument(R);
    const bool PassedThenWritten = !Written && IsArgRefFlags(R.Flags) && K + 1 < Path.Count() &&
                                   BelongsTo(Path[K + 1], ExprIndex) && WritesAsArgument(Path[K + 1]);
    Writes.push_back(PassedThenWritten || Written);
    if (PassedThenWritten) ++K;
  }
  // The places before the last one of this sub-expression run before it.
  // When the entries do not match the places (the target of an assignment
  // has one too), any write by a call counts.
  const size_t Upto = static_cast<int32_t>(Writes.size()) == Places && Last >= 0 ? static_cast<size_t>(Before)
                                                                                 : Writes.size();
  return std::find(Writes.begin(), Writes.begin() + static_cast<std::ptrdiff_t>(Upto), true) !=
         Writes.begin() + static_cast<std::ptrdiff_t>(Upto);
}

// The local variables of the expression (integer, enumeration or class
// typed) whose code paths in Routine hold their assignments, each once.
std::vector<TExpression::TPathVariable> TExpression::PathVariables(IUsageAnalysis& Usage, TAbsSubprog* Routine) const {
  std::vector<TPathVariable> Vars;
  for (TAbsElement* E : RObjs) {
    if (E == nullptr || !E->IsLocalScope()) continue;
    if (std::any_of(Vars.begin(), Vars.end(), [E](const TPathVariable& P) { return P.Element == E; })) continue;
    const TAbsPascalVariable* V = AsVariable(E);
    const TAbsTypedElement* Typed = AsTyped(E);
    const bool Kind = (V != nullptr && V->IsIntegerTyped()) || E->IsEnumTypedVariable() ||
                      (Typed != nullptr && Typed->IsClassType());
    if (!Kind || (Typed != nullptr && Typed->IsArrayType())) continue;
    TPathVariable P;
    P.Element = E;
    const uint16_t Flags = Usage.AnalyzeUsageInSub(E, P.Paths, 0, Routine);
    if ((Flags & kUsagePathsKept) == 0 || P.Paths == nullptr) continue;
    P.Visited.assign(static_cast<size_t>(std::max(P.Paths->Count(), 0)), false);
    P.Setters = NestedSetters(*Globals, E);
    P.Reentered = ReenteredSetter(*Globals, P.Setters, E, Loc);
    Vars.push_back(std::move(P));
  }
  return Vars;
}

// Applies path list Index of variable P to the copies; true when it gave
// the variable a for loop's final value in C2.
bool TExpression::ApplyPath(TPathVariable& P, int Index, TValueCopies& X) const {
  P.Visited[static_cast<size_t>(Index)] = true;
  const TRefList* L = P.Paths->Items(Index);
  if (L == nullptr) return false;
  const int32_t First = P.Paths->IndexOfExpression(Index, static_cast<int32_t>(X.C1->Id));
  if (First < 0) return false;
  std::erase(X.HeldOut, P.Element);
  if (P.Reentered) {
    // A nested routine that calls itself back, and may set the variable on
    // the way, meets here what its earlier runs left.
    X.C1->SubstituteUnknown(P.Element);
    return false;
  }
  if (WrittenByCallBefore(*L, First, P.Element)) {
    // A call earlier in the same condition may have written it (the
    // variable passed to a var, out or untyped var parameter): the value
    // set before is not what this sub-expression tests.
    X.C1->SubstituteUnknown(P.Element);
    return false;
  }
  const int32_t Stop = First < 1 ? -1 : L->FindPrevSetIndex(First - 1);
  if (Stop < 0) {
    // No set before the expression on this path (the variable handed to
    // a routine not known, which may write it): its value is not known
    // here, not the one an earlier path left in the copy.
    X.C1->SubstituteUnknown(P.Element);
    return false;
  }
  if (SetterReachedBetween(P.Setters, (*L)[Stop].Loc, Loc)) {
    // A nested routine that may set it runs after the set: a callback
    // handed on, whose calls the paths do not follow.
    X.C1->SubstituteUnknown(P.Element);
    return false;
  }
  if (MetAgainWithOtherValue(*L, First, Stop, static_cast<int32_t>(X.C1->Id))) {
    X.C1->SubstituteUnknown(P.Element);
    return false;
  }
  for (int32_t K = First; K >= Stop; --K) {
    const TRef& R = (*L)[K];
    // After the set, given a value the path shows no write of (its address
    // handed to a receiver that may write through it, named by asm code or
    // handed whole to a routine not known, which may write it): unknown
    // here.
    if (K > Stop && (GetsUnseenValueAt(*L, K) || R.IsInAsm() || (K < First && R.IsUnkP()))) {
      X.C1->SubstituteUnknown(P.Element);
      return false;
    }
    if (!R.IsSet() || R.IsInExcept()) continue;
    if (MayRunWithoutSet(*Globals, R, Loc)) {
      // The path runs the whole protected part, which an exception or an
      // Exit may leave before the set: an earlier value may hold here.
      X.C1->SubstituteUnknown(P.Element);
      return false;
    }
    const TBaseExpression* Source = R.ExprIndex1() != 0 ? AssignedValue(*Globals, R) : nullptr;
    if (Source != nullptr && SetInLoopBetween(P.Element, R, Loc)) Source = nullptr;
    if (Source == nullptr) {
      // Set with no value known here (Inc(X), a var or out argument): on
      // this path the variable holds an unknown value, not the one an
      // earlier path left in the copy.
      if (K != Stop) continue;
      X.C1->SubstituteUnknown(P.Element);
      return false;
    }
    const TBaseExpression* Final = RunExpression(*Globals, R.ExprIndex2());
    const bool ForLoop = Source->ContextKind == ecAssFor && Final != nullptr && Final->ContextKind == ecToCond;
    if (ForLoop && LoopNeverRuns(*Source, *Final)) {
      // The body is not reached: the variable takes no value there.
      X.C1->SubstituteUnknown(P.Element);
      return false;
    }
    X.C1->SubstituteValue(P.Element, *Source);
    if (!ForLoop) {
      // Read in an operand that "and" or "or" may skip (not so under
      // complete Boolean evaluation, where no reference has such a mark).
      const TExpression* Outermost = X.Outermost->AsExpression();
      if (X.Guards && Outermost != nullptr && ShortCircuitIn(*L, First, static_cast<int32_t>(X.C1->Id)) &&
          ShortCircuitExcludes(*Outermost, IndexInOutermost(0), P.Element, *Source))
        X.HeldOut.push_back(P.Element);
      else if (X.Guards && CallShortCircuitExcludes(*Globals, (*L)[First], P.Element, *Source))
        X.HeldOut.push_back(P.Element);
      return false;
    }
    // An if inside the loop that a bound fails keeps that bound from here.
    const TStructure* Loop = Source->Structure;
    const bool Guarded = Loop != nullptr && Loop->IsForStructure();
    if (Guarded && GuardExcludes(*Loop, X.Outermost, Loc, P.Element, *Source)) X.StartGuarded = true;
    if (Guarded && GuardExcludes(*Loop, X.Outermost, Loc, P.Element, *Final)) {
      X.C2->SubstituteValue(P.Element, *Source);
      return false;
    }
    X.C2->SubstituteValue(P.Element, *Final);
    return std::find(X.C2->RObjs.begin(), X.C2->RObjs.end(), P.Element) != X.C2->RObjs.end();
  }
  return false;
}

void TExpression::CollectPossibleValues(IUsageAnalysis& Usage, TAbsSubprog* Routine,
                                        const TFirstLastArray* Intervals, TExprValueArray& Values) {
  Values.clear();
  for (const auto& Sub : SubExpressions) {
    if (!IsCompositeExpression(Sub.get())) continue;
    if (Intervals != nullptr &&
        !FirstLastArrayHoldsWhole(*Intervals, IndexInOutermost(Sub->FirstIndexInParent),
                                IndexInOutermost(Sub->LastIndexInParent)))
      continue;
    static_cast<TExpression*>(Sub.get())->CollectPossibleValues(Usage, Routine, Intervals, Values);
  }
  std::vector<TPathVariable> Vars = PathVariables(Usage, Routine);
  if (Vars.empty()) return;

  const TBaseExpression* Outermost = this;
  while (Outermost->Parent != nullptr) Outermost = Outermost->Parent;
  TValueCopies X{CreateCopy(*this), CreateCopy(*this), Outermost, false, Intervals != nullptr, {}};
  bool ForBound = false;
  const auto Add = [&Values](const TExprValue& V) {
    if (!ExprValueArrayContains(Values, V)) Values.push_back(V);
  };
  for (size_t A = 0; A < Vars.size(); ++A) {
    for (int J = 0; J < static_cast<int>(Vars[A].Visited.size()); ++J) {
      if (Vars[A].Visited[static_cast<size_t>(J)]) continue;
      const TRefList* L = Vars[A].Paths->Items(J);
      const uint16_t Tag = L != nullptr ? L->Tag() : 0;
      ForBound = ApplyPath(Vars[A], J, X) || ForBound;
      // The other variables take their values from the same path.
      for (size_t B = A + 1; B < Vars.size(); ++B)
        for (int M = 0; M < static_cast<int>(Vars[B].Visited.size()); ++M) {
          const TRefList* LM = Vars[B].Paths->Items(M);
          if (!Vars[B].Visited[static_cast<size_t>(M)] && LM != nullptr && LM->Tag() == Tag)
            ForBound = ApplyPath(Vars[B], M, X) || ForBound;
        }
      X.C1->Evaluate();
      if (!X.StartGuarded && X.HeldOut.empty()) Add(X.C1->ExprValue);
      X.StartGuarded = false;
      // After the loop the variable holds any value from the start to the
      // final one (a Break leaves it where it was): with no known outcome at
      // the final value, the start's says nothing on its own.
      if (ForBound) Add(X.C2->Evaluate() ? X.C2->ExprValue : TExprValue());
    }
  }
}

}  // namespace kiv

// --- exact 64-bit integer arithmetic ------------------------------------------------------

namespace kiv {

namespace {

// A recursive-descent reader of blank-separated integer expressions with
// Delphi's precedence: unary not, - and + first; then * div mod and shl shr;
// then + - or xor. Every operation is checked: a fault ends the reading
// with iaFailed, any token that is no integer word with iaNotInteger.
class TInt64Reader {
 public:
  explicit TInt64Reader(std::string_view Text) : FText(Text) { Next(); }

  TInt64Answer Read(int64_t& Value) {
    Value = Expression(0);
    if (FAnswer == iaInt64 && !FToken.empty()) FAnswer = FToken == ")" ? iaFailed : iaNotInteger;
    return FAnswer;
  }

 private:
  static constexpr int kMaxDepth = 256;

  void Next() {
    while (FPos < FText.size() && FText[FPos] == ' ') ++FPos;
    const size_t Start = FPos;
    if (FPos < FText.size() && (FText[FPos] == '(' || FText[FPos] == ')' || FText[FPos] == '-' ||
                                FText[FPos] == '+' || FText[FPos] == '*')) {
      ++FPos;
    } else {
      while (FPos < FText.size() && FText[FPos] != ' ' && FText[FPos] != '(' && FText[FPos] != ')') ++FPos;
    }
    FToken = FText.substr(Start, FPos - Start);
  }
  bool Is(std::string_view Word) const { return SameText(FToken, Word); }
  int64_t Fail(TInt64Answer Answer) {
    if (FAnswer == iaInt64) FAnswer = Answer;
    FToken = {};
    FPos = FText.size();
    return 0;
  }

  int64_t Expression(int Depth) {
    int64_t L = Term(Depth);
    while (FAnswer == iaInt64) {
      int64_t Out = 0;
      if (Is("+")) {
        Next();
        if (__builtin_add_overflow(L, Term(Depth), &Out)) return Fail(iaFailed);
      } else if (Is("-")) {
        Next();
        if (__builtin_sub_overflow(L, Term(Depth), &Out)) return Fail(iaFailed);
      } else if (Is("or")) {
        Next();
        Out = L | Term(Depth);
      } else if (Is("xor")) {
        Next();
        Out = L ^ Term(Depth);
      } else {
        break;
      }
      L = Out;
    }
    return L;
  }

  int64_t Term(int Depth) {
    int64_t L = Factor(Depth);
    while (FAnswer == iaInt64) {
      int64_t Out = 0;
      if (Is("*")) {
        Next();
        if (__builtin_mul_overflow(L, Factor(Depth), &Out)) return Fail(iaFailed);
      } else if (Is("div") || Is("mod")) {
        const bool Div = Is("div");
        Next();
        const int64_t R = Factor(Depth);
        if (FAnswer != iaInt64) break;
        if (R == 0) return Fail(iaFailed);
        if (R == -1) {
          // The one quotient that does not fit; the remainder is 0.
          if (Div && L == INT64_MIN) return Fail(iaFailed);
          Out = Div ? -L : 0;
        } else {
          Out = Div ? L / R : L % R;
        }
      } else if (Is("and")) {
        Next();
        Out = L & Factor(Depth);
      } else if (Is("shl") || Is("shr")) {
        const bool Left = Is("shl");
        Next();
        // The processor takes the count modulo 64, as compiled code does.
        const unsigned Count = static_cast<unsigned>(Factor(Depth)) & 63u;
        const uint64_t U = static_cast<uint64_t>(L);
        Out = static_cast<int64_t>(Left ? U << Count : U >> Count);
      } else {
        break;
      }
      L = Out;
    }
    return L;
  }

  int64_t Factor(int Depth) {
    if (Depth >= kMaxDepth) return Fail(iaFailed);
    if (Is("-")) {
      Next();
      // The magnitude of the lowest value is read only after a minus.
      if (IsNumber()) return Number(true);
      const int64_t V = Factor(Depth + 1);
      if (V == INT64_MIN) return Fail(iaFailed);
      return -V;
    }
    if (Is("+")) {
      Next();
      return Factor(Depth + 1);
    }
    if (Is("not")) {
      Next();
      return ~Factor(Depth + 1);
    }
    if (Is("(")) {
      Next();
      const int64_t V = Expression(Depth + 1);
      if (FAnswer != iaInt64) return 0;
      if (!Is(")")) return Fail(iaFailed);
      Next();
      return V;
    }
    if (IsNumber()) return Number(false);
    return Fail(FToken.empty() ? iaFailed : iaNotInteger);
  }

  bool IsNumber() const {
    return !FToken.empty() && std::all_of(FToken.begin(), FToken.end(), [](char C) { return C >= '0' && C <= '9'; });
  }
  int64_t Number(bool Negative) {
    uint64_t U = 0;
    for (char C : FToken) {
      const uint64_t D = static_cast<uint64_t>(C - '0');
      if (U > (UINT64_MAX - D) / 10) return Fail(iaNotInteger);
      U = U * 10 + D;
    }
    Next();
    const uint64_t Limit = Negative ? uint64_t{1} << 63 : static_cast<uint64_t>(INT64_MAX);
    // Larger numbers are left to the real arithmetic.
    if (U > Limit) return Fail(iaNotInteger);
    return Negative ? static_cast<int64_t>(0 - U) : static_cast<int64_t>(U);
  }

  std::string_view FText;
  size_t FPos = 0;
  std::string_view FToken;
  TInt64Answer FAnswer = iaInt64;
};

}  // namespace

TInt64Answer EvaluateInt64Text(std::string_view Text, int64_t& Value) {
  Value = 0;
  TInt64Reader Reader(Text);
  const TInt64Answer A = Reader.Read(Value);
  if (A != iaInt64) Value = 0;
  return A;
}

}  // namespace kiv
