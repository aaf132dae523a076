// A statement that repeats the statement just before it, token for token,
// inside the same control structure: the post-parse passes keep such pairs,
// and each pair is reported at the line of the repeating statement.
#include "analysis/checks/CheckFamilies.h"
#include "analysis/checks/CheckRegistry.h"

namespace kiv {

void AddDuplicateLineChecks(TCheckRegistry& Registry) {
  TCheck Check = TableCheck("WARN47");
  Check.OverDuplicateLines = true;
  Registry.Add(Check);
}

}  // namespace kiv
