// Identifiers never used, and locals used only inside the routine's local
// routines.
#include "analysis/checks/Reductions.h"

#include "analysis/checks/CheckConditions.h"
#include "flow/UsageInRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/ReferenceList.h"
#include "model/RoutineQueries.h"
#include "model/TypeKinds.h"
#include "model/UnusedExemptions.h"
#include "model/UsagePredicates.h"

namespace kiv {

namespace {

bool NeverUsedGate(const TAbsElement& Element, const TCheckContext& Context) {
  return Element.IsBaseElement() && MeetsUsageCondition(Element, Context);
}

// A parameter belongs to its routine's signature: it is no local the
// routine could drop.
bool LocalNeverUsedGate(const TAbsElement& Element, const TCheckContext&) {
  return Element.IsBaseElement() && AsBase(&Element)->IsLocalScope() && !Element.IsParameter();
}

bool KnownArgumentsGate(const TAbsElement& Element, const TCheckContext& Context) {
  return Element.IsBaseElement() && HasKnownArguments(Element, Context);
}

// A member copied into an instance of a generic type is declared where its
// generic's own member is, and that member is judged itself: one
// declaration, one finding.
bool IsMemberCopiedIntoInstance(const TAbsBaseElement& Element) { return Element.GenericMember() != nullptr; }

bool NeverUsed(const TAbsElement& Element, TCheckContext&) {
  const TAbsBaseElement* E = AsBase(&Element);
  return !IsMemberCopiedIntoInstance(*E) && IsNeverUsed(E);
}

// The local routine that uses the variable keeps its value from one call
// to the next: some path of it reads the variable before setting it (a
// value an earlier call worked out). Declared in the routine, it would lose
// that value.
bool KeepsValueBetweenCalls(const TAbsElement& Element, TCheckContext& Context) {
  const TAbsBaseElement* B = AsBase(&Element);
  if (B == nullptr || B->Refs == nullptr || Element.Globals == nullptr) return false;
  const TRefList& Refs = *B->Refs;
  const TAbsSubprog* Nested = nullptr;
  for (int32_t I = 0; I < Refs.Count() && Nested == nullptr; ++I)
    if (Refs[I].IsRead()) Nested = FindSubprogAt(*Element.Globals, Refs[I].Loc);
  if (Nested == nullptr) return false;
  TUsageListsPtr Lists;
  if (!IsUsageDecided(AnalyzeUsage(Context, Element, Lists, Nested)) || Lists == nullptr) return false;
  // A pass to a var parameter reads the value only possibly: the receiver
  // may just write it.
  for (int P = 0; P < Lists->Count(); ++P) {
    const TRefList* L = Lists->Items(P);
    for (int32_t I = 0; L != nullptr && I < L->Count(); ++I) {
      const TRef& R = (*L)[I];
      if (R.IsSet() || R.IsInitialized()) break;
      if (R.IsRead() && !R.IsVarP() && !R.IsOutP() && !R.IsUnkP()) return true;
    }
  }
  return false;
}

bool UsedInOneLocalRoutine(const TAbsElement& Element, TCheckContext& Context) {
  return IsUsedOnlyInNestedSubprogs(AsBase(&Element), false) && !KeepsValueBetweenCalls(Element, Context);
}

bool UsedInSeveralLocalRoutines(const TAbsElement& Element, TCheckContext&) {
  return IsUsedOnlyInNestedSubprogs(AsBase(&Element), true);
}

// A property and its redeclarations without a type (property Size; in a
// descendant, published there, or given a new default) are one property
// under several visibilities. Such a redeclaration adds no identifier: it
// names the ancestor's property, which is used by it and cannot be removed
// while it stands. One that names accessors of its own (property Size read
// GetSize;) is judged by its own uses, which reach those accessors.
bool IsUsedAsRedeclaredProperty(const TAbsBaseElement& Element) {
  if (!Element.IsProperty()) return false;
  const TPascalProperty& P = static_cast<const TPascalProperty&>(Element);
  if (P.IsRedeclaredBelow) return true;
  return IsPropertyRedeclaration(P) && P.ReadObj == nullptr && P.WriteObj == nullptr;
}

// A routine named where no routine's body is, in a typed constant's or a
// variable's first value (a table of handlers), is handed out from there;
// no caller is noted for such a name, so the routine's callers alone do
// not tell whether it is used.
bool IsNamedOutsideRoutines(const TAbsSubprog& Subprog) {
  if (Subprog.Refs == nullptr || Subprog.Globals == nullptr) return false;
  const TRefList& Refs = *Subprog.Refs;
  for (int32_t I = 0; I < Refs.Count(); ++I)
    if (FindSubprogAt(*Subprog.Globals, Refs[I].Loc) == nullptr) return true;
  return false;
}

// The IDE calls the Register procedure that a unit of a package it installs
// declares in its interface, without parameters and spelt so; no code of the
// package calls it.
bool IsUnitRegisterProcedure(const TAbsBaseElement& Element) {
  if (!Element.IsProcedure() || !Element.IsInterfacedScope() || Element.Owner != nullptr) return false;
  const TAbsSubprog* Subprog = AsSubprog(&Element);
  return Subprog != nullptr && Subprog->ParamCount() == 0 && Element.GetName() == "Register";
}

}  // namespace

bool IsNeverUsed(const TAbsBaseElement* Element) {
  if (Element == nullptr || IsInterfaceOwned(Element)) return false;
  const TAnalysisGlobals* g = Element->Globals;
  if (g != nullptr && Element == g->PredefinedTypeRegister.Self) return false;

  const TAbsSubprog* subprog = AsSubprog(Element);
  if (Element->IsUsed())
    return subprog != nullptr && !subprog->HasFormRefFlag() && !subprog->IsOverride() && subprog->IsCalledOnlyBySelf() &&
           !IsNamedOutsideRoutines(*subprog);
  if ((Element->IsConstructor() || Element->IsDestructor()) && Element->IsClassLevelMember()) return false;
  // A published method is found by name through the class's run-time type
  // information (test frameworks, streaming), and streaming a component in
  // or out calls the accessors of its published properties: they are
  // called where no code names them.
  if (subprog != nullptr && IsReachedThroughRtti(*subprog)) return false;
  if (IsUnitRegisterProcedure(*Element)) return false;
  // The signature of a procedural type.
  if (Element->IsProcTypeSub()) return false;

  // A member of a generic instance is judged by the generic's member of
  // that name (its ancestors searched too).
  if (Element->IsMemberKind() && AsType(Element->Owner) != nullptr && Element->Owner->IsGenericInstance()) {
    if (const TPascalType* generic = AsType(Element->Owner->BaseGenericType)) {
      TAbsBaseElement* member = nullptr;
      if (generic->Members.FindMember(Element->NameId, member) && member != nullptr && member->IsUsed()) return false;
    }
  }
  if (IsExemptFromUnused(Element) || HoldsEnumerationPosition(Element) || HoldsRecordLayoutPlace(Element) ||
      IsUsedAsRedeclaredProperty(*Element))
    return false;

  if (Element->IsParameter() && Element->SubprogOwner != nullptr) {
    const TAbsSubprog* r = Element->SubprogOwner;
    if (r->IsOverride() || r->IsVirtualOrDynamic()) return false;
    // An event handler's type and a message method's dispatch fix the
    // parameters.
    if (IsEventHandler(r) || r->IsMessageHandler()) return false;
    if (r->NameId == 0 || HasInterfaceMethodLink(r) || r->IsAsmMacro()) return false;
    // Passed as an argument, or kept as a procedural value: the receiving
    // type fixes the parameters.
    if (HasRefWith(r, TRefFlag::ValP) || HasRefWith(r, TRefFlag::UnkP) || IsHandedOnAsValue(*r)) return false;
    if (IsNamedByProperty(*r)) return false;
    if (g != nullptr && Element->NameId == g->WellKnown.Sender && IsObjectTypedVariable(Element)) return false;
  }
  if (const TAbsSubprog* owner = Element->SubprogOwner)
    if (owner->IsAsmCode() || owner->IsAsmMacro() || owner->IsAssembler()) return false;
  if (Element->IsFieldInstance() && !Element->HasUsedOwner()) return false;
  return !Element->IsOverride();
}

void AddReductionChecks(TCheckRegistry& Checks) {
  Checks.Add(ElementCheck("REDU1", NeverUsedGate, NeverUsed));
  Checks.Add(ElementCheck("REDU2", KnownArgumentsGate, UsedInOneLocalRoutine));
  Checks.Add(ElementCheck("REDU3", KnownArgumentsGate, UsedInSeveralLocalRoutines));
  Checks.Add(ElementCheck("REDU24", LocalNeverUsedGate, NeverUsed));
}

}  // namespace kiv
