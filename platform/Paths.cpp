#include "platform/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/Utf.h"

namespace plat {

namespace {

bool IsDriveLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }

std::string SystemReason(int Err) {
  char Buf[256];
  // The GNU strerror_r returns the text (in Buf or a static string).
  return strerror_r(Err, Buf, sizeof Buf);
}

TEntryKind NativeKind(const std::string& Path) {
  struct stat St;
  if (::stat(Path.c_str(), &St) != 0) return TEntryKind::None;
  if (S_ISDIR(St.st_mode)) return TEntryKind::Directory;
  return TEntryKind::File;
}

// The parts of an absolute native path with "." and ".." resolved on the
// text and empty parts dropped; ".." at the root stays at the root.
std::vector<std::string_view> SplitAbsolute(std::string_view Path) {
  std::vector<std::string_view> Parts;
  std::size_t Start = 0;
  while (Start <= Path.size()) {
    std::size_t End = Path.find('/', Start);
    if (End == std::string_view::npos) End = Path.size();
    const std::string_view Part = Path.substr(Start, End - Start);
    if (Part == "..") {
      if (!Parts.empty()) Parts.pop_back();
    } else if (!Part.empty() && Part != ".") {
      Parts.push_back(Part);
    }
    Start = End + 1;
  }
  return Parts;
}

std::string AbsoluteNative(std::string_view Path) {
  std::string Native = ToNativePath(Path);
  if (Native.empty() || Native.front() != '/') {
    std::string Cwd = CurrentDirectory();
    if (Cwd.empty()) Cwd = "/";
    Native = Cwd + "/" + Native;
  }
  return Native;
}

std::string Join(const std::string& Dir, std::string_view Name) {
  std::string Out = Dir;
  if (Out.empty() || Out.back() != '/') Out += '/';
  Out += Name;
  return Out;
}

}  // namespace

namespace {

// A "\\" of a native name in the Windows form of its path (U+F05C, of the
// private use area): that form's "\\" separates names. A native name that
// holds U+F05C itself, or the escape U+F05D, gets U+F05D before it, so that
// every native name has a Windows form of its own.
constexpr std::string_view kNativeBackslash = "\xEF\x81\x9C";
constexpr std::string_view kNativeEscape = "\xEF\x81\x9D";

}  // namespace

std::string ToNativePath(std::string_view WindowsPath) {
  std::string Out(WindowsPath);
  std::replace(Out.begin(), Out.end(), '\\', '/');
  if (Out.size() >= 2 && Out[1] == ':' && IsDriveLetter(Out[0])) Out.erase(0, 2);
  if (Out.find("\xEF\x81") == std::string::npos) return Out;
  std::string Native;
  Native.reserve(Out.size());
  for (std::size_t I = 0; I < Out.size(); ++I) {
    const std::string_view Rest = std::string_view(Out).substr(I);
    if (Rest.starts_with(kNativeEscape) &&
        (Rest.substr(kNativeEscape.size()).starts_with(kNativeBackslash) ||
         Rest.substr(kNativeEscape.size()).starts_with(kNativeEscape))) {
      Native += Rest.substr(kNativeEscape.size(), kNativeBackslash.size());
      I += kNativeEscape.size() + kNativeBackslash.size() - 1;
    } else if (Rest.starts_with(kNativeBackslash)) {
      Native += '\\';
      I += kNativeBackslash.size() - 1;
    } else {
      Native += Out[I];
    }
  }
  return Native;
}

std::string FromNativePath(std::string_view NativePath) {
  std::string Out;
  Out.reserve(NativePath.size());
  for (std::size_t I = 0; I < NativePath.size(); ++I) {
    const std::string_view Rest = NativePath.substr(I);
    if (Rest.starts_with(kNativeBackslash) || Rest.starts_with(kNativeEscape)) {
      Out += kNativeEscape;
      Out += Rest.substr(0, kNativeBackslash.size());
      I += kNativeBackslash.size() - 1;
    } else if (NativePath[I] == '\\') {
      Out += kNativeBackslash;
    } else {
      Out += NativePath[I] == '/' ? '\\' : NativePath[I];
    }
  }
  return Out;
}

std::string GivenPathForEngine(std::string_view Path) {
  const bool Native = Path.starts_with('/') && (Path.find('\\') != std::string_view::npos ||
                                                Path.find(kNativeBackslash) != std::string_view::npos ||
                                                Path.find(kNativeEscape) != std::string_view::npos);
  return Native ? FromNativePath(Path) : std::string(Path);
}

namespace {

constexpr std::string_view kMessageEscape = "\xEF\x80\x80";  // U+F000, of the private use area

}  // namespace

std::string EscapeMessagePath(std::string_view Path) {
  if (Path.find_first_of(";\r\n") == std::string_view::npos && Path.find(kMessageEscape) == std::string_view::npos)
    return std::string(Path);
  std::string Out;
  for (std::size_t I = 0; I < Path.size(); ++I) {
    char Letter = 0;
    if (Path[I] == ';') Letter = 's';
    else if (Path[I] == '\n') Letter = 'n';
    else if (Path[I] == '\r') Letter = 'r';
    else if (Path.substr(I, kMessageEscape.size()) == kMessageEscape) Letter = 'e';
    if (Letter == 0) {
      Out += Path[I];
      continue;
    }
    Out += kMessageEscape;
    Out += Letter;
    if (Letter == 'e') I += kMessageEscape.size() - 1;
  }
  return Out;
}

std::string UnescapeMessagePath(std::string_view Field) {
  if (Field.find(kMessageEscape) == std::string_view::npos) return std::string(Field);
  std::string Out;
  for (std::size_t I = 0; I < Field.size(); ++I) {
    if (Field.substr(I, kMessageEscape.size()) == kMessageEscape && I + kMessageEscape.size() < Field.size()) {
      const char Letter = Field[I + kMessageEscape.size()];
      const char* Char = Letter == 's'   ? ";"
                         : Letter == 'n' ? "\n"
                         : Letter == 'r' ? "\r"
                                         : nullptr;
      if (Char != nullptr || Letter == 'e') {
        Out += Char != nullptr ? std::string_view(Char) : kMessageEscape;
        I += kMessageEscape.size();
        continue;
      }
    }
    Out += Field[I];
  }
  return Out;
}

std::string CurrentDirectory() {
  std::error_code Ec;
  std::filesystem::path P = std::filesystem::current_path(Ec);
  return Ec ? std::string() : P.string();
}

// A folder's entries in name order, with the first entry (and the first
// folder) of every upper-cased name for lookups ignoring case.
struct TPathResolver::TListing {
  std::vector<TDirEntry> Entries;
  std::unordered_map<std::string, std::size_t> FirstByUpper;
  std::unordered_map<std::string, std::size_t> FirstDirByUpper;
};

TPathResolver::TPathResolver() = default;
TPathResolver::~TPathResolver() = default;

const TPathResolver::TListing& TPathResolver::ListNative(const std::string& NativeDir) {
  auto It = FListings.find(NativeDir);
  if (It != FListings.end()) return *It->second;
  auto Listing = std::make_unique<TListing>();
  std::vector<TDirEntry>& Entries = Listing->Entries;
  if (DIR* Dir = ::opendir(NativeDir.c_str())) {
    while (const dirent* E = ::readdir(Dir)) {
      const std::string_view Name(E->d_name);
      if (Name == "." || Name == "..") continue;
      // A link (or an entry of unknown type) is a folder when what it names is.
      bool IsDir = E->d_type == DT_DIR;
      if (E->d_type == DT_UNKNOWN || E->d_type == DT_LNK) {
        IsDir = NativeKind(Join(NativeDir, Name)) == TEntryKind::Directory;
      }
      Entries.push_back({std::string(Name), IsDir ? TEntryKind::Directory : TEntryKind::File});
    }
    ::closedir(Dir);
  }
  std::sort(Entries.begin(), Entries.end(), [](const TDirEntry& A, const TDirEntry& B) { return A.Name < B.Name; });
  Listing->FirstByUpper.reserve(Entries.size());
  for (std::size_t I = 0; I < Entries.size(); ++I) {
    std::string Upper = UpperCaseUtf8(Entries[I].Name);
    if (Entries[I].Kind == TEntryKind::Directory) Listing->FirstDirByUpper.try_emplace(Upper, I);
    Listing->FirstByUpper.try_emplace(std::move(Upper), I);
  }
  return *FListings.emplace(NativeDir, std::move(Listing)).first->second;
}

const TPathResolver::TDirEntry* TPathResolver::FindIgnoringCase(const std::string& NativeDir, std::string_view Name,
                                                                bool WantDirectory) {
  const TListing& L = ListNative(NativeDir);
  const auto& Index = WantDirectory ? L.FirstDirByUpper : L.FirstByUpper;
  const auto It = Index.find(UpperCaseUtf8(Name));
  return It == Index.end() ? nullptr : &L.Entries[It->second];
}

const std::string* TPathResolver::ResolveFolder(const std::vector<std::string_view>& Parts, std::size_t Count) {
  // Folders on the way are looked up once per run: the key is the folder's
  // path as written (made absolute, "." and ".." resolved), the value the
  // folder found for it. A folder that does not exist is not kept, so one
  // created later is found.
  std::string Key;
  std::vector<std::size_t> Ends(Count + 1, 0);  // the key of the first I parts is Key's first Ends[I] bytes
  for (std::size_t I = 0; I < Count; ++I) {
    Key += '/';
    Key += Parts[I];
    Ends[I + 1] = Key.size();
  }
  if (Count == 0) return &FFolders.try_emplace("/", "/").first->second;
  const auto Known = FFolders.find(Key);
  if (Known != FFolders.end()) return &Known->second;
  // The longest leading folder already found.
  std::size_t From = Count - 1;
  std::string Cur = "/";
  for (; From > 0; --From) {
    const auto Prefix = FFolders.find(Key.substr(0, Ends[From]));
    if (Prefix != FFolders.end()) {
      Cur = Prefix->second;
      break;
    }
  }
  for (std::size_t I = From; I < Count; ++I) {
    std::string Exact = Join(Cur, Parts[I]);
    if (NativeKind(Exact) == TEntryKind::Directory) {
      Cur = std::move(Exact);
    } else {
      const TDirEntry* Found = FindIgnoringCase(Cur, Parts[I], true);
      if (Found == nullptr) return nullptr;
      Cur = Join(Cur, Found->Name);
    }
    FFolders.try_emplace(Key.substr(0, Ends[I + 1]), Cur);
    // Found as written so far, with parts still to go: when the whole folder
    // exists as written, every part on the way does too and each would be
    // matched exactly, so one call settles them all.
    if (I == From && I + 1 < Count && Cur == std::string_view(Key).substr(0, Ends[I + 1]) &&
        NativeKind(Key) == TEntryKind::Directory) {
      return &FFolders.try_emplace(Key, Key).first->second;
    }
  }
  return &FFolders.find(Key)->second;
}

std::optional<std::string> TPathResolver::ResolveWithKind(std::string_view Path, TEntryKind& Kind) {
  Kind = TEntryKind::None;
  // A NUL cannot stand in a name; the system calls would cut the path there.
  if (Path.empty() || Path.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string Native = AbsoluteNative(Path);
  const std::vector<std::string_view> Parts = SplitAbsolute(Native);
  if (Parts.empty()) {
    Kind = NativeKind("/");
    return std::string("/");
  }
  // The last part is looked up afresh every time: a file made or removed
  // during the run is found or missed as it is now. A name that exists as
  // written is itself (every part on the way is then matched exactly).
  std::string Exact;
  for (const std::string_view Part : Parts) {
    Exact += '/';
    Exact += Part;
  }
  Kind = NativeKind(Exact);
  if (Kind != TEntryKind::None) {
    // Its folder exists as written too: a later name in it that needs the
    // folder found starts there.
    if (Parts.size() > 1) {
      const std::size_t FolderEnd = Exact.size() - Parts.back().size() - 1;
      FFolders.try_emplace(Exact.substr(0, FolderEnd), Exact.substr(0, FolderEnd));
    }
    return Exact;
  }
  const std::string* Folder = ResolveFolder(Parts, Parts.size() - 1);
  if (Folder == nullptr) return std::nullopt;
  std::string InFolder = Join(*Folder, Parts.back());
  if (InFolder != Exact) {
    // The folder was found under other letter cases.
    Kind = NativeKind(InFolder);
    if (Kind != TEntryKind::None) return InFolder;
  }
  const TDirEntry* Found = FindIgnoringCase(*Folder, Parts.back(), false);
  if (Found == nullptr) return std::nullopt;
  std::string Other = Join(*Folder, Found->Name);
  // The listing may be older than the file it names.
  Kind = NativeKind(Other);
  return Other;
}

std::optional<std::string> TPathResolver::Resolve(std::string_view Path) {
  TEntryKind Kind;
  return ResolveWithKind(Path, Kind);
}

std::string TPathResolver::NativeName(std::string_view Path) {
  std::optional<std::string> Native = Resolve(Path);
  return Native ? std::move(*Native) : ToNativePath(Path);
}

std::string TPathResolver::ResolveForCreate(std::string_view Path) {
  const std::string Native = AbsoluteNative(Path);
  const std::vector<std::string_view> Parts = SplitAbsolute(Native);
  std::string Cur = "/";
  bool Searching = true;
  for (std::size_t I = 0; I < Parts.size(); ++I) {
    const bool Last = I + 1 == Parts.size();
    const std::string Exact = Join(Cur, Parts[I]);
    if (!Searching || Last || NativeKind(Exact) == TEntryKind::Directory) {
      Cur = Exact;
      continue;
    }
    const TDirEntry* Found = FindIgnoringCase(Cur, Parts[I], true);
    if (Found == nullptr) {
      Searching = false;
      Cur = Exact;
    } else {
      Cur = Join(Cur, Found->Name);
    }
  }
  return Cur;
}

TEntryKind TPathResolver::KindOf(std::string_view Path) {
  TEntryKind Kind;
  ResolveWithKind(Path, Kind);
  return Kind;
}

const std::vector<TPathResolver::TDirEntry>& TPathResolver::ListFolder(std::string_view Path) {
  static const std::vector<TDirEntry> kNone;
  TEntryKind Kind;
  const std::optional<std::string> Native = ResolveWithKind(Path, Kind);
  if (!Native || Kind != TEntryKind::Directory) return kNone;
  return ListNative(*Native).Entries;
}

bool ReadWholeFile(const std::string& NativePath, std::string& Bytes, std::string& Error) {
  Bytes.clear();
  Error.clear();
  // Only regular files: a pipe or a device would block the open or never
  // end. The name is tested before the open, the file again after it.
  // A name with a NUL inside would open the file named by its first part.
  if (NativePath.find('\0') != std::string::npos) {
    Error = SystemReason(EINVAL);
    return false;
  }
  struct stat St;
  const auto NotRegular = [&](const struct stat& S) {
    if (S_ISREG(S.st_mode)) return false;
    Error = S_ISDIR(S.st_mode) ? SystemReason(EISDIR) : std::string("Not a regular file");
    return true;
  };
  if (::stat(NativePath.c_str(), &St) == 0 && NotRegular(St)) return false;
  const int Fd = ::open(NativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (Fd < 0) {
    Error = SystemReason(errno);
    return false;
  }
  bool Ok = ::fstat(Fd, &St) == 0 && !NotRegular(St);
  if (Ok) {
    char Buf[65536];
    for (;;) {
      const ssize_t N = ::read(Fd, Buf, sizeof Buf);
      if (N == 0) break;
      if (N < 0) {
        if (errno == EINTR) continue;
        Error = SystemReason(errno);
        Ok = false;
        break;
      }
      Bytes.append(Buf, static_cast<std::size_t>(N));
    }
  } else if (Error.empty()) {
    Error = SystemReason(errno);
  }
  ::close(Fd);
  if (!Ok) Bytes.clear();
  return Ok;
}

bool ForceDirectories(const std::string& NativePath, unsigned Mode) {
  std::error_code Ec;
  if (std::filesystem::is_directory(NativePath, Ec)) return true;
  // The parents first, then this folder, each made with Mode (existing ones
  // are left as they are).
  const std::filesystem::path Path(NativePath);
  const std::filesystem::path Parent = Path.parent_path();
  if (!Parent.empty() && Parent != Path && !ForceDirectories(Parent.string(), Mode)) return false;
  if (::mkdir(NativePath.c_str(), static_cast<mode_t>(Mode)) != 0 && errno != EEXIST) return false;
  return std::filesystem::is_directory(NativePath, Ec);
}

namespace {

std::u32string UpperChars(std::string_view S) {
  std::u32string Out;
  for (std::size_t Pos = 0; Pos < S.size();) Out += UpperCaseChar(NextUtf8Char(S, Pos));
  return Out;
}

// Wildcard match with one backtracking point: linear in practice,
// at most length(Name) * length(Mask) steps.
bool MatchChars(const std::u32string& Name, const std::u32string& Mask) {
  std::size_t N = 0, M = 0;
  std::size_t StarM = std::u32string::npos, StarN = 0;
  while (N < Name.size()) {
    if (M < Mask.size() && (Mask[M] == U'?' || Mask[M] == Name[N])) {
      ++N;
      ++M;
    } else if (M < Mask.size() && Mask[M] == U'*') {
      StarM = M++;
      StarN = N;
    } else if (StarM != std::u32string::npos) {
      M = StarM + 1;
      N = ++StarN;
    } else {
      return false;
    }
  }
  while (M < Mask.size() && Mask[M] == U'*') ++M;
  return M == Mask.size();
}

}  // namespace

bool MatchesMask(std::string_view Name, std::string_view Mask) {
  const std::u32string N = UpperChars(Name);
  const std::u32string M = UpperChars(Mask);
  if (MatchChars(N, M)) return true;
  // As on Windows, a mask ending in ".*" also matches names without an extension.
  return M.size() >= 2 && M.ends_with(U".*") && N.find(U'.') == std::u32string::npos &&
         MatchChars(N, M.substr(0, M.size() - 2));
}

}  // namespace plat
