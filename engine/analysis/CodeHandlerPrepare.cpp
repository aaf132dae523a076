// Preparing a run: the options become the state the parse reads.
#include "analysis/CodeHandler.h"
#include "flow/CodeStructures.h"
#include "flow/ExpressionStore.h"
#include "foundation/SeparatedLists.h"
#include "foundation/TextRoutines.h"
#include "foundation/FilePaths.h"
#include "parser/CloneTokens.h"
#include "parser/CodeParserFactory.h"
#include "parser/FormFileParser.h"
#include "parser/FormatCalls.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "source/Directives.h"
#include "source/ProjectReader.h"
#include "source/IncludeFiles.h"
#include "source/Namespaces.h"
#include "source/ParserOptions.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// The folder of a path without its trailing separator ('' when none).
std::string FolderOf(std::string_view Path) { return ExcludeTrailingBackslash(ExtractFilePath(Path)); }

// "Alias=Unit;..." into the run's two parallel alias lists; an entry
// without a name or without "=" names nothing.
void AddUnitAliases(std::string_view Text, TRunSettings& Settings) {
  TStringList Items;
  AddDelimitedTextTrimmedUnique(Text, Items);
  for (int32_t I = 0; I < Items.GetCount(); ++I) {
    const std::string& Item = Items.Get(I);
    const size_t Eq = Item.find('=');
    if (Eq == std::string::npos || Eq == 0) continue;
    Settings.UnitAliasNames->Add(Trim(Item.substr(0, Eq)));
    Settings.UnitAliasTargets->Add(Trim(Item.substr(Eq + 1)));
  }
}

// A ";" list with a ";" ensured at its end (an empty one stays empty).
std::string WithClosingSemicolon(std::string Text) {
  if (!Text.empty() && Text.back() != ';') Text += ';';
  return Text;
}

// Prefix + ";" + Added, without a leading ";" when Prefix is empty.
void AppendList(std::string& List, std::string_view Added) {
  if (Added.empty()) return;
  List += ";";
  List += Added;
  if (!List.empty() && List.front() == ';') List.erase(0, 1);
}

}  // namespace

void TCodeHandler::Prepare(std::string_view MainFileArg, std::string& Configuration, TParserOptions& Options,
                           bool AIncludeLocals, bool SuppressedLines, std::string_view SuppressedLineMarker) {
  TAnalysisGlobals& G = *FGlobals;
  TRunSettings& S = G.Settings;
  // The argument is the project's own path, taken as it is (no macros). A
  // native one whose names hold a "\\" (or the Windows form's stand-in for
  // one) goes into the Windows form the run works with, where it stays a
  // character of its name. A relative argument names a file of the current
  // folder.
  std::string Arg = plat::GivenPathForEngine(MainFileArg);
  if (IsRelativePath(Arg)) Arg = CanonicalPath(plat::CurrentDirectory(), Arg);
  const std::string ProjectDirArg = FolderOf(Arg);

  S.Target = Options.Target;
  S.ReportMissingIncludes = Options.ReportMissingIncludes;
  S.ParseAllImplementations = Options.ParseAllImplementations;
  S.ModuleFilterMode = Options.ModuleFilterMode;
  S.SkipFormFiles = Options.SkipFormFiles;
  S.SuppressionEnabled = SuppressedLines;
  S.SuppressionMarker = Trim(SuppressedLineMarker);

  TSourceModuleList& Modules = InstallSourceModules(G);
  Modules.ClearUnitPaths();
  Modules.SetAnsiCodePage(Options.AnsiCodePage);
  G.ResetObjectPools();

  FIncludeLocals = AIncludeLocals;
  FExcludedDirs = Options.ExcludedDirs;
  FUnitAliases = Options.UnitAliases;
  FDefines = Options.Defines;
  std::string SkippedFiles = Options.SkippedFiles;
  std::string NsPrefixes = Options.NamespacePrefixes;
  std::string DefaultNs = Options.DefaultNamespaces;

  FSwitches = std::make_shared<TAutoStringList>();
  FSwitches->SetDuplicates(dupIgnore);
  FSwitches->SetSorted(true);

  // The IDE of the target: its root folder and the variables of its
  // rsvars.bat, which resolve $(NAME) macros from here on.
  FIdeRootDir = ReadIdeRootDir(*FRegistry, S.Target);
  ReadRsVars(FIdeRootDir, *FEnvList, Modules.Resolver);

  // The main file given as the argument itself is the argument's file, not
  // a name below its folder.
  FMainFile = Options.MainFile == MainFileArg ? Arg : ExpandMacros(Options.MainFile);
  if (IsRelativePath(FMainFile) || FMainFile.empty()) {
    if (!MainFileArg.empty()) FMainFile = CanonicalPath(ProjectDirArg, FMainFile);
  }
  const std::string ProjectFile = FMainFile;
  // A project file stands for the main source it names (the suffix as the
  // IDE writes it).
  if (FMainFile.size() >= 6 && FMainFile.compare(FMainFile.size() - 6, 6, ".dproj") == 0 &&
      Modules.Resolver.FileExists(FMainFile))
    FMainFile = ReadDprojMainSource(FMainFile, &Modules.Resolver);
  const std::string MainDir = FolderOf(FMainFile);
  std::string SearchPath = MainDir;

  if (!Options.SearchPath.empty()) {
    const std::string Extra = ExpandMacros(Options.SearchPath);
    SearchPath += ";" + MakePathListAbsolute(ProjectDirArg, Extra) + ";" + MakePathListAbsolute(MainDir, Extra);
  }
  if (Options.Switches) FSwitches->AddStrings(*Options.Switches);

  const std::string Ext = ExtractFileExt(FMainFile);
  if ((SameText(Ext, ".dpr") || SameText(Ext, ".dpk")) && S.Target >= 1 && Options.ReadOptionFile) {
    TStringList Read;
    if (S.Target >= 13) Read.AddStrings(*FSwitches);
    std::string SearchP, Aliases, Defs, NsP, DefNs;
    if (ReadProjectOptionFile(ProjectFile, S.Target, Configuration, Read, SearchP, Aliases, Defs, NsP, DefNs)) {
      SearchP = MakePathListAbsolute(MainDir, ExpandMacros(SearchP));
      FSwitches->Clear();
      FSwitches->AddStrings(Read);
      FDefines = WithClosingSemicolon(Defs) + FDefines;
      if (!SearchP.empty()) SearchPath += ";" + SearchP;
      FUnitAliases = WithClosingSemicolon(Aliases) + FUnitAliases;
      AppendList(NsPrefixes, NsP);
      AppendList(DefaultNs, DefNs);
    }
  }
  if (Options.UseIdeSearchPath) SearchPath = AppendIdeSearchPath(SearchPath);
  if (Options.UseIdeBrowsingPath) SearchPath = AppendIdeBrowsingPath(SearchPath);
  S.SearchPath = MakePathListAbsolute(ProjectDirArg, RemoveDuplicateItems(ExpandMacros(SearchPath)));
  S.SkippedFiles = RemoveDuplicateItems(ExpandMacros(SkippedFiles));
  FDefines = RemoveDuplicateItems(FDefines);
  FUnitAliases = RemoveDuplicateItems(FUnitAliases);
  NsPrefixes = RemoveDuplicateItems(NsPrefixes);
  DefaultNs = RemoveDuplicateItems(DefaultNs);
  S.UnitAliasNames->Clear();
  S.UnitAliasTargets->Clear();
  AddUnitAliases(FUnitAliases, S);

  // Folders parsed but not reported, and folders never loaded. A folder
  // that expands to nothing ($(BDS) without an IDE) is dropped: it would
  // stand for every file.
  const TMacroExpander Expand = [this](std::string_view Text) { return ExpandMacros(Text); };
  S.ExcludedFolders->Clear();
  S.SkippedFolders->Clear();
  AddOptionFolders(FExcludedDirs, *S.ExcludedFolders, Expand, ProjectDirArg);
  AddOptionFolders(Options.SkippedFolders, *S.SkippedFolders, Expand, ProjectDirArg);
  // Folders as this file system names them, like the modules' own files:
  // the drive of an IDE folder ("C:\Program Files\...") names nothing here.
  for (TStringList* Folders : {S.ExcludedFolders.get(), S.SkippedFolders.get()})
    for (int32_t I = 0; I < Folders->GetCount(); ++I) Folders->Put(I, plat::ToNativePath(Folders->Get(I)));

  FDirectiveHandler = std::make_unique<TDirectiveHandler>(FDefines, FSwitches, Options.IFExpressions, S.Target, &G);
  if (TNamespaceHandler* Ns = G.NamespaceHandler.get()) {
    AddDelimitedTextTrimmedUnique(NsPrefixes, Ns->NamespacePrefixes());
    AddDelimitedTextTrimmedUnique(DefaultNs, Ns->DefaultNamespaces());
  }
  InstallCodeStructures(G);
  // The services the parse fills: the parser factory with the target's
  // keyword tables, the form reader, clone tokens, Format calls and the
  // expression store.
  FParserFactory = std::make_unique<TCodeParserFactory>(G);
  Modules.ParserFactory = FParserFactory.get();
  FFormReader = std::make_unique<TFormFileReader>();
  Modules.FormReader = FFormReader.get();
  if (!G.CloneCodeManager) G.CloneCodeManager = MakeRunOwned<TCloneCodeManager>();
  if (!G.FormatCalls) G.FormatCalls = MakeRunOwned<TFormatCallCollector>(G);
  if (RunExprManager(G) == nullptr) InstallExprManager(G).SetOptions(FExprOptions);
  FPrepared = true;
}

void TCodeHandler::SetMainFile(std::string_view File) {
  FMainFile = ExpandMacros(File);
  if (IsRelativePath(FMainFile)) FMainFile = CanonicalPath(plat::CurrentDirectory(), FMainFile);
}

}  // namespace kiv
