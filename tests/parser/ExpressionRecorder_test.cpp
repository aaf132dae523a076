/*
 * Checks how the recorder turns a statement's tokens into stored expressions and ties them to the
 * names resolved around them. Each test plays the parser: it sets fields on a fake host, calls
 * Start, feeds tokens and names, and calls Stop. The token that ended an expression is fed too and
 * must not show up in its text. Recorded expressions are numbered from 1, so the store's count is
 * 2 after the first one, and 0 in a reference means no expression. Names may arrive late, even
 * after Stop, so the order of the calls is part of what is checked.
 */
#include "parser/ExpressionRecorder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "flow/ExpressionStore.h"
#include "flow/ControlStructures.h"
#include "support/ModelDoubles.h"

namespace kiv {
namespace {

// The parser context as the recorder reads it, set by the test.
class TFakeHost : public TExprRecorderHost {
 public:
  // The tests change these fields between calls, and the recorder reads them through the overrides
  // below, so a field must be set before the Start, Stop or Name call that depends on it.
  TExprManager* Store = nullptr;
  TLoc Loc{0, 5};
  bool Recording = true;
  int ArgIndex = -1;
  TAbsSubprog* Callee = nullptr;
  std::vector<TAbsElement*> Declared;
  TStructure* Structure = nullptr;
  TAbsElement* Last = nullptr;
  TAbsElement* Prev = nullptr;
  bool Comma = false, NextBracket = false;

  TExprManager* ExprStore() const override { return Store; }
  TLoc CurrentLoc() const override { return Loc; }
  bool IsRecording() const override { return Recording; }
  int CurrentArgIndex() const override { return ArgIndex; }
  TAbsSubprog* InnermostCallee() const override { return Callee; }
  int DeclaredConstantCount() const override { return static_cast<int>(Declared.size()); }
  // The index is not checked here: it must lie between 0 and DeclaredConstantCount() - 1.
  TAbsElement* DeclaredConstant(int Index) const override { return Declared[static_cast<size_t>(Index)]; }
  TStructure* CurrentStructure() const override { return Structure; }
  TAbsElement* LastElement() const override { return Last; }
  TAbsElement* PrevElement() const override { return Prev; }
  bool AtComma() const override { return Comma; }
  bool NextIsLeftBracket() const override { return NextBracket; }
};

// Drives the recorder the way the parser context does: a token is recorded
// while recording is on; a name resolved gets its reference, then the
// recorder hears of it.
struct TRecorderRun : kivtest::TTestModel {
  // The order of these members matters: Rec is built from Host, so Host has to exist first.
  TExprManager& Store = InstallExprManager(G);
  TFakeHost Host;
  TExprRecorder Rec{Host};

  TRecorderRun() {
    Host.Store = &Store;
    // With option 1 Start can begin a recording; with 0 it leaves Active false, as the last test
    // shows.
    Store.SetOptions(1);
  }
  // Tokens fed while the recorder is inactive are dropped, so a test can write out the source as
  // it stands, including tokens outside an expression.
  void Tok(std::string_view Text) {
    if (Rec.Active) Store.RecordToken(Text);
  }
  // The reference goes in before NoteElement, because the recorder writes expression numbers into
  // the element's newest reference. Last and Prev move on only afterwards, so during NoteElement
  // the host still reports the names before this one.
  void Name(TAbsBaseElement* E, std::initializer_list<TRefFlag> Flags = {TRefFlag::Read}) {
    TRef R;
    R.Loc = Host.Loc;
    for (TRefFlag F : Flags) R.Flags.Include(F);
    E->GetRefs().Append(R);
    Rec.NoteElement(E);
    Host.Prev = Host.Last;
    Host.Last = E;
  }
  void Toks(std::initializer_list<std::string_view> Texts) {
    for (std::string_view T : Texts) Tok(T);
  }
  // A negative index picks the newest reference. The result is a copy, so it must be fetched again
  // to see numbers written later.
  TRef RefOf(TAbsBaseElement* E, int Index = -1) const {
    TRef R;
    E->GetRefs().GetRef(Index < 0 ? E->RefCount() - 1 : Index, R);
    return R;
  }
  TBaseExpression* Expr(int32_t Index) const { return Store.Expression(Index); }
  std::string Source(int32_t Index) const { return Expr(Index)->SourceText(); }
};

TEST(ExprRecorder, AssignmentLinksTargetAndOperands) {
  TRecorderRun R;
  TPascalVariable* X = R.Var("x");
  TPascalVariable* A = R.Var("a");
  TPascalVariable* B = R.Var("b");
  // x := a + b;   (x and b are resolved after the token that follows them)
  R.Tok(":=");
  R.Rec.Start(ecAss);
  // No token of x lies inside the expression, so x becomes ObjBefore, the target, and not an
  // operand.
  R.Name(X, {TRefFlag::Set});
  R.Tok("a");
  R.Name(A);
  R.Toks({"+", "b", ";"});
  R.Rec.Stop();
  // Recording has already stopped here, yet b must still reach its token in the finished
  // expression.
  R.Name(B);
  ASSERT_EQ(R.Store.ExpressionCount(), 2);
  auto* E = static_cast<TExpression*>(R.Expr(1));
  EXPECT_EQ(E->ContextKind, ecAss);
  EXPECT_EQ(E->SourceText(), "a+b");  // the ";" that ended it is dropped
  EXPECT_EQ(E->ObjBefore, X);
  EXPECT_EQ(E->Loc, (TLoc{0, 5}));
  EXPECT_TRUE(E->HasFlag(efInReportedModule));
  // There is one slot per token: a, then + with no element, then b, which was filled after Stop.
  EXPECT_EQ(E->RObjs, (std::vector<TAbsElement*>{A, nullptr, B}));
  EXPECT_EQ(R.RefOf(X).ExprIndex1(), 1);
  EXPECT_EQ(R.RefOf(A).ExprIndex1(), 1);
  EXPECT_EQ(R.RefOf(B).ExprIndex1(), 1);
  EXPECT_EQ(R.Rec.Holder, X);
  EXPECT_EQ(R.Rec.LastExpr, E);  // completed by b, still the statement's expression
  EXPECT_EQ(R.Rec.LastExprIndex, 0);
}

// The loop variable is named once, but its one reference must collect both bounds: the start value
// as expression 1 in its first slot and the final value as expression 2 in its second.
TEST(ExprRecorder, ForLoopBoundsOnTheLoopVariable) {
  TRecorderRun R;
  TPascalVariable* I = R.Var("i");
  TPascalVariable* N = R.Var("n");
  // for i := 1 to n do
  R.Rec.Start(ecAssFor);
  // ForInit1 marks the reference as that of a for loop's variable, which is still waiting for its
  // final value when the next expression starts.
  R.Name(I, {TRefFlag::Set, TRefFlag::ForInit1});
  R.Toks({"1", "to"});
  R.Rec.Stop();
  R.Rec.Start(ecToCond);
  R.Tok("n");
  R.Name(N);
  R.Tok("do");
  R.Rec.Stop();
  ASSERT_EQ(R.Store.ExpressionCount(), 3);
  EXPECT_EQ(R.Expr(1)->ContextKind, ecAssFor);
  EXPECT_EQ(R.Expr(1)->AsInt64(), 1);
  EXPECT_EQ(R.Expr(2)->ContextKind, ecToCond);
  EXPECT_EQ(R.Source(2), "n");
  // The reference is read after both Stops, since the second number is not there before the final
  // value is recorded.
  const TRef Init = R.RefOf(I);
  EXPECT_EQ(Init.ExprIndex1(), 1);
  EXPECT_EQ(Init.ExprIndex2(), 2);
  EXPECT_EQ(R.RefOf(N).ExprIndex1(), 2);
}

TEST(ExprRecorder, ArgumentsShareTheirRoutine) {
  TRecorderRun R;
  TPascalFunction* F = R.Function("f");
  TPascalVariable* A = R.Var("a");
  TPascalVariable* B = R.Var("b");
  // f(a, b)
  R.Host.Callee = F;
  // The argument index is set before Start and ends up in ParamIndex: 0 for a, 1 for b.
  R.Host.ArgIndex = 0;
  R.Rec.Start(ecParam);
  R.Name(F);
  R.Tok("a");
  R.Name(A);
  R.Tok(",");
  R.Rec.Stop();
  R.Host.ArgIndex = 1;
  R.Rec.Start(ecParam);
  // The name noted last is a, but the second argument must go back to the routine, without f being
  // named again.
  EXPECT_EQ(R.Rec.Holder, F);
  R.Tok("b");
  R.Name(B);
  R.Tok(")");
  R.Rec.Stop();
  ASSERT_EQ(R.Store.ExpressionCount(), 3);
  for (int32_t K : {1, 2}) {
    EXPECT_EQ(R.Expr(K)->ContextKind, ecParam);
    // Expression numbers start at 1 and parameters at 0, hence K - 1.
    EXPECT_EQ(R.Expr(K)->ParamIndex, K - 1);
    EXPECT_EQ(R.Expr(K)->ObjBefore, F);
  }
  EXPECT_EQ(R.Source(2), "b");
  EXPECT_EQ(R.Rec.Holder, F);
}

TEST(ExprRecorder, DeclarationsFileTheirExpressions) {
  TRecorderRun R;
  // const C = 5;
  TPascalConstant* C = R.G.Pools.TakePascalConstant("C", TLoc{0, 2}, efInterfaced_Scope, ktUnknown);
  // No name is noted in this test: the recorder takes the owner of each expression from the host's
  // declared elements.
  R.Host.Declared = {C};
  R.Rec.Start(ecConDec);
  R.Toks({"5", ";"});
  R.Rec.Stop();
  ASSERT_EQ(C->Expressions().size(), 1u);
  EXPECT_EQ(C->Expressions()[0]->AsInt64(), 5);
  EXPECT_EQ(C->Expressions()[0]->ContextKind, ecConDec);
  EXPECT_EQ(C->Expressions()[0]->ObjBefore, C);  // its evaluation gives C the value
  // type T = array[1..N + 1] of Byte;
  TPascalType* T = R.Type("T", ktArrayStat);
  // The two bounds have separate kinds, which decide the list they are filed in: ecArrLoDec fills
  // LowArray and ecArrHiDec fills HighArray.
  R.Host.Declared = {T};
  R.Rec.Start(ecArrLoDec);
  R.Toks({"1", ".."});
  R.Rec.Stop();
  R.Rec.Start(ecArrHiDec);
  R.Toks({"N", "+", "1", "]"});
  R.Rec.Stop();
  ASSERT_EQ(T->LowArray().size(), 1u);
  ASSERT_EQ(T->HighArray().size(), 1u);
  EXPECT_EQ(T->LowArray()[0]->AsInt64(), 1);
  EXPECT_EQ(T->HighArray()[0]->SourceText(), "N+1");
  // procedure P(X: Integer = 10);
  TPascalProcedure* P = R.G.Pools.TakePascalProcedure("P", TLoc{0, 3}, efInterfaced_Scope, 0);
  TPascalParameter* X = R.Param("X", P, efValParam);
  R.Host.Declared = {X};
  R.Host.ArgIndex = -1;
  R.Rec.Start(ecDefParam);
  R.Toks({"10", ")"});
  R.Rec.Stop();
  ASSERT_EQ(X->Expressions().size(), 1u);
  EXPECT_EQ(X->Expressions()[0]->ContextKind, ecDefParam);
  // A default value is filed with the parameter X, but its ObjBefore is the routine P, unlike the
  // constant above, which is its own ObjBefore.
  EXPECT_EQ(X->Expressions()[0]->ObjBefore, P);
  EXPECT_EQ(R.Rec.Holder, P);
}

TEST(ExprRecorder, IndexIsNoCondition) {
  TRecorderRun R;
  TPascalVariable* Buf = R.Var("Buf");
  TPascalConstant* N = R.G.Pools.TakePascalConstant("N", TLoc{0, 1}, efInterfaced_Scope, ktUnknown);
  // Buf[N - 1] := 0;   with a constant N
  R.Rec.Start(ecIdx);
  // Buf is named after Start but has no token in the index, so it becomes the holder, while N
  // below is an operand.
  R.Name(Buf, {TRefFlag::Set, TRefFlag::ElementFollows});
  R.Tok("N");
  R.Name(N);
  R.Toks({"-", "1", "]"});
  R.Rec.Stop();
  ASSERT_EQ(R.Store.ExpressionCount(), 2);
  const TBaseExpression* E = R.Expr(1);
  EXPECT_EQ(E->ContextKind, ecIdx);
  EXPECT_NE(E->ContextKind, ecIfCond);
  EXPECT_EQ(E->SourceText(), "N-1");
  // N resolves to a constant, so its token gets the kind of a constant symbol, even though the
  // constant has no value yet.
  EXPECT_EQ(static_cast<const TExpression*>(E)->RToks[0], etConstSymbol);
  EXPECT_EQ(R.RefOf(Buf).ExprIndex1(), 1);
  EXPECT_EQ(R.RefOf(N).ExprIndex1(), 1);
  // Resolving N inside the brackets must not take the place of Buf as the holder.
  EXPECT_EQ(R.Rec.Holder, Buf);
  EXPECT_EQ(R.Rec.FirstElement, nullptr);
}

TEST(ExprRecorder, MultiIndexFillsTheIndexSlotsInOrder) {
  TRecorderRun R;
  TPascalVariable* A = R.Var("A");
  TPascalVariable* I = R.Var("I");
  TPascalVariable* J = R.Var("J");
  // A[I, J] := 0
  R.Rec.Start(ecIdx);
  R.Name(A, {TRefFlag::Set, TRefFlag::ElementFollows});
  R.Tok("I");
  R.Name(I);
  R.Tok(",");
  // The flag has to be set before Stop, which is when the recorder decides whether A is kept.
  R.Host.Comma = true;  // the comma keeps A for the next index
  R.Rec.Stop();
  R.Host.Comma = false;
  R.Rec.Start(ecIdx);
  R.Tok("J");
  R.Name(J);
  R.Tok("]");
  R.Rec.Stop();
  ASSERT_EQ(R.Store.ExpressionCount(), 3);
  const TRef Ref = R.RefOf(A);
  // The first index takes slot 1 and the second slot 2; slot 3 stays 0 because there is no third
  // index.
  EXPECT_EQ(Ref.ExprIndex1(), 1);
  EXPECT_EQ(Ref.ExprIndex2(), 2);
  EXPECT_EQ(Ref.ExprIndex3(), 0);
  EXPECT_EQ(R.RefOf(I).ExprIndex1(), 1);
  EXPECT_EQ(R.RefOf(J).ExprIndex1(), 2);  // not the first index's
  EXPECT_EQ(R.RefOf(J).ExprIndex2(), 0);
}

TEST(ExprRecorder, ANameResolvedAfterTheNextExpressionStarted) {
  TRecorderRun R;
  TPascalVariable* I = R.Var("i");
  TPascalVariable* A = R.Var("a");
  TPascalVariable* N = R.Var("n");
  // for i := a to n do   (a is resolved once "to" has started the final value)
  R.Rec.Start(ecAssFor);
  R.Name(I, {TRefFlag::Set, TRefFlag::ForInit1});
  R.Toks({"a", "to"});
  R.Rec.Stop();
  R.Rec.Start(ecToCond);
  // Expression 2 is already active but has no token yet, so a must go back to the open token of
  // expression 1.
  R.Name(A);
  R.Tok("n");
  R.Name(N);
  R.Tok("do");
  R.Rec.Stop();
  ASSERT_EQ(R.Store.ExpressionCount(), 3);
  EXPECT_EQ(static_cast<TExpression*>(R.Expr(1))->RObjs[0], A);
  EXPECT_EQ(static_cast<TExpression*>(R.Expr(2))->RObjs[0], N);
  EXPECT_EQ(R.RefOf(A).ExprIndex1(), 1);
  EXPECT_EQ(R.RefOf(N).ExprIndex1(), 2);
  EXPECT_EQ(R.RefOf(I).ExprIndex1(), 1);
  // The late a, noted between the two bounds, must not stop the loop variable from getting its
  // final value.
  EXPECT_EQ(R.RefOf(I).ExprIndex2(), 2);
}

TEST(ExprRecorder, ConditionsAreFoundFromTheirStructure) {
  TRecorderRun R;
  TStructureContext Ctx(&R.G);
  // A program's main block: a module without an implementation part.
  TWhileStructure Loop(TLoc{0, 3}, nullptr, Ctx);
  // The if is nested in the loop, so each search has to tell the inner structure from the outer
  // one.
  TIfStructure If(TLoc{0, 4}, &Loop, Ctx);
  R.Host.Structure = &Loop;
  R.Host.Loc = TLoc{0, 3};
  R.Rec.Start(ecWhileCond);
  R.Toks({"a", "<", "10", "do"});
  R.Rec.Stop();
  R.Host.Structure = &If;
  R.Host.Loc = TLoc{0, 4};
  R.Rec.Start(ecIfCond);
  R.Toks({"a", ">", "5", "then"});
  R.Rec.Stop();
  // This assignment is recorded with the if still current, so it carries the same Structure as the
  // condition. The search below must still return expression 2, the condition, and not expression
  // 3.
  R.Rec.Start(ecAss);
  R.Toks({"a", "+", "1", ";"});
  R.Rec.Stop();
  EXPECT_EQ(R.Expr(1)->Structure, &Loop);
  EXPECT_EQ(R.Expr(3)->Structure, &If);
  // A program's main block is searched like any other part.
  EXPECT_EQ(R.Store.FindStructureExpression(&Loop), R.Expr(1));
  EXPECT_EQ(R.Store.FindStructureExpression(&If), R.Expr(2));
  EXPECT_NE(R.Expr(2)->DebugText().find(" Struc=" + std::to_string(If.BlockId())), std::string::npos);
}

TEST(ExprRecorder, StartIsRefusedWhileRecordingSuspendedOrOff) {
  TRecorderRun R;
  R.Rec.Start(ecAss);
  R.Tok("a");
  R.Rec.Start(ecIfCond);  // ignored: the assignment goes on
  EXPECT_EQ(R.Rec.Kind, ecAss);
  R.Toks({"+", "1", ";"});
  R.Rec.Suspend();  // stops first
  EXPECT_FALSE(R.Rec.Active);
  EXPECT_EQ(R.Store.ExpressionCount(), 2);
  R.Rec.Start(ecAss);
  EXPECT_FALSE(R.Rec.Active);
  // Resume only allows recording again; it does not restart anything, so a new Start is needed.
  R.Rec.Resume();
  R.Rec.Start(ecAss);
  EXPECT_TRUE(R.Rec.Active);
  R.Rec.Stop();  // nothing recorded: nothing made
  EXPECT_EQ(R.Store.ExpressionCount(), 2);
  EXPECT_EQ(R.Rec.LastExpr, nullptr);
  R.Store.SetOptions(0);
  R.Rec.Start(ecAss);
  EXPECT_FALSE(R.Rec.Active);
  // No store at all.
  R.Host.Store = nullptr;
  // Recording is switched on again so that the missing store is the one reason left for Start to
  // refuse.
  R.Store.SetOptions(1);
  R.Rec.Start(ecAss);
  EXPECT_FALSE(R.Rec.Active);
}

}  // namespace
}  // namespace kiv
