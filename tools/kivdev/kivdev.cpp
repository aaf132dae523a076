#include "kivdev.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <iostream>
#include <streambuf>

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

// Standard output written straight to descriptor 1, keeping the first
// failure of any write (a full disk, a closed pipe, a closed descriptor):
// a report cut short must not pass for a whole one. After a failure the rest
// is dropped.
class TCheckedOutput : public std::streambuf {
 public:
  TCheckedOutput() {
    setp(FBuffer, FBuffer + sizeof FBuffer);
    // Started with standard output closed: nothing can be written, and the
    // descriptor is held on /dev/null so that no file the command opens
    // takes its number.
    if (::fcntl(STDOUT_FILENO, F_GETFD) < 0 && errno == EBADF) {
      FError = EBADF;
      // (When standard input was closed too, /dev/null holds it as well.)
      const int Null = ::open("/dev/null", O_WRONLY);
      if (Null >= 0 && Null != STDOUT_FILENO) {
        ::dup2(Null, STDOUT_FILENO);
        if (Null > STDOUT_FILENO) ::close(Null);
      }
    }
  }
  ~TCheckedOutput() override { Drain(); }
  TCheckedOutput(const TCheckedOutput&) = delete;
  TCheckedOutput& operator=(const TCheckedOutput&) = delete;

  // Writes what is buffered and closes the descriptor (a file system may
  // report its failure only there); 0 when everything was written, else the
  // errno of the first failure.
  int Close() {
    Drain();
    if (!FClosed) {
      FClosed = true;
      if (::close(STDOUT_FILENO) != 0 && FError == 0 && errno != EINTR) FError = errno;
    }
    return FError;
  }

 protected:
  int_type overflow(int_type Ch) override {
    Drain();
    if (!traits_type::eq_int_type(Ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(Ch);
      pbump(1);
    }
    return traits_type::not_eof(Ch);
  }
  int sync() override {
    Drain();
    return 0;
  }

 private:
  void Drain() {
    const char* P = pbase();
    std::size_t Left = static_cast<std::size_t>(pptr() - pbase());
    while (Left > 0 && FError == 0 && !FClosed) {
      const ssize_t N = ::write(STDOUT_FILENO, P, Left);
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) {
        FError = N < 0 ? errno : EIO;
        break;
      }
      P += N;
      Left -= static_cast<std::size_t>(N);
    }
    setp(FBuffer, FBuffer + sizeof FBuffer);
  }

  char FBuffer[1 << 16];
  int FError = 0;
  bool FClosed = false;
};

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
static int Finish(kivdev::TCheckedOutput& Output, std::ostream& Out, const std::string& Who, int Code) {
  Out.flush();
  const int Error = Output.Close();
  if (Error == 0) return Code;
  std::cerr << Who << ": standard output: " << std::strerror(Error) << "; the output was not written whole\n";
  return Code == 0 ? 1 : Code;
}

int main(int argc, char** argv) {
  // A reader that went away is a failed write, told as such, not a silent
  // death by signal.
  std::signal(SIGPIPE, SIG_IGN);
  kivdev::TCheckedOutput Output;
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
