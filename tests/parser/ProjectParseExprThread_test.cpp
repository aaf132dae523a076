// The project parse's background expression thread with the real parser: it
// evaluates the constant declarations the parser records and marks the last
// argument of each call, and it is over when the run returns, whichever way
// the parse ended.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "flow/ExpressionStore.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "analysis/ProjectParse.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

const char* const kProgram =
    "program P;\n"
    "const\n"
    "  A = 2 * 3;\n"
    "  B = (1 + 2) * 4;\n"
    "  C = 7 div 0;\n"
    "  D = A + B;\n"
    "  E = D;\n"
    "  F = A shl 1;\n"
    "procedure Foo(X, Y, Z: Integer);\nbegin\nend;\n"
    "begin\n"
    "  Foo(1, 2, 3);\n"
    "  Foo(A, B, 5);\n";

TEST(ProjectParseExprThread, ConstantsAreEvaluatedWhicheverWayTheParseEnds) {
  static std::atomic<int> Counter{0};
  const fs::path Dir = fs::temp_directory_path() /
                       ("kiv_exprthread_" + std::to_string(::getpid()) + "_" + std::to_string(Counter++));
  fs::create_directories(Dir);
  const struct {
    const char* Ending;
    bool Ok;
  } Cases[] = {{"end.\n", true}, {"  goto\nbegin\nend.\n", false}};
  for (const auto& C : Cases) {
    const fs::path File = Dir / "P.dpr";
    std::ofstream(File, std::ios::binary) << kProgram << C.Ending;
    TProjectParseOptions Options;
    Options.Quick = true;
    TProjectParse Run(Options);
    EXPECT_EQ(Run.Parse(File.string()).Ok(), C.Ok) << C.Ending;
    const TExprManager& Store = *RunExprManager(Run.Globals());
    std::vector<int64_t> Values;
    std::vector<int> LastArguments;
    for (int32_t I = 1; I < Store.ExpressionCount(); ++I) {
      const TBaseExpression* E = Store.Expression(I);
      int64_t V = 0;
      if (E->Loc.ModIdx != kMainModule) continue;
      if (E->ContextKind == ecConDec) {
        EXPECT_TRUE(E->HasFlag(efEvaluated)) << I;
        if (E->EvaluatedInt64(V)) Values.push_back(V);
      }
      if (E->ContextKind == ecParam && E->HasFlag(efLastParam)) LastArguments.push_back(E->ParamIndex);
    }
    EXPECT_EQ(Values, (std::vector<int64_t>{6, 12, 18, 18, 12})) << C.Ending;
    // The constants keep the parser's value texts, copied from one constant
    // to the next: integers computed with "+", "-", "*", div, mod and the
    // bitwise operators are folded there (F), anything else stays as written
    // (C), and the thread's values stay with the expressions.
    std::vector<std::string> Keys;
    const TIdList& Constants = Run.Globals().List(slConstants);
    for (int32_t I = 0; I < Constants.Count(); ++I) {
      const auto* K = static_cast<const TPascalConstant*>(Constants[I]);
      if (K->GetDeclBegin().ModIdx == kMainModule && K->ValueKey >= 0)
        Keys.push_back(K->GetName() + "=" + Run.Globals().Values->GetString(K->ValueKey));
    }
    EXPECT_EQ(Keys, (std::vector<std::string>{"A=6", "B=12", "C=7div0", "D=18", "E=18", "F=12"})) << C.Ending;
    EXPECT_EQ(LastArguments, (std::vector<int>{2, 2})) << C.Ending;
  }
  // A main file that is not there: the thread started and ended all the same.
  TProjectParse Missing(TProjectParseOptions{});
  const TProjectParseResult R = Missing.Parse((Dir / "Missing.dpr").string());
  ASSERT_EQ(R.Modules.size(), 1u);
  EXPECT_NE(R.Modules[0].Error.find("Cannot find"), std::string::npos) << R.Modules[0].Error;
  std::error_code Ec;
  fs::remove_all(Dir, Ec);
}

}  // namespace
}  // namespace kiv
