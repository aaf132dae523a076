/*
 * Checks how a token stream is collected as clone codes and divided into modules, subprograms and
 * statements. Feed tokenizes a text and passes each token to the collector, and the tests then
 * read back the codes and the index ranges of the records. An identifier enters as the general
 * code 22 and is exchanged for an identity code when the caller resolves it, which has to happen
 * before two more tokens are collected. Statement starts come from three sources: the signal, the
 * start of a subprogram, and the words then and else.
 */
#include "parser/CloneTokens.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "parser/CloneTokenCodes.h"
#include "source/Tokenizers.h"
#include "source/Keywords.h"
#include "support/ModelDoubles.h"

namespace kiv {
namespace {

using TCodes = std::vector<uint32_t>;

// Feeds the tokens of Text as the body of Subprog in module ModIdx. A "|"
// in Text stands for the statement parser's signal that a statement begins
// (SetStatementStart(true)); lines count from FirstLine.
void Feed(TCloneCodeManager& M, std::string_view Text, int32_t ModIdx = 0, const TAbsSubprog* Subprog = nullptr,
          int32_t FirstLine = 0) {
  TKeywords Keywords(119);
  size_t From = 0;
  int32_t LineBase = FirstLine;
  while (From <= Text.size()) {
    // Without a further bar, find gives npos and the minimum turns it into the end of the text.
    // The piece is then the last one, and the loop is left before another signal is sent.
    const size_t Bar = std::min(Text.find('|', From), Text.size());
    const std::string_view Chunk = Text.substr(From, Bar - From);
    TAnsiTokenizer Tokenizer(Keywords);
    Tokenizer.SetSource(Chunk);
    TToken Kind = toNone;
    uint8_t Id = 0;
    std::string_view Word;
    for (Tokenizer.NextToken(Kind, Id, Word); Kind != toEndOfFile; Tokenizer.NextToken(Kind, Id, Word))
      M.AddToken(ModIdx, LineBase + Tokenizer.Line(), Id, Kind, Subprog);
    for (char C : Chunk) LineBase += C == '\n';
    if (Bar == Text.size()) break;
    M.SetStatementStart(true);
    From = Bar + 1;
  }
}

// The range is inclusive. For an empty collector it asks for 0 to -1, which gives an empty list.
TCodes All(const TCloneCodeManager& M) { return M.Codes(0, M.Count() - 1); }

std::vector<int32_t> StatementStarts(const TCloneCodeManager& M) {
  std::vector<int32_t> Starts;
  for (const TCloneStatement& S : M.Statements()) Starts.push_back(S.FirstToken);
  return Starts;
}

// --- statements ----------------------------------------------------------------------

TEST(CloneCodeManager, AssignmentGivesItsCodesAndOneStatement) {
  // No bar appears in the texts, yet one statement is expected: StartSubprog itself makes the next
  // collected token start one.
  kivtest::TTestModel Run;
  TPascalType* Int = Run.Type("Integer", ktInt32);
  TPascalVariable* X = Run.Var("X", Int);
  TCloneCodeManager M;
  TAbsSubprog* Body = Run.Function("Body");
  M.StartSubprog();
  Feed(M, "\nX :=", 0, Body, 10);  // the body opens after its begin
  EXPECT_EQ(All(M), (TCodes{22, 4}));
  M.ReplaceIdentifierCode(X);  // X resolves after ":=" was read: the one before the last
  Feed(M, "1", 0, Body, 11);
  EXPECT_EQ(M.Code(2), 35u);
  ASSERT_EQ(M.Count(), 3);
  // The variable is represented by its type, and identity codes lie above the last token code, so
  // the two ranges cannot be confused.
  EXPECT_EQ(M.Code(0), M.IdentityCode(Int));
  EXPECT_GT(M.Code(0), kCloneLastTokenCode);
  ASSERT_EQ(M.Statements().size(), 1u);
  EXPECT_EQ(M.Statements()[0].FirstToken, 0);
  EXPECT_EQ(M.Statements()[0].Line, 11);
}

// How the then/else rule and the statement parser's signals divide a body:
// each case lists the first token index of every statement.
struct TStatementCase {
  const char* What;
  const char* Body;  // "|": the statement parser signals a statement start
  // Indices count collected tokens only. In "begin |A := 1; |B" the words begin and ";" are
  // dropped, so A is 0 and B is 3.
  std::vector<int32_t> Starts;
};

TEST(CloneCodeManager, StatementDivision) {
  const std::vector<TStatementCase> Cases = {
      {"signals after ';' start each statement", "begin |A := 1; |B := 2; |C end", {0, 3, 6}},
      {"the token after then starts a statement", "begin |if A then B := 1", {0, 3}},
      {"a late signal for the then-statement starts no second one", "begin |if A then B |:= 1", {0, 3}},
      {"else starts the next statement too", "begin |if A then B else C", {0, 3, 5}},
      {"then followed by a code-0 token clears the start", "begin |if A then begin |B := 1 end", {0, 3}},
      {"without a signal nothing starts", "begin A := 1; B := 2 end", {}},
      {"two signals in a row start one statement", "begin ||A := 1", {0}},
      {"the statement after do", "begin |while A do |B := 1", {0, 3}},
      {"the statement of a case branch", "begin |case A of 1: |B := 2", {0, 5}},
      // Two starts on consecutive tokens make one statement: the one after try folds into it.
      {"the statement after except", "begin |try |A := 1 except |B end", {0, 5}},
  };
  for (const TStatementCase& C : Cases) {
    // StartSubprog is left out on purpose here, so that the first token starts a statement only if
    // the text signals it. In "if A then B |:= 1", B is started at 3 by then, and the signalled
    // start at 4 folds into it because it follows directly.
    TCloneCodeManager M;
    Feed(M, C.Body);
    EXPECT_EQ(StatementStarts(M), C.Starts) << C.What;
  }
  // The start that StartSubprog sets can be withdrawn before the first token arrives.
  TCloneCodeManager M;
  M.StartSubprog();
  M.SetStatementStart(false);
  Feed(M, "A := 1");
  EXPECT_TRUE(M.Statements().empty());
}

// The tokens of F have indices 0 to 5 and the one of G has 6. The first statement ends at 2,
// before B begins, and the second at 5 when G takes over. A LastToken of 0 in a record that begins
// later means that it is still open.
TEST(CloneCodeManager, StatementsAreClosedByTheNextAndByTheirSub) {
  kivtest::TTestModel Run;
  TAbsSubprog* F = Run.Function("F");
  TAbsSubprog* G = Run.Function("G");
  TCloneCodeManager M;
  M.StartSubprog();
  Feed(M, "A := 1; |B := 2 end", 0, F);
  M.StartSubprog();
  Feed(M, "C", 0, G);
  ASSERT_EQ(M.Statements().size(), 3u);
  EXPECT_EQ(M.Statements()[0].LastToken, 2);
  EXPECT_EQ(M.Statements()[1].LastToken, 5);  // closed with its sub
  EXPECT_EQ(M.Statements()[2].LastToken, 0);  // the last of the run stays open
  EXPECT_EQ(M.StatementsOf(0).size(), 2u);
  EXPECT_EQ(M.StatementsOf(1).size(), 1u);
}

// --- modules and subs --------------------------------------------------------------

TEST(CloneCodeManager, ModulesAndSubsFollowTheTokens) {
  // StartSubprog is not called: a change of the module index or of the subprogram passed with a
  // token is enough to open a new record. The five tokens give the module ranges 0 to 2, 3 to 3,
  // and an open one from 4.
  kivtest::TTestModel Run;
  TAbsSubprog* F = Run.Function("F");
  TAbsSubprog* G = Run.Function("G");
  TAbsSubprog* H = Run.Function("H");
  TCloneCodeManager M;
  Feed(M, "A", 0, F);
  Feed(M, "B C", 0, G);  // second routine of module 0
  Feed(M, "D", 1, H);    // a used unit
  Feed(M, "E", 0, G);    // back: a new module record
  ASSERT_EQ(M.Modules().size(), 3u);
  EXPECT_EQ(M.Modules()[0].ModIdx, 0);
  EXPECT_EQ(M.Modules()[0].FirstToken, 0);
  EXPECT_EQ(M.Modules()[0].LastToken, 2);
  EXPECT_EQ(M.Modules()[1].ModIdx, 1);
  EXPECT_EQ(M.Modules()[1].FirstToken, 3);
  EXPECT_EQ(M.Modules()[1].LastToken, 3);
  EXPECT_EQ(M.Modules()[2].FirstToken, 4);
  EXPECT_EQ(M.Modules()[2].LastToken, 0);
  ASSERT_EQ(M.SubsOf(0).size(), 2u);
  EXPECT_EQ(M.SubsOf(0)[0].Subprog, F);
  // Here 0 is a real index, as F has just the one token.
  EXPECT_EQ(M.SubsOf(0)[0].LastToken, 0);
  EXPECT_EQ(M.SubsOf(0)[1].FirstToken, 1);
  EXPECT_EQ(M.SubsOf(0)[1].LastToken, 2);
  ASSERT_EQ(M.SubsOf(1).size(), 1u);
  EXPECT_EQ(M.SubsOf(1)[0].Subprog, H);
  // The argument is the index of the module record and not the module's own index: record 2 is the
  // second visit to module 0.
  ASSERT_EQ(M.SubsOf(2).size(), 1u);
  EXPECT_EQ(M.SubsOf(2)[0].Subprog, G);
}

// --- identifiers -------------------------------------------------------------------

TEST(CloneCodeManager, IdentifiersBecomeTheIdentityOfWhatTheyResolveTo) {
  kivtest::TTestModel Run;
  TPascalType* Int = Run.Type("Integer", ktInt32);
  TPascalType* Str = Run.Type("string", ktUnicodeString);
  TPascalType* Rec = Run.Type("TRec", ktRecord);
  TPascalField* FieldA = Run.Field("A", Rec, Int);
  TPascalField* FieldB = Run.Field("B", Rec, Int);
  auto* InstA = Run.G.Pools.TakePascalFieldInstance("A", TLoc{0, 7}, efLocal_Scope);
  // Both instances get the same type, so a difference between their streams can come only from the
  // fields they stand for.
  InstA->StrucField = FieldA;
  InstA->SetPasType(Int);
  auto* InstB = Run.G.Pools.TakePascalFieldInstance("B", TLoc{0, 7}, efLocal_Scope);
  InstB->StrucField = FieldB;
  InstB->SetPasType(Int);

  // One body "<name> := <name> + 1", its identifiers resolved to Left and Right.
  auto Stream = [](const TAbsElement* Left, const TAbsElement* Right, TCloneCodeManager& M) {
    // All streams go into one collector, because identity codes are comparable only within the
    // collector that gave them. First marks where the new stream begins.
    const int32_t First = M.Count();
    Feed(M, "Left :=", 0, nullptr);
    // The operator has already been read at this point, so the identifier is the token before the
    // last, which the replacement still reaches.
    M.ReplaceIdentifierCode(Left);
    Feed(M, "Right +", 0, nullptr);
    M.ReplaceIdentifierCode(Right);
    Feed(M, "1", 0, nullptr);
    return M.Codes(First, M.Count() - 1);
  };
  TCloneCodeManager M;
  const TCodes IntVars = Stream(Run.Var("I", Int), Run.Var("J", Int), M);
  EXPECT_EQ(Stream(Run.Var("Renamed", Int), Run.Var("Other", Int), M), IntVars) << "same types, other names";
  EXPECT_NE(Stream(Run.Var("S", Str), Run.Var("T", Str), M), IntVars) << "other types";
  EXPECT_EQ(Stream(InstA, InstA, M), Stream(InstA, InstA, M));
  EXPECT_NE(Stream(InstA, InstB, M), Stream(InstA, InstA, M)) << "fields of one type differ";
  EXPECT_NE(Stream(InstA, InstA, M), IntVars) << "a field stands for itself, not its type";
  // A variable without a type and an identifier that resolves to nothing both become 0. The
  // position is kept, so the stream still has five codes.
  const TCodes Untyped = Stream(Run.Var("U"), nullptr, M);
  EXPECT_EQ(Untyped, (TCodes{0, 4, 0, 40, 35}));
  for (uint32_t Code : IntVars) {
    if (Code != 4 && Code != 40 && Code != 35) {
      EXPECT_GT(Code, kCloneLastTokenCode);
    }
  }
}

TEST(CloneCodeManager, ReplaceTouchesOnlyAnIdentifierAmongTheLastTwo) {
  kivtest::TTestModel Run;
  TPascalVariable* X = Run.Var("X", Run.Type("T", ktInt32));
  struct TCase {
    const char* Text;
    TCodes After;
  };
  TCloneCodeManager Probe;
  // The number holds for the collectors below as well, since each of them resolves this one type
  // first.
  const uint32_t Id = Probe.IdentityCode(X->PasType);  // the first identity of a fresh collector
  // The last token is looked at first, then the one before it. In "A B" only B changes, in "X ("
  // the X is still reached, and in "X ( 1" it is too far back and stays 22.
  const std::vector<TCase> Cases = {
      {"", {}},
      {"X", {Id}},
      {"X (", {Id, 29}},
      {"X ( 1", {22, 29, 35}},
      {"1 + 2", {35, 40, 35}},
      {"A B", {22, Id}},
  };
  for (const TCase& C : Cases) {
    TCloneCodeManager M;
    Feed(M, C.Text);
    M.ReplaceIdentifierCode(X);
    EXPECT_EQ(All(M), C.After) << C.Text;
  }
}

// --- unbalanced calls and growth ---------------------------------------------------

TEST(CloneCodeManager, UnbalancedCallsAreHarmless) {
  TCloneCodeManager M;
  M.ReplaceIdentifierCode(nullptr);
  M.SetStatementStart(true);
  M.SetStatementStart(true);
  M.StartSubprog();
  EXPECT_EQ(M.Count(), 0);
  EXPECT_TRUE(M.SubsOf(0).empty());
  EXPECT_TRUE(M.StatementsOf(-1).empty());
  EXPECT_TRUE(M.Codes(-5, 99).empty());
  // These tokens have code 0, so they are not stored, but they still clear the start left pending
  // by the calls above. That is why X below opens a module and a subprogram but no statement.
  Feed(M, "begin end ; ");  // nothing collected, flags cleared
  EXPECT_EQ(M.Count(), 0);
  EXPECT_FALSE(M.StatementStart());
  Feed(M, "X", -1, nullptr);  // no module, no subprogram
  ASSERT_EQ(M.Modules().size(), 1u);
  EXPECT_EQ(M.Modules()[0].ModIdx, -1);
  EXPECT_EQ(M.Subs().size(), 1u);
  EXPECT_TRUE(M.Statements().empty());
  M.ReplaceIdentifierCode(nullptr);
  EXPECT_EQ(All(M), (TCodes{0}));
  // A range that reaches past the end is cut to the codes present.
  EXPECT_EQ(M.Codes(0, 99).size(), 1u);
  EXPECT_TRUE(M.SubsOf(5).empty());
  EXPECT_TRUE(M.StatementsOf(0).empty());
}

TEST(CloneCodeManager, StreamKeepsItsCodesAcrossBlocks) {
  kivtest::TTestModel Run;
  TPascalVariable* X = Run.Var("X", Run.Type("T", ktInt32));
  TAbsSubprog* Body = Run.Function("Body");
  TCloneCodeManager M;
  // Two full blocks and a partly filled third, so that reads and the replacement are tested around
  // block borders.
  const int32_t Total = 2 * TCloneCodeManager::kBlockSize + 7;
  for (int32_t I = 0; I < Total; ++I) {
    if (I == TCloneCodeManager::kBlockSize) {
      M.ReplaceIdentifierCode(X);  // the identifier is the last of the first block
    }
    M.AddToken(0, I, static_cast<uint8_t>(I % 2 == 0 ? kwNone : kwThen), toSymbol, Body);
  }
  ASSERT_EQ(M.Count(), Total);
  const uint32_t Id = M.IdentityCode(X->PasType);
  for (int32_t I = 0; I < Total; ++I) {
    const uint32_t Want = I % 2 == 1 ? 50u : (I == TCloneCodeManager::kBlockSize - 2 ? Id : 22u);
    // Stops at the first wrong code instead of reporting one failure for every token.
    if (M.Code(I) != Want) {
      ADD_FAILURE() << "code " << I;
      break;
    }
  }
  // Total is odd, so the last token is an identifier and each then has a successor. With a block
  // size of B there are B + 3 of them, which is Total / 2 rounded down.
  EXPECT_EQ(M.Statements().size(), static_cast<size_t>(Total / 2));  // every token after then
  EXPECT_LT(M.MemoryBytes(), static_cast<size_t>(Total) * 16);
}

}  // namespace
}  // namespace kiv
