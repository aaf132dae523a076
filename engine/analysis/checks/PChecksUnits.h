#pragma once
// Checks over the lists the parser collects while it reads statements and
// declarations: each entry of a list is one place to report.
#include <string_view>

#include "analysis/checks/PCheckRegistry.h"

namespace kiv {

// A check of a checker other than the element checker, as the catalogue
// names it. Throws std::logic_error for a code the catalogue does not know.
TCheck CatalogueCheck(std::string_view Code, TChecker Checker);

// A check whose every place of the list is a finding with its title.
TCheck PlaceListCheck(std::string_view Code, TChecker Checker,
                      const TLocList* (*PlaceList)(const TAnalysisGlobals& Globals));

}  // namespace kiv
