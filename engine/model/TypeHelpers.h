#pragma once
// Questions about types and class hierarchies that the parser, the
// expression code and the checks ask: the kind family of a type, its name in
// a finding, how many bytes a value of it takes on the run's compiler
// target, whether a value or a type fits another, which ancestor or interface
// declares a member, which methods override one another.
//
// The bottom type of an element is its GetBottomType; its kind is TypeKindOf.
// The run (target, predefined types, symbol lists) is the one of the elements
// passed in. Every walk along Owner chains stops when the chain comes back on
// itself (malformed source such as A = class(B) and B = class(A)).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/CompilerTargets.h"
#include "model/Elements.h"
#include "model/SymbolIndexes.h"

namespace kiv {

class TAnalysisGlobals;
class TIdList;
class IUsageAnalysis;
class ICodeStructures;

using TElementList = std::vector<TAbsElement*>;

// --- Kind predicates (TypeKindOf of the element) ----------------------------

bool HasCharKind(const TAbsElement* Element);
bool HasRealKind(const TAbsElement* Element);
bool HasIntegerKind(const TAbsElement* Element);
// Kept without a caller yet (these two): one of this unit's routines, kept with the unit whole.
bool Has8BitIntegerKind(const TAbsElement* Element);
bool Has16BitIntegerKind(const TAbsElement* Element);
// Kept without a product caller (these two): its tests check the unit's behaviour through them.
bool Has32BitIntegerKind(const TAbsElement* Element);
bool Has64BitIntegerKind(const TAbsElement* Element);
bool HasPointerKind(const TAbsElement* Element);
bool HasStringKind(const TAbsElement* Element);

// Kind-set tests on bare kinds.
bool IsRealKind(int Kind);
bool IsStringKind(int Kind);
bool IsPointerLikeKind(int Kind);

// --- Other element tests -----------------------------------------------------

// The element is the predefined PChar, PAnsiChar or PWideChar.
bool IsPCharType(const TAbsElement* Type);
// Both given and their bottom types are the same element.
bool SameBottomType(const TAbsElement* A, const TAbsElement* B);
// A variable of kind ktClass or ktOldObject.
bool IsObjectTypedVariable(const TAbsElement* Element);
// The predefined basic type of a kind (kind taken modulo 128); nil for kinds
// without one.
TPascalType* PredefinedTypeOfKind(const TAnalysisGlobals& Globals, int Kind);
// The predefined type of a lower-case name ("integer", "pointer"); nil when
// the run declared none.
TPascalType* PredefinedType(const TAnalysisGlobals& Globals, std::string_view LowerName);
// Value lies outside the range of an integer kind; false for ktInt64 and for
// every non-integer kind.
bool IsOutOfKindRange(int Kind, int64_t Value);

// --- Sizes (bytes; -1 when unknown) ------------------------------------------

int32_t ExtendedSize(TCompilerTarget Target);
// Size of a value of a kind (kind taken modulo 128); pointer-sized kinds take
// 8 on a 64-bit target and 4 on every other, 0 and 1 included.
int32_t TypeKindSize(int Kind, TCompilerTarget Target);
// By the number n of the set type's Members: 1, 2, 4 or 8 up to 64, then n/8 rounded up.
int32_t SetTypeSize(const TAbsElement* SetType);
int32_t ElementTypeSize(const TAbsElement* TypeElement, TCompilerTarget Target);
// The size ElementTypeSize gives the predefined basic type of a lower-case
// name ("longint", "extended", "tobject", ...); -1 for other names.
int32_t BasicTypeSize(std::string_view LowerName, TCompilerTarget Target);
// The size rule of a basic type's lower-case name (kept with the type when it
// is registered, so that sizes are answered by atom); -1 for other names.
int8_t BasicSizeRule(std::string_view LowerName);
// The size rule of the basic type an element's type comes down to when that
// size follows the target (NativeInt, NativeUInt, Pointer and the strings
// the size of a pointer; LongInt, LongWord 8 bytes on some 64-bit targets);
// -1 for a type of fixed size or no basic type.
int8_t TargetDependentSizeRule(const TAbsElement* Element);
// The size of a basic type under a rule of BasicSizeRule.
int32_t BasicSizeOfRule(int8_t Rule, TCompilerTarget Target);
// ElementTypeSize, else TypeKindSize of Kind, else SetTypeSize of a set
// element; false when no size is found.
bool GetTypeSize(TCompilerTarget Target, const TAbsElement* TypeElement, int Kind, int32_t& Size);

// --- Compatibility -------------------------------------------------------------

bool AreKindsAssignable(int KindA, int KindB);
bool AreKindsPassableByReference(int ParamKind, int ArgKind);
// The element's PasTypeKind (BaseTypeKind for an array) is an integer kind
// whose range holds Value.
// Kept without a product caller: its tests check the unit's behaviour through it.
bool IntegerValueFitsType(const TAbsElement* TypedElement, int64_t Value);
bool AreCompatibleTypes(const TAbsElement* A, const TAbsElement* B);
// 32/64-bit portability: a value of type V stored in T loses no size.
bool FitsTypeSize(const TAbsElement* T, const TAbsElement* V);
bool FitsPointerTarget(const TAbsElement* Variable, const TAbsElement* Value, bool AsPointer,
                       const TAbsElement* VariableType);
bool FitsPointerVariable(const TAbsElement* Variable, const TAbsElement* Value, bool AsPointer,
                         const TAbsElement* VariableType);
bool FitsPointerValue(const TAbsElement* Variable, const TAbsElement* Value, const TAbsElement* VariableType);
bool IsValueSizeCompatible(const TAbsElement* Variable, const TAbsElement* Value, bool AsPointer,
                           const TAbsElement* VariableType);

// --- Class hierarchy (the Owner chain of a type runs through its ancestors) ---

// Ancestor occurs in Type's Owner chain (Type excluded); false for nil Type.
bool IsStrictAncestorOf(const TAbsElement* Ancestor, const TAbsElement* Type);
// Candidate is Type or occurs in its Owner chain; false for nil Type.
bool IsSameOrAncestor(const TAbsElement* Candidate, const TAbsElement* Type);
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
void CollectOverridingMethods(const TAbsElement* Method, const TIdList& List, TElementList& Result);
bool HasOverridingMethod(const TAbsElement* Method, const TIdList& List);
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

// --- References ------------------------------------------------------------------

// The reference frees its element, sets it to nil, or sets it from a
// function that can return nil.
bool IsReleasingRef(const TRef& Ref, const TAnalysisGlobals& Globals, IUsageAnalysis& Usage,
                    const ICodeStructures& Structures);

// --- Texts -------------------------------------------------------------------------

// Visibility flag number (taken modulo 128) as findings print it; empty for
// numbers that name no visibility.
std::string VisibilityText(int VisibilityFlag);
// Type kind (taken modulo 128) as findings print it; "<Untyped>" above 49.
std::string TypeKindText(int Kind);

}  // namespace kiv
