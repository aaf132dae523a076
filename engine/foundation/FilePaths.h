#pragma once
// Path tests, path canonicalisation, relative-to-absolute conversion of path
// lists and file loading with retries.
//
// Path texts are Windows paths: "\" between the parts, optionally a drive
// ("C:") or a UNC server and share in front. "/" is accepted as a separator
// wherever a path is read, and a path beginning with "/" or "\" is rooted,
// so the paths of this file system work as well. Files are reached through
// plat::TPathResolver, which maps such texts to this file system and finds
// names ignoring case; the functions that touch files take an optional
// resolver (null: a fresh one for the call) so that a run can share its
// cache of directory listings.
#include <string>
#include <string_view>

#include "foundation/EngineErrors.h"
#include "foundation/StringLists.h"
#include "foundation/TextEncoding.h"

namespace plat {
class TPathResolver;
}

namespace kiv {

// S with "\" appended unless its last character is "\" already; the empty
// text gives "\".
std::string IncludeTrailingBackslash(std::string_view S);

// S begins with a drive letter and ":", or with a UNC "\\server\share".
bool HasDrive(std::string_view S);

// S is not empty, does not begin with "\" or "/" and has no drive.
bool IsRelativePath(std::string_view S);

// Path unchanged when it has a drive; otherwise the drive of the current
// directory (none on this file system) and Path, with a "\" between them
// when Path does not begin with one.
std::string ExpandPathWithDrive(std::string_view Path);

// Whether Path (a file, or a folder when PathIsFolder) lies directly in
// Folder, or at any depth below it when WithSubfolders; compared as texts,
// ignoring case. False for an empty Folder.
bool IsPathInFolder(std::string_view Path, std::string_view Folder, bool WithSubfolders, bool PathIsFolder);

// Dir with a trailing "\" ensured, followed by Name, with "." and ".."
// steps resolved (".." never climbs above the root or the drive; a relative
// result keeps the ".." it cannot resolve), repeated separators merged and
// every "/" written as "\". A trailing "\" stays.
std::string CanonicalPath(std::string_view Dir, std::string_view Name);

// Every entry of List that is not empty and is relative becomes
// CanonicalPath(BaseDir, entry), in place; order and number stay.
void MakeListEntriesAbsolute(std::string_view BaseDir, TStringList& List);

// Each entry of the ";" list PathList that is relative becomes
// CanonicalPath(BaseDir, entry); the others, empty ones included, stay.
// Joined with ";" again (no trailing ";").
std::string MakePathListAbsolute(std::string_view BaseDir, std::string_view PathList);

// Whether the folder of the wildcard Pattern ("C:\src\*.pas") holds a file
// (not a folder) matching Pattern whose name equals Name ignoring case.
bool FileNameFound(std::string_view Pattern, std::string_view Name, plat::TPathResolver* Resolver = nullptr);

// The file name of S without its folder and without its last extension.
std::string ExtractFileBaseName(std::string_view S);

// Loads the whole file into Stream (its bytes). A failed attempt is
// repeated after 30 ms, three attempts in all; the error of the third
// (EFOpenError, EReadError) reaches the caller.
void LoadStreamWithRetry(std::string_view FileName, std::string& Stream, plat::TPathResolver* Resolver = nullptr,
                         uint64_t MaxBytes = UINT64_MAX);

// Loads the file into Strings with the list's own loading and decoding,
// with the same three attempts. When the third fails with an encoding
// error, EKivError "An encoding error occurred in <FileName>. Please check
// the file for any invalid characters." is raised instead; any other error
// reaches the caller unchanged.
// Kept without a product caller: its tests check the unit's behaviour through it.
void LoadStringsWithRetry(std::string_view FileName, TStringList& Strings, plat::TPathResolver* Resolver = nullptr);

// --- Path texts (Windows or native form) ---

// The folder part of a path, up to and including its last "\", "/" or ":";
// empty when there is none.
std::string ExtractFilePath(std::string_view Path);
// The part after the folder part.
std::string ExtractFileName(std::string_view Path);
// The extension of the file name with its dot; empty when it has none.
std::string ExtractFileExt(std::string_view Path);
// "C:" of "C:\x"; "\\server\share" of a network path; empty otherwise.
std::string ExtractFileDrive(std::string_view Path);
// Path with its extension replaced by Ext (Ext includes the dot).
std::string ChangeFileExt(std::string_view Path, std::string_view Ext);
// Path without a trailing "\" (a lone root "\" stays).
std::string ExcludeTrailingBackslash(std::string_view Path);

}  // namespace kiv
