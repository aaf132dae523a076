#pragma once
// The checks over the objects of the parsed form files, and the work lists
// the form checker fills once per run before it judges any object, when an
// enabled check declares that it reads them (cnFormWorkLists).
#include <vector>

namespace kiv {

class TAbsElement;
class ICheckHost;
class TIdList;
class TCheckRegistry;

// Selections of the run's form objects, made from every object whatever the
// module filter: the forms themselves, the objects that may need a click
// handler, the objects with an accelerator caption and the labels that name
// a focus control (the last three only where their check is active).
struct TFormWorkLists {
  std::vector<TAbsElement*> FormObjects, ClickCandidates, AccelCandidates, FocusLabels;
};

TFormWorkLists CollectFormWorkLists(const ICheckHost& Host, const TIdList& Objects);

void AddFormChecks(TCheckRegistry& Registry);

}  // namespace kiv
