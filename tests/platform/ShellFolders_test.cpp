/*
 * Checks which configuration and documents folders the platform code derives from HOME,
 * XDG_CONFIG_HOME and a user-dirs.dirs file. Each test gets a temporary home folder through the
 * environment, writes the files it needs below it and compares the returned paths as strings. The
 * environment belongs to the whole process, so the tests rely on SetUp to bring both variables
 * back to a known state.
 */
#include "platform/ShellFolders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class ShellFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folder.
    Home = fs::temp_directory_path() / ("kiv-home-" + std::to_string(::getpid()));
    fs::create_directories(Home / ".config");
    ::setenv("HOME", Home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override { fs::remove_all(Home); }
  void UserDirs(const fs::path& Config, const std::string& Text) {
    fs::create_directories(Config);
    // Opening truncates the file and the temporary stream closes it at the end of the statement,
    // so each case is read with its own text alone.
    std::ofstream(Config / "user-dirs.dirs") << Text;
  }
  fs::path Home;
};

TEST_F(ShellFoldersTest, ApplicationData) {
  EXPECT_EQ(plat::ApplicationDataFolder(), (Home / ".config").string());
  ::setenv("XDG_CONFIG_HOME", "/xdg/config/", 1);
  EXPECT_EQ(plat::ApplicationDataFolder(), "/xdg/config");
  ::setenv("XDG_CONFIG_HOME", "relative/config", 1);  // not absolute: ignored
  EXPECT_EQ(plat::ApplicationDataFolder(), (Home / ".config").string());
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  EXPECT_EQ(plat::ApplicationDataFolder(), "");
  EXPECT_EQ(plat::DocumentsFolder(), "");
}

TEST_F(ShellFoldersTest, Documents) {
  EXPECT_EQ(plat::DocumentsFolder(), (Home / "Documents").string());
  // The last three cases fall back to the default: $HOMEX is a different name, not $HOME followed
  // by an X.
  const std::pair<const char*, std::string> Cases[] = {
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       (Home / "Dokumente").string()},
      {"  XDG_DOCUMENTS_DIR=\"${HOME}/Docs/\"\r\n", (Home / "Docs").string()},
      {"XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/srv/docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOMEX/docs\"\n", (Home / "Documents").string()},
      {"XDG_DOCUMENTS_DIR=\"relative\"\n", (Home / "Documents").string()},
      {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", (Home / "Documents").string()},
  };
  for (const auto& [Text, Expected] : Cases) {
    UserDirs(Home / ".config", Text);
    EXPECT_EQ(plat::DocumentsFolder(), Expected) << Text;
  }
  // The file is looked for in $XDG_CONFIG_HOME when that is set.
  ::setenv("XDG_CONFIG_HOME", (Home / "cfg").c_str(), 1);
  UserDirs(Home / "cfg", "XDG_DOCUMENTS_DIR=\"$HOME/FromXdg\"\n");
  EXPECT_EQ(plat::DocumentsFolder(), (Home / "FromXdg").string());
}

}  // namespace
