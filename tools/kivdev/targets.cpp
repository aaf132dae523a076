// kivdev targets: the compiler-target catalogue, one line per code.
// kivdev targets --defines N: what target N predefines for conditional
// compilation, one per line: each symbol, then "COMPILERVERSION:=<v>" and
// "RTLVERSION:=<v>" (the form another parser takes its macros in).
#include <cstdio>

#include "foundation/CompilerTargets.h"
#include "kivdev.h"
#include "source/Directives.h"

namespace {

int RunTargets(const kivdev::Args& args, std::ostream& out, std::ostream& err) {
  int Target = 0;
  if (args.size() == 2 && args[0] == "--defines" && kivdev::ParseTargetArg(args[1], Target) &&
      Target < kiv::kCompilerTargetCount) {
    kiv::TStringList Symbols;
    kiv::AddPredefinedSymbols(Symbols, static_cast<kiv::TCompilerTarget>(Target));
    for (int32_t I = 0; I < Symbols.GetCount(); ++I) out << Symbols.Get(I) << '\n';
    char Version[32];
    std::snprintf(Version, sizeof Version, "%g", kiv::CompilerVersionOfTarget(static_cast<kiv::TCompilerTarget>(Target)));
    out << "COMPILERVERSION:=" << Version << "\nRTLVERSION:=" << Version << '\n';
    return 0;
  }
  if (!args.empty()) {
    err << "usage: kivdev targets [--defines N]\n";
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

KIVDEV_COMMAND("targets", "[--defines N]", RunTargets);
