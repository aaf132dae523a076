// kivdev expand: the IDE macro expansion of one text for one compiler
// target, followed by the expansion log.
#include "foundation/StringLists.h"
#include "foundation/CompilerTargets.h"
#include "kivdev.h"

namespace {

int RunExpand(const kivdev::Args& args, std::ostream& out, std::ostream& err) {
  int target = 0;
  if (args.size() != 2 || !kivdev::ParseTargetArg(args[0], target)) {
    err << "usage: kivdev expand TARGET TEXT\n";
    return 2;
  }
  const kiv::TStringList envList;
  kiv::TStringList log;
  out << kiv::ExpandIdeMacros(args[1], static_cast<kiv::TCompilerTarget>(target), envList, &log) << '\n';
  for (int32_t i = 0; i < log.GetCount(); ++i) out << log.Get(i) << '\n';
  return 0;
}

}  // namespace

KIVDEV_COMMAND("expand", "TARGET TEXT", RunExpand);
