// Typed elements: types with their member lists and helpers, variables,
// field and property instances, fields, properties, parameters, constants.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/Descriptions.h"
#include "model/ClassHierarchy.h"
#include "model/RoutineQueries.h"
#include "model/TypeKinds.h"
#include "model/TypeSizes.h"
#include "model/UsagePredicates.h"

namespace kiv {

namespace {

// The field instances a walk over one variable's members visits at most.
constexpr size_t kMaxNestedInstances = 1 << 16;

// The depth at which a chain of pass-ons is cut.
constexpr size_t kMaxNesting = 64;

// Bounds the passing on of one reference (to a default property, to the
// accessors of a property, to the field instances of a written variable).
// One reference that starts passing on opens a session on its thread; within
// it each element passes the reference on at most once from each place, and
// the chain is cut at a fixed depth. Remembering only the elements on the
// current path is not enough: malformed source (a default array property
// whose accessors are fields of the class itself) reaches the same elements
// again and again along different paths, and makes new field and property
// instances on the way, so that the walk would grow exponentially with the
// depth. The session ends, and is emptied, when its first pass-on returns.
enum TPassSite : uintptr_t { psDefaultProperty, psFieldInstances, psPropertyInstance, psProperty };

struct TPassKey {
  const void* Element;
  uintptr_t Site;
  bool operator==(const TPassKey&) const = default;
};

struct TPassKeyHash {
  size_t operator()(const TPassKey& K) const noexcept {
    return std::hash<const void*>()(K.Element) ^ (K.Site * 0x9E3779B97F4A7C15ull);
  }
};

// Passing a reference on makes the field and property instances it reaches
// (V.F for the field accessor F of a property read through V, the default
// property's instance under V), but it nests no more than this many of its
// own instances in one Owner chain. Legitimate source needs one or two;
// malformed source (a default array property whose accessors are fields of
// its own class) would nest one more with every pass and grow the model with
// every reference. Chains the parser builds (V.A.B.C) do not count.
constexpr int kMaxPassOnNesting = 4;

bool MadeByPassOn(const TAbsBaseElement* E) {
  if (E->IsFieldInstance()) return static_cast<const TPascalFieldInstance*>(E)->MadeByPassOn;
  if (E->IsPropertyInstance()) return static_cast<const TPascalPropertyInstance*>(E)->MadeByPassOn;
  return false;
}

// The owner may take a new instance made by passing on: its Owner chain (the
// owner included) holds fewer than kMaxPassOnNesting such instances.
bool MayNestInstance(const TAbsBaseElement* Owner) {
  int N = 0;
  TChainGuard Guard;
  for (const TAbsBaseElement* E = Owner; E != nullptr && (E->IsFieldInstance() || E->IsPropertyInstance());
       E = E->Owner) {
    if (!Guard.Next(E)) return false;
    if (MadeByPassOn(E) && ++N >= kMaxPassOnNesting) return false;
  }
  return true;
}

thread_local size_t tlPassDepth = 0;
thread_local std::unordered_set<TPassKey, TPassKeyHash> tlPassed;

struct TPassGuard {
  bool Ok;
  // An element met too deep is marked as well: it does not start a new
  // chain when it is met again nearer the start.
  TPassGuard(const void* P, TPassSite Site)
      : Ok(tlPassed.insert(TPassKey{P, Site}).second && tlPassDepth < kMaxNesting) {
    if (Ok) ++tlPassDepth;
  }
  ~TPassGuard() {
    if (Ok && --tlPassDepth == 0) tlPassed.clear();
  }
  TPassGuard(const TPassGuard&) = delete;
  TPassGuard& operator=(const TPassGuard&) = delete;
};

}  // namespace

// =============================================================================
// TAbsTypedElement
// =============================================================================

namespace {

// Keeps Bottom on each type of the walk from First to Last, a chain of
// types alone that ends, and marks those after First walked through.
void KeepAlong(const TPascalType* First, const TPascalType* Last, TAbsBaseElement* Bottom, uint32_t Epoch) {
  for (const TPascalType* P = First;; P = static_cast<const TPascalType*>(P->PasType)) {
    if (P != First) P->MarkWalkedThrough();
    if (P->KeptBottom(First->Globals, Epoch) == nullptr) P->KeepBottom(Bottom, Epoch);
    if (P == Last) return;
  }
}

}  // namespace

// Down the PasType links to the type at the end. The answer is kept on the
// types of the walk when nothing but types lead from the first of them to
// a type that ends the chain, so that a long chain of aliases is walked
// once; a later walk stops at the first type that keeps an answer.
TAbsBaseElement* TAbsTypedElement::GetBottomType() const {
  const uint32_t Epoch = Globals != nullptr ? Globals->TypeLinkEpoch.load(std::memory_order_acquire) : 0;
  const TPascalType* First = nullptr;
  bool Keep = Epoch != 0;
  const TAbsBaseElement* Cur = this;
  TAbsBaseElement* Bottom = nullptr;
  TChainGuard Guard;
  Guard.Next(Cur);
  for (;;) {
    const TAbsTypedElement* T = AsTyped(Cur);
    if (T == nullptr) {
      // Not typed: its own answer (nil for the bases).
      Keep = false;
      Bottom = Cur->GetBottomType();
      break;
    }
    const TAbsBaseElement* Next;
    if (T->IsType()) {
      const auto* P = static_cast<const TPascalType*>(T);
      if (First == nullptr) First = P;
      if (P->Globals != Globals) Keep = false;
      if (TAbsBaseElement* Kept = P->KeptBottom(Globals, Epoch)) {
        Bottom = Kept;
        break;
      }
      if (T->PasType == nullptr || T->PasType == T) {
        Bottom = const_cast<TAbsTypedElement*>(T);
        break;
      }
      Next = T->PasType;
    } else {
      if (First != nullptr) Keep = false;
      if (T->PasType == nullptr) {
        Keep = false;
        Bottom = Globals != nullptr ? PredefinedTypeOfKind(*Globals, T->PasTypeKind) : nullptr;
        break;
      }
      Next = T->PasType;
    }
    // An alias chain that comes back on itself ends at the type where it
    // closes, which depends on where the walk began: nothing is kept.
    if (!Guard.Next(Next)) {
      Keep = false;
      Bottom = T->IsType() ? const_cast<TAbsTypedElement*>(T) : nullptr;
      break;
    }
    Cur = Next;
  }
  if (Keep && First != nullptr &&
      (Globals->ReadersKeepBottomTypes.load(std::memory_order_relaxed) || Globals->OnWriterThread()))
    KeepAlong(First, static_cast<const TPascalType*>(Cur), Bottom, Epoch);
  return Bottom;
}

bool TAbsTypedElement::IsCharPointerOfCharKind() const {
  if (PasTypeKind != ktWideChar && PasTypeKind != ktAnsiChar) return false;
  return IsPCharType(this) || IsPCharType(GetBottomType());
}

TAbsBaseElement* TAbsTypedElement::GetSteeringType() const {
  if (BaseType == nullptr)
    if (TPascalType* Element = ArrayOfConstElementType()) return Element;
  return BaseType != nullptr ? BaseType : PasType;
}

TPascalType* TAbsTypedElement::ArrayOfConstElementType() const {
  return ArrayOfConst && IsOpenArrayParameter() && Globals != nullptr ? Globals->PredefinedTypeRegister.VarRec
                                                                      : nullptr;
}

void TAbsTypedElement::Clear() {
  TAbsBaseElement::Clear();
  BaseType = nullptr;
  BaseTypeKind = ktUnknown;
  NestedOuter = nullptr;
  PasTypeKind = ktUnknown;
  DynamicLayers = 0;
  ArrayOfConst = false;
  ProcTypeSub = nullptr;
  FExpressions.reset();
}

namespace {
const TExpressionArray& NoExpressions() {
  static const TExpressionArray None;
  return None;
}
}  // namespace

const TExpressionArray& TAbsTypedElement::Expressions() const {
  return FExpressions ? FExpressions->Expressions : NoExpressions();
}
const TExpressionArray& TAbsTypedElement::LowArray() const {
  return FExpressions ? FExpressions->LowArray : NoExpressions();
}
const TExpressionArray& TAbsTypedElement::HighArray() const {
  return FExpressions ? FExpressions->HighArray : NoExpressions();
}
const std::vector<TOrdinalRange>& TAbsTypedElement::Ranges() const {
  static const std::vector<TOrdinalRange> None;
  return FExpressions ? FExpressions->Ranges : None;
}

TTypedExpressions& TAbsTypedElement::EditExpressions() {
  if (!FExpressions) FExpressions = std::make_unique<TTypedExpressions>();
  return *FExpressions;
}

void TAbsTypedElement::Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc,
                              TParserContextBase* Context) {
  TAbsTypedElement* Src = AsTyped(Source);
  if (Src == nullptr) throw EInvalidCast();
  TAbsBaseElement::Assign(Source, Handler, Loc, Context);
  BaseType = Src->BaseType;
  BaseTypeKind = Src->BaseTypeKind;
  // The source's expressions replace this element's; its array bounds and
  // ranges only when it has some.
  TTypedExpressions Next{Src->Expressions(), Src->LowArray().empty() ? LowArray() : Src->LowArray(),
                         Src->HighArray().empty() ? HighArray() : Src->HighArray(),
                         Src->Ranges().empty() ? Ranges() : Src->Ranges()};
  if (Next.Expressions.empty() && Next.LowArray.empty() && Next.HighArray.empty() && Next.Ranges.empty())
    FExpressions.reset();
  else
    EditExpressions() = std::move(Next);
  NestedOuter = Src->NestedOuter;
  PasTypeKind = Src->PasTypeKind;
  DynamicLayers = Src->DynamicLayers;
  ArrayOfConst = Src->ArrayOfConst;
  ProcTypeSub = Src->ProcTypeSub;
}

std::string TAbsTypedElement::ShortDescription() const {
  return TAbsBaseElement::ShortDescription() + " PTK=" + PasTypeKindName(PasTypeKind) +
         " PT=" + ElementDebugName(PasType) + " BT=" + ElementDebugName(BaseType) +
         " BTK=" + PasTypeKindName(BaseTypeKind);
}

void TAbsTypedElement::TakeDeclaredType(TAbsBaseElement* Type) {
  const TAbsTypedElement* Typed = AsTyped(Type);
  SetPasType(Type);
  SetPasTypeKind(TypeKindOf(Type));
  BaseType = Typed != nullptr ? Typed->BaseType : nullptr;
  BaseTypeKind = Typed != nullptr ? Typed->BaseTypeKind : uint8_t{ktUnknown};
}

TAbsBaseElement* TAbsTypedElement::GetBaseType() {
  if (BaseType == nullptr && PasType != nullptr) {
    // Filling it in is a change of the declaration.
    if (Globals != nullptr) KIV_WRITER_ONLY(*Globals);
    BaseType = PasType;
  }
  return BaseType;
}

// No guard of its own: a record being laid out has no size until its
// layout is done (TypeLayout), which ends the cycles of malformed source.
int32_t TAbsTypedElement::TypeSize() const {
  if (Globals == nullptr) return 0;
  int32_t Size = 0;
  return GetTypeSize(Globals->Settings.Target, GetBottomType(), PasTypeKind, Size) ? Size : 0;
}

bool TAbsTypedElement::IsOrInheritsFromNameId(int32_t Atom) const {
  return NameId == Atom || InheritsFromNameId(Atom);
}

bool TAbsTypedElement::InheritsFromNameId(int32_t Atom) const {
  TChainGuard Guard;
  Guard.Next(this);
  int Steps = 0;
  for (const TAbsBaseElement* O = Owner; O != nullptr && Guard.Next(O); O = O->Owner) {
    if (O->NameId == Atom) return true;
    // A deep hierarchy asks the run's kept answers, once it has them.
    if (++Steps == kShortOwnerChain && Globals != nullptr)
      if (const int Kept = Globals->Indexes.AncestorNamed(this, Atom); Kept >= 0) return Kept == 1;
  }
  return false;
}

bool IsSameUnresolvedType(const TAbsBaseElement* A, const TAbsBaseElement* B) {
  const TPascalType* TA = AsType(A);
  const TPascalType* TB = AsType(B);
  if (TA == nullptr || TB == nullptr || TA->NameId < 0 || TA->NameId != TB->NameId) return false;
  if (TA->IsDeclared() || TA->IsPredefined() || TB->IsDeclared() || TB->IsPredefined()) return false;
  return TA->PasTypeKind == TB->PasTypeKind || TA->PasTypeKind == ktUnknown || TB->PasTypeKind == ktUnknown;
}

bool TAbsTypedElement::SameParameterAs(const TAbsTypedElement* Other) const {
  return Other != nullptr && NameId == Other->NameId && SameParameterTypeAs(Other);
}

bool TAbsTypedElement::SameParameterTypeAs(const TAbsTypedElement* Other) const {
  if (Other == nullptr || ParamKind() != Other->ParamKind()) return false;
  if (PasType == nullptr && Other->PasType == nullptr && PasTypeKind == Other->PasTypeKind) return true;
  // The same type: two untyped parameters of different kinds are not alike.
  if (PasType != nullptr && PasType == Other->PasType) return true;
  const TPascalType* A = AsType(PasType);
  const TPascalType* B = AsType(Other->PasType);
  if (A != nullptr && B != nullptr && A->IsSameTypeAs(B)) return true;
  // Two uses of one undeclared type name (each place may have its own
  // placeholder for it).
  if (IsSameUnresolvedType(A, B)) return true;
  if (BaseType != nullptr || Other->BaseType != nullptr) return BaseType == Other->BaseType;
  return BaseTypeKind == Other->BaseTypeKind && BaseTypeKind != ktUnknown;
}

void TAbsTypedElement::SetNestedOuter(TAbsBaseElement* Type) {
  if (Type == NestedOuter) return;
  NestedOuter = Type;
  if (TPascalType* T = AsType(Type)) T->AddMember(this);
}

namespace {

// A type name the run cannot resolve here (its unit is not read) that the
// run knows as an interface's elsewhere: a class lists it among the
// interfaces it implements, or a unit declares an interface of that name.
// A name the run knows nothing of is not taken as anything.
bool NamesKnownInterface(const TAbsTypedElement& Type) {
  const TPascalType* T = AsType(&Type);
  if (T == nullptr || T->IsDeclared() || T->IsPredefined() || T->Globals == nullptr) return false;
  // A unit that sees this placeholder lists it among a class's interfaces.
  if (T->PasTypeKind == ktInterface || T->PasTypeKind == ktDispInterface) return true;
  if (T->PasTypeKind != ktUnknown) return false;
  const TIdList* Types = T->Globals->SymbolLists.Get(slTypes);
  return Types != nullptr && T->Globals->Indexes.NamesKnownInterface(*Types, T->NameId);
}

// The kinds whose values the compiler initialises and finalises itself.
bool IsManagedKind(int K) {
  return K == ktAnsiString || K == ktUnicodeString || K == ktArrayDyn || K == ktInterface || K == ktWideString ||
         K == ktVariant || K == ktOleVariant;
}

bool IsVarFieldOrFieldInstance(const TAbsElement* E) {
  return E->IsVariable() || E->IsField() || E->IsFieldInstance();
}

// A static array is as managed as its elements.
bool HasManagedElements(const TAbsTypedElement& Array) {
  if (IsManagedKind(Array.BaseTypeKind)) return true;
  const TAbsTypedElement* Element = AsTyped(Array.BaseType);
  return Element != nullptr && Element != &Array && Element->IsManaged();
}

}  // namespace

bool TAbsTypedElement::IsManaged() const {
  if (IsLocatedResultVar()) return false;
  // An open array is no dynamic array the compiler counts and clears.
  if (IsOpenArrayParameter()) return HasManagedElements(*this);
  if (IsManagedKind(PasTypeKind)) return true;
  if (PasTypeKind == ktArrayStat) return HasManagedElements(*this);
  if (IsType()) return HasFlag(efManagedType);
  if (IsVarFieldOrFieldInstance(this)) {
    const TAbsTypedElement* T = AsTyped(PasType);
    if (T == nullptr) return false;
    return T->IsManagedMarked() || NamesKnownInterface(*T);
  }
  return false;
}

bool TAbsTypedElement::IsManagedMarked() const {
  const TAbsTypedElement* E = this;
  TChainGuard Guard;
  while (E != nullptr && Guard.Next(E)) {
    if (E->IsType()) return E->HasFlag(efManagedType);
    if (!IsVarFieldOrFieldInstance(E)) return false;
    E = AsTyped(E->PasType);
  }
  return false;
}

bool TAbsTypedElement::HasManagedRecordOperator(const char* Name) const {
  const TAbsTypedElement* E = this;
  TChainGuard Guard;
  while (E != nullptr && Guard.Next(E)) {
    if (E->IsType()) {
      if (!E->IsRecordType() || Globals == nullptr || !HasManagedRecords(Globals->Settings.Target)) return false;
      const int32_t Atom = Globals->LookupName(Name);
      return Atom >= 0 && static_cast<const TPascalType*>(E)->HasClassOperator(Atom);
    }
    if (!E->IsVariable() && !E->IsField()) return false;
    E = AsTyped(E->PasType);
  }
  return false;
}

bool TAbsTypedElement::IsLocatedResultVar() const {
  return HasFlag(efResultVar) && !(ModIdx == -1 && DeclBegins == -1);
}

bool TAbsTypedElement::IsComponentClass() const {
  return Globals && IsOrInheritsFromNameId(Globals->WellKnown.TComponent);
}
bool TAbsTypedElement::IsBevelClass() const { return Globals && IsOrInheritsFromNameId(Globals->WellKnown.TBevel); }
bool TAbsTypedElement::IsButtonClass() const {
  if (!Globals) return false;
  const TWellKnownNames& W = Globals->WellKnown;
  return IsOrInheritsFromNameId(W.TButton) || IsOrInheritsFromNameId(W.TButtonControl) ||
         IsOrInheritsFromNameId(W.TSpeedButton);
}
bool TAbsTypedElement::IsCheckBoxClass() const {
  return Globals && IsOrInheritsFromNameId(Globals->WellKnown.TCustomCheckBox);
}
bool TAbsTypedElement::IsLabelClass() const { return Globals && IsOrInheritsFromNameId(Globals->WellKnown.TLabel); }
bool TAbsTypedElement::IsMenuItemClass() const {
  return Globals && IsOrInheritsFromNameId(Globals->WellKnown.TMenuItem);
}
bool TAbsTypedElement::IsRadioButtonClass() const {
  return Globals && IsOrInheritsFromNameId(Globals->WellKnown.TRadioButton);
}
bool TAbsTypedElement::IsStaticTextClass() const {
  if (!Globals) return false;
  return IsOrInheritsFromNameId(Globals->WellKnown.TStaticText) ||
         IsOrInheritsFromNameId(Globals->WellKnown.TCustomStaticText);
}

bool TAbsTypedElement::IsExceptionClass() const {
  if (!Globals) return false;
  const TAbsTypedElement* E = this;
  TChainGuard Guard;
  while (E != nullptr && Guard.Next(E)) {
    if (E->IsOrInheritsFromNameId(Globals->WellKnown.Exception)) return true;
    if (E->GetDisplayName().find("Exception") != std::string::npos) return true;
    const TAbsBaseElement* Bottom = E->GetBottomType();
    if (Bottom == nullptr || Bottom == E) return false;
    E = AsTyped(Bottom);
  }
  return false;
}

// =============================================================================
// TMembers
// =============================================================================

bool TMembers::IsClassList() const { return OwnerType != nullptr && this == &OwnerType->ClassMembers; }

namespace {

// Whether E answers a lookup of NameId (or a one-parameter generic's base
// name GenericKey) of Kind with ArgCount arguments.
bool MatchesLookup(const TAbsBaseElement* E, int32_t NameId, int32_t GenericKey, uint8_t Kind, int ArgCount) {
  if (E == nullptr || ((E->NameId != NameId) & (E->GenericBaseNameId != GenericKey))) return false;
  if (Kind != 0 && ElementIdKind(E) != Kind) return false;
  return ArgCount == -1 || !E->IsSubprog() || AcceptsArgCount(static_cast<const TAbsSubprog*>(E), ArgCount);
}

}  // namespace

// The last member of the list (declaration order) that answers the lookup
// by the name's atom, else the last one that answers it by the atom of the
// name of a one-parameter generic: a name written without type arguments
// is the plain member where there is one (Instance beside Instance<I>).
TAbsBaseElement* TMembers::LastMatch(int32_t NameId, uint8_t Kind, int ArgCount) const {
  // No element holds -2 as the base name of a generic: a nameless lookup
  // matches nameless members only.
  const int32_t GenericKey = NameId != 0 ? NameId : -2;
  if (FIndex == nullptr || FIndex->Indexed != Items.size()) {
    for (const auto& [Named, Based] : {std::pair{NameId, -2}, std::pair{-2, GenericKey}})
      for (auto It = Items.rbegin(); It != Items.rend(); ++It)
        if (MatchesLookup(*It, Named, Based, Kind, ArgCount)) return *It;
    return nullptr;
  }
  for (const auto* Index : {&FIndex->ByName, &FIndex->ByGenericBase}) {
    const auto Listed = Index->find(Index == &FIndex->ByName ? NameId : GenericKey);
    if (Listed == Index->end()) continue;
    for (auto It = Listed->second.rbegin(); It != Listed->second.rend(); ++It)
      if (TAbsBaseElement* E = Items[*It]; MatchesLookup(E, NameId, GenericKey, Kind, ArgCount)) return E;
  }
  return nullptr;
}

void TMembers::IndexAt(size_t Position) {
  const TAbsBaseElement* E = Items[Position];
  FIndex->Indexed = Position + 1;
  if (E == nullptr) return;
  const auto P = static_cast<uint32_t>(Position);
  FIndex->ByName[E->NameId].push_back(P);
  if (E->GenericBaseNameId != 0 && E->GenericBaseNameId != E->NameId)
    FIndex->ByGenericBase[E->GenericBaseNameId].push_back(P);
}

void TMembers::Reindex() {
  FIndex.reset();
  if (Items.size() < kIndexFrom) return;
  FIndex = std::make_unique<TNameIndex>();
  for (size_t I = 0; I < Items.size(); ++I) IndexAt(I);
}

void TMembers::Add(TAbsBaseElement* Element) {
  Items.push_back(Element);
  if (FIndex != nullptr && FIndex->Indexed + 1 == Items.size())
    IndexAt(Items.size() - 1);
  else if (Items.size() >= kIndexFrom)
    Reindex();
}

void TMembers::Erase(const TAbsBaseElement* Element) {
  const auto It = std::find(Items.begin(), Items.end(), Element);
  if (It == Items.end()) return;
  Items.erase(It);
  Reindex();
}

void TMembers::Assign(const std::vector<TAbsBaseElement*>& From) {
  Items = From;
  Reindex();
}

void TMembers::Clear() {
  Items.clear();
  Reindex();
}

bool TMembers::FindMember(int32_t NameId, TAbsBaseElement*& Found, uint8_t Kind, int ArgCount, bool SearchAncestors,
                          bool ClimbToRoot) const {
  Found = nullptr;
  if (NameId == -1 || OwnerType == nullptr) return false;

  // This list, then (with SearchAncestors) the same list of each ancestor;
  // the walk ends when the ancestor chain comes back on itself.
  const TMembers* List = this;
  TChainGuard Guard;
  Guard.Next(OwnerType);
  while (List != nullptr) {
    Found = List->LastMatch(NameId, Kind, ArgCount);
    if (Found != nullptr || !SearchAncestors) break;
    const TPascalType* Ancestor = List->OwnerType->Ancestor();
    if (Ancestor == nullptr || !Guard.Next(Ancestor)) break;
    List = IsClassList() ? &Ancestor->ClassMembers : &Ancestor->Members;
  }
  if (Found == nullptr || !ClimbToRoot) return Found != nullptr;

  // The member of the highest ancestor (instance members) that has one: one
  // walk up the chain, remembering the last ancestor that declares it.
  TChainGuard ClimbGuard;
  ClimbGuard.Next(OwnerType);
  for (const TPascalType* A = OwnerType->Ancestor(); A != nullptr && ClimbGuard.Next(A); A = A->Ancestor())
    if (TAbsBaseElement* Hit = A->Members.LastMatch(NameId, Kind, ArgCount)) Found = Hit;
  return true;
}

bool TMembers::HasMember(int32_t NameId) const {
  TAbsBaseElement* Found = nullptr;
  return FindMember(NameId, Found, 0, -1, true, false);
}

bool TMembers::AnyNamed(int32_t NameId, const std::function<bool(const TAbsBaseElement&)>& Is) const {
  const auto Answers = [&](const TAbsBaseElement* E) { return E != nullptr && E->NameId == NameId && Is(*E); };
  if (FIndex == nullptr || FIndex->Indexed != Items.size()) return std::any_of(Items.begin(), Items.end(), Answers);
  const auto Named = FIndex->ByName.find(NameId);
  if (Named == FIndex->ByName.end()) return false;
  return std::any_of(Named->second.begin(), Named->second.end(), [&](uint32_t P) { return Answers(Items[P]); });
}

bool TMembers::IsUsedFromOtherModule() const {
  for (const TAbsBaseElement* E : Items)
    if (E != nullptr && E->Refs && E->Refs->HasRefOutsideModule(E->ModIdx)) return true;
  return false;
}

void TMembers::CollectFields(std::vector<TPascalField*>& List, int& HighestVariantBranch, int& OtherCount,
                             int& VariantCount) const {
  HighestVariantBranch = 0;
  OtherCount = 0;
  VariantCount = 0;
  for (TAbsBaseElement* E : Items) {
    if (E == nullptr || !E->IsField()) continue;
    auto* F = static_cast<TPascalField*>(E);
    List.push_back(F);
    if (F->IsVariantField()) {
      ++VariantCount;
      HighestVariantBranch = std::max<int>(HighestVariantBranch, F->CaseBranchIndex);
    } else {
      ++OtherCount;
    }
  }
}

void TMembers::CollectVariantFields(std::vector<TPascalField*>& List, int& HighestVariantBranch) const {
  HighestVariantBranch = 0;
  for (TAbsBaseElement* E : Items) {
    if (E == nullptr || !E->IsField() || !E->IsVariantField()) continue;
    auto* F = static_cast<TPascalField*>(E);
    List.push_back(F);
    HighestVariantBranch = std::max<int>(HighestVariantBranch, F->CaseBranchIndex);
  }
}

// =============================================================================
// TPascalType
// =============================================================================

TPascalType::TPascalType(TAnalysisGlobals* AGlobals)
    : TAbsTypedElement(AGlobals, TElemClass::PascalType), ClassMembers(this), Members(this) {}

std::string TPascalType::GetQualifiedName() const { return GetDisplayName(); }

// The run's index of implementors hears of every change of a type's interfaces.
void TPascalType::AddInterface(TPascalType* Interface) {
  Interfaces.push_back(Interface);
  if (Globals != nullptr) Globals->Indexes.NoteInterfacesChanged(this);
}

void TPascalType::Clear() {
  TAbsTypedElement::Clear();
  Members.Clear();
  Interfaces.clear();
  HelpedBy.clear();
  EventProperties.clear();
  ClassMembers.Clear();
  DefaultProperty = nullptr;
  Helps = nullptr;
  FEnumSize = 0;
  FRecordAlign = 0;
  FDeepVariants = false;
  FTaggedVariants = false;
  FTaggedNestedVariants = false;
}

TAbsBaseElement* TPascalType::GetSteeringType() const { return const_cast<TPascalType*>(this); }

TAbsBaseElement* TPascalType::KeptBottom(const TAnalysisGlobals* G, uint32_t Epoch) const {
  if (Epoch == 0 || G != Globals || FKeptEpoch.load(std::memory_order_acquire) != Epoch) return nullptr;
  return FKeptBottom.load(std::memory_order_relaxed);
}

void TPascalType::KeepBottom(TAbsBaseElement* Bottom, uint32_t Epoch) const {
  FKeptBottom.store(Bottom, std::memory_order_relaxed);
  FKeptEpoch.store(Epoch, std::memory_order_release);
}

void TPascalType::MarkWalkedThrough() const {
  if (!FWalkedThrough.load(std::memory_order_relaxed)) FWalkedThrough.store(true, std::memory_order_relaxed);
}

void TPascalType::NoteLinkChanged() {
  FKeptEpoch.store(0, std::memory_order_relaxed);
  if (Globals == nullptr || !FWalkedThrough.load(std::memory_order_relaxed)) return;
  // The new epoch is published after the link it follows.
  if (Globals->TypeLinkEpoch.fetch_add(1, std::memory_order_acq_rel) + 1 == 0) Globals->TypeLinkEpoch.store(1);
}

void TPascalType::SetOwner(TAbsBaseElement* NewOwner) { Owner = NewOwner; }

void TPascalType::SetPasTypeKind(uint8_t Kind) {
  PasTypeKind = Kind;
  if (Globals == nullptr) return;
  const TPredefinedTypeRegister& R = Globals->PredefinedTypeRegister;
  if (Kind == ktClass && this != R.RootClass) Owner = R.RootClass;
  if (Kind == ktInterface && this != R.RootInterface) Owner = R.RootInterface;
  // An alias of a class or interface (TDefault = TFileStore) descends from
  // what that type descends from: the members its ancestors declare are
  // reached through the alias too.
  if ((Kind == ktClass || Kind == ktInterface) && !IsGenericInstance())
    if (const TPascalType* Aliased = AsType(PasType);
        Aliased != nullptr && Aliased != this && Aliased->PasTypeKind == Kind && Aliased->Owner != nullptr &&
        Aliased->Owner != this)
      Owner = Aliased->Owner;
}

TPascalType* TPascalType::Ancestor() const { return AsType(Owner); }

void TPascalType::AddMember(TAbsBaseElement* Element) {
  if (Element == nullptr) return;
  if (Element->IsClassLevelMember())
    ClassMembers.Add(Element);
  else
    Members.Add(Element);
}

namespace {

void EraseFirstNamed(TMembers& List, int32_t NameId) {
  auto It = std::find_if(List.Items.begin(), List.Items.end(),
                         [NameId](const TAbsBaseElement* E) { return E != nullptr && E->NameId == NameId; });
  if (It != List.Items.end()) List.Erase(*It);
}

}  // namespace

// Kept without a caller yet: takes a member back out of a type's member lists by name.
void TPascalType::RemoveMember(int32_t NameAtom) {
  if (Members.HasMember(NameAtom))
    EraseFirstNamed(Members, NameAtom);
  else if (ClassMembers.HasMember(NameAtom))
    EraseFirstNamed(ClassMembers, NameAtom);
}

void TPascalType::CopyMemberLists(const TPascalType* Source) {
  if (Source == nullptr || Source == this) return;
  Members.Assign(Source->Members.Items);
  ClassMembers.Assign(Source->ClassMembers.Items);
}

void TPascalType::AppendMembersTo(std::vector<TAbsBaseElement*>& List) const {
  List.insert(List.end(), Members.Items.begin(), Members.Items.end());
}

bool TPascalType::HasClassOperator(int32_t NameAtom) const {
  TAbsBaseElement* Found = nullptr;
  return ClassMembers.FindMember(NameAtom, Found, 0, -1, true, false) && Found->IsOperator();
}

bool TPascalType::ImplementsInterface(const TPascalType* Interface) const {
  if (Interface == nullptr) return false;
  // An alias (System's IUnknown = IInterface) is the interface it names.
  const TAbsBaseElement* Wanted = Interface->GetBottomType();
  if (Wanted == nullptr) Wanted = Interface;
  // An instance of a generic interface (IList<TItem>) is implemented where
  // the generic is listed: a generic class's instances keep the list of
  // their generic (TList<T> = class(TInterfacedObject, IList<T>)).
  const TAbsBaseElement* WantedGeneric = Wanted->BaseGenericType;
  // The class or one of its ancestors lists the interface, an alias of it,
  // or an interface that inherits from it.
  TChainGuard Classes;
  for (const TPascalType* C = this; C != nullptr && Classes.Next(C); C = AsType(C->Owner))
    for (const TPascalType* Listed : C->Interfaces) {
      TChainGuard Ancestors;
      for (const TAbsBaseElement* I = Listed != nullptr ? Listed->GetBottomType() : nullptr;
           I != nullptr && Ancestors.Next(I); I = I->Owner)
        if (I == Wanted || I == Interface || (WantedGeneric != nullptr && I == WantedGeneric && I->GenericParams))
          return true;
    }
  return false;
}

bool TPascalType::InterfacesMayHaveMember(int32_t NameAtom) const {
  for (const TPascalType* I : Interfaces) {
    if (I == nullptr) continue;
    // A method reference type has one method, Invoke, which it does not
    // declare as a member.
    if (!I->IsDeclaredOrPredefined() || (I->ProcTypeSub != nullptr && I->ProcTypeSub->IsMethodReference()))
      return true;
    if (I->FindMemberWithHelpers(NameAtom, nullptr, nullptr, true, -1, true) != nullptr) return true;
  }
  return false;
}

// A placeholder, or an alias that repeats the name of a type of a unit the
// run does not reach (TValue = System.Rtti.TValue): both stand for that one
// type, and a helper for either serves every value typed by the other.
bool TPascalType::StandsForTypeNotFound() const { return !IsDeclaredOrPredefined() || RepeatsUnresolvedName(); }

void TPascalType::AddHelper(TPascalType* Helper) {
  // This type and, through the run's type list, every class or object type
  // derived from it, each once (a cyclic hierarchy ends the walk).
  // The direct descendants of every type, from one pass over the type list.
  std::unordered_multimap<const TAbsBaseElement*, TPascalType*> Descendants;
  if (const TIdList* Types = Globals != nullptr ? Globals->SymbolLists.Get(slTypes) : nullptr)
    for (TAbsElement* E : Types->Items) {
      TPascalType* D = AsType(E);
      if (D != nullptr && D->Owner != nullptr && (D->PasTypeKind == ktClass || D->PasTypeKind == ktOldObject))
        Descendants.emplace(D->Owner, D);
    }
  std::vector<TPascalType*> Work{this};
  std::unordered_set<const TPascalType*> Seen{this};
  while (!Work.empty()) {
    TPascalType* T = Work.back();
    Work.pop_back();
    if (T->Helps != nullptr || Helper == T) continue;
    T->HelpedBy.push_back(Helper);
    if (T == this && StandsForTypeNotFound() && Globals != nullptr)
      Globals->PlaceholderHelpers.emplace(NameId, Helper);
    const auto [First, Last] = Descendants.equal_range(T);
    for (auto It = First; It != Last; ++It)
      if (Seen.insert(It->second).second) Work.push_back(It->second);
  }
}

void TPascalType::CollectHelpers(std::vector<TPascalType*>& List) const {
  TChainGuard Guard;
  for (const TPascalType* T = this; T != nullptr && Guard.Next(T); T = T->Ancestor())
    for (TPascalType* H : T->HelpedBy)
      if (H != this && std::find(List.begin(), List.end(), H) == List.end()) List.push_back(H);
  if (!StandsForTypeNotFound() || Globals == nullptr) return;
  const auto [First, Last] = Globals->PlaceholderHelpers.equal_range(NameId);
  for (auto It = First; It != Last; ++It)
    if (std::find(List.begin(), List.end(), It->second) == List.end()) List.push_back(It->second);
}

namespace {

// The declaring type of Near lies strictly below that of Far in Near's
// ancestry.
bool DeclaredBelow(const TAbsBaseElement* Near, const TAbsBaseElement* Far) {
  const TPascalType* NearOwner = AsType(Near->Owner);
  const TPascalType* FarOwner = AsType(Far->Owner);
  if (NearOwner == nullptr || FarOwner == nullptr || NearOwner == FarOwner) return false;
  TChainGuard Guard;
  for (const TPascalType* A = NearOwner->Ancestor(); A != nullptr && Guard.Next(A); A = A->Ancestor())
    if (A == FarOwner) return true;
  return false;
}

// The instance member of the name, unless a class member of the name is
// declared in a type nearer than it: a class function Create of a class
// hides the constructor of its ancestors as an instance method would.
void FindNearestMember(const TPascalType& Type, int32_t NameAtom, TAbsBaseElement*& Hit, int ArgCount) {
  Type.Members.FindMember(NameAtom, Hit, 0, ArgCount, true, false);
  if (Hit == nullptr) return;
  // A class constructor or destructor runs by itself and is never called by
  // name: TLogger.Create(Renderer) still makes an object where TLogger
  // declares a class constructor Create.
  TAbsBaseElement* ClassHit = nullptr;
  if (Type.ClassMembers.FindMember(NameAtom, ClassHit, 0, ArgCount, true, false) && !ClassHit->IsConstructor() &&
      !ClassHit->IsDestructor() && DeclaredBelow(ClassHit, Hit))
    Hit = ClassHit;
}

}  // namespace

TAbsBaseElement* TPascalType::FindMemberWithHelpers(int32_t NameAtom, const TAbsElement* ContextElement,
                                                    const std::vector<TModIndex>* ModIndexes, bool WithHelpers,
                                                    int ArgCount, bool MembersFirst) const {
  TAbsBaseElement* Hit = nullptr;
  if (MembersFirst) FindNearestMember(*this, NameAtom, Hit, ArgCount);

  if (WithHelpers && Hit == nullptr) {
    std::vector<TPascalType*> Helpers;
    CollectHelpers(Helpers);
    std::vector<TAbsBaseElement*> Hits;
    for (const TPascalType* H : Helpers) {
      if (H == this || H == nullptr) continue;
      if (TAbsBaseElement* E = H->FindMemberWithHelpers(NameAtom, ContextElement, ModIndexes, false, ArgCount, false))
        Hits.push_back(E);
    }
    // A member the helper inherits from a class of this type's own ancestry
    // is no helper's; of a type the run does not know (a placeholder) the
    // ancestry is unknown, and only what helpers declare is taken.
    auto Acceptable = [this](const TAbsBaseElement* E) {
      if (E->Owner == nullptr) return false;
      if (IsDeclaredOrPredefined()) return !IsStrictAncestorOf(E->Owner, this);
      const TPascalType* Declaring = AsType(E->Owner);
      return Declaring != nullptr && Declaring->IsHelper();
    };
    auto FirstIn = [&](TModIndex M) -> TAbsBaseElement* {
      for (auto It = Hits.rbegin(); It != Hits.rend(); ++It)
        if (Acceptable(*It) && (*It)->GetModIdx() == M) return *It;
      return nullptr;
    };
    if (!Hits.empty()) {
      if (TAbsBaseElement* E = FirstIn(GetModIdx())) return E;
      if (ContextElement != nullptr)
        if (TAbsBaseElement* E = FirstIn(ContextElement->GetModIdx())) return E;
      if (ModIndexes != nullptr)
        for (auto It = ModIndexes->rbegin(); It != ModIndexes->rend(); ++It)
          if (TAbsBaseElement* E = FirstIn(*It)) return E;
    }
  }

  if (!MembersFirst) FindNearestMember(*this, NameAtom, Hit, ArgCount);
  const bool CheckAccess = ContextElement != nullptr && IsStructuredType();
  // A protected member is visible through a class declared in the unit that
  // names it, though its ancestor declares the member in another unit: the
  // class that only redeclares its ancestor (TAccess = class(TBase)) and a
  // cast to it reach TBase's protected members.
  const auto Accessible = [&](const TAbsBaseElement* H) {
    return IsMemberAccessibleFrom(H, ContextElement) ||
           (H->GetVisibility() == efProtected && GetModIdx() == ContextElement->GetModIdx());
  };
  if (Hit != nullptr && CheckAccess && !Accessible(Hit)) Hit = nullptr;
  if (Hit == nullptr) {
    ClassMembers.FindMember(NameAtom, Hit, 0, ArgCount, true, false);
    if (Hit != nullptr && CheckAccess && !Accessible(Hit)) Hit = nullptr;
  }
  if (Hit == nullptr && WithHelpers && Helps != nullptr && Helps != this)
    Hit = Helps->FindMemberWithHelpers(NameAtom, ContextElement, ModIndexes, false, ArgCount, false);
  return Hit;
}

TAbsBaseElement* TPascalType::FindMemberOfKind(int32_t NameAtom, uint8_t Kind, bool ClassOnly) const {
  TAbsBaseElement* Hit = nullptr;
  if (!ClassOnly && Members.FindMember(NameAtom, Hit, Kind, -1, true, false)) return Hit;
  ClassMembers.FindMember(NameAtom, Hit, Kind, -1, true, false);
  return Hit;
}

TAbsBaseElement* TPascalType::FindConstructorForArgs(int ArgCount) const {
  for (TAbsBaseElement* E : Members.Items)
    if (E != nullptr && E->IsConstructor() && AcceptsArgCount(static_cast<TAbsSubprog*>(E), ArgCount)) return E;
  return nullptr;
}

bool TPascalType::IsSameTypeAs(const TPascalType* Other) const {
  // Equal up to one alias step, or one type by IsSameTypeIdentity. Two
  // types that alias nothing are the same only when they are one type, the
  // System unit's names of one integer type, or instances of one generic
  // with the same type arguments (each unit that writes TArray<Integer> has
  // its own).
  if (Other == nullptr) return false;
  if (Other == this || PasType == Other || Other->PasType == this || IsSameUnseenType(this, Other)) return true;
  if (PasType != nullptr && PasType == Other->PasType) return true;
  if (IsSameTypeIdentity(this, Other)) return true;
  // A type nested in a generic is copied into each instance: two copies are
  // one type where their instances are. The generic's own type is none of
  // them: what it stands for depends on where it is seen from
  // (IsCopySeenFrom). An alias of such a type stands for it (TItems =
  // TOuter<Integer>.TInner).
  const auto Nested = [](const TPascalType* T) {
    const TPascalType* Aliased = AsType(T->PasType);
    return Aliased != nullptr && Aliased->IsNestedType() && Aliased->PasTypeKind == T->PasTypeKind ? Aliased : T;
  };
  const TPascalType* Near = Nested(this);
  const TPascalType* Far = Nested(Other);
  const TAbsBaseElement* Own = Near->GenericMember();
  const TAbsBaseElement* FarOwn = Far->GenericMember();
  if (Own != nullptr && Own == FarOwn) {
    const TPascalType* Outer = AsType(Near->NestedOuter);
    return Outer != nullptr && Outer->IsSameTypeAs(AsType(Far->NestedOuter));
  }
  // An alias of an instance stands for that instance (TNames = TList<string>).
  const auto Instance = [](const TPascalType* T) {
    const TPascalType* Aliased = T->IsGenericInstance() ? nullptr : AsType(T->PasType);
    return Aliased != nullptr && Aliased->IsGenericInstance() ? Aliased : T;
  };
  const TPascalType* A = Instance(this);
  const TPascalType* B = Instance(Other);
  if (A == B) return true;
  if (A->BaseGenericType == nullptr || A->BaseGenericType != B->BaseGenericType || !A->IsGenericInstance() ||
      !B->IsGenericInstance() || A->GenericArgs == nullptr || B->GenericArgs == nullptr)
    return false;
  const TTypeList& Args = *A->GenericArgs;
  const TTypeList& OtherArgs = *B->GenericArgs;
  if (Args.size() != OtherArgs.size()) return false;
  for (size_t I = 0; I < Args.size(); ++I)
    if (Args[I] != OtherArgs[I] && (Args[I] == nullptr || !Args[I]->IsSameTypeAs(OtherArgs[I]))) return false;
  return true;
}

bool TPascalType::IsOwnerOf(const TAbsElement* Element) const {
  const TAbsBaseElement* B = AsBase(Element);
  if (B == nullptr || B->Owner == nullptr) return false;
  if (B->Owner == this) return true;
  return std::find(HelpedBy.begin(), HelpedBy.end(), B->Owner) != HelpedBy.end();
}

bool TPascalType::IsOwnerInAncestry(const TAbsElement* Element) const {
  TChainGuard Guard;
  for (const TPascalType* T = this; T != nullptr && Guard.Next(T); T = T->Ancestor())
    if (T->IsOwnerOf(Element)) return true;
  return false;
}

bool TPascalType::IsInOwnerChainOf(const TAbsElement* Element) const { return IsOwnerInAncestry(Element); }

void TPascalType::UpdateManagedFlags() {
  // One managed field makes the compiler initialise and finalise the whole
  // record: such a record never starts out with a stale value there.
  for (const TAbsBaseElement* E : Members.Items)
    if (E != nullptr && (E->IsField() || E->IsProperty()) && static_cast<const TAbsTypedElement*>(E)->IsManaged()) {
      SetFlag(efRecordWithManagedField, true);
      SetFlag(efManagedType, true);
      return;
    }
}

// A copy of Param that belongs to Routine, unfiled: it is a parameter of an
// instance's member, declared nowhere.
TPascalParameter* TPascalType::OwnParameterCopy(TPascalParameter* Param, TAbsSubprog* Routine) {
  if (Globals == nullptr) return Param;
  const TLoc Loc{Param->ModIdx, Param->DeclBegins};
  TPascalParameter* Copy = Globals->Pools.TakePascalParameter(Param->GetName(), Loc, Param->GetScope(),
                                                             Param->ParamKind());
  Copy->Assign(Param, nullptr, Loc, nullptr);
  Copy->SubprogOwner = Routine;
  return Copy;
}

namespace {

// Whether Member stands in Type's lists only because Type aliases the type
// that holds it (TKids = TBox<TNode<T>>): it is neither Type's own member
// nor a type nested in Type. An alias of the type it is nested in (TSame =
// TWalk<T>) holds itself so.
bool IsTakenOverMember(const TAbsBaseElement& Member, const TPascalType& Type) {
  const TAbsTypedElement* Typed = AsTyped(&Member);
  return Member.Owner != &Type && (Typed == nullptr || Typed->NestedOuter != &Type);
}

}  // namespace

bool TPascalType::IsDeclaredInGeneric(const TPascalType& Type) {
  TChainGuard Guard;
  for (const TPascalType* Outer = AsType(Type.NestedOuter); Outer != nullptr && Guard.Next(Outer);
       Outer = AsType(Outer->NestedOuter))
    if (Outer->IsGeneric()) return true;
  return false;
}

void TPascalType::SubstituteMemberType(TAbsBaseElement* OldType, TAbsBaseElement* NewType) {
  const std::vector<TAbsBaseElement*> All = [this] {
    std::vector<TAbsBaseElement*> V = Members.Items;
    V.insert(V.end(), ClassMembers.Items.begin(), ClassMembers.Items.end());
    return V;
  }();
  for (TAbsBaseElement* E : All) {
    // A member taken over from an aliased type keeps that type's types.
    if (E == nullptr || !(E->IsTypedElement() || E->IsSubprog()) || IsTakenOverMember(*E, *this)) continue;
    if (E->PasType == OldType) E->SetPasType(NewType);
    if (TAbsTypedElement* T = AsTyped(E))
      if (T->BaseType == OldType) T->BaseType = NewType;
    if (E->IsFunctionOrOperator()) {
      TPascalVariable* R = static_cast<TPascalFunction*>(E)->ResultVar.get();
      if (R != nullptr && R->PasType == OldType) R->SetPasType(NewType);
    }
    if (TAbsSubprog* S = AsSubprog(E))
      for (TPascalParameter*& P : S->Params)
        if (P != nullptr && P->PasType == OldType) {
          // A copied member shares its parameters with the generic's member
          // until one of them changes type: the generic keeps its own.
          if (P->SubprogOwner != S) P = OwnParameterCopy(P, S);
          P->SetPasType(NewType);
        }
    if (E->IsProperty() && DefaultProperty != nullptr &&
        DefaultProperty->GetDisplayName() == E->GetDisplayName())
      DefaultProperty = E;
    // A nested type copied here names the outer type's parameters too.
    if (TPascalType* Nested = E->IsType() && E->IsNestedType() ? AsType(E) : nullptr;
        Nested != nullptr && Nested != this && Nested->NestedOuter == this)
      Nested->SubstituteMemberType(OldType, NewType);
  }
}

bool TPascalType::IsFormClass() const {
  if (PasTypeKind == ktClass)
    for (const TAbsBaseElement* E : Members.Items)
      if (E != nullptr && E->HasFlag(efFormRef)) return true;
  return Globals != nullptr && IsOrInheritsFromNameId(Globals->WellKnown.TForm);
}

void TPascalType::Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc,
                         TParserContextBase* Context) {
  TPascalType* Src = AsType(Source);
  if (Src == nullptr) throw EInvalidCast();
  // Source's lists are read from copies: Source may be this type.
  const std::vector<TAbsBaseElement*> SrcMembers = Src->Members.Items;
  const std::vector<TAbsBaseElement*> SrcClassMembers = Src->ClassMembers.Items;
  const std::vector<TPascalType*> SrcHelpedBy = Src->HelpedBy;
  const std::vector<TPascalType*> SrcInterfaces = Src->Interfaces;
  const bool SrcIsGeneric = Src->GenericParams != nullptr || IsDeclaredInGeneric(*Src);
  const bool InterfaceOwner = Src->PasTypeKind == ktInterface;
  const uint8_t SrcEnumSize = Src->FEnumSize;
  const uint8_t SrcRecordAlign = Src->FRecordAlign;
  const bool SrcDeepVariants = Src->FDeepVariants;
  const bool SrcTaggedVariants = Src->FTaggedVariants;
  const bool SrcTaggedNestedVariants = Src->FTaggedNestedVariants;

  TAbsTypedElement::Assign(Source, Handler, Loc, Context);
  FEnumSize = SrcEnumSize;
  FRecordAlign = SrcRecordAlign;
  FDeepVariants = SrcDeepVariants;
  FTaggedVariants = SrcTaggedVariants;
  FTaggedNestedVariants = SrcTaggedNestedVariants;

  // The copies of the types nested in Source, each with the type it copies.
  std::vector<std::pair<TAbsBaseElement*, TPascalType*>> NestedCopies;
  auto CopyMembers = [&](const std::vector<TAbsBaseElement*>& From) {
    if (Handler == nullptr) return;
    for (TAbsBaseElement* M : From) {
      if (M == nullptr) continue;
      // A member an alias took over from the type it names stays that
      // type's in the copy too: it is neither copied nor owned here.
      if (IsTakenOverMember(*M, *Src)) {
        AddMember(M);
        continue;
      }
      const TLoc MLoc{M->ModIdx, M->DeclBegins};
      TAbsBaseElement* E = Handler->AddObject(M->ElemClass(), M->GetName(), MLoc, M->GetScope(), InterfaceOwner);
      if (E == nullptr) continue;
      E->Assign(M, Handler, MLoc, nullptr);
      if (SrcIsGeneric) E->BaseGenericType = M;
      TPascalType* Nested = E->IsType() ? AsType(E) : nullptr;
      if (Nested == nullptr || Nested->NestedOuter != Src) {
        E->SetOwner(this);
        continue;
      }
      // A nested type's copy is nested here and found here by its name; a
      // nested class keeps its ancestor as owner.
      if (Nested->Owner == Src) Nested->SetOwner(this);
      Nested->SetNestedOuter(this);
      NestedCopies.emplace_back(M, Nested);
    }
  };
  Members.Clear();
  ClassMembers.Clear();
  CopyMembers(SrcMembers);
  CopyMembers(SrcClassMembers);
  // The members here name the copies of the nested types, not Source's own;
  // a nested class that descends from another of them descends from its copy.
  for (const auto& [Own, Copy] : NestedCopies) {
    SubstituteMemberType(Own, Copy);
    for (const auto& [Other, Descendant] : NestedCopies)
      if (Descendant->Owner == Own) Descendant->SetOwner(Copy);
  }

  DefaultProperty = Src->DefaultProperty;
  Helps = Src->Helps;
  HelpedBy.insert(HelpedBy.end(), SrcHelpedBy.begin(), SrcHelpedBy.end());
  Interfaces.insert(Interfaces.end(), SrcInterfaces.begin(), SrcInterfaces.end());
  if (Globals != nullptr && !SrcInterfaces.empty()) Globals->Indexes.NoteInterfacesChanged(this);
}

// =============================================================================
// TAbsPascalVariable
// =============================================================================

void TAbsPascalVariable::Clear() {
  TAbsTypedElement::Clear();
  LastSetAs = nullptr;
  FieldInstances.clear();
  PropertyInstances.clear();
}

void TAbsPascalVariable::Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc,
                                TParserContextBase* Context) {
  TAbsPascalVariable* Src = AsVariable(Source);
  if (Src == nullptr) throw EInvalidCast();
  TAbsTypedElement::Assign(Source, Handler, Loc, Context);
  LastSetAs = Src->LastSetAs;
  if (!Src->FieldInstances.empty()) FieldInstances = Src->FieldInstances;
  if (!Src->PropertyInstances.empty()) PropertyInstances = Src->PropertyInstances;
}

bool TAbsPascalVariable::HasReferenceOfKind() const {
  if (TAbsTypedElement::HasReferenceOfKind()) return true;
  if (!Refs) return false;
  for (int32_t i = 0; i < Refs->Count(); ++i) {
    const TRef& R = (*Refs)[i];
    if (R.Has(TRefFlag::Set) && R.Has(TRefFlag::CRef)) return true;
  }
  return false;
}

TAbsBaseElement* TAbsPascalVariable::GetSteeringType() const {
  if (LastSetAs != nullptr && LastSetAs->IsType()) return LastSetAs;
  return TAbsTypedElement::GetSteeringType();
}

bool TAbsPascalVariable::IsUsedFromOtherModule() const { return TAbsTypedElement::IsUsedFromOtherModule(); }

void TAbsPascalVariable::AddFlagToLastSetRef(int RefFlag) {
  if (!Refs) return;
  for (int32_t i = Refs->Count() - 1; i >= 0; --i) {
    TRefFlags F;
    Refs->GetRefFlags(i, F);
    if (F.Has(TRefFlag::Set)) {
      F.Include(RefFlag);
      Refs->PutRefFlags(i, F);
      return;
    }
  }
}

bool TAbsPascalVariable::HasAssignedFieldInstance() const {
  // A member of a member is written into the variable too (Q.Inner.F,
  // Q.Items[0].F): the instances nest as the designators do.
  std::vector<const TAbsPascalVariable*> Open{this};
  for (size_t Seen = 0; Seen < Open.size() && Seen < kMaxNestedInstances; ++Seen)
    for (const TPascalFieldInstance* I : Open[Seen]->FieldInstances) {
      if (I == nullptr) continue;
      if (I->Refs && I->Refs->HasSetRef()) return true;
      Open.push_back(I);
    }
  return false;
}

TPascalPropertyInstance* TAbsPascalVariable::FindPropertyInstanceByName(int32_t Atom) const {
  for (TPascalPropertyInstance* I : PropertyInstances)
    if (I != nullptr && I->NameId == Atom) return I;
  return nullptr;
}

TPascalFieldInstance* TAbsPascalVariable::FindInstanceByName(int32_t Atom) const {
  for (TPascalFieldInstance* I : FieldInstances)
    if (I != nullptr && I->NameId == Atom) return I;
  return nullptr;
}

TAbsBaseElement* TAbsPascalVariable::InstanceForMember(TPascalField* Field) const {
  for (TPascalFieldInstance* I : FieldInstances)
    if (I != nullptr && I->StrucField == Field) return I;
  return Field;
}

void TAbsPascalVariable::AddReference(const TLoc& Loc, TRefFlags RefFlags, TParserContextBase* Context) {
  AddVariableReference(Loc, RefFlags, Context);
}

namespace {

// Whether List holds Ref. Taken-over writes stand at the front of a field
// instance's list, so the search starts there.
bool HoldsRef(const TRefList& List, const TRef& Ref) {
  for (int32_t i = 0; i < List.Count(); ++i)
    if (List[i] == Ref) return true;
  return false;
}

// From this many references of the owner on, a field instance keeps what it
// read of them (TOwnerWritesScan) instead of reading them all again at
// each of its own references.
constexpr int32_t kOwnerScanKept = 64;

// The indexes of the writes among the owner's references, ascending. The
// entries before the last are read once and kept; the last one may still
// change and is read afresh.
void OwnerWriteIndexes(TPascalFieldInstance* Instance, const TRefList& From, std::vector<int32_t>& Out) {
  Out.clear();
  const int32_t Count = From.Count();
  if (Count < kOwnerScanKept || Instance->Globals == nullptr) {
    for (int32_t i = 0; i < Count; ++i)
      if (From[i].IsSet()) Out.push_back(i);
    return;
  }
  TOwnerWritesScan& Scan = Instance->Globals->Scratch().OwnerWrites[Instance];
  if (Scan.List != &From || Scan.Edits != From.WriteLayoutEdits() || Scan.Scanned > Count - 1 ||
      (Scan.Scanned > 0 && !(From[Scan.Scanned - 1].Loc == Scan.LastScanned))) {
    Scan.List = &From;
    Scan.Edits = From.WriteLayoutEdits();
    Scan.Scanned = 0;
    Scan.Writes.clear();
  }
  for (; Scan.Scanned < Count - 1; ++Scan.Scanned)
    if (From[Scan.Scanned].IsSet()) Scan.Writes.push_back(Scan.Scanned);
  if (Scan.Scanned > 0) Scan.LastScanned = From[Scan.Scanned - 1].Loc;
  Out = Scan.Writes;
  if (From[Count - 1].IsSet()) Out.push_back(Count - 1);
}

// The references of a field instance's owner that wrote the owner before
// Loc reach the instance as implicit writes, at the front of its list. What
// was written is the owner: the instance takes no part of that value (the
// object created, the cast, the source linked, the expression assigned;
// Q := nil or Q := Find(K) leaves nothing nil in Q.Link).
void CopyOwnerWrites(TPascalFieldInstance* Instance, const TLoc& Loc) {
  const TAbsBaseElement* O = Instance->Owner;
  if (O == nullptr || !O->Refs || !Instance->Refs || Instance->Refs->Count() == 0) return;
  const TRefList& From = *O->Refs;
  std::vector<int32_t> Writes;
  OwnerWriteIndexes(Instance, From, Writes);
  for (auto It = Writes.rbegin(); It != Writes.rend(); ++It) {
    TRef R = From[*It];
    if (R.Loc.ModIdx != Loc.ModIdx || R.Loc.Position > Loc.Position) continue;
    R.Flags.Include(TRefFlag::Implicit);
    R.Flags.Exclude(TRefFlag::Created);
    R.Flags.Exclude(TRefFlag::InTypecast);
    R.Flags.Exclude(TRefFlag::Typecasted);
    R.SetTag2(nullptr);
    R.SetTag4(nullptr);
    R.SetExprIndex1(0);
    R.SetValueExprIndex(0);
    if (!HoldsRef(*Instance->Refs, R)) Instance->Refs->InsertFirst(R);
  }
}

// An index follows the element read: the "[" is the current token (Items[I]),
// or comes after the member's name (Holder.Items[I], Holder.Owned[I]). A
// member an accessor reaches is not the one the index is written after.
bool IndexFollows(TParserContextBase* Context, const TRefFlags& F) {
  if (Context == nullptr) return false;
  if (Context->CurrentTokenKind() == TCtxToken::ctLeftBrack) return true;
  std::string Text;
  return !F.Has(TRefFlag::Implicit) && Context->CurrentTokenKind() == TCtxToken::ctSymbol &&
         Context->LookAheadToken(0, Text) == TCtxToken::ctLeftBrack;
}

// The element that the index after the current name (or at the current
// "[") selects is what ":=" stores into: neither a member, another index nor
// a "^" follows the "]" that closes it.
bool IndexedElementIsStored(TParserContextBase* Context) {
  constexpr int kMaxScan = 4096;
  std::string Text;
  int N = 0;
  if (Context->CurrentTokenKind() == TCtxToken::ctSymbol) {
    if (Context->LookAheadToken(0, Text) != TCtxToken::ctLeftBrack) return false;
    N = 1;
  } else if (Context->CurrentTokenKind() != TCtxToken::ctLeftBrack) {
    return false;
  }
  for (int Depth = 1; N < kMaxScan; ++N) {
    const TCtxToken K = Context->LookAheadToken(N, Text);
    if (K == TCtxToken::ctOther && (Text.empty() || Text == ";")) return false;
    if (K == TCtxToken::ctLeftBrack)
      ++Depth;
    else if (K == TCtxToken::ctRightBrack && --Depth == 0)
      return Context->LookAheadToken(N + 1, Text) == TCtxToken::ctAssignment;
  }
  return false;
}

// The member chain after the dot at or after the current name goes on
// through a pointer (R.Data^, R.Items[0]^, R.Next^.Count, PByte(R.Data)^):
// what is reached there lies outside the element, whatever its type.
bool MemberChainDereferences(TParserContextBase* Context) {
  constexpr int kMaxScan = 4096;
  std::string Text;
  int N = 0;
  if (Context->CurrentTokenKind() != TCtxToken::ctDot) {
    if (Context->LookAheadToken(0, Text) != TCtxToken::ctDot) return false;
    N = 1;
  }
  for (bool Name = true; N < kMaxScan; ++N) {
    const TCtxToken K = Context->LookAheadToken(N, Text);
    if (Name) {
      if (K != TCtxToken::ctSymbol) return false;
      Name = false;
      continue;
    }
    if (K == TCtxToken::ctCaret) return true;
    if (K == TCtxToken::ctDot) {
      Name = true;
    } else if (K == TCtxToken::ctLeftBrack || K == TCtxToken::ctLeftPar) {
      // An index or an argument list: skipped to its closing bracket.
      const TCtxToken Close = K == TCtxToken::ctLeftBrack ? TCtxToken::ctRightBrack : TCtxToken::ctRightPar;
      int Depth = 1;
      while (Depth > 0 && ++N < kMaxScan) {
        const TCtxToken In = Context->LookAheadToken(N, Text);
        if (In == TCtxToken::ctOther && (Text.empty() || Text == ";")) return false;
        if (In == K) ++Depth;
        if (In == Close) --Depth;
      }
    } else {
      // A cast closed around the member and dereferenced (PByte(R.Data)^).
      return K == TCtxToken::ctRightPar && Context->LookAheadToken(N + 1, Text) == TCtxToken::ctCaret;
    }
  }
  return false;
}

bool IsNotSelfMemberClass(const TAbsElement* E) {
  return E->IsField() || E->IsFieldInstance() || E->IsStrucProcedure() || E->IsStrucFunction() ||
         E->IsConstructor() || E->IsDestructor() || E->IsOperator() || E->IsProperty();
}

}  // namespace

TAbsBaseElement* TAbsTypedElement::IndexedDefaultProperty() const {
  if (IsType() || IsArrayType() || IsPointerType()) return nullptr;
  const TPascalType* T = AsType(PasType);
  return T != nullptr ? T->DefaultProperty : nullptr;
}

void TAbsPascalVariable::PassToDefaultProperty(TAbsBaseElement* Default, const TLoc& Loc, const TRefFlags& RefFlags,
                                               TParserContextBase* Context) {
  TPassGuard Pass(this, psDefaultProperty);
  if (!Pass.Ok) return;
  TRefFlags P = RefFlags;
  P.Exclude(TRefFlag::Read);
  P.Exclude(TRefFlag::Set);
  // The property is written only where the element it gives is what the
  // store takes (Box[0] := V); where a member or an element of that element
  // is written (Box[0].Qty := 1, Book[0][1] := V) it is read to reach it,
  // as the variable is.
  const bool Written =
      Context->InAssignmentLeftSide() && RefFlags.Has(TRefFlag::Set) && IndexedElementIsStored(Context);
  P.Include(Written ? TRefFlag::Set : TRefFlag::Read);
  if (Context->InAssignmentRightSide()) P.Include(TRefFlag::AssignSource);
  // A variable of an interface type indexed (Shelf[0]) reaches the default
  // property through the interface, as Shelf.Slots[0] does.
  if (PasTypeKind == ktInterface || PasTypeKind == ktDispInterface) P.Include(TRefFlag::ThroughInterface);
  TPascalPropertyInstance* Instance = FindPropertyInstanceByName(Default->NameId);
  if (Instance == nullptr && Default->IsProperty() && MayNestInstance(this)) {
    Instance = static_cast<TPascalProperty*>(Default)->GetInstance(this);
    if (Instance != nullptr) Instance->MadeByPassOn = true;
    if (Instance != nullptr && Globals != nullptr)
      if (TIdList* L = Globals->SymbolLists.Get(slPropertyInstances)) L->Add(Instance);
  }
  if (Instance != nullptr) Instance->AddReference(Loc, P, Context);
}

void TAbsPascalVariable::AddVariableReference(const TLoc& Loc, const TRefFlags& Given, TParserContextBase* Context) {
  TRefFlags F = Given;
  // A member reached through a variable, parameter, property or call result
  // in another unit (Engine.Limit, Holder.Engine.Hook) is used there: the
  // declared field learns it from its instance. A reference passed on into
  // a routine, or one the code does not write out, names no member there.
  if (IsFieldInstance() && !static_cast<TPascalFieldInstance*>(this)->MadeByPassOn && !Given.Has(TRefFlag::Implicit)) {
    TPascalField* Declared = static_cast<TPascalFieldInstance*>(this)->StrucField;
    if (Declared != nullptr && Loc.ModIdx != Declared->GetModIdx()) {
      Declared->UsedThroughInstanceFromOtherUnit = true;
      // A field copied into a generic instance is the generic's field there.
      if (TAbsBaseElement* Own = Declared->GenericMember(); Own != nullptr && Own->IsField())
        static_cast<TPascalField*>(Own)->UsedThroughInstanceFromOtherUnit = true;
    }
  }
  const bool Structured = IsStructuredType();

  // A member is accessed through the element: a read of the element. A
  // value of a type the run does not know (a record of a unit without its
  // source) is reached the same way where a member after the dot is written
  // (Inc(R.Left), Fill(R.Part)): that member is what is written, not the
  // element whole.
  const bool UnknownWrittenInPart = PasTypeKind == ktUnknown && F.Has(TRefFlag::Set);
  if ((Structured || UnknownWrittenInPart) && Context != nullptr) {
    std::string Text;
    // A dot after the closing parenthesis reaches a member of the element
    // when the parenthesis closes a cast of it (TItem(X).Value), but one of
    // the result when it closes the argument list of a routine known to take
    // the element (Engine.Add(X).Start): the element is then an argument. A
    // name the run does not know may be a type: Unknown(X).Value stays a
    // member of X.
    const bool ClosesArgumentList =
        Context->CurrentTokenKind() == TCtxToken::ctRightPar && !F.Has(TRefFlag::UnkP) &&
        (F.Has(TRefFlag::ValP) || F.Has(TRefFlag::ConstP) || F.Has(TRefFlag::VarP) || F.Has(TRefFlag::OutP)) &&
        !F.Has(TRefFlag::Typecasted) && !F.Has(TRefFlag::InTypecast);
    if (Context->CurrentTokenKind() == TCtxToken::ctDot ||
        (Context->LookAheadToken(0, Text) == TCtxToken::ctDot && !ClosesArgumentList)) {
      // A member of the unknown value followed through a pointer
      // (Move(Src^, R.Data^, N)) is written where the pointer leads: the
      // value itself is only read to reach it.
      if (UnknownWrittenInPart && MemberChainDereferences(Context))
        F.Exclude(TRefFlag::Set);
      else
        F = OwnerFlagsOfMemberWrite(F);
      F.Include(TRefFlag::Read);
      F.Include(TRefFlag::AlsoMemberAccess);
      RecordReference(this, Loc, F, Context);
      if (IsFieldInstance()) CopyOwnerWrites(static_cast<TPascalFieldInstance*>(this), Loc);
      return;
    }
  }
  // A pointer followed by a dot reaches a member of what it points at
  // (Exclude(Node.States, X) as Exclude(Node^.States, X), Get(Node.Count)
  // for an out parameter): a write there leaves the pointer itself as it
  // is, dereferenced to reach the member.
  if (PasTypeKind == ktPointer && F.Has(TRefFlag::Set) && Context != nullptr) {
    std::string Text;
    if (Context->CurrentTokenKind() == TCtxToken::ctDot || Context->LookAheadToken(0, Text) == TCtxToken::ctDot) {
      F = OwnerFlagsOfMemberWrite(F);
      F.Include(TRefFlag::Dereferenced);
    }
  }
  // A member reached through a qualifier.
  if (Context != nullptr && Context->InStatementKind(skInheritedCall) && IsNotSelfMemberClass(this))
    F.Include(TRefFlag::NotSelf);
  // "in" where the declaration context takes it as a write (dkSetInKeyword).
  if (Context != nullptr && Context->InDeclarationKind(dkSetInKeyword) && Context->CurrentKeywordId() == kKeywordIdIn) {
    F.Exclude(TRefFlag::Read);
    F.Include(TRefFlag::Set);
  }
  RecordReference(this, Loc, F, Context);
  // An indexed access goes to the type's default array property.
  if (TAbsBaseElement* Default = IndexedDefaultProperty(); Default != nullptr && IndexFollows(Context, F))
    PassToDefaultProperty(Default, Loc, F, Context);
  // A write of Result (or of the function's own name) inside the function.
  if ((F.Has(TRefFlag::Set) || F.Has(TRefFlag::UnkP)) && SubprogOwner != nullptr &&
      SubprogOwner->IsFunctionOrOperator() && Context != nullptr && Context->SubprogStackCount() > 0) {
    TAbsSubprog* Inner = Context->InnermostSubprog();
    if (Inner != nullptr && Inner->IsFunctionOrOperator()) {
      const bool IsResult = Globals != nullptr && NameId == Globals->WellKnown.Result &&
                            !IsBorlandPascalTarget(Globals->Settings.Target);
      if (IsResult || NameId == Inner->NameId) static_cast<TPascalFunction*>(Inner)->AddResultSet(Loc);
    }
  }
  // Earlier writes of the owner reach a field instance.
  if (IsFieldInstance()) CopyOwnerWrites(static_cast<TPascalFieldInstance*>(this), Loc);
  // A write of the whole element writes each of its field instances. A cast
  // of the element written (Inc(PByte(Obj)), Take(Pointer(Obj))) casts the
  // element: the instances take no part of it, as of the earlier writes.
  if (Given.Has(TRefFlag::Set) && Structured) WriteFieldInstances(Loc, Given, Context);
}

void TAbsPascalVariable::WriteFieldInstances(const TLoc& Loc, const TRefFlags& Written, TParserContextBase* Context,
                                             const TAbsElement* Through) {
  if (FieldInstances.empty()) return;
  TPassGuard Pass(this, psFieldInstances);
  if (!Pass.Ok) return;
  TRefFlags Implicit = Written;
  Implicit.Include(TRefFlag::Implicit);
  Implicit.Exclude(TRefFlag::InTypecast);
  Implicit.Exclude(TRefFlag::Typecasted);
  const std::vector<TPascalFieldInstance*> Instances = FieldInstances;
  for (TPascalFieldInstance* I : Instances)
    if (I != nullptr && I != this && I != Through) I->AddReference(Loc, Implicit, Context);
}

// =============================================================================
// Field and property instances
// =============================================================================

std::string TPascalFieldInstance::GetQualifiedName() const {
  // V.R.F: the names of the chain of field instances, below the qualified
  // name of the first owner that is not one.
  std::string Path = GetDisplayName();
  const TAbsBaseElement* O = Owner;
  TChainGuard Guard;
  Guard.Next(this);
  while (O != nullptr && O->IsFieldInstance() && Guard.Next(O)) {
    Path = O->GetDisplayName() + "." + Path;
    O = O->Owner;
  }
  if (O != nullptr && !O->IsFieldInstance()) Path = O->GetQualifiedName() + "." + Path;
  return Path;
}

void TPascalFieldInstance::Clear() {
  TPascalVariable::Clear();
  StrucField = nullptr;
  if (Globals != nullptr) Globals->Indexes.NoteFieldChanged(this);
  MadeByPassOn = false;
}

void TPascalFieldInstance::Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc,
                                  TParserContextBase* Context) {
  TPascalVariable::Assign(Source, Handler, Loc, Context);
  if (Source->IsFieldInstance()) {
    StrucField = static_cast<TPascalFieldInstance*>(Source)->StrucField;
    if (Globals != nullptr) Globals->Indexes.NoteFieldChanged(this);
  }
}

void TPascalPropertyInstance::Clear() {
  TPascalVariable::Clear();
  Prop = nullptr;
  if (Globals != nullptr) Globals->Indexes.NoteFieldChanged(this);
  MadeByPassOn = false;
}

namespace {

// The accessor a property instance reaches: a method of an interface
// stands for its sole implementation, as a call through the interface
// does; without one the interface's own method is called.
TAbsBaseElement* InstanceAccessor(TAbsBaseElement* Accessor) {
  if (Accessor == nullptr || !Accessor->IsSubprog()) return Accessor;
  const TPascalType* O = AsType(Accessor->Owner);
  if (O == nullptr || (O->PasTypeKind != ktDispInterface && O->PasTypeKind != ktInterface)) return Accessor;
  TAbsSubprog* Impl = nullptr;
  return FindSoleImplementorMember(Accessor, Impl) ? Impl : Accessor;
}

}  // namespace

void LinkImplicitCall(TAbsBaseElement* Called, TParserContextBase* Context) {
  if (Context == nullptr || !Called->IsSubprog() || Context->SubprogStackCount() == 0) return;
  if (TAbsSubprog* Inner = Context->InnermostSubprog()) Inner->LinkCall(static_cast<TAbsSubprog*>(Called));
}

void TPascalPropertyInstance::AddReference(const TLoc& Loc, TRefFlags RefFlags, TParserContextBase* Context) {
  RecordReference(this, Loc, RefFlags, Context);
  if (Prop == nullptr) return;
  // The object a property without index parameters gives, indexed
  // (Holder.Items[I]), is read through its type's default array property;
  // an instance a reference was passed on to is not what the index follows.
  if (TAbsBaseElement* Default = !Prop->HasIndexParams && !MadeByPassOn ? IndexedDefaultProperty() : nullptr;
      Default != nullptr && IndexFollows(Context, RefFlags))
    PassToDefaultProperty(Default, Loc, RefFlags, Context);
  TPassGuard Pass(this, psPropertyInstance);  // accessors that lead back here do not pass on again
  if (!Pass.Ok) return;
  TRefFlags P = RefFlags;
  P.Include(TRefFlag::Implicit);
  TAbsPascalVariable* OwnerVar = AsVariable(Owner);
  auto ReachField = [&](TAbsBaseElement* Accessor, const TRefFlags& F) {
    Accessor->AddReference(Loc, F, Context);
    if (!Accessor->IsField() || OwnerVar == nullptr) return;
    auto* Field = static_cast<TPascalField*>(Accessor);
    TPascalFieldInstance* I = nullptr;
    if (TAbsBaseElement* Existing = OwnerVar->InstanceForMember(Field); Existing != Field) {
      I = static_cast<TPascalFieldInstance*>(Existing);
    } else if (MayNestInstance(OwnerVar)) {
      I = Field->GetInstance(OwnerVar);
      if (I != nullptr) I->MadeByPassOn = true;
    }
    if (I != nullptr) I->AddReference(Loc, F, Context);
  };
  if (P.Has(TRefFlag::Read)) {
    if (TAbsBaseElement* R = InstanceAccessor(Prop->ReadObj)) {
      ReachField(R, P);
      LinkImplicitCall(R, Context);
      // The read takes the value the accessor returns: the class's routine
      // standing for an interface's getter is called as a function too.
      if (R != Prop->ReadObj && R->IsFunctionOrOperator()) R->SetCalledAsFunc(true);
    }
  }
  if (P.Has(TRefFlag::Set)) {
    if (TAbsBaseElement* W = InstanceAccessor(Prop->WriteObj)) {
      if (W->IsSubprog()) {
        TRefFlags WF = P;
        WF.Exclude(TRefFlag::Set);
        WF.Include(TRefFlag::Read);
        W->AddReference(Loc, WF, Context);
        LinkImplicitCall(W, Context);
      } else if (W->IsField()) {
        ReachField(W, P);
      }
    }
  }
  Prop->PassToRedeclared(Loc, P, Context);
  Prop->NoteUseAt(Loc);
}

// =============================================================================
// TPascalField, TPascalProperty
// =============================================================================

void TPascalField::Clear() {
  TAbsPascalVariable::Clear();
  UsedThroughInstanceFromOtherUnit = false;
  CaseBranchIndex = 0;
  NestedBranchIndex = 0;
}

void TPascalField::Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc,
                          TParserContextBase* Context) {
  TAbsPascalVariable::Assign(Source, Handler, Loc, Context);
  if (Source->IsField() || Source->IsProperty()) {
    CaseBranchIndex = static_cast<TPascalField*>(Source)->CaseBranchIndex;
    NestedBranchIndex = static_cast<TPascalField*>(Source)->NestedBranchIndex;
  }
}

// The owner (a type) answers for itself only, so that owners that are
// fields themselves cannot send the question round in a circle.
bool TPascalField::IsUsedFromOtherModule() const {
  return UsedThroughInstanceFromOtherUnit || TAbsPascalVariable::IsUsedFromOtherModule() ||
         (Owner != nullptr && Owner->TAbsBaseElement::IsUsedFromOtherModule());
}

bool TPascalField::IsReferencedInInterfacePart() const {
  if (TAbsPascalVariable::IsReferencedInInterfacePart()) return true;
  return Owner != nullptr && (Owner->TAbsBaseElement::IsUsedFromOtherModule() ||
                              Owner->TAbsBaseElement::IsReferencedInInterfacePart());
}

void TPascalField::AddFieldReference(const TLoc& Loc, const TRefFlags& RefFlags, TParserContextBase* Context) {
  TRefFlags F = RefFlags;
  if (IsField() && TypeKindOf(Owner) == ktClass && F.Has(TRefFlag::Read)) F.Include(TRefFlag::SafeRead);
  AddVariableReference(Loc, F, Context);
}

void TPascalField::AddReference(const TLoc& Loc, TRefFlags RefFlags, TParserContextBase* Context) {
  AddFieldReference(Loc, RefFlags, Context);
}

TPascalFieldInstance* TPascalField::FindInstance(const TAbsPascalVariable* OwnerVar) const {
  if (OwnerVar == nullptr) return nullptr;
  for (TPascalFieldInstance* I : OwnerVar->FieldInstances)
    if (I != nullptr && I->StrucField == this) return I;
  return nullptr;
}

TPascalFieldInstance* TPascalField::GetInstance(TAbsPascalVariable* OwnerVar) {
  if (OwnerVar == nullptr || Globals == nullptr) return nullptr;
  if (TPascalFieldInstance* Found = FindInstance(OwnerVar)) return Found;
  KIV_WRITER_ONLY(*Globals);
  const int Scope = OwnerVar->GetScope();
  TPascalFieldInstance* I =
      Globals->Pools.TakePascalFieldInstance(GetName(), TLoc{OwnerVar->ModIdx, OwnerVar->DeclBegins}, Scope);
  I->HasPropInOwnerChain = (OwnerVar->IsFieldInstance() && static_cast<TPascalFieldInstance*>(OwnerVar)->HasPropInOwnerChain) ||
                           OwnerVar->IsPropertyInstance();
  I->SetPasType(PasType);
  I->SetPasTypeKind(PasTypeKind);
  // A field of a procedural type written inline has no type to carry its
  // signature: the instance is called with the field's own.
  I->ProcTypeSub = ProcTypeSub;
  // Nor has a field of an array type written inline (Items: array[0..3] of
  // TItem): the instance's elements are of the field's own element type.
  if (PasType == nullptr && BaseType != nullptr) {
    I->BaseType = BaseType;
    I->BaseTypeKind = BaseTypeKind;
  }
  I->SetOwner(OwnerVar);
  I->SetScope(Scope);
  I->SubprogOwner = OwnerVar->SubprogOwner;
  OwnerVar->AddFieldInstance(I);
  I->StrucField = this;
  KeepWithGenericMember();
  if (TIdList* L = Globals->SymbolLists.Get(slFieldInstances)) L->Add(I);
  return I;
}

void TPascalProperty::Clear() {
  TPascalField::Clear();
  ImplInterfaceProperty = nullptr;
  ReadObj = nullptr;
  WriteObj = nullptr;
  UsedFromOtherUnit = false;
  HasIndexParams = false;
  IsRedeclaration = false;
  IsRedeclaredBelow = false;
  IsPublishedBelow = false;
}

void TPascalProperty::Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc,
                             TParserContextBase* Context) {
  if (Source == nullptr || !Source->IsProperty()) throw EInvalidCast();
  auto* Src = static_cast<TPascalProperty*>(Source);
  TPascalField::Assign(Source, Handler, Loc, Context);
  ImplInterfaceProperty = Src->ImplInterfaceProperty;
  ReadObj = Src->ReadObj;
  WriteObj = Src->WriteObj;
  IsRedeclaration = Src->IsRedeclaration;
  IsRedeclaredBelow = Src->IsRedeclaredBelow;
  IsPublishedBelow = Src->IsPublishedBelow;
  HasIndexParams = Src->HasIndexParams;
  const TAbsBaseElement* SrcOwner = Src->Owner;
  if (SrcOwner != nullptr && SrcOwner->GenericParams && Owner != nullptr) {
    const TTypeList& Params = *SrcOwner->GenericParams;
    auto It = std::find(Params.begin(), Params.end(), BaseType);
    if (It != Params.end() && Owner->GenericArgs) {
      const size_t i = static_cast<size_t>(It - Params.begin());
      if (i < Owner->GenericArgs->size()) BaseType = (*Owner->GenericArgs)[i];
    }
  }
}

TPascalProperty* TPascalProperty::RedeclaredProperty() const {
  if (!IsRedeclaration) return nullptr;
  TAbsBaseElement* Inherited = FindInheritedMember();
  if (Inherited == nullptr || Inherited == this || !Inherited->IsProperty()) return nullptr;
  return static_cast<TPascalProperty*>(Inherited);
}

const TPascalParameter* TPascalProperty::IndexParam(int32_t Position) const {
  if (!HasIndexParams || Position < 0) return nullptr;
  // The write accessor takes the value after the indexes.
  for (const TAbsBaseElement* A : {ReadObj, WriteObj})
    if (const TAbsSubprog* S = AsSubprog(A); S != nullptr && S->ParamCount() > Position + (A == ReadObj ? 0 : 1))
      return S->ParamOrNil(Position);
  // A redeclaration (property Items;) indexes through the ancestor's
  // accessors where it names none of its own.
  const TPascalProperty* Redeclared = RedeclaredProperty();
  return Redeclared != nullptr ? Redeclared->IndexParam(Position) : nullptr;
}

void TPascalProperty::AddReference(const TLoc& Loc, TRefFlags RefFlags, TParserContextBase* Context) {
  AddFieldReference(Loc, RefFlags, Context);
  if (Globals == nullptr || Globals->Scratch().PropagatingProperty == this) return;
  TPassGuard Pass(this, psProperty);  // accessors that lead back here do not pass on again
  if (!Pass.Ok) return;
  // The accessors get the reference once; a propagation that comes back to
  // this property does not run again.
  struct TMarker {
    TAnalysisGlobals* G;
    const TPascalProperty* Saved;
    TMarker(TAnalysisGlobals* AG, const TPascalProperty* P) : G(AG), Saved(AG->Scratch().PropagatingProperty) {
      AG->Scratch().PropagatingProperty = P;
    }
    ~TMarker() { G->Scratch().PropagatingProperty = Saved; }
  } Marker(Globals, this);

  TRefFlags P = RefFlags;
  P.Include(TRefFlag::Implicit);
  if (P.Has(TRefFlag::Read) && ReadObj != nullptr) {
    ReadObj->AddReference(Loc, P, Context);
    LinkImplicitCall(ReadObj, Context);
  }
  if (P.Has(TRefFlag::Set) && WriteObj != nullptr) {
    if (WriteObj->IsSubprog()) {
      TRefFlags W = P;
      W.Exclude(TRefFlag::Set);
      W.Include(TRefFlag::Read);
      WriteObj->AddReference(Loc, W, Context);
      LinkImplicitCall(WriteObj, Context);
    } else if (WriteObj->IsField()) {
      WriteObj->AddReference(Loc, P, Context);
    }
  }
  PassToRedeclared(Loc, P, Context);
  NoteUseAt(Loc);
}

void TPascalProperty::NoteUseAt(const TLoc& Loc) {
  if (Loc.ModIdx != GetModIdx()) UsedFromOtherUnit = true;
  // A generic instance's copy of the property stands for the generic's own
  // declaration, which another unit reaches through the copy wherever the
  // instance was made.
  if (TAbsBaseElement* Own = GenericMember(); Own != nullptr && Own->IsProperty() && Loc.ModIdx != Own->GetModIdx())
    static_cast<TPascalProperty*>(Own)->UsedFromOtherUnit = true;
}

void TPascalProperty::PassToRedeclared(const TLoc& Loc, TRefFlags Passed, TParserContextBase* Context) {
  TPascalProperty* Redeclared = RedeclaredProperty();
  if (Redeclared == nullptr) return;
  // A redeclaration reads and writes through the ancestor's property where
  // it names no accessor of its own: that property and its accessors are
  // used there too.
  if (ReadObj != nullptr) Passed.Exclude(TRefFlag::Read);
  if (WriteObj != nullptr) Passed.Exclude(TRefFlag::Set);
  if (Passed.Has(TRefFlag::Read) || Passed.Has(TRefFlag::Set)) Redeclared->AddReference(Loc, Passed, Context);
}

TPascalPropertyInstance* TPascalProperty::GetInstance(TAbsPascalVariable* OwnerVar) {
  if (OwnerVar == nullptr || Globals == nullptr) return nullptr;
  const int Scope = OwnerVar->GetScope();
  TPascalPropertyInstance* I =
      Globals->Pools.TakePascalPropertyInstance(GetName(), TLoc{OwnerVar->ModIdx, OwnerVar->DeclBegins}, Scope);
  I->SetPasType(PasType);
  I->SetPasTypeKind(PasTypeKind);
  I->SetOwner(OwnerVar);
  I->SetScope(Scope);
  I->SubprogOwner = OwnerVar->SubprogOwner;
  OwnerVar->AddPropertyInstance(I);
  I->Prop = this;
  I->BaseType = BaseType;
  KeepWithGenericMember();
  return I;
}

// =============================================================================
// TPascalParameter, TPascalConstant
// =============================================================================

std::string TPascalParameter::GetDisplayName() const {
  std::string R;
  const int K = ParamKind();
  if (K == efConstParam || K == efUntypedConstParam)
    R = "const ";
  else if (K == efVarParam || K == efUntypedVarParam)
    R = "var ";
  else if (K == efOutParam || K == efUntypedOutParam)
    R = "out ";
  R += BaseDisplayName();
  if (PasType != nullptr) R += " : " + TypeTextAsWritten(*this, *PasType);
  return R;
}

bool TPascalParameter::IsDeclaredAt(const TLoc& Loc) const {
  if (TAbsPascalVariable::IsDeclaredAt(Loc)) return true;
  return SubprogOwner != nullptr && LocInRange(Loc, SubprogOwner->ImplementationBeginsLoc, SubprogOwner->CodeBeginsLoc);
}

// Kept without a caller yet: a parameter's position in its routine's list, for argument matching.
int TPascalParameter::ParamIndex() const {
  if (SubprogOwner == nullptr) return -1;
  const auto& Ps = SubprogOwner->Params;
  auto It = std::find(Ps.begin(), Ps.end(), this);
  return It == Ps.end() ? -1 : static_cast<int>(It - Ps.begin());
}

void TPascalConstant::Clear() {
  TAbsPascalVariable::Clear();
  EnumOrdinal = 0;
  ValueKey = -1;
}

void TPascalConstant::Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc,
                             TParserContextBase* Context) {
  if (Source == nullptr || !Source->IsConstant()) throw EInvalidCast();
  TAbsPascalVariable::Assign(Source, Handler, Loc, Context);
  EnumOrdinal = static_cast<TPascalConstant*>(Source)->EnumOrdinal;
  ValueKey = static_cast<TPascalConstant*>(Source)->ValueKey;
}

void TPascalConstant::CreateInScope(std::string_view Name, const TLoc& Loc, int Scope) {
  TAbsPascalVariable::CreateInScope(Name, Loc, Scope);
  ValueKey = -1;
}

void TPascalConstant::AddReference(const TLoc& Loc, TRefFlags RefFlags, TParserContextBase* Context) {
  if (!IsTypedConstant()) {
    // An untyped constant is never written; passed to a var parameter it
    // is passed by value.
    if (RefFlags.Has(TRefFlag::VarP)) {
      RefFlags.Exclude(TRefFlag::VarP);
      RefFlags.Include(TRefFlag::ValP);
    }
    RefFlags.Exclude(TRefFlag::Set);
    RefFlags.Include(TRefFlag::Read);
  }
  AddVariableReference(Loc, RefFlags, Context);
}

bool TPascalConstant::IsReferencedInInterfacePart() const {
  if (TAbsPascalVariable::IsReferencedInInterfacePart()) return true;
  return IsEnumerated() && Owner != nullptr &&
         (Owner->TAbsBaseElement::IsUsedFromOtherModule() || Owner->TAbsBaseElement::IsReferencedInInterfacePart());
}

}  // namespace kiv
