// Preparing and running the code handler over small projects: the IDE of
// the target (its own registry key, rsvars.bat, library paths), the
// project's option file with its configurations, the search path and the
// excluded folders; the parse with its statistics; and the ends of a run
// that fails or is cancelled.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <stdexcept>
#include <thread>

#include "CodeHandlerFixture.h"
#include "analysis/CodeHandler.h"
#include "foundation/TextRoutines.h"
#include "foundation/EngineErrors.h"
#include "foundation/FilePaths.h"
#include "platform/Paths.h"
#include "source/ParserOptions.h"
#include "source/SourceModules.h"

namespace kiv {
namespace {

using kivtest::RegPath;
using kivtest::TProjectDir;

// Writes small projects into a temporary folder, prepares a TCodeHandler for them and reads the
// results back from the handler and its Globals. A test first writes the files and, where the IDE
// matters, the registry export; Prepare then settles configuration, defines and search path, and
// RunOnBigStack parses on another thread. Callbacks deliver progress and line counts during the
// run. The KIV_REGISTRY variable belongs to the whole process and is cleared when a TProjectDir is
// destroyed, so these tests cannot share a process in parallel threads.
const char* const kDproj = R"(<Project xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <PropertyGroup>
    <MainSource>App.dpr</MainSource>
    <Config Condition="'$(Config)'==''">Debug</Config>
    <Platform Condition="'$(Platform)'==''">Win64</Platform>
  </PropertyGroup>
  <PropertyGroup Condition="'$(Config)'=='Base' or '$(Base)'!=''"><Base>true</Base></PropertyGroup>
  <PropertyGroup Condition="'$(Config)'=='Release' or '$(Cfg_1)'!=''">
    <Cfg_1>true</Cfg_1><CfgParent>Base</CfgParent><Base>true</Base>
  </PropertyGroup>
  <PropertyGroup Condition="'$(Config)'=='Debug' or '$(Cfg_2)'!=''">
    <Cfg_2>true</Cfg_2><CfgParent>Base</CfgParent><Base>true</Base>
  </PropertyGroup>
  <PropertyGroup Condition="'$(Base)'!=''">
    <DCC_Define>BASE;$(DCC_Define)</DCC_Define>
    <DCC_UnitSearchPath>lib;$(DCC_UnitSearchPath)</DCC_UnitSearchPath>
    <DCC_Namespace>System;$(DCC_Namespace)</DCC_Namespace>
  </PropertyGroup>
  <PropertyGroup Condition="'$(Cfg_1)'!=''"><DCC_Define>REL;$(DCC_Define)</DCC_Define></PropertyGroup>
  <PropertyGroup Condition="'$(Cfg_2)'!=''"><DCC_Define>DBG;$(DCC_Define)</DCC_Define></PropertyGroup>
</Project>
)";

// A program using a unit of its option file's search path and one of the
// IDE's library path.
void WriteProject(const TProjectDir& Dir) {
  // Neither unit lies beside App.dpr, so a run has to find them through the search path: Lib1
  // through "lib" in the option file, IdeUnit through the library path in the registry.
  Dir.Write("proj/App.dpr", "program App;\nuses Lib1, IdeUnit;\nbegin\n  Touch;\nend.\n");
  Dir.Write("proj/lib/Lib1.pas", "unit Lib1;\ninterface\nprocedure Touch;\nimplementation\nprocedure Touch;\nbegin\nend;\nend.\n");
  Dir.Write("ide/lib/Win64/IdeUnit.pas", "unit IdeUnit;\ninterface\nimplementation\nend.\n");
  // The order of the property groups decides the order of the defines. For Release, the Cfg_1
  // group also sets Base, the Base group then gives "BASE;", and the later Cfg_1 group puts REL in
  // front: "REL;BASE;". Cfg_2 stays unset, so DBG does not appear. Without a configuration, Config
  // becomes Debug and the same path gives "DBG;BASE;".
  Dir.Write("proj/App.dproj", kDproj);
  // BDSLIB is defined here and nowhere in the registry, so "$(BDSLIB)\Win64" in the library path
  // can be expanded only after this file has been read.
  Dir.Write("ide/bin/rsvars.bat", "@echo off\r\n@SET BDSLIB=" + plat::FromNativePath(Dir.Path("ide/lib")) + "\r\n");
}

// The registry of an IDE installed for Delphi 13 only.
void UseDelphi13Registry(const TProjectDir& Dir) {
  // RootDir is written with a closing backslash, while the tests expect the root folder without
  // it. RegPath has already doubled the other backslashes, as a .reg string requires.
  const std::string Ide = RegPath(Dir.Path("ide"));
  // Key 37.0 belongs to target 119. Key 23.0 is a decoy with another folder: if a target fell back
  // to whatever IDE is installed, "C:\Other" could turn up.
  Dir.UseRegistry("[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\37.0]\n\"RootDir\"=\"" + Ide + "\\\\\"\n\n"
                  "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\37.0\\Library\\Win64]\n"
                  "\"Search Path\"=\"$(BDSLIB)\\\\Win64\"\n\"Browsing Path\"=\"$(BDS)\\\\source\"\n\n"
                  "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0]\n\"RootDir\"=\"C:\\\\Other\"\n");
}

// MainFile and Target are set after SetDefaults, so no default can replace them.
TParserOptions DefaultOptions(const std::string& MainFile, TCompilerTarget Target) {
  TParserOptions Options;
  CreateSwitchList(Options);
  SetDefaults(Options, true);
  Options.MainFile = MainFile;
  Options.Target = Target;
  return Options;
}

// Empty items are kept, because the loop also runs when From equals the size: "a;" gives "a" and
// "", and an empty list gives one empty item. Callers may therefore read item 0 without checking
// the size.
std::vector<std::string> SplitPath(const std::string& List) {
  std::vector<std::string> Items;
  size_t From = 0;
  while (From <= List.size()) {
    size_t To = List.find(';', From);
    if (To == std::string::npos) To = List.size();
    Items.push_back(List.substr(From, To - From));
    From = To + 1;
  }
  return Items;
}

// The position of Folder (a native path) in the search path, -1 when absent.
int PositionOf(const std::vector<std::string>& Path, const std::string& Folder) {
  // Entries of the search path are in Windows form and are converted before comparing. With
  // duplicates the first position is returned.
  for (size_t I = 0; I < Path.size(); ++I)
    if (SameText(plat::ToNativePath(Path[I]), Folder)) return static_cast<int>(I);
  return -1;
}

TEST(CodeHandlerPrepare, ProjectConfigurationAndTheTargetsIdeMakeTheSearchPath) {
  TProjectDir Dir;
  WriteProject(Dir);
  UseDelphi13Registry(Dir);
  const std::string Main = Dir.Path("proj/App.dproj");
  TCodeHandler Handler(nullptr, nullptr, false);
  TParserOptions Options = DefaultOptions(Main, 119);
  // "extra" is relative and is expected below the project's folder, not below the current one. The
  // second item repeats the folder of the main file, to give the check for duplicates something to
  // drop.
  Options.SearchPath = "extra;" + Dir.Path("proj");
  std::string Configuration = "Release";
  // Configuration is passed by reference and read again afterwards. The blanks around the marker
  // are deliberate: the settings must hold it trimmed.
  Handler.Prepare(Main, Configuration, Options, true, true, "  //nocheck ");

  EXPECT_EQ(Configuration, "Release");
  // The option file was passed as the main file; its MainSource entry turns that into App.dpr in
  // the same folder.
  EXPECT_EQ(plat::ToNativePath(Handler.MainFile()), Dir.Path("proj/App.dpr"));
  EXPECT_EQ(Handler.IdeRootDir(), plat::FromNativePath(Dir.Path("ide")).insert(0, "C:"));
  // Of the two lines in rsvars.bat, "@echo off" is dropped and the BDSLIB line stays.
  ASSERT_EQ(Handler.EnvList().GetCount(), 1);
  // The project's symbols of the configuration, before the options' own.
  EXPECT_EQ(SplitPath(Handler.Defines())[0], "REL");
  EXPECT_NE(Handler.Defines().find("BASE"), std::string::npos);
  EXPECT_EQ(Handler.Defines().find("DBG"), std::string::npos);

  const TRunSettings& S = Handler.Globals().Settings;
  EXPECT_TRUE(S.SuppressionEnabled);
  EXPECT_EQ(S.SuppressionMarker, "//nocheck");
  const std::vector<std::string> Path = SplitPath(S.SearchPath);
  const int MainDir = PositionOf(Path, Dir.Path("proj"));
  const int Extra = PositionOf(Path, Dir.Path("proj/extra"));
  const int Lib = PositionOf(Path, Dir.Path("proj/lib"));
  const int IdeSearch = PositionOf(Path, Dir.Path("ide/lib/Win64"));
  const int IdeBrowse = PositionOf(Path, Dir.Path("ide/source"));
  EXPECT_EQ(MainDir, 0) << S.SearchPath;
  // This also proves that each folder is present: PositionOf gives -1 for a missing one, which
  // cannot be greater than the 0 of the main folder. The extra and source folders are never
  // created on disk, so an entry does not depend on its folder existing.
  EXPECT_TRUE(MainDir < Extra && Extra < Lib && Lib < IdeSearch && IdeSearch < IdeBrowse) << S.SearchPath;
  // Every folder once, at its first place.
  EXPECT_EQ(std::count_if(Path.begin(), Path.end(),
                          [&](const std::string& P) { return SameText(plat::ToNativePath(P), Dir.Path("proj")); }),
            1);
  // "$(BDS)<+>": the IDE's folder with its subfolders is not reported.
  ASSERT_EQ(S.ExcludedFolders->GetCount(), 1);
  EXPECT_EQ(plat::ToNativePath(S.ExcludedFolders->Get(0)), Dir.Path("ide"));
  EXPECT_NE(S.ExcludedFolders->GetObject(0), nullptr);

  // The same project in its default configuration.
  TCodeHandler Debug(nullptr, nullptr, false);
  TParserOptions DebugOptions = DefaultOptions(Main, 119);
  // Left empty so that Prepare fills in the project's own default, which is Debug.
  std::string DefaultConfiguration;
  Debug.Prepare(Main, DefaultConfiguration, DebugOptions, true, false, "");
  EXPECT_EQ(DefaultConfiguration, "Debug");
  EXPECT_EQ(SplitPath(Debug.Defines())[0], "DBG");
}

TEST(CodeHandlerPrepare, WithoutTheTargetsIdeNothingIsExcludedAndNoRsVarsIsRead) {
  TProjectDir Dir;
  WriteProject(Dir);
  UseDelphi13Registry(Dir);
  const std::string Main = Dir.Path("proj/App.dpr");
  for (const TCompilerTarget Target : {TCompilerTarget(96), TCompilerTarget(3)}) {
    TCodeHandler Handler(nullptr, nullptr, false);
    TParserOptions Options = DefaultOptions(Main, Target);
    // Two items that must not become folders: "$(BDS)", whose root is empty for both targets, and
    // the blank after the last semicolon.
    Options.SkippedFolders = "$(BDS)<+>; ";
    std::string Configuration;
    Handler.Prepare(Main, Configuration, Options, true, false, "");
    // Delphi 11 has its own key, which this registry lacks: the Delphi 13
    // installation is not taken for it.
    EXPECT_EQ(Handler.IdeRootDir(), "") << int(Target);
    EXPECT_EQ(Handler.EnvList().GetCount(), 0) << int(Target);
    // An empty root stands for no folder, not for every file.
    EXPECT_EQ(Handler.Globals().Settings.ExcludedFolders->GetCount(), 0) << int(Target);
    EXPECT_EQ(Handler.Globals().Settings.SkippedFolders->GetCount(), 0) << int(Target);
    EXPECT_EQ(PositionOf(SplitPath(Handler.Globals().Settings.SearchPath), Dir.Path("ide/lib/Win64")), -1);
  }
}

TEST(CodeHandlerPrepare, ABrokenRegistryFileIsReportedOncePerRunOverAModuleOfTheProject) {
  TProjectDir Dir;
  WriteProject(Dir);
  ::setenv("KIV_REGISTRY", Dir.Write("broken.reg", "REGEDIT4\n\n[HKEY_CURRENT_USER\\X\n\"A\"=\n").c_str(), 1);
  const std::string Main = Dir.Path("proj/App.dpr");
  TParserOptions Options = DefaultOptions(Main, 119);
  // Several variables give the handler several occasions to consult the registry, and so to repeat
  // its message.
  Options.SearchPath = "$(A);$(B);$(BDS)";
  std::string Configuration;
  // Capturing starts before the handler exists, so a message written by its constructor is counted
  // too.
  testing::internal::CaptureStderr();
  TCodeHandler Handler(nullptr, nullptr, false);
  EXPECT_EQ(ReadIdeRootDir(Handler.Registry(), 119), "");
  Handler.Prepare(Main, Configuration, Options, true, false, "");
  // A run over one unit of the project, with the project's options.
  Handler.SetMainFile(Dir.Path("proj/lib/Lib1.pas"));
  RunOnBigStack(Handler);
  EXPECT_EQ(Handler.MainModule()->ModuleName, "Lib1");
  const std::string Err = testing::internal::GetCapturedStderr();
  size_t Count = 0;
  // Counts the mentions of the variable's name in the output. Exactly one is expected, so a silent
  // failure is caught as well as a repeated message.
  for (size_t P = Err.find("KIV_REGISTRY"); P != std::string::npos; P = Err.find("KIV_REGISTRY", P + 1)) ++Count;
  EXPECT_EQ(Count, 1u) << Err;
}

// A run over a project, with the progress texts it sent.
struct TRunRecord {
  std::vector<std::string> Progress;
  // One id for each entry of Progress, at the same index.
  std::vector<std::thread::id> Threads;
  int64_t Lines = 0;
};

// The callbacks hold a reference to Record, so it must outlive the handler; callers declare it
// first. The text arrives as views and is copied into strings. Nothing is locked: the tests read
// Record after RunOnBigStack has returned.
std::unique_ptr<TCodeHandler> MakeHandler(TRunRecord& Record) {
  return std::make_unique<TCodeHandler>(
      [&Record](std::string_view Text, std::string_view Name) {
        Record.Progress.push_back(std::string(Text) + std::string(Name));
        Record.Threads.push_back(std::this_thread::get_id());
      },
      [&Record](int32_t Lines) { Record.Lines += Lines; }, true);
}

void Prepare(TCodeHandler& Handler, const std::string& Main, TCompilerTarget Target = 119) {
  TParserOptions Options = DefaultOptions(Main, Target);
  std::string Configuration;
  Handler.Prepare(Main, Configuration, Options, true, false, "");
  Handler.SetExprOptions(0x3FFFFFFF);
}

TEST(CodeHandlerRun, ParsesTheProjectAndFormsTheStatisticsLine) {
  TProjectDir Dir;
  WriteProject(Dir);
  UseDelphi13Registry(Dir);
  TRunRecord Record;
  auto Handler = MakeHandler(Record);
  Prepare(*Handler, Dir.Path("proj/App.dproj"));
  RunOnBigStack(*Handler);
  ASSERT_NE(Handler->MainModule(), nullptr);
  EXPECT_EQ(Handler->MainModule()->ModuleName, "App");
  const TSourceModuleList& Modules = SourceModulesOf(Handler->Globals());
  std::vector<std::string> Names;
  for (int32_t I = 0; I < Modules.Count(); ++I) Names.push_back(Modules.Module(I).ModuleName);
  EXPECT_NE(std::find(Names.begin(), Names.end(), "Lib1"), Names.end());
  // Needed for the loop below as well, which would check nothing if IdeUnit were missing from the
  // list.
  EXPECT_NE(std::find(Names.begin(), Names.end(), "IdeUnit"), Names.end());
  // The IDE's unit is parsed but not reported.
  for (int32_t I = 0; I < Modules.Count(); ++I)
    if (Modules.Module(I).ModuleName == "IdeUnit") {
      EXPECT_FALSE(Handler->IsModuleReported(I));
    }
  EXPECT_GT(Handler->ParsedLines(), 10);
  // The line callback receives increments, so their sum must equal the handler's total.
  EXPECT_EQ(Record.Lines, Handler->ParsedLines());
  // The line shows one more than ParsedLines. The pattern has two endings because a very quick run
  // has no timer text: "in 0.50 seconds (3000 lines/sec)" or "in  seconds" with two blanks.
  EXPECT_TRUE(std::regex_match(Handler->StatisticsLine(),
                               std::regex("Parsed " + std::to_string(Handler->ParsedLines() + 1) +
                                          R"( lines in ((\d+\.\d\d seconds \(\d+ lines/sec\))| seconds))")))
      << Handler->StatisticsLine();
  ASSERT_FALSE(Record.Progress.empty());
  // Progress reaches the callback on the thread that ran the parse.
  EXPECT_TRUE(std::all_of(Record.Threads.begin(), Record.Threads.end(),
                          [&](std::thread::id Id) { return Id == Record.Threads.front(); }));
  EXPECT_NE(Record.Threads.front(), std::this_thread::get_id());
  // The cached reference lists go on threads of their own meanwhile.
  Handler->Cleanup(4);
  EXPECT_EQ(Handler->Globals().SymbolLists.Get(slVariables), nullptr);
  EXPECT_EQ(Handler->Globals().RefListCache.Count(), 0u);
}

TEST(CodeHandlerRun, FailuresEndTheRunWithItsMessage) {
  TProjectDir Dir;
  WriteProject(Dir);
  Dir.Write("proj/Bad.dpr", "program Bad;\nconst A = 1 + 2;\nbegin\n  goto\nend.\n");
  Dir.Write("proj/NoMain.dproj", "<Project><PropertyGroup></PropertyGroup></Project>\n");
  const struct {
    const char* Main;
    std::string Message;  // empty: any message
  } Cases[] = {
      {"proj/Missing.dpr", "Cannot find " + Dir.Path("proj/Missing.dpr")},
      {"proj/NoMain.dproj", "Cannot find "},
      {"proj/Bad.dpr", ""},
  };
  for (const auto& C : Cases) {
    TRunRecord Record;
    auto Handler = MakeHandler(Record);
    // Outside the try block on purpose: even for a missing main file, Prepare is expected to
    // return normally and the run to report the failure.
    Prepare(*Handler, Dir.Path(C.Main));
    try {
      RunOnBigStack(*Handler);
      // Reached when the run did not throw. Exceptions other than EKivError are not caught here
      // and fail the test by themselves.
      ADD_FAILURE() << C.Main << " ran";
    } catch (const EKivError& E) {
      if (!C.Message.empty()) {
        EXPECT_EQ(E.what(), C.Message) << C.Main;
      }
    }
    EXPECT_EQ(Handler->StatisticsLine(), "") << C.Main;
    // Released without Cleanup, as after any failed run.
    Handler.reset();
  }
}

TEST(CodeHandlerRun, ACancelFromTheProgressCallbackEndsTheRun) {
  TProjectDir Dir;
  std::string Program = "program Big;\nconst\n";
  for (int I = 0; I < 2000; ++I) Program += "  C" + std::to_string(I) + " = " + std::to_string(I) + " * 2 + 1;\n";
  Program += "procedure P;\nbegin\nend;\nbegin\n  P;\nend.\n";
  Dir.Write("Big.dpr", Program);
  // Cancelling at the second call shows that a run already under way stops too. It also requires
  // at least two progress calls, since otherwise nothing would be thrown.
  for (const int CancelAt : {1, 2}) {
    int Calls = 0;
    auto Handler = std::make_unique<TCodeHandler>(
        [&](std::string_view, std::string_view) {
          // The callback runs on the thread of the parse, so the exception has to be carried over
          // to the caller of RunOnBigStack with its type intact.
          if (++Calls == CancelAt) throw std::runtime_error("Cancelled by user");
        },
        nullptr, true);
    Prepare(*Handler, Dir.Path("Big.dpr"));
    EXPECT_THROW(RunOnBigStack(*Handler), std::runtime_error) << CancelAt;
    Handler.reset();
  }
}

TEST(CodeHandlerRun, TheMainFilesExtensionGivesTheModuleKind) {
  TProjectDir Dir;
  // The capital extension checks that the module kind does not depend on case.
  Dir.Write("Pkg.DPK", "package Pkg;\nend.\n");
  Dir.Write("Unit1.pas", "unit Unit1;\ninterface\nimplementation\nend.\n");
  Dir.Write("Project1.dpr", "program Project1;\nbegin\nend.\n");
  const struct {
    const char* File;
    uint8_t Kind;
  } Cases[] = {{"Pkg.DPK", mkPackage}, {"Unit1.pas", mkUnit}, {"Project1.dpr", mkProgram}};
  for (const auto& C : Cases) {
    TCodeHandler Handler(nullptr, nullptr, false);
    // A relative argument names a file of the current folder.
    Prepare(Handler, std::filesystem::relative(Dir.Path(C.File)).string());
    RunOnBigStack(Handler);
    ASSERT_NE(Handler.MainModule(), nullptr);
    // A unit is recognized by both flags being false, so the two checks together cover all three
    // kinds.
    EXPECT_EQ(Handler.MainModule()->IsProgram, C.Kind == mkProgram) << C.File;
    EXPECT_EQ(Handler.MainModule()->IsPackage, C.Kind == mkPackage) << C.File;
    EXPECT_EQ(Handler.MainModule()->ModuleName, ExtractFileBaseName(C.File)) << C.File;
  }
}

}  // namespace
}  // namespace kiv
