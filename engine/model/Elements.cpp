// Code element base classes, accessors and class tests.
#include "model/Elements.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/BitSets.h"
#include "model/AnalysisGlobals.h"
#include "model/Descriptions.h"
#include "model/FormObjects.h"
#include "model/ClassHierarchy.h"
#include "model/FindingTexts.h"
#include "model/TypeKinds.h"

namespace kiv {

namespace {

// The run's index of methods by owner reads a method's owner once; it hears
// of every later change.
void NoteMethodOwnerChanged(const TAbsBaseElement* E) {
  if (E->Globals != nullptr && (E->IsStrucProcedure() || E->IsStrucFunction()))
    E->Globals->Indexes.NoteOwnerChanged(E);
}

constexpr const char* kClassNames[kElemClassCount] = {
    "TDfmObject",       "TModule",          "TJumpLabel",           "TPascalType",
    "TPascalVariable",  "TPascalFieldInstance", "TPascalPropertyInstance", "TPascalField",
    "TPascalProperty",  "TPascalParameter", "TPascalConstant",      "TModuleBlock",
    "TPascalProcedure", "TPascalStrucProcedure", "TPascalFunction", "TPascalStrucFunction",
    "TPascalOperator",  "TPascalConstructor", "TPascalDestructor",
};

// Generic parameter names nest (a parameter may itself be generic); deeper
// nesting than this only comes from malformed declarations.
constexpr int kMaxNameNesting = 16;

// The generic elements whose parameter names are being written on this
// thread, and the parameter names one display name may still write. A
// parameter list that leads back to an element on the path (malformed
// declarations) or a display name that would list more than the budget of
// nested parameter names shows "?" there instead of growing without end.
thread_local std::vector<const void*> tlNamePath;
thread_local int tlNameBudget = 0;
constexpr int kNameBudget = 1024;

char LowerAscii(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C; }

bool SameTextAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (LowerAscii(A[i]) != LowerAscii(B[i])) return false;
  return true;
}

std::string CutBeforeLt(std::string S) {
  const size_t P = S.find('<');
  if (P != std::string::npos) S.resize(P);
  return S;
}

}  // namespace

const char* ElemClassName(TElemClass Class) {
  const auto I = static_cast<size_t>(Class);
  return I < static_cast<size_t>(kElemClassCount) ? kClassNames[I] : "TAbsElement";
}

// =============================================================================
// TAbsElement
// =============================================================================

TAbsElement::TAbsElement(TAnalysisGlobals* AGlobals, TElemClass Class) : Globals(AGlobals), FClass(Class) {}

TAbsElement::~TAbsElement() = default;

const std::string* TAbsElement::KeptDisplayName(const std::string& Name) const {
  if (Globals == nullptr) return nullptr;
  if (NameId > 0 && Globals->Names) {
    const std::string& Interned = Globals->Names->GetString(NameId);
    if (Interned == Name) return &Interned;
  }
  if (!Globals->DisplayNames) return nullptr;
  return &Globals->DisplayNames->GetString(Globals->DisplayNames->Add(Name));
}

void TAbsElement::InvalidateDisplayName() { FDisplayNameCache.store(nullptr, std::memory_order_release); }

void TAbsElement::StoreDisplayName(const std::string& Name) {
  FDisplayNameCache.store(KeptDisplayName(Name), std::memory_order_release);
}

namespace {
// A byte that continues a UTF-8 character (10xxxxxx).
bool IsUtf8Continuation(char C) { return (static_cast<unsigned char>(C) & 0xC0) == 0x80; }
}  // namespace

std::string TAbsElement::DisplayNameAt(int Depth) const {
  // A cached name is written once and then only read; readers on other
  // threads see either nil or the complete string.
  if (const std::string* Cached = FDisplayNameCache.load(std::memory_order_acquire)) return *Cached;
  if (NameId == 0 || Globals == nullptr || !Globals->Names) return std::string();

  std::string Name = Globals->Names->GetString(NameId);
  // Capitals come back from the mask; positions count characters, not the
  // bytes of the UTF-8 text (only ASCII letters are ever capitals); TestBit
  // numbers its bits from 1.
  size_t Char = 0;
  for (size_t i = 0; i < Name.size() && Char < 64; ++i) {
    if (IsUtf8Continuation(Name[i])) continue;
    if (TestBit(static_cast<uint8_t>(Char + 1), CapitalMask) && Name[i] >= 'a' && Name[i] <= 'z')
      Name[i] = static_cast<char>(Name[i] - 32);
    ++Char;
  }

  const TAbsBaseElement* Base = AsBase(this);
  const bool Generic = Base != nullptr && Base->GenericParams != nullptr;
  if (Generic) {
    Name = CutBeforeLt(std::move(Name));
    if (Globals->ShowGenericParamNames.load(std::memory_order_relaxed))
      Name += Base->GenericParamsTextAt(Depth);
    else
      Name += "<" + std::to_string(Base->NumGenericParams) + ">";
  }
  if (Generic || (Base != nullptr && Base->GenericArgs != nullptr)) return Name;

  // A thread that loses the race leaves the equal text stored first.
  const std::string* Expected = nullptr;
  if (const std::string* Kept = KeptDisplayName(Name))
    FDisplayNameCache.compare_exchange_strong(Expected, Kept, std::memory_order_acq_rel, std::memory_order_acquire);
  return Name;
}

std::string TAbsElement::GetDisplayName() const { return BaseDisplayName(); }
std::string TAbsElement::GetName() const { return BaseDisplayName(); }
std::string TAbsElement::GetQualifiedName() const { return GetDisplayName(); }

TModIndex TAbsElement::GetModIdx() const {
  if (HasFlag(efDeclared)) return ModIdx;
  if (HasFlag(efPredefined)) return kSystemModule;
  return kNoModule;
}

TLoc TAbsElement::GetDeclBegin() const { return TLoc{ModIdx, DeclBegins}; }
TLoc TAbsElement::GetDeclEnd() const { return TLoc{ModIdx, DeclEnds}; }
bool TAbsElement::IsDeclaredAt(const TLoc& Loc) const { return IsDeclaredAtLoc(Loc); }

bool TAbsElement::IsDeclaredAtLoc(const TLoc& Loc) const {
  return HasFlag(efDeclared) && DeclBegins == Loc.Position && ModIdx == Loc.ModIdx;
}

bool TAbsElement::IsLocInDeclaration(const TLoc& Loc) const {
  return Loc.ModIdx == ModIdx && DeclBegins <= Loc.Position && Loc.Position <= DeclEnds;
}

void TAbsElement::CreateNamed(std::string_view Name, const TLoc& Loc) {
  SetDeclLoc(Loc);
  if (!Name.empty()) SetName(Name);
}

void TAbsElement::Clear() {
  ModIdx = -1;
  DeclBegins = -1;
  DeclEnds = 0;
  Directives = TDirectives();
  Flags = TElementFlags();
  const int32_t OldNameId = NameId;
  NameId = 0;
  NoteNameChanged(OldNameId);
  GenericBaseNameId = 0;
  InvalidateDisplayName();
  Tag = 0;
  CapitalMask = 0;
}

void TAbsElement::Assign(TAbsElement* Source, IObjectHandler* /*Handler*/, const TLoc& Loc,
                         TParserContextBase* /*Context*/) {
  if (Source == nullptr) throw EInvalidCast();
  Directives = Source->Directives;
  Flags = Source->Flags;
  const int32_t OldNameId = NameId;
  NameId = Source->NameId;
  NoteNameChanged(OldNameId);
  GenericBaseNameId = Source->GenericBaseNameId;
  Tag = Source->Tag;
  CapitalMask = Source->CapitalMask;
  InvalidateDisplayName();
  ModIdx = Loc.ModIdx;
  DeclBegins = Loc.Position;
  DeclEnds = Loc.Position;
  Flags.Exclude(efPredefined);
  Flags.Include(efDeclared);
}

void TAbsElement::NoteNameChanged(int32_t OldNameId) const {
  if (OldNameId != NameId && Globals != nullptr && IsIndexed())
    Globals->Indexes.NoteRenamed(this, OldNameId);
}

std::string TAbsElement::ShortDescription() const { return ElementDebugName(this); }

void TAbsElement::SetName(std::string_view Name) {
  if (Name.empty()) return;
  std::string Lower(Name);
  uint64_t Mask = 0;
  size_t Char = 0;  // the character index of byte i
  for (size_t i = 0; i < Lower.size(); ++i) {
    if (IsUtf8Continuation(Lower[i])) continue;
    if (Lower[i] >= 'A' && Lower[i] <= 'Z') {
      if (Char < 64) Mask = IncludeBit(static_cast<uint8_t>(Char), Mask);
      Lower[i] = static_cast<char>(Lower[i] + 32);
    }
    ++Char;
  }
  const int32_t OldNameId = NameId;
  NameId = Globals->Names->Add(Lower);
  NoteNameChanged(OldNameId);
  GenericBaseNameId = 0;
  if (Lower.size() > 3 && Lower.compare(Lower.size() - 3, 3, "<1>") == 0)
    GenericBaseNameId = Globals->Names->Add(std::string_view(Lower).substr(0, Lower.size() - 3));
  CapitalMask = Mask;
  // A renamed element must not keep the old name's text.
  InvalidateDisplayName();
}

void TAbsElement::SetDeclLoc(const TLoc& Loc) {
  ModIdx = Loc.ModIdx;
  DeclBegins = Loc.Position;
  DeclEnds = Loc.Position;
  Flags.Set(efDeclared, Loc.ModIdx != kSystemModule && Loc.ModIdx != kNoModule);
}

bool TAbsElement::DiffersOnlyInCase(std::string_view Text) const {
  const std::string Name = GetDisplayName();
  return !Name.empty() && SameTextAscii(Name, Text) && Name != Text;
}

std::string TAbsElement::GetDeclModuleName() const {
  if (ModIdx == kSystemModule) return "System";
  if (ModIdx == kNoModule || Globals == nullptr || !Globals->Modules) return std::string();
  return Globals->Modules->ModuleNameOfLoc(TLoc{ModIdx, DeclBegins});
}

std::string TAbsElement::GetDeclModuleShortName() const {
  std::string Name = GetDeclModuleName();
  const size_t P = Name.rfind('.');
  return P == std::string::npos ? Name : Name.substr(P + 1);
}

void TAbsElement::SetModuleKind(int Flag) { Flags.SetInGroup(efProgram_Module, efUnit, Flag); }

int TAbsElement::GetScope() const {
  for (int F = efSystem_Scope; F <= efLocal_Scope; ++F)
    if (HasFlag(F)) return F;
  return 0;
}

std::string TAbsElement::GetScopeText() const {
  switch (GetScope()) {
    case efSystem_Scope: return "System";
    case efInterfaced_Scope: return "Interfaced";
    case efModuleGlobal_Scope: return "Global";
    case efLocal_Scope: return "Local";
    default: return "Unknown scope";
  }
}

int TAbsElement::ParamKind() const {
  for (int F = efValParam; F <= efUntypedOutParam; ++F)
    if (HasFlag(F)) return F;
  return 0;
}

bool TAbsElement::IsUntypedParam() const {
  const int K = ParamKind();
  return K == efUntypedConstParam || K == efUntypedVarParam || K == efUntypedOutParam;
}

bool TAbsElement::IsVarOrOutParam() const {
  const int K = ParamKind();
  return K >= efVarParam && K <= efUntypedOutParam;
}

bool TAbsElement::IsOverride() const {
  if (Globals != nullptr && !IsBorlandPascalTarget(Globals->Settings.Target)) return HasDirective(drOverride);
  return IsVirtualOrDynamic();
}

// Kept without a caller yet: the private-visibility test of the element queries (visibility checks use GetVisibility).
bool TAbsElement::IsPrivate() const { return ElementVisibility(this) == efPrivate; }

bool TAbsElement::IsClassLevelMember() const {
  if (HasFlag(efClassMethod) || HasFlag(efClassVar) || HasFlag(efClassProperty)) return true;
  if (IsOperator()) return true;
  if (IsConstant() && HasFlag(efNestedConstant)) return true;
  return IsClassTypeDecl();
}

namespace {

// Number of SubprogOwner links of an element and the last routine reached;
// the walk ends when the links come back on themselves.
int SubprogOwnerDepth(const TAbsElement* E, const TAbsSubprog*& Outermost) {
  Outermost = nullptr;
  const TAbsBaseElement* B = AsBase(E);
  int Depth = 0;
  TChainGuard Guard;
  while (B != nullptr && B->SubprogOwner != nullptr) {
    if (!Guard.Next(B->SubprogOwner)) break;
    Outermost = B->SubprogOwner;
    B = B->SubprogOwner;
    ++Depth;
  }
  return Depth;
}

}  // namespace

const TAbsSubprog* OutermostSubprogOwnerOf(const TAbsElement* E) {
  const TAbsSubprog* Outermost = nullptr;
  SubprogOwnerDepth(E, Outermost);
  return Outermost;
}

bool IsUnseenTypeOfUnknownKind(const TAbsElement* E) {
  const TPascalType* T = AsType(E);
  return T != nullptr && (!T->IsDeclaredOrPredefined() || T->RepeatsUnresolvedName()) &&
         T->PasTypeKind == ktUnknown && T->PasType == nullptr;
}

bool HoldsUnseenReference(const TAbsElement* E) {
  const TAbsTypedElement* T = AsTyped(E);
  if (T == nullptr || T->IsType() || T->PasTypeKind != ktUnknown) return false;
  if (T->PasType == nullptr) return T->HasFlag(efHoldsReference);
  return T->PasType->HasFlag(efHoldsReference) && IsUnseenTypeOfUnknownKind(T->PasType);
}

bool IsSameUnseenType(const TAbsElement* A, const TAbsElement* B) {
  return A != nullptr && B != nullptr && A->NameId == B->NameId && A->NameId != 0 && IsUnseenTypeOfUnknownKind(A) &&
         IsUnseenTypeOfUnknownKind(B);
}

const TAbsBaseElement* TypeIdentityOf(const TAbsBaseElement* Type) {
  TChainGuard Guard;
  while (Type != nullptr && !Type->IsDistinctType() && Type->PasType != nullptr && Type->PasType != Type &&
         Guard.Next(Type))
    Type = Type->PasType;
  return Type;
}

bool IsSameTypeIdentity(const TAbsBaseElement* A, const TAbsBaseElement* B) {
  const TAbsBaseElement* IA = TypeIdentityOf(A);
  const TAbsBaseElement* IB = TypeIdentityOf(B);
  if (IA == IB) return true;
  const TAbsTypedElement* TA = AsTyped(IA);
  const TAbsTypedElement* TB = AsTyped(IB);
  return TA != nullptr && TB != nullptr && TA->IsType() && TB->IsType() && TA->IsPredefined() &&
         TB->IsPredefined() && (IsIntegerKind(TA->PasTypeKind) || TA->PasTypeKind == ktWideChar) &&
         TA->PasTypeKind == TB->PasTypeKind;
}

bool IsSeenWhereDeclared(const TAbsElement* E, const TAbsElement* Where) {
  const TAbsBaseElement* B = AsBase(E);
  if (B == nullptr || B->SubprogOwner == nullptr) return true;
  const TAbsBaseElement* W = AsBase(Where);
  TChainGuard Guard;
  for (const TAbsSubprog* Open = W != nullptr ? W->SubprogOwner : nullptr; Open != nullptr && Guard.Next(Open);
       Open = Open->SubprogOwner)
    if (Open == B->SubprogOwner) return true;
  return false;
}

namespace {

// A parameter of a procedural type's signature (TFn = function(Length:
// Integer): Integer, or a variable or field whose procedural type is
// written in place) names nothing that code sees: it opens no scope, hides
// no name around it and is hidden by none.
bool NamesSignatureParameter(const TAbsElement* E) {
  const TAbsBaseElement* B = AsBase(E);
  return B != nullptr && E->IsParameter() && B->SubprogOwner != nullptr && B->SubprogOwner->IsProcTypeSub();
}

}  // namespace

bool TAbsElement::IsShadowedBy(const TAbsElement* Other) const {
  if (Other == nullptr || NameId != Other->NameId) return false;
  if (NamesSignatureParameter(this) || NamesSignatureParameter(Other)) return false;
  const TAbsBaseElement* Base = AsBase(this);
  bool NestingOk = Base == nullptr || Base->SubprogOwner == nullptr;
  if (!NestingOk) {
    // A local is in scope only in the routines nested in its own: the routine
    // that holds it must enclose Other's routine. A local of a sibling routine
    // (or of a routine nested in a sibling) is out of reach, however less
    // deeply it nests.
    const TAbsBaseElement* OtherBase = AsBase(Other);
    TChainGuard Guard;
    for (const TAbsSubprog* Open = OtherBase != nullptr && OtherBase->SubprogOwner != nullptr
                                       ? OtherBase->SubprogOwner->SubprogOwner
                                       : nullptr;
         Open != nullptr && Guard.Next(Open); Open = Open->SubprogOwner)
      if (Open == Base->SubprogOwner) {
        NestingOk = true;
        break;
      }
  }
  return NestingOk && DeclBegins < Other->DeclBegins;
}

// --- class tests ---

bool TAbsElement::IsMethod() const {
  return IsStrucProcedure() || IsStrucFunction() || IsConstructor() || IsDestructor() || IsOperator();
}

bool TAbsElement::IsMemberKindNoPropInstance() const {
  return IsField() || IsFieldInstance() || IsProperty() || IsMethod();
}

bool TAbsElement::IsClassOrObjectTypeDecl() const {
  const TPascalType* T = AsType(this);
  return T != nullptr && (T->PasTypeKind == ktClass || T->PasTypeKind == ktOldObject);
}

bool TAbsElement::IsClassTypeDecl() const {
  const TPascalType* T = AsType(this);
  return T != nullptr && T->PasTypeKind == ktClass;
}

bool TAbsElement::IsEnumTypeDecl() const {
  const TPascalType* T = AsType(this);
  return T != nullptr && T->PasTypeKind == ktEnum;
}

// Kept without a caller yet: the interface or dispinterface test of the type queries.
bool TAbsElement::IsInterfaceTypeDecl() const {
  const TPascalType* T = AsType(this);
  return T != nullptr && (T->PasTypeKind == ktDispInterface || T->PasTypeKind == ktInterface);
}

// Kept without a caller yet: the class- or record-helper test of the type queries.
bool TAbsElement::IsHelperType() const {
  const TPascalType* T = AsType(this);
  return T != nullptr && T->Helps != nullptr;
}

bool TAbsElement::IsEnumTypedVariable() const {
  return IsVariable() && static_cast<const TAbsTypedElement*>(this)->PasTypeKind == ktEnum;
}

bool TAbsElement::IsExceptionTypedVariable() const {
  if (!IsVariableOrDescendant()) return false;
  const TAbsBaseElement* Steering = static_cast<const TAbsBaseElement*>(this)->GetSteeringType();
  return Steering != nullptr && Globals != nullptr && Steering->NameId == Globals->WellKnown.Exception;
}

// Kept without a caller yet: the test for a property that implements an interface (implements clause).
bool TAbsElement::IsInterfaceImplementingProperty() const {
  return IsProperty() && static_cast<const TPascalProperty*>(this)->ImplInterfaceProperty != nullptr;
}

// Kept without a caller yet: the form-object query for a menu item or action with a shortcut key.
bool TAbsElement::HasShortCut() const {
  return IsDfmObject() && static_cast<const TDfmObject*>(this)->ShortCut != 0;
}

bool TAbsElement::IsClassField() const {
  if (!IsField()) return false;
  return TypeKindOf(static_cast<const TPascalField*>(this)->Owner) == ktClass;
}

bool TAbsElement::IsNestedFieldInstance() const {
  if (!IsFieldInstance()) return false;
  const TAbsBaseElement* O = static_cast<const TPascalFieldInstance*>(this)->Owner;
  return O == nullptr || O->Owner != nullptr;
}

bool TAbsElement::IsEmptySubprog() const {
  const TAbsSubprog* S = AsSubprog(this);
  return S != nullptr && S->IsEmptySpan();
}

bool TAbsElement::IsGeneric() const {
  const TAbsBaseElement* B = AsBase(this);
  return B != nullptr && B->GenericParams != nullptr;
}

bool TAbsElement::IsGenericInstance() const {
  const TAbsBaseElement* B = AsBase(this);
  return B != nullptr && B->GenericArgs != nullptr;
}

bool TAbsElement::IsIntegerTypedConstant() const {
  const TAbsTypedElement* T = AsTyped(this);
  return T != nullptr && HasFlag(efTypedConstant) && IsIntegerKind(T->PasTypeKind);
}

// --- free element queries ---

uint8_t TypeKindOf(const TAbsElement* Element) {
  const TAbsTypedElement* T = AsTyped(Element);
  return T != nullptr ? T->PasTypeKind : static_cast<uint8_t>(ktUnknown);
}

bool HasRefs(const TAbsElement* Element) {
  const TAbsBaseElement* B = AsBase(Element);
  return B != nullptr && B->Refs != nullptr && B->Refs->Count() > 0;
}

// Kept without a caller yet: the owner test that pairs with HasRefs above for element filters.
bool HasOwner(const TAbsElement* Element) {
  const TAbsBaseElement* B = AsBase(Element);
  return B != nullptr && B->Owner != nullptr;
}

bool SameOwnerAs(const TAbsElement* A, const TAbsElement* B) {
  const TAbsBaseElement* BA = AsBase(A);
  const TAbsBaseElement* BB = AsBase(B);
  return BA != nullptr && BB != nullptr && BA->Owner == BB->Owner;
}

bool HasSubprogOwner(const TAbsElement* Element) {
  const TAbsBaseElement* B = AsBase(Element);
  return B != nullptr && B->SubprogOwner != nullptr;
}

// Kept: the visibility flag of any element (0 for none), which IsPrivate answers from.
int ElementVisibility(const TAbsElement* Element) {
  const TAbsBaseElement* B = AsBase(Element);
  return B != nullptr ? B->GetVisibility() : 0;
}

// =============================================================================
// TAbsBaseElement
// =============================================================================

TAbsBaseElement::TAbsBaseElement(TAnalysisGlobals* AGlobals, TElemClass Class) : TAbsElement(AGlobals, Class) {}

TAbsBaseElement::~TAbsBaseElement() {
  Refs.reset();
  GenericParams.reset();
  GenericArgs.reset();
}

std::string TAbsBaseElement::GetQualifiedName() const {
  if (Owner != nullptr) return Owner->GetDisplayName() + "." + GetDisplayName();
  return GetDisplayName();
}

// The member this copy was made from, when its owner is a generic
// instance or a type nested in one; nullptr for a declaration of its own.
TAbsBaseElement* TAbsBaseElement::CopiedFrom() const {
  if (BaseGenericType == nullptr || BaseGenericType == this) return nullptr;
  // The owner is the instance, or a copy of a type nested in it
  // (TOuter<Integer>.TInner), held by the instance or by such a copy. A
  // nested type is held by the type around it; a class's owner is its
  // ancestor.
  const auto Holder = [](const TAbsBaseElement* E) -> const TAbsBaseElement* {
    const TAbsTypedElement* Nested = E->IsType() && E->IsNestedType() ? AsTyped(E) : nullptr;
    return Nested != nullptr && Nested->NestedOuter != nullptr ? Nested->NestedOuter : E->Owner;
  };
  TChainGuard Guard;
  for (const TAbsBaseElement* O = Holder(this); O != nullptr && O != this && Guard.Next(O); O = Holder(O)) {
    if (O->IsGenericInstance()) return BaseGenericType;
    if (O->BaseGenericType == nullptr || O->BaseGenericType == O) return nullptr;
  }
  return nullptr;
}

TAbsBaseElement* TAbsBaseElement::GenericMember() const {
  TAbsBaseElement* Own = CopiedFrom();
  if (Own == nullptr || Own->IsType()) return Own;
  // A member of an instance of a generic nested in a generic
  // (TOuter<Integer>.TInner<string>.Describe) was copied from the copy that
  // the outer instance holds (TOuter<Integer>.TInner<U>.Describe), which
  // was copied in turn from the declaration in the generic.
  TChainGuard Guard;
  for (TAbsBaseElement* Next = Own->CopiedFrom(); Next != nullptr && Guard.Next(Next); Next = Next->CopiedFrom())
    Own = Next;
  return Own;
}

void TAbsBaseElement::KeepWithGenericMember() {
  SetMustKeep(true);
  // A member of an instance used through a variable uses the generic's
  // own declaration of it.
  if (TAbsBaseElement* Own = GenericMember()) Own->SetMustKeep(true);
}

void TAbsElement::SetCalledAsFunc(bool V) {
  SetFlag(efCalledAsFunc, V);
  if (const TAbsBaseElement* B = AsBase(this))
    if (TAbsBaseElement* Own = B->GenericMember()) Own->SetFlag(efCalledAsFunc, V);
}

bool TAbsBaseElement::IsDeclaredAt(const TLoc& Loc) const { return TAbsElement::IsDeclaredAt(Loc) || HasRefAt(Loc); }

void TAbsBaseElement::Clear() {
  TAbsElement::Clear();
  BaseGenericType = nullptr;
  NumGenericParams = 0;
  Owner = nullptr;
  LinkPasType(nullptr);
  SubprogOwner = nullptr;
  GenericParams.reset();
  GenericArgs.reset();
  Refs.reset();
}

void TAbsBaseElement::Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc,
                             TParserContextBase* Context) {
  TAbsBaseElement* Src = AsBase(Source);
  if (Src == nullptr) throw EInvalidCast();
  TAbsElement::Assign(Source, Handler, Loc, Context);
  BaseGenericType = Src->GenericParams ? Src : Src->BaseGenericType;
  if (Src->GenericArgs && !Src->GenericParams && Src != this)
    GenericArgs = std::make_unique<TTypeList>(*Src->GenericArgs);
  if (Src->GenericParams && !Src->GenericArgs && Src != this)
    GenericParams = std::make_unique<TTypeList>(*Src->GenericParams);
  if (Owner != Src->Owner) {
    Owner = Src->Owner;
    NoteMethodOwnerChanged(this);
  }
  NumGenericParams = Src->NumGenericParams;
  LinkPasType(Src->PasType);
  SubprogOwner = Src->SubprogOwner;
  if (Src->Refs) {
    const int32_t N = Src->Refs->Count();  // fixed first: Source may be this element
    TRefList& Mine = GetRefs();
    for (int32_t i = 0; i < N; ++i) Mine.Append((*Src->Refs)[i]);
  }
  if (Context != nullptr && Src->GetScope() == efSystem_Scope) SetScope(Context->CurrentScope);
}

bool TAbsBaseElement::IsUsed() const {
  return RefCount() > 0 || HasFlag(efPossiblyUsed) || HasFlag(efMustKeep);
}

bool TAbsBaseElement::IsUsedFromOtherModule() const {
  return Refs != nullptr && Refs->HasRefOutsideModule(GetModIdx());
}

void TAbsBaseElement::LinkOwner(TAbsBaseElement* NewOwner, bool WithEnumAndSet) {
  if (NewOwner == Owner) return;
  Owner = NewOwner;
  NoteMethodOwnerChanged(this);
  TPascalType* T = AsType(NewOwner);
  if (T == nullptr) return;
  const int K = T->PasTypeKind;
  if (!(IsMemberOwnerKind(K) || (WithEnumAndSet && (K == ktEnum || K == ktSet)))) return;
  T->AddMember(this);
  if (IsConstant()) {
    // An enumeration value takes its place in the enumeration as ordinal.
    const TMembers& List = IsClassLevelMember() ? T->ClassMembers : T->Members;
    static_cast<TPascalConstant*>(this)->EnumOrdinal = static_cast<uint16_t>(List.Count() - 1);
  }
}

void TAbsBaseElement::SetOwner(TAbsBaseElement* NewOwner) { LinkOwner(NewOwner, true); }

void TAbsBaseElement::AddReference(const TLoc& Loc, TRefFlags RefFlags, TParserContextBase* Context) {
  RecordReference(this, Loc, RefFlags, Context);
}

bool TAbsBaseElement::HasReferenceOfKind() const {
  if (!Refs) return false;
  for (int32_t i = 0; i < Refs->Count(); ++i) {
    const TRef& R = (*Refs)[i];
    if (R.Has(TRefFlag::Read) && R.Has(TRefFlag::CRef)) return true;
  }
  return false;
}

bool TAbsBaseElement::IsReferencedInInterfacePart() const {
  if (!Refs || Globals == nullptr || !Globals->Modules) return false;
  const TModIndex M = GetModIdx();
  const int32_t ImplBegins = Globals->Modules->ImplementationBeginsPosition(M);
  for (int32_t i = 0; i < Refs->Count(); ++i) {
    const TRef& R = (*Refs)[i];
    if (R.Loc.ModIdx == M && R.Loc.Position <= ImplBegins) return true;
  }
  return false;
}

void TAbsBaseElement::CreateInScope(std::string_view Name, const TLoc& Loc, int Scope) {
  CreateNamed(Name, Loc);
  SetScope(Scope);
}

int TAbsBaseElement::GetVisibility() const {
  for (int F = efPrivate; F <= efPublicPublished; ++F)
    if (HasFlag(F)) return F;
  return 0;
}

std::string TAbsBaseElement::GetVisibilityText() const { return VisibilityText(GetVisibility()); }

void TAbsBaseElement::LinkPasType(TAbsBaseElement* Type) {
  if (Type == PasType) return;
  PasType = Type;
  if (IsType()) static_cast<TPascalType*>(this)->NoteLinkChanged();
}

void TAbsBaseElement::SetPasType(TAbsBaseElement* Type) {
  if (Type == PasType) return;
  LinkPasType(Type);
  if (Type != nullptr) {
    if (TAbsTypedElement* Me = AsTyped(this)) Me->SetPasTypeKind(TypeKindOf(Type));
  }
  if (IsType()) {
    // A type that aliases another takes over its member lists.
    if (const TPascalType* Aliased = AsType(Type)) static_cast<TPascalType*>(this)->CopyMemberLists(Aliased);
  }
}

TAbsSubprog* TAbsBaseElement::OutermostSubprogOwner() const {
  const TAbsSubprog* Outermost = nullptr;
  SubprogOwnerDepth(this, Outermost);
  return const_cast<TAbsSubprog*>(Outermost);
}

bool TAbsBaseElement::HasParameterOwner() const {
  TChainGuard Guard;
  for (const TAbsBaseElement* O = Owner; O != nullptr && Guard.Next(O); O = O->Owner)
    if (O->IsParameterOrDescendant()) return true;
  return false;
}

bool TAbsBaseElement::IsInParameter() const {
  TChainGuard Guard;
  for (const TAbsBaseElement* O = Owner; O != nullptr && Guard.Next(O); O = O->Owner)
    if (O->IsParameter()) return true;
  return false;
}

bool TAbsBaseElement::IsInCallersVariable() const {
  TChainGuard Guard;
  for (const TAbsBaseElement* O = Owner; O != nullptr && Guard.Next(O); O = O->Owner) {
    if (O->HasFlag(efResultVar)) return true;
    if (O->IsParameter()) return O->IsVarOrOutParam() || IsReferenceKind(TypeKindOf(O));
  }
  return false;
}

bool TAbsBaseElement::PasTypeHasField() const { return PasType != nullptr && PasType->HasFlag(efHasField); }

namespace {

// IsUsed of an element of an Owner chain that is walked anyway: a field
// instance answers only for itself (its own chain is the rest of the walk).
bool UsedInChain(const TAbsBaseElement* E) {
  if (E->IsFieldInstance()) return E->TAbsBaseElement::IsUsed();
  return E->IsUsed();
}

}  // namespace

bool TAbsBaseElement::HasUsedOwner() const {
  TChainGuard Guard;
  Guard.Next(this);
  for (const TAbsBaseElement* O = Owner; O != nullptr && Guard.Next(O); O = O->Owner)
    if (UsedInChain(O)) return true;
  return false;
}

bool TPascalFieldInstance::IsUsed() const {
  if (TPascalVariable::IsUsed()) return true;
  TChainGuard Guard;
  Guard.Next(this);
  for (const TAbsBaseElement* O = Owner; O != nullptr && Guard.Next(O); O = O->Owner)
    if (UsedInChain(O)) return true;
  return false;
}

// Kept without a caller yet: the same-routine test of the element ownership queries.
bool TAbsBaseElement::SameSubprogOwner(const TAbsBaseElement* Other) const {
  return Other != nullptr && SubprogOwner != nullptr && SubprogOwner == Other->SubprogOwner;
}

// Kept without a caller yet: the nested-in-this-routine test of the element ownership queries.
bool TAbsBaseElement::IsSubprogOwnerOf(const TAbsBaseElement* Other) const {
  return Other != nullptr && Other->SubprogOwner == this;
}

bool TAbsBaseElement::IsInInterfaceMethod() const {
  return SubprogOwner != nullptr && TypeKindOf(SubprogOwner->Owner) == ktInterface;
}

TAbsBaseElement* TAbsBaseElement::FindInheritedMember() const {
  if (Owner == nullptr) return nullptr;
  TChainGuard Guard;
  Guard.Next(Owner);
  for (const TAbsBaseElement* A = Owner->Owner; A != nullptr && Guard.Next(A); A = A->Owner) {
    const TPascalType* T = AsType(A);
    if (T == nullptr) continue;
    TAbsBaseElement* Hit = nullptr;
    if (T->Members.FindMember(NameId, Hit, 0, -1, true, false)) return Hit;
  }
  return nullptr;
}

// --- generics ---

void TAbsBaseElement::AddGenericArg(TPascalType* Type) {
  if (!GenericArgs) GenericArgs = std::make_unique<TTypeList>();
  GenericArgs->push_back(Type);
}

void TAbsBaseElement::AddGenericParam(TPascalType* Type) {
  if (!GenericParams) GenericParams = std::make_unique<TTypeList>();
  GenericParams->push_back(Type);
}

void TAbsBaseElement::SetNumGenericParams(int N) {
  if (N == NumGenericParams) return;
  NumGenericParams = static_cast<uint8_t>(N);
  if (N == 0) return;
  // The element is interned under its generic key ("tpair<2>") but keeps
  // displaying its declared name.
  const std::string Declared = BaseDisplayName();
  SetName(CutBeforeLt(Declared) + "<" + std::to_string(N) + ">");
  if (!GenericParams && !GenericArgs)
    StoreDisplayName(Declared);
  TPascalType* T = AsType(Owner);
  if (T != nullptr && IsMemberOwnerKind(T->PasTypeKind)) {
    // Re-file the element under its new name: out of the list it is in,
    // then in again (once).
    for (TMembers* L : {&T->Members, &T->ClassMembers}) L->Erase(this);
    T->AddMember(this);
  }
}

std::string TAbsBaseElement::GenericParamsTextAt(int Depth) const {
  if (!GenericParams || GenericParams->empty()) return std::string();
  struct TOnPath {
    explicit TOnPath(const void* E) {
      if (tlNamePath.empty()) tlNameBudget = kNameBudget;
      tlNamePath.push_back(E);
    }
    ~TOnPath() { tlNamePath.pop_back(); }
  } OnPath(this);
  std::string R = "<";
  for (size_t i = 0; i < GenericParams->size(); ++i) {
    if (i > 0) R += ",";
    const TPascalType* P = (*GenericParams)[i];
    const bool Writable = P != nullptr && Depth < kMaxNameNesting && tlNameBudget-- > 0 &&
                          std::find(tlNamePath.begin(), tlNamePath.end(), P) == tlNamePath.end();
    R += Writable ? P->DisplayNameAt(Depth + 1) : std::string("?");
  }
  R += ">";
  return R;
}

std::string TAbsBaseElement::GetGenericParamsText() const { return GenericParamsTextAt(0); }

namespace {

// An argument of a generic's list.
std::string GenericArgText(const TPascalType* A) {
  // A generic passed on with the parameters of the declaration around
  // (TRef<TNode<T>> within TNode<T>) is written with their names, as the
  // finished model shows it, also while the parse still counts them.
  if (A != nullptr && A->GenericParams && !A->GenericParams->empty())
    return CutBeforeLt(A->GetDisplayName()) + A->GetGenericParamsText();
  return A != nullptr ? A->GetDisplayName() : std::string("?");
}

}  // namespace

std::string GenericInstanceName(const TAbsElement* Generic, const std::vector<TPascalType*>& Args) {
  std::string R = Generic != nullptr ? CutBeforeLt(Generic->GetDisplayName()) : std::string();
  R += "<";
  for (size_t i = 0; i < Args.size(); ++i) {
    if (i > 0) R += ",";
    R += GenericArgText(Args[i]);
  }
  R += ">";
  return R;
}

// The member that a variable's field or property instance stands for, or
// the element itself.
const TAbsBaseElement* DeclaredMember(const TAbsElement* Element) {
  if (Element != nullptr && Element->IsFieldInstance())
    return static_cast<const TPascalFieldInstance*>(Element)->StrucField;
  if (Element != nullptr && Element->IsPropertyInstance())
    return static_cast<const TPascalPropertyInstance*>(Element)->Prop;
  return AsBase(Element);
}

const TAbsBaseElement* OpenTypeKey(const TAbsElement* Element) {
  const TAbsBaseElement* B = DeclaredMember(Element);
  return B != nullptr && B->GenericMember() != nullptr ? B->GenericMember() : B;
}

namespace {

// A generic named with arguments, written as its list was, nested lists
// too (IWeak<IProxy<I>>, not IWeak<IProxy<T>>).
std::string NamedGenericText(const TAnalysisGlobals::TNamedGeneric& Named, int Depth) {
  std::string R = CutBeforeLt(Named.Generic->GetDisplayName()) + "<";
  for (size_t i = 0; i < Named.Args.size(); ++i) {
    if (i > 0) R += ",";
    const bool Nested = i < Named.Written.size() && Named.Written[i].Generic != nullptr && Depth < kMaxNameNesting;
    R += Nested ? NamedGenericText(Named.Written[i], Depth + 1) : GenericArgText(Named.Args[i]);
  }
  return R + ">";
}

}  // namespace

std::string TypeTextAsWritten(const TAbsElement& Element, const TAbsBaseElement& Type) {
  const auto& Open = Element.Globals->OpenGenericTypes;
  const auto It = Open.find(OpenTypeKey(&Element));
  if (It == Open.end() || It->second.Generic != &Type ||
      std::any_of(It->second.Args.begin(), It->second.Args.end(), [](const TPascalType* A) { return A == nullptr; }))
    return Type.GetDisplayName();
  return NamedGenericText(It->second, 0);
}

// --- references ---

TRefList& TAbsBaseElement::GetRefs() {
  if (!Refs) Refs = std::make_unique<TRefList>(8, 0);
  return *Refs;
}

void TAbsBaseElement::FreeRefs() { Refs.reset(); }

int TAbsBaseElement::RefCount() const { return Refs ? Refs->Count() : 0; }

int TAbsBaseElement::ReadRefCount() const { return Refs ? Refs->ReadCount() : 0; }

TRef TAbsBaseElement::GetLastRef() const {
  if (!Refs || Refs->Count() == 0) return EmptyRef;
  return (*Refs)[Refs->Count() - 1];
}

void TAbsBaseElement::ReplaceLastRef(const TRef& Ref) {
  if (Refs && Refs->Count() > 0 && Ref.Loc.ModIdx != kNoModule) Refs->PutRef(Refs->Count() - 1, Ref);
}

// Kept without a caller yet: the last read's location, the counterpart of the first-reference queries.
TLoc TAbsBaseElement::GetLastReadLoc() const {
  if (Refs)
    for (int32_t i = Refs->Count() - 1; i >= 0; --i)
      if ((*Refs)[i].IsRead()) return (*Refs)[i].Loc;
  return NoLoc;
}

// Kept without a caller yet: takes back a read the parse recorded too early, by way of TRefList::DeleteLastRead.
void TAbsBaseElement::RemoveLastReadRef() {
  if (Refs) Refs->DeleteLastRead();
}

int TAbsBaseElement::IndexOfRefAt(const TLoc& Loc) const {
  int Found = -1;
  if (Refs) Refs->AnyAt(Loc, [&](int32_t i, const TRef&) { return (Found = i) >= 0; });
  return Found;
}

bool TAbsBaseElement::HasRefAt(const TLoc& Loc) const { return Refs != nullptr && Refs->HasRefAt(Loc); }

int TAbsBaseElement::IndexOfPrevSetRef(int Index) const {
  return Refs ? Refs->FindPrevSetIndex(std::min(Index, Refs->Count()) - 1) : -1;
}

// Kept without a caller yet: the out-argument test beside HasUnkParamRef and HasVarParamRef.
bool TAbsBaseElement::HasOutParamRef() const { return Refs != nullptr && Refs->HasOutPRef(); }
bool TAbsBaseElement::HasUnkParamRef() const { return Refs != nullptr && Refs->HasUnkPRef(); }

void TAbsBaseElement::MarkLastRefCreated(TAbsSubprog* Constructor, TAbsBaseElement* ClassType) {
  if (!Refs || Refs->Count() == 0) return;
  TRef R = (*Refs)[Refs->Count() - 1];
  // Obj[I] := TItem.Create stores the object made in an element (through
  // the default array property): Obj itself is not made there.
  if (R.IsElementFollows()) {
    if (ClassType != nullptr) ClassType->SetFlag(efClassInstantiated, true);
    return;
  }
  R.Flags.Include(TRefFlag::Created);
  if (Constructor != nullptr) R.SetTag2(Constructor);
  Refs->PutRef(Refs->Count() - 1, R);
  if (ClassType != nullptr) ClassType->SetFlag(efClassInstantiated, true);
}

void TAbsBaseElement::MarkLastRefFreed() {
  if (!Refs || Refs->Count() == 0) return;
  TRef R = (*Refs)[Refs->Count() - 1];
  if (IsArgRefFlags(R.Flags)) {
    R.SetTag2(nullptr);
    R.Flags.Exclude(TRefFlag::AlsoMemberAccess);
  } else if (!R.IsElementFollows()) {
    // Obj[I].Free frees the element the index gives, not Obj.
    R.Flags.Include(TRefFlag::Freed);
  }
  Refs->PutRef(Refs->Count() - 1, R);
}

bool TAbsBaseElement::IsSetBetween(const TLoc& From, const TLoc& To) const {
  return Refs != nullptr && Refs->AnyInRange(From, To, [](int32_t, const TRef& R) { return R.IsSet(); });
}

namespace {

// A field declared in the variant part of its record, or an instance of one.
bool IsVariantMember(const TAbsElement* Member) {
  if (Member->IsFieldInstance()) {
    const TPascalField* Field = static_cast<const TPascalFieldInstance*>(Member)->StrucField;
    return Field != nullptr && Field->IsVariantField();
  }
  return Member->IsVariantField();
}

}  // namespace

bool TAbsBaseElement::IsWrittenBetween(const TLoc& From, const TLoc& To) const {
  // A member or an element of a record or a static array lies in the
  // element's own storage; one reached through a reference does not.
  const int Kind = TypeKindOf(this);
  const bool PartsInside = Kind == ktRecord || Kind == ktArrayStat;
  return Refs != nullptr && Refs->AnyInRange(From, To, [PartsInside](int32_t, const TRef& R) {
    const bool WrittenThrough = R.Has(TRefFlag::Dereferenced) && R.Has(TRefFlag::InAssignLeftSide);
    // A member of a variant part assigned or handed to a var parameter
    // (C.ARGB := 0, Inc(C.ARGB), in a with body ARGB := 0) writes the
    // members it overlays as well. A member the reference does not name
    // (one written in a with body) may be one of them.
    const bool MemberWritten = PartsInside && R.IsAlsoMemberAccess() && R.Has(TRefFlag::InAssignLeftSide) &&
                               !R.Has(TRefFlag::InBrackets) && (R.Tag2() == nullptr || IsVariantMember(R.Tag2()));
    // Its storage's address taken (F(@X), P := @R.Field): what receives the
    // address may write it.
    const bool OwnAddress = R.IsAddressTaken() && !R.IsDereferenced() &&
                            (PartsInside || !(R.IsAlsoMemberAccess() || R.IsElementFollows()));
    // A method called on it (List.Drop) may change what it holds.
    const bool MethodCalled =
        R.IsAlsoMemberAccess() && !IsArgRefFlags(R.Flags) && R.Tag2() != nullptr && R.Tag2()->IsSubprog();
    // Handed to a call the run cannot resolve: the parameter may be a var
    // or an untyped one that the call writes.
    return R.IsSet() || WrittenThrough || MemberWritten || OwnAddress || MethodCalled || R.IsUnkP();
  });
}

bool TAbsBaseElement::IsTargetWrittenBetween(const TLoc& From, const TLoc& To) const {
  // Its value is a reference (a pointer, a dynamic array, an object or an
  // interface, or of a type the run did not find): a copy handed on reaches
  // the same memory, and a routine given an object may change its items.
  const int Kind = TypeKindOf(this);
  const bool ValueReaches = IsPointerLikeKind(Kind) || Kind == ktArrayDyn || Kind == ktClass ||
                            Kind == ktInterface || Kind == ktUnknown;
  return Refs != nullptr && Refs->AnyInRange(From, To, [ValueReaches](int32_t, const TRef& R) {
    // Stored to through an address made from it (a cast, a sum, an
    // element's address), not in an index of the designator. A store to an
    // element or a member of it (P[I] := X, P^.F := X) is the element's or
    // the member's own write.
    const bool Made = R.Has(TRefFlag::InTypecast) || R.IsAddressTaken() ||
                      !(R.IsElementFollows() || R.IsDereferenced() || R.IsAlsoMemberAccess());
    if (R.IsInAssignLeftSide() && !R.Has(TRefFlag::InBrackets) && Made) return true;
    // A member handed on (F(P^.F), a method called on an element, which
    // takes it as Self) is the member's own write, or the method's.
    if (!IsArgRefFlags(R.Flags) || R.IsAlsoMemberAccess()) return false;
    const bool ByReference = R.IsVarP() || R.IsOutP() || R.IsUnkP() || R.IsAddressTaken();
    return ByReference || (ValueReaches && !R.IsElementFollows() && !R.IsDereferenced() && !R.IsSafeRead());
  });
}

void TAbsBaseElement::SetForLoopVar(bool Value) {
  SetFlag(efForLoopVar, Value);
  if (!Value || !Refs || Refs->Count() == 0) return;
  TRefFlags F;
  Refs->GetRefFlags(Refs->Count() - 1, F);
  if (F.Has(TRefFlag::Read)) {
    F.Exclude(TRefFlag::Read);
    F.Include(TRefFlag::Set);
    Refs->PutRefFlags(Refs->Count() - 1, F);
  }
}

// --- member tests ---

bool TAbsBaseElement::IsClassMember() const { return TypeKindOf(Owner) == ktClass; }
bool TAbsBaseElement::IsDispInterfaceMember() const { return TypeKindOf(Owner) == ktDispInterface; }
bool TAbsBaseElement::IsInterfaceMember() const { return TypeKindOf(Owner) == ktInterface; }
bool TAbsBaseElement::IsRecordMember() const {
  const TAbsTypedElement* T = AsTyped(Owner);
  return T != nullptr && T->IsRecordType();
}

bool TAbsBaseElement::IsMemberShadowedByLocal(const TAbsBaseElement* Other) const {
  // Only a member (an element with an owner type) can be shadowed this way;
  // a class method or operator has no instance, so only class-level members
  // are in its reach.
  return Other != nullptr && Other != this && NameId == Other->NameId && Owner != nullptr &&
         Other->SubprogOwner != nullptr && Other->SubprogOwner->Owner == Owner &&
         (IsClassLevelMember() || !Other->SubprogOwner->IsClassLevelMember());
}

bool TAbsBaseElement::IsCalledAsFunction() const {
  // The implemented abstract ancestor answers for a method function; the
  // walk up that chain ends when it comes back on itself.
  const TAbsBaseElement* E = this;
  TChainGuard Guard;
  while (E != nullptr && Guard.Next(E)) {
    if (E->HasFlag(efCalledAsFunc)) return true;
    const TIdList* Methods = Globals != nullptr ? Globals->SymbolLists.Get(slMethodFunctions) : nullptr;
    if (!E->IsStrucFunction() || Methods == nullptr) return false;
    TAbsElement* Found = nullptr;
    if (!FindAbstractAncestorMethod(E, *Methods, Found)) return false;
    E = AsBase(Found);
  }
  return false;
}

bool TAbsBaseElement::OverridesOverloadedMethod() const {
  if (!HasDirective(drOverride) || Globals == nullptr) return false;
  // The lists of the element's family (a list freed at the end of the run
  // holds nothing).
  std::vector<TSymbolList> Family;
  if (IsStrucProcedure() || IsStrucFunction())
    Family = {slMethodProcedures, slMethodFunctions};
  else if (IsConstructor())
    Family = {slConstructors};
  else if (IsDestructor())
    Family = {slDestructors};
  std::erase_if(Family, [this](TSymbolList L) { return Globals->SymbolLists.Get(L) == nullptr; });
  if (Family.empty()) return false;
  const auto In = [&Family](TSymbolList L) { return std::find(Family.begin(), Family.end(), L) != Family.end(); };
  const auto Listed = [&In](const TAbsBaseElement& M) {
    return (M.IsStrucProcedure() && In(slMethodProcedures)) || (M.IsStrucFunction() && In(slMethodFunctions)) ||
           (M.IsConstructor() && In(slConstructors)) || (M.IsDestructor() && In(slDestructors));
  };
  const auto Declares = [&](const TAbsBaseElement& A) {
    const TPascalType* T = AsType(&A);
    const auto Overload = [&](const TAbsBaseElement& M) {
      return M.Owner == &A && M.HasDirective(drOverload) && Listed(M);
    };
    return T != nullptr && (T->Members.AnyNamed(NameId, Overload) || T->ClassMembers.AnyNamed(NameId, Overload));
  };
  // An overload of the name that a strict ancestor declares among its own
  // members. A hierarchy deeper than a short walk keeps the answers of its
  // types by name and kind of method (the ancestors are complete when their
  // descendant is read), so a long chain of overrides is walked once; a
  // chain that loops asks the run's lists, whose entries of the name are
  // looked at only when they are overloads.
  TChainGuard Guard;
  int Steps = 0;
  for (const TAbsBaseElement* A = Owner != nullptr ? Owner->Owner : nullptr; A != nullptr && Guard.Next(A);
       A = A->Owner) {
    if (++Steps == kShortOwnerChain) {
      uint64_t Kinds = 0;
      for (const TSymbolList L : Family) Kinds |= uint64_t{1} << static_cast<int>(L);
      const uint64_t Key = (Kinds << 32) | static_cast<uint32_t>(NameId);
      if (const int Kept = Globals->Indexes.AncestorAccepted(Owner, Key, Declares); Kept >= 0) return Kept == 1;
      TElementList Collected;
      for (const TSymbolList L : Family)
        CollectAncestorRedeclarations(this, Collected, *Globals->SymbolLists.Get(L), -1,
                                      [](const TAbsElement& E) { return E.HasDirective(drOverload); });
      return !Collected.empty();
    }
    if (A != Owner && Declares(*A)) return true;
  }
  return false;
}

// =============================================================================
// TJumpLabel
// =============================================================================

void TJumpLabel::Clear() {
  TAbsBaseElement::Clear();
  LabelLine = -1;
}

void TJumpLabel::Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc,
                        TParserContextBase* Context) {
  TAbsBaseElement::Assign(Source, Handler, Loc, Context);
  if (Source->IsJumpLabel()) LabelLine = static_cast<TJumpLabel*>(Source)->LabelLine;
}

void TJumpLabel::AddReference(const TLoc& Loc, TRefFlags RefFlags, TParserContextBase* Context) {
  if (Context != nullptr && Context->CurrentTokenKind() == TCtxToken::ctColon) {
    LabelLine = Loc.Position;  // the label is being placed: "L:"
    return;
  }
  TAbsBaseElement::AddReference(Loc, RefFlags, Context);
}

const TAbsBaseElement* InstanceChainRoot(const TAbsBaseElement* Element) {
  TChainGuard Guard;
  const TAbsBaseElement* B = Element;
  while (B != nullptr && (B->IsFieldInstance() || B->IsPropertyInstance()) && Guard.Next(B)) B = B->Owner;
  return B;
}

}  // namespace kiv
