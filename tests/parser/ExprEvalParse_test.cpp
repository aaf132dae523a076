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
  explicit TParsed(const std::string& Text, TCompilerTarget Target = 119) {
    static std::atomic<int> Counter{0};
    FDir = std::filesystem::temp_directory_path() /
           ("kiv_expreval_" + std::to_string(::getpid()) + "_" + std::to_string(Counter++));
    std::filesystem::create_directories(FDir);
    std::ofstream(FDir / "P.dpr", std::ios::binary) << Text;
    TProjectParseOptions Options;
    Options.Quick = true;
    Options.Target = Target;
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

// A record is laid out as the compiler lays it out: each field at its
// natural alignment up to the $A switch of the declaration (packed is $A1),
// the whole padded to its largest field alignment, a variant part as large
// as its largest variant; static arrays, sets and enumerations by their
// range, a short string field by its length. A record with a part of no
// known size (a field of a type the run does not see, variant parts nested
// three deep) or no fields has no size. Sizes for Win32 and Win64.
TEST(ExprEvalParse, SizeOfARecordFollowsItsLayout) {
  const std::string Program =
      "program P;\n"
      "type\n"
      "  TEn = (e1, e2, e3);\n"
      "  TBig = (b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15, b16, b17, b18, b19,\n"
      "    b20, b21, b22, b23, b24, b25, b26, b27, b28, b29, b30, b31, b32, b33, b34, b35, b36, b37, b38);\n"
      "  TBigSet = set of TBig;\n"
      "  TEnSet = set of TEn;\n"
      "  TCharSet = set of AnsiChar;\n"
      "  TByteSet = set of Byte;\n"
      "  TRangeSet = set of 0..15;\n"
      "  TOwnSet = set of (o1, o2, o3, o4, o5, o6, o7, o8, o9);\n"
      "  TGapSet = set of (g1, g2 = 40);\n"
      "  TA = record B: Byte; I: Integer; end;\n"
      "  TB = record B: Byte; D: Double; W: Word; end;\n"
      "  TC = packed record B: Byte; D: Double; W: Word; end;\n"
      "{$A4}\n"
      "  TD = record B: Byte; D: Double; W: Word; end;\n"
      "{$A2}\n"
      "  TE = record B: Byte; D: Double; W: Word; end;\n"
      "{$A-}\n"
      "  TF = record B: Byte; D: Double; W: Word; end;\n"
      "{$ALIGN ON}\n"
      "  TG = record B: Byte; case Integer of 0: (I: Int64); 1: (C: Byte; W: Word); end;\n"
      "  TH = record A: array[0..2] of Byte; W: Word; B: Byte; end;\n"
      "  TJ = record B: Byte; R: TA; end;\n"
      "  TK = record B: Byte; P: Pointer; end;\n"
      "  TL = record B: Byte; E: TEn; W: Word; end;\n"
      "  TM = record B: Byte; S: TBigSet; end;\n"
      "  TN = record B: Byte; S: TEnSet; C: TCharSet; end;\n"
      "  TP = record B: Byte; case Byte of 0: (X: Byte); 1: (W: Word; Z: Byte) end;\n"
      "  TQ = record case Byte of 0: (X: Byte; case Byte of 0: (Y: Int64)); 1: (W: Word) end;\n"
      "  TS = record I: Integer; case Byte of 0: (X: Byte; case Byte of 0: (Y: Int64; case Byte of 0: (Z: Byte))) end;\n"
      "  TArr = array[0..2] of TB;\n"
      "  TR = record B: Byte; A: TArr; end;\n"
      "  TT = record B: Byte; S: string; O: TObject; end;\n"
      "  TU = record B: Byte; F: TNotDeclared; end;\n"
      "  TV = record B: Byte; S: string[10]; end;\n"
      "  TW = record B: Byte; X: Extended; end;\n"
      "  TX = record B: Byte; N: NativeInt; end;\n"
      "{$A4}\n"
      "  TY = record B: Byte; R: TB; end;\n"
      "{$A8}\n"
      "  TZ = record B: Byte; R: TC; end;\n"
      "  TEmpty = record end;\n"
      "  TWhole = array[-9223372036854775808..9223372036854775807] of Byte;\n"
      "  TWholeRows = array[0..1, -9223372036854775808..9223372036854775807] of Word;\n"
      "  TMembers = record\n"
      "    A: Integer;\n"
      "    class var Count: Int64;\n"
      "    const Limit = 3;\n"
      "    procedure Go;\n"
      "    property P: Integer read A;\n"
      "  end;\n"
      "const\n"
      "  KA = SizeOf(TA); KB = SizeOf(TB); KC = SizeOf(TC); KD = SizeOf(TD); KE = SizeOf(TE); KF = SizeOf(TF);\n"
      "  KG = SizeOf(TG); KH = SizeOf(TH); KJ = SizeOf(TJ); KK = SizeOf(TK); KL = SizeOf(TL); KM = SizeOf(TM);\n"
      "  KN = SizeOf(TN); KP = SizeOf(TP); KQ = SizeOf(TQ); KS = SizeOf(TS); KArr = SizeOf(TArr); KR = SizeOf(TR);\n"
      "  KT = SizeOf(TT); KU = SizeOf(TU); KV = SizeOf(TV); KW = SizeOf(TW); KX = SizeOf(TX); KY = SizeOf(TY);\n"
      "  KZ = SizeOf(TZ); KBigSet = SizeOf(TBigSet); KEnSet = SizeOf(TEnSet); KCharSet = SizeOf(TCharSet);\n"
      "  KEmpty = SizeOf(TEmpty); KByteSet = SizeOf(TByteSet); KRangeSet = SizeOf(TRangeSet);\n"
      "  KOwnSet = SizeOf(TOwnSet); KGapSet = SizeOf(TGapSet); KMembers = SizeOf(TMembers);\n"
      "  KWhole = SizeOf(TWhole); KWholeRows = SizeOf(TWholeRows); KWholeLength = Length(TWhole);\n"
      "procedure TMembers.Go;\n"
      "begin\n"
      "end;\n"
      "begin\n"
      "end.\n";
  // -1: no size (an array over the whole Int64 range has no count either).
  const struct {
    const char* Source;
    int Win32, Win64;
  } Cases[] = {
      {"SizeOf(TA)", 8, 8},      {"SizeOf(TB)", 24, 24},   {"SizeOf(TC)", 11, 11},      {"SizeOf(TD)", 16, 16},
      {"SizeOf(TE)", 12, 12},    {"SizeOf(TF)", 11, 11},   {"SizeOf(TG)", 16, 16},      {"SizeOf(TH)", 8, 8},
      {"SizeOf(TJ)", 12, 12},    {"SizeOf(TK)", 8, 16},    {"SizeOf(TL)", 4, 4},        {"SizeOf(TM)", 6, 6},
      {"SizeOf(TN)", 34, 34},    {"SizeOf(TP)", 6, 6},     {"SizeOf(TQ)", 16, 16},       {"SizeOf(TS)", -1, -1},
      {"SizeOf(TArr)", 72, 72},  {"SizeOf(TR)", 80, 80},   {"SizeOf(TT)", 12, 24},      {"SizeOf(TU)", -1, -1},
      {"SizeOf(TV)", 12, 12},    {"SizeOf(TW)", 24, 16},   {"SizeOf(TX)", 8, 16},       {"SizeOf(TY)", 28, 28},
      {"SizeOf(TZ)", 12, 12},    {"SizeOf(TBigSet)", 5, 5}, {"SizeOf(TEnSet)", 1, 1},   {"SizeOf(TCharSet)", 32, 32},
      {"SizeOf(TEmpty)", -1, -1}, {"SizeOf(TByteSet)", 32, 32}, {"SizeOf(TRangeSet)", -1, -1},
      {"SizeOf(TOwnSet)", 2, 2},  {"SizeOf(TGapSet)", -1, -1}, {"SizeOf(TMembers)", 4, 4},
      {"SizeOf(TWhole)", -1, -1}, {"SizeOf(TWholeRows)", -1, -1}, {"Length(TWhole)", -1, -1},
  };
  for (const TCompilerTarget Target : {TCompilerTarget{118}, TCompilerTarget{119}}) {
    TParsed P(Program, Target);
    ASSERT_TRUE(P.Ok);
    for (const auto& C : Cases) {
      const int Expected = Target == 118 ? C.Win32 : C.Win64;
      TBaseExpression* E = nullptr;
      for (int32_t I = 1; I < P.Store().ExpressionCount() && E == nullptr; ++I)
        if (P.Store().Expression(I)->SourceText() == C.Source) E = P.Store().Expression(I);
      ASSERT_NE(E, nullptr) << C.Source;
      if (IsCompositeExpression(E)) static_cast<TExpression*>(E)->EvaluateAndCheck({});
      if (Expected < 0) {
        EXPECT_NE(E->ValueKind(), vkInt64) << C.Source << " " << int{Target};
      } else {
        ASSERT_EQ(E->ValueKind(), vkInt64) << C.Source << " " << int{Target};
        EXPECT_EQ(E->AsInt64(), Expected) << C.Source << " " << int{Target};
      }
    }
  }
}

// A subrange is as large as its range needs: of numbers by the smallest
// integer that holds both bounds, of an enumeration's values as that
// enumeration would be with the values up to its upper bound (b1..b10 of
// 300 values is one byte, b1..b299 two) and at least the size the $Z switch
// in force at the subrange sets. A short string takes its length byte and
// its characters, string[N] as a type, an alias of one, a variable or a
// field declared so, N + 1 (N a number or a constant); ShortString 256. An
// enumeration with ordinals of its own and a var parameter of ShortString
// (an open string, as long as each argument) give no size.
TEST(ExprEvalParse, SizeOfASubrangeAndAShortStringFollowTheirRange) {
  std::string Big;
  for (int I = 0; I < 300; ++I) Big += (I > 0 ? ", b" : "b") + std::to_string(I);
  const std::string Program =
      "program P;\n"
      "const N = 12;\n"
      "type\n"
      "  TBig = (" + Big + ");\n"
      "  TEn = (e0, e1, e2);\n"
      "  TGap = (g0, g1 = 300, g2);\n"
      "  TSmall = 0..200;\n"
      "  TSigned = -1..1000;\n"
      "  TLowBig = b1..b10;\n"
      "  TWideBig = b1..b299;\n"
      "  TSubEn = e1..e2;\n"
      "  TSubGap = g1..g2;\n"
      "{$Z4}\n"
      "  TSubFour = e0..e1;\n"
      "{$Z1}\n"
      "  TName = string[20];\n"
      "  TNameAlias = TName;\n"
      "  TCounted = string[N];\n"
      "  TRec = record B: Byte; S: string[5]; end;\n"
      "var\n"
      "  Short: string[30];\n"
      "  Plain: ShortString;\n"
      "procedure Fill(var Open: ShortString; var Named: TName; Copied: ShortString);\n"
      "begin\n"
      "  Writeln(High(Open), SizeOf(Open), High(Named), High(Copied));\n"
      "end;\n"
      "procedure Run;\n"
      "begin\n"
      "  Writeln(SizeOf(TSmall), SizeOf(TSigned), SizeOf(TBig), SizeOf(TLowBig), SizeOf(TWideBig), SizeOf(TSubEn));\n"
      "  Writeln(SizeOf(TSubGap), SizeOf(TSubFour), SizeOf(TName), SizeOf(TNameAlias), SizeOf(TCounted), SizeOf(TRec));\n"
      "  Writeln(SizeOf(ShortString), SizeOf(Short), SizeOf(Plain), High(Short), High(Plain), Low(Plain));\n"
      "end;\n"
      "begin\n"
      "  Run;\n"
      "end.\n";
  const struct {
    const char* Source;
    int Value;  // -1: none
  } Cases[] = {
      {"SizeOf(TSmall)", 1},      {"SizeOf(TSigned)", 2},     {"SizeOf(TBig)", 2},      {"SizeOf(TLowBig)", 1},
      {"SizeOf(TWideBig)", 2},    {"SizeOf(TSubEn)", 1},      {"SizeOf(TSubGap)", -1},  {"SizeOf(TSubFour)", 4},
      {"SizeOf(TName)", 21},      {"SizeOf(TNameAlias)", 21}, {"SizeOf(TCounted)", 13}, {"SizeOf(TRec)", 7},
      {"SizeOf(ShortString)", 256}, {"SizeOf(Short)", 31},    {"SizeOf(Plain)", 256},   {"High(Short)", 30},
      {"High(Plain)", 255},       {"Low(Plain)", 0},        {"High(Open)", -1},       {"SizeOf(Open)", -1},
      {"High(Named)", 20},        {"High(Copied)", 255},
  };
  TParsed P(Program);
  ASSERT_TRUE(P.Ok);
  for (const auto& C : Cases) {
    TBaseExpression* E = nullptr;
    for (int32_t I = 1; I < P.Store().ExpressionCount() && E == nullptr; ++I)
      if (P.Store().Expression(I)->SourceText() == C.Source) E = P.Store().Expression(I);
    ASSERT_NE(E, nullptr) << C.Source;
    if (IsCompositeExpression(E)) static_cast<TExpression*>(E)->EvaluateAndCheck({});
    if (C.Value < 0) {
      EXPECT_NE(E->ValueKind(), vkInt64) << C.Source;
    } else {
      ASSERT_EQ(E->ValueKind(), vkInt64) << C.Source;
      EXPECT_EQ(E->AsInt64(), C.Value) << C.Source;
    }
  }
}

// A static array counts its elements by the ranges its bounds fold to where
// they are declared: bounds of constants (Low, High and SizeOf among them)
// and index types (an enumeration, a subrange type, Boolean); SizeOf, Low,
// High and Length read them, of a global variable too. A bound of a name
// the run does not know gives no size.
TEST(ExprEvalParse, StaticArraysCountTheRangesTheirBoundsFoldTo) {
  const std::string Program =
      "program P;\n"
      "const N = 4;\n"
      "type\n"
      "  TEn = (e0, e1, e2);\n"
      "  TSmall = 3..10;\n"
      "  TByN = array[0..N - 1] of Integer;\n"
      "  TByEn = array[TEn] of Word;\n"
      "  TBySmall = array[TSmall] of Byte;\n"
      "  TGrid = array[Boolean, 0..N * 2 - 1] of Byte;\n"
      "  TSpan = array[Low(TByN)..High(TByN) + 1] of Byte;\n"
      "  TLost = array[0..Missing - 1] of Byte;\n"
      "var\n"
      "  G: array[1..N] of Int64;\n"
      "procedure Run;\n"
      "begin\n"
      "  Writeln(SizeOf(TByN), High(TByN), SizeOf(TByEn), SizeOf(TBySmall), Low(TBySmall), SizeOf(TGrid));\n"
      "  Writeln(SizeOf(TSpan), SizeOf(TLost), Length(G), High(G), SizeOf(G));\n"
      "end;\n"
      "begin\n"
      "  Run;\n"
      "end.\n";
  const struct {
    const char* Source;
    int Value;  // -1: none
  } Cases[] = {
      {"SizeOf(TByN)", 16}, {"High(TByN)", 3},  {"SizeOf(TByEn)", 6}, {"SizeOf(TBySmall)", 8},
      {"Low(TBySmall)", 3}, {"SizeOf(TGrid)", 16}, {"SizeOf(TSpan)", 5}, {"SizeOf(TLost)", -1},
      {"Length(G)", 4},     {"High(G)", 4},     {"SizeOf(G)", 32},
  };
  TParsed P(Program);
  ASSERT_TRUE(P.Ok);
  for (const auto& C : Cases) {
    TBaseExpression* E = nullptr;
    for (int32_t I = 1; I < P.Store().ExpressionCount() && E == nullptr; ++I)
      if (P.Store().Expression(I)->SourceText() == C.Source) E = P.Store().Expression(I);
    ASSERT_NE(E, nullptr) << C.Source;
    if (IsCompositeExpression(E)) static_cast<TExpression*>(E)->EvaluateAndCheck({});
    if (C.Value < 0) {
      EXPECT_NE(E->ValueKind(), vkInt64) << C.Source;
    } else {
      ASSERT_EQ(E->ValueKind(), vkInt64) << C.Source;
      EXPECT_EQ(E->AsInt64(), C.Value) << C.Source;
    }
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
