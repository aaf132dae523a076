// The parser frame: token stepping, dotted names and groups, name ids,
// target gates and the numbered syntax error with its message line.
#include "parser/AbstractParser.h"

#include <gtest/gtest.h>

#include <string>

#include "model/AnalysisGlobals.h"
#include "parser/ParserContext.h"
#include "source/ModuleParser.h"

namespace {

using namespace kiv;

// A parser over a text of its own (no module list: the module name stands
// for the file, the line is the token's line from 1).
struct TFrame {
  explicit TFrame(std::string_view Source, TCompilerTarget Target = 119) : Keywords(Target), Text(Source) {
    Globals.Settings.Target = Target;
    Parser = std::make_unique<TAbstractParser>(Globals, Keywords);
    Parser->ModuleName = "Mod";
    Parser->SetInput(Text);
  }
  TParserContext& C() { return *Parser->Context; }
  // Advances N tokens.
  TFrame& Skip(int N) {
    for (int I = 0; I < N; ++I) Parser->NextToken();
    return *this;
  }

  TAnalysisGlobals Globals;
  TKeywords Keywords;
  std::string Text;
  std::unique_ptr<TAbstractParser> Parser;
};

// The message of the syntax error Step raises, empty when none.
template <class F>
std::string ErrorOf(F&& Step) {
  try {
    Step();
  } catch (const EParserError& E) {
    return E.what();
  }
  return {};
}

// The error number in a message ("...#12 (...").
int ErrorNumber(const std::string& Message) {
  const size_t Hash = Message.find('#');
  return Hash == std::string::npos ? 0 : std::stoi(Message.substr(Hash + 1));
}

TEST(ParserFrame, DottedNamesAreJoinedAsWritten) {
  struct TCase {
    const char* Source;
    const char* Name;
    const char* Current;  // the token current afterwards
  } const Cases[] = {
      {"System . SysUtils\n.Classes;", "System.SysUtils.Classes", "Classes"},
      {"Vcl.Forms in 'f.pas'", "Vcl.Forms", "Forms"},
      {"- 1 ;", "-1", "1"},
      {"Foo", "Foo", "Foo"},
      {"A.", "A.", ""},  // the end of the input ends the name
  };
  for (const TCase& Case : Cases) {
    TFrame F(Case.Source);
    std::string Name;
    F.Parser->ReadDottedName(Name);
    EXPECT_EQ(Name, Case.Name) << Case.Source;
    EXPECT_EQ(F.C().Text, Case.Current) << Case.Source;
  }
}

TEST(ParserFrame, GroupsAreReadWholeWithoutBlanks) {
  {
    TFrame F("[a, [b]] x");
    F.Skip(1);
    std::string Text;
    F.Parser->ReadBracketText(Text);
    EXPECT_EQ(Text, "[a,[b]]");
    EXPECT_EQ(F.C().TokenKind, toRightBrack);
  }
  {
    TFrame F("(a, (b) c) x");
    F.Skip(1);
    std::string Text;
    F.Parser->ReadParenText(Text);
    EXPECT_EQ(Text, "(a,(b)c)");
  }
  // Unclosed groups end the parse with their numbers.
  TFrame Bracket("[a, [b] x");
  Bracket.Skip(1);
  std::string Text;
  EXPECT_EQ(ErrorNumber(ErrorOf([&] { Bracket.Parser->ReadBracketText(Text); })), seBracketTextEof);
  TFrame Paren("(a");
  Paren.Skip(1);
  EXPECT_EQ(ErrorNumber(ErrorOf([&] { Paren.Parser->ReadParenText(Text); })), seParenTextEof);
}

TEST(ParserFrame, WordsThatMayNameThingsGetNameIds) {
  TFrame F("as in is on begin Foo FOO 'str' 1");
  std::vector<int32_t> Ids;
  for (int I = 0; I < 9; ++I) Ids.push_back(F.Skip(1).C().NameId);
  for (int I = 0; I < 4; ++I) EXPECT_GE(Ids[static_cast<size_t>(I)], 0) << I;
  EXPECT_EQ(Ids[4], -1);  // begin
  EXPECT_EQ(Ids[5], Ids[6]);  // letter case does not count
  EXPECT_EQ(Ids[5], F.Globals.LookupName("foo"));
  EXPECT_EQ(Ids[7], -1);
  EXPECT_EQ(Ids[8], -1);
}

TEST(ParserFrame, PreviousTokenAndLastIdentifier) {
  TFrame F("a\nb := c");
  F.Skip(3);
  EXPECT_EQ(F.C().Text, ":=");
  EXPECT_EQ(F.C().PrevText, "b");
  EXPECT_EQ(F.C().PrevKind, toSymbol);
  EXPECT_EQ(F.C().LastIdentLoc.Position, 1);
  F.Skip(1);
  EXPECT_EQ(F.C().PrevPrevKind, toSymbol);
}

TEST(ParserFrame, TargetGates) {
  const TTargetBits Operators = TargetSetOf({8}, {{10, 127}});
  for (int Target = 0; Target < 128; ++Target) {
    TFrame F("x", static_cast<TCompilerTarget>(Target));
    const bool Allowed = Target == 8 || Target >= 10;
    EXPECT_EQ(ErrorOf([&] { F.Parser->RequireTargetIn(Operators); }).empty(), Allowed) << Target;
    EXPECT_EQ(ErrorNumber(ErrorOf([&] { F.Parser->RequireMinTarget(7); })), Target < 7 ? seTargetTooLow : 0)
        << Target;
  }
  TFrame Beyond("x", 200);
  EXPECT_EQ(ErrorNumber(ErrorOf([&] { Beyond.Parser->RequireTargetIn(TargetSetOf({}, {{0, 127}})); })),
            seTargetNotAllowed);
}

TEST(ParserFrame, ExpectingStepsRaiseTheirNumbers) {
  struct TCase {
    const char* Source;
    int Step;  // 0 keyword begin, 1 semicolon, 2 kind ":", 3 identifier
    int Error;
  } const Cases[] = {
      {"begin", 0, 0}, {"end", 0, seKeywordExpected},  {";", 1, 0},
      {",", 1, seSemicolonExpected}, {":", 2, 0},   {";", 2, seKindExpected},
      {"Foo", 3, 0},   {"in", 3, 0},  {"begin", 3, seStructuralKeyword}, {"1", 3, seIdentifierExpected},
  };
  for (const TCase& Case : Cases) {
    TFrame F(Case.Source);
    const std::string Message = ErrorOf([&] {
      switch (Case.Step) {
        case 0: F.Parser->NextTokenExpectKeyword(kwBegin); break;
        case 1: F.Parser->NextTokenExpectSemicolon(); break;
        case 2: F.Parser->NextTokenExpectKind(toColon); break;
        default: F.Parser->NextTokenExpectIdentifier(); break;
      }
    });
    EXPECT_EQ(ErrorNumber(Message), Case.Error) << Case.Source << " step " << Case.Step;
  }
}

// The message is an engine message line; the line is that of the token the
// error is found at (at the end of the input: the last line).
TEST(ParserFrame, SyntaxErrorMessageLine) {
  struct TCase {
    const char* Source;
    int Steps;
    const char* Message;
  } const Cases[] = {
      {"a\n\nb ;", 3, "@0;;Mod;;Syntax error type #6 (semicolon);3;0 for Delphi 13 (Win64)"},
      {"a\n\nb ;", 2, "@0;;Mod;;Syntax error type #6 (b);3;0 for Delphi 13 (Win64)"},
      {"unit Foo", 3, "@0;;Mod;;Syntax error type #6 ();1;0 for Delphi 13 (Win64)"},
      {"unit Foo\r\n", 3, "@0;;Mod;;Syntax error type #6 ();1;0 for Delphi 13 (Win64)"},
      {"", 1, "@0;;Mod;;Syntax error type #6 ();1;0 for Delphi 13 (Win64)"},
  };
  for (const TCase& Case : Cases) {
    TFrame F(Case.Source);
    F.Skip(Case.Steps);
    EXPECT_EQ(ErrorOf([&] { F.Parser->SyntaxError(seSemicolonExpected); }), Case.Message) << Case.Source;
  }
  // A file that is no module has its own wording.
  TFrame F("x");
  try {
    F.Parser->SyntaxError(seNotAModule);
    FAIL();
  } catch (const EOwnHandledError& E) {
    EXPECT_EQ(std::string(E.what()), "Error loading module Mod.\r\nCheck that the file format is ANSI or UTF8.");
  }
}

TEST(ParserFrame, EndOfInputRepeats) {
  TFrame F("x");
  for (int I = 0; I < 5; ++I) F.Parser->NextToken();
  EXPECT_EQ(F.C().TokenKind, toEndOfFile);
  EXPECT_EQ(F.Parser->CurrentLoc().Position, 0);
}

}  // namespace
