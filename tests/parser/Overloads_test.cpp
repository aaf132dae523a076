/*
 * Checks how a call finds its overload, from the values of its arguments to the routine chosen. No
 * source is parsed: the tests of the choice fill TOverloadCallParam records by hand, put them into
 * a TOverloadCall that names one routine, and compare the pointer ChooseOverload returns.
 * TChoiceRun supplies the types and the overloads, kept in the order in which a case counts them.
 * The tests of literal values and of the stack of pending calls stand on their own and need no
 * TChoiceRun.
 */
#include "parser/Overloads.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "support/ModelDoubles.h"

namespace kiv {
namespace {

using kivtest::TTestModel;

// --- argument values -----------------------------------------------------------------

TEST(OverloadCallParam, LiteralValues) {
  struct TCase {
    uint8_t Kind;
    const char* Text;
    bool Negative;
    int64_t Int;
    long double Float;
    bool BeyondInt64 = false;  // IntValue holds a UInt64's bits
  };
  // The flagged rows keep the bits of the unsigned value: 18446744073709551615 is 2^64 - 1, all
  // bits set, which reads as -1, and 9223372036854775808 is 2^63, which reads as the lowest Int64.
  // The hexadecimal literal gives the same -1 without the flag, so the flag depends on how the
  // number is written and cannot be derived from IntValue.
  const TCase Cases[] = {
      {oakInteger, "42", false, 42, 0},
      {oakInteger, "$FF", false, 255, 0},
      {oakInteger, "1_000", false, 1000, 0},
      {oakInteger, "%0101", false, 5, 0},
      {oakInteger, "1", true, -1, 0},
      {oakInteger, "2+3", false, 5, 0},                   // evaluated
      {oakInteger, "99999999999999999999", false, 0, 0},  // beyond UInt64: left 0
      {oakInteger, "18446744073709551615", false, -1, 0, true},
      {oakInteger, "9_223_372_036_854_775_808", false, std::numeric_limits<int64_t>::min(), 0, true},
      {oakInteger, "$FFFFFFFFFFFFFFFF", false, -1, 0},
      {oakInteger, "nonsense(", false, 0, 0},
      {oakReal, "1.5", false, 0, 1.5L},
      {oakReal, "2.5E2", true, 0, -250.0L},
      {oakReal, "x", false, 0, 0},
      {oakAnsiString, "12", false, 0, 0},  // strings keep no value
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    TOverloadCallParam P(TLoc{0, 1});
    // The kind has to be set first, because SetConstantValue reads the text by it: digits give a
    // value for an integer and none for a string.
    P.ArgKind = C.Kind;
    SetConstantValue(P, C.Text);
    if (C.Negative) P.Negate();
    EXPECT_EQ(P.IntValue, C.Int);
    EXPECT_EQ(P.BeyondInt64, C.BeyondInt64);
    EXPECT_DOUBLE_EQ(static_cast<double>(P.FloatValue), static_cast<double>(C.Float));
  }
  TOverloadCallParam Lowest(TLoc{0, 1});
  // The lowest Int64 has no positive counterpart, since the highest is one short of it, so Negate
  // has to leave it as it is.
  Lowest.IntValue = std::numeric_limits<int64_t>::min();
  Lowest.Negate();
  EXPECT_EQ(Lowest.IntValue, std::numeric_limits<int64_t>::min()) << "no overflow on the lowest Int64";
}

TEST(OverloadCallParam, OneCharacterLiterals) {
  // The literal's value as the tokenizer gives it: quotes and codes resolved.
  const std::pair<const char*, bool> Cases[] = {
      {"a", true},   {"'", true},  {"\r", true},   {"\xE2\x82\xAC", true},  // one code point, UTF-8
      {"ab", false}, {"\r\n", false}, {"\xF0\x9F\x98\x80", false},    // a surrogate pair: two
  };
  // Length counts in UTF-16 units, not in bytes or code points: E2 82 AC is three bytes but one
  // unit, while F0 9F 98 80 is one code point but two units and so no single character.
  for (auto [Text, One] : Cases) {
    SCOPED_TRACE(Text);
    TOverloadCallParam P(TLoc{0, 1});
    P.ArgKind = oakUnicodeString;
    SetConstantValue(P, Text);
    EXPECT_EQ(P.OneChar, One);
  }
}

TEST(OverloadCallsStack, PendingByRoutineAndContext) {
  TTestModel R;
  TPascalFunction* F = R.Function("F");
  TPascalFunction* G = R.Function("G");
  TOverloadCallsStack S;
  EXPECT_EQ(S.Pop(), nullptr);
  S.Push(std::make_unique<TOverloadCall>(F, nullptr));
  S.Push(std::make_unique<TOverloadCall>(G, F));
  // A pending call is matched by routine and context together, and not only at the top: F is found
  // below G, and G is found with context F but not with a null one.
  EXPECT_TRUE(IsOverloadCallPending(S, F, nullptr));
  EXPECT_TRUE(IsOverloadCallPending(S, G, F));
  EXPECT_FALSE(IsOverloadCallPending(S, G, nullptr));
  EXPECT_EQ(S.Pop()->Element, G);
  EXPECT_EQ(S.Peek()->Element, F);
}

// --- the choice ------------------------------------------------------------------------

// A run with basic types and overloads of one routine "Foo" (the call names
// the last one, so that the candidates come in declaration order), each given as
// its parameter list: type names, a leading "var " or "out " for the mode,
// a trailing "=" for a default value.
struct TChoiceRun {
  TTestModel R;
  // Types is keyed by the spelling used in the cases, so an array stands under "array of Integer"
  // and not under its type name. Overloads keeps declaration order, and Expect in a case is an
  // index into it.
  std::map<std::string, TPascalType*> Types;
  std::vector<TAbsSubprog*> Overloads;

  TChoiceRun() {
    const std::pair<const char*, uint8_t> Basic[] = {{"Byte", ktUInt8},       {"Integer", ktInt32},
                                                     {"Cardinal", ktUInt32},  {"Int64", ktInt64},
                                                     {"Double", ktDouble},    {"string", ktUnicodeString},
                                                     {"Char", ktWideChar},    {"TObject", ktClass},
                                                     {"Word", ktUInt16},      {"Pointer", ktPointer},
                                                     {"PRec", ktPointer},     {"PChar", ktPWideChar},
                                                     {"LongInt", ktInt32},    {"SmallInt", ktInt16},
                                                     {"AnsiString", ktAnsiString}, {"TProc", ktProceduralType},
                                                     {"UInt64", ktUInt64},    {"IUnknown", ktInterface},
                                                     {"Boolean", ktBoolean}};
    // Declared where the run reads them: no type of a unit not read.
    for (auto [Name, Kind] : Basic) {
      Types[Name] = R.Type(Name, Kind, TLoc{1, 0});
      Types[Name]->SetFlag(efDeclared, true);
    }
    // Arrays of an element type, as parameters and variables declare them.
    for (const char* Elem : {"Integer", "string"}) {
      TPascalType* A = R.Type(std::string("TArrayOf") + Elem, ktArrayDyn);
      A->BaseType = Types[Elem];
      Types[std::string("array of ") + Elem] = A;
    }
  }

  TAbsSubprog* Overload(std::vector<std::string> Params) {
    // The position grows with each overload, 10, 11, 12 and so on, so no two share a place and
    // those of the cases here lie before the variables at 40 and the arguments at 50.
    TPascalProcedure* P = R.G.Pools.TakePascalProcedure("Foo", TLoc{0, static_cast<int32_t>(10 + Overloads.size())},
                                                       efInterfaced_Scope, 0);
    P->SetDirective(drOverload);
    R.G.List(slProcedures).Add(P);
    // T is a copy because the steps below cut it down: "var Integer" becomes mode efVarParam and
    // "Integer", and "Integer=" becomes "Integer" with a default. Prefix and suffix have to go
    // before the lookup, since the keys in Types carry neither.
    for (std::string T : Params) {
      int Mode = efValParam;
      if (T.rfind("var ", 0) == 0) Mode = efVarParam, T = T.substr(4);
      if (T.rfind("out ", 0) == 0) Mode = efOutParam, T = T.substr(4);
      const bool Default = !T.empty() && T.back() == '=';
      if (Default) T.pop_back();
      TPascalParameter* Param = R.Param("P", P, Mode, Types.at(T));
      if (T.rfind("array of ", 0) == 0) Param->BaseType = Types.at(T)->BaseType;
      Param->SetDefaultParam(Default);
    }
    Overloads.push_back(P);
    return P;
  }
};

// One argument: 'i' integer literal (Value), 'r' real literal, 's' string
// literal, 'c' a Char constant (a string literal of one character), 'v' a
// variable of type TypeName, 'd' one dereferenced (V^), 'k' an untyped
// constant of type TypeName, 'n' nil (no kind), 'u' a designator that names
// nothing the run knows (of unknown type), 'e' a variable of type TypeName
// beside an operator (V <> nil), 'b' a decimal literal beyond Int64.
struct TArg {
  // TypeName is needed for the kinds v, d, e and k, which look it up in Types; the null default
  // suits only the others. Value is read for i alone.
  char Kind;
  int64_t Value = 0;
  const char* TypeName = nullptr;
};

struct TChoiceCase {
  const char* What;
  std::vector<std::vector<std::string>> Overloads;
  std::vector<TArg> Args;
  int Expect;  // index of the chosen overload; -1 none
};

// Only a known mismatch rules out the last candidate. An interface variable does not go to a lone
// Boolean overload, but the same variable in an expression does, and so does an argument of
// unknown type. When the known arguments fit two overloads alike, an unknown one beside them
// yields no choice, whereas nil with equal scores yields the first overload.
TEST(ChooseOverload, Filters) {
  // Ranges explain many of the integer rows. A Byte ends at 255, so 300 finds no overload. A
  // Cardinal reaches 4294967295, past the 2147483647 of an Integer, so it goes to Int64; a Word
  // reaches 65535, past the 32767 of a SmallInt, so it goes to Integer. Where nothing is wide
  // enough, the nearest size wins: for an Int64 of 8 bytes, Integer with 4 is closer than Word
  // with 2. For a Byte, Word with 2 bytes is closer than Int64 with 8.
  const TChoiceCase Cases[] = {
      {"an integer literal drops the string overload", {{"string"}, {"Integer"}}, {{'i', 5}}, 1},
      {"a string literal drops the integer overload", {{"Integer"}, {"string"}}, {{'s'}}, 1},
      {"a real literal takes the real parameter", {{"Integer"}, {"Double"}}, {{'r'}}, 1},
      {"an integer literal passes to a real parameter", {{"Double"}, {"string"}}, {{'i', 5}}, 0},
      {"a value too large for a Byte goes even as the last one", {{"string"}, {"Byte"}}, {{'i', 300}}, -1},
      {"a negative literal never picks a Byte", {{"Byte"}, {"Integer"}}, {{'i', -1}}, 1},
      {"a literal cannot go to a var parameter", {{"var Integer"}, {"Integer"}}, {{'i', 1}}, 1},
      {"a variable survives the var filter; the exact type decides", {{"var Integer"}, {"Int64"}},
       {{'v', 0, "Integer"}}, 0},
      {"an exact type match decides at once", {{"Int64"}, {"Integer"}}, {{'v', 0, "Integer"}}, 1},
      {"an integer of the argument's width wins", {{"Int64"}, {"Integer"}}, {{'v', 0, "LongInt"}}, 1},
      {"an unsigned integer goes to a signed one only when it is wider", {{"Integer"}, {"Int64"}},
       {{'v', 0, "Cardinal"}}, 1},
      {"a Word goes to an Integer before a SmallInt", {{"SmallInt"}, {"Integer"}}, {{'v', 0, "Word"}}, 1},
      {"the overload that holds every integer argument", {{"Integer", "Integer"}, {"Int64", "Int64"}},
       {{'v', 0, "Cardinal"}, {'v', 0, "Integer"}}, 1},
      {"nor does a real parameter hold it", {{"Double"}, {"Int64"}}, {{'v', 0, "Cardinal"}}, 1},
      {"a real never goes to an integer parameter", {{"Integer", "Integer"}, {"Double", "Double"}},
       {{'v', 0, "Double"}, {'v', 0, "Integer"}}, 1},
      {"no overload holds the integer: the size distance decides", {{"Integer"}, {"Word"}}, {{'v', 0, "Int64"}}, 0},
      {"incompatible kinds drop the overload", {{"TObject"}, {"Double"}}, {{'v', 0, "Int64"}}, 1},
      {"the smallest size distance wins", {{"Int64"}, {"Word"}}, {{'v', 0, "Byte"}}, 1},
      {"equal scores: the first in candidate order", {{"Integer"}, {"Cardinal"}}, {{'n'}}, 0},
      {"default parameters widen the argument count", {{"Integer", "Integer="}, {"string"}}, {{'i', 1}}, 0},
      {"arrays of different element types differ", {{"array of Integer"}, {"array of string"}},
       {{'v', 0, "array of string"}}, 1},
      {"arrays of the same element type match", {{"array of string"}, {"array of Integer"}},
       {{'v', 0, "array of Integer"}}, 1},
      {"a Pointer never goes to a string parameter", {{"string"}, {"PRec"}}, {{'v', 0, "Pointer"}}, 1},
      {"nor does a typed pointer", {{"string"}, {"Pointer"}}, {{'v', 0, "PRec"}}, 1},
      {"a PChar goes to a string parameter", {{"string"}, {"Integer"}}, {{'v', 0, "PChar"}}, 0},
      {"what a pointer points to may be a string", {{"string"}, {"TObject"}}, {{'d', 0, "PRec"}}, 0},
      {"a string variable never goes to a Pointer parameter", {{"Pointer"}, {"string"}}, {{'v', 0, "AnsiString"}}, 1},
      {"nor to a PChar parameter", {{"PChar"}, {"string"}}, {{'v', 0, "AnsiString"}}, 1},
      {"nor to a procedural parameter", {{"TProc"}, {"string"}}, {{'v', 0, "AnsiString"}}, 1},
      {"a string constant goes to a PChar parameter, not to a Pointer", {{"Pointer"}, {"PChar"}}, {{'k', 0, "string"}},
       1},
      {"no overload of the argument count", {{"Integer"}, {"string"}}, {{'i', 1}, {'i', 2}}, -1},
      {"a Char constant takes the character overload", {{"string"}, {"Char"}}, {{'c'}}, 1},
      {"a Char constant goes to a string before a PChar", {{"PChar"}, {"string"}}, {{'c'}}, 1},
      {"a literal of other than one character is no character", {{"Char"}, {"string"}}, {{'s'}}, 1},
      {"an argument of unknown type leaves the overloads the known ones fit alike",
       {{"Integer", "Double"}, {"Integer", "string"}}, {{'v', 0, "Integer"}, {'u'}}, -1},
      {"the known arguments choose beside one of unknown type", {{"string", "string"}, {"Integer", "string"}},
       {{'v', 0, "Integer"}, {'u'}}, 1},
      // No overload in sight takes the argument: the call is one of a routine
      // the run does not see, bound to none of them.
      {"an interface never goes to a Boolean, even the one overload", {{"Boolean"}}, {{'v', 0, "IUnknown"}}, -1},
      {"nor an object to an Integer", {{"Integer"}, {"Word"}}, {{'v', 0, "TObject"}}, -1},
      {"nor a string variable to an Integer", {{"string", "Integer"}}, {{'v', 0, "string"}, {'v', 0, "string"}},
       -1},
      {"a var parameter takes no variable of another family", {{"var Integer"}}, {{'v', 0, "Double"}}, -1},
      {"the overload that takes it stays", {{"Boolean"}, {"IUnknown"}}, {{'v', 0, "IUnknown"}}, 1},
      {"an expression of a name is not of the name's type", {{"Boolean"}}, {{'e', 0, "IUnknown"}}, 0},
      {"an argument of unknown type fits the one overload", {{"Boolean"}}, {{'u'}}, 0},
      {"a literal beyond Int64 goes to the UInt64", {{"Integer"}, {"UInt64"}}, {{'b'}}, 1},
      {"and to a real before an Integer", {{"Integer"}, {"Double"}}, {{'b'}}, 1},
  };
  for (const TChoiceCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // A fresh run for every row keeps the overloads of one row from being candidates in the next,
    // as all of them are called Foo.
    TChoiceRun T;
    for (const auto& Params : C.Overloads) T.Overload(Params);
    TOverloadCall Call(T.Overloads.back(), nullptr);
    for (const TArg& A : C.Args) {
      auto P = std::make_unique<TOverloadCallParam>(TLoc{0, 50});
      switch (A.Kind) {
        case 'i':
          P->ArgKind = oakInteger;
          P->IntValue = A.Value;
          break;
        case 'r':
          P->ArgKind = oakReal;
          P->FloatValue = 1.5;
          break;
        // OneChar is left alone here, and that is all that separates this literal from the Char
        // constant below.
        case 's': P->ArgKind = oakUnicodeString; break;
        case 'c':
          P->ArgKind = oakUnicodeString;
          P->OneChar = true;
          break;
        case 'u': P->ArgKind = oakDesignator; break;
        case 'b':
          P->ArgKind = oakInteger;
          // This is the record that LiteralValues expects for 18446744073709551615: all bits set,
          // with the flag telling it from a plain -1.
          P->IntValue = -1;
          P->BeyondInt64 = true;
          break;
        case 'v':
        case 'e':
        case 'd': {
          P->ArgKind = oakDesignator;
          // The three kinds build the same record around a variable and differ in these two flags
          // alone, so d and e can be told from v only by them.
          P->Dereferenced = A.Kind == 'd';
          P->InExpression = A.Kind == 'e';
          TPascalVariable* V = T.R.Var("V", T.Types.at(A.TypeName), TLoc{0, 40}, efLocal_Scope);
          P->AddElement(V, 0);
          P->ArgType = AsTyped(V->PasType);
          break;
        }
        case 'k': {
          P->ArgKind = oakDesignator;
          TPascalType* Type = T.Types.at(A.TypeName);
          // The type is recorded as for a variable, but the element is a constant, and a string
          // constant may go to a PChar parameter where a string variable may not.
          TPascalConstant* K = T.R.G.Pools.TakePascalConstant("K", TLoc{0, 40}, efLocal_Scope, Type->PasTypeKind);
          K->SetPasType(Type);
          P->AddElement(K, 0);
          P->ArgType = Type;
          break;
        }
        default: break;
      }
      Call.Params.push_back(std::move(P));
    }
    bool Decided = false;
    TAbsSubprog* Got = ChooseOverload(Call, 119, Decided);
    EXPECT_EQ(Got, C.Expect < 0 ? nullptr : T.Overloads[static_cast<size_t>(C.Expect)]);
  }
}

TEST(ChooseOverload, ComparesEveryCandidateWithTheSameArguments) {
  // Three overloads; the one that fits is last, so every earlier comparison
  // must leave the call's arguments as they were.
  TChoiceRun T;
  // The types of the first overload match only the second argument, those of the next match
  // neither, and those of the third match both. The call also names the third.
  T.Overload({"TObject", "string"});
  T.Overload({"Double", "TObject"});
  TAbsSubprog* Fits = T.Overload({"Integer", "string"});
  TOverloadCall Call(T.Overloads.back(), nullptr);
  for (const char* Type : {"Integer", "string"}) {
    auto P = std::make_unique<TOverloadCallParam>(TLoc{0, 50});
    P->ArgKind = oakDesignator;
    TPascalVariable* V = T.R.Var("V", T.Types.at(Type), TLoc{0, 40}, efLocal_Scope);
    P->AddElement(V, 0);
    P->ArgType = AsTyped(V->PasType);
    Call.Params.push_back(std::move(P));
  }
  bool Decided = false;
  EXPECT_EQ(ChooseOverload(Call, 119, Decided), Fits);
  EXPECT_TRUE(Decided);
  EXPECT_EQ(Call.ParamCount(), 2);
  EXPECT_EQ(ChooseOverload(Call, 119, Decided), Fits) << "a second choice over the same records agrees";
}

TEST(ChooseOverload, RememberedCandidatesFollowNewDeclarations) {
  TChoiceRun T;
  T.Overload({"string"});
  // The literal 5 drops the string overload but may pass to a Double, so this one wins until an
  // Integer overload exists.
  TAbsSubprog* Named = T.Overload({"Double"});
  TOverloadCall Call(Named, nullptr);
  auto P = std::make_unique<TOverloadCallParam>(TLoc{0, 50});
  P->ArgKind = oakInteger;
  P->IntValue = 5;
  Call.Params.push_back(std::move(P));
  TCallCandidateCache Cache;
  bool Decided = false;
  EXPECT_EQ(ChooseOverload(Call, 119, Decided, &Cache), Named);
  EXPECT_EQ(ChooseOverload(Call, 119, Decided, &Cache), Named);
  // Call still names the Double overload, and Cache has already served two choices without this
  // routine; it has to be noticed although neither object was touched.
  TAbsSubprog* Later = T.Overload({"Integer"});
  EXPECT_EQ(ChooseOverload(Call, 119, Decided, &Cache), Later) << "an overload declared since is a candidate";
}

TEST(ChooseOverload, NotARoutine) {
  TTestModel R;
  TOverloadCall Call(R.Var("X"), nullptr);
  // Starting from true shows that ChooseOverload itself writes false when the call names a
  // variable and there is nothing to choose.
  bool Decided = true;
  EXPECT_EQ(ChooseOverload(Call, 119, Decided), nullptr);
  EXPECT_FALSE(Decided);
}

}  // namespace
}  // namespace kiv
