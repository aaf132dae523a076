#pragma once
// A stand-in for the module parser that reads only what the source module
// needs to walk a project: the heading keyword and the uses clauses (with
// "in" file names of a project). It uses the real tokenizer. Declarations
// are not parsed; ParseProjectHeading and ParseImplementation only record
// that they ran, so that tests can check the order of the passes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/TextRoutines.h"
#include "source/Tokenizers.h"
#include "source/Keywords.h"
#include "source/ModuleParser.h"
#include "source/Namespaces.h"
#include "source/SourceModules.h"

namespace kivtest {

class TUsesOnlyParserFactory;

class TUsesOnlyParser : public kiv::IModuleParser {
 public:
  TUsesOnlyParser(kiv::TSourceModule& Module, TUsesOnlyParserFactory& Factory) : FModule(Module), FFactory(Factory) {}

  void SetRecording(bool) override {}
  void ParseInterface(std::string_view Text, bool HeadingOnly, bool IsPackage, bool IsProgram) override;
  void ParseProjectHeading(std::string_view, kiv::TModIndex, bool, bool) override;
  void ParseImplementation(std::string_view Text) override;
  int32_t ImplementationPos() const override { return FImplementationPos; }
  void FreeStatementBuf() override {}
  bool IsProgram() const override { return FProgram; }
  bool IsLibrary() const override { return FLibrary; }
  bool IsPackage() const override { return FPackage; }

 private:
  struct TTok {
    kiv::TToken Kind = kiv::toEndOfFile;
    std::string Text;
    int32_t Line = 0;
  };
  std::vector<TTok> Tokens(std::string_view Text) const;  // of the module
  // Reads "name [in 'file'], ..." up to ";" from token I into the lists.
  void ReadUses(const std::vector<TTok>& T, size_t& I, bool Interface);

  kiv::TSourceModule& FModule;
  TUsesOnlyParserFactory& FFactory;
  bool FProgram = false, FLibrary = false, FPackage = false;
  int32_t FImplementationPos = -1;
};

class TUsesOnlyParserFactory : public kiv::IModuleParserFactory {
 public:
  explicit TUsesOnlyParserFactory(kiv::TCompilerTarget ATarget) : Target(ATarget), Keywords(ATarget) {}
  std::unique_ptr<kiv::IModuleParser> CreateParser(kiv::TSourceModule& Module, kiv::TSourceObjectEntry*) override {
    return std::make_unique<TUsesOnlyParser>(Module, *this);
  }
  kiv::TCompilerTarget Target;
  kiv::TKeywords Keywords;
  // "interface <module>" and "implementation <module>", in parse order.
  std::vector<std::string> Log;
};

inline std::vector<TUsesOnlyParser::TTok> TUsesOnlyParser::Tokens(std::string_view Text) const {
  // Every pass replays the module's token stream, recorded once from the
  // text each pass is handed.
  EXPECT_EQ(Text, FModule.ParserText());
  const kiv::TTokenStream& Stream = FModule.Tokens();
  std::vector<TTok> Out;
  for (int32_t I = 0; I < Stream.Count(); ++I) {
    if (I == Stream.ErrorAt()) throw kiv::EOwnHandledError(Stream.Error());
    TTok T;
    T.Kind = Stream.KindAt(I);
    T.Text = Stream.TextAt(I);
    T.Line = Stream.LineAt(I);
    if (T.Kind == kiv::toComment || T.Kind == kiv::toSlashComment) continue;
    const bool End = T.Kind == kiv::toEndOfFile;
    Out.push_back(std::move(T));
    if (End) break;
  }
  return Out;
}

inline void TUsesOnlyParser::ReadUses(const std::vector<TTok>& T, size_t& I, bool Interface) {
  kiv::TUsedUnits& Uses = Interface ? FModule.InterfaceUses : FModule.ImplementationUses;
  auto& Positions = Interface ? FModule.InterfaceUsePositions : FModule.ImplementationUsePositions;
  kiv::TStringList& Names = Interface ? FModule.InterfaceUseNames : FModule.ImplementationUseNames;
  auto& Marks = Interface ? FModule.InterfaceUseMarks : FModule.ImplementationUseMarks;
  while (I < T.size() && T[I].Kind != kiv::toEndOfFile && T[I].Kind != kiv::toSemicolon) {
    if (T[I].Kind != kiv::toSymbol) {
      ++I;
      continue;
    }
    std::string Name = T[I].Text;
    const int32_t Line = T[I].Line;
    ++I;
    while (I + 1 < T.size() && T[I].Kind == kiv::toDot && T[I + 1].Kind == kiv::toSymbol) {
      Name += "." + T[I + 1].Text;
      I += 2;
    }
    if (I + 1 < T.size() && kiv::SameText(T[I].Text, "in") && T[I + 1].Kind == kiv::toAnsiString) {
      kiv::TSourceModuleList& L = FModule.Modules();
      L.UnitPathNames.Add(Name);
      L.UnitPaths.Add(T[I + 1].Text);
      I += 2;
    }
    Uses.push_back(kiv::TNamedModule{Name, kiv::kNoModule});
    Positions.push_back(kiv::TUsePosition{Line, kiv::kNoModule});
    Names.Add(Name);
    Marks.push_back(0);
  }
}

inline void TUsesOnlyParser::ParseInterface(std::string_view Text, bool HeadingOnly, bool IsPackage,
                                            bool IsProgram) {
  const std::vector<TTok> T = Tokens(Text);
  size_t I = 0;
  const std::string Head = T.empty() ? std::string() : kiv::UpperCase(T[0].Text);
  FProgram = Head == "PROGRAM";
  FLibrary = Head == "LIBRARY";
  FPackage = Head == "PACKAGE";
  if (Head != "UNIT" && !FProgram && !FLibrary && !FPackage) throw kiv::EParserError("Syntax error type #12");
  if (!HeadingOnly && (IsPackage || IsProgram)) throw kiv::EParserError("Syntax error type #10");
  const auto Is = [&](size_t K, std::string_view Word) {
    return K < T.size() && T[K].Kind == kiv::toSymbol && kiv::SameText(T[K].Text, Word);
  };
  if (HeadingOnly) {
    FModule.InterfaceUses.push_back(kiv::TNamedModule{"System", kiv::kNoModule});
    FModule.InterfaceUsePositions.push_back(kiv::TUsePosition{0, kiv::kNoModule});
    FModule.InterfaceUseNames.Add("System");
    FModule.InterfaceUseMarks.push_back(0);
    // Heading up to its ";", then "interface" in a unit, then "uses". A
    // dotted unit name gives the run its unit namespace, as the code parser does.
    std::string Name;
    for (++I; I < T.size() && T[I].Kind != kiv::toSemicolon && T[I].Kind != kiv::toEndOfFile; ++I) Name += T[I].Text;
    if (Head == "UNIT" && kiv::ContainsDot(Name) && FModule.Globals().NamespaceHandler)
      FModule.Globals().NamespaceHandler->SetUnitNamespace(kiv::NamespaceOfUnitName(Name));
    ++I;
    if (Is(I, "interface")) ++I;
    if (Is(I, "uses")) {
      ++I;
      ReadUses(T, I, true);
    }
    return;
  }
  while (I < T.size() && T[I].Kind != kiv::toEndOfFile && !Is(I, "implementation")) ++I;
  if (Is(I, "implementation") && Is(I + 1, "uses")) {
    I += 2;
    ReadUses(T, I, false);
  }
}

inline void TUsesOnlyParser::ParseProjectHeading(std::string_view, kiv::TModIndex, bool, bool) {
  FFactory.Log.push_back("interface " + FModule.ModuleName);
}

inline void TUsesOnlyParser::ParseImplementation(std::string_view Text) {
  const std::vector<TTok> T = Tokens(Text);
  for (const TTok& Tok : T) {
    if (Tok.Kind == kiv::toSymbol && kiv::SameText(Tok.Text, "implementation")) {
      FImplementationPos = Tok.Line;
      FFactory.Log.push_back("implementation " + FModule.ModuleName);
      return;
    }
  }
  throw kiv::EOwnHandledError("Implementation expected in " + FModule.ModuleName);
}

}  // namespace kivtest
