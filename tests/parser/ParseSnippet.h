#pragma once
// Parses a module given as text, alone (no used units), in a run of its
// own, and reads the syntax error it stopped with: for the tables of
// numbered syntax errors and other snippet tests.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/ProjectParse.h"

namespace kivtest {

struct TSnippetResult {
  bool Ok = false;
  int ErrorCode = 0;   // the number of "Syntax error type #<n>"; 0 for another stop
  int ErrorLine = 0;   // the line the message names
  std::string Message; // the engine's message text
};

// The number and line of a syntax error message
// ("...;Syntax error type #<n> (<token>);<line>;0 for ...").
inline void ReadSyntaxError(const std::string& Message, int& Code, int& Line) {
  Code = Line = 0;
  const std::string Mark = "Syntax error type #";
  const size_t At = Message.find(Mark);
  if (At == std::string::npos) return;
  Code = std::atoi(Message.c_str() + At + Mark.size());
  const size_t Close = Message.find(");", At);
  if (Close != std::string::npos) Line = std::atoi(Message.c_str() + Close + 2);
}

// FileName's extension chooses the module kind as a real file's would
// (.pas unit, .dpr program, .dpk package).
inline TSnippetResult ParseSnippet(const std::string& Text, int Target = 119,
                                   const std::string& FileName = "Snippet.pas") {
  static std::atomic<int> Counter{0};
  const std::filesystem::path Dir = std::filesystem::temp_directory_path() /
                                    ("kiv_snippet_" + std::to_string(::getpid()) + "_" + std::to_string(Counter++));
  std::filesystem::create_directories(Dir);
  const std::filesystem::path File = Dir / FileName;
  std::ofstream(File, std::ios::binary) << Text;
  kiv::TProjectParseOptions Options;
  Options.Quick = true;
  Options.Target = static_cast<kiv::TCompilerTarget>(Target);
  TSnippetResult R;
  {
    kiv::TProjectParse Run(Options);
    const kiv::TProjectParseResult Result = Run.Parse(File.string());
    R.Ok = Result.Ok();
    if (!Result.Modules.empty()) R.Message = Result.Modules[0].Error;
  }
  ReadSyntaxError(R.Message, R.ErrorCode, R.ErrorLine);
  std::error_code Ec;
  std::filesystem::remove_all(Dir, Ec);
  return R;
}

}  // namespace kivtest
