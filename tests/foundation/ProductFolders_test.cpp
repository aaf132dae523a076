/*
 * Checks how shell folders and per-product folders are derived from the home directory and created
 * on disk. The fixture points HOME at a temporary folder and clears XDG_CONFIG_HOME, so each test
 * works below its own root. Expected paths pass through Win, because the functions under test
 * return the converted form and not the native one.
 */
#include "foundation/ProductFolders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

class FolderUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    Home = fs::temp_directory_path() / ("kiv-folders-" + std::to_string(::getpid()));
    fs::create_directories(Home);
    ::setenv("HOME", Home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override { fs::remove_all(Home); }
  std::string Win(const fs::path& P) const { return plat::FromNativePath(P.string()); }
  fs::path Home;
};

TEST_F(FolderUtilsTest, ShellFolders) {
  EXPECT_EQ(kiv::GetSpecialFolder(kiv::CSIDL_APPDATA), Win(Home / ".config"));
  EXPECT_EQ(kiv::GetSpecialFolder(kiv::CSIDL_PERSONAL), Win(Home / "Documents"));
  EXPECT_EQ(kiv::GetDocumentsFolder(), Win(Home / "Documents"));
  // A folder without a mapping, like an unknown number, answers with an empty string and no error.
  EXPECT_EQ(kiv::GetSpecialFolder(kiv::CSIDL_COMMON_DOCUMENTS), "");
  EXPECT_EQ(kiv::GetSpecialFolder(12345), "");
}

TEST_F(FolderUtilsTest, ProductFoldersAreSetOnceAndCreated) {
  // An existing folder under another letter case is used, not doubled.
  fs::create_directories(Home / ".config" / "quibrex");
  kiv::TProductFolders F;
  EXPECT_EQ(F.AppDataFolder(), "");
  F.InitProductFolders("Quibrex", "Lintwright", "");
  // The result keeps the spelling that was passed in, while the directory really used is the
  // lower-case one that exists.
  EXPECT_EQ(F.AppDataFolder(), Win(Home / ".config" / "Quibrex" / "Lintwright") + "\\");
  EXPECT_EQ(F.DocumentsFolder(), Win(Home / "Documents" / "Lintwright") + "\\");
  EXPECT_TRUE(fs::is_directory(Home / ".config" / "quibrex" / "Lintwright"));
  EXPECT_FALSE(fs::exists(Home / ".config" / "Quibrex"));
  EXPECT_TRUE(fs::is_directory(Home / "Documents" / "Lintwright"));

  // The folders are already set, so this second call changes neither of them.
  F.InitProductFolders("Other", "Product", "Sub");
  EXPECT_EQ(F.AppDataFolder(), Win(Home / ".config" / "Quibrex" / "Lintwright") + "\\");
  EXPECT_EQ(F.DocumentsFolder(), Win(Home / "Documents" / "Lintwright") + "\\");

  kiv::TProductFolders G;
  G.InitProductFolders("Quibrex", "Lintwright", "Projects");
  // The third argument adds a level below the product's documents folder; an empty one adds none.
  EXPECT_EQ(G.DocumentsFolder(), Win(Home / "Documents" / "Lintwright" / "Projects") + "\\");
  EXPECT_TRUE(fs::is_directory(Home / "Documents" / "Lintwright" / "Projects"));
}

TEST_F(FolderUtilsTest, NoHomeLeavesFoldersEmpty) {
  ::unsetenv("HOME");
  kiv::TProductFolders F;
  F.InitProductFolders("Quibrex", "Lintwright", "");
  EXPECT_EQ(F.AppDataFolder(), "");
  EXPECT_EQ(F.DocumentsFolder(), "");
}

}  // namespace
