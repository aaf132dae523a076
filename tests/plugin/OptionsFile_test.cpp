// Reading and writing the options file: every key, the value forms, the
// encoding, foreign keys, and files that are broken or cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "foundation/FileVersion.h"
#include "tests/plugin/OptionsTesting.h"

namespace {

using kiv::TKivOptions;
using kivtest::Defaults;
using kivtest::fs::path;
using kivtest::ReadBytes;
using kivtest::TestBuild;
using kivtest::WriteBytes;

// A record in which every field differs from its default.
TKivOptions Unusual() {
  TKivOptions O = Defaults();
  O.AutoLoadSettings = true;
  O.InformNewVersions = false;
  O.LastInformedVersion = "9.30.1.0";
  O.RemoveParserMessages = false;
  O.RunningMode = 1;
  O.ShowToolbar = false;
  O.ThreadPriority = 3;
  O.ShortCutAnalyzeProject = "Ctrl+Shift+F9";
  O.ShortCutAnalyzeModule = "Ctrl+Alt+M";
  O.ShortCutQuickAnalysis = "Shift+F10";
  O.ShortCutStop = "Ctrl+F2";
  O.ExcludedDirs = "C:\\Lib<+>;D:\\Other";
  O.ExcludeDelphiSource = false;
  O.IFExpressions = "CompilerVersion >= 35;DEBUG";
  O.ShowImplLineNumber = false;
  O.ShowVRTReportPrefix = false;
  O.ShowKivPrefix = false;
  O.SubprogramDisplay = "routine";
  O.SuppressedLineMarker = "NOLINT";
  O.SuppressedLines = true;
  O.ConventionReportSections = 1;
  O.OptimizationReportSections = 2;
  O.ReductionReportSections = 3;
  O.StrongWarningsReportSections = 4;
  O.WarningsReportSections = INT64_MIN;
  O.MemoryReportSections = 6;
  O.ControlWarningsReportSections = -1;
  O.PrefixCONV24 = "A";
  O.PrefixCONV25 = "C";
  O.PrefixCONV26 = "O";
  O.PrefixCONV27 = "V";
  O.AlertsEnabled = O.ConventionsEnabled = O.OptimizationsEnabled = O.ReductionsEnabled = false;
  O.SummaryForSections = O.SummaryForReports = true;
  for (int G = 0; G < kiv::kKivDisplayGroupCount; ++G) {
    kiv::TKivDisplayOptions& D = O.Display(static_cast<kiv::TKivDisplayGroup>(G));
    D = {0x010203 + G, !D.Bold, "Font" + std::to_string(G), 0x0A0B0C + G, true, 9 + G, true, true};
  }
  return O;
}

class OptionsFile : public ::testing::Test {
 protected:
  // Reads From into a record that starts from Start.
  TKivOptions Read(const path& From, TKivOptions Start = Defaults()) {
    kiv::ReadOptions(From.string(), Start, TestBuild());
    return Start;
  }
  kivtest::TTempFolder Folder;
  path File = Folder.Path() / "Kiv12.ini";
};

TEST_F(OptionsFile, EveryOptionSurvivesAWriteAndARead) {
  const TKivOptions O = Unusual();
  ASSERT_NE(O, Defaults());
  kiv::WriteOptions(File.string(), O);
  EXPECT_EQ(Read(File), O);
  // Reading into a record that held other values gives the same.
  EXPECT_EQ(Read(File, Unusual()), O);

  // 77 fields and the version, each once.
  const std::string Text = ReadBytes(File);
  size_t Keys = 0;
  std::istringstream Lines(Text);
  for (std::string Line; std::getline(Lines, Line);) Keys += Line.find('=') != std::string::npos;
  EXPECT_EQ(Keys, 78u);
}

TEST_F(OptionsFile, DefaultsAsStoredText) {
  kiv::WriteOptions(File.string(), Defaults());
  const std::string Text = ReadBytes(File);
  for (const char* Line :
       {"[General]\r\nAutoLoadSettings=0\r\nInformNewVersions=1\r\n", "RunningMode=4\r\n",
        "WarningsReportSections=-572914277550761\r\n", "ConventionReportSections=4169138175\r\n",
        "ReductionReportSections=16775855\r\n", "[Display]\r\nSummaryForSections=0\r\n",
        "NormalBackColor=16777215\r\nNormalBold=1\r\nNormalFontName=Tahoma\r\nNormalForeColor=0\r\n",
        "ConvForeColor=16711680\r\n"})
    EXPECT_NE(Text.find(Line), std::string::npos) << Line;
  EXPECT_NE(Text.find("KIVVersion=" + kiv::GetModuleVersion() + "\r\n"), std::string::npos);
  EXPECT_NE(Text.substr(0, 3), "\xEF\xBB\xBF");

  // Saving again without a change gives the same file.
  kiv::WriteOptions(File.string(), Defaults());
  EXPECT_EQ(ReadBytes(File), Text);
}

TEST_F(OptionsFile, AbsentKeysTakeTheirDefaults) {
  // Only the general section, with one value.
  WriteBytes(File, "[General]\r\nRunningMode=1\r\n");
  TKivOptions Expected = Defaults();
  Expected.RunningMode = 1;
  EXPECT_EQ(Read(File, Unusual()), Expected);

  // A font name stored empty stays empty; an absent one is the default.
  WriteBytes(File, "[Display]\r\nNormalFontName=Courier New\r\nConvFontName=\r\n");
  const TKivOptions O = Read(File);
  EXPECT_EQ(O.Normal.FontName, "Courier New");
  EXPECT_EQ(O.Conv.FontName, "");
  EXPECT_EQ(O.Opti.FontName, "Tahoma");

  // A missing file reads as an empty one.
  EXPECT_EQ(Read(Folder.Path() / "none.ini", Unusual()), Defaults());
}

TEST_F(OptionsFile, MalformedValuesReadAsTheirDefaults) {
  struct TRow {
    const char* Line;
    const char* What;
  };
  for (const TRow& R : {TRow{"[General]\r\nShowToolbar=yes", "a Boolean that is no integer"},
                        TRow{"[General]\r\nRunningMode=9", "a running mode beyond the last"},
                        TRow{"[General]\r\nRunningMode=260", "a running mode beyond a byte"},
                        TRow{"[General]\r\nThreadPriority=-1", "a negative priority"},
                        TRow{"[General]\r\nThreadPriority=99999999999999999999", "a huge number"},
                        TRow{"[Display]\r\nNormalSize=0", "a font size of nothing"},
                        TRow{"[Display]\r\nAlertSize=2000000000", "a huge font size"},
                        TRow{"[Display]\r\nConvBackColor=white", "a colour that is no integer"},
                        TRow{"[Reports\r\nAlertsEnabled=0", "a broken section header"},
                        TRow{"AlertsEnabled=0", "a key before any section"}}) {
    WriteBytes(File, std::string(R.Line) + "\r\n");
    EXPECT_EQ(Read(File, Unusual()), Defaults()) << R.What;
  }
  // A value in hexadecimal, as the class library reads integers.
  WriteBytes(File, "[Display]\r\nNormalForeColor=$FF\r\n[Reports]\r\nMemoryReportSections=$FFFFFFFFFFFFFFFF\r\n");
  EXPECT_EQ(Read(File).Normal.ForeColor, 0xFF);
  EXPECT_EQ(Read(File).MemoryReportSections, -1);
}

TEST_F(OptionsFile, AFileThatCannotBeReadChangesNothing) {
  const TKivOptions Before = Unusual();
  struct TRow {
    std::string Bytes;
    const char* What;
  };
  for (const TRow& R :
       {TRow{"[Reports]\r\nSuppressedLines=1\r\nConventionReportSections=many\r\n", "a check set that is no integer"},
        TRow{"[Reports]\r\nWarningsReportSections=\r\n", "an empty check set"},
        TRow{"[Reports]\r\nOptimizationReportSections=18446744073709551616\r\n", "a check set beyond 64 bits"},
        TRow{"\xEF\xBB\xBF[General]\r\nLastInformedVersion=\xC3\x28\xFF\r\n", "UTF-8 that does not decode"}}) {
    WriteBytes(File, R.Bytes);
    TKivOptions O = Before;
    EXPECT_ANY_THROW(kiv::ReadOptions(File.string(), O, TestBuild())) << R.What;
    EXPECT_EQ(O, Before) << R.What;
  }
  // A folder in place of the file.
  kivtest::fs::remove(File);
  kivtest::fs::create_directory(File);
  TKivOptions O = Before;
  kiv::ReadOptions(File.string(), O, TestBuild());
  EXPECT_EQ(O, Defaults());
}

TEST_F(OptionsFile, EncodingFollowsTheContent) {
  TKivOptions O = Defaults();
  O.ExcludedDirs = "C:\\Bibliothèque<+>";
  kiv::WriteOptions(File.string(), O);
  EXPECT_EQ(ReadBytes(File).substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(Read(File).ExcludedDirs, O.ExcludedDirs);

  O.ExcludedDirs = "C:\\Library<+>";
  kiv::WriteOptions(File.string(), O);
  EXPECT_NE(ReadBytes(File).substr(0, 3), "\xEF\xBB\xBF");

  // A file saved in the ANSI code page (no mark) reads as such.
  WriteBytes(File, "[Reports]\r\nExcludedDirs=C:\\Biblioth\xE8que\r\n");
  EXPECT_EQ(Read(File).ExcludedDirs, "C:\\Bibliothèque");
  // The ANSI IDE's file is always in its code page, also over a UTF-8 file.
  kiv::WriteOptions(File.string(), Unusual());
  O.ExcludedDirs = "C:\\Bibliothèque<+>";
  kiv::WriteOptions(File.string(), O, true);
  const std::string Ansi = ReadBytes(File);
  EXPECT_NE(Ansi.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(Ansi.find("ExcludedDirs=C:\\Biblioth\xE8que<+>\r\n"), std::string::npos);
  EXPECT_EQ(Read(File), O);
}

TEST_F(OptionsFile, ATextValueNeverAddsKeys) {
  TKivOptions O = Defaults();
  O.LastInformedVersion = "9.30.0.0\r\nRunningMode=0\r\n[Reports]\r\nAlertsEnabled=0";
  O.SuppressedLineMarker = std::string("OFF\0ShowKivPrefix=0", 19);
  O.IFExpressions = "A\nB";
  kiv::WriteOptions(File.string(), O);
  const TKivOptions Back = Read(File);
  EXPECT_EQ(Back.LastInformedVersion, "9.30.0.0");
  EXPECT_EQ(Back.SuppressedLineMarker, "OFF");
  EXPECT_EQ(Back.IFExpressions, "A");
  EXPECT_EQ(Back.RunningMode, 4);
  EXPECT_TRUE(Back.AlertsEnabled);
  EXPECT_TRUE(Back.ShowKivPrefix);
}

TEST_F(OptionsFile, ForeignKeysAndSectionsSurvive) {
  WriteBytes(File, "[Reports]\r\nMyOwnKey=kept\r\nShowKivPrefix=0\r\n[Mine]\r\nA=1\r\n");
  kiv::WriteOptions(File.string(), Defaults());
  const std::string Text = ReadBytes(File);
  EXPECT_NE(Text.find("MyOwnKey=kept"), std::string::npos);
  EXPECT_NE(Text.find("[Mine]\r\nA=1"), std::string::npos);
  EXPECT_NE(Text.find("ShowKivPrefix=1"), std::string::npos);
  EXPECT_EQ(Text.find("ShowKivPrefix=0"), std::string::npos);
}

TEST_F(OptionsFile, AWriteFindsTheFileIgnoringCaseAndTakesWindowsPaths) {
  WriteBytes(Folder.Path() / "KIV12.INI", "[Mine]\r\nA=1\r\n");
  kiv::WriteOptions(Folder.Win() + "kiv12.ini", Unusual());
  EXPECT_FALSE(kivtest::fs::exists(Folder.Path() / "kiv12.ini"));
  EXPECT_NE(ReadBytes(Folder.Path() / "KIV12.INI").find("[Mine]"), std::string::npos);
  EXPECT_EQ(Read(Folder.Path() / "Kiv12.Ini"), Unusual());
}

size_t EntriesIn(const path& Dir) {
  return static_cast<size_t>(
      std::distance(kivtest::fs::directory_iterator(Dir), kivtest::fs::directory_iterator()));
}

TEST_F(OptionsFile, AFailingWriteLosesNothing) {
  // A name so long that no temporary name fits beside it: the write fails
  // before the file is touched.
  const path Long = Folder.Path() / (std::string(250, 'k') + ".ini");
  const std::string Stored = "[General]\r\nRunningMode=1\r\n";
  WriteBytes(Long, Stored);
  EXPECT_ANY_THROW(kiv::WriteOptions(Long.string(), Defaults()));
  EXPECT_EQ(ReadBytes(Long), Stored);
  EXPECT_EQ(EntriesIn(Folder.Path()), 1u);

  // The new content cannot take the place of the old (a folder with files
  // stands there): the temporary file goes, the folder stays.
  kivtest::fs::create_directories(File / "inside");
  EXPECT_ANY_THROW(kiv::WriteOptions(File.string(), Defaults()));
  EXPECT_TRUE(kivtest::fs::is_directory(File / "inside"));
  EXPECT_EQ(EntriesIn(Folder.Path()), 2u);

  // A folder that does not exist.
  EXPECT_ANY_THROW(kiv::WriteOptions((Folder.Path() / "none" / "Kiv12.ini").string(), Defaults()));
}

TEST_F(OptionsFile, AFileThatCannotBeOpenedIsNeitherReadNorReplaced) {
  // A pipe in place of the file: opening it is refused, whoever runs this.
  ASSERT_EQ(::mkfifo(File.c_str(), 0600), 0);
  TKivOptions O = Unusual();
  EXPECT_ANY_THROW(kiv::ReadOptions(File.string(), O, TestBuild()));
  EXPECT_EQ(O, Unusual());
  // Its keys could not be kept, so it is not replaced either.
  EXPECT_ANY_THROW(kiv::WriteOptions(File.string(), Defaults()));
  EXPECT_TRUE(kivtest::fs::is_fifo(File));
  EXPECT_EQ(EntriesIn(Folder.Path()), 1u);
}

}  // namespace
