#include "foundation/ThreadContext.h"

#include <algorithm>

#include "platform/Utf.h"

namespace kiv {

namespace {

// Each thread's own context text; empty when the thread starts. Plain bytes
// that need no destructor: a thread-local object with one would keep a
// library holding this code from ever being unloaded by its host.
struct TContextText {
  static constexpr std::size_t kBytes = kThreadContextTextMax * 4;  // a UTF-8 character takes at most 4
  char Data[kBytes];
  std::size_t Size;
};

TContextText& ContextText() {
  thread_local TContextText Text{};
  return Text;
}

}  // namespace

void SetThreadContextText(std::string_view Text) {
  const std::string_view Kept = plat::Utf8Prefix(Text, kThreadContextTextMax);
  TContextText& Context = ContextText();
  Context.Size = std::min(Kept.size(), TContextText::kBytes);
  std::copy_n(Kept.data(), Context.Size, Context.Data);
}

std::string_view GetThreadContextText() {
  const TContextText& Context = ContextText();
  return std::string_view(Context.Data, Context.Size);
}

}  // namespace kiv
