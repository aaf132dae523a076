#pragma once
// The user's shell folders and the product's own folders below them.
//
// Folder texts use "\" between their parts, like every path text of the
// system (a folder of this file system such as /home/ann/.config reads as
// \home\ann\.config); plat::ToNativePath maps them back.
#include <string>
#include <string_view>

namespace kiv {

// Shell folder identifiers understood by GetSpecialFolder.
inline constexpr int CSIDL_PERSONAL = 5;           // the user's documents
inline constexpr int CSIDL_APPDATA = 26;           // the user's application data
inline constexpr int CSIDL_COMMON_DOCUMENTS = 46;  // the all-users documents (none here)

// The path of the shell folder, without a trailing "\"; the empty text when
// the folder is unknown or not available.
std::string GetSpecialFolder(int Csidl);

// GetSpecialFolder(CSIDL_PERSONAL).
std::string GetDocumentsFolder();

// The product's folders. One object is set up once by its owner (the
// plug-in at start, the engine when it writes an exception log); later
// calls of InitProductFolders leave it unchanged.
class TProductFolders {
 public:
  // Does nothing when AppDataFolder or DocumentsFolder is already set.
  // Otherwise AppDataFolder := application data\Company\Product\ and
  // DocumentsFolder := documents\Product\SubFolder\ (documents\Product\ when
  // SubFolder is empty); each is created with all missing parents. A shell
  // folder that is not available leaves its text empty; a folder that cannot
  // be created is not reported.
  void InitProductFolders(std::string_view Company, std::string_view Product, std::string_view SubFolder);

  // Each ends in "\" when set.
  const std::string& AppDataFolder() const { return FAppDataFolder; }
  const std::string& DocumentsFolder() const { return FDocumentsFolder; }

 private:
  std::string FAppDataFolder;
  std::string FDocumentsFolder;
};

}  // namespace kiv
