// The project option file readers over small fixtures: .dproj chains per
// configuration and platform, the early .dproj layout, .bdsproj, .dof, .opt,
// and files that are missing or not well-formed.
#include "source/ProjectReader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "source/ParserOptions.h"

namespace kiv {
namespace {

const std::string kDir = KIV_FIXTURES "/source/options/";

struct TResult {
  bool Read = false;
  std::string Configuration, SearchPath, UnitAliases, Defines, Namespaces, DefaultNamespace, Error;
  TStringList Switches;
  bool HasSwitch(const char* S) const { return Switches.IndexOf(S) >= 0; }
  int CountOf(const char* Prefix) const {
    int N = 0;
    for (int32_t i = 0; i < Switches.GetCount(); ++i) N += Switches.Get(i).rfind(Prefix, 0) == 0;
    return N;
  }
};

// The reading as the analysis run does it: the run's switches (an unsorted
// copy) for .dproj targets, an empty list below.
TResult Read(const std::string& File, TCompilerTarget Target, const std::string& Configuration = "") {
  TResult R;
  R.Configuration = Configuration;
  if (Target >= 13) {
    TParserOptions O;
    SetDefaults(O, true);
    R.Switches.AddStrings(*O.Switches);
  }
  R.Read = ReadProjectOptionFile(File, Target, R.Configuration, R.Switches, R.SearchPath, R.UnitAliases,
                                 R.Defines, R.Namespaces, R.DefaultNamespace, &R.Error);
  return R;
}

TEST(ProjectReaderTest, DprojChainPerConfigurationAndPlatform) {
  struct {
    TCompilerTarget Target;
    const char* Config;
    const char* Defines;
    const char* Namespaces;
    std::vector<const char*> Switches;
    std::vector<const char*> NotSwitches;
  } const Cases[] = {
      {118, "Debug", "WIN_ONLY;DEBUG;BASE", "Winapi;System.Win;System;Xml;Data",
       {"R+", "HINTS-", "HINTS ON", "D2", "Q+", "O+"}, {"R-", "D-", "Q-"}},
      {119, "Debug", "DEBUG;BASE", "System;Xml;Data", {"R+", "Q-"}, {"Q+", "WIN_ONLY"}},
      {118, "Release", "RELEASE;BASE", "Winapi;System.Win;System;Xml;Data", {"R-", "D-", "O-"}, {"O+", "HINTS-"}},
      // Other platforms read the groups of their own name.
      {122, "Debug", "DROID_DEBUG;DEBUG;ANDROID_BASE;BASE", "Androidapi;System;Xml;Data", {"R+"}, {"Q+"}},
      {123, "Debug", "DEBUG;BASE", "System;Xml;Data", {"R+"}, {}},
      {118, "", "WIN_ONLY;DEBUG;BASE", "Winapi;System.Win;System;Xml;Data", {"R+"}, {}},  // the file's Config
  };
  for (const auto& C : Cases) {
    const TResult R = Read(kDir + "App.dpr", C.Target, C.Config);
    const std::string Where = std::to_string(C.Target) + " " + C.Config;
    ASSERT_TRUE(R.Read) << Where << ": " << R.Error;
    EXPECT_EQ(R.Configuration, *C.Config ? C.Config : "Debug") << Where;
    EXPECT_EQ(R.Defines, C.Defines) << Where;
    EXPECT_EQ(R.Namespaces, C.Namespaces) << Where;
    EXPECT_EQ(R.SearchPath, "..\\lib;$(BDS)\\Source\\Extra") << Where;
    EXPECT_EQ(R.UnitAliases, "Generics.Collections=System.Generics.Collections") << Where;
    EXPECT_EQ(R.DefaultNamespace, "Vcl") << Where;
    for (const char* S : C.Switches) EXPECT_TRUE(R.HasSwitch(S)) << Where << " " << S;
    for (const char* S : C.NotSwitches) EXPECT_FALSE(R.HasSwitch(S)) << Where << " " << S;
    EXPECT_EQ(R.CountOf("R"), 1 + R.CountOf("RUNONLY") + R.CountOf("REALCOMPATIBILITY")) << Where;
  }
}

TEST(ProjectReaderTest, ChainOfTheReader) {
  TDelphiProjectReader Reader(122);
  TStringList Switches;
  Reader.Switches = &Switches;
  Reader.Config = "Debug";
  Reader.Load(kDir + "App.dproj");
  std::vector<std::string> Chain;
  for (int32_t i = 0; i < Reader.ConfigChain.GetCount(); ++i) Chain.push_back(Reader.ConfigChain.Get(i));
  EXPECT_EQ(Chain, (std::vector<std::string>{"Cfg_2_Android", "Cfg_2", "Base_Android", "Base"}));
  EXPECT_EQ(Reader.PlatformName, "Android");
  EXPECT_EQ(TDelphiProjectReader(119).PlatformName, "Win64");
  EXPECT_EQ(TDelphiProjectReader(126).PlatformName, "OSXARM64");
}

TEST(ProjectReaderTest, EarlyDprojLayout) {
  const TResult R = Read(kDir + "Early.dpr", 13);
  ASSERT_TRUE(R.Read) << R.Error;
  EXPECT_EQ(R.Configuration, "");
  EXPECT_EQ(R.Defines, "DEBUG");
  EXPECT_EQ(R.SearchPath, "common");
  EXPECT_TRUE(R.HasSwitch("R+"));
  EXPECT_FALSE(R.HasSwitch("R-"));
}

TEST(ProjectReaderTest, OlderOptionFiles) {
  struct {
    const char* File;
    TCompilerTarget Target;
    std::vector<std::string> Switches;
    const char* Defines;
    const char* SearchPath;
    const char* UnitAliases;
    const char* Namespaces;
  } const Cases[] = {
      {"Old.dpr", 7, {"A8", "B-", "C+", "H+", "R-", "Z+", "HINTS+", "WARNINGS-"}, "DEBUG;TRACE",
       "..\\lib;$(DELPHI)\\Lib", "WinTypes=Windows;WinProcs=Windows", ""},
      // Delphi 1 has no H switch, no hints and no aliases.
      {"Old.dpr", 1, {"A+", "R+"}, "D1", "c:\\tpw", "", ""},
      // A value on the line after its start tag is not read (R).
      {"Mid.dpr", 9, {"A8", "B-", "Y+", "HINTS+", "WARNINGS-"}, "DEBUG", "lib;..\\common",
       "WinTypes=Windows;WinProcs=Windows", "Borland.Vcl"},
  };
  for (const auto& C : Cases) {
    const TResult R = Read(kDir + C.File, C.Target);
    ASSERT_TRUE(R.Read) << C.File << ": " << R.Error;
    std::vector<std::string> Switches;
    for (int32_t i = 0; i < R.Switches.GetCount(); ++i) Switches.push_back(R.Switches.Get(i));
    EXPECT_EQ(Switches, C.Switches) << C.File;
    EXPECT_EQ(R.Defines, C.Defines) << C.File;
    EXPECT_EQ(R.SearchPath, C.SearchPath) << C.File;
    EXPECT_EQ(R.UnitAliases, C.UnitAliases) << C.File;
    EXPECT_EQ(R.Namespaces, C.Namespaces) << C.File;
    EXPECT_EQ(R.DefaultNamespace, "") << C.File;
  }
}

TEST(ProjectReaderTest, MissingAndBrokenFiles) {
  // No option file: False without an error, nothing changed.
  for (const auto& [File, Target] : {std::pair<std::string, int>{"Missing.dpr", 119}, {"Missing.dpr", 7},
                                     {"App.dpr", 0}, {"App.dpr", 9}}) {
    const TResult R = Read(kDir + File, static_cast<TCompilerTarget>(Target), "Debug");
    EXPECT_FALSE(R.Read) << File << " " << Target;
    EXPECT_EQ(R.Error, "") << File;
    EXPECT_EQ(R.Configuration, "Debug") << File;
  }
  // Not well-formed XML: False with the reason.
  const TResult R = Read(kDir + "Broken.dpr", 119);
  EXPECT_FALSE(R.Read);
  EXPECT_NE(R.Error.find("Error in "), std::string::npos) << R.Error;
  EXPECT_NE(R.Error.find("Broken.dproj at line "), std::string::npos) << R.Error;
}

// A temporary folder of this test process, removed with the object.
struct TTempDir {
  const std::filesystem::path Dir = std::filesystem::path(testing::TempDir()) /
                                    ("kiv_PDelphiProjectReader_test_" + std::to_string(getpid()));
  TTempDir() { std::filesystem::create_directories(Dir); }
  ~TTempDir() {
    std::error_code Ec;
    std::filesystem::remove_all(Dir, Ec);
  }
  // Writes the file; its path.
  std::string Write(const std::string& Name, const std::string& Text) const {
    const std::string Path = (Dir / Name).string();
    std::ofstream(Path, std::ios::binary) << Text;
    return Path;
  }
};

TEST(ProjectReaderTest, ChainOfAnUnusualDproj) {
  // The Debug groups are declared twice, list thousands of configurations,
  // and a condition "$($(Cfg_0)" (which holds "$(Cfg_0)") comes before the
  // group of Cfg_0 itself: every group is read once, the first group naming
  // a configuration wins, and the file is read in one pass.
  const int N = 3000;
  std::string Children, Groups;
  for (int i = 0; i < N; ++i) {
    const std::string I = std::to_string(i);
    Children += "<Cfg_" + I + ">true</Cfg_" + I + ">";
    Groups += "<PropertyGroup Condition=\"'$(Cfg_" + I + ")'!=''\"><DCC_Define>D" + I +
              ";$(DCC_Define)</DCC_Define></PropertyGroup>\n";
  }
  const std::string Debug =
      "<PropertyGroup Condition=\"'$(Config)'=='Debug'\"><CfgParent>Base</CfgParent>" + Children + "</PropertyGroup>\n";
  const std::string Text = "<Project><PropertyGroup><Config>Debug</Config></PropertyGroup>\n" + Debug + Debug +
                           "<PropertyGroup Condition=\"'$($(Cfg_0)'!=''\"><DCC_Define>EARLY;$(DCC_Define)"
                           "</DCC_Define></PropertyGroup>\n" +
                           Groups +
                           "<PropertyGroup Condition=\"'$(Base)'!=''\"><DCC_Define>BASE</DCC_Define>"
                           "<DCC_RangeChecking>true</DCC_RangeChecking></PropertyGroup></Project>\n";
  const TTempDir Temp;
  const std::string File = Temp.Write("Many.dproj", Text);
  TDelphiProjectReader Reader(119);
  TStringList Switches;
  Reader.Switches = &Switches;
  Reader.Load(File);
  EXPECT_EQ(Reader.ConfigChain.GetCount(), 2 * N + 2);
  std::string Expected = "EARLY";
  for (int i = 1; i < N; ++i) Expected += ";D" + std::to_string(i);
  EXPECT_EQ(Reader.Defines, Expected + ";BASE");
  EXPECT_EQ(Switches.GetCount(), 1);
  EXPECT_EQ(Switches.IndexOf("R+"), 0);
}

TEST(ProjectReaderTest, MainSourceOfDproj) {
  EXPECT_EQ(ReadDprojMainSource(kDir + "App.dproj"), kDir.substr(0, kDir.size() - 1) + "\\App.dpr");
  // A relative folder in the name belongs to the project's folder too.
  EXPECT_EQ(ReadDprojMainSource(kDir + "nested/Nested.dproj"), kDir + "nested\\src\\Nested.dpr");
  EXPECT_EQ(ReadDprojMainSource(kDir + "Broken.dproj"), kDir.substr(0, kDir.size() - 1) + "\\Broken.dpr");
  EXPECT_EQ(ReadDprojMainSource(kDir + "Early.dproj"), "");
  EXPECT_THROW(ReadDprojMainSource(kDir + "Missing.dproj"), EKivError);
  // Blanks around the name are not part of it; blanks alone name nothing.
  const TTempDir Temp;
  const std::string Padded = Temp.Write("Padded.dproj", "<Project>\n  <MainSource> App.dpr </MainSource>\n");
  EXPECT_EQ(ReadDprojMainSource(Padded), Padded.substr(0, Padded.rfind('/')) + "\\App.dpr");
  EXPECT_EQ(ReadDprojMainSource(Temp.Write("Blank.dproj", "<MainSource>  </MainSource>\n")), "");
  // Without a byte-order mark an XML file is in the encoding its declaration
  // names, UTF-8 when it names none (most .dproj files); single-byte files
  // that say nothing are still read in the ANSI code page.
  struct TEncodingCase {
    std::string Content;
    std::string Name;
  } const Encodings[] = {
      {"<Project>\n  <MainSource>D\xc3\xa9mo.dpr</MainSource>\n", "D\xc3\xa9mo.dpr"},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MainSource>D\xc3\xa9mo.dpr</MainSource>\n", "D\xc3\xa9mo.dpr"},
      {"<?xml version='1.0' encoding='windows-1252'?>\n<MainSource>D\xe9mo.dpr</MainSource>\n", "D\xc3\xa9mo.dpr"},
      {"<Project>\n  <MainSource>D\xe9mo.dpr</MainSource>\n", "D\xc3\xa9mo.dpr"},
      {"\xef\xbb\xbf<MainSource>\xc3\x9cnit.dpr</MainSource>\n", "\xc3\x9cnit.dpr"},
  };
  for (const TEncodingCase& C : Encodings) {
    const std::string File = Temp.Write("Enc.dproj", C.Content);
    EXPECT_EQ(ReadDprojMainSource(File), File.substr(0, File.rfind('/')) + "\\" + C.Name) << C.Content;
  }
  EXPECT_EQ(OptionFileOf("C:\\P\\App.dpr", 119), "C:\\P\\App.dproj");
  EXPECT_EQ(OptionFileOf("C:\\P.v2\\App", 7), "C:\\P.v2\\App.dof");
  EXPECT_EQ(OptionFileOf("App.dpr", 0), "");
}

}  // namespace
}  // namespace kiv
