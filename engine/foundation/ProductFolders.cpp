#include "foundation/ProductFolders.h"

#include "foundation/FilePaths.h"
#include "platform/Paths.h"
#include "platform/ShellFolders.h"

namespace kiv {

namespace {

// Creates the folder (a path text) with all missing parents, matching the
// names of existing folders ignoring case; a failure is not reported. The
// folders made are their owner's alone (logs and settings go there).
void CreateFolder(const std::string& Folder) {
  plat::TPathResolver Resolver;
  plat::ForceDirectories(Resolver.ResolveForCreate(Folder), 0700);
}

}  // namespace

std::string GetSpecialFolder(int Csidl) {
  switch (Csidl) {
    case CSIDL_PERSONAL:
      return plat::FromNativePath(plat::DocumentsFolder());
    case CSIDL_APPDATA:
      return plat::FromNativePath(plat::ApplicationDataFolder());
    default:
      return {};  // CSIDL_COMMON_DOCUMENTS and others: this system has none
  }
}

std::string GetDocumentsFolder() { return GetSpecialFolder(CSIDL_PERSONAL); }

void TProductFolders::InitProductFolders(std::string_view Company, std::string_view Product,
                                         std::string_view SubFolder) {
  if (!FAppDataFolder.empty() || !FDocumentsFolder.empty()) return;

  FAppDataFolder = GetSpecialFolder(CSIDL_APPDATA);
  if (!FAppDataFolder.empty()) {
    FAppDataFolder = IncludeTrailingBackslash(FAppDataFolder) + std::string(Company) + "\\" + std::string(Product) + "\\";
    CreateFolder(FAppDataFolder);
  }

  FDocumentsFolder = GetSpecialFolder(CSIDL_PERSONAL);
  if (!FDocumentsFolder.empty()) {
    FDocumentsFolder = IncludeTrailingBackslash(FDocumentsFolder) + std::string(Product) + "\\";
    if (!SubFolder.empty()) FDocumentsFolder += std::string(SubFolder) + "\\";
    CreateFolder(FDocumentsFolder);
  }
}

}  // namespace kiv
