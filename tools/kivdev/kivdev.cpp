#include "kivdev.h"

#include <algorithm>
#include <charconv>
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

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
    kivdev::PrintUsage(argc < 2 ? std::cerr : std::cout);
    return argc < 2 ? 2 : 0;
  }
  for (const kivdev::Command& c : kivdev::Commands()) {
    if (std::strcmp(c.Name, argv[1]) == 0) {
      kivdev::Args args(argv + 2, argv + argc);
      try {
        return c.Run(args, std::cout, std::cerr);
      } catch (const std::exception& e) {
        std::cerr << "kivdev " << c.Name << ": " << e.what() << '\n';
        return 1;
      }
    }
  }
  std::cerr << "kivdev: unknown command \"" << argv[1] << "\"\n";
  kivdev::PrintUsage(std::cerr);
  return 2;
}
