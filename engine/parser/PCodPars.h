#pragma once
// TCodeParser: the recursive-descent parser of Delphi source. One class,
// its definition split over files by concern:
//   PCodPars.cpp            construction, recording switch, keyword dispatch,
//                           module headings and blocks, directive bits, hint
//                           directives, attributes
//   PCodParsRoutines.cpp    routine headings and bodies
//   PCodParsSections.cpp    const, var, label and exports sections
//   PCodParsTypes.cpp, PCodParsClasses.cpp, PCodParsMethods.cpp,
//   PCodParsProperties.cpp  type sections, classes, methods, properties
//   PCodParsRecords.cpp, PCodParsTypeForms.cpp, PCodParsGenerics.cpp
//                           records, arrays/sets/files/enumerations/
//                           procedural types, generic lists
//   PCodParsStatements.cpp, PCodParsExpressions.cpp,
//   PCodParsDesignators.cpp statements, expressions, designators and calls
//   PCodParsOverloads.cpp   choosing and binding overloaded calls
//
// The class body is divided into one region per concern; each region's
// declarations belong to the file group above that implements them.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/PSrcLoc.h"
#include "parser/PBasPars.h"
#include "parser/PStacks.h"

namespace kiv {

class TAbsElement;
class TAbsBaseElement;
class TAbsTypedElement;
class TAbsSubprog;
class TPascalType;
class TPascalVariable;
class TPascalParameter;
class TModuleBlock;
class TSourceModule;
struct TSourceObjectEntry;
class TSymbolFinder;
class TRefRegistrator;
class TObjectHandler;
class TOverloadCallsStack;
class TExprRecorder;
class TExprManager;
class TCodeStructures;

// Kinds of module blocks (element kinds of TModuleBlock).
inline constexpr int Main_Block = 22;
inline constexpr int Init_Block = 23;
inline constexpr int Final_Block = 24;

// Size of the path counter stack of a routine body.
inline constexpr int kPathCountSlots = 4097;

class TCodeParser : public TBaseCodeParser {
 public:
  // ==== [frame] construction, dispatch, module structure ====
  // Module may be nil: the parser then reads a bare text (tools, tests)
  // with uses lists and an interface element list of its own.
  TCodeParser(TAnalysisGlobals& AGlobals, const TKeywords& AKeywords, TSourceModule* AModule,
              TSourceObjectEntry* ASourceObjectEntry, std::string_view AModuleName);
  ~TCodeParser() override;

  // The module's recording switch, set before the first pass.
  void SetRecording(bool On);
  // Dispatches the structural keyword at the current token.
  void HandleKeyword() override;

  // Full pass over the heading and interface part (a program, library or
  // package: the whole module), for module index AModIdx.
  void ParseProjectHeading(TModIndex AModIdx, bool ProgramFlag, bool PackageFlag);
  // Module headings, with the heading keyword the current token.
  void ParseProgramHeading();
  void ParseLibraryHeading();
  void ParseUnitHeading();
  // The main block, initialization or finalization part at the current
  // keyword (begin, initialization, finalization).
  void ParseModuleBlock();

  // Hint directives after a declaration: their bits on Element, or on every
  // element of the declaration being read when Element is nil.
  void ParseHintDirectives(TAbsElement* Element);
  // An attribute in square brackets at the current "["; true when it was a
  // single resolved word.
  bool ParseAttribute();

  // The interface element list the context appends to (the module's, or the
  // parser's own without a module).
  std::vector<TAbsElement*>& InterfaceElements();

  // Auxiliary objects.
  std::unique_ptr<TObjectHandler> Handler;
  std::unique_ptr<TOverloadCallsStack> OverloadCalls;  // pending calls of overloaded routines
  std::unique_ptr<TRefRegistrator> Registrator;
  std::unique_ptr<TSymbolFinder> OwnedFinder;          // Finder of the base points to it
  TSourceObjectEntry* SourceObjectEntry = nullptr;     // not owned
  // The run's control-structure record; nil when the run keeps none.
  TCodeStructures* CodeStructures = nullptr;
  TWithStack WithStack;

  // Path counter of the routine body being parsed: entry 0 is the routine's
  // count; PathTop indexes the top entry (bounded by kPathCountSlots - 1).
  std::array<uint64_t, kPathCountSlots> PathCounts{};
  uint16_t PathTop = 0;
  // The last Exit and raise statements not yet followed by another
  // statement; NoLoc when unset, reset at every routine heading.
  TLoc PendingExitLoc = NoLoc;
  TLoc PendingRaiseLoc = NoLoc;

  bool Recording = false;
  // Visibility flag (29 private .. 35 automated) that new members get.
  uint8_t Visibility = 0;
  // Parameters read from an implementation heading of an overloaded routine.
  std::vector<TPascalParameter*> CollectedParams;
  bool AttributeMode = false;
  // The variable whose type a declaration is still reading, and the mark
  // that ":=" follows it.
  TPascalVariable* PendingTypedVar = nullptr;
  bool PendingTypedVarAssigned = false;

 private:
  // Opens the module element of a heading (program, library, unit, package).
  TAbsElement* AddModuleElement(std::string_view Name, int Kind);
  std::vector<TAbsElement*> FOwnInterfaceElements;
  // ==== end [frame] ====


 public:
  // ==== [decls-routines] ====
  // ==== end [decls-routines] ====


  // ==== [decls-sections] ====
  // ==== end [decls-sections] ====


  // ==== [types] ====
  // ==== end [types] ====


  // ==== [types2] ====
  // ==== end [types2] ====


  // ==== [stmts] ====
  // ==== end [stmts] ====


  // ==== [symbols-overloads] ====
  // ==== end [symbols-overloads] ====
};

}  // namespace kiv
