// Several statements that begin on one source line: the parser lists the
// place of each statement after the first of its line.
#include "analysis/checks/PCheckFamilies.h"
#include "analysis/checks/PChecksUnits.h"
#include "model/PAnalysisGlobals.h"

namespace kiv {

namespace {

const TLocList* LaterStatementsOfLine(const TAnalysisGlobals& Globals) {
  return Globals.Collected.StatementLocs.get();
}

}  // namespace

void AddStatementsPerLineChecks(TCheckRegistry& Registry) {
  Registry.Add(PlaceListCheck("CONV32", LaterStatementsOfLine));
}

}  // namespace kiv
