// Valid code that once stopped the parser with an internal error: each
// snippet parses alone without an error.
#include <gtest/gtest.h>

#include <string>

#include "parser/ParseSnippet.h"

namespace {

TEST(ParseValidCode, Snippets) {
  const struct {
    // A text that starts with "program" goes under a .dpr name and one that starts with "unit"
    // under a .pas name, so the extension has to match the text.
    const char* Name;
    const char* FileName;
    std::string Text;
  } Cases[] = {
      {"more arguments than the routine has parameters", "P.dpr",
       "program P;\nvar S: string;\nprocedure Foo(A: Integer);\nbegin\nend;\n"
       "begin\n  Write(S[1], Length(S));\n  Foo(1, 2);\nend.\n"},
      {"a hint after a range of enumerated values", "U.pas",
       "unit U;\ninterface\ntype\n  TE = (eA, eB, eC);\n  TS = eA..eB deprecated 'use TE';\n"
       "  TK = TS;\nimplementation\nend.\n"},
      {"hints after an integer range and a range of constants", "P.dpr",
       "program P;\nconst Lo = 1; Hi = 9;\ntype\n  TN = 1..5 platform;\n  TM = Lo..Hi - 1 deprecated;\n"
       "var N: TN; M: TM;\nbegin\n  N := 2; M := N;\n  Writeln(M);\nend.\n"},
  };
  for (const auto& C : Cases) {
    // The target is spelled out only because the file name comes after it in the parameter list;
    // 119 is also the default.
    const kivtest::TSnippetResult R = kivtest::ParseSnippet(C.Text, 119, C.FileName);
    // A failed expectation doesn't end the loop, so the remaining snippets still run.
    EXPECT_TRUE(R.Ok) << C.Name << ": " << R.Message;
  }
}

}  // namespace
