#pragma once
// The headless IDE's script: command lines from files, from standard input
// or from the command line, read one at a time. Blank lines and lines that
// begin with "#" are skipped. A line is a verb and its arguments, separated
// by blanks; an argument in double quotes may hold blanks ("" is an empty
// argument, \" and \\ stand for " and \ inside quotes).
//
// Standard input is read only as far as it has arrived, so that the IDE can
// look for the next command while a plug-in keeps it busy without blocking
// on a user who has not typed it yet.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivide {

struct TCommandLine {
  std::string Source;      // the file name, "stdin" or "command line"
  int LineNumber = 0;
  std::string Text;        // the line as written (trimmed)
  std::string Verb;        // the first word, lower case
  std::vector<std::string> Args;  // the words after it, quotes removed
  std::string Error;       // a fault of the line itself (an unclosed quote)

  // The text from argument Index on, as written (quotes removed when the
  // whole rest is one quoted argument); empty when there is none.
  std::string RestFrom(std::size_t Index) const;
  std::string Where() const;

  static TCommandLine Parse(std::string_view Text, std::string Source, int LineNumber);

 private:
  std::vector<std::size_t> FArgStarts;  // offsets of the arguments in Text
};

class TScriptReader {
 public:
  TScriptReader() = default;
  ~TScriptReader();
  TScriptReader(const TScriptReader&) = delete;
  TScriptReader& operator=(const TScriptReader&) = delete;

  void AddLine(const std::string& Text, const std::string& Source);
  // A script file, or "-" for standard input; false when it cannot be read.
  bool AddFile(const std::string& FileName);

  // The next command without taking it, waiting up to TimeoutMs for
  // standard input (-1: as long as it takes, 0: not at all); nothing when no
  // whole line has arrived by then, or at the end.
  const TCommandLine* Peek(int TimeoutMs);
  std::optional<TCommandLine> Next(int TimeoutMs);
  // Every command has been taken and no source can give more.
  bool Ended() const { return !FPeeked && FSources.empty(); }

 private:
  struct TSource {
    std::string Name;
    int Fd = -1;               // standard input, read as it arrives
    std::string Buffer;        // what was read and not yet taken
    bool Eof = false;
    int LineNumber = 0;
  };
  bool FillFrom(TSource& S, int TimeoutMs);
  std::deque<TSource> FSources;
  int FSingleLines = 0;
  std::optional<TCommandLine> FPeeked;
};

}  // namespace kivide
