// The numbered syntax errors of the type rules (type sections and the type
// reader, class, object and interface bodies, method headings, properties):
// a minimal declaration per number, checked for its number and for the line
// of the token at which it is found.
#include <gtest/gtest.h>

#include <string>

#include "parser/ParseSnippet.h"

namespace kivtest {
namespace {

// Runs a table of faulty type declarations through ParseSnippet and checks that each fails with
// its number on the line it was written on. A row holds the declaration and says how to embed it:
// in the implementation part by default, in the interface part, or as the last text of the input.
// The test loop builds the unit from those switches and derives the expected line from the same
// InInterface switch, so the table carries no line numbers. A declaration must therefore stay on
// one line. Rows are positional, so a row that sets a later member has to spell out the ones
// before it.
struct TErrorCase {
  int Number;
  const char* Declaration;  // written on line 4 of a unit, in its implementation part
  // Part of the expectation, since the same construct can be legal for one target and an error for
  // another: "class var" is expected to fail with 5 at target 7.
  int Target = 119;
  // Used for the numbers that mean the input ran out, such as "type T = class" with 104; an "end."
  // after it would be read as part of the open body. The loop looks at this only when InInterface
  // is false.
  bool AtEnd = false;       // the declaration ends the text (no "end." follows)
  // Set by the row for "local" on a method, 49, which has to write out 119 and false to reach this
  // member.
  bool InInterface = false; // written on line 3, in the interface part
};

// A number can occur in several rows, as 4, 5, 8, 9 and 231 do, reached through different
// declarations or targets. The reverse matters more: one clause gives different numbers depending
// on the type around it. "read F default 0" is 54 in an automated section of a class and 55 in a
// record, so the surrounding type of a row must not be simplified away.
const TErrorCase kCases[] = {
    // type sections and the type reader
    {246, "type begin"},
    {240, "type T = ;"},
    {231, "type S = string +;"},
    {233, "type T = type of begin"},
    {234, "type T = type of 5;"},
    {235, "type A = array of class end;"},
    {236, "type A = array of dispinterface end;"},
    {237, "type A = array of interface end;"},
    {238, "type O = object end;", 8},
    {239, "type A = array of object end;"},
    {241, "function F: begin"},
    {242, "function F: 5;"},
    {231, "var S: string := 'a';", 75},
    // class, object and interface bodies
    {4, "type T = class helper for TObject end;", 7},
    {4, "type T = class class threadvar X: Integer; end;", 15},
    {5, "type T = class class var X: Integer; end;", 7},
    {5, "type T = class class operator Add(A, B: Integer): Integer; end;"},
    {50, "type T = class strict public end;"},
    {51, "type T = object published end;"},
    {52, "type T = object automated end;"},
    {91, "type T = class procedure IFoo.Bar = X; end;"},
    {97, "type T = class helper(TObject) TObject end;"},
    {98, "type T = class helper for 5 end;"},
    {99, "type T = class helper for TObject F: Integer; end;"},
    {100, "type T = class class foo end;"},
    {102, "type T = class begin end;"},
    {103, "type T = class 5 end;"},
    {104, "type T = class", 119, true},
    {105, "type T = object(TA, TB) end;"},
    {151, "procedure P; type I = interface end; begin end;"},
    {152, "type I = interface end,"},
    {153, "type I = interface F: Integer; end;"},
    {154, "type D = dispinterface(IDispatch) end;"},
    {155, "type I = interface 5 end;"},
    {156, "type I = interface", 119, true},
    {160, "type O = object end,"},
    {161, "type O = object begin end;"},
    {162, "type O = object 5 end;"},
    {163, "type O = object", 119, true},
    // method headings
    {6, "type T = class procedure A; virtual 5; end;"},
    {8, "type T = class procedure begin; end;"},
    {9, "type T = class procedure 5; end;"},
    {29, "type T = class constructor Create; cdecl; end;"},
    {30, "type D = dispinterface procedure A; cdecl; end;"},
    {31, "type T = class procedure A; dispid 1; end;"},
    {32, "type T = class automated procedure A; dynamic; end;"},
    {33, "type O = object procedure A; dynamic; end;"},
    {34, "type D = dispinterface procedure A; message 1; end;"},
    {35, "type D = dispinterface procedure A; overload; end;"},
    {36, "type I = interface procedure A; override; end;"},
    {37, "type T = class constructor Create; pascal; end;"},
    {38, "type D = dispinterface procedure A; pascal; end;"},
    {39, "type D = dispinterface procedure A; register; end;"},
    {40, "type T = class procedure A; virtual; reintroduce; end;"},
    {41, "type I = interface procedure A; reintroduce; end;"},
    {42, "type T = class procedure A; abstract; end;"},
    {43, "type I = interface procedure A; abstract; end;"},
    {44, "type T = class constructor Create; safecall; end;"},
    {45, "type D = dispinterface procedure A; safecall; end;"},
    {46, "type T = class constructor Create; stdcall; end;"},
    {47, "type D = dispinterface procedure A; stdcall; end;"},
    {48, "type I = interface procedure A; virtual; end;"},
    {49, "type T = class procedure A; local; end;", 119, false, true},
    {92, "type T = class procedure A: Integer; end;"},
    {93, "type T = class procedure A; inline; end;", 7},
    {94, "type T = class procedure A; 5 end;"},
    {95, "type T = class procedure A(X: Integer) begin end;"},
    {96, "type T = class procedure A = 5; end;"},
    // properties
    {8, "type T = class property begin: Integer; end;"},
    {9, "type T = class property 5: Integer; end;"},
    {54, "type T = class automated property P: Integer read F default 0; end;"},
    {55, "type R = record F: Integer; property P: Integer read F default 0; end;"},
    {56, "type T = class automated property P: Integer read F index 1; end;"},
    {57, "type R = record F: Integer; property P: Integer read F index 1; end;"},
    {58, "type T = class F: IInterface; property P: IInterface read F implements IInterface; end;"},
    {59, "type T = class F: Integer; property P: Integer read F dispid 1; end;"},
    {60, "type R = record F: Integer; property P: Integer read F message 1; end;"},
    {61, "type T = class automated property P: Integer read F nodefault; end;"},
    {62, "type R = record F: Integer; property P: Integer read F nodefault; end;"},
    {63, "type T = class automated property P: Integer read F stored False; end;"},
    {64, "type R = record F: Integer; property P: Integer read F stored False; end;"},
    {65, "type D = dispinterface property P: Integer read X; end;"},
    {66, "type D = dispinterface property P: Integer write X; end;"},
    {67, "type T = class property P: Integer readonly; end;"},
    {68, "type T = class property P: Integer writeonly; end;"},
    {192, "type T = class automated property P; end;"},
    {193, "type D = dispinterface property P: Integer index 1 readonly; end;"},
    {197, "type T = class property P: Integer read", 119, true},
};

TEST(SyntaxErrorsTypes, NumberAndLine) {
  for (const TErrorCase& C : kCases) {
    const std::string Text =
        C.InInterface ? std::string("unit U;\ninterface\n") + C.Declaration + "\nimplementation\nend.\n"
                      : std::string("unit U;\ninterface\nimplementation\n") + C.Declaration +
                            (C.AtEnd ? "\n" : "\nend.\n");
    const TSnippetResult R = ParseSnippet(Text, C.Target, "U.pas");
    // Checked apart from the number, so that a result that carries the right code but still counts
    // as a success is caught.
    EXPECT_FALSE(R.Ok) << C.Declaration;
    EXPECT_EQ(R.ErrorCode, C.Number) << C.Declaration << ": " << R.Message;
    EXPECT_EQ(R.ErrorLine, C.InInterface ? 3 : 4) << C.Declaration << ": " << R.Message;
  }
}

}  // namespace
}  // namespace kivtest
