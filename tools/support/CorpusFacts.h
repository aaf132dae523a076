#pragma once
// What the tests and benchmarks that read the corpus of real Delphi projects
// must know of it.
#include <filesystem>

namespace kivtest {

// The corpus's one unit that no compiler accepts (an unfinished method
// heading in its project): a walk expects its syntax error, and code made
// from the corpus leaves it out.
inline bool IsKnownInvalidUnit(const std::filesystem::path& P) {
  return P.filename() == "Services.OrdersU.pas" &&
         P.parent_path().filename() == "simple_api_using_repository_with_injection";
}

}  // namespace kivtest
