#include "analysis/checks/WarningHelpers.h"

#include "analysis/checks/CheckConditions.h"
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
