/*
 * Runs one parse of a Delphi project through a code handler and turns the outcome into a list of
 * modules with line counts and at most one error text. The handler lives as long as the parse
 * object, so settings placed in its globals before the parse are read back and passed on to it.
 * Exceptions thrown while parsing become text, and that text is then pinned to the module it most
 * likely belongs to. The globals stay available afterwards for checks and for the symbol dump of
 * the main module.
 */
#include "analysis/ProjectParse.h"

#include <chrono>
#include <exception>

#include "analysis/CodeHandler.h"
#include "flow/CodeStructures.h"
#include "foundation/SeparatedLists.h"
#include "foundation/TextRoutines.h"
#include "foundation/EngineErrors.h"
#include "foundation/FilePaths.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "platform/Paths.h"
#include "source/ParserOptions.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// Expression check bits: the parse records expressions for every check.
constexpr int kRecordEveryExpression = 0x7FFFFFFF;

// An empty side adds no separator, so a list can be grown from an empty string: "" with "A" gives
// "A", then with "B" gives "A;B".
std::string JoinList(const std::string& A, const std::string& B) {
  if (A.empty()) return B;
  if (B.empty()) return A;
  return A + ";" + B;
}

int32_t SourceLineCount(const TSourceModule& Module) {
  int64_t N = 0;
  for (const int32_t Count : Module.FileLineCounts) N += Count;
  return static_cast<int32_t>(N);
}

}  // namespace

// An empty module list also counts as success, so the answer means something only for a result
// that Parse has filled.
bool TProjectParseResult::Ok() const {
  for (const TParsedModule& M : Modules)
    if (!M.Ok) return false;
  return true;
}

// The handler is created here and not in Parse, so a caller can reach Globals() and change its
// settings first.
TProjectParse::TProjectParse(const TProjectParseOptions& Options)
    : FOptions(Options), FHandler(std::make_unique<TCodeHandler>(nullptr, nullptr, false)) {}

TProjectParse::~TProjectParse() = default;

TAnalysisGlobals& TProjectParse::Globals() const { return FHandler->Globals(); }

TSourceModule* TProjectParse::MainModule() const { return FHandler->MainModule(); }

TProjectParseResult TProjectParse::Parse(const std::string& GivenFile) {
  TProjectParseResult Result;
  TParserOptions Options;
  CreateSwitchList(Options);
  SetDefaults(Options, true);
  Options.Target = FOptions.Target;
  Options.MainFile = GivenFile;
  Options.ReportMissingIncludes = false;
  Options.ModuleFilterMode = FOptions.Quick ? mfmMainOnly : mfmAll;
  for (const std::string& D : FOptions.Defines) Options.Defines = JoinList(Options.Defines, D);
  // Relative search folders are resolved against the current directory, not against the folder of
  // the main file.
  for (const std::string& D : FOptions.SearchDirs)
    Options.SearchPath = JoinList(Options.SearchPath, IsRelativePath(D) ? CanonicalPath(plat::CurrentDirectory(), D) : D);
  std::string Configuration = FOptions.Configuration;
  // What the caller set in the run's settings before the parse stays: the
  // suppression of findings and the folders not reported.
  const TRunSettings& Set = Globals().Settings;
  // Taken as copies, because Set refers to the live settings of the same handler that Prepare
  // works on.
  const bool SuppressedLines = Set.SuppressionEnabled;
  const std::string Marker = Set.SuppressionMarker;
  for (int32_t I = 0; I < Set.ExcludedFolders->GetCount(); ++I) {
    // The object slot serves as a flag here, not as a pointer to follow: a marked folder "lib" is
    // passed on as "lib<+>".
    const bool Subfolders = Set.ExcludedFolders->GetObject(I) == reinterpret_cast<void*>(CheckedItemMark);
    Options.ExcludedDirs = JoinList(Options.ExcludedDirs, Set.ExcludedFolders->Get(I) + (Subfolders ? "<+>" : ""));
  }

  std::string Error;
  const auto Start = std::chrono::steady_clock::now();
  try {
    FHandler->Prepare(GivenFile, Configuration, Options, true, SuppressedLines, Marker);
    FHandler->SetExprOptions(kRecordEveryExpression);
    FHandler->SetFinishOnParseError(true);
    // Both steps share one call, so an exception from Parse skips FinishParse.
    RunOnBigStack(*FHandler, [this] {
      FHandler->Parse();
      FHandler->FinishParse();
    });
  } catch (const EKivError& E) {
    Error = E.what();
  } catch (const std::exception& E) {
    Error = std::string("Unexpected error: ") + E.what();
  }
  // Measured after the handlers, so a failed parse reports its time too.
  Result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  TAnalysisGlobals& G = Globals();
  // The structure queries read the index tables, also after an error.
  if (!Error.empty() && G.CodeStructures) IndexCodeStructures(*G.CodeStructures);

  TSourceModule* Main = MainModule();
  // Without a loaded main module the result is this single failed entry, whether or not an error
  // text exists.
  if (Main == nullptr || !Main->Loaded) {
    TParsedModule M;
    M.FileName = FHandler->MainFile().empty() ? GivenFile : plat::ToNativePath(FHandler->MainFile());
    M.Ok = false;
    M.Error = Error.empty() ? "Cannot find " + M.FileName : Error;
    Result.Modules.push_back(M);
    return Result;
  }
  TSourceModuleList& Modules = SourceModulesOf(G);
  // Starts true when there is no error, which switches off both searches and the fallback below.
  bool ErrorPlaced = Error.empty();
  // The error is the module's whose own pass it stopped; failing that, the
  // module it names last (" in <module>", or " in <file>" for one of the
  // module's files), else the main module's. A file that several modules
  // include names the one loaded last, the one whose scan it stopped.
  TModIndex ErrorModule = -1;
  // There is no break: if several parsers have stopped, the highest index wins.
  for (int32_t I = 0; I < Modules.Count() && !ErrorPlaced; ++I) {
    const IModuleParser* Own = Modules.Module(I).Parser();
    if (Own != nullptr && Own->Stopped()) ErrorModule = I;
  }
  const size_t In = Error.rfind(" in ");
  // Everything after the last " in " must equal the name. In "Bad token in Unit1" In is 9, so the
  // name starts at 13. Call it only when In is not npos, as the loop below checks first.
  const auto Names = [&Error, In](const TSourceModule& Module) {
    const std::string_view Named = std::string_view(Error).substr(In + 4);
    if (SameText(Named, Module.ModuleName) || SameText(Named, Module.QualifiedName)) return true;
    for (int32_t F = 0; F < Module.FileList.GetCount(); ++F)
      if (SameText(Named, plat::ToNativePath(Module.FileList.Get(F)))) return true;
    return false;
  };
  for (int32_t I = Modules.Count() - 1; I >= 0 && !ErrorPlaced && ErrorModule < 0 && In != std::string::npos; --I)
    if (Names(Modules.Module(I))) ErrorModule = I;
  if (!ErrorPlaced && ErrorModule < 0) ErrorModule = Main->ModIdx;
  for (int32_t I = 0; I < Modules.Count(); ++I) {
    TSourceModule& Module = Modules.Module(I);
    if (Module.IsSystem || !Module.Loaded || Module.FileList.GetCount() == 0) continue;
    TParsedModule M;
    M.FileName = Module.FileList.Get(0);
    M.Lines = SourceLineCount(Module);
    const IModuleParser* Parser = Module.Parser();
    // A program, library or package counts as done once its interface flag is set; other modules
    // need their implementation parsed.
    const bool Done = Module.ImplementationParsed ||
                      (Module.InterfaceParsed && Parser != nullptr && Parser->IsProgramLibraryOrPackage());
    // Tested before Done, so the module that carries the error is listed even though its parse is
    // incomplete.
    if (!ErrorPlaced && I == ErrorModule) {
      M.Ok = false;
      M.Error = Error;
      ErrorPlaced = true;
    } else if (!Done && (!Error.empty() || I != Main->ModIdx)) {
      // A module whose parse the error cut short. (The main module is
      // listed even when the engine parsed nothing of it, an empty file.)
      continue;
    }
    Result.TotalLines += M.Lines;
    Result.Modules.push_back(M);
  }
  // Reached when the chosen module was skipped above as a system module, not loaded or without
  // files. The error then goes to an entry for the main module, placed first, so that Ok() still
  // returns false.
  if (!ErrorPlaced) {
    TParsedModule M;
    M.FileName = Main->FileList.Get(0);
    M.Lines = SourceLineCount(*Main);
    M.Ok = false;
    M.Error = Error;
    Result.TotalLines += M.Lines;
    Result.Modules.insert(Result.Modules.begin(), M);
  }
  return Result;
}

// Lines come grouped by symbol list, in list order; without a main module the dump is empty.
std::vector<std::string> TProjectParse::DumpMainModule() const {
  std::vector<std::string> Lines;
  const TSourceModule* Main = MainModule();
  if (Main == nullptr) return Lines;
  const TAnalysisGlobals& G = Globals();
  for (int L = 0; L < kSymbolListCount; ++L) {
    const TIdList* List = G.SymbolLists.Get(L);
    if (List == nullptr) continue;
    for (const TAbsElement* E : List->Items)
      if (E != nullptr && E->ModIdx == Main->ModIdx) E->DebugDump(Lines, 0);
  }
  return Lines;
}

}  // namespace kiv
