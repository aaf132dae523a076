#pragma once
// The readers of the project option files kept beside a Delphi project:
// ".opt" (Delphi 1) and ".dof" (Delphi 2 to 7) ini files, ".bdsproj" XML
// (Delphi 8 to 2006, read line by line) and ".dproj" MSBuild projects
// (Delphi 2007 and later, read along the configuration chain of the build
// configuration and platform). They give the project's conditional symbols,
// unit search path, unit aliases and namespaces, and merge its compiler
// switches into a switch list (entry format as in ParserOptions.h).
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <pugixml.hpp>

#include "foundation/StringLists.h"
#include "foundation/CompilerTargets.h"

namespace plat {
class TPathResolver;
}

namespace kiv {

// The extension of the option file of a target (".opt" for 1, ".dof" for 2
// to 7, ".bdsproj" for 8 to 12, ".dproj" for 13 and above); empty for 0.
std::string_view OptionFileExtension(TCompilerTarget Target);

// FileName with its extension replaced by the target's option-file
// extension; empty for target 0.
std::string OptionFileOf(std::string_view FileName, TCompilerTarget Target);

// Reads the option file of FileName (the project source) for Target. For a
// ".dproj", Configuration selects the build configuration (empty: the one
// the file names) and comes back as the one read. Switches receives the
// file's switch states: the caller passes an unsorted copy of its own
// switches for targets 13 and above, an empty list for the others. The ";"
// texts are as the file holds them. True when an option file was found and
// read without error; False for a missing file and for any read error (then
// ErrorText, when given, holds the reason, and the caller keeps its own
// options).
bool ReadProjectOptionFile(std::string_view FileName, TCompilerTarget Target, std::string& Configuration,
                           TStringList& Switches, std::string& SearchPath, std::string& UnitAliases,
                           std::string& Defines, std::string& Namespaces, std::string& DefaultNamespace,
                           std::string* ErrorText = nullptr);

// A project file that a run of MainFile for Target would read and cannot:
// the ".dproj" MainFile is, or the one beside the project source, when it is
// there and its reader fails (broken XML, no permission to read it). Such a
// run would go on without the project's search path, defines and
// configuration, and pass for the project's. Configuration as for
// ReadProjectOptionFile (empty: the one the file names).
struct TUnreadableProjectFile {
  std::string FileName;  // native form
  std::string Reason;    // the reader's
};
std::optional<TUnreadableProjectFile> FindUnreadableProjectFile(std::string_view MainFile, TCompilerTarget Target,
                                                                const std::string& Configuration);

// The main source named in a ".dproj" (first line that, trimmed, begins with
// "<MainSource>"), trimmed, or empty. A relative name is taken relative to
// the folder of the ".dproj". Read errors reach the caller.
std::string ReadDprojMainSource(std::string_view FileName, plat::TPathResolver* Resolver = nullptr);

// The build configurations a ".dproj" defines: the names its property groups
// test with "'$(Config)'=='<name>'" (Base left out), in file order, each
// once. Empty for a file of the early layout, which names none that way.
// Read errors reach the caller.
// Kept without a product caller: the developer tool lists a project's configurations with it.
std::vector<std::string> ReadDprojConfigurations(std::string_view FileName, plat::TPathResolver* Resolver = nullptr);

// The build configuration and platform a ".dproj" opens with in the IDE:
// the first "Config" element of its property groups (the one for an empty
// $(Config), the configuration a run reads when none is asked for; the
// early layout's "Configuration" element in its place) and the platform
// that the "Platform" elements of the first group naming one set (for an
// empty $(Platform); a later one without a condition sets it again). Empty
// where the file names none. Read errors reach the caller.
struct TDprojStartSettings {
  std::string Config;
  std::string Platform;
};
TDprojStartSettings ReadDprojStartSettings(std::string_view FileName, plat::TPathResolver* Resolver = nullptr);

// The ".dproj" of the project whose main file is MainFile: MainFile itself
// for a ".dproj", the ".dproj" beside it for a ".dpr" or ".dpk"; empty for
// any other file.
std::string DprojOfProject(std::string_view MainFile);

// Reads one ".dproj" along the configuration chain of Config (or of the
// configuration the file names) and the platform of the target.
class TDelphiProjectReader {
 public:
  explicit TDelphiProjectReader(TCompilerTarget Target);

  // Loads the file (EFOpenError, EXmlError, ...) and reads its options.
  void Load(std::string_view FileName, plat::TPathResolver* Resolver = nullptr);

  std::string Config;         // the configuration (Debug, Release, ...)
  std::string Configuration;  // the configuration of the early layout ("Configuration" element)
  TAutoStringList ConfigChain;  // the property groups to read, most specific first
  std::string PlatformName;   // the platform suffix of the groups ("Win32", "Win64", "Android", ...)
  TStringList* Switches = nullptr;  // the caller's list the switch options are merged into
  std::string DefaultNamespace;  // DCC_DefaultNamespace
  std::string Defines;           // DCC_Define
  std::string NamespacePrefixes;  // DCC_Namespace
  std::string UnitSearchPath;    // DCC_UnitSearchPath
  std::string UnitAliases;       // DCC_UnitAlias

 private:
  void Process();
  bool FindConfigName();
  void ReadConfigGroup(std::string_view Name);
  void ReadEarlyConfiguration();
  void ReadOptions(const pugi::xml_node& Group);
  void ReadListOption(const pugi::xml_node& Group, std::string_view Key, std::string& Value, bool& Complete);
  void ReadSwitchOption(const pugi::xml_node& Group, std::string_view Key, std::string_view SwitchName);
  void AddToChain(std::string Name);
  void IndexOptionGroups();

  pugi::xml_document FDocument;
  // The groups that hold options, in file order, and for every "$(NAME)" of
  // their conditions the first of them that names it: each group of the
  // chain is found without a walk over the whole file.
  std::vector<pugi::xml_node> FOptionGroups;
  std::unordered_map<std::string, size_t> FGroupOfName;
  // The names already in ConfigChain (exact case): each group is read once.
  std::unordered_set<std::string> FChained;
  // Per list option (same order as the fields above): less specific groups add nothing more.
  std::array<bool, 5> FComplete{};
};

}  // namespace kiv
