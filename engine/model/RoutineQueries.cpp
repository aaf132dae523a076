#include "model/RoutineQueries.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/ClassHierarchy.h"
#include "model/ElementList.h"
#include "model/ElementLookups.h"
#include "model/FlowServices.h"
#include "model/ReferenceList.h"
#include "model/RoutineSlots.h"

namespace kiv {

namespace {

// The list of a routine's own class and its companion list (functions with
// procedures, method functions with method procedures).
bool RoutineLists(const TAbsElement* E, TSymbolList& First, TSymbolList& Companion, bool& HasCompanion) {
  HasCompanion = true;
  switch (E->ElemClass()) {
    case TElemClass::PascalDestructor: First = slDestructors; HasCompanion = false; return true;
    case TElemClass::PascalConstructor: First = slConstructors; HasCompanion = false; return true;
    case TElemClass::PascalOperator: First = slOperators; HasCompanion = false; return true;
    case TElemClass::PascalStrucFunction: First = slMethodFunctions; Companion = slMethodProcedures; return true;
    case TElemClass::PascalFunction: First = slFunctions; Companion = slProcedures; return true;
    case TElemClass::PascalStrucProcedure: First = slMethodProcedures; Companion = slMethodFunctions; return true;
    case TElemClass::PascalProcedure: First = slProcedures; Companion = slFunctions; return true;
    default: return false;
  }
}

template <class Fn>
void ForRoutineLists(const TAbsElement* E, Fn&& Visit) {
  TSymbolList first{}, companion{};
  bool hasCompanion = false;
  if (E == nullptr || !RoutineLists(E, first, companion, hasCompanion)) return;
  if (const TIdList* l = SymbolList(E, first)) Visit(*l, first);
  if (hasCompanion)
    if (const TIdList* l = SymbolList(E, companion)) Visit(*l, companion);
}

}  // namespace

TAbsSubprog* FindSubprogAt(const TAnalysisGlobals& Globals, const TLoc& Loc) {
  if (Loc.ModIdx == kNoModule || Globals.Modules == nullptr) return nullptr;
  return Globals.Modules->SubprogBodyAt(Loc.ModIdx, Loc.Position);
}

const TAbsSubprog* MethodOf(const TAbsSubprog* Routine) {
  TChainGuard Guard;
  for (const TAbsSubprog* S = Routine; S != nullptr && Guard.Next(S); S = S->SubprogOwner)
    if (AsType(S->Owner) != nullptr) return S;
  return nullptr;
}

const TAbsSubprog* MethodAt(const TAnalysisGlobals& Globals, const TLoc& Loc) {
  return MethodOf(FindSubprogAt(Globals, Loc));
}

const TPascalType* SelfClassAt(const TAnalysisGlobals& Globals, const TLoc& Loc) {
  const TAbsSubprog* Method = MethodAt(Globals, Loc);
  if (Method == nullptr) return nullptr;
  const TPascalType* Class = AsType(Method->Owner);
  if (!Class->IsClassType() || Class->IsHelper() || Method->IsClassMethod()) return nullptr;
  return Class;
}

bool IsWithinRoutine(const TAbsSubprog* Routine, const TAbsSubprog* Outer) {
  if (Outer == nullptr) return false;
  TChainGuard Guard;
  for (const TAbsSubprog* S = Routine; S != nullptr && Guard.Next(S); S = S->SubprogOwner)
    if (S == Outer) return true;
  return false;
}

bool TakesLengthPerDimension(const TAbsSubprog* Subprog) {
  return Subprog != nullptr && Subprog->Globals != nullptr && Subprog->ParamCount() > 0 &&
         IsRoutineSlot(*Subprog->Globals, Subprog, rsSetLength2);
}

int32_t ParamIndexOfArg(const TAbsSubprog* Subprog, int32_t ArgIndex) {
  if (Subprog != nullptr && ArgIndex >= Subprog->ParamCount() && TakesLengthPerDimension(Subprog))
    return Subprog->ParamCount() - 1;
  return ArgIndex;
}

bool AcceptsArgCount(const TAbsSubprog* Subprog, int N) {
  if (Subprog == nullptr) return false;
  if (N > Subprog->ParamCount() && TakesLengthPerDimension(Subprog)) return true;
  // A routine with a variable argument list takes any number of arguments
  // after the parameters it declares.
  if (Subprog->HasDirective(drVarargs) && N > Subprog->ParamCount()) return true;
  if (Subprog->TrailingDefaultParamCount() > 0) return Subprog->RequiredParamCount() <= N && N <= Subprog->ParamCount();
  return N == Subprog->ParamCount();
}

bool PassesAsExtraVararg(const TAbsSubprog* Receiver, int32_t ArgIndex, const TAbsElement* Argument, bool AfterAt,
                         bool Selected) {
  return Receiver != nullptr && Receiver->HasDirective(drVarargs) && ArgIndex >= Receiver->ParamCount() && !AfterAt &&
         (Selected || (TypeKindOf(Argument) != ktArrayStat && TypeKindOf(Argument) != ktRecord));
}

bool SameParamLists(const TAbsElement* A, const TAbsElement* B, bool CompareNames) {
  const TAbsSubprog* a = AsSubprog(A);
  const TAbsSubprog* b = AsSubprog(B);
  if (a == nullptr || b == nullptr || a->ParamCount() != b->ParamCount()) return false;
  for (int i = 0; i < a->ParamCount(); ++i) {
    const TPascalParameter* pa = a->GetParam(i);
    const TPascalParameter* pb = b->GetParam(i);
    if (pa == nullptr || pb == nullptr) {
      if (pa != pb) return false;
      continue;
    }
    // An alias (PNode = Base.PNode, TIndex = Integer) is the type it names:
    // an override or a body may spell the parameter's type either way.
    if (pa->ParamKind() != pb->ParamKind()) return false;
    if (pa->PasType != pb->PasType && !IsSameTypeIdentity(pa->PasType, pb->PasType) &&
        !IsSameUnresolvedType(pa->PasType, pb->PasType))
      return false;
    if (CompareNames && pa->NameId != pb->NameId) return false;
  }
  return true;
}

const TAbsSubprog* ProceduralSignatureOf(const TAbsElement* Element) {
  const TAbsTypedElement* Typed = AsTyped(Element);
  if (Typed == nullptr) return nullptr;
  if (Typed->ProcTypeSub != nullptr) return Typed->ProcTypeSub;
  if (Typed->IsArrayType() && Typed->BaseTypeKind == ktProceduralType)
    if (const TAbsTypedElement* Item = AsTyped(Typed->BaseType)) Typed = Item;
  if (Typed->ProcTypeSub != nullptr) return Typed->ProcTypeSub;
  const TAbsTypedElement* Type = AsTyped(Typed->PasType);
  if (Type == nullptr) return nullptr;
  if (Type->ProcTypeSub != nullptr) return Type->ProcTypeSub;
  const TAbsTypedElement* Bottom = AsTyped(Type->GetBottomType());
  return Bottom != nullptr ? Bottom->ProcTypeSub : nullptr;
}

bool MayBeProceduralValueOf(const TAbsSubprog& Routine, const TAbsSubprog& Signature) {
  if (Routine.IsFunctionOrOperator() != Signature.IsFunctionOrOperator() ||
      Routine.ParamCount() != Signature.ParamCount())
    return false;
  // A function whose result is itself a value of the signature (G :=
  // MakeGetter, both parameterless functions) gives one when called.
  const TPascalFunction* F = AsFunction(&Routine);
  return F == nullptr || F->ResultType() == nullptr || ProceduralSignatureOf(F->ResultType()) != &Signature;
}

bool HasJumpLabels(const TAbsSubprog* Subprog) {
  const TIdList* labels = SymbolList(Subprog, slLabels);
  if (labels == nullptr) return false;
  for (TAbsElement* e : labels->Items) {
    const TAbsBaseElement* b = AsBase(e);
    if (b && b->SubprogOwner == Subprog) return true;
  }
  return false;
}

bool IsSysUtilsSupports(const TAbsElement* Element) {
  if (Element == nullptr || !Element->IsFunctionOrDescendant() || Element->IsPredefined()) return false;
  if (!SameText(Element->GetName(), "Supports")) return false;
  const std::string module = Element->GetDeclModuleName();
  return SameText(module, "SysUtils") || SameText(module, "System.SysUtils");
}

namespace {

int NestingDepth(const TAbsElement* E) {
  int depth = 0;
  TChainGuard guard;
  const TAbsBaseElement* b = AsBase(E);
  for (const TAbsSubprog* s = b ? b->SubprogOwner : nullptr; s != nullptr && guard.Next(s); s = s->SubprogOwner)
    ++depth;
  return depth;
}

}  // namespace

// Kept without a caller yet: compares the routine nesting depth of two elements.
bool IsLessNested(const TAbsElement* A, const TAbsElement* B) { return NestingDepth(A) < NestingDepth(B); }

bool IsVirtualInFamily(const TAbsElement* Method) {
  if (Method == nullptr) return false;
  if (Method->HasDirective(drMessage) || Method->HasDirective(drDynamic)) return true;
  if (!Method->IsMemberKindNoPropInstance()) return false;
  const TIdList* list = SymbolList(Method, Method->IsStrucFunction() ? slMethodFunctions : slMethodProcedures);
  if (list == nullptr) return false;
  TElementList overriding;
  CollectOverridingMethods(Method, *list, overriding);
  for (const TAbsElement* e : overriding)
    if (e->IsVirtualOrDynamic()) return true;
  return false;
}

bool IsDispatchedToOverride(const TAbsSubprog& Method) {
  if (!Method.IsVirtualOrDynamic() && !Method.IsOverride()) return false;
  if (const TPascalType* Class = AsType(Method.Owner);
      Class != nullptr && (Class->IsAbstractClass() || HasUnimplementedAbstractMethod(*Class)))
    return true;
  if (Method.Globals == nullptr) return false;
  const TIdList* List =
      Method.Globals->SymbolLists.Get(Method.IsStrucFunction() ? slMethodFunctions : slMethodProcedures);
  return List != nullptr && HasOverridingMethod(&Method, *List);
}

bool CallMayRunOverride(const TAbsSubprog& Receiver, const TAbsSubprog& Caller) {
  if (!IsDispatchedToOverride(Receiver)) return false;
  const TAbsSubprog* Method = &Caller;
  TChainGuard Guard;
  while (Method->SubprogOwner != nullptr && Guard.Next(Method)) Method = Method->SubprogOwner;
  return Method->NameId != Receiver.NameId || !IsStrictAncestorOf(Receiver.Owner, Method->Owner);
}

void CollectRoutinesOfSameName(const TAbsElement* Element, std::vector<TAbsElement*>& Result) {
  ForRoutineLists(Element, [&](const TIdList& list, TSymbolList) {
    for (TAbsElement* e : list.Items)
      if (e && e->NameId == Element->NameId && SameOwnerAs(e, Element)) Result.push_back(e);
  });
}

void CollectCallCandidates(const TAbsElement* Element, int GenericArgCount, int ArgCount,
                           std::vector<TAbsElement*>& Result, TModIndex From) {
  const TAbsBaseElement* element = AsBase(Element);
  if (element == nullptr) return;
  if (From < 0) From = element->GetModIdx();
  // A routine declared in the implementation of another unit than the
  // call's is no overload the call can mean.
  auto seenFromCall = [From](const TAbsSubprog* s) {
    return s->Owner != nullptr || s->GetModIdx() == From || s->IsInterfacedScope() || s->HasFlag(efPredefined);
  };
  int32_t key = element->NameId;
  if (element->IsGenericInstance() && element->Globals != nullptr && element->Globals->Names != nullptr) {
    // The key the parser interns for generic declarations: name<count>.
    const std::string name = LowerAscii(TextBeforeChar('<', element->GetDisplayName()));
    key = element->Globals->Names->Add(name + "<" + std::to_string(element->GenericArgCount()) + ">");
  }
  const TAbsBaseElement* owner = element->Owner;
  // A method declared overload overloads the methods of its name that the
  // classes above declare, with that directive or without; one without it
  // hides those of the classes above its own. Those without it come last:
  // where the arguments tell no overload from another, the ones declared
  // overload are the nearer choice.
  const bool overloadsAbove = element->IsMethod() && element->IsOverload() && owner != nullptr;
  std::vector<const TAbsBaseElement*> plainOwners;
  std::vector<TAbsElement*> plainAbove;
  std::vector<uint32_t> named;
  ForRoutineLists(Element, [&](const TIdList& list, TSymbolList which) {
    element->Globals->Indexes.PositionsNamed(list, which, key, -1, named);
    for (const uint32_t p : named) {
      TAbsElement* e = list[static_cast<int32_t>(p)];
      const TAbsSubprog* s = AsSubprog(e);
      if (s == nullptr || s == element || s->NameId != key) continue;
      const bool above = s->Owner != nullptr && owner != nullptr && IsStrictAncestorOf(s->Owner, owner);
      if (!s->IsOverload()) {
        if (!overloadsAbove || !above || !s->IsMethod()) continue;
        plainOwners.push_back(s->Owner);
      }
      const bool ownerFits = SameOwnerAs(s, element) || above;
      // A routine nested in another is a candidate only where that one's
      // locals are seen.
      if (!ownerFits || s->NumGenericParams != GenericArgCount || !IsSeenWhereDeclared(s, element) ||
          !seenFromCall(s))
        continue;
      const int required = s->RequiredParamCount(), count = s->ParamCount();
      const bool arity = required == count ? ArgCount == count || (ArgCount > count && TakesLengthPerDimension(s))
                                           : (required <= ArgCount && ArgCount <= count);
      if (arity) (s->IsOverload() ? Result : plainAbove).push_back(e);
    }
  });
  Result.insert(Result.end(), plainAbove.begin(), plainAbove.end());
  // A method that a class nearer the call redeclares with the same
  // parameters (reintroduce, override) is hidden by the redeclaration.
  // Parameters of unknown type never show that the lists are the same.
  auto knownTypes = [](const TAbsSubprog* s) {
    for (int i = 0; i < s->ParamCount(); ++i)
      if (const TPascalParameter* p = s->GetParam(i); p == nullptr || p->PasType == nullptr) return false;
    return true;
  };
  auto hiddenBy = [&](const TAbsSubprog* s, const TAbsElement* other) {
    const TAbsSubprog* o = AsSubprog(other);
    return s != nullptr && o != nullptr && o != s && s->Owner != nullptr && o->Owner != nullptr &&
           IsStrictAncestorOf(s->Owner, o->Owner) && knownTypes(s) && SameParamLists(s, o, false);
  };
  auto hiddenByPlain = [&](const TAbsSubprog* s) {
    return s != nullptr && !s->IsOverload() && s->Owner != nullptr &&
           std::any_of(plainOwners.begin(), plainOwners.end(),
                       [&](const TAbsBaseElement* o) { return IsStrictAncestorOf(s->Owner, o); });
  };
  std::vector<bool> hidden(Result.size(), false);
  for (size_t i = 0; i < Result.size(); ++i) {
    const TAbsSubprog* s = AsSubprog(Result[i]);
    hidden[i] = hiddenBy(s, Element) || hiddenByPlain(s) ||
                std::any_of(Result.begin(), Result.end(), [&](const TAbsElement* o) { return hiddenBy(s, o); });
  }
  size_t kept = 0;
  for (size_t i = 0; i < Result.size(); ++i)
    if (!hidden[i]) Result[kept++] = Result[i];
  Result.resize(kept);
}

void CollectCallCandidatesTyped(const TAbsElement* Element, int GenericArgCount, int ArgCount,
                                std::vector<TAbsSubprog*>& Result, TModIndex From) {
  std::vector<TAbsElement*> found;
  CollectCallCandidates(Element, GenericArgCount, ArgCount, found, From);
  for (TAbsElement* e : found) Result.push_back(AsSubprog(e));
}

int ElementIdKind(const TAbsElement* Element) {
  if (Element == nullptr) return ikUnknown;
  switch (Element->ElemClass()) {
    case TElemClass::PascalFunction:
    case TElemClass::PascalStrucFunction: return ikFunction;
    case TElemClass::PascalProcedure:
    case TElemClass::PascalStrucProcedure: return ikProcedure;
    case TElemClass::PascalConstructor: return ikConstructor;
    case TElemClass::PascalDestructor: return ikDestructor;
    case TElemClass::PascalOperator: return ikOperator;
    default: return ikUnknown;
  }
}

namespace {

// The locations of the tests "Result = nil" (or "not Assigned(Result)")
// that some path follows with a value for the result given inside the
// test's statement (if Result = nil then Result := Make): on a path that
// skips that value the test found the result assigned. A test joined to
// another by "and" may skip it with the result still nil.
std::vector<TLoc> NilTestsThatGiveAValue(const TListOfRefLists& Paths, const TAbsElement& Result,
                                         const TAnalysisGlobals& Globals, const ICodeStructures& Structures) {
  std::vector<TLoc> Tests;
  for (int p = 0; p < Paths.Count(); ++p) {
    const TRefList* refs = Paths.Items(p);
    if (refs == nullptr) continue;
    for (int32_t t = 0; t < refs->Count(); ++t) {
      const TRef& test = (*refs)[t];
      if (!test.IsNilTestOf(&Result) || std::ranges::find(Tests, test.Loc) != Tests.end()) continue;
      for (int32_t j = t + 1; j < refs->Count(); ++j) {
        const TRef& later = (*refs)[j];
        if (later.IsSet() && !later.IsSetWithExprKind5(Globals) && Structures.IsInSameConditional(test.Loc, later.Loc)) {
          Tests.push_back(test.Loc);
          break;
        }
      }
    }
  }
  return Tests;
}

}  // namespace

bool CanReturnNil(TPascalFunction* Function, IUsageAnalysis& Usage, const ICodeStructures& Structures) {
  if (Function == nullptr || Function->ResultVar == nullptr || Function->Globals == nullptr) return false;
  std::shared_ptr<TListOfRefLists> paths;
  const uint16_t result = Usage.AnalyzeUsageInSub(Function->ResultVar.get(), paths, 0, Function);
  if (result == 0 || result == 2 || paths == nullptr) return false;
  const TAnalysisGlobals& g = *Function->Globals;
  const TAbsElement& resultVar = *Function->ResultVar;
  std::vector<TLoc> givingTests;
  bool testsFound = false;
  for (int p = 0; p < paths->Count(); ++p) {
    const TRefList* refs = paths->Items(p);
    // A path that ends in Halt, a raise or a call that never returns gives
    // the caller no result.
    if (refs == nullptr || refs->GetFlag1() || refs->GetFlag2()) continue;
    for (int32_t i = 0; i < refs->Count(); ++i) {
      const TRef& nilSet = (*refs)[i];
      if (!nilSet.IsSetWithExprKind5(g)) continue;
      bool overwritten = false;
      for (int32_t j = i + 1; j < refs->Count() && !overwritten; ++j) {
        const TRef& later = (*refs)[j];
        overwritten = later.IsSet() && !later.IsSetWithExprKind5(g) &&
                      Structures.IsInSameConditional(nilSet.Loc, later.Loc);
        // A test for nil after it that gives the result a value when it
        // holds decides what the path returns.
        if (!overwritten && later.IsNilTestOf(&resultVar)) {
          if (!testsFound) {
            givingTests = NilTestsThatGiveAValue(*paths, resultVar, g, Structures);
            testsFound = true;
          }
          overwritten = std::ranges::find(givingTests, later.Loc) != givingTests.end();
        }
      }
      if (!overwritten) return true;
    }
  }
  return false;
}

namespace {

// The method functions of descendant classes that override Method with as
// many parameters (an override of another overload of the name is not one
// of Method's).
std::vector<TPascalFunction*> OverridesOf(const TPascalFunction& Method, const TIdList& List) {
  TElementList found;
  CollectOverridingMethods(&Method, List, found);
  std::vector<TPascalFunction*> result;
  for (TAbsElement* e : found)
    if (TPascalFunction* f = AsFunction(e); f != nullptr && f->ParamCount() == Method.ParamCount())
      result.push_back(f);
  return result;
}

// Whether a call of Function can give nil. A call of a virtual or dynamic
// method runs the implementation of the object's class: where descendants
// override the method, its own body is a default they replace (often a
// plain "Result := nil" in a base that makes nothing itself), and what the
// call gives is what the overrides give that nothing overrides again.
bool CallCanReturnNil(TPascalFunction& Function, IUsageAnalysis& Usage, const ICodeStructures& Structures) {
  const TIdList* list = nullptr;
  if ((Function.IsVirtualOrDynamic() || Function.IsOverride()) && Function.Globals != nullptr)
    list = Function.Globals->SymbolLists.Get(slMethodFunctions);
  const std::vector<TPascalFunction*> overrides =
      list != nullptr ? OverridesOf(Function, *list) : std::vector<TPascalFunction*>{};
  if (overrides.empty()) return CanReturnNil(&Function, Usage, Structures);
  // The overrides of an override are among those of Function: the ones in
  // classes that descend from its own.
  const auto overriddenAgain = [&](const TPascalFunction& f) {
    return std::ranges::any_of(overrides, [&](const TPascalFunction* g) {
      const TPascalType* owner = AsType(g->Owner);
      return owner != nullptr && owner != f.Owner && owner->IsInOwnerChainOf(&f);
    });
  };
  for (TPascalFunction* f : overrides)
    if (!overriddenAgain(*f) && CanReturnNil(f, Usage, Structures)) return true;
  return false;
}

// A member of Type or of an ancestor is named between From and To.
bool MemberNamedBetween(const TPascalType& Type, const TLoc& From, const TLoc& To) {
  TChainGuard Guard;
  for (const TAbsBaseElement* O = &Type; O != nullptr && O->IsType() && Guard.Next(O); O = O->Owner) {
    const TPascalType* T = AsType(O);
    if (T == nullptr) break;
    for (const TAbsBaseElement* M : T->Members.Items)
      if (M != nullptr && M->Refs != nullptr && M->Refs->AnyInRange(From, To, [](int32_t, const TRef&) { return true; }))
        return true;
  }
  return false;
}

bool ComputeAnswersForNilSelf(const TAbsSubprog& Method) {
  const TPascalType* Type = AsType(Method.Owner);
  if (Type == nullptr || Type->IsHelper() || Method.IsClassMethod() || Method.IsConstructor() ||
      Method.IsDestructor() || Method.IsVirtualOrDynamic() || Method.IsOverride() || Method.IsMessageHandler() ||
      Method.IsAbstract())
    return false;
  // Self in a method names its class, record or object: the type holds its
  // references, and the expressions name the predefined Self.
  const TAbsBaseElement* Self = Type->IsClassType() || Type->IsRecordType() || Type->IsOldObjectType() ? Type : nullptr;
  const TAbsElement* Named = Type->Globals != nullptr ? Type->Globals->PredefinedTypeRegister.Self : nullptr;
  const TLoc Begin = Method.CodeBeginsLoc, End = Method.CodeEndsLoc;
  if (Self == nullptr || Self->Refs == nullptr || Begin.ModIdx < 0 || Begin.ModIdx != End.ModIdx) return false;
  // The first naming of Self in the body.
  const TRef* First = nullptr;
  Self->Refs->AnyInRange(Begin, End, [&](int32_t, const TRef& R) {
    if (First == nullptr || R.Loc.Position < First->Loc.Position) First = &R;
    return false;
  });
  if (First == nullptr ||
      !(First->IsAssignedArgument() || First->IsNilCompareOperand(Named) || First->IsNilCompareOperand2(Named)))
    return false;
  // What the lines before the test name (the test's own line may read a
  // member after it: Result := (Self <> nil) and (Count > 0)).
  return First->Loc.Position <= Begin.Position ||
         !MemberNamedBetween(*Type, Begin, TLoc{Begin.ModIdx, First->Loc.Position - 1});
}

}  // namespace

bool AnswersForNilSelf(const TAbsSubprog& Method) {
  uint8_t Answer = Method.NilSelfAnswer.load(std::memory_order_acquire);
  if (Answer == 0) {
    Answer = ComputeAnswersForNilSelf(Method) ? 2 : 1;
    Method.NilSelfAnswer.store(Answer, std::memory_order_release);
  }
  return Answer == 2;
}

bool HoldsRoutines(const TAbsElement* Element) {
  const TAbsTypedElement* Typed = AsTyped(Element);
  if (Typed == nullptr || Element->IsSubprog() || Element->IsType()) return false;
  if (Typed->ProcTypeSub != nullptr || Typed->PasTypeKind == ktProceduralType) return true;
  if (const TAbsTypedElement* Type = AsTyped(Typed->PasType); Type != nullptr && Type->ProcTypeSub != nullptr)
    return true;
  return Typed->IsArrayType() && Typed->BaseTypeKind == ktProceduralType;
}

bool IsReleasingRef(const TRef& Ref, const TAnalysisGlobals& Globals, IUsageAnalysis& Usage,
                    const ICodeStructures& Structures) {
  if (Ref.IsFreed() || Ref.IsSetWithExprKind5(Globals)) return true;
  TPascalFunction* function = AsFunction(Ref.Tag4());
  return Ref.IsSet() && function != nullptr && CallCanReturnNil(*function, Usage, Structures);
}

}  // namespace kiv
