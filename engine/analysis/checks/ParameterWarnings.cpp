// Var and value parameters, absolute variables, constructors and
// destructors, function results and recursion.
#include "analysis/checks/ParameterWarnings.h"

#include <algorithm>
#include <vector>

#include "analysis/checks/CheckAdmission.h"
#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/VariableWarnings.h"
#include "analysis/checks/WarningHelpers.h"
#include "flow/UsageInRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/ClassHierarchy.h"
#include "model/RoutineQueries.h"
#include "model/TypeCompatibility.h"
#include "model/TypeKinds.h"
#include "model/UsagePredicates.h"

namespace kiv {

namespace {

// WARN18: functions, method functions and operators with a body of their
// own: a method leaves its result unset as a plain function does.
bool AdmitsWarn18(const TTraits& Has) {
  using enum TTrait;
  return IsRoutineWithResult(Has) && !Has(InAbstractRoutine) && !Has(AsmCode) && !Has(AsmMacro) &&
         !Has(Assembler) && !Has(EmptyRoutine) && !Has(External) && !Has(InRoutineWithJumpLabels);
}

bool IsManagedParamKind(int Kind) {
  return Kind == ktAnsiString || Kind == ktUnicodeString || Kind == ktArrayDyn || Kind == ktInterface;
}

// The routine's parameter list is fixed by others: an event handler, an
// override, a method that introduces a virtual or dynamic one (an override
// anywhere may set the parameter), a method virtual in its family, one
// implementing an interface method, a routine handed on as a value (a
// callback of a procedural type, @F), or an operator (the language sets how
// Finalize or Assign takes its record).
bool HasImposedSignature(const TAbsSubprog& S) {
  if (S.IsOperator() || IsEventHandler(&S) || S.IsOverride() || S.IsVirtualOrDynamic() || S.IsAbstract() ||
      IsVirtualInFamily(&S) || IsHandedOnAsValue(S))
    return true;
  return MayImplementInterfaceMethod(S);
}

bool SomeRefHas(const TAbsBaseElement& Element, TRefFlag Flag) {
  if (Element.Refs == nullptr) return false;
  const TRefList& Refs = *Element.Refs;
  for (int32_t I = 0; I < Refs.Count(); ++I)
    if (Refs[I].Has(Flag)) return true;
  return false;
}

// A path of a var parameter that reads it and gives it no value. A write of
// a member of a parameter of a type the run does not know (P.X := 0) gives
// it a value in part, as a write of a field of a known record does; an asm
// block that names it may write it.
bool PathOnlyReadsParam(const TRefList& Path, const TAbsElement& Param, bool Possibly) {
  bool Read = false, Unknown = false;
  for (int32_t I = 0; I < Path.Count(); ++I) {
    const TRef& R = Path[I];
    if (R.IsSet() || R.IsInAsm() || R.IsInitialized() || R.IsOutP() || R.IsVarP() || R.IsAddressTaken() ||
        WritesMemberOfUnknownType(R, Param))
      return false;
    if (R.IsUnkP()) {
      if (!Possibly) return false;
      Unknown = true;
    }
    Read = Read || R.IsRead();
  }
  return Read && (!Possibly || Unknown) && !Path.HasSysUtilsFreeAndNilArg();
}

bool IsValueParam(const TAbsElement& E) { return E.IsParameter() && E.ParamKind() == efValParam; }

// A class, or an old-style object with an ancestor.
bool IsDerivableOwner(const TAbsBaseElement* Owner) {
  const TPascalType* Type = AsType(Owner);
  if (Type == nullptr) return false;
  return Type->PasTypeKind == ktClass || (Type->PasTypeKind == ktOldObject && Type->Owner != nullptr);
}

bool IsRootAncestor(const TAnalysisGlobals& Globals, const TAbsBaseElement* Ancestor) {
  const TPredefinedTypeRegister& R = Globals.PredefinedTypeRegister;
  return Ancestor != nullptr && (Ancestor == R.RootClass || Ancestor == R.InterfacedObject);
}

// Whether an inherited call in the constructor S could reach a constructor
// that does work: one that a class above it declares and that is not
// abstract (calling an abstract one raises). The nearest constructor of S's
// own name and parameters (a class constructor aside) is the one S's
// inherited call reaches, whatever the classes above that one declare. A chain that ends at TObject or
// TInterfacedObject without one reaches TObject.Create, which does nothing;
// a class above that the run does not know (not declared in the code read,
// or a predefined one whose members are not listed) may declare one.
bool InheritsWorkingConstructor(const TAnalysisGlobals& Globals, const TAbsSubprog& S) {
  TChainGuard Guard;
  for (const TAbsBaseElement* Above = S.Owner->Owner;; Above = Above->Owner) {
    if (IsRootAncestor(Globals, Above)) return false;
    const TPascalType* Type = AsType(Above);
    if (Type == nullptr || !Type->HasFlag(efDeclared) || Type->PasTypeKind != ktClass || !Guard.Next(Type))
      return true;
    bool Working = false;
    for (const TAbsBaseElement* Member : Type->Members.Items) {
      if (Member == nullptr || !Member->IsConstructor()) continue;
      if (Member->NameId == S.NameId && !Member->IsClassMethod() && SameParamLists(Member, &S, false))
        return !Member->IsAbstract();
      Working = Working || !Member->IsAbstract();
    }
    if (Working) return true;
  }
}

bool SameOrCompatibleClass(const TAbsBaseElement* A, const TAbsBaseElement* B) {
  if (A == B) return true;
  return AsType(A) != nullptr && AsType(B) != nullptr && AreCompatibleTypes(A, B);
}

// S calls the constructor C of a class above its own on itself: a call in
// S's body whose object is not handed anywhere (assigned, an argument) and
// whose class S's body does not name (TBase.Create makes another object).
bool BuildsSelfThrough(const TAbsSubprog& S, const TAbsSubprog& C) {
  const TLoc& B = S.CodeBeginsLoc;
  const TLoc& E = S.CodeEndsLoc;
  if (B.ModIdx == kNoModule || E.ModIdx != B.ModIdx) return false;
  const auto InBody = [&](const TLoc& L) {
    return L.ModIdx == B.ModIdx && B.Position <= L.Position && L.Position <= E.Position;
  };
  if (const TAbsBaseElement* Type = C.Owner; Type != nullptr && Type->Refs != nullptr)
    for (int32_t I = 0; I < Type->Refs->Count(); ++I)
      if (InBody((*Type->Refs)[I].Loc)) return false;
  if (C.Refs == nullptr) return false;
  for (int32_t I = 0; I < C.Refs->Count(); ++I) {
    const TRef& R = (*C.Refs)[I];
    if (InBody(R.Loc) && !R.Has(TRefFlag::AssignSource) && !R.Has(TRefFlag::InBrackets)) return true;
  }
  return false;
}

// The routine and the routines nested in it that it calls, at any depth: a
// call or an inherited call written in one of those is the routine's own.
std::vector<const TAbsSubprog*> OwnBodies(const TAbsSubprog& S) {
  std::vector<const TAbsSubprog*> Own{&S};
  for (size_t I = 0; I < Own.size(); ++I)
    for (const TAbsSubprog* C : Own[I]->Calls)
      if (IsWithinRoutine(C, &S) && std::find(Own.begin(), Own.end(), C) == Own.end()) Own.push_back(C);
  return Own;
}

// Some call that S makes as its own passes Test.
template <class Fn>
bool AnyOwnCall(const TAbsSubprog& S, Fn&& Test) {
  for (const TAbsSubprog* Body : OwnBodies(S))
    for (const TAbsSubprog* C : Body->Calls)
      if (C != nullptr && Test(*C)) return true;
  return false;
}

// The routine or a routine nested in it that it calls carries Flag.
bool OwnBodyHas(const TAbsSubprog& S, int Flag) {
  const std::vector<const TAbsSubprog*> Own = OwnBodies(S);
  return std::any_of(Own.begin(), Own.end(), [Flag](const TAbsSubprog* B) { return B->HasFlag(Flag); });
}

bool CallsInherited(const TAbsSubprog& S) { return OwnBodyHas(S, efInheritedCalled); }

bool IsPlainMethod(const TAbsSubprog& M) { return !M.IsConstructor() && !M.IsDestructor() && !M.IsClassMethod(); }

// The method M, of S's class or of one above it, makes the inherited call
// of the constructor (destructor) S: its inherited call names the
// constructor (destructor) of a class above, or the method of M's name of a
// class above that it calls (inherited M) does so, at any depth.
bool MakesInheritedCallFor(const TAbsSubprog& M, const TAbsSubprog& S) {
  TChainGuard Guard;
  for (const TAbsSubprog* Method = &M; Method != nullptr && Guard.Next(Method);) {
    if (S.IsConstructor() && OwnBodyHas(*Method, efInheritedConstructorNotSeen)) return true;
    const bool Inherited = CallsInherited(*Method);
    const TAbsSubprog* Up = nullptr;
    const bool Made = AnyOwnCall(*Method, [&](const TAbsSubprog& Callee) {
      if (Inherited && Callee.ElemClass() == S.ElemClass() && IsStrictAncestorOf(Callee.Owner, S.Owner))
        return true;
      if (Up == nullptr && Callee.NameId == Method->NameId && IsPlainMethod(Callee) &&
          IsStrictAncestorOf(Callee.Owner, Method->Owner))
        Up = &Callee;
      return false;
    });
    if (Made) return true;
    Method = Up;
  }
  return false;
}

// A method of S's class or of one above it that S calls and that makes S's
// inherited call.
bool CallsInheritedThroughMethod(const TAbsSubprog& S) {
  return AnyOwnCall(S, [&](const TAbsSubprog& C) {
    return IsPlainMethod(C) && SameOrCompatibleClass(C.Owner, S.Owner) && MakesInheritedCallFor(C, S);
  });
}

// A value of the kind holds its members in its own storage (a record, an
// object, a static array, a short string), or may (a type not known): a
// member written of it writes the value itself.
bool HoldsOwnMembers(int Kind) {
  return IsFieldValueKind(Kind) || Kind == ktArrayStat || Kind == ktShortString || Kind == ktUnknown;
}

// The reference of Member at R's place and statement that goes on with the
// chain R names: one that reaches a member of Member, or of its element, in
// the target, else one that writes Member itself (the target, or a var or
// out argument); nil when there is none.
const TRef* NextLinkOf(const TAbsElement& Member, const TRef& R) {
  const TRefList* Refs = RefsOf(Member);
  if (Refs == nullptr) return nullptr;
  const TRef* Written = nullptr;
  for (int32_t I = 0; I < Refs->Count(); ++I) {
    const TRef& M = (*Refs)[I];
    if (M.Loc != R.Loc || M.StatSeqNo != R.StatSeqNo) continue;
    if (M.IsInAssignLeftSide() && M.Tag2() != nullptr) return &M;
    if (M.IsSet() && Written == nullptr) Written = &M;
  }
  return Written;
}

// R, a reference of the result on a path, gives the result a value in part:
// it writes a member of the result at any depth (Result.A := 1,
// Result.Inner.B := 1, Result.Cells[0] := 1, a field named inside a with
// statement), hands one to a var or out parameter (Inc(Result.Count)), or
// has one written through its address. The members of one value held in
// another stay in the result's storage; what a field refers to (an object,
// a dynamic array, what a pointer points at) lies outside it, and a write
// there (Result.Owner.Count := 1) leaves the result as it was.
bool WritesResultMember(const TRef& R, const TAbsElement& Result) {
  if (!R.IsAlsoMemberAccess() || !HoldsOwnMembers(TypeKindOf(&Result))) return false;
  if (R.IsSet() && R.IsAddressTaken()) return true;
  if (!R.IsInAssignLeftSide()) return false;
  const TRef* At = &R;
  TChainGuard Guard;
  for (;;) {
    const TAbsElement* Member = At->Tag2();
    // A member the run cannot name: the write is the result's as far as
    // it can tell.
    if (Member == nullptr || !Guard.Next(Member)) return true;
    if (Member->IsProperty() || Member->IsPropertyInstance()) return true;
    const TRef* Next = NextLinkOf(*Member, R);
    if (Next == nullptr) return true;
    const bool Deeper = Next->IsAlsoMemberAccess() || Next->IsElementFollows() || Next->IsDereferenced();
    if (Deeper && !HoldsOwnMembers(TypeKindOf(Member))) return false;
    // A member of an element (Result.Items[0].X): the element holds it.
    const TAbsTypedElement* Typed = AsTyped(Member);
    if (Next->IsElementFollows() && Next->Tag2() != nullptr && Typed != nullptr &&
        !HoldsOwnMembers(Typed->BaseTypeKind))
      return false;
    if (Next->Tag2() == nullptr || !Next->IsInAssignLeftSide()) return true;
    At = Next;
  }
}

bool WritesResultMemberOnPath(const TRefList& Path, const TAbsElement& Result) {
  for (int32_t I = 0; I < Path.Count(); ++I)
    if (WritesResultMember(Path[I], Result)) return true;
  return false;
}

bool ParamGate(const TAbsElement& E, const TCheckContext&) { return E.IsParameter() && !IsGenericInstanceCopy(E); }
bool ParamWithKnownArgumentsGate(const TAbsElement& E, const TCheckContext& C) {
  return ParamGate(E, C) && HasKnownArguments(E, C);
}
// The gate of a check on one exact class (or branch) of elements.
template <bool (TAbsElement::*IsOfClass)() const>
bool ClassGate(const TAbsElement& E, const TCheckContext&) {
  return (E.*IsOfClass)() && !IsGenericInstanceCopy(E);
}

}  // namespace

bool IsVarParamUsedButNeverSet(const TAbsElement& Param, TCheckContext& Context, bool Possibly) {
  if (!Param.IsParameter()) return false;
  const auto& P = static_cast<const TPascalParameter&>(Param);
  TAbsSubprog* S = P.SubprogOwner;
  if (S == nullptr || P.PasTypeKind == ktPointer || P.ParamKind() != efVarParam) return false;
  if (IsManagedParamKind(P.PasTypeKind)) return false;
  if (IsFieldValueKind(P.PasTypeKind) && P.HasAssignedFieldInstance()) return false;
  if (HasImposedSignature(*S) || SomeRefHas(*S, TRefFlag::Set)) return false;
  // Assembler code in the routine may write it without naming it.
  if (RunsAsmCode(*S)) return false;
  TUsageListsPtr Lists;
  if (!IsUsageDecided(AnalyzeUsage(Context, P, Lists, S)) || Lists == nullptr || Lists->Count() == 0) return false;
  for (int I = 0; I < Lists->Count(); ++I) {
    const TRefList* Path = Lists->Items(I);
    if (Path == nullptr || !PathOnlyReadsParam(*Path, P, Possibly)) return false;
  }
  return true;
}

// A member of a parameter of a type the run does not know, handed to a var
// parameter (Dec(R.Left, 2)), changes the parameter's own copy.
bool HandsMemberToVarParam(const TAbsBaseElement& Param) {
  if (Param.Refs == nullptr) return false;
  const TRefList& Refs = *Param.Refs;
  for (int32_t I = 0; I < Refs.Count(); ++I)
    if (Refs[I].IsVarP() && WritesMemberOfUnknownType(Refs[I], Param)) return true;
  return false;
}

// An element written of a dynamic array changes the caller's array, not the
// parameter; an open or a static array is the routine's own copy.
bool IsValueParamSet(const TAbsElement& Param) {
  const auto& P = static_cast<const TAbsBaseElement&>(Param);
  return IsValueParam(Param) && (HasOwnValueSet(P) || HandsMemberToVarParam(P));
}

bool IsValueParamPossiblySet(const TAbsElement& Param) {
  return IsValueParam(Param) && MayHaveOwnValueSetUnseen(Param);
}

// A parameter that its routine writes (assigned, or handed to a var or out
// parameter) cannot be made const: the routine would no longer compile.
bool IsInterfaceValueParam(const TAbsElement& Param) {
  return IsValueParam(Param) && TypeKindOf(&Param) == ktInterface && !IsValueParamSet(Param);
}

bool IsVariableWithAbsolute(const TAbsElement& Variable) { return Variable.HasAbsoluteDirective(); }

bool LacksInheritedCall(const TAbsElement& Subprog) {
  const TAbsSubprog* S = AsSubprog(&Subprog);
  if (S == nullptr || (!S->IsConstructor() && !S->IsDestructor())) return false;
  if (S->IsClassMethod() || CallsInherited(*S)) return false;
  const bool Constructor = S->IsConstructor();
  if (Constructor && S->IsAbstract()) return false;
  const TAnalysisGlobals& Globals = *S->Globals;
  // A call of another constructor (destructor) of the class hands the
  // inherited call to that one, which is judged on its own. A constructor
  // that the class inherits, called by its plain name, is the inherited
  // call itself.
  const bool HandsOver = AnyOwnCall(*S, [&](const TAbsSubprog& C) {
    if (C.ElemClass() != S->ElemClass() || !SameOrCompatibleClass(C.Owner, S->Owner)) return false;
    if (CallsInherited(C) ||
        (Constructor && &C != S &&
         (C.Owner == S->Owner || (IsStrictAncestorOf(C.Owner, S->Owner) && BuildsSelfThrough(*S, C)))))
      return true;
    return Constructor && C.Owner != nullptr && IsRootAncestor(Globals, C.Owner->Owner);
  });
  if (HandsOver || !IsDerivableOwner(S->Owner) || CallsInheritedThroughMethod(*S)) return false;
  return !Constructor || InheritsWorkingConstructor(Globals, *S);
}

bool IsDestructorWithoutOverride(const TAbsElement& Destructor) {
  if (!Destructor.IsDestructor()) return false;
  const auto& D = static_cast<const TAbsSubprog&>(Destructor);
  return !D.HasDirective(drOverride) && !D.IsReintroduce() && !D.IsClassMethod() && D.Owner != nullptr &&
         TypeKindOf(D.Owner) == ktClass;
}

bool HasSeveralDestructors(const TAbsElement& Type) {
  const TPascalType* T = AsType(&Type);
  if (T == nullptr || (T->PasTypeKind != ktClass && T->PasTypeKind != ktRecord)) return false;
  int Count = 0;
  for (const TAbsBaseElement* M : T->Members.Items)
    if (M != nullptr && M->IsDestructor() && !M->IsClassMethod() && ++Count > 1) return true;
  return false;
}

bool IsFunctionResultNotSet(const TAbsElement& Function, TCheckContext& Context) {
  if (!ElementQualifiesForCheck(&Function, Context.Id(), AdmitsWarn18)) return false;
  const TPascalFunction* F = AsFunction(&Function);
  const TPascalVariable* R = F != nullptr ? F->ResultVar.get() : nullptr;
  if (R == nullptr) return false;
  // A result of unknown type is only followed when it is a long string: a
  // member written on it may be a field that gives it its value.
  if (HasTypeNotFound(*R) && !R->IsLongStringType()) return false;
  // A variable declared absolute at the result writes it under its own name.
  if (R->IsAbsolute()) return false;
  TUsageListsPtr Lists;
  const uint16_t Usage = AnalyzeUsage(Context, *R, Lists, F);
  if (Usage == kUsageTooComplex || Lists == nullptr || Lists->Count() == 0) return false;
  if (Usage == 0) return !Lists->AllListsFlagged();
  for (int I = 0; I < Lists->Count(); ++I) {
    const TRefList* Path = Lists->Items(I);
    if (Path == nullptr) continue;
    const bool EndsWell = (Path->GetFlag0() && Path->Count() > 0) || Path->GetFlag1() || Path->GetFlag2() ||
                          Path->LoopsBack() || Path->HasSetOrInitializedRef() ||
                          // Handed to a routine whose parameters are not known
                          // (a method of a type from a unit not found): it may
                          // be a var or out parameter that gives the value.
                          Path->HasUnkPRef() ||
                          // A member of a record result written gives it a
                          // value in part, whatever the others hold.
                          WritesResultMemberOnPath(*Path, *R);
    if (!EndsWell) return true;
  }
  return false;
}

bool IsRecursive(const TAbsElement& Subprog) {
  const TAbsSubprog* S = AsSubprog(&Subprog);
  if (S == nullptr || S->Refs == nullptr) return false;
  bool CallsItself = false;
  for (const TAbsSubprog* C : S->Calls) CallsItself = CallsItself || C == S;
  if (!CallsItself) return false;
  const TRefList& Refs = *S->Refs;
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    const TRef& R = Refs[I];
    if (!R.Has(TRefFlag::NotSelf) && !R.IsAssignSource() && S->IsLocInDeclaration(R.Loc)) return true;
  }
  return false;
}

void AddWarnParameterChecks(TCheckRegistry& Checks) {
  Checks.Add(ElementCheck("WARN9", ParamWithKnownArgumentsGate, [](const TAbsElement& E, TCheckContext& C) {
    return IsVarParamUsedButNeverSet(E, C, false);
  }));
  Checks.Add(ElementCheck("WARN10", ParamGate, [](const TAbsElement& E, TCheckContext& C) {
    return IsVarParamUsedButNeverSet(E, C, true);
  }));
  Checks.Add(ElementCheck("WARN11", ParamWithKnownArgumentsGate,
                          [](const TAbsElement& E, TCheckContext&) { return IsValueParamSet(E); }));
  Checks.Add(ElementCheck("WARN12", ParamGate,
                          [](const TAbsElement& E, TCheckContext&) { return IsValueParamPossiblySet(E); }));
  Checks.Add(ElementCheck("WARN13", ParamGate,
                          [](const TAbsElement& E, TCheckContext&) { return IsInterfaceValueParam(E); }));
  Checks.Add(ElementCheck(
      "WARN14", ClassGate<&TAbsElement::IsPascalVariable>,
      [](const TAbsElement& E, TCheckContext&) { return IsVariableWithAbsolute(E); }));
  Checks.Add(ElementCheck(
      "WARN15", ClassGate<&TAbsElement::IsSubprog>,
      [](const TAbsElement& E, TCheckContext&) { return LacksInheritedCall(E); }));
  Checks.Add(ElementCheck(
      "WARN16", ClassGate<&TAbsElement::IsDestructor>,
      [](const TAbsElement& E, TCheckContext&) { return IsDestructorWithoutOverride(E); }));
  Checks.Add(ElementCheck(
      "WARN17", ClassGate<&TAbsElement::IsType>,
      [](const TAbsElement& E, TCheckContext&) { return HasSeveralDestructors(E); }));
  Checks.Add(ElementCheck(
      "WARN18", ClassGate<&TAbsElement::IsFunctionOrOperator>, IsFunctionResultNotSet));
  Checks.Add(ElementCheck(
      "WARN19", ClassGate<&TAbsElement::IsSubprog>,
      [](const TAbsElement& E, TCheckContext&) { return IsRecursive(E); }));
}

}  // namespace kiv
