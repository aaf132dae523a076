/*
 * Loads Pascal modules with their include files into one sequence of lines each, then scans and
 * parses interface and implementation, walking into the units that the uses clauses name.
 * LoadAndParse drives one module through these steps and recurses for units not met before.
 * TSourceModuleList owns the modules, finds them by name or file, and keeps the walk stack from
 * which circular interface uses are recognised. The free functions at the end turn a module index
 * and a line position into names, line numbers and report decisions.
 */
#include "source/SourceModules.h"

#include <algorithm>
#include <array>

#include "foundation/SeparatedLists.h"
#include "foundation/TextRoutines.h"
#include "foundation/BoyerMooreHorspool.h"
#include "platform/ByteScan.h"
#include "platform/Paths.h"
#include "foundation/FilePaths.h"
#include "model/Elements.h"
#include "platform/Utf.h"
#include "source/Directives.h"
#include "source/Namespaces.h"

namespace kiv {

namespace {

// The object slot of the list entry holds a mark, not a pointer: it is compared as a number and
// not followed. In DecideReported a marked folder entry covers its subfolders too.
bool IsCheckedEntry(const TStringList& List, int32_t I) {
  return reinterpret_cast<std::uintptr_t>(List.GetObject(I)) == CheckedItemMark;
}

// Whether Folder (no trailing "\") lies in the folder Entry: equal, or
// below it when Subfolders.
bool FolderMatches(std::string_view Folder, std::string_view Entry, bool Subfolders) {
  return IsPathInFolder(Folder, Entry, Subfolders, true);
}

// Whether a line holds "{", "(" or a quote: only such a line can hold an
// include directive or open a comment or a multi-line literal.
bool HasOpenerOrQuote(std::string_view S) { return NextOpenerOrQuote(S, 0, false) != std::string_view::npos; }

// "C:\Lib\Gen*.pas" is a mask entry, "C:\Lib" a plain folder; DecideReported takes the folder part
// of a mask and then tests the file name as well.
bool IsMaskEntry(std::string_view Entry) { return Entry.find_first_of("*?") != std::string_view::npos; }

// A line made ready for the module: trimmed, then its tabs become two
// blanks (a copy in Scratch only for a line with inner tabs; one trimmed of
// nothing else is a view of Raw). Whether it holds "{", "(" or a quote is
// found in the same pass (tabs do not change it).
struct TPreparedLine {
  // Views either the raw line or the caller's Scratch, so it ends when Scratch is filled again or
  // the file's text goes.
  std::string_view Text;
  bool HasOpenerOrQuote = false;
};

// What PrepareSourceLine looks for: 1 a tab, 2 an opener or a quote.
constexpr std::array<uint8_t, 256> kLineMarks = [] {
  // The values are bits, so that they can be or-ed into Marks: a line holding both kinds ends at
  // 3.
  std::array<uint8_t, 256> T{};
  T['\t'] = 1;
  T['{'] = T['('] = T['\''] = 2;
  return T;
}();

// For "a<tab>b(" the tail loop collects 1 and 2, so Marks is 3: the text is copied to Scratch as
// "a", two blanks, "b(", and HasOpenerOrQuote is true. Without the tab a view of Raw would be
// returned.
TPreparedLine PrepareSourceLine(std::string_view Raw, std::string& Scratch) {
  const std::string_view Text = TrimView(Raw);
  const char* const P = Text.data();
  const size_t N = Text.size();
  unsigned Marks = 0;
  size_t I = 0;
  // Whole blocks only: a block read at the tail would run past the end of the text, so the last
  // bytes go one by one through kLineMarks.
  for (; I + plat::kScanBlock <= N; I += plat::kScanBlock) {
    if (plat::MatchMask16(P + I, "\t") != 0) Marks |= 1;
    if (plat::MatchMask16(P + I, "'{(") != 0) Marks |= 2;
  }
  for (; I < N; ++I) Marks |= kLineMarks[static_cast<unsigned char>(P[I])];
  const bool Tab = (Marks & 1) != 0;
  const bool Opener = (Marks & 2) != 0;
  if (!Tab) return {Text, Opener};
  Scratch.clear();
  for (char C : Text) {
    if (C == '\t') {
      Scratch += "  ";
    } else {
      Scratch += C;
    }
  }
  return {Scratch, Opener};
}

// Depth is a uint8_t. A unit used at depth 255 stays at 255; wrapping to 0 would make it pass for
// the main module.
constexpr uint8_t kMaxDepth = 255;
// Bounds of one module with all its include files: far beyond real code
// (the largest real units have some hundred thousand lines).
constexpr int32_t kMaxModuleFiles = 100000;
constexpr int32_t kMaxModuleLines = 20000000;

}  // namespace

// Keeps one step on the list's walk stack for the length of a scope, so that an exception leaving
// a parse takes the step off too. Guards nest, the last made being the first to end, so pop_back
// removes the guard's own step.
class TSourceModuleList::TWalkGuard {
 public:
  TWalkGuard(TSourceModuleList& L, const TSourceModule& M, bool Interface, bool InterfaceParse)
      : FWalk(L.FWalk), FIndex(L.FWalk.size()) {
    // FIndex was set from the size before this push, which is the place of the new step: with
    // three steps on the stack it is 3.
    FWalk.push_back(TWalkStep{&M, Interface, InterfaceParse});
  }
  ~TWalkGuard() { FWalk.pop_back(); }
  TWalkGuard(const TWalkGuard&) = delete;
  TWalkGuard& operator=(const TWalkGuard&) = delete;
  // The module has its interface and goes on with its implementation.
  void EnterImplementation() { FWalk[FIndex].Interface = false; }

 private:
  std::vector<TWalkStep>& FWalk;
  // An index and not a reference to the step, because nested guards push further steps and may
  // move the vector's storage.
  size_t FIndex;
};

// --- TSourceModule: creation ------------------------------------------------------

TSourceModule::TSourceModule(TSourceModuleList& Modules, uint8_t ADepth, IAllSourceObjects* ASourceObjects,
                             ICodeStructures* AStructures, std::string_view ABaseFolder, std::string_view AGivenPath,
                             std::string_view AModuleName, TDirectiveHandler* ADirectiveHandler, uint8_t Kind)
    : FormLines(this, nullptr), Lines(this, ADirectiveHandler), FModules(&Modules) {
  // Any other kind leaves both flags false, which is the state of a unit.
  IsPackage = Kind == mkPackage;
  IsProgram = Kind == mkProgram;
  this->Depth = ADepth;
  this->DirectiveHandler = ADirectiveHandler;
  this->BaseFolder = ABaseFolder;

  const TAnalysisGlobals& G = Modules.Globals();
  Folders = TModuleFolders(this->BaseFolder, Modules.SearchFolders(G.Settings.SearchPath));
  AddDelimitedText(G.Settings.SkippedFiles, SkippedFiles, true);

  this->Structures = AStructures;
  this->SourceObjects = ASourceObjects;
  this->ModuleName = AModuleName;
  // A System module does not pass PassesModuleFilter, so LoadAndParse neither locates nor parses a
  // file for it.
  IsSystem = this->ModuleName == "System";

  this->GivenPath = AGivenPath;
  if (this->GivenPath.empty()) {
    // A unit created without a path takes the one recorded for its name from a uses clause.
    // FromUsesPath remembers this, because LocateModuleFile then also searches that file's folder,
    // and falls back to the unit name when the file is missing.
    const int32_t At = Modules.UnitPathIndexOf(this->ModuleName);
    // The position comes from UnitPathNames but is used in the parallel list UnitPaths, hence the
    // test against the latter's count.
    if (At >= 0 && At < Modules.UnitPaths.GetCount()) {
      std::string Path = Modules.UnitPaths.Get(At);
      if (IsRelativePath(Path)) Path = CanonicalPath(this->BaseFolder, Path);
      this->GivenPath = Path;
      FromUsesPath = true;
    }
  }
  InterfaceUseMarks.reserve(64);
  ImplementationUseMarks.reserve(64);
}

TSourceModule::~TSourceModule() = default;

// Makes a module, gives its ownership to the list and sets its index before a parser is created
// for it. The list holds pointers, so the returned reference outlasts later growth. SourceObjects
// and ParserFactory may be null; the module then has no object entry or no parser.
TSourceModule& TSourceModule::Create(TSourceModuleList& Modules, uint8_t Depth, IAllSourceObjects* SourceObjects,
                                     ICodeStructures* Structures, std::string_view BaseFolder,
                                     std::string_view GivenPath, std::string_view ModuleName,
                                     TDirectiveHandler* DirectiveHandler, uint8_t Kind) {
  std::unique_ptr<TSourceModule> Owned(new TSourceModule(Modules, Depth, SourceObjects, Structures, BaseFolder,
                                                         GivenPath, ModuleName, DirectiveHandler, Kind));
  // Taken before the move below empties Owned; the module itself stays at its address.
  TSourceModule& M = *Owned;
  M.ModIdx = Modules.Append(M.ModuleName, std::move(Owned));
  TSourceObjectEntry* Entry =
      M.SourceObjects != nullptr ? M.SourceObjects->ModuleEntry(M.ModuleName, M.ModIdx) : nullptr;
  if (Modules.ParserFactory != nullptr) M.FParser = Modules.ParserFactory->CreateParser(M, Entry);
  return M;
}

TAnalysisGlobals& TSourceModule::Globals() const { return FModules->Globals(); }

// --- helpers -------------------------------------------------------------------------

void TSourceModule::Message(std::string_view Prefix, std::string_view Name) const {
  // The probe of ScanInterfaceUsesOfFile reads files silently.
  if (FScanOnly) return;
  const TAnalysisGlobals& G = Globals();
  if (G.Callbacks.OnMessage) G.Callbacks.OnMessage(G.Callbacks.MessageUserData, Prefix, Name);
}

TLocatorContext TSourceModule::LocatorContext() const {
  TAnalysisGlobals& G = Globals();
  return TLocatorContext{G.Settings.Target, G.Settings.SkippedFolders.get(), &FModules->Resolver};
}

// Built from Lines on the first call and kept until RescanLines or FreeStatementBuffer drops it,
// which also ends the views handed out. The flag, not emptiness, tells whether it was built, so an
// empty text is not built again.
std::string_view TSourceModule::ParserText() {
  if (!FHasParserText) {
    FParserText.clear();
    Lines.SaveToStream(FParserText);
    FHasParserText = true;
  }
  return FParserText;
}

// Records the tokens of ParserText once and serves them until the text is dropped. The tokenizer
// is shared by the modules of the list, so its name and source are set anew for each recording.
const TTokenStream& TSourceModule::Tokens() {
  if (!FTokens) {
    auto Stream = std::make_unique<TTokenStream>();
    TAnsiTokenizer& Tokenizer = FModules->Tokenizer();
    Tokenizer.SourceName = ModuleName;  // named in its "Line too long" message
    Tokenizer.SetSource(ParserText());
    Stream->Record(Tokenizer, Globals().Callbacks.Cancel);
    // Detaches the shared tokenizer from FParserText, which may be cleared while the tokenizer
    // lives on.
    Tokenizer.SetSource(std::string_view());
    // Kept only after a complete recording: if Record throws, FTokens stays empty and the next
    // call starts over.
    FTokens = std::move(Stream);
  }
  return *FTokens;
}

// Answers false once the parser has been released, whereas IsProgram and IsPackage keep what the
// constructor set.
bool TSourceModule::ParserReportsProgram() const { return FParser && FParser->IsProgramLibraryOrPackage(); }

std::string TSourceModule::FormFileName() const { return ExtractFileName(FormFile); }

// Sorts a resource name into the form file or the linked files; a leading "*" stands for the
// module name. In module Main "*.dfm" becomes "Main.dfm" and sets FormExt to ".dfm", while "*.res"
// becomes "Main.res" in LinkedFiles. A later form name replaces an earlier one.
void TSourceModule::AddResourceFile(std::string_view FileName) {
  std::string Name(FileName);
  if (!Name.empty() && Name[0] == '*') Name = ModuleName + Name.substr(1);
  const std::string Ext = plat::UpperCaseUtf8(ExtractFileExt(Name));
  if (Ext == ".DFM" || Ext == ".FMX" || Ext == ".XFM" || Ext == ".NFM") {
    std::string Lower = Ext;
    // Ext is one of the four extensions above here, so lowering ASCII letters is enough.
    for (char& C : Lower) {
      if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + ('a' - 'A'));
    }
    FormExt = Lower;
    HasForm = true;
    FormFile = Name;
  } else {
    LinkedFiles.Add(Name);
  }
}

// Creates a unit one level deeper and takes it through LoadAndParse at once, so uses clauses are
// followed depth first. The module is in the list before it loads; a unit further down that names
// it back therefore finds it instead of creating it again.
TSourceModule& TSourceModule::CreateUsedModule(const std::string& Name) {
  const uint8_t ChildDepth = Depth < kMaxDepth ? static_cast<uint8_t>(Depth + 1) : kMaxDepth;
  TSourceModule& M = Create(*FModules, ChildDepth, SourceObjects, Structures, BaseFolder, std::string_view(), Name,
                            DirectiveHandler, mkUnit);
  M.LoadAndParse();
  return M;
}

void TSourceModule::ResolveUsedUnit(TUsedUnits& Uses, std::vector<TUsePosition>& Positions, TStringList& UseNames,
                                    int32_t I, TSourceModule*& Found, bool& Created) {
  TSourceModuleList& L = *FModules;
  // A copy, because loading the unit can rename this very entry through RenameToQualified.
  const std::string Name = Uses[static_cast<size_t>(I)].Name;
  const int32_t At = L.IndexOf(Name);
  Created = At < 0;
  if (Created) {
    Found = &CreateUsedModule(Name);
    if (!Found->QualifiedName.empty() && I < UseNames.GetCount()) UseNames.Put(I, Found->QualifiedName);
  } else {
    Found = &L.Module(At);
  }
  // The index of the module that stands for the name (an alias or a second
  // name of a file lends the index of the module it stands for).
  const auto Entry = static_cast<size_t>(I);
  if (Entry < Uses.size()) Uses[Entry].ModIdx = Found->ModIdx;
  if (Entry < Positions.size()) Positions[Entry].ModIdx = Found->ModIdx;
}

// Gives the module the name its file was found under, Utils becoming Lib.Utils for example, and
// rewrites the uses entries that name it. The list's name index keeps the short name, so a later
// lookup of the full name can lead to a second entry that takes over this module's index.
void TSourceModule::RenameToQualified(const std::string& Candidate) {
  TSourceModuleList& L = *FModules;
  QualifiedName = Candidate;
  const auto Replace = [&](TUsedUnits& List) {
    for (TNamedModule& Entry : List) {
      if (AnsiSameText(Entry.Name, ModuleName)) Entry.Name = Candidate;
    }
  };
  for (int32_t I = 0; I < L.Count(); ++I) {
    TSourceModule& Other = L.Module(I);
    if (&Other == this || Other.Parser() == nullptr) continue;
    Replace(Other.InterfaceUses);
    Replace(Other.ImplementationUses);
  }
  for (int32_t I = 0; I < L.MainModuleUses.GetCount(); ++I) {
    if (AnsiSameText(L.MainModuleUses.Get(I), ModuleName)) L.MainModuleUses.Put(I, Candidate);
  }
  // Changed last, since the loops above compare with the old name.
  ModuleName = Candidate;
}

// Looks for the module's file by its given path first, then by its name, plain or under the
// namespaces. True means Path is a file to load. False with Stop means the name is an alias and
// ModIdx now points at the loaded module; false without Stop means no file was found.
bool TSourceModule::LocateModuleFile(std::string& Path, bool& Stop) {
  TSourceModuleList& L = *FModules;
  const TLocatorContext Ctx = LocatorContext();
  bool Excluded = false;
  Stop = false;
  if (!GivenPath.empty()) {
    // "src\Main.dpr" and "C:Main.dpr" count as paths, "Main.dpr" does not.
    const bool IsPath = GivenPath.find_first_of(":\\/") != std::string::npos;
    if (LocateFile(Ctx, GivenPath, BaseFolder, Folders, SkippedFiles, false, IsPath, Path, Excluded)) {
      // The folder of a file named in a uses clause is searched for its
      // include and form files.
      if (FromUsesPath) {
        const std::string Folder = ExcludeTrailingBackslash(ExtractFilePath(GivenPath));
        if (!Folder.empty()) Folders.Add(Folder);
      }
      return true;
    }
    // A file named in a uses clause that is not there (a project file
    // left behind when its units moved): the unit is looked up by its name
    // as if the clause named no file. A file that is there but refused (a
    // not-loaded folder, a skipped file name) stays refused.
    // LocateFile leaves Path at the last file it tried for GivenPath.
    if (!FromUsesPath || Excluded || Ctx.Resolver->FileExists(GivenPath) || Ctx.Resolver->FileExists(Path))
      return false;
  }
  std::vector<std::string> Candidates;
  // The name qualified by the current unit's namespace: not taken when it
  // stands for a module that would use itself or close a circle, nor when
  // the current unit names it in its uses clauses itself.
  std::string OwnNamespaceName;
  if (TNamespaceHandler* Ns = L.NamespaceHandler()) {
    bool Alias = false;
    int32_t Other = -1;
    Ns->Resolve(
        ModuleName, Alias, Other, [&L](std::string_view Name) { return L.IndexOf(Name); },
        [&L](int32_t Index) { return L.WouldUseItselfOrCircle(Index) || L.TopUsesByName(L.Module(Index).ModuleName); });
    // A dotted name whose own file is on the search path names that unit,
    // not a loaded unit that the name would give without its first part
    // (Lib.Shared beside a loaded Shared, used from Lib.Tools).
    if (Alias && ModuleName.find('.') != std::string::npos &&
        !AnsiSameText(L.Module(Other).ModuleName, ModuleName) &&
        LocateFile(Ctx, ModuleName, BaseFolder, Folders, SkippedFiles, true, false, Path, Excluded))
      return true;
    if (Alias) {
      IsAlias = true;
      ModIdx = Other;
      Stop = true;
      return false;
    }
    for (int32_t I = 0; I < Ns->TriedNames().GetCount(); ++I) Candidates.push_back(Ns->TriedNames().Get(I));
    OwnNamespaceName = Ns->UnitNamespaceCandidate(ModuleName);
  } else {
    Candidates.push_back(ModuleName);
  }
  // The first candidate that yields a file wins, so the order of TriedNames decides between names
  // that all exist.
  for (const std::string& Candidate : Candidates) {
    if (LocateFile(Ctx, Candidate, BaseFolder, Folders, SkippedFiles, true, false, Path, Excluded)) {
      // The file may be one a module of another name loaded already; else
      // its interface uses clause tells whether it would close a circle.
      TModIndex Loader = -1;
      // Only the candidate under the current unit's own namespace is tested. In Lib.Tools the name
      // Shared gives Lib.Shared, which is passed over if Lib.Tools names it itself or if taking it
      // would close a circle. For a loaded file the walk stack tells this, for any other a scan of
      // its uses clause.
      if (!OwnNamespaceName.empty() && AnsiSameText(Candidate, OwnNamespaceName) &&
          (L.TopUsesByName(Candidate) ||
           (L.FindByFile(Path, Loader) ? L.WouldUseItselfOrCircle(Loader) : InterfaceUsesCloseCircle(Path)))) {
        continue;
      }
      if (!AnsiSameText(Candidate, ModuleName)) RenameToQualified(Candidate);
      return true;
    }
  }
  return false;
}

// Tells whether the file at Path, if it were loaded now, would use a module whose interface is
// still waiting on the walk stack. With interface steps for A and B, a file whose interface uses A
// closes a circle. Without an interface step on top the file is not even read.
bool TSourceModule::InterfaceUsesCloseCircle(const std::string& Path) {
  TSourceModuleList& L = *FModules;
  const std::vector<const TSourceModule*> Chain = L.InterfaceChain();
  if (Chain.empty()) return false;
  const TScannedUses* Scan = L.ScannedInterfaceUses(Path);
  if (Scan == nullptr) Scan = &L.KeepScannedInterfaceUses(Path, ScanInterfaceUsesOfFile(Path));
  // Each name stands for what the file's own module would find for it: a
  // module of that name, else one under the namespaces (the file's unit
  // namespace among them). Resolve's candidate list is not read afterwards:
  // LocateModuleFile took its copy before.
  TNamespaceHandler* Ns = L.NamespaceHandler();
  const std::string Saved = Ns != nullptr ? Ns->UnitNamespace() : std::string();
  // The handler has one unit namespace for the whole run: it is lent to the scanned file while its
  // names are resolved and put back below.
  if (Ns != nullptr && !Scan->Namespace.empty()) Ns->SetUnitNamespace(Scan->Namespace);
  bool Closes = false;
  for (size_t I = 0; I < Scan->Names.size() && !Closes; ++I) {
    const std::string& Name = Scan->Names[I];
    TModIndex Index = L.IndexOf(Name);
    if (Index < 0 && Ns != nullptr) {
      bool Alias = false;
      Ns->Resolve(Name, Alias, Index, [&L](std::string_view Candidate) { return L.IndexOf(Candidate); });
      if (!Alias) Index = -1;
    }
    // Goes through the entry's own ModIdx, because an alias entry carries the index of the module
    // it stands for.
    const TModIndex Target = Index >= 0 ? L.Module(Index).ModIdx : kNoModule;
    for (const TSourceModule* M : Chain) {
      // The name is compared too, since the list's index does not know a module by the qualified
      // name it was given later, and Target is then no module.
      if ((Target >= 0 && M->ModIdx == Target) || AnsiSameText(M->ModuleName, Name)) Closes = true;
    }
  }
  if (Ns != nullptr) Ns->SetUnitNamespace(Saved);
  return Closes;
}

// Reads the interface uses clause of a file through a temporary module that is not entered in the
// list. The handler's unit namespace is put back afterwards, and the two unit-path lists are cut
// to their former length. A file that raises EKivError gives an empty result and so closes no
// circle.
TScannedUses TSourceModule::ScanInterfaceUsesOfFile(const std::string& Path) {
  TSourceModuleList& L = *FModules;
  TScannedUses Scan;
  if (L.ParserFactory == nullptr) return Scan;
  TNamespaceHandler* Ns = L.NamespaceHandler();
  const std::string SavedNamespace = Ns != nullptr ? Ns->UnitNamespace() : std::string();
  const int32_t PathNames = L.UnitPathNames.GetCount();
  const int32_t Paths = L.UnitPaths.GetCount();
  {
    const uint8_t ChildDepth = Depth < kMaxDepth ? static_cast<uint8_t>(Depth + 1) : kMaxDepth;
    TSourceModule Probe(L, ChildDepth, nullptr, nullptr, BaseFolder, Path, ExtractFileBaseName(Path),
                        DirectiveHandler, mkUnit);
    Probe.FScanOnly = true;
    Probe.FParser = L.ParserFactory->CreateParser(Probe, nullptr);
    // Emptied first, so that the namespace read after the parse comes from this file and is not
    // left over from the current unit.
    if (Ns != nullptr) Ns->SetUnitNamespace(std::string_view());
    try {
      // LoadSource takes its file index as FileCount - 1, so the file must be listed and counted
      // before the call: one file gives index 0.
      Probe.FileList.Add(Path);
      Probe.FileCount = Probe.FileList.GetCount();
      Probe.LoadSource(Path, false);
      Probe.Lines.ScanLines();
      if (Probe.FParser) Probe.FParser->ParseInterface(Probe.ParserText(), true, false, false);
      if (Ns != nullptr) Scan.Namespace = Ns->UnitNamespace();
      for (const TNamedModule& Used : Probe.InterfaceUses) Scan.Names.push_back(Used.Name);
    } catch (const EKivError&) {
      Scan = TScannedUses();
    }
  }
  if (Ns != nullptr) Ns->SetUnitNamespace(SavedNamespace);
  while (L.UnitPathNames.GetCount() > PathNames) L.UnitPathNames.Delete(L.UnitPathNames.GetCount() - 1);
  while (L.UnitPaths.GetCount() > Paths) L.UnitPaths.Delete(L.UnitPaths.GetCount() - 1);
  return Scan;
}

// --- LoadAndParse ------------------------------------------------------------------------

void TSourceModule::LoadAndParse() {
  // The order carries the whole method: units of the interface uses, own interface,
  // implementations those units still owe, units of the implementation uses, own implementation. A
  // unit created on the way has run through all of this itself before the call returns.
  TSourceModuleList& L = *FModules;
  TAnalysisGlobals& G = Globals();
  // MainModuleUses belongs to one main module: PassesModuleFilter reads it in mode 1, so names
  // from a former one must not remain.
  if (Depth == 0) L.MainModuleUses.Clear();

  if (PassesModuleFilter()) {
    std::string Path;
    bool Stop = false;
    const bool Located = LocateModuleFile(Path, Stop);
    if (Stop) return;  // an alias: nothing more happens
    TModIndex Other = -1;
    // The entry itself stays unloaded; it only leads its name to the index of the module that
    // holds the text.
    if (Located && L.FindByFile(Path, Other)) {
      ModIdx = Other;  // another module already loaded this file
    } else if (Located) {
      // Load.
      FileList.Add(Path);
      FileCount = FileList.GetCount();
      // Registered before anything is loaded, so that a unit reached through the uses clauses that
      // arrives at the same file takes this index.
      if (!IsSystem) L.RegisterModuleFile(Path, ModIdx);
      // Needs the file in FileList, and must precede LoadSource, where SearchTexts reads Reported.
      DecideReported();
      if (FParser) FParser->SetRecording(Reported);
      LoadSource(Path, false);
      Lines.ScanLines();
      const TLocatorContext Ctx = LocatorContext();
      for (int32_t I = 0; I < LinkedFiles.GetCount(); ++I) {
        std::string Linked;
        bool Excluded = false;
        if (LocateFile(Ctx, LinkedFiles.Get(I), BaseFolder, Folders, SkippedFiles, false, false, Linked, Excluded)) {
          LinkedFiles.Put(I, Linked);
        }
      }

      // Uses and parse.
      TSourceModuleList::TWalkGuard Walk(L, *this, true, false);
      // Scans no more than the uses clause: the units it names have to be taken up before the
      // interface itself can be parsed.
      ScanInterfaceUses();
      // In filter mode 1 the names of the implementation uses must be in MainModuleUses before any
      // unit is created; a unit missing from it would fail PassesModuleFilter and not be loaded.
      if (!ParserReportsProgram() && Depth == 0 && G.Settings.ModuleFilterMode == 1) ScanImplementationUses();
      for (int32_t I = 0; I < static_cast<int32_t>(InterfaceUses.size()); ++I) {
        TSourceModule* Found = nullptr;
        bool Created = false;
        ResolveUsedUnit(InterfaceUses, InterfaceUsePositions, InterfaceUseNames, I, Found, Created);
        if (!Created) ParseUsedInterface(*Found);
      }
      // A condition may name what a unit of the uses clause declares (a
      // Declared(...) test, a constant compared): the conditions are read
      // again now that those are parsed.
      RescanLines(ParserReportsProgram(), InterfaceUsesEnd);
      ParseInterface();
      if (InterfaceParsed) {
        // From here on a used unit may lead back to this one: the searches for circles stop at a
        // step that is no longer an interface step.
        Walk.EnterImplementation();
        for (size_t I = 0; I < InterfaceUses.size(); ++I) {
          const TModIndex Used = InterfaceUses[I].ModIdx;
          if (Used < 0 || Used >= L.Count()) continue;
          TSourceModule& U = L.Module(Used);
          // ParseUsedInterface stops after the interface, so a unit that was found rather than
          // created may still owe its implementation. An alias or a unit without a file is not
          // Loaded and is passed over.
          if (U.Loaded && U.InterfaceParsed && !U.ImplementationParsed) {
            U.ScanImplementationUses();
            U.ParseImplementation();
            U.FreeStatementBuffer();
          }
        }
        // The main module of filter mode 1 made this scan before its units were created.
        if (Depth != 0 || G.Settings.ModuleFilterMode != 1) ScanImplementationUses();
        for (int32_t I = 0; I < static_cast<int32_t>(ImplementationUses.size()); ++I) {
          TSourceModule* Found = nullptr;
          bool Created = false;
          ResolveUsedUnit(ImplementationUses, ImplementationUsePositions, ImplementationUseNames, I, Found, Created);
          if (!Created && Found->Loaded) {
            ParseUsedInterface(*Found);
            Found->ScanImplementationUses();
            Found->ParseImplementation();
            Found->FreeStatementBuffer();
          }
        }
        ParseImplementation();
        FreeStatementBuffer();
      }

      // The form file: located here, read and parsed by the form reader.
      if (!IsBorlandPascalTarget(G.Settings.Target) && HasForm && PassesModuleFilter() && !G.Settings.SkipFormFiles &&
          !ParserReportsProgram() && FileList.GetCount() > 0) {
        // The form is sought under the base name of the main file: "C:\App\Main.pas" with FormExt
        // ".dfm" gives "C:\App\Main.dfm". The resource name contributes just its extension.
        const std::string FormPath = ChangeFileExt(FileList.Get(0), FormExt);
        std::string Located2;
        bool Excluded = false;
        if (LocateFile(LocatorContext(), FormPath, BaseFolder, Folders, SkippedFiles, false, false, Located2,
                       Excluded)) {
          FormFile = Located2;
          if (L.FormReader != nullptr) L.FormReader->LoadAndParseForm(*this);
        }
      }
    } else {
      // No file: the module's parser has nothing to read, ever. A uses
      // clause naming many thousand units that no folder holds keeps none.
      FParser.reset();
    }
  }

  // A module with a loaded form keeps its parser until ReleaseParser.
  if (InterfaceParsed && ImplementationParsed && !FormLoaded) FParser.reset();
}

// --- LoadSource ------------------------------------------------------------------------------

void TSourceModule::SearchTexts(const std::string& FileName, const TSourceFileText& File) {
  TAnalysisGlobals& G = Globals();
  // LoadSource calls this for include files as well, and a hit names the file it was found in, not
  // the module.
  if (!G.Settings.SearchTexts || !Reported) return;
  const std::string Name = ExtractFileName(FileName);
  for (int32_t T = 0; T < G.Settings.SearchTexts->GetCount(); ++T) {
    const std::string& Text = G.Settings.SearchTexts->Get(T);
    if (Text.empty()) continue;
    bool Any = false;
    // An ASCII text goes through the prepared searcher; any other is looked for byte by byte in
    // the UTF-8 line.
    const bool Ascii = !HasNonAsciiChar(Text);
    TBmhSearcher Searcher;
    if (Ascii) Searcher.SetPattern(Text);
    for (size_t I = 0; I < File.LineCount(); ++I) {
      bool Hit;
      if (Ascii) {
        Searcher.SetText(File.Line(I));
        Hit = Searcher.FindFirst() >= 0;
      } else {
        Hit = File.Line(I).find(Text) != std::string::npos;
      }
      if (!Hit) continue;
      Any = true;
      // The line index, counted from zero, is padded to ten columns, so entries of one text and
      // file sort in line order: 41 is written after eight blanks. A text without a hit in the
      // file gives one miss with -1 instead.
      std::string Number = std::to_string(I);
      if (Number.size() < 10) Number.insert(0, 10 - Number.size(), ' ');
      if (G.Collected.SearchHits) G.Collected.SearchHits->Add(Text + ";" + Name + ";" + Number);
    }
    if (!Any && G.Collected.SearchMisses) G.Collected.SearchMisses->Add(Text + ";" + Name + ";-1");
  }
}

// Appends the lines of a file to Lines and calls itself where an include directive stands, so that
// included lines lie in reading order among the others. Each line keeps its file index and line
// number. The caller must have put the file at the end of FileList and set FileCount.
void TSourceModule::LoadSource(const std::string& FileName, bool IsInclude) {
  TSourceModuleList& L = *FModules;
  TAnalysisGlobals& G = Globals();
  // The index of this file in FileList: every line of the file carries it,
  // also the lines that follow a nested include.
  const int32_t FileIndex = FileCount - 1;
  // Room for the elements of a module that has a file: a unit no folder
  // holds (a uses clause may name thousands) takes none.
  if (!IsInclude) ContextItems.reserve(1024);

  // The chain of files being loaded: an include file that leads back to a
  // file of the chain is a circular reference. (A set: a chain of thousands
  // of files is not searched through for every include.)
  struct TPop {
    std::unordered_multiset<std::string>& Chain;
    const std::string Name;
    // Runs when an exception leaves LoadSource too, so the chain holds just the files still being
    // loaded. Erasing through the iterator removes one entry; erasing by name would remove equal
    // ones with it.
    ~TPop() {
      if (const auto It = Chain.find(Name); It != Chain.end()) Chain.erase(It);
    }
  } Pop{FIncludeChain, plat::UpperCaseUtf8(FileName)};
  FIncludeChain.insert(Pop.Name);

  // Held to the end of the call, because the lines walked below are views into this text.
  TSourceFileTextPtr Text;
  TIncludeFileCache& Cache = L.IncludeFileCache();
  // Several modules may include the same file, so include files are kept in the run's cache; a
  // module's main file is read directly and not entered there.
  if (IsInclude) Text = Cache.GetLines(FileName);
  if (!Text) {
    Text = LoadSourceFile(FileName, L.Resolver, L.AnsiDecoder());
    if (IsInclude) Cache.Add(FileName, Text);
  }

  FileEncodings.push_back(Text->Encoding);
  Message("Loading ", ExtractFileName(FileName));
  // The counts are kept as long as FileList, so one index serves both: with three files listed
  // there are three counts, and this file fills entry 2.
  if (FileIndex >= 0 && FileIndex < FileList.GetCount()) {
    FileLineCounts.resize(static_cast<size_t>(FileList.GetCount()), 0);
    FileLineCounts[static_cast<size_t>(FileIndex)] = static_cast<int32_t>(Text->LineCount());
  }

  // UTF-16 counts as UTF-8; a module turns UTF-8 as soon as one of its files is.
  TTextEncoding Enc = Text->Encoding;
  if (Enc == TTextEncoding::Unicode || Enc == TTextEncoding::BigEndianUnicode) Enc = TTextEncoding::Utf8;
  // None is the state before the first file, which sets the encoding. A later ANSI file leaves a
  // UTF-8 module as it is.
  if (Lines.Encoding == TTextEncoding::None) {
    Lines.Encoding = Enc;
  } else if (Lines.Encoding == TTextEncoding::Ansi && Enc == TTextEncoding::Utf8) {
    Lines.MarkAsUtf8();
  }

  SearchTexts(FileName, *Text);

  const std::string StarName = QualifiedName.empty() ? ModuleName : QualifiedName;
  // Passed to LocateFile as the base folder, so an include is sought from the file that names it
  // and not from the module's main file.
  const std::string Folder = ExtractFilePath(FileName);
  const TLocatorContext Ctx = LocatorContext();
  std::string IncName, Directive, After, Before;
  size_t AfterAt = 0;
  // Lives across the lines of this file, so that a directive inside a comment opened lines before
  // is not taken for an include. A nested file starts with a state of its own.
  TCommentState Comment = TCommentState::None;
  std::string Scratch;
  Lines.Reserve(Text->Text.size(), Text->LineCount());
  for (size_t I = 0; I < Text->LineCount(); ++I) {
    const auto LineNo = static_cast<int32_t>(I);
    const TPreparedLine Prepared = PrepareSourceLine(Text->Line(I), Scratch);
    // May view Scratch; a nested LoadSource has its own buffer and leaves this one alone.
    std::string_view Rest = Prepared.Text;
    bool MayHold = Prepared.HasOpenerOrQuote;
    for (;;) {
      bool Found = false;
      // Lines without an opener or a quote can neither hold a directive nor
      // open a comment or a multi-line literal.
      if (Comment != TCommentState::None || MayHold) {
        try {
          Found = FindIncludeDirective(G.Settings.Target, StarName, Rest, IncName, Directive, After, Before, Comment,
                                       &AfterAt);
        } catch (const EIncludeBroken&) {
          throw EOwnHandledError("$I-directive broken at line " + std::to_string(I + 1) + " in " +
                                 plat::ToNativePath(FileName));
        }
      }
      if (!Found) {
        // Reached with an empty Rest as well: a line holding nothing but an include directive
        // passes an empty line after the included ones.
        Lines.AddLine(Rest, FileIndex, LineNo);
        break;
      }
      // Brings "inc/a.inc" and "inc\a.inc" to one spelling before the file is located.
      std::replace(IncName.begin(), IncName.end(), '/', '\\');
      if (!Before.empty()) Lines.AddLine(Before, FileIndex, LineNo);
      std::string Path;
      bool Excluded = false;
      const bool AddPas = ExtractFileExt(IncName).empty();
      if (!LocateFile(Ctx, IncName, Folder, Folders, SkippedFiles, AddPas, false, Path, Excluded)) {
        // The pre-scan reports a missing include file that is active code.
        if (!Excluded) Lines.AddLine(Directive, FileIndex, LineNo);
      } else if (!AnsiSameText(Path, FileName)) {
        // When A includes B and B includes A, the chain holds both while B is read, so the second
        // A is met here and loading stops.
        if (FIncludeChain.contains(plat::UpperCaseUtf8(Path))) {
          throw EOwnHandledError("Circular reference between " + plat::ToNativePath(Path) + " and " +
                                 plat::ToNativePath(FileName));
        }
        // Include files that include others several times grow a module
        // exponentially: stop such a module before it exhausts memory.
        if (FileList.GetCount() >= kMaxModuleFiles || Lines.Count() >= kMaxModuleLines) {
          throw EOwnHandledError("Too many included lines in " + ModuleName + " (at " + IncName + ")");
        }
        FileList.Add(Path);
        FileCount = FileList.GetCount();
        LoadSource(Path, true);
        // The nested call announced its own file; this names the outer one again as the file now
        // being read.
        Message("Loading ", ExtractFileName(FileName));
      }
      // An include of the file itself is skipped. The rest of the line, trimmed,
      // is a view: a line of many includes is not copied for each of them.
      Rest = TrimView(Rest.substr(AfterAt));
      MayHold = HasOpenerOrQuote(Rest);
    }
  }
  Loaded = true;
}

// --- Passes ------------------------------------------------------------------------------------

void TSourceModule::ScanInterfaceUses() {
  if (InterfaceParsed || !PassesModuleFilter()) return;
  // Programs and packages have no implementation part, so the later passes must find both steps
  // done.
  if (IsProgram || IsPackage) {
    ImplementationParsed = true;
    ImplementationUsesScanned = true;
  }
  if (!UsesScanned && Lines.Count() > 0 && FParser) {
    try {
      // True asks for the uses clause of the interface alone; ScanImplementationUses passes false
      // for that of the implementation.
      FParser->ParseInterface(ParserText(), true, IsPackage, IsProgram);
    } catch (const EParserError& E) {
      // The name is added because the unit may lie deep below the main module, where the parser's
      // text alone would not show which module failed.
      throw EParserError(std::string(E.what()) + " in " + (QualifiedName.empty() ? ModuleName : QualifiedName));
    }
    UsesScanned = true;
  }
  if (Depth == 0) {
    for (const TNamedModule& Used : InterfaceUses) FModules->MainModuleUses.Add(Used.Name);
  }
}

// Waits as a rule until the interface is parsed. The main module in filter mode 1 is let through
// earlier, since its names decide which units pass the filter. The flag ImplementationUsesScanned
// keeps a second call from scanning or adding names again.
void TSourceModule::ScanImplementationUses() {
  if (!PassesModuleFilter() || ImplementationParsed || ParserReportsProgram()) return;
  const TAnalysisGlobals& G = Globals();
  if (((Depth == 0 && G.Settings.ModuleFilterMode == 1) || InterfaceParsed) && !ImplementationUsesScanned &&
      Lines.Count() > 0 && FParser) {
    try {
      FParser->ParseInterface(ParserText(), false, IsPackage, IsProgram);
    } catch (const EParserError& E) {
      throw EParserError(std::string(E.what()) + " in " + ModuleName);
    }
    ImplementationUsesScanned = true;
    if (Depth == 0) {
      for (const TNamedModule& Used : ImplementationUses) FModules->MainModuleUses.Add(Used.Name);
    }
  }
}

void TSourceModule::RaiseCircularReference(const TSourceModule& Used) const {
  throw EOwnHandledError("Circular reference between " + Used.ModuleName + " and " + ModuleName);
}

// Brings a used unit to a parsed interface before this module relies on it. An alias or a unit
// without a file is not Loaded and is skipped. If the unit's own interface parse is waiting for
// this one, EOwnHandledError is thrown instead of recursing without end.
void TSourceModule::ParseUsedInterface(TSourceModule& Used) {
  if (!Used.Loaded || Used.InterfaceParsed) return;
  if (FModules->InterfaceWaitsOn(Used)) RaiseCircularReference(Used);
  Used.ScanInterfaceUses();
  Used.ParseInterface();
}

// Parses the interfaces this one uses, then its own, once. Its walk step is marked as an interface
// parse, which is the mark InterfaceWaitsOn looks for while the used units are being taken up.
void TSourceModule::ParseInterface() {
  if (!PassesModuleFilter() || InterfaceParsed || Lines.Count() == 0 || !FParser) return;
  TSourceModuleList& L = *FModules;
  TSourceModuleList::TWalkGuard Walk(L, *this, true, true);

  if (ParserReportsProgram()) {
    ImplementationParsed = true;
    ImplementationUsesScanned = true;
    Message("Parsing main module: ", ModuleName);
  } else {
    Message("Parsing unit interface: ", ModuleName);
  }

  for (size_t I = 0; I < InterfaceUses.size(); ++I) {
    // Copied, because creating the unit may rename the entry it came from.
    const std::string Name = InterfaceUses[I].Name;
    const int32_t At = L.IndexOf(Name);
    // A program or package cannot be used as a unit: one that bears the name does not count, and a
    // unit is created beside it.
    if (At < 0 || L.Module(At).IsProgram || L.Module(At).IsPackage) {
      TSourceModule& M = CreateUsedModule(Name);
      InterfaceUses[I].ModIdx = M.ModIdx;
      if (I < InterfaceUsePositions.size()) InterfaceUsePositions[I].ModIdx = M.ModIdx;
      const auto Entry = static_cast<int32_t>(I);
      if (!M.QualifiedName.empty() && Entry < InterfaceUseNames.GetCount()) {
        InterfaceUseNames.Put(Entry, M.QualifiedName);
      }
      continue;
    }
    TSourceModule& Found = L.Module(At);
    if (!Found.Loaded || Found.InterfaceParsed) continue;
    // A unit whose interface uses this one: the two wait for each other.
    bool Circular = false;
    for (size_t K = 0; K < Found.InterfaceUses.size() && !Circular; ++K) {
      const int32_t Back = L.IndexOf(Found.InterfaceUses[K].Name);
      // The index is compared besides the address, so that a second name of this module is
      // recognised too.
      Circular = Back >= 0 && (&L.Module(Back) == this || L.Module(Back).ModIdx == ModIdx);
    }
    if (Circular) RaiseCircularReference(Found);
    ParseUsedInterface(Found);
  }

  // Asked again, since a unit taken up above may use this one in its implementation and have its
  // interface parsed on the way.
  if (!InterfaceParsed && FParser) {
    try {
      FParser->ParseProjectHeading(ParserText(), ModIdx, IsPackage, IsProgram);
    } catch (const EParserError& E) {
      throw EParserError(std::string(E.what()) + " in " + ModuleName);
    }
    // Added at the moment the interface is complete, so the list is in the order of parsing: used
    // units stand before the module that waited for them.
    Globals().Collected.ParsedModuleNames.push_back(TNamedModule{ModuleName, ModIdx});
    InterfaceParsed = true;
  }
}

// Parses the implementation after the units of both uses clauses have their interfaces. Its walk
// step is not an interface step, so a unit met from here may use this one in turn without counting
// as a circle.
void TSourceModule::ParseImplementation() {
  if (!PassesModuleFilter() || ImplementationParsed || !FParser) return;
  const TAnalysisGlobals& G = Globals();
  // A module that is not reported leaves here unless ParseAllImplementations is set;
  // ImplementationParsed then stays false, and LoadAndParse does not release its parser.
  if (!(Reported || G.Settings.ParseAllImplementations) || ParserReportsProgram() || !InterfaceParsed ||
      Lines.Count() == 0) {
    return;
  }
  TSourceModuleList::TWalkGuard Walk(*FModules, *this, false, false);
  const auto LoadUses = [&](TUsedUnits& Uses, std::vector<TUsePosition>& Positions, TStringList& UseNames) {
    for (int32_t I = 0; I < static_cast<int32_t>(Uses.size()); ++I) {
      TSourceModule* Found = nullptr;
      bool Created = false;
      ResolveUsedUnit(Uses, Positions, UseNames, I, Found, Created);
      if (!Created) ParseUsedInterface(*Found);
    }
  };
  LoadUses(InterfaceUses, InterfaceUsePositions, InterfaceUseNames);
  LoadUses(ImplementationUses, ImplementationUsePositions, ImplementationUseNames);
  // The implementation's conditions see its own uses clause's units too.
  if (!ImplementationParsed) RescanLines(true, std::max(InterfaceUsesEnd, ImplementationUsesEnd));

  // Asked again, because taking up the used units may have come back to this module and finished
  // it.
  if (!ImplementationParsed && FParser) {
    Message("Parsing unit implementation: ", ModuleName);
    try {
      FParser->ParseImplementation(ParserText());
    } catch (const EParserError& E) {
      throw EParserError(std::string(E.what()) + " in " + ModuleName);
    }
    // Copied out of the parser, which LoadAndParse may release, since location queries still need
    // the position afterwards.
    ImplementationPos = FParser->ImplementationPos();
    FreeStatementBuffer();
    ImplementationParsed = true;
  }
}

// Reads the conditional directives again when Lines wants it, now that more units are known. Since
// the lines may differ afterwards, whatever was derived from the old text has to go. Callers give
// the end of the uses clauses read so far as KeptThrough.
void TSourceModule::RescanLines(bool Last, TTextPoint KeptThrough) {
  if (!Lines.RescanWanted()) return;
  Lines.RescanLines(Last, KeptThrough);
  // The tokens of the text read before go, and what the parser kept of them.
  if (FParser) FParser->FreeStatementBuf();
  FTokens.reset();
  FParserText.clear();
  FHasParserText = false;
}

// Drops text and tokens after a parse and, unlike RescanLines, also gives the text's memory back.
// ParserText and Tokens build them again from Lines when asked.
void TSourceModule::FreeStatementBuffer() {
  if (FParser) FParser->FreeStatementBuf();
  FTokens.reset();
  FParserText.clear();
  FParserText.shrink_to_fit();
  FHasParserText = false;
}

// Frees what loading and parsing needed. Lines, FileList and the uses lists stay, as the location
// queries read them.
void TSourceModule::ReleaseParser() {
  if (!IsSystem) FParser.reset();
  Folders.Clear();
  SkippedFiles.Clear();
  ContextItems.clear();
  ContextItems.shrink_to_fit();
}

// --- Reporting decisions ------------------------------------------------------------------------

void TSourceModule::DecideReported() {
  // The early returns in the two loops below leave it false: an excluded folder covers the
  // module's file.
  Reported = false;
  if (Depth == 0) {
    Reported = true;
    return;
  }
  const TAnalysisGlobals& G = Globals();
  const std::string Path = FileList.GetCount() > 0 ? FileList.Get(0) : std::string();
  std::string Folder = ExcludeTrailingBackslash(ExtractFilePath(Path));
  if (IsRelativePath(Folder)) Folder = CanonicalPath(BaseFolder, Folder);
  const std::string FileName = ExtractFileName(Path);
  if (!G.Settings.ExcludedFolders) {
    Reported = true;
    return;
  }
  const TStringList& Excluded = *G.Settings.ExcludedFolders;

  // A mask entry counts only when it lists the module's file.
  const auto Counts = [&](const std::string& Entry) {
    return !IsMaskEntry(Entry) || FileNameFound(Entry, FileName, &FModules->Resolver);
  };
  // With the entry "C:\Lib\Gen*.pas" both GenA.pas and Main.pas in C:\Lib match the folder given
  // here, but Counts then holds only for GenA.pas.
  const auto FolderOf = [](const std::string& Entry) {
    return IsMaskEntry(Entry) ? ExcludeTrailingBackslash(ExtractFilePath(Entry)) : Entry;
  };

  for (int32_t I = 0; I < Excluded.GetCount(); ++I) {
    const std::string& Entry = Excluded.Get(I);
    if (Entry.empty()) continue;  // an empty entry never covers every folder
    if (FolderMatches(Folder, FolderOf(Entry), IsCheckedEntry(Excluded, I)) && Counts(Entry)) return;
  }

  // The same without drive letters.
  const size_t Colon = Folder.find(':');
  // Lets an entry without a drive match: "\Lib" covers "C:\Lib\A.pas", whose folder is compared as
  // "\Lib". An entry that has a drive must still name the same one.
  if (Colon != std::string::npos) {
    const std::string FolderDrive = Folder.substr(0, Colon);
    const std::string FolderRest = Folder.substr(Colon + 1);
    for (int32_t I = 0; I < Excluded.GetCount(); ++I) {
      const std::string& Entry = Excluded.Get(I);
      const size_t EColon = Entry.find(':');
      const std::string Rest = EColon == std::string::npos ? Entry : Entry.substr(EColon + 1);
      // A rest of nothing or of a lone "\" would cover a whole drive, so it is left out of this
      // comparison.
      if (Rest.size() <= 1) continue;
      if (EColon != std::string::npos && !AnsiSameText(Entry.substr(0, EColon), FolderDrive)) continue;
      if (FolderMatches(FolderRest, FolderOf(Rest), IsCheckedEntry(Excluded, I)) && Counts(Entry)) return;
    }
  }
  Reported = true;
}

// Decides whether the module is located and parsed at all. Mode 2 admits the main module alone,
// mode 1 also the units it names, any other mode every module but System. In mode 1 the answer
// depends on how far MainModuleUses has been filled.
bool TSourceModule::PassesModuleFilter() const {
  if (IsSystem) return false;
  switch (Globals().Settings.ModuleFilterMode) {
    case 1: {
      if (Depth == 0) return true;
      const TStringList& Uses = FModules->MainModuleUses;
      if (Uses.IndexOf(ModuleName) >= 0) return true;
      for (int32_t I = 0; I < Uses.GetCount(); ++I) {
        // Lets a unit known by its short name pass when the uses clause gives the full one:
        // "Lib.Utils" ends with "Utils".
        if (Uses.Get(I).ends_with(ModuleName)) return true;
      }
      return false;
    }
    case 2:
      return Depth == 0;
    default:
      return true;
  }
}

// --- Per-line queries ------------------------------------------------------------------------------

int32_t TSourceModule::LineNumberAt(int32_t Pos) const { return Lines.FileLineAt(Pos) + 1; }

// Counts from zero, unlike LineNumberAt; FormLineNumberOfLoc adds the one.
int32_t TSourceModule::FormLineNumberAt(int32_t Pos) const { return FormLines.FileLineAt(Pos); }

// Kept without a caller yet: maps a line of the module's own file back to a line position, for LocOfFileLine.
int32_t TSourceModule::PosOfFileLine(int32_t Line) const { return Lines.PosOfFileLine(0, Line); }

std::string TSourceModule::FileNameAt(int32_t Pos) const {
  const int32_t Index = Lines.FileIndexAt(Pos);
  if (Index == -1) return std::string();
  if (Index < 0 || Index >= FileList.GetCount()) return "???";
  return FileList.Get(Index);
}

// Index 0 is the module's own file and answers with the module name; a line of an include file
// answers with that file's path.
std::string TSourceModule::SourceNameAt(int32_t Pos) const {
  const int32_t Index = Lines.FileIndexAt(Pos);
  if (Index == -1) return "???";
  if (Index == 0) return QualifiedName.empty() ? ModuleName : QualifiedName;
  if (Index < 0 || Index >= FileList.GetCount()) return "???";
  return FileList.Get(Index);
}

std::string_view TSourceModule::LineTextAt(int32_t Pos) const {
  return Pos >= 0 && Pos < Lines.Count() ? Lines.LineTextAt(Pos) : std::string_view();
}

bool TSourceModule::IsBlankOrCommentLine(int32_t Pos) const { return Lines.IsBlankOrCommentLine(Pos); }

bool TSourceModule::IsLineSuppressed(int32_t Pos) const { return Lines.IsLineSuppressed(Pos); }

bool TSourceModule::IsReportSuppressed(int32_t Pos, uint8_t Section, uint8_t Check) const {
  return Lines.IsReportSuppressed(Pos, Section, Check);
}

// Asked by line like the switches that follow, since a directive can change one in the middle of a
// file.
bool TSourceModule::ScopedEnumsAt(int32_t Pos) const { return Lines.ScopedEnumsAt(Pos); }
uint8_t TSourceModule::MinEnumSizeAt(int32_t Pos) const { return Lines.MinEnumSizeAt(Pos); }
uint8_t TSourceModule::RecordAlignAt(int32_t Pos) const { return Lines.RecordAlignAt(Pos); }
uint8_t TSourceModule::RuntimeChecksAt(int32_t Pos) const { return Lines.RuntimeChecksAt(Pos); }
bool TSourceModule::WritableConstsAt(int32_t Pos) const { return Lines.WritableConstsAt(Pos); }
bool TSourceModule::CompleteBoolEvalAt(int32_t Pos) const { return Lines.CompleteBoolEvalAt(Pos); }

int32_t TSourceModule::CountCodeLines(int32_t First, int32_t Last) const { return Lines.CountCodeLines(First, Last); }

// --- Duplicated statements ------------------------------------------------------------------------

bool TSourceModule::SuppressionEnabled() const { return Globals().Settings.SuppressionEnabled; }

// The qualifier is needed: the bare name would find this member instead of the free function.
bool TSourceModule::IsReportSuppressedAt(int32_t Line, uint8_t Section, uint8_t Check) const {
  return kiv::IsReportSuppressedAt(*FModules, TLoc{ModIdx, Line}, Section, Check);
}

void TSourceModule::AddDuplicateLine(const TDuplicateLine& Duplicate) {
  Globals().Collected.DuplicateLines.push_back(Duplicate);
}

// --- TSourceModuleList ---------------------------------------------------------------------------------

TSourceModuleList::TSourceModuleList(TAnalysisGlobals& Globals)
    : FGlobals(&Globals), FAnsi(std::make_unique<TAnsiDecoder>()) {}

// Written out because std::vector leaves open in which order its elements are destroyed.
TSourceModuleList::~TSourceModuleList() {
  // Modules from the last to the first.
  while (!FModules.empty()) FModules.pop_back();
}

// Splits the path anew only when it differs from the last one. A changed path gets a new list, so
// modules that hold the former one keep it unchanged.
std::shared_ptr<const TStringList> TSourceModuleList::SearchFolders(std::string_view SearchPath) {
  if (FSearchFolders == nullptr || FSearchPath != SearchPath) {
    auto Folders = std::make_shared<TStringList>();
    AddDelimitedText(SearchPath, *Folders, true);
    FSearchPath = SearchPath;
    FSearchFolders = std::move(Folders);
  }
  return FSearchFolders;
}

// Gives the first position of Name in UnitPathNames without walking the whole list each time.
// X.Read counts the entries already indexed, and a call first adds those that came since. Of equal
// names emplace keeps the earliest, as a search from the front would.
int32_t TSourceModuleList::UnitPathIndexOf(std::string_view Name) {
  TUnitPathIndex& X = FUnitPathIndex;
  // Fewer entries than were read means the list was shortened, so its index is built from the
  // start.
  if (X.Read > UnitPathNames.GetCount()) X = TUnitPathIndex{};
  for (; X.Read < UnitPathNames.GetCount(); ++X.Read) {
    const std::string& Entry = UnitPathNames.Get(X.Read);
    if (plat::IsAscii(Entry))
      X.Ascii.emplace(UpperCase(Entry), X.Read);
    else
      X.Others.push_back(X.Read);
  }
  // A character above ASCII may compare equal to an ASCII letter: such a
  // name, and the entries holding one, are compared as the list compares.
  if (!plat::IsAscii(Name)) return UnitPathNames.IndexOf(Name);
  int32_t Found = -1;
  if (const auto It = X.Ascii.find(UpperCase(Name)); It != X.Ascii.end()) Found = It->second;
  // Others is in rising order. With 5 found in the map and Others holding 2 and 7, entry 2 is
  // compared, since it would come first, and 7 ends the loop.
  for (const int32_t I : X.Others) {
    if (Found >= 0 && I > Found) break;
    if (AnsiSameText(UnitPathNames.Get(I), Name)) return I;
  }
  return Found;
}

// The index goes with the lists: new entries grown to the old length before the next lookup would
// otherwise pass for entries already read.
void TSourceModuleList::ClearUnitPaths() {
  UnitPathNames.Clear();
  UnitPaths.Clear();
  FUnitPathIndex = TUnitPathIndex{};
}

// Looks the name up without regard to case, under the spelling given to Append; a later change of
// ModuleName adds no key. Unknown names give -1.
int32_t TSourceModuleList::IndexOf(std::string_view Name) const {
  auto It = FFirstIndex.find(plat::UpperCaseUtf8(Name));
  return It == FFirstIndex.end() ? -1 : It->second;
}

// The index is the module's place in the list. An existing key is left alone, so with a program
// Main at 0 and a unit Main at 4, IndexOf answers 0.
int32_t TSourceModuleList::Append(std::string_view Name, std::unique_ptr<TSourceModule> Module) {
  const auto Index = static_cast<int32_t>(FModules.size());
  FModules.push_back(std::move(Module));
  FNames.emplace_back(Name);
  FFirstIndex.emplace(plat::UpperCaseUtf8(Name), Index);
  return Index;
}

// Kept without a caller in the product yet: the main file of a module, beside ModuleFileNameByIndex.
const std::string& TSourceModuleList::ModuleFileName(int32_t Index) const {
  // Static, so that a reference can be returned for a module without a file.
  static const std::string kEmpty;
  const TSourceModule& M = Module(Index);
  return M.FileList.GetCount() > 0 ? M.FileList.Get(0) : kEmpty;
}

// Leaves ModIdx untouched when no module has registered the file.
bool TSourceModuleList::FindByFile(std::string_view Path, TModIndex& ModIdx) const {
  auto It = FFileModule.find(plat::UpperCaseUtf8(Path));
  if (It == FFileModule.end()) return false;
  ModIdx = It->second;
  return true;
}

void TSourceModuleList::RegisterModuleFile(std::string_view Path, TModIndex ModIdx) {
  FFileModule.emplace(plat::UpperCaseUtf8(Path), ModIdx);
}

// The new decoder is made before the old one is released: an unknown code page throws and leaves
// the present decoder in place. Texts already decoded do not change.
void TSourceModuleList::SetAnsiCodePage(std::string_view CodePage) { FAnsi = std::make_unique<TAnsiDecoder>(CodePage); }

// Made on first use for the target set by then; a later change of the target has no effect on it.
// The keyword table comes first, as the tokenizer is created from it.
TAnsiTokenizer& TSourceModuleList::Tokenizer() {
  if (!FTokenizer) {
    FKeywords = std::make_unique<TKeywords>(FGlobals->Settings.Target);
    FTokenizer = CreateTokenizer(FGlobals->Settings.Target, *FKeywords);
  }
  return *FTokenizer;
}

// The cache belongs to the run's globals and not to this list, so it is made there if
// InstallSourceModules has not done so.
TIncludeFileCache& TSourceModuleList::IncludeFileCache() const {
  if (!FGlobals->IncludeFileCache) FGlobals->IncludeFileCache = MakeRunOwned<TIncludeFileCache>();
  return *FGlobals->IncludeFileCache;
}

// Goes down the walk stack while the steps are interface steps. With A parsing its interface and B
// above it, asking for A gives true. If B stands in its implementation the search ends there with
// false, since such a use may lead back.
bool TSourceModuleList::InterfaceWaitsOn(const TSourceModule& Used) const {
  for (size_t I = FWalk.size(); I-- > 0;) {
    const TWalkStep& Step = FWalk[I];
    if (!Step.Interface) return false;
    if (Step.Module == &Used && Step.InterfaceParse) return true;
  }
  return false;
}

// The top step counts in either part, because a unit cannot use itself at all. Steps below count
// only as long as interface steps follow one another from the top. ModIdx is compared, so an alias
// counts as the module it stands for.
bool TSourceModuleList::WouldUseItselfOrCircle(TModIndex Index) const {
  if (Index < 0 || Index >= Count()) return false;
  const TModIndex Target = Module(Index).ModIdx;
  for (size_t I = FWalk.size(); I-- > 0;) {
    const TWalkStep& Step = FWalk[I];
    if (Step.Module->ModIdx == Target && (I + 1 == FWalk.size() || Step.Interface)) return true;
    if (!Step.Interface) return false;
  }
  return false;
}

// The current unit is the top of the walk stack; with an empty stack no unit is being read and the
// answer is false.
bool TSourceModuleList::TopUsesByName(std::string_view Name) const {
  if (FWalk.empty()) return false;
  const TSourceModule& Top = *FWalk.back().Module;
  const auto Names = [&](const TUsedUnits& List) {
    for (const TNamedModule& Entry : List) {
      if (AnsiSameText(Entry.Name, Name)) return true;
    }
    return false;
  };
  return Names(Top.InterfaceUses) || Names(Top.ImplementationUses);
}

// Lists modules from the top of the walk down to the first implementation step: with A in its
// implementation and B and C in their interfaces, C and B. It is empty when the top step is an
// implementation.
std::vector<const TSourceModule*> TSourceModuleList::InterfaceChain() const {
  std::vector<const TSourceModule*> Chain;
  for (size_t I = FWalk.size(); I-- > 0 && FWalk[I].Interface;) Chain.push_back(FWalk[I].Module);
  return Chain;
}

const TScannedUses* TSourceModuleList::ScannedInterfaceUses(std::string_view Path) const {
  const auto It = FScannedUses.find(plat::UpperCaseUtf8(Path));
  return It == FScannedUses.end() ? nullptr : &It->second;
}

// Replaces an earlier scan of the same path and returns the kept copy, not the argument.
const TScannedUses& TSourceModuleList::KeepScannedInterfaceUses(std::string_view Path, TScannedUses Scan) {
  return FScannedUses.insert_or_assign(plat::UpperCaseUtf8(Path), std::move(Scan)).first->second;
}

TNamespaceHandler* TSourceModuleList::NamespaceHandler() const {
  return FGlobals->NamespaceHandler.get();
}

namespace {

// Turns an index outside the list, negative ones included, into null, so that the queries below
// can answer with a default.
const TSourceModule* ModuleOrNull(const TSourceModuleList& L, TModIndex ModIdx) {
  return ModIdx >= 0 && ModIdx < L.Count() ? &L.Module(ModIdx) : nullptr;
}

}  // namespace

std::string TSourceModuleList::ModuleNameByIndex(TModIndex ModIdx) const { return kiv::ModuleNameByIndex(*this, ModIdx); }

std::string TSourceModuleList::ModuleNameOfLoc(const TLoc& Loc) const { return kiv::ModuleNameOfLoc(*this, Loc); }

std::string TSourceModuleList::LocToText(const TLoc& Loc) const { return kiv::LocToText(*this, Loc); }

bool TSourceModuleList::IsLoaded(TModIndex ModIdx) const {
  const TSourceModule* M = ModuleOrNull(*this, ModIdx);
  return M != nullptr && M->Loaded;
}

std::vector<TModIndex> TSourceModuleList::UsedUnits(TModIndex ModIdx, bool Implementation) const {
  std::vector<TModIndex> Out;
  const TSourceModule* M = ModuleOrNull(*this, ModIdx);
  if (M == nullptr) return Out;
  const TUsedUnits& Uses = Implementation ? M->ImplementationUses : M->InterfaceUses;
  for (const TNamedModule& Used : Uses) Out.push_back(Used.ModIdx);
  return Out;
}

int32_t TSourceModuleList::ImplementationBeginsPosition(TModIndex ModIdx) const {
  const TSourceModule* M = ModuleOrNull(*this, ModIdx);
  return M != nullptr ? M->ImplementationPos : -1;
}

int32_t TSourceModuleList::CountCodeLines(TModIndex ModIdx, int32_t FromPosition, int32_t ToPosition) const {
  const TSourceModule* M = ModuleOrNull(*this, ModIdx);
  return M != nullptr ? M->CountCodeLines(FromPosition, ToPosition) : 0;
}

int32_t TSourceModuleList::LineNumberOfLoc(const TLoc& Loc) const { return kiv::LineNumberOfLoc(*this, Loc); }

// Text keeps its former value when the answer is false.
bool TSourceModuleList::LineTextOfLoc(const TLoc& Loc, std::string& Text) const {
  const TSourceModule* M = ModuleOrNull(*this, Loc.ModIdx);
  if (M == nullptr || Loc.Position < 0 || Loc.Position >= M->Lines.Count()) return false;
  Text = M->Lines.LineTextAt(Loc.Position);
  return true;
}

// The smallest of the three sizes, so that an index below it exists in each of the lists
// GetSubprogBody reads.
int TSourceModuleList::SubprogBodyCount(TModIndex ModIdx) const {
  const TSourceModule* M = ModuleOrNull(*this, ModIdx);
  if (M == nullptr) return 0;
  return static_cast<int>(std::min({M->SubprogStarts.size(), M->SubprogEnds.size(), M->Subprogs.size()}));
}

// Does not test its arguments: ModIdx must be a module of the list and Index lie below
// SubprogBodyCount.
void TSourceModuleList::GetSubprogBody(TModIndex ModIdx, int Index, int32_t& Begins, int32_t& Ends,
                                       TAbsSubprog*& Subprog) const {
  const TSourceModule& M = Module(ModIdx);
  const auto I = static_cast<size_t>(Index);
  Begins = M.SubprogStarts[I];
  Ends = M.SubprogEnds[I];
  Subprog = M.Subprogs[I];
}

int TSourceModuleList::SubprogBodyIndexAt(TModIndex ModIdx, int32_t Position) const {
  const TSourceModule* M = ModuleOrNull(*this, ModIdx);
  return M != nullptr ? M->SubprogBodyIndexAt(Position) : -1;
}

// A body ends where it begins until EndSubprogBody is told better. The running maxima never fall
// even where the positions do, which allows a binary search: begins of 10, 40, 25 give 10, 40, 40.
void TSourceModule::AddSubprogBody(int32_t Position, TAbsSubprog* Subprog) {
  FSubprogStartsMax.push_back(FSubprogStartsMax.empty() ? Position : std::max(FSubprogStartsMax.back(), Position));
  FSubprogEndsMax.push_back(FSubprogEndsMax.empty() ? Position : std::max(FSubprogEndsMax.back(), Position));
  SubprogStarts.push_back(Position);
  SubprogEnds.push_back(Position);
  Subprogs.push_back(Subprog);
}

// Searches from the back, so the latest body listed for Subprog gets the end. A routine that was
// not listed changes nothing.
void TSourceModule::EndSubprogBody(const TAbsSubprog* Subprog, int32_t Position) {
  // The routine closing is nearly always the last one listed.
  for (size_t I = Subprogs.size(); I-- > 0;) {
    if (Subprogs[I] != Subprog) continue;
    if (I >= SubprogEnds.size()) return;
    SubprogEnds[I] = Position;
    // A new end can raise the later maxima too. An outer body opened at 10 and an inner one closed
    // at 30 have maxima 10, 30; closing the outer at 90 makes them 90, 90.
    for (size_t J = I; J < SubprogEnds.size() && J < FSubprogEndsMax.size(); ++J)
      FSubprogEndsMax[J] = J == 0 ? SubprogEnds[J] : std::max(FSubprogEndsMax[J - 1], SubprogEnds[J]);
    return;
  }
}

TAbsSubprog* TSourceModule::SubprogBodyAt(int32_t Position) const {
  const int I = SubprogBodyIndexAt(Position);
  return I >= 0 ? Subprogs[static_cast<size_t>(I)] : nullptr;
}

// Of nested bodies the one listed first is given. With bodies 10 to 90 and 20 to 30, position 25
// gives Met 2 and Holds 0, so body 0; position 95 gives Holds 2, which is not below Met, so -1.
int TSourceModule::SubprogBodyIndexAt(int32_t Position) const {
  // The bodies met before one that begins after Position are those below
  // the first running maximum of begins above it; the first body holding
  // Position is the first whose running maximum of ends reaches it.
  const size_t Count = std::min({SubprogStarts.size(), SubprogEnds.size(), Subprogs.size(), FSubprogStartsMax.size(),
                                 FSubprogEndsMax.size()});
  const auto StartsEnd = FSubprogStartsMax.begin() + static_cast<std::ptrdiff_t>(Count);
  const auto EndsEnd = FSubprogEndsMax.begin() + static_cast<std::ptrdiff_t>(Count);
  const auto Met = std::upper_bound(FSubprogStartsMax.begin(), StartsEnd, Position) - FSubprogStartsMax.begin();
  const auto Holds = std::lower_bound(FSubprogEndsMax.begin(), EndsEnd, Position) - FSubprogEndsMax.begin();
  // Holds below Met also ensures that the body begins at or before Position; otherwise Position
  // lies before or between bodies.
  return Holds < Met ? static_cast<int>(Holds) : -1;
}

// Makes the list, the include cache and the namespace handler where they are missing, so a second
// call returns the same list. Globals.Modules is a plain pointer to it and owns nothing.
TSourceModuleList& InstallSourceModules(TAnalysisGlobals& Globals) {
  if (!Globals.SourceModules) {
    Globals.SourceModules = MakeRunOwned<TSourceModuleList>(Globals);
    Globals.Modules = Globals.SourceModules.get();
  }
  if (!Globals.IncludeFileCache) Globals.IncludeFileCache = MakeRunOwned<TIncludeFileCache>();
  if (!Globals.NamespaceHandler) Globals.NamespaceHandler = MakeRunOwned<TNamespaceHandler>();
  return *Globals.SourceModules;
}

// Makes nothing, unlike InstallSourceModules: a run without a list is an error of the caller and
// throws.
TSourceModuleList& SourceModulesOf(const TAnalysisGlobals& Globals) {
  if (!Globals.SourceModules) throw EKivError("The run has no source module list");
  return *Globals.SourceModules;
}

// --- Location text and report queries -------------------------------------------------------------

namespace {

bool IsUndefined(const TLoc& Loc) { return Loc.Position == -1 || Loc.ModIdx == -1; }

}  // namespace

std::string LocToText(const TSourceModuleList& Modules, const TLoc& Loc) {
  if (Loc.Position == -1) return "<undefined>";
  if (Loc.ModIdx == kSystemModule) return "<System>";
  const TSourceModule* M = ModuleOrNull(Modules, Loc.ModIdx);
  if (M == nullptr) return "<undefined>";
  return M->SourceNameAt(Loc.Position) + "(" + std::to_string(M->LineNumberAt(Loc.Position)) + ")";
}

// Inside an include file this is the file's name, not the module's: "C:\Lib\Defs.inc" gives
// "Defs.inc", while "Defs.pas" loses its extension.
std::string ModuleNameOfLoc(const TSourceModuleList& Modules, const TLoc& Loc) {
  if (Loc.ModIdx == kSystemModule) return "System";
  const TSourceModule* M = ModuleOrNull(Modules, Loc.ModIdx);
  if (M == nullptr) return std::string();
  std::string Name = ExtractFileName(M->SourceNameAt(Loc.Position));
  if (AnsiSameText(ExtractFileExt(Name), ".pas")) Name.resize(Name.size() - 4);
  return Name;
}

std::string FileNameOfLoc(const TSourceModuleList& Modules, const TLoc& Loc) {
  const TSourceModule* M = ModuleOrNull(Modules, Loc.ModIdx);
  return M != nullptr ? M->FileNameAt(Loc.Position) : std::string();
}

int32_t LineNumberOfLoc(const TSourceModuleList& Modules, const TLoc& Loc) {
  return LineNumberOfPos(Modules, Loc.Position, Loc.ModIdx);
}

// 0 stands for an unknown module.
int32_t LineNumberOfPos(const TSourceModuleList& Modules, int32_t Pos, TModIndex ModIdx) {
  const TSourceModule* M = ModuleOrNull(Modules, ModIdx);
  return M != nullptr ? M->LineNumberAt(Pos) : 0;
}

int32_t FormLineNumberOfLoc(const TSourceModuleList& Modules, const TLoc& Loc) {
  const TSourceModule* M = ModuleOrNull(Modules, Loc.ModIdx);
  return M != nullptr ? M->FormLineNumberAt(Loc.Position) + 1 : 0;
}

// Kept without a caller yet: the reverse of LineNumberOfLoc, for locating a file line given from outside.
TLoc LocOfFileLine(const TSourceModuleList& Modules, const TLoc& Loc) {
  // Loc.Position is read as a line of the module's own file here, and the result carries the
  // position in Lines, or -1 for an unknown module.
  const TSourceModule* M = ModuleOrNull(Modules, Loc.ModIdx);
  return TLoc{Loc.ModIdx, M != nullptr ? M->PosOfFileLine(Loc.Position) : -1};
}

std::string_view LineTextOfLoc(const TSourceModuleList& Modules, const TLoc& Loc) {
  const TSourceModule* M = ModuleOrNull(Modules, Loc.ModIdx);
  return M != nullptr ? M->LineTextAt(Loc.Position) : std::string_view();
}

// Moves on by one line at most: for "else" followed by "begin" the answer is "begin".
std::string SourceLineTextAt(const TSourceModuleList& Modules, const TLoc& Loc, bool SkipElseBegin) {
  if (Loc.Position == -1) return std::string();
  std::string Text = Trim(LineTextOfLoc(Modules, Loc));
  if (SkipElseBegin && (SameText(Text, "else") || SameText(Text, "begin"))) {
    Text = Trim(LineTextOfLoc(Modules, TLoc{Loc.ModIdx, Loc.Position + 1}));
  }
  return Text;
}

bool HasParenAfterInactiveNameAt(const TSourceModuleList& Modules, const TLoc& Loc, int32_t Column) {
  const TSourceModule* M = ModuleOrNull(Modules, Loc.ModIdx);
  return M != nullptr && M->Lines.HasParenAfterInactiveName(Loc.Position, Column);
}

// Kept without a caller yet: whether a location lies in its module's interface part.
bool IsInInterfacePart(const TSourceModuleList& Modules, const TLoc& Loc) {
  const TSourceModule* M = ModuleOrNull(Modules, Loc.ModIdx);
  return M != nullptr && Loc.Position < M->ImplementationPos;
}

// The three module lookups below have no caller yet; they stay as the list's free-function face beside ModuleNameByIndex.
TSourceModule& GetSourceModule(const TSourceModuleList& List, int32_t Index) { return List.Module(Index); }

TSourceModule* SourceModuleByIndex(const TSourceModuleList& Modules, TModIndex Index) {
  return Index >= 0 && Index < Modules.Count() ? &Modules.Module(Index) : nullptr;
}

const std::string& SourceModuleNameAt(const TSourceModuleList& List, int32_t Index) { return List.Name(Index); }

std::string ModuleNameByIndex(const TSourceModuleList& Modules, TModIndex Index) {
  if (Index == kSystemModule) return "System";
  const TSourceModule* M = ModuleOrNull(Modules, Index);
  return M != nullptr ? M->ModuleName : std::string();
}

// Entry 0 is the main file, since LoadAndParse lists it before LoadSource adds includes. A unit
// without a file gives an empty string.
std::string ModuleFileNameByIndex(const TSourceModuleList& Modules, TModIndex Index) {
  const TSourceModule* M = ModuleOrNull(Modules, Index);
  return M != nullptr && M->FileList.GetCount() > 0 ? M->FileList.Get(0) : std::string();
}

bool IsModuleReported(const TSourceModuleList& Modules, TModIndex Index) {
  const TSourceModule* M = ModuleOrNull(Modules, Index);
  return M != nullptr && M->Reported;
}

// Undefined, System and unknown locations count as not reported, so nothing is reported at a place
// that cannot be named.
bool IsLocNotReported(const TSourceModuleList& Modules, const TLoc& Loc) {
  if (IsUndefined(Loc) || Loc.ModIdx == kSystemModule) return true;
  const TSourceModule* M = ModuleOrNull(Modules, Loc.ModIdx);
  if (M == nullptr) return true;
  return !M->Reported || M->IsLineSuppressed(Loc.Position);
}

bool IsLocReported(const TSourceModuleList& Modules, const TLoc& Loc) { return !IsLocNotReported(Modules, Loc); }

// Asks for one check, where IsLocNotReported asks for the line as a whole; a module that is not
// reported suppresses every check.
bool IsCheckSuppressedAt(const TSourceModuleList& Modules, const TLoc& Loc, uint8_t Section, uint8_t Check) {
  if (IsUndefined(Loc) || Loc.ModIdx == kSystemModule) return true;
  const TSourceModule* M = ModuleOrNull(Modules, Loc.ModIdx);
  if (M == nullptr) return true;
  return !(M->Reported && !M->IsReportSuppressed(Loc.Position, Section, Check));
}

// Without a module to ask, range and overflow checks are both taken as on.
uint8_t RuntimeChecksAt(const TSourceModuleList& Modules, const TLoc& Loc) {
  const TSourceModule* M = IsUndefined(Loc) ? nullptr : ModuleOrNull(Modules, Loc.ModIdx);
  return M != nullptr ? M->RuntimeChecksAt(Loc.Position)
                      : static_cast<uint8_t>(TCodeLines::kRangeChecks | TCodeLines::kOverflowChecks);
}

// Without a module to ask, constants are taken as writable.
bool WritableConstsAt(const TSourceModuleList& Modules, const TLoc& Loc) {
  const TSourceModule* M = IsUndefined(Loc) ? nullptr : ModuleOrNull(Modules, Loc.ModIdx);
  return M == nullptr || M->WritableConstsAt(Loc.Position);
}

// Section 0 names no single check, so only the general test of the line applies.
bool IsReportSuppressedAt(const TSourceModuleList& Modules, const TLoc& Loc, uint8_t Section, uint8_t Check) {
  if (IsLocNotReported(Modules, Loc)) return true;
  return Section != 0 && IsCheckSuppressedAt(Modules, Loc, Section, Check);
}

// Section 0 or a null element suppresses nothing, yet an element whose run has no module list
// counts as suppressed. That test must come first, because SourceModulesOf throws without a list.
bool IsElementReportSuppressed(const TAbsElement* Element, uint8_t Section, uint8_t Check) {
  if (Section == 0 || Element == nullptr) return false;
  if (Element->Globals == nullptr || !Element->Globals->SourceModules) return true;
  return IsCheckSuppressedAt(SourceModulesOf(*Element->Globals), Element->GetDeclBegin(), Section, Check);
}

}  // namespace kiv
