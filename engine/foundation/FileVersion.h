#pragma once
// The module's own file version.
#include <string>

namespace kiv {

// The file version as "major.minor.release.build", e.g. "2.0.0.0".
std::string GetModuleVersion();

}  // namespace kiv
