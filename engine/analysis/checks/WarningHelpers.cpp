#include "analysis/checks/WarningHelpers.h"

#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/StrongWarnings.h"
#include "flow/CompositeExpressions.h"
#include "flow/ExpressionTokens.h"
#include "model/ElementLookups.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"

namespace kiv {

const TRefList* RefsOf(const TAbsElement& Element) {
  const TAbsBaseElement* Base = AsBase(&Element);
  return Base != nullptr ? Base->Refs.get() : nullptr;
}

bool HasTypeNotFound(const TAbsTypedElement& Element) {
  const auto NotFound = [](const TAbsBaseElement* T) {
    const TPascalType* Type = AsType(T);
    return T == nullptr || !T->IsDeclaredOrPredefined() ||
           (Type != nullptr && Type->PasTypeKind == ktUnknown &&
            (Type->RepeatsUnresolvedName() || Type->PasType == nullptr));
  };
  if (Element.PasType == nullptr) return !Element.IsOpenArrayParameter();
  return Element.PasTypeKind == ktUnknown && (NotFound(Element.PasType) || NotFound(Element.GetBottomType()));
}

bool IsArgumentOfSlot(const TAnalysisGlobals& Globals, const TRef& Ref, TRoutineSlot Slot) {
  const TPascalParameter* Param = Ref.Tag3();
  return Param != nullptr && IsRoutineSlot(Globals, Param->SubprogOwner, Slot);
}

bool HoldsMethodReference(const TAbsElement& Variable) {
  const TAbsTypedElement* V = AsTyped(&Variable);
  if (V == nullptr) return false;
  const TAbsSubprog* Signature = V->ProcTypeSub;
  if (const TAbsTypedElement* T = AsTyped(V->PasType); Signature == nullptr && T != nullptr) {
    Signature = T->ProcTypeSub;
    if (const TAbsTypedElement* Bottom = AsTyped(T->GetBottomType()); Signature == nullptr && Bottom != nullptr)
      Signature = Bottom->ProcTypeSub;
  }
  return Signature != nullptr && Signature->IsMethodReference();
}

namespace {

// A record nested deeper than this in the elements and fields of a type is
// taken to hold nothing more (a type that holds itself through a pointer
// is never walked into: a pointer is no kind looked through).
constexpr int kMaxHeldDepth = 8;

bool HoldsReleasedWithEffect(const TAbsTypedElement* E, int Depth) {
  if (E == nullptr || Depth > kMaxHeldDepth) return false;
  switch (E->PasTypeKind) {
    case ktInterface:
    case ktUnknown:
      return true;
    case ktArrayDyn:
    case ktArrayStat: {
      const TAbsTypedElement* Element = AsTyped(ArrayElementType(E));
      return Element != E && HoldsReleasedWithEffect(Element, Depth + 1);
    }
    case ktRecord: {
      const TPascalType* Record = AsType(BottomOrSelf(E->IsType() ? E : E->PasType));
      if (Record == nullptr) return false;
      for (const TAbsBaseElement* M : Record->Members.Items)
        if (M != nullptr && M->IsField() && M != E &&
            HoldsReleasedWithEffect(static_cast<const TAbsTypedElement*>(M), Depth + 1))
          return true;
      return false;
    }
    default:
      return HoldsMethodReference(*E);
  }
}

// The expression is a call of Default on a type and nothing more.
bool IsDefaultValue(const TAnalysisGlobals& Globals, const TBaseExpression& Value) {
  const TExpression* E = Value.AsExpression();
  if (E == nullptr || E->RawCount() < 4 || !IsRoutineSlot(Globals, E->RObjs[0], rsDefault)) return false;
  int Depth = 0;
  for (int32_t K = 1; K < E->RawCount(); ++K) {
    const TExprToken T = E->RToks[static_cast<size_t>(K)];
    if (T == etLeftParen || T == etLeftSubParen || T == etKnownFuncLParen || T == etUnkLeftParen) ++Depth;
    if (T == etRightParen || T == etRightSubParen || T == etKnownFuncRParen || T == etUnkRightParen) --Depth;
    if (Depth == 0) return K + 1 == E->RawCount();
  }
  return false;
}

}  // namespace

bool HoldsReferencesReleasedWithEffect(const TAbsElement& Element) {
  return HoldsReleasedWithEffect(AsTyped(&Element), 0);
}

bool ReleasesReferencesWithEffect(const TAnalysisGlobals& Globals, const TAbsElement& Variable, const TRef& Store) {
  if (!HoldsReferencesReleasedWithEffect(Variable)) return false;
  const TBaseExpression* Value = RunExpression(Globals, Store.ExprIndex1());
  if (Value == nullptr) return false;
  return Value->ValueKind() == vkNil || Value->ValueKind() == vkEmptySet || IsDefaultValue(Globals, *Value);
}

namespace {

// An interface that offers only actions: every member of its own and of its
// declared ancestors is a procedure (no function, no property), with at
// least one of them. Its value carries nothing to read; holding it, and
// releasing it at the end, is all a holder does with it (a timeout that
// stops, a lock that opens). The language's root interface is not counted.
bool OffersOnlyActions(const TAbsBaseElement* Type) {
  int Actions = 0;
  TChainGuard Guard;
  for (const TPascalType* T = AsType(Type); T != nullptr && Guard.Next(T); T = T->Ancestor()) {
    if (T->IsPredefined()) break;
    for (const TMembers* List : {&T->Members, &T->ClassMembers})
      for (const TAbsBaseElement* M : List->Items) {
        if (M == nullptr) continue;
        if (!M->IsStrucProcedure()) return false;
        ++Actions;
      }
  }
  return Actions > 0;
}

// R gives the holder a value: a write, or for an interface a var or out
// argument (the routine hands one back through it).
bool StoresHolder(const TRef& R, bool Interface) { return R.IsSet() || (Interface && (R.IsVarP() || R.IsOutP())); }

// The value R stores is one to hold: an object made for it, an interface a
// routine hands back through a var or out parameter (the caller has to give
// it a holder: a log entered, left when it is released), or a call's result
// that offers only actions (a timeout or a lock handed back to hold): its
// release at the block's end runs the code the holder exists for. A value to
// read, or a reference copied from elsewhere, is no holder. A record whose
// type finalises itself holds what it is given directly.
bool StoresValueToHold(const TAbsPascalVariable& V, const TRef& Stored, bool Interface) {
  if (!Interface) return Stored.IsDirectSet();
  if (Stored.IsVarP() || Stored.IsOutP()) return true;
  if (!Stored.IsDirectSet()) return false;
  if (Stored.IsCreated()) return true;
  const TAbsElement* Source = Stored.Tag4();
  return Source != nullptr && Source->IsFunctionOrOperator() && OffersOnlyActions(V.PasType);
}

// Some code path of the variable's routine gives it two values: the second
// releases the first before anything used it. Stores in branches that
// exclude each other give each path one. A routine too complex to follow
// counts as one that does.
bool SomePathStoresTwice(const TAbsPascalVariable& V, TCheckContext& Context, bool Interface) {
  TUsageListsPtr Lists;
  if (!IsUsageDecided(AnalyzeUsage(Context, V, Lists)) || Lists == nullptr) return true;
  for (int P = 0; P < Lists->Count(); ++P) {
    const TRefList* Path = Lists->Items(P);
    if (Path == nullptr) continue;
    int Stores = 0;
    for (int32_t I = 0; I < Path->Count(); ++I)
      if (StoresHolder((*Path)[I], Interface) && ++Stores > 1) return true;
  }
  return false;
}

}  // namespace

bool IsScopeGuard(const TAbsElement& Variable, TCheckContext& Context) {
  const TAbsPascalVariable* V = AsVariable(&Variable);
  if (V == nullptr || V->Refs == nullptr) return false;
  const bool Interface = V->PasTypeKind == ktInterface;
  if (!Interface && !V->HasFinalizeOperator()) return false;
  int Stores = 0;
  const TRefList& Refs = *V->Refs;
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    const TRef& R = Refs[I];
    if (R.IsRead()) return false;
    if (!StoresHolder(R, Interface)) continue;
    if (!StoresValueToHold(*V, R, Interface)) return false;
    ++Stores;
  }
  return Stores == 1 || (Stores > 1 && !SomePathStoresTwice(*V, Context, Interface));
}

}  // namespace kiv
