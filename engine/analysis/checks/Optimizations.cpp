// Code that could run faster or lighter: value parameters the routine never
// changes, array properties used inside their own class family, virtual
// methods nothing overrides, local routines and the outer locals they
// reach, var parameters that could be out parameters, inline routines
// called before their body, and managed locals that could be declared
// inline or are declared inline inside a loop.
#include "analysis/checks/Optimizations.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "analysis/checks/CheckAdmission.h"
#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/CheckRegistry.h"
#include "analysis/checks/Reductions.h"
#include "analysis/checks/StrongWarnings.h"
#include "analysis/checks/WarningHelpers.h"
#include "flow/CodeStructures.h"
#include "flow/UsageInRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/ElementLookups.h"
#include "model/Elements.h"
#include "model/ClassHierarchy.h"
#include "model/RoutineQueries.h"
#include "model/UsagePredicates.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// Inline declarations of variables came with this compiler target.
constexpr TCompilerTarget kInlineVarTarget = 75;

bool AnyRefWith(const TRefList* Refs, TRefFlag Flag) {
  if (Refs == nullptr) return false;
  for (int32_t I = 0; I < Refs->Count(); ++I)
    if ((*Refs)[I].Has(Flag)) return true;
  return false;
}

// A suggestion to pass P another way is the routine's own to follow: no
// ancestor's method that S overrides (an abstract override aside) and no
// interface method it implements fixes how it takes P, and no override of
// it in the run does with its parameter at P's place what the other kind
// forbids (Forbids).
template <class TForbids>
bool MayChangeParamKind(const TPascalParameter& P, const TAbsSubprog& S, TForbids&& Forbids) {
  if (S.IsOverride() && !S.IsAbstract()) return false;
  if (MayImplementInterfaceMethod(S)) return false;
  std::vector<const TPascalParameter*> Overriding;
  CollectOverridingParams(P, Overriding);
  return std::none_of(Overriding.begin(), Overriding.end(),
                      [&](const TPascalParameter* O) { return Forbids(*O); });
}

// --- gates ---

bool IsRoutineMeetingUsage(const TAbsElement& Element, const TCheckContext& Context) {
  return Element.IsSubprog() && MeetsUsageCondition(Element, Context);
}
bool IsParameterMeetingUsage(const TAbsElement& Element, const TCheckContext& Context) {
  return Element.IsParameter() && MeetsUsageCondition(Element, Context);
}

// --- unmodified value parameters ---

enum class TValueKind : uint8_t { String, Record, Array };

bool IsKindOf(TValueKind Kind, uint8_t TypeKind) {
  switch (Kind) {
    case TValueKind::String:
      return TypeKind == ktAnsiString || TypeKind == ktShortString || TypeKind == ktUnicodeString ||
             TypeKind == ktWideString;
    case TValueKind::Record:
      return TypeKind == ktRecord;
    case TValueKind::Array:
      return TypeKind == ktArrayDyn || TypeKind == ktArrayStat;
  }
  return false;
}

bool IsWrittenRef(const TRef& R) { return R.IsSet() || R.IsOutP() || R.IsVarP(); }

// The body of the method of Type writes a field of Type or calls another
// of its methods: Self may change.
bool BodyChangesSelf(const TAbsSubprog& Method, const TPascalType& Type) {
  for (const TAbsBaseElement* M : Type.Members.Items) {
    if (M == nullptr || M == &Method || M->Refs == nullptr || (!M->IsField() && !M->IsSubprog())) continue;
    if (M->IsSubprog() && M->IsClassMethod()) continue;
    if (M->Refs->AnyInRange(Method.CodeBeginsLoc, Method.CodeEndsLoc, [&](int32_t, const TRef& R) {
          return M->IsSubprog() || IsWrittenRef(R);
        }))
      return true;
  }
  return false;
}

// A method of the record called on it (Stop.Move(1)) may change it: the
// method's Self is the record itself. A class method has no such Self; a
// method whose body is at hand changes it when the body writes a field or
// calls another method; one without (a helper's, one of a unit not at
// hand) when it is a procedure.
bool IsChangingMethodCall(const TAbsPascalVariable& V, const TRef& R) {
  const TAbsSubprog* Method = R.IsAlsoMemberAccess() ? AsSubprog(R.Tag2()) : nullptr;
  if (Method == nullptr || Method->IsClassMethod()) return false;
  const TPascalType* Type = AsType(Method->Owner);
  // The routine an argument reached through the variable goes to is no
  // method of the variable's.
  if (Type == nullptr || V.PasType == nullptr || (Type != V.PasType && Type->Helps != V.PasType)) return false;
  if (Type->IsHelper() || Method->CodeBeginsLoc == NoLoc) return !Method->IsFunctionOrOperator();
  return BodyChangesSelf(*Method, *Type);
}

// What the variable holds lies in it: a field reached through it is part
// of it, not of an object or memory it refers to.
bool HoldsItsFields(uint8_t Kind) { return Kind == ktRecord || Kind == ktArrayStat || Kind == ktOldObject; }

// The variable, a field or property of it, or a field of such a field is
// written, passed by reference or sent a record method: the value held in
// the variable changes (Stop.Line := 1, Inc(Stop.Line), Swap(Stop.A, X)).
// What is reached through a field of a reference type (Stop.Obj.Name) is
// not the variable's. A variable declared absolute on it changes it so
// too (Alias.Line := 1); one the model does not know may.
bool IsChangedInPlace(const TAbsPascalVariable& V, int Depth) {
  if (const TRefList* Refs = V.Refs.get())
    for (int32_t I = 0; I < Refs->Count(); ++I) {
      const TRef& R = (*Refs)[I];
      if (IsWrittenRef(R) || (V.PasTypeKind == ktRecord && IsChangingMethodCall(V, R))) return true;
    }
  for (const TPascalPropertyInstance* Instance : V.PropertyInstances)
    if (Instance != nullptr && AnyRefWith(Instance->Refs.get(), TRefFlag::Set)) return true;
  if (Depth > 16) return false;
  if (V.IsAbsoluteSource()) {
    std::vector<TAbsElement*> Overlays;
    if (V.SubprogOwner == nullptr || !OverlaysOf(V, *V.SubprogOwner, Overlays)) return true;
    for (const TAbsElement* O : Overlays) {
      const TAbsPascalVariable* Overlay = AsVariable(O);
      if (Overlay != nullptr && IsChangedInPlace(*Overlay, Depth + 1)) return true;
    }
  }
  if (!HoldsItsFields(V.PasTypeKind)) return false;
  for (const TPascalFieldInstance* Field : V.FieldInstances)
    if (Field != nullptr && IsChangedInPlace(*Field, Depth + 1)) return true;
  return false;
}

bool IsUnmodifiedValue(const TAbsElement& Element, TValueKind Kind) {
  if (!Element.IsParameter() || Element.ParamKind() != efValParam) return false;
  const auto& P = static_cast<const TPascalParameter&>(Element);
  if (!IsKindOf(Kind, P.PasTypeKind) || !P.IsUsed() || IsChangedInPlace(P, 0)) return false;
  const TAbsSubprog* S = P.SubprogOwner;
  // A routine handed on as a value (an event handler, a method assigned to
  // an event, @F, a routine passed for a procedural parameter) has the
  // parameters of its procedural type: a "const" added would not compile.
  if (S != nullptr && (IsComponentEventHandler(S) || IsNamedAsValue(*S))) return false;
  // An override that changes its own copy could take no "const".
  return S == nullptr ||
         MayChangeParamKind(P, *S, [](const TPascalParameter& O) { return IsChangedInPlace(O, 0); });
}

bool IsUnmodifiedStringValue(const TAbsElement& Element, TCheckContext&) {
  return IsUnmodifiedValue(Element, TValueKind::String);
}
bool IsUnmodifiedRecordValue(const TAbsElement& Element, TCheckContext&) {
  return IsUnmodifiedValue(Element, TValueKind::Record);
}
bool IsUnmodifiedArrayValue(const TAbsElement& Element, TCheckContext&) {
  return IsUnmodifiedValue(Element, TValueKind::Array);
}

// --- array properties inside their class family ---

bool IsMemberClass(const TAbsElement* E) {
  return E != nullptr && (E->IsField() || E->IsFieldInstance() || E->IsStrucProcedure() || E->IsStrucFunction() ||
                          E->IsConstructor() || E->IsDestructor() || E->IsOperator() || E->IsProperty());
}

// Owner is Start or one of Start's owners (its ancestors).
bool InOwnerChain(const TAbsBaseElement* Start, const TAbsBaseElement* Owner) {
  int Guard = 0;
  for (const TAbsBaseElement* T = Start; T != nullptr && Guard < 1024; T = T->Owner, ++Guard)
    if (T == Owner) return true;
  return false;
}

bool IsArrayPropertyUsedInMethods(const TAbsElement& Element, TCheckContext& Context) {
  if (!Element.IsProperty()) return false;
  const auto& Property = static_cast<const TPascalProperty&>(Element);
  if (!Property.HasIndexParams) return false;
  if (Property.ReadObj == nullptr && Property.WriteObj == nullptr) return false;
  const TRefList* Refs = Property.Refs.get();
  if (Refs == nullptr) return false;
  const TAbsBaseElement* Owner = Property.Owner;
  if (Owner == nullptr || !Owner->IsType()) return false;
  for (int32_t I = 0; I < Refs->Count(); ++I) {
    const TRef& R = (*Refs)[I];
    if (R.Has(TRefFlag::NotSelf)) continue;
    const TAbsSubprog* S = FindSubprogAt(Context.Globals, R.Loc);
    if (S == nullptr || S->Owner == nullptr || !S->Owner->IsType() || !IsMemberClass(S)) continue;
    if (InOwnerChain(Owner, S->Owner) || InOwnerChain(S->Owner->Owner, Owner)) return true;
  }
  return false;
}

// --- virtual methods nothing overrides ---

// S, another entry of M's method list, overrides M from a class below M's;
// the parameters may be named otherwise there, as the language allows.
bool OverridesFromBelow(const TAbsElement* S, const TAbsSubprog* M) {
  const TAbsSubprog* Override = AsSubprog(S);
  return Override != nullptr && Override != M && S->NameId == M->NameId && OverridesMethod(S, M) &&
         TakesOverriddenParamList(*Override, *M);
}

bool IsVirtualNotOverridden(const TAbsElement& Element, TCheckContext& Context) {
  if (!ElementQualifiesForCheck(&Element, Context.Id(), AdmitsOpti5)) return false;
  const TAbsSubprog* M = AsSubprog(&Element);
  if (M == nullptr || TypeKindOf(M->Owner) != ktClass || !M->Owner->IsType()) return false;
  // An abstract method has to be virtual or dynamic: there is no directive
  // it could drop.
  if (M->IsAbstract()) return false;
  const int Which = M->IsStrucProcedure() ? slMethodProcedures : slMethodFunctions;
  const TIdList* List = Context.Globals.SymbolLists.Get(Which);
  if (List == nullptr) return true;
  const auto* Class = static_cast<const TPascalType*>(M->Owner);
  if (Class->Helps != nullptr) {
    // A helper's methods are members of every class it helps.
    std::vector<uint32_t> Named;
    NamedPositions(M, *List, M->NameId, -1, Named);
    for (const uint32_t P : Named) {
      const TAbsElement* S = (*List)[static_cast<int32_t>(P)];
      const TAbsBaseElement* SB = AsBase(S);
      if (SB == nullptr || SB->Owner == nullptr || SB->Owner == M->Owner || !SB->Owner->IsType()) continue;
      if (static_cast<const TPascalType*>(SB->Owner)->IsInOwnerChainOf(M) && OverridesFromBelow(S, M)) return false;
    }
    return true;
  }
  // Down from M's class through the classes the list's methods belong to
  // and their ancestors: each class once, however many share the name.
  const TSymbolIndexes::TGroupTable& Below = M->Globals->Indexes.Groups(*List, Which, TSymbolIndexes::grAncestry);
  const TSymbolIndexes::TGroupTable& Methods = M->Globals->Indexes.Groups(*List, Which, TSymbolIndexes::grOwner);
  return !TSymbolIndexes::AnyDescendant(Below, Class, [&](const TAbsElement* T) {
    const auto Own = Methods.find(T);
    if (Own == Methods.end()) return false;
    for (const TAbsElement* S : Own->second)
      if (const TAbsBaseElement* SB = AsBase(S); SB != nullptr && SB->Owner == T && OverridesFromBelow(S, M)) return true;
    return false;
  });
}

// --- local routines ---

bool ReferencesOuterLocals(const TAbsElement& Element, TCheckContext& Context) {
  const TAbsBaseElement* L = AsBase(&Element);
  if (L == nullptr || L->SubprogOwner == nullptr) return false;
  const TSymbolIndexes::TGroupTable* ByRoutine = GroupsOf(L, slVariables, TSymbolIndexes::grSubprogOwner);
  if (ByRoutine == nullptr) return false;
  int Guard = 0;
  for (const TAbsSubprog* P = L->SubprogOwner; P != nullptr && Guard < 256; P = P->SubprogOwner, ++Guard) {
    const auto Locals = ByRoutine->find(P);
    if (Locals == ByRoutine->end()) continue;
    for (const TAbsElement* E : Locals->second) {
      const TAbsBaseElement* V = AsBase(E);
      if (V == nullptr || V->SubprogOwner != P || V->Refs == nullptr) continue;
      for (int32_t J = 0; J < V->Refs->Count(); ++J)
        if (FindSubprogAt(Context.Globals, (*V->Refs)[J].Loc) == L) return true;
    }
  }
  return false;
}

bool ContainsLocalSubprogs(const TAbsElement& Element, TCheckContext&) {
  const TAbsSubprog* S = AsSubprog(&Element);
  return S != nullptr && S->NumLocalSubprogs > 0;
}

// --- var parameters that could be out parameters ---

// R hands the parameter to a var parameter of another routine that leaves it
// as it is on some path that returns (a conversion that keeps the value it
// was given when it fails): the old value goes on, no new one is written.
bool HandsOnUnwritten(const TRef& R, const TAbsSubprog& Caller, TCheckContext& Context) {
  if (!R.IsVarP() || !R.IsSet()) return false;
  const TPascalParameter* Param = R.Tag3();
  const TAbsSubprog* Receiver = Param != nullptr ? Param->SubprogOwner : nullptr;
  // A variable declared absolute on the parameter may write it under its
  // own name.
  if (Receiver == nullptr || Receiver == &Caller || Param->IsAbsoluteSource()) return false;
  TUsageListsPtr Lists;
  if (!IsUsageDecided(AnalyzeUsage(Context, *Param, Lists, Receiver)) || Lists == nullptr) return false;
  for (int I = 0; I < Lists->Count(); ++I) {
    const TRefList* L = Lists->Items(I);
    // A path that halts or raises gives the caller nothing back.
    if (L != nullptr && (L->GetFlag1() || L->GetFlag2())) continue;
    if (L == nullptr || (!L->HasSetRef() && !L->HasInitializedRef())) return true;
  }
  return false;
}

// Every length that a SetLength on the line of Loc is given is the literal
// 0: the call keeps nothing of what the string or array held.
bool ResizesToZeroAt(const TLoc& Loc, const TAnalysisGlobals& Globals) {
  const int32_t Count = Globals.ExprManager != nullptr ? Globals.ExprManager->ExpressionCount() : 0;
  bool Found = false;
  for (int32_t I = 1; I < Count; ++I) {
    const TBaseExpression* Length = RunExpression(Globals, I);
    if (Length == nullptr || !(Length->Loc == Loc) || Length->ContextKind != ecParam || Length->ParamIndex != 1 ||
        !(IsRoutineSlot(Globals, Length->ObjBefore, rsSetLength1) ||
          IsRoutineSlot(Globals, Length->ObjBefore, rsSetLength2)))
      continue;
    int64_t Value = 0;
    if (!Length->EvaluatedInt64(Value) || Value != 0) return false;
    Found = true;
  }
  return Found;
}

// The J-th reference of the path L is a SetLength of the parameter P of S
// that may keep some of what P held (to a length other than the literal 0),
// on a path that returns, and the code of S names P nowhere after it: what
// the call keeps goes back to the caller, which reads it after the routine.
bool ResizeKeptForCaller(const TRefList& L, int32_t J, const TPascalParameter& P, const TAbsSubprog& S,
                         const TAnalysisGlobals& Globals) {
  const TRef& R = L[J];
  if (L.GetFlag1() || L.GetFlag2()) return false;
  if (!IsArgumentOfSlot(Globals, R, rsSetLength1) && !IsArgumentOfSlot(Globals, R, rsSetLength2)) return false;
  for (int32_t K = J + 1; K < L.Count(); ++K)
    if (!(L[K].Loc == R.Loc)) return false;
  if (const TRefList* Refs = P.Refs.get())
    for (int32_t K = 0; K < Refs->Count(); ++K) {
      const TLoc& At = (*Refs)[K].Loc;
      if (At.ModIdx == R.Loc.ModIdx && At.Position > R.Loc.Position && LocInSubprogCode(At, &S)) return false;
    }
  return !ResizesToZeroAt(R.Loc, Globals);
}

// Every path of S gives P a new value as a whole before it reads it.
bool SetsBeforeReading(const TPascalParameter& P, const TAbsSubprog& S, TCheckContext& Context) {
  TUsageListsPtr Lists;
  if (!IsUsageDecided(AnalyzeUsage(Context, P, Lists, &S)) || Lists == nullptr || Lists->Count() == 0)
    return false;
  // An array or a string: one element of it can be set or read alone (not
  // a ShortString, whose element 0 is its length: S[0] := #0 empties it).
  // So can a name of a type the run does not know (TBytes of a unit not
  // read): whatever it is, an index after it names a part of it. An object
  // indexed is read: its default array property takes the element.
  const bool HasElements = P.IsArrayType() || (P.IsStringType() && P.PasTypeKind != ktShortString) ||
                           P.PasTypeKind == ktUnknown || HoldsObjectReference(P);
  for (int I = 0; I < Lists->Count(); ++I) {
    const TRefList* L = Lists->Items(I);
    if (L == nullptr || L->Count() == 0) return false;
    int32_t Si = -1, Ri = -1;
    for (int32_t J = 0; J < L->Count(); ++J) {
      if (Si < 0 && (*L)[J].Has(TRefFlag::Set) && !HandsOnUnwritten((*L)[J], S, Context)) Si = J;
      if (Ri < 0 && ((*L)[J].Has(TRefFlag::Read) || ResizeKeptForCaller(*L, J, P, S, Context.Globals))) Ri = J;
    }
    if (Si < 0 && Ri < 0) return false;
    // The assignment's target is listed before its right side: in
    // "X := X + 1" the read at the same place comes first, also where the
    // right side goes on over the lines below the target. A reference that
    // reads and writes (P := Pointer(S) with P written through) reads first.
    bool ReadFirst = Ri >= 0 && (Si < 0 || Ri <= Si);
    const bool Target = Si >= 0 && (*L)[Si].Has(TRefFlag::InAssignLeftSide);
    for (int32_t J = Si + 1; Si >= 0 && J < L->Count() &&
                             ((*L)[J].Loc == (*L)[Si].Loc || (Target && InStatementOf((*L)[J], (*L)[Si])));
         ++J)
      ReadFirst = ReadFirst || (*L)[J].Has(TRefFlag::Read);
    if (ReadFirst) return false;
    // Setting or reading one element is no write of the whole array or
    // string: the rest of it stays what it was.
    if (HasElements && ((Si >= 0 && (*L)[Si].Has(TRefFlag::ElementFollows)) ||
                    (Ri >= 0 && (*L)[Ri].Has(TRefFlag::ElementFollows))))
      return false;
  }
  return true;
}

bool CanBeOutParam(const TAbsElement& Element, TCheckContext& Context) {
  if (!Element.IsParameter()) return false;
  const int Kind = Element.ParamKind();
  if (Kind != efVarParam && Kind != efUntypedVarParam) return false;
  const auto& P = static_cast<const TPascalParameter&>(Element);
  if (P.PasTypeKind == ktRecord) return false;
  const TAbsSubprog* S = P.SubprogOwner;
  // A handler, or a routine handed on as a value (a callback of a
  // procedural type): the type it is assigned to fixes its parameters.
  if (S == nullptr || IsEventHandlerRoutine(*S) || IsHandedOnAsValue(*S)) return false;
  if (!SetsBeforeReading(P, *S, Context)) return false;
  // An override that reads the old value needs the var.
  if (!MayChangeParamKind(P, *S, [&](const TPascalParameter& O) {
        return O.SubprogOwner == nullptr || !SetsBeforeReading(O, *O.SubprogOwner, Context);
      }))
    return false;
  if (const TRefList* Refs = S->Refs.get())
    for (int32_t I = 0; I < Refs->Count(); ++I)
      if ((*Refs)[I].Has(TRefFlag::AssignTarget) && (*Refs)[I].Tag4() != nullptr) return false;
  return true;
}

// --- inline routines called before their body ---

bool CollectCallsBeforeInlineBody(const TAbsElement& Element, TCheckContext& Context) {
  const TAbsSubprog* S = AsSubprog(&Element);
  if (S == nullptr || !S->HasDirective(drInline) || S->Refs == nullptr) return false;
  const TLoc Body = S->ImplementationBeginsLoc;
  if (Body == NoLoc) return false;
  const TSourceModuleList& Modules = SourceModulesOf(Context.Globals);
  const TModIndex Module = S->GetModIdx();
  bool Added = false;
  for (int32_t I = 0; I < S->Refs->Count(); ++I) {
    const TRef& R = (*S->Refs)[I];
    // A call through an interface is never inlined, before the body or after;
    // the routine's address taken (@F, a procedural variable or argument
    // given F) is no call.
    if (R.Loc.ModIdx != Module || R.Has(TRefFlag::PropDeclaration) || R.Has(TRefFlag::ThroughInterface) ||
        R.Loc.Position >= Body.Position || NamesRoutineAsValue(*S, R))
      continue;
    std::string Text = S->GetName();
    Text += " not inlined when called from ";
    Text += ModuleNameOfLoc(Modules, S->GetDeclBegin());
    Text += '(';
    Text += std::to_string(LineNumberOfLoc(Modules, R.Loc));
    Text += ')';
    Context.Findings.Add(R.Loc, const_cast<TAbsSubprog*>(S), Text);
    Added = true;
  }
  return Added;
}

std::string InlineCallText(const TCheckContext&, const TAbsElement&, const TAbsElement*, std::string_view Text) {
  return std::string(Text);
}

// --- managed locals and inline declarations ---

bool IsManagedForInline(const TAbsElement& Element) {
  const TAbsTypedElement* E = AsTyped(&Element);
  if (E == nullptr) return false;
  switch (E->PasTypeKind) {
    case ktAnsiString:
    case ktUnicodeString:
    case ktArrayDyn:
    case ktInterface:
      return true;
    default:
      break;
  }
  if (Element.IsType()) return E->HasFlag(efManagedType);
  if (Element.IsVariable() || Element.IsField() || Element.IsFieldInstance()) {
    const TAbsTypedElement* T = AsTyped(E->PasType);
    return T != nullptr && T->IsManagedMarked();
  }
  return false;
}

// A local of its own storage: one laid over another's (absolute), or one
// another is laid over, can have no inline declaration.
bool InlineTargetAndLocal(const TAbsElement& Element, const TCheckContext& Context) {
  const TAbsTypedElement* E = AsTyped(&Element);
  return Context.Globals.Settings.Target > kInlineVarTarget && E != nullptr && !E->IsLocatedResultVar() &&
         IsManagedForInline(Element) && IsLocalIdentifier(Element);
}

// Kinds whose finalization may run code of the program's own: an
// interface's _Release (a destructor, the leave of a scope guard), a
// variant's clear (of an interface it holds).
bool IsKindReleased(uint8_t Kind) {
  switch (Kind) {
    case ktInterface:
    case ktInterfaceUndefined:
    case ktDispInterface:
    case ktDispInterfaceUndefined:
    case ktVariant:
    case ktOleVariant:
      return true;
    default:
      return false;
  }
}

// What finalizing a value of a local's type does, in the order of how
// surely it runs code of the program's own.
enum class TFinalization : uint8_t {
  Memory,    // strings and arrays of plain values: memory is freed
  Release,   // an interface or a variant is released, an array or a record of them
  Operator,  // a record declaring Initialize or Finalize, or holding one
};

// How a value of E's type (E a type, a variable or a field) is finalized.
// Seen holds the record types already looked into (a record may hold an
// array of itself).
TFinalization FinalizationOf(const TAbsTypedElement* E, std::vector<const TPascalType*>& Seen) {
  TChainGuard Guard;
  TFinalization Found = TFinalization::Memory;
  while (E != nullptr && E->IsArrayType() && Guard.Next(E)) {
    if (IsKindReleased(E->BaseTypeKind)) Found = TFinalization::Release;
    E = AsTyped(ArrayElementType(E));
  }
  if (E == nullptr) return Found;
  if (IsKindReleased(E->PasTypeKind)) return TFinalization::Release;
  if (!E->IsRecordType()) return Found;
  if (E->HasFinalizeOperator() || E->HasInitializeOperator()) return TFinalization::Operator;
  const TPascalType* Type = AsType(BottomOrSelf(E->IsType() ? E : E->PasType));
  if (Type == nullptr || std::find(Seen.begin(), Seen.end(), Type) != Seen.end()) return Found;
  Seen.push_back(Type);
  for (const TAbsBaseElement* Member : Type->Members.Items) {
    if (Member == nullptr || !Member->IsField()) continue;
    Found = std::max(Found, FinalizationOf(AsTyped(Member), Seen));
    if (Found == TFinalization::Operator) break;
  }
  return Found;
}

// Whether the routine holds the local only for its lifetime: no use reads
// a value it was given; it is only set, or handed to a var or out
// parameter that fills it (Lock := Acquire, EnterLocal(Guard, ...)). A var
// argument before any write hands in nothing but the initial nil; after
// one, the routine called may read what was written.
bool IsHeldForLifetime(const TRefList& Refs) {
  bool Written = false;
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    const TRef& R = Refs[I];
    if (R.Has(TRefFlag::VarP) ? Written : R.IsRead() && !R.Has(TRefFlag::OutP)) return false;
    Written = Written || R.IsSet() || R.Has(TRefFlag::VarP) || R.Has(TRefFlag::OutP);
  }
  return true;
}

bool CanBeDeclaredInline(const TAbsElement& Element, TCheckContext& Context) {
  if (!InlineTargetAndLocal(Element, Context)) return false;
  const TAbsTypedElement& E = *AsTyped(&Element);
  const TCodeStructures* Structures = CodeStructuresOf(Context);
  const TRefList* Refs = E.Refs.get();
  if (E.IsInlineVar() || Structures == nullptr || Refs == nullptr || Refs->Count() == 0) return false;
  // Declared in a nested block, it would be finalized at that block's end
  // instead of the routine's: a Finalize operator would run earlier, and so
  // would the release of an interface the routine holds only to keep it
  // alive until it ends (a scope guard).
  std::vector<const TPascalType*> Seen;
  const TFinalization Finalization = FinalizationOf(&E, Seen);
  if (Finalization == TFinalization::Operator) return false;
  if (Finalization == TFinalization::Release && IsHeldForLifetime(*Refs)) return false;
  bool InThen = false, Outside = false, OutsideLoop = false;
  const TStructure* Statement = nullptr;
  for (int32_t I = 0; I < Refs->Count(); ++I) {
    const TRef& R = (*Refs)[I];
    if (!R.Has(TRefFlag::InCondCode)) return false;
    // Uses in two statements of the routine's own list: no block narrower
    // than the routine's body holds them all.
    const TStructure* Holder = FindOutermostStructureAt(R.Loc, *Structures);
    if (I > 0 && Holder != Statement) return false;
    Statement = Holder;
    if (IsInTopLevelIfThenBranch(R.Loc, *Structures))
      InThen = true;
    else if (IsOutsideSomeTopLevelIfThenBranch(R.Loc, *Structures))
      Outside = true;
    if (InThen && Outside) return false;
    OutsideLoop = OutsideLoop || !R.Has(TRefFlag::InLoop);
  }
  return OutsideLoop;
}

bool IsInlinedInLoop(const TAbsElement& Element, TCheckContext& Context) {
  if (!InlineTargetAndLocal(Element, Context)) return false;
  const TAbsTypedElement& E = *AsTyped(&Element);
  const TCodeStructures* Structures = CodeStructuresOf(Context);
  return Structures != nullptr && E.IsInlineVar() && !E.IsForLoopVar() &&
         IsInLoopStructure(E.GetDeclBegin(), *Structures);
}

}  // namespace

void AddOptimizationChecks(TCheckRegistry& Registry) {
  Registry.Add(ElementCheck("OPTI1", nullptr, IsUnmodifiedStringValue));
  Registry.Add(ElementCheck("OPTI2", nullptr, IsUnmodifiedRecordValue));
  Registry.Add(ElementCheck("OPTI3", nullptr, IsUnmodifiedArrayValue));
  Registry.Add(ElementCheck("OPTI4", nullptr, IsArrayPropertyUsedInMethods));
  Registry.Add(ElementCheck("OPTI5", IsRoutineMeetingUsage, IsVirtualNotOverridden));
  Registry.Add(ElementCheck("OPTI6", nullptr, ReferencesOuterLocals));
  Registry.Add(ElementCheck("OPTI7", nullptr, ContainsLocalSubprogs));
  Registry.Add(ElementCheck("OPTI8", IsParameterMeetingUsage, CanBeOutParam));
  TCheck Inline = LocationCheck("OPTI9", nullptr, CollectCallsBeforeInlineBody, TDetailName::None, false);
  Inline.Detail.Compose = InlineCallText;
  Registry.Add(Inline);
  Registry.Add(ElementCheck("OPTI10", nullptr, CanBeDeclaredInline));
  Registry.Add(ElementCheck("OPTI11", nullptr, IsInlinedInLoop));
}

}  // namespace kiv
