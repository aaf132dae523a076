#include "foundation/FileVersion.h"

#include "platform/Version.h"

namespace kiv {

std::string GetModuleVersion() {
  return std::to_string(plat::kFileVersionMajor) + "." + std::to_string(plat::kFileVersionMinor) + "." +
         std::to_string(plat::kFileVersionRelease) + "." + std::to_string(plat::kFileVersionBuild);
}

}  // namespace kiv
