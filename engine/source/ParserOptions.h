#pragma once
// TParserOptions: the settings of one analysis run (target, main file, search
// and skip lists, conditional symbols, $IF conditions taken as true, unit
// aliases, namespaces, initial switch states). The analysis run builds it
// from the defaults below plus the caller's values and copies it into the
// run's own objects; nothing keeps a reference to the record afterwards.
//
// A ";" list is one string of items separated by ";"; an item ending in
// "<+>" stands for a folder with all its subfolders.
//
// Switch entry format (shared with the directive handler and the project
// readers): a one-letter switch is the letter and its state ("R-", "H+"; the
// alignment switch a number: "A8", "A4"); a long switch is its name, one
// blank and its value ("HINTS ON", "CODEALIGN 0"); a warning is "WARN", its
// name and its state ("WARN UNSAFE_CODE ON"). The list is sorted ignoring
// case and holds each entry once.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/StringLists.h"
#include "foundation/CompilerTargets.h"
#include "source/SourceFiles.h"

namespace kiv {

// Which modules are analysed (ModuleFilterMode).
inline constexpr uint8_t mfmAll = 0;             // every module
inline constexpr uint8_t mfmMainAndDirect = 1;   // the main module and the units it uses directly
inline constexpr uint8_t mfmMainOnly = 2;        // the main module only

inline constexpr TCompilerTarget DefaultCompilerTarget = 119;  // Delphi 13 (Win64)

// The unit-alias default ("WinTypes=Windows;...").
inline constexpr std::string_view DefaultUnitAliases =
    "WinTypes=Windows;WinProcs=Windows;DbiTypes=BDE;DbiProcs=BDE;DbiErrs=BDE";

// A fresh record holds the defaults of SetDefaults, except that it has no
// switch list yet (CreateSwitchList, SetDefaults).
struct TParserOptions {
  TCompilerTarget Target = DefaultCompilerTarget;
  bool SkipFormFiles = false;
  std::string MainFile;
  bool ReadOptionFile = true;
  // Additional unit folders (the run's preparation calls it ExtraSearchPath).
  std::string SearchPath;
  // Folders whose files are never loaded (elsewhere: ParseExcludedDirs).
  std::string SkippedFolders;
  // File names never loaded (elsewhere: SkippedUnitFiles).
  std::string SkippedFiles = "System.pas";
  bool UseIdeSearchPath = true;
  bool UseIdeBrowsingPath = true;
  std::string UnitAliases{DefaultUnitAliases};
  std::string Defines;
  // Shared by reference: CreateSwitchList makes it, SetDefaults fills it.
  IAutoStringList Switches;
  std::string ExcludedDirs = "$(BDS)<+>";
  std::string IFExpressions;
  std::string NamespacePrefixes;
  // A missing include file stops the module (elsewhere: StrictIncludes).
  bool ReportMissingIncludes = true;
  std::string DefaultNamespaces;
  uint8_t ModuleFilterMode = mfmAll;
  bool ParseAllImplementations = false;
  // The code page of source, include and form files that have no
  // byte-order mark and are not valid UTF-8 (an iconv name).
  std::string AnsiCodePage{DefaultAnsiCodePage};
};

// Options.Switches := a new empty list that ignores duplicates and is sorted
// (ignoring case).
void CreateSwitchList(TParserOptions& Options);

// Every field back to its default; MainFile is cleared only when
// ClearMainFile. Fills the list Options.Switches already refers to with the
// 139 default switch states (CreateSwitchList first; without a list one is
// created).
void SetDefaults(TParserOptions& Options, bool ClearMainFile);

// Expands the IDE macros of a text ($(BDS), ...).
using TMacroExpander = std::function<std::string(std::string_view Text)>;

// Adds the folders of an options folder list (ExcludedDirs, SkippedFolders)
// to Folders as the run keeps them: each ";" entry trimmed, a trailing "<+>"
// cut off and recorded as the object CheckedItemMark (with subfolders), its
// macros expanded by Expand (when given), a relative folder made absolute
// against BaseDir (when not empty), the "." and ".." steps of an absolute
// one resolved, each folder once. An entry that is empty,
// or only a folder separator, after expansion is dropped: a macro that
// expands to nothing ($(BDS) without an IDE) must not stand for every folder.
void AddOptionFolders(std::string_view Text, TStringList& Folders, const TMacroExpander& Expand,
                      std::string_view BaseDir);

}  // namespace kiv
