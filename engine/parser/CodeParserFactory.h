#pragma once
// The real parser behind the module seam: TModuleCodeParser drives one
// TCodeParser through the passes a source module asks for, replaying the
// module's recorded tokens on each pass; TCodeParserFactory makes one per
// module and owns the keyword tables of the run's target, which every
// parser of the run shares.
//
// Syntax errors leave the passes as EParserError with the engine's message
// line; the module appends its name.
#include <memory>

#include "source/Keywords.h"
#include "source/ModuleParser.h"

namespace kiv {

class TAnalysisGlobals;
class TCodeParser;

class TModuleCodeParser : public IModuleParser {
 public:
  TModuleCodeParser(TAnalysisGlobals& Globals, const TKeywords& Keywords, TSourceModule& AModule,
                    TSourceObjectEntry* SourceObjectEntry);
  ~TModuleCodeParser() override;

  void SetRecording(bool On) override;
  void ParseInterface(std::string_view Text, bool HeadingOnly, bool IsPackage, bool IsProgram) override;
  void ParseProjectHeading(std::string_view Text, TModIndex ModIdx, bool IsPackage, bool IsProgram) override;
  void ParseImplementation(std::string_view Text) override;
  int32_t ImplementationPos() const override;
  void FreeStatementBuf() override;
  bool IsProgram() const override;
  bool IsLibrary() const override;
  bool IsPackage() const override;

  bool Stopped() const override { return FStopped; }
  TCodeParser* CodeParser() const override { return FParser.get(); }

 private:
  TSourceModule& FModule;
  // Runs a pass, noting when it ends with an exception.
  template <class F>
  void Pass(F&& Body);

  std::unique_ptr<TCodeParser> FParser;
  bool FLastPassDone = false;
  bool FStopped = false;
};

class TCodeParserFactory : public IModuleParserFactory {
 public:
  // The keyword tables follow the globals' compiler target.
  explicit TCodeParserFactory(TAnalysisGlobals& AGlobals);
  ~TCodeParserFactory() override;
  std::unique_ptr<IModuleParser> CreateParser(TSourceModule& Module, TSourceObjectEntry* SourceObjectEntry) override;
  const TKeywords& Keywords() const { return FKeywords; }

 private:
  TAnalysisGlobals& FGlobals;
  TKeywords FKeywords;
};

}  // namespace kiv
