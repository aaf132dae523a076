#pragma once
// The expected-findings files of the fixture projects: one
// "CODE;file;line;element;text" a line (the element empty for a location
// finding); empty lines and lines starting with "#" are comments. A silent
// row "-CODE;file;line" says that no finding of CODE stands at that line of
// the file: the fixture test fails when one does (its comment gives the
// reason).
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/Findings.h"

namespace kivtest {

// A finding as those files list it (the file's own name without its folder).
inline std::string FixtureLine(const kiv::TFinding& F) {
  return F.Code + ";" + std::filesystem::path(F.File).filename().string() + ";" + std::to_string(F.Line) + ";" +
         F.Element + ";" + F.Text;
}

// The rows of File that are not comments, silent rows when Silent (without
// their "-"), else the findings; in their order; none when the file cannot
// be read.
inline std::vector<std::string> ReadExpectedRows(const std::filesystem::path& File, bool Silent) {
  std::vector<std::string> Lines;
  std::ifstream In(File, std::ios::binary);
  for (std::string Line; std::getline(In, Line);) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (Line.empty() || Line[0] == '#' || (Line[0] == '-') != Silent) continue;
    Lines.push_back(Silent ? Line.substr(1) : Line);
  }
  return Lines;
}

inline std::vector<std::string> ReadExpectedFindings(const std::filesystem::path& File) {
  return ReadExpectedRows(File, false);
}

// The findings of Found ("CODE;file;line;...") that a silent row of File
// forbids.
inline std::vector<std::string> FindingsAtSilentRows(const std::vector<std::string>& Found,
                                                     const std::filesystem::path& File) {
  std::vector<std::string> Hits;
  for (const std::string& Row : ReadExpectedRows(File, true))
    for (const std::string& Finding : Found)
      if (Finding.rfind(Row + ";", 0) == 0) Hits.push_back(Finding);
  return Hits;
}

}  // namespace kivtest
