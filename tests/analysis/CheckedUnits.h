#pragma once
// Runs the engine's checks over a parsed project: the checks of the given
// codes on, every other off, and the findings read back as
// "CODE;file;line;element;text" (the element field empty for a location
// finding).
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/PReportUtils.h"
#include "analysis/Quibrex.Voxcore.Analyzer.h"
#include "analysis/Quibrex.Voxcore.Options.h"
#include "model/PAnalysisGlobals.h"
#include "analysis/PParseRun.h"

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

// The findings of the checks of Codes over a parsed model; with WithFile
// each line also names the file (without its folder) after the code.
inline std::vector<std::string> CheckModel(kiv::TAnalysisGlobals& Globals, const std::vector<std::string>& Codes,
                                           bool WholeProject = true, bool WithFile = false) {
  // As a whole run does at its start (the parse run alone does not).
  Globals.WellKnown.AddTo(*Globals.Names);
  auto Options = std::make_unique<kiv::TEngineOptions>();
  Options->AlertsEnabled = Options->ReductionsEnabled = Options->OptimizationsEnabled =
      Options->ConventionsEnabled = 1;
  for (const std::string& Code : Codes)
    if (const kiv::TCheckInfo* Info = kiv::FindCheckByCode(Code)) kiv::SetCheckEnabled(*Options, *Info, true);
  TLineSink Sink;
  kiv::TDelphiProjectAnalyzer Analyzer(Sink);
  Analyzer.SetUpForTest(*Options, &Globals, "", WholeProject);
  Analyzer.RunChecks();
  std::vector<std::string> Findings;
  for (const std::string& Line : Sink.Lines) {
    if (Line.empty() || Line[0] != '@') continue;
    const std::vector<std::string> F = FindingFields(Line);
    if (F.size() < 7) continue;
    std::string Finding = F[3] + ";";
    if (WithFile) Finding += std::filesystem::path(F[2]).filename().string() + ";";
    Findings.push_back(Finding + F[5] + ";" + F[1] + ";" + F[4]);
  }
  return Findings;
}

// A fixture project of tests/fixtures/checks: its .dpr parsed with the units
// of its folder, the checks run, and the expected findings read from the
// folder's "expected.txt" (one "CODE;file;line;element;text" a line; lines
// starting with "#" are comments).
struct TFixtureFindings {
  std::vector<std::string> Found, Expected;
  std::string Error;
};

inline TFixtureFindings CheckFixture(const std::string& Folder, const std::string& Project,
                                     const std::vector<std::string>& Codes) {
  const std::filesystem::path Dir = std::filesystem::path(KIV_FIXTURES) / "checks" / Folder;
  TFixtureFindings R;
  kiv::TParseRunOptions Options;
  kiv::TParseRun Run(Options);
  const kiv::TParseRunResult Result = Run.Parse((Dir / Project).string());
  for (const kiv::TParsedModule& M : Result.Modules)
    if (!M.Ok && R.Error.empty()) R.Error = M.Error;
  R.Found = CheckModel(Run.Globals(), Codes, true, true);
  std::ifstream In(Dir / "expected.txt", std::ios::binary);
  std::string Line;
  while (std::getline(In, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (!Line.empty() && Line[0] != '#') R.Expected.push_back(Line);
  }
  return R;
}

}  // namespace kivtest
