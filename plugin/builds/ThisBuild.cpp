// The row of the build table that this library is made as: KIV_BUILD_NAME
// is the deliverable's name, given by the library's CMake target.
#include "plugin/IdeVersion.h"

#ifndef KIV_BUILD_NAME
#error "KIV_BUILD_NAME names the build: the deliverable of the build table"
#endif

namespace kiv {
namespace {
constexpr std::size_t IndexOf(std::string_view Deliverable) {
  std::size_t I = 0;
  while (I < kKivBuilds.size() && kKivBuilds[I].Deliverable != Deliverable) ++I;
  return I;
}
constexpr std::size_t kThisBuild = IndexOf(KIV_BUILD_NAME);
static_assert(kThisBuild < kKivBuilds.size(), "KIV_BUILD_NAME is not a deliverable of the build table");
#ifdef KIV_BUILD_DELIVERABLE
// A plug-in library runs inside its IDE's process, whose bitness it must share.
static_assert(kKivBuilds[kThisBuild].Is64Bit == (sizeof(void*) == 8), "the build's processor differs from the compiler's");
#endif
}  // namespace

const TKivBuild& ThisBuild() { return kKivBuilds[kThisBuild]; }

}  // namespace kiv
