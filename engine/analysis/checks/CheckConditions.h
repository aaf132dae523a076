#pragma once
// The conditions the element checks share: whether a run knows enough about
// an element's arguments and users to judge it, whether a source location
// may be named by a finding, the usage of an element along the code paths of
// its routine, and the event-handler test. Each condition has the shape of a
// check's gate so that a check can use it as its gate or inside one.
//
// A usage answer of 0 (nothing analysed) or kUsageTooComplex (too many code
// paths) decides nothing: a check that depends on it stays silent.
#include <cstdint>
#include <string_view>

#include "analysis/checks/CheckRegistry.h"
#include "flow/UsageInRoutines.h"
#include "model/Locations.h"

namespace kiv {

class TAbsElement;
class TAbsSubprog;
class TCodeStructures;

// A check as the table declares it (TableCheck), with its gate and
// predicate. Throws std::logic_error for a code the table does not have.
TCheck ElementCheck(std::string_view Code, bool (*Gate)(const TAbsElement&, const TCheckContext&),
                    bool (*Predicate)(const TAbsElement&, TCheckContext&));

// Some reference of the element is an argument of unknown passing kind.
bool HasUnknownArgumentRef(const TAbsElement& Element);

// A whole-project run, or no reference of the element is an argument of
// unknown passing kind (in a module or quick run the routines such an
// argument goes to may do anything with it).
bool HasKnownArguments(const TAbsElement& Element, const TCheckContext& Context);
// A whole-project run; or the element is not declared in a unit's
// interface part and has known arguments (other modules may use what an
// interface part declares).
bool MeetsUsageCondition(const TAbsElement& Element, const TCheckContext& Context);
// A whole-project run, or the element is not declared in a unit's
// interface part.
bool MeetsInterfaceCondition(const TAbsElement& Element, const TCheckContext& Context);
// A whole-project run and the element's arguments are known: never true in
// a module or quick run.
bool MeetsWholeProjectCondition(const TAbsElement& Element, const TCheckContext& Context);

// The location is defined, outside System, in a module the run reports on
// and on a line that is not wholly suppressed. No check's own suppression
// marker is read.
bool IsReportableLoc(const TCheckContext& Context, const TLoc& Loc);

// The usage of Element along the code paths of Subprog (nil: the element's
// own routine), with one list of the element's references per code path in
// Lists. 0 without a routine or a usage analysis; kUsageTooComplex for a
// routine with too many paths. Lists may be shared with the run's cache:
// a check reads it and never changes it. The analysis only reads the model.
uint16_t AnalyzeUsage(TCheckContext& Context, const TAbsElement& Element, TUsageListsPtr& Lists,
                      const TAbsSubprog* Subprog = nullptr);
// The answer says something: neither 0 nor kUsageTooComplex.
inline bool IsUsageDecided(uint16_t Answer) { return Answer != 0 && Answer != kUsageTooComplex; }

// The model's usage service of the run (the code paths and the reference
// list cache); nil outside a run. Only for a check that declared
// cnUsagePaths.
IUsageAnalysis* UsageAnalysisOf(TCheckContext& Context);
// The run's control-structure record; nil when the run keeps none.
const TCodeStructures* CodeStructuresOf(const TCheckContext& Context);

// The routine is an event handler: a form's method wired in the form or
// taking Sender first, a control's or component's method taking Sender
// first, or a method assigned as a method pointer.
bool IsEventHandlerRoutine(const TAbsElement& Subprog);

// A copy the parser made for a generic instance: the instance type itself,
// or a member, local or parameter of one of its methods. It shares the
// declaration of the generic it was copied from, whose own element is the
// one the checks judge, so that one place is not reported once per
// instance.
bool IsGenericInstanceCopy(const TAbsElement& Element);

}  // namespace kiv
