// $IF conditions and the conditional symbols each compiler target predefines.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/ElementKinds.h"
#include "source/Directives.h"
#include "source/ParserOptions.h"

namespace kiv {
namespace {

bool Evaluate(const char* Condition, TCompilerTarget Target, const char* Defines = "", const char* IfTrue = "") {
  TParserOptions O;
  SetDefaults(O, true);
  const TDirectiveHandler H(Defines, O.Switches, IfTrue, Target);
  return H.EvaluateCondition(Condition);
}

TEST(ConditionTest, Reduction) {
  struct {
    const char* Condition;
    TCompilerTarget Target;
    const char* Defines;
    const char* IfTrue;
    bool Expected;
  } const Cases[] = {
      {"Defined(DEBUG)", 119, "DEBUG", "", true},
      {"Defined(debug)", 119, "DEBUG", "", true},
      {"Defined(DEBUG)", 119, "", "", false},
      {"not Defined(DEBUG)", 119, "", "", true},
      {"not Defined(DEBUG)", 119, "DEBUG", "", false},
      {"Defined(MSWINDOWS) and not Defined(CPU386)", 119, "", "", true},
      {"Defined(A) or Defined(B)", 119, "B", "", true},
      {"Defined(A) and Defined(B)", 119, "B", "", false},
      {"Defined(A) xor Defined(B)", 119, "A", "", true},
      {"Defined(A) xor Defined(B)", 119, "A;B", "", false},
      {"not (not Defined(X))", 119, "X", "", true},
      {"not not Defined(X)", 119, "X", "", true},
      // "not" written straight before its parenthesis.
      {"(NOT(DEFINED(MD5PASCAL))) and (DEFINED(X))", 119, "X", "", true},
      {"NOT(Defined(X))", 119, "X", "", false},
      {"not(Declared(Foo))", 119, "", "", true},
      {"Defined(X or Y)", 119, "X;Y", "", false},
      {"False and False or True", 119, "", "", false},  // OR pairs fold first
      {"CompilerVersion >= 35.0", 96, "", "", true},
      {"CompilerVersion >= 35.0", 86, "", "", false},
      {"CompilerVersion >= 35.0X", 96, "", "", false},
      {"RTLVersion<36", 107, "", "", false},
      {"RTLVersion >= 37", 127, "", "", true},
      {"CompilerVersion = 18.5", 13, "", "", true},
      {"CompilerVersion > 18", 13, "", "", true},
      {"CompilerVersion <= 23", 20, "", "", true},
      {"CompilerVersion <> 37", 119, "", "", false},
      {"CompilerVersion<>36", 119, "", "", true},
      {"(CompilerVersion >= 20) and Defined(MSWINDOWS)", 119, "", "", true},
      {"(  CompilerVersion >= 20   ) and Defined(MSWINDOWS)", 119, "", "", true},
      // "<>" must not keep later "<" comparisons from being reduced.
      {"(CompilerVersion <> 20) and (CompilerVersion < 40)", 119, "", "", true},
      {"CompilerVersion<>20 and CompilerVersion<40", 119, "", "", true},
      // The blank after a number stays, so the comparison folds with what follows.
      {"CompilerVersion >= 20 and Defined(MSWINDOWS)", 119, "", "", true},
      {"RTLVersion >= 37.0 or False", 119, "", "", true},
      {"(RTLVersion <> 1) and (RTLVersion < 2)", 119, "", "", false},
      {"(CompilerVersion >= X) or (CompilerVersion >= 30)", 119, "", "", false},
      {"(CompilerVersion > 99X) or (CompilerVersion > 30)", 119, "", "", false},
      {"SizeOf(Pointer) = 8", 119, "", "", true},
      {"SizeOf(Pointer) = 8", 118, "", "", false},
      {"SizeOf(Pointer)=8", 119, "", "", true},
      {"SizeOf(Pointer) = 4", 118, "", "", true},
      {"SizeOf(LongInt) < SizeOf(NativeInt)", 119, "", "", true},
      {"SizeOf(LongInt) < SizeOf(NativeInt)", 118, "", "", false},
      {"SizeOf(Integer) = SizeOf(Pointer)", 7, "", "", true},
      {"SizeOf(Int64) = SizeOf(Pointer)", 119, "", "", true},
      {"MyLib.Version > 2", 119, "", "MyLib.Version > 2", true},
      {"Defined(DEBUG) and (MyLib.Version > 2)", 119, "DEBUG", " mylib.version > 2 ;", true},
      {"MyLib.Version > 3", 119, "", "MyLib.Version > 2", false},
      {"Declared(Foo)", 119, "", "", false},
      {"not Declared(Foo)", 119, "", "", true},
      {"Unknown", 119, "", "", false},
      {"Defined()", 119, "A;;B", "", false},  // an empty entry of the defines is no symbol
      {"", 119, "", ";;", false},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Evaluate(C.Condition, C.Target, C.Defines, C.IfTrue), C.Expected)
        << C.Condition << " (target " << int(C.Target) << ")";
}

TEST(ConditionTest, LowOfAStringTypeFollowsTheStringsBaseInForce) {
  TParserOptions O;
  SetDefaults(O, true);
  TDirectiveHandler H("", O.Switches, "", 119);
  std::string FileName;
  struct {
    const char* Condition;
    bool OneBased;   // by default and after the switch is turned off
    bool ZeroBased;  // after the switch is turned on
  } const Cases[] = {
      {"Low(string) = 1", true, false},
      {"Low(string)=0", false, true},
      {"Low (System.UnicodeString) <> 0", true, false},
      {"(Low(AnsiString) < 1) and Defined(MSWINDOWS)", false, true},
      {"Low(WideString) >= 1 or False", true, false},
      {"Low(string) * 2 = 0", false, true},
      // Not the low bound of a long string: left undecided.
      {"Low(ShortString) = 0", false, false},
      {"Low(TSomeArray) = 0", false, false},
      {"Low(string", false, false},
  };
  for (const auto& C : Cases) EXPECT_EQ(H.EvaluateCondition(C.Condition), C.OneBased) << C.Condition;
  H.ProcessDirective("ZEROBASEDSTRINGS ON", FileName);
  for (const auto& C : Cases) EXPECT_EQ(H.EvaluateCondition(C.Condition), C.ZeroBased) << C.Condition << " (on)";
  H.ProcessDirective("ZEROBASEDSTRINGS OFF", FileName);
  for (const auto& C : Cases) EXPECT_EQ(H.EvaluateCondition(C.Condition), C.OneBased) << C.Condition << " (off)";
}

TEST(ConditionTest, TruncatedConditionsEnd) {
  // Each ends (no endless reduction) and reads nothing beyond its text; an
  // unclosed Declared( makes the condition false.
  struct {
    const char* Condition;
    bool Expected;
  } const Cases[] = {
      {"Declared(", false},         {"Declared(Foo", false},       {"not Declared(Foo", false},
      {"Declared( Foo and Defined(X)", false}, {"DECLARED(DECLARED(", false}, {"Defined(", false},
      {"Defined(X", false},         {"not Defined(", true},        {"CompilerVersion >=", false},
      {"RTLVersion<", false},       {"(((", false},                {")", false},
      {"SizeOf(Pointer) =", false}, {"not", false},                {"Declared(Foo) or", false},
      {"SizeOf(", false},           {"SizeOf(Pointer", false},     {"SizeOf(Pointer) = SizeOf(", false},
      {"SizeOf(Pointer) <", false}, {"SizeOf (", false},           {"= SizeOf(Pointer)", false},
      {"High(", false},             {"High(Integer", false},       {"High(Integer) =", false},
      {"= High(Integer)", false},   {"MaxValue =", false},         {"= -", false},
      {"High(Byte) = -", false},    {"High(Byte) = $", false},     {"-$ = High(Byte)", false},
  };
  for (const auto& C : Cases) EXPECT_EQ(Evaluate(C.Condition, 119, "X"), C.Expected) << C.Condition;
}

TEST(ConditionTest, DeclaredLooksAtTheRunsTypesConstantsVariablesAndRoutines) {
  TAnalysisGlobals G;
  G.ResetObjectPools();
  G.List(slTypes).Add(G.Pools.TakePascalType("TObject", TLoc{1, 0}, 0, ktClass, 0));
  G.List(slFunctions).Add(G.Pools.TakePascalFunction("Trunc", TLoc{1, 0}, 0, 0));
  G.List(slVariables).Add(G.Pools.TakePascalVariable("GlobalFlag", TLoc{0, 3}, 0));
  // Known to the name table, but only as a field: not declared in this sense.
  G.List(slFields).Add(G.Pools.TakePascalField("FCount", TLoc{0, 4}, 0, 0, false));
  const TDirectiveHandler H("", nullptr, "", 119, &G);
  struct {
    const char* Condition;
    bool Expected;
  } const Cases[] = {
      {"Declared(TObject)", true},          {"declared( tobject )", true},
      {"not Declared(TObject)", false},     {"Declared(Trunc) and Declared(GlobalFlag)", true},
      {"Declared(FCount)", false},          {"not Declared(Foo)", true},
      {"Declared(Foo) or Declared(TObject)", true},
  };
  for (const auto& C : Cases) EXPECT_EQ(H.EvaluateCondition(C.Condition), C.Expected) << C.Condition;
}

// Declared(Name) of each case as the handler evaluates it.
struct TDeclaredCase {
  const char* Name;
  bool Expected;
};
void ExpectDeclared(const TDirectiveHandler& H, std::initializer_list<TDeclaredCase> Cases) {
  for (const TDeclaredCase& C : Cases)
    EXPECT_EQ(H.EvaluateCondition(std::string("Declared(") + C.Name + ")"), C.Expected) << C.Name;
}

// The module's own code before the condition declares types, constants and
// routines that the run's lists do not hold yet; methods, fields, parameters,
// procedural types and names in expressions declare nothing.
TEST(ConditionTest, DeclaredFindsWhatTheModulesCodeDeclaresBeforeIt) {
  TDirectiveHandler H("", nullptr, "", 119);
  H.ReadModuleCode("const Limit = 3; type TShape = class(TBase)");
  H.ReadModuleCode("  procedure Draw; Size: Integer; TInner = record Depth: Integer; end; end;");
  H.ReadModuleCode("TForward = class; TDerived = class(TBase); TMeta = class of TShape;");
  H.ReadModuleCode("TBox<T: class> = record Item: T; end; TProc = procedure(Step: Integer) of object;");
  H.ReadModuleCode("ISized = interface ['{0}'] function Count: Integer; end; &Begin = 1;");
  H.ReadModuleCode("function Area(Side: Integer): Integer; forward;");
  H.ReadModuleCode("procedure TShape.Draw; begin if Area(1) = 2 then Run(procedure begin end); end;");
  ExpectDeclared(H, {
      {"Limit", true},  {"TShape", true},  {"TInner", true}, {"TForward", true}, {"TDerived", true},
      {"TMeta", true},  {"TBox", true},    {"TProc", true},  {"ISized", true},   {"begin", true},
      {"area", true},   {"Draw", false},  {"Size", false},    {"Depth", false},
      {"Item", false},  {"Step", false},   {"Count", false}, {"Side", false},    {"Run", false},
  });
  // A new module starts with none of them.
  H.Reset(false);
  EXPECT_FALSE(H.EvaluateCondition("Declared(TShape)"));
}

// Typed constants and variables count too, each name of a var section's
// list; the names in a parameter list, a record type or constant, a class's
// fields and the statements after the sections declare nothing.
TEST(ConditionTest, DeclaredFindsTheModulesTypedConstantsAndVariables) {
  TDirectiveHandler H("", nullptr, "", 119);
  H.ReadModuleCode("const Plain = 1; Typed: Integer = 2; Origin: TPoint = (X: 0; Y: 0);");
  H.ReadModuleCode("var First, Second: Integer; Shape: record Width: Integer; end;");
  H.ReadModuleCode("  Handler: procedure(var Arg: Integer); Pair: TPair<Integer, Integer>; After: Integer;");
  H.ReadModuleCode("threadvar Slot: Integer;");
  H.ReadModuleCode("type TKeeper = class class var Shared: Integer; var Held: Integer; end;");
  H.ReadModuleCode("procedure Run(const Limit: Integer; var Total: Integer); var Local: Integer;");
  H.ReadModuleCode("begin case Local of 1: Total := 0; Labelled: Exit; end; end;");
  ExpectDeclared(H, {
      {"Plain", true},   {"Typed", true},   {"Origin", true},  {"First", true},     {"Second", true},
      {"Shape", true},   {"Handler", true}, {"Pair", true},    {"After", true},     {"Slot", true},
      {"Run", true},     {"X", false},      {"Width", false},  {"Arg", false},      {"Integer", false},
      {"Shared", false}, {"Held", false},   {"Limit", false},  {"Total", false},    {"Labelled", false},
  });
}

// What a routine declares after its heading (locals, nested routines, a
// method's locals too) is declared up to the routine's end only; its name
// stays. A heading without a body (forward, external, a unit's interface
// part) opens nothing. Each step reads more code, then asks.
TEST(ConditionTest, DeclaredSeesARoutinesOwnNamesInsideItOnly) {
  TDirectiveHandler H("", nullptr, "", 119);
  const auto Step = [&](const char* Code, std::initializer_list<TDeclaredCase> Cases) {
    H.ReadModuleCode(Code);
    SCOPED_TRACE(Code);
    ExpectDeclared(H, Cases);
  };
  Step("unit Shapes; interface procedure Api; function Twice(N: Integer): Integer; var Shared: Integer;",
       {{"Api", true}, {"Twice", true}, {"Shared", true}});
  Step("implementation procedure Later; forward; procedure Ext; external 'lib.dll';",
       {{"Later", true}, {"Ext", true}, {"Shared", true}});
  Step("procedure Outer(Arg: Integer); const Limit = 1; type TLocal = record case Byte of 0: (B: Byte); end;"
       " var Count: Integer; procedure Inner; var Depth: Integer; begin case Depth of 0: ; end; end;",
       {{"Outer", true}, {"Limit", true}, {"TLocal", true}, {"Count", true}, {"Inner", true},
        {"Depth", false}, {"Arg", false}});
  Step("begin try Count := 0; finally end; asm mov eax, 1 end; Run(procedure var Anon: Integer; begin end);",
       {{"Count", true}, {"Inner", true}, {"Anon", false}});
  Step("end;", {{"Outer", true}, {"Limit", false}, {"TLocal", false}, {"Count", false}, {"Inner", false},
                {"Anon", false}, {"Shared", true}});
  Step("constructor TShape.Create; var Made: Integer; begin end; class operator TShape.Add(A, B: TShape): TShape;"
       " var Sum: Integer; begin",
       {{"Made", false}, {"Sum", true}});
  Step("end; procedure Shared; assembler; asm mov eax, 1 end; var Count: Integer;",
       {{"Sum", false}, {"Count", true}, {"Shared", true}});
  // A name declared again inside a routine stays declared after it.
  Step("procedure Hide; var Count: Integer; begin end;", {{"Count", true}, {"Hide", true}});
}

// The units of the uses clauses are declared, System always; a name with a
// unit before it is declared when that unit is the module itself or one it
// uses and declares the name.
TEST(ConditionTest, DeclaredSeesTheUsedUnitsAndNamesQualifiedWithThem) {
  TAnalysisGlobals G;
  G.ResetObjectPools();
  const TDirectiveHandler Bare("", nullptr, "", 119, &G);
  EXPECT_TRUE(Bare.EvaluateCondition("Declared(System)"));
  EXPECT_FALSE(Bare.EvaluateCondition("Declared(SysUtils)"));
  TDirectiveHandler H("", nullptr, "", 119, &G);
  H.ReadModuleCode("unit Geo.Shapes; interface uses System.SysUtils, Lists in 'lists.pas'; const Edge = 1;");
  H.ReadModuleCode("implementation uses Grids;");
  ExpectDeclared(H, {
      {"System.SysUtils", true},   {"SysUtils", false},         {"Lists", true},        {"Grids", true},
      {"system", true},            {"Geo.Shapes.Edge", true},   {"Geo.Shapes.Lists", false},
      {"Geo.Shapes.Nothing", false}, {"Shapes", false},         {"Lists.Edge", false},  {"Unused.Edge", false},
      {"Lists.", false},           {"Geo.Shapes", false},
  });
  EXPECT_TRUE(H.EvaluateCondition("Declared ( Lists ) and not declared (Unused)"));
  EXPECT_TRUE(H.EvaluateCondition("Defined (MSWINDOWS) and not Defined (LINUX)"));
  EXPECT_FALSE(H.EvaluateCondition("XDeclared (Lists)"));
}

TEST(ConditionTest, LongAndDeeplyNestedConditions) {
  const int Depth = 20000;
  const std::string Nested = std::string(Depth, '(') + "Defined(X)" + std::string(Depth, ')');
  EXPECT_TRUE(Evaluate(Nested.c_str(), 119, "X"));
  std::string Chain = "Defined(X)";
  for (int i = 0; i < 3000; ++i) Chain += i % 2 ? " and Defined(X)" : " or not Declared(N" + std::to_string(i) + ")";
  EXPECT_TRUE(Evaluate(Chain.c_str(), 119, "X"));
  // Thousands of each kind of test in one condition, each reduced.
  std::string Mixed = "Defined(X)";
  for (int i = 0; i < 400; ++i) {  // about 56,000 characters
    const std::string I = std::to_string(i);
    Mixed += " and CompilerVersion >= 20 and RTLVersion<>" + std::to_string(i + 100) + " and not Defined(U" + I +
             ") and not Declared(N" + I + ") and (CompilerVersion > 30 or SizeOf(Pointer) = 4)";
  }
  EXPECT_TRUE(Evaluate(Mixed.c_str(), 119, "X"));
  EXPECT_FALSE(Evaluate((Mixed + " and Defined(U1)").c_str(), 119, "X"));
  // Beyond any real condition: not evaluated, false.
  const std::string Huge = "Defined(X)" + std::string(70000, ' ');
  EXPECT_FALSE(Evaluate(Huge.c_str(), 119, "X"));
}

TEST(ConditionTest, VersionComparisonSkipsWhatDoesNotConvert) {
  std::string R = "COMPILERVERSION < > 5 AND COMPILERVERSION < 40";
  ReduceVersionComparison(R, "COMPILERVERSION <", TVersionOperator::Less, 37);
  EXPECT_EQ(R, "COMPILERVERSION < > 5 AND TRUE");
  R = "COMPILERVERSION >= 20 AND X";
  ReduceVersionComparison(R, "COMPILERVERSION >=", TVersionOperator::GreaterEqual, 37);
  EXPECT_EQ(R, "TRUE AND X");
  R = "(COMPILERVERSION >= 20.0) OR COMPILERVERSION>=38";
  ReduceVersionComparison(R, "COMPILERVERSION >=", TVersionOperator::GreaterEqual, 37);
  EXPECT_EQ(R, "(TRUE) OR COMPILERVERSION>=38");
  ReduceVersionComparison(R, "COMPILERVERSION>=", TVersionOperator::GreaterEqual, 37);
  EXPECT_EQ(R, "(TRUE) OR FALSE");
}

// SizeOf of a predefined type compares by the type's size on the target,
// in any spelling of the comparison, also within a computation; a name of
// no known size and a comparison under "not" stay undecided (false).
TEST(ConditionTest, SizeComparisonsTakeTheTargetsSizes) {
  constexpr TCompilerTarget Win32 = 118, Win64 = 119, Linux64 = 124;
  struct {
    const char* Condition;
    bool On32, On64, OnLinux64;
  } const Cases[] = {
      {"SizeOf(Pointer) = 8", false, true, true},
      {"SizeOf(Pointer) > 4", false, true, true},
      {"sizeof ( pointer ) <= 4", true, false, false},
      {"8 = SizeOf(NativeInt)", false, true, true},
      {"SizeOf(NativeUInt) = SizeOf(Int64)", false, true, true},
      {"SizeOf(Integer) = SizeOf(Pointer)", true, false, false},
      {"SizeOf(Integer) = 4", true, true, true},
      {"SizeOf(LongInt) <> 4", false, false, true},
      {"SizeOf(LongInt) < SizeOf(NativeInt)", false, true, false},
      {"SizeOf(Char) = 2", true, true, true},
      {"SizeOf(Extended) = 10", true, false, false},
      {"SizeOf(Extended) > SizeOf(Double)", true, false, true},
      {"SizeOf(System.Pointer) = 8", false, true, true},
      {"SizeOf(Byte) = $1", true, true, true},
      {"SizeOf(Byte) > 0", true, true, true},
      {"(SizeOf(Pointer) = 8) and Defined(MSWINDOWS)", false, true, false},
      {"SizeOf(Pointer) = 4 or SizeOf(Pointer) = 8", true, true, true},
      {"not (SizeOf(Pointer) = 4)", false, true, true},
      {"SizeOf(Pointer) * 2 = 16", false, true, true},
      {"2 * SizeOf(Pointer) = 8", true, false, false},
      {"SizeOf(Pointer) = 4 + 4", false, true, true},
      {"SizeOf(Pointer) * 8 = 64", false, true, true},
      // Undecided on every target.
      {"SizeOf(TUnknown) = 8", false, false, false},
      {"SizeOf(TUnknown) <> 8", false, false, false},
      {"SizeOf(Integer) = SizeOf(TUnknown)", false, false, false},
      {"SizeOf(Other.Integer) = 4", false, false, false},
      {"SizeOf(TUnknown) * 8 = 64", false, false, false},
      {"not SizeOf(Pointer) = 8", false, false, false},
      {"SizeOf(Pointer) = 8X", false, false, false},
      {"SizeOf(Pointer) = 99999999999999999999", false, false, false},
      {"SizeOf() = 8", false, false, false},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(Evaluate(C.Condition, Win32), C.On32) << C.Condition << " (Win32)";
    EXPECT_EQ(Evaluate(C.Condition, Win64), C.On64) << C.Condition << " (Win64)";
    EXPECT_EQ(Evaluate(C.Condition, Linux64), C.OnLinux64) << C.Condition << " (Linux64)";
  }
}

// The module's plain aliases read before the condition (also one of another
// alias, or qualified by a unit) take the size of what they name; a name the
// module declares otherwise, or redeclares, has no size here, even when it
// shadows a predefined type.
TEST(ConditionTest, SizeComparisonsFollowTheModulesAliases) {
  for (const TCompilerTarget Target : {TCompilerTarget{118}, TCompilerTarget{119}}) {
    const bool Is64 = Target == 119;
    TDirectiveHandler H("", nullptr, "", Target);
    H.ReadModuleCode("type TSize = NativeUInt; PtrInt = Int64; TCount = TSize; TWord = System.Cardinal;");
    H.ReadModuleCode("TPair = record A, B: Integer; end; Integer = TPair; TLater = Byte;");
    H.ReadModuleCode("TLater = record B: Byte; end; TKind = type Byte; TSelf = TSelf; TLoopA = TLoopB; TLoopB = TLoopA;");
    H.ReadModuleCode("const Limit = Cardinal(4); TPtr = ^Byte;");
    H.ReadModuleCode("type PPair = ^TPair; PQualified = ^System.Byte; PList = ^TList<Integer>; PNext = PPair;");
    struct {
      const char* Condition;
      bool Expected;
    } const Cases[] = {
        {"SizeOf(TSize) = 8", Is64},
        {"SizeOf(TCount) = SizeOf(Pointer)", true},
        {"SizeOf(PtrInt) = 8", true},
        {"SizeOf(ptrint) > SizeOf(TSize)", !Is64},
        {"SizeOf(TWord) = 4", true},
        {"SizeOf(TPair) = 8", false},
        {"SizeOf(Integer) = 4", false},
        {"SizeOf(TLater) = 1", false},
        {"SizeOf(TKind) = 1", false},
        {"SizeOf(TSelf) = 1", false},
        {"SizeOf(TLoopA) = 1", false},
        {"SizeOf(Limit) = 4", false},
        {"SizeOf(TPtr) = 4", false},
        {"SizeOf(PPair) = SizeOf(Pointer)", true},
        {"SizeOf(PNext) = 8", Is64},
        {"SizeOf(PQualified) = SizeOf(Pointer)", false},
        {"SizeOf(PList) = SizeOf(Pointer)", false},
    };
    for (const auto& C : Cases)
      EXPECT_EQ(H.EvaluateCondition(C.Condition), C.Expected) << C.Condition << " (target " << int(Target) << ")";
    H.Reset(false);
    EXPECT_FALSE(H.EvaluateCondition("SizeOf(TSize) > 0"));
  }
}

// A record the module declares outside its routines has the size its
// fields give: packed ones add up, unpacked ones place each field at a
// multiple of its alignment (capped by the $A in force where the record
// stands) and round up to the largest; nested records, static arrays,
// short strings and variant parts (the largest arm) count. A field of no
// known size or alignment, a member other than a field, a redeclared name
// or an alignment not known where padding matters leave it undecided.
TEST(ConditionTest, SizeComparisonsLayOutTheModulesRecords) {
  TParserOptions O;
  SetDefaults(O, true);
  for (const TCompilerTarget Target : {TCompilerTarget{118}, TCompilerTarget{119}}) {
    TDirectiveHandler H("", O.Switches, "", Target);
    std::string FileName;
    H.ReadModuleCode("type TSmall = packed record A: Byte; B: Integer; end;");
    H.ReadModuleCode("TPadded = record A: Byte; B: Integer; end; TWords = record A, B: Word; C: Byte; end;");
    H.ReadModuleCode("TOuter = record Inner: TPadded; Tail: array[0..2] of Byte; end;");
    H.ReadModuleCode("TGrid = packed record Cells: array[1..2, 0..3] of Word; Name: string[7]; end;");
    H.ReadModuleCode("TLinked = record Next: ^TLinked; Value: Int64; end;");
    H.ReadModuleCode("TVariant = record Kind: Byte; case Integer of 0: (I: Integer); 1: (D: Double; W: Word); end;");
    H.ReadModuleCode("TNested = packed record Head: record X, Y: Byte; end; case Tag: Byte of 1: (Z: Word); end;");
    H.ReadModuleCode("TMethod = record A: Integer; procedure Run; end; TEnum = record E: (eA, eB); end;");
    H.ReadModuleCode("TUnknownField = record A: TNowhere; end; TTwice = record A: Byte; end;");
    H.ReadModuleCode("TTwice = record A, B: Byte; end; TFloat = record A: Byte; E: Real48; end;");
    H.ReadModuleCode("TLoop = record Self: TLoop; end;");
    H.ProcessDirective("A4", FileName);
    H.ReadModuleCode("TFour = record A: Byte; B: Int64; end; TFourPacked = packed record A: Byte; B: Int64; end;");
    H.ProcessDirective("A8", FileName);
    H.ReadModuleCode("TEight = record A: Byte; B: Int64; end;");
    struct {
      const char* Condition;
      bool Expected;
    } const Cases[] = {
        {"SizeOf(TSmall) = 5", true},
        {"SizeOf(TPadded) = 8", true},
        {"SizeOf(TWords) = 6", true},
        {"SizeOf(TOuter) = 12", true},
        {"SizeOf(TGrid) = 24", true},
        {"SizeOf(TLinked) = 16", true},
        {"SizeOf(TVariant) = 24", true},
        {"SizeOf(TNested) = 5", true},
        {"SizeOf(TFour) = 12", true},
        {"SizeOf(TFourPacked) = 9", true},
        {"SizeOf(TEight) = 16", true},
        {"SizeOf(TMethod) = 4", false},
        {"SizeOf(TMethod) <> 4", false},
        {"SizeOf(TEnum) = 1", false},
        {"SizeOf(TUnknownField) > 0", false},
        {"SizeOf(TTwice) > 0", false},
        {"SizeOf(TFloat) > 0", false},
        {"SizeOf(TLoop) > 0", false},
    };
    for (const auto& C : Cases)
      EXPECT_EQ(H.EvaluateCondition(C.Condition), C.Expected) << C.Condition << " (target " << int(Target) << ")";
  }
  // Without an alignment in force only a record that needs no padding has
  // a size.
  TDirectiveHandler Bare("", nullptr, "", TCompilerTarget{119});
  Bare.ReadModuleCode("type TPadded = record A: Byte; B: Integer; end; TTight = record A, B: Integer; end;");
  EXPECT_FALSE(Bare.EvaluateCondition("SizeOf(TPadded) = 8"));
  EXPECT_TRUE(Bare.EvaluateCondition("SizeOf(TTight) = 8"));
}

// A routine's own aliases, and the names it declares otherwise, end with it:
// the alias of the module around it is in view again after its end.
TEST(ConditionTest, SizeComparisonsTakeARoutinesAliasesInsideItOnly) {
  TDirectiveHandler H("", nullptr, "", TCompilerTarget{119});
  H.ReadModuleCode("implementation type TData = Integer; TWide = Int64;\n");
  H.ReadModuleCode("procedure P;\ntype TData = Byte; TWide = record A: Byte; end;\nbegin\n");
  EXPECT_TRUE(H.EvaluateCondition("SizeOf(TData) = 1"));
  EXPECT_FALSE(H.EvaluateCondition("SizeOf(TWide) = 8"));
  H.ReadModuleCode("end;\n");
  EXPECT_TRUE(H.EvaluateCondition("SizeOf(TData) = 4"));
  EXPECT_TRUE(H.EvaluateCondition("SizeOf(TWide) = 8"));
}

// A type of the run's units takes the size its kind gives; a kind of no
// size by itself (a set, a record) and a name whose types differ in size
// are not known.
TEST(ConditionTest, SizeComparisonsFollowTheRunsTypes) {
  TAnalysisGlobals G;
  G.ResetObjectPools();
  G.List(slTypes).Add(G.Pools.TakePascalType("THandleWord", TLoc{1, 0}, 0, ktUInt32, 0));
  G.List(slTypes).Add(G.Pools.TakePascalType("TTwice", TLoc{1, 1}, 0, ktInt64, 0));
  G.List(slTypes).Add(G.Pools.TakePascalType("TTwice", TLoc{2, 1}, 0, ktUInt64, 0));
  G.List(slTypes).Add(G.Pools.TakePascalType("TClashing", TLoc{1, 2}, 0, ktInt16, 0));
  G.List(slTypes).Add(G.Pools.TakePascalType("TClashing", TLoc{2, 2}, 0, ktInt32, 0));
  G.List(slTypes).Add(G.Pools.TakePascalType("TFlags", TLoc{1, 3}, 0, ktSet, 0));
  G.List(slTypes).Add(G.Pools.TakePascalType("TShape", TLoc{1, 4}, 0, ktClass, 0));
  const TDirectiveHandler Win32("", nullptr, "", 118, &G), Win64("", nullptr, "", 119, &G);
  struct {
    const char* Condition;
    bool On32, On64;
  } const Cases[] = {
      {"SizeOf(THandleWord) = 4", true, true},
      {"SizeOf(TTwice) = 8", true, true},
      {"SizeOf(TShape) = SizeOf(Pointer)", true, true},
      {"SizeOf(TShape) = 8", false, true},
      {"SizeOf(TClashing) >= 2", false, false},
      {"SizeOf(TFlags) = 1", false, false},
      {"SizeOf(TFlags) <> 1", false, false},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(Win32.EvaluateCondition(C.Condition), C.On32) << C.Condition << " (Win32)";
    EXPECT_EQ(Win64.EvaluateCondition(C.Condition), C.On64) << C.Condition << " (Win64)";
  }
}

// High and Low of a predefined integer type (also through the module's
// alias, qualified by System) are its bounds on the target, compared with
// literals, with other bounds and with sizes; the 16-bit targets, a type
// the module declares otherwise and a bound past Int64 are not known.
TEST(ConditionTest, BoundsOfIntegerTypesTakeTheTargetsRanges) {
  constexpr TCompilerTarget Win32 = 118, Win64 = 119, Linux64 = 124;
  TDirectiveHandler H32("", nullptr, "", Win32), H64("", nullptr, "", Win64), HLinux("", nullptr, "", Linux64);
  for (TDirectiveHandler* H : {&H32, &H64, &HLinux})
    H->ReadModuleCode("type TCount = Cardinal; TIndex = TCount; TSmall = 0..9; Int64 = record end;");
  struct {
    const char* Condition;
    bool On32, On64, OnLinux64;
  } const Cases[] = {
      {"High(Integer) = 2147483647", true, true, true},
      {"high ( integer ) > $7FFFFFFE", true, true, true},
      {"Low(Integer) < 0", true, true, true},
      {"Low(ShortInt) = -128", true, true, true},
      {"Low(Int64) = -9223372036854775808", false, false, false},
      {"High(Byte) = 255", true, true, true},
      {"High(ShortInt) = 127", true, true, true},
      {"High(Word) = $FFFF", true, true, true},
      {"Low(Cardinal) = 0", true, true, true},
      {"High(System.Cardinal) = 4294967295", true, true, true},
      {"High(TIndex) = High(Cardinal)", true, true, true},
      {"High(NativeInt) > High(Integer)", false, true, true},
      {"High(LongInt) = High(Integer)", true, true, false},
      {"High(NativeUInt) = $FFFFFFFF", true, false, false},
      {"SizeOf(Integer) = 4 and High(SmallInt) = 32767", true, true, true},
      {"(High(Int32) = 2147483647) or (High(Int8) = 127)", true, true, true},
      {"High(UInt64) > 0", true, true, true},
      {"High(UInt64) = $FFFFFFFFFFFFFFFF", true, true, true},
      {"High(UInt64) = 18446744073709551615", true, true, true},
      {"High(NativeUInt) > $FFFFFFFF", false, true, true},
      {"High(NativeUInt) > High(NativeInt)", true, true, true},
      {"High(Integer) * 2 > 0", true, true, true},
      // Undecided on every target.
      {"High(Int64) > 0", false, false, false},
      {"High(TSmall) = 9", false, false, false},
      {"High(UInt64) + 1 > 0", false, false, false},
      {"High(TUnknown) = 1", false, false, false},
      {"High() = 1", false, false, false},
      {"High(Integer = 1", false, false, false},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(H32.EvaluateCondition(C.Condition), C.On32) << C.Condition << " (Win32)";
    EXPECT_EQ(H64.EvaluateCondition(C.Condition), C.On64) << C.Condition << " (Win64)";
    EXPECT_EQ(HLinux.EvaluateCondition(C.Condition), C.OnLinux64) << C.Condition << " (Linux64)";
  }
  EXPECT_FALSE(Evaluate("High(Integer) > 0", 3 - 3)) << "16-bit target";
}

// A true constant compares by its value: a plain constant of the module
// with an integer literal (also negated, hexadecimal, or naming another
// constant, or computed from integers), and a predefined constant of the
// target unless a unit of the run declares the name as well. Typed
// constants, those a routine declared after its end and the versions (their
// own step's) are not read here.
TEST(ConditionTest, ConstantsCompareByTheirValues) {
  TAnalysisGlobals G;
  G.ResetObjectPools();
  const auto Predefined = [&G](const char* Name, const char* Value) {
    TPascalConstant* C = G.Pools.TakePascalConstant(Name, TLoc{1, 0}, 0, ktInt32);
    C->SetPredefined(true);
    if (Value != nullptr) C->ValueKey.store(G.Values->Add(Value));
    G.List(slConstants).Add(C);
  };
  Predefined("MaxInt", "2147483647");
  Predefined("Shadowed", "1");
  Predefined("NoValue", nullptr);
  Predefined("Fraction", "1.5");
  Predefined("RTLVersion", "40");
  G.List(slConstants).Add(G.Pools.TakePascalConstant("Shadowed", TLoc{2, 0}, 0, ktInt32));
  TDirectiveHandler H("", nullptr, "", 119, &G);
  H.ReadModuleCode("const Depth = 3; Neg = -$10; Limit = MaxInt; Other = Depth; Typed: Integer = 5;");
  H.ReadModuleCode("Expr = 2 * 3; Real = 3.0; Dotted = 3.X; Cast = Byte(3); Half = -; Ch = #13; Big = 1E5;");
  H.ReadModuleCode("procedure P; const Depth = 7; begin end;");
  struct {
    const char* Condition;
    bool Expected;
  } const Cases[] = {
      {"Depth >= 3", true},
      {"depth = 4", false},
      {"Declared(Depth) and (Depth > 2)", true},
      {"(Depth = 3) and not Defined(X)", true},
      {"Neg < 0", true},
      {"Neg = -16", true},
      {"-$10 = Neg", true},
      {"$FFFFFFF0 < Neg", false},
      {"Neg = - 16", true},
      {"Other = Depth", true},
      {"Limit = High(Integer)", true},
      {"MaxInt = 2147483647", true},
      {"System.MaxInt > 0", true},
      {"High(Integer) = MaxInt", true},
      {"Depth < SizeOf(Pointer)", true},
      {"RTLVersion = 37", true},  // the target's version, not the text
      {"1 = 1", true},
      {"(2 > 3) or ($10 <> 0)", true},
      {"-1 >= 0", false},
      {"Depth = 3 + 0", true},
      {"1 + 1 = 2", true},
      {"Expr = 6", true},
      {"Cast = 3", true},
      // Undecided.
      {"Ch = 0", false},  // a character code has no integer value here
      {"Big = 0", false},
      {"Typed = 5", false},
      {"Real = 3", false},
      {"Dotted = 3", false},
      {"Half = 0", false},
      {"Shadowed = 1", false},
      {"NoValue = 0", false},
      {"Fraction > 1", false},
      {"Unknown = 1", false},
      {"Other.MaxInt = 2147483647", false},
      {"Depth(1) = 3", false},
      {"Depth", false},
  };
  for (const auto& C : Cases) EXPECT_EQ(H.EvaluateCondition(C.Condition), C.Expected) << C.Condition;
}

// A name standing alone as an operand is a Boolean constant's value: the
// module's own (also through another constant), a predefined one or a true
// constant of a used unit's interface.
TEST(ConditionTest, BooleanConstantsStandForTheirValues) {
  TAnalysisGlobals G;
  G.ResetObjectPools();
  const auto Predefined = [&G](const char* Name, const char* Value) {
    TPascalConstant* C = G.Pools.TakePascalConstant(Name, TLoc{1, 0}, 0, ktBoolean);
    C->SetPredefined(true);
    if (Value != nullptr) C->ValueKey.store(G.Values->Add(Value));
    G.List(slConstants).Add(C);
  };
  Predefined("RTLVersion121", "True");
  Predefined("NoValue", nullptr);
  Predefined("Three", "3");
  TDirectiveHandler H("FLAG", nullptr, "", 119, &G);
  H.ReadModuleCode("const UseFast = True; UseSlow = false; Same = UseFast; Typed: Boolean = True;");
  H.ReadModuleCode("Wide = SizeOf(Pointer) > 4; Count = 2; Flag = False;");
  H.ReadModuleCode("procedure P; const Inner = True; begin end;");
  struct {
    const char* Condition;
    bool Expected;
  } const Cases[] = {
      {"UseFast", true},
      {"usefast", true},
      {"not UseSlow", true},
      {"UseSlow", false},
      {"Same and Defined(FLAG)", true},
      {"(UseFast) or UseSlow", true},
      {"UseSlow xor UseFast", true},
      {"RTLVersion121", true},
      {"System.RTLVersion121 and not UseSlow", true},
      {"Defined(Flag)", true},  // the symbol, not the constant
      {"Count = 2", true},
      // Undecided.
      {"not Flag and Defined(UseFast)", false},
      {"Typed", false},
      {"not Typed", false},
      {"Wide", false},
      {"Inner", false},
      {"NoValue", false},
      {"Three", false},
      {"Unknown", false},
      {"not Unknown", false},
      {"Other.UseFast", false},
      {"UseFast(1)", false},
      {"UseFast = 1", false},
  };
  for (const auto& C : Cases) EXPECT_EQ(H.EvaluateCondition(C.Condition), C.Expected) << C.Condition;
}

// Integer arithmetic in a comparison calculates, by the precedence of the
// language: signs, "*", div, mod, shl and shr before "+" and "-", with
// parentheses; the versions are the target's. A computation that overflows
// Int64 and UInt64, divides by zero or shifts past the width decides nothing.
TEST(ConditionTest, ArithmeticInComparisonsCalculates) {
  TDirectiveHandler H("", nullptr, "", 119);
  H.ReadModuleCode("const ProtoVersion = 2; Neg = -3;");
  struct {
    const char* Condition;
    bool Expected;
  } const Cases[] = {
      {"(ProtoVersion * 2) > 3", true},
      {"ProtoVersion * 2 > 4", false},
      {"((ProtoVersion + 1) * 2) = 6", true},
      {"CompilerVersion - 1 >= 30", true},
      {"RTLVersion - 37 = 0", true},
      {"System.CompilerVersion >= 37", true},
      {"SizeOf(Pointer) * 8 = 64", true},
      {"-ProtoVersion < 0", true},
      {"-Neg = 3", true},
      {"- (1 + 2) = -3", true},
      {"2 + 3 * 4 = 14", true},
      {"10 - 3 - 2 = 5", true},
      {"7 div 2 = 3", true},
      {"-7 div 2 = -3", true},
      {"-7 mod 2 = -1", true},
      {"1 shl 4 = 16", true},
      {"$100 shr 4 = $10", true},
      {"ProtoVersion shl 2 = 8 and 5 mod ProtoVersion = 1", true},
      {"High(Int64) > High(Integer) * 2", true},
      {"Low(Int64) = -9223372036854775808", true},
      {"High(UInt64) - High(Int64) - 1 = 9223372036854775807", true},
      // Undecided.
      {"High(Int64) + 1 > 0", false},
      {"Low(Int64) - 1 < 0", false},
      {"High(Int64) * 4 > 0", false},
      {"High(UInt64) * High(UInt64) > 0", false},
      {"1 div 0 = 0", false},
      {"1 mod 0 = 0", false},
      {"1 shl 40 > 0", false},
      {"-1 shl 1 < 0", false},
      {"1 shl -1 < 0", false},
      {"Unknown * 2 = 4", false},
      {"(1 * ", false},
      {"(1 * 2 = 2", false},
      {"1 * = 2", false},
      {"2 * 3 = 6 * ", false},
  };
  for (const auto& C : Cases) EXPECT_EQ(H.EvaluateCondition(C.Condition), C.Expected) << C.Condition;
  // Deep nesting and long computations end at once, undecided.
  EXPECT_FALSE(H.EvaluateCondition(std::string(5000, '(') + "1" + std::string(5000, ')') + " = 1"));
  std::string Long = "1";
  for (int I = 0; I < 20000; ++I) Long += " + 1";
  EXPECT_FALSE(H.EvaluateCondition(Long + " = 20001"));
  EXPECT_TRUE(H.EvaluateCondition("(((1 + 1))) = 2"));
}

// Ord, Length, High and Low of a string constant the module declares, Ord
// and SizeOf of an integer constant: an integer is an Integer where it fits,
// an Int64 past that. A constant of other characters, a typed constant and
// a function that gives no number there stay undecided.
TEST(ConditionTest, FunctionsOfConstantsTakeTheirValues) {
  TDirectiveHandler H("", nullptr, "", 119, nullptr);
  H.ReadModuleCode("const CSep = '/'; CLetter = 'a'; CVersion = 'v1.25'; CMax = 100; CBig = 5000000000;");
  H.ReadModuleCode("CAccent = '\xC3\xA9'; CJoined = 'a' + 'b'; Typed: Word = 5;");
  struct {
    const char* Condition;
    bool Expected;
  } const Cases[] = {
      {"Ord(CSep) = 47", true},
      {"Ord(CLetter) = 97", true},
      {"ORD(CSEP) <> 47", false},
      {"Length(CVersion) > 3", true},
      {"Length(CSep) = 1", true},
      {"(Low(CVersion) = 1) and (High(CVersion) = 5)", true},
      {"Ord(CMax) = 100", true},
      {"SizeOf(CMax) = 4", true},
      {"SizeOf(CBig) = 8", true},
      // Undecided.
      {"Ord(CVersion) <> 0", false},
      {"High(CSep) <> 0", false},
      {"Length(CAccent) > 0", false},
      {"Length(CJoined) = 2", false},
      {"SizeOf(Typed) = 2", false},
      {"Length(CMax) <> 0", false},
      {"Length(Unknown) = 0", false},
  };
  for (const auto& C : Cases) EXPECT_EQ(H.EvaluateCondition(C.Condition), C.Expected) << C.Condition;
}

// A constant the module declares as the size of a type has that size as its
// value, also through a constant naming it, on either side of the comparison
// and as part of a computation. A size the run cannot know leaves the
// constant undecided.
TEST(ConditionTest, ConstantsOfMeasuredTypesTakeTheirSizes) {
  TDirectiveHandler H("", nullptr, "", 119, nullptr);
  H.ReadModuleCode("const PtrBytes = SizeOf(Pointer); WordBytes = SizeOf (Word); Qualified = SizeOf(System.Int64);");
  H.ReadModuleCode("Named = PtrBytes; Unknown = SizeOf(TNowhere); Doubled = SizeOf(Word) * 2; Typed: Integer = SizeOf(Byte);");
  H.ReadModuleCode("type TLocal = Cardinal; const Local = SizeOf(TLocal);");
  struct {
    const char* Condition;
    bool Expected;
  } const Cases[] = {
      {"PtrBytes = 8", true},
      {"PtrBytes = 4", false},
      {"SizeOf(Pointer) = PtrBytes", true},
      {"WordBytes < PtrBytes", true},
      {"Qualified = 8", true},
      {"Named >= 8", true},
      {"Local = 4", true},
      {"Ord(WordBytes) = 2", true},
      {"SizeOf(PtrBytes) = 4", true},
      {"Doubled = 4", true},
      // Undecided.
      {"Unknown > 0", false},
      {"Typed = 1", false},
  };
  for (const auto& C : Cases) EXPECT_EQ(H.EvaluateCondition(C.Condition), C.Expected) << C.Condition;
  TDirectiveHandler Win32("", nullptr, "", 118, nullptr);
  Win32.ReadModuleCode("const PtrBytes = SizeOf(Pointer);");
  EXPECT_TRUE(Win32.EvaluateCondition("PtrBytes = 4"));
}

// A constant the module declares as a computation of integers, sizes,
// bounds and other constants has the value the compiler gives it, also a
// constant built on a constant that is itself computed,
// and one beyond an Integer. A computation with a part of no known value
// (a real, a string, an unknown name, a division by zero, a constant that
// names itself) leaves the constant undecided, and constants that name
// each other many times over end without an answer.
TEST(ConditionTest, ComputedConstantsTakeTheirValues) {
  TDirectiveHandler H("", nullptr, "", 119, nullptr);
  H.ReadModuleCode("const PtrBits = SizeOf(Pointer) * 8; WordBits = SizeOf(Word) shl 3;");
  H.ReadModuleCode("Quarter = (WordBits + 16) div 4 - 1; Top = High(Byte) - $0F; Wide = PtrBits * 100000000;");
  H.ReadModuleCode("Half = 1.5 * 2; Joined = 'a' + 'b'; Lost = Missing + 1; Zero = 1 div 0; Self = Self + 1;");
  std::string Wide = "Wide0 = 1";
  for (int I = 1; I < 12; ++I) {
    const std::string Name = "Wide" + std::to_string(I);
    const std::string Prior = "Wide" + std::to_string(I - 1);
    Wide += "; " + Name + " = " + Prior;
    for (int J = 0; J < 40; ++J) Wide += " + " + Prior;
  }
  H.ReadModuleCode("const " + Wide + ";");
  H.ReadModuleCode("const Mask = High(Byte) and $F0; Flags = 4 or 1 shl 3; Flipped = Mask xor $FF;");
  H.ReadModuleCode("Tight = Byte(300); Signed = ShortInt($FF); Full = Cardinal(-1); Huge = UInt64(-1) and 1;");
  H.ReadModuleCode("Complement = not 5; Unknowable = not High(Byte); Alias = Byte(Missing);");
  struct {
    const char* Condition;
    bool Expected;
  } const Cases[] = {
      {"PtrBits = 64", true},
      {"PtrBits = 32", false},
      {"WordBits = 16", true},
      {"Quarter = 7", true},
      {"Top = $F0", true},
      {"Wide = 6400000000", true},
      {"SizeOf(Wide) = 8", true},
      // AND with the multiplying operators, OR and XOR with the adding ones,
      // NOT before them all; casts truncate to the type's size.
      {"Mask = $F0", true},
      {"Flags = 12", true},
      {"Flipped = $0F", true},
      {"(Flags and 4) <> 0", true},
      {"Flags and 8 = 8", true},
      {"1 or 2 * 3 = 7", true},
      {"(1 or 2) * 3 = 9", true},
      {"Tight = 44", true},
      {"Signed = -1", true},
      {"Full = 4294967295", true},
      {"Huge = 1", true},
      {"Integer($FFFFFFFF) = -1", true},
      {"Word(Mask shl 8) = $F000", true},
      {"Complement = -6", true},
      {"-1 xor 0 = -1", true},
      // Comparisons joined by AND and OR as Boolean results.
      {"Mask = $F0 and Flags = 12", true},
      {"Mask = 1 or Flags = 12", true},
      {"Mask = $F0 and Flags = 1", false},
      {"(Mask = $F0) and not (Flags = 1)", true},
      // Undecided.
      {"Unknowable = 0", false},
      {"Unknowable <> 0", false},
      {"Alias = 0", false},
      {"SizeOf(Tight) = 4", false},  // a Byte, not an Integer
      {"Half = 3", false},
      {"Joined <> 0", false},
      {"Lost > 0", false},
      {"Zero = 0", false},
      {"Self > 0", false},
      {"Wide11 > 0", false},
  };
  for (const auto& C : Cases) EXPECT_EQ(H.EvaluateCondition(C.Condition), C.Expected) << C.Condition;
  TDirectiveHandler Win32("", nullptr, "", 118, nullptr);
  Win32.ReadModuleCode("const PtrBits = SizeOf(Pointer) * 8;");
  EXPECT_TRUE(Win32.EvaluateCondition("PtrBits = 32"));
}

TEST(ConditionTest, PointerSizeFollowsTheTargetsBitness) {
  const std::set<int> SixtyFour = {19,  22,  25,  30,  36,  42,  48,  51,  55,  58,  62,  65,  69,  72,  75,  77,
                                   80,  83,  84,  85,  87,  90,  93,  94,  95,  97,  100, 101, 103, 104, 105, 106,
                                   108, 111, 112, 114, 115, 116, 117, 119, 120, 121, 123, 124, 125, 126, 127};
  for (int T = 0; T < 128; ++T)
    EXPECT_EQ(Evaluate("SizeOf(Pointer) = 8", static_cast<TCompilerTarget>(T)), SixtyFour.count(T) == 1) << T;
}

std::vector<std::string> SymbolsOf(TCompilerTarget Target) {
  TStringList L;
  AddPredefinedSymbols(L, Target);
  std::vector<std::string> R;
  for (int32_t i = 0; i < L.GetCount(); ++i) R.push_back(L.Get(i));
  std::sort(R.begin(), R.end());
  return R;
}

bool Has(const std::vector<std::string>& Symbols, const char* S) {
  return std::find(Symbols.begin(), Symbols.end(), S) != Symbols.end();
}

TEST(PredefinedSymbolsTest, DefaultTarget) {
  const std::vector<std::string> Expected = {"ASSEMBLER", "CONDITIONALEXPRESSIONS", "CPU64BITS", "CPUX64", "DCC",
                                             "MSWINDOWS", "NATIVECODE", "UNICODE", "VER370", "WEAKINSTREF",
                                             "WIN64", "_QUIBREX_"};
  EXPECT_EQ(SymbolsOf(119), Expected);
}

TEST(PredefinedSymbolsTest, VersionSymbolsAtGenerationBoundaries) {
  struct {
    TCompilerTarget Target;
    const char* Version;
  } const Cases[] = {
      {0, "VER70"},    {1, "VER80"},    {4, "VER120"},   {7, "VER150"},   {12, "VER180"},  {13, "VER185"},
      {14, "VER190"},  {17, "VER220"},  {18, "VER230"},  {20, "VER230"},  {21, "VER240"},  {23, "VER240"},
      {24, "VER250"},  {28, "VER250"},  {29, "VER260"},  {46, "VER280"},  {47, "VER290"},  {85, "VER330"},
      {86, "VER340"},  {95, "VER340"},  {96, "VER350"},  {101, "VER350"}, {106, "VER350"}, {107, "VER360"},
      {112, "VER360"}, {117, "VER360"}, {118, "VER370"}, {121, "VER370"}, {127, "VER370"},
  };
  for (const auto& C : Cases) {
    const std::vector<std::string> S = SymbolsOf(C.Target);
    EXPECT_TRUE(Has(S, C.Version)) << int(C.Target);
    EXPECT_TRUE(Has(S, "_QUIBREX_")) << int(C.Target);
    EXPECT_EQ(std::count_if(S.begin(), S.end(), [](const std::string& X) { return X.rfind("VER", 0) == 0; }),
              C.Target == 13 ? 2 : 1)
        << int(C.Target);
  }
  EXPECT_TRUE(Has(SymbolsOf(13), "VER180"));
}

TEST(PredefinedSymbolsTest, PlatformSymbols) {
  struct {
    TCompilerTarget Target;
    std::vector<const char*> Present;
    std::vector<const char*> Absent;
  } const Cases[] = {
      {0, {"CPU86", "CPU87"}, {"MSWINDOWS", "WIN32"}},
      {8, {"CLR", "CIL", "MANAGEDCODE"}, {"CPU386", "CPUX86", "WIN32"}},
      {10, {"CLR", "CIL", "MANAGEDCODE"}, {"CPU386"}},
      {12, {"CLR", "CIL", "MANAGEDCODE"}, {"CPU386"}},
      {14, {"CLR", "CIL", "MANAGEDCODE"}, {"CPU386"}},
      {15, {"UNICODE", "WIN32", "CPU386"}, {"DCC"}},
      {75, {"LINUX64", "NEXTGEN", "AUTOREFCOUNT"}, {"MSWINDOWS"}},
      {84, {"LINUX64", "WEAKINTFREF"}, {"NEXTGEN", "AUTOREFCOUNT"}},
      {103, {"ANDROID64", "CPUARM64"}, {"NEXTGEN"}},
      {118, {"WIN32", "CPU386", "WEAKINSTREF"}, {"WIN64"}},
      {126, {"OSX64", "LLVM", "CPUARM64"}, {"CPU386"}},
      {127, {"Arm64EC", "WIN64", "CPUARM64"}, {"CPUX64", "ASSEMBLER"}},
      // Where a generation adds or drops a symbol.
      {17, {"CPU386", "UNICODE"}, {"DCC", "CPUX86"}},
      {18, {"DCC", "CPUX86", "NATIVECODE"}, {"UNDERSCOREIMPORTNAME"}},
      {24, {"UNDERSCOREIMPORTNAME"}, {"CPU32BITS"}},
      {46, {"ANDROID"}, {"CPU32BITS", "ANDROID32"}},
      {47, {"CPU32BITS"}, {"WEAKREF"}},
      {54, {"WEAKINTFREF", "WEAKREF"}, {}},
      {68, {"CPU32BITS"}, {"WEAKREF"}},
      {96, {"WIN32"}, {"WEAKINSTREF"}},
      {107, {"WEAKINSTREF"}, {"WEAKREF"}},
      {103, {"ANDROID64"}, {"NEXTGEN", "LLVM"}},
      {114, {"ANDROID64", "LLVM"}, {"NEXTGEN"}},
      // Objects are managed alike on every platform from 10.4 on: its mobile
      // and macOS compilers define neither AUTOREFCOUNT nor NEXTGEN, those
      // of 10.3 still do.
      {82, {"ANDROID32", "AUTOREFCOUNT", "NEXTGEN"}, {}},
      {85, {"MACOS64", "AUTOREFCOUNT", "NEXTGEN"}, {}},
      {89, {"IOS32", "WEAKREF"}, {"AUTOREFCOUNT", "NEXTGEN"}},
      {92, {"ANDROID32"}, {"AUTOREFCOUNT", "NEXTGEN"}},
      {103, {"ANDROID64"}, {"AUTOREFCOUNT"}},
      {120, {"IOS64"}, {"AUTOREFCOUNT", "NEXTGEN"}},
      {122, {"ANDROID32", "CPUARM32"}, {"AUTOREFCOUNT", "NEXTGEN"}},
      {125, {"OSX64"}, {"AUTOREFCOUNT", "NEXTGEN"}},
  };
  for (const auto& C : Cases) {
    const std::vector<std::string> S = SymbolsOf(C.Target);
    for (const char* P : C.Present) EXPECT_TRUE(Has(S, P)) << int(C.Target) << " " << P;
    for (const char* A : C.Absent) EXPECT_FALSE(Has(S, A)) << int(C.Target) << " " << A;
  }
  // Every target has symbols of its own beyond the two common ones.
  for (int T = 0; T < 128; ++T) EXPECT_GE(SymbolsOf(static_cast<TCompilerTarget>(T)).size(), 4u) << T;
}

}  // namespace
}  // namespace kiv
