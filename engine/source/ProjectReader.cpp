#include "source/ProjectReader.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "foundation/TextRoutines.h"
#include "foundation/FilePaths.h"
#include "foundation/IniFiles.h"
#include "platform/Paths.h"
#include "source/XmlFiles.h"

namespace kiv {

namespace {

// The folder part of a path (without the separator); empty when it has none.
std::string_view FolderOf(std::string_view Path) {
  const size_t Sep = Path.find_last_of("\\/");
  return Sep == std::string_view::npos ? std::string_view() : Path.substr(0, Sep);
}

// A switch value of an option file: "0"/"False" is "-", "1"/"True" is "+",
// anything else stays.
std::string SwitchValue(std::string_view V, bool WithWords) {
  if (V == "0" || (WithWords && SameText(V, "False"))) return "-";
  if (V == "1" || (WithWords && SameText(V, "True"))) return "+";
  return std::string(V);
}

bool SameName(const pugi::xml_node& Node, std::string_view Name) { return SameText(Node.name(), Name); }

bool ContainsText(std::string_view S, std::string_view Sub) { return S.find(Sub) != std::string_view::npos; }

pugi::xml_node FirstChildNamed(const pugi::xml_node& Parent, std::string_view Name) {
  for (pugi::xml_node Child : Parent.children())
    if (Child.type() == pugi::node_element && SameName(Child, Name)) return Child;
  return pugi::xml_node();
}

bool HasChildNamed(const pugi::xml_node& Parent, std::string_view Name) {
  return !FirstChildNamed(Parent, Name).empty();
}

std::string_view ConditionOf(const pugi::xml_node& Node) {
  for (pugi::xml_attribute Attr : Node.attributes())
    if (SameText(Attr.name(), "Condition")) return Attr.value();
  return {};
}

bool IsPropertyGroup(const pugi::xml_node& Node) {
  return Node.type() == pugi::node_element && SameName(Node, "PropertyGroup");
}

// A property group that declares no configuration: it holds options.
bool IsOptionGroup(const pugi::xml_node& Node) {
  return IsPropertyGroup(Node) && !HasChildNamed(Node, "Config") && !HasChildNamed(Node, "Configuration") &&
         !HasChildNamed(Node, "Base") && !HasChildNamed(Node, "CfgParent");
}

// The switch options of a .dproj, in reading order.
struct TSwitchOption {
  std::string_view Element;
  std::string_view Switch;
};
constexpr TSwitchOption kSwitchOptions[] = {
    {"DCC_AssertionsAtRuntime", "C"}, {"DCC_DebugInformation", "D"},     {"DCC_ExtendedSyntax", "X"},
    {"DCC_FullBooleanEvaluations", "B"}, {"DCC_GenerateStackFrames", "W"}, {"DCC_Hints", "HINTS"},
    {"DCC_IntegerOverflowCheck", "Q"}, {"DCC_IOChecking", "I"},           {"DCC_LocalDebugSymbols", "L"},
    {"DCC_LongStrings", "H"},          {"DCC_OpenStringParams", "P"},     {"DCC_Optimize", "O"},
    {"DCC_PentiumSafeDivide", "U"},    {"DCC_RangeChecking", "R"},        {"DCC_StrictVarStrings", "V"},
    {"DCC_SymbolReferenceInfo", "Y"},  {"DCC_TypedAtParameter", "T"},     {"DCC_Warnings", "WARNINGS"},
    {"DCC_WriteableConstants", "J"},
};

// The mark in the object slot of a switch entry set from the file.
void* const kSetFromFile = reinterpret_cast<void*>(static_cast<std::uintptr_t>(1));

// --- .opt and .dof ---------------------------------------------------------------

void ReadIniOptionFile(const std::string& NativeFile, TCompilerTarget Target, TStringList& Switches,
                       std::string& SearchPath, std::string& UnitAliases, std::string& Defines) {
  const TMemIniFile Ini(NativeFile);
  for (char Letter = 'A'; Letter <= 'Z'; ++Letter) {
    // Delphi 1 has none of these switches.
    const bool Delphi1Lacks = std::string_view("CHJMNO").find(Letter) != std::string_view::npos;
    if (Delphi1Lacks && !IsAtLeast(Target, TDelphiRelease::Delphi2)) continue;
    const std::string Key(1, Letter);
    const std::string V = Ini.ReadString("Compiler", Key, "");
    if (!V.empty()) Switches.Add(Key + SwitchValue(V, false));
  }
  Defines = Ini.ReadString("Directories", "Conditionals", "");
  SearchPath = Ini.ReadString("Directories", "SearchPath", "");
  if (IsAtLeast(Target, TDelphiRelease::Delphi2)) {
    for (const auto& [Key, Switch] : {std::pair<const char*, const char*>{"ShowHints", "HINTS"},
                                      std::pair<const char*, const char*>{"ShowWarnings", "WARNINGS"}}) {
      const std::string V = Ini.ReadString("Compiler", Key, "");
      if (!V.empty()) Switches.Add(Switch + SwitchValue(V, false));
    }
    UnitAliases = Ini.ReadString("Compiler", "UnitAliases", "");
  }
}

// --- .bdsproj ----------------------------------------------------------------------

// The text of the first element whose start tag begins with "<" + Tag, when
// the value stands on the line of its start tag; empty otherwise.
std::string FindXmlValue(const TStringList& Lines, std::string_view Tag) {
  const std::string Open = "<" + std::string(Tag);
  for (int32_t i = 0; i < Lines.GetCount(); ++i) {
    const std::string& Line = Lines.Get(i);
    const size_t Pos = Line.find(Open);
    if (Pos == std::string::npos) continue;
    const std::string_view From = std::string_view(Line).substr(Pos + Open.size() - 1);
    const size_t Gt = From.find('>');
    if (Gt == std::string_view::npos) continue;
    const std::string_view After = From.substr(Gt + 1);
    const size_t Lt = After.find('<');
    if (Lt != std::string_view::npos) return std::string(After.substr(0, Lt));
  }
  return {};
}

std::string EntryTag(std::string_view Element, std::string_view Entry) {
  return std::string(Element) + " Name=\"" + std::string(Entry) + "\"";
}

void ReadBdsprojFile(const std::string& NativeFile, TStringList& Switches, std::string& SearchPath,
                     std::string& UnitAliases, std::string& Defines, std::string& Namespaces,
                     std::string& DefaultNamespace) {
  const TXmlFileSimpleReader Lines(NativeFile);
  const auto AddSwitch = [&](std::string_view Entry, std::string_view Switch) {
    const std::string V = FindXmlValue(Lines, EntryTag("Compiler", Entry));
    if (!V.empty()) Switches.Add(std::string(Switch) + SwitchValue(V, true));
  };
  for (char Letter = 'A'; Letter <= 'Z'; ++Letter) {
    const std::string Key(1, Letter);
    AddSwitch(Key, Key);
  }
  AddSwitch("ShowHints", "HINTS");
  AddSwitch("ShowWarnings", "WARNINGS");
  Defines = FindXmlValue(Lines, EntryTag("Directories", "Conditionals"));
  SearchPath = FindXmlValue(Lines, EntryTag("Directories", "SearchPath"));
  UnitAliases = FindXmlValue(Lines, EntryTag("Compiler", "UnitAliases"));
  Namespaces = FindXmlValue(Lines, EntryTag("Compiler", "NamespacePrefix"));
  DefaultNamespace = FindXmlValue(Lines, EntryTag("Compiler", "DefaultNamespace"));
}

}  // namespace

// --- Option files ----------------------------------------------------------------

std::string_view OptionFileExtension(TCompilerTarget Target) {
  switch (ProjectOptionFileOf(Target)) {
    case TProjectOptionFile::None: return {};
    case TProjectOptionFile::Opt: return ".opt";
    case TProjectOptionFile::Dof: return ".dof";
    case TProjectOptionFile::BdsProj: return ".bdsproj";
    case TProjectOptionFile::DProj: break;
  }
  return ".dproj";
}

std::string OptionFileOf(std::string_view FileName, TCompilerTarget Target) {
  const std::string_view Ext = OptionFileExtension(Target);
  if (Ext.empty()) return {};
  const size_t Dot = FileName.rfind('.');
  const size_t Sep = FileName.find_last_of("\\/");
  const bool HasExt = Dot != std::string_view::npos && (Sep == std::string_view::npos || Dot > Sep);
  return std::string(HasExt ? FileName.substr(0, Dot) : FileName) + std::string(Ext);
}

bool ReadProjectOptionFile(std::string_view FileName, TCompilerTarget Target, std::string& Configuration,
                           TStringList& Switches, std::string& SearchPath, std::string& UnitAliases,
                           std::string& Defines, std::string& Namespaces, std::string& DefaultNamespace,
                           std::string* ErrorText) {
  SearchPath.clear();
  UnitAliases.clear();
  Defines.clear();
  Namespaces.clear();
  DefaultNamespace.clear();
  if (ErrorText != nullptr) ErrorText->clear();
  const std::string OptionFile = OptionFileOf(FileName, Target);
  if (OptionFile.empty()) return false;
  plat::TPathResolver Resolver;
  const std::optional<std::string> Found = Resolver.Resolve(OptionFile);
  if (!Found) return false;
  // The file as it is named on disk, in the form the readers take (a "\\"
  // of a folder's name stays a character of that name).
  const std::string Native = plat::GivenPathForEngine(*Found);
  if (Resolver.KindOf(Native) != plat::TEntryKind::File) return false;
  try {
    const TProjectOptionFile Kind = ProjectOptionFileOf(Target);
    if (Kind == TProjectOptionFile::DProj) {
      TDelphiProjectReader Reader(Target);
      Reader.Config = Configuration;
      Reader.Switches = &Switches;
      Reader.Load(Native, &Resolver);
      Configuration = Reader.Config;
      Defines = Reader.Defines;
      SearchPath = Reader.UnitSearchPath;
      UnitAliases = Reader.UnitAliases;
      Namespaces = Reader.NamespacePrefixes;
      DefaultNamespace = Reader.DefaultNamespace;
    } else if (Kind == TProjectOptionFile::BdsProj) {
      ReadBdsprojFile(Native, Switches, SearchPath, UnitAliases, Defines, Namespaces, DefaultNamespace);
    } else {
      ReadIniOptionFile(Native, Target, Switches, SearchPath, UnitAliases, Defines);
    }
  } catch (const std::exception& E) {
    if (ErrorText != nullptr) *ErrorText = E.what();
    return false;
  }
  return true;
}

std::optional<TUnreadableProjectFile> FindUnreadableProjectFile(std::string_view MainFile, TCompilerTarget Target,
                                                                const std::string& Configuration) {
  const bool Dproj = MainFile.size() > 6 && SameText(MainFile.substr(MainFile.size() - 6), ".dproj");
  const std::string OptionFile = Dproj ? std::string(MainFile) : OptionFileOf(MainFile, Target);
  if (OptionFile.size() <= 6 || !SameText(std::string_view(OptionFile).substr(OptionFile.size() - 6), ".dproj") ||
      !plat::TPathResolver().FileExists(OptionFile))
    return std::nullopt;
  std::string Config = Configuration, SearchPath, Aliases, Defines, Namespaces, DefaultNamespace, Error;
  TStringList Switches;
  if (ReadProjectOptionFile(MainFile, Target, Config, Switches, SearchPath, Aliases, Defines, Namespaces,
                            DefaultNamespace, &Error) ||
      Error.empty())
    return std::nullopt;
  return TUnreadableProjectFile{plat::ToNativePath(OptionFile), Error};
}

std::string ReadDprojMainSource(std::string_view FileName, plat::TPathResolver* Resolver) {
  const TXmlFileSimpleReader Lines(FileName, Resolver);
  for (int32_t i = 0; i < Lines.GetCount(); ++i) {
    const std::string Line = Trim(Lines.Get(i));
    if (Line.rfind("<MainSource>", 0) != 0) continue;
    std::string Name = TextAfterTextNoCase("<MainSource>", Line);
    // Blanks around the name belong to the layout, not to the file name; a
    // name of blanks alone names no file (and not the project's folder).
    Name = Trim(TextBeforeTextNoCase("</MainSource>", Name));
    if (Name.empty()) return {};
    // A relative name (with or without folders) belongs to the project's folder.
    const std::string_view Folder = FolderOf(FileName);
    if (IsRelativePath(Name) && !Folder.empty()) Name = std::string(Folder) + "\\" + Name;
    return Name;
  }
  return {};
}

std::vector<std::string> ReadDprojConfigurations(std::string_view FileName, plat::TPathResolver* Resolver) {
  pugi::xml_document Document;
  LoadXmlDocument(FileName, Document, Resolver);
  constexpr std::string_view kMarker = "'$(Config)'=='";
  std::vector<std::string> Names;
  for (pugi::xml_node Node : Document.document_element().children()) {
    if (!IsPropertyGroup(Node)) continue;
    const std::string_view Condition = ConditionOf(Node);
    for (size_t At = Condition.find(kMarker); At != std::string_view::npos; At = Condition.find(kMarker, At)) {
      At += kMarker.size();
      const size_t End = Condition.find('\'', At);
      if (End == std::string_view::npos) break;
      const std::string Name(Condition.substr(At, End - At));
      if (!Name.empty() && Name != "Base" && std::find(Names.begin(), Names.end(), Name) == Names.end())
        Names.push_back(Name);
    }
  }
  return Names;
}

namespace {

// The configuration a ".dproj" names for an empty $(Config): the text of the
// first "Config" element of a property group (Config), or of the early
// layout's "Configuration" element (Configuration), whichever comes first.
// False when the file names none.
bool FindStartConfig(const pugi::xml_document& Document, std::string& Config, std::string& Configuration) {
  for (pugi::xml_node Node : Document.document_element().children()) {
    if (!IsPropertyGroup(Node)) continue;
    if (const pugi::xml_node C = FirstChildNamed(Node, "Config"); !C.empty()) {
      Config = C.text().get();
      return true;
    }
    if (const pugi::xml_node C = FirstChildNamed(Node, "Configuration"); !C.empty()) {
      Configuration = C.text().get();
      return true;
    }
  }
  return false;
}

}  // namespace

TDprojStartSettings ReadDprojStartSettings(std::string_view FileName, plat::TPathResolver* Resolver) {
  pugi::xml_document Document;
  LoadXmlDocument(FileName, Document, Resolver);
  TDprojStartSettings Settings;
  std::string Config, Configuration;
  if (FindStartConfig(Document, Config, Configuration)) Settings.Config = Trim(Config.empty() ? Configuration : Config);
  // The "Platform" elements of the first group that names one, in order, as
  // MSBuild sets them: one without a condition always, a conditional one
  // (for an empty $(Platform)) only while none is set.
  for (pugi::xml_node Node : Document.document_element().children()) {
    if (!IsPropertyGroup(Node) || !HasChildNamed(Node, "Platform")) continue;
    for (pugi::xml_node P : Node.children()) {
      if (P.type() != pugi::node_element || !SameName(P, "Platform")) continue;
      if (Settings.Platform.empty() || Trim(ConditionOf(P)).empty()) Settings.Platform = Trim(P.text().get());
    }
    break;
  }
  return Settings;
}

std::string DprojOfProject(std::string_view MainFile) {
  const auto EndsWith = [MainFile](std::string_view Extension) {
    return MainFile.size() > Extension.size() && SameText(MainFile.substr(MainFile.size() - Extension.size()), Extension);
  };
  if (EndsWith(".dproj")) return std::string(MainFile);
  if (!EndsWith(".dpr") && !EndsWith(".dpk")) return {};
  const size_t Dot = MainFile.rfind('.');
  return std::string(MainFile.substr(0, Dot)) + ".dproj";
}

// --- TDelphiProjectReader -----------------------------------------------------------

TDelphiProjectReader::TDelphiProjectReader(TCompilerTarget Target) {
  // The groups of the target's own platform ("Cfg_2_Android", "Base_OSX64");
  // the Windows names for targets the catalogue names no platform for.
  PlatformName = CompilerTargetPlatformName(Target);
  if (PlatformName.empty()) PlatformName = Is64BitTarget(Target) ? "Win64" : "Win32";
}

void TDelphiProjectReader::Load(std::string_view FileName, plat::TPathResolver* Resolver) {
  LoadXmlDocument(FileName, FDocument, Resolver);
  Process();
}

void TDelphiProjectReader::Process() {
  if (!FindConfigName()) return;
  IndexOptionGroups();
  const std::string Marker = "$(Config)'=='" + Config + "'";
  for (pugi::xml_node Node : FDocument.document_element().children()) {
    if (!IsPropertyGroup(Node) || !HasChildNamed(Node, "CfgParent") || !ContainsText(ConditionOf(Node), Marker))
      continue;
    for (pugi::xml_node Child : Node.children()) {
      if (Child.type() != pugi::node_element || !ContainsText(Child.name(), "Cfg_")) continue;
      AddToChain(std::string(Child.name()) + "_" + PlatformName);
      AddToChain(Child.name());
    }
  }
  if (!Configuration.empty()) {
    ReadEarlyConfiguration();
    return;
  }
  AddToChain("Base_" + PlatformName);
  AddToChain("Base");
  for (int32_t i = 0; i < ConfigChain.GetCount(); ++i) ReadConfigGroup(ConfigChain.Get(i));
}

// A name that several configuration groups list (or one group twice) is
// read once: a second reading would only repeat its values.
void TDelphiProjectReader::AddToChain(std::string Name) {
  if (!FChained.insert(Name).second) return;
  ConfigChain.Add(Name);
}

void TDelphiProjectReader::IndexOptionGroups() {
  FOptionGroups.clear();
  FGroupOfName.clear();
  for (pugi::xml_node Node : FDocument.document_element().children()) {
    if (!IsOptionGroup(Node)) continue;
    const size_t Index = FOptionGroups.size();
    FOptionGroups.push_back(Node);
    // Every "$(" whose ")" comes before another "$(" names one property.
    const std::string_view Condition = ConditionOf(Node);
    for (size_t P = Condition.find("$("); P != std::string_view::npos; P = Condition.find("$(", P)) {
      size_t Q = P + 2;
      while (Q < Condition.size() && Condition[Q] != ')' &&
             !(Condition[Q] == '$' && Q + 1 < Condition.size() && Condition[Q + 1] == '('))
        ++Q;
      if (Q < Condition.size() && Condition[Q] == ')')
        FGroupOfName.emplace(std::string(Condition.substr(P + 2, Q - P - 2)), Index);
      P = Q;
    }
  }
}

bool TDelphiProjectReader::FindConfigName() {
  if (!Config.empty() || !Configuration.empty()) return true;
  return FindStartConfig(FDocument, Config, Configuration);
}

void TDelphiProjectReader::ReadConfigGroup(std::string_view Name) {
  // Element names hold none of "$()", so the index answers for every name
  // of the chain; another text is looked for the long way.
  if (Name.find_first_of("$()") == std::string_view::npos) {
    const auto It = FGroupOfName.find(std::string(Name));
    if (It != FGroupOfName.end()) ReadOptions(FOptionGroups[It->second]);
    return;
  }
  const std::string Marker = "$(" + std::string(Name) + ")";
  for (const pugi::xml_node& Node : FOptionGroups)
    if (ContainsText(ConditionOf(Node), Marker)) {
      ReadOptions(Node);
      return;
    }
}

void TDelphiProjectReader::ReadEarlyConfiguration() {
  for (const pugi::xml_node& Node : FOptionGroups) {
    const std::string_view Condition = ConditionOf(Node);
    if (ContainsText(Condition, "$(Configuration)") && ContainsText(Condition, Configuration)) {
      ReadOptions(Node);
      return;
    }
  }
}

void TDelphiProjectReader::ReadOptions(const pugi::xml_node& Group) {
  std::string* const Values[5] = {&DefaultNamespace, &Defines, &NamespacePrefixes, &UnitSearchPath, &UnitAliases};
  static constexpr std::string_view Keys[5] = {"DCC_DefaultNamespace", "DCC_Define", "DCC_Namespace",
                                               "DCC_UnitSearchPath", "DCC_UnitAlias"};
  for (size_t i = 0; i < 5; ++i)
    if (!FComplete[i]) ReadListOption(Group, Keys[i], *Values[i], FComplete[i]);
  for (const TSwitchOption& Option : kSwitchOptions) ReadSwitchOption(Group, Option.Element, Option.Switch);
}

void TDelphiProjectReader::ReadListOption(const pugi::xml_node& Group, std::string_view Key, std::string& Value,
                                          bool& Complete) {
  const pugi::xml_node Node = FirstChildNamed(Group, Key);
  if (Node.empty()) return;
  const std::string_view V = Node.text().get();
  const std::string Inherit = ";$(" + std::string(Key) + ")";
  const size_t Pos = V.find(Inherit);
  Value += ';';
  if (Pos != std::string_view::npos) {
    Value += V.substr(0, Pos);
  } else {
    Value += V;
    Complete = true;
  }
  if (!Value.empty() && Value.front() == ';') Value.erase(0, 1);
}

void TDelphiProjectReader::ReadSwitchOption(const pugi::xml_node& Group, std::string_view Key,
                                            std::string_view SwitchName) {
  if (Switches == nullptr) return;
  const pugi::xml_node Node = FirstChildNamed(Group, Key);
  if (Node.empty()) return;
  const std::string_view Text = Node.text().get();
  if (Text.empty()) return;
  const std::string Entry = std::string(SwitchName) + SwitchValue(Text, true);
  for (int32_t i = 0; i < Switches->GetCount(); ++i) {
    const std::string& S = Switches->Get(i);
    if (S.empty() || !SameText(std::string_view(S).substr(0, S.size() - 1), SwitchName)) continue;
    // A more specific group has set it already.
    if (Switches->GetObject(i) == kSetFromFile) return;
    if (Switches->GetSorted()) {
      Switches->Delete(i);
      Switches->AddObject(Entry, kSetFromFile);
    } else {
      Switches->Put(i, Entry);
      Switches->PutObject(i, kSetFromFile);
    }
    return;
  }
  Switches->AddObject(Entry, kSetFromFile);
}

}  // namespace kiv
