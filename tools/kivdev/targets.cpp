// kivdev targets: the compiler-target catalogue, one line per code.
#include "foundation/Quibrex.DelphiUtils.h"
#include "kivdev.h"

namespace {

int RunTargets(const kivdev::Args& args, std::ostream& out, std::ostream& err) {
  if (!args.empty()) {
    err << "usage: kivdev targets\n";
    return 2;
  }
  for (int code = 0; code < kiv::kCompilerTargetCount; ++code) {
    const auto target = static_cast<kiv::TCompilerTarget>(code);
    const int bits = kiv::Is64BitTarget(target) ? 64 : kiv::Is32BitTarget(target) ? 32 : 16;
    out << code << '\t' << kiv::CompilerTargetName(target) << '\t' << bits << '\t'
        << kiv::CompilerTargetPlatformName(target) << '\n';
  }
  return 0;
}

}  // namespace

KIVDEV_COMMAND("targets", "", RunTargets);
