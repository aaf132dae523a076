#include "parser/CodeParserFactory.h"

#include "model/AnalysisGlobals.h"
#include "parser/CodeParser.h"
#include "source/SourceModules.h"

namespace kiv {

TModuleCodeParser::TModuleCodeParser(TAnalysisGlobals& Globals, const TKeywords& Keywords, TSourceModule& AModule,
                                     TSourceObjectEntry* SourceObjectEntry)
    : FModule(AModule),
      FParser(std::make_unique<TCodeParser>(Globals, Keywords, &AModule, SourceObjectEntry, AModule.ModuleName)) {}

TModuleCodeParser::~TModuleCodeParser() = default;

void TModuleCodeParser::SetRecording(bool On) { FParser->SetRecording(On); }

template <class F>
void TModuleCodeParser::Pass(F&& Body) {
  try {
    Body();
  } catch (...) {
    FStopped = true;
    throw;
  }
}

// Each pass replays the module's tokens, recorded once from its pre-scanned
// text (the text handed in is that same text).
void TModuleCodeParser::ParseInterface(std::string_view, bool HeadingOnly, bool IsPackage, bool IsProgram) {
  Pass([&] { FParser->ParseInterface(FModule.Tokens(), HeadingOnly, IsProgram, IsPackage); });
}

void TModuleCodeParser::ParseProjectHeading(std::string_view, TModIndex ModIdx, bool IsPackage, bool IsProgram) {
  Pass([&] { FParser->ParseProjectHeading(FModule.Tokens(), ModIdx, IsProgram, IsPackage); });
  FLastPassDone = FParser->IsProgram || FParser->IsLibrary || FParser->IsPackage;
}

void TModuleCodeParser::ParseImplementation(std::string_view) {
  Pass([&] { FParser->ParseImplementation(FModule.Tokens()); });
  FLastPassDone = true;
}

int32_t TModuleCodeParser::ImplementationPos() const { return FParser->ImplementationLine; }

void TModuleCodeParser::FreeStatementBuf() {
  FParser->FreeStatementBuf();
  // After the module's last pass its copy of the symbol table goes too, so
  // that memory does not grow with modules times names; a module with a form
  // keeps it for the form's pass, which releases it.
  if (FLastPassDone) FParser->ReleasePassState(FModule.HasForm);
}

bool TModuleCodeParser::IsProgram() const { return FParser->IsProgram; }
bool TModuleCodeParser::IsLibrary() const { return FParser->IsLibrary; }
bool TModuleCodeParser::IsPackage() const { return FParser->IsPackage; }

TCodeParserFactory::TCodeParserFactory(TAnalysisGlobals& AGlobals)
    : FGlobals(AGlobals), FKeywords(AGlobals.Settings.Target) {}

TCodeParserFactory::~TCodeParserFactory() = default;

std::unique_ptr<IModuleParser> TCodeParserFactory::CreateParser(TSourceModule& Module,
                                                                TSourceObjectEntry* SourceObjectEntry) {
  return std::make_unique<TModuleCodeParser>(FGlobals, FKeywords, Module, SourceObjectEntry);
}

}  // namespace kiv
