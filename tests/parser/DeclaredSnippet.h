#pragma once
// A module text parsed by a parse run of its own, for the tests of the
// declaration rules: the text is written to a folder of the test's own and
// parsed as the run's main module (without the units it uses); the elements
// the parse made are looked up in the run's symbol lists.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "analysis/ProjectParse.h"

namespace kivtest {

using namespace kiv;

class TDeclaredSnippet {
 public:
  explicit TDeclaredSnippet(int Target = 119) {
    static std::atomic<int> Serial{0};
    FDir = std::filesystem::temp_directory_path() /
           ("kiv_types_" + std::to_string(::getpid()) + "_" + std::to_string(++Serial));
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
    FOptions.Target = static_cast<TCompilerTarget>(Target);
    FOptions.Quick = true;
  }
  ~TDeclaredSnippet() { std::filesystem::remove_all(FDir); }
  TDeclaredSnippet(const TDeclaredSnippet&) = delete;
  TDeclaredSnippet& operator=(const TDeclaredSnippet&) = delete;

  // Parses Text as the file FileName (a program by default); false, with
  // Error set to the engine's message, when the parse stopped.
  bool Parse(const std::string& Text, const std::string& FileName = "P.dpr") {
    std::ofstream(FDir / FileName, std::ios::binary) << Text;
    FRun = std::make_unique<TProjectParse>(FOptions);
    const TProjectParseResult Result = FRun->Parse((FDir / FileName).string());
    Error.clear();
    for (const TParsedModule& M : Result.Modules)
      if (!M.Ok && Error.empty()) Error = M.Error;
    return Result.Ok() && !Result.Modules.empty();
  }

  // The number of the syntax error in Error; 0 when there is none.
  int ErrorNumber() const {
    const size_t P = Error.find("Syntax error type #");
    return P == std::string::npos ? 0 : std::atoi(Error.c_str() + P + 19);
  }

  TAnalysisGlobals& G() const { return FRun->Globals(); }
  // The nth (1-based) element of a list that the parsed text declared
  // (not a predefined one) with that display name.
  TAbsElement* Declared(TSymbolList List, std::string_view Name, int Nth = 1) const {
    for (TAbsElement* E : G().List(List).Items)
      if (E != nullptr && !E->IsPredefined() && E->GetName() == Name && --Nth == 0) return E;
    return nullptr;
  }
  TPascalType* Type(std::string_view Name, int Nth = 1) const { return AsType(Declared(slTypes, Name, Nth)); }
  // The first element of a list that the parsed text declared under an
  // interned name ("tlist<1>").
  TPascalType* Interned(TSymbolList List, std::string_view Name) const {
    for (TAbsElement* E : G().List(List).Items)
      if (E != nullptr && !E->IsPredefined() && E->NameId >= 0 && G().NameText(E->NameId) == Name) return AsType(E);
    return nullptr;
  }
  // A predefined type of the run.
  TPascalType* Predefined(std::string_view Name) const {
    for (TAbsElement* E : G().List(slTypes).Items)
      if (E != nullptr && E->IsPredefined() && E->GetName() == Name) return AsType(E);
    return nullptr;
  }
  // The nth member of a type with that display name (instance or class level).
  TAbsBaseElement* Member(const TPascalType* Owner, std::string_view Name, int Nth = 1) const {
    if (Owner == nullptr) return nullptr;
    for (const TMembers* L : {&Owner->Members, &Owner->ClassMembers})
      for (TAbsBaseElement* E : L->Items)
        if (E != nullptr && E->GetName() == Name && --Nth == 0) return E;
    return nullptr;
  }
  // The interned text of an element's name ("tlist<1>").
  std::string NameText(const TAbsElement* E) const { return E != nullptr ? G().NameText(E->NameId) : ""; }

  std::string Error;

 private:
  std::filesystem::path FDir;
  TProjectParseOptions FOptions;
  std::unique_ptr<TProjectParse> FRun;
};

// A program of the given declarations and an empty main block.
inline std::string Program(const std::string& Declarations) {
  return "program P;\n" + Declarations + "\nbegin\nend.\n";
}

// A reference of E lies on the line where Place is declared.
inline bool HasRefAtLineOf(const TAbsBaseElement* E, const TAbsElement* Place) {
  if (E == nullptr || Place == nullptr || !E->Refs) return false;
  for (int32_t I = 0; I < E->Refs->Count(); ++I)
    if ((*E->Refs)[I].Loc.Position == Place->DeclBegins) return true;
  return false;
}

// The type element of a typed element, of a function's result, or nil.
inline const TAbsBaseElement* TypeOf(const TAbsElement* E) {
  if (const TPascalFunction* F = AsFunction(E)) return F->ResultVar ? F->ResultVar->PasType : nullptr;
  const TAbsTypedElement* T = AsTyped(E);
  return T != nullptr ? T->PasType : nullptr;
}

inline uint8_t KindOf(const TAbsElement* E) {
  if (const TPascalFunction* F = AsFunction(E)) return F->ResultVar ? F->ResultVar->PasTypeKind : uint8_t{ktUnknown};
  const TAbsTypedElement* T = AsTyped(E);
  return T != nullptr ? T->PasTypeKind : uint8_t{ktUnknown};
}

}  // namespace kivtest
