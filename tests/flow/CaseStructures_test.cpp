// Case structures: the label chain, the else part, enumeration coverage,
// empty labels, references per branch and huge flat cases.
#include "flow/CaseStructures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "flow/StructDoubles.h"

using namespace kiv;
using namespace kivtest;

namespace {

// Lines count from zero here and print from one, so L(11) appears as "Unit1.pas(12)" in the dump
// test below. The module is fixed at 0.
TLoc L(int32_t Line) { return TLoc{0, Line}; }

// case at line 10, one label per line from 11, end at the line after the last.
TCaseStructure* CaseWithLabels(TStructRun& R, int Labels, TStructure* Parent = nullptr) {
  // With Labels = 2 the labels start at 11 and 12. The end at 13 is left to the caller: the case
  // is returned open, so tests can look at the stops before and after SetStop.
  TCaseStructure* c = R.Rec.NewCase(L(10), Parent);
  for (int i = 0; i < Labels; ++i) TCaseLabel::Create(L(11 + i), c);
  return c;
}

// Labels are modelled as an if / else-if chain. Label 12 plays the part of the else branch of
// label 11, so it lies one level deeper and starts the first label's else block.
TEST(CaseStructures, LabelsChainAsElseIfsAndSpanToTheEnd) {
  TStructRun R;
  TIfStructure* outer = R.Rec.NewIf(L(5), nullptr);
  TCaseStructure* c = CaseWithLabels(R, 2, outer);
  EXPECT_EQ(c->MainBlock->StartLoc, L(11));
  TCaseLabel* first = c->Label(0);
  TCaseLabel* second = c->Label(1);
  EXPECT_EQ(first->Level, c->Level);
  EXPECT_EQ(second->Level, c->Level + 1);
  EXPECT_EQ(first->ElseBlock->StartLoc, L(12));
  // The next label closes the one before it on the line above: label 12 gives label 11 a stop of
  // 11. That stop is provisional, because the end of the case moves it.
  EXPECT_EQ(first->MainBlock->StopLoc, L(11));
  EXPECT_EQ(first->StopLoc, L(11));
  // The else block of the first label is just the link to the second one. HasElse asks for a
  // written else part and must not be misled by the chain.
  EXPECT_FALSE(c->HasElse());
  // Only the level follows the chain. Parent, case and enclosing block are the same for both
  // labels, so walking up from the second label does not pass through the first.
  for (TCaseLabel* label : {first, second}) {
    EXPECT_EQ(label->Parent, c);
    EXPECT_EQ(label->CaseStructure, c);
    EXPECT_EQ(label->EnclosingBlock(), c->MainBlock.get());
  }
  EXPECT_EQ(c->EnclosingBlock(), outer->MainBlock.get());

  // The end at 13 belongs to the case alone. Both labels, the last main block and the case's own
  // main block stop at 12, and the first label now reaches over the whole rest of the chain.
  c->SetStop(L(13));
  for (TCaseLabel* label : {first, second}) EXPECT_EQ(label->StopLoc, L(12));
  EXPECT_EQ(first->ElseBlock->StopLoc, L(12));
  EXPECT_EQ(second->MainBlock->StopLoc, L(12));
  EXPECT_EQ(c->MainBlock->StopLoc, L(12));
  EXPECT_EQ(c->StopLoc, L(13));
}

// The else is kept on the last label, since in the chain it is that label's else branch. The
// layout code decides which lines around the else go to which block.
TEST(CaseStructures, ElsePartBelongsToTheLastLabel) {
  struct TCase {
    int Layout, LastStop, LastMainStop, ElseStart;
  };
  // With the else at 14, layout 1 ends the last main block at 13, ends the label at 14 and starts
  // the else block at 15. Layout 4 puts all three at 14.
  const TCase cases[] = {{1, 14, 13, 15}, {2, 13, 13, 14}, {3, 14, 14, 15}, {4, 14, 14, 14}};
  for (const TCase& c : cases) {
    TStructRun R;
    TCaseStructure* s = CaseWithLabels(R, 2);
    s->StartElse(L(14), c.Layout);
    TCaseLabel* last = s->LastLabel();
    EXPECT_EQ(last->StopLoc, L(c.LastStop)) << c.Layout;
    EXPECT_EQ(last->MainBlock->StopLoc, L(c.LastMainStop)) << c.Layout;
    EXPECT_EQ(last->ElseBlock->StartLoc, L(c.ElseStart)) << c.Layout;
    EXPECT_TRUE(s->HasElse());
    EXPECT_EQ(s->ElseBlock, nullptr);
    // Structures of the else part hang in no block.
    EXPECT_EQ(s->CurrentBlock(), nullptr);
    // With no current block to attach to, an if made under this case counts as top level, although
    // its parent is the case.
    EXPECT_TRUE(R.Rec.NewIf(L(15), s)->IsTopLevel());
  }
  TStructRun R;
  TCaseStructure* empty = R.Rec.NewCase(L(10), nullptr);
  empty->StartElse(L(11), 1);  // no label: nothing to attach the else to
  EXPECT_FALSE(empty->HasElse());
}

// Members are looked up by the type that owns them, and a member counts as named when a label
// holds it or a label's range spans it. An else part settles the question without looking at the
// members.
TEST(CaseStructures, EnumerationCoverage) {
  struct TLabelValue {
    const char* Low;
    const char* High;  // nullptr: a single value
  };
  struct TCase {
    const char* Name;
    // The outer list has one entry per label, the inner one the values or ranges of that label.
    std::vector<std::vector<TLabelValue>> Labels;
    bool WithElse;
    std::vector<const char*> Missing;
  };
  // Blue..Red runs backwards and names nothing, not even its two ends, so all three members are
  // reported.
  const TCase cases[] = {
      {"two of three", {{{"Red", nullptr}}, {{"Green", nullptr}}}, false, {"Blue"}},
      {"all in one label", {{{"Red", nullptr}, {"Green", nullptr}, {"Blue", nullptr}}}, false, {}},
      {"range", {{{"Red", "Blue"}}}, false, {}},
      {"partial range", {{{"Green", "Blue"}}}, false, {"Red"}},
      {"reversed range", {{{"Blue", "Red"}}}, false, {"Red", "Green", "Blue"}},
      {"else", {{{"Red", nullptr}}}, true, {}},
  };
  for (const TCase& c : cases) {
    TStructRun R;
    TPascalType* color = R.Type("TColor", ktEnum);
    std::map<std::string, TPascalConstant*> values;
    // This order is the declaration order: Red..Blue takes in Green because of it, and the
    // reported members are expected in the same order.
    for (const char* name : {"Red", "Green", "Blue"}) {
      TPascalConstant* v = R.G.Pools.TakePascalConstant(name, L(1), efInterfaced_Scope, ktEnum);
      // The owner makes the constant a member of the enumeration. The type set next is what lets
      // AddValue work out the selector type of the case.
      v->SetOwner(color);
      v->SetPasType(color);
      values[name] = v;
    }
    TCaseStructure* s = R.Rec.NewCase(L(10), nullptr);
    int line = 11;
    for (const auto& label : c.Labels) {
      TCaseLabel* l = TCaseLabel::Create(L(line++), s);
      for (const TLabelValue& v : label) l->AddValue(values[v.Low], v.High ? values[v.High] : nullptr);
    }
    if (c.WithElse) s->StartElse(L(line), 1);
    EXPECT_EQ(s->SelectorType, color) << c.Name;  // taken from the first typed value
    TLocList locs(4, 4);
    TQbxList missing(4);
    EXPECT_EQ(s->MissesEnumValues(&locs, &missing), !c.Missing.empty()) << c.Name;
    // An assertion, because the loop after it reads as many items as are expected.
    ASSERT_EQ(missing.GetCount(), static_cast<int32_t>(c.Missing.size())) << c.Name;
    for (size_t i = 0; i < c.Missing.size(); ++i) EXPECT_EQ(missing.GetItem(static_cast<int32_t>(i)), values[c.Missing[i]]);
    EXPECT_EQ(locs.Count(), static_cast<int32_t>(c.Missing.size())) << c.Name;  // the case's start, once per member
    for (const TLoc& loc : locs) EXPECT_EQ(loc, L(10));
    // The opposite question gives the opposite answer for an enumeration with members, and both
    // output lists may be null.
    EXPECT_EQ(s->CoversAllEnumValues(nullptr, nullptr), c.Missing.empty()) << c.Name;
  }
}

TEST(CaseStructures, SelectorsThatAreNoEnumeration) {
  TStructRun R;
  TCaseStructure* s = CaseWithLabels(R, 1);
  // Without an enumeration both questions answer no, so one must not be used as the negation of
  // the other.
  EXPECT_FALSE(s->CoversAllEnumValues(nullptr, nullptr));
  EXPECT_FALSE(s->MissesEnumValues(nullptr, nullptr));  // no selector type: nothing can be missing
  s->SelectorType = R.Type("Integer", ktInt32);
  EXPECT_FALSE(s->MissesEnumValues(nullptr, nullptr));

  s->SelectorType = R.Type("TNothing", ktEnum);  // an enumeration without members
  // With no members there is none left out, so even a label without values covers the type.
  EXPECT_TRUE(s->CoversAllEnumValues(nullptr, nullptr));

  TPascalType* flags = R.Type("TFlag", ktEnum);
  // The case's single label holds no values, so fA, the only member, has to be reported.
  R.G.Pools.TakePascalConstant("fA", L(1), efInterfaced_Scope, ktEnum)->SetOwner(flags);
  TPascalType* helper = R.Type("TFlagHelper", ktRecord);
  helper->Helps = flags;
  s->SelectorType = helper;  // a helper stands for the type it helps
  TQbxList missing(4);
  EXPECT_TRUE(s->MissesEnumValues(nullptr, &missing));
  EXPECT_EQ(missing.GetCount(), 1);
}

// Without else or enumeration: a selector of known range is covered when
// its values lie in the labels' integer ranges, a Boolean one when True
// and False are labels.
TEST(CaseStructures, EverySelectorValueNamed) {
  using TRanges = std::vector<std::pair<int64_t, int64_t>>;
  struct TCase {
    const char* Name;
    int64_t Low, High;  // the selector's range; High < Low: none known
    std::vector<TRanges> Labels;
    bool Covered;
  };
  // The ranges of all labels are united before they are compared. 5..9, 0..3 and 2..6 together
  // fill 0..9 although they are unsorted and overlap, while 0 and 2 alone leave out 1.
  const TCase cases[] = {
      {"each value", 0, 2, {{{0, 0}}, {{1, 1}}, {{2, 2}}}, true},
      {"a value missing", 0, 3, {{{0, 0}}, {{1, 1}}, {{2, 2}}}, false},
      {"a gap", 0, 2, {{{0, 0}, {2, 2}}}, false},
      {"overlapping ranges out of order", 0, 9, {{{5, 9}}, {{0, 3}, {2, 6}}}, true},
      {"wider than the range", 0, 2, {{{-5, 5}}}, true},
      {"no known range", 0, -1, {{{0, 0}}}, false},
  };
  for (const TCase& c : cases) {
    TStructRun R;
    TCaseStructure* s = CaseWithLabels(R, static_cast<int>(c.Labels.size()));
    s->SelectorLow = c.Low;
    s->SelectorHigh = c.High;
    for (size_t i = 0; i < c.Labels.size(); ++i) s->Label(static_cast<int32_t>(i))->IntegerRanges = c.Labels[i];
    EXPECT_EQ(s->CoversEverySelectorValue(), c.Covered) << c.Name;
  }

  struct TBooleanCase {
    const char* Name;
    std::vector<const char*> Labels;
    uint8_t SelectorKind;  // ktUnknown: no selector type
    bool Covered;
  };
  const TBooleanCase booleans[] = {
      {"True and False", {"True", "False"}, ktUnknown, true},
      {"True only", {"True"}, ktUnknown, false},
      {"a ByteBool holds more values", {"True", "False"}, ktByteBool, false},
  };
  for (const TBooleanCase& c : booleans) {
    TStructRun R;
    TCaseStructure* s = CaseWithLabels(R, static_cast<int>(c.Labels.size()));
    // Without a selector type the labels alone decide, and True with False is enough. A known type
    // can overrule that, as ByteBool does.
    if (c.SelectorKind != ktUnknown) s->SelectorType = R.Type("TFlag", c.SelectorKind);
    for (size_t i = 0; i < c.Labels.size(); ++i) {
      TPascalConstant* v = R.G.Pools.TakePascalConstant(c.Labels[i], L(1), efInterfaced_Scope, ktBoolean);
      v->SetPredefined(true);
      s->Label(static_cast<int32_t>(i))->AddValue(v, nullptr);
    }
    EXPECT_EQ(s->CoversEverySelectorValue(), c.Covered) << c.Name;
  }
}

TEST(CaseStructures, EmptyLabelsAssignmentsAndReferencesPerBranch) {
  TStructRun R;
  TCaseStructure* s = CaseWithLabels(R, 3);
  s->Label(1)->Empty = true;
  TLocList locs(4, 4);
  EXPECT_TRUE(s->CollectEmptyLabels(locs));
  ASSERT_EQ(locs.Count(), 1);
  EXPECT_EQ(locs[0], L(12));
  // With an else part the empty label keeps its values out of the else.
  s->StartElse(L(14), 1);
  s->SetStop(L(16));
  locs.Clear();
  EXPECT_FALSE(s->CollectEmptyLabels(locs));
  EXPECT_EQ(locs.Count(), 0);

  // Branch lines: labels 11, 12, 13; else part 15.
  struct TCase {
    std::vector<int> Lines;
    bool Every, Some;
  };
  const TCase cases[] = {
      {{11, 12, 13, 15}, true, true}, {{11, 12, 13}, false, true}, {{11, 13, 15}, false, true}, {{16}, false, false}};
  for (const TCase& c : cases) {
    // Each row needs its own variable, or references from the earlier rows would fill the
    // branches.
    TPascalVariable* x = R.Var("X");
    for (int line : c.Lines) TStructRun::Ref(x, L(line), {TRefFlag::Set});
    EXPECT_EQ(s->EveryBranchHasRef(x->GetRefs()), c.Every) << c.Lines.size();
    EXPECT_EQ(s->SomeRefInABranch(x->GetRefs()), c.Some) << c.Lines.size();
    EXPECT_EQ(s->AssignsElement(x), c.Every) << c.Lines.size();
  }
  TRefList none(4, 0);
  // A case without labels has no branches, and the answer is no rather than trivially yes.
  EXPECT_FALSE(R.Rec.NewCase(L(30), nullptr)->EveryBranchHasRef(none));
}

// The labels span 11 to 12 and 13 to 14, so 12 and 13 are neighbours in different branches. A line
// outside the case, such as 30, is not held to be in a different branch.
TEST(CaseStructures, SameBranchMeansTheSameLabel) {
  TStructRun R;
  TCaseStructure* s = R.Rec.NewCase(L(10), nullptr);
  TCaseLabel::Create(L(11), s);
  TCaseLabel::Create(L(13), s);
  s->SetStop(L(15));
  const std::tuple<int, int, bool> cases[] = {{11, 12, true}, {13, 14, true}, {12, 13, false}, {12, 30, true}};
  for (const auto& [a, b, same] : cases) EXPECT_EQ(s->InSameBranch(L(a), L(b)), same) << a << "," << b;
}

TEST(CaseStructures, DumpListsLabelsAndValues) {
  TStructRun R;
  TCaseStructure* s = CaseWithLabels(R, 1);
  TPascalConstant* one = R.G.Pools.TakePascalConstant("One", L(1), efInterfaced_Scope, ktInt32);
  s->Label(0)->AddValue(one, nullptr);
  s->Label(0)->Empty = true;
  s->SetStop(L(12));
  const std::vector<std::string> lines = DumpOf(*s);
  // Block ids depend on what was created before, so the id is read from the label instead of being
  // written into the expected text.
  const std::string id = std::to_string(s->Label(0)->BlockId());
  const std::vector<std::string> expected = {
      "",
      "CaseLabel[0]:",
      "  Start: Unit1.pas(12)",
      "  Stop: Unit1.pas(12)",
      "  MainBlock:",
      "    ID=" + id,
      "    Start: Unit1.pas(12)",
      "    Stop: Unit1.pas(12)",
      "    NumStatements: 0",
      "  Empty=1",
      "  CaseListsLow[0]=One",
      "  CaseListsHigh[0]=nil",
  };
  // Only the end of the dump is compared. The assertion keeps the iterator subtraction in the next
  // line within the vector.
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(expected.size()), lines.end()), expected);
  // Searching backwards from position 0 makes this a "starts with" test, as the text after the @
  // is not fixed.
  EXPECT_EQ(lines[0].rfind("TCaseStructure @", 0), 0u);
}

// One flat case of thousands of branches: every label is closed in linear
// time, levels grow along the chain but never past the 16-bit signed limit.
TEST(CaseStructures, HugeFlatCasesStayBounded) {
  // 4096 labels stay below the level limit and reach level 4095. 70000 exceed even an unsigned
  // 16-bit counter, so a level that simply grew with the chain would wrap round.
  for (int labels : {4096, 70000}) {
    TStructRun R;
    TCaseStructure* s = CaseWithLabels(R, labels);
    s->StartElse(L(11 + labels), 1);
    s->SetStop(L(13 + labels));
    ASSERT_EQ(s->LabelCount(), labels);
    EXPECT_EQ(s->Label(labels - 1)->StopLoc, L(12 + labels));
    // The first label ends with the whole chain, so its stop equals that of the last one.
    EXPECT_EQ(s->Label(0)->StopLoc, L(12 + labels));
    uint16_t highest = 0;
    for (int i = 0; i < labels; ++i) highest = std::max(highest, s->Label(i)->Level);
    EXPECT_EQ(highest, std::min(labels - 1, int{kMaxStructureLevel}));
    // Read as a signed 16-bit number the highest level must not turn negative.
    EXPECT_GE(static_cast<int16_t>(highest), 0);
    EXPECT_TRUE(s->InSameBranch(L(11 + labels / 2), L(11 + labels / 2)));
    IndexCodeStructures(R.Rec);
    EXPECT_EQ(FindStructureAt(L(12), skCase, R.Rec), s);
  }
}

}  // namespace
