#pragma once
// A small project written to a scratch folder and parsed for real by a code
// handler (without its post-parse pipeline, so that a test runs the passes
// it shows), with lookups over the element model.
#include <unistd.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/CodeHandler.h"
#include "analysis/PostParsePasses.h"
#include "analysis/ProjectParse.h"
#include "flow/CodeStructures.h"
#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "source/ParserOptions.h"

namespace kivtest {

// (relative file name, text); the first file is the main file.
using TProjectFiles = std::vector<std::pair<std::string, std::string>>;

// How the run is set up.
struct TRunSetup {
  // Lines marked "VRTOFF" are suppressed.
  bool Suppression = false;
  // A folder of the project (relative) whose units are parsed, not reported.
  std::string ExcludedFolder;
};

class TPostParseRun {
 public:
  explicit TPostParseRun(const TProjectFiles& Files, const TRunSetup& Setup = {}, int Target = 119)
      : FFiles(Files) {
    static std::atomic<int> Counter{0};
    Folder = std::filesystem::temp_directory_path() /
             ("kiv_postparse_" + std::to_string(getpid()) + "_" + std::to_string(++Counter));
    for (const auto& [Name, Text] : Files) {
      const std::filesystem::path Path = Folder / Name;
      std::filesystem::create_directories(Path.parent_path());
      std::ofstream(Path, std::ios::binary) << Text;
    }
    const std::string Main = (Folder / Files.front().first).string();
    FHandler = std::make_unique<kiv::TCodeHandler>(nullptr, nullptr, false);
    kiv::TParserOptions Options;
    kiv::CreateSwitchList(Options);
    kiv::SetDefaults(Options, true);
    Options.MainFile = Main;
    Options.Target = static_cast<kiv::TCompilerTarget>(Target);
    Options.ReportMissingIncludes = false;
    if (!Setup.ExcludedFolder.empty()) Options.ExcludedDirs = (Folder / Setup.ExcludedFolder).string();
    std::string Configuration;
    try {
      FHandler->Prepare(Main, Configuration, Options, true, Setup.Suppression, "VRTOFF");
      FHandler->SetExprOptions(0x7FFFFFFF);
      FHandler->SetFinishOnParseError(true);
      kiv::RunOnBigStack(*FHandler, [this] {
        FHandler->Parse();
        FHandler->FinishParse();
      });
    } catch (const std::exception& E) {
      Error = E.what();
      if (Globals().CodeStructures) kiv::IndexCodeStructures(*Globals().CodeStructures);
    }
    FScope = std::make_unique<kiv::TPostParseScope>(kiv::TPostParseScope{Globals(), FHandler->NameDictionary(), true});
  }
  ~TPostParseRun() {
    std::error_code Ignored;
    std::filesystem::remove_all(Folder, Ignored);
  }
  TPostParseRun(const TPostParseRun&) = delete;
  TPostParseRun& operator=(const TPostParseRun&) = delete;

  kiv::TAnalysisGlobals& Globals() const { return FHandler->Globals(); }
  kiv::TPostParseScope& Scope() { return *FScope; }
  kiv::TQbxDictionaryStringOf<kiv::TAbsElement*>& Dictionary() { return FScope->NameDictionary; }
  void RunAll() { kiv::RunModelPasses(*FScope); }

  // The entries of a symbol list with the display name (case ignored).
  std::vector<kiv::TAbsElement*> All(kiv::TSymbolList List, std::string_view Name) const {
    std::vector<kiv::TAbsElement*> Found;
    for (kiv::TAbsElement* E : Globals().List(List).Items)
      if (E != nullptr && kiv::SameText(E->GetName(), Name)) Found.push_back(E);
    return Found;
  }
  bool Lists(kiv::TSymbolList List, std::string_view Name) const { return !All(List, Name).empty(); }
  kiv::TPascalType* Type(std::string_view Name) const {
    const auto Found = All(kiv::slTypes, Name);
    return Found.empty() ? nullptr : kiv::AsType(Found.back());
  }
  // The member of a type with the display name; nil when none.
  kiv::TAbsBaseElement* Member(std::string_view TypeName, std::string_view Name) const {
    const kiv::TPascalType* T = Type(TypeName);
    if (T == nullptr) return nullptr;
    for (const kiv::TMembers* L : {&T->Members, &T->ClassMembers})
      for (kiv::TAbsBaseElement* E : L->Items)
        if (E != nullptr && kiv::SameText(E->GetName(), Name)) return E;
    return nullptr;
  }
  kiv::TAbsBaseElement* Var(std::string_view Name) const {
    const auto Found = All(kiv::slVariables, Name);
    return Found.empty() ? nullptr : kiv::AsBase(Found.back());
  }
  // The position of the first line of a file holding Text (its 0-based
  // line, for files without include directives); -1 when none.
  int32_t LineOf(std::string_view Text, size_t File = 0) const {
    const std::string& All = FFiles[File].second;
    int32_t N = 0;
    for (size_t From = 0; From <= All.size(); ++N) {
      size_t To = All.find('\n', From);
      if (To == std::string::npos) To = All.size();
      if (std::string_view(All).substr(From, To - From).find(Text) != std::string_view::npos) return N;
      From = To + 1;
    }
    return -1;
  }

  std::string Error;
  std::filesystem::path Folder;

 private:
  TProjectFiles FFiles;
  std::unique_ptr<kiv::TCodeHandler> FHandler;
  std::unique_ptr<kiv::TPostParseScope> FScope;
};

// References of an element as (position, flags text) for messages.
inline std::vector<int32_t> RefLines(const kiv::TAbsBaseElement* E) {
  std::vector<int32_t> Lines;
  if (E == nullptr || !E->Refs) return Lines;
  for (int32_t I = 0; I < E->Refs->Count(); ++I) Lines.push_back((*E->Refs)[I].Loc.Position);
  return Lines;
}

}  // namespace kivtest
