#pragma once
// Questions about class and interface hierarchies: which type is an ancestor
// of another, which ancestor or interface declares a member, which methods
// override or redeclare one another, which class alone implements an
// interface; and the lookups by name in the run's symbol lists they use.
//
// The Owner chain of a type runs through its ancestors. Every walk along
// Owner chains stops when the chain comes back on itself (malformed source
// such as A = class(B) and B = class(A)).
#include <cstdint>
#include <vector>

#include "model/Elements.h"
#include "model/SymbolIndexes.h"

namespace kiv {

class TIdList;

using TElementList = std::vector<TAbsElement*>;

// --- Class hierarchy (the Owner chain of a type runs through its ancestors) ---

// Ancestor occurs in Type's Owner chain (Type excluded); false for nil Type.
bool IsStrictAncestorOf(const TAbsElement* Ancestor, const TAbsElement* Type);
// How many steps up Type's Owner chain Ancestor stands (Type excluded, as
// above); 0 for Type itself when its chain does not lead back to it, -1
// where Ancestor is not in the chain (or either is nil).
int32_t AncestorDistance(const TAbsElement* Ancestor, const TAbsElement* Type);
// How many steps up Type's Owner chain (Type excluded) the first element
// that Is holds for stands; -1 where none does (or Type is nil).
template <class TIs>
int32_t StepsToAncestor(const TAbsElement* Type, TIs Is) {
  const TAbsBaseElement* B = AsBase(Type);
  if (B == nullptr) return -1;
  TChainGuard Guard;
  int32_t Steps = 1;
  for (const TAbsBaseElement* E = B->Owner; E != nullptr && Guard.Next(E); E = E->Owner, ++Steps)
    if (Is(*E)) return Steps;
  return -1;
}
// Candidate is Type or occurs in its Owner chain; false for nil Type.
bool IsSameOrAncestor(const TAbsElement* Candidate, const TAbsElement* Type);
// Candidate may be Type or an ancestor of it: it is one, or it is a class
// the run has no declaration of (of a unit without source) and Type's
// ancestry runs into such a class, above which the run cannot see.
bool MayBeSameOrAncestor(const TAbsElement* Candidate, const TAbsElement* Type);
// The member stands in a published section of its class: one marked so,
// or the first section, before any visibility word, where the class may
// have run-time type information. That section is published in a class
// that has it (every descendant of TPersistent), public in one that has
// not; the run takes a class to have it where its ancestry runs into a
// class the run has no declaration of (a control's TCustomControl, also
// named through an alias).
bool IsInPublishedSection(const TAbsElement* Member);
// Kept without a caller yet: one of this unit's routines, kept with the unit whole.
inline bool IsSameOrAncestorOf(const TAbsElement* Ancestor, const TAbsElement* Type) {
  return IsSameOrAncestor(Ancestor, Type);
}
// Some element of Type's Owner chain (Type excluded) has NameId.
bool InheritsFromNameId(int32_t NameId, const TAbsElement* Type);
// Element or an element of its Owner chain has one of NameIds[0..High].
bool OwnerChainHasNameId(const TAbsElement* Element, const int32_t* NameIds, int High);
// The first ancestor whose own Owner is the predefined TObject; Type itself
// when the chain never reaches TObject.
TAbsElement* TopAncestorBelowTObject(TAbsElement* Type);
// Appends Element and every element of its Owner chain.
void AddWithOwners(TAbsElement* Element, TElementList& List);
// Every exact class or object type of List whose Owner is ClassType.
// Kept without a product caller: its tests check the unit's behaviour through it.
void CollectDirectDescendants(const TAbsElement* ClassType, const TIdList& List, TElementList& Result);

// Owner chains longer than this are answered through kept answers
// (KeptOwnerChainAnswer): walking a deep hierarchy afresh for each of its
// types costs the square of its depth.
inline constexpr int kShortOwnerChain = 64;
// Whether an element of Start's Owner chain (Start excluded) satisfies Is:
// 1 yes, 0 no; -1 when the chain loops (nothing kept then: the caller's own
// walk decides). Known keeps the answer of every element walked through, so
// a later walk stops at the first element it knows.
template <class TIs>
int KeptOwnerChainAnswer(const TAbsBaseElement* Start, TOwnerAnswers& Known, TIs Is) {
  if (const auto It = Known.find(Start); It != Known.end()) return It->second ? 1 : 0;
  std::vector<const TAbsBaseElement*> Passed{Start};
  TChainGuard Guard;
  Guard.Next(Start);
  bool Answer = false;
  for (const TAbsBaseElement* O = Start->Owner; O != nullptr; O = O->Owner) {
    if (!Guard.Next(O)) return -1;
    if (Is(*O)) {
      Answer = true;
      break;
    }
    if (const auto It = Known.find(O); It != Known.end()) {
      Answer = It->second;
      break;
    }
    Passed.push_back(O);
  }
  for (const TAbsBaseElement* P : Passed) Known.emplace(P, Answer);
  return Answer ? 1 : 0;
}

// --- Members, interfaces and overriding ---------------------------------------

bool FindAbstractAncestorMethod(const TAbsElement* Method, const TIdList& List, TAbsElement*& Found);
TAbsElement* FindImplementedInterfaceMethod(const TAbsElement* Method, const TAbsElement* ClassType);
// The method of Interface (or of an ancestor of it) that Method, a method of
// DelegateType or of an ancestor, implements for a class whose property of
// that class type implements Interface (property P: TImpl read FImpl
// implements IFoo); nil when there is none.
TAbsElement* FindDelegatedInterfaceMethod(const TAbsElement* Method, const TAbsElement* Interface,
                                          const TAbsElement* DelegateType);
// Method implements an interface method (one its class or a descendant
// lists, by its signature or a resolution clause), or it is no constructor
// or destructor and its class lists an interface whose method it may
// implement: one
// FindImplementedInterfaceMethod finds, or any method of an interface the
// run has no declaration of (of a unit without source, or with such an
// ancestor), whose methods it cannot name. Its parameters are fixed there.
bool MayImplementInterfaceMethod(const TAbsSubprog& Method);
TAbsElement* FindInterfaceMemberByName(const TAbsElement* Element, const TAbsElement* ClassType,
                                       const TIdList& List);
// The groups of the symbol list Which of Asker's run (nil without a run or
// the list); see TSymbolIndexes::Groups.
const TSymbolIndexes::TGroupTable* GroupsOf(const TAbsElement* Asker, int Which, TSymbolIndexes::TGrouping By);

// The positions, in list order and up to Last (all with a negative Last),
// of the entries of List named NameId: through the run's name index when
// List is one of Asker's run's symbol lists, else by walking it.
void NamedPositions(const TAbsElement* Asker, const TIdList& List, int32_t NameId, int32_t Last,
                    std::vector<uint32_t>& Result);
bool FindSoleImplementor(const TAbsElement* InterfaceType, const TIdList& List, TAbsElement*& Type);
bool FindSoleImplementorMember(const TAbsElement* Element, TAbsSubprog*& Subprog);
// Entries 0 .. StopIndex (all for -1) with Element's name whose Owner is
// another, strict ancestor of Element's Owner; when Accept is given, only
// the entries it accepts (asked before the ancestry, which is walked once).
void CollectAncestorRedeclarations(const TAbsElement* Element, TElementList& Result, const TIdList& List,
                                   int32_t StopIndex, bool (*Accept)(const TAbsElement&) = nullptr);
// Entries from StartIndex (0 for -1) with Element's name whose Owner has
// Element's Owner as strict ancestor.
// Kept without a product caller: its tests check the unit's behaviour through it.
void CollectDescendantRedeclarations(const TAbsElement* Element, TElementList& Result, const TIdList& List,
                                     int32_t StartIndex);
bool OverridesMethod(const TAbsElement* Method, const TAbsElement* AncestorMethod);
// Override, a method of a class below Method's, takes Method's parameter
// list: the same types or, where Method's class is a generic, any type at
// the places of its type parameters. The heritage list may name an instance
// of the generic (TBox<Integer>), whose arguments the run does not keep.
bool TakesOverriddenParamList(const TAbsSubprog& Override, const TAbsSubprog& Method);
// An old-style object type above Owner declares a method of Method's name
// virtual (or overriding): Method, declared virtual in Owner, overrides it,
// as an object's method is overridden without the override directive.
bool RedeclaresInheritedVirtual(const TAbsSubprog& Method, const TPascalType& Owner);
void CollectOverridingMethods(const TAbsElement* Method, const TIdList& List, TElementList& Result);
bool HasOverridingMethod(const TAbsElement* Method, const TIdList& List);
// The parameters at Param's place of the methods of the run that override
// Param's routine (with its parameter list), at any depth below its class.
void CollectOverridingParams(const TPascalParameter& Param, std::vector<const TPascalParameter*>& Result);
// The name the checks give HasOverridingMethod when they ask whether an
// abstract method is implemented in a descendant.
// Kept without a caller yet: one of this unit's routines, kept with the unit whole.
inline bool IsAbstractImplementedInDescendant(const TAbsElement* Method, const TIdList& List) {
  return HasOverridingMethod(Method, List);
}
// The class, or an ancestor, declares an abstract method that neither the
// class nor an ancestor between them declares again without abstract.
bool HasUnimplementedAbstractMethod(const TPascalType& Class);
// From StartIndex on, the first type whose members (ancestors searched) hold
// Element's name: that member, with Type set; nil when none.
TAbsBaseElement* FindClassMemberInTypes(const TAbsElement* Element, const std::vector<TAbsElement*>& Types,
                                        int32_t StartIndex, TAbsElement*& Type);
// The first entry with Element's name and declaration module; nil when none.
TAbsElement* FindSameNameInModule(const TIdList& List, const TAbsElement* Element);

}  // namespace kiv
