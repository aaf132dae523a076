// kivdev options: the parser options of a run after their defaults and the
// project's option file, merged the way the analysis run merges them (the
// project's symbols and aliases first, its search path and namespaces after
// the run's own). IDE paths and macros are left out and folders are shown as
// the files give them.
//
// Output, one item per line:
//   Project file: <PROJECTFILE as given>
//   Main file: <main source; a .dproj's MainSource>
//   Target: <n> <name>
//   Option file: <path> (read) | (not found) | (unreadable: <reason>) | none
//   Configuration: <name>
//   Defines: <;-list>
//   Search path: <;-list>
//   Unit aliases: <;-list>
//   Namespace prefixes: <;-list>
//   Default namespaces: <;-list>
//   Switches: <count>
//     <entry>            (two blanks, one line per entry, sorted)
#include <string>

#include "foundation/SeparatedLists.h"
#include "foundation/TextRoutines.h"
#include "foundation/CompilerTargets.h"
#include "kivdev.h"
#include "platform/Paths.h"
#include "source/ProjectReader.h"
#include "source/ParserOptions.h"

namespace {

std::string_view ExtensionOf(std::string_view Name) {
  const size_t Dot = Name.rfind('.');
  const size_t Sep = Name.find_last_of("\\/");
  if (Dot == std::string_view::npos || (Sep != std::string_view::npos && Dot < Sep)) return {};
  return Name.substr(Dot);
}

// Appends Text to List with a ";" between them (as the run joins lists).
std::string JoinAfter(const std::string& List, const std::string& Text) {
  if (Text.empty()) return List;
  std::string R = List.empty() ? Text : List + ";" + Text;
  if (!R.empty() && R.front() == ';') R.erase(0, 1);
  return R;
}

// Text with a ";" ensured at its end, unless it is empty.
std::string WithTrailingSemicolon(const std::string& Text) {
  return Text.empty() || Text.back() == ';' ? Text : Text + ";";
}

int RunOptions(const kivdev::Args& args, std::ostream& out, std::ostream& err) {
  std::string ProjectFile;
  std::string Configuration;
  int Target = kiv::DefaultCompilerTarget;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--target" && i + 1 < args.size() && kivdev::ParseTargetArg(args[i + 1], Target) && Target < 128) {
      ++i;
    } else if (a == "--config" && i + 1 < args.size()) {
      Configuration = args[++i];
    } else if (ProjectFile.empty() && !a.empty() && a.rfind("--", 0) != 0) {
      ProjectFile = a;
    } else {
      err << "usage: kivdev options PROJECTFILE [--target N] [--config NAME]\n";
      return 2;
    }
  }
  if (ProjectFile.empty()) {
    err << "usage: kivdev options PROJECTFILE [--target N] [--config NAME]\n";
    return 2;
  }
  // The engine's readers take the path in the form a run gives it; a path
  // that form changes is shown back in its own form.
  const std::string Given = ProjectFile;
  ProjectFile = plat::GivenPathForEngine(Given);
  const auto Shown = [Converted = ProjectFile != Given](const std::string& Path) {
    return Converted ? plat::ToNativePath(Path) : Path;
  };
  plat::TPathResolver Resolver;
  if (!Resolver.FileExists(ProjectFile)) {
    err << "Cannot find " << Given << '\n';
    return 1;
  }

  kiv::TParserOptions Options;
  kiv::CreateSwitchList(Options);
  kiv::SetDefaults(Options, true);
  Options.Target = static_cast<kiv::TCompilerTarget>(Target);
  Options.MainFile = ProjectFile;

  std::string MainFile = ProjectFile;
  if (ExtensionOf(MainFile) == ".dproj") MainFile = kiv::ReadDprojMainSource(ProjectFile, &Resolver);

  std::string Defines = Options.Defines;
  std::string SearchPath = Options.SearchPath;
  std::string UnitAliases = Options.UnitAliases;
  std::string NsPrefixes = Options.NamespacePrefixes;
  std::string DefaultNs = Options.DefaultNamespaces;
  kiv::TAutoStringList Switches(kiv::dupIgnore, true);
  Switches.AddStrings(*Options.Switches);

  const std::string_view Ext = ExtensionOf(MainFile);
  std::string OptionFileLine = "none";
  if ((kiv::SameText(Ext, ".dpr") || kiv::SameText(Ext, ".dpk")) && Options.Target >= 1 && Options.ReadOptionFile) {
    const std::string OptionFile = kiv::OptionFileOf(ProjectFile, Options.Target);
    // Targets with a .dproj start from the run's switches, older ones from none.
    kiv::TStringList L;
    if (Options.Target >= 13) L.AddStrings(Switches);
    std::string SearchP, Aliases, Defs, NsP, DefNs, Error;
    if (kiv::ReadProjectOptionFile(ProjectFile, Options.Target, Configuration, L, SearchP, Aliases, Defs, NsP, DefNs,
                                   &Error)) {
      OptionFileLine = Shown(OptionFile) + " (read)";
      Switches.Clear();
      Switches.AddStrings(L);
      Defines = WithTrailingSemicolon(Defs) + Defines;
      UnitAliases = WithTrailingSemicolon(Aliases) + UnitAliases;
      SearchPath = JoinAfter(SearchPath, SearchP);
      NsPrefixes = JoinAfter(NsPrefixes, NsP);
      DefaultNs = JoinAfter(DefaultNs, DefNs);
    } else {
      OptionFileLine = Shown(OptionFile) + (Error.empty() ? " (not found)" : " (unreadable: " + Error + ")");
    }
  }

  out << "Project file: " << Given << '\n';
  out << "Main file: " << Shown(MainFile) << '\n';
  out << "Target: " << Target << ' ' << kiv::CompilerTargetName(Options.Target) << '\n';
  out << "Option file: " << OptionFileLine << '\n';
  out << "Configuration: " << Configuration << '\n';
  out << "Defines: " << kiv::RemoveDuplicateItems(Defines) << '\n';
  out << "Search path: " << kiv::RemoveDuplicateItems(SearchPath) << '\n';
  out << "Unit aliases: " << kiv::RemoveDuplicateItems(UnitAliases) << '\n';
  out << "Namespace prefixes: " << kiv::RemoveDuplicateItems(NsPrefixes) << '\n';
  out << "Default namespaces: " << kiv::RemoveDuplicateItems(DefaultNs) << '\n';
  out << "Switches: " << Switches.GetCount() << '\n';
  for (int32_t i = 0; i < Switches.GetCount(); ++i) out << "  " << Switches.Get(i) << '\n';
  return 0;
}

}  // namespace

KIVDEV_COMMAND("options", "PROJECTFILE [--target N] [--config NAME]", RunOptions);
