// Reserved words per language level, directives per target, and the keyword
// classifications the parser relies on.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "source/ReservedWordsPascal7.h"
#include "source/ReservedWordsDelphi1.h"
#include "source/ReservedWordsDelphi2.h"
#include "source/ReservedWordsDelphi3AndLater.h"
#include "source/Keywords.h"

namespace kiv {
namespace {

// Each entry in Ids is the id expected from ReservedWordIdOf at one language level, and 0 means
// the word is not reserved there. The index is the position in the Targets array of the test
// below, not a target number.
struct TReservedCase {
  const char* Word;
  uint8_t Ids[4];  // targets 0 (BP7), 1 (D1), 2 (D2), 3 and later
};

// Each word is looked up once per level, so words that come and go show up as changes along a row:
// "InitiaLization" gives 0 for BP7 and 50 from D1 on, while "interrupt" gives 53 three times and
// then 0. The near misses around "begin" and "end" make sure that a longer, shorter or non-ASCII
// spelling is not taken for the word itself.
TEST(KeywordsTest, ReservedWordIdsFollowTheLanguageLevel) {
  const TReservedCase Cases[] = {
      {"begin", {10, 10, 10, 10}},
      {"BEGIN", {10, 10, 10, 10}},
      {"Begin", {10, 10, 10, 10}},
      {"begins", {0, 0, 0, 0}},
      {"b", {0, 0, 0, 0}},
      {"", {0, 0, 0, 0}},
      {"abcdefghijklmno", {0, 0, 0, 0}},  // 15 characters
      {"implementation", {45, 45, 45, 45}},
      {"InitiaLization", {0, 50, 50, 50}},
      {"class", {0, 13, 13, 13}},
      {"try", {0, 111, 111, 111}},
      {"on", {0, 69, 69, 69}},
      {"interrupt", {53, 53, 53, 0}},
      {"dispinterface", {0, 0, 0, 23}},
      {"resourcestring", {0, 0, 0, 96}},
      {"threadvar", {0, 0, 109, 109}},
      {"finalization", {0, 0, 38, 38}},
      {"xor", {125, 125, 125, 125}},
      {"shl", {99, 99, 99, 99}},
      {"string", {106, 106, 106, 106}},
      {"library", {56, 56, 56, 56}},
      {"read", {0, 0, 0, 0}},         // a directive, not a reserved word
      {"&begin", {0, 0, 0, 0}},       // an escaped identifier
      {"begin1", {0, 0, 0, 0}},
      {"\xE5nd", {0, 0, 0, 0}},       // 'e' with the high bit set
      {"b\xC3\xA9gin", {0, 0, 0, 0}},
      {"end\xC2\xA0", {0, 0, 0, 0}},
  };
  // The order must match the columns of Ids. Target 119 represents the last level, which begins at
  // target 3.
  const TCompilerTarget Targets[4] = {0, 1, 2, 119};
  for (int L = 0; L < 4; ++L) {
    const TKeywords Keywords(Targets[L]);
    for (const TReservedCase& C : Cases) {
      EXPECT_EQ(Keywords.ReservedWordIdOf(C.Word), C.Ids[L]) << C.Word << " target " << int(Targets[L]);
      // The two queries have to agree: a word is reserved exactly when its id is not 0.
      EXPECT_EQ(Keywords.IsReservedWord(C.Word), C.Ids[L] != 0) << C.Word;
    }
  }
  // Targets 3 and 127 share the last level.
  EXPECT_EQ(TKeywords(3).ReservedWordIdOf("dispinterface"), 23);
  EXPECT_EQ(TKeywords(127).ReservedWordIdOf("interrupt"), 0);
}

// Calls the four recognizers directly, without a TKeywords object, and holds them against the
// kReservedWords table. A word added to the table but not to a recognizer, or with different level
// bounds, fails here.
TEST(KeywordsTest, EachLevelKnowsItsWordsAndNoOthers) {
  struct TLevel {
    TReservedWordRecognizer Recognizer;
    uint8_t Level;
    size_t Count;
  };
  // The counts can be followed through the words of the first test. D2 adds "threadvar" and
  // "finalization", 62 + 2 = 64; the last level drops "interrupt" and adds "dispinterface" and
  // "resourcestring", 64 - 1 + 2 = 65.
  const TLevel Levels[] = {{&ReservedWordIdBP7, llBP7, 52},
                           {&ReservedWordIdD1, llD1, 62},
                           {&ReservedWordIdD2, llD2, 64},
                           {&ReservedWordIdD3AndLater, llD3AndLater, 65}};
  for (const TLevel& L : Levels) {
    size_t Known = 0;
    for (const keytable::TWordDef& W : keytable::kReservedWords) {
      // Both bounds are inclusive, so a word that exists at a single level has FirstLevel equal to
      // LastLevel.
      const bool Reserved = L.Level >= W.FirstLevel && L.Level <= W.LastLevel;
      std::string Upper(W.Word);
      // This shift is only correct for the letters a to z, so the table must hold plain lower-case
      // words. A digit or an underscore would turn into some other character.
      for (char& C : Upper) C = static_cast<char>(C - 'a' + 'A');
      EXPECT_EQ(L.Recognizer(W.Word), Reserved ? W.Id : 0) << W.Word << " level " << int(L.Level);
      EXPECT_EQ(L.Recognizer(Upper), Reserved ? W.Id : 0) << Upper;
      Known += Reserved;
    }
    // The comparisons above only show that table and recognizer agree. The fixed total also
    // catches a word that is missing from both.
    EXPECT_EQ(Known, L.Count) << "level " << int(L.Level);
  }
}

TEST(KeywordsTest, DirectivesFollowTheTarget) {
  struct TCase {
    const char* Word;
    TCompilerTarget Target;
    uint8_t Id;
  };
  // Most words appear in pairs on either side of a boundary, such as "overload" with 0 at target 3
  // and 73 at target 4. "library" gets the same id 56 here as it has as a reserved word, whereas
  // "begin" is reserved but no directive and gives 0.
  const TCase Cases[] = {
      {"dependency", 32, 19}, {"dependency", 27, 19}, {"dependency", 45, 19}, {"dependency", 26, 0},
      {"dependency", 119, 0}, {"delayed", 16, 18},    {"delayed", 15, 0},     {"winapi", 16, 121},
      {"operator", 8, 70},    {"operator", 9, 0},     {"operator", 10, 70},   {"operator", 7, 0},
      {"Read", 0, 0},         {"Read", 1, 87},        {"absolute", 0, 1},     {"VIRTUAL", 0, 119},
      {"dispid", 1, 0},       {"dispid", 2, 22},      {"automated", 2, 0},    {"automated", 3, 9},
      {"overload", 3, 0},     {"overload", 4, 73},    {"deprecated", 5, 0},   {"deprecated", 6, 20},
      {"library", 5, 0},      {"library", 6, 56},     {"strict", 7, 0},       {"strict", 8, 105},
      {"sealed", 119, 101},   {"stored", 119, 103},   {"stdcall", 119, 104},  {"begin", 119, 0},
      {"reads", 119, 0},      {"", 119, 0},
  };
  for (const TCase& C : Cases) {
    const TKeywords Keywords(C.Target);
    EXPECT_EQ(Keywords.DirectiveIdOf(C.Word), C.Id) << C.Word << " target " << int(C.Target);
    EXPECT_EQ(Keywords.IsDirectiveWord(C.Word), C.Id != 0) << C.Word;
  }
}

// Every directive against every target: known from its first target on
// (operator skips target 9; dependency is known to eight targets only).
TEST(KeywordsTest, EveryDirectiveOnEveryTarget) {
  // First is the lowest target that knows the directive. The value -1 marks "dependency", whose
  // targets form no open-ended range and come from DependencyTargets instead.
  struct TDirective {
    const char* Word;
    uint8_t Id;
    int First;
  };
  const TDirective Directives[] = {
      {"absolute", 1, 0},     {"assembler", 8, 0},    {"export", 32, 0},      {"external", 34, 0},
      {"far", 35, 0},         {"forward", 41, 0},     {"index", 48, 0},       {"name", 60, 0},
      {"near", 61, 0},        {"noreturn", 65, 0},    {"private", 82, 0},     {"public", 84, 0},
      {"resident", 95, 0},    {"virtual", 119, 0},    {"abstract", 2, 1},     {"cdecl", 12, 1},
      {"default", 17, 1},     {"dynamic", 27, 1},     {"message", 58, 1},     {"nodefault", 64, 1},
      {"override", 74, 1},    {"protected", 83, 1},   {"published", 85, 1},   {"read", 87, 1},
      {"stored", 103, 1},     {"write", 123, 1},      {"dispid", 22, 2},      {"pascal", 77, 2},
      {"register", 90, 2},    {"stdcall", 104, 2},    {"automated", 9, 3},    {"out", 72, 3},
      {"package", 75, 3},     {"safecall", 97, 3},    {"writeonly", 124, 3},  {"contains", 16, 4},
      {"implements", 46, 4},  {"overload", 73, 4},    {"readonly", 88, 4},    {"reintroduce", 91, 4},
      {"requires", 94, 4},    {"deprecated", 20, 6},  {"library", 56, 6},     {"local", 57, 6},
      {"platform", 78, 6},    {"varargs", 118, 6},    {"experimental", 31, 8}, {"final", 37, 8},
      {"sealed", 101, 8},     {"static", 102, 8},     {"strict", 105, 8},     {"unsafe", 114, 8},
      {"operator", 70, 8},    {"delayed", 18, 16},    {"winapi", 121, 16},    {"dependency", 19, -1},
  };
  // The targets come in pairs with gaps between them, so a simple range check cannot replace the
  // set: 28 knows the word, 29 does not.
  const std::set<int> DependencyTargets = {27, 28, 32, 33, 38, 39, 44, 45};
  for (int Target = 0; Target < 128; ++Target) {
    const TKeywords Keywords(static_cast<TCompilerTarget>(Target));
    for (const TDirective& D : Directives) {
      // The general rule comes first and the two exceptions then overwrite its result. For
      // "operator" at target 9 the rule gives true, since 9 >= 8, and the next line turns it back
      // to false.
      bool Known = D.First >= 0 && Target >= D.First;
      if (D.Id == kwOperator && Target == 9) Known = false;
      if (D.Id == kwDependency) Known = DependencyTargets.count(Target) == 1;
      EXPECT_EQ(Keywords.DirectiveIdOf(D.Word), Known ? D.Id : 0) << D.Word << " target " << Target;
    }
  }
}

// One object moves from target 32 to 0 and on to 33. Entries left over from 32 would show at
// target 0, where "dependency", "read" and "class" are all unknown, and the last step shows that
// the directives come back after having been removed.
TEST(KeywordsTest, PreparingForAnotherTargetReplacesBothSets) {
  TKeywords Keywords(32);
  EXPECT_EQ(Keywords.DirectiveIdOf("dependency"), 19);
  EXPECT_EQ(Keywords.ReservedWordIdOf("class"), 13);
  Keywords.PrepareKeywordsForTarget(0);
  EXPECT_EQ(Keywords.GetTarget(), 0);
  EXPECT_EQ(Keywords.DirectiveIdOf("dependency"), 0);
  EXPECT_EQ(Keywords.DirectiveIdOf("read"), 0);
  EXPECT_EQ(Keywords.ReservedWordIdOf("class"), 0);
  Keywords.PrepareKeywordsForTarget(33);
  EXPECT_EQ(Keywords.DirectiveIdOf("dependency"), 19);
  EXPECT_EQ(Keywords.DirectiveIdOf("read"), 87);
}

// The function receives no target, so the dictionary holds the directives of all targets together;
// 56 is also the number of rows in the Directives table above. The entry "stray" is added first to
// prove that filling discards earlier contents, and the unchanged size shows that the fill keeps
// the bucket count.
TEST(KeywordsTest, FillDirectiveDictionaryHoldsAllFiftySixDirectives) {
  TDirectiveDictionary Dictionary(false, kDirectiveBuckets);
  Dictionary.Add("stray", 1);
  FillDirectiveDictionary(Dictionary);
  EXPECT_EQ(Dictionary.GetCount(), 56);
  EXPECT_EQ(Dictionary.GetSize(), kDirectiveBuckets);
  EXPECT_FALSE(Dictionary.ContainsKey("stray"));
  uint8_t Id = 0;
  // The upper-case spelling checks that lookups in the filled dictionary ignore letter case.
  EXPECT_TRUE(Dictionary.TryGetValue("DELAYED", Id));
  EXPECT_EQ(Id, 18);
  EXPECT_TRUE(Dictionary.TryGetValue("dependency", Id));
  EXPECT_EQ(Id, 19);
}

// Both classifications are checked for every byte value. Structural is defined by exclusion, so a
// value beyond the ids used in these tests, such as 200, counts as structural too. The two groups
// overlap: kwAnd is both an operator and structural, while kwIn and kwIs are operators only.
TEST(KeywordsTest, OperatorAndStructuralKeywords) {
  const std::set<int> Operators = {kwAnd, kwIn, kwIs, kwMod, kwNot, kwOr, kwShl, kwShr, kwXor};
  const std::set<int> NotStructural = {kwNone, kwAs, kwIn, kwIs, kwOn};
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int Id = 0; Id < 256; ++Id) {
    EXPECT_EQ(IsOperatorKeyword(static_cast<uint8_t>(Id)), Operators.count(Id) == 1) << Id;
    EXPECT_EQ(IsStructuralKeyword(static_cast<uint8_t>(Id)), NotStructural.count(Id) == 0) << Id;
  }
}

}  // namespace
}  // namespace kiv
