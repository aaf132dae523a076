/*
 * Answers ancestry, interface and override questions by following Owner and Ancestor links and by
 * looking names up in symbol lists. Ancestry tests come down to a step count from StepsToAncestor.
 * Searches for redeclarations and overriders take candidate positions from NamedPositions, then
 * filter them by owner, directive or parameter list. Interface searches compare signatures in
 * passes that grow looser, so an exact match is preferred. The routines that collect elements
 * append to the caller's vector and keep what it holds, while those with a single output parameter
 * set it to nil before they search.
 */
#include "model/ClassHierarchy.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <vector>

#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/ElementList.h"
#include "model/RoutineQueries.h"
#include "model/TypeKinds.h"
#include "model/TypeSizes.h"

namespace kiv {

namespace {

// An element that is no TAbsBaseElement has no Owner to follow and gives nil, which ends the loops
// below that step with e = OwnerOf(e).
TAbsBaseElement* OwnerOf(const TAbsElement* Element) {
  const TAbsBaseElement* b = AsBase(Element);
  return b ? b->Owner : nullptr;
}

}  // namespace

// --- Class hierarchy ---------------------------------------------------------------------

bool IsStrictAncestorOf(const TAbsElement* Ancestor, const TAbsElement* Type) {
  // Above 0, not from 0: distance 0 is the type itself, which is no strict ancestor. In a looping
  // chain (A under B, B under A) the walk from A meets A again after 2 steps, so A then counts as
  // its own strict ancestor.
  return AncestorDistance(Ancestor, Type) > 0;
}

int32_t AncestorDistance(const TAbsElement* Ancestor, const TAbsElement* Type) {
  if (Type == nullptr || Ancestor == nullptr) return -1;
  // The walk comes first and the case of equal elements after it, so that a type reached again
  // through a loop gets its real step count. With TC below TB below TA, TA is 2 steps from TC, TB
  // is 1, and TC itself, not found above, gives 0.
  const int32_t Steps = StepsToAncestor(Type, [Ancestor](const TAbsBaseElement& E) { return &E == Ancestor; });
  return Steps < 0 && Type == Ancestor ? 0 : Steps;
}

bool IsSameOrAncestor(const TAbsElement* Candidate, const TAbsElement* Type) {
  // Tested before the comparison, or a nil Candidate would equal a nil Type and the answer would
  // be true.
  if (Type == nullptr) return false;
  return Candidate == Type || IsStrictAncestorOf(Candidate, Type);
}

namespace {

// A type named where no declaration of it is in sight.
bool IsUndeclaredType(const TAbsElement* E) {
  // An element that is no type at all answers false here, as a predefined type does; otherwise
  // routines and variables could pass for unknown ancestors.
  const TPascalType* T = AsType(E);
  return T != nullptr && !T->IsDeclaredOrPredefined();
}

}  // namespace

// The certain answer is tried first. After that a declared Candidate is refused, and an undeclared
// one is accepted as soon as an ancestor of Type is undeclared too, whatever the two names are.
// Type itself is not part of that walk: an undeclared Type with no Owner gives false.
bool MayBeSameOrAncestor(const TAbsElement* Candidate, const TAbsElement* Type) {
  if (IsSameOrAncestor(Candidate, Type)) return true;
  if (Type == nullptr || !IsUndeclaredType(Candidate)) return false;
  return StepsToAncestor(Type, [](const TAbsBaseElement& E) { return IsUndeclaredType(&E); }) >= 0;
}

bool IsInPublishedSection(const TAbsElement* Member) {
  const int Visibility = ElementVisibility(Member);
  if (Visibility == efPublished) return true;
  if (Visibility != efPublicPublished || Member == nullptr) return false;
  const TAbsElement* Type = OwnerOf(Member);
  // In the section before any visibility word the answer can be true for a class alone; a member
  // of a record, an interface or an old-style object stops here with false.
  if (TypeKindOf(Type) != ktClass) return false;
  // An ancestor named through an alias of such a class (TBase =
  // TCustomControl) is a type of no known kind.
  return StepsToAncestor(Type, [](const TAbsBaseElement& E) {
           // The second condition takes in types that have a declaration but whose kind is
           // ktUnknown. Testing for undeclared types alone would miss an ancestor named through an
           // alias.
           return IsUndeclaredType(&E) || (AsType(&E) != nullptr && TypeKindOf(&E) == ktUnknown);
         }) >= 0;
}

// The walk starts at the Owner, so a type whose own name is NameId does not match by itself.
// OwnerChainHasNameId starts at the element and does count it.
bool InheritsFromNameId(int32_t NameId, const TAbsElement* Type) {
  TChainGuard guard;
  for (const TAbsElement* e = OwnerOf(Type); e != nullptr && guard.Next(e); e = OwnerOf(e))
    if (e->NameId == NameId) return true;
  return false;
}

// High is the last valid index of NameIds, not a count: two names are passed with High = 1, and a
// negative High compares nothing and gives false.
bool OwnerChainHasNameId(const TAbsElement* Element, const int32_t* NameIds, int High) {
  TChainGuard guard;
  for (const TAbsElement* e = Element; e != nullptr && guard.Next(e); e = OwnerOf(e))
    for (int i = 0; i <= High; ++i)
      if (e->NameId == NameIds[i]) return true;
  return false;
}

TAbsElement* TopAncestorBelowTObject(TAbsElement* Type) {
  TChainGuard guard;
  // The owner of e is tested, not e, so the result is the element just under the root. For TButton
  // below TControl below TObject, the first round sees TControl as owner and goes on, the second
  // sees TObject and returns TControl. A nil Type skips the loop and is returned as nil.
  for (TAbsElement* e = Type; e != nullptr && guard.Next(e); e = OwnerOf(e)) {
    const TAbsElement* owner = OwnerOf(e);
    if (owner != nullptr && IsRootClass(owner)) return e;
  }
  return Type;
}

// The order is Element first, then its owners from the nearest outwards. In a looping chain the
// guard ends the walk, so the list stays finite.
void AddWithOwners(TAbsElement* Element, TElementList& List) {
  TChainGuard guard;
  for (TAbsElement* e = Element; e != nullptr && guard.Next(e); e = OwnerOf(e)) List.push_back(e);
}

void CollectDirectDescendants(const TAbsElement* ClassType, const TIdList& List, TElementList& Result) {
  for (TAbsElement* e : List.Items) {
    const TPascalType* t = AsType(e);
    // One level only: a class whose Owner is itself a descendant of ClassType is left out.
    // Interfaces are left out by their kind, though their Owner may match. A nil ClassType picks
    // the classes and objects that have no Owner.
    if (t && (t->PasTypeKind == ktClass || t->PasTypeKind == ktOldObject) && t->Owner == ClassType)
      Result.push_back(e);
  }
}

// --- Members, interfaces and overriding -----------------------------------------------------

const TSymbolIndexes::TGroupTable* GroupsOf(const TAbsElement* Asker, int Which, TSymbolIndexes::TGrouping By) {
  if (Asker == nullptr || Asker->Globals == nullptr) return nullptr;
  const TIdList* List = Asker->Globals->SymbolLists.Get(Which);
  // The address of the table held by the run's Indexes is handed out, so the caller must not free
  // it.
  return List != nullptr ? &Asker->Globals->Indexes.Groups(*List, Which, By) : nullptr;
}

void NamedPositions(const TAbsElement* Asker, const TIdList& List, int32_t NameId, int32_t Last,
                    std::vector<uint32_t>& Result) {
  // Result is replaced here, unlike in the collectors, so one vector can serve several lookups.
  // Asker must not be nil; the callers in this unit make sure of that before they call.
  Result.clear();
  // A negative number means that List is not one of the run's own symbol lists, so the index knows
  // no positions in it and the walk below has to find them.
  const int which = Asker->Globals != nullptr ? Asker->Globals->SymbolLists.NumberOf(List) : -1;
  if (which >= 0) {
    Asker->Globals->Indexes.PositionsNamed(List, which, NameId, Last, Result);
    return;
  }
  // Last is inclusive and cut to the list. With 10 entries, -1 gives 9, 4 stays 4 and 20 gives 9;
  // an empty list gives -1 and the loop does not run.
  const int32_t last = Last < 0 ? List.Count() - 1 : std::min(Last, List.Count() - 1);
  for (int32_t i = 0; i <= last; ++i)
    if (const TAbsElement* e = List[i]; e != nullptr && e->NameId == NameId) Result.push_back(static_cast<uint32_t>(i));
}

bool FindAbstractAncestorMethod(const TAbsElement* Method, const TIdList& List, TAbsElement*& Found) {
  Found = nullptr;
  const TAbsBaseElement* method = AsBase(Method);
  if (method == nullptr) return false;
  const TPascalType* owner = AsType(method->Owner);
  std::vector<uint32_t> named;
  NamedPositions(method, List, method->NameId, -1, named);
  for (const uint32_t p : named) {
    TAbsElement* e = List[static_cast<int32_t>(p)];
    const TAbsBaseElement* candidate = AsBase(e);
    // A generic method and a plain one of the same name are different methods, hence the
    // comparison of NumGenericParams. Method itself is in the list as a rule and must not be found
    // as its own ancestor.
    if (candidate == nullptr || candidate == method || candidate->NameId != method->NameId ||
        candidate->NumGenericParams != method->NumGenericParams || !candidate->IsAbstract())
      continue;
    // An abstract method of the same class fits as well as one of an ancestor. The first fit in
    // list order is returned, which need not be the one of the nearest ancestor.
    const bool ownerFits = candidate->Owner == method->Owner || (owner && owner->IsOwnerInAncestry(candidate));
    if (ownerFits && SameParamLists(candidate, method, true)) {
      Found = e;
      return true;
    }
  }
  return false;
}

namespace {

// Candidate, a method of a generic type, takes Method's parameters, each of
// the same passing kind and of the same type where no type parameter of
// the generic (one of TypeParams) stands. A generic kept without its
// arguments stands for each instance of it: the run keeps TArray<T1> over a
// type parameter so in one declaration and as an instance in another.
bool SameSignatureOverTypeParams(const TAbsSubprog& Candidate, const TAbsSubprog& Method,
                                 const TTypeList& TypeParams) {
  // Result types are not compared. FindInterfaceMethodAmong keeps functions and procedures apart
  // by the list it searches; TakesOverriddenParamList asks about parameters alone.
  if (Candidate.NameId != Method.NameId || Candidate.ParamCount() != Method.ParamCount()) return false;
  for (size_t i = 0; i < static_cast<size_t>(Method.ParamCount()); ++i) {
    const TPascalParameter* a = Candidate.Params[i];
    const TPascalParameter* b = Method.Params[i];
    if (a == nullptr || b == nullptr || a->ParamKind() != b->ParamKind()) return false;
    const TPascalType* type = AsType(a->PasType);
    // For Put(Value: T) in TBox<T>, a method Put(Value: Integer) passes here because T is one of
    // TypeParams. With const before one of the two parameters the kinds differ and the line above
    // has already refused it.
    if (type != nullptr && std::find(TypeParams.begin(), TypeParams.end(), type) != TypeParams.end()) continue;
    if (type != nullptr && type->NumGenericParams > 0 && b->PasType != nullptr &&
        b->PasType->BaseGenericType == type)
      continue;
    // Everywhere else the kinds must agree and the types be the same or count as the same. A
    // Candidate parameter without a type matches only one that has none either.
    if (a->PasTypeKind != b->PasTypeKind ||
        (a->PasType != b->PasType && (type == nullptr || !type->IsSameTypeAs(AsType(b->PasType)))))
      return false;
  }
  return true;
}

}  // namespace

bool TakesOverriddenParamList(const TAbsSubprog& Override, const TAbsSubprog& Method) {
  if (SameParamLists(&Override, &Method, false)) return true;
  const TPascalType* Generic = AsType(Method.Owner);
  // The arguments change places: SameSignatureOverTypeParams wants the generic's method first, and
  // here that is Method, the overridden one.
  return Generic != nullptr && Generic->GenericParams != nullptr && !Generic->GenericParams->empty() &&
         SameSignatureOverTypeParams(Method, Override, *Generic->GenericParams);
}

namespace {

// The signature a method reference type stands for (TPrint = reference to
// procedure(Value: Integer)); nil for a type of another kind. A class that
// lists such a type among its interfaces implements it by a method Invoke
// with those parameters, which a call through a value of the type runs.
TAbsSubprog* MethodReferenceSignature(const TPascalType* Listed) {
  TAbsSubprog* Signature = Listed != nullptr ? Listed->ProcTypeSub : nullptr;
  return Signature != nullptr && Signature->IsMethodReference() ? Signature : nullptr;
}

// The first method, by interface of Listed, that the interface or one of its
// ancestors owns (a class implementing an interface implements its
// ancestors' methods too) and that has Method's signature, Method seen from
// SeenFrom. When none has, one whose signature differs only where types of
// units without source stand (named through an alias, or with their unit's
// name, on one side): the run cannot tell those types apart, the compiler
// could. Last, one of a generic interface whose type parameters stand where
// the method has other types: the heritage list names an instance of it
// (ISource<Integer>), whose arguments it does not keep.
template <typename TInterfaceList>
TAbsElement* FindInterfaceMethodAmong(const TAbsSubprog& Method, const TInterfaceList& Listed,
                                      const TPascalType* SeenFrom) {
  // The method's kind picks the list, so a function is not compared with the procedures of an
  // interface. A routine that is neither, such as a constructor, leaves with nil.
  TSymbolList which;
  if (Method.IsStrucFunction())
    which = slMethodFunctions;
  else if (Method.IsStrucProcedure())
    which = slMethodProcedures;
  else
    return nullptr;
  const TIdList* list = Method.Globals->SymbolLists.Get(which);
  if (list == nullptr) return nullptr;
  std::vector<TAbsElement*> owned;
  // The pass is the outermost loop so that a strict match in any listed interface wins over a
  // looser one in an interface listed earlier. If IA fits only in pass 1 and IB in pass 0, the
  // result is IB's method, even with IA listed first.
  for (const int pass : {0, 1, 2}) {
    for (const TPascalType* first : Listed) {
      TChainGuard guard;
      for (const TPascalType* intf = first; intf != nullptr && guard.Next(intf); intf = intf->Ancestor()) {
        // Besides leaving plain interfaces out of the last pass, this makes the dereference of
        // GenericParams further down valid.
        if (pass == 2 && (intf->GenericParams == nullptr || intf->GenericParams->empty())) continue;
        Method.Globals->Indexes.MethodsOwnedBy(*list, which == slMethodFunctions, intf, owned);
        for (TAbsElement* e : owned) {
          const TAbsSubprog* s = AsSubprog(e);
          if (s == nullptr) continue;
          if (pass == 2 ? SameSignatureOverTypeParams(*s, Method, *intf->GenericParams)
                        : s->HasSameSignature(&Method, pass == 1, SeenFrom))
            return e;
        }
      }
    }
  }
  // Method references come after all the passes, so a declared interface method named Invoke is
  // preferred. The function or procedure kind is compared separately because SameParamLists is
  // given the parameters to judge.
  if (SameText(Method.GetName(), "invoke"))
    for (const TPascalType* first : Listed)
      if (TAbsSubprog* Signature = MethodReferenceSignature(first);
          Signature != nullptr && Signature->IsFunctionOrOperator() == Method.IsStrucFunction() &&
          SameParamLists(Signature, &Method, false))
        return Signature;
  return nullptr;
}

}  // namespace

TAbsElement* FindImplementedInterfaceMethod(const TAbsElement* Method, const TAbsElement* ClassType) {
  const TAbsSubprog* method = AsSubprog(Method);
  const TPascalType* cls = AsType(ClassType);
  if (method == nullptr || cls == nullptr || method->Globals == nullptr) return nullptr;
  // The interfaces are those ClassType lists itself, not those listed by its ancestor classes.
  // ClassType need not be the Owner of Method, so an inherited method can be tested for a
  // descendant that lists the interface.
  return FindInterfaceMethodAmong(*method, cls->Interfaces, cls);
}

TAbsElement* FindDelegatedInterfaceMethod(const TAbsElement* Method, const TAbsElement* Interface,
                                          const TAbsElement* DelegateType) {
  const TAbsSubprog* method = AsSubprog(Method);
  const TPascalType* intf = AsType(Interface);
  if (method == nullptr || intf == nullptr || method->Globals == nullptr) return nullptr;
  // An array of one entry lets a single interface go through the same search as a class's list.
  // The signatures are seen from DelegateType, the class that has the method, not from the class
  // with the property.
  const std::array<const TPascalType*, 1> listed{intf};
  return FindInterfaceMethodAmong(*method, listed, AsType(DelegateType));
}

bool MayImplementInterfaceMethod(const TAbsSubprog& Method) {
  if (Method.ImplementsInterfaceMethod()) return true;
  // An interface declares no constructors or destructors.
  if (Method.IsConstructor() || Method.IsDestructor()) return false;
  const TPascalType* cls = AsType(Method.Owner);
  if (cls == nullptr || !cls->HasInterfaces()) return false;
  for (const TPascalType* listed : cls->Interfaces) {
    TChainGuard guard;
    // One undeclared type anywhere up the interface's chain is enough for true, before any
    // signature is compared, because a search that finds nothing would prove nothing.
    for (const TPascalType* intf = listed; intf != nullptr && guard.Next(intf); intf = intf->Ancestor())
      if (!intf->IsDeclaredOrPredefined()) return true;
  }
  return FindImplementedInterfaceMethod(&Method, cls) != nullptr;
}

TAbsElement* FindInterfaceMemberByName(const TAbsElement* Element, const TAbsElement* ClassType,
                                       const TIdList& List) {
  const TPascalType* cls = AsType(ClassType);
  if (Element == nullptr || cls == nullptr) return nullptr;
  // The order of the class's interfaces counts before the order of List. A member declared in an
  // ancestor of a listed interface is not found, since its Owner must be the listed interface
  // itself.
  for (const TPascalType* intf : cls->Interfaces) {
    if (intf == nullptr) continue;
    for (TAbsElement* e : List.Items)
      if (e && e->NameId == Element->NameId && OwnerOf(e) == intf) return e;
  }
  return nullptr;
}

bool FindSoleImplementor(const TAbsElement* InterfaceType, const TIdList& List, TAbsElement*& Type) {
  Type = nullptr;
  // The run's type list through its index of implementors.
  if (InterfaceType != nullptr && InterfaceType->Globals != nullptr &&
      InterfaceType->Globals->SymbolLists.Get(slTypes) == &List)
    return InterfaceType->Globals->Indexes.CountImplementors(List, InterfaceType, Type) == 1;
  // The types that list the interface itself; when none does, those that
  // list a descendant of it.
  for (const bool inherited : {false, true}) {
    // Counting starts afresh for each round. If one type lists the interface and another lists a
    // descendant of it, the first round finds 1 and returns true; the second type is not looked
    // at.
    int found = 0;
    for (TAbsElement* e : List.Items) {
      const TPascalType* t = AsType(e);
      if (t == nullptr) continue;
      bool implements = false;
      for (const TPascalType* listed : t->Interfaces) {
        TChainGuard guard;
        for (const TPascalType* intf = listed; intf != nullptr && !implements && guard.Next(intf);
             intf = inherited ? intf->Ancestor() : nullptr)
          implements = intf == InterfaceType;
      }
      // Type keeps the first implementor when more follow: two of them leave it set while the
      // result is false, so callers must go by the result.
      if (implements && ++found == 1) Type = e;
    }
    if (found != 0) return found == 1;
  }
  return false;
}

bool FindSoleImplementorMember(const TAbsElement* Element, TAbsSubprog*& Subprog) {
  Subprog = nullptr;
  const TAbsBaseElement* element = AsBase(Element);
  if (element == nullptr || AsType(element->Owner) == nullptr || element->Globals == nullptr) return false;
  const TIdList* types = element->Globals->SymbolLists.Get(slTypes);
  if (types == nullptr) return false;
  TAbsElement* implementor = nullptr;
  if (!FindSoleImplementor(element->Owner, *types, implementor)) return false;
  // The member is looked up by name alone, so an overload with other parameters may be the one
  // found. A field or property of that name is no routine and makes the result false.
  TAbsBaseElement* member = AsType(implementor)->FindMemberWithHelpers(element->NameId, nullptr, nullptr, false, -1, false);
  Subprog = AsSubprog(member);
  return Subprog != nullptr;
}

void CollectAncestorRedeclarations(const TAbsElement* Element, TElementList& Result, const TIdList& List,
                                   int32_t StopIndex, bool (*Accept)(const TAbsElement&)) {
  if (Element == nullptr) return;
  const TAbsElement* owner = OwnerOf(Element);
  std::vector<uint32_t> named;
  NamedPositions(Element, List, Element->NameId, StopIndex, named);
  // The owner's strict ancestors, walked once for all the entries: a deep
  // hierarchy with a redeclaration at each level stays linear.
  std::unordered_set<const TAbsElement*> ancestors;
  bool walked = false;
  for (const uint32_t p : named) {
    TAbsElement* e = List[static_cast<int32_t>(p)];
    if (e == nullptr || (Accept != nullptr && !Accept(*e))) continue;
    const TAbsElement* o = OwnerOf(e);
    // Entries of the same class are overloads or Element itself, and entries without an Owner
    // belong to no class; neither can be a redeclaration in an ancestor.
    if (o == owner || o == nullptr) continue;
    // The set is filled when the first entry gets this far, so an Element whose name occurs
    // nowhere else costs no walk.
    if (!walked) {
      TChainGuard guard;
      for (const TAbsElement* a = OwnerOf(owner); a != nullptr && guard.Next(a); a = OwnerOf(a)) ancestors.insert(a);
      walked = true;
    }
    if (ancestors.contains(o)) Result.push_back(e);
  }
}

void CollectDescendantRedeclarations(const TAbsElement* Element, TElementList& Result, const TIdList& List,
                                     int32_t StartIndex) {
  if (Element == nullptr) return;
  const TAbsElement* owner = OwnerOf(Element);
  std::vector<uint32_t> named;
  NamedPositions(Element, List, Element->NameId, -1, named);
  for (const uint32_t p : named) {
    // NamedPositions takes an upper bound but no lower one, so the entries before StartIndex are
    // dropped here; -1 drops none.
    if (static_cast<int32_t>(p) < StartIndex) continue;
    TAbsElement* e = List[static_cast<int32_t>(p)];
    const TAbsElement* o = OwnerOf(e);
    if (o != owner && IsStrictAncestorOf(owner, o)) Result.push_back(e);
  }
}

bool OverridesMethod(const TAbsElement* Method, const TAbsElement* AncestorMethod) {
  if (Method == nullptr || AncestorMethod == nullptr) return false;
  // An override of an override counts: the ancestor's method may carry the override directive
  // instead of virtual or dynamic. Names and owners are not compared, so the caller must have
  // matched them, as CollectOverridingMethods does.
  if (!AncestorMethod->IsVirtualOrDynamic() && !AncestorMethod->IsOverride()) return false;
  return TargetOf(Method) > 0 ? Method->HasDirective(drOverride) : Method->IsVirtualOrDynamic();
}

bool RedeclaresInheritedVirtual(const TAbsSubprog& Method, const TPascalType& Owner) {
  const auto Virtual = [&Method](const TAbsBaseElement& M) {
    return &M != &Method && M.IsSubprog() && !M.IsClassMethod() && (M.IsVirtualOrDynamic() || M.HasDirective(drOverride));
  };
  TChainGuard Guard;
  // The walk ends at the first ancestor that is no old-style object. The test goes by name and
  // directive and leaves parameters out; class methods do not count.
  for (const TPascalType* A = Owner.Ancestor(); A != nullptr && A->PasTypeKind == ktOldObject && Guard.Next(A);
       A = A->Ancestor())
    if (A->Members.AnyNamed(Method.NameId, Virtual)) return true;
  return false;
}

void CollectOverridingMethods(const TAbsElement* Method, const TIdList& List, TElementList& Result) {
  // Classes and old-style objects have virtual methods that descendants
  // override.
  const TAbsElement* owner = OwnerOf(Method);
  if (owner == nullptr || (TypeKindOf(owner) != ktClass && TypeKindOf(owner) != ktOldObject)) return;
  std::vector<uint32_t> named;
  NamedPositions(Method, List, Method->NameId, -1, named);
  for (const uint32_t p : named) {
    TAbsElement* e = List[static_cast<int32_t>(p)];
    const TPascalType* o = AsType(OwnerOf(e));
    if (o == nullptr || o == owner) continue;
    // Parameter lists are not compared, so an overriding overload of the same name is collected
    // too. CollectOverridingParams adds that check for itself.
    if (o->IsInOwnerChainOf(Method) && OverridesMethod(e, Method)) Result.push_back(e);
  }
}

bool HasOverridingMethod(const TAbsElement* Method, const TIdList& List) {
  TElementList found;
  CollectOverridingMethods(Method, List, found);
  return !found.empty();
}

void CollectOverridingParams(const TPascalParameter& Param, std::vector<const TPascalParameter*>& Result) {
  const TAbsSubprog* method = Param.SubprogOwner;
  if (method == nullptr || method->Globals == nullptr || (!method->IsVirtualOrDynamic() && !method->IsOverride()))
    return;
  // The place is found by address, not by name: for the second of three parameters index ends at
  // 1. A Param that is not in the list leaves index at ParamCount, and nothing is collected.
  int index = 0;
  while (index < method->ParamCount() && method->Params[static_cast<size_t>(index)] != &Param) ++index;
  if (index == method->ParamCount()) return;
  const TIdList* list =
      method->Globals->SymbolLists.Get(method->IsStrucFunction() ? slMethodFunctions : slMethodProcedures);
  if (list == nullptr) return;
  TElementList overriders;
  CollectOverridingMethods(method, *list, overriders);
  for (const TAbsElement* e : overriders) {
    const TAbsSubprog* s = AsSubprog(e);
    // An overriding overload with another parameter list is dropped here; without that, the
    // parameter at the same index could be an unrelated one.
    if (s != nullptr && s != method && TakesOverriddenParamList(*s, *method) && index < s->ParamCount() &&
        s->Params[static_cast<size_t>(index)] != nullptr)
      Result.push_back(s->Params[static_cast<size_t>(index)]);
  }
}

bool HasUnimplementedAbstractMethod(const TPascalType& Class) {
  // Names declared without abstract from the class up: a method of such a
  // name overrides (or hides) the ancestor's abstract one. A bad ancestor
  // chain that loops ends at the first type met again.
  std::vector<int32_t> concrete;
  std::vector<const TPascalType*> seen;
  // The direction matters: a concrete method clears abstract ones of its own level and above, not
  // those below it. If TBase has an abstract Draw and TShape below it a concrete one, Draw is
  // already in concrete when TBase is reached, and the result is false.
  for (const TPascalType* t = &Class; t != nullptr; t = t->Ancestor()) {
    if (std::find(seen.begin(), seen.end(), t) != seen.end()) break;
    seen.push_back(t);
    for (const TMembers* list : {&t->Members, &t->ClassMembers})
      for (const TAbsBaseElement* m : list->Items)
        if (m != nullptr && m->IsSubprog() && !static_cast<const TAbsSubprog*>(m)->IsAbstract())
          concrete.push_back(m->NameId);
    // This second loop runs after the level's concrete names are all gathered, so the order of the
    // members does not matter. Names alone decide: one concrete overload covers every abstract one
    // of that name.
    for (const TMembers* list : {&t->Members, &t->ClassMembers})
      for (const TAbsBaseElement* m : list->Items)
        if (m != nullptr && m->IsSubprog() && static_cast<const TAbsSubprog*>(m)->IsAbstract() &&
            std::find(concrete.begin(), concrete.end(), m->NameId) == concrete.end())
          return true;
  }
  return false;
}

TAbsBaseElement* FindClassMemberInTypes(const TAbsElement* Element, const std::vector<TAbsElement*>& Types,
                                        int32_t StartIndex, TAbsElement*& Type) {
  Type = nullptr;
  if (Element == nullptr) return nullptr;
  for (size_t i = StartIndex < 0 ? 0 : static_cast<size_t>(StartIndex); i < Types.size(); ++i) {
    const TPascalType* t = AsType(Types[i]);
    if (t == nullptr) continue;
    TAbsBaseElement* member = nullptr;
    if (t->Members.FindMember(Element->NameId, member, 0, -1, true) && member != nullptr) {
      // Type gets the entry of Types that was searched, even where the member belongs to one of
      // its ancestors.
      Type = Types[i];
      return member;
    }
  }
  return nullptr;
}

// Element itself is not left out: when it is in List and no earlier entry matches, it is the
// result.
TAbsElement* FindSameNameInModule(const TIdList& List, const TAbsElement* Element) {
  if (Element == nullptr) return nullptr;
  const TModIndex module = Element->GetModIdx();
  for (TAbsElement* e : List.Items)
    if (e && e->NameId == Element->NameId && e->GetModIdx() == module) return e;
  return nullptr;
}

}  // namespace kiv
