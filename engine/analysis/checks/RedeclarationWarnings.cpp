// Names that repeat a System identifier or a keyword, out parameters read
// before they are set or never set, interface and object values that meet,
// locals set and then passed to an out parameter, variables assigned to
// themselves.
#include "analysis/checks/RedeclarationWarnings.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "analysis/checks/CheckAdmission.h"
#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/Conventions.h"
#include "analysis/checks/StrongWarnings.h"
#include "analysis/checks/WarningHelpers.h"
#include "flow/CodeStructures.h"
#include "flow/CompositeExpressions.h"
#include "flow/UsageInRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/RoutineSlots.h"
#include "source/Keywords.h"

namespace kiv {

namespace {

// Names and indexes are so common as member names that a finding about them
// would say nothing.
bool IsNameOrIndex(const TAbsElement& Element) {
  if (Element.Globals == nullptr) return false;
  const TWellKnownNames& Names = Element.Globals->WellKnown;
  return Element.NameId == Names.Name || Element.NameId == Names.Index;
}

// The keyword tables of a target, kept per thread for the target it last
// served: the element checker asks once per element.
const TKeywords& KeywordsOf(TCompilerTarget Target) {
  thread_local std::unique_ptr<TKeywords> Keywords;
  if (Keywords == nullptr || Keywords->GetTarget() != Target) Keywords = std::make_unique<TKeywords>(Target);
  return *Keywords;
}

const TRefList* RefsOf(const TAbsElement& Element) {
  const TAbsBaseElement* Base = AsBase(&Element);
  return Base != nullptr ? Base->Refs.get() : nullptr;
}

bool IsParameterWithKnownArguments(const TAbsElement& Element, const TCheckContext& Context) {
  return Element.IsParameter() && HasKnownArguments(Element, Context);
}

bool SystemIdentifier(const TAbsElement& Element, TCheckContext& Context) {
  const TPredefinedNames* Names = Context.NameDictionary();
  return Names != nullptr && RedeclaresSystemIdentifier(Element, Context.Id(), *Names);
}
bool KeywordName(const TAbsElement& Element, TCheckContext& Context) {
  return HasKeywordOrDirectiveName(Element, Context);
}
bool OutParamReadBeforeSet(const TAbsElement& Element, TCheckContext& Context) {
  return IsOutParamReadBeforeSet(Element, Context);
}
bool InterfaceObjectMixes(const TAbsElement& Element, TCheckContext& Context) {
  return CollectInterfaceObjectMixes(Element, Context.Findings);
}
bool SetBeforeOutArgument(const TAbsElement& Element, TCheckContext& Context) {
  Context.Findings.Clear();
  return IsSetBeforeOutArgument(Element, Context);
}
bool SelfAssignments(const TAbsElement& Element, TCheckContext& Context) {
  Context.Findings.Clear();
  return CollectSelfAssignments(Element, Context.Findings);
}

bool IsKindOf(const TAbsElement* Element, uint8_t Kind) { return Element != nullptr && TypeKindOf(Element) == Kind; }
bool IsObjectKind(const TAbsElement* Element) {
  return IsKindOf(Element, ktClass) || IsKindOf(Element, ktOldObject);
}
// An object of a component class: handing it to an interface reference
// leaves its lifetime to its owner, as before.
bool IsComponentObject(const TAbsElement* Element) {
  const TAbsBaseElement* Base = AsBase(Element);
  const TAbsTypedElement* Type = Base != nullptr ? AsTyped(Base->GetBottomType()) : nullptr;
  return Type != nullptr && Type->IsComponentClass();
}
bool IsArrayOf(const TAbsTypedElement& Element, uint8_t ElementKind) {
  return Element.IsArrayType() && IsKindOf(Element.BaseType, ElementKind);
}

// The path passes no judgement: it ends in Halt or in a raise.
bool EndsAbruptly(const TRefList& Path) { return Path.GetFlag1() || Path.GetFlag2(); }

// A routine that never returns, or whose body starts by raising, has no use
// for its out parameters.
bool NeverReturnsNormally(const TAbsSubprog& Routine, const TCheckContext& Context) {
  if (Routine.HasDirective(drNoReturn)) return true;
  const TCodeStructures* Structures = CodeStructuresOf(Context);
  if (Structures == nullptr || Routine.CodeBeginsLoc == NoLoc) return false;
  const TLoc FirstLine{Routine.CodeBeginsLoc.ModIdx, Routine.CodeBeginsLoc.Position + 1};
  return Structures->HasRaiseAt(FirstLine);
}

// Some path of the routine comes back to its caller without giving the out
// parameter a value (one that ends in Halt or a raise comes back to none),
// or the routine has too many paths to tell. What assembler code does with
// it is not known.
bool MayLeaveOutParamUnset(const TPascalParameter* Parameter, TCheckContext& Context) {
  const TAbsSubprog* Routine = Parameter != nullptr ? Parameter->SubprogOwner : nullptr;
  if (Routine == nullptr || Routine->IsAsmCode() || Routine->IsAsmMacro() || Routine->IsAssembler()) return false;
  TUsageListsPtr Lists;
  const uint16_t Usage = AnalyzeUsage(Context, *Parameter, Lists, Routine);
  if (Usage == kUsageTooComplex) return true;
  if (!IsUsageDecided(Usage) || Lists == nullptr) return false;
  for (int P = 0; P < Lists->Count(); ++P) {
    const TRefList* L = Lists->Items(P);
    if (L != nullptr && !EndsAbruptly(*L) && !L->HasSetRef()) return true;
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

bool RedeclaresSystemIdentifier(const TAbsElement& Element, const TCheckIdent& Id, const TPredefinedNames& Names) {
  if (!ElementQualifiesForCheck(&Element, Id, AdmitsWarn49)) return false;
  // A member of a type, as its fields and methods are, leaves the System
  // identifier of its name visible wherever the type's name must be written
  // before it.
  if (Element.IsDeclaredInTypeScope()) return false;
  return Names.ContainsKey(Element.GetName()) && !IsNameOrIndex(Element);
}

bool HasKeywordOrDirectiveName(const TAbsElement& Element, const TCheckContext& Context) {
  if (Element.NameId == 0 || Element.Globals == nullptr) return false;
  // A field or property reached through a variable is its member, whose name
  // is judged once, where the member is declared.
  if (Element.IsFieldInstance() || Element.IsPropertyInstance()) return false;
  const std::string Name = Element.GetName();
  const TKeywords& Keywords = KeywordsOf(Element.Globals->Settings.Target);
  if (!Keywords.IsDirectiveWord(Name) && !Keywords.IsReservedWord(Name)) return false;
  // A name that what the element overrides or implements, the language or
  // the IDE gives it is no choice of the programmer's.
  return !IsAcceptedNamesake(Element, Context);
}

bool IsOutParamReadBeforeSet(const TAbsElement& Parameter, TCheckContext& Context) {
  if (!ElementQualifiesForCheck(&Parameter, Context.Id(), AdmitsWarn51)) return false;
  const TAbsSubprog* Routine = AsBase(&Parameter)->SubprogOwner;
  if (Routine == nullptr) return false;
  // A variable declared absolute at the parameter reads and writes it under
  // its own name.
  if (const TAbsPascalVariable* V = AsVariable(&Parameter); V != nullptr && V->IsAbsolute()) return false;
  // Assembler code that names the parameter may well write it: what its
  // instructions do is not known.
  if (const TRefList* Refs = RefsOf(Parameter); Refs != nullptr)
    for (int32_t I = 0; I < Refs->Count(); ++I)
      if ((*Refs)[I].Has(TRefFlag::AsmCode)) return false;
  TUsageListsPtr Lists;
  if (!IsUsageDecided(AnalyzeUsage(Context, Parameter, Lists, Routine)) || Lists == nullptr) return false;
  bool Touched = false;
  for (int P = 0; P < Lists->Count() && !Touched; ++P)
    Touched = Lists->Items(P) != nullptr && Lists->Items(P)->Count() > 0;
  // Never named in its routine: never set, unless the routine never comes
  // back to its caller.
  if (!Touched) return !NeverReturnsNormally(*Routine, Context);
  // A managed out parameter holds the empty value the compiler gives it on
  // entry: a routine that takes it as a var argument reads that value, no
  // undefined one, and the read that counts is a later one before a set.
  const TAbsTypedElement* Typed = AsTyped(&Parameter);
  const bool Managed = Typed != nullptr && Typed->IsManaged();
  // A reference the paths mark initialized gives the parameter a value as a
  // set does: a call of a method of the record it is cast to on it
  // (TRec(Value).Init), and what follows the call.
  const auto givenFirst = [](const TRefList& L) {
    for (int32_t K = 0; K < L.Count(); ++K)
      if (const TRef& R = L[K]; R.IsRead() || R.IsSet() || R.IsInitialized()) return R.IsSet() || R.IsInitialized();
    return false;
  };
  for (int P = 0; P < Lists->Count(); ++P) {
    const TRefList* L = Lists->Items(P);
    if (L == nullptr || EndsAbruptly(*L)) continue;
    // Handed to a routine whose parameters are not known, it may be given
    // its value there.
    if (!L->HasSetOrInitializedRef()) {
      if (L->HasUnkPRef()) continue;
      return true;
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

bool CollectInterfaceObjectMixes(const TAbsElement& Variable, TFindingLists& Findings) {
  const TAbsTypedElement* V = AsTyped(&Variable);
  if (V == nullptr) return false;
  const bool IsInterface = V->IsInterfaceType();
  const bool IsObject = Variable.IsPascalVariable() && V->IsObjectType();
  if (!IsInterface && !IsObject && !V->IsArrayType()) return false;
  const TRefList* Refs = RefsOf(Variable);
  if (Refs == nullptr) return false;
  bool Added = false;
  for (int32_t I = 0; I < Refs->Count(); ++I) {
    const TRef& R = (*Refs)[I];
    const TAbsElement* Partners[3] = {
        IsArgumentRef(R) ? R.Tag3() : nullptr,
        R.IsAssignTarget() || R.IsAssignSource() ? R.Tag4() : nullptr,
        R.IsTypecasted() ? R.Tag1() : nullptr,
    };
    for (const TAbsElement* O : Partners) {
      if (O == nullptr) continue;
      bool Mixed = false;
      if (IsObjectKind(O))
        Mixed = R.IsElementFollows() ? IsArrayOf(*V, ktInterface)
                                     : !R.IsAlsoMemberAccess() && IsInterface && !IsComponentObject(O);
      else if (IsKindOf(O, ktInterface))
        // An object read only to reach one of its members (Obj.AsIntf)
        // hands over that member's value, not the object.
        Mixed = R.IsElementFollows() ? IsArrayOf(*V, ktClass)
                                     : !R.IsAlsoMemberAccess() && V->IsClassType() && !IsComponentObject(V);
      if (Mixed) {
        Findings.Add(R.Loc, const_cast<TAbsElement*>(&Variable));
        Added = true;
      }
    }
  }
  return Added;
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

bool IsPlainVariableExpression(const TExpression& Expression) {
  for (const TExprToken Token : Expression.RToks)
    if (Token != etVar && Token != etDot) return false;
  return true;
}

// The elements that qualify the last variable of a plain variable
// expression ("A" and "B" of "A.B.X"); unbound positions are nil.
std::vector<const TAbsElement*> QualifiersOf(const TExpression& Expression) {
  std::vector<const TAbsElement*> Qualifiers;
  for (int32_t I = 0; I < Expression.RawCount(); ++I)
    if (Expression.RToks[static_cast<size_t>(I)] == etVar) Qualifiers.push_back(Expression.RObjs[static_cast<size_t>(I)]);
  if (!Qualifiers.empty()) Qualifiers.pop_back();
  return Qualifiers;
}

bool CollectSelfAssignments(const TAbsElement& Variable, TFindingLists& Findings) {
  const TRefList* Refs = RefsOf(Variable);
  if (Refs == nullptr || Variable.Globals == nullptr) return false;
  // A property written through a method calls that method with the value it
  // reads (TopLine := TopLine scrolls to the line shown): no store of a value
  // into itself.
  if (Variable.IsProperty()) {
    const TAbsBaseElement* Writer = static_cast<const TPascalProperty&>(Variable).WriteObj;
    if (Writer != nullptr && Writer->IsSubprog()) return false;
  }
  const TAnalysisGlobals& Globals = *Variable.Globals;
  // The reads that are the whole source of an assignment to the variable
  // itself, by place (in reference order); a set at the same place is an
  // assignment of the variable to itself.
  const auto placeKey = [](const TLoc& Loc) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(Loc.ModIdx)) << 32) | static_cast<uint32_t>(Loc.Position);
  };
  struct TSource {
    int32_t Index;
    std::vector<const TAbsElement*> Qualifiers;
  };
  std::unordered_map<uint64_t, std::vector<TSource>> sourcesAt;
  for (int32_t J = 0; J < Refs->Count(); ++J) {
    const TRef& B = (*Refs)[J];
    // The expressions of an anonymous method are not recorded: there a read
    // as a source tells nothing of the rest of the expression. The read of a
    // var argument that the routine then writes (Include(S, X)) changes the
    // value in place: no assignment of it to itself.
    if (!B.IsRead() || !B.IsAssignSource() || B.IsAlsoMemberAccess() || B.IsImplicit() || B.Has(TRefFlag::NotSelf) ||
        B.Has(TRefFlag::InAnonMethod) || B.IsVarP() || B.Tag4() != &Variable)
      continue;
    const TExpression* Source = RunCompositeExpression(Globals, B.ExprIndex1());
    if (B.ExprIndex1() == 0)
      sourcesAt[placeKey(B.Loc)].push_back({J, {}});
    else if (Source != nullptr && IsPlainVariableExpression(*Source))
      sourcesAt[placeKey(B.Loc)].push_back({J, QualifiersOf(*Source)});
  }
  if (sourcesAt.empty()) return false;
  // "A.X := B.X" copies the member of one object to another, and
  // "A.B.X := A.X" a member of another object reached through A: the source
  // is the target only when each of its qualifiers also qualifies the left
  // side at that place, there followed by the same member as in the source
  // (the next qualifier, or the variable itself after the last one). The
  // left-side places of a qualifier, with the member each reaches, are
  // gathered once.
  using TLink = std::pair<uint64_t, const TAbsElement*>;
  std::unordered_map<const TAbsElement*, std::set<TLink>> leftSideLinks;
  const auto qualifiesLeftSide = [&](const TAbsElement* Qualifier, const TAbsElement* Member, uint64_t Place) {
    if (Qualifier == nullptr) return false;
    auto [It, Added] = leftSideLinks.try_emplace(Qualifier);
    if (Added) {
      if (const TRefList* QualifierRefs = RefsOf(*Qualifier); QualifierRefs != nullptr)
        for (int32_t K = 0; K < QualifierRefs->Count(); ++K)
          if (const TRef& Q = (*QualifierRefs)[K]; Q.Has(TRefFlag::InAssignLeftSide))
            It->second.insert(TLink{placeKey(Q.Loc), Q.Tag2()});
    }
    return It->second.contains(TLink{Place, Member});
  };
  bool Added = false;
  for (int32_t I = 0; I < Refs->Count(); ++I) {
    const TRef& A = (*Refs)[I];
    if (!A.IsSet() || A.Has(TRefFlag::NotSelf) || A.IsForInit1()) continue;
    if (IsArgumentOfSlot(Globals, A, rsInc) || IsArgumentOfSlot(Globals, A, rsDec)) continue;
    const uint64_t Place = placeKey(A.Loc);
    const auto It = sourcesAt.find(Place);
    if (It == sourcesAt.end()) continue;
    for (const TSource& Source : It->second) {
      if (Source.Index == I) continue;
      bool Same = true;
      for (size_t Q = 0; Q < Source.Qualifiers.size() && Same; ++Q) {
        const TAbsElement* Member = Q + 1 < Source.Qualifiers.size() ? Source.Qualifiers[Q + 1] : &Variable;
        Same = qualifiesLeftSide(Source.Qualifiers[Q], Member, Place);
      }
      if (!Same) continue;
      Findings.Add(A.Loc, const_cast<TAbsElement*>(&Variable));
      Added = true;
    }
  }
  return Added;
}

void AddWarnRedeclaredChecks(TCheckRegistry& Checks) {
  Checks.Add(ElementCheck("WARN49", nullptr, SystemIdentifier));
  Checks.Add(ElementCheck("WARN50", nullptr, KeywordName));
  Checks.Add(ElementCheck("WARN51", IsParameterWithKnownArguments, OutParamReadBeforeSet));
  Checks.Add(LocationCheck("WARN53", nullptr, InterfaceObjectMixes, TDetailName::Checked, false));
  Checks.Add(ElementCheck("WARN54", nullptr, SetBeforeOutArgument));
  Checks.Add(ElementCheck("WARN61", nullptr, SelfAssignments));
}

}  // namespace kiv
