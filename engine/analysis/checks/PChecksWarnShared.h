#pragma once
// A small read of the model that the warning checks share.
#include "model/PRoutineSlots.h"

namespace kiv {

class TAnalysisGlobals;
struct TRef;

// The reference is an argument of the predefined routine of a slot (Inc,
// SetLength): its parameter belongs to that routine.
bool IsArgumentOfSlot(const TAnalysisGlobals& Globals, const TRef& Ref, TRoutineSlot Slot);

}  // namespace kiv
