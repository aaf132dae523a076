// Event handlers nothing wires, constructors and destructors outside the
// public sections, function results dropped at a call, properties that read
// one field and write another, and locals whose last value is never read.
#include "analysis/checks/EventWarnings.h"

#include "analysis/checks/CheckAdmission.h"
#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/StrongWarnings.h"
#include "analysis/checks/WarningHelpers.h"
#include "flow/ControlStructures.h"
#include "flow/UsageInRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/RoutineSlots.h"
#include "model/ClassHierarchy.h"
#include "model/UsagePredicates.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// WARN44: routines with a result.
bool AdmitsWarn44(const TTraits& Has) { return IsRoutineWithResult(Has); }
// WARN46: referenced local variables (no field instances), no exception or
// for-loop variables.
bool AdmitsWarn46(const TTraits& Has) {
  using enum TTrait;
  return IsVariableOrField(Has) && Has(Referenced) && Has(InRoutine) && Has(LocalScope) && !Has(Absolute) &&
         !Has(ExceptionVariable) && !Has(FieldInstance) && !Has(ForLoopVariable) && !Has(InRoutineWithJumpLabels);
}

bool IsStrucProcedureInWholeProject(const TAbsElement& Element, const TCheckContext& Context) {
  return Element.IsStrucProcedure() && Context.WholeProject();
}
bool IsExactConstructor(const TAbsElement& Element, const TCheckContext&) { return Element.IsConstructor(); }
bool IsExactDestructor(const TAbsElement& Element, const TCheckContext&) { return Element.IsDestructor(); }

// A module or quick run does not know what a routine of unknown parameters
// does with an argument.
bool IsLocalCandidate(const TAbsElement& Element, const TCheckContext& Context) {
  return Element.IsPascalVariable() && HasKnownArguments(Element, Context) && !Element.IsParameter() &&
         !Element.IsProperty();
}

bool OrphanEventHandler(const TAbsElement& Element, TCheckContext&) { return IsPossibleOrphanEventHandler(Element); }
bool NonPublicConstructor(const TAbsElement& Element, TCheckContext&) { return IsNonPublicConstructor(Element); }
bool NonPublicDestructor(const TAbsElement& Element, TCheckContext&) { return IsNonPublicDestructor(Element); }
bool CallsAsProcedure(const TAbsElement& Element, TCheckContext& Context) {
  return CollectCallsAsProcedure(Element, Context.Id(), Context.Findings);
}
bool MismatchedAccessors(const TAbsElement& Element, TCheckContext&) { return HasMismatchedPropertyAccessors(Element); }
bool SetButNotLaterUsed(const TAbsElement& Element, TCheckContext& Context) {
  return IsSetButNotLaterUsed(Element, Context);
}

bool IsNonPublic(const TAbsElement& Element) {
  return !Element.IsPublicOrPublished() && !Element.IsClassMethod();
}

bool IsLoop(const TStructure* S) { return S->IsForStructure() || S->IsWhileStructure() || S->IsRepeatStructure(); }

// The structure that holds the expression of the reference's store; nil
// for a reference without one.
const TStructure* StoreStructure(const TAnalysisGlobals& Globals, const TRef& R) {
  const TBaseExpression* Expression = RunExpression(Globals, R.ExprIndex1());
  return Expression != nullptr ? Expression->Structure : nullptr;
}

// A read before the store in the structure that holds the store's
// expression, a loop (or a statement no loop holds): the next round reads
// the value stored in this one, on the store's own line too, its right side
// among them (X := X - 1 reads on the next round what this round stored).
// A store in a branch of a loop is read on the next round by what comes
// first in the loop on the path: its condition, or a statement before the
// branch; a store straight in the loop's body before those overwrites it
// first.
bool IsReadEarlierInStructure(const TAnalysisGlobals& Globals, const TRefList& Path, int32_t SetIndex) {
  const TRef& LastSet = Path[SetIndex];
  const TStructure* Structure = StoreStructure(Globals, LastSet);
  if (Structure == nullptr) return false;
  const bool InLoopBody = IsLoop(Structure);
  const auto Before = [&](const TRef& R, const TStructure& S, bool SameLine) {
    return LocInRange(R.Loc, S.StartLoc, S.StopLoc) && R.Loc.ModIdx == LastSet.Loc.ModIdx &&
           (R.Loc.Position < LastSet.Loc.Position || (SameLine && R.Loc.Position == LastSet.Loc.Position));
  };
  // The outermost loop around the store.
  const TStructure* Around = nullptr;
  TChainGuard Guard;
  for (const TStructure* S = Structure; S != nullptr && Guard.Next(S); S = S->Parent)
    if (IsLoop(S)) Around = S;
  if (InLoopBody || Around == nullptr)
    for (int32_t I = SetIndex - 1; I >= 0; --I)
      if (Path[I].IsRead() && Before(Path[I], *Structure, InLoopBody)) return true;
  if (Around == nullptr || Around == Structure) return false;
  for (int32_t I = 0; I < SetIndex; ++I) {
    const TRef& R = Path[I];
    if (!Before(R, *Around, false)) continue;
    if (R.IsRead()) return true;
    if (R.IsSet() && StoreStructure(Globals, R) == Around) return false;
  }
  return false;
}

// The store releases what the variable holds, and that is the point of the
// statement: the empty value into a variable that holds references whose
// release runs code, or nil or an empty string through a cast to a managed
// type (a pointer that keeps a string out of the compiler's sight has no
// other release). Inside an anonymous method the value stored is not
// recorded: a store there into an interface or a method reference (or a
// variable whose type is not known) may be its release. A record or an
// array is seldom emptied there: what such a store holds is a value made
// for it (Mock := TMock<T>.Create), left unread.
bool ReleasesHeldValue(const TAnalysisGlobals& Globals, const TAbsElement& Variable, const TRef& Store) {
  const uint8_t Kind = TypeKindOf(&Variable);
  const TBaseExpression* Value = RunExpression(Globals, Store.ExprIndex1());
  if (Value == nullptr)
    return Store.Has(TRefFlag::InAnonMethod) &&
           (Kind == ktInterface || Kind == ktUnknown || HoldsMethodReference(Variable));
  if (ReleasesReferencesWithEffect(Globals, Variable, Store)) return true;
  if (Kind == ktInterface) return false;
  const TAbsTypedElement* Cast = Store.IsTypecasted() ? AsTyped(Store.Tag1()) : nullptr;
  if (Cast == nullptr || !Cast->IsManaged()) return false;
  return Value->ValueKind() == vkNil || (Value->ValueKind() == vkString && Value->ValueId() >= 0 &&
                                         Globals.Values != nullptr && Globals.Values->GetString(Value->ValueId()).empty());
}

}  // namespace

bool IsPossibleOrphanEventHandler(const TAbsElement& Method) {
  if (Method.HasFormRefFlag() || Method.Globals == nullptr) return false;
  const TAbsSubprog* M = AsSubprog(&Method);
  if (M == nullptr) return false;
  const TPascalType* Owner = AsType(M->Owner);
  const TWellKnownNames& Names = Method.Globals->WellKnown;
  if (Owner == nullptr || !(Owner->IsOrInheritsFromNameId(Names.TForm) ||
                            Owner->IsOrInheritsFromNameId(Names.TControl) ||
                            Owner->IsOrInheritsFromNameId(Names.TComponent)))
    return false;
  const TPascalParameter* First = M->ParamOrNil(0);
  if (First == nullptr || First->NameId != Names.Sender) return false;
  if (M->RefCount() > 0) return false;
  // The calls of an abstract method reach its overrides, which hold them:
  // one of them wired is the abstract method wired.
  const TSymbolList Methods = M->IsStrucFunction() ? slMethodFunctions : slMethodProcedures;
  if (M->IsAbstract())
    if (const TIdList* List = Method.Globals->SymbolLists.Get(Methods)) {
      TElementList Overrides;
      CollectOverridingMethods(M, *List, Overrides);
      for (const TAbsElement* O : Overrides)
        if (const TAbsSubprog* S = AsSubprog(O); S != nullptr && S->RefCount() > 0) return false;
    }
  // An inherited event method that this one overrides or hides is wired
  // wherever the ancestor's is.
  TElementList Types;
  AddWithOwners(const_cast<TPascalType*>(Owner), Types);
  TAbsElement* Found = nullptr;
  return FindClassMemberInTypes(&Method, Types, 1, Found) == nullptr;
}

bool IsNonPublicConstructor(const TAbsElement& Constructor) { return IsNonPublic(Constructor); }
bool IsNonPublicDestructor(const TAbsElement& Destructor) { return IsNonPublic(Destructor); }

bool CollectCallsAsProcedure(const TAbsElement& Function, const TCheckIdent& Id, TFindingLists& Findings) {
  if (!ElementQualifiesForCheck(&Function, Id, AdmitsWarn44)) return false;
  const TPascalFunction* F = AsFunction(&Function);
  if (F == nullptr || F->CalledAsProc == nullptr || Function.Globals == nullptr) return false;
  const TRefList& Calls = *F->CalledAsProc;
  const TSourceModuleList& Modules = SourceModulesOf(*Function.Globals);
  bool Added = false;
  for (int32_t I = 0; I < Calls.Count(); ++I) {
    const TRef& R = Calls[I];
    if (R.IsValP() || R.Has(TRefFlag::ConstP) || R.IsAssignSource()) continue;
    if (IsReportSuppressedAt(Modules, R.Loc, 0, 0)) continue;
    // Every call is a finding of its own, two on one line included.
    Findings.Locs.Add(R.Loc);
    Findings.Elems.Add(const_cast<TPascalFunction*>(F));
    Added = true;
  }
  return Added;
}

bool HasMismatchedPropertyAccessors(const TAbsElement& Property) {
  if (!Property.IsProperty()) return false;
  const auto& P = static_cast<const TPascalProperty&>(Property);
  return P.ReadObj != nullptr && P.WriteObj != nullptr && P.ReadObj->IsPascalVariable() &&
         P.WriteObj->IsPascalVariable() && P.ReadObj != P.WriteObj;
}

namespace {

// What an anonymous method does runs when the method is called, not where it
// is written: when the path reads the local anywhere, such a last store, or a
// read in a method, leaves the order of the path no proof that the value
// goes unread. A local routine's store serves each of its calls: when the
// routine that owns the local reads it anywhere, the path is no proof either.
bool MayBeReadOutOfOrder(const TRefList& Path, const TRef& LastSet, const TAbsElement& Variable) {
  bool AnyRead = false, ReadInMethod = false;
  for (int32_t I = 0; I < Path.Count(); ++I)
    if (Path[I].IsRead()) {
      AnyRead = true;
      ReadInMethod = ReadInMethod || Path[I].Has(TRefFlag::InAnonMethod);
    }
  if (AnyRead && (ReadInMethod || LastSet.Has(TRefFlag::InAnonMethod))) return true;
  const TRefList* Refs = RefsOf(Variable);
  for (int32_t I = 0; !AnyRead && Refs != nullptr && I < Refs->Count(); ++I) AnyRead = (*Refs)[I].IsRead();
  return AnyRead && StoresForOtherCalls(Path, LastSet);
}

// R hands out where the variable keeps its value, to something that may
// keep it: its address or a dynamic array's buffer given as a pointer, to
// a pointer variable or to a constructor, whose object may hold it.
bool HandsOutStorage(const TRef& R, const TAbsElement& Variable) {
  const TPascalParameter* Param = R.Tag3();
  const bool ToConstructor =
      Param != nullptr && Param->SubprogOwner != nullptr && Param->SubprogOwner->IsConstructor();
  if (R.IsAddressTaken()) return R.IsAssignSource() || ToConstructor;
  if (TypeKindOf(&Variable) != ktArrayDyn || R.IsElementFollows() || !(R.IsValP() || R.Has(TRefFlag::ConstP)))
    return false;
  return ToConstructor && TypeKindOf(Param) == ktPointer;
}

// A write into the storage itself, which whoever holds its address sees: a
// dynamic array's whole value is a new buffer, one of its elements is not.
bool WritesIntoStorage(const TRef& Store, const TAbsElement& Variable) {
  const uint8_t Kind = TypeKindOf(&Variable);
  return Store.IsElementFollows() || Store.IsAlsoMemberAccess() || Kind == ktArrayStat || Kind == ktRecord;
}

}  // namespace

bool IsLastSetUnusedOnPath(const TRefList& Path, const TAbsElement& Variable, TRef& LastSet) {
  if (Variable.Globals == nullptr) return false;
  const TAnalysisGlobals& Globals = *Variable.Globals;
  bool AllPassedByReference = true;
  for (int32_t I = 0; I < Path.Count() && AllPassedByReference; ++I)
    AllPassedByReference = Path[I].IsOutP() || Path[I].IsVarP();
  if (AllPassedByReference) return false;

  int32_t Index = -1;
  for (int32_t I = Path.Count() - 1; I >= 0 && Index < 0; --I)
    if (Path[I].IsSet()) Index = I;
  LastSet = Index >= 0 ? Path[Index] : TRef();

  if (Index >= 0) {
    // A var argument, or an address handed out, may be read through later;
    // so may a copy into a pointer that stands for the writes made through
    // it (P := Pointer(S); Fill(P); Use(P^)).
    if (LastSet.IsVarP() || !LastSet.IsValueWrite() || (LastSet.IsRead() && LastSet.IsAssignSource())) return false;
    // What an object's default array property takes (Notes[0] := V) stays
    // in the object when the local is gone.
    if (LastSet.IsElementWrite() && HoldsObjectReference(Variable)) return false;
    if (LastSet.IsInLoop() || LastSet.IsFreed()) {
      if (IsArgumentOfSlot(Globals, LastSet, rsInc) || IsArgumentOfSlot(Globals, LastSet, rsDec)) return false;
      if (IsReadEarlierInStructure(Globals, Path, Index)) return false;
    }
    // A write into storage whose address went out before may be read
    // through that address later (View := Wrap(@Buffer); Buffer[0] := 0).
    if (WritesIntoStorage(LastSet, Variable))
      for (int32_t I = 0; I < Index; ++I)
        if (HandsOutStorage(Path[I], Variable)) return false;
  }
  if (LastSet.Loc != NoLoc && MayBeReadOutOfOrder(Path, LastSet, Variable)) return false;
  if (LastSet.Loc == NoLoc) {
    for (int32_t I = 0; I < Path.Count(); ++I)
      if (Path[I].IsRead()) return false;
  } else {
    if (LastSet.Has(TRefFlag::ParamWinApiInfo)) return false;
    for (int32_t I = Index + 1; I < Path.Count(); ++I)
      if (Path[I].IsRead()) return false;
  }
  if (LastSet.IsSet() && ReleasesHeldValue(Globals, Variable, LastSet)) return false;
  return !LastSet.Has(TRefFlag::ParamWinApiInfo);
}

bool IsSetButNotLaterUsed(const TAbsElement& Variable, TCheckContext& Context) {
  if (!ElementQualifiesForCheck(&Variable, Context.Id(), AdmitsWarn46) || IsScopeGuard(Variable, Context)) return false;
  TUsageListsPtr Lists;
  if (!IsUsageDecided(AnalyzeUsage(Context, Variable, Lists)) || Lists == nullptr) return false;
  bool Judged = false;
  for (int P = 0; P < Lists->Count(); ++P) {
    const TRefList* L = Lists->Items(P);
    if (L == nullptr || L->Count() == 0) continue;
    TRef LastSet;
    if (!IsLastSetUnusedOnPath(*L, Variable, LastSet) || LastSet.IsUnkP()) return false;
    Judged = true;
  }
  // Paths that never touch the local say nothing about its values.
  return Judged;
}

void AddWarnEventChecks(TCheckRegistry& Checks) {
  Checks.Add(ElementCheck("WARN62", IsStrucProcedureInWholeProject, OrphanEventHandler));
  Checks.Add(ElementCheck("WARN43", IsExactConstructor, NonPublicConstructor));
  Checks.Add(ElementCheck("WARN43", IsExactDestructor, NonPublicDestructor));
  Checks.Add(LocationCheck("WARN44", nullptr, CallsAsProcedure, TDetailName::Checked, false));
  Checks.Add(ElementCheck("WARN45", nullptr, MismatchedAccessors));
  Checks.Add(ElementCheck("WARN46", IsLocalCandidate, SetButNotLaterUsed));
}

}  // namespace kiv
