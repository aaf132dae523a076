#pragma once
// The expected-findings files of the fixture projects: one
// "CODE;file;line;element;text" a line (the element empty for a location
// finding); empty lines and lines starting with "#" are comments.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/PFinding.h"

namespace kivtest {

// A finding as those files list it (the file's own name without its folder).
inline std::string FixtureLine(const kiv::TFinding& F) {
  return F.Code + ";" + std::filesystem::path(F.File).filename().string() + ";" + std::to_string(F.Line) + ";" +
         F.Element + ";" + F.Text;
}

// The findings of File in their order; none when the file cannot be read.
inline std::vector<std::string> ReadExpectedFindings(const std::filesystem::path& File) {
  std::vector<std::string> Lines;
  std::ifstream In(File, std::ios::binary);
  for (std::string Line; std::getline(In, Line);) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (!Line.empty() && Line[0] != '#') Lines.push_back(Line);
  }
  return Lines;
}

}  // namespace kivtest
