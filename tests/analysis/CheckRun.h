#pragma once
// Runs checks over parsed Delphi text without a whole engine run: the files
// are written to a folder of their own, the main one is parsed (alone, or
// with the units it uses), and an analyzer set up over the parsed model runs
// the element checker with the checks a test registers. Every finding the
// checks send is kept.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analysis/CheckCatalogue.h"
#include "analysis/Analyzer.h"
#include "analysis/VoxcoreOptions.h"
#include "analysis/checks/CheckRegistry.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "analysis/ProjectParse.h"
#include "support/ExpectedFindings.h"

namespace kivtest {

using kiv::TFinding;

// Keeps the findings a run sends, as their values.
class TFindingSink : public kiv::TMessageSink {
 public:
  void Post(std::string) override {}
  void PostFinding(const TFinding& Finding) override { Findings.push_back(Finding); }
  std::vector<TFinding> Findings;
};

struct TCheckRunOptions {
  // A whole-project run (the units the main file uses are parsed too);
  // otherwise the main module alone, as a quick run.
  bool WholeProject = false;
  // Each check on (the category switches too); a test may clear some.
  bool AllChecks = true;
};

class TCheckRun {
 public:
  // Files: name -> text, written to a folder of the run's own; Main is
  // parsed.
  TCheckRun(const std::map<std::string, std::string>& Files, const std::string& Main,
            void (*AddChecks)(kiv::TCheckRegistry&), const TCheckRunOptions& Options = {}) {
    static std::atomic<int> Counter{0};
    FDir = std::filesystem::temp_directory_path() /
           ("kiv_checks_" + std::to_string(::getpid()) + "_" + std::to_string(Counter++));
    FOwnsDir = true;
    std::filesystem::create_directories(FDir);
    for (const auto& [Name, Text] : Files) std::ofstream(FDir / Name, std::ios::binary) << Text;
    SetUp(FDir / Main, AddChecks, Options);
  }
  // A project of a fixture folder, read where it is.
  TCheckRun(const std::filesystem::path& MainFile, void (*AddChecks)(kiv::TCheckRegistry&),
            const TCheckRunOptions& Options = {}) {
    FDir = MainFile.parent_path();
    SetUp(MainFile, AddChecks, Options);
  }
  ~TCheckRun() {
    FAnalyzer.reset();
    FParse.reset();
    std::error_code Ec;
    if (FOwnsDir) std::filesystem::remove_all(FDir, Ec);
  }

  // The element checker over every list it walks, and the other checkers.
  const std::vector<TFinding>& Check() {
    FAnalyzer->RunChecks();
    return Sink.Findings;
  }

  // The findings of one code, as "element@line" texts in report order.
  std::vector<std::string> Of(const std::string& Code) const {
    std::vector<std::string> Out;
    for (const TFinding& F : Sink.Findings)
      if (F.Code == Code) Out.push_back(F.Element + "@" + std::to_string(F.Line));
    return Out;
  }

  // Every finding as "code;file;line;element;text" (the file's own name
  // without its folder), in report order.
  std::vector<std::string> Lines() const {
    std::vector<std::string> Out;
    for (const TFinding& F : Sink.Findings) Out.push_back(FixtureLine(F));
    return Out;
  }

  // An element of a symbol list by its name (and its routine's or owner's
  // name when given); nil when there is none.
  kiv::TAbsBaseElement* Find(kiv::TSymbolList List, const std::string& Name, const std::string& Owner = "") const {
    const kiv::TIdList& L = FParse->Globals().List(List);
    for (int32_t I = 0; I < L.Count(); ++I) {
      kiv::TAbsBaseElement* E = kiv::AsBase(L[I]);
      if (E == nullptr || E->GetName() != Name) continue;
      if (Owner.empty()) return E;
      if (E->SubprogOwner != nullptr && E->SubprogOwner->GetName() == Owner) return E;
      if (E->Owner != nullptr && E->Owner->GetName() == Owner) return E;
    }
    return nullptr;
  }

  kiv::TDelphiProjectAnalyzer& Analyzer() { return *FAnalyzer; }
  kiv::TAnalysisGlobals& Globals() { return FParse->Globals(); }
  kiv::TEngineOptions& Options() { return *FOptions; }

  kiv::TProjectParseResult Result;
  TFindingSink Sink;

 private:
  void SetUp(const std::filesystem::path& MainFile, void (*AddChecks)(kiv::TCheckRegistry&),
             const TCheckRunOptions& Options) {
    kiv::TProjectParseOptions ParseOptions;
    ParseOptions.Quick = !Options.WholeProject;
    ParseOptions.SearchDirs.push_back(FDir.string());
    FParse = std::make_unique<kiv::TProjectParse>(ParseOptions);
    Result = FParse->Parse(MainFile.string());
    AddChecks(FRegistry);
    FAnalyzer = std::make_unique<kiv::TDelphiProjectAnalyzer>(Sink, &FRegistry);
    FOptions = std::make_unique<kiv::TEngineOptions>();
    if (Options.AllChecks) {
      FOptions->AlertsEnabled = FOptions->ConventionsEnabled = 1;
      FOptions->OptimizationsEnabled = FOptions->ReductionsEnabled = 1;
      for (const kiv::TCheckInfo& Check : kiv::AllChecks()) kiv::SetCheckEnabled(*FOptions, Check, true);
    }
    FAnalyzer->SetUpForTest(*FOptions, &FParse->Globals(), std::string(), Options.WholeProject);
  }

  std::filesystem::path FDir;
  bool FOwnsDir = false;
  std::unique_ptr<kiv::TProjectParse> FParse;
  kiv::TCheckRegistry FRegistry;
  std::unique_ptr<kiv::TDelphiProjectAnalyzer> FAnalyzer;
  std::unique_ptr<kiv::TEngineOptions> FOptions;
};

}  // namespace kivtest
