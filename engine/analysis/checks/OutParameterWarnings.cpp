// Out parameters read before they are set or never set, and locals set and
// then passed to an out parameter.
#include "analysis/checks/OutParameterWarnings.h"

#include <cstdint>

#include "analysis/checks/CheckAdmission.h"
#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/WarningHelpers.h"
#include "flow/CodeStructures.h"
#include "flow/UsageInRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/RoutineSlots.h"

namespace kiv {

namespace {

// WARN54: referenced variables and fields declared in a routine.
bool AdmitsWarn54(const TTraits& Has) {
  using enum TTrait;
  return IsVariableOrField(Has) && Has(Referenced) && Has(InRoutine);
}

bool IsParameterWithKnownArguments(const TAbsElement& Element, const TCheckContext& Context) {
  return Element.IsParameter() && HasKnownArguments(Element, Context);
}

bool OutParamReadBeforeSet(const TAbsElement& Element, TCheckContext& Context) {
  return IsOutParamReadBeforeSet(Element, Context);
}
bool SetBeforeOutArgument(const TAbsElement& Element, TCheckContext& Context) {
  Context.Findings.Clear();
  return IsSetBeforeOutArgument(Element, Context);
}

// The path passes no judgement: it ends in Halt or in a raise.
bool EndsAbruptly(const TRefList& Path) { return Path.GetFlag1() || Path.GetFlag2(); }

// The path ends where it goes round an endless loop again ("while True",
// "until False"): it comes back to no caller from there, so what it leaves
// unset is not returned; what it reads before that is read all the same.
bool ReturnsAtEnd(const TRefList& Path) { return !EndsAbruptly(Path) && !Path.LoopsBack(); }

// A routine that never returns, or whose every path raises, has no use for
// its out parameters.
bool NeverReturnsNormally(const TAbsSubprog& Routine, const TCheckContext& Context) {
  if (Routine.HasDirective(drNoReturn)) return true;
  const TCodeStructures* Structures = CodeStructuresOf(Context);
  return Structures != nullptr && Structures->BodyNeverReturns(Routine);
}

// Some path of the routine comes back to its caller without giving the out
// parameter a value (one that ends in Halt or a raise comes back to none),
// or the routine has too many paths to tell. What assembler code does with
// it is not known.
bool MayLeaveOutParamUnset(const TPascalParameter* Parameter, TCheckContext& Context) {
  const TAbsSubprog* Routine = Parameter != nullptr ? Parameter->SubprogOwner : nullptr;
  if (Routine == nullptr || RunsAsmCode(*Routine)) return false;
  TUsageListsPtr Lists;
  const uint16_t Usage = AnalyzeUsage(Context, *Parameter, Lists, Routine);
  if (Usage == kUsageTooComplex) return true;
  if (!IsUsageDecided(Usage) || Lists == nullptr) return false;
  for (int P = 0; P < Lists->Count(); ++P) {
    const TRefList* L = Lists->Items(P);
    if (L != nullptr && ReturnsAtEnd(*L) && !L->HasSetRef()) return true;
  }
  return false;
}

// A read of a managed out parameter after Index and before any set that
// takes its value as it is: not as a var argument, not through a cast, not
// as an argument of unknown passing kind.
bool ReadsUndefinedAfter(const TRefList& Path, int32_t Index) {
  for (int32_t K = Index + 1; K < Path.Count(); ++K) {
    const TRef& R = Path[K];
    if (R.IsSet()) return false;
    if (!R.IsRead() || R.IsSafeRead() || R.IsVarP()) continue;
    return !R.IsTypecasted() && !R.IsUnkP();
  }
  return false;
}

}  // namespace

bool IsOutParamReadBeforeSet(const TAbsElement& Parameter, TCheckContext& Context) {
  if (!ElementQualifiesForCheck(&Parameter, Context.Id(), AdmitsWarn51)) return false;
  const TAbsSubprog* Routine = AsBase(&Parameter)->SubprogOwner;
  if (Routine == nullptr) return false;
  // A type from a unit not found may be a record, whose out parameters are
  // left alone.
  if (const TAbsTypedElement* Typed = AsTyped(&Parameter); Typed == nullptr || HasTypeNotFound(*Typed)) return false;
  // A variable declared absolute at the parameter reads and writes it under
  // its own name.
  if (const TAbsPascalVariable* V = AsVariable(&Parameter); V != nullptr && V->IsAbsolute()) return false;
  // Assembler code in the routine may well write it, whether it names the
  // parameter or not: what its instructions do is not known.
  if (RunsAsmCode(*Routine)) return false;
  if (const TRefList* Refs = RefsOf(Parameter); Refs != nullptr)
    for (int32_t I = 0; I < Refs->Count(); ++I)
      if ((*Refs)[I].Has(TRefFlag::AsmCode)) return false;
  // A managed out parameter (string, dynamic array, interface, variant)
  // holds the empty value the caller gives it by clearing the argument
  // before the call: a path that leaves it unset returns that value, and a
  // routine that takes it as a var argument reads that value. What counts
  // is a read of it before a set, which sees the empty value and never the
  // caller's.
  const TAbsTypedElement* Typed = AsTyped(&Parameter);
  const bool Managed = Typed != nullptr && Typed->IsManaged();
  TUsageListsPtr Lists;
  if (!IsUsageDecided(AnalyzeUsage(Context, Parameter, Lists, Routine)) || Lists == nullptr) return false;
  bool Touched = false;
  for (int P = 0; P < Lists->Count() && !Touched; ++P)
    Touched = Lists->Items(P) != nullptr && Lists->Items(P)->Count() > 0;
  // Never named in its routine: never set, unless the routine never comes
  // back to its caller.
  if (!Touched) return !Managed && !NeverReturnsNormally(*Routine, Context);
  // A reference the paths mark initialized gives the parameter a value as a
  // set does: a call of a method of the record it is cast to on it
  // (TRec(Value).Init), and what follows the call. Handed to a routine whose
  // code is hidden (external, called through a procedural type, assembler
  // that takes it in a register), the parameter may be read there, but may
  // as well be written first: that possible read is no first read, and the
  // argument's write gives the value.
  const auto givenFirst = [Routine](const TRefList& L) {
    for (int32_t K = 0; K < L.Count(); ++K) {
      const TRef& R = L[K];
      if (ReadsBeforeHiddenArgumentWrite(L, K, *Routine)) continue;
      if (R.IsRead() || R.IsSet() || R.IsInitialized()) return R.IsSet() || R.IsInitialized();
    }
    return false;
  };
  for (int P = 0; P < Lists->Count(); ++P) {
    const TRefList* L = Lists->Items(P);
    if (L == nullptr || EndsAbruptly(*L)) continue;
    // Handed to a routine whose parameters are not known, it may be given
    // its value there.
    if (!L->HasSetOrInitializedRef()) {
      if (L->HasUnkPRef()) continue;
      if (!Managed && ReturnsAtEnd(*L)) return true;
    }
    if (givenFirst(*L)) continue;
    int32_t Index = -1;
    TRef Read;
    L->FindFirstUnsafeRead(Index, Read);
    if (Index < 0 || Read.Loc == NoLoc || Read.IsTypecasted() || Read.IsUnkP()) continue;
    if (!Managed || !Read.IsVarP() || ReadsUndefinedAfter(*L, Index)) return true;
  }
  return false;
}

bool IsSetBeforeOutArgument(const TAbsElement& Variable, TCheckContext& Context) {
  if (!ElementQualifiesForCheck(&Variable, Context.Id(), AdmitsWarn54) || Variable.Globals == nullptr) return false;
  TUsageListsPtr Lists;
  if (!IsUsageDecided(AnalyzeUsage(Context, Variable, Lists)) || Lists == nullptr) return false;
  const TAnalysisGlobals& Globals = *Variable.Globals;
  // The compiler clears a managed variable handed to an out parameter; an
  // unmanaged one keeps its value when the routine returns without setting
  // the parameter, and then that value is what the caller goes on with.
  const TAbsTypedElement* Typed = AsTyped(&Variable);
  const bool Unmanaged = Typed != nullptr && Typed->IsUnmanaged();
  // Cast to a managed parameter's type (RawUtf8(P)), an unmanaged variable
  // is cleared as that type before the call: its value is released, and a
  // value it was given (P := nil) is what makes that safe.
  const auto mayKeepValue = [&](const TRef& R) {
    const TPascalParameter* Param = R.Tag3();
    return Unmanaged && (MayLeaveOutParamUnset(Param, Context) || (Param != nullptr && Param->IsManaged()));
  };
  const TCodeStructures* Structures = CodeStructuresOf(Context);
  const TAbsBaseElement* Base = AsBase(&Variable);
  // A value set and then handed to an out parameter before any read or var
  // parameter takes the variable: one walk along each path, remembering
  // whether such a value waits for the next out or var argument. A read in
  // between uses the value, also one in the same call before the out pass
  // (Next(P^.Item, P)).
  const auto isValueSet = [&](const TRef& A) {
    if (!A.IsValueWrite() || A.IsOutP() || A.IsVarP() || A.IsCreated()) return false;
    // A length given by SetLength is no value that the out argument throws away.
    return !IsArgumentOfSlot(Globals, A, rsSetLength1) && !IsArgumentOfSlot(Globals, A, rsSetLength2);
  };
  // The value set at Loc is read on some path before anything replaces it:
  // a path that skips the out argument needs it (X := False; if C then
  // Get(X); Use(X)).
  const auto usedOnSomePath = [&](const TLoc& Loc) {
    for (int P = 0; P < Lists->Count(); ++P) {
      const TRefList* L = Lists->Items(P);
      if (L == nullptr) continue;
      for (int32_t K = 0; K < L->Count(); ++K) {
        if ((*L)[K].Loc != Loc || !isValueSet((*L)[K])) continue;
        for (int32_t M = K + 1; M < L->Count(); ++M) {
          const TRef& R = (*L)[M];
          if (R.IsRead() || R.IsVarP()) return true;
          if (R.IsSet()) break;
        }
      }
    }
    return false;
  };
  for (int P = 0; P < Lists->Count(); ++P) {
    const TRefList* L = Lists->Items(P);
    if (L == nullptr) continue;
    int32_t Found = -1, SetAt = -1;
    for (int32_t K = 0; K < L->Count(); ++K) {
      const TRef& R = (*L)[K];
      if (SetAt >= 0) {
        if (R.IsVarP() || R.IsRead()) {
          SetAt = -1;
        } else if (R.IsOutP() && !R.IsElementFollows() && !R.IsAlsoMemberAccess() && mayKeepValue(R)) {
          SetAt = -1;
        } else if (R.IsOutP() && !R.IsElementFollows() && !R.IsAlsoMemberAccess()) {
          Found = K;
          break;
        }
      }
      if (SetAt < 0 && isValueSet(R)) SetAt = K;
    }
    // A call that raises before the out argument is set leaves the value
    // given before to a finally or except part that reads it (P := nil; try
    // Alloc(P, N); ... finally FreeMem(P) end).
    if (Found >= 0 && !(*L)[Found].IsImplicit() && !usedOnSomePath((*L)[SetAt].Loc) &&
        !(Structures != nullptr && Base != nullptr &&
          HandlerMayReadValueBefore(*Base, (*L)[SetAt], (*L)[Found], *Structures))) {
      Context.Findings.Add((*L)[Found].Loc, const_cast<TAbsElement*>(&Variable));
      return true;
    }
  }
  return false;
}

void AddWarnOutParameterChecks(TCheckRegistry& Checks) {
  Checks.Add(ElementCheck("WARN51", IsParameterWithKnownArguments, OutParamReadBeforeSet));
  Checks.Add(ElementCheck("WARN54", nullptr, SetBeforeOutArgument));
}

}  // namespace kiv
