/*
 * Checks the Windows-style path helpers, first on plain text and then against real files. The text
 * tests run tables of cases through the drive and relative checks, folder containment, canonical
 * form and list expansion. The fixture tests build a small folder tree and address it by names
 * with a C: prefix and differing letter case, so a lookup has to be resolved against the host file
 * system. Loading is covered with its retry timing and with the errors a caller gets.
 */
#include "foundation/FilePaths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

TEST(FileUtils, PathTests) {
  struct TCase {
    const char* Path;
    bool HasDrive;
    bool Relative;
  };
  // A UNC path counts as having a drive only when it names both server and share, so \\srv alone
  // has none. The two flags are not opposites: a leading separator or an empty string gives
  // neither. A digit is no drive letter, which makes 1:\x relative.
  const TCase Cases[] = {
      {"C:\\x.pas", true, false},         {"c:x.pas", true, false},     {"\\\\srv\\share\\x", true, false},
      {"\\\\srv", false, false},          {"\\\\srv\\", false, false},  {"\\src\\x.pas", false, false},
      {"/home/ann/x.pas", false, false},  {"src\\x.pas", false, true},  {"..\\x", false, true},
      {"x", false, true},                 {"", false, false},           {"1:\\x", false, true},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(kiv::HasDrive(C.Path), C.HasDrive) << C.Path;
    EXPECT_EQ(kiv::IsRelativePath(C.Path), C.Relative) << C.Path;
  }
  // An empty path still gets a backslash, while one that already ends in a backslash gets no
  // second.
  EXPECT_EQ(kiv::IncludeTrailingBackslash(""), "\\");
  EXPECT_EQ(kiv::IncludeTrailingBackslash("C:\\a\\"), "C:\\a\\");
  EXPECT_EQ(kiv::IncludeTrailingBackslash("C:\\a"), "C:\\a\\");
}

TEST(FileUtils, IsPathInFolder) {
  // With PathIsFolder the whole Path is compared as a folder. Without it the last part is taken as
  // a file name and only the folder before it counts, so C:\a\b\x.pas is directly in C:\a\b but in
  // C:\a only with subfolders.
  struct TCase {
    const char* Path;
    const char* Folder;
    bool WithSubfolders;
    bool PathIsFolder;
    bool Expected;
  };
  // Forward slashes match backslashes, and letter case is ignored beyond ASCII too, as Äpfel
  // against äPFEL shows. An empty folder contains nothing, not even an empty path. A bare x.pas
  // has no folder part, which still matches a folder given as a lone backslash.
  const TCase Cases[] = {
      {"C:\\a\\b\\x.pas", "c:\\A", false, false, false},
      {"C:\\a\\b\\x.pas", "c:\\A", true, false, true},
      {"C:\\a\\b\\x.pas", "c:\\A\\B", false, false, true},
      {"C:\\abc\\x.pas", "C:\\ab", true, false, false},  // the added "\" keeps C:\ab from matching C:\abc
      {"C:\\a", "C:\\a\\", false, true, true},
      {"C:\\a\\b", "C:\\a", false, true, false},
      {"C:\\a\\b", "C:\\a", true, true, true},
      {"C:\\x.pas", "", true, false, false},
      {"", "", true, true, false},
      {"C:/src/Äpfel/x.pas", "c:\\SRC\\äPFEL", false, false, true},
      {"x.pas", "\\", false, false, true},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(kiv::IsPathInFolder(C.Path, C.Folder, C.WithSubfolders, C.PathIsFolder), C.Expected)
        << C.Path << " in " << C.Folder << " sub=" << C.WithSubfolders << " folder=" << C.PathIsFolder;
  }
}

TEST(FileUtils, CanonicalPathAndPathLists) {
  // Each row holds the base folder, the name and the expected result. Climbing stops at the root
  // of a drive or share, so two steps up from \\srv\share\base stay inside the share. A relative
  // base has no such root and keeps the surplus: proj with ..\..\lib cancels proj once and leaves
  // ..\lib.
  const std::tuple<const char*, const char*, const char*> Canon[] = {
      {"C:\\base", "src", "C:\\base\\src"},
      {"C:\\base\\", "..\\lib", "C:\\lib"},
      {"C:\\base", "..\\..\\..\\lib", "C:\\lib"},  // never above the drive's root
      {"C:\\base", ".\\a\\.\\b\\..\\c.pas", "C:\\base\\a\\c.pas"},
      {"C:\\base", "sub\\", "C:\\base\\sub\\"},
      {"C:/base", "a//b", "C:\\base\\a\\b"},
      {"\\\\srv\\share\\base", "..\\..\\x", "\\\\srv\\share\\x"},
      {"/home/ann/proj", "../lib", "\\home\\ann\\lib"},
      {"proj", "..\\..\\lib", "..\\lib"},
      {"", "x", "\\x"},
  };
  for (const auto& [Dir, Name, Expected] : Canon) EXPECT_EQ(kiv::CanonicalPath(Dir, Name), Expected) << Dir << " + " << Name;

  // Only relative entries are joined to the base. \root and /posix begin with a separator, so they
  // pass through unchanged, slash style included.
  const std::tuple<const char*, const char*, const char*> Lists[] = {
      {"C:\\base", "src;..\\lib;D:\\abs", "C:\\base\\src;C:\\lib;D:\\abs"},
      {"C:\\base", "src;;src;", "C:\\base\\src;;C:\\base\\src"},  // empty kept, duplicates kept, trailing ";" adds nothing
      {"C:\\base", "", ""},
      {"C:\\base", "\\root;/posix", "\\root;/posix"},
  };
  for (const auto& [Base, List, Expected] : Lists) EXPECT_EQ(kiv::MakePathListAbsolute(Base, List), Expected) << List;

  kiv::TStringList L;
  L.Add("a");
  L.Add("");
  L.Add("C:\\x");
  // The list is changed in place, and its empty entry stays empty instead of turning into the base
  // folder.
  kiv::MakeListEntriesAbsolute("D:\\b", L);
  ASSERT_EQ(L.GetCount(), 3);
  EXPECT_EQ(L.Get(0), "D:\\b\\a");
  EXPECT_EQ(L.Get(1), "");
  EXPECT_EQ(L.Get(2), "C:\\x");
}

TEST(FileUtils, ExtractFileBaseNameAndDrive) {
  // Only the last extension is cut off, and a dot in a folder name does not count as one. A name
  // that consists of an extension alone gives an empty string.
  EXPECT_EQ(kiv::ExtractFileBaseName("C:\\a\\b.c.pas"), "b.c");
  EXPECT_EQ(kiv::ExtractFileBaseName("C:\\a.b\\c"), "c");
  EXPECT_EQ(kiv::ExtractFileBaseName("C:\\a\\.pas"), "");
  EXPECT_EQ(kiv::ExtractFileBaseName("/a/b.dpr"), "b");
  // This file system has no drives: a path keeps its own or gets a root.
  EXPECT_EQ(kiv::ExpandPathWithDrive("C:\\x.pas"), "C:\\x.pas");
  EXPECT_EQ(kiv::ExpandPathWithDrive("\\src\\x.pas"), "\\src\\x.pas");
  EXPECT_EQ(kiv::ExpandPathWithDrive("src\\x.pas"), "\\src\\x.pas");
}

// Gives each test a tree of its own, named by process id and test name so that parallel runs do
// not collide.
class FileUtilsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = fs::temp_directory_path() /
           ("kiv-fileutils-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The folder FOLDER.PAS fits the mask *.pas, which lets a test show that a search for files
    // passes over folders.
    fs::create_directories(Root / "Src" / "FOLDER.PAS");
    Write("Src/Unit1.pas", "unit Unit1;\r\ninterface\r\n");
  }
  void TearDown() override { fs::remove_all(Root); }
  void Write(const std::string& Rel, const std::string& Bytes) {
    std::ofstream(Root / Rel, std::ios::binary) << Bytes;
  }
  // Puts C: before the path in Windows form. The host has no such drive, so the code under test
  // must drop it to reach the file.
  std::string Win(const std::string& Rel) const { return "C:" + plat::FromNativePath(Root.string()) + "\\" + Rel; }
  fs::path Root;
};

TEST_F(FileUtilsFiles, FileNameFound) {
  plat::TPathResolver R;
  EXPECT_TRUE(kiv::FileNameFound(Win("src\\*.pas"), "UNIT1.PAS"));
  EXPECT_TRUE(kiv::FileNameFound(Win("SRC\\*.PAS"), "unit1.pas", &R));
  // The mask counts as well as the name: Unit1.pas exists in that folder, yet *.dfm does not find
  // it.
  EXPECT_FALSE(kiv::FileNameFound(Win("src\\*.dfm"), "Unit1.pas", &R));
  EXPECT_FALSE(kiv::FileNameFound(Win("src\\*.pas"), "Unit2.pas", &R));
  EXPECT_FALSE(kiv::FileNameFound(Win("src\\*.pas"), "folder.pas", &R));  // only a folder of that name
  EXPECT_FALSE(kiv::FileNameFound(Win("nowhere\\*.pas"), "Unit1.pas", &R));
}

TEST_F(FileUtilsFiles, LoadingIgnoresCaseAndRetries) {
  std::string Bytes;
  kiv::LoadStreamWithRetry(Win("SRC\\UNIT1.PAS"), Bytes);
  EXPECT_EQ(Bytes, "unit Unit1;\r\ninterface\r\n");

  kiv::TStringList Lines;
  plat::TPathResolver R;
  kiv::LoadStringsWithRetry(Win("src\\unit1.pas"), Lines, &R);
  ASSERT_EQ(Lines.GetCount(), 2);
  EXPECT_EQ(Lines.Get(1), "interface");

  // A missing file fails three times, 30 ms apart, then reports the failure.
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_THROW(kiv::LoadStreamWithRetry(Win("src\\missing.pas"), Bytes, &R), kiv::EFOpenError);
  // Three attempts have two pauses between them, so at least 2 x 30 = 60 ms must pass.
  EXPECT_GE(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(60));
  EXPECT_THROW(kiv::LoadStringsWithRetry(Win("src\\missing.pas"), Lines, &R), kiv::EFOpenError);
  EXPECT_EQ(Lines.GetCount(), 2);  // left as it was
}

TEST_F(FileUtilsFiles, EncodingErrorNamesTheFile) {
  // The byte order mark declares UTF-8, where FF and FE can never occur, so decoding is bound to
  // fail.
  Write("Src/Bad.pas", "\xEF\xBB\xBFunit Bad; \xFF\xFE broken\r\n");
  // The expected message repeats this spelling, src/bad.pas with native slashes and no drive, and
  // not the Src/Bad.pas found on disk.
  const std::string Name = Win("src\\bad.pas");
  kiv::TStringList Lines;
  try {
    kiv::LoadStringsWithRetry(Name, Lines);
    FAIL() << "no error";
  } catch (const kiv::EEncodingError&) {
    FAIL() << "the encoding error itself must not reach the caller";
  } catch (const kiv::EKivError& E) {
    // The name as this file system writes it, as every message shows a path.
    EXPECT_EQ(std::string(E.what()), "An encoding error occurred in " + (Root / "src/bad.pas").string() +
                                         ". Please check the file for any invalid characters.");
  }
}

}  // namespace
