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

// The corpus's one unit written for older targets alone: from Delphi 10.1
// Berlin on (CompilerVersion 31) its conditionals leave nothing of it but a
// {$MESSAGE ERROR} that sends its users to another unit, so the compiler
// refuses it there; up to Delphi 10 Seattle it is a whole unit.
inline bool IsUnitForOlderTargetsOnly(const std::filesystem::path& P) {
  return P.filename() == "Vcl.Styles.DateTimePickers.pas" && P.parent_path().filename() == "vcl-styles-utils";
}
// A target at which such a unit is accepted: Delphi 10 Seattle (Win32).
inline constexpr int kOlderTargetOfCorpus = 54;

}  // namespace kivtest
