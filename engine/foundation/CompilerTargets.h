#pragma once
// The compiler-target catalogue: one byte per Delphi release and platform
// (codes 0 to 127), with its display name, bitness, the platform name of the
// $(PLATFORM) macro and the IDE generation that builds it (version text,
// registry key, user folder). Also the lookups on the machine that depend on
// the target (IDE environment variables, IDE user folder) or on the
// deliverable (IDE root folder), and the expansion of IDE $(NAME) macros.
//
// Every text is UTF-8. Bytes above 127 are not valid codes: the display name
// takes the low seven bits, every other column is empty for them.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/StringLists.h"

namespace plat {
class TUserRegistry;
}

namespace kiv {

using TCompilerTarget = uint8_t;

// Number of valid compiler-target codes (0 .. 127).
inline constexpr int kCompilerTargetCount = 128;

// The IDE key whose "RootDir" the engine reads; each plug-in build passes the
// key of its own IDE generation to GetIdeRootDir instead.
inline constexpr std::string_view kEngineIdeKey = "Software\\Embarcadero\\BDS\\37.0";

// --- Catalogue ---------------------------------------------------------

// Display name of the code formed by the low seven bits, e.g. "Delphi 13 (Win64)".
std::string CompilerTargetName(TCompilerTarget Target);

// True for the 47 codes whose display name contains "64"; false above 127.
bool Is64BitTarget(TCompilerTarget Target);

// False for the 16-bit codes 0 and 1; otherwise not Is64BitTarget (so true for
// every byte above 127).
bool Is32BitTarget(TCompilerTarget Target);

// The platform name the $(PLATFORM) macro yields ("Win32", "OSX32",
// "iOSDevice64", ...); empty above 127.
std::string_view CompilerTargetPlatformName(TCompilerTarget Target);

// The version text of the target's IDE ("22.0" for Delphi 11); empty for
// codes 0 to 4 and above 127.
std::string_view IdeVersionText(TCompilerTarget Target);

// The target's IDE key below HKEY_CURRENT_USER ("Software\Embarcadero\BDS\22.0");
// empty for codes 0 to 5 and above 127.
std::string_view IdeRegistryKey(TCompilerTarget Target);

// The key whose "Globals" sub-key holds the default projects folder: the IDE
// key, and for codes 2 to 5 (which have none) "Software\Borland\Delphi\<n>.0".
std::string_view IdeProjectsRegistryKey(TCompilerTarget Target);

// The IDE user folder below the documents folder ("Studio\22.0"); empty for
// codes 0 to 5 and above 127.
std::string_view IdeUserFolder(TCompilerTarget Target);

// --- Releases and what their compilers offer -------------------------------

// The Delphi releases in code order; a target belongs to exactly one.
enum class TDelphiRelease : uint8_t {
  BorlandPascal7, Delphi1, Delphi2, Delphi3, Delphi4, Delphi5, Delphi6, Delphi7, Delphi8,
  Delphi2005, Delphi2006, Delphi2007, Delphi2009, Delphi2010, XE, XE2, XE3, XE4, XE5, XE6, XE7, XE8,
  Delphi10, Delphi10_1, Delphi10_2, Delphi10_3, Delphi10_4, Delphi11, Delphi12, Delphi13,
};

// The release of the code formed by the low seven bits.
TDelphiRelease TargetRelease(TCompilerTarget Target);

// True when the target's release is Release or a later one.
inline bool IsAtLeast(TCompilerTarget Target, TDelphiRelease Release) { return TargetRelease(Target) >= Release; }

// Borland Pascal 7 (code 0): no classes, no Result, 8.3 file names.
bool IsBorlandPascalTarget(TCompilerTarget Target);
// The 16-bit codes 0 and 1.
bool Is16BitTarget(TCompilerTarget Target);
// Size of a pointer: 2 on the 16-bit codes, 8 on the 64-bit ones, 4 otherwise.
int32_t TargetPointerSize(TCompilerTarget Target);
// Windows on x64 (platform Win64; Win64 ARM is not).
bool IsWin64Target(TCompilerTarget Target);
// LongInt and LongWord are 64 bits wide: the 64-bit targets other than Win64.
bool HasLongInt64(TCompilerTarget Target);
// Long (reference-counted) strings: Delphi 2 on.
bool HasLongStrings(TCompilerTarget Target);
// Comments from "//" to the end of the line: Delphi 2 on.
bool HasLineComments(TCompilerTarget Target);
// "string" and Char are UTF-16 (UnicodeString, 2-byte Char): Delphi 2009 on.
bool HasUnicodeStrings(TCompilerTarget Target);
// Source files may be UTF-8: Delphi 2005 on.
bool HasUtf8Source(TCompilerTarget Target);
// {$IF} and {$ELSEIF} conditions: Delphi 6 on.
bool HasIfDirective(TCompilerTarget Target);
// An {$IF} must be closed by {$IFEND}, not {$ENDIF}: up to Delphi XE2.
bool IfNeedsIfEnd(TCompilerTarget Target);
// Records with Initialize/Finalize operators (managed records): Delphi 10.4 on.
bool HasManagedRecords(TCompilerTarget Target);
// Multi-line string literals between triple quotes: Delphi 12 on.
bool HasMultiLineStrings(TCompilerTarget Target);

// The kind of project option file the target's IDE writes.
enum class TProjectOptionFile : uint8_t { None, Opt, Dof, BdsProj, DProj };
// None for Borland Pascal, .opt for Delphi 1, .dof up to Delphi 7, .bdsproj
// up to Delphi 2006, .dproj from Delphi 2007 on.
TProjectOptionFile ProjectOptionFileOf(TCompilerTarget Target);

// --- Lookups on the machine --------------------------------------------

// "RootDir" under IdeKey (HKEY_CURRENT_USER), as stored (a trailing "\"
// stays); empty when missing, not text, or on any error.
std::string GetIdeRootDir(std::string_view IdeKey = kEngineIdeKey);

// Value Name under "<IDE key of Target>\Environment Variables"; empty when
// missing, not text, or on any error. Targets without an IDE key (codes 0
// to 5, bytes above 127) read the value Name of HKEY_CURRENT_USER itself.
std::string ReadIdeEnvironmentVariable(std::string_view Name, TCompilerTarget Target);

// The documents folder with a trailing "\" ensured, followed by the target's
// IDE user folder. The value of $(BDSUSERDIR).
std::string GetIdeUserDir(TCompilerTarget Target);

// --- IDE macro expansion -----------------------------------------------

// EnvList holds entries "NAME=value" (the variables of the IDE's
// rsvars.bat): the name is the text before the first "=", trimmed, the value
// the text after it, as is.
//
// Text with every resolvable $(NAME) reference replaced. Each reference is
// handled once, left to right; a resolved name replaces all its occurrences
// (ignoring ASCII case) and adds "$(NAME)=value" to LogList; an unresolved
// one stays and adds "Not found: $(NAME)". Inserted values are not expanded
// again: a reference met inside one, to a name already resolved, stays as it
// is. A replacement that would grow the text beyond 1 MiB (or beyond its
// own length, when that is more) ends the expansion, with the log line
// "Text too long, expansion stopped at $(NAME)". LogList may be null.
std::string ExpandIdeMacros(std::string_view Text, TCompilerTarget Target, const TStringList& EnvList,
                            TStringList* LogList);
// The same over a registry the caller loaded once (a run reads one).
std::string ExpandIdeMacros(const plat::TUserRegistry& Registry, std::string_view Text, TCompilerTarget Target,
                            const TStringList& EnvList, TStringList* LogList);

// Value of one macro from, in order, the IDE's "Environment Variables" key,
// EnvList (the first entry of the name), the process environment, and the
// built-in macros. An empty value in one of the first three counts as absent.
bool ResolveIdeMacro(std::string_view Name, std::string& Value, TCompilerTarget Target,
                     const TStringList& EnvList);

// Value of one of the thirteen macros the IDE defines itself ("BDS",
// "BDSLIB", "PLATFORM", ...); false for any other name and for a built-in the
// target's IDE does not have yet.
bool ResolveBuiltInIdeMacro(std::string_view Name, std::string& Value, TCompilerTarget Target);

}  // namespace kiv
