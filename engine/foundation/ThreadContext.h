#pragma once
// A context text per thread, set by code before risky work, so that an
// exception log written later on the same thread can name what the thread
// worked on last.
#include <cstddef>
#include <string_view>

namespace kiv {

// Maximum length of a context text, in characters.
inline constexpr std::size_t kThreadContextTextMax = 1023;

// Keeps the first kThreadContextTextMax characters of Text (all of it when
// shorter) as the calling thread's context text, replacing the previous one.
void SetThreadContextText(std::string_view Text);

// The calling thread's context text; empty until it sets one. Valid until
// the thread sets another.
std::string_view GetThreadContextText();

}  // namespace kiv
