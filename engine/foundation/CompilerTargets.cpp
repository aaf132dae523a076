#include "foundation/CompilerTargets.h"

#include <algorithm>
#include <array>
#include <vector>

#include "foundation/TextRoutines.h"
#include "foundation/FilePaths.h"
#include "foundation/ProductFolders.h"
#include "foundation/UserRegistry.h"
#include "platform/Environment.h"
#include "platform/Registry.h"

namespace kiv {
namespace {

// One IDE release: its codes run from First through its platforms in order.
struct TGeneration {
  std::string_view Stem;
  // Platform texts of the release's codes in code order; none for a release
  // that is one code with no platform text.
  const char* Platforms[11];
  std::string_view Version;
  std::string_view Key;
  std::string_view ProjectsKey;  // differs from Key only where the IDE has no key
  std::string_view UserFolder;
};

// Releases in code order. Codes 0 to 7 are whole names with no platform text;
// every later release has one code per platform text.
constexpr TGeneration kGenerations[] = {
    {"Borland Pascal 7 and earlier", {}, "", "", "", ""},
    {"Delphi 1", {}, "", "", "", ""},
    {"Delphi 2", {}, "", "", "Software\\Borland\\Delphi\\2.0", ""},
    {"Delphi 3", {}, "", "", "Software\\Borland\\Delphi\\3.0", ""},
    {"Delphi 4", {}, "", "", "Software\\Borland\\Delphi\\4.0", ""},
    {"Delphi 5", {}, "5.0", "", "Software\\Borland\\Delphi\\5.0", ""},
    {"Delphi 6", {}, "6.0", "Software\\Borland\\Delphi\\6.0", "Software\\Borland\\Delphi\\6.0",
     "BDS\\2.0"},
    {"Delphi 7", {}, "7.0", "Software\\Borland\\Delphi\\7.0", "Software\\Borland\\Delphi\\7.0",
     "RAD Studio"},
    {"Delphi 8", {".NET"}, "2.0", "Software\\Borland\\BDS\\2.0", "Software\\Borland\\BDS\\2.0",
     "RAD Studio\\2.0"},
    {"Delphi 2005", {"Win32", ".NET"}, "3.0", "Software\\Borland\\BDS\\3.0", "Software\\Borland\\BDS\\3.0",
     "RAD Studio\\3.0"},
    {"Delphi 2006", {"Win32", ".NET"}, "4.0", "Software\\Borland\\BDS\\4.0", "Software\\Borland\\BDS\\4.0",
     "RAD Studio\\4.0"},
    {"Delphi 2007", {"Win32", ".NET"}, "5.0", "Software\\Borland\\BDS\\5.0", "Software\\Borland\\BDS\\5.0",
     "RAD Studio\\5.0"},
    {"Delphi 2009", {"Win32"}, "6.0", "Software\\CodeGear\\BDS\\6.0", "Software\\CodeGear\\BDS\\6.0",
     "RAD Studio\\6.0"},
    {"Delphi 2010", {"Win32"}, "7.0", "Software\\CodeGear\\BDS\\7.0", "Software\\CodeGear\\BDS\\7.0",
     "RAD Studio\\7.0"},
    {"Delphi XE", {"Win32"}, "8.0", "Software\\Embarcadero\\BDS\\8.0", "Software\\Embarcadero\\BDS\\8.0",
     "RAD Studio\\8.0"},
    {"Delphi XE2", {"Win32", "Win64", "OSX"}, "9.0", "Software\\Embarcadero\\BDS\\9.0",
     "Software\\Embarcadero\\BDS\\9.0", "RAD Studio\\9.0"},
    {"Delphi XE3", {"Win32", "Win64", "OSX"}, "10.0", "Software\\Embarcadero\\BDS\\10.0",
     "Software\\Embarcadero\\BDS\\10.0", "RAD Studio\\10.0"},
    {"Delphi XE4", {"Win32", "Win64", "OSX", "iOS Device", "iOS Simulator"}, "11.0",
     "Software\\Embarcadero\\BDS\\11.0", "Software\\Embarcadero\\BDS\\11.0", "RAD Studio\\11.0"},
    {"Delphi XE5", {"Win32", "Win64", "OSX", "iOS Device", "iOS Simulator", "Android"}, "12.0",
     "Software\\Embarcadero\\BDS\\12.0", "Software\\Embarcadero\\BDS\\12.0", "RAD Studio\\12.0"},
    {"Delphi XE6", {"Win32", "Win64", "OSX", "iOS Device", "iOS Simulator", "Android"}, "14.0",
     "Software\\Embarcadero\\BDS\\14.0", "Software\\Embarcadero\\BDS\\14.0", "Studio\\14.0"},
    {"Delphi XE7", {"Win32", "Win64", "OSX", "iOS Device", "iOS Simulator", "Android"}, "15.0",
     "Software\\Embarcadero\\BDS\\15.0", "Software\\Embarcadero\\BDS\\15.0", "Studio\\15.0"},
    {"Delphi XE8",
     {"Win32", "Win64", "OSX", "iOS Device 32-bits", "iOS Device 64-bits", "iOS Simulator", "Android"}, "16.0",
     "Software\\Embarcadero\\BDS\\16.0", "Software\\Embarcadero\\BDS\\16.0", "Studio\\16.0"},
    {"Delphi 10",
     {"Win32", "Win64", "OSX", "iOS Device 32-bits", "iOS Device 64-bits", "iOS Simulator", "Android"}, "17.0",
     "Software\\Embarcadero\\BDS\\17.0", "Software\\Embarcadero\\BDS\\17.0", "Studio\\17.0"},
    {"Delphi 10.1",
     {"Win32", "Win64", "OSX", "iOS Device 32-bits", "iOS Device 64-bits", "iOS Simulator", "Android"}, "18.0",
     "Software\\Embarcadero\\BDS\\18.0", "Software\\Embarcadero\\BDS\\18.0", "Studio\\18.0"},
    {"Delphi 10.2",
     {"Win32", "Win64", "OSX", "iOS Device 32-bits", "iOS Device 64-bits", "iOS Simulator", "Android",
      "Linux64"},
     "19.0", "Software\\Embarcadero\\BDS\\19.0", "Software\\Embarcadero\\BDS\\19.0", "Studio\\19.0"},
    {"Delphi 10.3",
     {"Win32", "Win64", "OSX", "iOS Device 32-bits", "iOS Device 64-bits", "iOS Simulator", "Android 32-bits",
      "Android 64-bits", "Linux64", "OSX 64-bits"},
     "20.0", "Software\\Embarcadero\\BDS\\20.0", "Software\\Embarcadero\\BDS\\20.0", "Studio\\20.0"},
    {"Delphi 10.4",
     {"Win32", "Win64", "OSX", "iOS Device 32-bits", "iOS Device 64-bits", "iOS Simulator", "Android 32-bits",
      "Android 64-bits", "Linux64", "OSX 64-bits"},
     "21.0", "Software\\Embarcadero\\BDS\\21.0", "Software\\Embarcadero\\BDS\\21.0", "Studio\\21.0"},
    {"Delphi 11",
     {"Win32", "Win64", "OSX", "iOS Device 32-bits", "iOS Device 64-bits", "iOS Simulator 64-bits",
      "Android 32-bits", "Android 64-bits", "Linux64", "OSX 64-bits", "OSX ARM 64-bits"},
     "22.0", "Software\\Embarcadero\\BDS\\22.0", "Software\\Embarcadero\\BDS\\22.0", "Studio\\22.0"},
    {"Delphi 12",
     {"Win32", "Win64", "OSX", "iOS Device 32-bits", "iOS Device 64-bits", "iOS Simulator 64-bits",
      "Android 32-bits", "Android 64-bits", "Linux64", "OSX 64-bits", "OSX ARM 64-bits"},
     "23.0", "Software\\Embarcadero\\BDS\\23.0", "Software\\Embarcadero\\BDS\\23.0", "Studio\\23.0"},
    {"Delphi 13",
     {"Win32", "Win64", "iOS Device 64-bits", "iOS Simulator 64-bits", "Android 32-bits", "Android 64-bits",
      "Linux64", "OSX 64-bits", "OSX ARM 64-bits", "Win64 ARM"},
     "37.0", "Software\\Embarcadero\\BDS\\37.0", "Software\\Embarcadero\\BDS\\37.0", "Studio\\37.0"},
};

constexpr std::string_view PlatformNameOf(std::string_view PlatformText) {
  struct TPair {
    std::string_view Text, Name;
  };
  constexpr TPair kPairs[] = {
      {"Win64", "Win64"},
      {"OSX", "OSX32"},
      {"iOS Device", "iOSDevice"},
      {"iOS Device 32-bits", "iOSDevice"},
      {"iOS Device 64-bits", "iOSDevice64"},
      {"iOS Simulator", "iOSSimulator"},
      {"iOS Simulator 64-bits", "iOSSimulator64"},
      {"Android", "Android"},
      {"Android 32-bits", "Android"},
      {"Android 64-bits", "Android64"},
      {"Linux64", "Linux64"},
      {"OSX 64-bits", "OSX64"},
      {"OSX ARM 64-bits", "OSXARM64"},
      {"Win64 ARM", "Win64ARM"},
  };
  for (const TPair& p : kPairs)
    if (p.Text == PlatformText) return p.Name;
  return "Win32";  // "Win32", ".NET" and the codes without a platform text
}

struct TTargetInfo {
  int Generation = 0;  // index into kGenerations
  std::string_view PlatformText;
  std::string_view PlatformName;
  bool Is64Bit = false;
};

constexpr std::array<TTargetInfo, kCompilerTargetCount> BuildCatalogue() {
  std::array<TTargetInfo, kCompilerTargetCount> table{};
  int code = 0;
  for (int gi = 0; gi < int(std::size(kGenerations)); ++gi) {
    const TGeneration& g = kGenerations[gi];
    int count = 0;
    while (count < int(std::size(g.Platforms)) && g.Platforms[count] != nullptr) ++count;
    for (int i = 0; i < std::max(count, 1); ++i) {
      const std::string_view platform = count == 0 ? std::string_view() : std::string_view(g.Platforms[i]);
      TTargetInfo& info = table[code++];
      info.Generation = gi;
      info.PlatformText = platform;
      info.PlatformName = PlatformNameOf(platform);
      // A code is 64-bit exactly when its display name mentions 64.
      info.Is64Bit = platform.find("64") != std::string_view::npos;
    }
  }
  if (code != kCompilerTargetCount) throw "the releases must cover codes 0 to 127 exactly";
  return table;
}

constexpr std::array<TTargetInfo, kCompilerTargetCount> kCatalogue = BuildCatalogue();

constexpr int Count64BitCodes() {
  int n = 0;
  for (const TTargetInfo& info : kCatalogue) n += info.Is64Bit ? 1 : 0;
  return n;
}
static_assert(Count64BitCodes() == 47);
static_assert(kCatalogue[119].PlatformName == "Win64" && kCatalogue[127].PlatformText == "Win64 ARM");

// The catalogue row of a valid code, or null for bytes above 127.
const TTargetInfo* InfoOf(TCompilerTarget Target) {
  return Target < kCompilerTargetCount ? &kCatalogue[Target] : nullptr;
}

// A text of the target's release, empty for bytes above 127.
std::string_view GenerationText(TCompilerTarget Target, std::string_view TGeneration::*Text) {
  const TTargetInfo* info = InfoOf(Target);
  return info != nullptr ? kGenerations[info->Generation].*Text : std::string_view();
}

}  // namespace

std::string CompilerTargetName(TCompilerTarget Target) {
  const TTargetInfo& info = kCatalogue[Target & 127];
  std::string name(kGenerations[info.Generation].Stem);
  if (!info.PlatformText.empty()) {
    name += " (";
    name += info.PlatformText;
    name += ')';
  }
  return name;
}

bool Is64BitTarget(TCompilerTarget Target) {
  const TTargetInfo* info = InfoOf(Target);
  return info != nullptr && info->Is64Bit;
}

bool Is32BitTarget(TCompilerTarget Target) {
  return (Target >= kCompilerTargetCount || !Is16BitTarget(Target)) && !Is64BitTarget(Target);
}

static_assert(std::size(kGenerations) == static_cast<size_t>(TDelphiRelease::Delphi13) + 1,
              "one release per generation of the catalogue");

TDelphiRelease TargetRelease(TCompilerTarget Target) {
  return static_cast<TDelphiRelease>(kCatalogue[Target & 127].Generation);
}

bool IsBorlandPascalTarget(TCompilerTarget Target) { return TargetRelease(Target) == TDelphiRelease::BorlandPascal7; }
bool Is16BitTarget(TCompilerTarget Target) { return TargetRelease(Target) <= TDelphiRelease::Delphi1; }

int32_t TargetPointerSize(TCompilerTarget Target) {
  if (Is16BitTarget(Target)) return 2;
  return Is64BitTarget(Target) ? 8 : 4;
}

bool IsWin64Target(TCompilerTarget Target) { return CompilerTargetPlatformName(Target) == "Win64"; }
bool HasLongInt64(TCompilerTarget Target) { return Is64BitTarget(Target) && !IsWin64Target(Target); }

bool HasLongStrings(TCompilerTarget Target) { return IsAtLeast(Target, TDelphiRelease::Delphi2); }
bool HasLineComments(TCompilerTarget Target) { return IsAtLeast(Target, TDelphiRelease::Delphi2); }
bool HasUnicodeStrings(TCompilerTarget Target) { return IsAtLeast(Target, TDelphiRelease::Delphi2009); }
bool HasUtf8Source(TCompilerTarget Target) { return IsAtLeast(Target, TDelphiRelease::Delphi2005); }
bool HasIfDirective(TCompilerTarget Target) { return IsAtLeast(Target, TDelphiRelease::Delphi6); }
bool IfNeedsIfEnd(TCompilerTarget Target) { return TargetRelease(Target) <= TDelphiRelease::XE2; }
bool HasManagedRecords(TCompilerTarget Target) { return IsAtLeast(Target, TDelphiRelease::Delphi10_4); }
bool HasMultiLineStrings(TCompilerTarget Target) { return IsAtLeast(Target, TDelphiRelease::Delphi12); }

TProjectOptionFile ProjectOptionFileOf(TCompilerTarget Target) {
  const TDelphiRelease R = TargetRelease(Target);
  if (R == TDelphiRelease::BorlandPascal7) return TProjectOptionFile::None;
  if (R == TDelphiRelease::Delphi1) return TProjectOptionFile::Opt;
  if (R <= TDelphiRelease::Delphi7) return TProjectOptionFile::Dof;
  if (R <= TDelphiRelease::Delphi2006) return TProjectOptionFile::BdsProj;
  return TProjectOptionFile::DProj;
}

std::string_view CompilerTargetPlatformName(TCompilerTarget Target) {
  const TTargetInfo* info = InfoOf(Target);
  return info != nullptr ? info->PlatformName : std::string_view();
}

std::string_view IdeVersionText(TCompilerTarget Target) { return GenerationText(Target, &TGeneration::Version); }

std::string_view IdeRegistryKey(TCompilerTarget Target) { return GenerationText(Target, &TGeneration::Key); }

std::string_view IdeProjectsRegistryKey(TCompilerTarget Target) { return GenerationText(Target, &TGeneration::ProjectsKey); }

std::string_view IdeUserFolder(TCompilerTarget Target) { return GenerationText(Target, &TGeneration::UserFolder); }

// --- Lookups on the machine --------------------------------------------

namespace {

std::string EnvironmentVariablesKey(TCompilerTarget Target) {
  const std::string_view key = IdeRegistryKey(Target);
  return key.empty() ? std::string() : std::string(key) + "\\Environment Variables";
}

std::string ReadIdeEnvironmentVariable(const plat::TUserRegistry& Registry, std::string_view Name,
                                       TCompilerTarget Target) {
  try {
    return ReadRegistryString(Registry, HKEY_CURRENT_USER, EnvironmentVariablesKey(Target), Name);
  } catch (...) {
    return std::string();
  }
}

}  // namespace

std::string GetIdeRootDir(std::string_view IdeKey) {
  try {
    return ReadRegistryString(HKEY_CURRENT_USER, IdeKey, "RootDir");
  } catch (...) {
    return std::string();
  }
}

// Kept without a caller yet: the current user's form, for a caller that holds no registry of its own.
std::string ReadIdeEnvironmentVariable(std::string_view Name, TCompilerTarget Target) {
  try {
    return ReadIdeEnvironmentVariable(plat::TUserRegistry::LoadCurrentUser(), Name, Target);
  } catch (...) {
    return std::string();
  }
}

std::string GetIdeUserDir(TCompilerTarget Target) {
  return IncludeTrailingBackslash(GetDocumentsFolder()) + std::string(IdeUserFolder(Target));
}

// --- IDE macro expansion -----------------------------------------------

namespace {

// An expansion never grows a text beyond this many bytes (or beyond its own
// length, when that is more): values that refer to one another could
// otherwise double it with every reference.
constexpr std::size_t kMaxExpandedText = std::size_t(1) << 20;

// Replaces every occurrence of Pattern in Text (ASCII case ignored, left to
// right, not overlapping) by Value, and sets AfterAnchor to the position in
// the new text right after the value that replaced the occurrence starting
// at Anchor. False, with Text unchanged, when the result would grow beyond
// the limit above.
bool ReplaceAllNoCase(std::string& Text, std::string_view Pattern, std::string_view Value, std::size_t Anchor,
                      std::size_t& AfterAnchor) {
  std::vector<std::size_t> matches;
  for (std::size_t i = 0; i + Pattern.size() <= Text.size();) {
    if (SameText(std::string_view(Text).substr(i, Pattern.size()), Pattern)) {
      matches.push_back(i);
      i += Pattern.size();
    } else {
      ++i;
    }
  }
  const std::size_t kept = Text.size() - matches.size() * Pattern.size();
  const std::size_t limit = std::max(Text.size(), kMaxExpandedText);
  if (!matches.empty() && Value.size() > (limit - kept) / matches.size()) return false;
  std::string out;
  out.reserve(kept + matches.size() * Value.size());
  std::size_t from = 0;
  AfterAnchor = std::string::npos;
  for (std::size_t m : matches) {
    out.append(Text, from, m - from);
    out += Value;
    if (m == Anchor) AfterAnchor = out.size();
    from = m + Pattern.size();
  }
  out.append(Text, from, std::string::npos);
  Text = std::move(out);
  return true;
}

// "RootDir" of the target's IDE key, one trailing "\\" removed; empty on any
// error.
std::string IdeRoot(const plat::TUserRegistry& Registry, TCompilerTarget Target) {
  try {
    std::string root = ReadRegistryString(Registry, HKEY_CURRENT_USER, IdeRegistryKey(Target), "RootDir");
    if (!root.empty() && root.back() == '\\') root.pop_back();
    return root;
  } catch (...) {
    return std::string();
  }
}

// The IDE's default projects folder: "DefaultProjectsDirectory" of its
// "Globals" key, else the documents folder's Embarcadero\Studio\Projects.
std::string ProjectsFolder(const plat::TUserRegistry& Registry, TCompilerTarget Target) {
  const std::string key = std::string(IdeProjectsRegistryKey(Target)) + "\\Globals";
  std::string folder;
  if (RegistryKeyExists(Registry, HKEY_CURRENT_USER, key))
    folder = ReadRegistryString(Registry, HKEY_CURRENT_USER, key, "DefaultProjectsDirectory");
  if (folder.empty()) folder = IncludeTrailingBackslash(GetDocumentsFolder()) + "Embarcadero\\Studio\\Projects";
  return folder;
}

enum class TBuiltIn {
  Delphi,
  Bds,
  BdsBin,
  CatalogRepository,
  CatalogRepositoryAllUsers,
  CommonDir,
  Include,
  Lib,
  PlatformSdksDir,
  ProfilesDir,
  ProjectsDir,
  UserDir,
  Platform
};

struct TBuiltInMacro {
  std::string_view Name;
  TCompilerTarget FirstCode;  // the oldest target whose IDE defines it
  TBuiltIn Macro;
};

constexpr TBuiltInMacro kBuiltInMacros[] = {
    {"DELPHI", 0, TBuiltIn::Delphi},
    {"BDS", 0, TBuiltIn::Bds},
    {"BDSBIN", 17, TBuiltIn::BdsBin},
    {"BDSCatalogRepository", 47, TBuiltIn::CatalogRepository},
    {"BDSCatalogRepositoryAllUsers", 47, TBuiltIn::CatalogRepositoryAllUsers},
    {"BDSCOMMONDIR", 0, TBuiltIn::CommonDir},
    {"BDSINCLUDE", 17, TBuiltIn::Include},
    {"BDSLIB", 17, TBuiltIn::Lib},
    {"BDSPLATFORMSDKSDIR", 24, TBuiltIn::PlatformSdksDir},
    {"BDSPROFILESDIR", 18, TBuiltIn::ProfilesDir},
    {"BDSPROJECTSDIR", 0, TBuiltIn::ProjectsDir},
    {"BDSUSERDIR", 0, TBuiltIn::UserDir},
    {"PLATFORM", 0, TBuiltIn::Platform},
};

std::string BuiltInValue(const plat::TUserRegistry& Registry, TBuiltIn Macro, TCompilerTarget Target) {
  const auto documents = [] { return IncludeTrailingBackslash(GetDocumentsFolder()); };
  const auto sharedDocuments = [] { return IncludeTrailingBackslash(GetSpecialFolder(CSIDL_COMMON_DOCUMENTS)); };
  const std::string version(IdeVersionText(Target));
  switch (Macro) {
    case TBuiltIn::Delphi:
    case TBuiltIn::Bds:
      return IdeRoot(Registry, Target);
    case TBuiltIn::BdsBin:
      return IncludeTrailingBackslash(IdeRoot(Registry, Target)) + "bin";
    case TBuiltIn::Include:
      return IncludeTrailingBackslash(IdeRoot(Registry, Target)) + "include";
    case TBuiltIn::Lib:
      return IncludeTrailingBackslash(IdeRoot(Registry, Target)) + "lib";
    case TBuiltIn::CatalogRepository:
      return documents() + "Embarcadero\\Studio\\" + version + "\\CatalogRepository";
    case TBuiltIn::CatalogRepositoryAllUsers:
      return sharedDocuments() + "Embarcadero\\Studio\\" + version + "\\CatalogRepository";
    case TBuiltIn::CommonDir:
      return sharedDocuments() + "Embarcadero\\Studio\\" + version;
    case TBuiltIn::PlatformSdksDir:
      return documents() + "Embarcadero\\Studio\\SDKs";
    case TBuiltIn::ProfilesDir:
      return documents() + "Embarcadero\\Studio\\Profiles";
    case TBuiltIn::ProjectsDir:
      return ProjectsFolder(Registry, Target);
    case TBuiltIn::UserDir:
      return GetIdeUserDir(Target);
    case TBuiltIn::Platform:
      return std::string(CompilerTargetPlatformName(Target));
  }
  return std::string();
}

bool ResolveBuiltInIdeMacro(const plat::TUserRegistry& Registry, std::string_view Name, std::string& Value,
                            TCompilerTarget Target) {
  Value.clear();
  for (const TBuiltInMacro& m : kBuiltInMacros) {
    if (!SameText(Name, m.Name)) continue;
    if (Target < m.FirstCode) return false;
    Value = BuiltInValue(Registry, m.Macro, Target);
    return true;
  }
  return false;
}

// Value := the value of the first entry named Name (ASCII case ignored);
// false when no entry has that name.
bool FindEnvListValue(const TStringList& EnvList, std::string_view Name, std::string_view& Value) {
  for (int32_t i = 0; i < EnvList.GetCount(); ++i) {
    const std::string& entry = EnvList.Get(i);
    const std::size_t eq = entry.find('=');
    if (!SameText(Trim(std::string_view(entry).substr(0, eq)), Name)) continue;
    Value = eq == std::string::npos ? std::string_view() : std::string_view(entry).substr(eq + 1);
    return true;
  }
  return false;
}

bool ResolveIdeMacro(const plat::TUserRegistry& Registry, std::string_view Name, std::string& Value,
                     TCompilerTarget Target, const TStringList& EnvList) {
  Value = ReadIdeEnvironmentVariable(Registry, Name, Target);
  if (!Value.empty()) return true;
  std::string_view listed;
  if (FindEnvListValue(EnvList, Name, listed) && !listed.empty()) {
    Value = std::string(listed);
    return true;
  }
  Value = plat::GetEnvironmentVariableText(Name);
  if (!Value.empty()) return true;
  return ResolveBuiltInIdeMacro(Registry, Name, Value, Target);
}

}  // namespace

// Kept without a caller yet: the current user's forms of the two macro resolvers, for a caller that holds no registry.
bool ResolveBuiltInIdeMacro(std::string_view Name, std::string& Value, TCompilerTarget Target) {
  return ResolveBuiltInIdeMacro(plat::TUserRegistry::LoadCurrentUser(), Name, Value, Target);
}

bool ResolveIdeMacro(std::string_view Name, std::string& Value, TCompilerTarget Target,
                     const TStringList& EnvList) {
  return ResolveIdeMacro(plat::TUserRegistry::LoadCurrentUser(), Name, Value, Target, EnvList);
}

std::string ExpandIdeMacros(std::string_view Text, TCompilerTarget Target, const TStringList& EnvList,
                            TStringList* LogList) {
  // One registry load serves every lookup of this expansion.
  return ExpandIdeMacros(plat::TUserRegistry::LoadCurrentUser(), Text, Target, EnvList, LogList);
}

std::string ExpandIdeMacros(const plat::TUserRegistry& registry, std::string_view Text, TCompilerTarget Target,
                            const TStringList& EnvList, TStringList* LogList) {
  std::string result(Text);
  // Names resolved so far. Every occurrence of a resolved name is replaced
  // at once, so a later reference to it can only come from an inserted
  // value; such values are not expanded again (which also keeps a value that
  // refers to its own name from growing the text for ever).
  std::vector<std::string> resolved;
  std::size_t p = 0;  // scan position, 0-based
  for (;;) {
    const std::size_t s = result.find("$(", p);
    if (s == std::string::npos) return result;
    const std::size_t close = result.find(')', s);
    // Without a ")" after it, no later "$(" has one either: nothing more to
    // expand (and no rescan of the rest for every one of them).
    if (close == std::string::npos) return result;
    const std::string name = result.substr(s + 2, close - s - 2);
    p = close + 1;
    if (name.empty()) continue;
    if (std::any_of(resolved.begin(), resolved.end(), [&](const std::string& r) { return SameText(r, name); }))
      continue;
    std::string value;
    if (ResolveIdeMacro(registry, name, value, Target, EnvList)) {
      // The reference at s is always one of the occurrences replaced: the
      // pattern holds one ")" only, at its end, so no earlier match can
      // overlap it.
      std::size_t afterValue = 0;
      if (!ReplaceAllNoCase(result, "$(" + name + ")", value, s, afterValue)) {
        if (LogList != nullptr) LogList->Add("Text too long, expansion stopped at $(" + name + ")");
        return result;
      }
      if (LogList != nullptr) LogList->Add("$(" + name + ")=" + value);
      resolved.push_back(name);
      p = afterValue;
    } else if (LogList != nullptr) {
      LogList->Add("Not found: $(" + name + ")");
    }
  }
}

}  // namespace kiv
