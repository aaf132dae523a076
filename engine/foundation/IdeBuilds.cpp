#include "foundation/IdeBuilds.h"

#include "platform/Utf.h"

namespace kiv {

std::string TKivBuild::IdeText(std::string_view Text) const {
  return Ansi ? plat::Cp1252ToUtf8(plat::Utf8ToCp1252(Text)) : std::string(Text);
}

}  // namespace kiv
