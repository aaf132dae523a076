/*
 * Checks registry reads against a small export written to a temporary file. The fixture writes the
 * file first and then names it in KIV_REGISTRY, which the reading functions consult, and takes
 * both away after the test. Reads are tried in two ways: calls that load the registry anew, and
 * calls that are handed one already loaded.
 */
#include "foundation/UserRegistry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/Registry.h"

namespace fs = std::filesystem;

namespace {

// Backslashes in values are escaped twice, once for C++ and once for the export format: four here
// are two in the file and one in the value read. Key names in brackets are escaped for C++ only.
constexpr const char* kExport =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0]\r\n"
    "\"RootDir\"=\"C:\\\\Studio\\\\23.0\\\\\"\r\n"
    "\"Count\"=dword:00000001\r\n"
    "\"Blob\"=hex:00\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0\\Globals]\r\n";

class RegistryUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time from sharing a file.
    File = fs::temp_directory_path() / ("kiv-regutils-" + std::to_string(::getpid()) + ".reg");
    // The unnamed stream is closed at the end of this statement, so the content is on file before
    // anything reads it.
    std::ofstream(File, std::ios::binary) << kExport;
    ::setenv("KIV_REGISTRY", File.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("KIV_REGISTRY");
    fs::remove(File);
  }
  fs::path File;
};

TEST_F(RegistryUtilsTest, ReadsTheCurrentUsersRegistry) {
  using kiv::HKEY_CURRENT_USER;
  const char* Key = "Software\\Embarcadero\\BDS\\23.0";
  EXPECT_EQ(kiv::ReadRegistryString(HKEY_CURRENT_USER, Key, "RootDir"), "C:\\Studio\\23.0\\");
  // Key and value names match without regard to case.
  EXPECT_EQ(kiv::ReadRegistryString(HKEY_CURRENT_USER, "software\\EMBARCADERO\\bds\\23.0", "ROOTDIR"),
            "C:\\Studio\\23.0\\");
  // Missing keys and values, other types and other root keys: the empty text, no error.
  EXPECT_EQ(kiv::ReadRegistryString(HKEY_CURRENT_USER, "Software\\Missing", "RootDir"), "");
  EXPECT_EQ(kiv::ReadRegistryString(HKEY_CURRENT_USER, Key, "Missing"), "");
  // Count and Blob exist, but only string values are returned as text.
  EXPECT_EQ(kiv::ReadRegistryString(HKEY_CURRENT_USER, Key, "Count"), "");
  EXPECT_EQ(kiv::ReadRegistryString(HKEY_CURRENT_USER, Key, "Blob"), "");
  EXPECT_EQ(kiv::ReadRegistryString(kiv::HKEY_LOCAL_MACHINE, Key, "RootDir"), "");
  EXPECT_EQ(kiv::ReadRegistryString(HKEY_CURRENT_USER, "", "RootDir"), "");  // the root key itself

  EXPECT_TRUE(kiv::RegistryKeyExists(HKEY_CURRENT_USER, "Software\\Embarcadero\\BDS\\23.0\\globals"));
  EXPECT_TRUE(kiv::RegistryKeyExists(HKEY_CURRENT_USER, ""));
  EXPECT_FALSE(kiv::RegistryKeyExists(HKEY_CURRENT_USER, "Software\\Embarcadero\\BDS\\22.0"));
  EXPECT_FALSE(kiv::RegistryKeyExists(kiv::HKEY_LOCAL_MACHINE, "Software"));

  // One load serves many reads and gives the same answers.
  const plat::TUserRegistry Loaded = plat::TUserRegistry::LoadCurrentUser();
  EXPECT_EQ(kiv::ReadRegistryString(Loaded, HKEY_CURRENT_USER, Key, "RootDir"), "C:\\Studio\\23.0\\");
  EXPECT_TRUE(kiv::RegistryKeyExists(Loaded, HKEY_CURRENT_USER, "Software\\Embarcadero"));

  // Each call reads afresh.
  ::unsetenv("KIV_REGISTRY");
  EXPECT_EQ(kiv::ReadRegistryString(HKEY_CURRENT_USER, Key, "RootDir"), "");
  EXPECT_FALSE(kiv::RegistryKeyExists(HKEY_CURRENT_USER, "Software"));
}

}  // namespace
