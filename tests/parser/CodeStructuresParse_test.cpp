// The control structures the parser records for real snippets: kinds,
// branches, loop bounds, try parts, case labels, a program's main block, and
// input far beyond real code (a huge flat case, deep nesting).
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "flow/CaseStructures.h"
#include "flow/CodeStructures.h"
#include "support/Corpus.h"
#include "flow/ExpressionStore.h"
#include "model/AnalysisGlobals.h"
#include "analysis/ProjectParse.h"

using namespace kiv;

namespace {

// One snippet parsed alone in a run that stays open for the questions.
struct TParsedSnippet {
  std::filesystem::path Dir;
  // Rec reaches the structures through this run's globals, so a test keeps the snippet object
  // alive for as long as it holds references or pointers to them.
  std::unique_ptr<TProjectParse> Run;
  TProjectParseResult Result;

  // Writes the text to a directory of its own, parses it from there and indexes the result. A
  // failed parse does not throw here; the test asks Ok and Error afterwards.
  TParsedSnippet(const std::string& Text, const std::string& FileName) {
    static std::atomic<int> Counter{0};
    // The process id keeps test processes running side by side apart, and the counter keeps apart
    // the snippets of one process, so two snippets may use the same file name.
    Dir = std::filesystem::temp_directory_path() /
          ("kiv_structs_" + std::to_string(::getpid()) + "_" + std::to_string(Counter++));
    std::filesystem::create_directories(Dir);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Parse opens the file. Binary mode keeps the line ends exactly as the snippet writes them.
    std::ofstream(Dir / FileName, std::ios::binary) << Text;
    TProjectParseOptions Options;
    Options.Quick = true;
    Run = std::make_unique<TProjectParse>(Options);
    Result = Run->Parse((Dir / FileName).string());
    // The index is built once, after the parse has made all its structures, so that the tests can
    // go straight to the lookups by line. A run without a structures record is left alone.
    if (TCodeStructures* Rec = RunCodeStructures(Run->Globals())) IndexCodeStructures(*Rec);
  }
  // Members are destroyed only after this body, so the run is ended by hand first and the
  // directory goes after it. The error code overload keeps a failed removal from throwing out of a
  // destructor.
  ~TParsedSnippet() {
    Run.reset();
    std::error_code Ec;
    std::filesystem::remove_all(Dir, Ec);
  }
  bool Ok() const { return Result.Ok(); }
  // The snippet is a single file, so the first module's error is the one to show. A result without
  // modules gives an empty text instead of an access past the end.
  std::string Error() const { return Result.Modules.empty() ? std::string() : Result.Modules[0].Error; }
  TCodeStructures& Rec() const { return *RunCodeStructures(Run->Globals()); }
};

// Turns a line number as an editor shows it into a location in module 0, whose positions count
// from zero: Line(8) has position 7.
TLoc Line(int32_t OneBased) { return TLoc{0, OneBased - 1}; }

// The numbers at the right are what the test below passes to Line, so a line added or removed here
// shifts every expectation after it. The counts by kind depend on this text too.
const char* const kUnit =
    "unit Snip;\n"                    // 1
    "interface\n"                     // 2
    "implementation\n"                // 3
    "procedure P(A: Integer);\n"      // 4
    "var\n"                           // 5
    "  I, X: Integer;\n"              // 6
    "begin\n"                         // 7
    "  if A > 0 then\n"               // 8
    "    X := 1\n"                    // 9
    "  else\n"                        // 10
    "    X := 2;\n"                   // 11
    "  for I := 0 to 9 do\n"          // 12
    "    X := X + I;\n"               // 13
    "  for I := 1 to 0 do\n"          // 14
    "    X := 0;\n"                   // 15
    "  while A > 0 do\n"              // 16
    "    Dec(A);\n"                   // 17
    "  repeat\n"                      // 18
    "    Inc(A);\n"                   // 19
    "  until A > 5;\n"                // 20
    "  try\n"                         // 21
    "    X := 1;\n"                   // 22
    "  except\n"                      // 23
    "    on E: Exception do\n"        // 24
    "      X := 2;\n"                 // 25
    "  end;\n"                        // 26
    "  case A of\n"                   // 27
    "    1: X := 1;\n"                // 28
    "    2: ;\n"                      // 29
    "  else\n"                        // 30
    "    X := 3;\n"                   // 31
    "  end;\n"                        // 32
    "  if A = 1 then X := 1 else X := 1;\n"  // 33
    "  try\n"                         // 34
    "    X := 4;\n"                   // 35
    "  finally\n"                     // 36
    "    X := 5;\n"                   // 37
    "  end;\n"                        // 38
    "end;\n"                          // 39
    "end.\n";                         // 40

TEST(CodeStructuresParse, EveryStatementKindGetsItsStructure) {
  TParsedSnippet S(kUnit, "Snip.pas");
  ASSERT_TRUE(S.Ok()) << S.Error();
  TCodeStructures& R = S.Rec();
  EXPECT_EQ(R.StructureCount(skIf), 2);
  EXPECT_EQ(R.StructureCount(skFor), 2);
  EXPECT_EQ(R.StructureCount(skWhile), 1);
  EXPECT_EQ(R.StructureCount(skRepeat), 1);
  EXPECT_EQ(R.StructureCount(skTry), 2);
  EXPECT_EQ(R.StructureCount(skCase), 1);

  TIfStructure* s = R.IfStructures[0];
  EXPECT_EQ(s->StartLoc, Line(8));
  EXPECT_TRUE(s->HasElse());
  EXPECT_EQ(s->MainBlock->StartLoc, Line(9));
  EXPECT_EQ(s->MainBlock->StopLoc, Line(9));
  EXPECT_EQ(s->ElseBlock->StartLoc, Line(11));
  EXPECT_TRUE(s->IsTopLevel());
  EXPECT_EQ(FindIfStructureAt(Line(11), R), s);
  EXPECT_EQ(FindInnermostStructureAt(Line(13), R), R.ForStructures[0]);
  EXPECT_EQ(FindLoopStructureAt(Line(19), R), R.RepeatStructures[0]);

  TTryStructure* t = R.TryStructures[0];
  EXPECT_EQ(t->ExceptLine, Line(23).Position);
  EXPECT_TRUE(t->InExceptPart(Line(25)));
  EXPECT_FALSE(t->InExceptPart(Line(22)));
  ASSERT_EQ(t->ExceptionHandlers.size(), 1u);
  EXPECT_TRUE(t->ExceptionHandlers[0]->CatchesAll);

  // The one-line if with equal branches, read from the module's own lines.
  EXPECT_FALSE(BranchesIdentical(s));
  TIfStructure* oneLine = R.IfStructures[1];
  EXPECT_EQ(oneLine->StartLoc, Line(33));
  EXPECT_EQ(oneLine->ElseBlock->StartLoc, Line(33));
  EXPECT_TRUE(BranchesIdentical(oneLine));
  TTryStructure* f = R.TryStructures[1];
  EXPECT_EQ(f->FinallyLine, Line(36).Position);
  EXPECT_TRUE(f->InFinallyPart(Line(37)));
  // A line after finally belongs to the finally part only, so a try statement without an except
  // must answer no here.
  EXPECT_FALSE(f->InExceptPart(Line(37)));

  TCaseStructure* c = R.CaseStructures[0];
  ASSERT_EQ(c->LabelCount(), 2);
  EXPECT_FALSE(c->Label(0)->Empty);
  EXPECT_TRUE(c->Label(1)->Empty);
  EXPECT_TRUE(c->HasElse());
  EXPECT_EQ(c->Label(1)->StartLoc, Line(29));
}

// An on-clause names its class as it is written, units and all; whether it
// catches every exception is read from the class's own name, the last word,
// where the class itself is not at hand.
TEST(CodeStructuresParse, OnClausesNameTheirClassesWithTheirUnits) {
  const struct {
    const char* Clause;
    const char* Name;
    // The last row guards against comparing only a part of the name: EExceptional contains the
    // word Exception but is another class.
    bool CatchesAll;
  } clauses[] = {
      {"on E: Exception do", "Exception", true},
      {"on E: SysUtils.Exception do", "SysUtils.Exception", true},
      {"on System.SysUtils.Exception do", "System.SysUtils.Exception", true},
      {"on E: SysUtils.ERangeError do", "SysUtils.ERangeError", false},
      {"on SysUtils.EIntOverflow do", "SysUtils.EIntOverflow", false},
      {"on EExceptional do", "EExceptional", false},
  };
  std::string text = "unit Handlers;\ninterface\nimplementation\nprocedure P;\nvar X: Integer;\nbegin\n";
  // Each row becomes one try statement with one handler, in table order, which is what lets the
  // loop below match TryStructures[i] with clauses[i].
  for (const auto& clause : clauses)
    text += std::string("  try\n    X := 1;\n  except\n    ") + clause.Clause + " X := 2;\n  end;\n";
  text += "end;\nend.\n";
  TParsedSnippet S(text, "Handlers.pas");
  ASSERT_TRUE(S.Ok()) << S.Error();
  const TCodeStructures& R = S.Rec();
  // The sizes are asserted before the loop, since a missing structure would shift the pairs or
  // lead past the end of the list.
  ASSERT_EQ(R.TryStructures.size(), std::size(clauses));
  for (size_t i = 0; i < std::size(clauses); ++i) {
    ASSERT_EQ(R.TryStructures[i]->ExceptionHandlers.size(), 1u) << clauses[i].Clause;
    const TExceptionHandler& H = *R.TryStructures[i]->ExceptionHandlers[0];
    EXPECT_EQ(H.ExceptionTypeName, clauses[i].Name) << clauses[i].Clause;
    EXPECT_EQ(H.CatchesAll, clauses[i].CatchesAll) << clauses[i].Clause;
  }
}

// Whether a for loop runs at least once is read from its evaluated bounds.
TEST(CodeStructuresParse, ForLoopsRunAtLeastOnceByTheirBounds) {
  const struct {
    const char* Header;
    // True only where the bounds prove a first round. Both bounds are inclusive, so 5 to 5 runs
    // once, while 0 to N gives false because the value of the parameter N is not known.
    bool Once;
  } loops[] = {
      {"I := 0 to 9", true},    {"I := 1 to 0", false},   {"I := 9 downto 0", true},
      {"I := 0 downto 9", false}, {"I := 5 to 5", true},  {"I := -1 to 1", true},
      {"I := 2 to -2", false},  {"I := 0 to N", false},
  };
  std::string text = "unit Loops;\ninterface\nimplementation\nprocedure P(N: Integer);\nvar I, X: Integer;\nbegin\n";
  for (const auto& loop : loops) text += std::string("  for ") + loop.Header + " do\n    X := I;\n";
  text += "end;\nend.\n";
  TParsedSnippet S(text, "Loops.pas");
  ASSERT_TRUE(S.Ok()) << S.Error();
  const TCodeStructures& R = S.Rec();
  ASSERT_EQ(R.ForStructures.size(), std::size(loops));
  for (size_t i = 0; i < std::size(loops); ++i) {
    const TForStructure* f = R.ForStructures[i];
    EXPECT_NE(f->LoopVariable, nullptr) << loops[i].Header;
    EXPECT_EQ(f->LoopsAtLeastOnce(), loops[i].Once) << loops[i].Header;
    EXPECT_TRUE(f->LoopVariableUsed()) << loops[i].Header;
  }
}

// A for loop that opens a program's main block, a unit's initialization or
// its finalization has its two bounds apart, as in a routine's body.
TEST(CodeStructuresParse, ForLoopOpeningAModuleBlockKnowsItsBounds) {
  // The rows cover the blocks outside routines: a program's and a library's main block, a unit's
  // initialization and finalization, and a unit whose initialization is written with begin.
  const struct {
    const char* File;
    const char* Text;
  } blocks[] = {
      {"Prog.dpr", "program Prog;\nvar I, X: Integer;\nbegin\n  for I := 3 downto 0 do\n    X := I;\n  X := X + 1;\nend.\n"},
      {"Lib.dpr", "library Lib;\nvar I, X: Integer;\nbegin\n  for I := 0 to 2 do\n    X := I;\nend.\n"},
      {"Init.pas",
       "unit Init;\ninterface\nimplementation\nvar I, X: Integer;\ninitialization\n  for I := 0 to 2 do\n    X := I;\n"
       "finalization\n  for I := 2 downto 1 do\n    X := I;\nend.\n"},
      {"Main.pas", "unit Main;\ninterface\nimplementation\nvar I, X: Integer;\nbegin\n  for I := 1 to 1 do\n    X := I;\nend.\n"},
  };
  for (const auto& block : blocks) {
    TParsedSnippet S(block.Text, block.File);
    ASSERT_TRUE(S.Ok()) << block.File << ": " << S.Error();
    const TCodeStructures& R = S.Rec();
    // Without this check a block that recorded no loop would pass, as the loop below would have
    // nothing to test. Init.pas has two for loops, so all of them are visited and not just the
    // first.
    ASSERT_FALSE(R.ForStructures.empty()) << block.File;
    for (const TForStructure* f : R.ForStructures) EXPECT_TRUE(f->LoopsAtLeastOnce()) << block.File;
  }
}

// A program's main block holds structures like a routine: each finds its
// condition in the run's expression store.
TEST(CodeStructuresParse, ProgramMainBlockStructuresFindTheirExpressions) {
  TParsedSnippet S(
      "program Prog;\n"
      "var A: Integer;\n"
      "begin\n"
      "  A := 0;\n"
      "  while A < 10 do\n"
      "    Inc(A);\n"
      "  if A = 10 then\n"
      "    A := 1;\n"
      "end.\n",
      "Prog.dpr");
  ASSERT_TRUE(S.Ok()) << S.Error();
  TCodeStructures& R = S.Rec();
  ASSERT_EQ(R.StructureCount(skWhile), 1);
  ASSERT_EQ(R.StructureCount(skIf), 1);
  const TBaseExpression* condition = StructureExpression(R.WhileStructures[0]);
  ASSERT_NE(condition, nullptr);
  EXPECT_EQ(condition->ContextKind, ecWhileCond);
  EXPECT_EQ(condition->Loc, Line(5));
  const TBaseExpression* test = StructureExpression(R.IfStructures[0]);
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(test->ContextKind, ecIfCond);
}

// A case keeps the values its labels write in integer literals, and the
// range of a selector that calls the predefined Random with a literal.
TEST(CodeStructuresParse, CaseLabelLiteralsAndRandomSelectorRange) {
  using TRanges = std::vector<std::pair<int64_t, int64_t>>;
  const struct {
    const char* Selector;
    const char* Label;
    // Pairs of lowest and highest value, both included, in the order written: a single value
    // repeats itself, so $A gives {10, 10}, and 2..5 gives {2, 5}.
    TRanges Ranges;
    // Random(3) yields 0 to 2, so the upper end is the literal less one. Random(0), a variable
    // argument or a sum around the call leave the range unknown, stored as 0 and -1.
    int64_t Low, High;  // High < Low: no known range
  } cases[] = {
      {"Random(3)", "0, -1, $A", {{0, 0}, {-1, -1}, {10, 10}}, 0, 2},
      {"Random(4)", "2..5, -3..-1", {{2, 5}, {-3, -1}}, 0, 3},
      // Only literals alone: an expression or a constant's name is no value here.
      {"N", "1 + 1, K, -K, 2..K", {}, 0, -1},
      {"Random(N)", "0", {{0, 0}}, 0, -1},
      {"Random(0)", "0", {{0, 0}}, 0, -1},
      {"Random(3) + 1", "0", {{0, 0}}, 0, -1},
  };
  std::string text = "unit Cases;\ninterface\nimplementation\nconst K = 1;\nprocedure P(N: Integer);\nvar X: Integer;\n"
                     "begin\n";
  for (const auto& c : cases) text += std::string("  case ") + c.Selector + " of\n    " + c.Label + ": X := 1;\n  end;\n";
  text += "end;\nend.\n";
  TParsedSnippet S(text, "Cases.pas");
  ASSERT_TRUE(S.Ok()) << S.Error();
  const TCodeStructures& R = S.Rec();
  ASSERT_EQ(R.CaseStructures.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TCaseStructure* c = R.CaseStructures[i];
    // Values separated by commas belong to one label, so "0, -1, $A" makes a single label with
    // three ranges.
    ASSERT_EQ(c->LabelCount(), 1) << cases[i].Selector;
    EXPECT_EQ(c->Label(0)->IntegerRanges, cases[i].Ranges) << cases[i].Label;
    EXPECT_EQ(c->SelectorLow, cases[i].Low) << cases[i].Selector;
    EXPECT_EQ(c->SelectorHigh, cases[i].High) << cases[i].Selector;
  }
}

// Far beyond real code: the parse ends (with or without an engine error)
// and the structures it made stay consistent.
TEST(CodeStructuresParse, HugeFlatCaseAndDeepNestingStayBounded) {
  std::string flat = "unit Flat;\ninterface\nimplementation\nprocedure P(A: Integer);\nvar X: Integer;\nbegin\n"
                     "  case A of\n";
  for (int i = 0; i < 4096; ++i) flat += "    " + std::to_string(i) + ": X := " + std::to_string(i) + ";\n";
  flat += "  end;\nend;\nend.\n";
  {
    TParsedSnippet S(flat, "Flat.pas");
    ASSERT_TRUE(S.Ok()) << S.Error();
    ASSERT_EQ(S.Rec().StructureCount(skCase), 1);
    const TCaseStructure* c = S.Rec().CaseStructures[0];
    EXPECT_EQ(c->LabelCount(), 4096);
    // A label's span does not stop where the next label begins. The first and the last label both
    // reach to the end of the case, so label spans overlap.
    EXPECT_EQ(c->Label(4095)->StopLoc, c->Label(0)->StopLoc);
  }
  // Nesting within the parser's limit gives one level per if; beyond it the
  // module ends with an engine error and keeps what it made.
  for (int depth : {400, 3000}) {
    std::string deep = "unit Deep;\ninterface\nimplementation\nprocedure P(A: Integer);\nbegin\n";
    // No begin stands between the ifs, so each one is the whole main block of the one before, and
    // a single assignment ends the chain.
    for (int i = 0; i < depth; ++i) deep += "if A > 0 then\n";
    deep += "A := 0;\nend;\nend.\n";
    TParsedSnippet S(deep, "Deep.pas");
    const TCodeStructures& R = S.Rec();
    if (depth == 400) {
      ASSERT_TRUE(S.Ok()) << S.Error();
      ASSERT_EQ(R.StructureCount(skIf), depth);
      // Levels count from zero at the outermost if, so with 400 ifs the innermost has level 399
      // and lies in the main block of the structure at index 398.
      EXPECT_EQ(R.IfStructures.back()->Level, depth - 1);
      EXPECT_EQ(R.IfStructures.back()->EnclosingBlock(), R.IfStructures[depth - 2]->MainBlock.get());
    } else {
      EXPECT_FALSE(S.Ok());
      // How many ifs the parser made before it gave up is left open; only that it stopped short of
      // 3000 is required.
      EXPECT_LT(R.StructureCount(skIf), depth);
    }
    // The parent chain must hold for the broken-off parse as well: what was recorded before the
    // error is still linked one to the next.
    for (int i = 1; i < R.StructureCount(skIf); ++i)
      EXPECT_EQ(R.IfStructures[static_cast<size_t>(i)]->Parent, R.IfStructures[static_cast<size_t>(i - 1)]);
  }
}

// What every structure of parsed code must satisfy; the first breach, or
// an empty text.
std::string Breach(const TStructure& S) {
  // Inclusive at both ends, so a structure on a single line lies inside itself. Locations in
  // different modules are never inside one another, whatever their positions.
  const auto inside = [](const TLoc& Loc, const TLoc& From, const TLoc& To) {
    return Loc.ModIdx == From.ModIdx && Loc.ModIdx == To.ModIdx && From.Position <= Loc.Position &&
           Loc.Position <= To.Position;
  };
  if (!IsLocDefined(S.StartLoc) || !IsLocDefined(S.StopLoc)) return "an undefined end";
  if (!inside(S.StartLoc, S.StartLoc, S.StopLoc)) return "a stop before the start";
  const TStrucBlock& main = *S.MainBlock;
  if (!IsLocDefined(main.StartLoc) || !IsLocDefined(main.StopLoc) || main.StartLoc.Position > main.StopLoc.Position)
    return "a main block without a span";
  if (!inside(main.StopLoc, S.StartLoc, S.StopLoc)) return "a main block beyond the statement";
  // Structures that have no else branch, by their type or in this statement, pass here without a
  // check.
  if (const auto* c = dynamic_cast<const TCondStructure*>(&S); c != nullptr && c->ElseBlock != nullptr)
    if (!inside(c->ElseBlock->StopLoc, S.StartLoc, S.StopLoc)) return "an else block beyond the statement";
  if (S.Parent != nullptr && !S.IsCaseLabel()) {
    // A case label's span ends on the line before the case's end, where a
    // branch without ";" may end: the case bounds what its labels hold.
    const TStructure& outer = S.Parent->IsCaseLabel() ? *S.Parent->Parent : *S.Parent;
    if (!inside(S.StartLoc, outer.StartLoc, outer.StopLoc) || !inside(S.StopLoc, outer.StartLoc, outer.StopLoc))
      return "a structure outside its parent";
    // The level is one more than the parent's until it reaches the cap, where deeper structures
    // all keep the same level. The cast to int gives std::min two arguments of one type.
    if (S.Level != std::min(S.Parent->Level + 1, int{kMaxStructureLevel})) return "a level out of the chain";
  }
  return std::string();
}

// Real code gives well-formed structures, and the index finds each of them.
TEST(CodeStructuresParse, CorpusStructuresAreWellFormed) {
  const std::vector<std::filesystem::path> corpus = kivtest::ForThisBuild(kivtest::CorpusFiles({".pas", ".dpr"}), 4);
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  int files = 0, structures = 0;
  for (const std::filesystem::path& path : corpus) {
    TProjectParseOptions options;
    options.Quick = true;
    TProjectParse run(options);
    if (!run.Parse(path.string()).Ok()) continue;  // the corpus acceptance reports those
    TCodeStructures& rec = *RunCodeStructures(run.Globals());
    // FindStructureAt below looks into this index, so it is built for each file's record before
    // the first question.
    IndexCodeStructures(rec);
    ++files;
    const std::string file = path.filename().string();
    // Relies on the kinds being consecutive values from skCase to skWhile; a kind numbered outside
    // that range would not be visited.
    for (int kind = skCase; kind <= skWhile; ++kind) {
      for (int32_t i = 0; i < rec.StructureCount(kind); ++i) {
        const TStructure* s = rec.StructureAt(kind, i);
        ++structures;
        // Case labels and exception handlers hang on their case or try statement, so they are
        // added by hand to go through the same checks.
        std::vector<const TStructure*> parts{s};
        if (const auto* c = dynamic_cast<const TCaseStructure*>(s))
          for (const auto& label : c->Labels) parts.push_back(label.get());
        if (const auto* t = dynamic_cast<const TTryStructure*>(s))
          for (const auto& handler : t->ExceptionHandlers) parts.push_back(handler.get());
        for (const TStructure* part : parts) {
          const std::string breach = Breach(*part);
          EXPECT_TRUE(breach.empty()) << file << ": " << part->ClassName() << " at " << part->StartLoc.Position + 1
                                      << " has " << breach;
        }
        const TStructure* found = FindStructureAt(s->StartLoc, kind, rec);
        // Several structures of one kind can start on one line, as in "if A then if B then", and a
        // lookup by line can return only one. Another answer is accepted if it starts inside the
        // structure asked for.
        EXPECT_TRUE(found == s || (found != nullptr && StructureContains(s, found->StartLoc)))
            << file << ": " << s->ClassName() << " at " << s->StartLoc.Position + 1 << " not found by its line";
      }
    }
  }
  // Files that fail to parse are skipped above, so these floors keep the test from passing when
  // hardly anything was examined.
  EXPECT_GT(files, 100);
  EXPECT_GT(structures, 1000);
}

}  // namespace
