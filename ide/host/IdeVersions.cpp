// The IDEs the host stands in for: what a plug-in can tell apart between
// them (the name, where the IDE keeps its settings, the platforms a project
// can target, the identifiers of its services) and the plug-in build that
// belongs to each.
#include "ide/host/Host.h"

#include <array>

namespace kivide {

namespace {

// Platform names are parted by single blanks. Win32 stands first in each list, which matters
// because the help text of kivide gives the IDE's first platform as the default.
constexpr std::string_view PlatformsXE2 = "Win32 Win64 OSX32";
constexpr std::string_view PlatformsXE4 = "Win32 Win64 OSX32 iOSDevice iOSSimulator";
constexpr std::string_view PlatformsXE6 = "Win32 Win64 OSX32 iOSDevice iOSSimulator Android";
constexpr std::string_view Platforms102 = "Win32 Win64 OSX32 iOSDevice32 iOSDevice64 iOSSimulator Android Linux64";
constexpr std::string_view Platforms103 =
    "Win32 Win64 OSX32 iOSDevice32 iOSDevice64 iOSSimulator Android Android64 Linux64 OSX64";
constexpr std::string_view Platforms11 =
    "Win32 Win64 OSX32 iOSDevice32 iOSDevice64 iOSSimulator Android Android64 Linux64 OSX64 OSXARM64";
// Not simply the previous list with an addition: OSX32 and iOSDevice32 are gone and Win64ARM is
// new.
constexpr std::string_view Platforms13 =
    "Win32 Win64 iOSDevice64 iOSSimulator Android Android64 Linux64 OSX64 OSXARM64 Win64ARM";

// Rows ascend by package version, the key FindIdeVersion looks for. The registry path is written
// out in each row because its number does not follow from the package version: 180 goes with 11.0,
// but 200 with 14.0. An empty platform list marks the IDEs before 160. Keep the array size equal
// to the number of rows, as a size too large would compile and leave blank entries at the end.
constexpr std::array<TIdeVersion, 14> Versions{{
    {100, "Kiv2007", "CodeGear Delphi 2007", "Software\\Borland\\BDS\\5.0", "", true},
    {120, "Kiv2009", "CodeGear Delphi 2009", "Software\\CodeGear\\BDS\\6.0", "", true},
    {140, "Kiv2010", "Embarcadero Delphi 2010", "Software\\CodeGear\\BDS\\7.0", "", false},
    {150, "KivXE", "Delphi XE", "Software\\Embarcadero\\BDS\\8.0", "", false},
    {160, "KivXE2", "Delphi XE2", "Software\\Embarcadero\\BDS\\9.0", PlatformsXE2, false},
    {170, "KivXE3", "Delphi XE3", "Software\\Embarcadero\\BDS\\10.0", PlatformsXE2, false},
    {180, "KivXE4", "Delphi XE4", "Software\\Embarcadero\\BDS\\11.0", PlatformsXE4, false},
    {200, "KivXE6", "Delphi XE6", "Software\\Embarcadero\\BDS\\14.0", PlatformsXE6, false},
    {210, "KivXE7", "Delphi XE7", "Software\\Embarcadero\\BDS\\15.0", PlatformsXE6, false},
    {250, "Kiv102", "Delphi 10.2", "Software\\Embarcadero\\BDS\\19.0", Platforms102, false},
    {260, "Kiv103", "Delphi 10.3", "Software\\Embarcadero\\BDS\\20.0", Platforms103, false},
    {280, "Kiv11", "Delphi 11", "Software\\Embarcadero\\BDS\\22.0", Platforms11, false},
    {290, "Kiv12_x64", "Delphi 12", "Software\\Embarcadero\\BDS\\23.0", Platforms11, false},
    {370, "Kiv13_x64", "Delphi 13", "Software\\Embarcadero\\BDS\\37.0", Platforms13, false},
}};

}  // namespace

// The span looks into a table that lives as long as the program, so callers may keep it, and
// pointers to its rows.
std::span<const TIdeVersion> IdeVersions() { return Versions; }

// Matches exactly, without taking the nearest version: 190 has no row and gives null, which the
// caller must expect.
const TIdeVersion* FindIdeVersion(int Package) {
  for (const TIdeVersion& V : Versions)
    if (V.Package == Package) return &V;
  return nullptr;
}

}  // namespace kivide
