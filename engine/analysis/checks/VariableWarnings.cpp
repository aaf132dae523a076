// Interfaced identifiers used only in their unit, and variables read before
// they are set or set without being read.
#include "analysis/checks/VariableWarnings.h"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "analysis/checks/CheckAdmission.h"
#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/StrongWarnings.h"
#include "analysis/checks/WarningHelpers.h"
#include "flow/CodePaths.h"
#include "flow/CodeStructures.h"
#include "flow/CompositeExpressions.h"
#include "flow/ControlStructures.h"
#include "flow/ExpressionStore.h"
#include "flow/UsageInRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/ClassHierarchy.h"
#include "model/Elements.h"
#include "model/RoutineQueries.h"
#include "model/TypeKinds.h"
#include "model/UsagePredicates.h"

namespace kiv {

namespace {

// WARN2: interfaced class members, no form reference.
bool AdmitsWarn2(const TTraits& Has) {
  using enum TTrait;
  return Has.AnyOf({ClassField, ClassFunction, ClassOperator, ClassProcedure, ClassProperty}) &&
         Has(InterfacedScope) && !Has(FormReference);
}
// WARN3 and WARN4: referenced unmanaged locals whose paths tell their reads.
// A record's Initialize operator sets every local of it as it comes into
// scope.
bool AdmitsWarn3And4(const TTraits& Has) {
  using enum TTrait;
  return Has.AnyOf({FieldInstance, Variable}) && Has(Referenced) && Has(InRoutine) && Has(LocalScope) &&
         Has(Unmanaged) && !Has(Absolute) && !Has(NestedFieldInstance) && !Has(InitializeOperator) &&
         !Has(FormReference) && !Has(OldObjectTyped) && !Has(AllRefsImplicit) && !Has(FormatSettingsTyped) &&
         !Has(HasParameterOwner) && !Has(InRoutineWithJumpLabels);
}
// WARN7 and WARN8: referenced locals that start without a value.
bool AdmitsWarn7And8(const TTraits& Has) {
  using enum TTrait;
  return Has.AnyOf({FieldInstance, Variable}) && Has(Referenced) && Has(InRoutine) && Has(LocalScope) &&
         !Has(Absolute) && !Has(Managed) && !Has(NestedFieldInstance) && !Has(InitializeOperator) &&
         !Has(AllRefsImplicit) && !Has(FormatSettingsTyped) && !Has(HasParameterOwner);
}

// The paths of a local's routine, or false when the analysis decides nothing.
bool LocalUsagePaths(const TAbsElement& Variable, TCheckContext& Context, TUsageListsPtr& Lists) {
  const TAbsBaseElement* Base = AsBase(&Variable);
  if (Base == nullptr || Base->SubprogOwner == nullptr) return false;
  const uint16_t Usage = AnalyzeUsage(Context, Variable, Lists, Base->SubprogOwner);
  return IsUsageDecided(Usage) && Lists != nullptr;
}

// A variable class the set-but-not-read tests look at: not a parameter,
// property, field or field instance.
bool IsPlainVariableClass(const TAbsPascalVariable& V) {
  switch (V.ElemClass()) {
    case TElemClass::PascalParameter:
    case TElemClass::PascalProperty:
    case TElemClass::PascalFieldInstance:
    case TElemClass::PascalField:
      return false;
    default:
      return true;
  }
}

struct TRefSummary {
  bool Read = false, Set = false, UnkP = false, VarP = false, OutP = false;
  // A read other than a pass to a parameter of unknown kind (which counts
  // as a read too).
  bool KnownRead = false;
};

// R hands a member of Variable, of a type the run does not know, to a var
// parameter (Inc(R.Left), Fill(R.Part)): the member is written there.
bool WritesMemberHandedOn(const TRef& R, const TAbsElement& Variable) {
  return R.IsVarP() && WritesMemberOfUnknownType(R, Variable);
}

TRefSummary SummarizeRefs(const TAbsBaseElement& Element) {
  TRefSummary S;
  if (Element.Refs == nullptr) return S;
  const TRefList& Refs = *Element.Refs;
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    const TRef& R = Refs[I];
    // A member of a variable of a type the run does not know, handed to a
    // var parameter (Inc(R.Left)), is written there, as a member written by
    // an assignment counts for the other checks of such a variable.
    const bool MemberWritten = WritesMemberHandedOn(R, Element);
    // An object indexed to be written (Notes[0] := V) is read: its default
    // array property takes the value.
    const bool ObjectIndexed = R.IsElementWrite() && HoldsObjectReference(Element);
    S.Read = S.Read || (R.IsRead() && !MemberWritten) || ObjectIndexed;
    S.KnownRead = S.KnownRead || (R.IsRead() && !R.IsUnkP() && !MemberWritten) || ObjectIndexed;
    S.Set = S.Set || R.IsSet() || MemberWritten;
    S.UnkP = S.UnkP || R.IsUnkP();
    S.VarP = S.VarP || R.IsVarP();
    S.OutP = S.OutP || R.IsOutP();
  }
  return S;
}

// Some reference indexes the object the element holds to write it
// (Lines[0] := V): its default array property takes the value.
bool IndexesObjectToWrite(const TAbsBaseElement& Element) {
  if (Element.Refs == nullptr || !HoldsObjectReference(Element)) return false;
  for (int32_t I = 0; I < Element.Refs->Count(); ++I)
    if ((*Element.Refs)[I].IsElementWrite()) return true;
  return false;
}

// The name of Element or of a type in its ancestor chain is Atom.
bool AncestorHasName(const TAbsBaseElement* Type, int32_t Atom) {
  if (Atom < 0) return false;
  TChainGuard Guard;
  for (const TAbsBaseElement* A = Type; A != nullptr && Guard.Next(A); A = A->Owner)
    if (A->NameId == Atom) return true;
  return false;
}

bool IsInterfacedOrPublicGate(const TAbsElement& Element, const TCheckContext& Context) {
  return Element.IsBaseElement() && Context.WholeProject() && Element.IsInterfacedScope() &&
         !IsGenericInstanceCopy(Element);
}

bool IsVariableGate(const TAbsElement& Element, const TCheckContext&) {
  return Element.IsVariable() && !IsGenericInstanceCopy(Element);
}

bool IsVariableWithKnownArgumentsGate(const TAbsElement& Element, const TCheckContext& Context) {
  return IsVariableGate(Element, Context) && HasKnownArguments(Element, Context);
}

// Where the scan of one path for a read of the variable before it has a
// value stops: at such a read (Unset), at the entry that gives it a value or
// may give it one, or at the end of the path.
struct TUnsetScan {
  int32_t Stop = 0;
  bool Unset = false;
};

// ReadsValue, when given, tells a safe read that reads the value all the
// same (Assigned of a pointer that nothing set). Where the variable is set
// somewhere (SetSomewhere), a read inside an anonymous method is passed
// over: the method runs when it is called, which may be after that write.
TUnsetScan ScanForUnsetRead(const TRefList& Path, const TAbsElement& Variable, bool IsRecord,
                            const TValueReadTest& ReadsValue, bool SetSomewhere) {
  for (int32_t I = 0; I < Path.Count(); ++I) {
    const TRef& R = Path[I];
    if (SetSomewhere && R.Has(TRefFlag::InAnonMethod) && !R.IsSet() && !R.IsUnkP()) continue;
    // Handed to a routine whose parameter kinds are unknown: it may be set
    // there, which is what the "possibly" check says; never set it is not
    // (as for a read before a set).
    if (R.IsSet() || R.IsInAsm() || R.IsUnkP() || IsMemberOfUnknownType(R, Variable)) return {I, false};
    // Read by the routine it is passed to, which then writes it: set,
    // though read before (which the read-before-set check says).
    if (ReadsBeforeArgumentWrite(Path, I)) return {I, false};
    if (ReadsValue && ReadsValue(R)) return {I, true};
    if (R.IsPlainRead() && !R.IsInitialized() && !ReadsMemberAssignedBefore(Path, I, IsRecord) &&
        !ReadsWholeAfterMemberWrite(Path, I, IsRecord))
      return {I, true};
  }
  return {Path.Count(), false};
}

uint64_t LocKey(const TLoc& Loc) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(Loc.ModIdx)) << 32) | static_cast<uint32_t>(Loc.Position);
}

// A reference, the same in every path that lists it: its line, the number
// of its statement and its own number. The line alone takes a statement
// beside it for the same reference (Result := X; X := 1, or X := R.B;
// R.Init written on one line), and line and statement an argument for the
// call it is handed to (R.Done(R.B), which runs after the read).
using TRefKey = std::pair<uint64_t, uint16_t>;

TRefKey RefKey(const TRef& R) {
  return {(static_cast<uint64_t>(static_cast<uint32_t>(R.Loc.ModIdx)) << 40) |
              (static_cast<uint64_t>(static_cast<uint32_t>(R.Loc.Position)) << 8) | R.StatSeqNo,
          R.Index};
}

// Some path reads the variable by a reference that no path reaches with a
// value given to it. A read that one path reaches unset and another after a
// write (a branch or a loop that sets it, skipped on the first path) is of
// a variable that is set, though not before every read: the read-before-set
// check says so, not this one.
// A path lists a loop's body once. A read inside a loop that a path writes
// the variable in (the write a scan stops at) comes after that write on the
// next pass.
bool IsSetInLoopAround(const TLoc& Read, const std::vector<TLoc>& Writes, const TCodeStructures* Structures) {
  if (Structures == nullptr || Writes.empty()) return false;
  TChainGuard Guard;
  for (const TStructure* S = FindLoopStructureAt(Read, *Structures); S != nullptr && Guard.Next(S); S = S->Parent) {
    if (!S->IsForStructure() && !S->IsWhileStructure() && !S->IsRepeatStructure()) continue;
    for (const TLoc& W : Writes)
      if (StructureContains(S, W)) return true;
  }
  return false;
}

// Loc comes after the loop in the block the loop stands in (at its level or
// in a statement nested there): every path to Loc passes the loop.
bool FollowsInBlockOf(const TStructure& Loop, const TLoc& Loc, const TCodeStructures& Structures) {
  if (Loc.ModIdx != Loop.StopLoc.ModIdx || Loc.Position <= Loop.StopLoc.Position) return false;
  const TStructure* Inner = nullptr;
  TChainGuard Guard;
  const TStructure* S = FindInnermostStructureAt(Loc, Structures);
  for (; S != nullptr && S != Loop.Parent && Guard.Next(S); S = S->Parent) Inner = S;
  if (S != Loop.Parent) return false;
  if (Inner != nullptr) return Inner->EnclosingBlock() == Loop.EnclosingBlock();
  // Straight in the statement around the loop: in the same part of it.
  const auto* Around = static_cast<const TCondStructure*>(Loop.Parent);
  if (Around == nullptr || Around->ElseBlock == nullptr) return true;
  const TLoc& Else = Around->ElseBlock->StartLoc;
  return (Loc.Position < Else.Position) == (Loop.StartLoc.Position < Else.Position);
}

// A loop that always runs its body (a repeat loop, a for loop over known
// bounds that holds a value) passes it on every path to a read after it in
// its block; a path lists that body once, so one that skips the branch
// writing the variable in its listed pass may take it in another: the
// variable is set there.
bool IsSetInLoopBefore(const TLoc& Read, const std::vector<TLoc>& Writes, const TCodeStructures* Structures) {
  if (Structures == nullptr) return false;
  for (const TLoc& W : Writes) {
    TChainGuard Guard;
    for (const TStructure* S = FindLoopStructureAt(W, *Structures); S != nullptr && Guard.Next(S); S = S->Parent) {
      const bool Runs = S->IsRepeatStructure() ||
                        (S->IsForStructure() && static_cast<const TForStructure*>(S)->LoopsAtLeastOnce());
      if (Runs && FollowsInBlockOf(*S, Read, *Structures)) return true;
    }
  }
  return false;
}

// The value of position Pos of E when it is an integer literal.
bool IntegerLiteralAt(const TExpression& E, int32_t Pos, int64_t& Value) {
  const TExprToken K = E.RToks[static_cast<size_t>(Pos)];
  return (K == etConstInteger || K == etConstHexInteger) &&
         EvaluateInt64Text(E.ValueText(E.RStrs[static_cast<size_t>(Pos)]), Value) == iaInt64;
}

// The value of an index written as one integer literal at position Pos of E
// (the element at Pos - 2, "[" at Pos - 1), the closing "]" after it.
bool LiteralIndexAt(const TExpression& E, int32_t Pos, int64_t& Value) {
  return Pos + 1 < E.RawCount() && E.RToks[static_cast<size_t>(Pos + 1)] == etRightBracket &&
         IntegerLiteralAt(E, Pos, Value);
}

// The position of the "]" that closes the "[" at Pos of E; E's count when
// none does.
int32_t ClosingBracket(const TExpression& E, int32_t Pos) {
  int Depth = 0;
  for (; Pos < E.RawCount(); ++Pos) {
    const TExprToken K = E.RToks[static_cast<size_t>(Pos)];
    if (K == etLeftBracket) ++Depth;
    if (K == etRightBracket && --Depth == 0) return Pos;
  }
  return E.RawCount();
}

// The index a write of an array element names: an integer literal the run
// recorded alone (Literal), or positions From to To - 1 of a recorded
// expression (E); neither when the run recorded none.
struct TWrittenIndex {
  const TBaseExpression* Literal = nullptr;
  const TExpression* E = nullptr;
  int32_t From = 0;
  int32_t To = 0;
  int32_t Count() const { return E != nullptr ? To - From : 1; }
};

// The first index of the element of Array that a write gives its value. An
// element assigned (A[0] := 1) has its index recorded as an expression of
// its own. One handed to a routine that writes it (Put(A[0]), Put(A[0].V),
// New(A[I])) has it inside the argument, after the array's first name: up
// to the comma that ends it or the closing "]".
TWrittenIndex WrittenIndex(const TRef& Write, const TAbsElement& Array, const TExprManager& Manager) {
  TWrittenIndex Index;
  const TBaseExpression* Recorded = Write.ExprIndex1() > 0 && Write.ExprIndex1() < Manager.ExpressionCount()
                                        ? Manager.Expression(Write.ExprIndex1())
                                        : nullptr;
  if (Recorded == nullptr) return Index;
  const TExpression* E = Recorded->AsExpression();
  if (Recorded->ContextKind == ecIdx) {
    if (E == nullptr) Index.Literal = Recorded;
    else Index = TWrittenIndex{nullptr, E, 0, E->RawCount()};
    return Index;
  }
  if (Recorded->ContextKind != ecParam || E == nullptr) return Index;
  int32_t Pos = 0;
  while (Pos < E->RawCount() && E->RObjs[static_cast<size_t>(Pos)] != &Array) ++Pos;
  if (Pos + 2 >= E->RawCount() || E->RToks[static_cast<size_t>(Pos + 1)] != etLeftBracket) return Index;
  int32_t End = ClosingBracket(*E, Pos + 1);
  if (End >= E->RawCount()) return Index;
  const std::vector<int32_t> Commas = FindTopLevelCommas(E->RToks.View(), Pos + 2, End - 1);
  if (!Commas.empty()) End = Commas.front();
  if (End > Pos + 2) Index = TWrittenIndex{nullptr, E, Pos + 2, End};
  return Index;
}

// Line of the body of the for loop Loop lies in no statement that may skip
// what follows it on the pass: straight in the body, or in a loop nested in
// it (whose Break and Continue are its own).
bool PassesOnInBody(const TStructure& Loop, const TLoc& Line, const TCodeStructures& Structures) {
  const TStructure* Inner = nullptr;
  TChainGuard Guard;
  const TStructure* S = FindInnermostStructureAt(Line, Structures);
  for (; S != nullptr && S != &Loop && Guard.Next(S); S = S->Parent) Inner = S;
  if (S != &Loop) return false;
  return Inner == nullptr || Inner->IsForStructure() || Inner->IsWhileStructure() || Inner->IsRepeatStructure();
}

// A write of a static array at the counter of the for loop whose body the
// write opens with nothing before it that may skip it (so that every pass
// the loop makes writes the element of the counter's value): the loop, and
// its start and final values when it records them.
const TForStructure* CounterWriteOfPass(const TRef& Write, const TAbsElement& Array, const TExprManager& Manager,
                                        const TCodeStructures& Structures, const TBaseExpression*& First,
                                        const TBaseExpression*& Last) {
  First = Last = nullptr;
  const TWrittenIndex Index = WrittenIndex(Write, Array, Manager);
  if (Index.E == nullptr || Index.Count() != 1) return nullptr;
  const TStructure* Loop = FindInnermostStructureAt(Write.Loc, Structures);
  if (Loop == nullptr || !Loop->IsForStructure() || Loop->StartLoc.ModIdx != Write.Loc.ModIdx) return nullptr;
  const auto& For = static_cast<const TForStructure&>(*Loop);
  if (For.LoopVariable == nullptr || Index.E->RObjs[static_cast<size_t>(Index.From)] != For.LoopVariable ||
      &Array == For.LoopVariable)
    return nullptr;
  for (int32_t Line = For.StartLoc.Position + 1; Line < Write.Loc.Position; ++Line)
    if (!PassesOnInBody(For, TLoc{Write.Loc.ModIdx, Line}, Structures)) return nullptr;
  if (!LoopBounds(For, Manager, First, Last)) First = Last = nullptr;
  return &For;
}

// The element a write of a static array gives its value, when the run can
// name it: an index written as an integer literal, or the counter of the
// for loop whose body the write opens with nothing before it that may skip
// it (see CounterWriteOfPass: the pass that reaches it first is the loop's
// first, the counter at its start value, known). False when the write names no such element.
bool WrittenElement(const TRef& Write, const TAbsElement& Array, const TExprManager& Manager,
                    const TCodeStructures& Structures, int64_t& Value) {
  const TWrittenIndex Index = WrittenIndex(Write, Array, Manager);
  if (Index.Literal != nullptr) return Index.Literal->EvaluatedInt64(Value);
  if (Index.E == nullptr || Index.Count() != 1) return false;
  if (IntegerLiteralAt(*Index.E, Index.From, Value)) return true;
  const TBaseExpression *First = nullptr, *Last = nullptr;
  return CounterWriteOfPass(Write, Array, Manager, Structures, First, Last) != nullptr && First != nullptr &&
         First->EvaluatedInt64(Value);
}

// A write at the counter of a loop whose every pass writes (see
// CounterWriteOfPass) from a start value the run does not know: the first
// pass may write any element on the near side of the final value (at or
// below it counting up, at or above it counting down), and every element
// when the final value is not known either.
struct TElementsFromUnknownStart {
  bool DownTo = false;
  bool LastKnown = false;
  int64_t Last = 0;
  bool Admits(int64_t Value) const { return !LastKnown || (DownTo ? Value >= Last : Value <= Last); }
  // Some element from Low to High (either end open when not known) may be
  // written.
  bool Meets(const std::optional<int64_t>& Low, const std::optional<int64_t>& High) const {
    if (!LastKnown) return true;
    return DownTo ? (!High || *High >= Last) : (!Low || *Low <= Last);
  }
};

// The elements a read at the counter of a for loop around Loc takes over
// the loop's passes: from the lower to the higher of its bounds, an end the
// run does not know left open. False when Named is no such counter.
bool CounterSpanAt(const TLoc& Loc, const TAbsElement* Named, const TExprManager& Manager,
                   const TCodeStructures& Structures, std::optional<int64_t>& Low, std::optional<int64_t>& High) {
  TChainGuard Guard;
  for (const TStructure* S = FindInnermostStructureAt(Loc, Structures); S != nullptr && Guard.Next(S); S = S->Parent) {
    if (!S->IsForStructure()) continue;
    const auto& For = static_cast<const TForStructure&>(*S);
    if (For.LoopVariable == nullptr || For.LoopVariable != Named) continue;
    Low.reset();
    High.reset();
    const TBaseExpression *First = nullptr, *Last = nullptr;
    if (!LoopBounds(For, Manager, First, Last)) return true;
    int64_t Value = 0;
    if (First->EvaluatedInt64(Value)) (For.DownTo ? High : Low) = Value;
    if (Last->EvaluatedInt64(Value)) (For.DownTo ? Low : High) = Value;
    return true;
  }
  return false;
}

bool WritesFromUnknownStart(const TRef& Write, const TAbsElement& Array, const TExprManager& Manager,
                            const TCodeStructures& Structures, TElementsFromUnknownStart& Range) {
  const TBaseExpression *First = nullptr, *Last = nullptr;
  const TForStructure* For = CounterWriteOfPass(Write, Array, Manager, Structures, First, Last);
  int64_t Value = 0;
  if (For == nullptr || (First != nullptr && First->EvaluatedInt64(Value))) return false;
  Range.DownTo = For->DownTo;
  Range.LastKnown = Last != nullptr && Last->EvaluatedInt64(Range.Last);
  return true;
}

// Some for loop around Loc counts with Counter.
bool CountsAround(const TLoc& Loc, const TAbsElement* Counter, const TCodeStructures& Structures) {
  TChainGuard Guard;
  for (const TStructure* S = FindInnermostStructureAt(Loc, Structures); S != nullptr && Guard.Next(S); S = S->Parent)
    if (S->IsForStructure() && static_cast<const TForStructure*>(S)->LoopVariable == Counter) return true;
  return false;
}

// The raw positions From to To - 1 of E, the index of an element written or
// read at Loc, name a variable other than the counter of a loop around Loc:
// the index may take any value, so the element is any one (Slots[N]). A
// counter ranges over its loop's bounds only, which WrittenElement and the
// loops' ranges tell.
bool IndexesAnyElement(const TExpression& E, int32_t From, int32_t To, const TLoc& Loc,
                       const TCodeStructures& Structures) {
  for (int32_t Pos = From; Pos < To && Pos < E.RawCount(); ++Pos) {
    const TAbsElement* Named = E.RObjs[static_cast<size_t>(Pos)];
    if (AsVariable(Named) != nullptr && !CountsAround(Loc, Named, Structures)) return true;
  }
  return false;
}

// A write of a static array's element at an index that may take any value,
// assigned (Slots[N] := 1) or handed to a routine that writes it
// (Readln(T, Values[Count])).
bool WritesAnyElement(const TRef& Write, const TAbsElement& Array, const TExprManager& Manager,
                      const TCodeStructures& Structures) {
  const TWrittenIndex Index = WrittenIndex(Write, Array, Manager);
  return Index.E != nullptr && IndexesAnyElement(*Index.E, Index.From, Index.To, Write.Loc, Structures);
}

// Entry I of a static array's path reads elements that a write earlier on
// the path may have given their value: each at an index written as the
// same integer as a write's (see WrittenElement); or any element, when a
// write's index or the read's own may take any value (Slots[N] := 1 before
// Slots[0], Slots[0] := 1 before Slots[N]). Only a read of an element that
// no write can have reached is one of an element never set.
bool ReadsElementWrittenBefore(const TRefList& Path, int32_t I, const TAbsElement& Array,
                               const TAnalysisGlobals& Globals, const TCodeStructures* Structures) {
  const TRef& Read = Path[I];
  const TExprManager* Manager = RunExprManager(Globals);
  if (Structures == nullptr || Manager == nullptr || !Read.IsElementFollows() || Read.IsSet() ||
      TypeKindOf(&Array) != ktArrayStat || Read.ExprIndex1() <= 0 || Read.ExprIndex1() >= Manager->ExpressionCount())
    return false;
  const TBaseExpression* Base = Manager->Expression(Read.ExprIndex1());
  const TExpression* E = Base != nullptr ? Base->AsExpression() : nullptr;
  if (E == nullptr) return false;
  std::vector<int64_t> Written;
  std::vector<TElementsFromUnknownStart> FromUnknownStart;
  bool AnyWritten = false;
  for (int32_t J = 0; J < I; ++J) {
    const TRef& Write = Path[J];
    if (!Write.IsSet() || !Write.IsElementFollows()) continue;
    if (WritesAnyElement(Write, Array, *Manager, *Structures)) return true;
    int64_t Value = 0;
    TElementsFromUnknownStart Range;
    if (WrittenElement(Write, Array, *Manager, *Structures, Value)) Written.push_back(Value);
    else if (WritesFromUnknownStart(Write, Array, *Manager, *Structures, Range)) FromUnknownStart.push_back(Range);
    AnyWritten = true;
  }
  const auto MayBeWritten = [&](int64_t Value) {
    return std::find(Written.begin(), Written.end(), Value) != Written.end() ||
           std::any_of(FromUnknownStart.begin(), FromUnknownStart.end(),
                       [Value](const TElementsFromUnknownStart& R) { return R.Admits(Value); });
  };
  bool Any = false;
  for (int32_t Pos = 0; Pos + 2 < E->RawCount(); ++Pos) {
    if (E->RObjs[static_cast<size_t>(Pos)] != &Array) continue;
    if (E->RToks[static_cast<size_t>(Pos + 1)] != etLeftBracket) return false;
    int64_t Value = 0;
    if (LiteralIndexAt(*E, Pos + 2, Value)) {
      if (!MayBeWritten(Value)) return false;
    } else if (!AnyWritten) {
      return false;
    } else if (!IndexesAnyElement(*E, Pos + 2, ClosingBracket(*E, Pos + 1), Read.Loc, *Structures)) {
      // Read at the counter of a loop around it: set when a loop counting
      // from a start the run does not know may have written one of the
      // elements its passes read (the first pass of such a loop may write
      // any element on the near side of its final value). A write of one
      // named element leaves it unknown whether the passes of the read reach
      // it before the others.
      std::optional<int64_t> Low, High;
      if (ClosingBracket(*E, Pos + 1) != Pos + 3 ||
          !CounterSpanAt(Read.Loc, E->RObjs[static_cast<size_t>(Pos + 2)], *Manager, *Structures, Low, High) ||
          std::none_of(FromUnknownStart.begin(), FromUnknownStart.end(),
                       [&](const TElementsFromUnknownStart& R) { return R.Meets(Low, High); }))
        return false;
    }
    Any = true;
  }
  return Any;
}

// R reads the variable as the whole argument of Assigned (Assigned(P)): a
// safe read by its kind, which compares the value with nil all the same.
bool IsAssignedArgument(const TRef& R, const TAbsElement& Variable, const TAnalysisGlobals& Globals) {
  if (!R.IsRead() || !R.IsSafeRead() || R.IsAfterAt() || R.IsElementFollows() || R.IsDereferenced()) return false;
  const TBaseExpression* Base = RunExpression(Globals, R.ExprIndex1());
  const TExpression* E = Base != nullptr ? Base->AsExpression() : nullptr;
  TChainGuard Guard;
  while (E != nullptr && E->Parent != nullptr && Guard.Next(E)) E = E->Parent;
  if (E == nullptr) return false;
  for (int32_t K = 2; K + 1 < E->RawCount(); ++K)
    if (E->RObjs[static_cast<size_t>(K)] == &Variable && E->RToks[static_cast<size_t>(K - 2)] == et_Assigned &&
        OpensGroup(E->RToks[static_cast<size_t>(K - 1)]) && ClosesGroup(E->RToks[static_cast<size_t>(K + 1)]))
      return true;
  return false;
}

// The tests of a pointer, an object or a routine variable for nil by
// Assigned that no path reaches after anything gave the variable a value:
// such a test reads a value never set. One that some path reaches set (a
// branch, or a nil written before) tests what that path gave it. A path
// lists a loop's body once: a write below the test in the body comes
// after it, as for a plain read.
std::set<TRefKey> NilTestsOfUnsetValue(const TListOfRefLists& Lists, const TAbsElement& Variable,
                                       const TAnalysisGlobals& Globals) {
  std::set<TRefKey> Unset;
  const int Kind = TypeKindOf(&Variable);
  if (Kind != ktClass && Kind != ktClassRef && !IsPointerLikeKind(Kind)) return Unset;
  std::set<TRefKey> ReachedSet;
  std::vector<const TRef*> Tests;
  for (int P = 0; P < Lists.Count(); ++P) {
    const TRefList* Path = Lists.Items(P);
    if (Path == nullptr) continue;
    bool Set = false;
    for (int32_t I = 0; I < Path->Count(); ++I) {
      const TRef& R = (*Path)[I];
      if (R.IsSet() || R.IsInAsm() || R.IsInitialized() || R.IsOutP() || R.IsUnkP() || R.IsVarP() ||
          R.Has(TRefFlag::InAnonMethod))
        Set = true;
      if (!IsAssignedArgument(R, Variable, Globals)) continue;
      if (Set) ReachedSet.insert(RefKey(R));
      else Tests.push_back(&R);
    }
  }
  for (const TRef* Test : Tests)
    if (!ReachedSet.contains(RefKey(*Test))) Unset.insert(RefKey(*Test));
  return Unset;
}

bool ReadsWhereNeverSet(const TListOfRefLists& Lists, const TAbsElement& Variable, const TAnalysisGlobals& Globals,
                        const TCodeStructures* Structures) {
  const bool IsRecord = TypeKindOf(&Variable) == ktRecord;
  std::vector<const TRef*> UnsetReads;
  std::vector<TLoc> Writes;
  std::set<TRefKey> ReachedWhenSet;
  std::unordered_set<uint64_t> WriteKeys;
  // A test by Assigned that no path reaches set reads the value too.
  const std::set<TRefKey> Unset = NilTestsOfUnsetValue(Lists, Variable, Globals);
  TValueReadTest ReadsValue;
  if (!Unset.empty()) ReadsValue = [&Unset](const TRef& R) { return Unset.contains(RefKey(R)); };
  bool SetSomewhere = false;
  for (int P = 0; P < Lists.Count() && !SetSomewhere; ++P)
    if (const TRefList* Path = Lists.Items(P))
      for (int32_t I = 0; I < Path->Count() && !SetSomewhere; ++I) SetSomewhere = (*Path)[I].IsSet();
  for (int P = 0; P < Lists.Count(); ++P) {
    const TRefList* Path = Lists.Items(P);
    if (Path == nullptr) continue;
    const TUnsetScan Scan = ScanForUnsetRead(*Path, Variable, IsRecord, ReadsValue, SetSomewhere);
    if (Scan.Unset) UnsetReads.push_back(&(*Path)[Scan.Stop]);
    for (int32_t I = 0; I < Path->Count(); ++I)
      if ((*Path)[I].IsSet() && WriteKeys.insert(LocKey((*Path)[I].Loc)).second) Writes.push_back((*Path)[I].Loc);
    // After the entry that gives it a value as a whole (a write of one
    // element or member leaves the rest unset), and at every entry marked as
    // having one (past its record's own method that set it), the variable is
    // set on this path.
    const bool SetWhole = !Scan.Unset && Scan.Stop < Path->Count() && !(*Path)[Scan.Stop].IsElementFollows() &&
                          !(*Path)[Scan.Stop].IsAlsoMemberAccess();
    // So too at a read of a record member written before on the path, and
    // at a read of array elements that writes before on the path named.
    for (int32_t I = 0; I < Path->Count(); ++I)
      if ((SetWhole && I > Scan.Stop) || (*Path)[I].IsInitialized() ||
          (I < Scan.Stop && ReadsMemberAssignedBefore(*Path, I, IsRecord)) ||
          (!Scan.Unset && I > Scan.Stop && ReadsElementWrittenBefore(*Path, I, Variable, Globals, Structures)))
        ReachedWhenSet.insert(RefKey((*Path)[I]));
  }
  for (const TRef* Read : UnsetReads)
    if (!ReachedWhenSet.contains(RefKey(*Read)) && !IsSetInLoopAround(Read->Loc, Writes, Structures) &&
        !IsSetInLoopBefore(Read->Loc, Writes, Structures))
      return true;
  return false;
}

// The run does not know the variable's type (declared in a unit it does not
// reach, or an alias of one): the type may be managed, and a local of a
// managed type starts with a value. Nothing proves it is read unset.
bool OfUnknownType(const TAbsElement& Variable) { return TypeKindOf(&Variable) == ktUnknown; }

}  // namespace

bool IsReferencedButNeverSet(const TAbsElement& Variable, TCheckContext& Context, bool Possibly) {
  if (!ElementQualifiesForCheck(&Variable, Context.Id(), AdmitsWarn3And4)) return false;
  if (!Possibly && OfUnknownType(Variable)) return false;
  TUsageListsPtr Lists;
  if (!LocalUsagePaths(Variable, Context, Lists)) return false;
  if (!Possibly) return ReadsWhereNeverSet(*Lists, Variable, Context.Globals, CodeStructuresOf(Context));
  const bool IsRecord = TypeKindOf(&Variable) == ktRecord;
  for (int P = 0; P < Lists->Count(); ++P) {
    const TRefList* Path = Lists->Items(P);
    if (Path == nullptr) continue;
    for (int32_t I = 0; I < Path->Count(); ++I) {
      const TRef& R = (*Path)[I];
      // From an entry marked initialized on the variable has a value (a
      // record given one by its own method or by writes to all its fields),
      // as from a write; so too from a write of a member of a variable of
      // unknown type, whose other members the run does not know.
      if (R.IsInitialized() || WritesMemberOfUnknownType(R, Variable)) break;
      // Handed to an unknown routine after a member of it was given a
      // value: set, though perhaps not in full, as for the plain check.
      if (R.IsUnkP() && !ReadsMemberAssignedBefore(*Path, I, IsRecord) &&
          !ReadsWholeAfterMemberWrite(*Path, I, IsRecord))
        return true;
      if (R.IsSet() || R.IsInAsm()) break;
    }
  }
  return false;
}

namespace {

// The call at Loc hands its argument to Param of a virtual method, and an
// override of that method the call may run instead reads what it is given.
bool OverrideMayReadArgument(const TPascalParameter& Param, const TLoc& Loc, IUsageAnalysis& Usage,
                             const TAnalysisGlobals& Globals) {
  const TAbsSubprog* Receiver = Param.SubprogOwner;
  const TAbsSubprog* Caller = FindSubprogAt(Globals, Loc);
  if (Receiver == nullptr || Caller == nullptr || !CallMayRunOverride(*Receiver, *Caller)) return false;
  std::vector<const TPascalParameter*> Overriding;
  CollectOverridingParams(Param, Overriding);
  for (const TPascalParameter* O : Overriding) {
    TUsageListsPtr Lists;
    auto* Own = const_cast<TPascalParameter*>(O);
    const uint16_t Flags = Usage.AnalyzeUsageInSub(Own, Lists, umParamRead, Own->SubprogOwner);
    if (IsUsageDecided(Flags) && (Flags & kUsageSomeRead) != 0) return true;
  }
  return false;
}

}  // namespace

bool IsSetButNeverReferenced(const TAbsElement& Variable, TCheckContext& Context) {
  const TAbsPascalVariable* V = AsVariable(&Variable);
  if (V == nullptr || !IsPlainVariableClass(*V)) return false;
  // The reference tests first: they rule out most variables, and cost no
  // name lookup.
  const TRefSummary Refs = SummarizeRefs(*V);
  if (Refs.Read || Refs.UnkP || Refs.OutP || !Refs.Set) return false;
  if (V->IsAbsolute() || V->IsInParameter() || V->IsForLoopVar() || V->HasFormRefFlag()) return false;
  TAnalysisGlobals& Globals = Context.Globals;
  if (V->IsVariableOrDescendant()) {
    const TAbsBaseElement* Steering = V->GetSteeringType();
    if (Steering != nullptr && Steering->NameId == Globals.LookupName("exception")) return false;
  }
  if (V->PasType != nullptr) {
    if (AncestorHasName(V->PasType->Owner, Globals.LookupName("tform"))) return false;
    const int32_t TypeName = V->PasType->NameId;
    if (TypeName == Globals.LookupName("trtlcriticalsection") || TypeName == Globals.LookupName("tcriticalsection"))
      return false;
  }
  if (IsScopeGuard(*V, Context)) return false;
  if (!Refs.VarP) return true;

  // Passed by reference: the receiving routines decide whether the value
  // is read.
  IUsageAnalysis* Usage = UsageAnalysisOf(Context);
  bool Found = false;
  const TRefList& List = *V->Refs;
  for (int32_t I = 0; I < List.Count(); ++I) {
    const TRef& R = List[I];
    TPascalParameter* Param = (R.IsVarP() || R.IsOutP()) ? R.Tag3() : nullptr;
    if (Param == nullptr) {
      Found = Found || R.IsSet() || WritesMemberHandedOn(R, *V);
      continue;
    }
    TAbsSubprog* Receiver = Param->SubprogOwner;
    // Code the run cannot read (assembler, an external library, a method of
    // a predefined class such as TObject.Dispatch) may read what it is given
    // by reference, and so may the code a call of a method without a body
    // of its own runs: an override of an abstract method, an implementation
    // of an interface's method.
    if (R.IsVarP() && Receiver != nullptr &&
        (Receiver->IsAsmCode() || Receiver->IsExternal() || (Receiver->IsPredefined() && Receiver->IsMethod()) ||
         Receiver->IsAbstract() || Receiver->IsInterfaceMember() || Receiver->IsDispInterfaceMember()))
      return false;
    // A receiver that keeps its address (a text file given its buffer, a
    // writer that stores the stack buffer it is handed) uses what it holds
    // after the call.
    if (HandsAddressToKeeper(R, *V)) return false;
    if (Receiver == nullptr || Usage == nullptr) continue;
    // A receiver that indexes the object to write it (Lines[0] := V) reads it.
    if (IndexesObjectToWrite(*Param)) return false;
    TUsageListsPtr Lists;
    const uint16_t Flags = Usage->AnalyzeUsageInSub(Param, Lists, umParamRead, Receiver);
    if (!IsUsageDecided(Flags)) continue;
    if ((Flags & kUsageSomeRead) != 0) return false;
    if ((Flags & kUsageSomeSet) != 0) Found = true;
    // A call of a virtual method may run an override of it in place of the
    // body it names: what the override does with its parameter counts too.
    if (OverrideMayReadArgument(*Param, R.Loc, *Usage, Context.Globals)) return false;
  }
  return Found;
}

bool IsSetButPossiblyNeverReferenced(const TAbsElement& Variable) {
  const TAbsPascalVariable* V = AsVariable(&Variable);
  if (V == nullptr || !IsPlainVariableClass(*V) || V->IsAbsoluteSource() || V->IsInParameter()) return false;
  const TRefSummary Refs = SummarizeRefs(*V);
  // Passed only to routines of unknown parameters: they may read it or not.
  if (Refs.KnownRead || !Refs.Set || !Refs.UnkP || Refs.VarP || Refs.OutP) return false;
  return !V->IsForLoopVar() && !V->HasFormRefFlag() && !V->IsVariantField();
}

namespace {

// Entry I hands the whole record, cast to another type, to a known
// routine's var or constant parameter after an earlier entry wrote one of
// its members: the members written lay out the value the routine takes
// (Fields.VType := ...; Find(Variant(Fields))), whose parts the run does
// not map to the record's: no unset part is known to be read, and the
// record counts as set.
bool HandsCastRecordSetInPart(const TRefList& Path, int32_t I, bool IsRecord) {
  const TRef& R = Path[I];
  const bool ByReference = (R.IsVarP() || R.Has(TRefFlag::ConstP)) && R.Tag3() != nullptr;
  return ByReference && R.IsTypecasted() && R.Tag1() != nullptr && !R.IsDereferenced() &&
         ReadsWholeAfterMemberWrite(Path, I, IsRecord);
}

}  // namespace

bool PathReadsBeforeSet(const TRefList& Path, const TAbsElement& Variable, const TValueReadTest& ReadsValue) {
  const bool IsRecord = TypeKindOf(&Variable) == ktRecord;
  for (int32_t I = 0; I < Path.Count(); ++I) {
    const TRef& R = Path[I];
    if (R.IsSet() || R.IsInAsm() || R.IsInitialized() || R.IsOutP() || R.IsUnkP() ||
        R.Has(TRefFlag::InAnonMethod) || IsMemberOfUnknownType(R, Variable))
      return false;
    if (ReadsValue && ReadsValue(R)) return true;
    if (!R.IsPlainRead() || ReadsMemberAssignedBefore(Path, I, IsRecord) ||
        HandsOnlyMembersAssignedBefore(Path, I, IsRecord) || HandsCastRecordSetInPart(Path, I, IsRecord))
      continue;
    return true;
  }
  return false;
}

bool PathMayReadBeforeSet(const TRefList& Path, const TAbsElement& Variable, const TValueReadTest& ReadsValue) {
  const bool IsRecord = TypeKindOf(&Variable) == ktRecord;
  bool ValueUsed = false;
  for (int32_t I = 0; I < Path.Count(); ++I) {
    const TRef& R = Path[I];
    if (R.IsSet() || R.IsInAsm() || R.IsInitialized() || R.IsOutP() || R.Has(TRefFlag::InAnonMethod) ||
        WritesMemberOfUnknownType(R, Variable))
      return false;
    ValueUsed = ValueUsed || (ReadsValue && ReadsValue(R));
    // SizeOf, High, Low, Length of a static array and "@" use no value, nor
    // does a write of a member, a read of a member written before, or a
    // routine given the record that reads only such members, or the record
    // given as another type after members were written.
    ValueUsed = ValueUsed || (!R.IsSafeRead() && !R.IsInAssignLeftSide() && !ReadsMemberAssignedBefore(Path, I, IsRecord) &&
                              !HandsOnlyMembersAssignedBefore(Path, I, IsRecord) &&
                              !HandsCastRecordSetInPart(Path, I, IsRecord));
    if (R.IsSafeRead() || R.IsInAssignLeftSide() || !R.IsUnkP()) continue;
    return true;
  }
  // Its value used, and nothing on the path gives it a value.
  return ValueUsed;
}

bool IsLocalReadBeforeSet(const TAbsElement& Variable, TCheckContext& Context, bool Possibly) {
  if (!ElementQualifiesForCheck(&Variable, Context.Id(), AdmitsWarn7And8)) return false;
  if (!Possibly && OfUnknownType(Variable)) return false;
  TUsageListsPtr Lists;
  if (!LocalUsagePaths(Variable, Context, Lists)) return false;
  const std::set<TRefKey> Unset = NilTestsOfUnsetValue(*Lists, Variable, Context.Globals);
  TValueReadTest ReadsValue;
  if (!Unset.empty()) ReadsValue = [&Unset](const TRef& R) { return Unset.contains(RefKey(R)); };
  for (int P = 0; P < Lists->Count(); ++P) {
    const TRefList* Path = Lists->Items(P);
    if (Path == nullptr) continue;
    if (Possibly ? PathMayReadBeforeSet(*Path, Variable, ReadsValue) : PathReadsBeforeSet(*Path, Variable, ReadsValue))
      return true;
  }
  return false;
}

namespace {

// A value of an enumeration written in place of a type (F: (a, b), set of
// (a, b), array of (a, b)), whose type has no name or none at all: the
// values belong to the declaration that writes them and cannot leave it
// for the implementation part.
bool IsValueOfTypeWrittenInPlace(const TAbsBaseElement& Element) {
  if (!Element.IsEnumerated()) return false;
  const TAbsBaseElement* Owner = Element.Owner;
  return AsType(Owner) == nullptr || Owner->GetName().starts_with('@');
}

// The body of an inline routine of the interface part names the element:
// another unit that calls the routine gets the body expanded in its own
// code, which can reach only what the interface part declares (a routine
// whose body names an identifier of the implementation part is expanded
// nowhere outside its unit).
bool IsNamedByInterfacedInlineBody(const TAbsBaseElement& Element) {
  if (!Element.Refs || Element.Globals == nullptr) return false;
  for (int32_t I = 0; I < Element.Refs->Count(); ++I) {
    const TAbsSubprog* Routine = FindSubprogAt(*Element.Globals, (*Element.Refs)[I].Loc);
    if (Routine != nullptr && Routine->HasDirective(drInline) && Routine->IsInterfacedScope()) return true;
  }
  return false;
}

}  // namespace

bool IsInterfacedButUsedOnlyInUnit(const TAbsBaseElement* Element) {
  if (Element == nullptr) return false;
  if (Element->IsClassLevelMember() || Element->IsMemberKind()) return false;
  if (IsValueOfTypeWrittenInPlace(*Element)) return false;
  const TPascalType* type = AsType(Element);
  if (type != nullptr && type->IsFormClass()) return false;
  if (!Element->IsUsed() || Element->IsUsedFromOtherModule() || Element->IsReferencedInInterfacePart()) return false;
  // Named by a condition of another module: used there.
  if (Element->HasFlag(efNamedByOtherCondition)) return false;
  // A use the code does not show (an overload a call with arguments of
  // types not known may mean) may come from anywhere.
  if (Element->HasFlag(efPossiblyUsed)) return false;
  // Its members of either list: other units reach a helper's class methods
  // and class properties through the helped type's name, not the helper's.
  if (type != nullptr && (type->Members.IsUsedFromOtherModule() || type->ClassMembers.IsUsedFromOtherModule()))
    return false;
  return !IsNamedByInterfacedInlineBody(*Element);
}

bool IsPublicButUsedOnlyInUnit(const TAbsBaseElement* Element) {
  if (Element == nullptr) return false;
  const int visibility = Element->GetVisibility();
  if (visibility != efPublic && visibility != efPublished && visibility != efPublicPublished) return false;
  if (!Element->IsUsed() || Element->IsUsedFromOtherModule()) return false;
  // Published for streaming and run-time type information (a component's
  // properties for the designer, the columns of a persisted class), or the
  // accessor of such a property: other units reach it by name.
  if (IsReachedThroughRtti(*Element)) return false;
  // A use the code does not show (a method called through run-time type
  // information, found by its attribute) may come from anywhere.
  if (Element->HasFlag(efPossiblyUsed)) return false;
  if (Element->IsProperty()) return !static_cast<const TPascalProperty*>(Element)->UsedFromOtherUnit;
  const int ownerKind = TypeKindOf(Element->Owner);
  if (Element->Owner == nullptr || (ownerKind != ktClass && ownerKind != ktOldObject)) return false;
  return !Element->IsVirtualOrDynamic() && !Element->IsOverride();
}

void AddWarnVariableChecks(TCheckRegistry& Checks) {
  Checks.Add(ElementCheck("WARN1", IsInterfacedOrPublicGate, [](const TAbsElement& E, TCheckContext& C) {
    return ElementQualifiesForCheck(&E, C.Id(), AdmitsWarn1) && IsInterfacedButUsedOnlyInUnit(AsBase(&E));
  }));
  Checks.Add(ElementCheck("WARN2", IsInterfacedOrPublicGate, [](const TAbsElement& E, TCheckContext& C) {
    return ElementQualifiesForCheck(&E, C.Id(), AdmitsWarn2) && IsPublicButUsedOnlyInUnit(AsBase(&E));
  }));
  Checks.Add(ElementCheck("WARN3", IsVariableWithKnownArgumentsGate, [](const TAbsElement& E, TCheckContext& C) {
    return IsReferencedButNeverSet(E, C, false);
  }));
  Checks.Add(ElementCheck("WARN4", IsVariableGate, [](const TAbsElement& E, TCheckContext& C) {
    return IsReferencedButNeverSet(E, C, true);
  }));
  Checks.Add(ElementCheck("WARN5", IsVariableWithKnownArgumentsGate, IsSetButNeverReferenced));
  Checks.Add(ElementCheck("WARN6", IsVariableGate,
                          [](const TAbsElement& E, TCheckContext&) { return IsSetButPossiblyNeverReferenced(E); }));
  Checks.Add(ElementCheck("WARN7", IsVariableWithKnownArgumentsGate, [](const TAbsElement& E, TCheckContext& C) {
    return IsLocalReadBeforeSet(E, C, false);
  }));
  Checks.Add(ElementCheck("WARN8", IsVariableGate, [](const TAbsElement& E, TCheckContext& C) {
    return IsLocalReadBeforeSet(E, C, true);
  }));
}

}  // namespace kiv
