// The admission predicates say what the byte masks said: for each check,
// over every combination of the traits its mask looks at, the predicate and
// the mask agree, and the predicate asks about no other trait.
#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <map>
#include <vector>

#include "analysis/checks/PCheckAdmission.h"

namespace kiv {
// Compares each admission predicate with the answer worked out from the 17-byte mask of the same
// check. FilterForCheck supplies the mask, kBits turns its bits into traits, and MaskAdmits
// evaluates it for a given set of traits. TBits shows the same set to the predicate and notes
// which traits it asks about. The test builds the sets from the traits the mask looks at, and
// requires equal answers and no question about another trait.
struct TElementFilter {
  std::array<uint8_t, 17> Bytes{};
};
// The result tells whether the check has a mask at all; the test counts the true answers to learn
// how many masks there are.
bool FilterForCheck(uint8_t Section, uint8_t Number, TElementFilter& Filter);
}  // namespace kiv

using namespace kiv;

namespace {

using enum TTrait;

// The trait each bit of the masks stands for: bytes 0 .. 4 the kinds,
// 5 .. 10 the required traits, 11 .. 16 the excluded ones.
const std::map<std::pair<int, int>, TTrait> kBits = {
    {{0, 1}, ClassConstructor}, {{0, 2}, ClassDestructor}, {{0, 3}, ClassField}, {{0, 4}, ClassFunction},
    {{0, 5}, ClassOperator}, {{0, 6}, ClassProcedure}, {{0, 7}, ClassProperty}, {{1, 0}, Constant},
    {{1, 1}, Constructor}, {{1, 3}, DispFunction}, {{1, 4}, DispProcedure},
    {{1, 5}, DispProperty}, {{1, 6}, FieldInstance}, {{1, 7}, Function}, {{2, 0}, IntfFunction},
    {{2, 1}, IntfProcedure}, {{2, 2}, IntfProperty}, {{2, 3}, JumpLabel}, {{2, 5}, ModuleBlock},
    {{2, 6}, Operator}, {{2, 7}, Parameter}, {{3, 0}, Procedure}, {{3, 1}, PropertyInstance},
    {{3, 2}, RecConstructor}, {{3, 3}, RecDestructor}, {{3, 4}, FieldInstance}, {{3, 5}, RecFunction},
    {{3, 6}, RecOperator}, {{3, 7}, RecProcedure}, {{4, 0}, RecProperty}, {{4, 1}, Type}, {{4, 2}, Variable},
    {{5, 0}, CalledIfRoutine}, {{5, 1}, Referenced}, {{5, 2}, InRoutine}, {{5, 4}, InAbstractRoutine},
    {{6, 0}, Managed}, {{6, 1}, ObjectOrPointerVariable}, {{6, 3}, ExceptionVariable}, {{6, 5}, FieldInstance},
    {{7, 2}, InitializeOperator}, {{7, 3}, InterfacedScope}, {{7, 4}, LocalScope}, {{7, 5}, LongStringOrDynArray},
    {{7, 6}, MemberKind}, {{7, 7}, ClassTyped}, {{8, 3}, OutParameter}, {{8, 6}, ProcTypeRoutine},
    {{8, 7}, ProcVariable}, {{9, 0}, RecordTyped}, {{9, 2}, Unmanaged}, {{9, 3}, StaticArrayTyped},
    {{9, 5}, VariantTyped}, {{9, 6}, VirtualOrDynamic}, {{10, 1}, InEventHandler}, {{11, 3}, Absolute},
    {{11, 4}, InAbstractRoutine}, {{11, 5}, AsmCode}, {{11, 6}, AsmMacro}, {{11, 7}, Assembler},
    {{12, 0}, Managed}, {{12, 2}, EmptyRoutine}, {{12, 3}, ExceptionVariable}, {{12, 4}, External},
    {{12, 5}, FieldInstance}, {{12, 7}, NestedFieldInstance}, {{13, 0}, ForLoopVariable}, {{13, 1}, FormReference},
    {{13, 2}, InitializeOperator}, {{13, 3}, InterfacedScope}, {{13, 6}, MemberKind}, {{13, 7}, ClassTyped},
    {{14, 0}, OldObjectTyped}, {{14, 2}, AllRefsImplicit}, {{14, 3}, OutParameter}, {{14, 4}, Overload},
    {{14, 6}, ProcTypeRoutine}, {{14, 7}, ProcVariable}, {{15, 0}, RecordTyped}, {{15, 4}, FormatSettingsTyped},
    {{15, 5}, VariantTyped}, {{15, 6}, VirtualOrDynamic}, {{15, 7}, HasParameterOwner},
    {{16, 0}, InRoutineWithJumpLabels}, {{16, 1}, InEventHandler},
};

using TSet = std::bitset<kTraitCount>;

// Keeps references only, so both sets must outlive the object. The test passes it as a temporary,
// which lasts just for the one call of the predicate.
class TBits final : public TTraits {
 public:
  TBits(const TSet& AOn, TSet& AAsked) : FOn(AOn), FAsked(AAsked) {}
  // Writes to FAsked although it is const: the member is a reference, and const does not reach
  // through it. That is how the questions get recorded.
  bool operator()(TTrait T) const override {
    FAsked.set(static_cast<size_t>(T));
    return FOn.test(static_cast<size_t>(T));
  }

 private:
  const TSet& FOn;
  TSet& FAsked;
};

// Kinds join by "or", required traits by "and", and a single excluded trait refuses. With the bits
// {1, 7} (Function) and {12, 4} (External) set, Function alone is admitted, Function with External
// is not, and the empty set is not either. Kind starts as false, so a mask without kind bits
// admits nothing.
bool MaskAdmits(const TElementFilter& F, const TSet& On) {
  bool Kind = false, Required = true, Excluded = false;
  for (int Byte = 0; Byte < 17; ++Byte)
    for (int Bit = 0; Bit < 8; ++Bit) {
      if ((F.Bytes[static_cast<size_t>(Byte)] >> Bit & 1) == 0) continue;
      // at() throws for a bit that kBits does not list, so such a bit fails the test. The loop
      // that gathers the traits walks kBits itself and would pass over it silently.
      const bool Has = On.test(static_cast<size_t>(kBits.at({Byte, Bit})));
      if (Byte < 5) Kind = Kind || Has;
      else if (Byte < 11) Required = Required && Has;
      else Excluded = Excluded || Has;
    }
  return Kind && Required && !Excluded;
}

TEST(AdmissionMasks, EveryPredicateSaysWhatItsMaskSaid) {
  struct TCase {
    uint8_t Section, Number;
    TAdmission Admits;
  };
  // Two checks may share a predicate, as WARN 3 and 4 do; each still has its own row and is held
  // against its own mask.
  const TCase Cases[] = {
      {kSectionStwa, 1, AdmitsStwa1},     {kSectionStwa, 3, AdmitsStwa3},     {kSectionStwa, 4, AdmitsStwa4},
      {kSectionStwa, 5, AdmitsStwa5},     {kSectionStwa, 6, AdmitsStwa6},     {kSectionStwa, 8, AdmitsStwa8},
      {kSectionWarn, 1, AdmitsWarn1},     {kSectionWarn, 2, AdmitsWarn2},     {kSectionWarn, 3, AdmitsWarn3And4},
      {kSectionWarn, 4, AdmitsWarn3And4}, {kSectionWarn, 7, AdmitsWarn7And8}, {kSectionWarn, 8, AdmitsWarn7And8},
      {kSectionWarn, 18, AdmitsWarn18},   {kSectionWarn, 44, AdmitsWarn44},   {kSectionWarn, 46, AdmitsWarn46},
      {kSectionWarn, 49, AdmitsWarn49},   {kSectionWarn, 51, AdmitsWarn51},   {kSectionWarn, 52, AdmitsWarn52},
      {kSectionWarn, 54, AdmitsWarn54},   {kSectionWarn, 55, AdmitsWarn55},   {kSectionOpti, 5, AdmitsOpti5},
      {kSectionMemo, 6, AdmitsMemo6},
  };
  int Filters = 0;
  // Number is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
  for (uint8_t Section : {kSectionStwa, kSectionWarn, kSectionOpti, kSectionMemo})
    for (int Number = 0; Number < 256; ++Number) {
      TElementFilter F;
      if (FilterForCheck(Section, static_cast<uint8_t>(Number), F)) ++Filters;
    }
  // The rows are distinct and each is asserted below to have a mask, so equal counts mean that no
  // mask in these four sections lacks a row.
  EXPECT_EQ(Filters, static_cast<int>(std::size(Cases)));
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << int(C.Section) << "." << int(C.Number));
    TElementFilter F;
    ASSERT_TRUE(FilterForCheck(C.Section, C.Number, F));
    // The traits the mask looks at, kinds apart from the rest.
    std::vector<TTrait> Kinds, Others;
    TSet Looked;
    for (const auto& [Pos, T] : kBits) {
      // A trait can have several bits, FieldInstance for one, and is taken once. The map runs in
      // ascending byte order, so a trait whose kind bit is set is filed under Kinds even when a
      // later byte names it too.
      if ((F.Bytes[static_cast<size_t>(Pos.first)] >> Pos.second & 1) == 0 || Looked.test(static_cast<size_t>(T)))
        continue;
      Looked.set(static_cast<size_t>(T));
      (Pos.first < 5 ? Kinds : Others).push_back(T);
    }
    // Every combination when there are few; otherwise every combination of
    // the other traits with no kind, each kind alone, each pair of kinds and
    // all kinds (the kinds only ever join by "or").
    std::vector<TSet> KindSets;
    // An empty All selects the full enumeration. The conditional yields a temporary copy, which
    // the reference keeps alive to the end of the round.
    const std::vector<TTrait>& All = Looked.count() <= 20 ? std::vector<TTrait>() : Kinds;
    if (All.empty()) {
      KindSets.push_back(TSet());
    } else {
      KindSets.push_back(TSet());
      TSet Every;
      for (size_t I = 0; I < Kinds.size(); ++I) {
        Every.set(static_cast<size_t>(Kinds[I]));
        for (size_t J = I; J < Kinds.size(); ++J) {
          TSet S;
          S.set(static_cast<size_t>(Kinds[I]));
          S.set(static_cast<size_t>(Kinds[J]));
          KindSets.push_back(S);
        }
      }
      KindSets.push_back(Every);
    }
    std::vector<TTrait> Free = Others;
    // In the full enumeration the kinds are switched by the bits of M like the other traits, on
    // top of the one empty kind set.
    if (All.empty()) Free.insert(Free.end(), Kinds.begin(), Kinds.end());
    // Keeps the shift below within 32 bits and the work within 1,048,576 combinations for each
    // kind set.
    ASSERT_LE(Free.size(), 20u);
    int Admitted = 0;
    for (const TSet& KindSet : KindSets)
      for (uint32_t M = 0; M < (1u << Free.size()); ++M) {
        TSet On = KindSet;
        for (size_t K = 0; K < Free.size(); ++K)
          if ((M >> K & 1) != 0) On.set(static_cast<size_t>(Free[K]));
        TSet Asked;
        const bool New = C.Admits(TBits(On, Asked));
        ASSERT_EQ(New, MaskAdmits(F, On)) << On;
        // Asking about fewer traits is fine, since a predicate may stop as soon as its answer is
        // settled; asking about one outside the mask is not.
        ASSERT_EQ((Asked & ~Looked).none(), true) << Asked;
        Admitted += New;
      }
    // Guards against an empty agreement, where predicate and mask both refuse every combination.
    EXPECT_GT(Admitted, 0);
  }
}

}  // namespace
