// The reference passes of the post-parse pipeline, and the order in which
// the model passes run.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "analysis/PostParsePasses.h"
#include "analysis/checks/StrongWarnings.h"
#include "flow/CodeStructures.h"
#include "flow/CompositeExpressions.h"
#include "flow/ExpressionStore.h"
#include "flow/ExpressionTokens.h"
#include "flow/UsageInRoutines.h"
#include "model/Elements.h"
#include "model/FlowServices.h"
#include "model/ClassHierarchy.h"
#include "model/ElementLookups.h"
#include "model/GenericArguments.h"
#include "model/TypeKinds.h"
#include "model/RoutineQueries.h"
#include "parser/Overloads.h"
#include "source/IncludeFiles.h"

namespace kiv {

namespace {

// The entries of a symbol list by name, in list order: the passes compare
// each element only with the elements of its own name.
class TNameIndex {
 public:
  explicit TNameIndex(const TIdList& List) {
    for (int32_t I = 0; I < List.Count(); ++I)
      if (const TAbsElement* E = List[I]) FByName[E->NameId].push_back(I);
  }
  const std::vector<int32_t>& Of(int32_t NameId) const {
    const auto It = FByName.find(NameId);
    return It == FByName.end() ? FNone : It->second;
  }

 private:
  std::unordered_map<int32_t, std::vector<int32_t>> FByName;
  std::vector<int32_t> FNone;
};

TIdList* ListOf(const TAnalysisGlobals& G, TSymbolList L) { return G.SymbolLists.Get(L); }

// A copy of an element's references: handing them to another element may
// reach back into the list being walked.
std::vector<TRef> RefsOf(const TAbsBaseElement& E) {
  std::vector<TRef> Refs;
  if (!E.Refs) return Refs;
  Refs.reserve(static_cast<size_t>(E.Refs->Count()));
  for (int32_t I = 0; I < E.Refs->Count(); ++I) Refs.push_back((*E.Refs)[I]);
  return Refs;
}

// A reference added after parsing has no parser context.
void AddPlainReference(TAbsBaseElement& Element, const TRef& R) { Element.AddReference(R.Loc, R.Flags, nullptr); }

// The call of function Q at R uses its result: Q is called as a function,
// and no statement drops the result there.
bool UsesResult(const TAbsBaseElement& Q, const TRef& R) {
  const TPascalFunction* F = AsFunction(&Q);
  if (F == nullptr || !Q.IsFunctionOrOperator() || !Q.IsCalledAsFunction()) return false;
  if (F->CalledAsProc)
    for (int32_t I = 0; I < F->CalledAsProc->Count(); ++I)
      if ((*F->CalledAsProc)[I].Loc == R.Loc) return false;
  return true;
}

// A call of Q at R that reaches S as well: S gets the reference, and the
// use of the result when the call makes one.
void HandOnCall(const TAbsBaseElement& Q, TAbsBaseElement& S, const TRef& R) {
  AddPlainReference(S, R);
  if (UsesResult(Q, R)) S.SetCalledAsFunc(true);
}

void PropagateDispatchedRefsInList(TIdList& List) {
  const TNameIndex Names(List);
  for (int32_t Qi = 0; Qi < List.Count(); ++Qi) {
    TAbsBaseElement* Q = AsBase(List[Qi]);
    if (Q == nullptr || Q->Owner == nullptr || !Q->HasReferenceOfKind()) continue;
    std::vector<TRef> Dispatched;
    for (const TRef& R : RefsOf(*Q))
      if (R.IsCRef() && (R.IsRead() || R.IsSet())) Dispatched.push_back(R);
    for (const int32_t Si : Names.Of(Q->NameId)) {
      TAbsBaseElement* S = AsBase(List[Si]);
      if (S == nullptr || S == Q || S->Owner == nullptr || S->Owner == Q->Owner) continue;
      if (!IsStrictAncestorOf(Q->Owner, S->Owner)) continue;
      const int Visibility = S->GetVisibility();
      if (Visibility == efStrictPrivate) continue;
      for (const TRef& R : Dispatched) {
        if (Visibility == efPrivate && S->GetModIdx() != R.Loc.ModIdx) continue;
        HandOnCall(*Q, *S, R);
      }
    }
  }
}

// Marks every collected element that overrides as possibly used.
void MarkOverridesUsed(const TElementList& Collected) {
  for (TAbsElement* E : Collected)
    if (E != nullptr && E->IsOverride()) E->SetPossiblyUsed(true);
}

// A Read of Q inside the code of another routine of Q's class.
bool IsCallFromOwnClass(const TAbsBaseElement& Q, const TPascalType& Owner, const TRef& R) {
  if (!R.IsRead() || R.Loc.ModIdx != Q.GetModIdx()) return false;
  for (const TAbsBaseElement* M : Owner.Members.Items) {
    const TAbsSubprog* Sub = AsSubprog(M);
    if (Sub == nullptr || Sub == &Q) continue;
    if (Sub->CodeBeginsLoc.ModIdx != R.Loc.ModIdx || Sub->CodeEndsLoc.ModIdx != R.Loc.ModIdx) continue;
    if (Sub->CodeBeginsLoc.Position <= R.Loc.Position && R.Loc.Position <= Sub->CodeEndsLoc.Position) return true;
  }
  return false;
}

void PropagateInternalCallsInList(TIdList& List) {
  const TNameIndex Names(List);
  // The list's methods by owner and the classes below each, made when first
  // needed: the overrides of a method are found down from its class, not
  // among every method of its name.
  TSymbolIndexes::TGroupTable Below, ByOwner;
  for (int32_t Qi = 0; Qi < List.Count(); ++Qi) {
    TAbsBaseElement* Q = AsBase(List[Qi]);
    if (Q == nullptr) continue;
    const TPascalType* Owner = AsType(Q->Owner);
    if (Owner != nullptr && Q->IsDeclared() && !Q->IsPredefined() && Q->IsVirtualOrDynamic() && Q->IsRead()) {
      std::vector<TRef> Calls;
      for (const TRef& R : RefsOf(*Q))
        if (IsCallFromOwnClass(*Q, *Owner, R)) Calls.push_back(R);
      const auto HandOn = [&](TAbsBaseElement* S) {
        if (S == nullptr || S == Q || !S->IsOverride() || S->Owner == Q->Owner) return;
        for (const TRef& R : Calls) HandOnCall(*Q, *S, R);
      };
      if (Calls.empty()) {
        // Nothing to hand on.
      } else if (Owner->Helps != nullptr) {
        // A helper's methods are members of every class it helps.
        for (const int32_t Si : Names.Of(Q->NameId)) {
          TAbsBaseElement* S = AsBase(List[Si]);
          const TPascalType* SOwner = S != nullptr ? AsType(S->Owner) : nullptr;
          if (SOwner != nullptr && SOwner->IsInOwnerChainOf(Q)) HandOn(S);
        }
      } else {
        if (Below.empty() && ByOwner.empty()) {
          TSymbolIndexes::FillGroups(List, TSymbolIndexes::grAncestry, Below);
          TSymbolIndexes::FillGroups(List, TSymbolIndexes::grOwner, ByOwner);
        }
        TSymbolIndexes::AnyDescendant(Below, Owner, [&](const TAbsElement* T) {
          if (const auto Own = ByOwner.find(T); Own != ByOwner.end())
            for (TAbsElement* E : Own->second)
              if (TAbsBaseElement* S = AsBase(E); S != nullptr && S->Owner == T && S->NameId == Q->NameId) HandOn(S);
          return false;
        });
      }
    }
    // An abstract declaration is never what a call reaches. Handed on as
    // an argument (Run(DoWork)), it is still used: the method pointer runs
    // an override.
    if (Q->IsAbstract()) {
      for (const TRef& R : RefsOf(*Q))
        if (R.IsValP() || R.Has(TRefFlag::ConstP) || R.IsUnkP()) Q->SetPossiblyUsed(true);
      Q->FreeRefs();
    }
  }
}

// Where an owner's references stand, for finding the ones at a place and
// inserting one in location order. The parser appends an element's
// references as it meets them: usually one span per module (a unit's before
// the program's that used it), each span in position order. Such a list is
// searched by halves within the span of the place's module; any other list
// entry by entry. The index is built once per list and kept up to date by
// Insert.
class TOwnerRefs {
 public:
  explicit TOwnerRefs(const TRefList& List) {
    for (int32_t I = 0; I < List.Count() && FIndexed; ++I) {
      const TLoc& L = List[I].Loc;
      if (!FSpans.empty() && FSpans.back().ModIdx == L.ModIdx) {
        FIndexed = List[I - 1].Loc.Position <= L.Position;
        FSpans.back().End = I + 1;
      } else {
        FIndexed = FindSpan(L.ModIdx) == nullptr;
        FSpans.push_back({L.ModIdx, I, I + 1});
      }
    }
  }

  // Calls Visit with the index of every entry exactly at Loc; false when
  // there is none.
  template <class F>
  bool ForEachAt(const TRefList& List, const TLoc& Loc, F&& Visit) const {
    int32_t From = 0, To = List.Count();
    if (FIndexed) {
      const TModuleSpan* Span = FindSpan(Loc.ModIdx);
      if (Span == nullptr) return false;
      From = LowerBound(List, *Span, Loc.Position);
      To = Span->End;
    }
    bool Any = false;
    for (int32_t I = From; I < To; ++I) {
      if (List[I].Loc != Loc) {
        if (FIndexed) break;
        continue;
      }
      Visit(I);
      Any = true;
    }
    return Any;
  }

  // After the entries of Ref's module that do not lie later: within the span
  // of its module (before the span when all of them lie later), at the end
  // when the module has none.
  void Insert(TRefList& List, const TRef& Ref) {
    int32_t At = List.Count();
    if (FIndexed) {
      if (TModuleSpan* Span = FindSpan(Ref.Loc.ModIdx)) {
        At = LowerBound(List, *Span, Ref.Loc.Position + 1);
        ++Span->End;
        for (TModuleSpan* Later = Span + 1; Later != FSpans.data() + FSpans.size(); ++Later)
          ++Later->Begin, ++Later->End;
      } else {
        FSpans.push_back({Ref.Loc.ModIdx, At, At + 1});
      }
    } else {
      for (int32_t I = List.Count() - 1; I >= 0; --I) {
        const TLoc& L = List[I].Loc;
        if (L.ModIdx != Ref.Loc.ModIdx) continue;
        if (L.Position <= Ref.Loc.Position) {
          At = I + 1;
          break;
        }
        if (I == 0 || List[I - 1].Loc.ModIdx != Ref.Loc.ModIdx) {
          At = I;
          break;
        }
      }
    }
    List.Insert(Ref, At);
  }

 private:
  struct TModuleSpan {
    TModIndex ModIdx;
    int32_t Begin, End;  // entries Begin .. End - 1
  };

  TModuleSpan* FindSpan(TModIndex ModIdx) {
    for (TModuleSpan& Span : FSpans)
      if (Span.ModIdx == ModIdx) return &Span;
    return nullptr;
  }
  const TModuleSpan* FindSpan(TModIndex ModIdx) const { return const_cast<TOwnerRefs*>(this)->FindSpan(ModIdx); }
  // The first entry of the span at or after Position.
  static int32_t LowerBound(const TRefList& List, const TModuleSpan& Span, int32_t Position) {
    int32_t Lo = Span.Begin, Hi = Span.End;
    while (Lo < Hi) {
      const int32_t Mid = Lo + (Hi - Lo) / 2;
      if (List[Mid].Loc.Position < Position)
        Lo = Mid + 1;
      else
        Hi = Mid;
    }
    return Lo;
  }

  std::vector<TModuleSpan> FSpans;
  bool FIndexed = true;
};

class TMemberRefPropagation {
 public:
  explicit TMemberRefPropagation(TAnalysisGlobals& G) {
    for (const TSymbolList L : {slFunctions, slMethodFunctions, slOperators}) {
      const TIdList* List = ListOf(G, L);
      if (List == nullptr) continue;
      for (TAbsElement* E : List->Items)
        if (TPascalFunction* F = AsFunction(E); F != nullptr && F->ResultVar) FResultOwner[F->ResultVar.get()] = F;
    }
  }

  void Propagate(TAbsBaseElement& Instance) {
    if (Instance.Owner == nullptr || !Instance.Refs) return;
    const int32_t Count = Instance.Refs->Count();
    for (int32_t I = 0; I < Count && I < Instance.Refs->Count(); ++I) {
      const TRef R = (*Instance.Refs)[I];
      if (!R.IsImplicit()) AddOwnerRef(Instance.Owner, R);
    }
  }

 private:
  // The owner, and the owners above it that are member instances
  // themselves, gain a reference at R's place unless they have one there.
  void AddOwnerRef(TAbsBaseElement* Owner, const TRef& Given) {
    TRef R = Given;
    TChainGuard Guard;
    for (TAbsBaseElement* O = Owner; O != nullptr && Guard.Next(O);) {
      const bool PropInstance = O->IsPropertyInstance();
      TRefList& List = O->GetRefs();
      TOwnerRefs& Refs = FOwnerRefs.try_emplace(&List, List).first->second;
      TPascalFunction* ResultOf = nullptr;
      if (const auto It = FResultOwner.find(O); It != FResultOwner.end()) ResultOf = It->second;
      const bool Found = Refs.ForEachAt(List, R.Loc, [&](int32_t I) {
        TRef B = List[I];
        if (PropInstance) B.Flags.Exclude(TRefFlag::AlsoMemberAccess);
        List.PutRef(I, B);
        if (ResultOf != nullptr) ResultOf->AddResultSet(B.Loc);
      });
      if (Found) return;
      if (PropInstance) R.Flags.Exclude(TRefFlag::AlsoMemberAccess);
      Refs.Insert(List, R);
      if (!(O->IsFieldInstance() || O->IsPropertyInstance())) return;
      O = O->Owner;
    }
  }

  std::unordered_map<const TAbsBaseElement*, TPascalFunction*> FResultOwner;
  std::unordered_map<const TRefList*, TOwnerRefs> FOwnerRefs;
};

bool IsAssignmentExprRef(const TAnalysisGlobals& G, const TRef& R) {
  const int32_t Index = R.ExprIndex1();
  if (Index == 0 || G.ExprManager == nullptr || Index < 0 || Index >= G.ExprManager->ExpressionCount()) return false;
  const TBaseExpression* E = G.ExprManager->Expression(Index);
  return E != nullptr && E->ContextKind == ecAss;
}

}  // namespace

void PropagateDispatchedRefs(TAnalysisGlobals& G) {
  if (G.Settings.Target == 0) return;
  for (const TSymbolList L :
       {slConstructors, slDestructors, slMethodProcedures, slMethodFunctions, slOperators, slProperties, slFields})
    if (TIdList* List = ListOf(G, L)) PropagateDispatchedRefsInList(*List);
}

void MarkDispatchedRedeclarationsUsed(TAnalysisGlobals& G) {
  TElementList Collected;
  for (const TSymbolList L :
       {slMethodProcedures, slMethodFunctions, slProperties, slConstructors, slDestructors, slOperators, slFields}) {
    const TIdList* List = ListOf(G, L);
    if (List == nullptr) continue;
    const TNameIndex Names(*List);
    for (int32_t I = 0; I < List->Count(); ++I) {
      const TAbsBaseElement* E = AsBase((*List)[I]);
      if (E == nullptr || !E->HasReferenceOfKind()) continue;
      const TAbsElement* Owner = E->Owner;
      for (const int32_t J : Names.Of(E->NameId)) {
        if (J <= I) continue;
        TAbsElement* D = (*List)[J];
        const TAbsElement* DOwner = AsBase(D)->Owner;
        if (DOwner != Owner && IsStrictAncestorOf(Owner, DOwner)) Collected.push_back(D);
      }
    }
  }
  for (TAbsElement* E : Collected) E->SetPossiblyUsed(true);
}

void PropagateInternalCallsToOverrides(TAnalysisGlobals& G) {
  if (G.Settings.Target == 0) return;
  for (const TSymbolList L : {slConstructors, slDestructors, slMethodProcedures, slMethodFunctions})
    if (TIdList* List = ListOf(G, L)) PropagateInternalCallsInList(*List);
}

// The call of an override named on a variable of an ancestor class uses
// the result of the virtual method it overrides there when it uses the
// override's (the parser gave the virtual method the call's reference).
void HandOnDispatchedCalls(TAnalysisGlobals& G) {
  for (const TDispatchedCall& Call : G.Collected.DispatchedCalls) {
    if (Call.Override == nullptr || Call.Virtual == nullptr || Call.Override->Refs == nullptr) continue;
    const TRefList& Refs = *Call.Override->Refs;
    for (int32_t I = Refs.Count() - 1; I >= 0; --I)
      if (Refs[I].Loc == Call.Loc) {
        if (UsesResult(*Call.Override, Refs[I])) Call.Virtual->SetCalledAsFunc(true);
        break;
      }
  }
}

void MarkThreadExecuteUsed(TAnalysisGlobals& G) {
  const int32_t Execute = G.LookupName("execute");
  const int32_t Thread = G.LookupName("tthread");
  const TIdList* List = ListOf(G, slMethodProcedures);
  if (List == nullptr || Execute < 0 || Thread < 0) return;
  for (TAbsElement* E : List->Items) {
    const TAbsBaseElement* B = AsBase(E);
    if (B == nullptr || B->NameId != Execute || B->Owner == nullptr || !B->IsOverride()) continue;
    if (InheritsFromNameId(Thread, B->Owner)) E->SetPossiblyUsed(true);
  }
}

void MarkVirtualOverridesUsed(TAnalysisGlobals& G) {
  TElementList Collected;
  for (const TSymbolList L : {slMethodProcedures, slMethodFunctions}) {
    const TIdList* List = ListOf(G, L);
    if (List == nullptr) continue;
    // The positions of the list's entries by owner and name, and each
    // owner's direct descendants along the owner links: a virtual method's
    // redeclarations are looked for up and down from its class, not among
    // every method of its name.
    std::unordered_map<const TAbsElement*, std::unordered_map<int32_t, std::vector<int32_t>>> ByOwner;
    std::unordered_map<const TAbsElement*, std::vector<const TAbsElement*>> Below;
    std::unordered_set<const TAbsElement*> Filed;
    const auto OwnerOf = [](const TAbsElement* T) -> const TAbsElement* {
      const TAbsBaseElement* B = AsBase(T);
      return B != nullptr ? B->Owner : nullptr;
    };
    for (int32_t J = 0; J < List->Count(); ++J) {
      const TAbsBaseElement* B = AsBase((*List)[J]);
      if (B == nullptr || B->Owner == nullptr) continue;
      ByOwner[B->Owner][B->NameId].push_back(J);
      for (const TAbsElement* T = B->Owner; OwnerOf(T) != nullptr && Filed.insert(T).second; T = OwnerOf(T))
        Below[OwnerOf(T)].push_back(T);
    }
    const auto Collect = [&](const TAbsElement* Owner, int32_t NameId, auto Wanted) {
      const auto Own = ByOwner.find(Owner);
      if (Own == ByOwner.end()) return;
      if (const auto Named = Own->second.find(NameId); Named != Own->second.end())
        for (const int32_t J : Named->second)
          if (Wanted(J)) Collected.push_back((*List)[J]);
    };
    for (int32_t I = 0; I < List->Count(); ++I) {
      const TAbsBaseElement* E = AsBase((*List)[I]);
      if (E == nullptr || !E->HasDirective(drVirtual) || E->Owner == nullptr) continue;
      const TAbsElement* Owner = E->Owner;
      // Ancestors are looked for before the element (in the whole list
      // for the first entry), descendants after it.
      TChainGuard Guard;
      for (const TAbsElement* A = OwnerOf(Owner); A != nullptr && Guard.Next(A); A = OwnerOf(A))
        if (A != Owner) Collect(A, E->NameId, [I](int32_t J) { return I == 0 || J < I; });
      std::vector<const TAbsElement*> Work{Owner};
      std::unordered_set<const TAbsElement*> Seen{Owner};
      while (!Work.empty()) {
        const TAbsElement* T = Work.back();
        Work.pop_back();
        if (T != Owner) Collect(T, E->NameId, [I](int32_t J) { return J > I; });
        if (const auto D = Below.find(T); D != Below.end())
          for (const TAbsElement* Child : D->second)
            if (Seen.insert(Child).second) Work.push_back(Child);
      }
    }
  }
  MarkOverridesUsed(Collected);
}

namespace {

// An operator counts as used, and so does the generic's own declaration
// of an instance's copy of it.
void MarkOperatorUsed(TAbsBaseElement* M) {
  M->SetPossiblyUsed(true);
  if (TAbsBaseElement* Own = M->GenericMember()) Own->SetPossiblyUsed(true);
}

// The type of an operand or a result as declared: the element itself where
// it names no type but has a kind (a function's string result).
const TAbsBaseElement* DeclaredTypeOf(const TAbsTypedElement* E) {
  if (E == nullptr) return nullptr;
  const TAbsBaseElement* T = AsBase(E->PasType);
  return T != nullptr ? T : E;
}

// What a literal is, as an operand of a conversion.
enum class TLiteral : uint8_t { None, Integer, Real, String, Boolean };

// A value converted: one of a known type, or a literal.
struct TConverted {
  const TAbsBaseElement* Type = nullptr;
  TLiteral Literal = TLiteral::None;
};

// How closely an operand takes a value, the closer the higher: as its very
// type, as the same type through aliases or of the same simple kind, as an
// ancestor class or interface of the value's (the nearer the closer), as an
// interface that the value's class implements; 0 not at all.
constexpr int kFitVeryType = 3 * kStepsNotSeen, kFitSameType = 2 * kStepsNotSeen - 1, kFitImplemented = 1;

// How an operand of type Wanted takes a literal: as the type the literal
// is of (an Integer for a number that has no fraction, a string, a Boolean),
// else as another type of its kind (an Int64, a Double for the number 3.5,
// an AnsiString), or not as it is.
int LiteralFit(const TAbsBaseElement* Wanted, TLiteral Literal) {
  const TAbsTypedElement* W = AsTyped(BottomOrSelf(Wanted));
  if (W == nullptr) return 0;
  const int K = W->PasTypeKind;
  const auto Fit = [](bool Very, bool Same) { return Very ? kFitVeryType : Same ? kFitSameType : 0; };
  switch (Literal) {
    case TLiteral::Integer: return Fit(K == ktInt32, IsIntegerKind(K));
    case TLiteral::Real: return Fit(K == ktExtended, IsRealKind(K));
    case TLiteral::String: return Fit(K == ktUnicodeString, IsStringKind(K));
    case TLiteral::Boolean: return Fit(K == ktBoolean, false);
    default: return 0;
  }
}

// How an operand of an Implicit operator of type Wanted takes a value of
// type Given: as the very type, as the same type through aliases or of the
// same simple kind (a string where the operator takes a string, a TDateTime
// where it takes a Double), as an ancestor (a TStringList where it takes a
// TObject, an ICircle where it takes an IShape), as an interface an object's
// class implements, or not as it is.
int ImplicitFit(const TAbsBaseElement* Wanted, const TAbsBaseElement* Given) {
  if (Wanted == nullptr || Given == nullptr) return 0;
  if (Wanted == Given) return kFitVeryType;
  const TAbsBaseElement* W = BottomOrSelf(Wanted);
  const TAbsBaseElement* V = BottomOrSelf(Given);
  if (W == V) return kFitSameType;
  if (const int32_t Steps = StepsToAncestorType(W, V); Steps >= 0) return kFitSameType - 1 - Steps;
  const TAbsTypedElement* WT = AsTyped(W);
  const TAbsTypedElement* VT = AsTyped(V);
  if (WT == nullptr || VT == nullptr) return 0;
  if (WT->PasTypeKind == ktInterface && VT->PasTypeKind == ktClass && ClassImplementsInterface(V, W))
    return kFitImplemented;
  // An open array operand (array of string, declared with its element) takes
  // every array of its very element type: an open array, a static array, a
  // dynamic one.
  if (WT->IsParameter() && WT->IsArrayType() && WT->PasType == nullptr && VT->IsArrayType()) {
    const TAbsBaseElement* Taken = ArrayElementType(WT);
    const TAbsBaseElement* Held = ArrayElementType(VT);
    return Taken != nullptr && Held != nullptr && BottomOrSelf(Taken) == BottomOrSelf(Held) ? kFitSameType : 0;
  }
  if (WT->PasTypeKind != VT->PasTypeKind) return 0;
  switch (WT->PasTypeKind) {
    case ktUnknown: case ktRecord: case ktOldObject: case ktClass: case ktClassRef: case ktInterface:
    case ktArrayDyn: case ktArrayStat: case ktEnum: case ktSet: case ktSubrange: case ktProceduralType:
      return 0;
    default:
      return kFitSameType;
  }
}

int ImplicitFit(const TAbsBaseElement* Wanted, const TConverted& Given) {
  return Given.Type != nullptr ? ImplicitFit(Wanted, Given.Type) : LiteralFit(Wanted, Given.Literal);
}

// The declared type of an operand or result of a conversion operator as
// the record Owner takes it: where Owner is an instance of a generic record,
// the generic's own name is the instance and a type parameter of the
// generic is the instance's argument for it (TBox<T>'s Implicit(const A: T):
// TBox<T> converts an Integer into a TBox<Integer>).
const TAbsBaseElement* TypeSeenFrom(const TAbsBaseElement* Declared, const TPascalType& Owner) {
  const TPascalType* Generic = Owner.IsGenericInstance() ? AsType(Owner.BaseGenericType) : nullptr;
  if (Declared == nullptr || Generic == nullptr || Generic->GenericParams == nullptr || Owner.Globals == nullptr)
    return Declared;
  if (Declared == Generic) return &Owner;
  const TAnalysisGlobals::TConstrainedParam* Constraint = nullptr;
  const size_t Index = TypeParamIndex(*Owner.Globals, *Generic, Declared, Constraint);
  if (Index < Generic->GenericParams->size() && Index < Owner.GenericArgs->size() &&
      (*Owner.GenericArgs)[Index] != nullptr)
    return (*Owner.GenericArgs)[Index];
  return Declared;
}

// Whether Other is the instance that the type of Element, an operand or
// the function of a conversion operator of the record Owner, stands for
// where the operator is declared with a generic named with parameters of
// Owner's generic: a TArray<Double> for the TArray<T> of a TSpan<Double>'s
// operator, a TKeyed<string, Integer> for the TKeyed<string, T> of a
// TEntry<Integer>'s. Each argument is Owner's where it names a parameter.
bool IsOpenInstanceSeenFrom(const TAbsElement* Element, const TAbsBaseElement* Declared, const TPascalType& Owner,
                            const TAbsBaseElement* Other) {
  if (Element == nullptr || Declared == nullptr || Other == nullptr || Owner.Globals == nullptr) return false;
  const TPascalType* Instance = AsType(BottomOrSelf(Other));
  if (Instance == nullptr || !Instance->IsGenericInstance() || Instance->GenericArgs == nullptr) return false;
  const auto& Open = Owner.Globals->OpenGenericTypes;
  const auto It = Open.find(OpenTypeKey(Element));
  if (It == Open.end() || It->second.Generic != Declared || Instance->BaseGenericType != Declared) return false;
  const std::vector<TPascalType*>& Args = It->second.Args;
  const TTypeList& Given = *Instance->GenericArgs;
  if (Args.size() != Given.size()) return false;
  for (size_t I = 0; I < Args.size(); ++I) {
    const TPascalType* Seen = AsType(TypeSeenFrom(Args[I], Owner));
    if (Seen == nullptr || Given[I] == nullptr || (Seen != Given[I] && !Seen->IsSameTypeAs(Given[I]))) return false;
  }
  return true;
}

// How the operand or result Element of a conversion operator of Owner,
// declared of type Declared, takes a value of type Given (Wanted the
// operand, else the result given to Given).
int OperatorFit(const TAbsElement* Element, const TAbsBaseElement* Declared, const TPascalType& Owner,
                const TConverted& Given, bool Wanted) {
  if (Given.Type != nullptr && IsOpenInstanceSeenFrom(Element, Declared, Owner, Given.Type)) return kFitSameType;
  const TAbsBaseElement* Seen = TypeSeenFrom(Declared, Owner);
  return Wanted ? ImplicitFit(Seen, Given) : ImplicitFit(Given.Type, Seen);
}

// Of the conversion operators named Name (Implicit, Explicit) of Record
// (From or To) that convert a From into a To, the closest ones count as
// used: an operator to Double before one to TDateTime for a Double
// variable, one that takes an Integer for the number 42, one to Int64 for
// an Int64 variable beside one to Integer. False when none converts them.
bool MarkConversionOperators(const TAbsBaseElement* Record, int32_t Name, const TConverted& From,
                             const TAbsBaseElement* To) {
  const TPascalType* T = AsType(BottomOrSelf(Record));
  if (T == nullptr || !T->IsRecordType()) return false;
  std::vector<std::pair<TAbsBaseElement*, int>> Fits;
  int Best = 0;
  for (TAbsBaseElement* M : T->ClassMembers.Items) {
    if (M == nullptr || !M->IsOperator() || M->NameId != Name) continue;
    const TPascalFunction* Op = AsFunction(M);
    const TPascalParameter* Operand = Op->ParamOrNil(0);
    if (Operand == nullptr || !Op->ResultVar) continue;
    // The operator's result is given to the target as an operand takes a
    // value: an operator that gives a TObject makes no TStringList.
    const int Fit = std::min(OperatorFit(Operand, DeclaredTypeOf(Operand), *T, From, true),
                             OperatorFit(Op, DeclaredTypeOf(Op->ResultVar.get()), *T, {To}, false));
    Fits.emplace_back(M, Fit);
    Best = std::max(Best, Fit);
  }
  for (const auto& [M, Fit] : Fits)
    if (Best > 0 && Fit == Best) MarkOperatorUsed(M);
  return Best > 0;
}

// The type of the value a parameter that receives the element at R asks
// for; nil where R gives the element whole to no such parameter (a member,
// an element, an address or a cast of it, or a var parameter). An
// assignment's reference does not tell whether its value is the element
// whole (X := V) or made of it (X := V.Member).
const TAbsBaseElement* ReceivingType(const TRef& R) {
  if (R.IsElementFollows() || R.IsAlsoMemberAccess() || R.IsDereferenced() || R.IsTypecasted() || R.IsAfterAt())
    return nullptr;
  if (const TPascalParameter* P = R.Tag3(); P != nullptr && !R.IsVarP() && !R.IsOutP()) return AsBase(P->PasType);
  return nullptr;
}

// The literal that a token of an expression spells; None for any other.
TLiteral LiteralOfToken(TExprToken K) {
  switch (K) {
    case etConstInteger: case etConstHexInteger: return TLiteral::Integer;
    case etConstFloat: return TLiteral::Real;
    case etConstString: return TLiteral::String;
    case etConstBoolean: return TLiteral::Boolean;
    default: return TLiteral::None;
  }
}

TLiteral LiteralOfValue(uint8_t Kind) {
  switch (Kind) {
    case vkInt64: return TLiteral::Integer;
    case vkFloat: return TLiteral::Real;
    case vkString: return TLiteral::String;
    case vkBoolean: return TLiteral::Boolean;
    default: return TLiteral::None;
  }
}

// The type of the value an element named in a designator gives: a
// variable's, a constant's or a field's type, a function's result type.
// A member of a generic's instance declared of the generic named with its
// own parameters (class function Make: TBox<T> reached as TBox<Integer>.Make)
// gives a value of that instance.
const TAbsBaseElement* DesignatedType(const TAbsElement* E) {
  const TAbsBaseElement* Type = nullptr;
  if (const TPascalFunction* F = AsFunction(E)) {
    Type = F->ResultVar ? DeclaredTypeOf(F->ResultVar.get()) : nullptr;
  } else if (const TAbsTypedElement* T = AsTyped(E); T != nullptr && !T->IsType()) {
    // An array declared with its element (an open array parameter, a
    // variable of array[0..1] of string) is its own type.
    Type = T->PasType == nullptr && T->IsArrayType() ? T : AsBase(T->PasType);
  }
  const TAbsBaseElement* Base = AsBase(E);
  const TAbsBaseElement* Owner = Base != nullptr ? Base->Owner : nullptr;
  if (Type != nullptr && Owner != nullptr && Owner->IsGenericInstance() && Owner->BaseGenericType == Type) return Owner;
  return Type;
}

// The value a constructor call that begins at I gives: an object of the
// class it is named on (TNode.Create, TNode.Create(Owner)), an array of the
// dynamic array type (TArray<Double>.Create(1, 2)). I goes past it; nothing
// for any other operand (I stays).
TConverted ConstructedValue(const TExpression& E, int32_t& I) {
  const int32_t Count = E.RawCount();
  const auto Tok = [&E](int32_t At) { return E.RToks[static_cast<size_t>(At)]; };
  const auto Obj = [&E](int32_t At) { return E.RObjs[static_cast<size_t>(At)]; };
  if (I + 2 >= Count || Tok(I) != etType || Tok(I + 1) != etDot) return {};
  const TAbsTypedElement* Type = AsTyped(Obj(I));
  const TAbsTypedElement* Bottom = AsTyped(BottomOrSelf(AsBase(Obj(I))));
  if (Type == nullptr || Bottom == nullptr) return {};
  const TAbsElement* Called = Obj(I + 2);
  const bool Constructs = Bottom->IsClassType() ? Tok(I + 2) == etSubCall && Called != nullptr && Called->IsConstructor()
                                                : Bottom->IsDynArrayType() && Called == nullptr;
  if (!Constructs) return {};
  int32_t At = I + 3;
  if (At < Count && (Tok(At) == etLeftSubParen || Tok(At) == etLeftParen)) {
    const TExprToken Open = Tok(At);
    const TExprToken Close = Open == etLeftSubParen ? etRightSubParen : etRightParen;
    for (int Depth = 0; At < Count; ++At) {
      if (Tok(At) == Open) ++Depth;
      else if (Tok(At) == Close && --Depth == 0) break;
    }
    if (At == Count) return {};
    ++At;
  }
  if (At < Count && Tok(At) == etDot) return {};
  I = At;
  return {AsBase(Type)};
}

// The property that E declares or stands for (an instance reached through
// an object); nil for any other element.
const TPascalProperty* DeclaredProperty(const TAbsElement* E) {
  if (E == nullptr) return nullptr;
  if (E->IsProperty()) return static_cast<const TPascalProperty*>(E);
  if (E->ElemClass() == TElemClass::PascalPropertyInstance)
    return static_cast<const TPascalPropertyInstance*>(E)->Prop;
  return nullptr;
}

// The type of the values that the array property P gives (Items[I:
// Integer]: TVec) reached through a value of type Through: where P is a
// generic's and of one of its type parameters (TBox<T>.Items: T), the
// argument that Through (TBox<TVec>, or a class that inherits from
// TBox<TVec>) gives for it; nil where none does (the generic's own code).
const TAbsBaseElement* IndexedPropertyType(const TPascalProperty& P, const TAbsBaseElement* Through) {
  const TAbsBaseElement* Type = ArrayElementType(&P);
  const TAbsBaseElement* Owner = P.Owner;
  if (Type == nullptr || Owner == nullptr || (!Owner->IsGeneric() && !Owner->IsGenericInstance())) return Type;
  const TPascalType* Generic = AsType(Owner->IsGenericInstance() ? Owner->BaseGenericType : Owner);
  if (Generic == nullptr || Generic->GenericParams == nullptr || P.Globals == nullptr) return nullptr;
  const TAnalysisGlobals::TConstrainedParam* Constraint = nullptr;
  const size_t Index = TypeParamIndex(*P.Globals, *Generic, Type, Constraint);
  if (Index >= Generic->GenericParams->size()) return Type->IsGeneric() ? nullptr : Type;
  const std::vector<TPascalType*> Args =
      ArgumentsSeenFrom(*P.Globals, *Generic, Owner->IsGenericInstance() ? Owner : BottomOrSelf(Through));
  return Index < Args.size() ? Args[Index] : nullptr;
}

// The type of the element that the indexes after a designator reach, in
// pairs of brackets of Indexes values each (Grid[1][2] two pairs of one,
// Grid[1, 2] one pair of two): Type is the value the designator gives, Own
// the element it names where one may be declared with its array (nil for a
// call or a property's element). Type itself without indexes; nil where the
// element is not known.
const TAbsBaseElement* ReachedElementType(const TAbsBaseElement* Type, const TAbsTypedElement* Own,
                                          const std::vector<int>& Indexes) {
  if (Indexes.empty()) return Type;
  // The indexes are taken in their order, Pair the pair of brackets the
  // next one is in and Left how many of that pair are left.
  size_t Pair = 0;
  int Left = Indexes.front();
  const auto Take = [&](int N) {
    for (; N > 0 && Pair < Indexes.size(); --N)
      if (--Left == 0 && ++Pair < Indexes.size()) Left = Indexes[Pair];
    return N == 0;
  };
  // An array's element takes one index for each dimension the model keeps
  // of it: those of an array declared with arrays of arrays as its element
  // (array[0..3, 0..3] of TCell, array[0..3] of array of TCell) are folded
  // into its own, and its element is the innermost one; fewer indexes give
  // one of its inner arrays, which has no type of its own.
  const auto Element = [&](const TAbsTypedElement* Array) {
    return Take(std::max(1, Array->DimensionCount())) ? ArrayElementType(Array) : nullptr;
  };
  // An array declared with the element (Roots: array[1..2] of TCplx, an open
  // array parameter) has no type of its own: its first indexes take an
  // element of its own array. The field an instance stands for
  // (Rows[1].Pins) keeps the dimensions of the field's array.
  if (Own != nullptr && !Own->IsType() && !Own->IsProperty() && Own->IsArrayType() && AsBase(Own->PasType) == nullptr) {
    const TPascalField* Field =
        Own->IsFieldInstance() ? static_cast<const TPascalFieldInstance*>(Own)->StrucField : nullptr;
    Type = Element(Field != nullptr && Field->IsArrayType() ? Field : Own);
  }
  // An index after a value of a class, an interface or a record with a
  // default array property (List[I], Cells[Col, Row]) gives that property's
  // value, and takes what is left of its pair of brackets.
  while (Pair < Indexes.size() && Type != nullptr) {
    const TAbsTypedElement* Bottom = AsTyped(BottomOrSelf(Type));
    const TPascalType* Held = Bottom != nullptr && !Bottom->IsArrayType() ? AsType(Bottom) : nullptr;
    const TPascalProperty* Default = Held != nullptr ? DeclaredProperty(Held->DefaultProperty) : nullptr;
    if (Default != nullptr && Default->HasIndexParams) {
      Type = IndexedPropertyType(*Default, Held);
      Take(Left);
    } else if (Bottom != nullptr && Bottom->IsPointerType()) {
      // An index after a typed pointer counts in the values it points at
      // (P[I]), or indexes the array it points at (Rows[I]).
      const TAbsTypedElement* Pointee = AsTyped(BottomOrSelf(Bottom->BaseType));
      Type = Pointee != nullptr ? AsBase(Bottom->BaseType) : nullptr;
      if (Pointee != nullptr && !Pointee->IsArrayType() && !Take(1)) Type = nullptr;
    } else {
      Type = Bottom != nullptr && Bottom->IsArrayType() ? Element(Bottom) : nullptr;
    }
  }
  return Type;
}

TConverted ComparedValue(const TExpression& E, int32_t& I, int Nesting = 0);

bool IsRecordValue(const TConverted& V) {
  const TPascalType* T = AsType(BottomOrSelf(V.Type));
  return T != nullptr && T->IsRecordType();
}

// The value of the group that opens at I ((N + 1), (A + B), (L > 3)) where
// the run knows it and nothing reads a part of it after its ")"; I goes
// past the ")". Groups deeper than a few levels are not weighed.
TConverted GroupValue(const TExpression& E, int32_t& I, int Nesting) {
  constexpr int kGroupDepth = 16;
  const int32_t Count = E.RawCount();
  const auto Tok = [&E](int32_t At) { return E.RToks[static_cast<size_t>(At)]; };
  int32_t At = I + 1;
  if (At >= Count || Nesting >= kGroupDepth) return {};
  const TConverted Value = ComparedValue(E, At, Nesting + 1);
  if (At == I + 1 || At >= Count || Tok(At) != etRightParen) return {};
  if (At + 1 < Count && (Tok(At + 1) == etDot || Tok(At + 1) == etLeftBracket || Tok(At + 1) == etCaret)) return {};
  I = At + 1;
  return Value;
}

// The value of a cast that begins at I (Double(N), TMoney(Double(7))): of
// the type cast to, where nothing reads a part of it after its ")"; I goes
// past the ")".
TConverted CastValue(const TExpression& E, int32_t& I) {
  const int32_t Count = E.RawCount();
  const auto Tok = [&E](int32_t At) { return E.RToks[static_cast<size_t>(At)]; };
  const TAbsBaseElement* Type = AsBase(E.RObjs[static_cast<size_t>(I)]);
  if (Type == nullptr || I + 1 >= Count || Tok(I) != etType || Tok(I + 1) != etLeftParen) return {};
  int32_t At = I + 1;
  for (int Depth = 0; At < Count; ++At) {
    if (Tok(At) == etLeftParen) ++Depth;
    else if (Tok(At) == etRightParen && --Depth == 0) break;
  }
  if (At == Count) return {};
  if (At + 1 < Count && (Tok(At + 1) == etDot || Tok(At + 1) == etLeftBracket || Tok(At + 1) == etCaret)) return {};
  I = At + 1;
  return {Type};
}

// The value of the operand of an expression that begins at I, where the
// run knows its type: a literal, a group, Self, or one designator, names
// joined by dots of which the last may be called (V, Rec.Field,
// Owner.Value(), Make(A, B)). I goes past it; nothing for any other operand.
TConverted OperandValue(const TExpression& E, int32_t& I, int Nesting = 0) {
  const int32_t Count = E.RawCount();
  const auto Tok = [&E](int32_t At) { return E.RToks[static_cast<size_t>(At)]; };
  if (const TLiteral L = LiteralOfToken(Tok(I)); L != TLiteral::None) {
    ++I;
    return {nullptr, L};
  }
  if (Tok(I) == etLeftParen) return GroupValue(E, I, Nesting);
  if (const TConverted Cast = CastValue(E, I); Cast.Type != nullptr) return Cast;
  // Self alone in a record's method is the record the method runs on (in
  // a helper's, a value of the type it helps).
  if (const TAbsElement* Named = E.RObjs[static_cast<size_t>(I)];
      Named != nullptr && E.Globals != nullptr && Named == E.Globals->PredefinedTypeRegister.Self) {
    const TConverted Own{AsBase(E.SelfType)};
    const TPascalType* Helper = AsType(E.SelfType);
    if (!IsRecordValue(Own) || (Helper != nullptr && Helper->IsHelper()) ||
        (I + 1 < Count && (Tok(I + 1) == etDot || Tok(I + 1) == etLeftBracket || Tok(I + 1) == etCaret)))
      return {};
    ++I;
    return Own;
  }
  if (const TConverted Made = ConstructedValue(E, I); Made.Type != nullptr) return Made;
  // A member reached through the type it belongs to (TNode.Root,
  // TBox<Integer>.Make(5)): the value is the member's.
  if (I + 2 < Count && Tok(I) == etType && Tok(I + 1) == etDot && E.RObjs[static_cast<size_t>(I)] != nullptr) I += 2;
  const TAbsElement* Last = nullptr;
  const TAbsBaseElement* Indexed = nullptr;
  // The indexes in each pair of brackets after the last name (Grid[1][2]
  // two pairs of one, Grid[1, 2] one pair of two).
  std::vector<int> Indexes;
  while (I < Count) {
    const TExprToken K = Tok(I);
    if ((K != etVar && K != etConstSymbol && K != etSubCall) || E.RObjs[static_cast<size_t>(I)] == nullptr) return {};
    // The value a name is reached through, where no index came after the
    // name before it.
    const TAbsBaseElement* Through = Last != nullptr && Indexes.empty() ? DesignatedType(Last) : nullptr;
    Last = E.RObjs[static_cast<size_t>(I)];
    Indexes.clear();
    ++I;
    if (K == etSubCall && I < Count && Tok(I) == etLeftSubParen) {
      for (int Depth = 0; I < Count; ++I) {
        if (Tok(I) == etLeftSubParen) ++Depth;
        else if (Tok(I) == etRightSubParen && --Depth == 0) break;
      }
      if (I == Count) return {};
      ++I;
    }
    // The first pair of brackets after an array property gives its
    // arguments (Marks.Items[0], Grid.Cells[Col, Row]): the value is of the
    // property's type, a generic's (TBox<T>.Items) as the instance reached
    // gives it.
    Indexed = nullptr;
    if (const TPascalProperty* P = DeclaredProperty(Last);
        P != nullptr && P->HasIndexParams && I < Count && Tok(I) == etLeftBracket) {
      if (P->Owner == nullptr || (Indexed = IndexedPropertyType(*P, Through)) == nullptr) return {};
      for (int Depth = 0; I < Count; ++I) {
        if (Tok(I) == etLeftBracket) ++Depth;
        else if (Tok(I) == etRightBracket && --Depth == 0) break;
      }
      if (I == Count) return {};
      ++I;
    }
    // Each index takes an element of one dimension of the array before it
    // (Items[0], Grid[Row][Col], Grid[Row, Col]).
    while (I < Count && Tok(I) == etLeftBracket) {
      int Values = 1;
      for (int Depth = 0; I < Count; ++I) {
        if (Tok(I) == etLeftBracket) ++Depth;
        else if (Tok(I) == etComma && Depth == 1) ++Values;
        else if (Tok(I) == etRightBracket && --Depth == 0) break;
      }
      if (I == Count) return {};
      ++I;
      Indexes.push_back(Values);
    }
    if (I == Count || Tok(I) != etDot) break;
    ++I;
  }
  const TAbsTypedElement* Own = Indexed == nullptr && AsFunction(Last) == nullptr ? AsTyped(Last) : nullptr;
  const TAbsBaseElement* Type =
      ReachedElementType(Indexed != nullptr ? Indexed : DesignatedType(Last), Own, Indexes);
  if (!Indexes.empty() && Type == nullptr) return {};
  return {Type, TLiteral::None};
}

bool IsArithmeticOperator(TExprToken K) {
  return K == etPlus || K == etMinus || K == etMultiply || K == etDiv || K == etIntegerDiv || K == etModulus;
}

// The kind of a value: its type's, or a literal's.
int ValueKindOf(const TConverted& V) {
  switch (V.Literal) {
    case TLiteral::Integer: return ktInt32;
    case TLiteral::Real: return ktExtended;
    case TLiteral::String: return ktUnicodeString;
    case TLiteral::Boolean: return ktBoolean;
    default: break;
  }
  const TAbsTypedElement* T = AsTyped(BottomOrSelf(V.Type));
  return T != nullptr ? static_cast<int>(T->PasTypeKind) : static_cast<int>(ktUnknown);
}

// The value that an arithmetic operator gives of two numbers or strings:
// of their type where both are of one (two Integers, a string and a string
// literal, a Double and a number), a real's where an integer meets a real;
// nothing for operands of types apart (an Integer and an Int64 among them,
// whose width the run does not weigh) nor for records, whose operators give
// a type of their own.
TConverted JoinedValue(const TConverted& A, const TConverted& B) {
  const int KA = ValueKindOf(A), KB = ValueKindOf(B);
  const auto Plain = [](int K) { return IsIntegerKind(K) || IsRealKind(K) || IsStringKind(K); };
  if (!Plain(KA) || !Plain(KB)) return {};
  if (A.Type != nullptr && B.Type != nullptr && ImplicitFit(A.Type, B.Type) > 0) return A;
  if (A.Type != nullptr && B.Type == nullptr && LiteralFit(A.Type, B.Literal) > 0) return A;
  if (A.Type == nullptr && B.Type != nullptr && LiteralFit(B.Type, A.Literal) > 0) return B;
  if (A.Type == nullptr && B.Type == nullptr && A.Literal == B.Literal) return A;
  if (IsRealKind(KA) && IsIntegerKind(KB)) return A;
  if (IsIntegerKind(KA) && IsRealKind(KB)) return B;
  return {};
}

// How tightly a binary operator binds its operands, the tighter the lower:
// 1 for * / div mod and shl shr, 2 for + - or xor, 3 for the comparisons
// and in; 0 for any other token.
int OperatorLevel(TExprToken K) {
  switch (K) {
    case etMultiply: case etDiv: case etIntegerDiv: case etModulus: case etAnd: case etShl: case etShr:
      return 1;
    case etPlus: case etMinus: case etOr: case etXor:
      return 2;
    case etEqual: case etNotEqual: case etLess: case etLessOrEqual: case etGreater: case etGreaterOrEqual:
    case etIn:
      return 3;
    default:
      return 0;
  }
}

// The name of the class operator that a binary operator token calls, or
// nullptr.
const char* ClassOperatorName(TExprToken K) {
  switch (K) {
    case etPlus: return "add";
    case etMinus: return "subtract";
    case etMultiply: return "multiply";
    case etDiv: return "divide";
    case etEqual: return "equal";
    case etNotEqual: return "notequal";
    case etLess: return "lessthan";
    case etLessOrEqual: return "lessthanorequal";
    case etGreater: return "greaterthan";
    case etGreaterOrEqual: return "greaterthanorequal";
    case etIn: return "in";
    default: return nullptr;
  }
}

// Whether the operand Taking, of a number type, takes the number Given as
// the language widens numbers: an integer where it takes a real (an
// operator that takes a Double takes 1 without a conversion of the record's).
bool TakesAsNumber(const TPascalParameter* Taking, const TConverted& Given) {
  const TAbsTypedElement* T = AsTyped(BottomOrSelf(DeclaredTypeOf(Taking)));
  if (T == nullptr) return false;
  return TakesNumberAsIs(T->PasTypeKind, ValueKindOf(Given));
}

// The value a record's binary operator named Name gives of Left and Right
// (W / 2, A + B): the result type of the operators of either record whose
// operands take the two as they are. Nothing where none does, or where
// those that do give types apart.
TConverted OperatorResult(int32_t Name, const TConverted& Left, const TConverted& Right) {
  const TAbsBaseElement* Result = nullptr;
  const TPascalType* LeftRecord = AsType(BottomOrSelf(Left.Type));
  const TPascalType* RightRecord = AsType(BottomOrSelf(Right.Type));
  for (const TPascalType* T : {LeftRecord, RightRecord == LeftRecord ? nullptr : RightRecord}) {
    if (T == nullptr || !T->IsRecordType()) continue;
    for (const TAbsBaseElement* M : T->ClassMembers.Items) {
      if (M == nullptr || !M->IsOperator() || M->NameId != Name) continue;
      const TPascalFunction* Op = AsFunction(M);
      const TPascalParameter* A = Op->ParamOrNil(0);
      const TPascalParameter* B = Op->ParamOrNil(1);
      if (A == nullptr || B == nullptr || Op->ParamOrNil(2) != nullptr || !Op->ResultVar) continue;
      const auto Takes = [T](const TPascalParameter* P, const TConverted& Given) {
        return TakesAsNumber(P, Given) || OperatorFit(P, DeclaredTypeOf(P), *T, Given, true) > 0;
      };
      if (!Takes(A, Left) || !Takes(B, Right)) continue;
      const TAbsBaseElement* Gives = TypeSeenFrom(DeclaredTypeOf(Op->ResultVar.get()), *T);
      if (Gives == nullptr || (Result != nullptr && BottomOrSelf(Result) != BottomOrSelf(Gives))) return {};
      Result = Gives;
    }
  }
  return {Result};
}

// The value that the arithmetic operator Op gives of Left and Right: two
// numbers' or strings' joined value (the real of I / 2), else the result
// of a record's operator that takes the two (W / 2, A + B).
TConverted OperatorValue(const TConverted& Left, TExprToken Op, const TConverted& Right) {
  TConverted Value = JoinedValue(Left, Right);
  if (Op == etDiv && IsIntegerKind(ValueKindOf(Value))) return {nullptr, TLiteral::Real};
  if (Value.Type != nullptr || Value.Literal != TLiteral::None) return Value;
  const TAbsBaseElement* Typed = Left.Type != nullptr ? Left.Type : Right.Type;
  const char* Name = ClassOperatorName(Op);
  if (Typed == nullptr || Typed->Globals == nullptr || Name == nullptr) return {};
  const int32_t NameId = Typed->Globals->LookupName(Name);
  return NameId < 0 ? TConverted{} : OperatorResult(NameId, Left, Right);
}

// The value of operands joined by arithmetic operators from I (A + B * C,
// Ratio * 2), as the operators bind: * and / before + and -. I goes past
// the operands read; nothing where an operand or a join is not known.
TConverted ChainValue(const TExpression& E, int32_t& I, int Nesting = 0) {
  const int32_t Count = E.RawCount();
  const auto Tok = [&E](int32_t At) { return E.RToks[static_cast<size_t>(At)]; };
  const auto Known = [](const TConverted& V) { return V.Type != nullptr || V.Literal != TLiteral::None; };
  TConverted Sum, Term = OperandValue(E, I, Nesting);
  TExprToken SumOperator = etNone;
  while (Known(Term) && I < Count && IsArithmeticOperator(Tok(I))) {
    const TExprToken Operator = Tok(I);
    if (++I == Count) return {};
    const TConverted Next = OperandValue(E, I, Nesting);
    if (!Known(Next)) return {};
    if (OperatorLevel(Operator) == 1) {
      Term = OperatorValue(Term, Operator, Next);
      continue;
    }
    Sum = SumOperator != etNone ? OperatorValue(Sum, SumOperator, Term) : Term;
    SumOperator = Operator;
    Term = Next;
  }
  if (!Known(Term)) return {};
  return SumOperator != etNone ? OperatorValue(Sum, SumOperator, Term) : Term;
}

// The value of operands joined by operators from I, a comparison of two
// such chains included (T = U, T < T + U): a comparison gives what the
// records' comparison operator that takes the two gives. I goes past the
// operands read; nothing where an operand or a join is not known.
TConverted ComparedValue(const TExpression& E, int32_t& I, int Nesting) {
  const int32_t Start = I;
  const TConverted Left = ChainValue(E, I, Nesting);
  if (I == Start || I + 1 >= E.RawCount() || OperatorLevel(E.RToks[static_cast<size_t>(I)]) != 3) return Left;
  const TExprToken Operator = E.RToks[static_cast<size_t>(I)];
  int32_t Next = I + 1;
  const TConverted Right = ChainValue(E, Next, Nesting);
  const TAbsBaseElement* Typed = Left.Type != nullptr ? Left.Type : Right.Type;
  if (Next == I + 1) return {};
  // Numbers, strings and truth values compared give a truth value.
  const auto Plain = [](const TConverted& V) {
    const int K = ValueKindOf(V);
    return IsIntegerKind(K) || IsRealKind(K) || IsStringKind(K) || K == ktBoolean;
  };
  if (Plain(Left) && Plain(Right)) {
    I = Next;
    return {nullptr, TLiteral::Boolean};
  }
  if (Typed == nullptr || Typed->Globals == nullptr) return {};
  I = Next;
  const int32_t NameId = Typed->Globals->LookupName(ClassOperatorName(Operator));
  return NameId < 0 ? TConverted{} : OperatorResult(NameId, Left, Right);
}

// The value the whole of an assignment's right side gives, where the run
// knows its type: a literal (a sign before a number too), a cast of it all,
// a designator or a group (OperandValue), or such operands joined by
// arithmetic operators (A + B, Ratio * 2, the real of I / 2); a comparison,
// which binds loosest, a Boolean (N < 3, Left = Right, Kind in Kinds).
// Anything else (an index, a dereference) gives nothing.
TConverted AssignedValue(const TBaseExpression& X) {
  const TExpression* E = X.AsExpression();
  if (E == nullptr) return {nullptr, LiteralOfValue(X.ValueKind())};
  if (const TAbsBaseElement* Cast = AsBase(E->WholeCastType())) return {Cast};
  const int32_t Count = E->RawCount();
  const auto Tok = [E](int32_t I) { return E->RToks[static_cast<size_t>(I)]; };
  // A "<" and a ">" may enclose the arguments of a generic routine
  // (TValue.From<T>(V)): no comparison is known then.
  bool Compares = false, Less = false, Greater = false;
  for (const int32_t At : FindTopLevelTokens(E->RToks.View())) {
    Compares = Compares || IsRelationalExprToken(Tok(At));
    Less = Less || Tok(At) == etLess;
    Greater = Greater || Tok(At) == etGreater;
  }
  if (Compares) return Less && Greater ? TConverted{} : TConverted{nullptr, TLiteral::Boolean};
  int32_t I = Count > 1 && (Tok(0) == etMinus || Tok(0) == etPlus) ? 1 : 0;
  if (I >= Count) return {};
  const TConverted Value = ChainValue(*E, I);
  return I == Count ? Value : TConverted{};
}

// Marks the operators named Name of the records on either side that convert
// From into To; false when none does.
bool MarkConversion(int32_t Name, const TConverted& From, const TAbsBaseElement* To) {
  if (To == nullptr || (From.Type == nullptr && From.Literal == TLiteral::None)) return false;
  if (From.Type != nullptr && BottomOrSelf(To) == BottomOrSelf(From.Type)) return false;
  const bool ByTarget = MarkConversionOperators(To, Name, From, To);
  const bool BySource = From.Type != nullptr && MarkConversionOperators(From.Type, Name, From, To);
  return ByTarget || BySource;
}

// The type that R casts its element to, whole (TProc(Exec), TMethod(Exec).Code);
// nil where R is no cast of it, or casts a part or the address of it.
const TAbsBaseElement* CastType(const TRef& R) {
  if (!R.IsTypecasted() || R.Has(TRefFlag::InTypecast) || R.IsElementFollows() || R.IsDereferenced() ||
      R.IsAfterAt())
    return nullptr;
  return AsBase(R.Tag1());
}

// A whole value of a record stored into a place of the same record type
// (B := A, FLast := Handle, var Copy := Handle) is copied by the record's
// Assign operator.
void MarkCopyOperators(int32_t Assign, const TConverted& From, const TAbsBaseElement* To) {
  if (Assign < 0 || To == nullptr || From.Type == nullptr || BottomOrSelf(To) != BottomOrSelf(From.Type)) return;
  const TPascalType* T = AsType(BottomOrSelf(To));
  if (T == nullptr || !T->IsRecordType()) return;
  for (TAbsBaseElement* M : T->ClassMembers.Items)
    if (M != nullptr && M->IsOperator() && M->NameId == Assign) MarkOperatorUsed(M);
}

// How many indexes the element store at R, whose value is the expression
// Value, is written through (A[I] := V one, Grid[1, 2] := V and
// Grid[1][2] := V two): each is recorded on its own, from the store's first
// index up to its value; one where they are not.
int StoredIndexCount(const TAnalysisGlobals& G, const TRef& R, int32_t Value) {
  const int32_t First = R.ExprIndex1();
  if (First <= 0 || First >= Value) return 1;
  int Count = 0;
  for (int32_t At = First; At < Value; ++At) {
    const TBaseExpression* X = RunExpression(G, At);
    if (X == nullptr || X->ContextKind != ecIdx) break;
    ++Count;
  }
  return std::max(1, Count);
}

// Stores of a whole value into V (V := 42, Result := S, Obj.V := S) or into
// an element of it (A[I] := 42): the value assigned is converted to V's
// type, or to its element type; a record copied whole is copied by its
// Assign operator.
void MarkStoredConversions(const TAnalysisGlobals& G, int32_t Implicit, int32_t Assign, const TAbsTypedElement& V) {
  if (!V.Refs) return;
  for (int32_t I = 0; I < V.Refs->Count(); ++I) {
    const TRef& R = (*V.Refs)[I];
    if (!R.IsAssignTarget() || !R.IsDirectSet() || R.IsImplicit() || R.IsAlsoMemberAccess() || R.IsDereferenced() ||
        R.IsTypecasted())
      continue;
    // The store's value expression is the right side where the expression
    // names something else first: the first index of an element store, the
    // first name of the chain that reaches a member.
    const int32_t Value = R.ValueExprIndex();
    const TBaseExpression* X = RunExpression(G, Value != 0 ? Value : R.ExprIndex1());
    if (X == nullptr || X->ContextKind != ecAss) continue;
    const TConverted From = AssignedValue(*X);
    // The indexes of an array property are its arguments (Values[Name] :=
    // V): the element is the property's value.
    const TAbsBaseElement* To =
        !R.IsElementFollows()            ? DeclaredTypeOf(&V)
        : DeclaredProperty(&V) != nullptr ? ArrayElementType(&V)
                                          : ReachedElementType(AsBase(V.PasType), &V, {StoredIndexCount(G, R, Value)});
    MarkConversion(Implicit, From, To);
    MarkCopyOperators(Assign, From, To);
  }
}

// A word of a conditional expression (if, then, else) bounds an operand as
// a parenthesis does.
bool OpensOperand(TExprToken K) {
  return K == etLeftParen || K == etLeftSubParen || K == etKnownFuncLParen || K == etComma || K == etLeftBracket ||
         K == etKeyword;
}

bool ClosesOperand(TExprToken K) {
  return K == etRightParen || K == etRightSubParen || K == etKnownFuncRParen || K == etComma || K == etRightBracket ||
         K == etKeyword;
}

// The binary operators named Name of the record Record whose operand at
// Side (0 the left, 1 the right) is the record and whose other operand
// takes Other: those that take it as it is, else those that take it through
// an Implicit operator, which count as used with them. False when none.
bool MarkMixedOperator(const TAbsBaseElement* Record, int32_t Name, int32_t Implicit, size_t Side,
                       const TConverted& Other) {
  const TPascalType* T = AsType(BottomOrSelf(Record));
  if (T == nullptr || !T->IsRecordType()) return false;
  std::vector<TAbsBaseElement*> Direct, Converting;
  for (TAbsBaseElement* M : T->ClassMembers.Items) {
    if (M == nullptr || !M->IsOperator() || M->NameId != Name) continue;
    const TPascalFunction* Op = AsFunction(M);
    const TPascalParameter* Own = Op->ParamOrNil(Side);
    const TPascalParameter* Taking = Op->ParamOrNil(1 - Side);
    if (Own == nullptr || Taking == nullptr || Op->ParamOrNil(2) != nullptr) continue;
    if (OperatorFit(Own, DeclaredTypeOf(Own), *T, {Record}, true) <= 0) continue;
    if (TakesAsNumber(Taking, Other) || OperatorFit(Taking, DeclaredTypeOf(Taking), *T, Other, true) > 0)
      Direct.push_back(M);
    else Converting.push_back(M);
  }
  const std::vector<TAbsBaseElement*>& Chosen = Direct.empty() ? Converting : Direct;
  bool Marked = false;
  for (TAbsBaseElement* M : Chosen) {
    if (Direct.empty()) {
      const TPascalParameter* Taking = AsFunction(M)->ParamOrNil(1 - Side);
      if (Implicit < 0 || !MarkConversion(Implicit, Other, DeclaredTypeOf(Taking))) continue;
    }
    MarkOperatorUsed(M);
    Marked = true;
  }
  return Marked;
}

// The binary operators of records that an expression applies where one
// operand is a record and the other a value of another type (Span + Count,
// Ratio = Span): the record's operator, on either side of the symbol, and
// the Implicit operator that converts the other value into the record;
// where both are of one record, its operator that takes the two.
// Only operands that stand alone beside the symbol are weighed (not the B
// of A * B + Span).
void MarkMixedOperands(const TAnalysisGlobals& G, int32_t Implicit, const TExpression& E) {
  const int32_t Count = E.RawCount();
  const auto Tok = [&E](int32_t At) { return E.RToks[static_cast<size_t>(At)]; };
  // The operands that begin where one may (not after a dot): where each
  // ends, and the value it gives; an operand that ends at an operator
  // symbol is the longest one that does (the call, not its argument).
  struct TOperand {
    int32_t Start = -1, End = -1;
    TConverted Value;
  };
  std::vector<TOperand> ByStart(static_cast<size_t>(Count));
  std::vector<int32_t> EndingAt(static_cast<size_t>(Count) + 1, -1);
  for (int32_t Start = 0; Start < Count; ++Start) {
    if (Start > 0 && !OpensOperand(Tok(Start - 1)) && OperatorLevel(Tok(Start - 1)) == 0) continue;
    int32_t End = Start;
    const TConverted Value = OperandValue(E, End);
    if (End == Start || (Value.Type == nullptr && Value.Literal == TLiteral::None)) continue;
    ByStart[static_cast<size_t>(Start)] = {Start, End, Value};
    if (EndingAt[static_cast<size_t>(End)] < 0) EndingAt[static_cast<size_t>(End)] = Start;
  }
  for (int32_t At = 1; At + 1 < Count; ++At) {
    const int Level = OperatorLevel(Tok(At));
    const char* Name = ClassOperatorName(Tok(At));
    const int32_t LeftStart = EndingAt[static_cast<size_t>(At)];
    const TOperand& Right = ByStart[static_cast<size_t>(At + 1)];
    if (Name == nullptr || LeftStart < 0 || Right.Start < 0) continue;
    const TOperand& Left = ByStart[static_cast<size_t>(LeftStart)];
    const bool LeftAlone = LeftStart == 0 || OpensOperand(Tok(LeftStart - 1)) || OperatorLevel(Tok(LeftStart - 1)) > Level;
    const bool RightAlone =
        Right.End == Count || ClosesOperand(Tok(Right.End)) || OperatorLevel(Tok(Right.End)) >= Level;
    const int32_t NameId = G.LookupName(Name);
    if (!LeftAlone || !RightAlone || NameId < 0) continue;
    const TAbsBaseElement* L = Left.Value.Type;
    const TAbsBaseElement* R = Right.Value.Type;
    // Two operands of one record take its operator of two of them as they
    // are (List[0] + Other[1]), through no conversion.
    if (L != nullptr && R != nullptr && BottomOrSelf(L) == BottomOrSelf(R)) {
      MarkMixedOperator(L, NameId, -1, 0, Right.Value);
      continue;
    }
    if (L != nullptr) MarkMixedOperator(L, NameId, Implicit, 0, Right.Value);
    if (R != nullptr) MarkMixedOperator(R, NameId, Implicit, 1, Left.Value);
  }
}

// A call's result cast to a type (Double(Scale(Z, K)), Integer(Z.Turned)),
// a literal or another cast (TMoney(7), TMoney(Double(N))), or the result
// of records' operators (Double(W / 2), Int64(A + B * C), Integer(T = U)):
// the cast applies an Explicit operator between the two,
// else an Implicit one, as a cast of a variable does.
void MarkCastCallResults(int32_t Implicit, int32_t Explicit, const TExpression& E) {
  const int32_t Count = E.RawCount();
  const auto Tok = [&E](int32_t At) { return E.RToks[static_cast<size_t>(At)]; };
  for (int32_t At = 0; At + 3 < Count; ++At) {
    const TAbsBaseElement* Cast = AsBase(E.RObjs[static_cast<size_t>(At)]);
    if (Tok(At) != etType || Cast == nullptr || Tok(At + 1) != etLeftParen) continue;
    // A variable alone is weighed at its reference.
    int32_t Single = At + 2, End = At + 2;
    OperandValue(E, Single);
    const TConverted Value = ComparedValue(E, End);
    const bool Weighed = Tok(At + 2) == etSubCall || Tok(At + 2) == etVar || Tok(At + 2) == etType ||
                         LiteralOfToken(Tok(At + 2)) != TLiteral::None;
    if (End == At + 2 || (End == Single && !Weighed)) continue;
    if ((Value.Type == nullptr && Value.Literal == TLiteral::None) || End >= Count || Tok(End) != etRightParen) continue;
    if (!(Explicit >= 0 && MarkConversion(Explicit, Value, Cast))) MarkConversion(Implicit, Value, Cast);
  }
}

}  // namespace

void MarkImplicitConversionsUsed(TAnalysisGlobals& G) {
  const int32_t Implicit = G.LookupName("implicit");
  const int32_t Explicit = G.LookupName("explicit");
  const int32_t Assign = HasManagedRecords(G.Settings.Target) ? G.LookupName("assign") : -1;
  const std::vector<TLiteralArgument> Literals = std::exchange(G.Collected.LiteralArguments, {});
  const TIdList* Operators = ListOf(G, slOperators);
  if ((Implicit < 0 && Explicit < 0 && Assign < 0) || Operators == nullptr || Operators->Count() == 0) return;
  for (const TLiteralArgument& A : Literals) MarkConversion(Implicit, {nullptr, LiteralOfValue(A.ValueKind)}, A.Type);
  for (const TSymbolList L :
       {slVariables, slParameters, slFields, slFieldInstances, slConstants, slProperties, slPropertyInstances}) {
    const TIdList* List = ListOf(G, L);
    if (List == nullptr) continue;
    for (const TAbsElement* E : List->Items) {
      const TAbsTypedElement* V = AsTyped(E);
      if (V == nullptr || !V->Refs) continue;
      MarkStoredConversions(G, Implicit, Assign, *V);
      const TAbsBaseElement* From = AsBase(V->PasType);
      if (From == nullptr) continue;
      for (int32_t I = 0; I < V->Refs->Count(); ++I) {
        const TRef& R = (*V->Refs)[I];
        MarkConversion(Implicit, {From}, ReceivingType(R));
        // A cast applies an Explicit operator, else an Implicit one.
        if (const TAbsBaseElement* Cast = CastType(R); !(Explicit >= 0 && MarkConversion(Explicit, {From}, Cast)))
          MarkConversion(Implicit, {From}, Cast);
      }
    }
  }
  for (const TSymbolList L : {slFunctions, slMethodFunctions, slOperators})
    if (const TIdList* List = ListOf(G, L))
      for (const TAbsElement* E : List->Items)
        if (const TPascalFunction* F = AsFunction(E); F != nullptr && F->ResultVar)
          MarkStoredConversions(G, Implicit, Assign, *F->ResultVar);
  if (G.Expressions == nullptr) return;
  const TAbsBaseElement* Boolean = PredefinedType(G, "boolean");
  // The value of Exit(Value) is the function's result (Exit(Claim) where
  // the result is a Boolean).
  for (const TExitValue& V : std::exchange(G.Collected.ExitValues, {}))
    if (const TBaseExpression* X = RunExpression(G, V.Expression); X != nullptr && X->ContextKind == ecParam)
      MarkConversion(Implicit, AssignedValue(*X), DeclaredTypeOf(V.Function->ResultVar.get()));
  const int32_t Recorded = G.Expressions->Expressions().Count();
  for (int32_t I = 1; I < Recorded; ++I) {
    if (const TExpression* E = RunCompositeExpression(G, I)) {
      MarkMixedOperands(G, Implicit, *E);
      MarkCastCallResults(Implicit, Explicit, *E);
    }
    const TBaseExpression* X = RunExpression(G, I);
    // The condition of an if, a while or a repeat statement is taken as a
    // Boolean: a record tested whole (if Claim then, until Latch) is
    // converted by its Implicit operator.
    if (X != nullptr && X->Parent == nullptr &&
        (X->ContextKind == ecIfCond || X->ContextKind == ecWhileCond || X->ContextKind == ecUntilCond))
      MarkConversion(Implicit, AssignedValue(*X), Boolean);
    // An argument given to a value or const parameter of a routine that is
    // no overload (whose parameter the call names for sure) is converted to
    // the parameter's type: Push(Left < Right), Take(True), Take(N * 2).
    if (X == nullptr || X->ContextKind != ecParam || X->ParamIndex < 0 || X->ObjBefore == nullptr ||
        !X->ObjBefore->IsSubprog())
      continue;
    const TAbsSubprog* Callee = static_cast<const TAbsSubprog*>(AsBase(X->ObjBefore));
    if (Callee == nullptr || Callee->IsOverload()) continue;
    const TPascalParameter* P = Callee->ParamOrNil(X->ParamIndex);
    if (P != nullptr && !P->IsVarOrOutParam()) MarkConversion(Implicit, AssignedValue(*X), AsBase(P->PasType));
  }
}

namespace {

// The record type whose values V lays out: its own type, or the element type
// of an array of it (of arrays of arrays too); nil for any other.
const TPascalType* LaidOutRecord(const TAbsTypedElement& V) {
  const TAbsTypedElement* T = AsTyped(BottomOrSelf(AsBase(V.PasType)));
  for (int Depth = 0; T != nullptr && T->IsArrayType() && Depth < 16; ++Depth)
    T = AsTyped(BottomOrSelf(ArrayElementType(T)));
  if (T == nullptr || !T->IsType() || !T->IsRecordType()) return nullptr;
  return static_cast<const TPascalType*>(T);
}

}  // namespace

void MarkManagedRecordOperatorsUsed(TAnalysisGlobals& G) {
  if (!HasManagedRecords(G.Settings.Target)) return;
  const int32_t Initialize = G.LookupName("initialize");
  const int32_t Finalize = G.LookupName("finalize");
  if (Initialize < 0 && Finalize < 0) return;
  const auto Mark = [&](const TAbsTypedElement* V) {
    const TPascalType* T = V != nullptr ? LaidOutRecord(*V) : nullptr;
    if (T == nullptr) return;
    for (TAbsBaseElement* M : T->ClassMembers.Items)
      if (M != nullptr && M->IsOperator() && (M->NameId == Initialize || M->NameId == Finalize)) MarkOperatorUsed(M);
  };
  for (const TSymbolList L : {slVariables, slFields})
    if (const TIdList* List = ListOf(G, L))
      for (const TAbsElement* E : List->Items) Mark(AsTyped(E));
  for (const TSymbolList L : {slFunctions, slMethodFunctions})
    if (const TIdList* List = ListOf(G, L))
      for (const TAbsElement* E : List->Items)
        if (const TPascalFunction* F = AsFunction(E); F != nullptr && F->ResultVar) Mark(F->ResultVar.get());
}

void PropagateMemberRefsToOwners(TAnalysisGlobals& G) {
  TMemberRefPropagation Propagation(G);
  for (const TSymbolList L : {slFieldInstances, slPropertyInstances}) {
    const TIdList* List = ListOf(G, L);
    if (List == nullptr) continue;
    const int32_t Count = List->Count();
    // Leaf members first, so that an instance holding other instances
    // passes on what it gained from them.
    for (const bool WithFields : {false, true})
      for (int32_t I = 0; I < Count; ++I)
        if (TAbsBaseElement* E = AsBase((*List)[I]); E != nullptr && E->PasTypeHasField() == WithFields)
          Propagation.Propagate(*E);
  }
}

void OrderAssignmentRefsOf(TAnalysisGlobals& G, TAbsBaseElement* E) {
  if (E == nullptr || E->IsExceptionVar() || (E->Owner != nullptr && E->Owner->IsExceptionVar())) return;
  if (!E->Refs) return;
  TRefList& Refs = *E->Refs;
  // The target is recorded before its right side, which runs first: the
  // write goes after the reads of its statement and the arguments it hands
  // to var and out parameters there, on its line and on those the right
  // side goes on over.
  for (int32_t I = 0; I < Refs.Count() - 1; ++I) {
    const TRef A = Refs[I];
    if (!A.IsDirectSet() || A.IsForInit1() || !A.IsAssignTarget()) continue;
    bool Assignment = IsAssignmentExprRef(G, A);
    int32_t Last = I;
    for (int32_t J = I + 1; J < Refs.Count(); ++J) {
      const TRef& B = Refs[J];
      if ((B.IsSet() && !B.IsVarP() && !B.IsOutP()) || B.StatSeqNo != A.StatSeqNo || !InStatementOf(B, A)) break;
      Assignment = Assignment || IsAssignmentExprRef(G, B);
      Last = J;
    }
    if (!Assignment) continue;
    for (int32_t J = I; J < Last; ++J) Refs.Exchange(J, J + 1);
    I = Last;
  }
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    TRef R = Refs[I];
    R.Index = static_cast<uint16_t>(std::min<int32_t>(I, kMaxRefNumber));
    Refs.PutRef(I, R);
  }
}

void OrderAssignmentRefs(TAnalysisGlobals& G) {
  for (const TSymbolList L : {slConstants, slVariables, slFields, slFieldInstances, slProperties,
                              slPropertyInstances, slParameters})
    if (const TIdList* List = ListOf(G, L))
      for (TAbsElement* E : List->Items) OrderAssignmentRefsOf(G, AsBase(E));
  for (const TSymbolList L : {slFunctions, slMethodFunctions, slOperators})
    if (const TIdList* List = ListOf(G, L))
      for (TAbsElement* E : List->Items)
        if (TPascalFunction* F = AsFunction(E); F != nullptr && F->ResultVar) OrderAssignmentRefsOf(G, F->ResultVar.get());
}

void InternGenericTypeNames(TAnalysisGlobals& G) {
  const TIdList* Types = ListOf(G, slTypes);
  if (Types == nullptr) return;
  for (TAbsElement* E : Types->Items) {
    TAbsBaseElement* T = AsBase(E);
    if (T == nullptr || !T->IsGeneric()) continue;
    // The name with the number of generic parameters, as generic names
    // read before the parameters' names are shown.
    std::string Name = G.NameText(T->NameId);
    for (char& C : Name)
      if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
    if (const size_t Lt = Name.find('<'); Lt != std::string::npos) Name.resize(Lt);
    Name += "<" + std::to_string(T->NumGenericParams) + ">";
    const int32_t OldNameId = T->NameId;
    T->NameId = G.InternName(Name);
    T->NoteNameChanged(OldNameId);
  }
}

namespace {

// A reference that writes its element, or hands it to a routine that may.
bool MayWriteRef(const TRef& R) { return R.IsSet() || R.IsUnkP(); }

bool WritesIn(const TAbsBaseElement& Element, const TAbsSubprog& Routine) {
  const TRefList* Refs = Element.Refs.get();
  if (Refs == nullptr) return false;
  for (int32_t I = 0; I < Refs->Count(); ++I)
    if (MayWriteRef((*Refs)[I]) && LocInSubprogCode((*Refs)[I].Loc, &Routine)) return true;
  return false;
}

// R, a reference of a routine, calls it: a routine stored in a procedural
// variable or field (FProcs[C] := Handler), handed to a procedural
// parameter or taken by its address is not run there.
bool IsCallRef(const TRef& R) {
  if (R.IsAfterAt()) return false;
  if (R.Has(TRefFlag::AssignSource) && HoldsRoutines(R.Tag4())) return false;
  return !(IsArgRefFlags(R.Flags) && HoldsRoutines(R.Tag3()));
}

// Callee is called in the code of Caller, before Before when it is given.
bool CalledIn(const TAbsSubprog& Callee, const TAbsSubprog& Caller, const TLoc* Before) {
  const TRefList* Refs = Callee.Refs.get();
  if (Refs == nullptr) return false;
  for (int32_t K = 0; K < Refs->Count(); ++K) {
    const TRef& R = (*Refs)[K];
    if (LocInSubprogCode(R.Loc, &Caller) && (Before == nullptr || LocBefore(R.Loc, *Before)) && IsCallRef(R))
      return true;
  }
  return false;
}

// Routine, called on the way from Origin, is the constructor of an ancestor
// of Origin's class whose code the run does not read: it may set every field
// of its class and of the classes above it, none of those declared below.
bool MayWriteUnseen(const TPascalField& Field, const TAbsSubprog& Origin, const TAbsSubprog& Routine) {
  return Routine.IsConstructor() && !Routine.IsImplemented() && IsStrictAncestorOf(Routine.Owner, Origin.Owner) &&
         IsSameOrAncestor(Field.Owner, Routine.Owner);
}

// Routine writes Field, or one of the routines it calls does: a method of
// the object writes it itself, a routine given the object writes it through
// its parameter, an ancestor's constructor not read may. Origin, the
// constructor that clears it, is not followed.
bool CallWritesField(const TPascalField& Field, const TAbsSubprog& Origin, const TAbsSubprog& Routine) {
  // The routines reached, bounded: a call graph too wide to follow keeps
  // the clearing as the parse saw it.
  constexpr size_t MaxRoutines = 256;
  const auto Writes = [&](const TAbsSubprog& R, const auto& Add) {
    if (WritesIn(Field, R) || MayWriteUnseen(Field, Origin, R)) return true;
    for (const TPascalParameter* P : R.Params) {
      const TPascalFieldInstance* Instance = P != nullptr ? Field.FindInstance(P) : nullptr;
      if (Instance != nullptr && WritesIn(*Instance, R)) return true;
    }
    for (const TAbsSubprog* Callee : R.Calls)
      if (Callee != nullptr && CalledIn(*Callee, R, nullptr)) Add(Callee);
    return false;
  };
  return WalkCalledRoutines(Routine, &Origin, MaxRoutines, Writes) == TRoutineWalkEnd::Stopped;
}

// A call that the constructor makes before Note's clearing may write the field.
bool WrittenByEarlierCall(const TZeroInitNote& Note) {
  const TAbsSubprog* Routine = Note.Routine;
  if (Routine == nullptr || Note.Field == nullptr || !Note.Field->IsField()) return false;
  const TPascalField& Field = *static_cast<const TPascalField*>(Note.Field);
  for (const TAbsSubprog* Callee : Routine->Calls)
    if (Callee != nullptr && CalledIn(*Callee, *Routine, &Note.Loc) && CallWritesField(Field, *Routine, *Callee))
      return true;
  return false;
}

}  // namespace

namespace {

// The type an inline variable takes from a constant of no written type: an
// integer is an Integer where it fits, an Int64 past that (a UInt64 past
// Int64's range), a real an Extended, any other value the basic type of its
// kind; nil for a kind without one.
TAbsBaseElement* InferredConstantType(const TAnalysisGlobals& G, const TAbsBaseElement& Constant) {
  const int Kind = TypeKindOf(&Constant);
  if (IsIntegerKind(Kind)) {
    if (Kind == ktInt64 || Kind == ktUInt64) return PredefinedTypeOfKind(G, Kind);
    return PredefinedType(G, Kind == ktUInt32 ? "int64" : "integer");
  }
  if (IsRealKind(Kind)) return PredefinedType(G, "extended");
  return PredefinedTypeOfKind(G, Kind);
}

}  // namespace

void TypeInlineVarsOfConstants(TAnalysisGlobals& G) {
  for (const TInlineConstantNote& Note : G.Collected.InlineConstants)
    if (Note.Variable->PasType == nullptr)
      if (TAbsBaseElement* Type = InferredConstantType(G, *Note.Constant)) Note.Variable->SetPasType(Type);
  G.Collected.InlineConstants.clear();
  G.Collected.InlineConstants.shrink_to_fit();
}

void DropZeroInitsAfterWritingCalls(TAnalysisGlobals& G) {
  // A field keeps its mark while one of its clearings comes before any call
  // that may have set it.
  std::unordered_map<TAbsBaseElement*, bool> Kept;
  for (const TZeroInitNote& Note : G.Collected.ZeroInits) {
    bool& Keep = Kept.try_emplace(Note.Field, false).first->second;
    Keep = Keep || !WrittenByEarlierCall(Note);
  }
  for (const auto& [Field, Keep] : Kept)
    if (!Keep) {
      Field->SetFlag(efZeroInitField, false);
      Field->SetFlag(efProbably_ZeroInitField, false);
    }
  G.Collected.ZeroInits.clear();
  G.Collected.ZeroInits.shrink_to_fit();
}

void RunModelPasses(TPostParseScope& Scope) {
  TAnalysisGlobals& G = Scope.Globals;
  // References added from now on are the passes', not the source's.
  G.Collected.CollectReferenced = false;
  G.Settings.UnitAliasNames.reset();
  G.Settings.UnitAliasTargets.reset();
  G.IncludeFileCache.reset();

  // Each pass walks the whole model: the run's cancel is looked at before each.
  const TRunCallbacks& Run = G.Callbacks;
  Run.PollCancel();
  PropagateDispatchedRefs(G);
  Run.PollCancel();
  MarkDispatchedRedeclarationsUsed(G);
  Run.PollCancel();
  PropagateInternalCallsToOverrides(G);
  Run.PollCancel();
  HandOnDispatchedCalls(G);
  Run.PollCancel();
  FilterBadCaseElements(G);
  Run.PollCancel();
  MarkThreadExecuteUsed(G);
  Run.PollCancel();
  MarkVirtualOverridesUsed(G);
  Run.PollCancel();
  FilterAmbiguousUnitRefs(G);
  Scope.NameDictionary.Clear();
  for (const TSymbolList L : PrunedSymbolLists()) {
    Run.PollCancel();
    PruneSymbolList(Scope, L);
  }
  Run.PollCancel();
  PruneInterfaceMethodParams(G);
  Run.PollCancel();
  PropagateMemberRefsToOwners(G);
  Run.PollCancel();
  OrderAssignmentRefs(G);
  Run.PollCancel();
  InternGenericTypeNames(G);
  for (const TSymbolList L :
       {slProcedures, slFunctions, slMethodFunctions, slMethodProcedures, slConstructors, slDestructors, slOperators}) {
    Run.PollCancel();
    PruneGenericInstances(G, L);
  }
  Run.PollCancel();
  if (TCodeStructures* Structures = RunCodeStructures(G)) {
    FilterLocLists(G, *Structures);
    FilterStructureLists(G, *Structures);
    IndexCodeStructures(*Structures);
  }
  Run.PollCancel();
  FixDuplicateLines(G);
}

}  // namespace kiv
