#include "model/UsagePredicates.h"

#include <algorithm>

#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/ReferenceList.h"
#include "model/ReferenceRecording.h"
#include "model/ClassHierarchy.h"
#include "model/RoutineQueries.h"
#include "model/RoutineSlots.h"

namespace kiv {

namespace {

const TIdList* SymbolList(const TAbsElement* E, TSymbolList Which) {
  return (E && E->Globals) ? E->Globals->SymbolLists.Get(Which) : nullptr;
}

const TRefList* RefsOf(const TAbsElement* E) {
  const TAbsBaseElement* b = AsBase(E);
  return b ? b->Refs.get() : nullptr;
}

TAbsSubprog* RoutineAt(const TAbsElement* E, const TLoc& Loc) {
  return E->Globals ? FindSubprogAt(*E->Globals, Loc) : nullptr;
}

// The symbol lists keep each module's elements together: visits the run of
// entries of one module, skipping the modules before it and stopping after it.
template <class Fn>
bool AnyInModuleRun(const TIdList* List, TModIndex Module, Fn&& Test) {
  if (List == nullptr) return false;
  bool inRun = false;
  for (TAbsElement* e : List->Items) {
    if (!TakesPartInModuleRun(e)) continue;
    if (e->GetModIdx() != Module) {
      if (inRun) break;
      continue;
    }
    inRun = true;
    if (Test(e)) return true;
  }
  return false;
}

}  // namespace

bool IsInterfaceOwned(const TAbsBaseElement* E) { return E->Owner != nullptr && TypeKindOf(E->Owner) == ktInterface; }

// The routine carries the link of a method that implements an interface method.
bool HasInterfaceMethodLink(const TAbsSubprog* S) {
  if (S->IsStrucProcedure()) return static_cast<const TPascalStrucProcedure*>(S)->ImplInterfaceProcedure != nullptr;
  if (S->IsStrucFunction()) return static_cast<const TPascalStrucFunction*>(S)->ImplInterfaceFunction != nullptr;
  return false;
}

namespace {

bool FirstParamIsSender(const TAbsSubprog* S) {
  if (S->ParamCount() == 0 || S->Globals == nullptr) return false;
  const TPascalParameter* p = S->GetParam(0);
  return p != nullptr && p->NameId == S->Globals->WellKnown.Sender;
}

}  // namespace

namespace {

// Some reference of the element passes Test.
template <class Fn>
bool AnyRefOf(const TAbsElement* E, Fn&& Test) {
  const TRefList* Refs = RefsOf(E);
  if (Refs == nullptr) return false;
  for (int32_t I = 0; I < Refs->Count(); ++I)
    if (Test((*Refs)[I])) return true;
  return false;
}

}  // namespace

bool HasRefWith(const TAbsElement* E, TRefFlag Flag) {
  return AnyRefOf(E, [Flag](const TRef& R) { return R.Has(Flag); });
}

bool HoldsArrayReference(const TAbsElement& Variable) {
  const TAbsTypedElement* Typed = AsTyped(&Variable);
  return Typed != nullptr && Typed->PasTypeKind == ktArrayDyn && !Typed->IsOpenArrayParameter();
}

bool HoldsObjectReference(const TAbsElement& Variable) {
  const TAbsTypedElement* Typed = AsTyped(&Variable);
  if (Typed == nullptr) return false;
  switch (Typed->PasTypeKind) {
    case ktClass:
    case ktClassUndefined:
    case ktInterface:
    case ktInterfaceUndefined:
    case ktDispInterface:
    case ktDispInterfaceUndefined:
      return true;
    case ktUnknown:
      return Variable.HasFlag(efHasDotMember);
    default:
      return false;
  }
}

namespace {

// What an index of the variable reaches lies outside its own value.
bool IndexesElsewhere(const TAbsElement& Variable) {
  return HoldsArrayReference(Variable) || HoldsObjectReference(Variable);
}

}  // namespace

bool SetsOwnValue(const TRef& R, const TAbsElement& Variable) {
  return R.IsSet() && !(R.IsElementWrite() && IndexesElsewhere(Variable));
}

bool MaySetOwnValueUnseen(const TRef& R, const TAbsElement& Variable) {
  return R.IsUnkP() && !(R.IsElementFollows() && IndexesElsewhere(Variable));
}

bool HasOwnValueSet(const TAbsElement& Variable) {
  return AnyRefOf(&Variable, [&Variable](const TRef& R) { return SetsOwnValue(R, Variable); });
}

bool MayHaveOwnValueSetUnseen(const TAbsElement& Variable) {
  return AnyRefOf(&Variable, [&Variable](const TRef& R) { return MaySetOwnValueUnseen(R, Variable); });
}

namespace {

// Every reference of the element, and for a field or property those of the
// instances that stand for it, passes Test.
template <class Fn>
bool AllRefsOfMember(const TAbsBaseElement* Element, Fn&& Test) {
  for (const TRefList* refs : MemberRefLists(Element))
    for (int32_t i = 0; i < refs->Count(); ++i)
      if (!Test((*refs)[i])) return false;
  return true;
}

// Every routine that calls the method without a reference of it passes
// Test. A call among overloads that the run could not choose (arguments of
// types not known) leaves no reference on the candidates, only the link to
// the caller and the possibly-used mark; an abstract declaration loses its
// references after the parse (a call reaches an override) and keeps only the
// links to its callers.
template <class Fn>
bool AllUnreferencedCallersPass(const TAbsBaseElement* Element, Fn&& Test) {
  const TAbsSubprog* routine = AsSubprog(Element);
  if (routine == nullptr) return true;
  const bool unchosen = routine->HasFlag(efPossiblyUsed) &&
                        (routine->Overloads != nullptr || routine->OverloadedBy != nullptr);
  if (!unchosen && !routine->IsAbstract()) return true;
  const auto referencedIn = [&](const TAbsSubprog* caller) {
    return AnyRefOf(Element, [&](const TRef& r) { return RoutineAt(Element, r.Loc) == caller; });
  };
  return std::all_of(routine->CalledBy.begin(), routine->CalledBy.end(),
                     [&](const TAbsSubprog* caller) { return referencedIn(caller) || Test(caller); });
}

// The element whose Owner tells the class From belongs to: From itself, or
// for a local element the routine it is declared in.
const TAbsBaseElement* AccessAnchor(const TAbsElement* From) {
  const TAbsBaseElement* b = AsBase(From);
  if (b == nullptr) return nullptr;
  if (b->Owner == nullptr && b->SubprogOwner != nullptr) return b->OutermostSubprogOwner();
  return b;
}

// The type a nested type is declared in; none for one declared at unit level.
const TPascalType* EnclosingType(const TPascalType* Type) {
  if (Type == nullptr || !Type->IsNestedType()) return nullptr;
  const TPascalType* Outer = AsType(Type->NestedOuter);
  return Outer != Type ? Outer : nullptr;
}

}  // namespace

bool IsPropertyAccessor(const TAbsElement& Accessor, bool PublishedOnly) {
  const TSymbolIndexes::TGroupTable* ByAccessor = GroupsOf(&Accessor, slProperties, TSymbolIndexes::grAccessor);
  if (ByAccessor == nullptr) return false;
  const auto Found = ByAccessor->find(&Accessor);
  if (Found == ByAccessor->end()) return false;
  for (const TAbsElement* E : Found->second) {
    const TPascalProperty* P = static_cast<const TPascalProperty*>(E);
    if ((P->ReadObj == &Accessor || P->WriteObj == &Accessor) &&
        (!PublishedOnly || IsInPublishedSection(P) || P->IsPublishedBelow))
      return true;
  }
  return false;
}

bool IsNamedByProperty(const TAbsElement& Routine) {
  return IsPropertyAccessor(Routine) || HasRefWith(&Routine, TRefFlag::PropDeclaration);
}

bool IsReachedThroughRtti(const TAbsBaseElement& Element) {
  if (TypeKindOf(Element.Owner) != ktClass) return false;
  return Element.GetVisibility() == efPublished || (Element.IsSubprog() && IsPropertyAccessor(Element, true));
}

bool IsPropertyRedeclaration(const TAbsElement& Element) {
  return Element.IsProperty() && static_cast<const TPascalProperty&>(Element).IsRedeclaration;
}

// A value of an enumeration that the program turns into numbers or back,
// other than its last: the values after it would move were it removed.
bool HoldsEnumerationPosition(const TAbsBaseElement* Element) {
  if (!Element->IsConstant() || !Element->IsEnumerated()) return false;
  const TPascalType* Enum = AsType(Element->Owner);
  if (Enum == nullptr || !OwnsEnumerationValues(Enum) || !Enum->IsConvertedEnum()) return false;
  // The next value's number is its own when written out (Gone = 410).
  const int Next = static_cast<const TPascalConstant*>(Element)->EnumOrdinal + 1;
  return Next < Enum->Members.Count() && Enum->Members[Next] != nullptr && !Enum->Members[Next]->HasExplicitOrdinal();
}

bool SharesMemory(const TPascalField* A, const TPascalField* B) {
  if (A == nullptr || B == nullptr || A == B || A->CaseBranchIndex <= 0 || B->CaseBranchIndex <= 0) return false;
  if (A->CaseBranchIndex != B->CaseBranchIndex) return true;
  return A->NestedBranchIndex > 0 && B->NestedBranchIndex > 0 && A->NestedBranchIndex != B->NestedBranchIndex;
}

namespace {

// A tag field chooses which of the two fields' alternatives holds the
// bytes: the program reads the one it wrote.
bool ChosenByTag(const TPascalType& Record, const TPascalField& A, const TPascalField& B) {
  return A.CaseBranchIndex != B.CaseBranchIndex ? Record.HasTaggedVariants() : Record.HasTaggedNestedVariants();
}

struct TVariantUse {
  bool Written = false;
  bool Read = false;
};

TVariantUse VariantUseOf(const TPascalField& Field) {
  TVariantUse Use;
  for (const TRefList* List : MemberRefLists(&Field))
    for (int32_t I = 0; I < List->Count(); ++I) {
      const TRef& R = (*List)[I];
      if (R.IsImplicit()) continue;
      if (R.Has(TRefFlag::Set) || R.IsVarP() || R.Has(TRefFlag::OutP) || R.IsUnkP()) Use.Written = true;
      if (R.IsRead()) Use.Read = true;
    }
  return Use;
}

// One alternative of the record's untagged variant part is written and
// another, laid over the same bytes, read.
bool IsLaidOverItself(const TPascalType& Record) {
  std::vector<std::pair<const TPascalField*, TVariantUse>> Uses;
  for (const TAbsBaseElement* Member : Record.Members.Items)
    if (Member != nullptr && Member->IsField() && static_cast<const TPascalField*>(Member)->CaseBranchIndex > 0) {
      const auto* Field = static_cast<const TPascalField*>(Member);
      Uses.emplace_back(Field, VariantUseOf(*Field));
    }
  for (const auto& Writer : Uses) {
    if (!Writer.second.Written) continue;
    for (const auto& Reader : Uses)
      if (Reader.second.Read && SharesMemory(Writer.first, Reader.first) &&
          !ChosenByTag(Record, *Writer.first, *Reader.first))
        return true;
  }
  return false;
}

}  // namespace

bool HoldsRecordLayoutPlace(const TAbsBaseElement* Element) {
  if (!Element->IsField()) return false;
  const TAbsBaseElement* Record = Element->Owner;
  if (Record == nullptr || !Record->IsType() || TypeKindOf(Record) != ktRecord) return false;
  return Record->HasFixedLayout() || IsLaidOverItself(*static_cast<const TPascalType*>(Record));
}

namespace {

bool IsReadOfFunction(const TAbsBaseElement* Accessor) {
  return Accessor != nullptr && Accessor->IsFunctionOrDescendant() && !Accessor->IsConstructor();
}

}  // namespace

std::vector<const TRefList*> MemberRefLists(const TAbsBaseElement* Element) {
  std::vector<const TRefList*> lists;
  if (Element == nullptr) return lists;
  if (const TRefList* own = RefsOf(Element)) lists.push_back(own);
  if ((!Element->IsField() && !Element->IsProperty()) || Element->Globals == nullptr) return lists;
  // A property read or set through a variable, field or parameter (M.Steps)
  // is used where its property instance is, as a field is where its field
  // instance is.
  const bool field = Element->IsField();
  if (const TIdList* instances = SymbolList(Element, field ? slFieldInstances : slPropertyInstances)) {
    std::vector<TAbsElement*> of;
    if (field)
      Element->Globals->Indexes.InstancesOfField(*instances, Element, of);
    else
      Element->Globals->Indexes.InstancesOfProperty(*instances, Element, of);
    for (const TAbsElement* e : of)
      if (const TRefList* refs = RefsOf(e)) lists.push_back(refs);
  }
  return lists;
}

bool TakesStorage(const TAbsElement& Param) {
  if (Param.IsVarOrOutParam() || Param.ParamKind() == efUntypedConstParam) return true;
  const uint8_t Kind = TypeKindOf(&Param);
  return Param.ParamKind() == efConstParam && (Kind == ktRecord || Kind == ktArrayStat);
}

namespace {

bool IsPointer(const TAbsElement& E) {
  const TAbsTypedElement* Typed = AsTyped(&E);
  return Typed != nullptr && Typed->IsPointerType();
}

// R carries an address: the value of a pointer, or the address of what it
// names (@X).
bool CarriesAddress(const TRef& R, const TAbsElement& Element) {
  return !R.IsDereferenced() && (IsPointer(Element) != R.IsAddressTaken());
}

constexpr int kMaxKeepDepth = 9;

// X is a pointer that lives on after Q returns: a field, a global, a local
// of an outer routine, or Q's result; not Q's own local or parameter.
bool OutlivesRoutine(const TAbsPascalVariable* X, const TAbsSubprog* Q) {
  if (X == nullptr || !X->IsPointerType()) return false;
  if (X->IsField() || X->IsFieldInstance() || X->SubprogOwner != Q) return true;
  const TPascalFunction* Fn = AsFunction(Q);
  return Fn != nullptr && Fn->ResultVar.get() == X;
}

// The routine of Param keeps the address Param holds or stands for.
bool KeepsAddressAt(const TPascalParameter& Param, int Depth) {
  const TAbsSubprog* Q = Param.SubprogOwner;
  // A text file keeps the buffer SetTextBuf gives it: its reads fill it and
  // its writes empty it long after the call.
  const TAnalysisGlobals* g = Param.Globals;
  if (Q != nullptr && g != nullptr && Q->IsPredefined() && Param.ParamIndex() == 1 &&
      (IsRoutineSlot(*g, Q, rsSetTextBuf1) || IsRoutineSlot(*g, Q, rsSetTextBuf2)))
    return true;
  const TRefList* Refs = RefsOf(&Param);
  if (Q == nullptr || Refs == nullptr || Depth > kMaxKeepDepth) return false;
  for (int32_t I = 0; I < Refs->Count(); ++I) {
    const TRef& R = (*Refs)[I];
    if (!LocInSubprogCode(R.Loc, Q)) continue;
    if (R.IsRead() && R.Has(TRefFlag::AssignSource)) {
      if (CarriesAddress(R, Param) && OutlivesRoutine(AsVariable(R.Tag4()), Q)) return true;
      continue;
    }
    const TPascalParameter* Next = R.Tag3();
    if (Next != nullptr && Next->SubprogOwner != Q && HandsOnAddress(R, Param) && KeepsAddressAt(*Next, Depth + 1))
      return true;
  }
  return false;
}

}  // namespace

bool HandsOnAddress(const TRef& R, const TAbsElement& Element) {
  const TPascalParameter* Next = R.Tag3();
  if (Next == nullptr || R.IsDereferenced()) return false;
  const bool ByValue = R.IsValP() || R.Has(TRefFlag::ConstP);
  if (CarriesAddress(R, Element)) return ByValue && IsPointer(*Next);
  if (IsPointer(Element) || R.IsAlsoMemberAccess() || R.Has(TRefFlag::ElementFollows)) return false;
  // A character buffer given to a PChar parameter hands on the address of
  // its first element.
  if (IsPointer(*Next)) return ByValue && TypeKindOf(&Element) == ktArrayStat;
  return (ByValue || R.IsVarP() || R.IsOutP()) && TakesStorage(*Next);
}

bool HandsAddressToKeeper(const TRef& R, const TAbsElement& Element) {
  return HandsOnAddress(R, Element) && KeepsAddressAt(*R.Tag3(), 0);
}

bool IsUsedOnlyInNestedSubprogs(const TAbsBaseElement* Element, bool Several) {
  if (Element == nullptr || Element->RefCount() == 0 || !Element->IsLocalScope() || Element->IsAbsolute()) return false;
  // A parameter belongs to the routine's signature, and a field or property
  // of a local record or object goes where its variable goes: neither could
  // move into a local routine by itself.
  if (Element->IsParameter() || Element->IsFieldInstance() || Element->IsPropertyInstance()) return false;
  const TAbsSubprog* s = Element->SubprogOwner;
  if (s == nullptr || !s->HasLocalSubprogs()) return false;
  const TRefList& refs = *Element->Refs;

  const TAbsSubprog* first = nullptr;
  bool several = false;
  // Notes the nested routine of a reference; false when it lies in S itself.
  const auto observe = [&](const TRef& r) {
    const TAbsSubprog* at = RoutineAt(Element, r.Loc);
    if (at == s) return false;
    if (at != nullptr) {
      if (first == nullptr)
        first = at;
      else if (at != first)
        several = true;
    }
    return true;
  };
  bool anyRead = false;
  for (int32_t i = 0; i < refs.Count(); ++i) {
    if (!refs[i].IsRead()) continue;
    anyRead = true;
    if (!observe(refs[i])) return false;
  }

  if (AsVariable(Element) != nullptr) {
    if (refs[0].IsRead()) return false;
    // Its address kept by what a call builds (a stack buffer handed to a
    // writer that the routine keeps using): it must outlive the nested call.
    for (int32_t i = 0; i < refs.Count(); ++i)
      if (HandsAddressToKeeper(refs[i], *Element)) return false;
    bool assigned = false;
    for (int32_t i = 0; i < refs.Count(); ++i) {
      const TRef& r = refs[i];
      if (r.IsRead()) continue;
      if (!observe(r)) return false;
      if (r.IsSet() || r.IsOutP() || r.IsVarP() || r.IsUnkP()) assigned = true;
    }
    return several == Several && assigned;
  }
  if (several != Several || !anyRead || refs[0].IsRead()) return false;
  for (int32_t i = 0; i < refs.Count(); ++i) {
    const TRef& r = refs[i];
    if (r.IsRead() && !r.IsInLoop() && RoutineAt(Element, r.Loc) == nullptr) return false;
  }
  return true;
}

namespace {

// A member of a type (a constant or type nested in it, a value of a scoped
// enumeration) is named without its type's name only inside the methods of
// that type, of its descendants and of the types nested in them; a value of
// a scoped enumeration never is.
bool IsTypeMemberInScopeAt(const TAbsElement* Member, const TAbsElement* Where) {
  if (!Member->IsDeclaredInTypeScope()) return true;
  if (Member->IsScopedEnumValue()) return false;
  const TAbsBaseElement* Base = AsBase(Member);
  const TAbsSubprog* Routine = OutermostSubprogOwnerOf(Where);
  if (Base == nullptr || Base->Owner == nullptr || Routine == nullptr) return false;
  TChainGuard Guard;
  for (const TAbsBaseElement* T = Routine->Owner; T != nullptr && Guard.Next(T);) {
    if (IsSameOrAncestor(Base->Owner, T)) return true;
    const TAbsTypedElement* Typed = AsTyped(T);
    T = Typed != nullptr ? Typed->NestedOuter : nullptr;
  }
  return false;
}

}  // namespace

bool IsOuterNamesake(const TAbsElement* Candidate, const TAbsElement* Element) {
  return Candidate != nullptr && Candidate->IsShadowedBy(Element) && IsTypeMemberInScopeAt(Candidate, Element);
}

bool IsMemberNamesake(const TAbsElement* Candidate, const TAbsElement* Element) {
  const TAbsBaseElement* candidate = AsBase(Candidate);
  return candidate != nullptr && candidate->IsMemberShadowedByLocal(AsBase(Element));
}

bool HasOuterNamesakeInList(const TIdList* List, const TAbsElement* Element) {
  return Element != nullptr && AnyInModuleRun(List, Element->GetModIdx(),
                                              [&](const TAbsElement* c) { return IsOuterNamesake(c, Element); });
}

bool HasMemberNamesakeInList(const TIdList* List, const TAbsElement* Element) {
  return Element != nullptr && AnyInModuleRun(List, Element->GetModIdx(),
                                              [&](const TAbsElement* c) { return IsMemberNamesake(c, Element); });
}

namespace {

// As HasOuterNamesakeInList / HasMemberNamesakeInList over a symbol list of
// the element's run, through the run's namesake index: only the entries of
// the element's name in its module's run of the list are tested.
template <class Fn>
bool AnyNamesakeInSymbolList(const TAbsElement* Element, TSymbolList Which, Fn&& Test) {
  const TIdList* list = SymbolList(Element, Which);
  if (list == nullptr) return false;
  const auto table = Element->Globals->Indexes.Namesakes(*list, Which);
  const auto it = table->find(TSymbolIndexes::NamesakeKey(Element->GetModIdx(), Element->NameId));
  if (it == table->end()) return false;
  for (const TAbsElement* c : it->second)
    if (Test(c)) return true;
  return false;
}

bool HasOuterNamesakeIn(TSymbolList Which, const TAbsElement* Element) {
  const TIdList* list = SymbolList(Element, Which);
  if (list == nullptr) return false;
  const auto table = Element->Globals->Indexes.OuterNamesakes(*list, Which);
  const auto it = table->find(TSymbolIndexes::NamesakeKey(Element->GetModIdx(), Element->NameId));
  if (it == table->end()) return false;
  const auto test = [&](const std::vector<TAbsElement*>& Candidates) {
    return std::any_of(Candidates.begin(), Candidates.end(),
                       [&](const TAbsElement* c) { return IsOuterNamesake(c, Element); });
  };
  if (test(it->second.Always)) return true;
  const TAbsSubprog* outermost = OutermostSubprogOwnerOf(Element);
  if (outermost == nullptr) return false;
  const auto own = it->second.ByOutermost.find(outermost);
  return own != it->second.ByOutermost.end() && test(own->second);
}

bool HasMemberNamesakeIn(TSymbolList Which, const TAbsElement* Element) {
  return AnyNamesakeInSymbolList(Element, Which, [&](const TAbsElement* c) { return IsMemberNamesake(c, Element); });
}

}  // namespace

bool OverlaysOf(const TAbsElement& Overlaid, const TAbsSubprog& Q, std::vector<TAbsElement*>& Overlays) {
  const TRefList* Refs = RefsOf(&Overlaid);
  if (Refs == nullptr) return false;
  for (int32_t I = 0; I < Refs->Count(); ++I) {
    const TRef& R = (*Refs)[I];
    if (!LocInRange(R.Loc, Q.ImplementationBeginsLoc, Q.CodeBeginsLoc) || LocInSubprogCode(R.Loc, &Q)) continue;
    const TAbsPascalVariable* V = AsVariable(R.Tag4());
    if (V == nullptr || !V->IsAbsolute()) return false;
    Overlays.push_back(const_cast<TAbsPascalVariable*>(V));
  }
  return !Overlays.empty();
}

bool ShadowsOuterIdentifier(const TAbsElement* Element) {
  if (Element == nullptr || !Element->IsLocalScope()) return false;
  if (Element->IsType()) return HasOuterNamesakeIn(slTypes, Element);
  for (TSymbolList l : {slVariables, slParameters, slFunctions, slConstants})
    if (HasOuterNamesakeIn(l, Element)) return true;
  return Element->IsSubprog() && HasOuterNamesakeIn(slProcedures, Element);
}

bool ShadowsClassMember(const TAbsBaseElement* Element) {
  if (Element == nullptr || !Element->IsLocalScope()) return false;
  const TAbsSubprog* method = Element->SubprogOwner;
  if (method == nullptr || !method->IsMethod() || method->Owner == nullptr) return false;
  for (TSymbolList l : {slFields, slMethodProcedures, slMethodFunctions, slConstructors, slDestructors,
                        slProperties, slOperators})
    if (HasMemberNamesakeIn(l, Element)) return true;
  return false;
}

bool IsUsedOnlyInOwnClass(const TAbsBaseElement* Element) {
  if (Element == nullptr || Element->GetVisibility() != efPrivate) return false;
  const TModIndex module = Element->GetModIdx();
  const auto inOwnClass = [&](const TAbsSubprog* at) {
    if (at == nullptr) return true;
    const TAbsSubprog* method = MethodOf(at);
    return method != nullptr && method->Owner == Element->Owner;
  };
  return AllRefsOfMember(Element, [&](const TRef& r) {
           return r.Loc.ModIdx == module && inOwnClass(RoutineAt(Element, r.Loc));
         }) &&
         AllUnreferencedCallersPass(Element, [&](const TAbsSubprog* caller) {
           return caller->GetModIdx() == module && inOwnClass(caller);
         });
}

bool IsUsedOnlyInClassFamily(const TAbsBaseElement* Element) {
  if (Element == nullptr || Element->GetVisibility() != efProtected) return false;
  // An override is called through the method it overrides, whose visibility
  // it keeps: its own references do not show who reaches it.
  if (Element->IsOverride()) return false;
  const auto inFamily = [&](const TAbsSubprog* at) {
    if (at == nullptr) return true;
    const TAbsSubprog* method = MethodOf(at);
    if (method == nullptr) return false;
    return method->Owner == Element->Owner || IsStrictAncestorOf(Element->Owner, method->Owner);
  };
  return AllRefsOfMember(Element, [&](const TRef& r) {
           // A call through an interface reaches the method whatever its
           // visibility: it asks nothing of the method's section.
           return r.Has(TRefFlag::ThroughInterface) || inFamily(RoutineAt(Element, r.Loc));
         }) &&
         AllUnreferencedCallersPass(Element, inFamily);
}

bool CollectFreeAndNilNonObjectArgs(const TAbsBaseElement* Variable, TLocList& Locs, TQbxList& Elems) {
  if (Variable == nullptr || Variable->Refs == nullptr || Variable->Globals == nullptr) return false;
  const TAnalysisGlobals& g = *Variable->Globals;
  // An interface, or a function's result passed on.
  bool nonObject = TypeKindOf(Variable) == ktInterface || Variable->HasFlag(efResultVar) ||
                   Variable->IsFunctionOrOperator();
  if (Variable->IsProperty()) nonObject = nonObject || IsReadOfFunction(static_cast<const TPascalProperty*>(Variable)->ReadObj);
  if (Variable->IsPropertyInstance()) {
    const TPascalProperty* prop = static_cast<const TPascalPropertyInstance*>(Variable)->Prop;
    nonObject = nonObject || (prop != nullptr && IsReadOfFunction(prop->ReadObj));
  }
  if (!nonObject) return false;
  bool added = false;
  const TRefList& refs = *Variable->Refs;
  for (int32_t i = 0; i < refs.Count(); ++i) {
    const TRef& r = refs[i];
    const TPascalParameter* param = r.Tag3();
    if (param == nullptr || param->SubprogOwner == nullptr || r.IsImplicit() || r.IsElementFollows()) continue;
    const TAbsSubprog* routine = param->SubprogOwner;
    if (routine->NameId != g.WellKnown.FreeAndNil || PosText("SYSUTILS", routine->GetDeclModuleName()) == 0) continue;
    Locs.Add(r.Loc);
    Elems.Add(const_cast<TAbsBaseElement*>(Variable));
    added = true;
  }
  return added;
}

namespace {

// Without "@": a routine without a result in any argument or assignment; a
// function assigned to a procedural variable or to an entry of an array of
// them, or given to a procedural parameter. A function that cannot be a
// value of the target's type (one that gives such a value: P := Pick(1),
// P := Chosen) is called there.
bool IsGivenAsValue(const TAbsElement& Routine, const TRef& R) {
  if (!Routine.IsFunctionOrOperator() && (IsArgRefFlags(R.Flags) || R.IsAssignSource())) return true;
  if (R.IsAssignSource()) {
    const TAbsTypedElement* Target = AsTyped(R.Tag4());
    if (Target == nullptr || (Target->PasTypeKind != ktProceduralType &&
                              !(Target->IsArrayType() && Target->BaseTypeKind == ktProceduralType)))
      return false;
    const TAbsSubprog* Signature = ProceduralSignatureOf(Target);
    const TAbsSubprog* Subprog = AsSubprog(&Routine);
    return Signature == nullptr || Subprog == nullptr || MayBeProceduralValueOf(*Subprog, *Signature);
  }
  // Given by value to no parameter known, where it needs arguments: no
  // call, the routine itself.
  const TAbsSubprog* Subprog = AsSubprog(&Routine);
  if (R.IsValP() && R.Tag3() == nullptr && Subprog != nullptr && Subprog->RequiredParamCount() > 0) return true;
  const TAbsTypedElement* Param = R.IsValP() || R.Has(TRefFlag::ConstP) ? R.Tag3() : nullptr;
  return Param != nullptr && Param->PasTypeKind == ktProceduralType;
}

}  // namespace

// The reference hands the routine on as a value instead of calling it: its
// address (@F), an entry of a table, or a value given as above (a function
// given to a routine not known here may as well be called for its result).
// Whoever gets the value may call the routine from anywhere, and read its
// result.
bool HandsOnRoutine(const TAbsElement& Routine, const TRef& R) {
  if (R.Has(TRefFlag::AfterAt) || R.Has(TRefFlag::AfterAtBeforeBrackets) || R.Has(TRefFlag::SafeRead)) return true;
  return IsGivenAsValue(Routine, R);
}

bool NamesRoutineAsValue(const TAbsElement& Routine, const TRef& R) {
  if (R.Has(TRefFlag::InitialValue)) return true;
  // F[I], @F[I]: the routine's result is indexed, so it is called.
  if (R.IsElementFollows()) return false;
  if (R.Has(TRefFlag::AfterAt) || R.Has(TRefFlag::AfterAtBeforeBrackets)) return true;
  // A constructor gives the object it makes (X := TThing.Create).
  return !Routine.IsConstructor() && IsGivenAsValue(Routine, R);
}

namespace {

// The method is handed as a value in an argument (AllocateHWnd(WndProc)):
// the parameter's procedural type fixes its parameters, as an event's does
// for a handler assigned to it. A method procedure named as an argument is
// always such a value, also where the routine or the parameter's type is
// unknown; a method function only where the parameter is of a procedural type.
bool IsPassedAsMethodValue(const TAbsSubprog& S) {
  if (S.Refs == nullptr) return false;
  const TRefList& refs = *S.Refs;
  for (int32_t i = 0; i < refs.Count(); ++i) {
    const TRef& r = refs[i];
    if (!r.IsRead() || !IsArgRefFlags(r.Flags)) continue;
    if (S.IsStrucProcedure() || (r.Tag3() != nullptr && r.Tag3()->IsProceduralTyped())) return true;
  }
  return false;
}

// Some reference of the routine (at At, when given) meets Test.
bool AnyRefHandsOn(const TAbsElement& Routine, const TLoc* At,
                   bool (*Test)(const TAbsElement&, const TRef&) = HandsOnRoutine) {
  const TRefList* refs = RefsOf(&Routine);
  if (refs == nullptr) return false;
  for (int32_t i = 0; i < refs->Count(); ++i)
    if ((At == nullptr || (*refs)[i].Loc == *At) && Test(Routine, (*refs)[i])) return true;
  return false;
}

}  // namespace

bool IsHandedOnAsValue(const TAbsElement& Routine) { return AnyRefHandsOn(Routine, nullptr); }

bool IsHandedOnAsValueAt(const TAbsElement& Routine, const TLoc& Loc) { return AnyRefHandsOn(Routine, &Loc); }

bool IsNamedAsValue(const TAbsElement& Routine) { return AnyRefHandsOn(Routine, nullptr, NamesRoutineAsValue); }

namespace {

// The form's or component's own test: 1 a handler (linked from the form
// file, or with a Sender first), 0 none, -1 not a method of a form or
// component.
int ComponentHandlerTest(const TAbsSubprog& S, const TPascalType& Owner) {
  const TWellKnownNames& w = S.Globals->WellKnown;
  if (Owner.IsOrInheritsFromNameId(w.TForm)) return S.HasFormRefFlag() || FirstParamIsSender(&S) ? 1 : 0;
  if (Owner.IsOrInheritsFromNameId(w.TControl) || Owner.IsOrInheritsFromNameId(w.TComponent))
    return FirstParamIsSender(&S) ? 1 : 0;
  return -1;
}

}  // namespace

bool IsEventHandler(const TAbsElement* Subprog) {
  const TAbsSubprog* s = AsSubprog(Subprog);
  if (s == nullptr || s->Globals == nullptr) return false;
  const TPascalType* owner = AsType(s->Owner);
  if (owner == nullptr) return false;
  // A method that a form file links to an event is its handler, whatever
  // the class the form's type is known to derive from.
  if (IsPassedAsMethodValue(*s) || s->HasFormRefFlag()) return true;
  if (const int Test = ComponentHandlerTest(*s, *owner); Test >= 0) return Test == 1;
  return HasRefWith(s, TRefFlag::AssignSource);
}

bool IsComponentEventHandler(const TAbsElement* Subprog) {
  const TAbsSubprog* s = AsSubprog(Subprog);
  const TPascalType* owner = s != nullptr && s->Globals != nullptr ? AsType(s->Owner) : nullptr;
  // The form file's link names the handler also where the class the form's
  // type derives from is not at hand (a frame of an unknown library).
  return owner != nullptr && (s->HasFormRefFlag() || ComponentHandlerTest(*s, *owner) == 1);
}

bool IsMemberAccessibleFrom(const TAbsElement* Member, const TAbsElement* From) {
  const TAbsBaseElement* member = AsBase(Member);
  if (member == nullptr) return false;
  const int ownerKind = TypeKindOf(member->Owner);
  if (member->Owner != nullptr &&
      (ownerKind == ktDispInterface || ownerKind == ktInterface || ownerKind == ktOldObject || ownerKind == ktRecord))
    return true;
  const TPascalType* owner = AsType(member->Owner);
  const TAbsBaseElement* anchor = AccessAnchor(From);
  const TPascalType* fromClass = anchor ? AsType(anchor->Owner) : nullptr;
  // A helper's method reaches the protected and strict protected members
  // that the type it helps reaches.
  if (fromClass != nullptr && fromClass->IsHelper() && fromClass->Helps != fromClass) fromClass = fromClass->Helps;
  const bool sameModule = From != nullptr && From->GetModIdx() == member->GetModIdx();
  bool inFamily = fromClass != nullptr && fromClass->IsInOwnerChainOf(member);
  // A nested type's Owner is its ancestor: its visibility is that of a
  // member of the type it is declared in.
  if (const TAbsTypedElement* nested = AsTyped(member); nested != nullptr && nested->IsType() && nested->IsNestedType()) {
    owner = AsType(nested->NestedOuter);
    inFamily = fromClass != nullptr && owner != nullptr && (fromClass == owner || IsStrictAncestorOf(owner, fromClass));
  }
  bool ownerOfFrom = owner != nullptr && anchor != nullptr && owner->IsOwnerOf(anchor);
  // The code of a type declared inside a class reaches what the class's own
  // code reaches, its strict members too, however deep the nesting.
  TChainGuard guard;
  for (const TPascalType* outer = EnclosingType(fromClass);
       outer != nullptr && !(ownerOfFrom && inFamily) && guard.Next(outer); outer = EnclosingType(outer)) {
    if (owner != nullptr && outer == owner) ownerOfFrom = true;
    if (outer->IsInOwnerChainOf(member)) inFamily = true;
  }
  switch (member->GetVisibility()) {
    case efPublic:
    case efPublished:
    case efAutomated:
    case efPublicPublished: return true;
    case efProtected:
      if (inFamily || sameModule) return true;
      break;
    case efPrivate:
      if (ownerOfFrom || sameModule) return true;
      break;
    case efStrictProtected:
      if (inFamily) return true;
      break;
    case efStrictPrivate:
      if (ownerOfFrom) return true;
      break;
    default: break;
  }
  return member->HasFlag(efNestedConstant);
}

bool HasFreedInstanceOfType(const TAbsElement* Type) {
  if (Type == nullptr) return false;
  for (TSymbolList l : {slVariables, slFields}) {
    const TIdList* list = SymbolList(Type, l);
    if (list == nullptr) continue;
    for (TAbsElement* e : list->Items) {
      const TAbsBaseElement* b = AsBase(e);
      if (b && b->PasType == Type && b->Refs != nullptr && b->Refs->HasFreedRef()) return true;
    }
  }
  return false;
}

}  // namespace kiv
