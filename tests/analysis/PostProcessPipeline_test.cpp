// The post-parse pipeline as a run of the code handler ends with it: the
// model the checks read, the parsers released, the expression thread gone
// and the expression analysis run only when the options ask for it.
#include <gtest/gtest.h>

#include <string>

#include "CodeHandlerFixture.h"
#include "analysis/CodeHandler.h"
#include "foundation/TextRoutines.h"
#include "flow/CodeStructures.h"
#include "model/FlowServices.h"
#include "source/ParserOptions.h"
#include "source/SourceModules.h"

namespace kiv {
namespace {

// Runs the code handler over one unit and looks at what the run leaves behind: symbol lists, name
// dictionary, modules and expressions. The unit supplies something for each expectation: a generic
// type with an instance, a variable with "Dummy" in its name, a call of a predefined function and
// two assignments for the expression analysis. The run is repeated with different expression
// settings, and only the expectation about analysed assignments changes with them.
const char* const kUnit =
    "unit Main;\n"
    "interface\n"
    "type\n"
    "  TBox<T> = class\n"
    "    procedure Put(V: T);\n"
    "  end;\n"
    "var Box: TBox<Integer>; MyDummy: Integer;\n"
    "implementation\n"
    "procedure TBox<T>.Put(V: T); begin end;\n"
    "procedure P;\n"
    "var A, B: Integer;\n"
    "begin\n"
    "  A := Length('abc');\n"
    "  B := A + A * 2;\n"
    "  Box.Put(B);\n"
    "end;\n"
    "end.\n";

// Some assignment outside the constant declarations was processed by the
// expression analysis.
bool AnalysedAnAssignment(const TAnalysisGlobals& G) {
  if (G.ExprManager == nullptr) return false;
  for (int32_t I = 1; I < G.ExprManager->ExpressionCount(); ++I) {
    const TBaseExpression* E = G.ExprManager->Expression(I);
    // The kind alone is not enough: the flag tells an evaluated assignment from one that was
    // merely recorded.
    if (E != nullptr && E->ContextKind == ecAss && E->HasFlag(efEvaluated)) return true;
  }
  return false;
}

TEST(PostProcessPipeline, ARunEndsWithTheModelReadyForTheChecks) {
  kivtest::TProjectDir Dir;
  const std::string Main = Dir.Write("Main.pas", kUnit);
  struct TCase {
    bool RunExprAnalysis;
    int32_t Options;
    bool Analysed;
  };
  // The analysis needs both the constructor's switch and option bits: the second case takes away
  // the bits, the third the switch, and either is enough to stop it.
  for (const TCase C : {TCase{true, 0x7FFFFFFF, true}, TCase{true, 0, false}, TCase{false, 0x7FFFFFFF, false}}) {
    const std::string Case = std::to_string(C.RunExprAnalysis) + "/" + std::to_string(C.Options);
    TCodeHandler Handler(nullptr, nullptr, C.RunExprAnalysis);
    TParserOptions Options;
    CreateSwitchList(Options);
    SetDefaults(Options, true);
    // Set after SetDefaults, so that the defaults cannot overwrite the file and the target.
    Options.MainFile = Main;
    Options.Target = 119;
    std::string Configuration;
    Handler.Prepare(Main, Configuration, Options, true, false, "");
    Handler.SetExprOptions(C.Options);
    RunOnBigStack(Handler);

    TAnalysisGlobals& G = Handler.Globals();
    EXPECT_FALSE(G.Collected.CollectReferenced) << Case;
    for (int L = 0; L < kSymbolListCount; ++L)
      for (const TAbsElement* E : G.SymbolLists[L].Items) {
        ASSERT_NE(E, nullptr) << Case;
        EXPECT_FALSE(E->IsPredefined()) << Case << ": " << E->GetName();
        // MyDummy is declared in the unit, so this fails if the run leaves it in the variable
        // list.
        EXPECT_EQ(PosText("dummy", E->GetName()), 0) << Case;
      }
    TAbsElement* Found = nullptr;
    // Length is predefined and so has left the symbol lists, yet its name must still be found,
    // under its upper-case key.
    EXPECT_TRUE(Handler.NameDictionary().TryGetValue("LENGTH", Found)) << Case;
    const TAbsElement* Generic = nullptr;
    for (const TAbsElement* E : Handler.SymbolList(slTypes).Items)
      if (E->IsGeneric()) Generic = E;
    ASSERT_NE(Generic, nullptr) << Case;
    // The id belongs to the lower-case "tbox<1>", while GetName below gives "TBox<T>"; the
    // displayed name is not the one to look up.
    EXPECT_EQ(Generic->NameId, G.LookupName("tbox<1>")) << Case;
    EXPECT_EQ(Generic->GetName(), "TBox<T>") << Case << ": names shown in full after the run";
    const TSourceModuleList& Modules = SourceModulesOf(G);
    for (int32_t I = 0; I < Modules.Count(); ++I)
      EXPECT_TRUE(Modules.Module(I).IsSystem || Modules.Module(I).Parser() == nullptr) << Case;
    EXPECT_EQ(AnalysedAnAssignment(G), C.Analysed) << Case;
  }
}

}  // namespace
}  // namespace kiv
