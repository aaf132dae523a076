// The code-structures record: its index tables, the location queries, the
// model's view of it, the expression of a structure and its life cycle.
#include "flow/CodeStructures.h"

#include <gtest/gtest.h>

#include "flow/ExpressionStore.h"
#include "flow/StructDoubles.h"
#include "model/ObjectLifeCycle.h"

using namespace kiv;
using namespace kivtest;

namespace {

// The module defaults to 0, and the tests name a second one where equal line numbers must be kept
// apart.
TLoc L(int32_t Line, TModIndex Module = 0) { return TLoc{Module, Line}; }

// Structures of one kind share one list for all modules. Indexing records for each module its
// first and last position there, which spares a query the rest of the list.
TEST(CodeStructures, IndexTablesGiveEachModuleItsRange) {
  struct TCase {
    const char* Name;
    std::vector<TModIndex> Modules;  // of the if structures, in list order
    std::vector<std::tuple<TModIndex, bool, int32_t, int32_t>> Ranges;
  };
  // In "spanning" the range 0..3 of module 0 also holds the two structures of module 2, so whoever
  // walks a range must still check the module. In "no module" the entries with -1 and 1 << 30 get
  // no range, though the range 0..2 of module 0 passes over the first.
  const TCase cases[] = {
      {"none", {}, {{0, false, -1, -1}, {2, false, -1, -1}}},
      {"one module", {0, 0, 0}, {{0, true, 0, 2}, {1, false, -1, -1}, {3, false, -1, -1}}},
      {"two runs", {2, 2, 0}, {{2, true, 0, 1}, {0, true, 2, 2}, {1, false, -1, -1}}},
      // An include file's structures between two runs of one module.
      {"spanning", {0, 2, 2, 0}, {{0, true, 0, 3}, {2, true, 1, 2}}},
      {"no module", {0, -1, 0, 1 << 30}, {{0, true, 0, 2}, {-1, false, -1, -1}, {1 << 30, false, -1, -1}}},
  };
  for (const TCase& c : cases) {
    TStructRun R;
    int line = 0;
    for (TModIndex m : c.Modules) {
      R.Rec.NewIf(L(line, m), nullptr)->SetStop(L(line + 1, m));
      ++line;
    }
    IndexCodeStructures(R.Rec);
    for (const auto& [module, found, first, last] : c.Ranges) {
      // The two start values differ from every expected position, so a successful call that failed
      // to set them would show.
      int32_t f = 7, l = 7;
      EXPECT_EQ(StructureRange(R.Rec, module, skIf, f, l), found) << c.Name << " module " << module;
      if (found) {
        EXPECT_EQ(f, first) << c.Name;
        EXPECT_EQ(l, last) << c.Name;
      }
    }
    int32_t f = 0, l = 0;
    // A kind without structures and a kind number such as 9 both answer false instead of reading a
    // table.
    EXPECT_FALSE(StructureRange(R.Rec, 0, skWhile, f, l)) << c.Name;
    EXPECT_FALSE(StructureRange(R.Rec, 0, 9, f, l)) << c.Name;
  }
}

// Exit calls are not made through the record. They come from the references to the routine in the
// Exit slot, so they have to exist before the indexing.
TEST(CodeStructures, ExitCallsAreIndexedByTheirModules) {
  TStructRun R;
  TPascalProcedure* exitRoutine = R.SlotRoutine("Exit", rsExit);
  int32_t f = 0, l = 0;
  IndexCodeStructures(R.Rec);
  EXPECT_FALSE(StructureRange(R.Rec, 0, skExit, f, l));
  for (TLoc loc : {L(3, 2), L(5, 0), L(9, 0)}) TStructRun::Ref(exitRoutine, loc, {TRefFlag::Read});
  // The first indexing saw no references, so it has to be repeated. Positions follow the reference
  // list: the call in module 2 is 0, those in module 0 are 1 and 2.
  IndexCodeStructures(R.Rec);
  ASSERT_TRUE(StructureRange(R.Rec, 0, skExit, f, l));
  EXPECT_EQ(f, 1);
  EXPECT_EQ(l, 2);
  ASSERT_TRUE(StructureRange(R.Rec, 2, skExit, f, l));
  EXPECT_EQ(f, 0);
  EXPECT_EQ(l, 0);
}

// Module 0, lines:
//   10-20 if A (then 11-20)      12-15 if B inside it     16-19 while inside it
//   30-40 case (labels 31, 35)   50-60 try, except at 55  70-75 for
//   80-85 repeat                 81-82 if inside the repeat
// Module 2: 10-20 if.
struct TQueryRun : TStructRun {
  // OtherModuleIf covers the same lines as OuterIf, which exposes a query that forgets to compare
  // modules.
  TIfStructure *OuterIf, *InnerIf, *LoopIf, *OtherModuleIf;
  TWhileStructure* While;
  TCaseStructure* Case;
  TTryStructure* Try;
  TForStructure* For;
  TRepeatStructure* Repeat;

  TQueryRun() {
    OuterIf = Span(Rec.NewIf(L(10), nullptr), 11, 20);
    InnerIf = Span(Rec.NewIf(L(12), OuterIf), 13, 15);
    While = Span(Rec.NewWhile(L(16), OuterIf), 17, 19);
    Case = Rec.NewCase(L(30), nullptr);
    TCaseLabel::Create(L(31), Case);
    TCaseLabel::Create(L(35), Case);
    Case->SetStop(L(40));
    Try = Span(Rec.NewTry(L(50), nullptr), 51, 60);
    // The try spans 50 to 60 and this line divides it: 52 lies in the guarded statements, 57 in
    // the except part.
    Try->ExceptLine = 55;
    For = Span(Rec.NewFor(L(70), nullptr), 71, 75);
    Repeat = Span(Rec.NewRepeat(L(80), nullptr), 81, 85);
    LoopIf = Span(Rec.NewIf(L(81), Repeat), 82, 82);
    OtherModuleIf = Span(Rec.NewIf(L(10, 2), nullptr), 11, 20);
    Raise(L(57));
    // Indexing comes last, since structures and raises added afterwards would not be in the
    // tables.
    IndexCodeStructures(Rec);
  }
  template <class T>
  T* Span(T* S, int BodyStart, int Stop) {
    // The module is taken from the structure itself, so the same helper closes structures of
    // module 0 and module 2.
    S->MainBlock->SetStart(L(BodyStart, S->StartLoc.ModIdx));
    S->SetStop(L(Stop, S->StartLoc.ModIdx));
    return S;
  }
  void Raise(TLoc Loc) { Rec.Raises.push_back(TRaise{"E", Loc, Loc}); }
};

TEST(CodeStructures, InnermostStructuresAtALine) {
  TQueryRun R;
  struct TCase {
    int Line;
    TStructure* If;
    TStructure* Loop;
    TStructure* Innermost;
    TStructure* Conditional;
  };
  const TCase cases[] = {
      {13, R.InnerIf, nullptr, R.InnerIf, R.InnerIf},
      {17, R.OuterIf, R.While, R.While, R.OuterIf},
      {33, nullptr, nullptr, R.Case, R.Case},
      {57, nullptr, nullptr, R.Try, nullptr},
      {72, nullptr, R.For, R.For, nullptr},
      {81, R.LoopIf, R.Repeat, R.LoopIf, R.LoopIf},
      {90, nullptr, nullptr, nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    const TLoc loc = L(c.Line);
    EXPECT_EQ(FindIfStructureAt(loc, R.Rec), c.If) << c.Line;
    EXPECT_EQ(FindLoopStructureAt(loc, R.Rec), c.Loop) << c.Line;
    EXPECT_EQ(FindInnermostStructureAt(loc, R.Rec), c.Innermost) << c.Line;
    // Starts as null, and for lines without a conditional it must still be null after the call.
    TCondStructure* s = nullptr;
    EXPECT_EQ(FindConditionalStructureAt(R.Rec, loc, s), c.Conditional != nullptr) << c.Line;
    EXPECT_EQ(s, c.Conditional) << c.Line;
    EXPECT_EQ(IsInLoopStructure(loc, R.Rec), c.Loop != nullptr) << c.Line;
  }
  EXPECT_EQ(FindTryStructureAt(L(57), R.Rec), R.Try);
  EXPECT_EQ(FindIfStructureAt(L(13, 2), R.Rec), R.OtherModuleIf);
  EXPECT_EQ(FindStructureAt(L(13), 7, R.Rec), nullptr);
}

TEST(CodeStructures, ConditionalsAndTopLevelThenBranches) {
  TQueryRun R;
  // Two lines match when their innermost conditional is the same, and also when neither has one,
  // as 90 and 95. 33 and 36 stand under different labels but in one case, which is enough here.
  const std::tuple<int, int, bool> same[] = {{13, 14, true}, {13, 17, false}, {17, 13, true},
                                              {90, 95, true}, {90, 13, false}, {33, 36, true}};
  for (const auto& [a, b, expected] : same) {
    EXPECT_EQ(IsInSameConditional(R.Rec, L(a), L(b)), expected) << a << "," << b;
    EXPECT_EQ(R.G.Structures->IsInSameConditional(L(a), L(b)), expected) << a << "," << b;
  }
  EXPECT_TRUE(IsInTopLevelIfThenBranch(L(13), R.Rec));
  EXPECT_FALSE(IsInTopLevelIfThenBranch(L(82), R.Rec));  // that if lies in a repeat
  EXPECT_FALSE(IsInTopLevelIfThenBranch(L(13, 1), R.Rec));
  EXPECT_TRUE(IsOutsideSomeTopLevelIfThenBranch(L(90), R.Rec));
  // The if of module 2 is top level as well and does not contain this location, yet it is not
  // counted, because only ifs of the same module are compared.
  EXPECT_FALSE(IsOutsideSomeTopLevelIfThenBranch(L(13), R.Rec));
}

TEST(CodeStructures, TryStructuresOfARoutineAndTheModelsView) {
  TQueryRun R;
  TPascalProcedure* body = R.Procedure("Body");
  body->CodeBeginsLoc = L(45);
  body->CodeEndsLoc = L(65);
  std::vector<TTryStructure*> list;
  EXPECT_TRUE(CollectTryStructures(body, R.Rec, list));
  EXPECT_EQ(list, std::vector<TTryStructure*>{R.Try});
  body->CodeBeginsLoc = L(0);
  body->CodeEndsLoc = L(40);
  list.clear();
  EXPECT_FALSE(CollectTryStructures(body, R.Rec, list));

  EXPECT_EQ(RunCodeStructures(R.G), &R.Rec);
  const ICodeStructures& view = *R.G.Structures;
  int first = 0, last = 0;
  // The view hands out positions, not structures. The position found here is passed on to the
  // calls below, and positions out of range, such as 99, answer false or NoLoc.
  ASSERT_TRUE(view.StructureRange(0, skTry, first, last));
  EXPECT_TRUE(view.TryInExceptPart(first, L(57)));
  EXPECT_FALSE(view.TryInExceptPart(first, L(52)));
  EXPECT_FALSE(view.TryInFinallyPart(first, L(57)));
  EXPECT_FALSE(view.TryInExceptPart(99, L(57)));
  EXPECT_TRUE(view.StructureInBody(skFor, 0, L(72)));
  EXPECT_FALSE(view.StructureInBody(skFor, 1, L(72)));
  EXPECT_EQ(view.RaiseCount(), 1);
  EXPECT_EQ(view.RaiseLoc(0), L(57));
  EXPECT_EQ(view.RaiseLoc(5), NoLoc);

  // The model's helpers ask the view: a line in the guarded statements or in
  // the except part is inside a try, one after its end is not.
  R.Lined->Bodies[0] = {{45, 65, body}};
  body->CodeBeginsLoc = L(45);
  body->CodeEndsLoc = L(65);
  EXPECT_FALSE(IsOutsideTryInSubprog(R.G, L(57), view));
  EXPECT_FALSE(IsOutsideTryInSubprog(R.G, L(52), view));
  EXPECT_TRUE(IsOutsideTryInSubprog(R.G, L(62), view));
}

// A structure finds its first expression wherever it stands: in a program's
// main block (a module without an implementation part) as well as in a
// routine of another unit.
TEST(CodeStructures, StructureExpressionIsFoundInAnyModulePart) {
  // Expressions are matched by the structure they point to. That is why one context kind, the
  // while condition, serves for the if as well.
  TStructRun R;
  TExprManager& store = InstallExprManager(R.G);
  const auto record = [&store](TLoc Loc, TStructure* S, std::initializer_list<std::string_view> Tokens) {
    // AddExpression takes the tokens recorded up to that point, so they have to be stored first.
    // The structure is linked afterwards.
    for (std::string_view t : Tokens) store.RecordToken(t);
    TBaseExpression* e = store.AddExpression(Loc, ecWhileCond, -1, nullptr, true);
    e->Structure = S;
    return e;
  };
  // The store is asked once parsing has ended: every expression is filed by then.
  TWhileStructure* w = R.Rec.NewWhile(L(6), nullptr);
  TWhileStructure* none = R.Rec.NewWhile(L(9), nullptr);
  record(L(3), nullptr, {"X", "+", "1"});
  TBaseExpression* condition = record(L(6), w, {"I", "<", "N"});
  record(L(7), w, {"I", "+", "1"});
  TIfStructure* s = R.Rec.NewIf(L(40, 2), nullptr);
  TBaseExpression* other = record(L(40, 2), s, {"A", "and", "B"});
  EXPECT_EQ(StructureExpression(w), condition);
  EXPECT_EQ(StructureExpression(s), other);
  EXPECT_EQ(StructureExpression(none), nullptr);
  EXPECT_EQ(StructureExpression(nullptr), nullptr);
}

TEST(CodeStructures, RaiseStartsAreFoundWhetherIndexedOrNot) {
  TStructRun R;
  const auto raise = [&](TLoc Loc) { R.Rec.Raises.push_back(TRaise{"E", Loc, Loc}); };
  raise(L(9, 2));
  raise(L(4));
  // The first pass asks before any index exists and builds it at its end, so the second pass gets
  // its answers with the index in place.
  for (const char* stage : {"before indexing", "indexed"}) {
    EXPECT_TRUE(R.Rec.HasRaiseAt(L(4))) << stage;
    EXPECT_TRUE(R.Rec.HasRaiseAt(L(9, 2))) << stage;
    EXPECT_FALSE(R.Rec.HasRaiseAt(L(9))) << stage;
    EXPECT_FALSE(R.Rec.HasRaiseAt(L(4, 2))) << stage;
    IndexCodeStructures(R.Rec);
  }
  // Added after the indexing, so the index does not know it, and it must be found all the same.
  raise(L(2));
  EXPECT_TRUE(R.Rec.HasRaiseAt(L(2)));
  // A record given back and filled again as many times is not answered
  // from the old index.
  FreeCodeStructures(R.Rec);
  for (int32_t line : {20, 21}) raise(L(line));
  EXPECT_FALSE(R.Rec.HasRaiseAt(L(4)));
  EXPECT_TRUE(R.Rec.HasRaiseAt(L(21)));
}

TEST(CodeStructures, LifeCycleOwnsEveryStructureAndStartsAfresh) {
  TStructRun R;
  R.Rec.NewIf(L(1), nullptr);
  R.Rec.NewCase(L(2), nullptr, false);  // made in a module that is not reported: owned, not listed
  TTryStructure* t = R.Rec.NewTry(L(3), nullptr);
  t->AddHandler(L(4), true, "Exception");
  R.Rec.StatementlessBlocks.push_back({L(5), TBlockKind::Statement});
  R.Rec.Raises.push_back(TRaise{"re-raise", L(6), L(6)});
  // If, case and try make three. The handler belongs to its try and is not counted as a structure.
  EXPECT_EQ(R.Rec.OwnedCount(), 3);
  EXPECT_EQ(R.Rec.StructureCount(skCase), 0);
  EXPECT_EQ(R.Rec.StructureCount(skTry), 1);
  IndexCodeStructures(R.Rec);

  FreeCodeStructures(R.Rec);
  EXPECT_EQ(R.Rec.OwnedCount(), 0);
  EXPECT_EQ(R.Rec.StructureCount(skIf), 0);
  EXPECT_EQ(R.Rec.RaiseCount(), 0);
  EXPECT_TRUE(R.Rec.StatementlessBlocks.empty());
  // The index tables have to go with the structures, or this range would point into an empty list.
  int32_t f = 0, l = 0;
  EXPECT_FALSE(StructureRange(R.Rec, 0, skIf, f, l));
  // Still usable: a record given back empty takes new structures.
  R.Rec.NewWhile(L(7), nullptr);
  EXPECT_EQ(R.Rec.StructureCount(skWhile), 1);
}

}  // namespace
