// The owner of the current options: its file, when it reads and writes it,
// and what a broken file or a failing save does to the options.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "foundation/ProductFolders.h"
#include "tests/plugin/OptionsTesting.h"

namespace {

using kiv::TKivOptions;
using kiv::TKivOptionsHandler;
using kivtest::Defaults;
using kivtest::ReadBytes;
using kivtest::WriteBytes;

// Each test gets two fresh folders. Place() passes them in the product's "\" form, while File
// names the same options file as a native path for direct checks. File is built from AppData, so
// it must stay declared after it.
class OptionsHandler : public ::testing::Test {
 protected:
  kiv::TKivOptionsPlace Place() const {
    return {kivtest::TestBuild(), AppData.Win(), Documents.Win()};
  }
  kivtest::TTempFolder AppData;
  kivtest::TTempFolder Documents;
  kivtest::fs::path File = AppData.Path() / "Kiv12.ini";
};

TEST_F(OptionsHandler, WithoutAFileTheDefaultsStandAndNothingIsWritten) {
  {
    TKivOptionsHandler H(Place());
    EXPECT_EQ(H.FileName(), AppData.Win() + "Kiv12.ini");
    EXPECT_EQ(H.Options(), Defaults());
    EXPECT_FALSE(H.Modified());
  }
  EXPECT_FALSE(kivtest::fs::exists(File));
}

TEST_F(OptionsHandler, AssignedOptionsAreSavedAtOnceOrWhenTheHandlerGoes) {
  TKivOptions O = Defaults();
  O.ShowToolbar = false;
  O.Alert.FontName = "Consolas";
  {
    TKivOptionsHandler H(Place());
    H.Assign(O);
    EXPECT_TRUE(H.Modified());
    EXPECT_EQ(H.Options(), O);
    // Assign changes memory only. The file first appears when the inner scope ends and the
    // destructor saves, which the next handler proves by reading it.
    EXPECT_FALSE(kivtest::fs::exists(File));
  }
  EXPECT_EQ(TKivOptionsHandler(Place()).Options(), O);

  O.LastInformedVersion = "9.30.0.0";
  TKivOptionsHandler H(Place());
  H.Assign(O);
  H.SaveOptions();
  EXPECT_FALSE(H.Modified());
  // The first handler is still alive here, so what the second one reads was written by
  // SaveOptions, not by a destructor.
  EXPECT_EQ(TKivOptionsHandler(Place()).Options(), O);

  // The ANSI IDE's handler saves in its code page.
  kiv::TKivOptionsPlace Ansi = Place();
  Ansi.Build.AnsiFile = true;
  O.SubprogramDisplay = "método";
  // The temporary handler dies at the end of this statement, so its save is done before the bytes
  // are read. In the code page "é" is the single byte E9; UTF-8 would give C3 A9.
  TKivOptionsHandler(Ansi).Assign(O);
  EXPECT_NE(ReadBytes(File).find("SubprogramDisplay=m\xE9todo\r\n"), std::string::npos);
  EXPECT_EQ(TKivOptionsHandler(Place()).Options(), O);
}

TEST_F(OptionsHandler, AnOlderFileIsUpgradedInMemoryOnly) {
  // The stored 7 is bits 0 to 2. Without a KIVVersion the upgrade adds bits 3 to 11, so 0x7 |
  // 0xFF8 gives 0xFFF.
  const std::string Old = "[Reports]\r\nStrongWarningsReportSections=7\r\n";
  // The name differs from File in letter case, so the handler has to find it ignoring case even on
  // a case-sensitive file system.
  WriteBytes(AppData.Path() / "KIV12.INI", Old);
  {
    TKivOptionsHandler H(Place());
    // Checks 4 to 12 were not there without a stored version.
    EXPECT_EQ(H.Options().StrongWarningsReportSections, 0xFFF);
    EXPECT_FALSE(H.Modified());
  }
  EXPECT_EQ(ReadBytes(AppData.Path() / "KIV12.INI"), Old);
}

TEST_F(OptionsHandler, ABrokenFileGivesTheDefaultsAndStaysAsItWas) {
  // The first text has a readable ShowToolbar=0 before the bad number: one bad value discards the
  // whole file, not just itself. The last text passes its length, 6, because a plain literal would
  // end at the first NUL.
  for (const std::string& Bytes :
       {std::string("[General]\r\nShowToolbar=0\r\n[Reports]\r\nConventionReportSections=abc\r\n"),
        std::string("\xEF\xBB\xBF[General]\r\nShortCutStop=\xFF\xFE\r\n"), std::string(4096, '\0'),
        std::string("\xFF\xFE[\0G\0", 6)}) {
    WriteBytes(File, Bytes);
    {
      TKivOptionsHandler H(Place());
      EXPECT_EQ(H.Options(), Defaults());
      EXPECT_FALSE(H.Modified());
    }
    EXPECT_EQ(ReadBytes(File), Bytes);
  }
}

TEST_F(OptionsHandler, AFailingSaveKeepsTheOptionsModified) {
  TKivOptions O = Defaults();
  O.ThreadPriority = 2;
  {
    TKivOptionsHandler H(Place());
    kivtest::fs::remove_all(AppData.Path());
    H.Assign(O);
    EXPECT_ANY_THROW(H.SaveOptions());
    // Modified has to survive the failure, because it is what makes the destructor try the save
    // again.
    EXPECT_TRUE(H.Modified());
    EXPECT_EQ(H.Options(), O);
    // The folder is back: the save at the end succeeds.
    kivtest::fs::create_directory(AppData.Path());
  }
  EXPECT_EQ(TKivOptionsHandler(Place()).Options(), O);
  {
    // The destructor drops a failing save.
    TKivOptionsHandler H(Place());
    H.Assign(Defaults());
    // With the folder gone the destructor's save must fail. An exception leaving a destructor
    // would end the whole test program.
    kivtest::fs::remove_all(AppData.Path());
  }
}

TEST_F(OptionsHandler, WithoutAnApplicationDataFolderThereIsNoFile) {
  TKivOptionsHandler H({kivtest::TestBuild(), "", Documents.Win()});
  EXPECT_EQ(H.FileName(), "");
  H.Assign(Defaults());
  H.SaveOptions();
  // Without a file name SaveOptions neither throws nor counts as a save, and nothing lands in the
  // documents folder instead.
  EXPECT_TRUE(H.Modified());
  EXPECT_TRUE(kivtest::fs::is_empty(Documents.Path()));
}

TEST_F(OptionsHandler, TheProductFoldersComeFromTheUsersFolders) {
  // The user's folders are named by the environment: set them in a child.
  EXPECT_EXIT(
      {
        ::setenv("HOME", AppData.Path().c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        kiv::TProductFolders Folders;
        const kiv::TKivOptionsPlace P = kiv::OptionsPlace(Folders, {"DXE7", "", false});
        TKivOptionsHandler H(P);
        const std::string Home = AppData.Win();
        const bool Ok = H.FileName() == Home + ".config\\Quibrex\\Lintwright\\KivXE7.ini" &&
                        P.DocumentsFolder == Home + "Documents\\Lintwright\\" &&
                        kivtest::fs::is_directory(AppData.Path() / ".config" / "Quibrex" / "Lintwright") &&
                        H.Options().RunningMode == 3;
        std::exit(Ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
