#include "platform/Paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(Paths, ToNativePath) {
  const std::pair<const char*, const char*> Cases[] = {
      {"C:\\src\\a.pas", "/src/a.pas"},
      {"c:/src/a.pas", "/src/a.pas"},
      {"\\src\\..\\a.pas", "/src/../a.pas"},
      {"src\\a.pas", "src/a.pas"},
      {"D:a.pas", "a.pas"},
      {"\\\\server\\share\\x", "//server/share/x"},
      {"/already/native", "/already/native"},
      {"", ""},
  };
  for (const auto& [In, Out] : Cases) EXPECT_EQ(plat::ToNativePath(In), Out) << In;
  EXPECT_EQ(plat::FromNativePath("/home/ann/x.pas"), "\\home\\ann\\x.pas");
  // A "\" of a native name is a character of that name, not a separator:
  // the Windows form keeps it apart, and maps back to it.
  // So are the Windows form's own stand-ins (U+F05C for a "\", U+F05D before
  // either of them) when a native name holds them.
  for (const char* Native : {"/home/back\\slash/Main Prog.dpr", "/a\\\\b\\", "/plain/x.pas", "rel\\x",
                             "/pua\xEF\x81\x9Cname/x.pas", "/e\xEF\x81\x9D\xEF\x81\x9C\\/x",
                             "/\xEF\x81\x9D\xEF\x81\x9D\\\xEF\x81\x9D", "/odd\xEF\x81\x9D.pas"}) {
    EXPECT_EQ(plat::ToNativePath(plat::FromNativePath(Native)), Native) << Native;
    EXPECT_EQ(plat::FromNativePath(Native).find_first_of("/"), std::string::npos) << Native;
  }
  EXPECT_EQ(plat::FromNativePath("/home/back\\slash").find("\\slash"), std::string::npos);
}

// A path in a message line: what the line cannot carry (the field separator
// ";", line breaks) is escaped, and the reader's unescape gives the path
// back; a plain path stays byte for byte.
TEST(Paths, MessagePathEscapeRoundTrip) {
  const std::string Escape = "\xEF\x80\x80";  // U+F000
  const std::string Cases[] = {"/plain/Main Prog.dpr",
                               "/semi;colon/U.pas",
                               "/new\nline/U.pas",
                               "/cr\r/x;;y",
                               "/esc" + Escape + "s/x",
                               Escape + "n",
                               ";",
                               "",
                               "/caf\xC3\xA9/\xE2\x82\xAC.pas"};
  for (const std::string& Path : Cases) {
    const std::string Escaped = plat::EscapeMessagePath(Path);
    EXPECT_EQ(Escaped.find_first_of(";\r\n"), std::string::npos) << Path;
    EXPECT_EQ(plat::UnescapeMessagePath(Escaped), Path) << Path;
  }
  EXPECT_EQ(plat::EscapeMessagePath("/plain/Main Prog.dpr"), "/plain/Main Prog.dpr");
  EXPECT_EQ(plat::EscapeMessagePath("/caf\xC3\xA9/x.pas"), "/caf\xC3\xA9/x.pas");
  // What no escape made is read as it is.
  EXPECT_EQ(plat::UnescapeMessagePath("/a" + Escape + "x" + Escape), "/a" + Escape + "x" + Escape);
}

TEST(Paths, MatchesMask) {
  struct TCase {
    const char* Name;
    const char* Mask;
    bool Match;
  };
  const TCase Cases[] = {
      {"Unit1.pas", "*.pas", true},   {"UNIT1.PAS", "*.pas", true},    {"Unit1.pas", "*.dfm", false},
      {"Unit1.pas", "unit?.PAS", true}, {"Unit12.pas", "unit?.pas", false}, {"Unit1.pas", "*", true},
      {"Makefile", "*.*", true},      {"a.b.c", "*.c", true},          {"abc", "a*b*c", true},
      {"abXc", "a*b*c", true},        {"ab", "a*b*c", false},          {"Äpfel.pas", "ä*.PAS", true},
      {"", "*", true},                {"x", "", false},
  };
  for (const TCase& C : Cases) EXPECT_EQ(plat::MatchesMask(C.Name, C.Mask), C.Match) << C.Name << " " << C.Mask;
  // Long names against many stars end without blowing up.
  EXPECT_FALSE(plat::MatchesMask(std::string(2000, 'a'), std::string(50, '*') + "b"));
}

class ResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = fs::temp_directory_path() / ("kiv-paths-" + std::to_string(::getpid()));
    fs::create_directories(Root / "Src" / "Sub");
    fs::create_directories(Root / "Src" / "Folder.pas");
    Touch(Root / "Src" / "Unit1.pas");
    Touch(Root / "Src" / "Sub" / "Inc.INC");
    Touch(Root / "Src" / "dup.pas");
    Touch(Root / "Src" / "Dup.pas");
  }
  void TearDown() override { fs::remove_all(Root); }
  static void Touch(const fs::path& P) { std::ofstream(P) << "x"; }
  // The temp root as a Windows path with a drive, the way project files write it.
  std::string Win(const std::string& Rel) const { return "C:" + plat::FromNativePath(Root.string()) + "\\" + Rel; }
  fs::path Root;
};

TEST_F(ResolverTest, FindsNamesIgnoringCase) {
  plat::TPathResolver R;
  const std::string Src = (Root / "Src").string();
  struct TCase {
    std::string Path;
    std::string Expected;  // empty: not found
  };
  const TCase Cases[] = {
      {Win("Src\\Unit1.pas"), Src + "/Unit1.pas"},
      {Win("SRC\\UNIT1.PAS"), Src + "/Unit1.pas"},
      {Win("src\\sub\\inc.inc"), Src + "/Sub/Inc.INC"},
      {Win("src\\sub\\..\\.\\unit1.pas"), Src + "/Unit1.pas"},
      {Win("Src\\Nope\\..\\Unit1.pas"), Src + "/Unit1.pas"},  // ".." is resolved on the text first
      {Win("src/SUB"), Src + "/Sub"},
      {Win("Src\\Unit2.pas"), ""},
      {Win("Src\\Unit1.pas\\x"), ""},
      // exact name wins, else the first in byte order
      {Win("Src\\dup.pas"), Src + "/dup.pas"},
      {Win("Src\\Dup.pas"), Src + "/Dup.pas"},
      {Win("Src\\DUP.PAS"), Src + "/Dup.pas"},
      {"", ""},
      // a NUL would cut the name short in the system calls
      {Win("Src\\Unit1.pas") + std::string(1, '\0') + "x", ""},
  };
  for (const TCase& C : Cases) {
    const std::optional<std::string> Got = R.Resolve(C.Path);
    EXPECT_EQ(Got.value_or(""), C.Expected) << C.Path;
  }
  EXPECT_EQ(R.KindOf(Win("SRC\\unit1.pas")), plat::TEntryKind::File);
  EXPECT_EQ(R.KindOf(Win("SRC\\FOLDER.PAS")), plat::TEntryKind::Directory);
  EXPECT_TRUE(R.DirectoryExists(Win("src\\sub")));
  EXPECT_FALSE(R.FileExists(Win("src\\sub")));

  std::vector<std::string> Names;
  for (const auto& E : R.ListFolder(Win("SRC"))) Names.push_back(E.Name);
  EXPECT_EQ(Names, (std::vector<std::string>{"Dup.pas", "Folder.pas", "Sub", "Unit1.pas", "dup.pas"}));
  EXPECT_TRUE(R.ListFolder(Win("Src\\Unit1.pas")).empty());
}

TEST_F(ResolverTest, RelativePathsAndCreation) {
  const fs::path Old = fs::current_path();
  fs::current_path(Root);
  plat::TPathResolver R;
  EXPECT_EQ(R.Resolve("src\\UNIT1.pas").value_or(""), (Root / "Src" / "Unit1.pas").string());
  EXPECT_EQ(R.ResolveForCreate("SRC\\sub\\New\\x.txt"), (Root / "Src" / "Sub" / "New" / "x.txt").string());
  fs::current_path(Old);

  // Exact names are looked up afresh; a listing taken earlier is kept.
  EXPECT_FALSE(R.Resolve(Win("Src\\Later.pas")).has_value());
  Touch(Root / "Src" / "Later.pas");
  EXPECT_TRUE(R.Resolve(Win("Src\\Later.pas")).has_value());
}

// One resolver over a run in which files and folders come and go: the last
// part of a name is always looked up as it is now, also in folders found
// before, and a folder missed before is found once it exists.
TEST_F(ResolverTest, NamesAddedAndRemovedDuringARun) {
  plat::TPathResolver R;
  const std::string Sub = (Root / "Src" / "Sub").string();
  EXPECT_EQ(R.KindOf(Win("SRC\\SUB\\inc.inc")), plat::TEntryKind::File);  // the folders found ignoring case
  EXPECT_EQ(R.KindOf(Win("Src\\Sub\\Inc.INC")), plat::TEntryKind::File);  // and as written
  EXPECT_FALSE(R.FileExists(Win("Src\\Sub\\Deeper\\More\\x.inc")));
  fs::remove(Root / "Src" / "Sub" / "Inc.INC");
  EXPECT_FALSE(R.FileExists(Win("Src\\Sub\\Inc.INC")));
  EXPECT_FALSE(R.FileExists(Win("src\\sub\\inc.inc")));  // the listing still names it; the file is gone
  fs::create_directories(Root / "Src" / "Sub" / "Deeper" / "More");
  Touch(Root / "Src" / "Sub" / "Deeper" / "More" / "x.inc");
  EXPECT_EQ(R.Resolve(Win("Src\\Sub\\Deeper\\More\\x.inc")).value_or(""), Sub + "/Deeper/More/x.inc");
  EXPECT_EQ(R.Resolve(Win("src\\sub\\Deeper\\More\\x.inc")).value_or(""), Sub + "/Deeper/More/x.inc");
}

TEST(Paths, ReadWholeFile) {
  const fs::path P = fs::temp_directory_path() / ("kiv-read-" + std::to_string(::getpid()));
  std::string Bytes(200000, '\0');
  for (std::size_t I = 0; I < Bytes.size(); ++I) Bytes[I] = static_cast<char>(I * 7);
  std::ofstream(P, std::ios::binary) << Bytes;
  std::string Got, Error;
  EXPECT_TRUE(plat::ReadWholeFile(P.string(), Got, Error));
  EXPECT_EQ(Got, Bytes);
  fs::remove(P);
  EXPECT_FALSE(plat::ReadWholeFile(P.string(), Got, Error));
  EXPECT_TRUE(Got.empty());
  EXPECT_NE(Error, "");
  EXPECT_FALSE(plat::ReadWholeFile(fs::temp_directory_path().string(), Got, Error));  // a folder
  EXPECT_NE(Error, "");
  EXPECT_FALSE(plat::ReadWholeFile(fs::temp_directory_path().string() + std::string(1, '\0'), Got, Error));
  // A pipe without a writer and an endless device are refused, not waited on.
  ASSERT_EQ(::mkfifo(P.c_str(), 0600), 0);
  for (const std::string& Name : {P.string(), std::string("/dev/zero")}) {
    EXPECT_FALSE(plat::ReadWholeFile(Name, Got, Error)) << Name;
    EXPECT_EQ(Error, "Not a regular file") << Name;
  }
  fs::remove(P);
}

}  // namespace
