#pragma once
// The build of this plug-in library among the IDE versions it is made for
// (foundation/IdeBuilds.h): ThisBuild() is the row of the build
// being compiled and is defined once per plug-in library by
// plugin/builds/ThisBuild.cpp (the static plug-in library leaves it open, so
// that every library and test program chooses its own build).
//
// Also the plug-in's two small file-name routines, and the 64-bit test of
// the operating system used for option defaults and the choice of runner.
#include <optional>
#include <string>
#include <string_view>

#include "foundation/IdeBuilds.h"

namespace kiv {

// The build this plug-in library (or test program) was made as.
const TKivBuild& ThisBuild();

// The IDE version name and short name of this build.
std::string IdeVersionName();
std::string IdeShortName();

// This build's code for the project platform PlatformName (see
// TKivBuild::PlatformTargetCode): nothing for a platform the table lacks,
// and always nothing in the fixed-target builds, which never ask.
std::optional<TCompilerTarget> PlatformTargetCode(std::string_view PlatformName);

// True when the operating system runs on a 64-bit Intel processor (x86-64),
// also when this process is a 32-bit one. The fixed-target builds do not
// make this test (their callers look at HasFixedTarget() first).
bool IsWindows64();

// True when the file's extension is ".pas", ".dpr" or ".dpk", ignoring case.
bool IsDelphiSourceFile(std::string_view FileName);

// The file name without its folder ("\", "/" or a drive's ":") and without
// its last extension: "C:\src\My.App.dproj" gives "My.App"; ".dproj" gives "".
std::string FileNameWithoutExt(std::string_view FileName);

}  // namespace kiv
