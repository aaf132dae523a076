#pragma once
// The IDE versions the plug-in is built for: one build per supported IDE
// version, each a shared library named after its deliverable. The table of
// all fourteen builds (IDE names, registry key, platform table or fixed
// compiler target, HTTP client, ANSI texts, older service identifiers) is
// constant data that the plug-in and the IDE host both read.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/CompilerTargets.h"
#include "foundation/TextHash.h"

namespace kiv {

// One column of a platform table: the IDE's platform identifier and the
// engine's compiler-target code for it.
struct TKivPlatform {
  std::string_view Name;
  TCompilerTarget Target;
};

struct TKivBuild {
  std::string_view Deliverable;     // "Kiv13_x64": the library's (and CMake target's) name
  int32_t PackageVersion;           // 370: the IDE's package version
  bool Is64Bit;                     // an x86-64 library (binds Quibrex.Voxcore64); else x86
  std::string_view IdeVersionName;  // "Delphi 13": part of the splash-screen caption
  std::string_view ShortName;       // "13": names the options file
  std::string_view RegistryKey;     // the IDE's key below the current user (its "RootDir")
  // The compiler target of every run in the builds for IDEs without
  // project platforms; empty in the builds with a platform table.
  std::optional<TCompilerTarget> FixedTarget;
  // The project platforms in the order they are tested; empty with a fixed target.
  std::span<const TKivPlatform> Platforms;
  bool IndyHttp;       // the version check's client is the Indy-style one (its time-out: HttpTimeoutForClient)
  bool Ansi;           // the IDE's strings are single-byte: the engine is bound through AnalyzeAnsi
  bool OldServiceIds;  // the NTA and About-box services go by their older identifiers

  constexpr bool HasFixedTarget() const { return FixedTarget.has_value(); }

  // The code of the first platform of the table whose name equals
  // PlatformName ignoring ASCII case; nothing for a name the table lacks
  // and in the fixed-target builds.
  std::optional<TCompilerTarget> PlatformTargetCode(std::string_view PlatformName) const {
    for (const TKivPlatform& P : Platforms) {
      if (SameTextAscii(P.Name, PlatformName)) return P.Target;
    }
    return std::nullopt;
  }

  // The compiler target of a run on the project platform PlatformName: the
  // fixed target when the build has one, else the platform's code; nothing
  // for a platform the build does not know, which the caller refuses (a
  // code guessed for it would analyse the project for the wrong compiler).
  std::optional<TCompilerTarget> RunTarget(std::string_view PlatformName) const {
    return FixedTarget ? FixedTarget : PlatformTargetCode(PlatformName);
  }

  // Text as the build's IDE holds it: the ANSI IDE keeps only what its code
  // page (Windows-1252) can hold, every other character becomes "?"; the
  // other IDEs keep it as it is.
  std::string IdeText(std::string_view Text) const;
};

namespace builds_detail {
inline constexpr TKivPlatform kXE2[] = {{"Win32", 18}, {"Win64", 19}, {"OSX32", 20}};
inline constexpr TKivPlatform kXE3[] = {{"Win32", 21}, {"Win64", 22}, {"OSX32", 23}};
inline constexpr TKivPlatform kXE4[] = {
    {"Win32", 24}, {"Win64", 25}, {"OSX32", 26}, {"iOSDevice", 27}, {"iOSSimulator", 28}};
inline constexpr TKivPlatform kXE6[] = {{"Win32", 35},     {"Win64", 36},        {"OSX32", 37},
                                        {"iOSDevice", 38}, {"iOSSimulator", 39}, {"Android", 40}};
inline constexpr TKivPlatform kXE7[] = {{"Win32", 41},     {"Win64", 42},        {"OSX32", 43},
                                        {"iOSDevice", 44}, {"iOSSimulator", 45}, {"Android", 46}};
inline constexpr TKivPlatform k102[] = {{"Win32", 68},       {"Win64", 69},        {"OSX32", 70},
                                        {"iOSDevice32", 71}, {"iOSDevice64", 72},  {"iOSSimulator", 73},
                                        {"Android", 74},     {"Linux64", 75}};
inline constexpr TKivPlatform k103[] = {{"Win32", 76},        {"Win64", 77},   {"OSX32", 78},     {"iOSDevice32", 79},
                                        {"iOSDevice64", 80},  {"iOSSimulator", 81}, {"Android", 82}, {"Android64", 83},
                                        {"Linux64", 84},      {"OSX64", 85}};
inline constexpr TKivPlatform k11[] = {{"Win32", 96},        {"Win64", 97},          {"OSX32", 98},
                                       {"iOSDevice32", 99},  {"iOSDevice64", 100},   {"iOSSimulator", 101},
                                       {"Android", 102},     {"Android64", 103},     {"Linux64", 104},
                                       {"OSX64", 105},       {"OSXARM64", 106}};
inline constexpr TKivPlatform k12[] = {{"Win32", 107},       {"Win64", 108},         {"OSX32", 109},
                                       {"iOSDevice32", 110}, {"iOSDevice64", 111},   {"iOSSimulator", 112},
                                       {"Android", 113},     {"Android64", 114},     {"Linux64", 115},
                                       {"OSX64", 116},       {"OSXARM64", 117}};
inline constexpr TKivPlatform k13[] = {{"Win32", 118},        {"Win64", 119},     {"iOSDevice64", 120},
                                       {"iOSSimulator", 121}, {"Android", 122},   {"Android64", 123},
                                       {"Linux64", 124},      {"OSX64", 125},     {"OSXARM64", 126},
                                       {"Win64ARM", 127}};
inline constexpr std::span<const TKivPlatform> kNoPlatforms{};
}  // namespace builds_detail

// Every build, oldest IDE first.
inline constexpr std::array<TKivBuild, 14> kKivBuilds = {{
    {"Kiv2007", 100, false, "CodeGear Delphi", "D2007", "Software\\Borland\\BDS\\5.0", 13,
     builds_detail::kNoPlatforms, true, true, true},
    {"Kiv2009", 120, false, "CodeGear Delphi", "D2009", "Software\\CodeGear\\BDS\\6.0", 15,
     builds_detail::kNoPlatforms, true, false, true},
    {"Kiv2010", 140, false, "Embarcadero Delphi", "D2010", "Software\\CodeGear\\BDS\\7.0", 16,
     builds_detail::kNoPlatforms, true, false, false},
    {"KivXE", 150, false, "Delphi XE", "DXE", "Software\\Embarcadero\\BDS\\8.0", 17, builds_detail::kNoPlatforms,
     true, false, false},
    {"KivXE2", 160, false, "Delphi XE2", "DXE2", "Software\\Embarcadero\\BDS\\9.0", std::nullopt,
     builds_detail::kXE2, true, false, false},
    {"KivXE3", 170, false, "Delphi XE3", "DXE3", "Software\\Embarcadero\\BDS\\10.0", std::nullopt,
     builds_detail::kXE3, true, false, false},
    {"KivXE4", 180, false, "Delphi XE4", "DXE4", "Software\\Embarcadero\\BDS\\11.0", std::nullopt,
     builds_detail::kXE4, true, false, false},
    {"KivXE6", 200, false, "Delphi XE6", "DXE6", "Software\\Embarcadero\\BDS\\14.0", std::nullopt,
     builds_detail::kXE6, true, false, false},
    {"KivXE7", 210, false, "Delphi XE7", "DXE7", "Software\\Embarcadero\\BDS\\15.0", std::nullopt,
     builds_detail::kXE7, true, false, false},
    {"Kiv102", 250, false, "Delphi 10.2", "10.2", "Software\\Embarcadero\\BDS\\19.0", std::nullopt,
     builds_detail::k102, false, false, false},
    {"Kiv103", 260, false, "Delphi 10.3", "10.3", "Software\\Embarcadero\\BDS\\20.0", std::nullopt,
     builds_detail::k103, false, false, false},
    {"Kiv11", 280, false, "Delphi 11", "11", "Software\\Embarcadero\\BDS\\22.0", std::nullopt, builds_detail::k11,
     false, false, false},
    {"Kiv12_x64", 290, true, "Delphi 12", "12", "Software\\Embarcadero\\BDS\\23.0", std::nullopt,
     builds_detail::k12, false, false, false},
    {"Kiv13_x64", 370, true, "Delphi 13", "13", "Software\\Embarcadero\\BDS\\37.0", std::nullopt,
     builds_detail::k13, false, false, false},
}};

// The build named Deliverable (exact name) or of the IDE package version
// Package; nullptr when there is none.
// Kept without a product caller: its tests check the unit's behaviour through it.
constexpr const TKivBuild* FindBuild(std::string_view Deliverable) {
  for (const TKivBuild& B : kKivBuilds) {
    if (B.Deliverable == Deliverable) return &B;
  }
  return nullptr;
}
constexpr const TKivBuild* FindBuildByPackage(int32_t Package) {
  for (const TKivBuild& B : kKivBuilds) {
    if (B.PackageVersion == Package) return &B;
  }
  return nullptr;
}

}  // namespace kiv
