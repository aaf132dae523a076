// The IDE environment of a run: the IDE root folder of the target's own IDE,
// the variables of its rsvars.bat and its library search and browsing paths.
#include <algorithm>

#include "analysis/CodeHandler.h"
#include "foundation/TextRoutines.h"
#include "foundation/UserRegistry.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

namespace kiv {

namespace {

// The library sub-keys of one IDE generation, in target order.
struct TLibraryRow {
  // Both ends are inclusive. The rows adjoin from 18 to 127 without a gap or an overlap, so a
  // masked target in that range matches exactly one row.
  uint8_t First, Last;
  const char* Key;        // the library key itself (targets 2 to 17) or the IDE key
  const char* Subs[11];   // "\Library\<sub>" below the IDE key, one per target; none: Key is the library key
};

// Shared by the rows whose Subs is empty. A sub-key's position is the target's offset from the
// row's First, so reordering or inserting names shifts the keys of several generations. A row uses
// as many names as its range is wide: 47 to 53 takes the first seven, 96 to 106 all eleven.
constexpr const char* kWin10[] = {"Win32", "Win64", "OSX32", "iOSDevice32", "iOSDevice64", "iOSSimulator",
                                  "Android32", "Android64", "Linux64", "OSX64", "OSXARM64"};

// A row with its own list needs one name per target in its range; a shorter list would leave a
// null sub-key to be appended to a string.
constexpr TLibraryRow kLibraryRows[] = {
    {18, 20, "Software\\Embarcadero\\BDS\\9.0", {"Win32", "Win64", "OSX32"}},
    {21, 23, "Software\\Embarcadero\\BDS\\10.0", {"Win32", "Win64", "OSX32"}},
    {24, 28, "Software\\Embarcadero\\BDS\\11.0", {"Win32", "Win64", "OSX32", "iOSDevice", "iOSSimulator"}},
    {29, 34, "Software\\Embarcadero\\BDS\\12.0",
     {"Win32", "Win64", "OSX32", "iOSDevice", "iOSSimulator", "Android32"}},
    {35, 40, "Software\\Embarcadero\\BDS\\14.0",
     {"Win32", "Win64", "OSX32", "iOSDevice", "iOSSimulator", "Android32"}},
    {41, 46, "Software\\Embarcadero\\BDS\\15.0",
     {"Win32", "Win64", "OSX32", "iOSDevice", "iOSSimulator", "Android32"}},
    {47, 53, "Software\\Embarcadero\\BDS\\16.0", {}},
    {54, 60, "Software\\Embarcadero\\BDS\\17.0", {}},
    {61, 67, "Software\\Embarcadero\\BDS\\18.0", {}},
    {68, 75, "Software\\Embarcadero\\BDS\\19.0", {}},
    {76, 85, "Software\\Embarcadero\\BDS\\20.0", {}},
    {86, 95, "Software\\Embarcadero\\BDS\\21.0", {}},
    {96, 106, "Software\\Embarcadero\\BDS\\22.0", {}},
    {107, 117, "Software\\Embarcadero\\BDS\\23.0", {}},
    {118, 127, "Software\\Embarcadero\\BDS\\37.0",
     {"Win32", "Win64", "iOSDevice64", "iOSSimulator", "Android32", "Android64", "Linux64", "OSX64", "OSXARM64",
      "WinARM64EC"}},
};

// Targets 2 to 17: one library key each.
constexpr const char* kOldLibraryKeys[] = {
    "Software\\Borland\\Delphi\\2.0\\Library",   "Software\\Borland\\Delphi\\3.0\\Library",
    "Software\\Borland\\Delphi\\4.0\\Library",   "Software\\Borland\\Delphi\\5.0\\Library",
    "Software\\Borland\\Delphi\\6.0\\Library",   "Software\\Borland\\Delphi\\7.0\\Library",
    "Software\\Borland\\BDS\\2.0\\Library",      "Software\\Borland\\BDS\\3.0\\Library",
    "Software\\Borland\\BDS\\3.0\\Library .NET", "Software\\Borland\\BDS\\4.0\\Library",
    "Software\\Borland\\BDS\\4.0\\Library .NET", "Software\\Borland\\BDS\\5.0\\Library",
    "Software\\Borland\\BDS\\5.0\\Library .NET", "Software\\CodeGear\\BDS\\6.0\\Library",
    "Software\\CodeGear\\BDS\\7.0\\Library",     "Software\\Embarcadero\\BDS\\8.0\\Library",
};

}  // namespace

std::string_view IdeKeyOfTarget(TCompilerTarget Target) { return IdeRegistryKey(Target); }

std::string IdeLibraryKeyOfTarget(TCompilerTarget Target) {
  // Dropping bit 7 makes target 146 look up the same key as target 18,
  // "Software\Embarcadero\BDS\9.0\Library\Win32".
  const int T = Target & 127;
  if (T < 2) return {};
  // These keys have no platform part and are returned whole: target 9 takes entry 7,
  // "Software\Borland\BDS\3.0\Library".
  if (T < 18) return kOldLibraryKeys[T - 2];
  for (const TLibraryRow& Row : kLibraryRows) {
    if (T < Row.First || T > Row.Last) continue;
    const int I = T - Row.First;
    // A null first entry selects the shared list. Target 71 lies in the row from 68, so offset 3
    // gives "iOSDevice32"; target 119 takes "Win64" from its row's own list.
    const char* Sub = Row.Subs[0] != nullptr ? Row.Subs[I] : kWin10[I];
    // From Delphi XE8 on the generations share one order and differ in
    // their length, except Delphi 10.2, whose eighth platform is Linux64.
    if (Row.Subs[0] == nullptr && Row.First == 68 && I == 7) Sub = "Linux64";
    return std::string(Row.Key) + "\\Library\\" + Sub;
  }
  return {};
}

std::string_view IdeSearchPathValueName(TCompilerTarget Target) {
  return (Target & 127) < 4 ? "SearchPath" : "Search Path";
}

std::string ReadIdeRootDir(const plat::TUserRegistry& Registry, TCompilerTarget Target) {
  const std::string_view Key = IdeKeyOfTarget(Target);
  if (Key.empty()) return {};
  std::string Root;
  // A failed registry read counts as having no IDE, so preparing the run goes on with an empty
  // root.
  try {
    Root = ReadRegistryString(Registry, HKEY_CURRENT_USER, Key, "RootDir");
  } catch (...) {
    return {};
  }
  // ReadRsVars appends "\bin\rsvars.bat" to this root, so a separator kept here would be doubled.
  if (!Root.empty() && Root.back() == '\\') Root.pop_back();
  return Root;
}

void ParseRsVarsLines(TStringList& Lines) {
  // Rejected lines are only blanked in this pass, which keeps the indexes steady; the second pass
  // removes them.
  for (int32_t I = 0; I < Lines.GetCount(); ++I) {
    const std::string Line = Lines.Get(I);
    std::string Entry;
    if (Line.find("@SET PATH=") == std::string::npos && Line.find("@ECHO ") == std::string::npos) {
      // The search runs on an upper-case copy and the cut on the original, so "@set BDS=C:\Ide"
      // gives "BDS=C:\Ide" with its letter case kept. The offset fits both only while UpperCase
      // keeps the length.
      const size_t At = UpperCase(Line).find("@SET");
      if (At != std::string::npos) Entry = Trim(Line.substr(At + 4));
    }
    Lines.Put(I, Entry);
  }
  // Going backwards, a deletion moves only entries that were already checked.
  for (int32_t I = Lines.GetCount() - 1; I >= 0; --I)
    if (Lines.Get(I).empty()) Lines.Delete(I);
}

void ReadRsVars(std::string_view RootDir, TStringList& EnvList, plat::TPathResolver& Resolver) {
  // Emptied before any early return, so variables of an earlier root never remain.
  EnvList.Clear();
  // Without an IDE there is no rsvars.bat to read: a file at "\bin" of
  // whatever drive is not the IDE's.
  if (RootDir.empty()) return;
  const std::string File = std::string(RootDir) + "\\bin\\rsvars.bat";
  const std::optional<std::string> Native = Resolver.Resolve(File);
  if (!Native || Resolver.KindOf(*Native) != plat::TEntryKind::File) return;
  try {
    EnvList.LoadFromFile(*Native);
  } catch (...) {
    // A load that fails midway could leave raw batch lines behind, which would then pass for
    // variables.
    EnvList.Clear();
    return;
  }
  ParseRsVarsLines(EnvList);
}

namespace {

std::string AppendLibraryValue(const plat::TUserRegistry& Registry, TCompilerTarget Target, std::string_view Path,
                               std::string_view ValueName) {
  std::string Result(Path);
  try {
    const std::string Key = IdeLibraryKeyOfTarget(Target);
    if (Key.empty()) return Result;
    const std::string Value = ReadRegistryString(Registry, HKEY_CURRENT_USER, Key, ValueName);
    // The value is appended as read, macros included; Prepare expands the joined path afterwards.
    // With "A" and "B;C" the result is "A;B;C".
    if (!Value.empty()) Result += ";" + Value;
  } catch (...) {
    return std::string(Path);
  }
  return Result;
}

}  // namespace

std::string TCodeHandler::AppendIdeSearchPath(std::string_view Path) const {
  // The target comes from the run's settings, so Prepare must have set it before this call.
  const TCompilerTarget T = FGlobals->Settings.Target;
  return AppendLibraryValue(*FRegistry, T, Path, IdeSearchPathValueName(T));
}

std::string TCodeHandler::AppendIdeBrowsingPath(std::string_view Path) const {
  // Unlike the search path, this value has one name for all targets.
  return AppendLibraryValue(*FRegistry, FGlobals->Settings.Target, Path, "Browsing Path");
}

std::string TCodeHandler::ExpandMacros(std::string_view Text) const {
  // The result depends on the target and on FEnvList, which is why Prepare sets the one and fills
  // the other before it expands its first option.
  return ExpandIdeMacros(*FRegistry, Text, FGlobals->Settings.Target, *FEnvList, nullptr);
}

}  // namespace kiv
