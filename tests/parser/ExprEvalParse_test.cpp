// Evaluation of the expressions the whole parser records: variables folded
// only after parsing, and the possible values of an expression along the
// code paths of its routine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "flow/ExpressionStore.h"
#include "flow/CompositeExpressions.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/ReferenceList.h"
#include "analysis/ProjectParse.h"
#include "support/Corpus.h"

namespace kiv {
namespace {

// One program parsed alone in a run of its own.
class TParsed {
 public:
  explicit TParsed(const std::string& Text) {
    static std::atomic<int> Counter{0};
    FDir = std::filesystem::temp_directory_path() /
           ("kiv_expreval_" + std::to_string(::getpid()) + "_" + std::to_string(Counter++));
    std::filesystem::create_directories(FDir);
    std::ofstream(FDir / "P.dpr", std::ios::binary) << Text;
    TProjectParseOptions Options;
    Options.Quick = true;
    FRun = std::make_unique<TProjectParse>(Options);
    Ok = FRun->Parse((FDir / "P.dpr").string()).Ok();
  }
  ~TParsed() {
    FRun.reset();
    std::error_code Ec;
    std::filesystem::remove_all(FDir, Ec);
  }
  TAnalysisGlobals& G() const { return FRun->Globals(); }
  TExprManager& Store() const { return *RunExprManager(G()); }
  // The first composite expression of the program with this source text.
  TExpression* Find(std::string_view Source) const {
    for (int32_t I = 1; I < Store().ExpressionCount(); ++I) {
      TBaseExpression* E = Store().Expression(I);
      if (IsCompositeExpression(E) && E->SourceText() == Source) return static_cast<TExpression*>(E);
    }
    return nullptr;
  }
  std::string ValueText(const TExprValue& V) const { return std::string(G().Values->GetString(V.ValueId)); }

  bool Ok = false;

 private:
  std::filesystem::path FDir;
  std::unique_ptr<TProjectParse> FRun;
};

TEST(ExprEvalParse, VariablesFoldOnlyInTheAnalysisStep) {
  TParsed P("program P;\nvar X, Y: Integer;\nbegin\n  X := 5;\n  Y := X + 1;\nend.\n");
  ASSERT_TRUE(P.Ok);
  TExpression* E = P.Find("X+1");
  ASSERT_NE(E, nullptr);
  // The background step reads no reference lists: X stays unknown there.
  std::unique_ptr<TExpression> Copy = TExpression::CreateCopy(*E);
  Copy->EvaluateConstant();
  EXPECT_EQ(Copy->ValueKind(), vkUnknown);
  EXPECT_TRUE(Copy->HasFlag(efDone));
  E->EvaluateAndCheck({});
  ASSERT_EQ(E->ValueKind(), vkInt64);
  EXPECT_EQ(E->AsInt64(), 6);
}

// SizeOf of a variable or parameter that is the whole argument is the size
// of its declared type; a member, an open array and an untyped parameter
// stay unknown.
TEST(ExprEvalParse, SizeOfAVariableIsThatOfItsType) {
  TParsed P(
      "program P;\n"
      "type\n"
      "  TChars = set of AnsiChar;\n"
      "  TRec = record A, B: Integer; end;\n"
      "procedure Run(const Chars: TChars; const Open: array of Integer; var Untyped);\n"
      "var\n"
      "  R: TRec;\n"
      "begin\n"
      "  if SizeOf(Chars) = 32 then Exit;\n"
      "  if SizeOf(R) = 8 then Exit;\n"
      "  if SizeOf(R.A) = 4 then Exit;\n"
      "  if SizeOf(Open) = 4 then Exit;\n"
      "  if SizeOf(Untyped) = 4 then Exit;\n"
      "end;\n"
      "begin\n"
      "end.\n");
  ASSERT_TRUE(P.Ok);
  const struct {
    std::string_view Source;
    bool Known;
  } Cases[] = {{"SizeOf(Chars)=32", true}, {"SizeOf(R)=8", true}, {"SizeOf(R.A)=4", false},
               {"SizeOf(Open)=4", false},  {"SizeOf(Untyped)=4", false}};
  for (const auto& C : Cases) {
    TExpression* E = P.Find(C.Source);
    ASSERT_NE(E, nullptr) << C.Source;
    E->EvaluateAndCheck({});
    if (!C.Known) {
      EXPECT_EQ(E->ValueKind(), vkUnknown) << C.Source;
      continue;
    }
    ASSERT_EQ(E->ValueKind(), vkBoolean) << C.Source;
    EXPECT_TRUE(E->ExprValue.Value.AsBoolean) << C.Source;
  }
}

// An enumeration is as large as the smallest integer that holds its values'
// range, written as numbers, as earlier values' names or following the
// value before; an ordinal the parser cannot fold (i1 - 65535) counts for
// nothing, nor do the values after it. The $Z / $MINENUMSIZE switch in
// force at the declaration sets the least size.
TEST(ExprEvalParse, SizeOfAnEnumerationFollowsItsRangeAndTheSwitch) {
  TParsed P(
      "program P;\n"
      "type\n"
      "  TPlain = (a1, a2);\n"
      "  TByteTop = (b1, b2 = 255);\n"
      "  TWordLow = (c1, c2 = 256);\n"
      "  TSigned = (d1 = -128, d2 = 127);\n"
      "  TSignedWide = (e1 = -129, e2);\n"
      "  THex = (f1 = $10000);\n"
      "  TNamed = (g1 = 65535, g2 = 0, g3 = g1, g4);\n"
      "  TFollow = (h1 = 65535, h2);\n"
      "  TPartial = (i1 = 65535, i2 = i1 - 65535, i3);\n"
      "  TPairRec = packed record A, B: TWordLow; end;\n"
      "{$Z2}\n"
      "  TLeastTwo = (j1);\n"
      "{$H+,Z4}\n"
      "  TListed = (k1);\n"
      "{$Z-}\n"
      "  TOff = (l1);\n"
      "{$MINENUMSIZE 4}\n"
      "  TLong = (m1);\n"
      "{$MINENUMSIZE 1}\n"
      "{$IFDEF NOT_DEFINED}\n"
      "{$Z4}\n"
      "{$ENDIF}\n"
      "  TInactive = (n1);\n"
      "procedure Run;\n"
      "begin\n"
      "  if SizeOf(TPlain) = 1 then Exit;\n"
      "  if SizeOf(TByteTop) = 1 then Exit;\n"
      "  if SizeOf(TWordLow) = 2 then Exit;\n"
      "  if SizeOf(TSigned) = 1 then Exit;\n"
      "  if SizeOf(TSignedWide) = 2 then Exit;\n"
      "  if SizeOf(THex) = 4 then Exit;\n"
      "  if SizeOf(TNamed) = 4 then Exit;\n"
      "  if SizeOf(TFollow) = 4 then Exit;\n"
      "  if SizeOf(TPartial) = 2 then Exit;\n"
      "  if SizeOf(TPairRec) = 4 then Exit;\n"
      "  if SizeOf(TLeastTwo) = 2 then Exit;\n"
      "  if SizeOf(TListed) = 4 then Exit;\n"
      "  if SizeOf(TOff) = 1 then Exit;\n"
      "  if SizeOf(TLong) = 4 then Exit;\n"
      "  if SizeOf(TInactive) = 1 then Exit;\n"
      "end;\n"
      "begin\n"
      "end.\n");
  ASSERT_TRUE(P.Ok);
  for (std::string_view Source :
       {"SizeOf(TPlain)=1", "SizeOf(TByteTop)=1", "SizeOf(TWordLow)=2", "SizeOf(TSigned)=1",
        "SizeOf(TSignedWide)=2", "SizeOf(THex)=4", "SizeOf(TNamed)=4", "SizeOf(TFollow)=4", "SizeOf(TPartial)=2",
        "SizeOf(TPairRec)=4", "SizeOf(TLeastTwo)=2", "SizeOf(TListed)=4", "SizeOf(TOff)=1", "SizeOf(TLong)=4",
        "SizeOf(TInactive)=1"}) {
    TExpression* E = P.Find(Source);
    ASSERT_NE(E, nullptr) << Source;
    E->EvaluateAndCheck({});
    ASSERT_EQ(E->ValueKind(), vkBoolean) << Source;
    EXPECT_TRUE(E->ExprValue.Value.AsBoolean) << Source;
  }
}

// The parse run's background thread folds constants, enumeration values
// and intrinsic calls into constant declarations while the parser goes on
// (the thread-sanitizer preset runs this).
TEST(ExprEvalThreads, ConstantsFoldWhileParsing) {
  std::string Program =
      "program P;\n"
      "type\n"
      "  TColor = (Red, Green, Blue);\n"
      "const\n"
      "  A = 2;\n"
      "  B = A * 3;\n"
      "  C = High(TColor) + Ord(Blue) + Length('abc') + SizeOf(Byte);\n"
      "  D = B + C;\n";
  // Many more declarations keep the parser busy while the thread works.
  for (int I = 0; I < 300; ++I)
    Program += "  E" + std::to_string(I) + " = D + " + std::to_string(I) + ";\n";
  Program += "begin\nend.\n";
  TParsed P(Program);
  ASSERT_TRUE(P.Ok);
  struct TCase {
    std::string_view Source;
    int64_t Value;
  } Cases[] = {{"A*3", 6}, {"High(TColor)+Ord(Blue)+Length('abc')+SizeOf(Byte)", 8}, {"B+C", 14}, {"D+299", 313}};
  for (const TCase& C : Cases) {
    const TExpression* E = P.Find(C.Source);
    ASSERT_NE(E, nullptr) << C.Source;
    EXPECT_TRUE(E->HasFlag(efDone)) << C.Source;
    int64_t V = 0;
    EXPECT_TRUE(E->EvaluatedInt64(V)) << C.Source;
    EXPECT_EQ(V, C.Value) << C.Source;
  }
}

// The paths of a usage analysis as the test builds them: one path per
// assignment of the element, holding it and every later reference that
// sets nothing.
class TPathsOfAssignments final : public IUsageAnalysis {
 public:
  struct TLists final : TListOfRefLists {
    std::vector<std::unique_ptr<TRefList>> Lists;
    int Count() const override { return static_cast<int>(Lists.size()); }
    TRefList* Items(int Index) const override { return Lists[static_cast<size_t>(Index)].get(); }
  };
  uint16_t AnalyzeUsageInSub(TAbsElement* Element, std::shared_ptr<TListOfRefLists>& Paths, int,
                             TAbsSubprog* Subprog) override {
    Asked.insert(Subprog);
    auto Lists = std::make_shared<TLists>();
    TRefList& Refs = AsBase(Element)->GetRefs();
    for (int32_t S = 0; S < Refs.Count(); ++S) {
      if (!Refs[S].IsSet()) continue;
      auto L = std::make_unique<TRefList>(4, static_cast<uint16_t>(Lists->Lists.size() + 1));
      L->Append(Refs[S]);
      for (int32_t K = S + 1; K < Refs.Count(); ++K)
        if (!Refs[K].IsSet()) L->Append(Refs[K]);
      Lists->Lists.push_back(std::move(L));
    }
    Paths = Lists;
    return 0x40;
  }
  std::set<TAbsSubprog*> Asked;
};

TEST(ExprEvalParse, PossibleValuesAlongThePaths) {
  TParsed P(
      "program P;\n"
      "procedure Run(C: Boolean);\n"
      "var\n"
      "  X, Y, I: Integer;\n"
      "begin\n"
      "  if C then\n"
      "    X := 1\n"
      "  else\n"
      "    X := 2;\n"
      "  Y := X * 10;\n"
      "  Y := (X + 1) * 3;\n"
      "  for I := 3 to 9 do\n"
      "    Y := I;\n"
      "end;\n"
      "begin\n"
      "end.\n");
  ASSERT_TRUE(P.Ok);
  const TFirstLastArray Third{{6, 6}};
  struct TCase {
    std::string_view Source;
    const TFirstLastArray* Intervals;
    std::set<std::string> Values;
  } Cases[] = {
      {"X*10", nullptr, {"10", "20"}},  // one value per path
      {"I", nullptr, {"3", "9"}},       // a loop variable: its initial and final value
      // The parenthesised part's values come first, unless the intervals
      // leave the part out.
      {"( X+1)*3", nullptr, {"2", "3", "6", "9"}},
      {"( X+1)*3", &Third, {"6", "9"}},
  };
  for (const TCase& C : Cases) {
    TExpression* E = P.Find(C.Source);
    ASSERT_NE(E, nullptr) << C.Source;
    // The checks ask after the analysis step has split the expression.
    if (E->SubExpressions.empty()) E->EvaluateAndCheck({});
    TPathsOfAssignments Usage;
    TExprValueArray Values;
    E->EvaluatePossibleValues(Usage, C.Intervals, Values);
    std::set<std::string> Texts;
    for (const TExprValue& V : Values) {
      EXPECT_EQ(V.ValueKind, vkInt64) << C.Source;
      Texts.insert(P.ValueText(V));
    }
    EXPECT_EQ(Texts, C.Values) << C.Source;
    EXPECT_EQ(Usage.Asked.size(), 1u);
  }
  // Outside a routine there are no paths.
  TExpression* Outside = P.Find("X*10");
  ASSERT_NE(Outside, nullptr);
  std::unique_ptr<TExpression> Moved = TExpression::CreateCopy(*Outside);
  Moved->Loc = TLoc{Moved->Loc.ModIdx, 16};
  TPathsOfAssignments Usage;
  TExprValueArray Values{TExprValue{}};
  Moved->EvaluatePossibleValues(Usage, nullptr, Values);
  EXPECT_TRUE(Values.empty());
  EXPECT_TRUE(Usage.Asked.empty());
}

// Real code: every expression is evaluated as a run does (constant
// declarations first, then the rest) and asked for its possible values;
// nothing faults (the sanitizer build runs this too) and every value's
// text says what its binary value holds.
TEST(ExprEvalParse, CorpusValuesAgreeWithTheirTexts) {
  const std::vector<std::filesystem::path> Corpus = kivtest::ForThisBuild(kivtest::CorpusFiles({".pas", ".dpr"}), 4);
  if (Corpus.empty()) GTEST_SKIP() << "no corpus";
  int Files = 0, Values = 0;
  for (const std::filesystem::path& Path : Corpus) {
    TProjectParseOptions Options;
    Options.Quick = true;
    TProjectParse Run(Options);
    if (!Run.Parse(Path.string()).Ok()) continue;
    ++Files;
    TExprManager& Store = *RunExprManager(Run.Globals());
    std::vector<TExpression*> All;
    for (int32_t I = 1; I < Store.ExpressionCount(); ++I)
      if (IsCompositeExpression(Store.Expression(I))) All.push_back(static_cast<TExpression*>(Store.Expression(I)));
    for (TExpression* E : All)
      if (E->ContextKind == ecConDec) E->EvaluateConstant();
    for (TExpression* E : All)
      if (!E->HasFlag(efDone)) E->EvaluateAndCheck({});
    TPathsOfAssignments Usage;
    for (TExpression* E : All) {
      TExprValueArray Possible;
      E->EvaluatePossibleValues(Usage, nullptr, Possible);
      Possible.push_back(E->ExprValue);
      for (const TExprValue& V : Possible) {
        const std::string Text(Run.Globals().Values->GetString(V.ValueId));
        if (V.ValueKind == vkInt64) {
          ++Values;
          EXPECT_EQ(Text, std::to_string(V.Value.AsInt64)) << Path.filename() << " " << E->SourceText();
        } else if (V.ValueKind == vkBoolean) {
          EXPECT_EQ(Text, V.Value.AsBoolean ? "True" : "False") << Path.filename() << " " << E->SourceText();
        }
      }
    }
  }
  EXPECT_GT(Files, 0);
  EXPECT_GT(Values, 0);
}

}  // namespace
}  // namespace kiv
