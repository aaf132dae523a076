#include "parser/PParseRun.h"

#include <chrono>
#include <exception>

#include "foundation/GString.h"
#include "foundation/KivErrors.h"
#include "foundation/Quibrex.FileUtils.h"
#include "model/PAnalysisGlobals.h"
#include "model/PCodElem.h"
#include "flow/PCodeStructures.h"
#include "flow/PExprManager.h"
#include "flow/PExprThread.h"
#include "flow/PExpression.h"
#include "parser/PCloneCodeManager.h"
#include "parser/PCodeParserFactory.h"
#include "parser/PDfmPars.h"
#include "parser/PFormatAnalyzer.h"
#include "platform/BigStackThread.h"
#include "platform/Paths.h"
#include "predefined/PPreDef.h"
#include "source/PCodDir.h"
#include "source/PDelphiProjectReader.h"
#include "source/PNamspac.h"
#include "source/PParserOptions.h"
#include "source/PSrcMod.h"

namespace kiv {

namespace {

// Appends the items of a ";" list to List (blank items skipped).
void AddListItems(std::string_view Text, TStringList& List) {
  size_t From = 0;
  while (From <= Text.size()) {
    size_t To = Text.find(';', From);
    if (To == std::string_view::npos) To = Text.size();
    const std::string Item = Trim(std::string(Text.substr(From, To - From)));
    if (!Item.empty()) List.Add(Item);
    From = To + 1;
  }
}

// "Alias=Target;..." into the run's two parallel alias lists.
void AddUnitAliases(std::string_view Text, TRunSettings& Settings) {
  TStringList Items;
  AddListItems(Text, Items);
  for (int32_t I = 0; I < Items.GetCount(); ++I) {
    const std::string& Item = Items.Get(I);
    const size_t Eq = Item.find('=');
    if (Eq == std::string::npos || Eq == 0) continue;
    Settings.UnitAliasNames->Add(Trim(Item.substr(0, Eq)));
    Settings.UnitAliasTargets->Add(Trim(Item.substr(Eq + 1)));
  }
}

// Expression check bits: the parse records expressions for every check.
constexpr int kRecordEveryExpression = 0x7FFFFFFF;

std::string JoinList(const std::string& A, const std::string& B) {
  if (A.empty()) return B;
  if (B.empty()) return A;
  return A + ";" + B;
}

// The background thread's work on one constant declaration: its value,
// with the constants and intrinsic calls in it folded. The value stays with
// the declaration's expression, where later declarations fold it (the
// thread takes the list in order, so an earlier declaration is always done
// first); the constant's value key stays the parser's value text, which the
// parser copies (I = A) and reads while the thread runs.
void EvaluateConstantDeclaration(TBaseExpression& Expression, int32_t /*Index*/) {
  static_cast<TExpression&>(Expression).EvaluateConstant();
}

int32_t SourceLineCount(const TSourceModule& Module) {
  int64_t N = 0;
  for (const int32_t Count : Module.FileLineCounts) N += Count;
  return static_cast<int32_t>(N);
}

}  // namespace

bool TParseRunResult::Ok() const {
  for (const TParsedModule& M : Modules)
    if (!M.Ok) return false;
  return true;
}

TParseRun::TParseRun(const TParseRunOptions& Options) : FOptions(Options), FGlobals(std::make_unique<TAnalysisGlobals>()) {}

TParseRun::~TParseRun() {
  // The modules' parsers refer to the factory's keyword tables.
  FGlobals.reset();
  FFactory.reset();
  FDirectives.reset();
}

TParseRunResult TParseRun::Parse(const std::string& GivenFile) {
  TParseRunResult Result;
  TAnalysisGlobals& G = *FGlobals;
  const TCompilerTarget T = FOptions.Target;
  std::string ProjectFile = GivenFile;
  if (IsRelativePath(ProjectFile)) ProjectFile = CanonicalPath(plat::CurrentDirectory(), ProjectFile);
  plat::TPathResolver Resolver;

  TParserOptions Options;
  CreateSwitchList(Options);
  SetDefaults(Options, true);
  Options.Target = T;
  std::string MainFile = ProjectFile;
  if (SameText(ExtractFileExt(MainFile), ".dproj")) {
    MainFile = ReadDprojMainSource(ProjectFile, &Resolver);
    if (!MainFile.empty() && IsRelativePath(MainFile)) MainFile = CanonicalPath(ExtractFilePath(ProjectFile), MainFile);
  }
  std::string Defines;
  for (const std::string& D : FOptions.Defines) Defines = JoinList(Defines, D);
  std::string SearchPath;
  for (const std::string& D : FOptions.SearchDirs)
    SearchPath = JoinList(SearchPath, IsRelativePath(D) ? CanonicalPath(plat::CurrentDirectory(), D) : D);
  std::string Aliases = Options.UnitAliases;
  std::string NsPrefixes = Options.NamespacePrefixes;
  std::string DefaultNs = Options.DefaultNamespaces;
  const std::string Ext = ExtractFileExt(MainFile);
  if ((SameText(Ext, ".dpr") || SameText(Ext, ".dpk")) && T >= 1) {
    // The project's option file, as the run reads it.
    TStringList Switches;
    if (T >= 13) Switches.AddStrings(*Options.Switches);
    std::string SearchP, AliasP, DefP, NsP, DefNsP, Error;
    if (ReadProjectOptionFile(ProjectFile, T, FOptions.Configuration, Switches, SearchP, AliasP, DefP, NsP, DefNsP,
                              &Error)) {
      Options.Switches->Clear();
      Options.Switches->AddStrings(Switches);
      Defines = JoinList(DefP, Defines);
      Aliases = JoinList(AliasP, Aliases);
      SearchPath = JoinList(SearchPath, SearchP);
      NsPrefixes = JoinList(NsPrefixes, NsP);
      DefaultNs = JoinList(DefaultNs, DefNsP);
    }
  }

  G.Settings.Target = T;
  G.Settings.ReportMissingIncludes = false;
  G.Settings.ModuleFilterMode = FOptions.Quick ? mfmMainOnly : mfmAll;
  G.Settings.SearchPath = SearchPath;
  G.Settings.SkippedFiles = Options.SkippedFiles;
  AddUnitAliases(Aliases, G.Settings);
  TSourceModuleList& Modules = InstallSourceModules(G);
  if (G.NamespaceHandler) {
    AddListItems(NsPrefixes, G.NamespaceHandler->NamespacePrefixes());
    AddListItems(DefaultNs, G.NamespaceHandler->DefaultNamespaces());
  }
  FDirectives = std::make_unique<TDirectiveHandler>(Defines, Options.Switches, Options.IFExpressions, T, FGlobals.get());
  FFactory = std::make_unique<TCodeParserFactory>(G);
  Modules.ParserFactory = FFactory.get();
  FFormReader = std::make_unique<TFormFileReader>();
  Modules.FormReader = FFormReader.get();
  // The services the parse fills: clone tokens, Format calls, the
  // expression store (recording every expression) and the structures.
  G.CloneCodeManager = MakeRunOwned<TCloneCodeManager>();
  G.FormatCalls = MakeRunOwned<TFormatCallCollector>(G);
  TExprManager& ExprStore = InstallExprManager(G);
  ExprStore.SetOptions(kRecordEveryExpression);
  TCodeStructures& Structures = InstallCodeStructures(G);

  std::string Error;
  plat::RunWithBigStack([&] {
    // The parse thread is the run's only writer.
    G.ClaimWriter();
    try {
      BuildPredefinedDeclarations(G);
    } catch (const EKivError&) {
      // A target without predeclarations parses without them.
    }
    const uint8_t Kind = SameText(Ext, ".dpr") ? mkProgram : SameText(Ext, ".dpk") ? mkPackage : mkUnit;
    const auto Start = std::chrono::steady_clock::now();
    // Constant declarations are evaluated while the parser goes on. Should
    // anything escape below, the thread's destructor stops and joins it
    // before the store it reads can be released.
    TExprThread ExprThread(ExprStore, EvaluateConstantDeclaration);
    try {
      FMain = &TSourceModule::Create(Modules, 0, nullptr, &Structures, ExtractFilePath(MainFile), MainFile,
                                     ExtractFileBaseName(MainFile), FDirectives.get(), Kind);
      FMain->LoadAndParse();
    } catch (const EKivError& E) {
      Error = E.what();
    } catch (const std::exception& E) {
      Error = std::string("Unexpected error: ") + E.what();
    }
    Result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    // However parsing ended (a syntax error, a missing file), nothing more
    // is appended: the thread evaluates what is left and ends before the
    // passes that follow change what it reads.
    try {
      ExprThread.Finish();
    } catch (const std::exception& E) {
      if (Error.empty()) Error = E.what();
    }
    // The structures' index tables, which every structure query reads, as the
    // run builds them once parsing is over.
    IndexCodeStructures(Structures);
    G.ClaimWriter();
  });
  G.ClaimWriter();

  if (FMain == nullptr || !FMain->Loaded) {
    TParsedModule M;
    M.FileName = MainFile.empty() ? GivenFile : MainFile;
    M.Ok = false;
    M.Error = Error.empty() ? "Cannot find " + M.FileName : Error;
    Result.Modules.push_back(M);
    return Result;
  }
  bool ErrorPlaced = Error.empty();
  // The error is the module's whose own pass it stopped; failing that, the
  // module it names last (" in <module>"), else the main module's.
  TModIndex ErrorModule = -1;
  for (int32_t I = 0; I < Modules.Count() && !ErrorPlaced; ++I) {
    const auto* Own = dynamic_cast<const TModuleCodeParser*>(Modules.Module(I).Parser());
    if (Own != nullptr && Own->Stopped()) ErrorModule = I;
  }
  const size_t In = Error.rfind(" in ");
  for (int32_t I = 0; I < Modules.Count() && !ErrorPlaced && ErrorModule < 0 && In != std::string::npos; ++I) {
    const TSourceModule& Module = Modules.Module(I);
    const std::string_view Named = std::string_view(Error).substr(In + 4);
    if (SameText(Named, Module.ModuleName) || SameText(Named, Module.QualifiedName)) ErrorModule = I;
  }
  if (!ErrorPlaced && ErrorModule < 0) ErrorModule = FMain->ModIdx;
  for (int32_t I = 0; I < Modules.Count(); ++I) {
    TSourceModule& Module = Modules.Module(I);
    if (Module.IsSystem || !Module.Loaded || Module.FileList.GetCount() == 0) continue;
    TParsedModule M;
    M.FileName = Module.FileList.Get(0);
    M.Lines = SourceLineCount(Module);
    const IModuleParser* Parser = Module.Parser();
    const bool Done = Module.ImplementationParsed ||
                      (Module.InterfaceParsed && Parser != nullptr && Parser->IsProgramLibraryOrPackage());
    if (!ErrorPlaced && I == ErrorModule) {
      M.Ok = false;
      M.Error = Error;
      ErrorPlaced = true;
    } else if (!Done && (!Error.empty() || I != FMain->ModIdx)) {
      // A module whose parse the error cut short. (The main module is
      // listed even when the engine parsed nothing of it, an empty file.)
      continue;
    }
    Result.TotalLines += M.Lines;
    Result.Modules.push_back(M);
  }
  if (!ErrorPlaced) {
    TParsedModule M;
    M.FileName = FMain->FileList.Get(0);
    M.Lines = SourceLineCount(*FMain);
    M.Ok = false;
    M.Error = Error;
    Result.TotalLines += M.Lines;
    Result.Modules.insert(Result.Modules.begin(), M);
  }
  return Result;
}

std::vector<std::string> TParseRun::DumpMainModule() const {
  std::vector<std::string> Lines;
  if (FMain == nullptr) return Lines;
  const TAnalysisGlobals& G = *FGlobals;
  for (int L = 0; L < kSymbolListCount; ++L) {
    const TIdList* List = G.SymbolLists.Get(L);
    if (List == nullptr) continue;
    for (const TAbsElement* E : List->Items)
      if (E != nullptr && E->ModIdx == FMain->ModIdx) E->DebugDump(Lines, 0);
  }
  return Lines;
}

}  // namespace kiv
