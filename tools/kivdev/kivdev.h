#pragma once
// kivdev: the developers' tool. Each facility is one subcommand, defined in a
// file of its own that registers itself with a KIVDEV_COMMAND line.
#include <ostream>
#include <string>
#include <vector>

namespace kiv {
struct TProjectParseOptions;
}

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

// The run options a subcommand accepts (a set of these bits).
enum : unsigned { roTarget = 1, roDefine = 2, roSearch = 4 };
// Reads the run option at Arguments[I] when it is one of Accepted
// ("--target N" up to 127, "--define SYM", "--search DIR"), stepping I past
// its value; a bad target sets Usage and, when given, Problem to a line that
// says what is wrong. False for any other argument.
bool ReadRunOption(const Args& Arguments, size_t& I, kiv::TProjectParseOptions& Options, unsigned Accepted,
                   bool& Usage, std::string* Problem = nullptr);

}  // namespace kivdev

#define KIVDEV_CONCAT2(a, b) a##b
#define KIVDEV_CONCAT(a, b) KIVDEV_CONCAT2(a, b)
#define KIVDEV_COMMAND(name, usage, fn) \
  static const bool KIVDEV_CONCAT(kivdev_registered_, __LINE__) = ::kivdev::RegisterCommand({name, usage, fn})
