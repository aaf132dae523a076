/*
 * Looks a variable up by its exact name through getenv first, and only then walks environ
 * comparing names with SameTextUtf8.
 */
#include "platform/Environment.h"

#include <cstdlib>

#include "platform/Utf.h"

extern char** environ;

namespace plat {

std::optional<std::string> FindEnvironmentVariable(std::string_view Name) {
  // Entries are split at their first '=', so a name holding one cannot match; getenv would stop at
  // a zero byte.
  if (Name.empty() || Name.find('=') != std::string_view::npos || Name.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string Key(Name);
  if (const char* Value = std::getenv(Key.c_str())) return std::string(Value);
  for (char** E = environ; E != nullptr && *E != nullptr; ++E) {
    const std::string_view Entry(*E);
    const std::size_t Eq = Entry.find('=');
    if (Eq != std::string_view::npos && SameTextUtf8(Entry.substr(0, Eq), Name)) {
      return std::string(Entry.substr(Eq + 1));
    }
  }
  return std::nullopt;
}

std::string GetEnvironmentVariableText(std::string_view Name) {
  return FindEnvironmentVariable(Name).value_or(std::string());
}

}  // namespace plat
