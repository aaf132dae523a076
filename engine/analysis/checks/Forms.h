#pragma once
// The checks over the objects of the parsed form files, and the work lists
// the form checker fills once per run before it judges any object, when an
// enabled check declares that it reads them (cnFormWorkLists).
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kiv {

class TAbsElement;
class ICheckHost;
class TIdList;
class TAnalysisGlobals;
class TCheck;
class TCheckRegistry;

// Selections of the run's form objects, made from every object whatever the
// module filter: the forms themselves, the objects that may need a click
// handler, the objects with an accelerator caption and the labels that name
// a focus control (the last three only where their check is active). Also
// the indexes that keep the click check's questions from reading every
// object of the run for each candidate: the form objects and the run's
// fields by name atom (in the run's order), and the objects taken by another
// object's property (MasterButton = DrawerBtn; not the focus properties
// ActiveControl and FocusControl), by the form where the taking holds and
// the name in capitals.
struct TFormWorkLists {
  std::vector<TAbsElement*> FormObjects, ClickCandidates, AccelCandidates, FocusLabels;
  bool Indexed = false;
  std::unordered_map<int32_t, std::vector<TAbsElement*>> ObjectsByName, FieldsByName;
  std::map<std::pair<const TAbsElement*, std::string>, std::vector<const TAbsElement*>> TakenBy;
};

// The work lists of the run's form objects: each check of Checks that
// collects work is handed each object it is active for.
TFormWorkLists CollectFormWorkLists(const ICheckHost& Host, std::span<const TCheck* const> Checks,
                                    const TAnalysisGlobals& Globals, const TIdList& Objects);

void AddFormChecks(TCheckRegistry& Registry);

}  // namespace kiv
