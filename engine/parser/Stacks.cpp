#include "parser/Stacks.h"

#include "model/ClassHierarchy.h"
#include "model/Elements.h"
#include "model/TypeKinds.h"

namespace kiv {

EUnbalancedStack::EUnbalancedStack() : EKivError("Unbalanced stack or queue operation") {}

// --- TMinorCodeTypeStack -----------------------------------------------------------

void TMinorCodeTypeStack::Push(uint8_t Kind) {
  Kind = Masked(Kind);
  switch (Kind) {
    case skExceptPart:
    case skFinallyPart:
      FItems.PushBottom(Kind);
      return;
    case skInheritedCall:
    case skRaise:
      if (FItems.TopOrNil() == Kind) return;
      break;
    case skBrackets:
      if (FItems.IsNotEmpty() && FItems.Top() == skAtOperand) {
        // Pushed first, so that a full stack stays as it was.
        FItems.Push(Kind);
        FItems.SetItem(FItems.GetCount() - 2, skAtOperandBrackets);
        return;
      }
      break;
    default:
      break;
  }
  FItems.Push(Kind);
}

void TMinorCodeTypeStack::Pop(uint8_t Kind) {
  Kind = Masked(Kind);
  const int32_t I = FItems.IndexOf(Kind);
  if (I < 0) return;
  // Kinds that do not nest with their neighbours end alone: the handler
  // parts sit at the bottom, below everything that is open in them; an
  // inherited call or a raise statement may have been left open below later
  // constructs; an if condition inside an inherited call's arguments does not
  // end the call.
  if (Kind == skExceptPart || Kind == skFinallyPart || Kind == skInheritedCall || Kind == skRaise ||
      (Kind == skIfCondition && FItems.Contains(skInheritedCall))) {
    FItems.Remove(Kind);
    return;
  }
  FItems.Truncate(I);
}

bool TMinorCodeTypeStack::Remove(uint8_t Kind) {
  Kind = Masked(Kind);
  if (!FItems.Contains(Kind)) return false;
  FItems.Remove(Kind);
  return true;
}

void TMinorCodeTypeStack::PurgeKind(uint8_t Kind) {
  while (Contains(Kind)) Pop(Kind);
}

// --- TMinorDeclTypeStack -----------------------------------------------------------

void TMinorDeclTypeStack::Push(uint8_t Kind) {
  Kind = Masked(Kind);
  if ((Kind == ClassMemberDeclKind || Kind == dkConstSection) && FItems.TopOrNil() == Kind) return;
  FItems.Push(Kind);
}

void TMinorDeclTypeStack::PopThrough(uint8_t Kind) {
  const int32_t I = FItems.IndexOf(Masked(Kind));
  if (I >= 0) FItems.Truncate(I);
}

int32_t TMinorDeclTypeStack::Remove(uint8_t Kind) {
  const int32_t I = FItems.IndexOf(Masked(Kind));
  if (I >= 0) FItems.Remove(Masked(Kind));
  return I;
}

// --- TWithStack --------------------------------------------------------------------

void TWithStack::Push(TAbsElement* Element, TAbsBaseElement* ScopeType, int32_t Depth, uint8_t Number,
                      uint8_t Kind, const TLoc& Loc, bool Open) {
  if (!FEntries) FEntries = std::make_unique<TFixedStack<TWithEntry, kCapacity>>();
  FEntries->Push(TWithEntry{Element, ScopeType, Depth, Number, Kind, Loc, nullptr, static_cast<uint8_t>(Open ? 1 : 0)});
}

int32_t TWithStack::FindEntry(int32_t Depth, uint8_t Number) const {
  for (int32_t I = 0; I < Count(); ++I) {
    const TWithEntry E = FEntries->GetItem(I);
    if (E.Depth == Depth && E.Number == Number) return I;
  }
  return -1;
}

void TWithStack::UpdateEntry(int32_t Index, TAbsElement* Element, uint8_t Kind, TAbsBaseElement* ScopeType) {
  if (Index < 0 || Index >= Count()) return;
  TWithEntry E = FEntries->GetItem(Index);
  E.Element = Element;
  E.Kind = Kind;
  E.ScopeType = ScopeType;
  // A later part of the designator is the object: it may be reached through
  // a pointer or a reference, no longer in the storage of a variable.
  E.Holder = nullptr;
  FEntries->SetItem(Index, E);
}

void TWithStack::RemoveDepth(int32_t Depth) {
  // The entries of the with that ends are the topmost ones; keeping the
  // others in order holds even if an entry of that depth lay lower.
  if (!FEntries) return;
  int32_t Kept = 0;
  for (int32_t I = 0; I < Count(); ++I) {
    const TWithEntry E = FEntries->GetItem(I);
    if (E.Depth != Depth) FEntries->SetItem(Kept++, E);
  }
  FEntries->Truncate(Kept);
}

void TWithStack::CloseDepth(int32_t Depth) {
  for (int32_t I = 0; I < Count(); ++I) {
    TWithEntry E = FEntries->GetItem(I);
    if (E.Depth != Depth || E.Open == 0) continue;
    E.Open = 0;
    FEntries->SetItem(I, E);
  }
}

bool TWithStack::AnyInForce() const {
  for (int32_t I = 0; I < Count(); ++I)
    if (InForce(I)) return true;
  return false;
}

namespace {

// A with object's type whose members the run knows. A type declared as
// another of a unit not found (TPoint = Types.TPoint without Types) is
// declared, but of a kind not known and with no members to search; an
// array type stands where the element type that an index selects was not
// found (with Points[I] do, of an array of such a type).
bool KnowsMembersOf(const TAbsBaseElement* T) {
  if (T == nullptr || !T->IsDeclaredOrPredefined()) return false;
  const TAbsTypedElement* Typed = AsTyped(const_cast<TAbsBaseElement*>(T));
  return Typed == nullptr || (Typed->PasTypeKind != ktUnknown && !Typed->IsArrayType());
}

}  // namespace

bool TWithStack::OpensUnknownType() const {
  for (int32_t I = 0; I < Count(); ++I)
    if (InForce(I) && !KnowsMembersOf(ScopeTypeAt(I))) return true;
  return false;
}

TWithEntry TWithStack::Entry(int32_t Index) const {
  return Index >= 0 && Index < Count() ? FEntries->GetItem(Index) : TWithEntry{};
}

TAbsElement* TWithStack::MemberCandidate(int32_t Index) const {
  const TWithEntry E = Entry(Index);
  return E.Kind != 0 ? E.ScopeType : E.Element;
}

void TWithStack::NoteHolder(int32_t Depth, uint8_t Number, TAbsBaseElement* Variable) {
  const int32_t I = FindEntry(Depth, Number);
  if (I < 0) return;
  TWithEntry E = FEntries->GetItem(I);
  E.Holder = Variable;
  FEntries->SetItem(I, E);
}

void TWithStack::NoteUnseenArgs(int32_t Depth, uint8_t Number, const std::vector<TPascalType*>* Args) {
  const int32_t I = FindEntry(Depth, Number);
  if (I < 0) return;
  TWithEntry E = FEntries->GetItem(I);
  E.UnseenArgs = Args;
  FEntries->SetItem(I, E);
}

TAbsBaseElement* TWithStack::HolderOf(const TAbsElement* Type) const {
  if (Type == nullptr) return nullptr;
  for (int32_t I = Count() - 1; I >= 0; --I) {
    const TWithEntry E = FEntries->GetItem(I);
    if (E.Open == 0 && E.Holder != nullptr && (E.ScopeType == Type || E.Element == Type)) return E.Holder;
  }
  return nullptr;
}

bool TWithStack::ContainsElement(const TAbsElement* Element) const {
  for (int32_t I = 0; I < Count(); ++I)
    if (Element != nullptr && InForce(I) && FEntries->GetItem(I).Element == Element) return true;
  return false;
}

bool TWithStack::OpensValueOfType(const TAbsElement* Type) const {
  if (Type == nullptr) return false;
  for (int32_t I = 0; I < Count(); ++I) {
    const TWithEntry E = FEntries->GetItem(I);
    if (E.Open != 0 || E.Element == nullptr) continue;
    // The object a constructor makes (with TReport.Create(Title) do) is one
    // of the type the with opens.
    const bool Value = E.Kind == 0 ? E.Element->IsPascalVariable() || E.Element->IsFunctionOrDescendant()
                                   : E.Element->IsConstructor();
    if (Value && (E.ScopeType == Type || IsStrictAncestorOf(Type, E.ScopeType))) return true;
    // A class a with opens (with TChild(O) do) offers the members of the
    // classes above it as its own.
    if (E.Element->IsType() && IsStrictAncestorOf(Type, E.Element)) return true;
  }
  return false;
}

TAbsElement* TWithStack::FirstObjectVariable() const {
  for (int32_t I = 0; I < Count(); ++I)
    if (TAbsElement* E = FEntries->GetItem(I).Element; InForce(I) && IsObjectTypedVariable(E)) return E;
  return nullptr;
}

TAbsBaseElement* TWithStack::RecordObjectOfMethod(const TAbsElement* Method) const {
  const TAbsBaseElement* M = AsBase(Method);
  if (M == nullptr || M->Owner == nullptr) return nullptr;
  const TPascalType* Helper = AsType(M->Owner);
  for (int32_t I = Count() - 1; I >= 0; --I) {
    const TWithEntry E = FEntries->GetItem(I);
    const TAbsBaseElement* Type = E.ScopeType;
    if (E.Open != 0 || E.Kind != 0 || Type == nullptr) continue;
    const bool Declares = M->Owner == Type || IsStrictAncestorOf(M->Owner, Type) ||
                          (Helper != nullptr && Helper->Helps == Type);
    if (!Declares) continue;
    const uint8_t Kind = TypeKindOf(Type);
    TAbsElement* Object = E.Element;
    if ((Kind != ktRecord && Kind != ktOldObject) || Object == nullptr ||
        !(Object->IsVariable() || Object->IsParameter() || Object->IsFieldInstance()))
      return nullptr;
    return AsBase(Object);
  }
  return nullptr;
}

// --- TSteerTypeStack ---------------------------------------------------------------

TSteerTypeItem TSteerTypeStack::Normalized(TSteerTypeItem Item) {
  if (const TAbsTypedElement* T = AsTyped(Item.Type); T && T->PasTypeKind == ktPointer && T->BaseType)
    Item.Type = T->BaseType;
  return Item;
}

void TSteerTypeStack::Push(TSteerTypeItem Item) { FItems.Push(Normalized(Item)); }

void TSteerTypeStack::ReplaceTop(TSteerTypeItem Item) {
  FItems.Pop();
  Push(Item);
}

void TSteerTypeStack::Clear(bool KeepWithScopes) {
  if (!KeepWithScopes) {
    FItems.Clear();
    return;
  }
  while (FItems.IsNotEmpty() && FItems.Peek().Kind != stkWithScope) FItems.Pop();
}

void TSteerTypeStack::PopThroughWithScope() {
  Clear(true);
  if (FItems.IsNotEmpty()) FItems.Pop();
}

// --- TTypecastStack ----------------------------------------------------------------

TAbsBaseElement* TTypecastStack::OutermostType() const {
  for (const TTypecast& C : Items())
    if (C.Type) return C.Type;
  return nullptr;
}

TAbsBaseElement* TTypecastStack::InnermostType() const {
  for (auto C = Items().rbegin(); C != Items().rend(); ++C)
    if (C->Type) return C->Type;
  return nullptr;
}

// --- TCurrentSubProg ---------------------------------------------------------------

void TCurrentSubProg::AddElement(TAbsBaseElement* Element) {
  Elements.Add(Element);
  ++DeclCount;
}

}  // namespace kiv
