// kivdev analyze: a whole analysis through the engine library, the messages
// as delivered, the exit status by how the run ended; and the same option
// record bytes giving the same messages from the x86 and the x86-64 engine.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "LongRuns.h"
#include "support/Corpus.h"
#include "analysis/VoxcoreOptions.h"
#include "platform/Paths.h"
#include "tools/KivdevRun.h"

namespace {

const std::string kDemo = std::string(KIV_FIXTURES) + "/../../examples/Demo/Demo.dproj";

TEST(KivdevAnalyze, UsageErrorsExitWithTwo) {
  const std::vector<std::vector<std::string>> Cases = {
      {"analyze"},
      {"analyze", "--target", "128", "a.dpr"},
      {"analyze", "--checks", "WARN65", "a.dpr"},
      {"analyze", "--checks", "WARN5,", "a.dpr"},
      {"analyze", "--set", "NoSuchField=1", "a.dpr"},
      {"analyze", "--set", "ShowImplLineNumber=2", "a.dpr"},
      {"analyze", "--set", "ThreadPriority", "a.dpr"},
      {"analyze", "--options", KIV_FIXTURES "/analysis/checks.txt", "a.dpr"},
      {"analyze", "--library", "/nonexistent/libQuibrex.Voxcore64.so", "a.dpr"},
      {"analyze", "a.dpr", "b.dpr"},
  };
  for (const std::vector<std::string>& Args : Cases) {
    const kivtest::TKivdevRun Run = kivtest::RunKivdev(Args, kivtest::TStderr::Merge);
    EXPECT_EQ(Run.ExitCode, 2) << Args.back();
    EXPECT_FALSE(Run.Lines.empty()) << Args.back();
  }
}

// A folder for the files of one test, removed with it.
struct TScratch {
  std::filesystem::path Dir;
  explicit TScratch(const std::string& Name)
      : Dir(std::filesystem::temp_directory_path() / (Name + "_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(Dir);
  }
  ~TScratch() { std::filesystem::remove_all(Dir); }
  std::string Write(const std::string& Name, const std::string& Text) const {
    std::filesystem::create_directories((Dir / Name).parent_path());
    std::ofstream(Dir / Name) << Text;
    return (Dir / Name).string();
  }
};

bool AnyLineHas(const kivtest::TKivdevRun& Run, const std::string& Text) {
  return std::any_of(Run.Lines.begin(), Run.Lines.end(),
                     [&Text](const std::string& L) { return L.find(Text) != std::string::npos; });
}

// Input the run cannot take gets one line that names what is wrong and
// how to mend it, before any run starts.
TEST(KivdevAnalyze, BadInputGetsOneLineSayingWhatIsWrong) {
  const TScratch S("kiv_badinput");
  const std::string Empty = S.Write("Empty.dproj", "");
  const std::string NotXml = S.Write("Junk.dproj", "this is no project\n");
  const std::string NoMain = S.Write("NoMain.dproj", "<Project><PropertyGroup><Base>True</Base></PropertyGroup></Project>\n");
  S.Write("Inside/App.dproj", "");
  // A project whose XML breaks after its main source, and a program whose
  // project file beside it does.
  S.Write("App.dpr", "program App;\nbegin\nend.\n");
  const std::string Broken = S.Write("Broken.dproj", "<Project>\n<PropertyGroup>\n<MainSource>App.dpr</MainSource>\n"
                                                     "</PropertyGroup>\n</Projct>\n");
  S.Write("Side/Side.dproj", "<Project>\n<PropertyGroup>\n<MainSource>Side.dpr</MainSource>\n</PropertyGroup>\n</Projct>\n");
  const std::string Side = S.Write("Side/Side.dpr", "program Side;\nbegin\nend.\n");
  const std::string Locked = S.Write("Locked.dproj", "<Project>\n<PropertyGroup>\n<MainSource>App.dpr</MainSource>\n"
                                                     "</PropertyGroup>\n</Project>\n");
  std::filesystem::permissions(Locked, std::filesystem::perms::none);
  // (Root reads every file: the case then reads as a good project.)
  const bool LockedReads = std::ifstream(Locked).good();
  struct TCase {
    std::vector<std::string> Args;
    std::string Line;
  };
  const std::vector<TCase> Cases = {
      {{(S.Dir / "Inside").string()}, "Inside is a folder; give a project file (.dproj, .dpr, .dpk) or a unit (.pas), "
                                      "e.g. one of: App.dproj"},
      {{Empty}, "Empty.dproj names no main source"},
      {{NotXml}, "Junk.dproj names no main source"},
      {{NoMain}, "NoMain.dproj names no main source"},
      {{Broken}, "Broken.dproj cannot be read ("},
      {{Side}, "Side.dproj cannot be read ("},
      {{LockedReads ? Broken : Locked}, LockedReads ? "Broken.dproj cannot be read (" : "Locked.dproj cannot be read ("},
      {{"--target", "128", kDemo}, "--target takes a compiler target 0..127 (kivdev targets lists them), not \"128\""},
      {{"--target", "-1", kDemo}, "not \"-1\""},
      {{"--target", "abc", kDemo}, "not \"abc\""},
      {{"--frobnicate", kDemo}, "unknown option \"--frobnicate\"; the options: [--target N]"},
      {{kDemo, "--config"}, "--config needs a value"},
      {{"--checks", "WARN65", kDemo}, "no check \"WARN65\" in --checks; give all, none, ide or codes"},
      {{"--set", "Foo=1", kDemo}, "no option field \"Foo\" for --set; the fields: ExcludedDirs, ExcludeDelphiSource,"},
      {{"--config", "Relase", kDemo}, "Demo.dproj has no configuration \"Relase\"; give --config one of: Debug, Release"},
      {{kDemo, kDemo}, "one MAIN file only"},
      {{"--set", "SummaryForSections=yes", kDemo},
       "bad value for SummaryForSections: \"yes\"; it takes 0, 1, true or false"},
      {{"--options", "/nonexistent/record.bin", kDemo},
       "--options /nonexistent/record.bin cannot be read: No such file or directory"},
      {{"--options", kDemo, kDemo}, "does not hold an option record of 17240 bytes (it holds "},
  };
  for (const TCase& C : Cases) {
    std::vector<std::string> Args = {"analyze"};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    const kivtest::TKivdevRun Run = kivtest::RunKivdev(Args, kivtest::TStderr::Merge);
    EXPECT_EQ(Run.ExitCode, 2) << C.Line;
    ASSERT_EQ(Run.Lines.size(), 1u) << C.Line << "\n" << kivtest::Joined(Run);
    EXPECT_EQ(Run.Lines[0].rfind("kivdev analyze: ", 0), 0u) << Run.Lines[0];
    EXPECT_NE(Run.Lines[0].find(C.Line), std::string::npos) << Run.Lines[0];
  }
  // Check codes and the words of --checks are taken in any letter case.
  for (const char* Checks : {"warn1", "Stwa3,conv1", "ALL", "None"}) {
    const kivtest::TKivdevRun Run = kivtest::RunKivdev({"analyze", "--checks", Checks, kDemo});
    EXPECT_EQ(Run.ExitCode, 0) << Checks;
  }
}

// A main file that is not there, a project file whose main source is not
// there, and a main file that holds no Delphi module: the engine's message
// stays as it is on standard output, and kivdev says on standard error what
// it found; none of them passes for a success.
TEST(KivdevAnalyze, AMainFileThatGivesNothingToAnalyseIsToldOnStandardError) {
  const TScratch S("kiv_nothing");
  const std::string Dir = S.Dir.string();
  S.Write("App.dpr", "program App;\nbegin\nend.\n");
  S.Write("Gone.dproj", "<Project>\n  <PropertyGroup>\n    <MainSource>Gone.dpr</MainSource>\n  </PropertyGroup>\n"
                        "</Project>\n");
  S.Write("Empty.dpr", "");
  S.Write("Empty.pas", "");
  S.Write("Comments.pas", "\xEF\xBB\xBF{ a unit to come }\n// later\n");
  S.Write("Notes.pas", "{ notes }\n\nhello world\n");
  S.Write("Page.dpr", "<html>\n</html>\n");
  S.Write("Unit.dpr", "{ a unit saved as a program }\nunit Unit;\ninterface\nimplementation\nend.\n");
  struct TCase {
    std::string Main;
    std::string Output;  // the engine's message, on standard output
    std::string Error;
  };
  const std::vector<TCase> Cases = {
      {Dir + "/Ap.dpr", "Cannot find " + Dir + "/Ap.dpr",
       "kivdev analyze: there is no file " + Dir + "/Ap.dpr; check its name (its folder holds App.dpr, Empty.dpr, "
       "Gone.dproj, Page.dpr, Unit.dpr)"},
      {Dir + "/Gone.dproj", "Cannot find " + Dir + "/Gone.dpr",
       "kivdev analyze: " + Dir + "/Gone.dproj names the main source " + Dir +
           "/Gone.dpr, and there is no such file; mend its <MainSource> or give the project's .dpr or .dpk"},
      // Refused before any run: nothing on standard output reads as one.
      {Dir + "/Empty.dpr", "",
       "kivdev analyze: " + Dir + "/Empty.dpr holds no program, library, package or unit: it is empty"},
      {Dir + "/Empty.pas", "",
       "kivdev analyze: " + Dir + "/Empty.pas holds no program, library, package or unit: it is empty"},
      {Dir + "/Comments.pas", "",
       "kivdev analyze: " + Dir +
           "/Comments.pas holds no program, library, package or unit: it holds only blanks and comments"},
      {Dir + "/Unit.dpr", "",
       "kivdev analyze: " + Dir + "/Unit.dpr holds a unit, not a program, library or package (line 2); a unit "
       "is analysed as a .pas"},
      {Dir + "/Notes.pas", "Check that the file format is ANSI or UTF8.",
       "kivdev analyze: " + Dir + "/Notes.pas holds no program, library, package or unit heading: its first word "
       "is \"hello\" (line 3); is it Delphi source?"},
      {Dir + "/Page.dpr", "Check that the file format is ANSI or UTF8.",
       "kivdev analyze: " + Dir + "/Page.dpr holds no program, library, package or unit heading: its first word "
       "is \"<html>\" (line 1); is it Delphi source?"},
  };
  // The line that names the run's target comes before a run (another test
  // reads it); here the line about the main file is the one that counts.
  const auto WithoutTargetLine = [](kivtest::TKivdevRun Run) {
    std::erase_if(Run.Errors, [](const std::string& L) { return L.starts_with("kivdev analyze: target "); });
    return Run;
  };
  for (const TCase& C : Cases) {
    const kivtest::TKivdevRun Run = WithoutTargetLine(kivtest::RunKivdevApart({"analyze", C.Main}));
    EXPECT_EQ(Run.ExitCode, 1) << C.Main;
    if (*C.Output.c_str() == 0)
      EXPECT_EQ(Run.Lines, std::vector<std::string>{}) << C.Main;
    else
      EXPECT_TRUE(Run.Has(C.Output)) << C.Main << "\n" << kivtest::Joined(Run);
    EXPECT_EQ(Run.Errors, std::vector<std::string>{C.Error});
  }
  const kivtest::TKivdevRun Good = WithoutTargetLine(kivtest::RunKivdevApart({"analyze", Dir + "/App.dpr"}));
  EXPECT_EQ(Good.ExitCode, 0);
  EXPECT_TRUE(Good.Errors.empty()) << Good.Errors.front();
  // A --module unit that is not there is told there too.
  const kivtest::TKivdevRun NoModule =
      WithoutTargetLine(kivtest::RunKivdevApart({"analyze", "--module", "Nope.pas", Dir + "/App.dpr"}));
  EXPECT_EQ(NoModule.ExitCode, 1);
  ASSERT_EQ(NoModule.Errors.size(), 1u);
  EXPECT_TRUE(NoModule.Errors[0].starts_with("kivdev analyze: the --module unit Nope.pas was not found: Cannot find "))
      << NoModule.Errors[0];
  EXPECT_TRUE(NoModule.Errors[0].ends_with("/Nope.pas")) << NoModule.Errors[0];
}

TEST(KivdevAnalyze, HelpShowsTheOptions) {
  for (const char* Flag : {"--help", "-h"}) {
    const kivtest::TKivdevRun Run = kivtest::RunKivdevApart({"analyze", Flag});
    EXPECT_EQ(Run.ExitCode, 0) << Flag;
    EXPECT_TRUE(Run.Errors.empty()) << Flag;
    ASSERT_FALSE(Run.Lines.empty()) << Flag;
    EXPECT_TRUE(Run.Lines[0].starts_with("usage: kivdev analyze [--target N]")) << Run.Lines[0];
    EXPECT_TRUE(AnyLineHas(Run, "  --checks WHICH")) << kivtest::Joined(Run);
    EXPECT_TRUE(AnyLineHas(Run, "Exit status: 0")) << kivtest::Joined(Run);
  }
}

// --search adds a folder to the unit search path, as the siblings' option
// does: a unit found only there is analysed with the program.
TEST(KivdevAnalyze, SearchFindsUnitsOutsideTheProject) {
  const TScratch S("kiv_search");
  const std::string Main = S.Write("App/App.dpr", "program App;\nuses Outside;\nbegin\n  Touch;\nend.\n");
  S.Write("Lib/Outside.pas", "unit Outside;\ninterface\nprocedure Touch;\nimplementation\nprocedure Touch;\n"
                             "var\n  Unused: Integer;\nbegin\nend;\nend.\n");
  const kivtest::TKivdevRun Without = kivtest::RunKivdev({"analyze", Main});
  const kivtest::TKivdevRun With = kivtest::RunKivdev({"analyze", "--search", (S.Dir / "Lib").string(), Main});
  EXPECT_EQ(Without.ExitCode, 0);
  EXPECT_EQ(With.ExitCode, 0);
  EXPECT_FALSE(AnyLineHas(Without, "Outside.pas")) << kivtest::Joined(Without);
  EXPECT_TRUE(AnyLineHas(With, "Outside.pas;REDU1;")) << kivtest::Joined(With);
}

// A syntax error names the file as the file system does, as findings do:
// the uses clause gives the unit in other letter case than its file has.
TEST(KivdevAnalyze, ASyntaxErrorNamesTheFileAsOnDisk) {
  const TScratch S("kiv_lettercase");
  const std::string Main = S.Write("App.dpr", "program App;\nuses Broken;\nbegin\nend.\n");
  S.Write("broken.pas", "unit Broken;\ninterface\nprocedure;\nimplementation\nend.\n");
  const kivtest::TKivdevRun Run = kivtest::RunKivdev({"analyze", Main});
  EXPECT_TRUE(AnyLineHas(Run, "@0;;" + (S.Dir / "broken.pas").string() + ";;Syntax error type #186 (semicolon);3;"))
      << kivtest::Joined(Run);
}

// --checks ide takes the IDE plug-in's checks: its defaults without an
// options file, the file's when there is one.
TEST(KivdevAnalyze, IdeChecksComeFromThePluginsOptions) {
  const TScratch S("kiv_idechecks");
  const std::string Config = (S.Dir / "config").string();
  const std::string Unit = std::string(KIV_FIXTURES) + "/../../examples/Demo/src/Counters.pas";
  ::setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
  const kivtest::TKivdevRun Defaults = kivtest::RunKivdev({"analyze", "--checks", "ide", Unit}, kivtest::TStderr::Merge);
  EXPECT_EQ(Defaults.ExitCode, 0);
  EXPECT_TRUE(AnyLineHas(Defaults, "kivdev analyze: the IDE's checks by default (no " + Config +
                                       "/Quibrex/Lintwright/Kiv13.ini)"))
      << kivtest::Joined(Defaults);
  EXPECT_TRUE(AnyLineHas(Defaults, ";CONV")) << kivtest::Joined(Defaults);
  S.Write("config/Quibrex/Lintwright/Kiv13.ini", "[Reports]\nConventionsEnabled=0\n");
  const kivtest::TKivdevRun FromFile = kivtest::RunKivdev({"analyze", "--checks", "IDE", Unit}, kivtest::TStderr::Merge);
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(FromFile.ExitCode, 0);
  EXPECT_TRUE(AnyLineHas(FromFile, "the IDE's checks of " + Config + "/Quibrex/Lintwright/Kiv13.ini"))
      << kivtest::Joined(FromFile);
  EXPECT_FALSE(AnyLineHas(FromFile, ";CONV")) << kivtest::Joined(FromFile);
  EXPECT_TRUE(AnyLineHas(FromFile, ";REDU1;")) << kivtest::Joined(FromFile);
}

// --checks ide also leaves out the folders the IDE's options exclude, as the
// plug-in's run does: the units there are parsed, their findings dropped.
TEST(KivdevAnalyze, IdeChecksTakeTheExcludedFoldersToo) {
  const TScratch S("kiv_ideexcluded");
  const std::string Main = S.Write("App/App.dpr", "program App;\nuses Outside in 'Lib\\Outside.pas';\nbegin\n  Touch;\nend.\n");
  S.Write("App/Lib/Outside.pas", "unit Outside;\ninterface\nprocedure Touch;\nimplementation\nprocedure Touch;\n"
                                 "var\n  Unused: Integer;\nbegin\nend;\nend.\n");
  const std::string Config = (S.Dir / "config").string();
  S.Write("config/Quibrex/Lintwright/Kiv13.ini",
          "[Reports]\nExcludedDirs=" + (S.Dir / "App" / "Lib").string() + "<+>\nExcludeDelphiSource=1\n");
  ::setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
  const kivtest::TKivdevRun All = kivtest::RunKivdev({"analyze", Main});
  const kivtest::TKivdevRun Ide = kivtest::RunKivdev({"analyze", "--checks", "ide", Main});
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(All.ExitCode, 0);
  EXPECT_EQ(Ide.ExitCode, 0);
  EXPECT_TRUE(AnyLineHas(All, "Outside.pas;REDU1;")) << kivtest::Joined(All);
  EXPECT_FALSE(AnyLineHas(Ide, "Outside.pas;")) << kivtest::Joined(Ide);
  EXPECT_TRUE(AnyLineHas(Ide, "===Parsed ")) << kivtest::Joined(Ide);
}

// An engine file cut short (a broken copy, a download that stopped) is
// refused with the reason before it is loaded: the loader would fault on the
// missing part.
TEST(KivdevAnalyze, ACutEngineFileIsRefused) {
  const std::filesystem::path Engine =
      std::filesystem::path(KIV_BINARY_DIR) / "tools" /
      (sizeof(void*) == 8 ? "libQuibrex.Voxcore64.so" : "libQuibrex.Voxcore32.so");
  const std::filesystem::path Cut =
      std::filesystem::temp_directory_path() / ("kiv_cut_engine_" + std::to_string(::getpid()) + ".so");
  std::filesystem::copy_file(Engine, Cut, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::resize_file(Cut, 1 << 20);
  const kivtest::TKivdevRun Run =
      kivtest::RunKivdev({"analyze", "--library", Cut.string(), "a.dpr"}, kivtest::TStderr::Merge);
  std::filesystem::remove(Cut);
  EXPECT_EQ(Run.ExitCode, 2);
  ASSERT_EQ(Run.Lines.size(), 1u);
  EXPECT_TRUE(Run.Lines[0].starts_with("kivdev analyze: cannot load " + Cut.string() + ": " + Cut.string() +
                                       " is damaged: it holds 1048576 bytes where its headers need "))
      << Run.Lines[0];
}

// Without --target the run is made for the platform the project's .dproj
// opens with, with Delphi 13 (the .dproj beside a .dpr serves as well), as
// the IDE plug-in makes it; one line on standard error says which target,
// configuration and project file the run took.
TEST(KivdevAnalyze, TheTargetIsThePlatformOfTheProject) {
  const TScratch S("kiv_platform");
  const std::string Dir = S.Dir.string();
  const std::string Program =
      "program P;\n{$IFDEF WIN64}\nvar\n  Only64: Integer;\n{$ENDIF}\n{$IFDEF WIN32}\nvar\n  Only32: Integer;\n"
      "{$ENDIF}\nbegin\nend.\n";
  const auto Dproj = [](const std::string& Main, const std::string& Config, const std::string& Platform) {
    return "<Project>\n  <PropertyGroup>\n    <MainSource>" + Main + "</MainSource>\n    <Config Condition=\"'$(Config)'"
           "==''\">" + Config + "</Config>\n    <Platform Condition=\"'$(Platform)'==''\">" + Platform +
           "</Platform>\n  </PropertyGroup>\n  <PropertyGroup Condition=\"'$(Config)'=='Debug'\"/>\n"
           "  <PropertyGroup Condition=\"'$(Config)'=='Release'\"/>\n</Project>\n";
  };
  S.Write("W32/P.dpr", Program);
  S.Write("W32/P.dproj", Dproj("P.dpr", "Release", "Win32"));
  S.Write("Old/P.dpr", Program);
  S.Write("Old/P.dproj", Dproj("P.dpr", "Debug", "AnyCPU"));
  // A platform set for an empty $(Platform) and then set again, as the
  // project files of Delphi XE may have it: the last setting holds.
  std::string Reset = Dproj("P.dpr", "Release", "Debug");
  Reset.insert(Reset.find("  </PropertyGroup>"), "    <Platform>Win32</Platform>\n");
  S.Write("Reset/P.dpr", Program);
  S.Write("Reset/P.dproj", Reset);
  S.Write("Alone/P.dpr", Program);
  struct TCase {
    std::vector<std::string> Args;
    std::string Line;   // on standard error
    std::string Found;  // the variable the target's defines keep
  };
  const std::string Win32 = "target 118 Delphi 13 (Win32), the project's platform; configuration Release; ";
  const std::vector<TCase> Cases = {
      {{Dir + "/W32/P.dproj"}, Win32 + "project file " + Dir + "/W32/P.dproj", "Only32"},
      {{Dir + "/W32/P.dpr"}, Win32 + "project file " + Dir + "/W32/P.dproj", "Only32"},
      {{Dir + "/Reset/P.dpr"}, Win32 + "project file " + Dir + "/Reset/P.dproj", "Only32"},
      {{"--target", "119", "--config", "Debug", Dir + "/W32/P.dpr"},
       "target 119 Delphi 13 (Win64), given by --target; configuration Debug; project file " + Dir + "/W32/P.dproj",
       "Only64"},
      {{Dir + "/Old/P.dproj"},
       "target 119 Delphi 13 (Win64), by default (the project's platform AnyCPU is not one of Delphi 13's); "
       "configuration Debug; project file " + Dir + "/Old/P.dproj",
       "Only64"},
      {{Dir + "/Alone/P.dpr"}, "target 119 Delphi 13 (Win64), by default (no .dproj); no project file", "Only64"},
  };
  for (const TCase& C : Cases) {
    std::vector<std::string> Args{"analyze", "--checks", "REDU1"};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    const kivtest::TKivdevRun Run = kivtest::RunKivdevApart(Args);
    SCOPED_TRACE(C.Args.back());
    EXPECT_EQ(Run.ExitCode, 0) << kivtest::Joined(Run);
    EXPECT_EQ(Run.Errors, std::vector<std::string>{"kivdev analyze: " + C.Line});
    EXPECT_TRUE(AnyLineHas(Run, ";" + C.Found + " : Integer;")) << kivtest::Joined(Run);
    EXPECT_FALSE(AnyLineHas(Run, C.Found == "Only32" ? ";Only64 " : ";Only32 ")) << kivtest::Joined(Run);
  }
}

// A project in a folder whose name holds "\\", U+F05C (the engine's own
// stand-in for a "\\" of a name), "$(...)", ";" or a line break is analysed
// where it is (its own path is taken as it is), from its .dpr and from its
// .dproj; every line of the output is one message, and each finding's file,
// read as the plug-in reads it, is the file itself.
TEST(KivdevAnalyze, AProjectInAFolderOfAnyNameIsAnalysedWhereItIs) {
  const std::filesystem::path Root =
      std::filesystem::temp_directory_path() / ("kiv_odd_folders_" + std::to_string(::getpid()));
  for (const std::string Folder : {"back\\slash", "pua\xEF\x81\x9Cname", "mac$(BDS)ro", "semi;colon", "new\nline",
                                   "caf\xE9", "pua\xEF\x83\xA9\xEF\x81\x9Dname"}) {
   for (const char* Given : {"Main Prog.dpr", "Main Prog.dproj"}) {
    SCOPED_TRACE(Folder + "/" + Given);
    const std::filesystem::path Main = Root / Folder / "Main Prog.dpr";
    std::filesystem::create_directories(Main.parent_path());
    std::ofstream(Main) << "program P;\nvar\n  Unused: Integer;\nbegin\n  Unused := 1;\nend.\n";
    std::ofstream(Root / Folder / "Main Prog.dproj")
        << "<Project>\n  <PropertyGroup>\n    <MainSource>Main Prog.dpr</MainSource>\n  </PropertyGroup>\n"
           "</Project>\n";
    const kivtest::TKivdevRun Run = kivtest::RunKivdevApart({"analyze", (Root / Folder / Given).string()});
    EXPECT_EQ(Run.ExitCode, 0) << kivtest::Joined(Run);
    // Standard error's one line names the project file as a message field does.
    EXPECT_EQ(Run.Errors, std::vector<std::string>{"kivdev analyze: target 119 Delphi 13 (Win64), by default (the "
                                                   "project names no platform); configuration (none); project file " +
                                                   plat::EscapeMessagePath((Root / Folder / "Main Prog.dproj").string())});
    int Findings = 0;
    for (const std::string& Line : Run.Lines) {
      EXPECT_TRUE(Line.empty() || Line.starts_with("@") || Line.starts_with("#") || Line.starts_with("===") ||
                  Line.starts_with("Parsing ") || Line.starts_with("Processing ") || Line.starts_with("Evaluating ") ||
                  Line.starts_with("Analy") || Line.starts_with("Alerts") || Line.starts_with("Warnings") ||
                  Line.starts_with("Conventions") || Line.starts_with("Optimizations") || Line.starts_with("Reductions"))
          << Line;
      if (!Line.starts_with("@")) continue;
      std::vector<std::string> Fields;
      for (std::size_t Start = 0;;) {
        const std::size_t End = Line.find(';', Start);
        Fields.push_back(Line.substr(Start, End == std::string::npos ? End : End - Start));
        if (End == std::string::npos) break;
        Start = End + 1;
      }
      ASSERT_EQ(Fields.size(), 7u) << Line;
      EXPECT_EQ(plat::UnescapeMessagePath(Fields[2]), Main.string()) << Line;
      ++Findings;
    }
    EXPECT_GT(Findings, 0);
    // kivdev parse names the file as the file system does.
    const kivtest::TKivdevRun Parse = kivtest::RunKivdev({"parse", (Root / Folder / Given).string()});
    EXPECT_EQ(Parse.ExitCode, 0);
    EXPECT_EQ(kivtest::Joined(Parse).rfind(Main.string() + "\t6\tok\n", 0), 0u) << kivtest::Joined(Parse);
    // The project's options file beside it is read too.
    const kivtest::TKivdevRun Options = kivtest::RunKivdev({"options", (Root / Folder / Given).string()});
    EXPECT_EQ(Options.ExitCode, 0);
    EXPECT_NE(kivtest::Joined(Options).find("\nOption file: " + (Root / Folder / "Main Prog.dproj").string() +
                                            " (read)\n"),
              std::string::npos)
        << kivtest::Joined(Options);
   }
  }
  std::filesystem::remove_all(Root);
}

// The whole stream of the example project, to its end line; a run that
// cannot start ends with the error and "#", and kivdev says so.
TEST(KivdevAnalyze, PrintsTheStreamToItsEndLine) {
  const kivtest::TKivdevRun Run = kivtest::RunKivdev({"analyze", "--set", "SummaryForReports=1", kDemo});
  EXPECT_EQ(Run.ExitCode, 0);
  ASSERT_GE(Run.Lines.size(), 7u);
  EXPECT_EQ(Run.Lines.back().substr(0, 1), "#");
  EXPECT_NE(Run.Lines.back(), "#");
  const std::vector<std::string> Tail(Run.Lines.end() - 6, Run.Lines.end() - 1);
  EXPECT_EQ(Tail[0].substr(0, 8), "Alerts: ");
  EXPECT_EQ(Tail[3].substr(0, 12), "Reductions: ");
  EXPECT_EQ(Tail[4], "Analysis completed");
  EXPECT_TRUE(std::any_of(Run.Lines.begin(), Run.Lines.end(),
                          [](const std::string& L) { return L.rfind("===Parsed ", 0) == 0; }));

  const kivtest::TKivdevRun Missing = kivtest::RunKivdev({"analyze", "/nonexistent/None.dpr"});
  ASSERT_FALSE(Missing.Lines.empty());
  EXPECT_EQ(Missing.Lines.back(), "#");
  EXPECT_EQ(Missing.ExitCode, 1);
}

// A run over units with non-ASCII names (their names are upper-cased
// through the engine's own case tables), then the library unloaded: the
// library leaves nothing of its own behind (the sanitizer build's leak
// check would end kivdev with a failing status).
TEST(KivdevAnalyze, TheEngineLeavesNothingBehindWhenUnloaded) {
  const std::filesystem::path Dir =
      std::filesystem::temp_directory_path() / ("kiv_unload_" + std::to_string(::getpid()));
  std::filesystem::create_directories(Dir);
  std::ofstream(Dir / "D\xc3\xa9mo.dpr") << "program D\xc3\xa9mo;\nuses \xc3\x9cnit in '\xc3\x9cnit.pas';\nbegin\n  Z\xc3\xa4hle;\nend.\n";
  std::ofstream(Dir / "\xc3\x9cnit.pas") << "unit \xc3\x9cnit;\ninterface\nprocedure Z\xc3\xa4hle;\nimplementation\n"
                                         "procedure Z\xc3\xa4hle;\nbegin\nend;\nend.\n";
  const kivtest::TKivdevRun Run =
      kivtest::RunKivdev({"analyze", (Dir / "D\xc3\xa9mo.dpr").string()}, kivtest::TStderr::Merge);
  EXPECT_EQ(Run.ExitCode, 0);
  ASSERT_FALSE(Run.Lines.empty());
  EXPECT_EQ(Run.Lines.back().substr(0, 1), "#") << Run.Lines.back();
  std::filesystem::remove_all(Dir);
}

// The statistics line holds the time the parse took; the rest of the
// stream must be the same from both engines.
std::vector<std::string> WithoutTimes(std::vector<std::string> Lines) {
  for (std::string& Line : Lines)
    if (Line.rfind("===Parsed ", 0) == 0) Line = Line.substr(0, Line.find(" lines in ")) + " lines";
  return Lines;
}

TEST(KivdevAnalyze, TheSameRecordGivesTheSameMessagesInBothBitnesses) {
  const std::string Other = KIV_OTHER_BITNESS_KIVDEV;
  if (Other.empty() || !std::filesystem::exists(Other)) GTEST_SKIP() << "no kivdev of the other bitness built";
  kiv::TEngineOptions Options{};
  kiv::SetEngineOptionText(Options.ExcludedDirs, "\\nowhere<+>");
  kiv::SetEngineOptionText(Options.SubprogramDisplay, "routine");
  kiv::SetEngineOptionText(Options.SuppressedLineMarker, "VRTOFF");
  kiv::SetEngineOptionText(Options.PrefixCONV25, "c");
  Options.SummaryForSections = Options.SummaryForReports = 1;
  Options.ShowVRTReportPrefix = 1;
  Options.SuppressedLines = 1;
  Options.StrongWarningsReportSections = 0xFFF;
  Options.WarningsReportSections = 0xFFFDF6EFFFFFF557u;
  Options.ControlWarningsReportSections = 0xFF;
  Options.MemoryReportSections = 0x7F;
  Options.ConventionReportSections = 0xFFFFFFFF;
  Options.OptimizationReportSections = 0x7FF;
  Options.ReductionReportSections = 0xFFFFFF;
  Options.AlertsEnabled = Options.ConventionsEnabled = Options.OptimizationsEnabled = Options.ReductionsEnabled = 1;
  const std::string Record = (std::filesystem::temp_directory_path() /
                              ("kiv_record_" + std::to_string(::getpid()) + ".bin"))
                                 .string();
  {
    std::ofstream Out(Record, std::ios::binary);
    Out.write(reinterpret_cast<const char*>(&Options), sizeof Options);
  }
  std::vector<std::string> Mains = {kDemo, std::string(KIV_FIXTURES) + "/../../examples/Demo/src/Counters.pas"};
  // A real project with hundreds of findings, when the corpus is beside us.
  const std::string Corpus = std::string(KIV_CORPUS) + "/DUnitX/Tests/DUnitXTestProject.dpr";
  if (std::filesystem::exists(Corpus)) Mains.push_back(Corpus);
  for (const std::string& Main : Mains) {
    const std::vector<std::string> Args = {"analyze", "--options", Record, "--config", "Release", Main};
    const kivtest::TKivdevRun Own = kivtest::RunKivdev(Args);
    const kivtest::TKivdevRun Theirs = kivtest::RunProgram(Other, Args);
    EXPECT_EQ(Own.ExitCode, Theirs.ExitCode) << Main;
    EXPECT_FALSE(Own.Lines.empty()) << Main;
    EXPECT_EQ(WithoutTimes(Own.Lines), WithoutTimes(Theirs.Lines)) << Main;
  }
  std::remove(Record.c_str());
}

// A real project gives the same messages, in the same order, whether its
// checks (the element checks and the walks over the code structures) run on
// one thread or on many.
TEST(KivdevAnalyze, TheSameFindingsOnOneThreadOrMany) {
  const std::string Main = std::string(KIV_CORPUS) + "/HashLib4Pascal/HashLib.Tests/Delphi.Tests/HashLib.Tests.dpr";
  if (!std::filesystem::exists(Main)) GTEST_SKIP() << "no corpus beside the sources";
  const auto Lines = [&Main](const char* Threads) {
    ::setenv("KIV_THREADS", Threads, 1);
    const kivtest::TKivdevRun Run = kivtest::RunKivdev({"analyze", "--checks", "all", Main});
    ::unsetenv("KIV_THREADS");
    EXPECT_EQ(Run.ExitCode, 0) << Threads;
    return WithoutTimes(Run.Lines);
  };
  const std::vector<std::string> One = Lines("1");
  EXPECT_GT(std::count_if(One.begin(), One.end(), [](const std::string& L) { return L.starts_with("@"); }), 4000);
  EXPECT_EQ(Lines("16"), One);
  EXPECT_EQ(Lines("3"), One);
}

// Starts Program with its standard output on a pipe; the pipe's reading
// end, -1 when it could not start.
int SpawnReadingOutput(const std::string& Program, char* const* Argv, char* const* Envp, pid_t& Pid) {
  int Pipe[2];
  if (pipe(Pipe) != 0) return -1;
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&Actions, Pipe[1]);
  const int Started = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv, Envp);
  posix_spawn_file_actions_destroy(&Actions);
  close(Pipe[1]);
  if (Started == 0) return Pipe[0];
  close(Pipe[0]);
  return -1;
}

// Ctrl-C while the engine runs: the run is cancelled, the engine's cancel
// line comes last, and kivdev says the run did not complete.
TEST(KivdevAnalyze, SigintCancelsTheRun) {
  const std::string Program = kivtest::KivdevPath();
  const std::string Library = KIV_TICKING_ENGINE;
  std::vector<char*> Argv = {const_cast<char*>(Program.c_str()), const_cast<char*>("analyze"),
                             const_cast<char*>("--library"), const_cast<char*>(Library.c_str()),
                             const_cast<char*>("a.dpr"), nullptr};
  // The engine logs the cancel; the log goes to a folder of the test's own.
  const std::filesystem::path LogRoot =
      std::filesystem::temp_directory_path() / ("kiv_sigint_" + std::to_string(::getpid()));
  std::filesystem::create_directories(LogRoot);
  ::setenv("XDG_CONFIG_HOME", LogRoot.c_str(), 1);
  pid_t Pid = 0;
  const int Reading = SpawnReadingOutput(Program, Argv.data(), environ, Pid);
  ASSERT_GE(Reading, 0);
  std::string Output;
  char Buffer[4096];
  bool Interrupted = false;
  for (ssize_t N; (N = read(Reading, Buffer, sizeof Buffer)) > 0;) {
    Output.append(Buffer, static_cast<size_t>(N));
    // The first line shows the handler is in place and the run going.
    if (!Interrupted && Output.find("tick\n") != std::string::npos) {
      kill(Pid, SIGINT);
      Interrupted = true;
    }
  }
  close(Reading);
  int Status = 0;
  ASSERT_EQ(waitpid(Pid, &Status, 0), Pid);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 1);
  EXPECT_EQ(Output.substr(0, 5), "tick\n");
  const std::string Last = "@0;;;;Cancelled by user;0;0\n";
  ASSERT_GE(Output.size(), Last.size());
  EXPECT_EQ(Output.substr(Output.size() - Last.size()), Last);
  EXPECT_TRUE(std::filesystem::exists(LogRoot / "Quibrex" / "Lintwright"));
  std::filesystem::remove_all(LogRoot);
}

// A check that raises (the engine built with checks made to fail): the run
// ends as failed, its output names the check and the reason before the
// failed run's "#", kivdev says so on standard error and exits 1, on one
// thread and on many.
TEST(KivdevAnalyze, AFailedCheckFailsTheRunAndIsNamed) {
  const struct {
    const char* File;
    const char* Failure;
  } Cases[] = {
      {"Broken.dpr", "Check WARN5 failed: made to fail on Broken"},
      {"broken_walk.dpr", "Check WARN27 failed: made to fail in its walk"},
  };
  for (const auto& C : Cases)
    for (const char* Threads : {"1", "4"}) {
      ::setenv("KIV_THREADS", Threads, 1);
      const kivtest::TKivdevRun Run = kivtest::RunKivdevApart(
          {"analyze", "--library", KIV_FAILING_CHECK_ENGINE, std::string(KIV_FIXTURES) + "/failing-check/" + C.File});
      ::unsetenv("KIV_THREADS");
      const std::string Where = std::string(C.File) + ", " + Threads + " threads";
      EXPECT_EQ(Run.ExitCode, 1) << Where;
      ASSERT_GE(Run.Lines.size(), 2u) << Where;
      EXPECT_EQ(Run.Lines[Run.Lines.size() - 2], C.Failure) << Where;
      EXPECT_EQ(Run.Lines.back(), "#") << Where;
      EXPECT_FALSE(Run.Has("Analysis completed")) << Where;
      EXPECT_EQ(Run.Errors,
                (std::vector<std::string>{
                    "kivdev analyze: target 119 Delphi 13 (Win64), by default (no .dproj); no project file",
                    std::string("kivdev analyze: the run failed, its findings are not whole: ") + C.Failure}))
          << Where;
    }
}

// Ctrl-C in a long run of the real engine, inside one large module's parse
// (no line for seconds) and inside the common-subexpression analysis of its
// main block (seconds uncancelled): kivdev ends within a few seconds, as a stopped
// run (the cancel line last, exit 1), every line before it whole, and the
// registry file it made for --search is gone.
TEST(KivdevAnalyze, SigintStopsALongRunPromptlyInAnyPhase) {
  using namespace std::chrono_literals;
  const std::filesystem::path Root =
      std::filesystem::temp_directory_path() / ("kiv_sigint_long_" + std::to_string(::getpid()));
  std::filesystem::remove_all(Root);
  const std::string Larger = kivtest::WriteLongProject(Root / "larger", 60000);
  // The child's temporary folder, empty again once it has ended.
  const std::filesystem::path Temp = Root / "tmp";
  std::filesystem::create_directories(Temp);
  const struct {
    const std::string& Main;
    const char* Line;  // SIGINT comes Delay after the first line that starts so
    std::chrono::milliseconds Delay;
  } Cases[] = {{Larger, "Parsing main module:", 500ms}, {Larger, "Analyzing expressions", 1000ms}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Line);
    const std::string Program = kivtest::KivdevPath();
    const std::string Search = (Root / "larger").string();
    std::vector<std::string> Args = {Program, "analyze", "--search", Search, C.Main};
    std::vector<char*> Argv;
    for (std::string& A : Args) Argv.push_back(A.data());
    Argv.push_back(nullptr);
    std::vector<std::string> Env = {"TMPDIR=" + Temp.string(), "XDG_CONFIG_HOME=" + (Root / "config").string()};
    for (char** E = environ; *E != nullptr; ++E)
      if (!std::string_view(*E).starts_with("TMPDIR=") && !std::string_view(*E).starts_with("XDG_CONFIG_HOME="))
        Env.emplace_back(*E);
    std::vector<char*> Envp;
    for (std::string& E : Env) Envp.push_back(E.data());
    Envp.push_back(nullptr);
    pid_t Pid = 0;
    const int Reading = SpawnReadingOutput(Program, Argv.data(), Envp.data(), Pid);
    ASSERT_GE(Reading, 0);
    std::atomic<bool> Seen{false};
    std::chrono::steady_clock::time_point InterruptedAt{};
    std::thread Interrupter([&] {
      while (!Seen.load()) std::this_thread::sleep_for(5ms);
      std::this_thread::sleep_for(C.Delay);
      InterruptedAt = std::chrono::steady_clock::now();
      kill(Pid, SIGINT);
    });
    std::string Output;
    char Buffer[65536];
    for (ssize_t N; (N = read(Reading, Buffer, sizeof Buffer)) > 0;) {
      Output.append(Buffer, static_cast<size_t>(N));
      if (!Seen.load() && Output.find(std::string("\n") + C.Line) != std::string::npos) Seen.store(true);
    }
    close(Reading);
    int Status = 0;
    const pid_t Waited = waitpid(Pid, &Status, 0);
    const auto EndedAt = std::chrono::steady_clock::now();
    Seen.store(true);  // a run that ended before the line frees the thread
    Interrupter.join();
    ASSERT_EQ(Waited, Pid);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 1);
    // A sanitized kivdev's exit also has the leak checker scan the heap,
    // which for this model takes seconds of its own.
    EXPECT_LT(EndedAt - InterruptedAt, kivtest::kSanitizedBuild ? 6s : 3s);
    const std::string Last = "\n@0;;;;Cancelled by user;0;0\n";
    ASSERT_GE(Output.size(), Last.size());
    EXPECT_EQ(Output.substr(Output.size() - Last.size()), Last);
    EXPECT_EQ(Output.find("Analysis completed"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(Temp));
  }
  std::filesystem::remove_all(Root);
}

}  // namespace
