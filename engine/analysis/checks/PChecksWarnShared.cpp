#include "analysis/checks/PChecksWarnShared.h"

#include "analysis/checks/PCheckConditions.h"
#include "flow/PExprManager.h"
#include "model/PAnalysisGlobals.h"
#include "model/PCodElem.h"

namespace kiv {

TBaseExpression* RunExpression(const TAnalysisGlobals& Globals, int32_t Index) {
  if (Index <= 0 || Globals.Expressions == nullptr) return nullptr;
  const TRawExpressions& List = Globals.Expressions->Expressions();
  return Index < List.Count() ? List.Get(Index) : nullptr;
}

bool IsArgumentRef(const TRef& Ref) {
  return Ref.IsValP() || Ref.IsVarP() || Ref.IsOutP() || Ref.Has(TRefFlag::ConstP) || Ref.IsUnkP();
}

bool IsArgumentOfSlot(const TAnalysisGlobals& Globals, const TRef& Ref, TRoutineSlot Slot) {
  const TPascalParameter* Param = Ref.Tag3();
  return Param != nullptr && IsRoutineSlot(Globals, Param->SubprogOwner, Slot);
}

TCheck LocationCheck(std::string_view Code, bool (*Gate)(const TAbsElement&, const TCheckContext&),
                     bool (*Locations)(const TAbsElement&, TCheckContext&), TDetailName Name, bool WithText) {
  TCheck Check = ElementCheck(Code, Gate, nullptr);
  Check.Locations = Locations;
  Check.Detail.Name = Name;
  Check.Detail.WithText = WithText;
  return Check;
}

}  // namespace kiv
