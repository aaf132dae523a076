#include "flow/ExpressionStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "flow/ControlStructures.h"
#include "support/ModelDoubles.h"

namespace kiv {
namespace {

struct TExprRun : kivtest::TTestModel {
  TExprManager& Store = InstallExprManager(G);

  TBaseExpression* Record(std::initializer_list<std::string_view> Tokens, uint8_t Ctx = ecAss,
                          int16_t ParamIndex = -1, TAbsElement* ObjBefore = nullptr, TLoc Loc = TLoc{0, 1}) {
    for (std::string_view T : Tokens) Store.RecordToken(T);
    return Store.AddExpression(Loc, Ctx, ParamIndex, ObjBefore, true);
  }
};

TEST(ExprStore, InstalledAsTheRunsStore) {
  TExprRun R;
  EXPECT_EQ(R.G.ExprManager, &R.Store);
  EXPECT_EQ(RunExprManager(R.G), &R.Store);
  EXPECT_EQ(R.Store.Options(), 0);
  R.Store.SetOptions(1 << 22);
  EXPECT_EQ(R.G.ExprManager->Options(), 1 << 22);
  // The value texts the expression code compares by id.
  const TExprValueIds& Ids = R.Store.ValueIds();
  const std::pair<int32_t, std::string_view> Texts[] = {
      {Ids.False, "False"}, {Ids.True, "True"},        {Ids.Equal, "="},       {Ids.Greater, ">"},
      {Ids.GreaterOrEqual, ">="}, {Ids.Less, "<"}, {Ids.LessOrEqual, "<="}, {Ids.NotEqual, "<>"},
      {Ids.Unknown, "??"}};
  for (const auto& [Id, Text] : Texts) {
    EXPECT_EQ(R.G.Values->GetString(Id), Text);
    EXPECT_EQ(R.G.Values->IndexOf(Text), Id);
  }
  // The names the expression tokens and the buffer-argument test recognise.
  EXPECT_TRUE(R.Store.FunctionNames().Contains(R.G.Names->IndexOf("sqrt")));
  EXPECT_FALSE(R.Store.FunctionNames().Contains(R.G.Names->IndexOf("create")));
  EXPECT_EQ(R.Store.BufferRoutines().Count(), 703);
  EXPECT_NE(R.Store.BufferRoutines().Find(R.G.Names->IndexOf("getwindowtext")), nullptr);
}

TEST(ExprStore, PlaceholderAndIds) {
  TExprRun R;
  ASSERT_EQ(R.Store.ExpressionCount(), 1);
  const TBaseExpression* Placeholder = R.Store.Expression(0);
  EXPECT_EQ(Placeholder->Id, 0u);
  EXPECT_EQ(Placeholder->ContextKind, ecNone);
  EXPECT_EQ(Placeholder->Loc, NoLoc);
  EXPECT_EQ(Placeholder->Flags(), 0);
  for (uint32_t N = 1; N <= 3; ++N) {
    TBaseExpression* E = R.Record({"a", "+", "b"});
    EXPECT_EQ(E->Id, N);
    EXPECT_EQ(R.Store.Expression(static_cast<int32_t>(N)), E);
  }
  EXPECT_EQ(R.Store.ExpressionCount(), 4);
  EXPECT_THROW(R.Store.Expression(4), std::out_of_range);
  EXPECT_THROW(R.Store.Expression(-1), std::out_of_range);
  // Nothing recorded: nothing made.
  EXPECT_EQ(R.Store.AddExpression(TLoc{0, 1}, ecAss, -1, nullptr, true), nullptr);
  EXPECT_EQ(R.Store.ExpressionCount(), 4);
}

TEST(ExprStore, RecordingsBecomeLiteralsOrComposites) {
  TExprRun R;
  struct TCase {
    std::initializer_list<std::string_view> Tokens;
    bool Composite;
    uint8_t Kind;       // value kind of a literal
    int32_t RawCount;   // tokens of a composite
  } Cases[] = {
      {{"True"}, false, vkBoolean, 0},
      {{"-", "5"}, false, vkInt64, 0},
      {{"[", "]"}, false, vkEmptySet, 0},
      {{"'it''s'"}, false, vkString, 0},
      {{"x"}, true, 0, 1},
      {{"1", "+", "2"}, true, 0, 3},
      {{"end"}, true, 0, 0},      // the word end is never part of an expression
      {{"a", "END"}, true, 0, 1},
      {{"5", "end"}, false, vkInt64, 0},
  };
  for (const TCase& C : Cases) {
    TBaseExpression* E = R.Record(C.Tokens);
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(IsCompositeExpression(E), C.Composite) << *C.Tokens.begin();
    if (C.Composite)
      EXPECT_EQ(static_cast<TExpression*>(E)->RawCount(), C.RawCount) << *C.Tokens.begin();
    else
      EXPECT_EQ(E->ValueKind(), C.Kind) << *C.Tokens.begin();
    EXPECT_EQ(R.Store.GetRecordedTokens().Count(), 0);
  }
  EXPECT_EQ(static_cast<TInt64Expression*>(R.Store.Expression(2))->Value, -5);
}

TEST(ExprStore, TokensDroppedAndBound) {
  TExprRun R;
  TPascalVariable* Foo = R.Var("Foo");
  TPascalVariable* Bar = R.Var("Bar");
  for (std::string_view T : {"foo", "+", "FOO", ";"}) R.Store.RecordToken(T);
  R.Store.RecordToken("");  // ignored
  R.Store.DropLastToken();  // the ";" that ended the expression
  R.Store.BindRecordedToken(Foo);
  R.Store.BindRecordedToken(Bar);  // no token spells it
  const TRecordedTokens& T = R.Store.GetRecordedTokens();
  ASSERT_EQ(T.Count(), 3);
  EXPECT_EQ(T.Element(0), nullptr);
  EXPECT_EQ(T.Element(2), Foo);
  R.Store.ReplaceRecordedElement(Foo, Bar);
  EXPECT_EQ(T.Element(2), Bar);
  auto* E = static_cast<TExpression*>(R.Store.AddExpression(TLoc{0, 1}, ecAss, -1, nullptr, true));
  EXPECT_EQ(E->RObjs, (std::vector<TAbsElement*>{nullptr, nullptr, Bar}));
}

// A generic type named with its arguments becomes one token of the instance
// once its list is closed, a nested list closed by one ">>" with it; a list
// not yet closed, or a "<" that opens none, is left as recorded.
TEST(ExprStore, GenericTypeNamedWithItsArgumentsIsOneToken) {
  struct TCase {
    std::vector<std::string_view> Head, Rest;
    std::vector<std::string_view> Texts;
  };
  const TCase Cases[] = {
      {{"TList", "<"}, {"Integer", ">", ".", "Create"}, {"TList<Integer>", ".", "Create"}},
      {{"TList", "<"}, {"TList", "<", "Integer", ">>", "."}, {"TList<TList<Integer>>", "."}},
      {{"TPair", "<"}, {"Integer", ",", "string", ">"}, {"TPair<Integer,string>"}},
      {{"TList", "<"}, {"Integer"}, {"TList", "<", "Integer"}},
      {{"A", "<"}, {"B", ">>", "C"}, {"A", "<", "B", ">>", "C"}},
  };
  for (const TCase& C : Cases) {
    TExprRun R;
    TPascalType* Instance = R.Type("TList<Integer>", ktClass);
    for (std::string_view T : C.Head) R.Store.RecordToken(T);
    const int32_t Open = R.Store.RecordedGenericOpen();
    EXPECT_EQ(Open, 1);
    for (std::string_view T : C.Rest) R.Store.RecordToken(T);
    R.Store.JoinRecordedGenericType(Open, Instance);
    const TRecordedTokens& T = R.Store.GetRecordedTokens();
    std::vector<std::string_view> Texts;
    for (int32_t I = 0; I < T.Count(); ++I) Texts.push_back(T.Text(I));
    EXPECT_EQ(Texts, C.Texts);
    EXPECT_EQ(T.Element(0), Texts.size() < C.Head.size() + C.Rest.size() ? Instance : nullptr);
  }
  TExprRun R;
  R.Store.RecordToken("X");
  EXPECT_EQ(R.Store.RecordedGenericOpen(), -1);
}

TEST(ExprStore, ArgumentsInheritTheirRoutine) {
  TExprRun R;
  TPascalFunction* F = R.Function("F");
  TBaseExpression* A0 = R.Record({"a", "+", "1"}, ecParam, 0, F);
  TBaseExpression* A1 = R.Record({"b"}, ecParam, 1);
  TBaseExpression* A2 = R.Record({"7"}, ecParam, 2);
  EXPECT_EQ(A0->ObjBefore, F);
  EXPECT_EQ(A1->ObjBefore, F);
  EXPECT_EQ(A2->ObjBefore, F);
  EXPECT_EQ(A2->ParamIndex, 2);
  // The first argument of a call without a known routine keeps none.
  EXPECT_EQ(R.Record({"c"}, ecParam, 0)->ObjBefore, nullptr);
}

TEST(ExprStore, StructureExpressionOfEveryModulePart) {
  TExprRun R;
  TStructureContext Ctx(&R.G);
  TIfStructure Outer(TLoc{0, 10}, nullptr, Ctx);
  TIfStructure Inner(TLoc{0, 11}, &Outer, Ctx);
  TIfStructure Empty(TLoc{0, 20}, nullptr, Ctx);
  R.Record({"a"}, ecAss, -1, nullptr, TLoc{2, 3});
  // The condition is filed under its structure after it was recorded, the
  // body's expressions as they are recorded.
  TBaseExpression* Cond = R.Record({"a", "=", "1"}, ecIfCond, -1, nullptr, TLoc{0, 10});
  TBaseExpression* Body = R.Record({"b", "+", "2"}, ecAss, -1, nullptr, TLoc{0, 11});
  TBaseExpression* InnerCond = R.Record({"b", ">", "2"}, ecIfCond, -1, nullptr, TLoc{0, 11});
  Body->Structure = &Outer;
  Cond->Structure = &Outer;
  InnerCond->Structure = &Inner;
  EXPECT_EQ(R.Store.FindStructureExpression(&Outer), Cond);
  EXPECT_EQ(R.Store.FindStructureExpression(&Inner), InnerCond);
  EXPECT_EQ(R.Store.FindStructureExpression(&Empty), nullptr);
  EXPECT_EQ(R.Store.FindStructureExpression(nullptr), nullptr);
  // Asked while the parser goes on: the newest condition is filed under its
  // structure after it was appended.
  TIfStructure Later(TLoc{0, 30}, nullptr, Ctx);
  TBaseExpression* LaterCond = R.Record({"c", ">", "3"}, ecIfCond, -1, nullptr, TLoc{0, 30});
  LaterCond->Structure = &Inner;
  EXPECT_EQ(R.Store.FindStructureExpression(&Later), nullptr);
  LaterCond->Structure = &Later;
  EXPECT_EQ(R.Store.FindStructureExpression(&Later), LaterCond);
  EXPECT_EQ(R.Store.FindStructureExpression(&Inner), InnerCond);
}

// The parser appends while a reader follows the list and reads the texts of
// the entries that can no longer change; the value table grows meanwhile.
TEST(ExprStoreThreads, ReadersFollowTheGrowingList) {
  TExprRun R;
  constexpr int kCount = 5000;
  std::atomic<bool> Done{false};
  std::atomic<int64_t> Read{0};
  std::thread Reader([&] {
    int32_t Next = 1;
    while (!Done.load(std::memory_order_acquire) || Next < R.Store.ExpressionCount()) {
      const int32_t Count = R.Store.ExpressionCount();
      const int32_t Settled = Done.load(std::memory_order_acquire) ? Count : Count - 1;
      for (; Next < Settled; ++Next) {
        const TBaseExpression* E = R.Store.Expressions()[Next];
        Read += static_cast<int64_t>(E->Description().size() + E->Id);
        if (E->ValueKind() == vkString) Read += E->ValueId();
      }
    }
  });
  for (int I = 0; I < kCount; ++I) {
    const std::string Text = "'text " + std::to_string(I) + "'";
    if (I % 2)
      R.Record({Text});
    else
      R.Record({"x", "+", Text});
  }
  Done.store(true, std::memory_order_release);
  Reader.join();
  EXPECT_EQ(R.Store.ExpressionCount(), kCount + 1);
  EXPECT_GT(Read.load(), 0);
}

// After parsing, the workers of the analysis pass ask for the structures'
// conditions at the same time.
TEST(ExprStoreThreads, StructureSearchFromManyWorkers) {
  TExprRun R;
  TStructureContext Ctx(&R.G);
  constexpr int kCount = 300;
  std::vector<std::unique_ptr<TIfStructure>> Ifs;
  std::vector<TBaseExpression*> Conditions;
  for (int K = 0; K < kCount; ++K) {
    Ifs.push_back(std::make_unique<TIfStructure>(TLoc{0, 2 * K}, nullptr, Ctx));
    TBaseExpression* C = R.Record({"a", "=", std::to_string(K)}, ecIfCond, -1, nullptr, TLoc{0, 2 * K});
    C->Structure = Ifs.back().get();
    Conditions.push_back(C);
    R.Record({"b", "+", "1"}, ecAss, -1, nullptr, TLoc{0, 2 * K + 1})->Structure = Ifs.back().get();
  }
  std::atomic<int> Wrong{0};
  std::vector<std::thread> Workers;
  for (int W = 0; W < 4; ++W)
    Workers.emplace_back([&, W] {
      for (int K = W; K < kCount * 4; K += 4)
        if (R.Store.FindStructureExpression(Ifs[static_cast<size_t>(K % kCount)].get()) !=
            Conditions[static_cast<size_t>(K % kCount)])
          ++Wrong;
    });
  for (auto& T : Workers) T.join();
  EXPECT_EQ(Wrong.load(), 0);
}

// The locations are made once, by whichever of the workers asks first, and
// answer whether one lies in a stretch of one module, its ends included.
TEST(ExprStoreThreads, LocationIndexMadeOnceAnswersForAStretchOfOneModule) {
  TLocIndex Index;
  std::atomic<int> Fills{0};
  const auto Fill = [&](std::vector<TLoc>& Locs) {
    ++Fills;
    Locs = {{2, 50}, {0, 10}, {2, 5}, {0, 10}, {-1, 7}};
  };
  struct TCase {
    TLoc From, To;
    bool Any;
  };
  const TCase Cases[] = {
      {{0, 10}, {0, 10}, true},   // one place, both ends on it
      {{0, 0}, {0, 9}, false},    // just before it
      {{0, 11}, {0, 99}, false},  // just after it
      {{1, 0}, {1, 99}, false},   // a module without places, between two with
      {{2, 6}, {2, 49}, false},   // between two places of a module
      {{2, 6}, {2, 50}, true},
      {{0, 5}, {2, 50}, false},   // ends in two modules
      {{0, 20}, {0, 0}, false},   // the end before the start
      {{-1, 0}, {-1, 9}, true},   // no module
      {{3, 0}, {3, 99}, false},   // after the last module
  };
  std::atomic<int> Wrong{0};
  std::vector<std::thread> Workers;
  for (int W = 0; W < 4; ++W)
    Workers.emplace_back([&] {
      for (const TCase& C : Cases)
        if (Index.Made(Fill).AnyInRange(C.From, C.To) != C.Any) ++Wrong;
    });
  for (auto& T : Workers) T.join();
  EXPECT_EQ(Wrong.load(), 0);
  EXPECT_EQ(Fills.load(), 1);
}

}  // namespace
}  // namespace kiv
