/*
 * Answers two questions from references: whether one is an argument of a given predefined routine,
 * and whether a variable is given exactly one value and never read, so that it matters only
 * through its release.
 */
#include "analysis/checks/PChecksWarnShared.h"

#include "model/PAnalysisGlobals.h"
#include "model/PCodElem.h"

namespace kiv {

bool IsArgumentOfSlot(const TAnalysisGlobals& Globals, const TRef& Ref, TRoutineSlot Slot) {
  const TPascalParameter* Param = Ref.Tag3();
  return Param != nullptr && IsRoutineSlot(Globals, Param->SubprogOwner, Slot);
}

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
    if (!R.IsSet()) continue;
    // A second value releases the first before anything used it.
    if (Stored != nullptr) return false;
    Stored = &R;
  }
  // A variable never set fails here. An interface must also hold a created object, which a type
  // with a finalize operator need not.
  return Stored != nullptr && Stored->IsDirectSet() && (!Interface || Stored->IsCreated());
}

}  // namespace kiv
