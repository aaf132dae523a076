#include "foundation/Quibrex.LowLevel.h"

#include "platform/Utf.h"

namespace kiv {

namespace {

// Each thread's own context text; empty when the thread starts.
std::string& ContextText() {
  thread_local std::string Text;
  return Text;
}

}  // namespace

void SetThreadContextText(std::string_view Text) {
  ContextText().assign(plat::Utf8Prefix(Text, kThreadContextTextMax));
}

const std::string& GetThreadContextText() { return ContextText(); }

}  // namespace kiv
