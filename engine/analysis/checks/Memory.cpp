// How objects held in variables are created and freed: frees outside any
// try statement, creations inside the protected part of the try-finally that
// frees them, creations and frees that do not balance on a code path, and
// objects created twice, read before their creation or after their free.
#include <algorithm>
#include <cctype>
#include <exception>
#include <iterator>
#include <string>

#include "analysis/checks/CheckAdmission.h"
#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/CheckFamilies.h"
#include "analysis/checks/CheckRegistry.h"
#include "analysis/checks/Reductions.h"
#include "analysis/checks/StrongWarnings.h"
#include "flow/CodeStructures.h"
#include "flow/CompositeExpressions.h"
#include "flow/ControlStructures.h"
#include "flow/UsageInRoutines.h"
#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/ClassHierarchy.h"
#include "model/Elements.h"
#include "model/ObjectLifeCycle.h"
#include "model/RoutineQueries.h"
#include "model/TypeKinds.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// MEMO6: referenced local class-typed variables, not absolute.
bool AdmitsMemo6(const TTraits& Has) {
  using enum TTrait;
  return Has(Variable) && Has(Referenced) && Has(LocalScope) && Has(ClassTyped) && !Has(Absolute);
}

const TRefList* RefsOf(const TAbsElement& Element) {
  const TAbsBaseElement* Base = AsBase(&Element);
  return Base != nullptr ? Base->Refs.get() : nullptr;
}

bool HasRefs(const TAbsElement& Element) {
  const TRefList* Refs = RefsOf(Element);
  return Refs != nullptr && Refs->Count() > 0;
}

// The index of the first reference of L from Start on with Flag; -1 when none.
int32_t FirstWith(const TRefList& L, TRefFlag Flag, int32_t Start = 0) {
  for (int32_t I = std::max(Start, 0); I < L.Count(); ++I)
    if (L[I].Has(Flag)) return I;
  return -1;
}

// --- frees outside try statements ---

// A free is unprotected unless a creation just before it makes the pair
// one step: the free directly after the creation, on the next line or with
// nothing but blank and comment lines between (Local), or on the very next
// line (non-local).
// A non-local object freed where its holder's life ends: in a routine that
// ends an object's life (the destructor, a tear-down ...) or in one a
// destructor calls (a Clear or Cleanup of the class, to which the destructor
// hands the object's end).
bool IsFreedForDestructor(const TAnalysisGlobals& Globals, const TLoc& Loc) {
  const TAbsSubprog* Routine = FindSubprogAt(Globals, Loc);
  if (Routine == nullptr) return false;
  for (const TAbsSubprog* Caller : Routine->CalledBy)
    if (Caller != nullptr && Caller->IsDestructor()) return true;
  return false;
}

bool IsFreedWhereLifeEnds(const TRefList& Refs, const TAnalysisGlobals& Globals) {
  for (int32_t J = 0; J < Refs.Count(); ++J)
    if (Refs[J].Has(TRefFlag::Freed) &&
        (EndsObjectLife(Globals, Refs[J].Loc) || IsFreedForDestructor(Globals, Refs[J].Loc)))
      return true;
  return false;
}

// The free of Refs[I] gives the variable a value in its routine: FreeAndNil
// empties it, or the next reference there sets it (to nil, to a new object,
// or to a value taken from elsewhere).
bool IsSetAfterFree(const TRefList& Refs, int32_t I, const TAnalysisGlobals& Globals) {
  if (Refs[I].Has(TRefFlag::Set)) return true;
  if (I + 1 >= Refs.Count()) return false;
  const TRef& Next = Refs[I + 1];
  return Next.Has(TRefFlag::Set) && FindSubprogAt(Globals, Next.Loc) == FindSubprogAt(Globals, Refs[I].Loc);
}

// A non-local object freed again where its holder's life ends may be freed
// before that, outside any try: to make room for its next object, or
// emptied so that the end frees nothing twice. A free skipped by an
// exception leaves the object to the end, which frees it.
bool IsFreedBeforeLifeEnds(const TRefList& Refs, int32_t I, const TAnalysisGlobals& Globals) {
  return IsSetAfterFree(Refs, I, Globals) && IsFreedWhereLifeEnds(Refs, Globals);
}

// A non-local object freed in a routine that ends what the routine that
// created it began (StopServer beside RunServer).
bool IsFreedAtEndOfCreator(const TRefList& Refs, const TLoc& Loc, const TAnalysisGlobals& Globals) {
  const TAbsSubprog* Routine = FindSubprogAt(Globals, Loc);
  if (Routine == nullptr) return false;
  for (int32_t J = 0; J < Refs.Count(); ++J)
    if (Refs[J].Has(TRefFlag::Created))
      if (const TAbsSubprog* Creator = FindSubprogAt(Globals, Refs[J].Loc);
          Creator != nullptr && Creator != Routine && EndsLifeBegunIn(*Routine, *Creator))
        return true;
  return false;
}

// The two locations lie in the two branches of one if statement: no run
// passes both, so the free at one frees nothing the creation at the other
// made.
bool InOppositeBranches(const TLoc& A, const TLoc& B, const TCodeStructures& Structures) {
  TChainGuard Guard;
  for (const TStructure* S = FindIfStructureAt(A, Structures); S != nullptr && Guard.Next(S); S = S->Parent) {
    if (!S->IsIfStructure() || S->MainBlock == nullptr) continue;
    const TIfStructure& If = static_cast<const TIfStructure&>(*S);
    if (If.ElseBlock == nullptr) continue;
    const auto InElse = [&If](const TLoc& L) { return LocInRange(L, If.ElseBlock->StartLoc, If.ElseBlock->StopLoc); };
    if ((If.InMainBlock(A) && InElse(B)) || (InElse(A) && If.InMainBlock(B))) return true;
  }
  return false;
}

bool HasUnprotectedFree(const TAbsElement& Element, TCheckContext& Context, bool Local) {
  const TRefList* Refs = RefsOf(Element);
  if (Refs == nullptr || Refs->Count() == 0) return false;
  const TCodeStructures* Structures = CodeStructuresOf(Context);
  if (Structures == nullptr) return false;
  const TSourceModuleList& Modules = SourceModulesOf(Context.Globals);
  const bool Honoured = Context.HonoursSuppressedLines();
  const TCheckIdent& Id = Context.Id();
  int32_t Created = -1;
  for (int32_t I = 0; I < Refs->Count() && Created < 0; ++I)
    if ((*Refs)[I].Has(TRefFlag::Created) && !IsReportSuppressedAt(Modules, (*Refs)[I].Loc, Id.Section, Id.Number))
      Created = I;
  if (Created < 0) return false;
  const TLoc C = (*Refs)[Created].Loc;
  for (int32_t I = 0; I < Refs->Count(); ++I) {
    const TRef& F = (*Refs)[I];
    if (Honoured && IsReportSuppressedAt(Modules, F.Loc, Id.Section, Id.Number)) continue;
    if (!F.Has(TRefFlag::Freed) || !IsOutsideTryInSubprog(Context.Globals, F.Loc, *Structures)) continue;
    if (!Local && (IsFreedBeforeLifeEnds(*Refs, I, Context.Globals) || IsFreedForDestructor(Context.Globals, F.Loc) ||
                   IsFreedAtEndOfCreator(*Refs, F.Loc, Context.Globals)))
      continue;
    if (InOppositeBranches(C, F.Loc, *Structures)) continue;
    bool Follows;
    if (Local) {
      Follows = F.Loc.ModIdx == C.ModIdx && C.ModIdx >= 0 && C.ModIdx != kSystemModule &&
                C.ModIdx < Modules.Count();
      if (Follows) {
        const TSourceModule& Module = Modules.Module(C.ModIdx);
        for (int32_t Line = C.Position + 1; Line < F.Loc.Position && Follows; ++Line)
          Follows = Module.IsBlankOrCommentLine(Line);
      }
    } else {
      Follows = F.Loc.Position == C.Position + 1;
    }
    if (!Follows) return true;
  }
  return false;
}

bool HasUnprotectedLocalFree(const TAbsElement& Element, TCheckContext& Context) {
  return HasRefs(Element) && IsLocalIdentifier(Element) && HasUnprotectedFree(Element, Context, true);
}

bool HasUnprotectedNonLocalFree(const TAbsElement& Element, TCheckContext& Context) {
  const TAbsBaseElement* E = AsBase(&Element);
  return E != nullptr && !E->IsLocalScope() && !E->IsAbsolute() && HasUnprotectedFree(Element, Context, false);
}

// --- creation inside the try-finally that frees ---

// The innermost try statement around Loc, when it is one.
const TTryStructure* TryAt(const TLoc& Loc, const TCodeStructures& Structures) {
  const TTryStructure* T = FindTryStructureAt(Loc, Structures);
  return T != nullptr && T->IsTryStructure() ? T : nullptr;
}

// The try statement whose protected part holds the reference: the innermost
// one around its line, or the one around that when the reference is written
// before the try keyword on the keyword's line.
const TTryStructure* TryHolding(const TRef& Ref, const TCodeStructures& Structures) {
  const TTryStructure* T = TryAt(Ref.Loc, Structures);
  TChainGuard Guard;
  while (T != nullptr && T->PrecedesKeyword(Ref.Loc, Ref.StatSeqNo) && Guard.Next(T)) {
    const TStructure* S = T->Parent;
    while (S != nullptr && !S->IsTryStructure() && Guard.Next(S)) S = S->Parent;
    T = static_cast<const TTryStructure*>(S);
  }
  return T;
}

// The variable is assigned before the creation, by its last assignment
// before the try statement or in the statements the try guards directly
// (not under a condition or in a loop there), to nil or to a value it holds
// (a function's result): a creation inside the try that fails leaves that
// value for the finally to free.
bool IsSetBeforeCreation(const TRefList& Refs, const TTryStructure& T, const TRef& Create,
                         const TCodeStructures& Structures) {
  const TRef* Last = nullptr;
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    const TRef& R = Refs[I];
    if (!R.Has(TRefFlag::Set) || R.Loc.ModIdx != T.StartLoc.ModIdx) continue;
    const bool BeforeTry = R.Loc.Position < T.StartLoc.Position || T.PrecedesKeyword(R.Loc, R.StatSeqNo);
    const bool GuardedFirst = !BeforeTry && R.Loc.Position < Create.Loc.Position && !T.InFinallyPart(R.Loc) &&
                              FindInnermostStructureAt(R.Loc, Structures) == &T;
    if ((BeforeTry || GuardedFirst) && (Last == nullptr || Last->Loc.Position <= R.Loc.Position)) Last = &R;
  }
  return Last != nullptr && !Last->Has(TRefFlag::Created);
}

// Only a local holds garbage until its first assignment: a global variable or
// a field starts as nil, so a failed creation leaves the finally nil or the
// object held before.
bool IsCreatedInsideTryFinally(const TAbsElement& Element, TCheckContext& Context) {
  if (!IsLocalIdentifier(Element)) return false;
  const TRefList* Refs = RefsOf(Element);
  const TCodeStructures* Structures = CodeStructuresOf(Context);
  if (Refs == nullptr || Refs->Count() == 0 || Structures == nullptr) return false;
  for (int32_t A = 0; A < Refs->Count(); ++A) {
    const TRef& Create = (*Refs)[A];
    if (!Create.Has(TRefFlag::Set) || !Create.Has(TRefFlag::Created)) continue;
    const TTryStructure* T = TryHolding(Create, *Structures);
    // The protected part: inside the statement, before its finally part.
    if (T == nullptr || T->ExceptLine != -1 || !StructureContains(T, Create.Loc) || T->InFinallyPart(Create.Loc) ||
        IsSetBeforeCreation(*Refs, *T, Create, *Structures))
      continue;
    for (int32_t B = 0; B < Refs->Count(); ++B) {
      const TRef& Free = (*Refs)[B];
      if (B == A || !Free.Has(TRefFlag::Read) || !Free.Has(TRefFlag::Freed) || !IsReportableLoc(Context, Free.Loc))
        continue;
      const TTryStructure* T2 = TryAt(Free.Loc, *Structures);
      if (T2 != nullptr && T2->FinallyLine != -1 && T2->InFinallyPart(Free.Loc) &&
          T2->StartLoc.ModIdx == T->StartLoc.ModIdx && T2->StartLoc.Position == T->StartLoc.Position)
        return true;
    }
  }
  return false;
}

// --- creations and frees along the code paths ---

bool IsNamed(const TAbsElement* Element, std::string_view LowerName) {
  if (Element == nullptr) return false;
  std::string Name = Element->GetName();
  std::transform(Name.begin(), Name.end(), Name.begin(), [](unsigned char C) { return std::tolower(C); });
  return Name == LowerName;
}

// A control's life ends with its parent's: nobody frees it by hand.
bool IsControlTyped(const TAbsBaseElement& E, const TAnalysisGlobals& Globals) {
  const TAbsBaseElement* Control = Globals.PredefinedTypeRegister.ControlClass;
  const int32_t ControlId = Globals.WellKnown.TControl;
  int Guard = 0;
  for (const TAbsBaseElement* T = E.PasType; T != nullptr && Guard < 256; T = T->Owner, ++Guard)
    if (T == Control || (ControlId >= 0 && T->IsType() && T->NameId == ControlId)) return true;
  return false;
}

// The type is a collection class: TCollection or a class derived from it.
bool IsCollectionTyped(const TAbsBaseElement* Type) {
  int Guard = 0;
  for (const TAbsBaseElement* T = Type; T != nullptr && T->IsType() && Guard < 256; T = T->Owner, ++Guard)
    if (IsNamed(T, "tcollection")) return true;
  return false;
}

// The class is a component of the class library, by its own name or an
// ancestor's: TComponent, or a form, a menu item or a control the run knows
// by name whose unit it may not read.
bool IsComponentLike(const TAbsElement* Type, const TWellKnownNames& W) {
  const int32_t Components[] = {W.TComponent,      W.TControl,  W.TWinControl, W.TGraphicControl,
                                W.TForm,           W.TCustomForm, W.TMenuItem,   W.TCommonCustomForm,
                                W.TButtonControl,  W.TCustomEdit, W.TTabSheet,   W.TCustomLabel};
  return Type != nullptr && OwnerChainHasNameId(Type, Components, static_cast<int>(std::size(Components)) - 1);
}

// The class of the method a location lies in (through the routines nested
// in it), nil outside a method.
const TAbsElement* MethodClassAt(const TAnalysisGlobals& Globals, const TLoc& Loc) {
  const TAbsSubprog* Routine = FindSubprogAt(Globals, Loc);
  for (int Guard = 0; Routine != nullptr && Guard < 64; ++Guard) {
    if (Routine->Owner != nullptr && Routine->Owner->IsType()) return Routine->Owner;
    Routine = Routine->SubprogOwner;
  }
  return nullptr;
}

// The expression only names an element, alone or by a member path (Self,
// FMenu, Self.FMenu).
bool DesignatesOnly(const TExpression& Expr) {
  if (Expr.RToks.empty() || Expr.RToks.back() == etDot) return false;
  for (TExprToken K : Expr.RToks)
    if (K != etSymbol && K != etVar && K != etDot) return false;
  return true;
}

// The creation passes a single argument that is a component (Self in a
// method of a component class, or a variable, field or parameter of one) to
// a constructor the run does not see: the class, or the ancestor whose
// constructor it inherits, is of a unit the run does not read, so the run
// binds a constructor that takes no argument at all. A component handed to
// the one parameter of a component's constructor is its owner.
bool IsCreatedWithUnseenOwner(const TRef& Ref, const TAbsSubprog* Constructor, const TAnalysisGlobals& Globals) {
  if (Constructor != nullptr && Constructor->ParamCount() > 0) return false;
  const TExpression* Creation = RunCompositeExpression(Globals, Ref.ExprIndex1());
  if (Creation == nullptr) return false;
  const TExpression* Argument = nullptr;
  int Arguments = 0;
  for (const auto& Sub : Creation->SubExpressions)
    if (Sub != nullptr && Sub->ContextKind == ecParam) {
      ++Arguments;
      Argument = Sub->AsExpression();
    }
  if (Arguments != 1 || Argument == nullptr || !DesignatesOnly(*Argument)) return false;
  const TAbsElement* Given = Argument->RObjs.back();
  if (Given == nullptr || Given->IsType() || Given->IsSubprog()) return false;
  if (IsNamed(Given, "self")) return IsComponentLike(MethodClassAt(Globals, Ref.Loc), Globals.WellKnown);
  const TAbsBaseElement* Holder = AsBase(Given);
  return Holder != nullptr && IsComponentLike(Holder->PasType, Globals.WellKnown);
}

// The creation passes a constructor parameter that names the object's
// owner (a TComponent parameter called ...Owner..., or the collection of a
// collection item) an argument other than nil: the owner frees it.
bool IsCreatedWithOwner(const TRef& Ref, const TAnalysisGlobals& Globals) {
  TAbsSubprog* Constructor = AsSubprog(Ref.Tag2());
  if (Ref.ExprIndex1() > 0 && IsCreatedWithUnseenOwner(Ref, Constructor, Globals)) return true;
  if (Constructor == nullptr || !Constructor->IsConstructor()) return false;
  for (int P = 0; P < Constructor->ParamCount(); ++P) {
    const TPascalParameter* Param = Constructor->ParamOrNil(P);
    if (Param == nullptr || Param->PasType == nullptr) continue;
    std::string Name = Param->GetName();
    std::transform(Name.begin(), Name.end(), Name.begin(), [](unsigned char C) { return std::tolower(C); });
    const bool ComponentOwner =
        Param->PasType->NameId == Globals.WellKnown.TComponent && Name.find("owner") != std::string::npos;
    if (!ComponentOwner && !IsCollectionTyped(Param->PasType)) continue;
    if (Ref.ExprIndex1() <= 0) continue;
    const TExpression* Expr = RunCompositeExpression(Globals, Ref.ExprIndex1());
    if (Expr != nullptr && !Expr->SubExpressions.empty() && Expr->SubExpressions.front() != nullptr &&
        Expr->SubExpressions.front()->ValueKind() != vkNil)
      return true;
  }
  return false;
}

// The reference hands the object itself to someone who keeps it: passed
// to a routine (List.Add(Obj)), assigned to another holder (a field, Result)
// or raised. Its free is then no longer the local's business.
bool HandsObjectOver(const TAbsElement& Element, const TRef& R, const TCodeStructures* Structures) {
  if (!R.Has(TRefFlag::Read) || R.Has(TRefFlag::Freed) || R.Has(TRefFlag::AlsoMemberAccess)) return false;
  if (R.Has(TRefFlag::ValP) || R.Has(TRefFlag::ConstP) || R.Has(TRefFlag::VarP) || R.Has(TRefFlag::OutP) ||
      R.Has(TRefFlag::AssignSource))
    return true;
  if (Structures == nullptr) return false;
  for (const TRaise& Raise : Structures->Raises)
    if (Raise.StartLoc.ModIdx == R.Loc.ModIdx && Raise.StartLoc.Position <= R.Loc.Position &&
        R.Loc.Position <= std::max(Raise.StopLoc.Position, Raise.StartLoc.Position) &&
        SameText(Raise.Text, Element.GetName()))
      return true;
  return false;
}

bool HasUnbalancedCreateFree(const TAbsElement& Element, TCheckContext& Context) {
  // A field, or a field or property reached through another object or
  // record (Box.Item := TItem.Create, Box.Item.Free), holds an object of the
  // holder's, whose class takes it over and frees it, not this routine.
  if (Element.IsField() || Element.IsFieldInstance() || Element.IsPropertyInstance()) return false;
  const TAbsBaseElement* E = AsBase(&Element);
  if (E == nullptr || E->SubprogOwner == nullptr) return false;
  // A variable laid over another with absolute, or one that another is laid
  // over, shares its object with that name (Obj: TItem absolute Sender): the
  // object may come in, be made or be freed through either, so neither
  // name's own references tell whether creations and frees balance.
  if (E->IsAbsolute()) return false;
  if (const TAbsTypedElement* Typed = AsTyped(&Element)) {
    switch (Typed->PasTypeKind) {
      case ktInterface:
      case ktAnsiString:
      case ktShortString:
      case ktUnicodeString:
      case ktWideString:
      case ktArrayDyn:
      case ktArrayStat:
        return false;
      default:
        break;
    }
  }
  if (IsControlTyped(*E, Context.Globals)) return false;
  // Only a variable assigned by creations alone is judged: one also set to
  // nil or to another object elsewhere (Obj := nil on the branch that does
  // not create) is balanced by conditions the paths do not follow.
  if (HasRefs(E))
    for (int32_t I = 0; I < E->Refs->Count(); ++I)
      if (const TRef& R = (*E->Refs)[I]; R.Has(TRefFlag::Set) && !R.Has(TRefFlag::Created)) return false;
  TUsageListsPtr Lists;
  if (!IsUsageDecided(AnalyzeUsage(Context, Element, Lists)) || Lists == nullptr) return false;
  for (int P = 0; P < Lists->Count(); ++P) {
    const TRefList* L = Lists->Items(P);
    if (L == nullptr) continue;
    int32_t Creates = 0, Frees = 0;
    bool Unknown = false;
    for (int32_t I = 0; I < L->Count(); ++I) {
      const TRef& R = (*L)[I];
      Creates += R.Has(TRefFlag::Created) ? 1 : 0;
      Frees += R.Has(TRefFlag::Freed) ? 1 : 0;
      // A routine the run does not know (FreeAndNil of a unit it could not
      // read) may free the object: the path decides nothing.
      Unknown = Unknown || R.Has(TRefFlag::UnkP) || HandsObjectOver(Element, R, CodeStructuresOf(Context));
    }
    // A path that goes round a loop again where it stops (the end of a
    // "while True" body) leaves the loop in a later round, by the paths that
    // break out: it never reaches the routine's end itself.
    if (Creates == Frees || Unknown || L->GetFlag2() || L->LoopsBack()) continue;
    bool InAfterConstruction = false, InBeforeDestruction = false, Owned = false;
    for (int32_t I = 0; I < L->Count(); ++I) {
      const TRef& R = (*L)[I];
      if (R.Has(TRefFlag::Set) && R.Has(TRefFlag::Created)) {
        InAfterConstruction =
            InAfterConstruction || IsNamed(FindSubprogAt(Context.Globals, R.Loc), "afterconstruction");
        Owned = Owned || IsCreatedWithOwner(R, Context.Globals);
      }
      if (R.Has(TRefFlag::Read) && R.Has(TRefFlag::Freed))
        InBeforeDestruction =
            InBeforeDestruction || IsNamed(FindSubprogAt(Context.Globals, R.Loc), "beforedestruction");
    }
    if ((InAfterConstruction && InBeforeDestruction) || Owned) continue;
    return true;
  }
  return false;
}

bool IsCreatedTwiceWithoutFree(const TAbsElement& Element, TCheckContext& Context) {
  const TAbsBaseElement* E = AsBase(&Element);
  if (E == nullptr || !HasRefs(Element) || E->SubprogOwner == nullptr || !IsLocalIdentifier(Element)) return false;
  // An interface releases the object it held when it gets a new one.
  if (const TAbsTypedElement* Typed = AsTyped(&Element); Typed != nullptr && Typed->PasTypeKind == ktInterface)
    return false;
  TUsageListsPtr Lists;
  if (!IsUsageDecided(AnalyzeUsage(Context, Element, Lists)) || Lists == nullptr) return false;
  const TCodeStructures* Structures = CodeStructuresOf(Context);
  for (int P = 0; P < Lists->Count(); ++P) {
    const TRefList* L = Lists->Items(P);
    if (L == nullptr) continue;
    for (int32_t C1 = FirstWith(*L, TRefFlag::Created); C1 >= 0;) {
      const int32_t C2 = FirstWith(*L, TRefFlag::Created, C1 + 1);
      if (C2 < 0) break;
      // The first object is gone before the second comes: made with an
      // owner that frees it, freed, handed to a holder that frees it, or
      // passed to a routine the run does not know.
      bool Released = IsCreatedWithOwner((*L)[C1], Context.Globals);
      for (int32_t I = C1 + 1; I < C2 && !Released; ++I)
        Released = (*L)[I].Has(TRefFlag::Freed) || (*L)[I].Has(TRefFlag::UnkP) ||
                   HandsObjectOver(Element, (*L)[I], Structures);
      if (!Released && IsReportableLoc(Context, (*L)[C2].Loc)) return true;
      C1 = C2;
    }
  }
  return false;
}

// A call of a nested routine that writes the variable stands before Loc in
// the variable's own routine. The paths follow the nested routine's code
// only where it writes the variable, yet the caller may read it just where
// the call wrote it (if AddItem then Use(Item)): the call counts as a write
// on every path through it.
bool SetByLocalCallBefore(const TAbsBaseElement& E, const TLoc& Loc, const TAnalysisGlobals& Globals) {
  const TRefList* Refs = E.Refs.get();
  if (Refs == nullptr || E.SubprogOwner == nullptr) return false;
  for (int32_t I = 0; I < Refs->Count(); ++I) {
    const TRef& R = (*Refs)[I];
    if (!R.IsSet() && !R.IsVarP() && !R.IsOutP() && !R.IsUnkP()) continue;
    const TAbsSubprog* Nested = FindSubprogAt(Globals, R.Loc);
    if (Nested == nullptr || Nested == E.SubprogOwner) continue;
    const TRefList* Calls = Nested->Refs.get();
    if (Calls == nullptr) continue;
    for (int32_t J = 0; J < Calls->Count(); ++J)
      if (LocInSubprogCode((*Calls)[J].Loc, E.SubprogOwner) && LocBefore((*Calls)[J].Loc, Loc)) return true;
  }
  return false;
}

bool IsReferencedBeforeCreation(const TAbsElement& Element, TCheckContext& Context) {
  if (!ElementQualifiesForCheck(&Element, Context.Id(), AdmitsMemo6)) return false;
  const TAbsBaseElement* E = AsBase(&Element);
  if (E == nullptr || E->IsExceptionVar()) return false;
  TUsageListsPtr Lists;
  if (!IsUsageDecided(AnalyzeUsage(Context, Element, Lists)) || Lists == nullptr) return false;
  for (int P = 0; P < Lists->Count(); ++P) {
    const TRefList* L = Lists->Items(P);
    if (L == nullptr) continue;
    int32_t R = -1;
    for (int32_t I = 0; I < L->Count() && R < 0; ++I)
      if ((*L)[I].Has(TRefFlag::Read) && !(*L)[I].Has(TRefFlag::SafeRead)) R = I;
    if (R < 0 || !IsReportableLoc(Context, (*L)[R].Loc)) continue;
    const int32_t C = FirstWith(*L, TRefFlag::Created);
    // An argument for a var, out or unknown parameter may set the variable
    // (TryGetValue(Key, Item)), and so may a receiver of its address: it
    // counts as a write.
    int32_t S = -1;
    for (int32_t I = 0; I < L->Count() && S < 0; ++I)
      if ((*L)[I].Has(TRefFlag::Set) || (*L)[I].Has(TRefFlag::VarP) || (*L)[I].Has(TRefFlag::OutP) ||
          (*L)[I].Has(TRefFlag::UnkP) || GetsUnseenValueAt(*L, I))
        S = I;
    if (SetByLocalCallBefore(*E, (*L)[R].Loc, Context.Globals)) continue;
    if (C < 0 && S < 0) return true;
    if (C >= 0 && R < C && (S < 0 || S >= C)) return IsReportableLoc(Context, (*L)[C].Loc);
    if (S >= 0 && R < S && (C < 0 || C >= S)) return IsReportableLoc(Context, (*L)[S].Loc);
  }
  return false;
}

// The read casts the variable to a pointer or an integer (Pointer(Obj),
// NativeInt(Obj)): it takes the address the variable holds, as a log line or
// a comparison does, and touches no object.
bool ReadsAddressOnly(const TRef& R) {
  if (!R.IsTypecasted() || R.Has(TRefFlag::AlsoMemberAccess) || R.Has(TRefFlag::Dereferenced)) return false;
  const TAbsElement* Cast = R.Tag1();
  return Cast != nullptr && (HasPointerKind(Cast) || HasIntegerKind(Cast));
}

// The free comes from a local routine that calls itself and sets the
// variable: the call it makes after the free may give the variable a new
// object before anything reads it (Item.Free; Result := AddItem). The
// paths do not follow such a call.
bool MayBeRenewedByRecursion(const TRef& Free, const TAbsBaseElement& E) {
  const TAbsSubprog* Q = Free.Has(TRefFlag::CalledLocal) ? AsSubprog(Free.Tag1()) : nullptr;
  if (Q == nullptr || Q->Refs == nullptr || E.Refs == nullptr) return false;
  bool CallsItself = false, Sets = false;
  for (int32_t I = 0; I < Q->Refs->Count() && !CallsItself; ++I) CallsItself = LocInSubprogCode((*Q->Refs)[I].Loc, Q);
  for (int32_t I = 0; I < E.Refs->Count() && !Sets; ++I)
    Sets = (*E.Refs)[I].IsSet() && LocInSubprogCode((*E.Refs)[I].Loc, Q);
  return CallsItself && Sets;
}

bool IsReferencedAfterFree(const TAbsElement& Element, TCheckContext& Context) {
  const TAbsPascalVariable* E = AsVariable(&Element);
  if (E == nullptr || !HasRefs(Element) || !IsLocalIdentifier(Element) || !E->IsObjectTyped() ||
      E->SubprogOwner == nullptr || E->IsFieldInstance())
    return false;
  TUsageListsPtr Lists;
  if (!IsUsageDecided(AnalyzeUsage(Context, Element, Lists)) || Lists == nullptr) return false;
  for (int P = 0; P < Lists->Count(); ++P) {
    const TRefList* L = Lists->Items(P);
    if (L == nullptr) continue;
    for (int32_t F = FirstWith(*L, TRefFlag::Freed); F >= 0; F = FirstWith(*L, TRefFlag::Freed, F + 1)) {
      if (MayBeRenewedByRecursion((*L)[F], *E)) continue;
      // The object freed lives until the variable gets a new one, made
      // here or assigned from anywhere, whichever comes first.
      int32_t N = L->Count();
      for (TRefFlag Renewed : {TRefFlag::Created, TRefFlag::Set})
        if (const int32_t I = FirstWith(*L, Renewed, F); I >= 0 && I < N) N = I;
      for (int32_t I = F + 1; I < N; ++I) {
        const TRef& R = (*L)[I];
        if (!R.Has(TRefFlag::Read) || R.Has(TRefFlag::SafeRead) || ReadsAddressOnly(R)) continue;
        // A second free reads the object too, but only frees it again.
        if (!R.Has(TRefFlag::Freed) && IsReportableLoc(Context, R.Loc)) return true;
        break;
      }
    }
  }
  return false;
}

}  // namespace

void AddMemoryChecks(TCheckRegistry& Registry) {
  Registry.Add(ElementCheck("MEMO1", nullptr, HasUnprotectedLocalFree));
  Registry.Add(ElementCheck("MEMO2", nullptr, HasUnprotectedNonLocalFree));
  Registry.Add(ElementCheck("MEMO3", nullptr, IsCreatedInsideTryFinally));
  Registry.Add(ElementCheck("MEMO4", nullptr, HasUnbalancedCreateFree));
  Registry.Add(ElementCheck("MEMO5", nullptr, IsCreatedTwiceWithoutFree));
  Registry.Add(ElementCheck("MEMO6", nullptr, IsReferencedBeforeCreation));
  Registry.Add(ElementCheck("MEMO7", nullptr, IsReferencedAfterFree));
}

}  // namespace kiv
