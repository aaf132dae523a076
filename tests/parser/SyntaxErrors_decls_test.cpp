// The numbered syntax errors of routine headings, parameter lists and
// declaration sections: a minimal snippet per number that input can reach,
// each with the number and the line it must give.
#include <gtest/gtest.h>

#include <string>

#include "parser/ParseSnippet.h"

namespace kivtest {
namespace {

std::string Unit(const char* Interface, const char* Implementation) {
  return "unit Unit1;\ninterface\n" + std::string(Interface) + "\nimplementation\n" + Implementation + "\nend.\n";
}

TEST(SyntaxErrorsDecls, EachNumberAtItsLine) {
  struct TCase {
    // Owned string, because the helper lambdas return temporaries that a plain pointer would
    // outlive.
    std::string Text;
    int Number;
    int Line;
    // Handed to ParseSnippet as it is; a row names its own value where the expected error depends
    // on it, as the inline rows do with 5 and 1.
    int Target = 119;
  };
  auto Intf = [](const char* Text) { return Unit(Text, ""); };        // the declarations on line 3
  auto Impl = [](const char* Text) { return Unit("", Text); };        // on line 5
  auto Lib = [](const char* Text) { return "library L;\nprocedure P; begin end;\n" + std::string(Text) + "\nbegin end."; };
  const TCase Cases[] = {
      {Impl("procedure 1;"), 178, 5},
      {Impl("constructor Foo; begin end;"), 179, 5},
      {Impl("procedure TNoSuch.Bar; begin end;"), 146, 5},
      {Impl("procedure P: Integer; begin end;"), 184, 5},
      {Impl("procedure P; 5 begin end;"), 185, 5},
      {Impl("procedure P; threadvar X: Integer; begin end;"), 183, 5},
      {Impl("procedure P; nonsense; begin end;"), 180, 5},
      {Intf("procedure 1;"), 186, 3},
      {Intf("procedure P: Integer;"), 190, 3},
      {Intf("procedure P; 5"), 191, 3},
      {Intf("procedure P; local;"), 71, 3},
      {Intf("procedure P; nonsense;"), 187, 3},
      {Intf("procedure P; begin"), 189, 3},
      {Intf("procedure P(A B: Integer);"), 166, 3},
      {"unit U; interface procedure P(const", 170, 1},
      {"unit U; interface procedure P(A", 167, 1},
      {Intf("procedure P(const 5);"), 168, 3},
      {Intf("procedure P(5);"), 169, 3},
      {Intf("procedure P(A: begin);"), 243, 3},
      {Intf("procedure P(A: 5);"), 244, 3},
      {Intf("resourcestring R: string = 'x';"), 106, 3},
      {"unit U;\ninterface\nconst\ntype", 108, 4},
      {"unit U; interface const A = 1;", 109, 1},
      {"unit U; interface const A = ^", 110, 1},
      {Intf("const A = 1 := 2;"), 111, 3},
      {Intf("const A = 1 2;"), 111, 3},
      {Intf("const A = (1));"), 111, 3},
      {Impl("procedure P; var A: Integer = 1; begin end;"), 251, 5},
      {Intf("threadvar T: Integer absolute X;"), 252, 3},
      {"unit U; interface var A", 253, 1},
      {"unit U; interface var in", 253, 1},
      {"unit U;\ninterface\nvar\ntype", 254, 4},
      {Intf("var 5"), 255, 3},
      {"unit U; interface var A: Integer;", 256, 1},
      {Intf("var X := 1;"), 258, 3},
      {Intf("label begin;"), 157, 3},
      {Intf("label 'x';"), 158, 3},
      {Lib("exports P name 'a' index 1;"), 25, 3},
      {Lib("exports P resident name 'a';"), 26, 3},
      {Lib("exports P index 1 other;"), 27, 3},
      {Lib("exports P 5;"), 89, 3},
      {Lib("exports begin;"), 90, 3},
      {Intf("procedure P; external const;"), 126, 3},
      {Intf("procedure P; external 5;"), 127, 3},
      {Intf("procedure P; external 'a' other;"), 28, 3},
      {Intf("procedure P; external 'a' name 'b' 5"), 128, 3},
      {Impl("procedure P; inline; begin end;"), 182, 5, 5},
      {Intf("procedure P; inline;"), 188, 3, 5},
      {Impl("procedure P; inline 5;"), 149, 5, 1},
      {"unit U; interface implementation procedure P; inline ($90", 150, 1, 1},
      {Intf("procedure P(A: Integer = 1);"), 4, 3, 3},
      {Impl("procedure P 5;"), 147, 5},
      {Unit("type TFoo = class end;", "procedure TFoo.begin;"), 8, 5},
      {Unit("type TFoo = class end;", "procedure TFoo.5;"), 9, 5},
      {Intf("type TFoo = class const A = 1; strict other end;"), 50, 3},
  };
  for (const TCase& K : Cases) {
    SCOPED_TRACE(K.Text);
    // A search from position 0 that must match there is a prefix test, so the texts built by Lib
    // are parsed as L.dpr and the others as Unit1.pas.
    const TSnippetResult R = ParseSnippet(K.Text, K.Target, K.Text.rfind("library", 0) == 0 ? "L.dpr" : "Unit1.pas");
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the trace above
    // tells which snippet failed.
    EXPECT_EQ(R.ErrorCode, K.Number) << R.Message;
    EXPECT_EQ(R.ErrorLine, K.Line) << R.Message;
  }
}

}  // namespace
}  // namespace kivtest
