/*
 * Checks the stacks a parser keeps while it reads nested source: open statement and declaration
 * kinds, with entries, steering types, typecasts and open routines. The two kind stacks are tested
 * from tables: Make builds a stack by pushing a list, one operation runs on it, and Kinds reads
 * the content back for comparison. Tests that need types, variables or routines take them from a
 * TTestModel declared ahead of the stack, so the elements outlive the entries that point at them.
 * Overflow of a fixed stack and removal from an empty one are expected as exceptions, and an
 * overflow must leave the content unchanged.
 */
#include "parser/Stacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/ModelDoubles.h"

namespace kiv {
namespace {

using TKinds = std::vector<uint8_t>;

// Reads by index from 0, which is the bottom entry, so lists in the tables are written bottom
// first. Any stack with Count and At will do.
template <class TStack>
TKinds Kinds(const TStack& S) {
  TKinds V;
  for (int32_t I = 0; I < S.Count(); ++I) V.push_back(S.At(I));
  return V;
}

// Builds through the real Push, so its rules apply while building too: the list {20, 14} gives the
// content {14, 20}, because kind 14 goes to the bottom.
template <class TStack>
TStack Make(const TKinds& Pushes) {
  TStack S;
  for (uint8_t K : Pushes) S.Push(K);
  return S;
}

// --- statement kinds ---------------------------------------------------------------

enum class TOp { Push, Pop, Purge, Remove };

// One operation on a kind stack built by Pushes, and the stack it leaves.
struct TKindCase {
  const char* What;
  TKinds Pushes;
  TOp Op;
  // Passed to the operation unmasked, so a row may use 128 + 10 to show that only the low seven
  // bits are stored.
  uint8_t Kind;
  TKinds After;
  // This is the index from the bottom where the entry stood, or -1 if there was none: removing 8
  // from {7, 8, 9} answers 1. The code kind stack's test reads Remove as a bool and ignores this
  // field.
  int32_t Removed = 0;  // the declaration stack's Remove answer
};

TEST(MinorCodeTypeStack, Operations) {
  // Rows in pairs show where a rule switches. Popping the if kind 10 from {20, 10, 12} also drops
  // the 12 above it, but with the inherited kind 19 open, as in {19, 10, 12}, only the 10 goes.
  // Handler parts 14 and 16 lie at the bottom, so popping one takes it out alone; closing what
  // lies above it would empty the stack.
  const TKindCase Cases[] = {
      {"plain push on top", {20, 10}, TOp::Push, 6, {20, 10, 6}},
      {"kind masked with 127", {20}, TOp::Push, 128 + 10, {20, 10}},
      {"except part goes to the bottom", {6, 7}, TOp::Push, skExceptPart, {14, 6, 7}},
      {"finally part goes to the bottom", {20, 31}, TOp::Push, skFinallyPart, {16, 20, 31}},
      {"[ after @ marks the operand", {10, 1}, TOp::Push, skBrackets, {10, 2, 12}},
      {"[ without @", {10, 5}, TOp::Push, skBrackets, {10, 5, 12}},
      {"inherited is pushed on top, the if stays open", {10}, TOp::Push, skInheritedCall, {10, 19}},
      {"inherited does not pile on itself", {31, 19}, TOp::Push, skInheritedCall, {31, 19}},
      {"raise does not pile on itself", {20, 27}, TOp::Push, skRaise, {20, 27}},
      {"raise under another kind is pushed", {27, 12}, TOp::Push, skRaise, {27, 12, 27}},
      {"pop closes what lies above", {20, 31, 6, 12}, TOp::Pop, skWithBody, {20}},
      {"pop of the topmost entry only", {12, 3, 12}, TOp::Pop, skBrackets, {12, 3}},
      {"pop of an absent kind", {20, 31}, TOp::Pop, skIfCondition, {20, 31}},
      {"pop on an empty stack", {}, TOp::Pop, skIfCondition, {}},
      {"if inside an inherited call keeps the call", {19, 10}, TOp::Pop, skIfCondition, {19}},
      {"if inside an inherited call keeps what is above", {19, 10, 12}, TOp::Pop, skIfCondition, {19, 12}},
      {"if without an inherited call", {20, 10, 12}, TOp::Pop, skIfCondition, {20}},
      // initialization try X; except end;  - the section stays open.
      {"except part leaves the initialization", {20, 14}, TOp::Pop, skExceptPart, {20}},
      // with O do try ... finally ... end  - the with body stays open.
      {"finally part leaves the with body", {31, 16}, TOp::Pop, skFinallyPart, {31}},
      {"inner handler leaves the outer", {31, 14, 16}, TOp::Pop, skFinallyPart, {14, 31}},
      {"purge down to the lowest entry", {20, 3, 6, 3, 12}, TOp::Purge, skAsCast, {20}},
      {"purge keeps the bottom handler part", {14, 6, 7}, TOp::Purge, skForStart, {14}},
      {"purge of handler parts takes only them", {14, 14, 20, 31}, TOp::Purge, skExceptPart, {20, 31}},
      // A raise or inherited kind left open ends without the with body above it.
      {"raise ends alone", {23, 27, 31, 12}, TOp::Pop, skRaise, {23, 31, 12}},
      {"inherited call ends alone", {23, 19, 31}, TOp::Purge, skInheritedCall, {23, 31}},
      {"remove takes the entry alone", {31, 27, 12}, TOp::Remove, skRaise, {31, 12}},
      {"remove of an absent kind", {31, 12}, TOp::Remove, skRaise, {31, 12}},
  };
  for (const TKindCase& C : Cases) {
    TMinorCodeTypeStack S = Make<TMinorCodeTypeStack>(C.Pushes);
    switch (C.Op) {
      case TOp::Push: S.Push(C.Kind); break;
      case TOp::Pop: S.Pop(C.Kind); break;
      case TOp::Purge: S.PurgeKind(C.Kind); break;
      case TOp::Remove: {
        const bool Removed = S.Remove(C.Kind);
        // Remove takes out at most one entry, so a shorter After list means that it found
        // something. This compares with Pushes, which holds as long as the Remove rows push kinds
        // that are stored as listed.
        EXPECT_EQ(Removed, C.After.size() < C.Pushes.size()) << C.What;
        break;
      }
    }
    EXPECT_EQ(Kinds(S), C.After) << C.What;
    // Contains receives the unmasked kind and has to mask it itself: for 128 + 10 it must find the
    // stored 10. After a pop it may still be true, as in {12, 3, 12}, where the lower 12 remains.
    EXPECT_EQ(S.Contains(C.Kind), std::find(C.After.begin(), C.After.end(), C.Kind & 127) != C.After.end())
        << C.What;
  }
}

TEST(MinorCodeTypeStack, StatementMarksDoNotPileUp) {
  // raise E.Create('x'); three hundred times: the parser takes the raise kind
  // out at the end of each statement, whatever the statement left above it.
  TMinorCodeTypeStack S;
  S.Push(skInitialization);
  // 300 rounds are more than the 256 entries the stack holds, so one entry left behind per round
  // would end in the overflow exception.
  for (int I = 0; I < 300; ++I) {
    S.Push(skRaise);
    S.Push(skBrackets);
    // The raise entry lies under the bracket here. Remove takes it from the middle and leaves the
    // bracket for the Pop that follows.
    ASSERT_TRUE(S.Remove(skRaise));
    S.Pop(skBrackets);
  }
  EXPECT_EQ(Kinds(S), TKinds({skInitialization}));
  // Where the end went unseen, the entry stands once only.
  for (int I = 0; I < 300; ++I) S.Push(skRaise);
  // The first push lands on the raise kind and is stored; the other 299 find their own kind on top
  // and add nothing.
  for (int I = 0; I < 300; ++I) S.Push(skInheritedCall);
  EXPECT_EQ(Kinds(S), TKinds({skInitialization, skRaise, skInheritedCall}));
}

// --- declaration kinds -------------------------------------------------------------

TEST(MinorDeclTypeStack, Operations) {
  // Unlike type declarations, which nest as {15, 15}, the class member and const section kinds are
  // not repeated directly on top of themselves. PopThrough cuts at the topmost match: in {14, 7,
  // 8, 7, 10} that is index 3, so the lower 7 stays.
  const TKindCase Cases[] = {
      {"class member once on top", {2}, TOp::Push, ClassMemberDeclKind, {2}},
      {"const section once on top", {14, 3}, TOp::Push, dkConstSection, {14, 3}},
      {"class member under another kind", {2, 3}, TOp::Push, ClassMemberDeclKind, {2, 3, 2}},
      {"other kinds nest", {15}, TOp::Push, TypeDeclKind, {15, 15}},
      {"stored masked", {}, TOp::Push, 128 + 7, {7}},
      {"pop through the topmost entry", {14, 7, 8, 7, 10}, TOp::Pop, PropertyDeclKind, {14, 7, 8}},
      {"pop through an absent kind", {14, 15}, TOp::Pop, dkResourceString, {14, 15}},
      {"remove the entry alone", {7, 8, 9}, TOp::Remove, ReadAccessorDeclKind, {7, 9}, 1},
      {"remove the topmost of two", {13, 5, 13}, TOp::Remove, dkInitialValue, {13, 5}, 2},
      {"remove an absent kind", {7, 9}, TOp::Remove, WriteAccessorDeclKind, {7, 9}, -1},
  };
  for (const TKindCase& C : Cases) {
    TMinorDeclTypeStack S = Make<TMinorDeclTypeStack>(C.Pushes);
    switch (C.Op) {
      case TOp::Push: S.Push(C.Kind); break;
      case TOp::Pop: S.PopThrough(C.Kind); break;
      case TOp::Remove: EXPECT_EQ(S.Remove(C.Kind), C.Removed) << C.What; break;
      // No row above uses Purge; the label only completes the switch over the shared TOp.
      case TOp::Purge: break;
    }
    EXPECT_EQ(Kinds(S), C.After) << C.What;
  }
}

// --- nesting beyond the fixed stacks -----------------------------------------------

// Pushes Deep levels with Push(I); the push beyond the capacity must raise
// the engine's nesting error and leave the stack as it was; Unwind(I) must
// then work level by level.
void CheckDeepNesting(int32_t Capacity, const std::function<void(int)>& Push,
                      const std::function<int32_t()>& Count, const std::function<void(int)>& Unwind) {
  // Must be larger than any capacity passed in, or the loop would end without reaching the
  // overflow.
  const int Deep = 300;
  int Pushed = 0;
  std::string Message;
  try {
    // When Push throws, the increment is skipped, so Pushed counts the successful pushes: with
    // capacity 256, Push(0) to Push(255) succeed, Push(256) throws and Pushed stays 256.
    for (; Pushed < Deep; ++Pushed) Push(Pushed);
  } catch (const EOwnHandledError& E) {
    Message = E.what();
  }
  EXPECT_EQ(Pushed, Capacity);
  // Message is still empty if nothing was thrown, so a missing exception fails here as well.
  EXPECT_EQ(Message, "Nesting too deep (more than " + std::to_string(Capacity) + " levels)");
  EXPECT_EQ(Count(), Capacity);
  for (int I = Capacity - 1; I >= 0; --I) {
    Unwind(I);
    ASSERT_EQ(Count(), I);
  }
  // A stack that has overflowed and been emptied must accept entries again.
  Push(0);
  EXPECT_EQ(Count(), 1);
}

TEST(FixedStacks, NestingBeyondCapacityIsAnEngineError) {
  TMinorCodeTypeStack Code;
  CheckDeepNesting(
      256, [&](int) { Code.Push(skBrackets); }, [&] { return Code.Count(); },
      [&](int) { Code.Pop(skBrackets); });

  TMinorDeclTypeStack Decl;
  // Needs a kind that nests on itself. A class member or const section kind would stay at one
  // entry and never fill the stack.
  CheckDeepNesting(
      256, [&](int) { Decl.Push(TypeDeclKind); }, [&] { return Decl.Count(); },
      [&](int) { Decl.PopThrough(TypeDeclKind); });

  TWithStack With;
  // Every push gets its own depth, I + 1, so that RemoveDepth takes out one entry at a time.
  CheckDeepNesting(
      257, [&](int I) { With.Push(nullptr, nullptr, I + 1, 1, 0, NoLoc); }, [&] { return With.Count(); },
      [&](int I) { With.RemoveDepth(I + 1); });
}

TEST(FixedStacks, FullCodeKindStackIsLeftAsItWas) {
  TMinorCodeTypeStack S;
  for (int I = 0; I < S.kCapacity - 1; ++I) S.Push(skBrackets);
  S.Push(skAtOperand);
  // The stack is now full, with the "@" entry on top. Both pushes below would alter existing
  // entries besides adding one, so Push has to test the capacity before it changes anything;
  // comparing the content shows a half-done push that the exception alone would not.
  const TKinds Full = Kinds(S);
  EXPECT_THROW(S.Push(skBrackets), EFixedStackOverflow);    // would mark the "@" operand
  EXPECT_THROW(S.Push(skExceptPart), EFixedStackOverflow);  // would move every entry up
  EXPECT_EQ(Kinds(S), Full);
}

// --- with-stack --------------------------------------------------------------------

class WithStack : public ::testing::Test {
 protected:
  // Must stay the first member: the initializers below call it, and members are initialized in
  // order of declaration. For the same reason the types come before the variables that use them.
  kivtest::TTestModel Run;
  TPascalType* Rec = Run.Type("TRec", ktRecord);
  TPascalType* Cls = Run.Type("TCls", ktClass);
  TPascalVariable* R = Run.Var("R", Rec);
  TPascalVariable* C = Run.Var("C", Cls);
  TPascalVariable* D = Run.Var("D", Cls);
};

TEST_F(WithStack, EntriesByDepthAndNumber) {
  // Push takes the element, its scope type, the depth of the with statement, the number of the
  // object within that statement, the kind (0 for a variable, 1 for a type) and the position.
  TWithStack S;
  // with R, TCls do with C do
  S.Push(R, Rec, 1, 1, 0, TLoc{0, 10});
  S.Push(Cls, Cls, 1, 2, 1, TLoc{0, 11});
  S.Push(C, Cls, 2, 1, 0, TLoc{0, 12});
  EXPECT_EQ(S.FindEntry(1, 2), 1);
  EXPECT_EQ(S.FindEntry(2, 1), 2);
  EXPECT_EQ(S.FindEntry(2, 2), -1);

  // Replaces element, kind and scope type. Position and depth stay, which is why LocAt still
  // answers {0, 12} and RemoveDepth(2) still finds the entry.
  S.UpdateEntry(2, D, 1, Rec);
  EXPECT_EQ(S.ElementAt(2), D);
  EXPECT_EQ(S.ScopeTypeAt(2), Rec);
  EXPECT_EQ(S.KindAt(2), 1);
  EXPECT_EQ(S.LocAt(2), (TLoc{0, 12}));
  S.UpdateEntry(3, C, 0, nullptr);  // outside the stack: nothing
  S.UpdateEntry(-1, C, 0, nullptr);

  // Counted from the top, 0 being the top entry.
  EXPECT_EQ(S.KindFromTop(0), 1);
  EXPECT_EQ(S.KindFromTop(2), 0);
  EXPECT_EQ(S.LocFromTop(1), (TLoc{0, 11}));
  EXPECT_EQ(S.LocFromTop(3), NoLoc);

  EXPECT_TRUE(S.ContainsElement(Cls));
  // C was pushed, but UpdateEntry has put D in its place.
  EXPECT_FALSE(S.ContainsElement(C));

  S.RemoveDepth(2);  // depths [1, 1, 2]
  EXPECT_EQ(S.Count(), 2);
  S.Push(C, Cls, 2, 1, 0, NoLoc);
  S.Push(D, Cls, 2, 2, 0, NoLoc);
  S.RemoveDepth(2);  // depths [1, 1, 2, 2]
  EXPECT_EQ(S.Count(), 2);
  EXPECT_EQ(S.ElementAt(1), Cls);
  // Reading past the top gives null here, not an exception.
  EXPECT_EQ(S.ElementAt(2), nullptr);
}

TEST_F(WithStack, MemberCandidateReadsOneEntry) {
  // with R, TCls do: entry 0 names the variable R, entry 1 opens the members
  // of TCls. Each entry's candidate follows its own kind; read by the kind of
  // the entry as far from the top, R would give way to its type.
  TWithStack S;
  S.Push(R, Rec, 1, 1, 0, NoLoc);
  S.Push(Cls, Cls, 1, 2, 1, NoLoc);
  S.Push(C, Cls, 1, 3, 0, NoLoc);
  S.Push(Run.Type("THelper", ktRecord), Rec, 1, 4, 1, NoLoc);
  // Entry 0 has kind 0 and the top entry kind 1. If they were equal, reading the kind from the
  // wrong end would go unnoticed.
  ASSERT_NE(S.KindAt(0), S.KindFromTop(0));
  EXPECT_EQ(S.MemberCandidate(0), R);
  EXPECT_EQ(S.MemberCandidate(1), Cls);
  EXPECT_EQ(S.MemberCandidate(2), C);
  // The only entry of kind 1 whose element and scope type differ, so it shows that the scope type
  // is the one returned.
  EXPECT_EQ(S.MemberCandidate(3), Rec);
  EXPECT_EQ(S.MemberCandidate(4), nullptr);
}

TEST_F(WithStack, FirstObjectVariableFromTheBottom) {
  TWithStack S;
  EXPECT_EQ(S.FirstObjectVariable(), nullptr);
  S.Push(R, Rec, 1, 1, 0, NoLoc);      // record variable
  S.Push(Cls, Cls, 1, 2, 1, NoLoc);    // a type, not a variable
  EXPECT_EQ(S.FirstObjectVariable(), nullptr);
  S.Push(D, Cls, 2, 1, 0, NoLoc);
  S.Push(C, Cls, 3, 1, 0, NoLoc);
  // Both D and C qualify; D was pushed first and so lies lower.
  EXPECT_EQ(S.FirstObjectVariable(), D);
}

// --- steering types ----------------------------------------------------------------

TEST(SteerTypeStack, WithScopesSurviveAndGo) {
  struct Case {
    TKinds Kinds;  // bottom first
    bool PopThrough;
    TKinds After;
  };
  // Kind 7 is the with scope. Clear(true) drops what lies above the topmost 7 and keeps it, so {7,
  // 5, 7, 6} becomes {7, 5, 7}; PopThroughWithScope takes that 7 as well and leaves {7, 5}. With
  // no 7 present both empty the stack.
  const Case Cases[] = {
      {{7, 5, 0}, false, {7}},    // Clear(true)
      {{5, 7, 5}, true, {5}},     // PopThroughWithScope
      {{7, 5, 7, 6}, false, {7, 5, 7}},
      {{7, 5, 7, 6}, true, {7, 5}},
      {{5, 0}, false, {}},
      {{5, 0}, true, {}},
      {{}, true, {}},
  };
  for (const Case& C : Cases) {
    TSteerTypeStack S;
    for (uint8_t K : C.Kinds) S.Push({nullptr, K});
    if (C.PopThrough)
      S.PopThroughWithScope();
    else
      S.Clear(true);
    TKinds After;
    for (const TSteerTypeItem& I : S.Items()) After.push_back(I.Kind);
    EXPECT_EQ(After, C.After);
  }
  TSteerTypeStack S;
  S.Push({nullptr, stkWithScope});
  S.Clear(false);
  EXPECT_FALSE(S.IsNotEmpty());
}

TEST(SteerTypeStack, PointerTypesSteerByTheirBaseType) {
  kivtest::TTestModel Run;
  TPascalType* Rec = Run.Type("TRec", ktRecord);
  TPascalType* PRec = Run.Type("PRec", ktPointer);
  PRec->BaseType = Rec;
  TPascalType* Untyped = Run.Type("Pointer", ktPointer);

  TSteerTypeStack S;
  // On an empty stack TopType and TopKind answer null and 0, while Pop, Peek and ReplaceTop throw,
  // as the end of this test checks.
  EXPECT_EQ(S.TopType(), nullptr);
  EXPECT_EQ(S.TopKind(), 0);
  S.Push({PRec, stkResult});
  EXPECT_EQ(S.TopType(), Rec);
  EXPECT_EQ(S.TopKind(), stkResult);
  S.ReplaceTop({Untyped, stkIdentifier});
  EXPECT_EQ(S.TopType(), Untyped);
  S.ReplaceTop({PRec, stkTypecast});
  EXPECT_EQ(S.Count(), 1);
  // ReplaceTop resolves a pointer type to its base type just as Push does, and the count stays at
  // 1.
  EXPECT_EQ(S.Peek().Type, Rec);
  EXPECT_EQ(S.Pop().Kind, stkTypecast);

  EXPECT_THROW(S.Pop(), EUnbalancedStack);
  EXPECT_THROW(S.Peek(), EUnbalancedStack);
  EXPECT_THROW(S.ReplaceTop({Rec, 0}), EUnbalancedStack);
}

// --- typecasts and open routines ---------------------------------------------------

TEST(TypecastStack, FlagsOfTheTopAndTheOutermostType) {
  kivtest::TTestModel Run;
  TPascalType* A = Run.Type("A", ktInt32);
  TPascalType* B = Run.Type("B", ktClass);
  TTypecastStack S;
  EXPECT_EQ(S.OutermostType(), nullptr);
  EXPECT_EQ(S.InnermostType(), nullptr);
  EXPECT_THROW(S.TopOperand(), EUnbalancedStack);
  // An entry without a type at the bottom: OutermostType has to pass over it and answer A.
  S.Push({nullptr, 0, 0});
  S.Push({A, 0, 0});
  S.Push({B, 0, 0});
  S.SetTopAddressOf(true);
  S.SetTopOperand(true);
  EXPECT_TRUE(S.TopAddressOf());
  EXPECT_TRUE(S.TopOperand());
  EXPECT_EQ(S.OutermostType(), A);
  EXPECT_EQ(S.InnermostType(), B);
  const std::vector<TTypecast> All = S.Items();
  ASSERT_EQ(All.size(), 3u);
  EXPECT_EQ(All[2].Type, B);
  EXPECT_EQ(S.Pop().AddressOf, 1);
  // The flags belong to the single entry, so popping B uncovers A's own flag, which was never set.
  EXPECT_FALSE(S.TopAddressOf());
  S.Clear();
  EXPECT_EQ(S.Count(), 0);
}

TEST(SubprogStack, OpenRoutinesCountTheirDeclarations) {
  kivtest::TTestModel Run;
  TPascalFunction* Outer = Run.Function("Outer");
  TPascalFunction* Inner = Run.Function("Inner");
  TSubprogStack S;
  S.Push(std::make_unique<TCurrentSubProg>(Outer));
  S.Push(std::make_unique<TCurrentSubProg>(Inner));
  S.Peek()->AddElement(Run.Var("A"));
  S.Peek()->AddElement(Run.Var("B"));
  EXPECT_EQ(S.Peek()->DeclCount, 2);
  EXPECT_EQ(S.Peek()->Elements.GetCount(), 2);
  // DeclCount is kept apart from the list, so it still tells how many declarations to take back
  // when the routine closes.
  S.Peek()->Elements.Clear();  // handed to the symbol table: still counted
  EXPECT_EQ(S.Peek()->DeclCount, 2);
  EXPECT_EQ(S.Bottom()->Subprog, Outer);
  EXPECT_EQ(S.Pop()->Subprog, Inner);
  // Both variables were added while Inner was on top, so Outer has counted none.
  EXPECT_EQ(S.Pop()->DeclCount, 0);
  EXPECT_THROW(S.Pop(), EUnbalancedStack);
}

}  // namespace
}  // namespace kiv
