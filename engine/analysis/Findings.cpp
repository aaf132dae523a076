// The finding value's line and hash.
#include "analysis/Findings.h"

#include <functional>
#include <string_view>

namespace kiv {

// Leaves out Category, Kind, Number and HelpContext, so findings that differ only in those share a
// hash and are told apart by the defaulted operator==.
size_t TFindingHash::operator()(const TFinding& Finding) const {
  size_t Hash = std::hash<std::string_view>{}(Finding.Element);
  const auto Mix = [&Hash](size_t Part) { Hash ^= Part + 0x9e3779b9U + (Hash << 6) + (Hash >> 2); };
  Mix(std::hash<std::string_view>{}(Finding.File));
  Mix(std::hash<std::string_view>{}(Finding.Code));
  Mix(std::hash<std::string_view>{}(Finding.Text));
  Mix(static_cast<size_t>(static_cast<uint32_t>(Finding.Line)));
  return Hash;
}

std::string FindingLine(const TFinding& Finding) {
  std::string Line;
  // The 32 covers the longest fixed part: "@" and six ";" make 7, the category takes up to 3
  // digits, the line and help context up to 11 characters each.
  Line.reserve(Finding.Element.size() + Finding.File.size() + Finding.Code.size() + Finding.Text.size() + 32);
  Line += '@';
  Line += std::to_string(Finding.Category);
  Line += ';';
  Line += Finding.Element;
  Line += ';';
  Line += Finding.File;
  Line += ';';
  Line += Finding.Code;
  Line += ';';
  Line += Finding.Text;
  Line += ';';
  Line += std::to_string(Finding.Line);
  Line += ';';
  Line += std::to_string(Finding.HelpContext);
  return Line;
}

}  // namespace kiv
