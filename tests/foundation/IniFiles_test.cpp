/*
 * Checks reading, changing and saving ini files through real files in a folder made for each test.
 * A test puts raw bytes at Path or starts with no file, works through a TMemIniFile or
 * TExtendedIniFile, and compares values or the exact bytes left behind. TExtendedIniFile saves on
 * UpdateFile and, if something was written since, on destruction. The inner blocks therefore
 * matter: they end the object's life before the file is examined.
 */
#include "foundation/IniFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

namespace kiv {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() /
          ("kiv_ini_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(Dir);
    // Only names the file; until a test calls Put or saves, nothing exists at Path.
    Path = (Dir / "Kiv11.ini").string();
  }
  void TearDown() override { fs::remove_all(Dir); }
  void Put(const std::string& Bytes) { SaveFileBytes(Path, Bytes); }
  std::string Bytes() const { return LoadFileBytes(Path); }
  bool Exists() const { return fs::exists(Path); }

  fs::path Dir;
  std::string Path;
};

// The UTF-8 byte order mark; its presence at the start of the file shows which encoding a save
// picked.
constexpr const char* kBom = "\xEF\xBB\xBF";

TEST_F(IniFileTest, MissingFileReadsDefaultsAndIsNotCreated) {
  {
    TExtendedIniFile Ini(Path);
    EXPECT_EQ(Ini.ReadString("General", "X", "def"), "def");
    EXPECT_EQ(Ini.ReadInteger("General", "X", 7), 7);
    EXPECT_TRUE(Ini.ReadBool("General", "X", true));
    EXPECT_FALSE(Ini.GetModified());
  }
  EXPECT_FALSE(Exists());
}

TEST_F(IniFileTest, ReadingOnlyLeavesTheFileUntouched) {
  // The mixed line ends, odd spacing and unterminated last line would not survive a rewrite in the
  // saved form, so equal bytes show that no save took place.
  const std::string Original = "; comment\r\n[General]\r\n  Key =  spaced value \r\nloose\n\n[Empty]";
  Put(Original);
  {
    TExtendedIniFile Ini(Path);
    EXPECT_EQ(Ini.ReadString("general", "KEY", ""), "spaced value");
  }
  EXPECT_EQ(Bytes(), Original);
}

TEST_F(IniFileTest, ParsingToleratesMalformedLines) {
  Put("orphan=before any section\n"
      "[ General ]\n"
      "A=1\n"
      "a=2\n"
      "[Unclosed\n"
      "=no name\n"
      "no equals sign\n"
      "Path=C:\\x=y\n"
      "[]\n"
      "B=in empty-named section\n"
      "[general]\n"
      "C=in repeated section\n");
  TMemIniFile Ini(Path);
  EXPECT_EQ(Ini.ReadString("", "orphan", "none"), "none");
  EXPECT_EQ(Ini.ReadString("GENERAL", "a", ""), "1");  // the first of a repeated key
  // The value begins after the first equals sign and may hold more of them. Finding Path under
  // General also shows that the line [Unclosed started no new section.
  EXPECT_EQ(Ini.ReadString("General", "Path", ""), "C:\\x=y");
  EXPECT_EQ(Ini.ReadString("General", "", ""), "no name");
  EXPECT_FALSE(Ini.ValueExists("General", "no equals sign"));
  EXPECT_EQ(Ini.ReadString("", "B", ""), "in empty-named section");
  // A repeated section is a second section; lookups find the first.
  EXPECT_EQ(Ini.ReadString("General", "C", "hidden"), "hidden");
  EXPECT_TRUE(Ini.SectionExists("GENERAL"));
}

TEST_F(IniFileTest, ReadIntegerAndReadBool) {
  // Hex is accepted after $, 0x or x and may fill all 32 bits, so $FFFFFFFF reads as -1. Decimal
  // text must fit the signed range, so 2147483648 gives the default. ReadBool turns any readable
  // number but 0 into true and falls back to its own default, here true, for text that is no
  // number.
  struct {
    const char* Text;
    int32_t Int;   // ReadInteger with default -99
    bool Bool;     // ReadBool with default true
  } const Cases[] = {
      {"12", 12, true},
      {"0", 0, false},
      {"-5", -5, true},
      {"+7", 7, true},
      {"$FF", 255, true},
      {"0x10", 16, true},
      {"x1f", 31, true},
      {"$FFFFFFFF", -1, true},
      {"2147483647", 2147483647, true},
      {"-2147483648", INT32_MIN, true},
      {"2147483648", -99, true},
      {"$100000000", -99, true},
      {"12a", -99, true},
      {"1.5", -99, true},
      {"", -99, true},
      {"$", -99, true},
      {"abc", -99, true},
  };
  TMemIniFile Ini(Path);
  for (const auto& C : Cases) {
    Ini.WriteString("S", "K", C.Text);
    EXPECT_EQ(Ini.ReadInteger("S", "K", -99), C.Int) << C.Text;
    EXPECT_EQ(Ini.ReadBool("S", "K", true), C.Bool) << C.Text;
  }
  EXPECT_FALSE(Ini.ReadBool("S", "absent", false));
}

TEST_F(IniFileTest, AsciiContentIsSavedAsAnsiWithoutByteOrderMark) {
  {
    // No UpdateFile is called here: the save happens when Ini leaves this block.
    TExtendedIniFile Ini(Path);
    Ini.WriteBool("General", "AutoLoadSettings", false);
    Ini.WriteInteger("General", "RunningMode", 4);
    Ini.WriteString("Reports", "SuppressedLineMarker", "VRTOFF");
    EXPECT_TRUE(Ini.GetModified());
  }
  EXPECT_EQ(Bytes(),
            "[General]\r\nAutoLoadSettings=0\r\nRunningMode=4\r\n\r\n"
            "[Reports]\r\nSuppressedLineMarker=VRTOFF\r\n\r\n");
}

TEST_F(IniFileTest, NonAsciiValueOrSectionSelectsUtf8AndRoundTrips) {
  // Even é, which Windows-1252 could hold, selects UTF-8, and a section name counts as much as a
  // value. The Cyrillic and Greek text has no Windows-1252 form at all.
  struct {
    const char* Section;
    const char* Value;
  } const Cases[] = {{"Reports", "C:\\Projets\\Défaut<+>"}, {"Réglages", "plain"}, {"Reports", "Путь ΣΟΦΙΑ"}};
  for (const auto& C : Cases) {
    fs::remove(Path);
    {
      TExtendedIniFile Ini(Path);
      Ini.WriteString(C.Section, "ExcludedDirs", C.Value);
      Ini.UpdateFile();
    }
    EXPECT_TRUE(Bytes().starts_with(kBom)) << C.Value;
    TExtendedIniFile Again(Path);
    EXPECT_EQ(Again.GetEncoding(), TTextEncoding::Utf8);
    EXPECT_EQ(Again.ReadString(C.Section, "excludeddirs", ""), C.Value);
  }
}

TEST_F(IniFileTest, EncodingIsChosenAnewAtEverySave) {
  TExtendedIniFile Ini(Path);
  Ini.WriteString("Reports", "ExcludedDirs", "C:\\Défaut");
  Ini.UpdateFile();
  EXPECT_TRUE(Bytes().starts_with(kBom));
  // With the é gone the content is pure ASCII again, so the second save drops the mark although
  // the same object wrote UTF-8 just before.
  Ini.WriteString("Reports", "ExcludedDirs", "C:\\Default");
  Ini.UpdateFile();
  EXPECT_EQ(Bytes(), "[Reports]\r\nExcludedDirs=C:\\Default\r\n\r\n");
}

TEST_F(IniFileTest, AnsiFileIsReadAsWindows1252AndForeignKeysSurvive) {
  // In Windows-1252 the byte E9 is é and 80 is €. Writing an unrelated key saves the whole file
  // anew as UTF-8, where the two become C3 A9 and E2 82 AC, and the key Mine is kept.
  Put("[Reports]\r\nMine=caf\xE9 \x80\r\n\r\n");
  {
    TExtendedIniFile Ini(Path);
    EXPECT_EQ(Ini.GetEncoding(), TTextEncoding::Ansi);
    EXPECT_EQ(Ini.ReadString("Reports", "Mine", ""), "café €");
    Ini.WriteString("General", "KIVVersion", "9.21.3.0");
  }
  EXPECT_EQ(Bytes(), std::string(kBom) +
                         "[Reports]\r\nMine=caf\xC3\xA9 \xE2\x82\xAC\r\n\r\n"
                         "[General]\r\nKIVVersion=9.21.3.0\r\n\r\n");
}

TEST_F(IniFileTest, Utf16FileIsRead) {
  // The length is given because the text holds zero bytes, at which a plain C string would end.
  // Two mark bytes and seven two-byte units make 16.
  Put(std::string("\xFF\xFE[\0S\0]\0\n\0K\0=\0\xE9\0", 16));
  TMemIniFile Ini(Path);
  EXPECT_EQ(Ini.ReadString("S", "K", ""), "é");
}

TEST_F(IniFileTest, SavesExactlyWhenSomethingWasWritten) {
  Put("[A]\r\nK=1\r\n\r\n");
  {  // Erasing is no write: the change is not saved.
    TExtendedIniFile Ini(Path);
    // Neither call sets the modified flag, so the destructor leaves section A in the file even
    // though it was erased in memory.
    Ini.EraseSection("A");
    Ini.DeleteKey("A", "K");
    EXPECT_FALSE(Ini.GetModified());
  }
  EXPECT_EQ(Bytes(), "[A]\r\nK=1\r\n\r\n");
  {  // Writing the stored value again still counts as a write.
    TExtendedIniFile Ini(Path);
    Ini.WriteString("A", "K", "1");
    EXPECT_TRUE(Ini.GetModified());
    // Removing the file while Ini is still alive makes the destructor's save visible: the file can
    // exist afterwards only if it was written again.
    fs::remove(Path);
  }
  EXPECT_TRUE(Exists());
  {  // After UpdateFile the destructor does not write again.
    TExtendedIniFile Ini(Path);
    Ini.WriteInteger("A", "K", 2);
    Ini.UpdateFile();
    EXPECT_FALSE(Ini.GetModified());
    // The same check in reverse: the file stays gone because UpdateFile has already cleared the
    // flag.
    fs::remove(Path);
  }
  EXPECT_FALSE(Exists());
}

TEST_F(IniFileTest, FailedSaveKeepsModifiedAndNeverThrowsFromDestructor) {
  // The folder named missing is never made, so the file cannot be created there.
  const std::string Bad = (Dir / "missing" / "Kiv.ini").string();
  auto Ini = std::make_unique<TExtendedIniFile>(Bad);
  Ini->WriteString("General", "A", "1");
  EXPECT_THROW(Ini->UpdateFile(), EFCreateError);
  EXPECT_TRUE(Ini->GetModified());
  // The flag is still set, so destruction tries the save again and has to keep the failure to
  // itself. Holding the object by pointer lets reset run the destructor inside the check.
  EXPECT_NO_THROW(Ini.reset());
}

TEST_F(IniFileTest, UnreadableFileRaisesAtCreation) {
  // The mark commits the file to UTF-8, where FF is never valid. Without it the byte would be read
  // as a Windows-1252 letter.
  Put(std::string(kBom) + "[A]\r\nK=\xFF\r\n");
  EXPECT_THROW(TExtendedIniFile Ini(Path), EEncodingError);
  EXPECT_NO_THROW(TExtendedIniFile Ini(Dir.string()));  // a folder is no file: empty ini
}

TEST_F(IniFileTest, WriteReplacesTheFirstMatchingKeyIgnoringCase) {
  TMemIniFile Ini(Path);
  Ini.WriteString("General", "Key", "1");
  // Finds the existing key despite the different case and replaces both its value and its
  // spelling, while the section keeps the name General from the first write.
  Ini.WriteString("GENERAL", "KEY", "2");
  TStringList L;
  Ini.GetStrings(L);
  EXPECT_EQ(L.GetText(), "[General]\r\nKEY=2\r\n\r\n");  // the key as last written
  Ini.DeleteKey("general", "key");
  EXPECT_FALSE(Ini.ValueExists("General", "Key"));
  Ini.EraseSection("General");
  EXPECT_FALSE(Ini.SectionExists("General"));
}

}  // namespace
}  // namespace kiv
