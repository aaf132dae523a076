#include "plugin/IdeVersion.h"

#include <sys/utsname.h>

#include "foundation/TextRoutines.h"
#include "foundation/FilePaths.h"

namespace kiv {

std::string IdeVersionName() { return std::string(ThisBuild().IdeVersionName); }

std::string IdeShortName() { return std::string(ThisBuild().ShortName); }

std::optional<TCompilerTarget> PlatformTargetCode(std::string_view PlatformName) {
  return ThisBuild().PlatformTargetCode(PlatformName);
}

bool IsWindows64() {
  // The machine the kernel reports, which a 32-bit process on a 64-bit
  // system sees as well (unless it runs with the 32-bit personality).
  utsname Info{};
  if (uname(&Info) != 0) return false;
  return SameText(Info.machine, "x86_64");
}

bool IsDelphiSourceFile(std::string_view FileName) {
  const std::string Ext = ExtractFileExt(FileName);
  return SameText(Ext, ".pas") || SameText(Ext, ".dpr") || SameText(Ext, ".dpk");
}

std::string FileNameWithoutExt(std::string_view FileName) { return ExtractFileBaseName(FileName); }

}  // namespace kiv
