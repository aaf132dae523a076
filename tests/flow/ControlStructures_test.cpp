// Blocks and control structures: block ends, else layout, nesting, bodies,
// for-loop bounds, try parts, dumps, identical branches and deep nesting.
#include "flow/ControlStructures.h"

#include <gtest/gtest.h>

#include "flow/StructDoubles.h"

using namespace kiv;
using namespace kivtest;

namespace {

// Builds a location in module 0 from a zero-based line; the dump test shows L(10) printed as
// Unit1.pas(11). Checks for a foreign module spell out TLoc{2, ...} instead.
TLoc L(int32_t Line) { return TLoc{0, Line}; }

TEST(Blocks, IdsFollowCreationPerRunAndCountsKeepTheFirstDefinedEnd) {
  TStructRun R;
  TBlock a(R.Ctx), b(R.Ctx);
  EXPECT_EQ(b.ID, a.ID + 1);
  TStructureContext otherRun;
  EXPECT_EQ(TBlock(otherRun).ID, 1);  // another run counts on its own

  R.G.Collected.StatementCount = 5;
  // An undefined start takes no count, so StartCount stays 0 although 5 statements are already
  // collected.
  a.SetStart(NoLoc);
  EXPECT_EQ(a.StartCount, 0);
  a.SetStart(L(3));
  EXPECT_EQ(a.StartCount, 5);
  R.G.Collected.StatementCount = 9;
  // Moving the start changes StartLoc to 4 but not the count taken at the first defined start. The
  // block therefore holds 9 - 5 = 4 statements, not 9 - 9 = 0.
  a.SetStart(L(4));
  a.SetStop(L(8));
  EXPECT_EQ(a.StartLoc, L(4));
  EXPECT_EQ(a.StartCount, 5);
  EXPECT_EQ(a.StopCount, 9);
  EXPECT_EQ(a.NumStatements(), 4);
}

TEST(Structures, ElseLayoutPlacesTheEndsOfBothBranches) {
  struct TCase {
    int MainStart, ElseLine, Layout, MainStop, ElseStart;
  };
  // In the first row the else stands on 12, so the main block ends on 11 and the else block starts
  // on 13. The last row has the same layout, but 12 - 1 = 11 would precede the main start, so the
  // stop becomes 12.
  const TCase cases[] = {
      {10, 12, 1, 11, 13},  // else alone on its line
      {10, 12, 2, 11, 12},  // else starts its line
      {10, 12, 3, 12, 13},  // else ends its line
      {10, 12, 4, 12, 12},  // then ... else ... on one line
      {12, 12, 1, 12, 13},  // a stop before the start is pulled up to it
  };
  for (const TCase& c : cases) {
    TStructRun R;
    TIfStructure* s = R.Rec.NewIf(L(c.MainStart), nullptr);
    s->MainBlock->SetStart(L(c.MainStart));
    s->StartElse(L(c.ElseLine), c.Layout);
    EXPECT_EQ(s->MainBlock->StopLoc, L(c.MainStop)) << c.Layout;
    EXPECT_EQ(s->ElseBlock->StartLoc, L(c.ElseStart)) << c.Layout;
    EXPECT_FALSE(s->ElseBlock->IsMain);
    EXPECT_EQ(s->CurrentBlock(), s->ElseBlock.get());
  }
  // A main block that already stopped keeps its stop.
  TStructRun R;
  TIfStructure* s = R.Rec.NewIf(L(10), nullptr);
  s->MainBlock->SetStart(L(10));
  s->MainBlock->SetStop(L(10));
  // Layout 1 with the else on 14 would give a stop of 13; the stop set earlier on 10 wins.
  s->StartElse(L(14), 1);
  EXPECT_EQ(s->MainBlock->StopLoc, L(10));
}

TEST(Structures, IfWithoutElseCoversNothingAndAssignsNothing) {
  TStructRun R;
  TPascalVariable* x = R.Var("X");
  // This assignment lies inside the then branch, yet the if below must not count as assigning X,
  // because without an else the statement can be passed without reaching it.
  TStructRun::Ref(x, L(11), {TRefFlag::Set});
  TIfStructure* s = R.Rec.NewIf(L(10), nullptr);
  s->MainBlock->SetStart(L(11));
  s->SetStop(L(12));
  EXPECT_FALSE(s->HasElse());
  EXPECT_FALSE(s->CoversAllValues());
  EXPECT_EQ(s->CurrentBlock(), s->MainBlock.get());
  EXPECT_FALSE(s->AssignsElement(x));

  TIfStructure* both = R.Rec.NewIf(L(20), nullptr);
  both->MainBlock->SetStart(L(21));
  // The then branch becomes 21 to 21 and the else branch starts on 23. The assignment recorded on
  // 11 lies outside both, so X counts as assigned only once 21 and 23 each hold a reference that
  // sets it.
  both->StartElse(L(22), 1);
  both->SetStop(L(23));
  EXPECT_TRUE(both->CoversAllValues());
  EXPECT_FALSE(both->AssignsElement(x));  // set in neither branch
  TStructRun::Ref(x, L(21), {TRefFlag::Set});
  EXPECT_FALSE(both->AssignsElement(x));  // only in the then branch
  TStructRun::Ref(x, L(23), {TRefFlag::Set, TRefFlag::InIfElse});
  EXPECT_TRUE(both->AssignsElement(x));
  EXPECT_FALSE(both->AssignsElement(nullptr));
}

TEST(Structures, StopClosesOpenBlocksAndPullsAnEmptyBodyBack) {
  TStructRun R;
  TWhileStructure* w = R.Rec.NewWhile(L(10), nullptr);
  w->MainBlock->SetStart(L(12));
  // SetStop also closes the main block. The recorded start 12 lies behind the stop 11, so both
  // ends become 11 and the block never has a start after its stop.
  w->SetStop(L(11));  // the statement ended before its recorded body start
  EXPECT_EQ(w->MainBlock->StartLoc, L(11));
  EXPECT_EQ(w->MainBlock->StopLoc, L(11));

  TIfStructure* s = R.Rec.NewIf(L(20), nullptr);
  s->MainBlock->SetStart(L(21));
  s->StartElse(L(25), 1);
  // The else on 25 had put the else start on 26 and the main stop on 24. Stopping on 24 pulls the
  // else block back to 24 to 24 and leaves the main block as it was.
  s->SetStop(L(24));
  EXPECT_EQ(s->ElseBlock->StartLoc, L(24));
  EXPECT_EQ(s->ElseBlock->StopLoc, L(24));
  EXPECT_EQ(s->MainBlock->StopLoc, L(24));
}

TEST(Structures, NestingGivesLevelsParentBlocksAndExactKinds) {
  TStructRun R;
  TIfStructure* outer = R.Rec.NewIf(L(10), nullptr);
  // A new structure is placed in the block its parent has open at that moment. This loop must be
  // created before StartElse to land in the main block; the while created afterwards lands in the
  // else block.
  TForStructure* inThen = R.Rec.NewFor(L(11), outer);
  outer->StartElse(L(12), 1);
  TWhileStructure* inElse = R.Rec.NewWhile(L(13), outer);
  EXPECT_TRUE(outer->IsTopLevel());
  EXPECT_EQ(outer->EnclosingBlock(), nullptr);
  EXPECT_EQ(outer->ElseBlock->ParentBlock, nullptr);
  EXPECT_EQ(inThen->Level, 1);
  EXPECT_EQ(inThen->EnclosingBlock(), outer->MainBlock.get());
  EXPECT_EQ(inElse->EnclosingBlock(), outer->ElseBlock.get());
  EXPECT_FALSE(inElse->IsTopLevel());
  EXPECT_EQ(inElse->MainBlock->Structure, inElse);
  EXPECT_LT(outer->BlockId(), inThen->BlockId());

  EXPECT_TRUE(outer->IsIfStructure());
  EXPECT_TRUE(inThen->IsForStructure());
  EXPECT_FALSE(inThen->IsWhileStructure());
  TCaseStructure* c = R.Rec.NewCase(L(20), nullptr);
  TCaseLabel* label = TCaseLabel::Create(L(21), c);
  EXPECT_FALSE(label->IsIfStructure());
  EXPECT_TRUE(label->IsCaseLabel());
}

TEST(Structures, BodiesBranchesAndTryParts) {
  TStructRun R;
  TRepeatStructure* loop = R.Rec.NewRepeat(L(10), nullptr);
  loop->MainBlock->SetStart(L(11));
  loop->MainBlock->SetStop(L(14));
  loop->SetStop(L(15));
  // The body of a repeat reaches to the stop of the statement: 15 counts although the main block
  // stopped on 14. The last entry has a matching line but another module, so it is outside.
  const std::pair<TLoc, bool> body[] = {{L(10), false}, {L(11), true}, {L(15), true}, {L(16), false},
                                        {TLoc{2, 12}, false}};
  for (const auto& [loc, inside] : body) EXPECT_EQ(loop->InBody(loc), inside) << loc.ModIdx << ":" << loc.Position;

  TIfStructure* s = R.Rec.NewIf(L(20), nullptr);
  s->MainBlock->SetStart(L(21));
  s->StartElse(L(23), 1);
  s->SetStop(L(26));
  struct TPair {
    int A, B;
    bool Same;
  };
  // The else on 23 makes the branches 21 to 22 and 24 to 26. The pair 22, 24 spans both, and 20 is
  // the line of the if itself, which belongs to neither.
  const TPair pairs[] = {{21, 22, true}, {24, 26, true}, {22, 24, false}, {20, 21, false}};
  for (const TPair& p : pairs) EXPECT_EQ(s->InSameBranch(L(p.A), L(p.B)), p.Same) << p.A << "," << p.B;

  TTryStructure* t = R.Rec.NewTry(L(30), nullptr);
  t->ExceptLine = 34;
  TExceptionHandler* h = t->AddHandler(L(35), false, "EFoo");
  t->SetStop(L(38));
  EXPECT_EQ(h->Parent, t);
  EXPECT_EQ(h->Level, 1);
  EXPECT_EQ(t->LastHandler(), h);
  // The except part runs from ExceptLine to the stop, both ends included: 33 is out, 34 and 38 are
  // in. A location in another module is out even if its line fits.
  EXPECT_FALSE(t->InExceptPart(L(33)));
  EXPECT_TRUE(t->InExceptPart(L(34)));
  EXPECT_TRUE(t->InExceptPart(L(38)));
  EXPECT_FALSE(t->InFinallyPart(L(35)));
  EXPECT_FALSE(t->InExceptPart(TLoc{2, 35}));
}

// The body runs at least once only when both evaluated bounds allow it; the
// flag that they were evaluated is not enough (for I := 1 to 0).
TEST(ForLoops, RunAtLeastOnceOnlyWhenTheEvaluatedBoundsSaySo) {
  struct TCase {
    const char* Name;
    int64_t First, Last;
    bool DownTo, FirstKnown, LastKnown, LinkLast, ForIn, Expected;
  };
  // Equal bounds still give one pass, and DownTo reverses the comparison: 10 downto 1 runs, 1
  // downto 10 does not. An unknown bound, a missing link or a for-in loop gives false even with
  // the usable bounds 0 and 9.
  const TCase cases[] = {
      {"0 to 9", 0, 9, false, true, true, true, false, true},
      {"5 to 5", 5, 5, false, true, true, true, false, true},
      {"1 to 0", 1, 0, false, true, true, true, false, false},
      {"10 downto 1", 10, 1, true, true, true, true, false, true},
      {"1 downto 10", 1, 10, true, true, true, true, false, false},
      {"start unknown", 0, 9, false, false, true, true, false, false},
      {"final unknown", 0, 9, false, true, false, true, false, false},
      {"final not linked", 0, 9, false, true, true, false, false, false},
      {"for in", 0, 9, false, true, true, true, true, false},
  };
  for (const TCase& c : cases) {
    TStructRun R;
    TPascalVariable* i = R.Var("I");
    const int32_t first = R.IntExpr(c.First, c.FirstKnown);
    const int32_t last = R.IntExpr(c.Last, c.LastKnown);
    // The bounds hang on the reference that initialises the loop variable, not on the structure,
    // so the loop finds them through LoopVariable. Passing 0 as the last expression means that no
    // final bound is linked.
    TStructRun::Ref(i, L(10), {TRefFlag::Set, TRefFlag::ForInit1}, first, c.LinkLast ? last : 0);
    TForStructure* f = R.Rec.NewFor(L(10), nullptr);
    f->LoopVariable = i;
    f->DownTo = c.DownTo;
    f->LoopWithIn = c.ForIn;
    f->MainBlock->SetStart(L(11));
    f->SetStop(L(12));
    EXPECT_EQ(f->LoopsAtLeastOnce(), c.Expected) << c.Name;
  }
  // An evaluation that gave no integer decides nothing either.
  {
    TStructRun R;
    TPascalVariable* i = R.Var("I");
    // The bounds 0 and 9 would prove a pass, but the final value is marked evaluated with the kind
    // vkUnknown, so its number must not be trusted.
    TStructRun::Ref(i, L(10), {TRefFlag::Set, TRefFlag::ForInit1}, R.IntExpr(0), R.IntExpr(9, true, vkUnknown));
    TForStructure* f = R.Rec.NewFor(L(10), nullptr);
    f->LoopVariable = i;
    f->SetStop(L(12));
    EXPECT_FALSE(f->LoopsAtLeastOnce());
  }
  // The initialising reference must lie in the statement itself.
  TStructRun R;
  TPascalVariable* i = R.Var("I");
  // The bounds would do, but this reference is on 3 while the loop covers 10 to 12, so it belongs
  // to some other loop.
  TStructRun::Ref(i, L(3), {TRefFlag::Set, TRefFlag::ForInit1}, R.IntExpr(0), R.IntExpr(9));
  TForStructure* f = R.Rec.NewFor(L(10), nullptr);
  f->LoopVariable = i;
  f->SetStop(L(12));
  EXPECT_FALSE(f->LoopsAtLeastOnce());
  EXPECT_FALSE(R.Rec.NewFor(L(20), nullptr)->LoopsAtLeastOnce());  // no loop variable
}

TEST(ForLoops, LoopVariableUseInitAndBadCondition) {
  TStructRun R;
  TPascalVariable* i = R.Var("I");
  TStructRun::Ref(i, L(10), {TRefFlag::Set, TRefFlag::ForInit1});
  TForStructure* f = R.Rec.NewFor(L(10), nullptr);
  f->LoopVariable = i;
  f->MainBlock->SetStart(L(11));
  f->SetStop(L(13));
  EXPECT_EQ(f->ForInitLoc(), L(10));
  // The initialising assignment on 10 is not a use of the variable; the read on 12, inside the
  // body, is.
  EXPECT_FALSE(f->LoopVariableUsed());
  TStructRun::Ref(i, L(12), {TRefFlag::Read});
  EXPECT_TRUE(f->LoopVariableUsed());

  TLocList locs(4, 4);
  TQbxList elements(4);
  EXPECT_FALSE(f->CollectBadCondition(locs, &elements));
  EXPECT_EQ(locs.Count(), 0);
  f->PossibleBadCondition = true;
  EXPECT_TRUE(f->CollectBadCondition(locs, &elements));
  // The element list is optional. Each successful call adds the location again, so two calls leave
  // two locations but only one element.
  EXPECT_TRUE(f->CollectBadCondition(locs, nullptr));
  ASSERT_EQ(locs.Count(), 2);
  EXPECT_EQ(locs[0], L(10));
  ASSERT_EQ(elements.GetCount(), 1);
  EXPECT_EQ(elements.GetItem(0), i);
  EXPECT_EQ(R.Rec.NewFor(L(20), nullptr)->ForInitLoc(), NoLoc);
}

TEST(Structures, DumpShowsTheStructureItsBlocksAndTheParentChain) {
  TStructRun R;
  TIfStructure* outer = R.Rec.NewIf(L(9), nullptr);
  outer->MainBlock->SetStart(L(10));
  TIfStructure* s = R.Rec.NewIf(L(10), outer);
  s->MainBlock->SetStart(L(11));
  s->StartElse(L(12), 1);
  s->SetStop(L(13));
  const std::string id = std::to_string(s->BlockId());
  // BlockId equals the ID of the main block, hence the same id twice. The else on 12 gives blocks
  // 11 to 11 and 13 to 13, printed one higher. Both have the outer main block as parent, which is
  // still open and so has no Stop line.
  const std::vector<std::string> expected = {
      "TIfStructure @" + id + " Unit1.pas(11)",
      "Level: 1",
      "Start: Unit1.pas(11)",
      "Stop: Unit1.pas(14)",
      "MainBlock:",
      "  ID=" + id,
      "  Start: Unit1.pas(12)",
      "  Stop: Unit1.pas(12)",
      "  NumStatements: 0",
      "  ParentBlock:",
      "    ID=" + std::to_string(outer->BlockId()),
      "    Start: Unit1.pas(11)",
      "    NumStatements: 0",
      "ElseBlock:",
      "  ID=" + std::to_string(s->ElseBlock->ID),
      "  Start: Unit1.pas(14)",
      "  Stop: Unit1.pas(14)",
      "  NumStatements: 0",
      "  ParentBlock:",
      "    ID=" + std::to_string(outer->BlockId()),
      "    Start: Unit1.pas(11)",
      "    NumStatements: 0",
      "CoversAllValues: 1",
  };
  EXPECT_EQ(DumpOf(*s), expected);

  TTryStructure* t = R.Rec.NewTry(L(20), nullptr);
  t->FinallyLine = 22;
  t->SetStop(L(24));
  const std::vector<std::string> tryLines = DumpOf(*t);
  EXPECT_EQ(tryLines.back(), "FinallyLoc=Unit1.pas(23)");
}

TEST(Structures, BranchesIdenticalComparesTheBranchTexts) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Lines;
    int MainStart, MainStop, ElseStart, ElseStop;
    bool Expected;
  };
  const TCase cases[] = {
      {"one line", {"if A then X := 1 else x := 1;"}, 0, 0, 0, 0, true},
      {"literals differ in case", {"if A then S := 'a' else S := 'A';"}, 0, 0, 0, 0, false},
      {"different values", {"if A then X := 1 else X := 2;"}, 0, 0, 0, 0, false},
      {"blocks",
       {"if A then", "begin", "  X := 1;", "end", "else", "begin", "  X := 1;", "end;"},
       1, 3, 5, 7, true},
      {"begin only at the start",
       {"if A then", "X := 1;", "begin", "else", "X := 1;"},
       1, 2, 4, 4, false},
      {"different line counts", {"if A then", "X := 1;", "Y := 1;", "else", "X := 1;"}, 1, 2, 4, 4, false},
  };
  for (const TCase& c : cases) {
    TStructRun R;
    R.Source(c.Lines);
    TIfStructure* s = R.Rec.NewIf(L(0), nullptr);
    s->MainBlock->SetStart(L(c.MainStart));
    // The main stop must be set before StartElse, since layout 4 would otherwise end the main
    // block on the else line: on 5 instead of 3 in the "blocks" case.
    s->MainBlock->SetStop(L(c.MainStop));
    s->StartElse(L(c.ElseStart), 4);
    s->ElseBlock->SetStart(L(c.ElseStart));
    s->SetStop(L(c.ElseStop));
    EXPECT_EQ(BranchesIdentical(s), c.Expected) << c.Name;
  }
  TStructRun R;
  EXPECT_FALSE(BranchesIdentical(R.Rec.NewIf(L(0), nullptr)));  // no else
}

TEST(Structures, QuestionsAboutTwoStructures) {
  TStructRun R;
  TIfStructure* a = R.Rec.NewIf(L(10), nullptr);
  a->SetStop(L(20));
  TIfStructure* b = R.Rec.NewIf(L(12), a);
  b->SetStop(L(15));
  TIfStructure* sameEnd = R.Rec.NewIf(L(16), a);
  sameEnd->SetStop(L(20));
  EXPECT_TRUE(StructureEncloses(a, b));
  EXPECT_FALSE(StructureEncloses(b, a));
  // Enclosing is strict at the end: sameEnd covers 16 to 20 and shares the stop 20 with a, so it
  // does not count as enclosed.
  EXPECT_FALSE(StructureEncloses(a, sameEnd));
  EXPECT_FALSE(StructureEncloses(a, nullptr));
  EXPECT_EQ(LaterStructure(a, b), b);
  EXPECT_EQ(LaterStructure(b, a), b);
  EXPECT_EQ(LaterStructure(nullptr, a), a);
  EXPECT_EQ(LaterStructure(nullptr, nullptr), nullptr);
  EXPECT_TRUE(StructureContains(b, L(15)));
  EXPECT_FALSE(StructureContains(b, TLoc{2, 13}));

  // Starts as true so that the first call has to write false. The flag becomes true only when the
  // structure lies behind the range, as 12 does behind 0 to 8; a structure that starts before the
  // range, 12 against 14, leaves it false.
  bool after = true;
  EXPECT_TRUE(StructureInSubprog(L(5), L(30), b, after));
  EXPECT_FALSE(after);
  EXPECT_FALSE(StructureInSubprog(L(0), L(8), b, after));
  EXPECT_TRUE(after);
  EXPECT_FALSE(StructureInSubprog(L(14), L(30), b, after));
  EXPECT_FALSE(after);
}

// Nesting far deeper than real code: levels stop below the signed 16-bit
// limit, dumps stay short, and freeing the record does not recurse.
TEST(Structures, AbsurdNestingStaysBounded) {
  TStructRun R;
  constexpr int kDepth = 100000;
  TStructure* parent = nullptr;
  for (int d = 0; d < kDepth; ++d) {
    TStructure* s = R.Rec.NewIf(L(d), parent);
    s->MainBlock->SetStart(L(d + 1));
    parent = s;
  }
  // Stops run from the innermost structure outwards: the deepest covers 99999 to 100001 and the
  // outermost 0 to 200000, so each range lies strictly inside its parent's.
  for (int d = kDepth - 1; d >= 0; --d) R.Rec.IfStructures[static_cast<size_t>(d)]->SetStop(L(2 * kDepth - d));
  // The deepest level would be 99999, but it is held at 0x7FFF = 32767, which still survives the
  // cast to int16_t without turning negative.
  EXPECT_EQ(parent->Level, kMaxStructureLevel);
  EXPECT_EQ(static_cast<int16_t>(parent->Level), 0x7FFF);
  const std::vector<std::string> lines = DumpOf(*parent);
  EXPECT_LT(lines.size(), 400u);
  IndexCodeStructures(R.Rec);
  // All 100000 ranges contain this line, and the lookup has to return the innermost one.
  EXPECT_EQ(FindIfStructureAt(L(kDepth), R.Rec), parent);
  // Frees the structures, so parent dangles from here on and must not be used again.
  FreeCodeStructures(R.Rec);
  EXPECT_EQ(R.Rec.OwnedCount(), 0);
}

}  // namespace
