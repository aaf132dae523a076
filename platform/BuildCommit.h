#pragma once
// The commit the build was made from, and the line the programs print for
// --version. BuildCommit is defined in a source the build writes (a small
// library of its own, linked only by the programs that print it): a new
// commit rebuilds nothing else.
#include <string>
#include <string_view>

#include "platform/Version.h"

namespace plat {

// The short commit id of the source tree's git checkout at build time, or
// "unknown" for a source tree outside git.
std::string_view BuildCommit();

// "<Program> <major.minor.release.build> (commit <id>)".
inline std::string VersionLine(std::string_view Program) {
  return std::string(Program) + " " + std::to_string(kFileVersionMajor) + "." + std::to_string(kFileVersionMinor) +
         "." + std::to_string(kFileVersionRelease) + "." + std::to_string(kFileVersionBuild) + " (commit " +
         std::string(BuildCommit()) + ")";
}

}  // namespace plat
