// The numbered syntax errors of statements, expressions, designators and
// calls: a minimal routine body per number, checked for the number and the
// line of the token it is found at.
#include <gtest/gtest.h>

#include <string>

#include "ParseSnippet.h"

namespace {

TEST(SyntaxErrorsStatements, NumberAndLine) {
  const struct {
    const char* Body;  // the statements of P, from line 7 of the unit on
    int Code;
    int Line;
    int Target = 119;
  } Cases[] = {
      // statements
      {"case J of\n(1: ;\nend;", 84, 8},
      {"case J of\n1 ] 2: ;\nend;", 86, 8},
      {"case J of\nelse J := 1;\nend;", 266, 8},
      {"goto\nbegin", 140, 8},
      {"goto\n;", 141, 8},
      {"try except\non 1 do ;\nend;", 165, 8},
      {"try except\non E: TObject J := 1;\nend;", 164, 8},
      {"for\n1 to 2 do ;", 220, 8},
      {"J := 1;\nexcept", 222, 8},
      {"J := 1;\nlabel", 228, 8},
      {"J := 1;\n..", 230, 8},
      {"for var I := 1 to 2 do ;", 261, 7, 75},
      {"J := 1;\nprocedure begin end;", 227, 8, 14},
      {"J := 1;\nfunction: Integer begin end;", 226, 8, 14},
      {"J := 1;\ninline ($90);", 225, 8},
      {"J := 1;\nasm end;", 224, 8, 8},
      // expressions
      {"J := 1 +\n!;", 118, 8},
      {"J := Ord(\nuntil);", 115, 8, 1},
      {"J := Ord(procedure\nbegin end);", 117, 7, 14},
      {"J := Ord(function: Integer\nbegin end);", 116, 7, 14},
      {"J := procedure: Integer begin end;", 258, 7},
      {"J := procedure\n.;", 259, 8},
      {"if B is\nnot TObject then ;", 301, 7, 117},
      // calls
      {"P\ndeprecated;", 81, 8},
      {"P\nbegin end;", 82, 8},
  };
  for (const auto& C : Cases) {
    const std::string Text = std::string("unit U;\ninterface\nimplementation\nvar B: Boolean; J: Integer;\n") +
                             "procedure P;\nbegin\n" + C.Body + "\nend;\nend.\n";
    const kivtest::TSnippetResult R = kivtest::ParseSnippet(Text, C.Target);
    EXPECT_EQ(R.ErrorCode, C.Code) << C.Body << " -> " << R.Message;
    EXPECT_EQ(R.ErrorLine, C.Line) << C.Body << " -> " << R.Message;
  }
}

// Errors at the end of the input: a case, an asm block, an anonymous method
// that the file leaves open.
TEST(SyntaxErrorsStatements, EndOfInput) {
  const struct {
    const char* Tail;
    int Code;
  } Cases[] = {
      {"case J of\n1, ", 87},
      {"asm\nmov eax, 1\n", 80},
      {"J := Ord(procedure(A: Integer)", 260},
  };
  for (const auto& C : Cases) {
    const std::string Text = std::string("unit U;\ninterface\nimplementation\nvar B: Boolean; J: Integer;\n") +
                             "procedure P;\nbegin\n" + C.Tail;
    const kivtest::TSnippetResult R = kivtest::ParseSnippet(Text);
    EXPECT_EQ(R.ErrorCode, C.Code) << C.Tail << " -> " << R.Message;
  }
}

// A block that lacks its last "end": the "end." of the module closes the
// inner block, and the text ends where a statement or the outer "end" must
// come (fpc: ";" expected but "." found).
TEST(SyntaxErrorsStatements, BlockLeftOpen) {
  const struct {
    const char* File;
    const char* Text;
    int Line;
  } Cases[] = {
      // a routine's body before the main block
      {"P.dpr", "program P;\nprocedure Foo;\nbegin\n  WriteLn;\n\nbegin\n  Foo;\nend.\n", 8},
      // a nested block of the body
      {"P.dpr",
       "program P;\nprocedure Foo;\nbegin\n  if True then\n  begin\n    WriteLn;\n  end;\n\nbegin\n  Foo;\nend.\n",
       11},
      // a method's body before the next method
      {"P.dpr",
       "program P;\ntype\n  TA = class\n    procedure A;\n    procedure B;\n  end;\n"
       "procedure TA.A;\nbegin\n  WriteLn;\n\nprocedure TA.B;\nbegin\nend;\n\nbegin\n  TA.Create.A;\nend.\n",
       17},
      // a nested block of the main block
      {"P.dpr", "program P;\nbegin\n  if True then\n  begin\n    WriteLn;\nend.\n", 6},
      // a nested block of a unit's initialization part
      {"U.pas", "unit U;\ninterface\nimplementation\ninitialization\n  if True then\n  begin\n    WriteLn;\nend.\n", 8},
  };
  for (const auto& C : Cases) {
    const kivtest::TSnippetResult R = kivtest::ParseSnippet(C.Text, 119, C.File);
    EXPECT_EQ(R.ErrorCode, 230) << C.Text << " -> " << R.Message;
    EXPECT_EQ(R.ErrorLine, C.Line) << C.Text << " -> " << R.Message;
  }
}

// A module that stops before its final "end." is an error (a keyword was
// expected); the text after that end is not read.
TEST(SyntaxErrorsStatements, ModuleLeftOpen) {
  const struct {
    const char* File;
    const char* Text;
    int Code;  // 0: no error
    int Line;
  } Cases[] = {
      // a program without its main block
      {"P.dpr", "program P;\nprocedure Foo;\nbegin\nend;\n", 3, 4},
      // a unit cut after a routine body of its implementation part
      {"U.pas", "unit U;\ninterface\nprocedure Foo;\nimplementation\nprocedure Foo;\nbegin\nend;\n", 3, 7},
      // a unit cut after its interface declarations
      {"U.pas", "unit U;\ninterface\nconst\n  C = 1;\nprocedure Foo;\n", 3, 5},
      // a library cut after a routine body
      {"L.dpr", "library L;\nprocedure Foo;\nbegin\nend;\nexports\n  Foo;\n", 3, 6},
      // text after the final end stays unread
      {"P.dpr", "program P;\nbegin\nend.\nnot Pascal (\n", 0, 0},
      {"U.pas", "unit U;\ninterface\nimplementation\nend.\n}{ begin\n", 0, 0},
  };
  for (const auto& C : Cases) {
    const kivtest::TSnippetResult R = kivtest::ParseSnippet(C.Text, 119, C.File);
    EXPECT_EQ(R.ErrorCode, C.Code) << C.Text << " -> " << R.Message;
    EXPECT_EQ(R.ErrorLine, C.Line) << C.Text << " -> " << R.Message;
  }
}

}  // namespace
