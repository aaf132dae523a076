#include "flow/ExpressionChecks.h"

#include <algorithm>
#include <span>
#include <vector>

#include "flow/CodeStructures.h"
#include "flow/ExpressionStore.h"
#include "flow/CompositeExpressions.h"
#include "flow/ControlStructures.h"
#include "flow/ExpressionTokens.h"
#include "model/AnalysisGlobals.h"
#include "model/ClassHierarchy.h"
#include "model/ElementLookups.h"
#include "model/Elements.h"
#include "model/ReferenceList.h"
#include "model/RoutineQueries.h"
#include "predefined/IntrinsicRoutines.h"
#include "source/SourceModules.h"

namespace kiv {

bool IsExprCheckSuppressed(const TAnalysisGlobals* Globals, const TLoc& Loc, uint8_t Section, uint8_t Number) {
  if (Globals == nullptr || !Globals->Settings.SuppressionEnabled || !Globals->SourceModules) return false;
  return IsReportSuppressedAt(*Globals->SourceModules, Loc, Section, Number);
}

TPossibleValuesFn PossibleValuesAlongPaths(IUsageAnalysis& Usage) {
  return [&Usage](TExpression& E) {
    TExprValueArray Values;
    E.EvaluatePossibleValues(Usage, nullptr, Values);
    return Values;
  };
}

namespace {

// Where the run's code calls something: a routine of the run, a method
// reached through an object, a member the run does not know, or any routine
// given an argument (one the run does not know has no references). The call
// may change what is not the routine's own, a unit's variable or a field: by
// itself, or by waiting for a lock while another thread sets it.
void CollectCallPlaces(const TAnalysisGlobals& G, const TExprManager& Manager, std::vector<TLoc>& Places) {
  for (int32_t I = 0; I < Manager.ExpressionCount(); ++I) {
    const TBaseExpression* X = Manager.Expression(I);
    if (X != nullptr && X->ContextKind == ecParam) Places.push_back(X->Loc);
  }
  // The list holds an element once per reference it got.
  std::vector<const TAbsElement*> Elements(G.Collected.ReferencedElements.begin(),
                                           G.Collected.ReferencedElements.end());
  std::sort(Elements.begin(), Elements.end());
  Elements.erase(std::unique(Elements.begin(), Elements.end()), Elements.end());
  for (const TAbsElement* Element : Elements) {
    const TAbsBaseElement* Base = AsBase(Element);
    if (Base == nullptr || Base->Refs == nullptr) continue;
    const bool Routine = Element->IsSubprog() && !IsSafeReadIntrinsic(Element);
    const TRefList& Refs = *Base->Refs;
    for (int32_t K = 0; K < Refs.Count(); ++K) {
      const TRef& R = Refs[K];
      const TAbsElement* Member = R.Has(TRefFlag::AlsoMemberAccess) ? R.Tag2() : nullptr;
      if (Routine || IsArgRefFlags(R.Flags) ||
          (R.Has(TRefFlag::AlsoMemberAccess) && (Member == nullptr || Member->IsSubprog())))
        Places.push_back(R.Loc);
    }
  }
}

// The call places, and where an expression divides, casts with as
// or dereferences, or an element is reached through a pointer.
void CollectRaisePlaces(const TAnalysisGlobals& G, const TExprManager& Manager, std::vector<TLoc>& Places) {
  CollectCallPlaces(G, Manager, Places);
  for (int32_t I = 0; I < Manager.ExpressionCount(); ++I) {
    const TExpression* X = Manager.Expression(I) != nullptr ? Manager.Expression(I)->AsExpression() : nullptr;
    if (X != nullptr && std::any_of(X->RToks.begin(), X->RToks.end(), [](TExprToken T) {
          return T == etDiv || T == etIntegerDiv || T == etModulus || T == etAs || T == etCaret;
        }))
      Places.push_back(X->Loc);
  }
  for (const TAbsElement* Element : G.Collected.ReferencedElements) {
    const TAbsBaseElement* Base = AsBase(Element);
    if (Base == nullptr || Base->Refs == nullptr) continue;
    const TRefList& Refs = *Base->Refs;
    for (int32_t K = 0; K < Refs.Count(); ++K)
      if (Refs[K].IsDereferenced()) Places.push_back(Refs[K].Loc);
  }
}

}  // namespace

// A statement between two locations calls something (CollectCallPlaces).
bool CallsBetween(const TAnalysisGlobals& G, const TExprManager& Manager, const TLoc& From, const TLoc& To) {
  return Manager.CallPlaces()
      .Made([&](std::vector<TLoc>& Places) { CollectCallPlaces(G, Manager, Places); })
      .AnyInRange(From, To);
}

bool MayRaiseBetween(const TAnalysisGlobals& G, const TExprManager& Manager, const TLoc& From, const TLoc& To) {
  return Manager.RaisePlaces()
      .Made([&](std::vector<TLoc>& Places) { CollectRaisePlaces(G, Manager, Places); })
      .AnyInRange(From, To);
}

// The element, or the field a property of it reads, is assigned between
// From and To: a property that reads a field changes with it.
bool IsWrittenBetweenOrThroughField(const TAbsElement* Element, const TLoc& From, const TLoc& To) {
  const TAbsBaseElement* Base = AsBase(Element);
  if (Base == nullptr) return false;
  if (Base->IsWrittenBetween(From, To)) return true;
  if (!Base->IsProperty()) return false;
  const TAbsBaseElement* Read = static_cast<const TPascalProperty*>(Base)->ReadObj;
  return Read != nullptr && Read->IsField() && Read->IsWrittenBetween(From, To);
}

bool NamesOtherElements(const TExpression& Earlier, const TExpression& Later) {
  return !(Earlier.RObjs == Later.RObjs);
}

TLoc AvailableUntil(const TExpression& Earlier, const TExpression& Later) {
  TLoc To = Later.Loc;
  for (const TStructure* S = StructureAround(Later); S != nullptr; S = S->Parent) {
    if (!S->IsForStructure() && !S->IsWhileStructure() && !S->IsRepeatStructure()) continue;
    // A loop around Earlier holds Earlier's place on every pass, and so do
    // the loops around it.
    if (!IsLocDefined(S->StopLoc) || LocInRange(Earlier.Loc, S->StartLoc, S->StopLoc)) break;
    if (LocBefore(To, S->StopLoc)) To = S->StopLoc;
  }
  return To;
}

namespace {

// The token after the element at raw token K: an index or a caret (E
// reads what it points at or holds), a dot (a member named on it: L.Count,
// L.Items[I]), or none of these (etNone).
TExprToken ReadThrough(const TExpression& E, size_t K) {
  if (K + 1 >= E.RToks.size()) return etNone;
  const TExprToken Next = E.RToks[K + 1];
  return Next == etLeftBracket || Next == etCaret || Next == etDot ? Next : etNone;
}

}  // namespace

bool IsReadWrittenBetween(const TExpression& E, size_t K, const TLoc& From, const TLoc& To) {
  const TAbsElement* Element = K < E.RObjs.size() ? E.RObjs[K] : nullptr;
  if (IsWrittenBetweenOrThroughField(Element, From, To)) return true;
  const TAbsBaseElement* Base = AsBase(Element);
  const TExprToken Through = ReadThrough(E, K);
  if (Base == nullptr || Through == etNone) return false;
  // A member named on it: the lines of the two reads hand on what the
  // chain reaches (Use(TSocket(C.Handler).Peer), F(J.Values['a'].Text) of
  // a type not found, whose member the run cannot tell), not the object;
  // the lines between them may hand on the object.
  if (Through == etDot && From.ModIdx == To.ModIdx && From.Position < To.Position)
    return Base->IsTargetWrittenBetween({From.ModIdx, From.Position + 1}, {To.ModIdx, To.Position - 1});
  return Base->IsTargetWrittenBetween(From, To);
}

bool NamedValueWrittenBetween(const TExpression& Earlier, const TLoc& To) {
  for (size_t K = 0; K < Earlier.RObjs.size(); ++K)
    if (IsReadWrittenBetween(Earlier, K, Earlier.Loc, To)) return true;
  return false;
}

namespace {

// The routine's code may differ from the one its declaration names: it is
// a method of an interface (any class that implements it), or abstract.
bool RunsUnseenCode(const TAbsSubprog& Routine) {
  return Routine.IsInterfaceMember() || Routine.IsDispInterfaceMember() || Routine.IsAbstract();
}

constexpr size_t kMaxReachedRoutines = 512;

}  // namespace

TCallsThatWrite::TCallsThatWrite(const TAnalysisGlobals& G, const TExprManager& Manager) : FGlobals(G) {
  // A routine named: a call, or its address handed on to be called later.
  std::vector<const TAbsElement*> Elements(G.Collected.ReferencedElements.begin(),
                                           G.Collected.ReferencedElements.end());
  std::sort(Elements.begin(), Elements.end());
  Elements.erase(std::unique(Elements.begin(), Elements.end()), Elements.end());
  for (const TAbsElement* Element : Elements) {
    if (!Element->IsSubprog() || IsSafeReadIntrinsic(Element)) continue;
    const TAbsBaseElement* Base = AsBase(Element);
    if (Base == nullptr || Base->Refs == nullptr) continue;
    const auto* Routine = static_cast<const TAbsSubprog*>(Base);
    const TRefList& Refs = *Base->Refs;
    for (int32_t K = 0; K < Refs.Count(); ++K) FCalls.push_back({Refs[K].Loc, Routine});
  }
  // The first argument of a call of a routine the run did not find, or of
  // one held by a variable.
  for (int32_t I = 0; I < Manager.ExpressionCount(); ++I) {
    const TBaseExpression* X = Manager.Expression(I);
    if (X == nullptr || X->ContextKind != ecParam || X->ParamIndex > 0) continue;
    if (X->ObjBefore == nullptr || HoldsRoutines(X->ObjBefore)) FCalls.push_back({X->Loc, nullptr});
  }
  std::stable_sort(FCalls.begin(), FCalls.end(),
                   [](const TCall& A, const TCall& B) { return LocBefore(A.Loc, B.Loc); });
}

const TCallsThatWrite::TReach& TCallsThatWrite::Reach(const TAbsSubprog* Callee) {
  if (const auto It = FReach.find(Callee); It != FReach.end()) return It->second;
  TReach R;
  const TRoutineWalkEnd End =
      WalkCalledRoutines(*Callee, nullptr, kMaxReachedRoutines, [&](const TAbsSubprog& S, const auto& Add) {
        if (RunsUnseenCode(S)) R.Unknown = true;
        // A virtual method runs the code of whichever override the object has.
        if (S.IsVirtualOrDynamic() || S.IsOverride() || S.IsAbstract()) {
          const TIdList* List = SymbolList(&S, S.IsStrucFunction() ? slMethodFunctions : slMethodProcedures);
          TElementList Overriding;
          if (List != nullptr) CollectOverridingMethods(&S, *List, Overriding);
          for (const TAbsElement* O : Overriding)
            if (O->IsSubprog()) Add(static_cast<const TAbsSubprog*>(AsBase(O)));
        }
        const TLoc From = S.CodeBeginsLoc, To = S.CodeEndsLoc;
        if (!IsLocDefined(From) || !IsLocDefined(To)) return false;
        R.Bodies.push_back(&S);
        auto It = std::lower_bound(FCalls.begin(), FCalls.end(), From,
                                   [](const TCall& C, const TLoc& L) { return LocBefore(C.Loc, L); });
        for (; It != FCalls.end() && LocInRange(It->Loc, From, To); ++It) {
          if (It->Callee == nullptr) R.Unknown = true;
          else Add(It->Callee);
        }
        return false;
      });
  if (End == TRoutineWalkEnd::TooWide) R.Unknown = true;
  return FReach.emplace(Callee, std::move(R)).first->second;
}

bool TCallsThatWrite::MayWrite(const TCall& Call, const TAbsBaseElement* Element, bool Shared) {
  if (Call.Callee == nullptr) return Shared;
  const TReach& R = Reach(Call.Callee);
  if (R.Unknown && Shared) return true;
  const auto [It, New] = FWrites.try_emplace({Call.Callee, Element}, false);
  // A routine called again from within itself has locals of its own.
  const TAbsSubprog* OwnFrame = Element->IsLocalScope() ? Element->SubprogOwner : nullptr;
  if (New)
    for (const TAbsSubprog* Body : R.Bodies)
      if (Body != OwnFrame && IsWrittenBetweenOrThroughField(Element, Body->CodeBeginsLoc, Body->CodeEndsLoc)) {
        It->second = true;
        break;
      }
  return It->second;
}

namespace {

// Loc lies in the else part of the if statement S, from its else to the
// statement's end.
bool InElsePart(const TCondStructure& S, const TLoc& Loc) {
  return S.ElseBlock != nullptr && LocInRange(Loc, S.ElseBlock->StartLoc, S.StopLoc);
}

// A place in one branch of an if or case statement whose other branch
// holds Later: no path runs both.
bool InOtherBranch(const TStructure* Innermost, const TLoc& Loc, const TLoc& Later) {
  for (const TStructure* S = Innermost; S != nullptr; S = S->Parent) {
    if (S->IsCaseStructure()) {
      const auto& Case = static_cast<const TCaseStructure&>(*S);
      const int32_t Branch = Case.BranchAt(Loc), Other = Case.BranchAt(Later);
      if (Branch != -1 && Other != -1 && Branch != Other) return true;
    } else if (S->IsIfStructure()) {
      const auto& If = static_cast<const TCondStructure&>(*S);
      const bool Main = If.InMainBlock(Loc), Else = InElsePart(If, Loc);
      const bool LaterMain = If.InMainBlock(Later), LaterElse = InElsePart(If, Later);
      if ((Main && !Else && LaterElse && !LaterMain) || (Else && !Main && LaterMain && !LaterElse)) return true;
    }
  }
  return false;
}

// The routine reads a property that the expression names: a getter runs
// as part of the expression.
bool ReadsNamedProperty(const TExpression& E, const TAbsSubprog* Routine) {
  for (const TAbsElement* Element : E.RObjs)
    if (Element != nullptr && Element->IsProperty() &&
        static_cast<const TPascalProperty*>(Element)->ReadObj == Routine)
      return true;
  return false;
}

}  // namespace

bool TCallsThatWrite::Between(const TExpression& Earlier, const TLoc& To, const TLoc& Later) {
  const TLoc From = Earlier.Loc;
  std::vector<TCall> Calls;
  // Earlier handed to a routine: the call runs after it.
  const TBaseExpression* Outer = &Earlier;
  for (int Guard = 0; Outer->Parent != nullptr && Guard < 4096; ++Guard) Outer = Outer->Parent;
  if (Outer->ContextKind == ecParam) {
    const TAbsElement* Routine = Outer->ObjBefore;
    if (Routine == nullptr || HoldsRoutines(Routine)) Calls.push_back({Earlier.Loc, nullptr});
    else if (Routine->IsSubprog() && !IsSafeReadIntrinsic(Routine))
      Calls.push_back({Earlier.Loc, static_cast<const TAbsSubprog*>(AsBase(Routine))});
  }
  if (From.ModIdx == To.ModIdx && !LocBefore(To, From)) {
    const TCodeStructures* Structures = FGlobals.CodeStructures.get();
    // Within a loop that Earlier lies outside of a branch passed by one pass
    // may come before the other branch on the next.
    const bool OnePass = To == Later;
    auto It = std::lower_bound(FCalls.begin(), FCalls.end(), From,
                               [](const TCall& C, const TLoc& L) { return LocBefore(C.Loc, L); });
    for (; It != FCalls.end() && LocInRange(It->Loc, From, To); ++It) {
      // The getters of the expression's properties compute its value.
      if (It->Callee != nullptr && ReadsNamedProperty(Earlier, It->Callee)) continue;
      if (OnePass && Structures != nullptr &&
          InOtherBranch(FindInnermostStructureAt(It->Loc, *Structures), It->Loc, Later))
        continue;
      Calls.push_back(*It);
    }
  }
  if (Calls.empty()) return false;
  for (size_t K = 0; K < Earlier.RObjs.size(); ++K) {
    const TAbsBaseElement* Element = AsBase(Earlier.RObjs[K]);
    if (Element == nullptr || Element->IsSubprog() || Element->IsType() || Element->IsConstant()) continue;
    // What a local reaches through (a field of the object it holds, what it
    // points to) is shared like a unit's variable; a member of a local
    // record or static array lies in the local itself.
    const int Kind = TypeKindOf(Element);
    const bool PartsInside = Kind == ktRecord || Kind == ktArrayStat;
    const bool ReachesThrough = K + 1 < Earlier.RToks.size() &&
                                ((Earlier.RToks[K + 1] == etDot && !PartsInside) || Earlier.RToks[K + 1] == etCaret);
    const bool Shared = !Element->IsLocalScope() || ReachesThrough;
    for (const TCall& Call : Calls)
      if (MayWrite(Call, Element, Shared)) return true;
  }
  return false;
}

TWithObjectsOpened::TWithObjectsOpened(const TAnalysisGlobals& G) {
  if (const TCodeStructures* S = G.CodeStructures.get())
    for (const TWithObject& O : S->WithObjects)
      if (O.Opens != nullptr && O.Opens->IsType()) FHeaders.push_back({O.Loc, O.Opens});
  std::stable_sort(FHeaders.begin(), FHeaders.end(),
                   [](const THeader& A, const THeader& B) { return LocBefore(A.Loc, B.Loc); });
}

bool TWithObjectsOpened::Between(const TExpression& Earlier, const TLoc& To) const {
  const TLoc From = Earlier.Loc;
  if (FHeaders.empty() || From.ModIdx != To.ModIdx || From.Position >= To.Position) return false;
  // The first header after the earlier place's line.
  auto It = std::upper_bound(FHeaders.begin(), FHeaders.end(), From,
                             [](const TLoc& L, const THeader& H) { return LocBefore(L, H.Loc); });
  for (; It != FHeaders.end() && It->Loc.ModIdx == To.ModIdx && It->Loc.Position <= To.Position; ++It)
    for (const TAbsElement* Element : Earlier.RObjs) {
      const TAbsBaseElement* Member = AsBase(Element);
      if (Member == nullptr || !(Member->IsField() || Member->IsProperty()) || Member->Owner == nullptr) continue;
      if (Member->Owner == It->Type || IsStrictAncestorOf(Member->Owner, It->Type)) return true;
    }
  return false;
}

namespace {

// The routine whose body holds a location, remembering the last body found:
// the list visits one routine's expressions one after another.
class TRoutineFinder {
 public:
  explicit TRoutineFinder(const TAnalysisGlobals& AGlobals) : FGlobals(AGlobals) {}

  const TAbsSubprog* At(const TLoc& Loc) {
    if (FRoutine != nullptr && Loc.ModIdx == FModIdx && Loc.Position >= FBegins && Loc.Position <= FEnds)
      return FRoutine;
    FRoutine = nullptr;
    if (Loc.ModIdx == kNoModule || FGlobals.Modules == nullptr) return nullptr;
    const int I = FGlobals.Modules->SubprogBodyIndexAt(Loc.ModIdx, Loc.Position);
    if (I < 0) return nullptr;
    TAbsSubprog* Subprog = nullptr;
    FGlobals.Modules->GetSubprogBody(Loc.ModIdx, I, FBegins, FEnds, Subprog);
    FModIdx = Loc.ModIdx;
    FRoutine = Subprog;
    return FRoutine;
  }

 private:
  const TAnalysisGlobals& FGlobals;
  const TAbsSubprog* FRoutine = nullptr;
  TModIndex FModIdx = kNoModule;
  int32_t FBegins = 0, FEnds = -1;
};

}  // namespace

// The innermost control structure around an expression: a sub-expression
// stands where its outermost expression stands.
const TStructure* StructureAround(const TBaseExpression& E) {
  const TBaseExpression* Outer = &E;
  for (int Guard = 0; Outer->Parent != nullptr && Outer->Structure == nullptr && Guard < 4096; ++Guard)
    Outer = Outer->Parent;
  return Outer->Structure;
}

// The earlier place lies in a branch of an if or case statement (its then or
// else part, a case branch) that does not hold the later place: the paths
// through the other branches reach the later place without the earlier value.
// A place on the statement's first line stands with its condition.
bool InBranchNotHolding(const TStructure* Innermost, const TLoc& Earlier, const TLoc& Later) {
  for (const TStructure* S = Innermost; S != nullptr; S = S->Parent) {
    if (S->IsCaseStructure()) {
      const int32_t Branch = static_cast<const TCaseStructure*>(S)->BranchAt(Earlier);
      if (Branch != -1 && static_cast<const TCaseStructure*>(S)->BranchAt(Later) != Branch) return true;
    } else if (S->IsIfStructure()) {
      if (Earlier.ModIdx == S->StartLoc.ModIdx && Earlier.Position == S->StartLoc.Position) continue;
      const auto& If = static_cast<const TCondStructure&>(*S);
      // A line that the two parts share (... else ...) may belong to either.
      const bool Main = If.InMainBlock(Earlier), Else = InElsePart(If, Earlier);
      if ((Main && !Else && !If.InMainBlock(Later)) || (Else && !Main && !InElsePart(If, Later))) return true;
    }
  }
  return false;
}

namespace {

// The Boolean skeleton of a condition: its "and", "or" and "not" over
// operands that are evaluated whole (a comparison, a call, a name).
struct TBoolNode {
  enum TKind : uint8_t { Operand, And, Or, Not } Kind = Operand;
  int32_t First = 0, Last = 0;  // the operand's raw token positions
  std::vector<TBoolNode> Parts;
};

constexpr size_t kMaxShortCircuitOperands = 12;

class TBoolSkeleton {
 public:
  explicit TBoolSkeleton(std::span<const TExprToken> Toks) : FToks(Toks) {}

  // Tokens First..Last, which a Boolean context holds: an operand of "and",
  // "or" or "not" is Boolean itself, and so is a group around one.
  bool Parse(int32_t First, int32_t Last, TBoolNode& Node, int Depth = 0) {
    if (First > Last || Depth > 64 || FOperands > kMaxShortCircuitOperands) return false;
    Node = TBoolNode{};
    Node.First = First;
    Node.Last = Last;
    if (FToks[First] == etLeftParen && CloseOf(First) == Last) return Parse(First + 1, Last - 1, Node, Depth + 1);
    bool Ors = false, Ands = false, Other = false, Relational = false;
    ForTopLevel(First, Last, [&](int32_t K) {
      const TExprToken T = FToks[K];
      if (T == etOr) Ors = true;
      else if (T == etAnd) Ands = true;
      else if (K > First && IsRelationalExprToken(T)) Relational = true;
      else if (K > First && (IsAdditiveExprToken(T) || IsMultiplicativeExprToken(T))) Other = true;
    });
    // A comparison is one operand; so is arithmetic, also beside "and" or
    // "or" (A and B + C adds to A and B: they are no Boolean operators).
    if (Relational || Other || (!Ors && !Ands && FToks[First] != etNot)) {
      ++FOperands;
      return true;
    }
    if (!Ors && !Ands) {
      // not X: "not" binds tighter than any binary operator.
      Node.Kind = TBoolNode::Not;
      Node.Parts.emplace_back();
      return Parse(First + 1, Last, Node.Parts.back(), Depth + 1);
    }
    const TExprToken Split = Ors ? etOr : etAnd;
    Node.Kind = Ors ? TBoolNode::Or : TBoolNode::And;
    int32_t From = First;
    bool Ok = true;
    const auto Part = [&](int32_t To) {
      Node.Parts.emplace_back();
      Ok = Ok && Parse(From, To, Node.Parts.back(), Depth + 1);
    };
    ForTopLevel(First, Last, [&](int32_t K) {
      if (FToks[K] != Split) return;
      Part(K - 1);
      From = K + 1;
    });
    Part(Last);
    return Ok;
  }

  size_t Operands() const { return FOperands; }

 private:
  int32_t CloseOf(int32_t Open) const {
    int32_t Depth = 0;
    for (int32_t K = Open; K < static_cast<int32_t>(FToks.size()); ++K) {
      if (OpensGroup(FToks[K])) ++Depth;
      else if (ClosesGroup(FToks[K]) && --Depth == 0) return K;
    }
    return -1;
  }
  template <typename F>
  void ForTopLevel(int32_t First, int32_t Last, F&& Visit) const {
    int32_t Depth = 0;
    for (int32_t K = First; K <= Last; ++K) {
      if (OpensGroup(FToks[K])) ++Depth;
      else if (ClosesGroup(FToks[K])) --Depth;
      else if (Depth == 0) Visit(K);
    }
  }

  std::span<const TExprToken> FToks;
  size_t FOperands = 0;
};

// The operands of Node in evaluation order.
void CollectOperands(const TBoolNode& Node, std::vector<const TBoolNode*>& Out) {
  if (Node.Kind == TBoolNode::Operand) {
    Out.push_back(&Node);
    return;
  }
  for (const TBoolNode& P : Node.Parts) CollectOperands(P, Out);
}

// Evaluates Node as the compiled code does, with the operands' values the
// bits of Values, marking each operand evaluated in Evaluated.
bool EvaluateShortCircuit(const TBoolNode& Node, const std::vector<const TBoolNode*>& Operands, uint32_t Values,
                          uint32_t& Evaluated) {
  switch (Node.Kind) {
    case TBoolNode::Operand: {
      const size_t I = static_cast<size_t>(std::find(Operands.begin(), Operands.end(), &Node) - Operands.begin());
      Evaluated |= 1u << I;
      return (Values >> I & 1u) != 0;
    }
    case TBoolNode::Not: return !EvaluateShortCircuit(Node.Parts[0], Operands, Values, Evaluated);
    case TBoolNode::And:
      for (const TBoolNode& P : Node.Parts)
        if (!EvaluateShortCircuit(P, Operands, Values, Evaluated)) return false;
      return true;
    case TBoolNode::Or:
      for (const TBoolNode& P : Node.Parts)
        if (EvaluateShortCircuit(P, Operands, Values, Evaluated)) return true;
      return false;
  }
  return false;
}

// The outermost expression of E, and the position of E's first raw token
// in it.
const TExpression* OutermostOf(const TExpression& E, int32_t& First) {
  const TExpression* Top = &E;
  First = 0;
  for (int Guard = 0; Top->Parent != nullptr && Guard < 4096; ++Guard) {
    First += Top->FirstIndexInParent;
    Top = Top->Parent;
  }
  return Top;
}

// The first operand whose tokens reach into First..Last, or -1.
int OperandAt(const std::vector<const TBoolNode*>& Operands, int32_t First, int32_t Last) {
  for (size_t I = 0; I < Operands.size(); ++I)
    if (Operands[I]->Last >= First && Operands[I]->First <= Last) return static_cast<int>(I);
  return -1;
}

// The condition of an if statement as Boolean skeleton over its operands.
struct TCondition {
  const TExpression* Top = nullptr;
  TBoolNode Root;
  std::vector<const TBoolNode*> Operands;
  std::vector<size_t> Slots;  // each operand's slot among the values enumerated
};

bool ReadCondition(const TExpression* Top, TCondition& C) {
  if (Top == nullptr || Top->ContextKind != ecIfCond || Top->Structure == nullptr ||
      !Top->Structure->IsIfStructure())
    return false;
  const std::span<const TExprToken> Toks = Top->RToks.View();
  if (Toks.empty()) return false;
  TBoolSkeleton Skeleton(Toks);
  C.Top = Top;
  if (!Skeleton.Parse(0, static_cast<int32_t>(Toks.size()) - 1, C.Root) ||
      Skeleton.Operands() > kMaxShortCircuitOperands)
    return false;
  CollectOperands(C.Root, C.Operands);
  return C.Operands.size() <= kMaxShortCircuitOperands;
}

// An operand by its raw tokens and their texts: the same text is the same
// value in both conditions.
using TOperandKey = std::vector<std::pair<TExprToken, int32_t>>;

TOperandKey KeyOf(const TExpression& Top, const TBoolNode& N, int32_t First, int32_t Last) {
  TOperandKey Key;
  for (int32_t K = std::max(First, N.First); K <= std::min(Last, N.Last); ++K) {
    const size_t I = static_cast<size_t>(K);
    Key.emplace_back(Top.RToks[I], I < Top.RStrs.size() ? Top.RStrs[I] : -1);
  }
  return Key;
}

// "X = C" with C one literal or constant: the parts before and after "=".
bool SplitEquality(const TOperandKey& Key, TOperandKey& Left, std::pair<TExprToken, int32_t>& Right) {
  if (Key.size() < 3) return false;
  const auto& Last = Key.back();
  const bool Constant = Last.first == etConstInteger || Last.first == etConstHexInteger ||
                        Last.first == etConstString || Last.first == etConstSymbol || Last.first == etNil ||
                        Last.first == etConstBoolean;
  if (!Constant || Key[Key.size() - 2].first != etEqual) return false;
  Left.assign(Key.begin(), Key.end() - 2);
  Right = Last;
  return true;
}

// The values of the slots: operands of one text share a slot; two tests of
// one value against different constants (X = 1, X = 2) are not both true.
class TSlots {
 public:
  size_t Slot(const TOperandKey& Key) {
    for (size_t I = 0; I < FKeys.size(); ++I)
      if (FKeys[I] == Key) return I;
    FKeys.push_back(Key);
    return FKeys.size() - 1;
  }
  size_t Count() const { return FKeys.size(); }
  bool Possible(uint32_t Values) const {
    for (size_t I = 0; I < FKeys.size(); ++I) {
      if ((Values >> I & 1u) == 0) continue;
      TOperandKey LeftI, LeftJ;
      std::pair<TExprToken, int32_t> RightI, RightJ;
      if (!SplitEquality(FKeys[I], LeftI, RightI)) continue;
      for (size_t J = I + 1; J < FKeys.size(); ++J)
        if ((Values >> J & 1u) != 0 && SplitEquality(FKeys[J], LeftJ, RightJ) && LeftI == LeftJ &&
            RightI != RightJ)
          return false;
    }
    return true;
  }

 private:
  std::vector<TOperandKey> FKeys;
};

void AssignSlots(TCondition& C, TSlots& Slots) {
  for (const TBoolNode* N : C.Operands) C.Slots.push_back(Slots.Slot(KeyOf(*C.Top, *N, N->First, N->Last)));
}

// Evaluates C with the slots' values, answering which operands it evaluated.
bool EvaluateCondition(const TCondition& C, uint32_t Values, uint32_t& Evaluated) {
  uint32_t Own = 0;
  for (size_t I = 0; I < C.Operands.size(); ++I) Own |= (Values >> C.Slots[I] & 1u) << I;
  Evaluated = 0;
  return EvaluateShortCircuit(C.Root, C.Operands, Own, Evaluated);
}

// Where Loc lies towards the if statement S: 1 in its then part only, 2 in
// its else part only, 0 anywhere else.
int BranchOf(const TCondStructure& S, const TLoc& Loc) {
  const bool InElse = InElsePart(S, Loc);
  const bool InMain = S.InMainBlock(Loc) && Loc.Position != S.StartLoc.Position;
  if (InMain && !InElse) return 1;
  if (InElse && !InMain) return 2;
  return 0;
}

}  // namespace

bool NeverEvaluatedTogether(const TExpression& Earlier, const TExpression& Later) {
  int32_t EarlierAt = 0, LaterAt = 0;
  TCondition First;
  if (!ReadCondition(OutermostOf(Earlier, EarlierAt), First) || First.Operands.size() < 2) return false;
  const int Mine = OperandAt(First.Operands, EarlierAt, EarlierAt + Earlier.RawCount() - 1);
  if (Mine < 0) return false;
  TSlots Slots;
  AssignSlots(First, Slots);
  // Later in the same condition, in another if statement's condition, or
  // elsewhere; the branch of the first statement it lies in.
  const TExpression* LaterTop = OutermostOf(Later, LaterAt);
  TCondition Second;
  int LaterOperand = -1;
  if (LaterTop == First.Top) {
    LaterOperand = OperandAt(First.Operands, LaterAt, LaterAt + Later.RawCount() - 1);
    if (LaterOperand < 0) return false;
  } else if (ReadCondition(LaterTop, Second)) {
    LaterOperand = OperandAt(Second.Operands, LaterAt, LaterAt + Later.RawCount() - 1);
    if (LaterOperand < 0) return false;
    AssignSlots(Second, Slots);
  }
  if (Slots.Count() > kMaxShortCircuitOperands) return false;
  const int Branch = BranchOf(*static_cast<const TCondStructure*>(First.Top->Structure), LaterTop->Loc);
  for (uint32_t Values = 0; Values < (1u << Slots.Count()); ++Values) {
    if (!Slots.Possible(Values)) continue;
    uint32_t Evaluated = 0;
    const bool Result = EvaluateCondition(First, Values, Evaluated);
    if ((Evaluated >> Mine & 1u) == 0) continue;
    if (LaterTop == First.Top) {
      if ((Evaluated >> LaterOperand & 1u) != 0) return false;
      continue;
    }
    if ((Branch == 1 && !Result) || (Branch == 2 && Result)) continue;
    if (Second.Top == nullptr) return false;
    uint32_t LaterEvaluated = 0;
    EvaluateCondition(Second, Values, LaterEvaluated);
    if ((LaterEvaluated >> LaterOperand & 1u) != 0) return false;
  }
  return true;
}

int EvaluatedForOutcome(const TExpression& Condition, int32_t At, int Outcome, int32_t Given) {
  const std::span<const TExprToken> Toks = Condition.RToks.View();
  if (Toks.empty()) return -1;
  TBoolSkeleton Skeleton(Toks);
  TCondition C;
  C.Top = &Condition;
  if (!Skeleton.Parse(0, static_cast<int32_t>(Toks.size()) - 1, C.Root) ||
      Skeleton.Operands() > kMaxShortCircuitOperands)
    return -1;
  CollectOperands(C.Root, C.Operands);
  const int Mine = OperandAt(C.Operands, At, At);
  const int Other = Given >= 0 ? OperandAt(C.Operands, Given, Given) : -1;
  if (Mine < 0 || (Given >= 0 && Other < 0)) return -1;
  TSlots Slots;
  AssignSlots(C, Slots);
  if (Slots.Count() > kMaxShortCircuitOperands) return -1;
  for (uint32_t Values = 0; Values < (1u << Slots.Count()); ++Values) {
    if (!Slots.Possible(Values)) continue;
    uint32_t Evaluated = 0;
    const bool Result = EvaluateCondition(C, Values, Evaluated);
    if (Outcome >= 0 && Result != (Outcome == 1)) continue;
    if (Other >= 0 && (Evaluated >> Other & 1u) == 0) continue;
    if ((Evaluated >> Mine & 1u) == 0) return 0;
  }
  return 1;
}

namespace {

// Node can give Outcome when its operands take the values Known tells, each
// one not known either value.
bool CanGive(const TBoolNode& Node, bool Outcome, const TOperandValueFn& Known) {
  switch (Node.Kind) {
    case TBoolNode::Operand: {
      const int V = Known(Node.First, Node.Last);
      return V < 0 || (V == 1) == Outcome;
    }
    case TBoolNode::Not: return CanGive(Node.Parts[0], !Outcome, Known);
    case TBoolNode::And:
    case TBoolNode::Or: {
      // The operator's own outcome ends the evaluation at the first part
      // that gives it; the other needs every part to give it.
      const bool Ends = Node.Kind == TBoolNode::Or;
      for (const TBoolNode& P : Node.Parts) {
        if (Outcome == Ends && CanGive(P, Ends, Known)) return true;
        if (!CanGive(P, !Ends, Known)) return false;
      }
      return Outcome != Ends;
    }
  }
  return true;
}

// The evaluation of Node can reach its operand that holds the raw position
// At: each part before the one holding it can let the evaluation go on.
bool CanReach(const TBoolNode& Node, int32_t At, const TOperandValueFn& Known) {
  if (Node.Kind == TBoolNode::Operand) return true;
  const bool GoesOn = Node.Kind != TBoolNode::Or;
  for (const TBoolNode& P : Node.Parts) {
    if (At >= P.First && At <= P.Last) return CanReach(P, At, Known);
    if (Node.Kind != TBoolNode::Not && !CanGive(P, GoesOn, Known)) return false;
  }
  return true;
}

}  // namespace

bool SkippedGiven(const TExpression& Condition, int32_t At, const TOperandValueFn& Known) {
  const std::span<const TExprToken> Toks = Condition.RToks.View();
  if (Toks.empty()) return false;
  TBoolSkeleton Skeleton(Toks);
  TBoolNode Root;
  if (!Skeleton.Parse(0, static_cast<int32_t>(Toks.size()) - 1, Root) ||
      Skeleton.Operands() > kMaxShortCircuitOperands)
    return false;
  return !CanReach(Root, At, Known);
}

void ForEachRoutineBatch(TExprManager& Manager, const TRoutineBatchFn& Judge) {
  const TRawExpressions& List = Manager.Expressions();
  TRoutineFinder Finder(Manager.Globals());
  std::vector<const TExpression*> Batch;
  const TAbsSubprog* BatchRoutine = nullptr;
  const int32_t Count = List.Count();
  for (int32_t I = 1; I <= Count; ++I) {
    const TBaseExpression* E = I < Count ? List[I] : nullptr;
    const TAbsSubprog* Routine = nullptr;
    if (E != nullptr) {
      if (!IsCompositeExpression(E) || !E->HasFlag(efInReportedModule)) continue;
      Routine = Finder.At(E->Loc);
      if (Routine == nullptr) continue;
    }
    if (Routine != BatchRoutine) {
      if (!Batch.empty()) Judge(Batch);
      Batch.clear();
      BatchRoutine = Routine;
    }
    if (E != nullptr) Batch.push_back(static_cast<const TExpression*>(E));
  }
}

}  // namespace kiv
