/*
 * Checks the collector that records calls of the Format routine: the text of the format argument
 * and a guessed type for each array element. A call runs from BeginCall through AddFormatText,
 * then AddArg before the tokens of each element, to EndCall, which adds the finished record to
 * Calls(). Open calls nest, so tokens go to the innermost one, and AbandonOpenCalls drops the
 * unfinished ones after a syntax error. The fixture builds one small model whose elements the
 * tests look up by short keys. The last test checks that huge input is counted in full while what
 * is stored stays bounded.
 */
#include "parser/FormatCalls.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/AnalysisGlobals.h"
#include "support/ModelDoubles.h"

namespace kiv {
namespace {

// One token as the expression and designator parsers hand it on: its kind,
// the name of its element in the fixture ("" for none) and its text.
struct TTok {
  TToken Kind;
  const char* Elem = "";
  const char* Text = "";
};

// A run with a SysUtils Format routine and elements of every type family.
class FormatCalls : public ::testing::Test {
 protected:
  kivtest::TTestModel R;
  // This is the collector that belongs to the model R, so R must be declared first.
  TFormatCallCollector& C = FormatCallsOf(R.G);
  std::map<std::string, TAbsElement*> E;
  TPascalFunction* Format = nullptr;

  FormatCalls() {
    TPascalType* Int = R.Type("Integer", ktInt32);
    TPascalType* Dbl = R.Type("Double", ktDouble);
    TPascalType* Str = R.Type("string", ktUnicodeString);
    TPascalType* Chr = R.Type("Char", ktWideChar);
    TPascalType* PChr = R.Type("PChar", ktPWideChar);
    // PChar is entered as a predefined type of the run. PInteger below is a plain pointer, and the
    // tests expect different results for the two.
    R.G.PredefinedTypeRegister.Types[PChr->NameId] = {PChr, -1};
    TPascalType* PInt = R.Type("PInteger", ktPointer);
    // Dereferencing needs the base type: PI^ counts as an integer and PD^ as a float.
    PInt->BaseType = Int;
    TPascalType* PDbl = R.Type("PDouble", ktPointer);
    PDbl->BaseType = Dbl;
    TPascalType* IntArr = R.Type("TIntArray", ktArrayDyn);
    IntArr->BaseType = Int;
    E["i"] = R.Var("I", Int);
    E["d"] = R.Var("D", Dbl);
    E["s"] = R.Var("S", Str);
    E["c"] = R.Var("C", Chr);
    E["pc"] = R.Var("PC", PChr);
    E["pi"] = R.Var("PI", PInt);
    E["pd"] = R.Var("PD", PDbl);
    E["arr"] = R.Var("Arr", IntArr);
    // These two keys give types instead of variables, for the case where a cast such as Integer(X)
    // is an element.
    E["Integer"] = Int;
    E["Double"] = Dbl;
    E["fint"] = FunctionOf("Count", Int);
    E["fstr"] = FunctionOf("Name", Str);
    E["proc"] = R.Method("Run", nullptr);
    TPascalConstant* K = R.G.Pools.TakePascalConstant("Fmt", TLoc{0, 7}, efInterfaced_Scope, ktUnicodeString);
    // Fmt has a known value that can be joined into the format text, while Later below is a
    // constant without one.
    K->ValueKey = R.G.Values->Add("%s=%d");
    E["k"] = K;
    E["knoval"] = R.G.Pools.TakePascalConstant("Later", TLoc{0, 7}, efInterfaced_Scope, ktUnicodeString);
    Format = FunctionOf("Format", Str);
    // This takes the first of the two places for remembered Format routines, which the test of the
    // first two routines relies on.
    C.NoteFunctionDeclared(Format, "System.SysUtils");
  }

  // The collector judges a function by the type of its result variable. ResultType may be null,
  // where a test needs only the name.
  TPascalFunction* FunctionOf(const char* Name, TPascalType* ResultType) {
    TPascalFunction* F = R.Function(Name);
    F->ResultVar = std::make_unique<TPascalVariable>(&R.G);
    F->ResultVar->SetPasType(ResultType);
    return F;
  }

  // An empty key means a token without an element and gives null. An unknown key fails the test
  // but does not stop it, so null is returned there as well.
  TAbsElement* El(const char* Name) {
    if (*Name == 0) return nullptr;
    auto It = E.find(Name);
    EXPECT_NE(It, E.end()) << Name;
    return It == E.end() ? nullptr : It->second;
  }

  // Feeds one call: the format argument, then the array with one entry per
  // element, as the argument-list parser would.
  void Feed(const std::vector<TTok>& FormatArg, const std::vector<std::vector<TTok>>& Array) {
    // The order is fixed: format text comes before the first AddArg, and each AddArg before the
    // tokens of its element. An empty element still gets its AddArg and so counts as an argument.
    C.BeginCall(Format, TLoc{0, 10});
    for (const TTok& T : FormatArg) C.AddFormatText(T.Kind, El(T.Elem), T.Text);
    for (const auto& Element : Array) {
      C.AddArg();
      for (const TTok& T : Element) C.AddToken(T.Kind, El(T.Elem));
    }
    C.EndCall();
  }
};

// One call with its expected record. A FormatText of "?" means nothing was learned about the text,
// while a format variable gives an empty text.
struct TCallCase {
  const char* Source;
  std::vector<TTok> FormatArg;
  std::vector<std::vector<TTok>> Array;
  const char* FormatText;
  std::vector<TFormatArgType> Types;
};

TEST_F(FormatCalls, RecordsFormatTextAndGuessesEachArgumentType) {
  // A symbol token without an element, as for a name that could not be resolved.
  const TTok Sym{toSymbol};
  // Some cases are arranged so that one rule must beat another. In "I * D" the double is fed first
  // and the integer last, so judging by the last token would give atInteger; atFloat shows that a
  // float anywhere wins. In the case of '?' + '%d' the literal question mark must stay, giving
  // "?%d", and not be taken for the unknown mark.
  const std::vector<TCallCase> Cases = {
      {"Format('%d', [])", {{toAnsiString, "", "%d"}}, {}, "%d", {}},
      {"Format(S, [I])", {{toSymbol, "s"}}, {{{toSymbol, "i"}}}, "", {atInteger}},
      {"Format('a' + 'b', ..)", {{toAnsiString, "", "%s "}, {toUnicodeString, "", "\xc3\xa9"}}, {}, "%s \xc3\xa9", {}},
      {"Format(Fmt, ..) with a known value", {{toSymbol, "k"}, {toAnsiString, "", "!"}}, {}, "%s=%d!", {}},
      {"Format(Later + '%d', ..): no value yet", {{toSymbol, "knoval"}, {toAnsiString, "", "%d"}}, {}, "%d", {}},
      {"Format(F(X), ..) stays unknown until a literal", {{toInteger, "", "1"}}, {}, "?", {}},
      {"Format('?' + '%d', ..)", {{toAnsiString, "", "?"}, {toAnsiString, "", "%d"}}, {}, "?%d", {}},
      {"literals and variables",
       {{toAnsiString, "", "%s %d %f %s %p %s"}},
       {{{toAnsiString}}, {{toInteger}}, {{toFloat}}, {{toSymbol, "c"}}, {{toSymbol, "pi"}}, {{toSymbol, "pc"}}},
       "%s %d %f %s %p %s",
       {atString, atInteger, atFloat, atString, atPointer, atPointerToString}},
      {"Count / 2: an integer result divided is a float", {}, {{{toSymbol, "fint"}, {toDiv}, {toInteger}}}, "?", {atFloat}},
      {"Count alone is an integer, Name a string", {}, {{{toSymbol, "fint"}}, {{toSymbol, "fstr"}}}, "?",
       {atInteger, atString}},
      {"a procedure has no result", {}, {{{toSymbol, "proc"}}}, "?", {atNone}},
      {"PI^ and PD^ by base type", {}, {{{toSymbol, "pi"}, {toCaret}}, {{toSymbol, "pd"}, {toCaret}}}, "?",
       {atInteger, atFloat}},
      {"PI + 1 is an address as a number", {}, {{{toSymbol, "pi"}, {toPlus}, {toInteger}}}, "?", {atInteger}},
      {"1 + PC is too", {}, {{{toInteger}, {toPlus}, {toSymbol, "pc"}}}, "?", {atInteger}},
      {"I * D: any float wins", {}, {{{toSymbol, "d"}, {toMultiply}, {toSymbol, "i"}}}, "?", {atFloat}},
      {"I + S: else the last token decides", {}, {{{toSymbol, "i"}, {toPlus}, {toSymbol, "s"}}}, "?", {atString}},
      {"Arr[0] and a type cast Integer(X)", {}, {{{toSymbol, "arr"}}, {{toSymbol, "Integer"}}}, "?",
       {atInteger, atInteger}},
      {"empty element and an unknown name", {}, {{}, {Sym}}, "?", {atNone, atNone}},
  };
  for (const TCallCase& Case : Cases) {
    // The collector keeps its records from case to case, so each case checks that exactly one was
    // added and then reads the last.
    const size_t Before = C.Calls().size();
    Feed(Case.FormatArg, Case.Array);
    ASSERT_EQ(C.Calls().size(), Before + 1) << Case.Source;
    const TRawFormatCall& Call = C.Calls().back();
    EXPECT_EQ(Call.Routine, Format) << Case.Source;
    EXPECT_EQ(Call.FormatText, Case.FormatText) << Case.Source;
    std::vector<TFormatArgType> Types;
    for (const TFormatArg& A : Call.Args) Types.push_back(A.ArgType);
    EXPECT_EQ(Types, Case.Types) << Case.Source;
    EXPECT_FALSE(C.HasOpenCalls()) << Case.Source;
  }
}

TEST_F(FormatCalls, KeepsEachArgumentsTokensAndElementsInOrder) {
  // Format('%d', [N + PI^]): the designator PI is read after the "^" it
  // added, and is placed where it began.
  C.BeginCall(Format, TLoc{0, 3});
  C.AddArg();
  C.AddToken(toSymbol, El("i"));
  // At is 1 here, after the token of I. The caret is then added at 1, and inserting PI at 1 moves
  // the caret to 2, which gives I, PI, caret.
  const int32_t At = C.ArgTokenCount();
  C.AddToken(toCaret, nullptr);
  ASSERT_EQ(C.ArgTokenCount(), At + 1);
  C.AddToken(toSymbol, El("pi"), true, At);
  C.EndCall();
  const TFormatSegment& S = C.Calls().back().Args.at(0).Segment;
  EXPECT_EQ(S.Tokens, (std::vector<TToken>{toSymbol, toSymbol, toCaret}));
  EXPECT_EQ(S.Elements, (std::vector<TAbsElement*>{El("i"), El("pi"), nullptr}));
  EXPECT_EQ(S.Reserved, 0u);
  EXPECT_EQ(C.Calls().back().Loc, (TLoc{0, 3}));

  // Tokens without an argument are dropped; so are operations with no call open.
  C.BeginCall(Format, TLoc{0, 4});
  // No AddArg came before this token, so there is no argument to put it in.
  C.AddToken(toInteger, nullptr);
  EXPECT_EQ(C.ArgTokenCount(), 0);
  C.EndCall();
  EXPECT_TRUE(C.Calls().back().Args.empty());
  // The last call is closed by now, so these four operations must leave the two finished records
  // as they are.
  C.AddArg();
  C.AddToken(toInteger, nullptr);
  C.AddFormatText(toAnsiString, nullptr, "x");
  C.EndCall();
  EXPECT_EQ(C.Calls().size(), 2u);
}

TEST_F(FormatCalls, NestedCallGetsItsOwnRecordAndTheOuterGoesOn) {
  // Format('%s %d', [Format('%x', [PI^]), I])
  C.BeginCall(Format, TLoc{0, 1});
  C.AddFormatText(toAnsiString, nullptr, "%s %d");
  C.AddArg();
  C.BeginCall(Format, TLoc{0, 2});
  C.AddFormatText(toAnsiString, nullptr, "%x");
  C.AddArg();
  C.AddToken(toSymbol, El("pi"));
  C.AddToken(toCaret, nullptr);
  C.EndCall();
  // The inner call is closed, so this token goes to the outer argument. The outer call sees just
  // the Format symbol, whose result is a string, and none of the inner tokens PI^.
  C.AddToken(toSymbol, Format);
  C.AddArg();
  C.AddToken(toSymbol, El("i"));
  C.EndCall();
  ASSERT_EQ(C.Calls().size(), 2u);
  // Records are added when a call closes, so the inner call comes first although it was opened
  // second.
  const TRawFormatCall& Inner = C.Calls()[0];
  const TRawFormatCall& Outer = C.Calls()[1];
  EXPECT_EQ(Inner.FormatText, "%x");
  EXPECT_EQ(Inner.Loc, (TLoc{0, 2}));
  ASSERT_EQ(Inner.Args.size(), 1u);
  EXPECT_EQ(Inner.Args[0].ArgType, atInteger);
  EXPECT_EQ(Outer.FormatText, "%s %d");
  ASSERT_EQ(Outer.Args.size(), 2u);
  EXPECT_EQ(Outer.Args[0].ArgType, atString);
  EXPECT_EQ(Outer.Args[1].ArgType, atInteger);
  EXPECT_FALSE(C.HasOpenCalls());
}

TEST_F(FormatCalls, SyntaxErrorInsideACallLeavesTheCollectorCleanForTheNextModule) {
  // Module A stops with an error inside Format('%d', [Format('%s', [I + ...
  C.BeginCall(Format, TLoc{0, 1});
  C.AddFormatText(toAnsiString, nullptr, "%d");
  C.AddArg();
  C.BeginCall(Format, TLoc{0, 2});
  C.AddArg();
  C.AddToken(toSymbol, El("i"));
  ASSERT_EQ(C.OpenCallCount(), 2);
  // Both open calls are dropped without a record, the outer one included, although its format text
  // was already complete.
  C.AbandonOpenCalls();
  EXPECT_FALSE(C.HasOpenCalls());
  EXPECT_EQ(C.Current(), nullptr);
  EXPECT_TRUE(C.Calls().empty());

  // Module B: its call is recorded on its own, not inside A's leftovers.
  Feed({{toAnsiString, "", "%f"}}, {{{toSymbol, "d"}}});
  ASSERT_EQ(C.Calls().size(), 1u);
  EXPECT_EQ(C.Calls()[0].FormatText, "%f");
  ASSERT_EQ(C.Calls()[0].Args.size(), 1u);
  EXPECT_EQ(C.Calls()[0].Args[0].ArgType, atFloat);
  EXPECT_EQ(C.Calls()[0].Args[0].Segment.TokenCount, 1);

  // Calls finished before the error stay.
  C.BeginCall(Format, TLoc{0, 5});
  C.AbandonOpenCalls();
  EXPECT_EQ(C.Calls().size(), 1u);
}

TEST_F(FormatCalls, RemembersTheFirstTwoSysUtilsFormatFunctionsOfTheRun) {
  // The name is in capitals and the unit is passed as "sysutils" below, so neither comparison may
  // depend on case.
  TPascalFunction* Second = FunctionOf("FORMAT", nullptr);
  TPascalFunction* Third = FunctionOf("Format", nullptr);
  TPascalFunction* Elsewhere = FunctionOf("Format", nullptr);
  TPascalFunction* Other = FunctionOf("FormatFloat", nullptr);
  // The wrong name and the wrong unit are offered before Second. If either were accepted, it would
  // take the second place and Second would be refused.
  C.NoteFunctionDeclared(Other, "SysUtils");
  C.NoteFunctionDeclared(Elsewhere, "MyUnit");
  C.NoteFunctionDeclared(Second, "sysutils");
  // The name and unit fit, but Format from the fixture and Second already hold both places.
  C.NoteFunctionDeclared(Third, "SysUtils");
  EXPECT_TRUE(C.IsFormatCallToCollect(Format, TLoc{0, 1}));
  EXPECT_TRUE(C.IsFormatCallToCollect(Second, TLoc{0, 1}));
  EXPECT_FALSE(C.IsFormatCallToCollect(Third, TLoc{0, 1}));
  EXPECT_FALSE(C.IsFormatCallToCollect(Elsewhere, TLoc{0, 1}));
  EXPECT_FALSE(C.IsFormatCallToCollect(Other, TLoc{0, 1}));
  EXPECT_FALSE(C.IsFormatCallToCollect(nullptr, TLoc{0, 1}));

  // Another run has its own collector and routines.
  kivtest::TTestModel Other2;
  EXPECT_FALSE(FormatCallsOf(Other2.G).IsFormatRoutine(Format));
  EXPECT_NE(&FormatCallsOf(Other2.G), &C);
}

TEST_F(FormatCalls, HugeArgumentsAndDeepNestingStayBounded) {
  // A million-token element: only a bounded prefix and the last token are
  // kept, and the classification still sees the whole argument.
  struct TBig {
    TToken Middle;
    TToken Last;
    TFormatArgType Type;
  };
  // Each case begins with PC, so the first token alone would give a wrong type. The float sits in
  // the middle, far past the kept prefix, and must still decide the second case; in the third, the
  // string at the end decides despite the plus.
  for (const TBig& Big : {TBig{toInteger, toInteger, atInteger}, TBig{toFloat, toInteger, atFloat},
                          TBig{toPlus, toAnsiString, atString}}) {
    C.BeginCall(Format, TLoc{0, 1});
    C.AddArg();
    C.AddToken(toSymbol, El("pc"));
    for (int N = 0; N < 1'000'000; ++N) C.AddToken(N == 500'000 ? Big.Middle : toInteger, nullptr);
    C.AddToken(Big.Last, nullptr);
    // The count covers dropped tokens too: PC, the million in the loop and the last one make
    // 1,000,002.
    EXPECT_EQ(C.ArgTokenCount(), 1'000'002);
    C.EndCall();
    const TFormatArg& A = C.Calls().back().Args.at(0);
    EXPECT_LE(A.Segment.Tokens.size(), static_cast<size_t>(kMaxSegmentTokens));
    // The two lists run in parallel, so shortening one must shorten the other.
    EXPECT_EQ(A.Segment.Tokens.size(), A.Segment.Elements.size());
    EXPECT_EQ(A.Segment.Tokens.back(), Big.Last);
    EXPECT_EQ(A.ArgType, Big.Type);
  }
  // A pointer with arithmetic far beyond what is kept still reads as a number.
  C.BeginCall(Format, TLoc{0, 1});
  C.AddArg();
  C.AddToken(toSymbol, El("pi"));
  // The argument begins and ends with a pointer, so without the plus at position 600 it would not
  // read as a number.
  for (int N = 0; N < 1000; ++N) C.AddToken(N == 600 ? toPlus : toAnsiString, nullptr);
  C.AddToken(toSymbol, El("pi"));
  C.EndCall();
  EXPECT_EQ(C.Calls().back().Args.at(0).ArgType, atInteger);

  // A million array elements: a bounded number is kept.
  C.BeginCall(Format, TLoc{0, 1});
  for (int N = 0; N < 1'000'000; ++N) {
    C.AddArg();
    C.AddToken(toInteger, nullptr);
  }
  C.EndCall();
  // ArgCount goes on past the limit, so the true number of arguments is known even though Args
  // holds only the first part.
  EXPECT_EQ(C.Calls().back().ArgCount, 1'000'000);
  EXPECT_EQ(C.Calls().back().Args.size(), static_cast<size_t>(kMaxFormatArgs));

  // 100,000 nested calls: the innermost ones are counted, not recorded, and
  // every close finds its open.
  const size_t Before = C.Calls().size();
  for (int N = 0; N < 100'000; ++N) {
    C.BeginCall(Format, TLoc{0, N});
    C.AddArg();
    C.AddToken(toInteger, nullptr);
  }
  EXPECT_EQ(C.OpenCallCount(), 100'000);
  // Closes run from the innermost call outwards. Those beyond the limit must only lower the count,
  // or the outer calls would be closed too early.
  for (int N = 0; N < 100'000; ++N) C.EndCall();
  EXPECT_FALSE(C.HasOpenCalls());
  EXPECT_EQ(C.Calls().size() - Before, static_cast<size_t>(kMaxOpenFormatCalls));
  // The outermost call, opened with N = 0, closes last and so is the last record.
  EXPECT_EQ(C.Calls().back().Loc, (TLoc{0, 0}));

  // The same depth abandoned by an error.
  for (int N = 0; N < 100'000; ++N) C.BeginCall(Format, TLoc{0, N});
  C.AbandonOpenCalls();
  EXPECT_FALSE(C.HasOpenCalls());
  C.EndCall();  // an unmatched close changes nothing
  // Neither the abandoned calls nor the unmatched close added a record, so the difference is the
  // same as before.
  EXPECT_EQ(C.Calls().size() - Before, static_cast<size_t>(kMaxOpenFormatCalls));
}

}  // namespace
}  // namespace kiv
