#pragma once
// TBaseCodeParser: the module-level frame of the Delphi code parser. It
// knows the shape of a module (program, library, package or unit; heading;
// uses and contains clauses; interface and implementation parts) and
// nothing of declarations, types or statements: its descendant TCodeParser
// supplies the keyword dispatcher (HandleKeyword).
//
// The source module drives one parser through several passes over the same
// tokens: quick scans that only collect the used units (ParseInterface), and
// full passes that build the declarations (ParseProjectHeading,
// ParseImplementation). The uses lists the scans fill are the module's own
// (TSourceModule::InterfaceUses and companions), so the module reads and
// completes them between the passes.
//
// Module parts (ModulePart of the context): 1 program, library or package
// body; 2 interface; 3 implementation; 4 initialization or main block; 5
// finalization. Scopes: 26 interfaced, 27 module-global, 28 local.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/AnalysisGlobals.h"
#include "model/ElementKinds.h"
#include "parser/AbstractParser.h"

namespace kiv {

class TSourceModule;
class TAbsElement;
class TAbsSubprog;

// Element scopes that new declarations get.
inline constexpr uint8_t Interfaced_Scope = efInterfaced_Scope;
inline constexpr uint8_t ModuleGlobal_Scope = efModuleGlobal_Scope;
inline constexpr uint8_t Local_Scope = efLocal_Scope;

// Module parts.
inline constexpr uint8_t mpProgramBody = 1;
inline constexpr uint8_t mpInterface = 2;
inline constexpr uint8_t mpImplementation = 3;
inline constexpr uint8_t mpInitialization = 4;
inline constexpr uint8_t mpFinalization = 5;

// Open routines (nested routines, a module block) at most.
inline constexpr int32_t kMaxOpenSubprogs = 256;

// Directive number of `overload` in an element's directive set.
inline constexpr int kOverloadDirective = 37;

class TBaseCodeParser : public TAbstractParser {
 public:
  // Module may be nil (a parser over a bare text, as the tools and tests use
  // it): the uses lists are then the parser's own.
  TBaseCodeParser(TAnalysisGlobals& AGlobals, const TKeywords& AKeywords, TSourceModule* AModule,
                  std::string_view AModuleName);
  ~TBaseCodeParser() override;

  // Called by the token loop with the current token a structural keyword.
  virtual void HandleKeyword() = 0;
  // Token loop with keyword dispatch up to the end of the input, or up to
  // `implementation` with StopAtImplementation.
  virtual void ParseTokens(bool StopAtImplementation);

  // --- passes ---
  // Quick scan: the heading and one uses clause (the interface's, a
  // program's or a package's contains clause with InterfaceOnly; else the
  // implementation's).
  void ParseInterface(const TTokenStream& Tokens, bool InterfaceOnly, bool ProgramFlag, bool PackageFlag);
  // Full pass over the implementation part.
  void ParseImplementation(const TTokenStream& Tokens);

  // --- uses clauses ---
  // Reads one entry with the current token before it; true when a comma follows.
  bool ParseUsesEntry(bool Contains);
  // Gives each entry naming a module already in the run's module list that
  // module's index.
  void ResolveInterfaceUses();
  void ResolveImplementationUses();
  // Advances to the keyword implementation; EOwnHandledError
  // "Implementation expected in <module>" when there is none.
  void SkipToImplementation();

  // --- subprogram scopes ---
  void OpenSubprogScope(TAbsSubprog* Element, bool WithoutParameters);
  void RebindSubprogScope(TAbsSubprog* Element);
  void CloseSubprogScope(bool DropLocals);

  // --- overloads and directives ---
  bool IsOverloadedDeclaration(TAbsSubprog* Element) const;
  void CollectSameNameSubprogs(TAbsSubprog* Element, std::vector<TAbsSubprog*>& List) const;
  // Sets directive bit Directive (0..63) of Element; for a routine and
  // `overload` also links the overload chain to the nearest earlier
  // declaration of the same name and owner.
  void SetDirective(TAbsElement* Element, int Directive);
  // Sets overload on the routine and counts it among the overloads its
  // implementation is chosen from.
  void MarkOverload(TAbsSubprog* Routine);

  // --- state ---
  TSourceModule* Module;  // not owned; nil over a bare text
  uint16_t InterfaceUsesCount = 0;
  int32_t ImplementationLine = -1;
  bool HasClassKeyword = false;
  bool IsLibrary = false;
  bool IsPackage = false;
  bool IsProgram = false;
  // Routines declared with `overload` and record operators, in declaration
  // order, each once.
  std::vector<TAbsSubprog*> DeclaredSubprogs;
  // Target names of pointer types whose target is not declared yet, with the
  // waiting element (duplicates accepted).
  std::vector<std::pair<std::string, TAbsElement*>> PendingPointerTargets;
  // Pointer types of the current type section whose target name was found in
  // an outer scope: a type of that name declared later in the same section is
  // the target instead (PFoo = ^TFoo; TFoo = ... shadowing an outer TFoo).
  std::vector<std::pair<std::string, TAbsElement*>> OuterPointerTargets;

  // The uses lists of a parser without a module.
  struct TOwnUses {
    std::vector<TNamedModule> Uses;
    std::vector<int32_t> Lines;
    std::vector<uint8_t> Marks;
  };
  TOwnUses OwnInterfaceUses, OwnImplementationUses;

 protected:
  // Adds a uses entry to the lists of the current module part.
  void AddUsesEntry(const std::string& Name, int32_t Line, uint8_t Mark);
  // Progress report of the token loop at the current line.
  void ReportProgress();
  // Duplicate-statement detection of the statement buffer: on while a full
  // pass reads the statements of a recorded module (each statement once:
  // not in the quick scans, not while skipping to the implementation).
  void DetectDuplicates(bool On);
  // The module's statements are compared for duplicates (its recording).
  bool FDuplicatesWanted = false;
  // Reads the first token and sets the kind flags of a quick scan.
  void ScanHeading(bool ProgramFlag, bool PackageFlag);
  // Declares the Result variable of a function or operator being opened.
  void DeclareParamsAndResult(TAbsSubprog* Element);
  // The implementation pass starts, its uses resolved: the code parser
  // makes their declarations visible and readies its pass state.
  virtual void BeginImplementationPass() {}
};

}  // namespace kiv
