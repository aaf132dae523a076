#pragma once
// Checks over the lists the parser collects while it reads statements and
// declarations: each entry of a list is one place to report.
#include <string_view>

#include "analysis/checks/PCheckRegistry.h"

namespace kiv {

// A check whose every place of the list is a finding with its title, in
// the checker the table gives its code. Throws std::logic_error for a code
// the table does not have.
TCheck PlaceListCheck(std::string_view Code, const TLocList* (*PlaceList)(const TAnalysisGlobals& Globals));

}  // namespace kiv
