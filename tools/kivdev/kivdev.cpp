#include "kivdev.h"

#include "platform/BuildCommit.h"
#include "platform/CheckedOutput.h"
#include "platform/HeapGrowth.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <iostream>

namespace kivdev {
namespace {

std::vector<Command>& Commands() {
  static std::vector<Command> commands;
  return commands;
}

void PrintUsage(std::ostream& out) {
  out << "usage: kivdev COMMAND [ARGS]\n";
  auto commands = Commands();
  std::sort(commands.begin(), commands.end(),
            [](const Command& a, const Command& b) { return std::strcmp(a.Name, b.Name) < 0; });
  for (const Command& c : commands) out << "  kivdev " << c.Name << ' ' << c.Usage << '\n';
  out << "  kivdev --version\n";
}


}  // namespace

bool RegisterCommand(const Command& command) {
  Commands().push_back(command);
  return true;
}

bool ParseTargetArg(const std::string& text, int& target) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > 255) return false;
  target = value;
  return true;
}

}  // namespace kivdev

// The exit code of a command whose output went to Output: a failed write
// makes a run that succeeded fail, with a line that says so.
static int Finish(plat::TCheckedOutput& Output, std::ostream& Out, const std::string& Who, int Code) {
  Out.flush();
  const int Error = Output.Close();
  if (Error == 0) return Code;
  std::cerr << Who << ": standard output: " << std::strerror(Error) << "; the output was not written whole\n";
  return Code == 0 ? 1 : Code;
}

int main(int argc, char** argv) {
  plat::GrowHeapInLargeSteps();
  // A reader that went away is a failed write, told as such, not a silent
  // death by signal.
  std::signal(SIGPIPE, SIG_IGN);
  plat::TCheckedOutput Output;
  std::ostream Out(&Output);
  // A line on standard error comes after the output written before it, as
  // with std::cout (tied to std::cerr); the tie ends with Out.
  struct TTie {
    std::ostream* Previous;
    ~TTie() { std::cerr.tie(Previous); }
  } Tie{std::cerr.tie(&Out)};
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
      std::strcmp(argv[1], "help") == 0) {
    if (argc < 2) {
      kivdev::PrintUsage(std::cerr);
      return 2;
    }
    kivdev::PrintUsage(Out);
    return Finish(Output, Out, "kivdev", 0);
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    Out << plat::VersionLine("kivdev") << '\n';
    return Finish(Output, Out, "kivdev", 0);
  }
  for (const kivdev::Command& c : kivdev::Commands()) {
    if (std::strcmp(c.Name, argv[1]) == 0) {
      kivdev::Args args(argv + 2, argv + argc);
      const std::string Who = std::string("kivdev ") + c.Name;
      int Code = 1;
      try {
        Code = c.Run(args, Out, std::cerr);
      } catch (const std::exception& e) {
        std::cerr << Who << ": " << e.what() << '\n';
      }
      return Finish(Output, Out, Who, Code);
    }
  }
  std::cerr << "kivdev: unknown command \"" << argv[1] << "\"\n";
  kivdev::PrintUsage(std::cerr);
  return 2;
}
