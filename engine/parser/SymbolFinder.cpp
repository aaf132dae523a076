#include "parser/SymbolFinder.h"

#include <algorithm>
#include <string>

#include "foundation/TextHash.h"
#include "model/AnalysisGlobals.h"
#include "model/ClassHierarchy.h"
#include "model/Elements.h"
#include "model/LocationList.h"
#include "model/RoutineQueries.h"
#include "model/TypeKinds.h"
#include "parser/Overloads.h"
#include "parser/ReferenceRegistrator.h"
#include "parser/Stacks.h"
#include "predefined/IntrinsicRoutines.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

constexpr uint8_t kTypecastSteering = stkTypecast;

bool IsLocal(const TAbsElement* E) { return E != nullptr && E->IsLocalScope(); }

bool IsDeclaredOrPredefinedType(const TAbsBaseElement* T) { return T != nullptr && T->IsDeclaredOrPredefined(); }

// A type declared as an alias of a name that never resolved (TNode =
// Missing.TNode, with the unit Missing not found): it has no kind, no type
// it stands for, no ancestor and no members but those of its helpers; one
// that repeats the name (TValue = System.Rtti.TValue) stands for the type of
// that name, whose helpers the project may declare. Declared inside a type,
// it has that type as its owner, which is no ancestor of it.
bool AliasesTypeNotFound(const TAbsBaseElement* T) {
  const TPascalType* Type = AsType(T);
  if (Type == nullptr || !Type->IsDeclared() || Type->PasTypeKind != ktUnknown || Type->PasType != nullptr) return false;
  if (Type->Owner != nullptr && Type->Owner != Type->NestedOuter) return false;
  return !Type->HasInterfaces() && !Type->IsGeneric() && Type->Members.Items.empty() && Type->ClassMembers.Items.empty();
}

bool IsHelperMember(const TAbsBaseElement* M) {
  const TPascalType* Owner = M != nullptr ? AsType(M->Owner) : nullptr;
  return Owner != nullptr && Owner->IsHelper();
}

// Owner is Type or a class above it.
bool IsTypeOrAncestor(const TAbsElement* Type, const TAbsElement* Owner) {
  if (Owner == nullptr) return false;
  TChainGuard Guard;
  for (const TPascalType* T = AsType(Type); T != nullptr && Guard.Next(T); T = T->Ancestor())
    if (T == Owner) return true;
  return false;
}

bool EndsWithIgnoringCase(std::string_view Text, std::string_view Suffix) {
  return Text.size() >= Suffix.size() && SameTextAscii(Text.substr(Text.size() - Suffix.size()), Suffix);
}

// The variable a member is reached through: its type, its base type or its
// type's base type is InType.
bool VariableReachesType(const TAbsElement* Variable, const TAbsBaseElement* InType) {
  const TAbsPascalVariable* V = AsVariable(Variable);
  if (V == nullptr || V->IsConstant()) return false;
  if (V->PasType == InType || V->BaseType == InType) return true;
  const TAbsTypedElement* T = AsTyped(V->PasType);
  return T != nullptr && T->BaseType == InType;
}

// The type of the array that InType, its element type, steers after: the
// array named last, when no index follows it (Marks.Total, not
// Marks[0].Weight); nil for any other.
TPascalType* ArrayTypeSteeredToElements(const TAbsElement* Last, const TAbsBaseElement* InType) {
  const TAbsTypedElement* V = AsTyped(Last);
  if (V == nullptr || V->IsType() || (V->PasTypeKind != ktArrayDyn && V->PasTypeKind != ktArrayStat)) return nullptr;
  TPascalType* Array = AsType(V->PasType);
  if (Array == nullptr || Array == InType || V->GetSteeringType() != InType) return nullptr;
  const TAbsBaseElement* B = AsBase(Last);
  if (B == nullptr || !HasRefs(B) || B->GetLastRef().IsElementFollows()) return nullptr;
  return Array;
}

// The type of the set that InType, its element type, steers after: the set
// named last. No element of a set is ever reached by a name after it, so a
// member named there is one of a helper of the set's type (Rights.Count),
// though a helper of the element type has a member of the name.
TPascalType* SetTypeSteeredToElements(const TAbsElement* Last, const TAbsBaseElement* InType) {
  const TAbsTypedElement* V = AsTyped(Last);
  if (V == nullptr || V->IsType() || V->PasTypeKind != ktSet) return nullptr;
  TPascalType* Set = AsType(V->PasType);
  if (Set == nullptr || Set == InType || V->GetSteeringType() != InType) return nullptr;
  return Set;
}

}  // namespace

TSymbolFinder::TSymbolFinder(ILookupContext& AContext, TAnalysisGlobals& AGlobals, TRefRegistrator* ARegistrator,
                             TLookupRecords ARecords)
    : FContext(&AContext),
      FGlobals(&AGlobals),
      FRegistrator(ARegistrator),
      FRecords(ARecords),
      FSymbolTable(std::make_unique<TSymbolTable>(AGlobals)) {}

TSymbolFinder::~TSymbolFinder() = default;

// --- set-up and bindings -------------------------------------------------------------

void TSymbolFinder::AddUsedModules(const std::vector<TNamedModule>& Uses) {
  FSymbolTable->AddUsedModules(Uses);
  // A module named again (both uses clauses, or a later pass) keeps its
  // first place.
  for (const TNamedModule& U : Uses) {
    if (U.ModIdx == kNoModule) continue;
    if (U.ModIdx < 0) {
      if (std::find(FUsedModules.begin(), FUsedModules.end(), U.ModIdx) == FUsedModules.end())
        FUsedModules.push_back(U.ModIdx);
      continue;
    }
    const auto At = static_cast<size_t>(U.ModIdx);
    if (At >= FUsedModuleListed.size()) FUsedModuleListed.resize(At + 1, false);
    if (FUsedModuleListed[At]) continue;
    FUsedModuleListed[At] = true;
    FUsedModules.push_back(U.ModIdx);
  }
}

void TSymbolFinder::CommitLocals() {
  if (FContext->Scope() != efLocal_Scope) return;
  TCurrentSubProg* Entry = FContext->InnermostSubprogEntry();
  if (Entry == nullptr || !Entry->Elements.IsNotEmpty()) return;
  for (int32_t I = 0; I < Entry->Elements.GetCount(); ++I) FSymbolTable->DeclareScoped(Entry->Elements.GetItem(I));
  Entry->Elements.Clear();
}

void TSymbolFinder::LeaveSubprogScope(int32_t N) {
  CommitLocals();
  FSymbolTable->Undo(N);
}

// --- helpers ---------------------------------------------------------------------------

int32_t TSymbolFinder::SuffixedNameId(int32_t NameId, std::string_view Suffix) const {
  if (NameId < 0 || !FGlobals->Names || NameId >= FGlobals->Names->GetCount()) return -1;
  std::string Text = FGlobals->NameText(NameId);
  Text += Suffix;
  return FGlobals->LookupName(Text);
}

int32_t TSymbolFinder::MemberArgCount() const {
  return FContext->TokenKind() == toAssignment ? 0 : FContext->ExpectedArgCount();
}

TAbsBaseElement* TSymbolFinder::MemberWithHelpers(int32_t NameId, const TAbsSubprog* Method,
                                                  const TAbsBaseElement* InType, int32_t ArgCount) const {
  const TPascalType* T = AsType(const_cast<TAbsBaseElement*>(InType));
  if (T == nullptr) return nullptr;
  TAbsBaseElement* M = T->FindMemberWithHelpers(NameId, Method, &FUsedModules, true, ArgCount,
                                                FContext->SteeringKindOrZero() == kTypecastSteering);
  // A helper's routine that none of the helper's own of that name can take
  // the call's arguments for leaves the call to the helped type's routine
  // that can: where a helper's Options takes three arguments, Options(Fast)
  // in the helper and C.Options(Fast) outside it call the one that takes one.
  if (M == nullptr || !M->IsSubprog()) return M;
  const TPascalType* Helper = AsType(M->Owner);
  if (Helper == nullptr || !Helper->IsHelper() || Helper->Helps == Helper) return M;
  const TPascalType* Helped = Helper == T ? Helper->Helps : T;
  if (Helped == nullptr || Helped == Helper) return M;
  const int32_t Args = FContext->CountCallArguments();
  for (const TMembers* List : {&Helper->Members, &Helper->ClassMembers})
    for (const TAbsBaseElement* Own : List->Items)
      if (Own != nullptr && Own->NameId == NameId && Own->IsSubprog() &&
          AcceptsArgCount(static_cast<const TAbsSubprog*>(Own), Args))
        return M;
  TAbsBaseElement* Plain = Helped->FindMemberWithHelpers(NameId, Method, &FUsedModules, false, ArgCount, false);
  if (Plain != nullptr && Plain->IsSubprog() && AcceptsArgCount(static_cast<const TAbsSubprog*>(Plain), Args))
    return Plain;
  return M;
}

// --- FindSymbol ------------------------------------------------------------------------

// An identifier declared with a leading "&" (a reserved word made a name,
// function &For) is the same identifier written without it, as a member
// after "." may be (Parallel.For, R.Begin): a name found under neither
// spelling is looked up once more under its escaped one.
TAbsElement* TSymbolFinder::FindSymbol(int32_t NameId, bool& IsSelf, const TWithStack* WithStack, TModIndex ModIdx,
                                       bool ConsultTableAfterDot, bool TypeExpected) {
  TAbsElement* R = FindSymbolAsSpelt(NameId, IsSelf, WithStack, ModIdx, ConsultTableAfterDot, TypeExpected);
  if (R != nullptr || NameId < 0 || !FGlobals->Names || NameId >= FGlobals->Names->GetCount()) return R;
  const std::string Text = FGlobals->NameText(NameId);
  if (Text.empty() || Text[0] == '&') return R;
  const int32_t Escaped = FGlobals->LookupName("&" + Text);
  if (Escaped < 0) return R;
  bool EscapedSelf = false;
  TAbsElement* E = FindSymbolAsSpelt(Escaped, EscapedSelf, WithStack, ModIdx, ConsultTableAfterDot, TypeExpected);
  if (E != nullptr) IsSelf = EscapedSelf;
  return E;
}

TAbsElement* TSymbolFinder::FindSymbolAsSpelt(int32_t NameId, bool& IsSelf, const TWithStack* WithStack,
                                              TModIndex ModIdx, bool ConsultTableAfterDot, bool TypeExpected) {
  if (NameId < 0) return nullptr;
  IsSelf = false;
  TParserContextBase* Refs = FContext->RefContext();
  if (Refs != nullptr) Refs->LocalMaybeWithMember = nullptr;
  // A local variable named inside a with of an object of a type the run does
  // not know is the local for what the name writes, but what it reads may be
  // the object's member of that name (with Pt do Sum := X, X of a TPoint of
  // a unit not found, beside a local X): that read vouches for no value of
  // the local. A nested routine's call stays its call.
  auto Local = [&](TAbsElement* L) {
    if (Refs != nullptr && WithStack != nullptr && L->IsPascalVariable() && !L->IsConstant() &&
        WithStack->OpensUnknownType())
      Refs->LocalMaybeWithMember = L;
    return FinishLookup(NameId, L, WithStack);
  };

  // An attribute is named without its "Attribute" suffix.
  if (FContext->InAttribute() && NameId < FGlobals->Names->GetCount() &&
      !EndsWithIgnoringCase(FGlobals->NameText(NameId), "attribute")) {
    const int32_t Retry = SuffixedNameId(NameId, "attribute");
    if (Retry >= 0)
      if (TAbsElement* R = FindSymbol(Retry, IsSelf, WithStack, ModIdx, ConsultTableAfterDot, TypeExpected))
        return FinishLookup(Retry, R, WithStack);
  }

  // A unit-qualified name sees only that unit's globals. The type a with
  // statement opens steers no name of a unit (with R do U.F(X)).
  if (ModIdx != kNoModule && (!FContext->HasSteeringType() || FContext->SteeringKindOrZero() == stkWithScope))
    return FinishLookup(NameId, FindGlobalInModule(NameId, ModIdx), WithStack);

  // Inside a type declaration, the types nested in it and around it, and
  // its own constants (an array bound, a parameter's default value). A name
  // after "." is a member of its qualifier (THelper<T>.PNode), never the
  // declaring type's namesake.
  if (FContext->InDeclarationKind(TypeSectionDeclKind) && !NameFollowsDot())
    if (const TAbsBaseElement* Declaring = FContext->DeclaringType()) {
      if (const TPascalType* T = AsType(const_cast<TAbsBaseElement*>(Declaring))) {
        TAbsBaseElement* M = T->FindMemberWithHelpers(NameId, nullptr, &FUsedModules, true, -1, false);
        if (M != nullptr && (M->IsType() || M->IsNestedConstant())) return FinishLookup(NameId, M, WithStack);
      }
      if (const TAbsTypedElement* D = AsTyped(const_cast<TAbsBaseElement*>(Declaring)))
        if (TPascalType* Nested = FindNestedType(NameId, D->NestedOuter)) return FinishLookup(NameId, Nested, WithStack);
    }

  TAbsSubprog* Method = FContext->OutermostSubprog();
  TAbsBaseElement* Steering = FContext->SteeringType();
  bool Stop = false;
  TAbsElement* R = nullptr;

  // A form file's names are never members: the code parser's tokens, which
  // the context still holds, say nothing about them.
  const bool MemberContext =
      FFormFileMode == 0 && (FContext->TokenKind() == toDot || FContext->PrevTokenKind() == toDot ||
                             FContext->PrevPrevTokenKind() == toDot || FContext->InPropertyDeclaration());
  if (MemberContext) {
    R = FindMember(NameId, Method, Stop, WithStack, Steering);
    // A member named through its qualifier (with A.B do) is no name that
    // a with statement resolves, and neither is a name after "." that the
    // qualifier's type lacks (Item.Hint, with Item of a unit not found,
    // inside "with Column do"): only the first name of a designator, read
    // at the "." after it, is the with object's member.
    const TWithStack* Resolving = R != nullptr ? nullptr : WithStack;
    if (R == nullptr && WithStack != nullptr && !NameFollowsDot())
      R = FindMemberInWithTypes(NameId, Method, Stop, WithStack);
    if (Stop) return FinishLookup(NameId, R, Resolving);
    // A name after "." in a type that was never resolved, or in an alias of
    // one, is unknown. The first name of a designator (read at the "." after
    // it) is not such a member: a type steering there is left over from the
    // expression before.
    if (R == nullptr && NameFollowsDot() && Steering != nullptr &&
        (!IsDeclaredOrPredefinedType(Steering) || AliasesTypeNotFound(Steering)))
      return FinishLookup(NameId, nullptr, WithStack);
    if (ConsultTableAfterDot || FContext->PrevTokenKind() != toDot) R = FSymbolTable->Lookup(NameId);
    // No local of the routine is a member: the name read once it was past,
    // after a qualifier whose type is not known ((Sender as TButton).Tag
    // with TButton of a unit not found), is not the local of its name.
    if (IsLocal(R) && !ConsultTableAfterDot && NameFollowsDot()) R = nullptr;
    if (IsLocal(R)) return Local(R);
    // A name after "." is a member of the qualifier's type, with its
    // helpers, or of nothing the run knows (what an unknown routine
    // returns, a cast to a type of a unit not found, Integer's ToString
    // with SysUtils' helper absent): never a member of the method's class.
    if (NameFollowsDot()) return FinishLookup(NameId, R, WithStack);
  } else {
    R = FSymbolTable->Lookup(NameId);
    // The members of a with statement's object hide every name from outside
    // it, the routine's locals and parameters as well; the innermost with
    // is searched first.
    if (WithStack != nullptr) {
      bool WithStop = false;
      if (TAbsElement* M = FindMemberInWithTypes(NameId, Method, WithStop, WithStack))
        return FinishLookup(NameId, M, WithStack);
      // The text-file Read and Write of System are the names of the methods
      // of streams, readers and writers: inside a with of an object of such
      // a type (with Stream do Read(Len, 4), which fills Len) the name is
      // the object's method, which the run does not know. So is a routine
      // of System that cannot take the call (with Lines do Delete(Index),
      // System's Delete taking three arguments), as in a class whose
      // ancestor the run does not know.
      if ((IsIntrinsicReadWrite(R) || CannotBeCalledHere(R)) && WithStack->OpensUnknownType())
        return FinishLookup(NameId, nullptr, WithStack);
    }
    if (IsLocal(R)) return Local(R);
    // The values of an enumeration are names of the scope that declares it:
    // a nearer declaration of the name (csChecked = Types.TState.csChecked)
    // hides the value where an enumeration steers too.
    if (R != nullptr && Steering != nullptr && TypeKindOf(Steering) != ktEnum) {
      if (TAbsElement* M = FindMember(NameId, Method, Stop, WithStack, Steering))
        return FinishLookup(NameId, M, WithStack);
    }
    if (R == nullptr) {
      R = FindMember(NameId, Method, Stop, WithStack, Steering);
      if (R == nullptr && !Stop && WithStack != nullptr) R = FindMemberInWithTypes(NameId, Method, Stop, WithStack);
      if (Stop) return FinishLookup(NameId, R, WithStack);
    }
  }

  if (Method != nullptr && TypeExpected && R != nullptr && R->IsType()) {
    // Where a type is expected, a type of that name outside the method's
    // class stands against the class's other members, not against a type
    // nested in the class or around it: a parameter's TKind in a method of
    // TB is TB.TKind, also when another class declares a TKind of its own.
    if (TPascalType* Nested = FindNestedType(NameId, Method->Owner)) R = Nested;
  } else if (Method != nullptr) {
    R = FindInMethodClass(NameId, Method, R, IsSelf);
  }
  // A type nested around the method's class (the method of a nested class
  // names a type of the class it is nested in): no name outside the class
  // sees it.
  if (Method != nullptr && R == nullptr) R = FindNestedType(NameId, Method->Owner);
  return FinishLookup(NameId, R, WithStack);
}

bool TSymbolFinder::NamedOutsideTests() const {
  const TParserContextBase* Refs = FContext->RefContext();
  return Refs != nullptr && !Refs->InLoop() && !Refs->InConditionalCode() && !Refs->InIfCondition();
}

bool TSymbolFinder::NamedUnconditionally() const {
  return !FContext->InAssignmentLeftSide() && NamedOutsideTests();
}

bool TSymbolFinder::RunsRoutineAgain(const TAbsElement* R) const {
  auto Running = [&](const TAbsElement* S) {
    return S != nullptr && (S == FContext->InnermostSubprog() || S == FContext->OutermostSubprog());
  };
  // The name of a routine with overloads may call another of them (with R
  // do Sort(Left, Right) in Sort(var R: TRect)): the overload chosen says
  // which one runs.
  if (const TAbsSubprog* S = AsSubprog(R)) return Running(S) && !S->IsOverload() && NamedUnconditionally();
  if (!R->IsProperty()) return false;
  const auto* P = static_cast<const TPascalProperty*>(R);
  return Running(FContext->InAssignmentLeftSide() ? P->WriteObj : P->ReadObj) && NamedOutsideTests();
}

// The name looked up is the word right after a ".": the current token, or
// the one before it when the lookup comes once the name was read.
bool TSymbolFinder::NameFollowsDot() const {
  return FContext->PrevTokenKind() == toDot ||
         (FContext->PrevTokenKind() == toSymbol && FContext->PrevPrevTokenKind() == toDot);
}

namespace {

// The type's own last method named exactly NameId (not a generic of that
// base name) of the identifier kind; nil when none.
TAbsBaseElement* PlainMethodOf(const TPascalType& Type, int32_t NameId, uint8_t IdentKind, bool ClassOnly) {
  for (const TMembers* List : {&Type.Members, &Type.ClassMembers}) {
    if (ClassOnly && List == &Type.Members) continue;
    for (auto It = List->Items.rbegin(); It != List->Items.rend(); ++It)
      if (*It != nullptr && (*It)->NameId == NameId && (*It)->IsSubprog() &&
          (IdentKind == 0 || ElementIdKind(*It) == IdentKind))
        return *It;
  }
  return nullptr;
}

// Some class above Type is one the run does not know: its name stands for
// a class of a unit not read, whose members nothing lists.
bool HasAncestorNotSeen(const TPascalType& Type) {
  TChainGuard Guard;
  for (const TPascalType* T = Type.Ancestor(); T != nullptr && Guard.Next(T); T = T->Ancestor())
    if (T->StandsForTypeNotFound()) return true;
  return false;
}

}  // namespace

bool TSymbolFinder::CannotBeCalledHere(const TAbsElement* Outside) const {
  // System's routines, whose names a class not read may well reuse.
  const TAbsSubprog* S = AsSubprog(Outside);
  if (S == nullptr || !S->HasFlag(efPredefined)) return false;
  // System's Read fills every variable it is given; the Read of a stream
  // or a reader, a method a class not read may well declare, fills its
  // buffer alone (Read(Buffer, Count)).
  if (IsIntrinsicRead(S)) return true;
  // The text-file routines take any number of arguments, none as well.
  if (IsIntrinsicReadWrite(S)) return false;
  // A name without an argument list of its own may be a routine handed on
  // as a value (Sort(Compare), Stage(Multiply).Stage(Add)).
  if (!NamedWithArgumentList()) return false;
  const int32_t Args = FContext->CountCallArguments();
  if (Args >= S->RequiredParamCount()) return false;
  return !S->IsOverload() || FirstCallCandidate(S, Args) == nullptr;
}

bool TSymbolFinder::NamedWithArgumentList() const {
  return FContext->TokenKind() == toLeftPar ? FContext->PrevTokenKind() == toSymbol : FContext->PeekKind() == toLeftPar;
}

TAbsSubprog* TSymbolFinder::FirstCallCandidate(const TAbsSubprog* Named, int32_t Args) const {
  if (FRegistrator != nullptr) {
    const std::vector<TAbsSubprog*>& Remembered =
        FRegistrator->OverloadCalls().Candidates.Collect(Named, Named->GenericArgCount(), Args, FSymbolTable->ModIdx());
    return Remembered.empty() ? nullptr : Remembered.front();
  }
  std::vector<TAbsSubprog*> Candidates;
  CollectCallCandidatesTyped(Named, Named->GenericArgCount(), Args, Candidates, FSymbolTable->ModIdx());
  return Candidates.empty() ? nullptr : Candidates.front();
}

TAbsElement* TSymbolFinder::FindInMethodClass(int32_t NameId, TAbsSubprog* Method, TAbsElement* R, bool& IsSelf) {
  TPascalType* C = AsType(Method->Owner);
  if (FSelfId < 0) FSelfId = FGlobals->LookupName("self");
  if (C != nullptr && NameId == FSelfId && FSelfId >= 0) {
    IsSelf = true;
    return C;
  }
  // An inherited call names a member of the ancestor. The name it calls is
  // never a routine outside the class (System's Delete or Insert): when no
  // ancestor the run knows has it, the ancestor of a unit not found does,
  // and the run does not know it.
  const bool Inherited = C != nullptr && FContext->InStatementKind(skInheritedCall);
  if (Inherited) C = AsType(C->Owner);
  TAbsElement* Outside = Inherited && FContext->NamesInheritedCallee() ? nullptr : R;
  if (C == nullptr) return Outside;
  TAbsBaseElement* M = MemberWithHelpers(NameId, Method, C, MemberArgCount());
  // A name the class and the ancestors the run knows lack may be a method
  // of an ancestor it does not know, which hides a routine of that name
  // outside the class: so it is, when that routine cannot take the call
  // (Delete(Index) in a list's descendant, with System's Delete taking three
  // arguments), and the run does not know what it is.
  if (M == nullptr)
    return Outside != nullptr && HasAncestorNotSeen(*C) && CannotBeCalledHere(Outside) ? nullptr : Outside;
  if (M->IsSubprog() && M->IsOverload()) {
    const int32_t Args = FContext->CountCallArguments();
    if (AcceptsArgCount(static_cast<TAbsSubprog*>(M), Args)) return M;
    // A plain name may have found a generic method of that name: a call
    // without type arguments is as much the plain methods'.
    if (M->NameId != NameId)
      if (TAbsBaseElement* Plain = PlainMethodOf(*C, NameId, 0, false)) {
        if (AcceptsArgCount(static_cast<TAbsSubprog*>(Plain), Args)) return Plain;
        M = Plain;
      }
    if (TAbsSubprog* First = FirstCallCandidate(static_cast<TAbsSubprog*>(M), Args)) return First;
    // A bare name none of whose overloads takes no arguments is a routine
    // taken as a value (FOnTick := Ticked): the method, whose overload the
    // value's procedural type chooses once the name is read. Below an
    // ancestor the run does not know it may call that ancestor's overload
    // without parameters (Add of a collection) instead.
    return R == nullptr && !NamedWithArgumentList() && !HasAncestorNotSeen(*C) ? M : R;
  }
  return M;
}

bool TSymbolFinder::HidesOuterDeclaration(const TAbsElement* Member, int32_t NameId) const {
  const TAbsElement* Outer = FSymbolTable->Lookup(NameId);
  return Outer != nullptr && (Member->IsSubprog() || !Outer->IsType());
}

TAbsElement* TSymbolFinder::FinishLookup(int32_t NameId, TAbsElement* R, const TWithStack* WithStack) {
  // A routine that named itself outside any test or loop would never end:
  // its name, read so inside a with of an object of a type the run does not
  // know, is the object's member (with FList do Add(S) in a method Add, of
  // a list class of a unit not found). A call under a test stays the
  // routine's own, and so does its name that takes the result (Count := 0).
  // So is a property that the routine reads or writes it through: its
  // name, read in the getter (with FLines do Result := Text in GetText) or
  // written in the setter, is the object's member as well.
  if (R != nullptr && WithStack != nullptr && !NameFollowsDot() && RunsRoutineAgain(R) &&
      WithStack->OpensUnknownType())
    R = nullptr;
  // A member lookup may have found a class's routine in an interface
  // method's place; it stands so for this result alone.
  const bool Steered = R != nullptr && R == FSteeredStandIn;
  FStandIn = Steered ? FSteeredStandIn : nullptr;
  FStandsFor = Steered ? FSteeredStandsFor : nullptr;
  FSteeredStandIn = nullptr;
  FSteeredStandsFor = nullptr;
  const bool Dispatched = R != nullptr && R == FSteeredDispatchedTo;
  FDispatchedTo = Dispatched ? FSteeredDispatchedTo : nullptr;
  FDispatchedFrom = Dispatched ? FSteeredDispatchedFrom : nullptr;
  FSteeredDispatchedTo = nullptr;
  FSteeredDispatchedFrom = nullptr;
  // A method of an interface that one class alone implements stands for
  // that class's routine. Of overloads the interface's declarations are
  // chosen from, with their default values, and the choice stands for the
  // class's routine.
  if (R != nullptr && R->IsMethod() && !R->IsOverload()) {
    const TAbsBaseElement* B = AsBase(R);
    if (const TAbsTypedElement* Owner = AsTyped(B->Owner); Owner && Owner->IsInterfaceType())
      if (TAbsSubprog* Implementor = SoleImplementorMember(R); Implementor != nullptr && Implementor != R) {
        FStandsFor = AsSubprog(R);
        FStandIn = Implementor;
        R = Implementor;
      }
  }
  if (R == nullptr && SameTextAscii(FContext->IdentText(), "string"))
    R = PredefinedStringType(*FGlobals);

  // A member reached through a with statement hides a declaration of the
  // same name: the checks report such places. A field or property hides no
  // type of its name (System's Text or Char): a type cannot stand where a
  // value is read or written, so the name means the member alone.
  if (R != nullptr && R->IsMemberKind() && WithStack != nullptr && FContext->Recording() &&
      HidesOuterDeclaration(R, NameId)) {
    // The member is the with object's: an instance of its variable, a member
    // of the type a with opens, or a field or property of the type of a
    // variable's part that a with names (with A[I] do, with P^ do) or of
    // what a function gives (with First do), for which no instance is kept.
    const TAbsElement* Owner = AsBase(R)->Owner;
    const bool OfWithObject =
        Owner != nullptr && (WithStack->ContainsElement(Owner) ||
                             ((R->IsField() || R->IsProperty()) && WithStack->OpensValueOfType(Owner)));
    const TLookupRecords Records = CurrentRecords();
    if (OfWithObject && Records.WithShadowLocs != nullptr &&
        Records.WithShadowElements != nullptr) {
      Records.WithShadowElements->Add(R);
      const TParserContextBase* Names = FContext->RefContext();
      const TLoc Here = FContext->CurrentLoc();
      Records.WithShadowLocs->Add(Names != nullptr ? Names->AtLastSymbol(Here) : Here);
    }
  }
  return R;
}

TAbsSubprog* TSymbolFinder::SoleImplementorMember(const TAbsElement* Method) {
  const TAbsBaseElement* B = AsBase(Method);
  const TIdList* Types = FGlobals->SymbolLists.Get(slTypes);
  if (B == nullptr || B->Owner == nullptr || Types == nullptr) return nullptr;
  TAbsElement* Sole = nullptr;
  if (FGlobals->Indexes.CountImplementors(*Types, B->Owner, Sole) != 1) return nullptr;
  return AsSubprog(AsType(Sole)->FindMemberWithHelpers(B->NameId, nullptr, nullptr, false, -1, false));
}

TAbsSubprog* TSymbolFinder::SoleImplementorOverload(const TAbsSubprog* Method) {
  const TAbsTypedElement* Owner = Method != nullptr ? AsTyped(Method->Owner) : nullptr;
  if (Owner == nullptr || !Owner->IsInterfaceType()) return nullptr;
  TAbsSubprog* First = SoleImplementorMember(Method);
  if (First == nullptr || SameParamLists(First, Method, false)) return First;
  std::vector<TAbsSubprog*> Others;
  CollectCallCandidatesTyped(First, First->NumGenericParams, Method->ParamCount(), Others);
  for (TAbsSubprog* S : Others)
    if (S != nullptr && SameParamLists(S, Method, false)) return S;
  return nullptr;
}

// --- members ---------------------------------------------------------------------------

TAbsElement* TSymbolFinder::FindMember(int32_t NameId, TAbsSubprog* Method, bool& Stop, const TWithStack* WithStack,
                                       TAbsBaseElement* InType) {
  Stop = false;
  // A type the run knows only by its name (its unit is not found) has no
  // members but those of the helpers the project declares for it.
  if (NameId < 0 || InType == nullptr || (!IsDeclaredOrPredefinedType(InType) && !InType->IsType())) return nullptr;
  // Nor has an alias of such a type: the members of the type it names are
  // not known, and the type around its declaration lends it none.
  if (AliasesTypeNotFound(InType)) {
    TAbsBaseElement* M =
        AsType(InType)->FindMemberWithHelpers(NameId, Method, &FUsedModules, true, MemberArgCount(), false);
    return IsHelperMember(M) ? ReachMember(M, InType, Stop, WithStack) : nullptr;
  }
  if (!InType->IsType()) {
    // A declared element that is no type has no members to search.
    Stop = FContext->TokenKind() != toRightPar;
    return nullptr;
  }
  // A member named with type arguments is generic: TFoo<T> is filed as
  // "tfoo<1>", and X.M<Integer>(A) calls the generic M<T>, never a plain
  // overload of that name. Without such a member the name stands as written.
  int32_t Arity = 0;
  if (FFormFileMode == 0 && NameId < FGlobals->Names->GetCount() &&
      FGlobals->NameText(NameId).find('<') == std::string::npos &&
      (FContext->TokenKind() == toLeftChevron || FContext->PeekKind() == toLeftChevron) &&
      FContext->IsGenericArgListAhead(Arity) && Arity > 0) {
    const int32_t Generic = SuffixedNameId(NameId, "<" + std::to_string(Arity) + ">");
    if (TAbsBaseElement* M = Generic >= 0 ? MemberWithHelpers(Generic, Method, InType, MemberArgCount()) : nullptr)
      return ReachMember(M, InType, Stop, WithStack);
  }
  FSteeredStandIn = nullptr;
  FSteeredStandsFor = nullptr;
  FSteeredDispatchedTo = nullptr;
  FSteeredDispatchedFrom = nullptr;
  TAbsBaseElement* M = MemberWithHelpers(NameId, Method, InType, MemberArgCount());
  if (TAbsBaseElement* Declared = DeclaredTypeBehindLastSet(InType)) {
    // The member of the name that the variable's declared type offers.
    TAbsBaseElement* Named = MemberWithHelpers(NameId, Method, Declared, MemberArgCount());
    const TAbsTypedElement* D = AsTyped(Declared);
    const bool OfClass = D != nullptr && !D->IsInterfaceType();
    if (M == nullptr) {
      M = Named;
      if (M != nullptr) InType = Declared;
    } else if (M->IsSubprog() && D != nullptr && D->IsInterfaceType()) {
      // The class's routine stands for the method of the interface that
      // the variable is declared as: the call goes through that method.
      if (TAbsSubprog* Through = AsSubprog(Named)) {
        FSteeredStandIn = M;
        FSteeredStandsFor = Through;
      }
    } else if (!OfClass || Named == nullptr || Named == M) {
      // The declared type offers nothing else under the name.
    } else if (TAbsSubprog* Overridden = OverriddenMethodOf(*M, *Named, Method)) {
      // The variable's declared class names the virtual method, which runs
      // as the override of the class the object was made of.
      FSteeredDispatchedTo = M;
      FSteeredDispatchedFrom = Overridden;
    } else {
      // Any other member the variable's declared class offers binds there,
      // whatever class the object was made of: a field, a property, a
      // static method, or a virtual one that M hides rather than overrides.
      M = Named;
      InType = Declared;
    }
  }
  if (TPascalType* Set = SetTypeSteeredToElements(FContext->LastElement(), InType)) {
    TAbsBaseElement* H = Set->FindMemberWithHelpers(NameId, Method, &FUsedModules, true, MemberArgCount(), false);
    if (IsHelperMember(H)) {
      M = H;
      InType = Set;
    }
  }
  // An array steers to its element type; a name after the array itself is
  // a member of a helper of the array's type.
  if (M == nullptr)
    if (TPascalType* Array = ArrayTypeSteeredToElements(FContext->LastElement(), InType)) {
      TAbsBaseElement* H = Array->FindMemberWithHelpers(NameId, Method, &FUsedModules, true, MemberArgCount(), false);
      if (IsHelperMember(H)) {
        M = H;
        InType = Array;
      }
    }
  return M != nullptr ? ReachMember(M, InType, Stop, WithStack) : nullptr;
}

// A variable last set from a constructor steers its members to the class
// it was made of; a member that class does not offer here (a protected
// method of the class behind an interface variable) is the one of the
// variable's own type, through which the call goes. A variable cast to a
// class (TWide(Shelf).Slots, (Shelf as TWide).Slots) is of that class,
// whatever it was made of.
TAbsBaseElement* TSymbolFinder::DeclaredTypeBehindLastSet(const TAbsBaseElement* Steering) const {
  const TAbsPascalVariable* V = AsVariable(FContext->LastElement());
  if (V == nullptr || V->LastSetAs == nullptr || V->LastSetAs != Steering) return nullptr;
  const uint8_t Kind = FContext->SteeringKindOrZero();
  if (Kind == stkTypecast || Kind == stkAsCast) return nullptr;
  TAbsBaseElement* Declared = V->TAbsTypedElement::GetSteeringType();
  return Declared != nullptr && Declared != Steering && Declared->IsType() ? Declared : nullptr;
}

TAbsSubprog* TSymbolFinder::OverriddenMethodOf(const TAbsBaseElement& M, TAbsBaseElement& Virtual,
                                              const TAbsSubprog* Method) const {
  if (!M.IsSubprog() || &Virtual == &M || !Virtual.IsSubprog() ||
      !(Virtual.IsVirtualOrDynamic() || Virtual.IsOverride()))
    return nullptr;
  // Each method from M up overrides the one of its name in the class above
  // its own, up to Declared's.
  TChainGuard Guard;
  const TAbsBaseElement* Cur = &M;
  while (Cur != &Virtual && Guard.Next(Cur)) {
    const TPascalType* Owner = AsType(Cur->Owner);
    if (!Cur->IsOverride() || Owner == nullptr || Owner->Ancestor() == nullptr) return nullptr;
    const TAbsBaseElement* Above = MemberWithHelpers(M.NameId, Method, Owner->Ancestor(), MemberArgCount());
    if (Above == nullptr || !Above->IsSubprog()) return nullptr;
    if (Cur->IsOverload() && !TakesOverriddenParamList(*AsSubprog(Cur), *AsSubprog(Above))) return nullptr;
    Cur = Above;
  }
  return Cur == &Virtual ? AsSubprog(&Virtual) : nullptr;
}

TAbsElement* TSymbolFinder::ReachMember(TAbsBaseElement* M, TAbsBaseElement* InType, bool& Stop,
                                        const TWithStack* WithStack) {
  Stop = true;
  if (M->IsNestedType() || M->IsNestedConstant() || M->IsClassVar()) return M;
  if (M->IsSubprog() || M->IsConstant() || FContext->InPropertyDeclaration()) return M;

  const TAbsTypedElement* TypedIn = AsTyped(InType);
  TAbsElement* Last = FContext->LastElement();
  if (TypedIn != nullptr && TypedIn->IsStructuredType() && VariableReachesType(Last, InType)) {
    TAbsPascalVariable* Var = AsVariable(Last);
    if (M->IsField()) {
      if (Last->IsField()) return M;
      if (TPascalFieldInstance* I = Var->FindInstanceByName(M->NameId)) return I;
      return static_cast<TPascalField*>(M)->GetInstance(Var);
    }
    if (M->IsProperty()) {
      if (Last->IsProperty()) return M;
      if (TPascalPropertyInstance* I = Var->FindPropertyInstanceByName(M->NameId)) return I;
      return CreatePropertyInstance(static_cast<TPascalProperty*>(M), Var);
    }
    return M;
  }

  // A member named after a qualifier (Self.Tag, Root.Tag, TNode(Root).Tag
  // inside "with Other do") is the member of what the qualifier gives, never
  // of the with object of the same type.
  if (WithStack != nullptr && WithStack->AnyInForce() && !NameFollowsDot()) {
    // The innermost with object that holds the member wins, so the entries
    // are read from the top; each entry's kind and candidate come from that
    // same entry.
    const int32_t TValueHelperId = FGlobals->LookupName("tvaluehelper");
    const int32_t TValueDataId = FGlobals->LookupName("tvaluedata");
    TAbsElement* Result = nullptr;
    for (int32_t I = WithStack->Count() - 1; I >= 0; --I) {
      TAbsElement* Candidate = WithStack->MemberCandidate(I);
      TAbsElement* EntryElement = WithStack->ElementAt(I);
      if (Candidate == nullptr || !WithStack->InForce(I)) continue;
      if (WithStack->KindAt(I) == 0) {
        TAbsPascalVariable* Var = AsVariable(Candidate);
        if (Var == nullptr) {
          Result = M;
          continue;
        }
        const TAbsBaseElement* Bottom = Var->GetBottomType();
        if ((M->IsField() || M->IsProperty()) && M->Owner != nullptr && M->Owner == Bottom) {
          if (M->IsField()) return static_cast<TPascalField*>(M)->GetInstance(Var);
          return CreatePropertyInstance(static_cast<TPascalProperty*>(M), Var);
        }
        Result = M;
      } else {
        if (EntryElement != nullptr && TValueHelperId >= 0 && EntryElement->NameId == TValueHelperId &&
            Candidate->NameId == TValueDataId) {
          Stop = true;
          return nullptr;
        }
        // A field or property of the type the with opens, declared there or
        // in a class above it (with TSock.Create do Port := 1).
        if ((M->IsField() || M->IsProperty()) && IsTypeOrAncestor(Candidate, M->Owner)) {
          if (TAbsPascalVariable* Var = AsVariable(EntryElement); Var && !Var->IsConstant())
            return M->IsField() ? static_cast<TAbsElement*>(static_cast<TPascalField*>(M)->GetInstance(Var))
                                : CreatePropertyInstance(static_cast<TPascalProperty*>(M), Var);
          return M;
        }
        // A member of another type, reached through what a name of the
        // object gives (with TLink.Create do Side.Level := 3, a function's
        // result or a cast of it): the member the type at hand holds.
        Result = M;
      }
    }
    return Result;
  }
  return M;
}

TAbsElement* TSymbolFinder::FindMemberInWithTypes(int32_t NameId, TAbsSubprog* Method, bool& Stop,
                                                  const TWithStack* WithStack) {
  Stop = false;
  if (WithStack == nullptr) return nullptr;
  bool AnyStop = false;
  for (int32_t I = WithStack->Count() - 1; I >= 0; --I) {
    TAbsBaseElement* T = WithStack->ScopeTypeAt(I);
    if (T == nullptr || !T->IsType() || !WithStack->InForce(I)) continue;
    bool EntryStop = false;
    if (TAbsElement* R = FindMember(NameId, Method, EntryStop, WithStack, T)) {
      Stop = EntryStop;
      return R;
    }
    AnyStop = AnyStop || EntryStop;
  }
  Stop = AnyStop;
  return nullptr;
}

// --- other lookups ---------------------------------------------------------------------

namespace {

// Which symbol list a unit's global of this class is filed in, as the order
// of the unit-qualified search ranks them; -1 for other classes.
int GlobalRank(const TAbsElement* E, bool TypesOnly) {
  if (E->IsType()) return 1;
  if (TypesOnly) return -1;
  if (E->IsConstant()) return 0;
  if (E->IsVariable()) return 2;
  if (E->IsFunction()) return 3;
  if (E->IsProcedure()) return 4;
  return -1;
}

}  // namespace

TAbsElement* TSymbolFinder::FindGlobalInModule(int32_t NameId, TModIndex ModIdx) const {
  if (NameId < 0 || ModIdx == kNoModule) return nullptr;
  const bool TypesOnly = FContext->InDeclarationKind(TypeDeclKind);
  // The short ways: System's declarations by name, a used unit's interface
  // declarations; the run's whole symbol lists only when these miss.
  if (ModIdx == kSystemModule) {
    auto It = FGlobals->PredefinedElements.find(NameId);
    if (It != FGlobals->PredefinedElements.end() && GlobalRank(It->second, TypesOnly) >= 0) return It->second;
  } else if (FGlobals->SourceModules && ModIdx != FSymbolTable->ModIdx() && ModIdx >= 0 &&
             ModIdx < FGlobals->SourceModules->Count()) {
    TAbsElement* Best = nullptr;
    int BestRank = 5;
    for (TAbsElement* E : FGlobals->SourceModules->Module(ModIdx).ContextItems) {
      if (E == nullptr || E->NameId != NameId || E->GetModIdx() != ModIdx) continue;
      const int Rank = GlobalRank(E, TypesOnly);
      if (Rank >= 0 && Rank < BestRank) {
        Best = E;
        BestRank = Rank;
      }
    }
    if (Best != nullptr) return Best;
  }
  static constexpr TSymbolList kAll[] = {slConstants, slTypes, slVariables, slFunctions, slProcedures};
  static constexpr TSymbolList kTypes[] = {slTypes};
  const TSymbolList* Lists = TypesOnly ? kTypes : kAll;
  const size_t N = TypesOnly ? 1 : 5;
  // Another unit shows only its interface; the unit itself its globals, never
  // the declarations of its routines.
  const bool OwnModule = ModIdx == FSymbolTable->ModIdx();
  std::vector<uint32_t> Named;
  for (size_t L = 0; L < N; ++L) {
    const TIdList* List = FGlobals->SymbolLists.Get(Lists[L]);
    if (List == nullptr) continue;
    FGlobals->Indexes.PositionsNamed(*List, Lists[L], NameId, -1, Named);
    for (const uint32_t P : Named)
      if (TAbsElement* E = (*List)[static_cast<int32_t>(P)];
          E->GetModIdx() == ModIdx && (OwnModule ? !IsLocal(E) : E->IsInterfacedScope()))
        return E;
  }
  return nullptr;
}

TPascalType* TSymbolFinder::FindTypeByNameId(int32_t NameId) const { return AsType(FSymbolTable->Lookup(NameId)); }

TPascalType* TSymbolFinder::FindNestedType(int32_t NameId, const TAbsBaseElement* Type) const {
  TChainGuard Guard;
  for (const TAbsBaseElement* T = Type; T != nullptr && Guard.Next(T);) {
    if (const TPascalType* PT = AsType(const_cast<TAbsBaseElement*>(T))) {
      TAbsBaseElement* M = PT->FindMemberWithHelpers(NameId, nullptr, &FUsedModules, true, -1, false);
      if (TPascalType* Found = AsType(M)) return Found;
    }
    const TAbsTypedElement* Typed = AsTyped(const_cast<TAbsBaseElement*>(T));
    T = Typed != nullptr ? Typed->NestedOuter : nullptr;
  }
  return nullptr;
}

TAbsElement* TSymbolFinder::FindGenericInstance(const TAbsElement* Generic,
                                                const std::vector<TPascalType*>& TypeArgs) const {
  if (Generic == nullptr) return nullptr;
  const int32_t Id = FGlobals->LookupName(GenericInstanceName(Generic, TypeArgs));
  return Id >= 0 ? FSymbolTable->Lookup(Id) : nullptr;
}

TAbsBaseElement* TSymbolFinder::FindMethodDecl(int32_t NameId, uint8_t IdentKind, bool ClassOnly,
                                               int32_t GenericArity, const TPascalType* Type) const {
  if (Type == nullptr) return nullptr;
  int32_t Id = NameId;
  if (GenericArity > 0) Id = SuffixedNameId(NameId, "<" + std::to_string(GenericArity) + ">");
  if (Id < 0) return nullptr;
  if (TAbsBaseElement* M = Type->FindMemberOfKind(Id, IdentKind, ClassOnly)) {
    // The member lookup also answers a plain name with a generic method of
    // that name (a call may leave the type arguments to inference). A
    // heading names its type parameters: a plain heading is a plain
    // method's when the type declares one.
    if (M->NameId != Id)
      if (TAbsBaseElement* Plain = PlainMethodOf(*Type, Id, IdentKind, ClassOnly)) return Plain;
    return M;
  }
  // A class declared twice under one name (an alias step): the other
  // declaration holds the method.
  if (const TIdList* Types = FGlobals->SymbolLists.Get(slTypes))
    for (TAbsElement* E : Types->Items)
      if (const TPascalType* Other = AsType(E); Other && Other != Type && Type->IsSameTypeAs(Other))
        return Other->FindMemberOfKind(Id, IdentKind, ClassOnly);
  return nullptr;
}

namespace {

// An overload of Routine declared forward and not implemented yet, or nil.
TAbsSubprog* OpenForwardOverloadOf(TAbsSubprog* Routine) {
  for (TAbsSubprog* TAbsSubprog::*Link : {&TAbsSubprog::Overloads, &TAbsSubprog::OverloadedBy}) {
    TChainGuard Guard;
    for (TAbsSubprog* S = Routine->*Link; S != nullptr && Guard.Next(S); S = S->*Link)
      if (S->IsForward() && !S->IsImplemented()) return S;
  }
  return nullptr;
}

}  // namespace

TAbsSubprog* TSymbolFinder::FindRoutineDecl(int32_t NameId, TModIndex ModIdx) {
  bool IsSelf = false;
  TAbsSubprog* R = AsSubprog(FindSymbol(NameId, IsSelf, nullptr, kNoModule, false, false));
  if (R == nullptr || R->GetModIdx() != ModIdx) return nullptr;
  // An implemented routine of the module: another heading of its name
  // implements one of its overloads declared forward, or declares a routine.
  if (R->IsImplemented() && !R->IsInterfacedScope()) return OpenForwardOverloadOf(R);
  return R;
}

namespace {

TAbsSubprog* FindForwardNested(const TAnalysisGlobals& Globals, TSymbolList ListIndex, std::string_view Name,
                               const TAbsSubprog* Owner) {
  const TIdList* List = Globals.SymbolLists.Get(ListIndex);
  if (List == nullptr || Owner == nullptr) return nullptr;
  const TModIndex Module = Owner->GetModIdx();
  for (int32_t I = List->Count() - 1; I >= 0; --I) {
    TAbsSubprog* S = AsSubprog((*List)[I]);
    if (S == nullptr) continue;
    if (S->GetModIdx() != Module) break;
    if (S->IsForward() && S->SubprogOwner == Owner && SameTextAscii(S->GetDisplayName(), Name)) return S;
  }
  return nullptr;
}

}  // namespace

// Kept without a caller yet: the forward-declared nested routines, for binding a nested body to its heading.
TAbsSubprog* TSymbolFinder::FindForwardNestedFunction(std::string_view Name, const TAbsSubprog* Owner) const {
  return FindForwardNested(*FGlobals, slFunctions, Name, Owner);
}

TAbsSubprog* TSymbolFinder::FindForwardNestedProcedure(std::string_view Name, const TAbsSubprog* Owner) const {
  return FindForwardNested(*FGlobals, slProcedures, Name, Owner);
}

void TSymbolFinder::SetResultType(TAbsBaseElement* Type) {
  bool IsSelf = false;
  if (TAbsBaseElement* R = AsBase(FindSymbol(FGlobals->LookupName("result"), IsSelf, nullptr, kNoModule, false, false)))
    R->SetPasType(Type);
}

TPascalPropertyInstance* TSymbolFinder::CreatePropertyInstance(TPascalProperty* Property, TAbsPascalVariable* Owner) {
  if (Property == nullptr || Owner == nullptr) return nullptr;
  TPascalPropertyInstance* I = Property->GetInstance(Owner);
  if (I != nullptr)
    if (TIdList* L = FGlobals->SymbolLists.Get(slPropertyInstances)) L->Add(I);
  return I;
}

}  // namespace kiv
