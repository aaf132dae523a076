#include "source/IncludeFiles.h"

#include "foundation/SeparatedLists.h"
#include "foundation/TextRoutines.h"
#include "foundation/FilePaths.h"
#include "platform/ByteScan.h"
#include "platform/Paths.h"
#include "platform/Utf.h"

namespace kiv {

namespace {

bool IsSep(char C) { return C == '\\' || C == '/'; }

bool HasSep(std::string_view S) { return S.find_first_of("\\/") != std::string_view::npos; }

bool StartsWithSep(std::string_view S) { return !S.empty() && IsSep(S[0]); }

// Folder + "\" + Name, with a "\" added to the folder only when it has none.
std::string JoinPath(std::string_view Folder, std::string_view Name) {
  std::string Out(Folder);
  if (Out.empty() || !IsSep(Out.back())) Out += '\\';
  Out += Name;
  return Out;
}

bool FileExists(plat::TPathResolver& Resolver, std::string_view Path) {
  return !Path.empty() && Resolver.FileExists(Path);
}

// The text after the first ":" (empty when there is none).
std::string_view AfterDrive(std::string_view S) {
  const size_t P = S.find(':');
  return P == std::string_view::npos ? std::string_view() : S.substr(P + 1);
}

// Whether folder D lies in the not-loaded folder Entry (D equal to it, or
// below it when Subfolders).
bool InSkippedFolder(std::string_view D, std::string_view Entry, bool Subfolders) {
  return IsPathInFolder(D, Entry, Subfolders, true);
}

// 0-based position where the include file name starts after "$" at K, or
// npos when no include directive begins there.
size_t IncludeNameStart(std::string_view Line, size_t K) {
  // The directive needs a blank after its word; the name itself may be
  // empty here (the caller reports that).
  if (K + 1 < Line.size() && (Line[K] == 'I' || Line[K] == 'i') && Line[K + 1] == ' ') return K + 2;
  if (K + 7 < Line.size() && SameText(Line.substr(K, 7), "INCLUDE") && Line[K + 7] == ' ') return K + 8;
  return std::string_view::npos;
}

}  // namespace

// --- Locator -------------------------------------------------------------------

bool ResolveRelativeFile(plat::TPathResolver& Resolver, std::string& Path, std::string_view BaseFolder) {
  if (IsRelativePath(Path) && !BaseFolder.empty()) Path = CanonicalPath(BaseFolder, Path);

  if (Path.find(':') != std::string::npos || StartsWithSep(Path)) {
    bool PathTried = false;  // Path itself was just looked up, and missed
    if (StartsWithSep(Path)) {
      const std::string Candidate = (Path.size() == 1 || (Path.size() >= 2 && IsSep(Path[1])))
                                        ? Path
                                        : JoinPath(BaseFolder, std::string_view(Path).substr(1));
      if (FileExists(Resolver, Candidate)) {
        Path = ExpandPathWithDrive(Candidate);
        return true;
      }
      const std::string WithDrive = ExtractFileDrive(BaseFolder) + Path;
      if (FileExists(Resolver, WithDrive)) {
        Path = WithDrive;
        return true;
      }
      PathTried = WithDrive == Path;
    }
    if (!PathTried && FileExists(Resolver, Path)) {
      Path = ExpandPathWithDrive(Path);
      return true;
    }
  }

  if (!HasDrive(Path) && !Path.empty() && !StartsWithSep(Path)) {
    Path = JoinPath(BaseFolder, Path);
    if (FileExists(Resolver, Path)) {
      Path = ExpandPathWithDrive(Path);
      return true;
    }
  }
  return false;
}

TModuleFolders::TModuleFolders(std::string_view BaseFolder, std::shared_ptr<const TStringList> Shared)
    : FHasBase(true), FBase(BaseFolder), FShared(std::move(Shared)) {
  for (int32_t I = 0; FShared != nullptr && I < FShared->GetCount() && FSkipped < 0; ++I)
    if (AnsiSameText(FShared->Get(I), FBase)) FSkipped = I;
}

int32_t TModuleFolders::SharedCount() const {
  return FShared == nullptr ? 0 : FShared->GetCount() - (FSkipped >= 0 ? 1 : 0);
}

int32_t TModuleFolders::GetCount() const { return (FHasBase ? 1 : 0) + SharedCount() + FOwn.GetCount(); }

const std::string& TModuleFolders::Get(int32_t Index) const {
  if (FHasBase && Index-- == 0) return FBase;
  if (Index < SharedCount()) return FShared->Get(FSkipped >= 0 && Index >= FSkipped ? Index + 1 : Index);
  return FOwn.Get(Index - SharedCount());
}

int32_t TModuleFolders::IndexOf(std::string_view Folder) const {
  for (int32_t I = 0; I < GetCount(); ++I)
    if (AnsiSameText(Get(I), Folder)) return I;
  return -1;
}

void TModuleFolders::Clear() {
  FHasBase = false;
  FBase.clear();
  FShared.reset();
  FSkipped = -1;
  FOwn.Clear();
}

bool LocateFile(const TLocatorContext& Ctx, std::string_view Name, std::string_view BaseFolder, TModuleFolders& Folders,
                const TStringList& SkippedFiles, bool AddPasExtension, bool IsPath, std::string& Path,
                bool& Excluded) {
  plat::TPathResolver& Resolver = *Ctx.Resolver;
  Path = Name;
  bool Found = false;
  Excluded = false;

  if (IsBorlandPascalTarget(Ctx.Target)) {
    // Borland Pascal 7: file names of at most eight characters.
    const std::string Folder = ExtractFilePath(Path);
    const std::string FileName = ExtractFileName(Path);
    const std::string Ext = ExtractFileExt(FileName);
    const std::string Base = FileName.substr(0, FileName.size() - Ext.size());
    if (Utf8Length(Base) > 8) Path = Folder + CopyChars(Base, 1, 8) + Ext;
  }

  if (IsPath) {
    if (FileExists(Resolver, Path)) {
      Found = true;
    } else {
      Path = IsRelativePath(Path) && !BaseFolder.empty() ? CanonicalPath(BaseFolder, Path) : JoinPath(BaseFolder, Path);
      if (FileExists(Resolver, Path)) {
        Found = true;
        const std::string Folder = ExcludeTrailingBackslash(ExtractFilePath(Path));
        if (Folders.IndexOf(Folder) < 0) Folders.Add(Folder);
      }
    }
  } else {
    if (AddPasExtension) Path += ".pas";
    bool Done = false;
    if (HasSep(Path)) {
      std::string Candidate = Path;
      if (ResolveRelativeFile(Resolver, Candidate, BaseFolder)) {
        Path = Candidate;
        Found = Done = true;
      }
    }
    if (!Done) {
      if (IsRelativePath(Path)) {
        for (int32_t I = 0; I < Folders.GetCount() && !Found; ++I) {
          const std::string& F = Folders.Get(I);
          if (F.empty()) continue;  // an empty entry names no folder
          std::string Candidate = Path;
          if (ResolveRelativeFile(Resolver, Candidate, F)) {
            Path = Candidate;
            Found = true;
          }
        }
      } else {
        std::string Candidate = JoinPath(BaseFolder, Path);
        if (ResolveRelativeFile(Resolver, Candidate, BaseFolder)) {
          Path = Candidate;
          Found = true;
        }
        for (int32_t I = 0; I < Folders.GetCount() && !Found; ++I) {
          const std::string& F = Folders.Get(I);
          if (F.empty()) continue;
          Candidate = JoinPath(F, Path);
          if (ResolveRelativeFile(Resolver, Candidate, BaseFolder)) {
            Path = Candidate;
            Found = true;
          }
        }
      }
    }
  }

  if (!Found) return false;

  const std::string D = ExtractFilePath(Path);
  if (Ctx.SkippedFolders != nullptr) {
    const TStringList& Skipped = *Ctx.SkippedFolders;
    for (int32_t I = 0; I < Skipped.GetCount(); ++I) {
      const std::string& Entry = Skipped.Get(I);
      if (Entry.empty()) continue;  // an empty entry never covers every folder
      const bool Sub = reinterpret_cast<std::uintptr_t>(Skipped.GetObject(I)) == CheckedItemMark;
      if (InSkippedFolder(D, Entry, Sub)) {
        Excluded = true;
        return false;
      }
    }
    // The same without drives: refused, but not as excluded.
    const std::string_view DNoDrive = AfterDrive(D);
    if (!DNoDrive.empty()) {
      for (int32_t I = 0; I < Skipped.GetCount(); ++I) {
        const std::string& Entry = Skipped.Get(I);
        const std::string_view E = Entry.find(':') != std::string::npos ? AfterDrive(Entry) : std::string_view(Entry);
        if (E.size() <= 1) continue;
        const bool Sub = reinterpret_cast<std::uintptr_t>(Skipped.GetObject(I)) == CheckedItemMark;
        if (InSkippedFolder(DNoDrive, E, Sub)) return false;
      }
    }
  }
  if (SkippedFiles.IndexOf(ExtractFileName(Path)) >= 0) return false;
  return true;
}

// --- Include directives ----------------------------------------------------------

bool IsIncludeDirectiveAt(std::string_view Text, size_t Index, size_t& NameStart) {
  if (Index + 2 < Text.size() && (Text[Index] == 'I' || Text[Index] == 'i') && Text[Index + 1] == ' ') {
    NameStart = Index + 2;
    return true;
  }
  if (Index + 8 < Text.size() && SameText(Text.substr(Index, 7), "INCLUDE") && Text[Index + 7] == ' ') {
    NameStart = Index + 8;
    return true;
  }
  return false;
}

size_t NextOpenerOrQuote(std::string_view Line, size_t From, bool AlsoSlash) {
  const char* P = Line.data();
  const size_t N = Line.size();
  size_t I = From;
  // Sixteen bytes at a time: most of a line is plain text.
  const std::string_view Openers = AlsoSlash ? std::string_view("'{(/") : std::string_view("'{(");
  for (; I + plat::kScanBlock <= N; I += plat::kScanBlock)
    if (const unsigned Mask = plat::MatchMask16(P + I, Openers); Mask != 0) return I + plat::LowestBit(Mask);
  for (; I < N; ++I) {
    const char C = P[I];
    if (C == '\'' || C == '{' || C == '(' || (AlsoSlash && C == '/')) return I;
  }
  return std::string_view::npos;
}

// Kept without a caller yet: the form for a single line outside any comment, for the file locator.
bool FindIncludeDirective(TCompilerTarget Target, std::string_view ModuleName, std::string_view Line,
                          std::string& FileName, std::string& Directive, std::string& After, std::string& Before) {
  TCommentState State = TCommentState::None;
  return FindIncludeDirective(Target, ModuleName, Line, FileName, Directive, After, Before, State);
}

bool FindIncludeDirective(TCompilerTarget Target, std::string_view ModuleName, std::string_view Line,
                          std::string& FileName, std::string& Directive, std::string& After, std::string& Before,
                          TCommentState& State, size_t* AfterAt) {
  FileName.clear();
  Directive.clear();
  After.clear();
  Before.clear();
  const size_t N = Line.size();
  const auto QuoteRun = [&](size_t From) {
    size_t Run = 0;
    while (From + Run < N && Line[From + Run] == '\'') ++Run;
    return Run;
  };
  // Where the run of quotes that ends the line starts (N when none does):
  // only such a run can open a multi-line literal.
  const size_t LastNotQuote = Line.find_last_not_of('\'');
  const size_t FinalQuotes = LastNotQuote == std::string_view::npos ? 0 : LastNotQuote + 1;
  size_t I = 0;
  if (State == TCommentState::LongString) {
    // A multi-line literal from an earlier line goes on up to a run of three
    // quotes at the start of a line, after nothing but blanks, as the
    // tokenizer closes it (the quotes after those three start a literal).
    size_t J = 0;
    while (J < N && (Line[J] == ' ' || Line[J] == '\t')) ++J;
    if (J >= N || QuoteRun(J) < 3) return false;
    I = J + 3;
    State = TCommentState::None;
  } else if (State != TCommentState::None) {
    // A comment from an earlier line goes on.
    const std::string_view Closer = State == TCommentState::Curly ? "}" : "*)";
    const size_t J = Line.find(Closer);
    if (J == std::string_view::npos) return false;
    I = J + Closer.size();
    State = TCommentState::None;
  }
  while (I < N) {
    // Only a quote, a slash, "{" or "(" can start what is looked for.
    I = NextOpenerOrQuote(Line, I, true);
    if (I == std::string_view::npos) break;
    const char C = Line[I];
    if (C == '\'') {
      const size_t Run = I >= FinalQuotes ? N - I : 0;
      if (Run >= 3 && Run % 2 == 1 && HasMultiLineStrings(Target)) {
        State = TCommentState::LongString;
        return false;
      }
      const size_t J = Line.find('\'', I + 1);
      if (J == std::string_view::npos) return false;
      I = J + 1;
      continue;
    }
    if (C == '/' && I + 1 < N && Line[I + 1] == '/' && HasLineComments(Target)) return false;
    const bool Curly = C == '{';
    const bool Paren = C == '(' && I + 1 < N && Line[I + 1] == '*';
    if (!Curly && !Paren) {
      ++I;
      continue;
    }
    const size_t Dollar = Curly ? I + 1 : I + 2;
    const std::string_view Closer = Curly ? "}" : "*)";
    size_t NameStart = std::string_view::npos;
    if (Dollar < N && Line[Dollar] == '$') NameStart = IncludeNameStart(Line, Dollar + 1);
    if (NameStart == std::string_view::npos) {
      // A comment or another directive: skip it.
      const size_t J = Line.find(Closer, Dollar);
      if (J == std::string_view::npos) {
        State = Curly ? TCommentState::Curly : TCommentState::Paren;
        return false;
      }
      I = J + Closer.size();
      continue;
    }
    const size_t CloserPos = Line.find(Closer, NameStart);
    if (CloserPos == std::string_view::npos) {
      State = Curly ? TCommentState::Curly : TCommentState::Paren;
      return false;
    }
    std::string Name = Trim(Line.substr(NameStart, CloserPos - NameStart));
    if (Name.empty()) throw EIncludeBroken();
    if (Name.size() >= 2 && Name.front() == '\'' && Name.back() == '\'') {
      Name = Name.substr(1, Name.size() - 2);
    } else {
      const size_t Blank = Name.find(' ');
      if (Blank != std::string::npos) Name.resize(Blank);
    }
    if (!Name.empty() && Name[0] == '*') Name = std::string(ModuleName) + Name.substr(1);
    const size_t End = CloserPos + Closer.size();
    FileName = Name;
    Before = Line.substr(0, I);
    Directive = Line.substr(I, End - I);
    if (AfterAt != nullptr) {
      *AfterAt = End;
    } else {
      After = Line.substr(End);
    }
    return true;
  }
  return false;
}

// --- Include-file cache ------------------------------------------------------------

// Kept without a caller yet: whether the cache holds a file, beside GetLines.
bool TIncludeFileCache::Contains(std::string_view FileName) const {
  return FFiles.find(plat::UpperCaseUtf8(FileName)) != FFiles.end();
}

TSourceFileTextPtr TIncludeFileCache::GetLines(std::string_view FileName) const {
  auto It = FFiles.find(plat::UpperCaseUtf8(FileName));
  return It == FFiles.end() ? nullptr : It->second;
}

void TIncludeFileCache::Add(std::string_view FileName, TSourceFileTextPtr Lines) {
  FFiles.emplace(plat::UpperCaseUtf8(FileName), std::move(Lines));
}

}  // namespace kiv
