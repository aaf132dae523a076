#pragma once
// Windows paths, as sources and project files write them, on this file
// system. A Windows path keeps its drive, "\" separators and "." / ".."
// steps as text; ToNativePath maps it here (drive dropped, "\" to "/"), and
// TPathResolver finds the file or folder it names ignoring letter case, as
// Windows would, on a file system that tells case apart.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plat {

// "\" and "/" become "/"; a drive "X:" in front is dropped, so that
// "C:\src\a.pas" names /src/a.pas; a UNC "\\server\share\x" becomes
// "//server/share/x"; U+F05C (a "\" of a native name, FromNativePath)
// becomes "\", and U+F05D followed by U+F05C or U+F05D becomes that second
// character. Nothing else changes ("." and ".." stay).
std::string ToNativePath(std::string_view WindowsPath);

// The Windows form of a native path: every "/" becomes "\"; a "\" of a
// native name becomes U+F05C, and a U+F05C or U+F05D of a native name gets
// U+F05D before it; ToNativePath maps each back.
std::string FromNativePath(std::string_view NativePath);

// A path the user gave (on a command line, to the engine's interface) in the
// form the engine works with: an absolute native path whose names hold a
// "\" (or U+F05C, U+F05D) goes into the Windows form, where those stay
// characters of their names; any other path is kept as it is (both
// separators work in the engine).
std::string GivenPathForEngine(std::string_view Path);

// A path as a field of an engine message line holds it: the field separator
// ";", line breaks and the escape character itself (U+F000) become the
// escape character and a letter (s, n, r, e). A path without them is kept
// byte for byte. UnescapeMessagePath gives the path back; an escape
// character without one of those letters after it is kept as it is.
std::string EscapeMessagePath(std::string_view Path);
std::string UnescapeMessagePath(std::string_view Field);

// The current directory (native form); empty when it cannot be read.
std::string CurrentDirectory();

enum class TEntryKind : std::uint8_t { None, File, Directory };

// Finds files and folders ignoring letter case. It keeps the listings of
// the folders it had to search for the life of the object, so one object
// serves one run (or one call) and is used by one thread. The listings, and
// the folders found on the way to a name, are not refreshed: a file created
// later under another letter case may be missed, while the last part of a
// name, written exactly, is always looked up afresh.
class TPathResolver {
 public:
  TPathResolver();
  ~TPathResolver();
  TPathResolver(const TPathResolver&) = delete;
  TPathResolver& operator=(const TPathResolver&) = delete;

  // The native path of the existing file or folder that Path (Windows or
  // native form, absolute or relative to the current directory) names,
  // every part matched exactly or else ignoring case ("." and ".." are
  // resolved on the text first, as Windows does). Nothing when no such
  // entry exists. When several names differ in case only, the exact one
  // wins, then the first in byte order.
  std::optional<std::string> Resolve(std::string_view Path);

  // The name to show for Path: the native path of the entry Resolve finds,
  // else Path itself in native form.
  std::string NativeName(std::string_view Path);

  // The native path Path would have: the existing folders of its leading
  // parts matched ignoring case, the rest taken as written. For files that
  // are about to be created.
  std::string ResolveForCreate(std::string_view Path);

  TEntryKind KindOf(std::string_view Path);
  bool FileExists(std::string_view Path) { return KindOf(Path) == TEntryKind::File; }
  // Kept without a product caller: its tests check the class's behaviour through it.
  bool DirectoryExists(std::string_view Path) { return KindOf(Path) == TEntryKind::Directory; }

  struct TDirEntry {
    std::string Name;
    TEntryKind Kind = TEntryKind::None;
  };
  // The entries of the folder Path names ("." and ".." left out), sorted by
  // name; empty when it is not a folder.
  const std::vector<TDirEntry>& ListFolder(std::string_view Path);

 private:
  struct TListing;
  const TListing& ListNative(const std::string& NativeDir);
  // The entry of the folder whose name equals Name ignoring case (a folder
  // only when WantDirectory), or null.
  const TDirEntry* FindIgnoringCase(const std::string& NativeDir, std::string_view Name, bool WantDirectory);
  // The native folder that the first Count parts name, or null.
  const std::string* ResolveFolder(const std::vector<std::string_view>& Parts, std::size_t Count);
  // Resolve, with the kind of what it found (None when nothing).
  std::optional<std::string> ResolveWithKind(std::string_view Path, TEntryKind& Kind);
  std::unordered_map<std::string, std::unique_ptr<TListing>> FListings;
  std::unordered_map<std::string, std::string> FFolders;
};

// Reads the whole native file into Bytes; on failure Bytes is empty and
// Error holds the system's reason. Only regular files are read: a folder, a
// pipe or a device is refused, so a wrong name can never block or run on.
bool ReadWholeFile(const std::string& NativePath, std::string& Bytes, std::string& Error);

// Creates the native folder with all missing parents, each made with the
// permission bits Mode (less the process's umask); true when it exists
// afterwards.
bool ForceDirectories(const std::string& NativePath, unsigned Mode = 0777);

// Whether Name matches the Windows wildcard Mask ("*" any run, "?" any one
// character), ignoring case.
bool MatchesMask(std::string_view Name, std::string_view Mask);

}  // namespace plat
