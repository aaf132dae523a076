#pragma once
// TCodeHandler: one analysis run from its options to a parsed and
// post-processed element model. The project analyzer makes one handler per
// run and drives it once through
//   Prepare -> SetExprOptions -> Run -> (the checks read it) -> Cleanup -> destruction.
//
// The handler owns the run's TAnalysisGlobals (the element model, its pools,
// symbol lists and name tables), the directive handler, the parser factory,
// the form reader, the background expression thread and the IDE environment
// of the run (the user registry, loaded once, and the variables of the IDE's
// rsvars.bat). Nothing of a run is process-wide: two handlers in one process
// never share state.
//
// Threads: Run parses on the calling thread, which needs a big stack (deep
// recursion over nested units, includes and statements); RunOnBigStack
// gives one to callers that have none. The run's writer is the thread that
// runs Run; the background expression thread reads the model while Run
// parses and is stopped and joined before Run returns, on every path
// (success, error, cancel).
//
// Progress: the source modules' progress texts reach the progress callback
// (Text, Name) on the thread that runs Run. An exception the callback raises
// (a cancel) ends Run with the expression thread joined.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/StringLists.h"
#include "foundation/CompilerTargets.h"
#include "foundation/Dictionaries.h"
#include "foundation/PointerList.h"
#include "model/AnalysisGlobals.h"
#include "model/LocationList.h"
#include "model/WellKnownIds.h"
#include "source/ModuleParser.h"

namespace plat {
class TUserRegistry;
class TPathResolver;
}  // namespace plat

namespace kiv {

class IAllSourceObjects;
class TCodeParserFactory;
class TCodeStructures;
class TDirectiveHandler;
class TExprThread;
class TFormFileReader;
class TSourceModule;
struct TParserOptions;
struct TRaise;
struct TRef;

// The twenty symbol lists of a run by name (the lists of TAnalysisGlobals).
using TSymbolListKind = TSymbolList;
// Created and released with the others, never filled.
inline constexpr TSymbolListKind slSpare = slUnused19;

// --- Well-known ids ---------------------------------------------------------

// The text of a well-known name ("tthread") or value ("??"); the tests name
// the ids in their messages with it.
// Kept without a product caller (these two): its tests check the unit's behaviour through them.
std::string_view WellKnownNameText(TWellKnownName Name);
std::string_view WellKnownValueText(TWellKnownValue Value);

// Appends the well-known texts to the fresh tables of Globals (names ids
// 1 .. 103, value ids 1 .. 9), then the evaluator function names, and gives
// the model's own well-known words (Globals.WellKnown) their ids.
TWellKnownIds InternWellKnownNames(TAnalysisGlobals& Globals);

// --- IDE environment --------------------------------------------------------

// The IDE key of a target ("Software\Embarcadero\BDS\37.0"); empty for
// targets 0 to 5.
std::string_view IdeKeyOfTarget(TCompilerTarget Target);
// The IDE library key of a target (bit 7 ignored), e.g.
// "Software\Embarcadero\BDS\37.0\Library\Win64"; empty for targets 0 and 1.
std::string IdeLibraryKeyOfTarget(TCompilerTarget Target);
// The value name of the library search path: "SearchPath" below target 4,
// else "Search Path".
std::string_view IdeSearchPathValueName(TCompilerTarget Target);

// The "RootDir" of the target's own IDE key, without one trailing "\";
// empty when the target has no IDE key or the value is missing.
std::string ReadIdeRootDir(const plat::TUserRegistry& Registry, TCompilerTarget Target);

// Fills EnvList (emptied first) with the NAME=value lines of RootDir's
// "bin\rsvars.bat". No root folder, no file: EnvList stays empty.
void ReadRsVars(std::string_view RootDir, TStringList& EnvList, plat::TPathResolver& Resolver);
// The lines of an rsvars.bat file turned into its NAME=value entries.
void ParseRsVarsLines(TStringList& Lines);

// --- The code handler -------------------------------------------------------

// "Parsed <Lines> lines in <seconds> seconds", with " (<rate> lines/sec)"
// when the timer text "<seconds>°<rate>" has a rate; an empty timer text (a
// parse under a millisecond) leaves both empty. Seconds and Rate receive
// the two parts.
std::string FormatStatisticsLine(int64_t Lines, std::string_view TimerText, std::string& Seconds,
                                 std::string& Rate);

// A progress text of the run and the name it is about ("Parsing unit
// interface: ", "<file>"). May raise to end the run (a cancel).
using TProgressCallback = std::function<void(std::string_view Text, std::string_view Name)>;
// Called with the number of source or form lines parsed since its last call.
using TLineCountHook = std::function<void(int32_t Lines)>;

class TCodeHandler {
 public:
  // Progress and LineCount may be empty. RunExprAnalysis: the post-parse
  // processing evaluates the recorded expressions. SourceObjects: the run's
  // source-object collector, handed to every source module (may be nil).
  TCodeHandler(TProgressCallback Progress, TLineCountHook LineCount, bool ARunExprAnalysis,
               std::unique_ptr<IAllSourceObjects> ASourceObjects = nullptr);
  ~TCodeHandler();
  TCodeHandler(const TCodeHandler&) = delete;
  TCodeHandler& operator=(const TCodeHandler&) = delete;

  // Turns the run's options into the state the parse needs: the target and
  // switches, the expanded absolute main file, the project's option file
  // (Configuration may come back as the one read), the unit search path with
  // the IDE library paths, the excluded folders, the directive handler, the
  // namespace lists, the code-structure lists and the keyword tables.
  void Prepare(std::string_view MainFileArg, std::string& Configuration, TParserOptions& Options,
               bool AIncludeLocals, bool SuppressedLines, std::string_view SuppressedLineMarker);
  // The file Run starts parsing at, in place of the prepared main file (a
  // run over one module of a project keeps the project's options): macros
  // expanded, a relative name taken in the current folder.
  void SetMainFile(std::string_view File);
  // The expression option bits (empty: no expression analysis); between
  // Prepare and Run.
  void SetExprOptions(int32_t Bits);
  // Parses the main file with every unit it reaches, forms StatisticsLine
  // and post-processes the model. Raises EOwnHandledError "Cannot find
  // <file>" for a missing main file; parse errors and the progress
  // callback's exceptions pass through unchanged (with the expression
  // thread joined). Run on a thread with a big stack.
  void Run();
  // The parse alone, for tools that look at what the parser filed: Parse
  // does what Run does up to the statistics line (the expression thread
  // still runs after it unless it raised); FinishParse then lets the thread
  // finish and indexes the structure lists, without the post-parse passes.
  void Parse();
  void FinishParse();
  // Releases the per-run objects after the checks; with Workers above one,
  // the cached reference lists on threads of their own meanwhile.
  void Cleanup(int Workers);
  // When the parse ends with an error, the expression thread still
  // evaluates what was recorded before it is joined (for callers that look
  // at a failed parse); by default it is stopped at once.
  void SetFinishOnParseError(bool On) { FFinishOnParseError = On; }

  // --- what the checks and the analyzer read ---
  TAnalysisGlobals& Globals() const { return *FGlobals; }
  TIdList& SymbolList(TSymbolListKind Kind) const { return FGlobals->List(Kind); }
  TCodeStructures& CodeStructures() const;
  // Kept without a caller yet: a member of this class's interface, kept with the interface whole.
  const std::vector<TRaise>& GetRaiseList() const;
  // False for -1; else whether the module's findings are reported.
  bool IsModuleReported(TModIndex ModIdx) const;
  const TWellKnownIds& WellKnownIds() const { return FWellKnownIds; }
  // Names of predefined elements dropped after parsing (display name ->
  // element), letter case ignored.
  TQbxDictionaryStringOf<TAbsElement*>& NameDictionary() { return FNameDictionary; }
  const TQbxDictionaryStringOf<TAbsElement*>& NameDictionary() const { return FNameDictionary; }
  // "Parsed <n> lines in <seconds> seconds[ (<rate> lines/sec)]"; empty
  // until a parse ended.
  const std::string& StatisticsLine() const { return FStatisticsLine; }
  // Source and form lines parsed so far.
  // Kept without a product caller: its tests check the class's behaviour through it.
  int64_t ParsedLines() const { return FParsedLines; }
  // Kept without a caller yet: a member of this class's interface, kept with the interface whole.
  int32_t ExprOptions() const { return FExprOptions; }
  bool RunExprAnalysis() const { return FRunExprAnalysis; }
  bool IncludeLocals() const { return FIncludeLocals; }

  // --- the prepared state ---
  const std::string& MainFile() const { return FMainFile; }
  const std::string& Defines() const { return FDefines; }
  const std::string& UnitAliases() const { return FUnitAliases; }
  const std::string& ExcludedDirs() const { return FExcludedDirs; }
  // Kept without a product caller: its tests check the class's behaviour through it.
  const std::string& IdeRootDir() const { return FIdeRootDir; }
  const TStringList& EnvList() const { return *FEnvList; }
  const TStringList& Switches() const { return *FSwitches; }
  TDirectiveHandler* DirectiveHandler() const { return FDirectiveHandler.get(); }
  IAllSourceObjects* SourceObjects() const { return FSourceObjects.get(); }
  // The main module once Run created it (nil before).
  TSourceModule* MainModule() const { return FMainModule; }
  // The user registry of the run, loaded once, when the handler is made.
  const plat::TUserRegistry& Registry() const { return *FRegistry; }

  // Path with the IDE library value of the target appended after a ";"
  // (unchanged when the value is empty).
  std::string AppendIdeSearchPath(std::string_view Path) const;
  std::string AppendIdeBrowsingPath(std::string_view Path) const;
  // Text with its $(NAME) macros expanded for the run's target.
  std::string ExpandMacros(std::string_view Text) const;

  // ===== post-parse passes ==================================================
  // The pipeline that runs once after a successful parse: the model passes
  // (analysis/PostParsePasses.h) in their order, the release of the modules'
  // parsers, then the expression analysis when the options ask for it. It
  // ends the background expression thread first: the passes insert into and
  // reorder the reference lists that the thread reads.
  void PostProcess();
  // ===== end of post-parse passes ===========================================

  // Stops the background expression thread once parsing is over: it
  // finishes what is recorded and is joined (its failure, a cancel raised
  // in it, is raised here). Nothing when it is not running.
  void FinishExprThread();

 private:
  // Stops and joins the expression thread without finishing its work.
  void StopExprThread() noexcept;
  void InstallRunHooks();
  void ReportParsedLines(int32_t Count);

  TProgressCallback FProgress;
  TLineCountHook FLineCount;
  bool FRunExprAnalysis;
  std::unique_ptr<TAnalysisGlobals> FGlobals;
  std::unique_ptr<IAllSourceObjects> FSourceObjects;
  std::unique_ptr<plat::TUserRegistry> FRegistry;
  std::unique_ptr<TDirectiveHandler> FDirectiveHandler;
  std::unique_ptr<TCodeParserFactory> FParserFactory;
  std::unique_ptr<TFormFileReader> FFormReader;
  std::unique_ptr<TExprThread> FExprThread;
  IAutoStringList FEnvList;
  IAutoStringList FSwitches;
  TWellKnownIds FWellKnownIds;
  TQbxDictionaryStringOf<TAbsElement*> FNameDictionary{false, 389};
  std::string FDefines;
  std::string FUnitAliases;
  std::string FExcludedDirs;
  std::string FMainFile;
  std::string FIdeRootDir;
  std::string FStatisticsLine;
  TSourceModule* FMainModule = nullptr;
  int64_t FParsedLines = 0;
  int32_t FExprOptions = 0;
  bool FIncludeLocals = true;
  bool FPrepared = false;
  bool FFinishOnParseError = false;
};

// Runs Work (by default Handler.Run) on a thread with a big stack and waits
// for it; its exceptions are raised again here, and the calling thread is
// the run's writer again afterwards.
void RunOnBigStack(TCodeHandler& Handler, const std::function<void()>& Work = {});

}  // namespace kiv
