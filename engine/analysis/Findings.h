#pragma once
// A finding as a check's run makes it: the check that found it, what it is
// about, where and what it says. It travels as this value from the check to
// the run's message sink, which forms the engine's "@" line of it
// (FindingLine); the run sends a finding once however often it is reached,
// comparing the values.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kiv {

struct TFinding {
  // The check's identity: the line's category and code and the help
  // context; the counter of the check (kind and number) goes with them.
  uint8_t Category = 0, Kind = 0, Number = 0;
  std::string Code;
  int32_t HelpContext = 0;
  // The element's declaration text; empty for a finding at a place.
  std::string Element;
  // The file as the line names it (until the run sends the finding, the
  // module list's name of it).
  std::string File;
  int32_t Line = 0;
  // The detail text, the option record's routine word in.
  std::string Text;

  bool operator==(const TFinding&) const = default;
};

struct TFindingHash {
  size_t operator()(const TFinding& Finding) const;
};

// The engine's message line of a finding:
// "@category;element;file;code;text;line;help". The element and text fields
// hold no ";" (the run removes them), the file field none either (escaped).
std::string FindingLine(const TFinding& Finding);

}  // namespace kiv
