// Valid code that once stopped the parser with an internal error: each
// snippet parses alone without an error.
#include <gtest/gtest.h>

#include <string>

#include "parser/ParseSnippet.h"

namespace {

TEST(ParseValidCode, Snippets) {
  const struct {
    const char* Name;
    const char* FileName;
    std::string Text;
  } Cases[] = {
      {"more arguments than the routine has parameters", "P.dpr",
       "program P;\nvar S: string;\nprocedure Foo(A: Integer);\nbegin\nend;\n"
       "begin\n  Write(S[1], Length(S));\n  Foo(1, 2);\nend.\n"},
  };
  for (const auto& C : Cases) {
    const kivtest::TSnippetResult R = kivtest::ParseSnippet(C.Text, 119, C.FileName);
    EXPECT_TRUE(R.Ok) << C.Name << ": " << R.Message;
  }
}

}  // namespace
