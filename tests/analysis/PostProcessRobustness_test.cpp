// The post-parse passes on broken and empty input, and on every project of
// the corpus: they end, and leave lists the checks can walk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "PostProcessRun.h"
#include "flow/CodeStructures.h"
#include "support/Corpus.h"

namespace kivtest {
namespace {

// Every list entry is an element, none of them predefined, and each
// structure list is indexed.
void ExpectWalkableLists(const TPostParseRun& Run, const std::string& What) {
  // The ASSERT macros return from the function they stand in, so this helper has to be void, and a
  // failure ends the helper but not the test that called it.
  for (const kiv::TSymbolList L : kiv::PrunedSymbolLists())
    for (const kiv::TAbsElement* E : Run.Globals().List(L).Items) {
      // The null check has to come first, as the next line calls a method on the element.
      ASSERT_NE(E, nullptr) << What;
      ASSERT_FALSE(E->IsPredefined()) << What << ": " << E->GetName();
    }
  // The pass may yield no structures at all, and then only the symbol lists are checked.
  if (const kiv::TCodeStructures* S = kiv::RunCodeStructures(Run.Globals())) {
    // Walks the kinds by number, both ends included, which needs the enumerators from skCase to
    // skWhile to follow one another without a gap.
    for (int Kind = kiv::skCase; Kind <= kiv::skWhile; ++Kind)
      for (int32_t I = 0; I < S->StructureCount(Kind); ++I) ASSERT_NE(S->StructureAt(Kind, I), nullptr) << What;
  }
}

// Classes that are their own ancestors through a circle (A = class(B),
// B = class(A)), as broken code or a failed lookup can leave them.
TEST(PostProcessRobustness, AncestryThatLoopsEnds) {
  // The source gives the passes something to follow around the circle: virtual and class methods
  // with overrides, an Execute, a call through a class reference and access to an inherited field.
  TPostParseRun Run(TProjectFiles{{"Main.pas",
                                   "unit Main;\n"
                                   "interface\n"
                                   "type\n"
                                   "  TA = class;\n"
                                   "  TB = class(TA)\n"
                                   "    FB: Integer;\n"
                                   "    procedure Step; virtual;\n"
                                   "    class procedure Hello; virtual;\n"
                                   "    procedure Execute; override;\n"
                                   "  end;\n"
                                   "  TA = class(TB)\n"
                                   "    procedure Step; override;\n"
                                   "    class procedure Hello; override;\n"
                                   "    procedure Go;\n"
                                   "  end;\n"
                                   "  TAClass = class of TA;\n"
                                   "implementation\n"
                                   "procedure TB.Step; begin end;\n"
                                   "class procedure TB.Hello; begin end;\n"
                                   "procedure TB.Execute; begin Step; end;\n"
                                   "procedure TA.Step; begin end;\n"
                                   "class procedure TA.Hello; begin end;\n"
                                   "procedure TA.Go; begin Step; FB := 1; end;\n"
                                   "procedure Use(C: TAClass); begin C.Hello; end;\n"
                                   "end.\n"}});
  kiv::TPascalType* A = Run.Type("TA");
  kiv::TPascalType* B = Run.Type("TB");
  ASSERT_NE(A, nullptr);
  ASSERT_NE(B, nullptr);
  // Whatever the parser made of it, the two classes descend from each other.
  A->Owner = B;
  // With both links set, a walk from TA goes to TB and back to TA and never meets a null owner, so
  // a pass must notice the repetition to stop.
  B->Owner = A;
  // Returning from this call is the main point of the test, since a pass that followed the circle
  // without end would hang here.
  Run.RunAll();
  ExpectWalkableLists(Run, "loop");
}

// Parse errors are expected here, so Run.Error is not checked and the passes run on whatever model
// was left.
TEST(PostProcessRobustness, EmptyAndBrokenProjects) {
  const TProjectFiles Cases[] = {
      {{"Empty.pas", ""}},
      {{"Prog.dpr", "program Prog;\nbegin\nend.\n"}},
      {{"Main.pas", "unit Main;\ninterface\ntype TX = class(\nimplementation\n"}},
      {{"Prog.dpr", "program Prog;\nuses Missing;\nbegin\n  X := ;\nend.\n"}},
  };
  for (const TProjectFiles& Files : Cases) {
    TPostParseRun Run(Files);
    Run.RunAll();
    // The text of the first file serves as the label that tells the cases apart in a failure.
    ExpectWalkableLists(Run, Files.front().second);
    EXPECT_EQ(Run.Globals().Collected.CollectReferenced, false);
  }
}

// Each project gets its own parse and dictionary, so nothing carries over from one to the next.
TEST(PostProcessRobustness, EveryCorpusProjectPassesThrough) {
  const std::vector<std::filesystem::path> Corpus = ForThisBuild(CorpusFiles({".dpr", ".dpk"}), 8);
  // A machine without the corpus reports the test as skipped rather than passed.
  if (Corpus.empty()) GTEST_SKIP() << "no corpus";
  int Projects = 0;
  for (const std::filesystem::path& Project : Corpus) {
    kiv::TProjectParseOptions Options;
    kiv::TProjectParse Parse(Options);
    Parse.Parse(Project.string());
    kiv::TQbxDictionaryStringOf<kiv::TAbsElement*> Dictionary(false, 389);
    // The scope is built on the globals of the parse and on the dictionary, so both are declared
    // ahead of it and outlive it.
    kiv::TPostParseScope Scope{Parse.Globals(), Dictionary, true};
    kiv::RunModelPasses(Scope);
    for (const kiv::TSymbolList L : kiv::PrunedSymbolLists())
      for (const kiv::TAbsElement* E : Parse.Globals().List(L).Items)
        ASSERT_TRUE(E != nullptr && !E->IsPredefined()) << Project;
    ++Projects;
  }
  EXPECT_GT(Projects, 0);
}

}  // namespace
}  // namespace kivtest
