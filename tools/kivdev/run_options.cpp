// The options of the subcommands that parse in a run of their own.
#include "kivdev.h"
#include "analysis/ProjectParse.h"

namespace kivdev {

bool ReadRunOption(const Args& Arguments, size_t& I, kiv::TProjectParseOptions& Options, unsigned Accepted,
                   bool& Usage, std::string* Problem) {
  const std::string& A = Arguments[I];
  const bool HasValue = I + 1 < Arguments.size();
  if ((Accepted & roTarget) && A == "--target" && HasValue) {
    int Target = 0;
    // A bad target still returns true because both words are used up; Usage carries the failure
    // and Options.Target keeps its earlier value.
    if (!ParseTargetArg(Arguments[++I], Target) || Target > 127) {
      Usage = true;
      if (Problem != nullptr)
        *Problem = "--target takes a compiler target 0..127 (kivdev targets lists them), not \"" + Arguments[I] + "\"";
    } else {
      Options.Target = static_cast<kiv::TCompilerTarget>(Target);
    }
    return true;
  }
  if ((Accepted & roDefine) && A == "--define" && HasValue) {
    Options.Defines.push_back(Arguments[++I]);
    return true;
  }
  if ((Accepted & roSearch) && A == "--search" && HasValue) {
    Options.SearchDirs.push_back(Arguments[++I]);
    return true;
  }
  return false;
}

}  // namespace kivdev
