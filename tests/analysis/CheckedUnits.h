#pragma once
// Runs the engine's element checks over a few parsed units: the checks of
// the given codes on, every other off, and the findings read back as
// "CODE;line;element;text" (the element field empty for a location
// finding).
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/PReportUtils.h"
#include "analysis/Quibrex.Voxcore.Analyzer.h"
#include "analysis/Quibrex.Voxcore.Options.h"
#include "parser/ParsedUnits.h"

namespace kivtest {

class TLineSink : public kiv::TMessageSink {
 public:
  void Post(std::string Text) override { Lines.push_back(std::move(Text)); }
  std::vector<std::string> Lines;
};

// The fields of an "@" line: category, element, file, code, text, line, help.
inline std::vector<std::string> FindingFields(const std::string& Line) {
  std::vector<std::string> Fields;
  std::stringstream In(Line.substr(1));
  std::string Field;
  while (std::getline(In, Field, ';')) Fields.push_back(Field);
  return Fields;
}

inline std::vector<std::string> CheckUnits(const TUnitTexts& Units, const std::vector<std::string>& Codes,
                                           bool WholeProject = true) {
  TParsedUnits Parsed(Units);
  // As a whole run does at its start (the parse run alone does not).
  Parsed.Globals().WellKnown.AddTo(*Parsed.Globals().Names);
  auto Options = std::make_unique<kiv::TEngineOptions>();
  Options->AlertsEnabled = Options->ReductionsEnabled = Options->OptimizationsEnabled =
      Options->ConventionsEnabled = 1;
  for (const std::string& Code : Codes)
    if (const kiv::TCheckInfo* Info = kiv::FindCheckByCode(Code)) kiv::SetCheckEnabled(*Options, *Info, true);
  TLineSink Sink;
  kiv::TDelphiProjectAnalyzer Analyzer(Sink);
  Analyzer.SetUpForTest(*Options, &Parsed.Globals(), "", WholeProject);
  Analyzer.RunChecks();
  std::vector<std::string> Findings;
  for (const std::string& Line : Sink.Lines) {
    if (Line.empty() || Line[0] != '@') continue;
    const std::vector<std::string> F = FindingFields(Line);
    if (F.size() < 7) continue;
    Findings.push_back(F[3] + ";" + F[5] + ";" + F[1] + ";" + F[4]);
  }
  return Findings;
}

}  // namespace kivtest
