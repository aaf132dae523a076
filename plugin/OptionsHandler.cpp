#include "plugin/OptionsHandler.h"

#include <exception>
#include <utility>

#include "foundation/CompilerTargets.h"
#include "foundation/ProductFolders.h"
#include "platform/Paths.h"
#include "plugin/IdeVersion.h"

namespace kiv {

std::string_view DisplayGroupName(TKivDisplayGroup Group) {
  switch (Group) {
    case TKivDisplayGroup::Normal: return "Normal";
    case TKivDisplayGroup::Conv: return "Conv";
    case TKivDisplayGroup::Opti: return "Opti";
    case TKivDisplayGroup::Redu: return "Redu";
    case TKivDisplayGroup::Alert: return "Alert";
  }
  return {};
}

TKivDisplayOptions& TKivOptions::Display(TKivDisplayGroup Group) {
  switch (Group) {
    case TKivDisplayGroup::Conv: return Conv;
    case TKivDisplayGroup::Opti: return Opti;
    case TKivDisplayGroup::Redu: return Redu;
    case TKivDisplayGroup::Alert: return Alert;
    case TKivDisplayGroup::Normal: break;
  }
  return Normal;
}

const TKivDisplayOptions& TKivOptions::Display(TKivDisplayGroup Group) const {
  return const_cast<TKivOptions&>(*this).Display(Group);
}

TKivOptionsBuild OptionsBuildOf(const TKivBuild& Build) {
  return {std::string(Build.ShortName), std::string(Build.RegistryKey), !Build.HasFixedTarget() && IsWindows64(),
          Build.Ansi};
}

TKivOptionsPlace OptionsPlace(TProductFolders& Folders, const TKivOptionsBuild& Build) {
  Folders.InitProductFolders("Quibrex", "Lintwright", "");
  return {Build, Folders.AppDataFolder(), Folders.DocumentsFolder()};
}

void SetDefaults(TKivOptions& Options, const TKivOptionsBuild& Build) {
  Options = TKivOptions{};
  Options.RunningMode = Build.Windows64 ? 4 : 3;
  const std::string Root = Build.IdeRegistryKey.empty() ? std::string() : GetIdeRootDir(Build.IdeRegistryKey);
  Options.ExcludedDirs = Root + "<+>";
}

namespace {

// Whether C separates the parts of a path, on Windows or here.
bool IsPathSeparator(char C) { return C == '\\' || C == '/' || C == ':'; }

}  // namespace

std::string OptionsFileBaseName(std::string_view IdeShortName) {
  if (!IdeShortName.empty() && IdeShortName.front() == 'D') IdeShortName.remove_prefix(1);
  std::string Name = "Kiv";
  for (char C : IdeShortName)
    if (!IsPathSeparator(C) && static_cast<unsigned char>(C) >= 0x20) Name += C;
  return Name + ".ini";
}

std::string ProjectOptionsFileName(std::string_view DocumentsFolder, std::string_view ProjectFile) {
  if (DocumentsFolder.empty()) return {};
  const std::string Name = FileNameWithoutExt(ProjectFile);
  if (Name.empty()) return {};
  for (char C : Name)
    if (static_cast<unsigned char>(C) < 0x20) return {};
  std::string Folder(DocumentsFolder);
  if (Folder.back() != '\\' && Folder.back() != '/') Folder += '\\';
  return Folder + Name + ".ini";
}

// --- TKivOptionsHandler --------------------------------------------------------

TKivOptionsHandler::TKivOptionsHandler(TKivOptionsPlace Place) : FPlace(std::move(Place)) {
  if (!FPlace.AppDataFolder.empty()) {
    FFileName = FPlace.AppDataFolder;
    if (FFileName.back() != '\\' && FFileName.back() != '/') FFileName += '\\';
    FFileName += OptionsFileBaseName(FPlace.Build.IdeShortName);
  }
  SetDefaults(FOptions, FPlace.Build);
  if (FFileName.empty() || !plat::TPathResolver().FileExists(FFileName)) return;
  // A file that cannot be read changes nothing: the defaults stand, and the
  // file stays as it is until the options are next saved.
  try {
    ReadOptions(FFileName, FOptions, FPlace.Build);
  } catch (const std::exception&) {
  }
}

TKivOptionsHandler::~TKivOptionsHandler() {
  if (!FModified) return;
  try {
    SaveOptions();
  } catch (const std::exception&) {
  }
}

void TKivOptionsHandler::Assign(const TKivOptions& Value) {
  FOptions = Value;
  FModified = true;
}

void TKivOptionsHandler::SaveOptions() {
  // Without a folder of the product there is no place for the file; the
  // options stay modified in memory.
  if (FFileName.empty()) return;
  WriteOptions(FFileName, FOptions, FPlace.Build.AnsiFile);
  FModified = false;
}

TKivOptions ProjectRunOptions(const TKivOptionsHandler& Handler, std::string_view ProjectFile) {
  TKivOptions Options = Handler.Options();
  if (!Options.AutoLoadSettings) return Options;
  const std::string Own = ProjectOptionsFileName(Handler.Place().DocumentsFolder, ProjectFile);
  if (!Own.empty() && plat::TPathResolver().FileExists(Own)) ReadOptions(Own, Options, Handler.Build());
  return Options;
}

}  // namespace kiv
