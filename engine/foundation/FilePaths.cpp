#include "foundation/FilePaths.h"

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "foundation/SeparatedLists.h"
#include "foundation/TextRoutines.h"
#include "platform/Paths.h"

namespace kiv {

namespace {

constexpr int kLoadAttempts = 3;
constexpr std::chrono::milliseconds kRetryPause{30};

bool IsSep(char C) { return C == '\\' || C == '/'; }

bool IsDriveLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }

std::string Backslashed(std::string_view S) {
  std::string Out(S);
  for (char& C : Out) {
    if (C == '/') C = '\\';
  }
  return Out;
}

// Length of the drive part: "C:" (2), "\\server\share" (up to the separator
// after the share), else 0.
std::size_t DriveLength(std::string_view S) {
  if (S.size() >= 2 && S[1] == ':' && IsDriveLetter(S[0])) return 2;
  if (S.size() >= 2 && IsSep(S[0]) && IsSep(S[1])) {
    std::size_t Server = 2;
    while (Server < S.size() && !IsSep(S[Server])) ++Server;
    if (Server == 2 || Server >= S.size()) return 0;
    std::size_t Share = Server + 1;
    while (Share < S.size() && !IsSep(S[Share])) ++Share;
    if (Share == Server + 1) return 0;
    return Share;
  }
  return 0;
}

// Runs Load up to three times, 30 ms apart; OnLastFailure gets the chance to
// replace the error of the third attempt.
template <typename TLoad, typename TLast>
void WithRetry(TLoad Load, TLast OnLastFailure) {
  for (int Attempt = 1;; ++Attempt) {
    try {
      Load();
      return;
    } catch (const std::exception& E) {
      if (Attempt >= kLoadAttempts) {
        OnLastFailure(E);
        throw;
      }
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace

std::string IncludeTrailingBackslash(std::string_view S) {
  std::string Out(S);
  if (Out.empty() || Out.back() != '\\') Out += '\\';
  return Out;
}

bool HasDrive(std::string_view S) { return DriveLength(S) > 0; }

bool IsRelativePath(std::string_view S) { return !S.empty() && !IsSep(S[0]) && !HasDrive(S); }

std::string ExpandPathWithDrive(std::string_view Path) {
  if (HasDrive(Path)) return std::string(Path);
  const std::string Cwd = plat::FromNativePath(plat::CurrentDirectory());
  std::string Out(Cwd.substr(0, DriveLength(Cwd)));
  if (Path.empty() || !IsSep(Path[0])) Out += '\\';
  Out += Path;
  return Out;
}

bool IsPathInFolder(std::string_view Path, std::string_view Folder, bool WithSubfolders, bool PathIsFolder) {
  if (Folder.empty()) return false;
  const std::string F = IncludeTrailingBackslash(Backslashed(Folder));
  const std::string D = IncludeTrailingBackslash(Backslashed(PathIsFolder ? Path : ExtractFilePath(Path)));
  if (AnsiSameText(D, F)) return true;
  return WithSubfolders && AnsiSameText(CopyChars(D, 1, Utf8Length(F)), F);
}

std::string CanonicalPath(std::string_view Dir, std::string_view Name) {
  const std::string Joined = Backslashed(IncludeTrailingBackslash(Dir) + std::string(Name));
  const std::size_t DriveLen = DriveLength(Joined);
  std::string Out = Joined.substr(0, DriveLen);
  std::string_view Rest = std::string_view(Joined).substr(DriveLen);
  const bool Rooted = DriveLen > 2 || (!Rest.empty() && Rest.front() == '\\');
  const bool TrailingSep = !Rest.empty() && Rest.back() == '\\';

  std::vector<std::string_view> Parts;
  std::size_t Start = 0;
  while (Start <= Rest.size()) {
    std::size_t End = Rest.find('\\', Start);
    if (End == std::string_view::npos) End = Rest.size();
    const std::string_view Part = Rest.substr(Start, End - Start);
    if (Part == "..") {
      if (!Parts.empty() && Parts.back() != "..") {
        Parts.pop_back();
      } else if (!Rooted && DriveLen == 0) {
        Parts.push_back(Part);  // a relative path keeps what it cannot resolve
      }
    } else if (!Part.empty() && Part != ".") {
      Parts.push_back(Part);
    }
    Start = End + 1;
  }

  if (Rooted) Out += '\\';
  for (std::size_t I = 0; I < Parts.size(); ++I) {
    if (I > 0) Out += '\\';
    Out += Parts[I];
  }
  if (TrailingSep && !Parts.empty()) Out += '\\';
  return Out;
}

void MakeListEntriesAbsolute(std::string_view BaseDir, TStringList& List) {
  for (int32_t I = 0; I < List.GetCount(); ++I) {
    const std::string& Entry = List.Get(I);
    if (IsRelativePath(Entry)) List.Put(I, CanonicalPath(BaseDir, Entry));
  }
}

std::string MakePathListAbsolute(std::string_view BaseDir, std::string_view PathList) {
  TStringList List;
  AddDelimitedText(PathList, List, false);
  MakeListEntriesAbsolute(BaseDir, List);
  return JoinWithSemicolons(List);
}

bool FileNameFound(std::string_view Pattern, std::string_view Name, plat::TPathResolver* Resolver) {
  plat::TPathResolver Own;
  plat::TPathResolver& R = Resolver != nullptr ? *Resolver : Own;
  const std::string Folder = ExtractFilePath(Pattern);
  const std::string Mask = ExtractFileName(Pattern);
  for (const plat::TPathResolver::TDirEntry& E : R.ListFolder(Folder.empty() ? std::string_view(".") : Folder)) {
    if (E.Kind == plat::TEntryKind::File && plat::MatchesMask(E.Name, Mask) && AnsiSameText(E.Name, Name)) {
      return true;
    }
  }
  return false;
}

std::string ExtractFileBaseName(std::string_view S) {
  const std::string Name = ExtractFileName(S);
  const std::size_t Dot = Name.rfind('.');
  return Dot == std::string::npos ? Name : Name.substr(0, Dot);
}

void LoadStreamWithRetry(std::string_view FileName, std::string& Stream, plat::TPathResolver* Resolver,
                         uint64_t MaxBytes) {
  plat::TPathResolver Own;
  plat::TPathResolver& R = Resolver != nullptr ? *Resolver : Own;
  WithRetry([&] { Stream = LoadFileBytes(R.NativeName(FileName), MaxBytes); }, [](const std::exception&) {});
}

// Kept without a caller yet: loads a file another program may hold open (a project file the IDE writes).
void LoadStringsWithRetry(std::string_view FileName, TStringList& Strings, plat::TPathResolver* Resolver) {
  plat::TPathResolver Own;
  plat::TPathResolver& R = Resolver != nullptr ? *Resolver : Own;
  WithRetry([&] { Strings.LoadFromFile(R.NativeName(FileName)); },
            [&](const std::exception& E) {
              if (dynamic_cast<const EEncodingError*>(&E) != nullptr) {
                throw EKivError("An encoding error occurred in " + plat::ToNativePath(FileName) +
                                ". Please check the file for any invalid characters.");
              }
            });
}

std::string ExtractFilePath(std::string_view Path) {
  const size_t P = Path.find_last_of("\\/:");
  return P == std::string_view::npos ? std::string() : std::string(Path.substr(0, P + 1));
}

std::string ExtractFileName(std::string_view Path) {
  const size_t P = Path.find_last_of("\\/:");
  return std::string(P == std::string_view::npos ? Path : Path.substr(P + 1));
}

std::string ExtractFileExt(std::string_view Path) {
  const size_t P = Path.find_last_of("\\/:.");
  if (P == std::string_view::npos || Path[P] != '.') return std::string();
  return std::string(Path.substr(P));
}

std::string ExtractFileDrive(std::string_view Path) {
  if (Path.size() >= 2 && Path[1] == ':' &&
      ((Path[0] >= 'A' && Path[0] <= 'Z') || (Path[0] >= 'a' && Path[0] <= 'z'))) {
    return std::string(Path.substr(0, 2));
  }
  if (Path.size() >= 2 && IsSep(Path[0]) && IsSep(Path[1])) {
    size_t Server = 2;
    while (Server < Path.size() && !IsSep(Path[Server])) ++Server;
    if (Server == 2 || Server >= Path.size()) return std::string();
    size_t Share = Server + 1;
    while (Share < Path.size() && !IsSep(Path[Share])) ++Share;
    if (Share == Server + 1) return std::string();
    return std::string(Path.substr(0, Share));
  }
  return std::string();
}

std::string ChangeFileExt(std::string_view Path, std::string_view Ext) {
  const size_t P = Path.find_last_of("\\/:.");
  std::string Out(P != std::string_view::npos && Path[P] == '.' ? Path.substr(0, P) : Path);
  Out += Ext;
  return Out;
}

std::string ExcludeTrailingBackslash(std::string_view Path) {
  std::string Out(Path);
  while (Out.size() > 1 && IsSep(Out.back())) Out.pop_back();
  return Out;
}

}  // namespace kiv
