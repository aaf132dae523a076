// Damaged ini files: every variant of a valid option file is read (and
// written back, as the plug-in saves the file it read) or rejected with one
// of the engine's own errors; nothing else is thrown, nothing crashes or hangs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Robustness.h"
#include "foundation/FilePaths.h"
#include "foundation/IniFiles.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kValid =
    "; options of the plug-in\r\n"
    "[General]\r\n"
    "AutoLoadSettings=1\r\n"
    "RunningMode = $1F\r\n"
    "  Name  =  Grüße, café \r\n"
    "loose line\r\n"
    "\r\n"
    "[Reports]\r\n"
    "SuppressedLineMarker=VRTOFF\r\n"
    "ExcludedDirs=C:\\Projets\\Défaut;D:\\x=y\r\n"
    "[Directories]\r\n"
    "SearchPath=..\\lib;$(DELPHI)\\Lib\r\n";

class IniFileRobustness : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("kiv_ini_robust_" + std::to_string(::getpid()));
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  // Reads the file with the bytes, writes it back changed, and reads that.
  void ReadAndWriteBack(const std::string& Bytes) const {
    const std::string Path = (Dir / "Kiv.ini").string();
    SaveFileBytes(Path, Bytes);
    TExtendedIniFile Ini(Path);
    Ini.ReadString("General", "Name", "");
    Ini.ReadInteger("General", "RunningMode", 0);
    Ini.ReadBool("Reports", "Missing", true);
    TStringList Lines;
    Ini.GetStrings(Lines);
    Ini.WriteString("Reports", "ExcludedDirs", "C:\\Défaut");
    Ini.UpdateFile();
    const TMemIniFile Again(Path);
    Again.ReadString("Directories", "SearchPath", "");
  }

  fs::path Dir;
};

TEST_F(IniFileRobustness, DamagedFilesAreReadOrRejected) {
  const std::string Utf8 = std::string("\xEF\xBB\xBF") + kValid;
  std::string Ansi = kValid;  // the same in Windows-1252
  for (const auto& [From, To] : {std::pair<std::string, std::string>{"\xC3\xBC", "\xFC"}, {"\xC3\x9F", "\xDF"},
                                 {"\xC3\xA9", "\xE9"}}) {
    for (size_t P; (P = Ansi.find(From)) != std::string::npos;) Ansi.replace(P, From.size(), To);
  }
  struct {
    const char* Name;
    std::string Bytes;
    uint32_t Seed;
  } const Inputs[] = {
      {"UTF-8 with mark", Utf8, 21},
      {"Windows-1252", Ansi, 22},
      {"UTF-16", kivtest::AsUtf16Le(Ansi), 23},  // Windows-1252 bytes taken as code units: the same letters
  };
  for (const auto& In : Inputs) {
    SCOPED_TRACE(In.Name);
    kivtest::ExpectReadOrEngineError(kivtest::DamagedVariants(In.Bytes, In.Seed, 250),
                                     [&](const std::string& Bytes) { ReadAndWriteBack(Bytes); });
  }
}

}  // namespace
}  // namespace kiv
