// kivdev checks: the check catalogue, one line per check in title order:
// code, number within its section, section number, title, help context.
#include "analysis/CheckCatalogue.h"
#include "kivdev.h"

namespace {

int RunChecks(const kivdev::Args& args, std::ostream& out, std::ostream& err) {
  if (!args.empty()) {
    err << "usage: kivdev checks\n";
    return 2;
  }
  for (const kiv::TCheckInfo& Check : kiv::AllChecks())
    out << Check.Code << '\t' << int{Check.Number} << '\t' << int{Check.Section} << '\t' << Check.Title << '\t'
        << Check.HelpContext << '\n';
  return 0;
}

}  // namespace

KIVDEV_COMMAND("checks", "", RunChecks);
