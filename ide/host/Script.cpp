/*
 * Turns script text into commands, handed out one at a time. Sources wait in a queue; the front
 * one is read to its end before the next is touched, so commands keep the order in which they were
 * added. Peek cuts a whole line from the front buffer, parses it and holds the result, and Next
 * takes that result away. Files and single commands are in the buffer from the start, while
 * standard input is polled and added piece by piece.
 */
#include "ide/host/Script.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "foundation/TextRoutines.h"

namespace kivide {

namespace {

bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

using kiv::TrimView;

}  // namespace

// Splits a line into words: Echo "a b" c gives the verb "echo" and the arguments "a b" and "c",
// with starts 5 and 11. The starts are offsets into the trimmed Text and point at the opening
// quote, which RestFrom relies on.
TCommandLine TCommandLine::Parse(std::string_view Text, std::string Source, int LineNumber) {
  TCommandLine L;
  L.Source = std::move(Source);
  L.LineNumber = LineNumber;
  L.Text = std::string(TrimView(Text));
  const std::string& T = L.Text;
  std::size_t I = 0;
  bool First = true;
  while (I < T.size()) {
    while (I < T.size() && IsBlank(T[I])) ++I;
    if (I >= T.size()) break;
    std::size_t Start = I;
    std::string Word;
    if (T[I] == '"') {
      ++I;
      bool Closed = false;
      while (I < T.size()) {
        char C = T[I++];
        if (C == '"') {
          Closed = true;
          break;
        }
        // A backslash escapes only a quote or another backslash. Before anything else it stands
        // for itself, so "C:\dir" in quotes keeps its backslash.
        if (C == '\\' && I < T.size() && (T[I] == '"' || T[I] == '\\')) C = T[I++];
        Word += C;
      }
      // The word read so far is still stored; whoever runs the command has to look at Error.
      if (!Closed) L.Error = "unclosed quote";
    } else {
      while (I < T.size() && !IsBlank(T[I])) Word += T[I++];
    }
    if (First) {
      for (char& C : Word)
        if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + 32);
      L.Verb = Word;
      First = false;
    } else {
      L.Args.push_back(Word);
      L.FArgStarts.push_back(Start);
    }
  }
  return L;
}

std::string TCommandLine::RestFrom(std::size_t Index) const {
  if (Index >= Args.size()) return {};
  // A last argument is returned with its quotes already removed. With more to follow, the text is
  // cut from the line as written, so inner quotes and runs of blanks survive.
  if (Index + 1 == Args.size()) return Args[Index];
  return std::string(TrimView(std::string_view(Text).substr(FArgStarts[Index])));
}

std::string TCommandLine::Where() const { return Source + ":" + std::to_string(LineNumber); }

// ---------------------------------------------------------------------------
TScriptReader::~TScriptReader() = default;

void TScriptReader::AddLine(const std::string& Text, const std::string& Source) {
  TSource S;
  S.Name = Source;
  S.Buffer = Text + "\n";
  S.Eof = true;
  S.LineNumber = FSingleLines++;
  FSources.push_back(std::move(S));
}

bool TScriptReader::AddFile(const std::string& FileName) {
  TSource S;
  if (FileName == "-") {
    S.Name = "stdin";
    S.Fd = STDIN_FILENO;
  } else {
    std::ifstream In(FileName, std::ios::binary);
    if (!In) return false;
    std::ostringstream Data;
    Data << In.rdbuf();
    S.Name = FileName;
    S.Buffer = Data.str();
    S.Eof = true;
  }
  FSources.push_back(std::move(S));
  return true;
}

// True means "look at the buffer again", also after a signal broke the call off. On false the
// caller reads Eof to tell a source that has ended from one that may still give more.
bool TScriptReader::FillFrom(TSource& S, int TimeoutMs) {
  if (S.Eof || S.Fd < 0) return false;
  pollfd P{S.Fd, POLLIN, 0};
  int Ready = poll(&P, 1, TimeoutMs);
  if (Ready < 0 && errno == EINTR) return true;
  if (Ready <= 0) return false;
  char Chunk[4096];
  ssize_t N = read(S.Fd, Chunk, sizeof Chunk);
  if (N < 0 && errno == EINTR) return true;
  if (N <= 0) {
    S.Eof = true;
    return false;
  }
  S.Buffer.append(Chunk, static_cast<std::size_t>(N));
  return true;
}

const TCommandLine* TScriptReader::Peek(int TimeoutMs) {
  while (!FPeeked && !FSources.empty()) {
    TSource& S = FSources.front();
    std::size_t End = S.Buffer.find('\n');
    if (End == std::string::npos) {
      if (FillFrom(S, TimeoutMs)) continue;
      if (!S.Eof) return nullptr;  // more may come; nothing whole yet
      if (S.Buffer.empty()) {
        FSources.pop_front();
        continue;
      }
      End = S.Buffer.size();  // the last line without its line end
      S.Buffer += '\n';
    }
    std::string Line = S.Buffer.substr(0, End);
    S.Buffer.erase(0, End + 1);
    // Counted before blank and comment lines are skipped, so that error messages give the line
    // number an editor would show.
    ++S.LineNumber;
    std::string_view T = TrimView(Line);
    if (T.empty() || T.front() == '#') continue;
    FPeeked = TCommandLine::Parse(T, S.Name, S.LineNumber);
  }
  return FPeeked ? &*FPeeked : nullptr;
}

std::optional<TCommandLine> TScriptReader::Next(int TimeoutMs) {
  if (!Peek(TimeoutMs)) return std::nullopt;
  std::optional<TCommandLine> Result = std::move(FPeeked);
  // A moved-from optional still holds a value, so without the reset Peek would hand out an emptied
  // command.
  FPeeked.reset();
  return Result;
}


}  // namespace kivide
