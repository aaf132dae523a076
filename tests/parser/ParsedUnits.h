#pragma once
// A parse run over a few small units written to a scratch folder (the first
// is the main unit), with lookups by name over the run's symbol lists and
// the members of types, for the checks of the elements the parser made.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "analysis/ProjectParse.h"

namespace kivtest {

using TUnitTexts = std::vector<std::pair<std::string, std::string>>;

class TParsedUnits {
 public:
  // Units: (name, text); Error: the message of the first module that
  // stopped, empty when every module parsed.
  explicit TParsedUnits(const TUnitTexts& Units, int Target = 119) : FRun(Options(Target)) {
    static std::atomic<int> Counter{0};
    FFolder = std::filesystem::temp_directory_path() /
              ("kiv_units_" + std::to_string(getpid()) + "_" + std::to_string(++Counter));
    std::filesystem::create_directories(FFolder);
    for (const auto& [Name, Text] : Units) std::ofstream(FFolder / (Name + ".pas"), std::ios::binary) << Text;
    const kiv::TProjectParseResult Result = FRun.Parse((FFolder / (Units.front().first + ".pas")).string());
    for (const kiv::TParsedModule& M : Result.Modules)
      if (!M.Ok && Error.empty()) Error = M.Error;
  }
  ~TParsedUnits() {
    std::error_code Ignored;
    std::filesystem::remove_all(FFolder, Ignored);
  }
  TParsedUnits(const TParsedUnits&) = delete;
  TParsedUnits& operator=(const TParsedUnits&) = delete;

  // A unit "Main" with the given interface declarations and implementation.
  static TUnitTexts Unit(std::string_view Interface, std::string_view Implementation = "") {
    return {{"Main", "unit Main;\r\ninterface\r\n" + std::string(Interface) + "\r\nimplementation\r\n" +
                         std::string(Implementation) + "\r\nend.\r\n"}};
  }

  kiv::TAnalysisGlobals& Globals() const { return FRun.Globals(); }

  // The newest element of a symbol list with the display name (letter case
  // ignored); nil when none.
  kiv::TAbsElement* Find(kiv::TSymbolList List, std::string_view Name) const {
    const kiv::TIdList& L = Globals().List(List);
    for (int32_t i = L.Count() - 1; i >= 0; --i)
      if (L[i] != nullptr && kiv::SameText(L[i]->GetDisplayName(), Name)) return L[i];
    return nullptr;
  }
  kiv::TPascalType* Type(std::string_view Name) const { return kiv::AsType(Find(kiv::slTypes, Name)); }
  kiv::TPascalVariable* Var(std::string_view Name) const {
    kiv::TAbsElement* E = Find(kiv::slVariables, Name);
    return E != nullptr && E->IsVariable() ? static_cast<kiv::TPascalVariable*>(E) : nullptr;
  }
  // The type a variable is declared with; nil when none.
  kiv::TPascalType* TypeOfVar(std::string_view Name) const {
    kiv::TPascalVariable* V = Var(Name);
    return V != nullptr ? kiv::AsType(V->PasType) : nullptr;
  }
  // The member of a type with the display name; nil when none.
  static kiv::TAbsBaseElement* Member(const kiv::TPascalType* T, std::string_view Name) {
    if (T == nullptr) return nullptr;
    for (const kiv::TMembers* L : {&T->Members, &T->ClassMembers})
      for (kiv::TAbsBaseElement* E : L->Items)
        if (E != nullptr && kiv::SameText(E->GetDisplayName(), Name)) return E;
    return nullptr;
  }
  static kiv::TPascalField* Field(const kiv::TPascalType* T, std::string_view Name) {
    kiv::TAbsBaseElement* E = Member(T, Name);
    return E != nullptr && E->IsField() ? static_cast<kiv::TPascalField*>(E) : nullptr;
  }

  std::string Error;

 private:
  static kiv::TProjectParseOptions Options(int Target) {
    kiv::TProjectParseOptions O;
    O.Target = static_cast<kiv::TCompilerTarget>(Target);
    return O;
  }

  kiv::TProjectParse FRun;
  std::filesystem::path FFolder;
};

}  // namespace kivtest
