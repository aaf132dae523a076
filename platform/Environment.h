#pragma once
// Environment variables, looked up ignoring case as on Windows.
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The value of the variable Name: the one of exactly that name when it
// exists, else the first whose name equals Name ignoring case; nothing when
// there is none or Name is empty.
std::optional<std::string> FindEnvironmentVariable(std::string_view Name);

// FindEnvironmentVariable, with the empty text for a missing variable.
std::string GetEnvironmentVariableText(std::string_view Name);

}  // namespace plat
