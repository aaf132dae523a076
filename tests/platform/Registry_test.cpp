/*
 * Tests how a user's registry is read from an export file and then queried. Fixture or inline text
 * goes through the parser, which gives a registry and an error text, and the tests look up keys
 * and values in the result. One set of expectations serves the same fixture in several encodings.
 * Further cases cover broken files, parent keys and deletions. The last group selects the file
 * through the KIV_REGISTRY environment variable, which is state of the whole process, so its
 * fixture class clears the variable after each test.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Utf.h"

namespace {

// Reads in binary mode, since the encoding and line ends are part of what is tested. A file that
// cannot be opened gives an empty string.
std::string ReadFixture(const std::string& Name) {
  std::ifstream In(std::string(KIV_FIXTURES) + "/platform/" + Name, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// The registry editor's own form: UTF-16LE with a byte-order mark.
std::string ToUtf16LeFile(std::string_view Utf8) {
  std::string Out = "\xFF\xFE";
  for (const char16_t U : plat::Utf8ToUtf16(Utf8)) {
    // Low byte first: ä, U+00E4, becomes E4 00.
    Out += static_cast<char>(U & 0xFF);
    Out += static_cast<char>(U >> 8);
  }
  return Out;
}

// Reports a parse error as a test failure but still returns the registry, so the caller's lookups
// run and fail as well.
plat::TUserRegistry ParseOk(std::string_view Bytes) {
  std::string Error;
  plat::TUserRegistry R = plat::TUserRegistry::Parse(Bytes, Error);
  EXPECT_EQ(Error, "");
  return R;
}

struct TReadCase {
  const char* Key;
  const char* Name;
  const char* Expected;  // what ReadString gives
};

constexpr const char* kIde = "Software\\Embarcadero\\BDS\\23.0";

// An empty expected text stands for three situations: an empty value, a value of another type, and
// nothing found. CheckV5 therefore also uses FindValue, which tells them apart.
const TReadCase kV5Cases[] = {
    {kIde, "RootDir", "C:\\Program Files (x86)\\Embarcadero\\Studio\\23.0\\"},
    {kIde, "", "default text"},
    {kIde, "Quoted", "say \"hi\" \\ok"},
    // names of keys and values ignore case, non-ASCII letters included
    {"SOFTWARE\\embarcadero\\bds\\23.0", "rootdir", "C:\\Program Files (x86)\\Embarcadero\\Studio\\23.0\\"},
    {kIde, "äPFEL", "Grüße"},
    // expandable text: UTF-16 bytes over a continuation line, kept unexpanded
    {kIde, "BDSLIB", "$(BDS)\\lib"},
    {kIde, "Empty", ""},
    // values of other types read as the empty text
    {kIde, "Count", ""},
    {kIde, "Blob", ""},
    {kIde, "Multi", ""},
    // missing value, missing key
    {kIde, "NoSuchValue", ""},
    {"Software\\Nowhere", "RootDir", ""},
    {"Software\\Embarcadero\\BDS\\23.0\\Environment Variables", "BDS", "C:\\X"},
    {"Software\\Embarcadero\\BDS\\23.0\\Environment Variables", "Gone", ""},
    {"Software\\Short", "Name", "short root form"},
    {"Software\\Other", "Machine", ""},
    {"Software\\Removed\\Child", "A", ""},
};

void CheckV5(const plat::TUserRegistry& R) {
  for (const TReadCase& C : kV5Cases) {
    EXPECT_EQ(R.ReadString(C.Key, C.Name), C.Expected) << C.Key << " / " << C.Name;
  }
  // ASSERT leaves the function at once, before the lines below follow the pointer. It needs a
  // function that returns void, and the calling test goes on after it.
  ASSERT_NE(R.FindValue(kIde, "count"), nullptr);
  EXPECT_EQ(R.FindValue(kIde, "count")->Kind, plat::TRegValueKind::Dword);
  // The number is available here, while ReadString gives empty text for this value.
  EXPECT_EQ(R.FindValue(kIde, "count")->Dword, 42u);
  EXPECT_EQ(R.FindValue(kIde, "Blob")->Bytes, (std::vector<std::uint8_t>{1, 2, 0xFF}));
  // A type without a kind of its own is kept as a value, not dropped.
  EXPECT_EQ(R.FindValue(kIde, "Multi")->Kind, plat::TRegValueKind::Other);
  EXPECT_EQ(R.FindValue(kIde, "BDSLIB")->Kind, plat::TRegValueKind::ExpandText);

  // The empty path is the root of the user's registry, which exists in any file that was read.
  EXPECT_TRUE(R.KeyExists(""));
  EXPECT_TRUE(R.KeyExists("software\\EMBARCADERO"));  // parents of a key exist
  // A separator at the end does not change which key is meant.
  EXPECT_TRUE(R.KeyExists("Software\\Embarcadero\\BDS\\23.0\\"));
  EXPECT_FALSE(R.KeyExists("Software\\Embarcadero\\BDS\\22.0"));
  EXPECT_FALSE(R.KeyExists("Software\\Removed"));
  EXPECT_FALSE(R.KeyExists("Software\\Removed\\Child"));
  EXPECT_FALSE(R.KeyExists("Software\\Other"));
}

TEST(Registry, ReadsVersion5FileInBothEncodings) {
  const std::string Text = ReadFixture("user-v5.reg");
  ASSERT_FALSE(Text.empty());
  {
    SCOPED_TRACE("UTF-16LE with byte-order mark");
    // The fixture is stored as UTF-8, so the UTF-16 form is made from it here.
    CheckV5(ParseOk(ToUtf16LeFile(Text)));
  }
  {
    SCOPED_TRACE("8-bit (UTF-8)");
    CheckV5(ParseOk(Text));
  }
  {
    SCOPED_TRACE("UTF-8 with byte-order mark, LF line ends");
    CheckV5(ParseOk("\xEF\xBB\xBF" + Text));
  }
}

TEST(Registry, ReadsRegedit4FileWith8BitText) {
  const plat::TUserRegistry R = ParseOk(ReadFixture("user-regedit4.reg"));
  // Bytes that are not UTF-8 read as Windows-1252; UTF-8 sequences stay.
  EXPECT_EQ(R.ReadString("Software\\Old", "CAFÉ"), "naïve €");
  // REGEDIT4 keeps expandable texts as 8-bit bytes.
  EXPECT_EQ(R.ReadString("Software\\Old", "Path"), "C:\\x");
}

TEST(Registry, BrokenFileGivesOneErrorAndEmptyRegistry) {
  struct TCase {
    const char* Text;
    const char* ErrorStart;
  };
  const TCase Cases[] = {
      {"", "line 1:"},
      {"Not a registry file\r\n", "line 1:"},
      {"REGEDIT4\r\n\r\n\"Early\"=\"value before any key\"\r\n", "line 3:"},
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\A\r\n", "line 2:"},
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=\"open\r\n", "line 3:"},
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=dword:123456789\r\n", "line 3:"},
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=hex:1,zz\r\n", "line 3:"},
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=hex(2:00\r\n", "line 3:"},
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=qword:1\r\n", "line 3:"},
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"\r\n", "line 3:"},
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=\"v\" junk\r\n", "line 3:"},
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\njunk\r\n", "line 3:"},
      // a continuation that reaches the end of the file
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=hex:01,\\\r\n", "line 3:"},
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=hex:01,\\\r\n  02,\\\r\n  zz\r\n", "line 3:"},
  };
  for (const TCase& C : Cases) {
    std::string Error;
    const plat::TUserRegistry R = plat::TUserRegistry::Parse(C.Text, Error);
    // Only the start is compared, which leaves the wording of the message free.
    EXPECT_TRUE(Error.starts_with(C.ErrorStart)) << C.Text << " -> " << Error;
    EXPECT_EQ(Error.find('\n'), std::string::npos);
    EXPECT_TRUE(R.Empty()) << C.Text;
    // Most cases open key A correctly before the error; nothing read up to that point may remain.
    EXPECT_FALSE(R.KeyExists("A")) << C.Text;
  }
  // A good file after all: continuations join, comments and blank lines skip.
  const plat::TUserRegistry R = ParseOk(
      "REGEDIT4\r\n; comment\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=hex:01,\\\r\n  02,\\\r\n  03\r\n");
  // The blanks that indent the continuation lines are not part of the value.
  EXPECT_EQ(R.FindValue("A", "x")->Bytes, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(Registry, ParentsOfKeysExistAndOutliveTheirDeletedSubKeys) {
  // A key a hundred thousand levels deep: every level is a key, without the
  // room that storing each parent's whole path would take.
  std::string Path;
  // The path begins with a separator to follow the root name directly. Lookups take paths without
  // the root, hence the substr(1) below.
  for (int I = 0; I < 100000; ++I) Path += "\\k";
  const plat::TUserRegistry R = ParseOk("REGEDIT4\r\n[HKEY_CURRENT_USER" + Path +
                                        "]\r\n\"v\"=\"deep\"\r\n"
                                        "[HKCU\\A\\B\\C]\r\n[HKCU\\A\\Long]\r\n"
                                        "[-HKCU\\A\\B\\C]\r\n[-HKCU\\A\\Missing\\X]\r\n");
  EXPECT_EQ(R.ReadString(Path.substr(1), "v"), "deep");
  // 2001 characters are one "k" and 1000 times "\k", so the cut falls on a whole part, 1001 levels
  // down.
  EXPECT_TRUE(R.KeyExists(Path.substr(1, 2001)));
  EXPECT_FALSE(R.KeyExists(Path.substr(1) + "\\k"));
  // Parents are found by whole parts only.
  EXPECT_TRUE(R.KeyExists("a\\long"));
  // "A\Lon" is a prefix of the text "A\Long" but not a key on its path.
  EXPECT_FALSE(R.KeyExists("A\\Lon"));
  // Deleting a sub-key leaves its parent; deleting a missing key creates nothing.
  EXPECT_FALSE(R.KeyExists("A\\B\\C"));
  EXPECT_TRUE(R.KeyExists("A\\B"));
  // The deletion of A\Missing\X must not create its parent on the way.
  EXPECT_FALSE(R.KeyExists("A\\Missing"));
}

class RegistryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's folder.
    Dir = std::filesystem::temp_directory_path() /
          ("kiv-registry-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Dir);
  }
  // The variable would otherwise stay set for later tests in this process, pointing to a file that
  // is gone.
  void TearDown() override {
    ::unsetenv("KIV_REGISTRY");
    std::filesystem::remove_all(Dir);
  }
  std::string Write(const std::string& Name, const std::string& Bytes) {
    const std::string Path = (Dir / Name).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, and the
    // file is complete before its path is returned.
    std::ofstream(Path, std::ios::binary) << Bytes;
    return Path;
  }
  std::filesystem::path Dir;
};

TEST_F(RegistryFileTest, CurrentUserFromVariable) {
  ::unsetenv("KIV_REGISTRY");
  EXPECT_TRUE(plat::TUserRegistry::LoadCurrentUser().Empty());

  ::setenv("KIV_REGISTRY", (Dir / "missing.reg").c_str(), 1);
  ::testing::internal::CaptureStderr();
  // A variable that names a missing file counts as having no registry: no message, unlike the
  // unreadable cases below.
  EXPECT_TRUE(plat::TUserRegistry::LoadCurrentUser().Empty());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  ::setenv("KIV_REGISTRY", Write("good.reg", ToUtf16LeFile(ReadFixture("user-v5.reg"))).c_str(), 1);
  EXPECT_EQ(plat::TUserRegistry::LoadCurrentUser().ReadString("Software\\Short", "Name"), "short root form");

  ::setenv("KIV_REGISTRY", Write("bad.reg", "REGEDIT4\n[HKCU\\A]\n\"x\"=\"open\n").c_str(), 1);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(plat::TUserRegistry::LoadCurrentUser().Empty());
  const std::string Err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(Err.find("bad.reg"), std::string::npos) << Err;
  EXPECT_NE(Err.find("line 3"), std::string::npos) << Err;
  // Exactly one line feed: the report is a single line that holds both the file name and the
  // position.
  EXPECT_EQ(std::count(Err.begin(), Err.end(), '\n'), 1) << Err;

  // A folder in place of the file cannot be read: reported, empty.
  ::setenv("KIV_REGISTRY", Dir.c_str(), 1);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(plat::TUserRegistry::LoadCurrentUser().Empty());
  EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
