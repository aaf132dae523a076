#pragma once
// kivdev: the developers' tool. Each facility is one subcommand, defined in a
// file of its own that registers itself with a KIVDEV_COMMAND line.
#include <ostream>
#include <string>
#include <vector>

namespace kivdev {

using Args = std::vector<std::string>;
// A subcommand gets the arguments after its name and returns the exit code.
using CommandFn = int (*)(const Args& args, std::ostream& out, std::ostream& err);

struct Command {
  const char* Name;
  const char* Usage;
  CommandFn Run;
};

// Adds a subcommand to the tool's table; used through KIVDEV_COMMAND.
bool RegisterCommand(const Command& command);

// Reads a compiler-target argument (0..255); false when it is no number.
bool ParseTargetArg(const std::string& text, int& target);

}  // namespace kivdev

#define KIVDEV_CONCAT2(a, b) a##b
#define KIVDEV_CONCAT(a, b) KIVDEV_CONCAT2(a, b)
#define KIVDEV_COMMAND(name, usage, fn) \
  static const bool KIVDEV_CONCAT(kivdev_registered_, __LINE__) = ::kivdev::RegisterCommand({name, usage, fn})
