// The parser context's token hooks: statement kinds opened and closed by
// keywords and punctuation, decision points, inherited calls, the raise
// kind, statement starts, look-ahead and layout.
#include "parser/ParserContext.h"

#include <gtest/gtest.h>

#include <string>

#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "parser/AbstractParser.h"
#include "parser/BaseParser.h"

namespace {

using namespace kiv;

// A parser over a text inside an open routine body.
struct TBody {
  explicit TBody(std::string_view Source, bool Constructor = false) : Keywords(119), Text(Source) {
    Globals.Settings.Target = 119;
    Parser = std::make_unique<TAbstractParser>(Globals, Keywords);
    Parser->ModuleName = "Mod";
    Parser->SetInput(Text);
    const TLoc Loc{0, 0};
    Routine = Constructor
                  ? static_cast<TAbsSubprog*>(Globals.Pools.TakePascalConstructor("Create", Loc, Local_Scope, false, 0))
                  : Globals.Pools.TakePascalProcedure("Run", Loc, Local_Scope, 0);
    C().OpenSubprog(Routine);
    C().SetCodeRegion(crRoutineBody);
  }
  TParserContext& C() { return *Parser->Context; }
  // Advances up to and including the first token whose text is Word.
  TBody& To(std::string_view Word) {
    for (int Guard = 0; Guard < 1000; ++Guard) {
      Parser->NextToken();
      if (C().Text == Word || C().TokenKind == toEndOfFile) break;
    }
    return *this;
  }
  bool Open(uint8_t Kind) { return C().InStatementKind(Kind); }

  TAnalysisGlobals Globals;
  TKeywords Keywords;
  std::string Text;
  std::unique_ptr<TAbstractParser> Parser;
  TAbsSubprog* Routine = nullptr;
};

TEST(ContextHooks, LoopsAndConditionsOpenAndCloseTheirKinds) {
  TBody B("for I := 1 to N do while X do repeat until Y; if Z then A[1] := 0;");
  B.To("for");
  EXPECT_TRUE(B.Open(skForStart));
  B.To("to");
  EXPECT_FALSE(B.Open(skForStart));
  EXPECT_TRUE(B.Open(skForLimit));
  // "do" and "then" leave the limit and the conditions open: the name just
  // before them is resolved after they arrive, and the statement rules close
  // the kinds once their expression is done.
  B.To("do");
  EXPECT_TRUE(B.Open(skForLimit));
  B.C().RemoveStatementKind(skForLimit);
  B.To("while");
  EXPECT_TRUE(B.Open(skWhileCondition));
  B.To("do");
  EXPECT_TRUE(B.Open(skWhileCondition));
  B.C().RemoveStatementKind(skWhileCondition);
  // "until" opens nothing itself: the body's last name, read just before
  // it, is resolved after it arrives. The repeat rule opens the condition.
  B.To("until");
  EXPECT_FALSE(B.Open(skUntilCondition));
  B.C().PushStatementKind(skUntilCondition);
  B.To(";");
  EXPECT_FALSE(B.Open(skUntilCondition));
  B.To("if");
  EXPECT_TRUE(B.Open(skIfCondition));
  B.To("then");
  EXPECT_TRUE(B.Open(skIfCondition));
  B.C().RemoveStatementKind(skIfCondition);
  B.To("[");
  EXPECT_TRUE(B.Open(skBrackets));
  EXPECT_EQ(B.C().OpenBrackets(), 1);
  B.To("]");
  EXPECT_FALSE(B.Open(skBrackets));
  EXPECT_EQ(B.C().OpenBrackets(), 0);
}

TEST(ContextHooks, DecisionPointsOfWordOperatorsAndGoto) {
  TBody B("if A and B or not C xor D then goto L;");
  B.To(";");
  EXPECT_EQ(B.Routine->DP, 4);  // and, or, xor, goto ("if" is the statement rule's)
  B.C().DecDecisionPoints();
  EXPECT_EQ(B.Routine->DP, 3);
}

// A bare inherited (no name follows) calls the same routine: it ends with
// its word, and a constructor or destructor notes the call.
TEST(ContextHooks, InheritedCalls) {
  struct TCase {
    const char* Source;
    bool StaysOpen;
  } const Cases[] = {{"inherited;", false}, {"inherited end", false}, {"inherited Create(1);", true}};
  for (const TCase& Case : Cases) {
    TBody B(Case.Source, true);
    B.To("inherited");
    EXPECT_EQ(B.Open(skInheritedCall), Case.StaysOpen) << Case.Source;
    EXPECT_TRUE(B.Routine->HasFlag(efInheritedCalled)) << Case.Source;
  }
  TBody Plain("inherited;");
  Plain.To("inherited");
  EXPECT_FALSE(Plain.Routine->HasFlag(efInheritedCalled));
}

// Each raise statement ends with its statement: many in a row never pile up.
TEST(ContextHooks, RaiseEndsWithItsStatement) {
  std::string Source;
  for (int I = 0; I < 300; ++I) Source += "raise E.Create('x'); X := 1; ";
  TBody B(Source);
  for (int I = 0; I < 300; ++I) {
    B.To("raise");
    B.C().BeginStatement(crRoutineBody);
    ASSERT_TRUE(B.Open(skRaise)) << I;
    B.To("X");
    B.C().BeginStatement(crRoutineBody);
    ASSERT_FALSE(B.Open(skRaise)) << I;
  }
}

TEST(ContextHooks, StatementStartKeepsOnlyWithScopes) {
  TBody B("with R do X := 1;");
  TAbsBaseElement* Type = B.Globals.Pools.TakePascalType("TR", TLoc{0, 0}, ModuleGlobal_Scope, ktRecord, 0);
  TAbsBaseElement* Other = B.Globals.Pools.TakePascalType("TS", TLoc{0, 0}, ModuleGlobal_Scope, ktRecord, 0);
  B.To("do");
  B.C().PushStatementKind(skWithBody);
  B.C().PushSteeringType(Type, stkWithScope);
  B.C().PushSteeringType(Other, stkIdentifier);
  B.To("X");
  B.C().BeginStatement(crRoutineBody);
  ASSERT_EQ(B.C().SteeringTypeCount(), 1);
  EXPECT_EQ(B.C().SteeringType(), Type);
  EXPECT_EQ(B.C().SteeringKind(), stkWithScope);
}

TEST(ContextHooks, StatementsCountedAndJumpWordsNoted) {
  TBody B("begin\n  X := 1;\n  Exit;\nend;");
  B.To("begin");
  B.C().BeginStatement(crRoutineBody);
  B.To("X");
  B.C().BeginStatement(crRoutineBody);
  EXPECT_EQ(B.Globals.Collected.StatementCount, 1u);  // "begin" followed by a word counts, "X :=" is the rule's own
  B.To("Exit");
  EXPECT_EQ(B.C().LastJump(), (TLoc{0, 2}));
  B.C().BeginStatement(crRoutineBody);
  EXPECT_EQ(B.Globals.Collected.StatementCount, 1u);  // "Exit" before ";"
}

// The side of ":=" belongs to the current token, also once a look-ahead has
// read the next statement.
TEST(ContextHooks, AssignmentSideOfTheCurrentToken) {
  TBody B("A := B;\nC := D;");
  B.To("A");
  EXPECT_TRUE(B.C().InAssignmentLeftSide());
  B.To("B");
  EXPECT_TRUE(B.C().InAssignmentRightSide());
  B.To(";");
  EXPECT_EQ(B.C().PeekTokenKind(), toSymbol);  // fills the window of "C := D;"
  EXPECT_TRUE(B.C().InAssignmentRightSide());
  EXPECT_FALSE(B.C().InAssignmentLeftSide());
  B.To("C");
  EXPECT_TRUE(B.C().InAssignmentLeftSide());
}

TEST(ContextHooks, LookAheadAndLayout) {
  TBody B("A := B + C;\n  if X then\nY;");
  B.To("A");
  std::string_view Text;
  EXPECT_EQ(B.C().LookAheadToken(0, Text), toAssignment);
  EXPECT_EQ(B.C().LookAheadToken(2, Text), toPlus);
  EXPECT_EQ(B.C().LookAheadKind(4), toSemicolon);
  EXPECT_EQ(B.C().LookAheadKind(5), toNone);  // beyond the statement
  EXPECT_EQ(B.C().LayoutKind(), 2u);          // starts its line
  B.To("C");
  EXPECT_EQ(B.C().LayoutKind(), 4u);
  B.To("then");
  EXPECT_EQ(B.C().LayoutKind(), 3u);  // ends its line
  B.To("Y");
  EXPECT_EQ(B.C().LayoutKind(), 2u);
  EXPECT_TRUE(B.C().StartsLine());
  EXPECT_FALSE(B.C().EndsLine());
}

}  // namespace
