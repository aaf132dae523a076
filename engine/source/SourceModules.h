#pragma once
// TSourceModule: one unit, program or package of the analysed project with
// everything read for it: its source and include files as one numbered list
// of lines (TCodeLines), its form file, its parser, and the bookkeeping that
// lets the parse of one module wait for the interfaces of the units it uses.
// LoadAndParse on the main module walks the whole project: every used unit
// becomes a module of its own, is located, loaded, pre-scanned and parsed
// recursively, interface before implementation.
//
// TSourceModuleList is the run's module list (owned by the run's globals as
// SourceModules, seen by the model as Modules): a module's position in it is its module index, the module part
// of every TLoc. Index 0 is the main module, 1 the predefined System unit
// (never loaded). It also holds what the run's source reading shares: the
// path resolver (one listing cache per run), the ANSI code page, the parser
// factory and the unit-path lists of "uses ... in" entries.
//
// The free functions at the end turn a TLoc into what a person reads and
// answer whether a finding may be reported at a location.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/StringLists.h"
#include "model/AnalysisGlobals.h"
#include "model/ParserServices.h"
#include "platform/Paths.h"
#include "source/CodeLines.h"
#include "source/IncludeFiles.h"
#include "source/ModuleParser.h"
#include "source/SourceFiles.h"
#include "source/StatementBuffer.h"

namespace kiv {

class TDirectiveHandler;
class TNamespaceHandler;
class TSourceModuleList;
class ICodeStructures;

// Module kinds given at creation.
inline constexpr uint8_t mkUnit = 1;
inline constexpr uint8_t mkProgram = 2;
inline constexpr uint8_t mkPackage = 3;

// Report-section number of a four-letter check code ("CONV" and the like);
// 0 for a code outside the check catalogue.
using TReportCodeToSection = std::function<uint8_t(std::string_view Code)>;

// An entry of a uses list: the unit's name and, once the module walk has
// resolved it, the index of the module that stands for it (TNamedModule).
using TUsedUnits = std::vector<TNamedModule>;

// Where a used unit is named: the position of its name, and the same
// module index as the entry of the uses list.
struct TUsePosition {
  int32_t Position = -1;
  TModIndex ModIdx = kNoModule;
};

// The interface uses clause of a unit file as the quick scan read it: the
// unit namespace its heading names (empty for an undotted name) and the used
// names, "System" first.
struct TScannedUses {
  std::string Namespace;
  std::vector<std::string> Names;
};

// The marks of a uses list, one per entry: 0 for a unit of a uses clause, 1
// for one of a contains clause; the parser and the form reader later mark
// the units really used (1 from the interface, 2 from the implementation).
using TUseMarks = std::vector<uint8_t>;

// A module is also what its parser's statement buffer records duplicated
// statements for (IRecordedModule): the buffer reads the module's index and
// line texts, asks the run's report queries whether the duplicate-lines check
// is suppressed at a line, and appends to the run's DuplicateLines.
class TSourceModule : public IRecordedModule {
 public:
  // Builds a module and appends it to the run's module list, which owns it.
  // Kind: mkUnit, mkProgram or mkPackage. SourceObjects, Structures and
  // DirectiveHandler are the run's and may be null where a caller does not
  // use them.
  static TSourceModule& Create(TSourceModuleList& Modules, uint8_t Depth, IAllSourceObjects* SourceObjects,
                               ICodeStructures* Structures, std::string_view BaseFolder, std::string_view GivenPath,
                               std::string_view ModuleName, TDirectiveHandler* DirectiveHandler, uint8_t Kind);
  ~TSourceModule() override;
  TSourceModule(const TSourceModule&) = delete;
  TSourceModule& operator=(const TSourceModule&) = delete;

  // Locates, loads, pre-scans and parses the module and, recursively, every
  // unit it uses; then its form file.
  void LoadAndParse();
  // Appends the lines of one file, and of the include files it names, to Lines.
  void LoadSource(const std::string& FileName, bool IsInclude);
  // Reads the form file into FormLines: its byte-order mark gives
  // FormEncoding, a binary form is converted to its text (FormIsBinary).
  // Raises EOwnHandledError "Error loading <FileName>" for a file that
  // cannot be read, is of no form format, or is a damaged binary form.
  void LoadForm(const std::string& FileName);
  // The four passes over a module, in this order: the heading and interface
  // uses clause, the implementation uses clause, the interface declarations,
  // the implementation.
  void ScanInterfaceUses();
  void ScanImplementationUses();
  void ParseInterface();
  void ParseImplementation();
  // Drops the parser's statement buffer, and the module's parser text and
  // token stream (built again should a pass still need them).
  void FreeStatementBuffer();
  // The pre-scan again, when a Declared test of the first found nothing
  // (Last: the text as loaded goes after it), keeping what the conditions
  // up to KeptThrough came to.
  void RescanLines(bool Last, TTextPoint KeptThrough);
  // The module's pre-scanned text as the parser reads it (every line ended
  // by CR LF), built once for all passes.
  std::string_view ParserText();
  // The tokens of ParserText for the run's target, recorded once: every
  // pass replays them (TStatementBuf::Attach).
  const TTokenStream& Tokens();
  // After the run: frees the parser (not System's) and the folder lists.
  void ReleaseParser();
  void DecideReported();
  bool PassesModuleFilter() const;
  // FormFile without its folder.
  std::string FormFileName() const;
  // FileList and LinkedFiles. Kept without a caller yet: the module's file
  // lists as the module's own queries.
  const TStringList& FileNames() const { return FileList; }
  const TStringList& LinkedFileNames() const { return LinkedFiles; }

  // --- per-line queries (positions of Lines) ---
  // 1-based line number in the line's file.
  int32_t LineNumberAt(int32_t Pos) const;
  int32_t FormLineNumberAt(int32_t Pos) const;
  // First position of the module's own file (index 0) with that file line; -1 when none.
  int32_t PosOfFileLine(int32_t Line) const;
  // The located path of the line's file; empty for file index -1, "???"
  // beyond the file list.
  std::string FileNameAt(int32_t Pos) const;
  // As FileNameAt, but the module's own file gives QualifiedName (or
  // ModuleName) and index -1 gives "???".
  std::string SourceNameAt(int32_t Pos) const;
  // A view of the line's text, valid while the module's lines stay as they are.
  std::string_view LineTextAt(int32_t Pos) const;
  bool IsBlankOrCommentLine(int32_t Pos) const;
  bool IsLineSuppressed(int32_t Pos) const;
  bool IsReportSuppressed(int32_t Pos, uint8_t Section, uint8_t Check) const;
  bool ScopedEnumsAt(int32_t Pos) const;
  uint8_t MinEnumSizeAt(int32_t Pos) const;
  uint8_t RecordAlignAt(int32_t Pos) const;
  uint8_t RuntimeChecksAt(int32_t Pos) const;
  bool WritableConstsAt(int32_t Pos) const;
  bool CompleteBoolEvalAt(int32_t Pos) const;
  int32_t CountCodeLines(int32_t First, int32_t Last) const;

  // --- IRecordedModule (Line is a position of Lines) ---
  int32_t RecordedModuleIndex() const override { return ModIdx; }
  // Empty for a position outside Lines.
  std::string_view RecordedLineText(int32_t Line) const override { return LineTextAt(Line); }
  bool SuppressionEnabled() const override;
  // The run's IsReportSuppressedAt at (ModIdx, Line).
  bool IsReportSuppressedAt(int32_t Line, uint8_t Section, uint8_t Check) const override;
  void AddDuplicateLine(const TDuplicateLine& Duplicate) override;

  // Records a resource file named by an active "R"/"RESOURCE"/"L"/"LINK"
  // directive: a form file (".dfm", ".fmx", ".xfm", ".nfm") or a linked file.
  void AddResourceFile(std::string_view FileName);

  TSourceModuleList& Modules() const { return *FModules; }
  TAnalysisGlobals& Globals() const;
  IModuleParser* Parser() const { return FParser.get(); }

  // --- state (the fields of the module) ---
  bool IsSystem = false;
  std::string ModuleName;
  std::string QualifiedName;
  std::string GivenPath;
  // GivenPath is the file a uses clause names for the unit ("in").
  bool FromUsesPath = false;
  bool IsPackage = false;
  bool IsProgram = false;
  uint8_t Depth = 0;
  bool Loaded = false;
  TTextEncoding FormEncoding = TTextEncoding::Ansi;
  bool IsAlias = false;
  bool FormIsBinary = false;
  std::string FormExt;
  bool FormLoaded = false;
  std::string FormFile;
  bool HasForm = false;
  std::vector<TTextEncoding> FileEncodings;
  // Located path of the module's own file (entry 0) and of each include
  // file, in load order, and at the same index the file's number of lines.
  TStringList FileList;
  std::vector<int32_t> FileLineCounts;
  TStringList LinkedFiles;
  TCodeLines FormLines;
  int32_t FileCount = 0;
  bool Reported = false;
  TCodeLines Lines;
  TDirectiveHandler* DirectiveHandler = nullptr;
  TModIndex ModIdx = -1;
  // The names that the module's evaluated $IF and $ELSEIF conditions read
  // (upper case, in reading order; a name may come more than once).
  std::vector<std::string> ConditionNames;
  // Filled by the parser, one entry per used unit in each list; the module
  // walk resolves the module indexes (kNoModule until then) and replaces a
  // use name by the qualified name its unit was found under.
  TUsedUnits InterfaceUses, ImplementationUses;
  std::vector<TUsePosition> InterfaceUsePositions, ImplementationUsePositions;
  // Where the scan of each uses clause stopped (its ";"); line -1 before it.
  TTextPoint InterfaceUsesEnd, ImplementationUsesEnd;
  TStringList InterfaceUseNames, ImplementationUseNames;
  TUseMarks InterfaceUseMarks, ImplementationUseMarks;
  TModuleFolders Folders;
  std::string BaseFolder;
  TStringList SkippedFiles;
  IAllSourceObjects* SourceObjects = nullptr;
  // The module's interface-level elements, handed to its parser's context.
  std::vector<TAbsElement*> ContextItems;
  ICodeStructures* Structures = nullptr;
  bool UsesScanned = false;
  bool ImplementationUsesScanned = false;
  bool ImplementationParsed = false;
  bool InterfaceParsed = false;
  bool EmptyInterface = false;  // set by the parser
  int32_t ImplementationPos = -1;
  // The routine bodies in begin order; AddSubprogBody and EndSubprogBody
  // keep the running maxima that SubprogBodyAt searches.
  std::vector<int32_t> SubprogStarts, SubprogEnds;
  std::vector<TAbsSubprog*> Subprogs;
  // Per routine body read (module blocks excluded), in reading order: the
  // routine it was bound to, the positions of its heading and of its begin
  // (or asm), and those of the first tokens of its first and last top-level
  // statements (-1 when the body has none). Read by the developers' listing
  // of routines.
  struct TBodyStatements {
    TAbsSubprog* Routine;
    int32_t Heading;
    int32_t Begin;
    int32_t First;
    int32_t Last;
  };
  std::vector<TBodyStatements> BodyStatements;
  void AddSubprogBody(int32_t Position, TAbsSubprog* Subprog);
  // The last listed body of Subprog ends at Position.
  void EndSubprogBody(const TAbsSubprog* Subprog, int32_t Position);
  // The routine of the first body holding Position before any body that
  // begins after it; nil when none.
  TAbsSubprog* SubprogBodyAt(int32_t Position) const;
  int SubprogBodyIndexAt(int32_t Position) const;

 private:
  // Per body, the highest begin and end of it and all bodies before it.
  std::vector<int32_t> FSubprogStartsMax, FSubprogEndsMax;

  TSourceModule(TSourceModuleList& Modules, uint8_t Depth, IAllSourceObjects* SourceObjects,
                ICodeStructures* Structures, std::string_view BaseFolder, std::string_view GivenPath,
                std::string_view ModuleName, TDirectiveHandler* DirectiveHandler, uint8_t Kind);
  bool ParserReportsProgram() const;
  // Creates a module for a used unit and loads it (LoadAndParse on the new
  // module, which recurses into the units it uses).
  TSourceModule& CreateUsedModule(const std::string& Name);
  // Resolves entry I of a uses list: creates and loads an unknown unit;
  // returns the module (null only for an index without a module).
  void ResolveUsedUnit(TUsedUnits& Uses, std::vector<TUsePosition>& Positions, TStringList& UseNames, int32_t I,
                       TSourceModule*& Found, bool& Created);
  void Message(std::string_view Prefix, std::string_view Name) const;
  void SearchTexts(const std::string& FileName, const TSourceFileText& File);
  TLocatorContext LocatorContext() const;
  // Locates the module's file; false when it stays unloaded (the caller
  // goes to the end of LoadAndParse) or became an alias (Stop set).
  bool LocateModuleFile(std::string& Path, bool& Stop);
  void RenameToQualified(const std::string& Candidate);
  // Whether the unit file at Path, not loaded as a module, names in its
  // interface uses clause a unit whose interface is being read on the way to
  // this module (the unit at the top of the walk included, while it reads
  // its interface): taken for a name that unit uses, it would close a circle
  // of interface uses. The clause is read once per file and run.
  bool InterfaceUsesCloseCircle(const std::string& Path);
  // The interface uses clause of the unit file at Path, read by the same quick
  // scan as a used unit's, through a module made for that alone: it is no
  // module of the run, sends no messages, and leaves the run's unit namespace
  // and unit paths as they were. No names when the scan fails (a load of the
  // file as a module then reports why).
  TScannedUses ScanInterfaceUsesOfFile(const std::string& Path);
  // The interface uses scan and the interface parse on a used module that is loaded and whose interface is
  // not parsed yet. When its interface parse is already running further up the walk
  // and only interface work lies between (every step waits for the
  // interface of the next), the uses form a circle: "Circular reference".
  // With an implementation between, its interface parse runs again from here.
  void ParseUsedInterface(TSourceModule& Used);
  [[noreturn]] void RaiseCircularReference(const TSourceModule& Used) const;

  TSourceModuleList* FModules;
  std::unique_ptr<IModuleParser> FParser;
  std::string FParserText;
  bool FHasParserText = false;
  std::unique_ptr<TTokenStream> FTokens;
  std::unordered_multiset<std::string> FIncludeChain;  // upper-cased paths of the files being loaded
  bool FScanOnly = false;  // made by ScanInterfaceUsesOfFile: sends no messages
};

class TSourceModuleList : public ISourceModules {
 public:
  explicit TSourceModuleList(TAnalysisGlobals& Globals);
  ~TSourceModuleList() override;

  TAnalysisGlobals& Globals() const { return *FGlobals; }

  // --- the list ---
  int32_t Count() const { return static_cast<int32_t>(FModules.size()); }
  TSourceModule& Module(int32_t Index) const { return *FModules[static_cast<size_t>(Index)]; }
  // The name stored at Index (the module's name when it was appended).
  const std::string& Name(int32_t Index) const { return FNames[static_cast<size_t>(Index)]; }
  // First index whose name equals Name ignoring case; -1 when none.
  int32_t IndexOf(std::string_view Name) const;
  int32_t Append(std::string_view Name, std::unique_ptr<TSourceModule> Module);
  // The same through the string-list names the parser uses.
  int32_t GetCount() const { return Count(); }
  const std::string& Get(int32_t Index) const { return Name(Index); }
  TSourceModule* GetObject(int32_t Index) const { return &Module(Index); }

  const std::string& ModuleFileName(int32_t Index) const;
  // Kept without a caller yet (these two): a module's uses lists by index, the list's face of them.
  const TUsedUnits& GetInterfaceUses(int32_t Index) const { return Module(Index).InterfaceUses; }
  const TUsedUnits& GetImplementationUses(int32_t Index) const { return Module(Index).ImplementationUses; }
  // The first module (System excluded) that loaded Path as its own file
  // (ignoring case).
  bool FindByFile(std::string_view Path, TModIndex& ModIdx) const;
  // Records the own file of a module as it starts loading it.
  void RegisterModuleFile(std::string_view Path, TModIndex ModIdx);

  // --- what the run's source reading shares ---
  // Unit names used directly by the main module (interface and implementation).
  TStringList MainModuleUses;
  // Parallel: unit names and file paths of "uses ... in" entries of a
  // project; filled by the parser, read when a module is given no path.
  TStringList UnitPathNames;
  TStringList UnitPaths;
  // The position of Name among UnitPathNames, letter case ignored as
  // TStringList::IndexOf ignores it; -1 when absent. An index of the names
  // follows the list as it grows, so a project of many units asks in
  // constant time.
  int32_t UnitPathIndexOf(std::string_view Name);
  // The folders of the ";" list SearchPath, each once (letter case ignored)
  // in the order of the list: one list for every module of the run, made
  // again only for another text.
  std::shared_ptr<const TStringList> SearchFolders(std::string_view SearchPath);
  // Empties UnitPathNames, UnitPaths and the index of the names.
  void ClearUnitPaths();
  IModuleParserFactory* ParserFactory = nullptr;
  IFormFileReader* FormReader = nullptr;
  TReportCodeToSection ReportCodeToSection;
  plat::TPathResolver Resolver;
  // The code page of source files without byte-order mark that are not UTF-8.
  void SetAnsiCodePage(std::string_view CodePage);
  TAnsiDecoder& AnsiDecoder() { return *FAnsi; }

  TIncludeFileCache& IncludeFileCache() const;
  // The run's tokenizer (of the globals' target), shared by the modules to
  // record their token streams.
  TAnsiTokenizer& Tokenizer();
  TNamespaceHandler* NamespaceHandler() const;

  // --- the walk over the modules ---
  // One step per module being loaded or parsed, outermost first. A step
  // works on an interface (a module loading up to its own interface
  // parse, or that parse) or on an implementation (the rest of the loading,
  // the implementation parse).
  struct TWalkStep {
    const TSourceModule* Module;
    bool Interface;
    bool InterfaceParse;
  };
  // Whether the interface parse of Used runs further up the walk with nothing but
  // interface steps above it: asking for its interface again goes round a
  // circle of interface uses.
  bool InterfaceWaitsOn(const TSourceModule& Used) const;
  // Whether the module that stands at Index (an alias stands for the module
  // it lends the index of) may not be taken for a name that the module at
  // the top of the walk uses through its unit namespace: it is that module,
  // or its interface is being read further up with only interface steps
  // between, so that taking it would make a unit use itself or a circle of
  // interface uses, which no compiler accepts.
  bool WouldUseItselfOrCircle(TModIndex Index) const;
  // Whether the module at the top of the walk names Name itself in one of
  // its uses clauses. A short name it uses can then not stand for that unit
  // through its unit namespace: a unit named twice in the uses clauses is
  // an error to every compiler.
  bool TopUsesByName(std::string_view Name) const;
  // The modules of the walk's interface steps from the top down to the
  // first implementation step, the top first; empty while the top step
  // works on an implementation.
  std::vector<const TSourceModule*> InterfaceChain() const;
  // The interface uses clause read of a unit file (see
  // TSourceModule::InterfaceUsesCloseCircle); null when not read yet.
  const TScannedUses* ScannedInterfaceUses(std::string_view Path) const;
  const TScannedUses& KeepScannedInterfaceUses(std::string_view Path, TScannedUses Scan);
  // Adds a step for its lifetime.
  class TWalkGuard;

  // --- ISourceModules ---
  int ModuleCount() const override { return Count(); }
  std::string ModuleNameByIndex(TModIndex ModIdx) const override;
  std::string ModuleNameOfLoc(const TLoc& Loc) const override;
  std::string LocToText(const TLoc& Loc) const override;
  bool IsLoaded(TModIndex ModIdx) const override;
  std::vector<TModIndex> UsedUnits(TModIndex ModIdx, bool Implementation) const override;
  int32_t ImplementationBeginsPosition(TModIndex ModIdx) const override;
  int32_t CountCodeLines(TModIndex ModIdx, int32_t FromPosition, int32_t ToPosition) const override;
  int32_t LineNumberOfLoc(const TLoc& Loc) const override;
  bool LineTextOfLoc(const TLoc& Loc, std::string& Text) const override;
  int SubprogBodyCount(TModIndex ModIdx) const override;
  void GetSubprogBody(TModIndex ModIdx, int Index, int32_t& Begins, int32_t& Ends,
                      TAbsSubprog*& Subprog) const override;
  int SubprogBodyIndexAt(TModIndex ModIdx, int32_t Position) const override;

 private:
  TAnalysisGlobals* FGlobals;
  std::vector<std::unique_ptr<TSourceModule>> FModules;
  std::vector<std::string> FNames;
  std::unordered_map<std::string, int32_t> FFirstIndex;  // upper-cased name -> first index
  std::unordered_map<std::string, TModIndex> FFileModule;  // upper-cased own file -> first module
  std::unique_ptr<TAnsiDecoder> FAnsi;
  std::unique_ptr<TKeywords> FKeywords;
  std::unique_ptr<TAnsiTokenizer> FTokenizer;
  std::vector<TWalkStep> FWalk;
  std::unordered_map<std::string, TScannedUses> FScannedUses;  // upper-cased path -> its clause
  // UnitPathNames by their ASCII upper case (first position of each), for
  // the names of ASCII characters only; the others are compared one by one.
  struct TUnitPathIndex {
    int32_t Read = 0;
    std::unordered_map<std::string, int32_t> Ascii;
    std::vector<int32_t> Others;
  } FUnitPathIndex;
  std::string FSearchPath;
  std::shared_ptr<const TStringList> FSearchFolders;
};

// Gives the run's globals the source-reading services they lack: the module
// list (owned as SourceModules and seen by the model as Modules), the
// include-file cache and the namespace handler (each only when it is not
// there yet). Returns the module list.
TSourceModuleList& InstallSourceModules(TAnalysisGlobals& Globals);

// The run's module list (InstallSourceModules must have run).
TSourceModuleList& SourceModulesOf(const TAnalysisGlobals& Globals);

// --- Location text and report queries -------------------------------------------

// "<undefined>" for position -1, "<System>" for module 1, else
// "<name>(<line>)": the module's name for its own lines, an include file's
// located path for the include's lines.
std::string LocToText(const TSourceModuleList& Modules, const TLoc& Loc);
// "System" for module 1, else the file name part of SourceNameAt without a
// ".pas" extension.
std::string ModuleNameOfLoc(const TSourceModuleList& Modules, const TLoc& Loc);
std::string FileNameOfLoc(const TSourceModuleList& Modules, const TLoc& Loc);
int32_t LineNumberOfLoc(const TSourceModuleList& Modules, const TLoc& Loc);
int32_t LineNumberOfPos(const TSourceModuleList& Modules, int32_t Pos, TModIndex ModIdx);
int32_t FormLineNumberOfLoc(const TSourceModuleList& Modules, const TLoc& Loc);
// Loc.Position read as a 0-based line of the module's own file.
TLoc LocOfFileLine(const TSourceModuleList& Modules, const TLoc& Loc);
std::string_view LineTextOfLoc(const TSourceModuleList& Modules, const TLoc& Loc);
std::string SourceLineTextAt(const TSourceModuleList& Modules, const TLoc& Loc, bool SkipElseBegin);
// The "(" at Column of the line of Loc follows a word of inactive code.
bool HasParenAfterInactiveNameAt(const TSourceModuleList& Modules, const TLoc& Loc, int32_t Column);
// Kept without a caller yet: one of this unit's routines, kept with the unit whole.
bool IsInInterfacePart(const TSourceModuleList& Modules, const TLoc& Loc);

// Kept without a caller yet: one of this unit's routines, kept with the unit whole.
TSourceModule& GetSourceModule(const TSourceModuleList& List, int32_t Index);
// Null for -1.
TSourceModule* SourceModuleByIndex(const TSourceModuleList& Modules, TModIndex Index);
// Kept without a caller yet: one of this unit's routines, kept with the unit whole.
const std::string& SourceModuleNameAt(const TSourceModuleList& List, int32_t Index);
std::string ModuleNameByIndex(const TSourceModuleList& Modules, TModIndex Index);
std::string ModuleFileNameByIndex(const TSourceModuleList& Modules, TModIndex Index);
bool IsModuleReported(const TSourceModuleList& Modules, TModIndex Index);

bool IsLocNotReported(const TSourceModuleList& Modules, const TLoc& Loc);
bool IsLocReported(const TSourceModuleList& Modules, const TLoc& Loc);
bool IsCheckSuppressedAt(const TSourceModuleList& Modules, const TLoc& Loc, uint8_t Section, uint8_t Check);
// The run-time checks of the code at Loc (TCodeLines::RuntimeChecksAt);
// both where the module is not known.
uint8_t RuntimeChecksAt(const TSourceModuleList& Modules, const TLoc& Loc);
// Typed constants declared at Loc can be written
// (TCodeLines::WritableConstsAt); true where the module is not known.
bool WritableConstsAt(const TSourceModuleList& Modules, const TLoc& Loc);
bool IsReportSuppressedAt(const TSourceModuleList& Modules, const TLoc& Loc, uint8_t Section, uint8_t Check);
// At the element's declaration location, through the element's run.
bool IsElementReportSuppressed(const TAbsElement* Element, uint8_t Section, uint8_t Check);

}  // namespace kiv
