#pragma once
// What the analyzer's tests share: a sink that records the run's lines, the
// option record with everything on, small projects written to a fresh
// folder, and a parsed project without a whole run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/CodeHandler.h"
#include "analysis/CheckCatalogue.h"
#include "analysis/Analyzer.h"
#include "analysis/VoxcoreOptions.h"
#include "platform/BigStackThread.h"
#include "source/ModuleParser.h"
#include "source/ParserOptions.h"
#include "source/SourceModules.h"

namespace kiv::testing {

class TRecordingSink : public TMessageSink {
 public:
  void Post(std::string Text) override {
    Lines.push_back(std::move(Text));
    if (OnPost) OnPost(Lines.back());
  }
  // A finding is kept as its value too, and posted as its line.
  void PostFinding(const TFinding& Finding) override {
    Values.push_back(Finding);
    TMessageSink::PostFinding(Finding);
  }
  void Clear() {
    Lines.clear();
    Values.clear();
  }
  std::vector<std::string> Lines;
  std::vector<TFinding> Values;
  std::function<void(const std::string&)> OnPost;

  bool Has(std::string_view Line) const {
    for (const std::string& L : Lines)
      if (L == Line) return true;
    return false;
  }
  std::vector<std::string> Findings() const {
    std::vector<std::string> Result;
    for (const std::string& L : Lines)
      if (L.starts_with("@")) Result.push_back(L);
    return Result;
  }
};

// Every check and category on, both summaries, no suppression.
inline TEngineOptions AllOnOptions() {
  TEngineOptions O;
  std::memset(&O, 0, sizeof O);
  O.StrongWarningsReportSections = ~uint64_t{0};
  O.WarningsReportSections = ~uint64_t{0};
  O.ControlWarningsReportSections = ~uint64_t{0};
  O.MemoryReportSections = ~uint64_t{0};
  O.ConventionReportSections = ~uint64_t{0};
  O.OptimizationReportSections = ~uint64_t{0};
  O.ReductionReportSections = ~uint64_t{0};
  O.AlertsEnabled = O.ConventionsEnabled = O.OptimizationsEnabled = O.ReductionsEnabled = 1;
  O.SummaryForSections = O.SummaryForReports = 1;
  SetEngineOptionText(O.SuppressedLineMarker, "VRTOFF");
  return O;
}

// A folder of its own for one test's project files, removed with the object.
class TProjectDir {
 public:
  explicit TProjectDir(std::string_view Leaf = "proj") {
    static std::atomic<int> Serial{0};
    Root = std::filesystem::path(::testing::TempDir()) /
           ("kiv_analyzer_" + std::to_string(::getpid()) + "_" + std::to_string(Serial++));
    Dir = Root / std::string(Leaf);
    std::filesystem::create_directories(Dir);
  }
  ~TProjectDir() {
    std::error_code Ignored;
    std::filesystem::remove_all(Root, Ignored);
  }
  std::string Write(const std::string& Name, const std::string& Text) const {
    std::filesystem::path P = Dir / Name;
    std::filesystem::create_directories(P.parent_path());
    std::ofstream(P, std::ios::binary) << Text;
    return P.string();
  }
  std::filesystem::path Root;
  std::filesystem::path Dir;
};

// Runs the analyzer on a big stack, as the engine's worker does, and
// cancels when the CancelAt-th message is posted (0: never). True when the
// run ended by the cancel.
inline bool RunAnalyzer(TRecordingSink& Sink, const TAnalyzerRunArgs& Args, size_t CancelAt = 0,
                        const TEngineOptions& Options = AllOnOptions()) {
  TDelphiProjectAnalyzer Analyzer(Sink);
  Sink.OnPost = [&](const std::string&) {
    if (Sink.Lines.size() == CancelAt) Analyzer.SetCancelled();
  };
  bool Cancelled = false;
  plat::RunWithBigStack([&] {
    try {
      Analyzer.Run(Options, Args);
    } catch (const ECancelled&) {
      Cancelled = true;
    }
  });
  Sink.OnPost = nullptr;
  return Cancelled;
}

// A project parsed and post-processed by a code handler, as a run has it
// when the checks start.
class TParsedProject {
 public:
  explicit TParsedProject(const std::string& MainFile, bool SuppressedLines = true) {
    Handler = std::make_unique<TCodeHandler>(nullptr, nullptr, false);
    TParserOptions Options;
    CreateSwitchList(Options);
    SetDefaults(Options, true);
    Options.MainFile = MainFile;
    Options.ReportMissingIncludes = false;
    std::string Configuration;
    Handler->Prepare(MainFile, Configuration, Options, true, SuppressedLines, "VRTOFF");
    SourceModulesOf(Handler->Globals()).ReportCodeToSection = [](std::string_view Code) {
      return ReportCodeToSection(Code);
    };
    RunOnBigStack(*Handler);
  }
  TAnalysisGlobals& Globals() const { return Handler->Globals(); }
  std::unique_ptr<TCodeHandler> Handler;
};

}  // namespace kiv::testing
