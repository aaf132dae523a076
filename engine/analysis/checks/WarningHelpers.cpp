#include "analysis/checks/WarningHelpers.h"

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
  return Element.PasType == nullptr ||
         (Element.PasTypeKind == ktUnknown && (NotFound(Element.PasType) || NotFound(Element.GetBottomType())));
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

}  // namespace

bool IsScopeGuard(const TAbsElement& Variable) {
  const TAbsPascalVariable* V = AsVariable(&Variable);
  if (V == nullptr || V->Refs == nullptr) return false;
  const bool Interface = V->PasTypeKind == ktInterface;
  if (!Interface && !V->HasFinalizeOperator()) return false;
  const TRef* Stored = nullptr;
  const TRefList& Refs = *V->Refs;
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    const TRef& R = Refs[I];
    if (R.IsRead()) return false;
    const bool ByReference = Interface && (R.IsVarP() || R.IsOutP());
    if (!R.IsSet() && !ByReference) continue;
    // A second value releases the first before anything used it.
    if (Stored != nullptr) return false;
    Stored = &R;
  }
  if (Stored == nullptr) return false;
  const bool ByReference = Stored->IsVarP() || Stored->IsOutP();
  if (!Interface) return Stored->IsDirectSet();
  // An object made for it, an interface a routine hands back through a var
  // or out parameter (the caller has to give it a holder: a log entered, left
  // when it is released), or a call's result that offers only actions (a
  // timeout or a lock handed back to hold): its release at the block's end
  // runs the code the holder exists for. A value to read, or a reference
  // copied from elsewhere, is no holder.
  if (ByReference) return true;
  if (!Stored->IsDirectSet()) return false;
  if (Stored->IsCreated()) return true;
  const TAbsElement* Source = Stored->Tag4();
  return Source != nullptr && Source->IsFunctionOrOperator() && OffersOnlyActions(V->PasType);
}

}  // namespace kiv
