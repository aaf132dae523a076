// Source modules: loading with include files, encodings, walking a project
// through its uses clauses (with a parser that reads only uses clauses),
// circular references, module filters, namespaces, the location and report
// queries, and the duplicated statements a module's parser records.
#include "source/SourceModules.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "UsesOnlyParser.h"
#include "foundation/SeparatedLists.h"
#include "foundation/FilePaths.h"
#include "platform/BigStackThread.h"
#include "platform/Paths.h"
#include "source/Directives.h"
#include "source/Namespaces.h"
#include "source/ParserOptions.h"
#include "source/StatementBuffer.h"

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = KIV_FIXTURES "/source";

// One run: globals, module list, directive handler and the uses-only parser.
struct TModuleListSetup {
  kiv::TAnalysisGlobals Globals;
  kiv::TSourceModuleList* Modules = nullptr;
  std::unique_ptr<kiv::TDirectiveHandler> Directives;
  kivtest::TUsesOnlyParserFactory Factory{119};
  std::vector<std::string> Messages;

  TModuleListSetup() {
    Globals.Settings.Target = 119;
    Globals.Settings.ReportMissingIncludes = false;
    Modules = &kiv::InstallSourceModules(Globals);
    Modules->ParserFactory = &Factory;
    kiv::TParserOptions Options;
    kiv::CreateSwitchList(Options);
    kiv::SetDefaults(Options, true);
    Directives = std::make_unique<kiv::TDirectiveHandler>("", Options.Switches, "", 119, &Globals);
    Globals.Callbacks.OnMessage = [this](void*, std::string_view Prefix, std::string_view Name) {
      Messages.push_back(std::string(Prefix) + std::string(Name));
    };
  }

  // The module of a main file, as the analysis run makes it.
  kiv::TSourceModule& Main(const std::string& Path, uint8_t Depth = 0) {
    const std::string Ext = kiv::ExtractFileExt(Path);
    const uint8_t Kind = Ext == ".dpr" ? kiv::mkProgram : Ext == ".dpk" ? kiv::mkPackage : kiv::mkUnit;
    return kiv::TSourceModule::Create(*Modules, Depth, nullptr, nullptr, kiv::ExtractFilePath(Path), Path,
                                      kiv::ExtractFileBaseName(Path), Directives.get(), Kind);
  }

  // Loads and parses on a thread with a large stack, as the analysis runs;
  // the message of the error that ends it, empty when none.
  std::string LoadAndParse(kiv::TSourceModule& Module) {
    std::string Error;
    plat::RunWithBigStack([&] {
      try {
        Module.LoadAndParse();
      } catch (const kiv::EKivError& E) {
        Error = E.what();
      }
    });
    return Error;
  }

  int32_t CountNamed(std::string_view Name) const {
    int32_t N = 0;
    for (int32_t I = 0; I < Modules->Count(); ++I) N += kiv::AnsiSameText(Modules->Name(I), Name) ? 1 : 0;
    return N;
  }
};

// A fresh folder for files a test writes itself.
struct TTempDir {
  fs::path Path;
  explicit TTempDir(const std::string& Name) {
    Path = fs::temp_directory_path() / ("kiv_" + Name + "_" + std::to_string(::getpid()));
    fs::remove_all(Path);
    fs::create_directories(Path);
  }
  ~TTempDir() { fs::remove_all(Path); }
  std::string Write(const std::string& Name, const std::string& Bytes) const {
    std::ofstream(Path / Name, std::ios::binary) << Bytes;
    return (Path / Name).string();
  }
};

// The run holds the source layer's services by their own classes; the
// model's view of the module list is the list itself.
TEST(SourceModule, InstallingGivesTheRunItsSourceServicesOnce) {
  kiv::TAnalysisGlobals Globals;
  EXPECT_THROW(kiv::SourceModulesOf(Globals), kiv::EKivError);
  kiv::TSourceModuleList& List = kiv::InstallSourceModules(Globals);
  EXPECT_EQ(Globals.Modules, static_cast<kiv::ISourceModules*>(&List));
  EXPECT_EQ(&kiv::SourceModulesOf(Globals), &List);
  ASSERT_NE(Globals.IncludeFileCache, nullptr);
  ASSERT_NE(Globals.NamespaceHandler, nullptr);
  kiv::TIncludeFileCache* Cache = Globals.IncludeFileCache.get();
  EXPECT_EQ(&kiv::InstallSourceModules(Globals), &List);
  EXPECT_EQ(Globals.IncludeFileCache.get(), Cache);
  EXPECT_EQ(&List.IncludeFileCache(), Cache);
}

// The unit paths of a project's uses clause are found by name as the list
// finds them (letter case ignored, the first entry of a name), also while the
// list grows and after it is emptied.
TEST(SourceModule, UnitPathNamesAnswerAsTheListDoes) {
  kiv::TAnalysisGlobals Globals;
  kiv::TSourceModuleList& List = kiv::InstallSourceModules(Globals);
  const char* const Entries[] = {"Alpha", "beta", "ALPHA", "Uſes", "Ünit", "uses", "Gamma"};
  const char* const Names[] = {"alpha", "BETA", "uses", "USES", "ünit", "ÜNIT", "Uſes", "delta", "gamm", ""};
  for (const char* E : Entries) List.UnitPathNames.Add(E);
  for (const char* N : Names) EXPECT_EQ(List.UnitPathIndexOf(N), List.UnitPathNames.IndexOf(N)) << N;
  EXPECT_EQ(List.UnitPathIndexOf("ALPHA"), 0);
  EXPECT_EQ(List.UnitPathIndexOf("delta"), -1);
  List.UnitPathNames.Add("Delta");
  EXPECT_EQ(List.UnitPathIndexOf("delta"), 7);
  List.ClearUnitPaths();
  List.UnitPathNames.Add("Other");
  EXPECT_EQ(List.UnitPathIndexOf("alpha"), -1);
  EXPECT_EQ(List.UnitPathIndexOf("other"), 0);
}

TEST(SourceModule, NestedIncludesKeepEveryLineWithItsOwnFile) {
  TModuleListSetup Run;
  kiv::TSourceModule& M = Run.Main(kFixtures + "/include/Main.pas");
  ASSERT_EQ(Run.LoadAndParse(M), "");
  ASSERT_TRUE(M.Loaded);
  ASSERT_EQ(M.FileList.GetCount(), 4);
  EXPECT_TRUE(M.FileList.Get(1).ends_with("Outer.inc"));
  EXPECT_TRUE(M.FileList.Get(2).ends_with("sub\\Inner.INC"));  // found as sub/inner.inc
  EXPECT_TRUE(M.FileList.Get(3).ends_with("Tail.inc"));
  EXPECT_EQ(M.FileLineCounts[1], 3);  // lines of Outer.inc

  struct TLine {
    const char* Text;
    int32_t File, FileLine;
  };
  const TLine Expected[] = {
      {"unit Main;", 0, 0},        {"interface", 0, 1},           {"const OuterA = 1;", 1, 0},
      {"const Inner = 3;", 2, 0},  {"", 1, 1},                    {"const OuterB = 2;", 1, 2},
      {"", 0, 2},                  {"const AfterOuter = 1;", 0, 3}, {"const T = ", 0, 4},
      {"1", 3, 0},                 {"+ 2;", 0, 4},                {"implementation", 0, 5},
      {"end.", 0, 6},
  };
  ASSERT_EQ(M.Lines.Count(), static_cast<int32_t>(std::size(Expected)));
  for (int32_t Pos = 0; Pos < M.Lines.Count(); ++Pos) {
    const TLine& E = Expected[Pos];
    EXPECT_EQ(M.Lines.LineTextAt(Pos), E.Text) << Pos;
    EXPECT_EQ(M.Lines.FileIndexAt(Pos), E.File) << Pos;
    EXPECT_EQ(M.Lines.FileLineAt(Pos), E.FileLine) << Pos;
  }

  const kiv::TSourceModuleList& L = *Run.Modules;
  EXPECT_EQ(kiv::LocToText(L, {0, 7}), "Main(4)");
  EXPECT_EQ(kiv::LocToText(L, {0, 5}), M.FileList.Get(1) + "(3)");
  EXPECT_EQ(kiv::LocToText(L, {-1, -1}), "<undefined>");
  EXPECT_EQ(kiv::LocToText(L, {0, -1}), "<undefined>");
  EXPECT_EQ(kiv::LocToText(L, {1, 5}), "<System>");
  EXPECT_EQ(kiv::ModuleNameOfLoc(L, {0, 7}), "Main");
  EXPECT_EQ(kiv::ModuleNameOfLoc(L, {0, 3}), "Inner.INC");
  EXPECT_EQ(kiv::ModuleNameOfLoc(L, {1, 0}), "System");
  EXPECT_EQ(kiv::FileNameOfLoc(L, {0, 7}), M.FileList.Get(0));
  EXPECT_EQ(kiv::LineNumberOfLoc(L, {0, 10}), 5);
  EXPECT_EQ(kiv::LocOfFileLine(L, {0, 4}), (kiv::TLoc{0, 8}));
  EXPECT_EQ(kiv::LocOfFileLine(L, {0, 40}), (kiv::TLoc{0, -1}));
  EXPECT_EQ(kiv::ModuleFileNameByIndex(L, 0), M.FileList.Get(0));
  EXPECT_EQ(kiv::ModuleNameByIndex(L, 1), "System");
  EXPECT_EQ(kiv::ModuleNameByIndex(L, -1), "");
  EXPECT_EQ(kiv::SourceModuleByIndex(L, -1), nullptr);

  EXPECT_EQ(Run.Messages.front(), "Loading Main.pas");
  EXPECT_EQ(Run.Messages[1], "Loading Outer.inc");
  EXPECT_EQ(Run.Messages[2], "Loading Inner.INC");
  EXPECT_EQ(Run.Messages[3], "Loading Outer.inc");
}

TEST(SourceModule, MissingSelfAndCircularIncludes) {
  struct TCase {
    const char* File;
    bool ReportMissingIncludes;
    const char* ErrorStart;  // empty: loads
    int32_t Files;
  };
  const TCase Cases[] = {
      {"Missing.pas", true, "Cannot find NoSuch.inc referenced in Missing", 1},
      {"Missing.pas", false, "", 1},
      {"Selfish.pas", false, "", 2},  // an include of the file itself is skipped
      {"Star.pas", false, "", 2},     // "*" stands for the unit's name
      {"Cycle.pas", false, "Circular reference between ", 3},
  };
  for (const TCase& C : Cases) {
    TModuleListSetup Run;
    Run.Globals.Settings.ReportMissingIncludes = C.ReportMissingIncludes;
    kiv::TSourceModule& M = Run.Main(kFixtures + "/include/" + C.File);
    const std::string Error = Run.LoadAndParse(M);
    EXPECT_TRUE(Error.starts_with(C.ErrorStart) && (Error.empty() == (*C.ErrorStart == '\0'))) << C.File << ": " << Error;
    EXPECT_EQ(M.FileList.GetCount(), C.Files) << C.File;
    if (std::string(C.File) == "Cycle.pas") {
      EXPECT_NE(Error.find("CycleA.inc"), std::string::npos) << Error;
      EXPECT_NE(Error.find("CycleB.inc"), std::string::npos) << Error;
    }
  }
}

// A directive error in an include file, also one included by an include
// file, names that file and its own row, as a finding there is placed; so
// does a comment an include file leaves open, and a block it leaves open
// names the file.
TEST(SourceModule, PreScanErrorsNameTheIncludeFileAndItsRow) {
  struct TCase {
    const char* File;
    int32_t Faulty;  // the index of the include file in the module's list
    const char* Message;
  };
  const TCase Cases[] = {
      {"StrayEndif.pas", 1, "Invalid compiler directive: '$ENDIF' at row 3 in "},
      {"NestedStray.pas", 2, "Invalid compiler directive: '$ELSE' at row 2 in "},
      {"UnclosedComment.pas", 1, "Syntax error at row 2 in "},
      {"UnclosedIfdef.pas", 1, "$ENDIF directive missing in "},
  };
  for (const TCase& C : Cases) {
    TModuleListSetup Run;
    kiv::TSourceModule& M = Run.Main(kFixtures + "/include/" + C.File);
    const std::string Error = Run.LoadAndParse(M);
    ASSERT_GT(M.FileList.GetCount(), C.Faulty) << C.File;
    EXPECT_EQ(Error, C.Message + plat::ToNativePath(M.FileList.Get(C.Faulty))) << C.File;
  }
}

// Each module pre-scans its own copy of an include file's lines; the file
// the cache shares keeps its text.
TEST(SourceModule, IncludedLinesAreTheModulesOwnCopy) {
  TTempDir Dir("inccopy");
  const std::string First = Dir.Write("First.pas", "unit First;\ninterface\n{$I shared.inc}\nimplementation\nend.\n");
  const std::string Second = Dir.Write("Second.pas", "unit Second;\ninterface\n{$I shared.inc}\nimplementation\nend.\n");
  Dir.Write("shared.inc", "{ note } const Shared = 1; (* more\n*) const Other = 2;");
  TModuleListSetup Run;
  kiv::TSourceModule& A = Run.Main(First);
  ASSERT_EQ(Run.LoadAndParse(A), "");
  kiv::TSourceModule& B = Run.Main(Second, 1);
  ASSERT_EQ(Run.LoadAndParse(B), "");
  for (const kiv::TSourceModule* M : {&A, &B}) {
    EXPECT_EQ(M->Lines.LineTextAt(2), "  const Shared = 1; ");
    EXPECT_EQ(M->Lines.LineTextAt(3), " const Other = 2;");
  }
  ASSERT_EQ(A.FileList.GetCount(), 2);
  const kiv::TSourceFileTextPtr Shared = Run.Modules->IncludeFileCache().GetLines(A.FileList.Get(1));
  ASSERT_NE(Shared, nullptr);
  ASSERT_EQ(Shared->LineCount(), 2u);
  EXPECT_EQ(Shared->Line(0), "{ note } const Shared = 1; (* more");
  EXPECT_EQ(Shared->Line(1), "*) const Other = 2;");
}

TEST(SourceModule, IncludeFilesAreReadOncePerRun) {
  TTempDir Dir("incache");
  const std::string First = Dir.Write("First.pas", "unit First;\ninterface\n{$I shared.inc}\nimplementation\nend.\n");
  const std::string Second = Dir.Write("Second.pas", "unit Second;\ninterface\n{$I SHARED.INC}\nimplementation\nend.\n");
  Dir.Write("shared.inc", "const Shared = 1;\n");
  TModuleListSetup Run;
  kiv::TSourceModule& A = Run.Main(First);
  ASSERT_EQ(Run.LoadAndParse(A), "");
  fs::remove(Dir.Path / "shared.inc");
  // Still read for the second unit: the run keeps what it read. (The
  // locator does not find the file any more; a fresh name would fail.)
  Dir.Write("shared.inc", "const Changed = 2;\n");
  kiv::TSourceModule& B = Run.Main(Second, 1);
  ASSERT_EQ(Run.LoadAndParse(B), "");
  EXPECT_EQ(B.Lines.LineTextAt(2), "const Shared = 1;");
  EXPECT_EQ(Run.Modules->IncludeFileCache().Count(), 1u);
}

TEST(SourceModule, IncludesThatMultiplyStopWithAMessage) {
  // Each file includes the next one twice: 2^24 includes in all.
  TTempDir Dir("incbomb");
  const std::string Main = Dir.Write("Bomb.pas", "unit Bomb;\ninterface\n{$I b0.inc}\nimplementation\nend.\n");
  for (int I = 0; I < 24; ++I) {
    const std::string Next = "b" + std::to_string(I + 1) + ".inc";
    Dir.Write("b" + std::to_string(I) + ".inc", "{$I " + Next + "}\n{$I " + Next + "}\n");
  }
  Dir.Write("b24.inc", "const X = 1;\n");
  TModuleListSetup Run;
  kiv::TSourceModule& M = Run.Main(Main);
  const std::string Error = Run.LoadAndParse(M);
  EXPECT_TRUE(Error.starts_with("Too many included lines in Bomb")) << Error;
}

TEST(SourceModule, Utf16SourceWithAnsiIncludeReadsAsUtf8) {
  TTempDir Dir("enc");
  std::string Utf16 = "\xFF\xFE";
  for (char C : std::string("unit W;\r\n{$I ansi.inc}\r\nconst S = '\xE4';\r\n")) {
    Utf16 += C == '\xE4' ? '\xE4' : C;  // U+00E4 in UTF-16 LE is E4 00
    Utf16 += '\0';
  }
  const std::string Main = Dir.Write("W.pas", Utf16);
  Dir.Write("ansi.inc", "const A = '\xE9';\n");  // Windows-1252
  TModuleListSetup Run;
  Run.Modules->ParserFactory = nullptr;  // loading and pre-scan only
  kiv::TSourceModule& M = Run.Main(Main);
  ASSERT_EQ(Run.LoadAndParse(M), "");
  EXPECT_EQ(M.Lines.Encoding, kiv::TTextEncoding::Utf8);
  EXPECT_EQ(M.FileEncodings,
            (std::vector<kiv::TTextEncoding>{kiv::TTextEncoding::Unicode, kiv::TTextEncoding::Ansi}));
  EXPECT_EQ(M.Lines.LineTextAt(1), "const A = '\xC3\xA9';");
  EXPECT_EQ(M.Lines.LineTextAt(3), "const S = '\xC3\xA4';");
}

TEST(SourceModule, WalksUsesClausesAndStopsAtInterfaceCycles) {
  struct TCase {
    const char* Main;
    const char* Error;
    std::vector<std::string> Log;
  };
  const TCase Cases[] = {
      {"cycle3/A.pas", "Circular reference between A and C", {}},
      {"cycle2/A2.pas", "Circular reference between B2 and A2", {}},
      {"implcycle/X.pas", "", {"interface Y", "interface X", "implementation X", "implementation Y"}},
      // Units that use Y in their implementation, reached while Y waits for
      // its interface uses: Y's interface comes before their implementations,
      // and an interface use of Y behind such a unit is no cycle.
      {"backref/Y.pas",
       "",
       {"interface Z", "interface W", "interface Y", "implementation Y", "implementation W", "implementation Z"}},
      {"deepbackref/Y.pas",
       "",
       {"interface Z", "interface W", "interface Y", "interface X", "implementation Y", "implementation X",
        "implementation W", "implementation Z"}},
      {"shared/P.dpr",
       "",
       {"interface Shared", "implementation Shared", "interface U1", "implementation U1", "interface U2",
        "implementation U2", "interface P"}},
  };
  for (const TCase& C : Cases) {
    TModuleListSetup Run;
    kiv::TSourceModule& M = Run.Main(kFixtures + "/uses/" + C.Main);
    EXPECT_EQ(Run.LoadAndParse(M), C.Error) << C.Main;
    if (*C.Error == 0) {
      EXPECT_EQ(Run.Factory.Log, C.Log) << C.Main;
    }
  }
}

// Random projects of a few units, each using others in its interface and
// implementation: a run ends with "Circular reference" exactly when the
// interface uses of the units it reaches form a circle; otherwise every
// interface is parsed after the interfaces it uses, and every implementation
// after the interfaces of all the units its module uses.
TEST(SourceModule, RandomUnitGraphsEndAndKeepTheParseOrder) {
  TTempDir Dir("graphs");
  std::mt19937 Random(4);
  for (int Graph = 0; Graph < 300; ++Graph) {
    const int N = 2 + static_cast<int>(Random() % 6);
    std::vector<std::vector<int>> Intf(N), Impl(N);
    const fs::path Folder = Dir.Path / ("g" + std::to_string(Graph));
    fs::create_directories(Folder);
    const auto Name = [](int I) { return "U" + std::to_string(I); };
    for (int I = 0; I < N; ++I) {
      std::vector<int> Others;
      for (int J = 0; J < N; ++J) {
        if (J != I) Others.push_back(J);
      }
      std::shuffle(Others.begin(), Others.end(), Random);
      for (int J : Others) {
        const unsigned Pick = Random() % 10;
        if (Pick < 3) Intf[I].push_back(J);
        else if (Pick < 6) Impl[I].push_back(J);
      }
      const auto Clause = [&](const std::vector<int>& Uses) {
        std::string S;
        for (int J : Uses) S += (S.empty() ? "uses " : ", ") + Name(J);
        return S.empty() ? S : S + ";\n";
      };
      std::ofstream(Folder / (Name(I) + ".pas")) << "unit " << Name(I) << ";\ninterface\n" << Clause(Intf[I])
                                                 << "implementation\n" << Clause(Impl[I]) << "end.\n";
    }
    // The units reached from U0, and whether their interface uses circle.
    std::vector<bool> Reached(N, false);
    std::vector<int> Todo = {0};
    Reached[0] = true;
    while (!Todo.empty()) {
      const int I = Todo.back();
      Todo.pop_back();
      for (const auto* Uses : {&Intf[I], &Impl[I]}) {
        for (int J : *Uses) {
          if (!Reached[J]) Todo.push_back(J);
          Reached[J] = true;
        }
      }
    }
    std::vector<int> Mark(N, 0);  // 1 on the path, 2 done
    const std::function<bool(int)> Circles = [&](int I) {
      Mark[I] = 1;
      for (int J : Intf[I]) {
        if (Mark[J] == 1 || (Mark[J] == 0 && Circles(J))) return true;
      }
      Mark[I] = 2;
      return false;
    };
    bool Cycle = false;
    for (int I = 0; I < N && !Cycle; ++I) Cycle = Reached[I] && Mark[I] == 0 && Circles(I);

    TModuleListSetup Run;
    const std::string Error = Run.LoadAndParse(Run.Main((Folder / "U0.pas").string()));
    SCOPED_TRACE("graph " + std::to_string(Graph));
    if (Cycle) {
      EXPECT_TRUE(Error.starts_with("Circular reference between ")) << Error;
      continue;
    }
    ASSERT_EQ(Error, "");
    const std::vector<std::string>& Log = Run.Factory.Log;
    const auto At = [&](const std::string& Entry) {
      EXPECT_EQ(std::count(Log.begin(), Log.end(), Entry), 1) << Entry;
      return std::find(Log.begin(), Log.end(), Entry) - Log.begin();
    };
    for (int I = 0; I < N; ++I) {
      if (!Reached[I]) continue;
      const auto Interface = At("interface " + Name(I));
      const auto Implementation = At("implementation " + Name(I));
      EXPECT_LT(Interface, Implementation) << Name(I);
      for (int J : Intf[I]) EXPECT_LT(At("interface " + Name(J)), Interface) << Name(I) << " uses " << Name(J);
      for (const auto* Uses : {&Intf[I], &Impl[I]}) {
        for (int J : *Uses) EXPECT_LT(At("interface " + Name(J)), Implementation) << Name(I) << " uses " << Name(J);
      }
    }
  }
}

TEST(SourceModule, SharedUnitIsLoadedOnceAndSystemIsIndexOne) {
  TModuleListSetup Run;
  kiv::TSourceModule& P = Run.Main(kFixtures + "/uses/shared/P.dpr");
  ASSERT_EQ(Run.LoadAndParse(P), "");
  const kiv::TSourceModuleList& L = *Run.Modules;
  EXPECT_EQ(P.ModIdx, 0);
  EXPECT_TRUE(P.IsProgram);
  EXPECT_EQ(L.Name(1), "System");
  EXPECT_FALSE(L.Module(1).Loaded);
  EXPECT_EQ(Run.CountNamed("Shared"), 1);
  const int32_t U1 = L.IndexOf("U1"), U2 = L.IndexOf("U2"), Shared = L.IndexOf("Shared");
  EXPECT_EQ(L.UsedUnits(U1, false), (std::vector<kiv::TModIndex>{1, Shared}));
  EXPECT_EQ(L.UsedUnits(U2, false), (std::vector<kiv::TModIndex>{1, Shared}));
  EXPECT_EQ(L.UsedUnits(U2, true), (std::vector<kiv::TModIndex>{U1}));
  EXPECT_EQ(L.UsedUnits(0, false), (std::vector<kiv::TModIndex>{1, U1, U2}));
  // Parsed modules give up their parsers; the uses and parse flags stay.
  EXPECT_EQ(L.Module(Shared).Parser(), nullptr);
  EXPECT_TRUE(L.Module(Shared).ImplementationParsed);
  ASSERT_EQ(Run.Globals.Collected.ParsedModuleNames.size(), 4u);
  EXPECT_EQ(Run.Globals.Collected.ParsedModuleNames[3].Name, "P");
}

TEST(SourceModule, TwoNamesOfOneFileGiveOneLoadedModule) {
  TModuleListSetup Run;
  kiv::TSourceModule& P = Run.Main(kFixtures + "/uses/samefile/P.dpr");
  ASSERT_EQ(Run.LoadAndParse(P), "");
  const kiv::TSourceModuleList& L = *Run.Modules;
  const int32_t U1 = L.IndexOf("U1"), Other = L.IndexOf("Other");
  ASSERT_GE(Other, 0);
  EXPECT_TRUE(L.Module(U1).Loaded);
  EXPECT_FALSE(L.Module(Other).Loaded);
  EXPECT_EQ(L.Module(Other).ModIdx, U1);
  EXPECT_EQ(L.UsedUnits(0, false), (std::vector<kiv::TModIndex>{1, U1, U1}));
}

// A project that names a unit at a file that is not there (its units moved)
// finds the unit by its name, as a unit named without a file: on the search
// path or beside the project. A unit found nowhere stays unloaded; a file
// that is there but lies in a not-loaded folder stays refused, though a file
// of its name is on the search path; the folder of the missing file is
// searched for nothing.
TEST(SourceModule, UnitNamedAtAMissingFileIsLookedUpByItsName) {
  TTempDir Dir("moved");
  for (const char* Sub : {"old", "lib", "skip"}) fs::create_directories(Dir.Path / Sub);
  const std::string Unit = "unit %;\ninterface\nimplementation\nend.\n";
  auto UnitText = [&Unit](const std::string& Name) {
    std::string Text = Unit;
    Text.replace(Text.find('%'), 1, Name);
    return Text;
  };
  Dir.Write("lib/Moved.pas", UnitText("Moved"));
  Dir.Write("Beside.pas", UnitText("Beside"));
  Dir.Write("skip/Kept.pas", UnitText("Kept"));
  Dir.Write("lib/Kept.pas", UnitText("Kept"));
  const std::string Main = Dir.Write(
      "P.dpr",
      "program P;\nuses\n  Moved in 'old\\Moved.pas',\n  Beside in '..\\..\\source\\BESIDE.PAS',\n"
      "  Gone in 'old\\Gone.pas',\n  Kept in 'skip\\Kept.pas';\nbegin\nend.\n");
  TModuleListSetup Run;
  Run.Globals.Settings.SearchPath = (Dir.Path / "lib").string();
  kiv::DelimitedTextToCheckedList((Dir.Path / "skip").string(), *Run.Globals.Settings.SkippedFolders, false);
  kiv::TSourceModule& P = Run.Main(Main);
  ASSERT_EQ(Run.LoadAndParse(P), "");
  const kiv::TSourceModuleList& L = *Run.Modules;
  const struct {
    const char* Name;
    std::string File;  // empty: not loaded
  } Cases[] = {{"Moved", (Dir.Path / "lib/Moved.pas").string()},
               {"Beside", (Dir.Path / "Beside.pas").string()},
               {"Gone", ""},
               {"Kept", ""}};
  for (const auto& C : Cases) {
    const int32_t At = L.IndexOf(C.Name);
    ASSERT_GE(At, 0) << C.Name;
    const kiv::TSourceModule& M = L.Module(At);
    EXPECT_EQ(M.Loaded, !C.File.empty()) << C.Name;
    if (M.Loaded && M.FileList.GetCount() > 0) {
      EXPECT_EQ(plat::ToNativePath(M.FileList.Get(0)), C.File) << C.Name;
    }
    for (int32_t I = 0; I < M.Folders.GetCount(); ++I)
      EXPECT_NE(plat::ToNativePath(M.Folders.Get(I)), (Dir.Path / "old").string()) << C.Name;
  }
}

TEST(SourceModule, LongChainOfUnitsKeepsItsDepths) {
  // Each unit uses the next one: the walk goes 300 modules deep, and no
  // module deeper than 255 counts as the main module again.
  TTempDir Dir("chain");
  constexpr int kUnits = 300;
  for (int I = 0; I < kUnits; ++I) {
    const std::string Name = "U" + std::to_string(I);
    const std::string Uses = I + 1 < kUnits ? "uses U" + std::to_string(I + 1) + ";\n" : "";
    Dir.Write(Name + ".pas", "unit " + Name + ";\ninterface\n" + Uses + "implementation\nend.\n");
  }
  TModuleListSetup Run;
  kiv::TSourceModule& Main = Run.Main((Dir.Path / "U0.pas").string());
  ASSERT_EQ(Run.LoadAndParse(Main), "");
  EXPECT_EQ(Run.Modules->Count(), kUnits + 1);  // and System
  EXPECT_EQ(Run.Modules->Module(Run.Modules->IndexOf("U299")).Depth, 255);
  ASSERT_EQ(Run.Modules->MainModuleUses.GetCount(), 2);
  EXPECT_EQ(Run.Modules->MainModuleUses.Get(1), "U1");
  EXPECT_EQ(Run.Factory.Log.front(), "interface U299");
  EXPECT_EQ(Run.Factory.Log.back(), "implementation U0");
}

TEST(SourceModule, ModuleFilterModes) {
  struct TCase {
    uint8_t Mode;
    std::vector<std::string> Loaded;
  };
  const TCase Cases[] = {
      {0, {"P", "U1", "Shared", "U2"}},
      {1, {"P", "U1", "U2"}},
      {2, {"P"}},
  };
  for (const TCase& C : Cases) {
    TModuleListSetup Run;
    Run.Globals.Settings.ModuleFilterMode = C.Mode;
    ASSERT_EQ(Run.LoadAndParse(Run.Main(kFixtures + "/uses/shared/P.dpr")), "");
    std::vector<std::string> Loaded;
    for (int32_t I = 0; I < Run.Modules->Count(); ++I) {
      if (Run.Modules->Module(I).Loaded) Loaded.push_back(Run.Modules->Name(I));
    }
    EXPECT_EQ(Loaded, C.Loaded) << int(C.Mode);
  }
}

TEST(SourceModule, UnitFoundUnderANamespaceTakesTheQualifiedName) {
  TModuleListSetup Run;
  kiv::TNamespaceHandler* Ns = Run.Globals.NamespaceHandler.get();
  ASSERT_NE(Ns, nullptr);
  Ns->NamespacePrefixes().Add("Winapi");
  Ns->NamespacePrefixes().Add("System");
  kiv::TSourceModule& M = Run.Main(kFixtures + "/uses/ns/Main.pas");
  ASSERT_EQ(Run.LoadAndParse(M), "");
  const kiv::TSourceModuleList& L = *Run.Modules;
  const int32_t SysUtils = L.IndexOf("SysUtils");
  ASSERT_GE(SysUtils, 0);
  EXPECT_EQ(L.Module(SysUtils).ModuleName, "System.SysUtils");
  EXPECT_EQ(L.Module(SysUtils).QualifiedName, "System.SysUtils");
  EXPECT_TRUE(L.Module(SysUtils).Loaded);
  EXPECT_EQ(M.InterfaceUseNames.Get(1), "System.SysUtils");
  // The qualified name used later is an alias that lends the module's index.
  const int32_t Alias = L.IndexOf("System.SysUtils");
  ASSERT_GE(Alias, 0);
  EXPECT_TRUE(L.Module(Alias).IsAlias);
  EXPECT_EQ(L.Module(Alias).ModIdx, SysUtils);
  EXPECT_EQ(L.UsedUnits(L.IndexOf("Other"), false), (std::vector<kiv::TModIndex>{1, SysUtils}));
  EXPECT_EQ(kiv::ModuleNameOfLoc(L, {SysUtils, 0}), "System.SysUtils");
}

// Writes one unit file per entry: the unit's name, then what its interface
// and its implementation uses clauses name ("" for no clause).
struct TUnitText {
  const char* Name;
  const char* InterfaceUses;
  const char* ImplementationUses;
};
void WriteUnits(const TTempDir& Dir, std::initializer_list<TUnitText> Units) {
  for (const TUnitText& U : Units) {
    std::string Text = std::string("unit ") + U.Name + ";\ninterface\n";
    if (*U.InterfaceUses != 0) Text += std::string("uses ") + U.InterfaceUses + ";\n";
    Text += "implementation\n";
    if (*U.ImplementationUses != 0) Text += std::string("uses ") + U.ImplementationUses + ";\n";
    Dir.Write(std::string(U.Name) + ".pas", Text + "end.\n");
  }
}

// The place of Entry in Log, which holds it once.
std::ptrdiff_t PlaceOfOnlyEntry(const std::vector<std::string>& Log, const std::string& Entry) {
  EXPECT_EQ(std::count(Log.begin(), Log.end(), Entry), 1) << Entry;
  return std::find(Log.begin(), Log.end(), Entry) - Log.begin();
}

// The module that the entry Name of the uses list of the loaded module Unit
// (its name as it was found under) stands for; null when there is none.
const kiv::TSourceModule* UsedModule(const kiv::TSourceModuleList& L, const char* Unit, const char* Name,
                                     bool Implementation) {
  for (int32_t I = 0; I < L.Count(); ++I) {
    const kiv::TSourceModule& M = L.Module(I);
    if (!M.Loaded || !kiv::AnsiSameText(M.ModuleName, Unit)) continue;
    for (const kiv::TNamedModule& Used : Implementation ? M.ImplementationUses : M.InterfaceUses) {
      if (kiv::AnsiSameText(Used.Name, Name) && Used.ModIdx >= 0) return &L.Module(Used.ModIdx);
    }
    return nullptr;
  }
  return nullptr;
}

// Each name of a loaded unit's interface uses stands for the module Taken,
// or (Taken null) for a unit not found.
struct TTakenCase {
  const char* Unit;
  const char* Name;
  const char* Taken;
};
void ExpectInterfaceUsesTaken(const kiv::TSourceModuleList& L, std::initializer_list<TTakenCase> Cases) {
  for (const TTakenCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Unit) + " uses " + Case.Name);
    const kiv::TSourceModule* Used = UsedModule(L, Case.Unit, Case.Name, false);
    EXPECT_NE(Used, nullptr);
    if (Used == nullptr) continue;
    if (Case.Taken == nullptr) {
      EXPECT_FALSE(Used->Loaded);
    } else {
      EXPECT_TRUE(Used->Loaded);
      EXPECT_EQ(Used->ModuleName, Case.Taken);
    }
  }
}

// A name used by a unit is tried under the unit's own namespace, but never
// so that the unit uses itself or that units wait for each other's
// interfaces: such a candidate is passed over, and a name found nowhere
// else is a unit not found. Through an implementation uses clause the same
// candidate is taken.
TEST(SourceModule, UnitNamespaceCandidateNeverUsesItselfOrClosesACircle) {
  TTempDir Dir("ownns");
  WriteUnits(Dir, {{"a.b.variants", "a.b.base", ""},
                   {"a.b.base", "variants, sysutils", ""},
                   {"a.b.own", "own", ""},
                   {"a.b.impl", "a.b.later", ""},
                   {"a.b.later", "", "impl"},
                   {"a.b.other", "tools", ""},
                   {"a.b.tools", "", ""}});
  Dir.Write("P.dpr", "program P;\nuses a.b.variants, a.b.own, a.b.impl, a.b.other;\nbegin\nend.\n");
  TModuleListSetup Run;
  ASSERT_EQ(Run.LoadAndParse(Run.Main((Dir.Path / "P.dpr").string())), "");
  const kiv::TSourceModuleList& L = *Run.Modules;
  const auto UsedBy = [&](const char* Unit, const char* Name, bool Implementation) {
    return UsedModule(L, Unit, Name, Implementation);
  };
  const kiv::TSourceModule* Variants = UsedBy("a.b.base", "variants", false);
  ASSERT_NE(Variants, nullptr);
  EXPECT_FALSE(Variants->Loaded);
  EXPECT_NE(Variants->ModIdx, L.IndexOf("a.b.variants"));
  const kiv::TSourceModule* Own = UsedBy("a.b.own", "own", false);
  ASSERT_NE(Own, nullptr);
  EXPECT_FALSE(Own->Loaded);
  EXPECT_NE(Own->ModIdx, L.IndexOf("a.b.own"));
  const kiv::TSourceModule* Impl = UsedBy("a.b.later", "impl", true);
  ASSERT_NE(Impl, nullptr);
  EXPECT_EQ(Impl->ModIdx, L.IndexOf("a.b.impl"));
  const kiv::TSourceModule* Tools = UsedBy("a.b.other", "a.b.tools", false);
  ASSERT_NE(Tools, nullptr);
  EXPECT_TRUE(Tools->Loaded);
  // Each unit's interface once, the base before the unit that uses it.
  const std::vector<std::string>& Log = Run.Factory.Log;
  const auto At = [&](const std::string& Entry) { return PlaceOfOnlyEntry(Log, Entry); };
  EXPECT_LT(At("interface a.b.base"), At("interface a.b.variants"));
}

// The same when the unit-namespace candidate is not loaded yet: its
// interface uses clause is read first, and the candidate is passed over when
// that clause names a unit whose interface is being read on the way to it
// (by its full name, or by a short name under the candidate's namespace).
// A candidate that names such a unit only in its implementation is taken.
// A candidate read so is loaded once as a module, or never.
TEST(SourceModule, UnitNamespaceCandidateWhoseInterfaceClosesACircleIsPassedOver) {
  TTempDir Dir("ownnsfirst");
  WriteUnits(Dir, {{"a.b.base", "variants, sysutils", ""},
                   {"a.b.variants", "a.b.base", ""},
                   {"a.b.c", "d", ""},
                   {"a.b.d", "e", ""},
                   {"a.b.e", "c", ""},
                   {"a.b.x", "y", ""},
                   {"a.b.y", "", "x"}});
  Dir.Write("P.dpr", "program P;\nuses a.b.base, a.b.variants, a.b.c, a.b.x;\nbegin\nend.\n");
  TModuleListSetup Run;
  ASSERT_EQ(Run.LoadAndParse(Run.Main((Dir.Path / "P.dpr").string())), "");
  const kiv::TSourceModuleList& L = *Run.Modules;
  ExpectInterfaceUsesTaken(L, {{"a.b.base", "variants", nullptr},
                               {"a.b.c", "a.b.d", "a.b.d"},
                               {"a.b.d", "e", nullptr},
                               {"a.b.x", "a.b.y", "a.b.y"}});
  EXPECT_EQ(UsedModule(L, "a.b.variants", "a.b.base", false), &L.Module(L.IndexOf("a.b.base")));
  const std::vector<std::string>& Log = Run.Factory.Log;
  const auto At = [&](const std::string& Entry) { return PlaceOfOnlyEntry(Log, Entry); };
  EXPECT_LT(At("interface a.b.base"), At("interface a.b.variants"));
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "interface a.b.e"), 0);
  const std::vector<std::string>& M = Run.Messages;
  EXPECT_EQ(std::count(M.begin(), M.end(), "Loading a.b.variants.pas"), 1);
  EXPECT_EQ(std::count(M.begin(), M.end(), "Loading a.b.e.pas"), 0);
}

// A short name never stands for a unit that the same unit names by its full
// name in its uses clauses: whether the short name comes first (the
// candidate not loaded yet, and itself using the short name) or last (the
// candidate loaded already), it is another unit, here one not found.
TEST(SourceModule, UnitNamespaceCandidateNamedInTheSameUsesIsPassedOver) {
  TTempDir Dir("ownnsnamed");
  WriteUnits(Dir, {{"a.b.variants", "variants, a.b.base", ""},
                   {"a.b.base", "", ""},
                   {"a.b.first", "variants, a.b.variants", ""},
                   {"a.b.last", "a.b.base, base", ""}});
  Dir.Write("P.dpr", "program P;\nuses a.b.first, a.b.last;\nbegin\nend.\n");
  TModuleListSetup Run;
  ASSERT_EQ(Run.LoadAndParse(Run.Main((Dir.Path / "P.dpr").string())), "");
  const kiv::TSourceModuleList& L = *Run.Modules;
  ExpectInterfaceUsesTaken(L, {{"a.b.first", "variants", nullptr},
                               {"a.b.first", "a.b.variants", "a.b.variants"},
                               {"a.b.variants", "variants", nullptr},
                               {"a.b.last", "base", nullptr},
                               {"a.b.last", "a.b.base", "a.b.base"}});
  const std::vector<std::string>& M = Run.Messages;
  EXPECT_EQ(std::count(M.begin(), M.end(), "Loading a.b.variants.pas"), 1);
}

TEST(SourceModule, ReportedModulesAndSuppressedLocations) {
  const std::string Root = kFixtures + "/locate";
  struct TCase {
    const char* Entry;
    bool Subfolders;
    bool Reported;
  };
  const TCase Cases[] = {
      {"/lib1", false, false},        {"", true, false},     {"", false, true},
      {"/lib1/*.pas", false, false},  {"/lib1/Other*.pas", false, true},
      {"/LIB1/", false, false},
  };
  for (const TCase& C : Cases) {
    TModuleListSetup Run;
    const std::string Entry = *C.Entry == '\0' ? Root : Root + C.Entry;
    Run.Globals.Settings.ExcludedFolders->AddObject(std::string(), reinterpret_cast<void*>(kiv::CheckedItemMark));
    Run.Globals.Settings.ExcludedFolders->AddObject(
        Entry, C.Subfolders ? reinterpret_cast<void*>(kiv::CheckedItemMark) : nullptr);
    kiv::TSourceModule& M = Run.Main(Root + "/lib1/UnitA.pas", 1);
    M.FileList.Add(Root + "/lib1/UnitA.pas");
    M.DecideReported();
    EXPECT_EQ(M.Reported, C.Reported) << C.Entry << (C.Subfolders ? "<+>" : "");
  }

  TModuleListSetup Run;
  Run.Globals.Settings.SuppressionEnabled = true;
  Run.Globals.Settings.SuppressionMarker = "VRTOFF";
  Run.Modules->ReportCodeToSection = [](std::string_view Code) -> uint8_t { return Code == "CONV" ? 8 : 0; };
  kiv::TSourceModule& Main = Run.Main("C:\\src\\M.pas");
  Main.FileList.Add("C:\\src\\M.pas");
  for (const char* Text : {"begin", "  x := 1; // VRTOFF", "  y := 2; // VRTOFF CONV3", "else", "  z := 3;"}) {
    Main.Lines.AddLine(Text, 0, Main.Lines.Count());
  }
  Main.Lines.ScanLines();
  Main.DecideReported();
  const kiv::TSourceModuleList& L = *Run.Modules;
  EXPECT_EQ(kiv::SourceLineTextAt(L, {0, 0}, true), "x := 1;");
  EXPECT_EQ(kiv::SourceLineTextAt(L, {0, 3}, true), "z := 3;");
  EXPECT_EQ(kiv::SourceLineTextAt(L, {0, 3}, false), "else");
  EXPECT_EQ(kiv::SourceLineTextAt(L, {0, -1}, true), "");
  EXPECT_TRUE(kiv::IsLocReported(L, {0, 0}));
  EXPECT_FALSE(kiv::IsLocReported(L, {0, 1}));
  EXPECT_FALSE(kiv::IsLocReported(L, {1, 0}));
  EXPECT_FALSE(kiv::IsLocReported(L, kiv::NoLoc));
  EXPECT_FALSE(kiv::IsReportSuppressedAt(L, {0, 2}, 0, 3));  // section 0 ignores the items
  EXPECT_TRUE(kiv::IsReportSuppressedAt(L, {0, 2}, 8, 3));
  EXPECT_FALSE(kiv::IsReportSuppressedAt(L, {0, 2}, 8, 4));
  EXPECT_TRUE(kiv::IsCheckSuppressedAt(L, {5, 0}, 8, 3));  // beyond the module list
  EXPECT_TRUE(kiv::IsModuleReported(L, 0));
  EXPECT_FALSE(kiv::IsModuleReported(L, -1));
}

// A parser that uses its statement buffer as the module's parser does: one
// buffer replaying the module's token stream, recording for its module while
// the module is reported, fed with the implementation part and dropped after it.
class TRecordingParser : public kivtest::TUsesOnlyParser {
 public:
  TRecordingParser(kiv::TSourceModule& Module, kivtest::TUsesOnlyParserFactory& Factory)
      : TUsesOnlyParser(Module, Factory),
        FModule(Module),
        FBuf(std::make_unique<kiv::TStatementBuf>(*Module.Globals().Names)) {}

  void SetRecording(bool On) override {
    FBuf->CheckDuplicates = On;
    FBuf->Module = &FModule;
  }
  void ParseImplementation(std::string_view Text) override {
    TUsesOnlyParser::ParseImplementation(Text);
    FBuf->Attach(FModule.Tokens());
    if (!FBuf->SkipToImplementation()) return;
    kiv::TToken Kind = kiv::toNone;
    uint8_t Id = 0;
    std::string_view Token;
    int32_t Line = 0;
    while (Kind != kiv::toEndOfFile) FBuf->NextToken(Kind, Id, Token, Line);
  }
  void FreeStatementBuf() override { FBuf.reset(); }

 private:
  kiv::TSourceModule& FModule;
  std::unique_ptr<kiv::TStatementBuf> FBuf;
};

struct TRecordingParserFactory : kivtest::TUsesOnlyParserFactory {
  using TUsesOnlyParserFactory::TUsesOnlyParserFactory;
  std::unique_ptr<kiv::IModuleParser> CreateParser(kiv::TSourceModule& Module, kiv::TSourceObjectEntry*) override {
    return std::make_unique<TRecordingParser>(Module, *this);
  }
};

TEST(SourceModule, RepeatedStatementsBecomeDuplicateLinesOfTheirModule) {
  TTempDir Dir("duplines");
  const std::string Main = Dir.Write("Main.pas",
                                     "unit Main;\ninterface\nuses Other;\nimplementation\nprocedure P;\nbegin\n"
                                     "  x := x + 1;\n"
                                     "  x := x + 1;\n"           // file line 7
                                     "  y := 2; // VRTOFF\n"
                                     "  y := 2;\n"               // 9: the statement it repeats is suppressed
                                     "end;\nend.\n");
  Dir.Write("Other.pas",
            "unit Other;\ninterface\nimplementation\n{$I consts.inc}\nprocedure Q;\nbegin\n"
            "  z := 1;\n"
            "  z := 1;\n"                           // file line 7, position 9
            "  a := 1;\n"
            "  a := 1; // VRTOFF STWA47\n"          // 9 (11): the duplicate-lines check suppressed
            "  b := 1;\n"
            "  b := 1; // VRTOFF STWA46\n"          // 11 (13): another check suppressed
            "end;\nend.\n");
  // Two lines in place of the include directive's one, and the directive's
  // (empty) rest: positions of Other run two ahead of its file lines.
  Dir.Write("consts.inc", "const A = 1;\nconst B = 2;\n");

  using TPairs = std::vector<std::pair<int32_t, int32_t>>;
  struct TCase {
    bool Suppression;
    TPairs Expected;  // (module index, line position), in parse order: Other before Main
  };
  const TCase Cases[] = {
      {true, {{2, 9}, {2, 13}, {0, 7}}},
      {false, {{2, 9}, {2, 11}, {2, 13}, {0, 7}, {0, 9}}},
  };
  for (const TCase& C : Cases) {
    TModuleListSetup Run;
    TRecordingParserFactory Factory{119};
    Run.Modules->ParserFactory = &Factory;
    Run.Globals.Settings.SuppressionEnabled = C.Suppression;
    Run.Globals.Settings.SuppressionMarker = "VRTOFF";
    Run.Modules->ReportCodeToSection = [](std::string_view Code) -> uint8_t { return Code == "STWA" ? 4 : 0; };
    ASSERT_EQ(Run.LoadAndParse(Run.Main(Main)), "");
    ASSERT_EQ(Run.Modules->IndexOf("Other"), 2);
    TPairs Recorded;
    for (const kiv::TDuplicateLine& D : Run.Globals.Collected.DuplicateLines) {
      Recorded.emplace_back(D.ModuleIndex, D.Line);
    }
    EXPECT_EQ(Recorded, C.Expected) << "suppression " << C.Suppression;

    const kiv::TSourceModule& Other = Run.Modules->Module(2);
    EXPECT_EQ(Other.RecordedLineText(9), "z := 1;");
    EXPECT_EQ(Other.RecordedLineText(-1), "");
    EXPECT_EQ(Other.RecordedLineText(Other.Lines.Count()), "");
  }
}

}  // namespace
