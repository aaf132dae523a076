#include "analysis/checks/PChecksWarnShared.h"

#include "model/PAnalysisGlobals.h"
#include "model/PCodElem.h"

namespace kiv {

bool IsArgumentOfSlot(const TAnalysisGlobals& Globals, const TRef& Ref, TRoutineSlot Slot) {
  const TPascalParameter* Param = Ref.Tag3();
  return Param != nullptr && IsRoutineSlot(Globals, Param->SubprogOwner, Slot);
}

}  // namespace kiv
