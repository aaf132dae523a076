// The numbered syntax errors of the record, type-form and generic-list
// readers: one malformed snippet each, checked for its number and for the
// line of the token where it is found.
#include <gtest/gtest.h>

#include <string>

#include "ParseSnippet.h"

namespace kiv {
namespace {

using kivtest::ParseSnippet;
using kivtest::TSnippetResult;

// Each snippet follows "interface"; a cut one ends the unit. Errors that
// only targets without predefined declarations could raise are not listed.
TEST(TypeReaderErrors, NumberAndLine) {
  const struct {
    const char* Text;
    // Leaves out the closing "implementation" and "end." so that the input stops right after the
    // snippet. The rows that expect an end-of-input number need this; with the tail present, the
    // reader would meet the keyword "implementation" instead.
    bool Cut;
    int Code;
    int Line;  // 1-based line within the snippet
    // The rows that set this expect a number tied to the target: "class threadvar" gives 4 at 15,
    // and "align 16" gives 4 at 17.
    int Target = 119;
  } Cases[] = {
      // records
      {"type TR = record;", false, 5, 1},
      {"type TR = record A; end;", false, 130, 1},
      {"type TR = record\r\n  begin end;", false, 217, 2},
      {"type TR = record\r\n  5 end;", false, 219, 2},
      {"type TR = record strict\r\n  A: Integer; end;", false, 53, 2},
      {"type TR = record A: Integer; end\r\n  X", false, 216, 2},
      {"type TH = record helper for Integer\r\n  public X: Integer; end;", false, 208, 2},
      {"type TH = record helper (TObject)\r\n  end;", false, 206, 2},
      {"type TR = record A", true, 131, 1},
      {"type TR = record class threadvar\r\n  A: Integer; end;", false, 4, 1, 15},
      {"type TR = record A: Integer;\r\n  end align 16;", false, 4, 2, 17},
      {"type TC = class A, case X of end;", false, 129, 1},
      // variant parts
      {"type TR = record case Integer then end;", false, 198, 1},
      {"type TR = record case K: Integer then end;", false, 199, 1},
      {"type TR = record case K: 5 of end;", false, 200, 1},
      {"type TR = record case", true, 201, 1},
      {"type TR = record case Integer of 0: (A: Integer);\r\n  begin", false, 202, 2},
      {"type TR = record case Integer of 0: (A: Integer);\r\n  1.5: (B: Byte); end;", false, 203, 2},
      {"type TR = record case Integer of 0: (A: Integer);", true, 204, 1},
      {"type TR = record case Integer of 0: (A = Integer); end;", false, 132, 1},
      {"type TR = record case Integer of 0: (A", true, 133, 1},
      {"type TR = record case Integer of 0: (A: Integer; 5); end;", false, 134, 1},
      {"type TR = record case Integer of 0: (", true, 135, 1},
      // type forms
      {"var X: Integer absolute 'a';", false, 74, 1},
      {"type TA = array begin", false, 76, 1},
      {"procedure P(A: array[0..1] of Integer);", false, 77, 1},
      {"type TA = array 5 of Byte;", false, 78, 1},
      {"type TA = array[,] of Byte;", false, 5, 1},
      {"type TA = array", true, 79, 1},
      {"type TE = (a, begin);", false, 112, 1},
      {"type TE = (a, [b]);", false, 113, 1},
      {"type TE = (a, b", true, 114, 1},
      {"var F: file of Byte = 1;", false, 137, 1},
      {"type TF = file 5;", false, 138, 1},
      {"type TF = file", true, 139, 1},
      {"type TP = procedure: Integer;", false, 171, 1},
      {"type TP = procedure 5;", false, 172, 1},
      {"type TP = procedure", true, 173, 1},
      // generic parameter lists
      {"type TG<T; 5> = class end;", false, 120, 1},
      {"type TG<T", true, 121, 1},
  };
  for (const auto& C : Cases) {
    const std::string Unit =
        std::string("unit Main;\r\ninterface\r\n") + C.Text + (C.Cut ? "" : "\r\nimplementation\r\nend.\r\n");
    const TSnippetResult R = ParseSnippet(Unit, C.Target);
    EXPECT_EQ(R.ErrorCode, C.Code) << C.Text << "\n" << R.Message;
    // Adds the two heading lines to the snippet's own line. For "type TR = record" with "begin
    // end;" on its second line, the row says 2 and the parser must report 4. A cut snippet is
    // expected on its last line in the same way.
    EXPECT_EQ(R.ErrorLine, C.Line + 2) << C.Text << "\n" << R.Message;
  }
}

// A record type local to a routine has fields only.
TEST(TypeReaderErrors, MembersOfALocalRecord) {
  // Each member is legal in some type declared outside a routine, so the numbers 209 to 214 and
  // 218 stem from where the record stands, not from a misspelt member.
  const struct {
    const char* Member;
    int Code;
  } Cases[] = {
      {"class var X: Integer;", 209},  {"procedure Run;", 210},
      {"function Get: Integer;", 211}, {"constructor Create(A: Integer);", 212},
      {"destructor Done;", 213},       {"property P: Integer read F;", 214},
      {"(IInterface)", 218},
  };
  for (const auto& C : Cases) {
    const TSnippetResult R = ParseSnippet(std::string("unit Main;\r\ninterface\r\nimplementation\r\nprocedure P;\r\n"
                                                      "type TR = record F: Integer;\r\n") +
                                          C.Member + "\r\nend;\r\nbegin\r\nend;\r\nend.\r\n");
    EXPECT_EQ(R.ErrorCode, C.Code) << C.Member << "\n" << R.Message;
    EXPECT_EQ(R.ErrorLine, 6) << C.Member << "\n" << R.Message;
  }
}

TEST(TypeReaderErrors, GenericsNeedTheirTargets) {
  const TSnippetResult R =
      ParseSnippet("unit Main;\r\ninterface\r\ntype TG<T> = class end;\r\nimplementation\r\nend.\r\n", 13);
  EXPECT_EQ(R.ErrorCode, 5) << R.Message;
  EXPECT_EQ(R.ErrorLine, 3) << R.Message;
}

}  // namespace
}  // namespace kiv
