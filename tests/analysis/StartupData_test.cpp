// The constant data that every run of the engine reads: the evaluator's
// function table, the compiler switch names, and the number conversions that
// take "." as the only decimal mark.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "flow/ExpressionTokens.h"
#include "flow/NumericEvaluator.h"
#include "model/Locations.h"
#include "parser/Overloads.h"
#include "source/Directives.h"

namespace kiv {
namespace {

// --- The evaluator's functions -----------------------------------------------

double Call(std::string_view Name, double X) {
  const int32_t Index = FindNumFunction(Name);
  EXPECT_GE(Index, 0) << Name;
  if (Index < 0) return NAN;
  double Result = NAN;
  EXPECT_TRUE(NumFunctionTable()[static_cast<size_t>(Index)].Func(X, Result)) << Name << '(' << X << ')';
  return Result;
}

TEST(StartupData, FunctionTableOrderAndLookup) {
  const auto Table = NumFunctionTable();
  std::string Names;
  for (const TFuncRec& F : Table) {
    Names += (Names.empty() ? "" : " ") + std::string(F.Name);
    EXPECT_EQ(F.ArgCount, F.Name == "pi" ? 0 : 1) << F.Name;
  }
  EXPECT_EQ(Names, "arctan cos exp frac hi int trunc ln lo not pi round sin sqr sqrt");
  EXPECT_EQ(FindNumFunction("sin"), 12);
  // No "abs"; names are compared exactly, so a capital finds nothing.
  EXPECT_EQ(FindNumFunction("abs"), -1);
  EXPECT_EQ(FindNumFunction("Sin"), -1);
  EXPECT_EQ(FindNumFunction(""), -1);
}

TEST(StartupData, FunctionValues) {
  const struct {
    const char* Name;
    double X, Result;
  } kCases[] = {
      {"round", 2.5, 2},   {"round", 3.5, 4},  {"round", -2.5, -2}, {"trunc", -2.7, -2}, {"int", -2.7, -2},
      {"int", 1e300, 1e300}, {"frac", -2.5, -0.5}, {"sqr", -3, 9},   {"hi", -1, 255},    {"lo", -1, 255},
      {"hi", 255.5, 1},    {"lo", 255.5, 0},   {"not", 0, -1},      {"not", 5, -6},      {"pi", 7, 3.141592653589793},
      {"sqrt", 2.25, 1.5}, {"arctan", 0, 0},   {"exp", 0, 1},       {"ln", 1, 0},        {"cos", 0, 1},
  };
  for (const auto& C : kCases) EXPECT_EQ(Call(C.Name, C.X), C.Result) << C.Name << '(' << C.X << ')';
  // Outside the Int64 range the integer functions fail (the evaluation then
  // fails).
  for (const auto& [Name, X] : {std::pair<const char*, double>{"round", 1e19}, {"trunc", -1e19}, {"hi", 1e30},
                                {"lo", -1e30}, {"not", 1e19}}) {
    double Result = 0;
    EXPECT_FALSE(NumFunctionTable()[static_cast<size_t>(FindNumFunction(Name))].Func(X, Result)) << Name;
  }
}

// --- Compiler switch names ---------------------------------------------------

TEST(StartupData, SwitchNamesInTheirOrder) {
  const std::string kLong =
      "ALIGN ALLOWBIND ALLOWISOLATION ASSERTIONS BOOLEVAL CODEALIGN COMPATIBLELITERALS DEBUGINFO DEFINITIONINFO "
      "DENYPACKAGEUNIT DUPLICATEENABLE DYNAMICBASE EXCESSPRECISION EXTENDEDCOMPATIBILITY EXTENDEDSYNTAX F G "
      "HIGHCHARUNICODE HIGHENTROPYVA HINTS IOCHECKS IMPLICITBUILD INLINE LARGEADDRESSAWARE LEGACYIFEND LOCALSYMBOLS "
      "LONGSTRINGS MINENUMSIZE NATIVE_CPP_INTERFACES N E NXCOMPAT OBJEXPORTALL OLDTYPELAYOUT OPENSTRINGS OPTIMIZATION "
      "OVERFLOWCHECKS POINTERMATH RANGECHECKS REALCOMPATIBILITY REFERENCEINFO RUNONLY SAFEDIVIDE SCOPEDENUMS K S "
      "STACKFRAMES STRONGLINKTYPES TEXTBLOCK TSAWARE TYPEDADDRESS TYPEINFO VARPROPSETTER VARSTRINGSCHECKS WARN "
      "WARNINGS WEAKLINKRTTI WEAKPACKAGEUNIT WRITEABLECONST ZEROBASEDSTRINGS";
  // The switches whose short form differs from the long name.
  const std::string kShort =
      "0=A 3=C 4=B 7=D 8=YD 14=X 20=I 25=L 26=H 27=Z 34=P 35=O 36=Q 38=R 40=Y 42=U 46=W 50=T 51=M 53=V 58=J";
  std::string Long, Short;
  std::set<std::string_view> Longs, Shorts;
  for (size_t I = 0; I < SwitchNames().size(); ++I) {
    const TSwitchName& S = SwitchNames()[I];
    Long += (I == 0 ? "" : " ") + std::string(S.Long);
    if (S.Short != S.Long) Short += (Short.empty() ? "" : " ") + std::to_string(I) + "=" + std::string(S.Short);
    Longs.insert(S.Long);
    Shorts.insert(S.Short);
  }
  EXPECT_EQ(Long, kLong);
  EXPECT_EQ(Short, kShort);
  EXPECT_EQ(Longs.size(), kSwitchNameCount);
  EXPECT_EQ(Shorts.size(), kSwitchNameCount);

  EXPECT_EQ(IndexOfLongSwitchName("rangechecks"), 38);
  EXPECT_EQ(SwitchNames()[38].Short, "R");
  EXPECT_EQ(IndexOfLongSwitchName("ALLOWBIND"), 1);
  EXPECT_EQ(SwitchNames()[1].Short, "ALLOWBIND");
  EXPECT_EQ(IndexOfLongSwitchName("R"), -1);
  EXPECT_EQ(IndexOfLongSwitchName("E"), 30);
  EXPECT_EQ(CanonicalSwitchName("TypeInfo"), "M");
  EXPECT_EQ(CanonicalSwitchName("Hints"), "HINTS");
}

// --- "." as the only decimal mark ----------------------------------------------

// Every conversion of a text to a floating-point number takes "." as the
// only decimal mark, whatever the process's locale: a comma or grouped digits
// do not convert.
TEST(StartupData, PointIsTheOnlyDecimalMark) {
  double F = 0;
  EXPECT_TRUE(TryTextToFloat("1.5", F));
  EXPECT_EQ(F, 1.5);
  for (const char* Text : {"1,5", "1,000", "1 000", "1.000,5"}) EXPECT_FALSE(TryTextToFloat(Text, F)) << Text;

  std::string R = "COMPILERVERSION >= 36.5";
  ReduceVersionComparison(R, "COMPILERVERSION >=", TVersionOperator::GreaterEqual, 37);
  EXPECT_EQ(R, "TRUE");
  R = "COMPILERVERSION >= 36,5";
  ReduceVersionComparison(R, "COMPILERVERSION >=", TVersionOperator::GreaterEqual, 37);
  EXPECT_EQ(R, "COMPILERVERSION >= 36,5");

  TOverloadCallParam Param(NoLoc);
  Param.ArgKind = oakReal;
  SetConstantValue(Param, "1.5");
  EXPECT_EQ(Param.FloatValue, 1.5L);
  SetConstantValue(Param, "1,5");
  EXPECT_EQ(Param.FloatValue, 0.0L);
}

}  // namespace
}  // namespace kiv
