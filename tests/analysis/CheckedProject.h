#pragma once
// Runs the engine's checks over a parsed project: the checks of the given
// codes on, every other off, and the findings read back as
// "CODE;file;line;element;text" (the element field empty for a location
// finding).
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/CheckCatalogue.h"
#include "analysis/Analyzer.h"
#include "analysis/VoxcoreOptions.h"
#include "support/ExpectedFindings.h"

namespace kivtest {

// The run's lines, and its findings also as values.
class TLineSink : public kiv::TMessageSink {
 public:
  void Post(std::string Text) override { Lines.push_back(std::move(Text)); }
  void PostFinding(const kiv::TFinding& Finding) override {
    Findings.push_back(Finding);
    kiv::TMessageSink::PostFinding(Finding);
  }
  std::vector<std::string> Lines;
  std::vector<kiv::TFinding> Findings;
};

inline kiv::TEngineOptions* OptionsWithChecks(std::unique_ptr<kiv::TEngineOptions>& Options,
                                              const std::vector<std::string>& Codes) {
  Options = std::make_unique<kiv::TEngineOptions>();
  Options->AlertsEnabled = Options->ReductionsEnabled = Options->OptimizationsEnabled =
      Options->ConventionsEnabled = 1;
  for (const std::string& Code : Codes)
    if (const kiv::TCheckInfo* Info = kiv::FindCheckByCode(Code)) kiv::SetCheckEnabled(*Options, *Info, true);
  return Options.get();
}

// A fixture project of tests/fixtures/checks: a whole run of the analyzer
// on its .dpr with the checks of Codes on, and the expected findings read from the
// folder's "expected.txt" (one "CODE;file;line;element;text" a line; lines
// starting with "#" are comments). A finding at a silent row of the file
// ("-CODE;file;line") is an error of the run.
struct TFixtureFindings {
  std::vector<std::string> Found, Expected;
  std::string Error;
};

// Adjust, when given, sets further fields of the option record as a caller
// would fill them; Target is the compiler target of the run.
inline TFixtureFindings CheckFixture(const std::string& Folder, const std::string& Project,
                                     const std::vector<std::string>& Codes,
                                     void (*Adjust)(kiv::TEngineOptions&) = nullptr, int Target = 119) {
  const std::filesystem::path Dir = std::filesystem::path(KIV_FIXTURES) / "checks" / Folder;
  TFixtureFindings R;
  std::unique_ptr<kiv::TEngineOptions> Options;
  OptionsWithChecks(Options, Codes);
  if (Adjust != nullptr) Adjust(*Options);
  TLineSink Sink;
  kiv::TDelphiProjectAnalyzer Analyzer(Sink);
  kiv::TAnalyzerRunArgs Args;
  Args.MainFile = (Dir / Project).string();
  Args.Target = static_cast<kiv::TCompilerTarget>(Target);
  Analyzer.Run(*Options, Args);
  for (const kiv::TFinding& Finding : Sink.Findings) R.Found.push_back(FixtureLine(Finding));
  for (const std::string& Line : Sink.Lines)
    // The end line of a run that stopped on an error; its message came just
    // before it.
    if (Line == "#") R.Error = Sink.Lines.size() > 1 ? Sink.Lines[Sink.Lines.size() - 2] : Line;
  R.Expected = ReadExpectedFindings(Dir / "expected.txt");
  for (const std::string& Hit : FindingsAtSilentRows(R.Found, Dir / "expected.txt"))
    R.Error += (R.Error.empty() ? "" : "\n") + ("finding at a silent row: " + Hit);
  return R;
}

}  // namespace kivtest
