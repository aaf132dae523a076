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
#include <initializer_list>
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
  // Statements, expressions, designators and calls.
 public:
  // Which identifier kinds a designator's first name may resolve to: bit n
  // for TPascalIdKind n. Empty means "the filter of the position".
  struct TIdKindFilter {
    uint64_t Bits = 0;
    constexpr bool Has(int Kind) const { return Kind >= 0 && Kind < 64 && ((Bits >> Kind) & 1u) != 0; }
    constexpr bool IsEmpty() const { return Bits == 0; }
    friend constexpr bool operator==(const TIdKindFilter&, const TIdKindFilter&) = default;
  };
  static constexpr TIdKindFilter MakeIdKindFilter(std::initializer_list<int> Kinds) {
    TIdKindFilter F;
    for (int K : Kinds) F.Bits |= uint64_t{1} << K;
    return F;
  }
  static const TIdKindFilter NoFilter;                // the filter of the position
  static const TIdKindFilter DefaultFilter;           // any name code may use
  static const TIdKindFilter BeforeColonFilter;       // a name before ":"
  static const TIdKindFilter BeforeAssignFilter;      // a name before ":="
  static const TIdKindFilter BeforeCaretFilter;       // a name before "^"
  static const TIdKindFilter CaseLabelFilter;         // a case label value
  static const TIdKindFilter GotoLabelFilter;         // the label of goto
  static const TIdKindFilter OnClauseFilter;          // the class of an on handler
  static const TIdKindFilter TypesOnlyFilter;         // a type; unknown names become placeholders
  static const TIdKindFilter RecordConstFieldFilter;  // a field name in a record constant

  // --- statements ---
  // One statement. True: it ended and more may follow; false: the statement
  // list ended (end, until, except/finally in a try, finalization, end of
  // input). EndLoc: the location of the end that closed the list or an
  // empty begin-end block, else NoLoc.
  bool ParseStatements(TLoc& EndLoc);
  // Statements until the list ends (with StopAtElse also at an else that
  // follows a statement); inline declarations made in the list are visible
  // up to its end only.
  void ParseStatementList(TLoc& EndLoc, bool StopAtElse = false);
  void ParseCaseStatement();
  bool ParseCaseBranch(bool First, class TCaseStructure* Case);
  void AddCaseLabelValue(class TCaseStructure* Case);
  void ParseForStatement();
  void ParseIfStatement();
  void ParseRepeatStatement();
  void ParseWhileStatement();
  void ParseWithStatement();
  void ParseTryStatement();
  // An on clause up to and past its do; true when it declared an exception
  // variable.
  bool ParseOnClause();
  void ParseGoto();
  void SkipAsmBlock();
  // The last raise statement ends here.
  void CloseLastRaise();
  // The path counter of the routine body being parsed (PathCounts).
  void ResetPathCount();
  void PushPathCount();
  void PopPathCount(bool Alternative);
  void DecrementPathCount();

  // --- expressions ---
  // Mode 0 plain (conditions, right sides, with objects), 1 one argument of
  // a call or typecast, 2 an index inside "[...]". Starts at the token before
  // the expression; ends at the token that ended it (AdvanceAfterHandler
  // tells whether the caller must see that token again).
  void ParseExpression(int Mode, TAbsSubprog* Routine = nullptr, bool Collect = false,
                       TAbsBaseElement* TypecastType = nullptr, int ArgIndex = -1);
  void ParseAnonymousMethod(bool IsFunction);
  void NoteZeroInitLiteral();
  void NoteZeroInitFalse();
  void NoteZeroInitUnassigned();

  // --- designators, calls, name lookup ---
  // One designator from its first name; the last resolved element or nil.
  TAbsElement* ParseDesignator(const TIdKindFilter& Filter, TAbsBaseElement* StartType = nullptr,
                               bool Collect = false, int ArgIndex = -1, TAbsSubprog* Routine = nullptr);
  // What follows a routine name; the routine finally called.
  TAbsSubprog* ParseCallTail(TAbsSubprog* Routine);
  void ParseArgumentList(TAbsSubprog* Routine);
  // Module index of a unit in reach named Name; -1 when none.
  TModIndex ResolveUnitIndex(std::string_view Name);
  void NoteBooleanComparison();
  void RecordWithObject(TAbsElement* Element, TAbsBaseElement* Type, uint8_t Kind);
  void NoteFreeCall(TAbsElement* Element);

  // Deepest nesting of statements, expressions and designators a module may
  // have; deeper input ends its parse with an engine error.
  static constexpr int32_t kMaxNesting = 500;
  static constexpr int32_t kMaxTryNesting = 256;

  // The try statements whose parts are being parsed, innermost on top.
  TFixedStack<class TTryStructure*, kMaxTryNesting> TryStack;
  // The first token of the last statement that began with a word or ";".
  int32_t LastStatementLine = -1;
  TToken LastStatementTokenKind = toNone;
  uint8_t LastStatementKeyword = 0;
  // Object number within the with header being parsed.
  uint8_t WithObjectIndex = 0;

 private:
  struct TDesignatorState;
  struct TCaseState;
  TAbsElement* ResolveDesignatorName(TDesignatorState& S, bool AsWriteTarget, int GenericCount);
  TModIndex ReadUnitQualifier(TDesignatorState& S);
  void InferInlineVarType(TAbsElement* LastDesignated);
  bool HasNoEarlierWrite(TAbsBaseElement* Element, bool UnknownArgs);
  void NoteZeroInit(TAbsBaseElement* Element, int WithEarlierFlag, int CleanFlag);
  TAbsTypedElement* ZeroInitTarget(bool WholeValue);
  bool InConstructorBody() const;
  void ParseAnonymousMethodAt(int FunctionError, int ProcedureError);
  void ResetPendingLocs() {
    PendingExitLoc = NoLoc;
    PendingRaiseLoc = NoLoc;
  }
  // The statement ended at a label's ":" (or at a numeric label).
  bool StoppedAtLabel();
  bool OverloadCallPending() const;
  // A raise statement and an inherited call end with their statement.
  void EndStatementKinds();
  // The record the structures and location lists go to: the run's, or the
  // parser's own when the run keeps none.
  TCodeStructures& Structures();
  // Declarations the innermost routine has made so far; the block that ends
  // drops the later ones from sight.
  int32_t ScopeMark() const;
  void LeaveBlockScope(int32_t Mark);
  // Counts one level of nesting for its lifetime.
  class TNestingGuard {
   public:
    explicit TNestingGuard(TCodeParser& P);
    ~TNestingGuard() { --FParser.FNesting; }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;

   private:
    TCodeParser& FParser;
  };
  int32_t FNesting = 0;
  TCaseState* FCaseState = nullptr;  // the case statement being read
  std::shared_ptr<TCodeStructures> FOwnStructures;  // shared: the type is incomplete here
  // ==== end [stmts] ====


  // ==== [symbols-overloads] ====
  // ==== end [symbols-overloads] ====
};

}  // namespace kiv
