#pragma once
// The form-file parser: the text form of a module's form file (".dfm",
// ".fmx", ".xfm", ".nfm"; a binary file is converted to text when it is
// loaded) becomes one form object per component entry and per collection
// item, with the properties the form checks read. The form is linked to the
// Pascal side as it is read: each component's class is resolved through the
// module's symbol finder, the form class's field for a component and the
// methods and fields that property values name are marked as referenced from
// the form, and a used unit named by a dotted value is marked as used by the
// form.
//
// TFormFileReader is what a run installs as its module list's form reader:
// it loads a module's form file, reports it and runs the parser over it.
#include <cstdint>
#include <string>
#include <string_view>

#include "parser/AbstractParser.h"
#include "source/ModuleParser.h"
#include "source/SourceModules.h"

namespace kiv {

class TDfmObject;
class TSymbolFinder;

class TDfmParser : public TAbstractParser {
 public:
  // The module's mark arrays and uses lists are written through (the marks
  // grow as needed); Finder is the module parser's.
  TDfmParser(TAnalysisGlobals& AGlobals, const TKeywords& AKeywords, TSymbolFinder& AFinder, TSourceModule& AModule);

  // Reads the whole form text of the module (ModIdx is the module's index).
  void Parse(std::string_view Text, TModIndex AModIdx);

  [[noreturn]] void RaiseSyntaxError(TSyntaxError Code) override;

  int16_t Depth = 0;
  TDfmObject* RootForm = nullptr;
  int32_t LinesReported = 0;

 private:
  void ParseEntry(TDfmObject* Parent, bool Inherited);
  bool ParseProperty(TDfmObject* Object, const TPascalType* Class);
  const TAbsBaseElement* MarkSetProperty(const TPascalType* Class, std::string_view Name);
  void ReadValue(TDfmObject* Object, const std::string& NameText, const TAbsBaseElement* Property);
  void LinkEnumerationValue(const TAbsBaseElement* Property, std::string_view Word);
  static const TPascalType* CollectionItemClass(const TAbsBaseElement* Property);
  void ReadCollection(TDfmObject* Owner, const TPascalType* ItemClass);
  void ResolveClass(TDfmObject* Object, std::string_view TypeName);
  TAbsElement* RestatedComponentClass(const TDfmObject* Object, std::string_view TypeName);
  void LinkValue(std::string_view Value);
  void MarkUsedBy(const TAbsElement* Element);
  void LinkInheritedForms();
  void ReportLines();
  // Entries and collection items nest deeper than the parser follows.
  [[noreturn]] void TooDeep();
  // The entry keyword of the current word: 1 object, 2 inherited, 3 inline,
  // 0 none (inherited and inline only for the targets that have them).
  int EntryKeyword() const;
  int32_t NameIdOf(std::string_view Word) const;
  bool IsWord(std::string_view Word) const;

  TSymbolFinder* FFinder;
  TSourceModule* FModule;
};

class TFormFileReader : public IFormFileReader {
 public:
  void LoadAndParseForm(TSourceModule& Module) override;
};

}  // namespace kiv
