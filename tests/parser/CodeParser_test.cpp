// The code parser's module structure: module blocks and their kinds, the
// empty-interface and empty-block records, the overload chain of
// directives, and hint directives on a unit.
#include "parser/CodeParser.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "flow/CodeStructures.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "parser/ParserContext.h"
#include "analysis/ProjectParse.h"
#include "source/SourceModules.h"

namespace {

namespace fs = std::filesystem;
using namespace kiv;

// Source files in a fresh folder, the first one parsed by a run of its own.
class TProject {
 public:
  using TFiles = std::vector<std::pair<std::string, std::string>>;
  explicit TProject(const TFiles& Files) {
    static int Serial = 0;
    FDir = fs::temp_directory_path() / ("kiv_frame_" + std::to_string(::getpid()) + "_" + std::to_string(++Serial));
    fs::create_directories(FDir);
    for (const auto& [Name, Text] : Files) {
      fs::create_directories((FDir / Name).parent_path());
      std::ofstream(FDir / Name, std::ios::binary) << Text;
    }
    FRun = std::make_unique<TProjectParse>(TProjectParseOptions{});
    Result = FRun->Parse((FDir / Files.front().first).string());
  }
  ~TProject() {
    FRun.reset();
    std::error_code Ignored;
    fs::remove_all(FDir, Ignored);
  }
  TSourceModule& Main() const { return *FRun->MainModule(); }
  TAnalysisGlobals& Globals() const { return FRun->Globals(); }
  std::string Path(const std::string& Name) const { return (FDir / Name).string(); }
  std::string Errors() const {
    std::string S;
    for (const TParsedModule& M : Result.Modules)
      if (!M.Ok) S += M.Error + "\n";
    return S;
  }
  // The kinds of the main module's module blocks, in order.
  std::vector<int> BlockKinds() const {
    std::vector<int> Kinds;
    for (const TAbsSubprog* S : Main().Subprogs)
      if (S->ElemClass() == TElemClass::ModuleBlock) Kinds.push_back(static_cast<const TModuleBlock*>(S)->BlockKind());
    return Kinds;
  }
  std::vector<std::string> Dump() const { return FRun->DumpMainModule(); }
  // The kinds of the blocks without a statement, in order.
  std::vector<TBlockKind> StatementlessBlocks() const {
    std::vector<TBlockKind> Kinds;
    if (const TCodeStructures* R = Globals().CodeStructures.get())
      for (const TStatementlessBlock& B : R->StatementlessBlocks) Kinds.push_back(B.Kind);
    return Kinds;
  }

  TProjectParseResult Result;

 private:
  fs::path FDir;
  std::unique_ptr<TProjectParse> FRun;
};

TEST(ModuleBlocks, KindsAndEmptyBlocks) {
  struct TCase {
    const char* File;
    const char* Source;
    std::vector<int> Kinds;
    std::vector<TBlockKind> Statementless;
  } const Cases[] = {
      {"P.dpr", "program P;\nbegin\nend.\n", {efMain_Block}, {TBlockKind::ModuleBlock}},
      {"P.dpr", "program P;\nvar X: Integer;\nbegin\n  X := 1;\nend.\n", {efMain_Block}, {}},
      // A library's main block runs when it is loaded: kept apart from a program's.
      {"L.dpr", "library L;\nbegin\nend.\n", {efInit_Block}, {TBlockKind::LibraryBlock}},
      {"L.dpr", "library L;\nprocedure P;\nbegin\nend;\nbegin\nend.\n", {efInit_Block},
       {TBlockKind::RoutineBody, TBlockKind::LibraryBlock}},
      // A unit's begin part is its initialization.
      {"U.pas", "unit U;\ninterface\nimplementation\nvar X: Integer;\nbegin\n  X := 1;\nend.\n", {efInit_Block}, {}},
      {"U.pas", "unit U;\ninterface\nimplementation\nvar X: Integer;\ninitialization\n  X := 1;\nfinalization\n  X := 2;\nend.\n",
       {efInit_Block, efFinal_Block}, {}},
      {"U.pas", "unit U;\ninterface\nimplementation\nend.\n", {}, {}},
  };
  for (const TCase& Case : Cases) {
    const TProject P(TProject::TFiles{{Case.File, Case.Source}});
    ASSERT_EQ(P.Errors(), "") << Case.Source;
    EXPECT_EQ(P.BlockKinds(), Case.Kinds) << Case.Source;
    EXPECT_EQ(P.StatementlessBlocks(), Case.Statementless) << Case.Source;
  }
}

TEST(ModuleBlocks, InitializationAndFinalizationCloseInTurn) {
  const TProject P(TProject::TFiles{{"U.pas",
                     "unit U;\ninterface\nimplementation\nvar X: Integer;\ninitialization\n  X := 1;\n\nfinalization\n"
                     "  X := 2;\nend.\n"}});
  ASSERT_EQ(P.Errors(), "");
  const TSourceModule& M = P.Main();
  ASSERT_EQ(M.Subprogs.size(), 2u);
  // Positions are the lines of the pre-scanned text, from 0.
  EXPECT_EQ(M.SubprogStarts, (std::vector<int32_t>{4, 7}));
  EXPECT_EQ(M.SubprogEnds, (std::vector<int32_t>{7, 9}));
  EXPECT_EQ(M.Subprogs[0]->CodeBeginsLoc.Position, 4);
}

// The routine around a line is the first body in begin order that holds it,
// met before a body that begins after the line: an outer routine's body is
// listed before its nested routines' and ends after them.
TEST(ModuleBlocks, RoutineAroundEachLineIsTheFirstBodyHoldingItInBeginOrder) {
  const TProject P(TProject::TFiles{{"U.pas",
                     "unit U;\ninterface\nimplementation\nprocedure A;\n  procedure B;\n  begin\n  end;\n"
                     "  procedure C;\n    procedure D;\n    begin\n    end;\n  begin\n  end;\nbegin\n  B;\n  C;\nend;\n\n"
                     "procedure E;\nbegin\nend;\ninitialization\nend.\n"}});
  ASSERT_EQ(P.Errors(), "");
  const TSourceModule& M = P.Main();
  ASSERT_GE(M.Subprogs.size(), 5u);
  const auto Walk = [&M](int32_t Line) -> TAbsSubprog* {
    for (size_t I = 0; I < M.Subprogs.size(); ++I) {
      if (M.SubprogStarts[I] > Line) return nullptr;
      if (M.SubprogEnds[I] >= Line) return M.Subprogs[I];
    }
    return nullptr;
  };
  for (int32_t Line = -1; Line <= 25; ++Line) EXPECT_EQ(M.SubprogBodyAt(Line), Walk(Line)) << Line;
}

// A routine implemented twice without overload (branches of a conditional
// both active, an include file, broken code): the second body is a routine
// of its own of that name, a method's of the method's type, with its own
// locals; the bodies between the two, and the code after the second, are
// read as they stand. The second bodies here are in the unit or in include
// files of their own.
TEST(ModuleBlocks, SecondBodyOfOneRoutineLeavesTheCodeBetweenToItsRoutine) {
  const char* Head =
      "unit U;\ninterface\ntype TC = class procedure M; end;\nprocedure Foo;\nimplementation\n"
      "procedure Foo;\nvar X: Integer;\nbegin\n  X := 1;\nend;\n"
      "procedure Bar;\nbegin\n  Foo;\nend;\n"
      "procedure TC.M;\nbegin\n  Bar;\nend;\n";
  const char* Second =
      "procedure Foo;\nvar Y: Integer;\nbegin\n  Y := 2;\nend;\n"
      "procedure TC.M;\nvar Z: Integer;\nbegin\n  Z := 3;\nend;\n";
  const std::string Tail = "initialization\n  Bar;\nend.\n";
  const TProject::TFiles Shapes[] = {
      {{"U.pas", std::string(Head) + Second + Tail}},
      {{"U.pas", std::string(Head) + "{$I A.inc}\n" + Tail},
       {"A.inc", Second}},
      {{"U.pas", std::string(Head) + "{$I A.inc}\n{$I B.inc}\n" + Tail},
       {"A.inc", "procedure Foo;\nvar Y: Integer;\nbegin\n  Y := 2;\nend;\n"},
       {"B.inc", "procedure TC.M;\nvar Z: Integer;\nbegin\n  Z := 3;\nend;\n"}},
  };
  for (const TProject::TFiles& Files : Shapes) {
    const TProject P(Files);
    ASSERT_EQ(P.Errors(), "") << Files[0].second;
    const TSourceModule& M = P.Main();
    // Lines from 0 of the pre-scanned text, an include file's where it is named.
    TAbsSubprog* Foo = M.SubprogBodyAt(8);
    TAbsSubprog* Bar = M.SubprogBodyAt(12);
    TAbsSubprog* Method = M.SubprogBodyAt(16);
    TAbsSubprog* Foo2 = M.SubprogBodyAt(21);
    TAbsSubprog* Method2 = M.SubprogBodyAt(27);
    ASSERT_TRUE(Foo && Bar && Method && Foo2 && Method2) << Files[0].second;
    EXPECT_EQ(Foo->GetName(), "Foo");
    EXPECT_EQ(Bar->GetName(), "Bar");
    EXPECT_EQ(Method->GetName(), "M");
    EXPECT_EQ(Foo2->GetName(), "Foo");
    EXPECT_EQ(Method2->GetName(), "M");
    EXPECT_NE(Foo2, Foo);
    EXPECT_NE(Method2, Method);
    EXPECT_EQ(Method2->Owner, Method->Owner);
    EXPECT_EQ(Foo->CodeEndsLoc.Position, 9);
    EXPECT_EQ(Method->CodeEndsLoc.Position, 17);
    EXPECT_EQ(Foo2->CodeEndsLoc.Position, 22);
    // The unit's initialization after them is read as its own block.
    ASSERT_EQ(M.Subprogs.size(), 6u);
    EXPECT_EQ(M.Subprogs.back()->ElemClass(), TElemClass::ModuleBlock);
    EXPECT_EQ(M.SubprogBodyAt(M.SubprogEnds.back() - 1), M.Subprogs.back());
    // Each body's locals are its own routine's.
    for (const auto& Local : {std::pair{"X", Foo}, std::pair{"Y", Foo2}, std::pair{"Z", Method2}}) {
      const std::string_view Name = Local.first;
      const auto* Owner = Local.second;
      const TIdList* Vars = P.Globals().SymbolLists.Get(slVariables);
      ASSERT_NE(Vars, nullptr);
      const auto It = std::find_if(Vars->Items.begin(), Vars->Items.end(), [&](const TAbsElement* E) {
        return AsBase(const_cast<TAbsElement*>(E))->GetName() == Name;
      });
      ASSERT_NE(It, Vars->Items.end()) << Name;
      EXPECT_EQ(AsBase(*It)->SubprogOwner, Owner) << Name;
    }
  }
}

TEST(ModuleStructure, EmptyInterface) {
  struct TCase {
    const char* Source;
    bool Empty;
  } const Cases[] = {
      {"unit U;\ninterface\nimplementation\nend.\n", true},
      {"unit U;\ninterface\n\n  IMPLEMENTATION\nend.\n", true},
      {"unit U;\ninterface\nconst C = 1;\nimplementation\nend.\n", false},
      {"unit U;\ninterface\nuses SysUtils;\nimplementation\nend.\n", false},
  };
  for (const TCase& Case : Cases) {
    const TProject P({{"U.pas", Case.Source}, {"SysUtils.pas", "unit SysUtils; interface implementation end."}});
    ASSERT_EQ(P.Errors(), "") << Case.Source;
    EXPECT_EQ(P.Main().EmptyInterface, Case.Empty) << Case.Source;
  }
}

// Modules cut short end with an engine error at their last line (or, an
// empty package, parse to nothing), never worse.
TEST(ModuleStructure, TruncatedModules) {
  struct TCase {
    const char* File;
    const char* Source;
    const char* Error;  // the message up to the target's name; empty: none
  } const Cases[] = {
      {"Foo.pas", "unit Foo", "Syntax error type #249 ();1;"},
      {"P.dpr", "program P", "Syntax error type #177 ();1;"},
      {"Q.dpk", "package Q;\r\ncontains", "Syntax error type #23 ();2;"},
      {"E.dpk", "", ""},
      {"E.pas", "", ""},
      {"U.pas", "unit U;\ninterface\nuses", "Syntax error type #23 ();3;"},
  };
  for (const TCase& Case : Cases) {
    const TProject P(TProject::TFiles{{Case.File, Case.Source}});
    ASSERT_EQ(P.Result.Modules.size(), 1u) << Case.Source;  // the main module is always listed
    if (*Case.Error == 0) {
      EXPECT_EQ(P.Errors(), "") << Case.Source;
    } else {
      EXPECT_NE(P.Errors().find(Case.Error), std::string::npos) << Case.Source << ": " << P.Errors();
    }
  }
}

// A syntax error in a used unit names the file and the line of the token
// where it happened: the unit's own file, or the include file that holds
// the token, however the main module's lines run.
TEST(ModuleStructure, ErrorsInUsedUnitsNameTheirFileAndLine) {
  struct TCase {
    TProject::TFiles Files;
    const char* File;  // where the error is
    const char* Error;  // from the message's text to its line
  } const Cases[] = {
      {{{"P.dpr", "program P;\nuses A;\nbegin\nend.\n"}, {"A.pas", "unit A;\ninterface\nuses A;\nimplementation\nend.\n"}},
       "A.pas",
       "Syntax error type #16 (semicolon);3;"},
      {{{"P.dpr", "program P;\n{$I p.inc}\nuses A;\nbegin\nend.\n"},
        {"p.inc", "// one\n// two\n// three\n"},
        {"A.pas", "unit A;\n{$I a.inc}\ninterface\nuses\n  B,\n  A;\nimplementation\nend.\n"},
        {"a.inc", "// one\n// two\n"},
        {"B.pas", "unit B;\ninterface\nimplementation\nend.\n"}},
       "A.pas",
       "Syntax error type #16 (semicolon);6;"},
      {{{"P.dpr", "program P;\n{$I p.inc}\nuses A;\nbegin\nend.\n"},
        {"p.inc", "// one\n// two\n// three\n// four\n// five\n// six\n// seven\n// eight\n"},
        {"A.pas", "unit A;\ninterface\nuses\n{$I uses.inc}\nimplementation\nend.\n"},
        {"uses.inc", "  B,\n  A;\n"},
        {"B.pas", "unit B;\ninterface\nimplementation\nend.\n"}},
       "uses.inc",
       "Syntax error type #16 (semicolon);2;"},
  };
  for (const TCase& Case : Cases) {
    const TProject P(Case.Files);
    const std::string Expected = "@0;;" + P.Path(Case.File) + ";;" + Case.Error;
    EXPECT_NE(P.Errors().find(Expected), std::string::npos) << Expected << "\n" << P.Errors();
  }
}

// An if expression (Delphi 13) is one operand: the constant's recorded
// value holds all of it, not only what stands before its then.
TEST(ModuleStructure, IfExpressionIsRecordedWhole) {
  TProject P(TProject::TFiles{{"U.pas", "unit U;\ninterface\nconst\n  K = if True then 1 else 2;\nimplementation\nend.\n"}});
  ASSERT_EQ(P.Errors(), "");
  bool Found = false;
  // The recorded text keeps a blank beside each word, as every recorded expression does.
  for (const std::string& Line : P.Dump()) Found = Found || Line.find("\"if True then 1 else 2\"") != std::string::npos;
  EXPECT_TRUE(Found);
}

// A recorded module's repeated statements are found once each: not again by
// the quick scans or by the skip to the implementation part.
TEST(ModuleStructure, RepeatedStatementsOnce) {
  const TProject P(TProject::TFiles{
      {"U.pas",
       "unit U;\ninterface\nvar X: Integer;\nimplementation\nprocedure P;\nbegin\n  X := X + 1;\n  X := X + 1;\nend;\n"
       "end.\n"}});
  ASSERT_EQ(P.Errors(), "");
  std::vector<int32_t> Lines;
  for (const TDuplicateLine& D : P.Globals().Collected.DuplicateLines) Lines.push_back(D.Line);
  EXPECT_EQ(Lines, (std::vector<int32_t>{7}));
}

// A file name after "in" with non-ASCII characters (a Unicode literal) is
// where the unit is read from.
TEST(ModuleStructure, UsesInPathWithNonAsciiCharacters) {
  const TProject P(TProject::TFiles{{"P.dpr", "program P;\nuses\n  U in 'D\xC3\xBCr/U.pas';\nbegin\nend.\n"},
                                    {"D\xC3\xBCr/U.pas", "unit U;\ninterface\nimplementation\nend.\n"}});
  ASSERT_EQ(P.Errors(), "");
  ASSERT_EQ(P.Result.Modules.size(), 2u);
  EXPECT_NE(P.Result.Modules[1].FileName.find("U.pas"), std::string::npos);
}

// Routines nested far deeper than real code end with the engine's message,
// at once.
TEST(ModuleStructure, DeeplyNestedRoutines) {
  std::string Source = "unit U;\ninterface\nimplementation\n";
  for (int I = 0; I < 100000; ++I) Source += "procedure P;\n";
  for (int I = 0; I < 100000; ++I) Source += "begin end;\n";
  Source += "end.\n";
  const TProject P(TProject::TFiles{{"U.pas", Source}});
  EXPECT_NE(P.Errors().find("Nesting too deep (more than 256 levels)"), std::string::npos) << P.Errors();
}

TEST(ModuleStructure, UnitHintDirectivesAndAUsedUnit) {
  const TProject P({{"U.pas", "unit U deprecated 'use V';\ninterface\nuses V;\nimplementation\nend.\n"},
                    {"V.pas", "unit V platform;\ninterface\nimplementation\nend.\n"}});
  ASSERT_EQ(P.Errors(), "");
  ASSERT_EQ(P.Result.Modules.size(), 2u);
  EXPECT_TRUE(P.Result.Ok());
  ASSERT_EQ(P.Main().InterfaceUses.size(), 2u);
  EXPECT_EQ(P.Main().InterfaceUses[1].Name, "V");
  EXPECT_GE(P.Main().InterfaceUses[1].ModIdx, 0);
}

// Routines declared with "overload" link each to the nearest earlier one
// of the same name and owner.
TEST(Directives, OverloadChain) {
  TAnalysisGlobals Globals;
  Globals.Settings.Target = 119;
  TKeywords Keywords(119);
  TCodeParser Parser(Globals, Keywords, nullptr, nullptr, "U");
  const TLoc Loc{0, 0};
  std::vector<TAbsSubprog*> Routines;
  for (const char* Name : {"Run", "Other", "Run", "Run"}) {
    TAbsSubprog* S = Globals.Pools.TakePascalProcedure(Name, Loc, Interfaced_Scope, 0);
    Parser.DeclaredSubprogs.push_back(S);
    Parser.SetDirective(S, kOverloadDirective);
    Routines.push_back(S);
  }
  EXPECT_EQ(Routines[0]->Overloads, nullptr);
  EXPECT_EQ(Routines[1]->Overloads, nullptr);
  EXPECT_EQ(Routines[2]->Overloads, Routines[0]);
  EXPECT_EQ(Routines[3]->Overloads, Routines[2]);
  EXPECT_EQ(Routines[0]->OverloadedBy, Routines[2]);
  EXPECT_EQ(Routines[2]->OverloadedBy, Routines[3]);
  EXPECT_TRUE(Routines[0]->IsOverload());
  EXPECT_TRUE(Parser.IsOverloadedDeclaration(Routines[3]));
  EXPECT_FALSE(Parser.IsOverloadedDeclaration(Routines[1]));
  std::vector<TAbsSubprog*> Same;
  Routines[2]->SetImplemented(true);
  Parser.CollectSameNameSubprogs(Routines[0], Same);
  EXPECT_EQ(Same, (std::vector<TAbsSubprog*>{Routines[0], Routines[3]}));
  // Numbers beyond the set and nil elements change nothing.
  TAbsSubprog* Fresh = Globals.Pools.TakePascalProcedure("Fresh", Loc, Interfaced_Scope, 0);
  Parser.SetDirective(Fresh, 64);
  Parser.SetDirective(Fresh, -1);
  Parser.SetDirective(nullptr, kOverloadDirective);
  for (int D = 0; D < 64; ++D) EXPECT_FALSE(Fresh->HasDirective(D)) << D;
}

}  // namespace
