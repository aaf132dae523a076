/*
 * Checks single references to program elements and the locations they carry: flag sets, tags,
 * expression indexes, equality, printed text and location comparisons. The first tests work on
 * bare values. The later ones build a TRefsRun, which supplies the elements, expressions, module
 * names and routine bodies that the questions look up through its globals R.G. Predefined routines
 * have to be put into their slot of the run before a question about them can succeed.
 */
#include "model/Locations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

#include "model/AnalysisGlobals.h"
#include "model/ReferenceList.h"
#include "model/RefsDoubles.h"

namespace kiv {
namespace {

TRef RefWith(std::initializer_list<TRefFlag> Flags) {
  TRef r;
  r.Loc = TLoc{0, 1};
  r.Flags = MakeRefFlags(Flags);
  return r;
}

TEST(RefFlags, NumbersBeyond55AreIgnored) {
  TRefFlags f;
  // Numbers outside 0 to 55 are dropped without touching the set; 56 would already fall past the
  // seventh byte.
  for (int n : {-1, 56, 63, 200}) IncludeRefFlag(f, n);
  EXPECT_TRUE(f.Empty());
  IncludeRefFlag(f, 55);
  IncludeRefFlag(f, 0);
  EXPECT_TRUE(f.Has(55));
  EXPECT_TRUE(f.Has(0));
  // Flag n sits in byte n / 8 at bit n % 8: 55 gives byte 6, bit 7, hence 0x80.
  EXPECT_EQ(f.Bytes[6], 0x80);
  EXPECT_EQ(f.Bytes[0], 0x01);
  TRefFlags g;
  // The result goes to g: flag 55 is taken out, its replacement 56 is out of range and ignored,
  // and flag 0 is carried over.
  ReplaceRefFlag(f, 55, 56, g);
  EXPECT_FALSE(g.Has(55));
  EXPECT_TRUE(g.Has(0));
}

TEST(RefFlags, NormalizeArgRefFlags) {
  using F = TRefFlag;
  // The parameter kind decides the direction of an argument, whatever Read or Set flag came in.
  // Value, const and unknown kinds turn into a read, out turns into a write, and var keeps both
  // flags when it came with both.
  struct Case {
    TRefFlags In;
    bool Read, Set;
  } cases[] = {
      {MakeRefFlags({F::Set, F::ValP}), true, false},
      {MakeRefFlags({F::Set, F::ConstP}), true, false},
      {MakeRefFlags({F::Set, F::UnkP}), true, false},
      {MakeRefFlags({F::Read, F::OutP}), false, true},
      {MakeRefFlags({F::Read, F::Set, F::VarP}), true, true},
      // Out wins over a value kind in the same set.
      {MakeRefFlags({F::ValP, F::OutP}), false, true},
      {TRefFlags{}, false, false},
  };
  for (const Case& c : cases) {
    TRefFlags out;
    NormalizeArgRefFlags(c.In, out);
    EXPECT_EQ(out.Has(TRefFlag::Read), c.Read);
    EXPECT_EQ(out.Has(TRefFlag::Set), c.Set);
  }
}

TEST(RefFlags, ParamKindToRefFlag) {
  // Kinds 46 to 52 are mapped; their neighbours 45 and 53, and also 0 and -1, fall back to UnkP.
  const std::map<int, TRefFlag> expected = {
      {46, TRefFlag::ValP}, {47, TRefFlag::ConstP}, {48, TRefFlag::ConstP}, {49, TRefFlag::VarP},
      {50, TRefFlag::VarP}, {51, TRefFlag::OutP},   {52, TRefFlag::OutP},   {0, TRefFlag::UnkP},
      {45, TRefFlag::UnkP}, {53, TRefFlag::UnkP},   {-1, TRefFlag::UnkP},
  };
  for (const auto& [kind, flag] : expected) EXPECT_EQ(ParamKindToRefFlag(kind), flag) << kind;
  // An unknown parameter kind still counts as an argument, while Read, Set and Handled alone do
  // not.
  EXPECT_TRUE(IsArgRefFlags(MakeRefFlags({TRefFlag::UnkP})));
  EXPECT_FALSE(IsArgRefFlags(MakeRefFlags({TRefFlag::Read, TRefFlag::Set, TRefFlag::Handled})));
}

TEST(Refs, CompatibleUnlessForInitPartsMeet) {
  const TRef f1 = RefWith({TRefFlag::ForInit1});
  const TRef f2 = RefWith({TRefFlag::ForInit2});
  const TRef both = RefWith({TRefFlag::ForInit1, TRefFlag::ForInit2});
  const TRef neither = RefWith({TRefFlag::Read});
  TRef emptyWithSeq = EmptyRef;
  emptyWithSeq.StatSeqNo = 7;

  // Two references clash when one is in the first part of a for initialization and the other in
  // the second, in either order. Two of the same part agree, and so does a reference without
  // either flag.
  EXPECT_FALSE(RefsCompatible(f1, f2));
  EXPECT_FALSE(RefsCompatible(f2, f1));
  EXPECT_TRUE(RefsCompatible(f1, f1));
  EXPECT_TRUE(RefsCompatible(both, neither));
  EXPECT_TRUE(RefsCompatible(neither, both));
  // EmptyRef (StatSeqNo not looked at) is compatible with anything.
  EXPECT_TRUE(RefsCompatible(both, emptyWithSeq));
  EXPECT_TRUE(RefsCompatible(f2, EmptyRef));
}

TEST(Refs, EqualityCoversEveryField) {
  TRef a = RefWith({TRefFlag::Read});
  TRef b = a;
  EXPECT_TRUE(RefsEqual(a, b));
  // Before each change b is made equal to a again, so one field at a time differs.
  b.StatSeqNo = 1;
  EXPECT_FALSE(RefsEqual(a, b));
  b = a;
  b.SetExprIndex3(2);
  EXPECT_FALSE(RefsEqual(a, b));
  b = a;
  b.Flags.Include(52);
  EXPECT_FALSE(RefsEqual(a, b));
}

// One tag lives inline; a second one, or a second or third expression index,
// moves the reference's extras aside. Whatever the storage, every accessor
// answers the same, copies are independent and equality is by value.
TEST(Refs, TagsReadTheSameWhereverTheyLive) {
  kivtest::TRefsRun R;
  TAbsElement* e1 = R.Type("TFoo", ktClass);
  TAbsElement* e4 = R.Var("v");
  TPascalParameter* p3 = R.Param("P", R.Method("Bar", nullptr), efValParam);
  TRef r = RefWith({TRefFlag::Read});
  r.SetTag4(e4);
  EXPECT_EQ(r.Tag4(), e4);
  EXPECT_EQ(r.Tag1(), nullptr);
  EXPECT_EQ(r.Tag3(), nullptr);
  // From here on r holds more than one tag. Tag4 was set first and has to survive the move, and
  // the checks below also read Tag2 and ExprIndex2, which were not set and must give null and 0.
  r.SetTag1(e1);
  r.SetTag3(p3);
  r.SetExprIndex1(5);
  r.SetExprIndex3(7);
  EXPECT_EQ(r.Tag1(), e1);
  EXPECT_EQ(r.Tag2(), nullptr);
  EXPECT_EQ(r.Tag3(), p3);
  EXPECT_EQ(r.Tag4(), e4);
  EXPECT_EQ(r.ExprIndex1(), 5);
  EXPECT_EQ(r.ExprIndex2(), 0);
  EXPECT_EQ(r.ExprIndex3(), 7);

  TRef copy = r;
  copy.SetTag1(nullptr);
  EXPECT_EQ(r.Tag1(), e1);  // the copy owns its own extras
  EXPECT_FALSE(copy == r);
  // Moving has to carry the extras along: Tag3 came from r through the copy.
  TRef moved = std::move(copy);
  EXPECT_EQ(moved.Tag3(), p3);

  // Clearing back to one tag gives a reference equal to one built inline.
  moved.SetTag3(nullptr);
  moved.SetExprIndex3(0);
  TRef inline4 = RefWith({TRefFlag::Read});
  inline4.SetTag4(e4);
  inline4.SetExprIndex1(5);
  EXPECT_EQ(moved, inline4);
  // With its last tag and index gone, the reference equals one that had none, and HasTag agrees.
  inline4.SetTag4(nullptr);
  inline4.SetExprIndex1(0);
  EXPECT_EQ(inline4, RefWith({TRefFlag::Read}));
  EXPECT_FALSE(inline4.HasTag());
}

TEST(Refs, PredicatesAndMakeRead) {
  TRef r = RefWith({TRefFlag::Set, TRefFlag::AssignTarget, TRefFlag::VarP});
  // A variable handed to a var parameter is written by the callee, so VarP keeps this from being a
  // direct set even with Set and AssignTarget present.
  EXPECT_FALSE(r.IsDirectSet());
  r.Flags.Exclude(TRefFlag::VarP);
  EXPECT_TRUE(r.IsDirectSet());
  // MakeRead swaps the direction: Read comes in, Set and AssignTarget go out.
  r.MakeRead();
  EXPECT_TRUE(r.IsRead());
  EXPECT_FALSE(r.IsSet());
  EXPECT_FALSE(r.IsAssignTarget());
  EXPECT_TRUE(r.IsPlainRead());
  r.Flags.Include(TRefFlag::InAssignLeftSide);
  EXPECT_FALSE(r.IsPlainRead());
  EXPECT_TRUE(RefWith({TRefFlag::Is}).IsIsTest());
  EXPECT_TRUE(RefWith({TRefFlag::Freed}).IsFreed());
}

TEST(Refs, FlagText) {
  EXPECT_EQ(RefFlagsToText(TRefFlags{}), "<empty>");
  // InAnonMethod has no printed name.
  EXPECT_EQ(RefFlagsToText(MakeRefFlags({TRefFlag::InAnonMethod})), "<empty>");
  // Names print in a fixed order, not in the order given: Selected is listed first here and prints
  // last.
  EXPECT_EQ(RefFlagsToText(MakeRefFlags({TRefFlag::Selected, TRefFlag::Read, TRefFlag::Implicit,
                                         TRefFlag::InAnonMethod, TRefFlag::Typecasted, TRefFlag::InTypecast})),
            "Implicit+Read+InTypecast+Typecasted+Selected");
  // Every named flag prints exactly once.
  TRefFlags all;
  for (int n = 0; n <= kMaxRefFlag; ++n) all.Include(n);
  const std::string text = RefFlagsToText(all);
  // 45 plus signs join 46 names, fewer than the flags included, because some numbers have no
  // printed name.
  EXPECT_EQ(std::count(text.begin(), text.end(), '+'), 45);
  // The searched text is 52 characters long, so it has to stand at the very end.
  EXPECT_EQ(text.rfind("PropDeclaration+Finalization+Initialization+Selected"), text.size() - 52);
}

TEST(Locations, ModuleBoundTests) {
  const TLoc a{2, 10}, b{2, 5}, other{3, 5};
  // The comparison is limited to one module: a location in another module is neither before nor
  // after, so the answer is false. For a range, both bounds and the location must share the
  // module.
  EXPECT_TRUE(LocAtOrAfter(a, b));
  EXPECT_TRUE(LocAtOrAfter(a, a));
  EXPECT_FALSE(LocAtOrAfter(b, a));
  EXPECT_FALSE(LocAtOrAfter(a, other));
  EXPECT_TRUE(LocInRange(TLoc{2, 7}, b, a));
  EXPECT_TRUE(LocInRange(b, b, a));
  EXPECT_FALSE(LocInRange(TLoc{3, 7}, b, a));
  EXPECT_FALSE(LocInRange(TLoc{2, 7}, b, TLoc{3, 10}));
  TLoc n;
  LocNext(a, n);
  EXPECT_EQ(n, (TLoc{2, 11}));
  LocPrev(a, n);
  EXPECT_EQ(n, (TLoc{2, 9}));
}

TEST(Locations, ComparerOrdersByModuleNameThenPosition) {
  // Module names of a small run: 0 "Main", 1 System, 2 "zeta", 3 "MAIN"
  // (the same file name in other letter case).
  const std::map<TModIndex, std::string> names = {{0, "Main"}, {1, "System"}, {2, "zeta"}, {3, "MAIN"}, {4, "abc"}};
  // The comparer gets the module name from this callback; names.at throws for an index that is not
  // in the map, so each module used below needs an entry.
  TLocComparer cmp([&](const TLoc& l) { return names.at(l.ModIdx); });
  EXPECT_EQ(cmp.Compare(TLoc{0, 5}, TLoc{3, 7}), -1);  // names equal ignoring case: by position
  EXPECT_EQ(cmp.Compare(TLoc{3, 7}, TLoc{0, 5}), 1);
  EXPECT_EQ(cmp.Compare(TLoc{0, 5}, TLoc{3, 5}), 0);
  EXPECT_EQ(cmp.Compare(TLoc{1, 0}, TLoc{2, 0}), -1);  // "System" < "zeta"
  EXPECT_EQ(cmp.Compare(TLoc{1, 0}, TLoc{0, 99}), 1);  // "System" > "Main"
  // "abc" sorts before "Main", although both its module index and its position are larger.
  EXPECT_EQ(cmp.Compare(TLoc{4, 9}, TLoc{0, 0}), -1);
}

// --- Operations over a run ---------------------------------------------------------

using kivtest::TRefsRun;

TEST(RefText, EmptyRefAndTags) {
  TRefsRun R;
  // No module has to be looked up for an undefined location, so the text is the same with null
  // globals.
  EXPECT_EQ(RefToText(EmptyRef, &R.G), "{0} <undefined> <empty> StatSeqNo=0");
  EXPECT_EQ(RefToText(EmptyRef, nullptr), "{0} <undefined> <empty> StatSeqNo=0");

  TPascalType* foo = R.Type("TFoo", ktClass);
  TPascalStrucProcedure* bar = R.Method("Bar", foo);
  TPascalParameter* p = R.Param("P", bar, efValParam);
  TRef r;
  r.Index = 3;
  r.Loc = TLoc{0, 4};
  r.Flags = MakeRefFlags({TRefFlag::Typecasted, TRefFlag::Read});
  r.SetTag1(foo);
  r.SetTag3(p);
  r.StatSeqNo = 2;
  // Positions count from 0 and print from 1, so position 4 shows as (5). Tag3 names the parameter
  // with its routine in parentheses, and a second tag adds the closing remark.
  EXPECT_EQ(RefToText(r, &R.G), "{3} Unit1.pas(5) Read+Typecasted Tag1=TFoo  Tag3=P (Bar) StatSeqNo=2 (!!more than 1 tag!!)");
  // The receiving parameter is named alone, even when it has an Owner.
  p->Owner = foo;
  EXPECT_EQ(RefToText(r, &R.G), "{3} Unit1.pas(5) Read+Typecasted Tag1=TFoo  Tag3=P (Bar) StatSeqNo=2 (!!more than 1 tag!!)");
  r.SetTag1(nullptr);
  r.SetTag3(nullptr);
  r.SetTag4(bar);
  r.Loc = TLoc{1, 0};
  // A location in module 1 prints as <System> without a line. A method in Tag4 is prefixed with
  // its owner, unlike the parameter in Tag3.
  EXPECT_EQ(RefToText(r, &R.G), "{3} <System> Read+Typecasted Tag4=TFoo.Bar  StatSeqNo=2");
}

TEST(RefPredicates, ArgumentsOfPredefinedRoutinesAreKnownByIdentity) {
  TRefsRun R;
  TPascalProcedure* assigned = R.SlotRoutine("Assigned", rsAssigned);
  TPascalProcedure* inc = R.SlotRoutine("Inc", rsInc);
  TPascalProcedure* ownInc = R.Procedure("Inc");  // a unit's own Inc
  TRef r;
  r.SetTag3(R.Param("P", assigned, efValParam));
  EXPECT_TRUE(r.IsAssignedArgument());
  EXPECT_FALSE(r.IsIncArgument());
  r.SetTag3(R.Param("N", inc, efVarParam));
  EXPECT_TRUE(r.IsIncArgument());
  EXPECT_FALSE(r.IsDecArgument());
  r.SetTag3(R.Param("N", ownInc, efVarParam));
  // This routine is also named Inc, but it does not occupy the rsInc slot, so the name alone is
  // not enough.
  EXPECT_FALSE(r.IsIncArgument());
  r.SetTag3(nullptr);
  EXPECT_FALSE(r.IsAssignedArgument());
}

TEST(RefPredicates, ExpressionBasedTests) {
  TRefsRun R;
  TPascalVariable* v = R.Var("V");
  TPascalVariable* w = R.Var("W");
  TRef r;
  // Adds an expression of kind 1 with v as first and w as second operand. The two predicates
  // differ only in which operand they look at.
  r.SetExprIndex1(R.Exprs->Add(1, v, w));
  EXPECT_TRUE(r.IsNilCompareOperand(v));
  EXPECT_FALSE(r.IsNilCompareOperand(w));
  EXPECT_TRUE(r.IsNilCompareOperand2(w));
  EXPECT_FALSE(r.IsSetWithExprKind5(R.G));
  r.SetExprIndex1(R.Exprs->Add(5));
  EXPECT_FALSE(r.IsSetWithExprKind5(R.G));  // not a write
  r.Flags.Include(TRefFlag::Set);
  EXPECT_TRUE(r.IsSetWithExprKind5(R.G));
  // Index 0 stands for no expression, so the answer is false although Set is present. An index
  // past the end of the list throws instead.
  r.SetExprIndex1(0);
  EXPECT_FALSE(r.IsSetWithExprKind5(R.G));
  r.SetExprIndex1(99);  // beyond the run's expression list
  EXPECT_THROW(r.IsSetWithExprKind5(R.G), std::out_of_range);
}

TEST(Locations, SubprogramRangesAndExitSearch) {
  TRefsRun R;
  TPascalProcedure* a = R.Procedure("A");
  TPascalProcedure* b = R.Procedure("B");
  a->CodeBeginsLoc = TLoc{0, 10};
  a->CodeEndsLoc = TLoc{0, 20};
  R.Lined->Bodies[0] = {{10, 20, a}, {30, 40, b}};
  EXPECT_TRUE(LocInSubprogCode(TLoc{0, 15}, a));
  // The end of the code belongs to the range: position 20 is still inside.
  EXPECT_TRUE(LocInSubprogCode(TLoc{0, 20}, a));
  EXPECT_FALSE(LocInSubprogCode(TLoc{2, 15}, a));
  EXPECT_FALSE(LocInSubprogCode(TLoc{0, 15}, nullptr));
  // Only the beginning counts here, so position 99 passes although the code ends at 20. The module
  // must still match.
  EXPECT_TRUE(LocAtOrAfterCodeBegin(TLoc{0, 99}, a));
  EXPECT_FALSE(LocAtOrAfterCodeBegin(TLoc{2, 99}, a));
  EXPECT_TRUE(SameSubprogAt(R.G, TLoc{0, 11}, TLoc{0, 19}));
  EXPECT_FALSE(SameSubprogAt(R.G, TLoc{0, 11}, TLoc{0, 31}));
  // Two locations outside all bodies do not count as being in the same routine.
  EXPECT_FALSE(SameSubprogAt(R.G, TLoc{0, 25}, TLoc{0, 26}));  // between bodies

  TLoc found{7, 7};
  EXPECT_FALSE(FindExitRefBetween(R.G, TLoc{0, 0}, TLoc{0, 99}, found));  // no Exit in this run
  TPascalProcedure* exitRoutine = R.SlotRoutine("Exit", rsExit);
  // The references are stored unsorted on purpose. Between positions 4 and 9 of module 0 lie 8 and
  // 6, and 8 wins because it was appended first.
  for (TLoc l : {TLoc{2, 5}, TLoc{0, 3}, TLoc{0, 8}, TLoc{0, 6}}) {
    TRef ref;
    ref.Loc = l;
    exitRoutine->GetRefs().Append(ref);
  }
  ASSERT_TRUE(FindExitRefBetween(R.G, TLoc{0, 4}, TLoc{0, 9}, found));
  EXPECT_EQ(found, (TLoc{0, 8}));  // the first in list order
  // Reset to a recognizable value, to show that a failed search leaves the output untouched.
  found = TLoc{7, 7};
  EXPECT_FALSE(FindExitRefBetween(R.G, TLoc{0, 1}, TLoc{2, 9}, found));  // the bounds' modules differ
  EXPECT_EQ(found, (TLoc{7, 7}));
}

}  // namespace
}  // namespace kiv
