#pragma once
// Finding files on disk for a source module: the file locator LocateFile
// with its single-candidate test ResolveRelativeFile, the include-directive
// detectors, and TIncludeFileCache, which keeps the lines of every include
// file a run has read so that each is read from disk once per run.
//
// Paths are Windows texts ("\" between the parts, optionally a drive), as
// sources and project files write them; "/" is accepted as a separator.
// Existence tests go through the run's plat::TPathResolver, which finds
// names ignoring case.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/FilePaths.h"
#include "foundation/EngineErrors.h"
#include "foundation/StringLists.h"
#include "foundation/CompilerTargets.h"
#include "model/AnalysisGlobals.h"
#include "source/SourceFiles.h"

namespace plat {
class TPathResolver;
}

namespace kiv {

// An include directive with an empty file name.
class EIncludeBroken : public EKivError {
 public:
  EIncludeBroken() : EKivError("Include directive without a file name") {}
};

// --- Locator -------------------------------------------------------------------

// What the locator reads of the run.
struct TLocatorContext {
  TCompilerTarget Target = 0;
  // The not-loaded folders; an entry whose object is CheckedItemMark covers
  // its subfolders too. May be null.
  const TStringList* SkippedFolders = nullptr;
  plat::TPathResolver* Resolver = nullptr;  // never null
};

// The folders a module looks in for its files, in this order: its base
// folder, the run's search path as one list that every module shares
// (without an entry that equals the base folder, letter case ignored as
// IndexOf ignores it) and the folders the module added of its own.
class TModuleFolders {
 public:
  TModuleFolders() = default;
  TModuleFolders(std::string_view BaseFolder, std::shared_ptr<const TStringList> Shared);
  int32_t GetCount() const;
  const std::string& Get(int32_t Index) const;
  // The first index of a folder equal to Folder, letter case ignored; -1 when none.
  int32_t IndexOf(std::string_view Folder) const;
  void Add(std::string_view Folder) { FOwn.Add(Folder); }
  void Clear();

 private:
  bool FHasBase = false;
  std::string FBase;
  std::shared_ptr<const TStringList> FShared;
  int32_t FSkipped = -1;  // the shared entry that equals the base folder
  TStringList FOwn;
  int32_t SharedCount() const;
};

// Resolves Name against BaseFolder and Folders (in that order: a file beside
// the module comes first) and refuses a file that lies in a not-loaded folder (Excluded when
// the folders match with their drives) or whose name is on SkippedFiles.
// With IsPath, a relative Name found only below BaseFolder adds its folder
// to Folders. Path holds the located path when the result is true.
bool LocateFile(const TLocatorContext& Ctx, std::string_view Name, std::string_view BaseFolder, TModuleFolders& Folders,
                const TStringList& SkippedFiles, bool AddPasExtension, bool IsPath, std::string& Path,
                bool& Excluded);

// One candidate: Path (relative ones taken against BaseFolder) names an
// existing file; Path becomes its full path when found.
bool ResolveRelativeFile(plat::TPathResolver& Resolver, std::string& Path, std::string_view BaseFolder);

// --- Include directives ----------------------------------------------------------

// The first include directive ({$I name}, {$INCLUDE name}, or the same with
// "(*" and "*)") of one raw source line outside string literals and
// comments ("//" comments from target 2 on). A quoted name loses its
// quotes, an unquoted one ends at its first blank, and a leading "*" stands
// for ModuleName. Before and After are the texts around the directive,
// Directive the directive from its opener to its closer. A directive whose
// closer is not on the line is not reported. Raises EIncludeBroken for an
// empty name.
bool FindIncludeDirective(TCompilerTarget Target, std::string_view ModuleName, std::string_view Line,
                          std::string& FileName, std::string& Directive, std::string& After, std::string& Before);

// Where a line of a file ends as far as the include detection is concerned:
// outside comments, inside a "{" or "(*" comment (or directive) that goes
// on in the next line, or inside a multi-line string literal (from target
// 107 on: a line that ends in an odd run of three or more quotes opens one,
// the next such run closes it).
enum class TCommentState : uint8_t { None, Curly, Paren, LongString };

// The same for the lines of a file in turn: State carries an open comment
// or multi-line literal from one line to the next, so that text inside one
// that spans lines is never taken for an include directive. With AfterAt,
// After stays empty and *AfterAt is where it begins in Line: a caller that
// reads on in the line copies no rest of it for every directive.
bool FindIncludeDirective(TCompilerTarget Target, std::string_view ModuleName, std::string_view Line,
                          std::string& FileName, std::string& Directive, std::string& After, std::string& Before,
                          TCommentState& State, size_t* AfterAt = nullptr);

// The position of the first quote, "{" or "(" (and "/" with AlsoSlash) in
// Line at or after From, or npos: only these can start a comment, a
// directive or a literal.
size_t NextOpenerOrQuote(std::string_view Line, size_t From, bool AlsoSlash);

// Whether the directive text Text (the text after "$") holds an include
// directive at the 0-based Index: "I" or "INCLUDE" in any case, a blank and
// at least one more character. NameStart: 0-based start of the name.
bool IsIncludeDirectiveAt(std::string_view Text, size_t Index, size_t& NameStart);

// --- Include-file cache ------------------------------------------------------------

// The lines of every include file read in a run, by path (ignoring case).
// Files are never evicted during the run, so each include file is read from
// disk once however many modules include it.
class TIncludeFileCache {
 public:
  bool Contains(std::string_view FileName) const;
  // The lines and encoding of the file; null when the cache does not hold it.
  TSourceFileTextPtr GetLines(std::string_view FileName) const;
  // Keeps the lines of a file; nothing when the file is held already.
  void Add(std::string_view FileName, TSourceFileTextPtr Lines);
  size_t Count() const { return FFiles.size(); }

 private:
  std::unordered_map<std::string, TSourceFileTextPtr> FFiles;  // key: upper-cased path
};

}  // namespace kiv
