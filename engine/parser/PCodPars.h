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
  // Routine headings outside class and record declarations, their local
  // declarations and bodies, and formal parameter lists.
  //
  // A routine heading with its local declarations and body (not nested: an
  // implementation heading at module level; nested: a routine declared
  // inside another). Kind is the identifier kind (ikConstructor 9,
  // ikDestructor 10, ikFunction 15, ikOperator 22, ikProcedure 24).
  void ParseRoutine(int Kind, bool Nested);
  // A routine heading in the interface part (Kind 15 or 24) and the
  // declarations that follow it up to the next routine or implementation.
  void ParseInterfaceRoutine(int Kind);
  // Reads the rest of an implementation heading's (qualified) name and finds
  // the declaration it implements; nil when there is none.
  TAbsSubprog* FindMethodImpl(int Kind);
  // The declared, not yet implemented overload that Candidate's name and the
  // collected parameters match; nil when none. Leaves CollectedParams as it is.
  TAbsSubprog* MatchOverload(TAbsSubprog* Candidate);
  // A formal parameter list at its "(" (or "["): the parameters are made
  // for Routine when it has none yet; with CollectOnly they go to
  // CollectedParams instead.
  void ParseParamList(TAbsSubprog* Routine, bool CollectOnly);
  // One group of parameter names with its type and default value.
  void ParseParamGroup(bool Create, bool CollectOnly, int& Counter, int ParamKind, TAbsSubprog* Owner);
  // The type of a parameter group after its ":".
  void ParseParamType();
  // The passing mode of an untyped group becomes its untyped form.
  void ApplyUntypedParamKind(int ParamKind);
  // A routine's body at `begin`, its asm block at `asm`, its inline machine
  // code (oldest targets), or its external clause after `external`.
  void ParseBody(TAbsSubprog* Routine, const TLoc& HeadingLoc);
  void ParseAsmBody(TAbsSubprog* Routine, const TLoc& HeadingLoc);
  void ParseInlineMachineCode(TAbsSubprog* Routine, const TLoc& HeadingLoc);
  void SkipParenGroup();
  void ParseExternal(TAbsSubprog* Routine);
  // An anonymous method's own names at its body: the parameters its list
  // collected (CollectedParams) and, for a function, a Result of its own.
  // The caller's block scope around the body ends their visibility, so they
  // neither hide nor stand for the enclosing routine's names afterwards.
  void DeclareAnonymousMethodNames(bool IsFunction);

 private:
  // What a directive word after a routine heading did to the heading.
  enum class THeadingStep : uint8_t { Continue, Done };
  THeadingStep ParseRoutineDirective(TAbsSubprog* Routine, const TLoc& HeadingLoc, bool InInterface);
  // The heading's first ";": an overloaded implementation finds the
  // declaration it implements among the same-name candidates.
  TAbsSubprog* BindOverloadedImplementation(TAbsSubprog* Routine);
  // The body, asm block or inline code begins: the routine is implemented here.
  void NoteImplemented(TAbsSubprog* Routine, const TLoc& HeadingLoc, const TLoc& CodeLoc);
  // Fills the run's slots of the well-known library functions.
  void NoteWellKnownFunction(TAbsSubprog* Routine);

 public:
  // ==== end [decls-routines] ====


  // ==== [decls-sections] ====
 public:
  // Which clause words end a constant value at depth 0 (with hints allowed).
  enum TValueStop : uint8_t {
    vsName = 1,
    vsRead = 2,
    vsWrite = 4,
    vsIndex = 8,
    vsDependency = 16,
    vsDelayed = 32,
    vsResident = 64,
  };
  // Where a property, exports entry or external clause may follow a value.
  static constexpr uint8_t kClauseStops = vsName | vsRead | vsWrite;

  // A const or resourcestring section (Owner: the class or record it is
  // nested in, else nil), up to the first word that ends it.
  void ParseConstSection(TAbsBaseElement* Owner);
  // One constant declaration (Inline: a const statement inside a body).
  class TPascalConstant* ParseConstDecl(TAbsBaseElement* Owner, bool Inline);
  // A value up to its end token; its text becomes Element's value key.
  // Stops: the clause words that end the value here.
  void ParseConstValue(TAbsTypedElement* Element, TAbsBaseElement* ExpectedType, bool Hints, bool StopAtColon,
                       bool StopAtComma, uint8_t Stops = kClauseStops);
  // A var or threadvar section (also an inline var statement: one declaration).
  void ParseVarSection();
  // One variable declaration group; the last variable made.
  TPascalVariable* ParseVarDecl();
  void ParseLabelSection();
  void ParseExportsSection();

 private:
  // ParseConstValue from the current token on (without advancing first).
  void ScanConstValue(TAbsTypedElement* Element, TAbsBaseElement* ExpectedType, bool Hints, bool StopAtColon,
                      bool StopAtComma, uint8_t Stops);
  // The initializer after ":=" of an inline variable or a for-loop variable.
  void ParseInlineInitializer(TPascalVariable* Variable);
  // Where the parser stands in its tokens: a step of a token loop that
  // leaves the current token to be looked at again must have moved on.
  struct TTokenMark {
    const void* Buffer;
    int32_t Current, Remaining, Line;
    bool operator==(const TTokenMark&) const = default;
  };
  TTokenMark TokenMark() const;
  // A hint directive (deprecated, experimental, platform, ...) on every
  // name of the declaration being read; false when the word is none.
  bool ApplyDeclarationHint(uint8_t DirectiveId);

 public:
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
