// The statement token buffer: windows, delivery and look-ahead, the
// assignment analysis, call and generic look-ahead, duplicate statements.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/AnalysisGlobals.h"
#include "source/StatementBuffer.h"

namespace kiv {
namespace {

// A module that records what the buffer reports.
class TFakeModule : public IRecordedModule {
 public:
  std::map<int32_t, std::string> LineTexts;
  bool Suppression = false;
  std::vector<int32_t> SuppressedLines;
  std::vector<TDuplicateLine> Duplicates;

  int32_t RecordedModuleIndex() const override { return 7; }
  std::string_view RecordedLineText(int32_t Line) const override {
    const auto It = LineTexts.find(Line);
    return It == LineTexts.end() ? std::string_view("code") : std::string_view(It->second);
  }
  bool SuppressionEnabled() const override { return Suppression; }
  bool IsReportSuppressedAt(int32_t Line, uint8_t Section, uint8_t Check) const override {
    EXPECT_EQ(Section, 4);
    EXPECT_EQ(Check, 47);
    return std::find(SuppressedLines.begin(), SuppressedLines.end(), Line) != SuppressedLines.end();
  }
  void AddDuplicateLine(const TDuplicateLine& Duplicate) override { Duplicates.push_back(Duplicate); }
};

// Every case runs twice: the buffer reading from the tokenizer, and
// replaying a token stream recorded from it.
class StatementBufTest : public ::testing::TestWithParam<bool> {
 protected:
  TKeywords Keywords{119};
  TUTF8Tokenizer Tokenizer{Keywords, 119};
  TStringTable Names{false};
  std::unique_ptr<TStatementBuf> Buf = std::make_unique<TStatementBuf>(Tokenizer, Names);
  std::string Source;
  TTokenStream Stream;

  void Load(std::string Text) {
    Source = std::move(Text);
    Tokenizer.SetSource(std::string_view(Source));
    if (GetParam()) {
      Stream.Record(Tokenizer);
      Buf->Attach(Stream);
    } else {
      Buf->Reset();
    }
  }
  // Delivers tokens until the current one has the given text.
  void DeliverThrough(std::string_view Text) {
    TToken Kind;
    uint8_t Id;
    std::string_view T;
    int32_t Line;
    for (int Guard = 0; Guard < 100; ++Guard) {
      Buf->NextToken(Kind, Id, T, Line);
      if (T == Text) return;
      ASSERT_NE(Kind, toEndOfFile) << "no token " << Text;
    }
  }
  std::vector<int32_t> RightSide() const {
    const auto& R = Buf->GetRightSideNames();
    return {R.begin(), R.end()};
  }
};

TEST_P(StatementBufTest, AssignmentWindow) {
  Load("a := b + c.d; e");
  Buf->Fill();
  EXPECT_EQ(Buf->GetCount(), 8);
  EXPECT_EQ(Buf->GetRemaining(), 8);
  EXPECT_EQ(Buf->GetCurrent(), -1);
  EXPECT_EQ(Buf->AssignmentMarker(), 1);
  EXPECT_EQ(Buf->GetAssignPos(), 1);
  EXPECT_EQ(Buf->GetTargetPos(), 0);
  EXPECT_EQ(RightSide(), (std::vector<int32_t>{6, 2}));
  EXPECT_EQ(Buf->KindAt(7), toSemicolon);
  EXPECT_EQ(Buf->ColumnAt(4), 9);

  Buf->Fill();  // "e" and the end of input
  EXPECT_EQ(Buf->GetCount(), 2);
  EXPECT_EQ(Buf->AssignmentMarker(), 2);
  EXPECT_EQ(Buf->GetAssignPos(), -1);
  EXPECT_EQ(Buf->GetTargetPos(), -1);
  EXPECT_TRUE(RightSide().empty());
}

TEST_P(StatementBufTest, AssignmentTargets) {
  const struct {
    const char* Source;
    int32_t Target;
  } Cases[] = {{"a[i] := x;", 0},          {"a.b := x;", 2},     {"p^ := x;", 0},
               {"f(x).y[1, 2] := z;", 5}, {"1 := x;", -1},
               // A name alone in parentheses that open the statement is the
               // target, as without them; a member after them is.
               {"(a)[i] := x;", 1},       {"((a))[i] := x;", 2}, {"(o.a)[i] := x;", 3},
               {"(p^).b := x;", 5},       {"(a + b)[i] := x;", -1}};
  for (const auto& C : Cases) {
    Load(C.Source);
    Buf->Fill();
    EXPECT_EQ(Buf->GetTargetPos(), C.Target) << C.Source;
  }
}

// A name, dotted or dereferenced, alone in as many parentheses as wrap it:
// where its last name stands, how many ")" close it, what comes after.
TEST_P(StatementBufTest, BareGroups) {
  const struct {
    const char* Source;
    int32_t Name, Closes, After;
  } Cases[] = {{"(a)[i];", 1, 1, 3},      {"((a))^;", 2, 2, 5},    {"(a.b.c).d;", 5, 1, 7},
               {"(p^)^[i];", 1, 1, 4},    {"(a^.b^).c;", 4, 1, 7}, {"(a + b)[i];", -1, 0, -1},
               {"(f(x))[i];", -1, 0, -1}, {"((a) + b);", -1, 0, -1}, {"(nil)^;", -1, 0, -1},
               {"(a.)^;", -1, 0, -1},     {"a[i];", -1, 0, -1},    {"((a)", -1, 0, -1}};
  for (const auto& C : Cases) {
    Load(C.Source);
    Buf->Fill();
    const TStatementBuf::TBareGroup G = Buf->BareGroupAt(0);
    EXPECT_EQ(G.Name, C.Name) << C.Source;
    EXPECT_EQ(G.Closes, C.Closes) << C.Source;
    EXPECT_EQ(G.After, C.After) << C.Source;
  }
}

// The name and ":=" of a named argument of a call through a Variant leave
// the window; an enumeration's "(Lo := 1)" and a statement's own ":=" stay.
TEST_P(StatementBufTest, NamedArgumentsLeaveTheWindow) {
  const struct {
    const char* Source;
    const char* Window;
    uint8_t Marker;
  } Cases[] = {{"d.SaveAs(FileName := n, Copies := 2);", "d . SaveAs ( n , 2 ) ;", 2},
               {"a := v.Close(Save := False);", "a := v . Close ( False ) ;", 1},
               {"v.Items[1](Mode := f(k), 3);", "v . Items [ 1 ] ( f ( k ) , 3 ) ;", 2},
               {"v.Open(x, Mode := (a + b));", "v . Open ( x , ( a + b ) ) ;", 2},
               {"E = (Lo := 1, Hi := 2);", "E = ( Lo := 1 , Hi := 2 ) ;", 1},
               {"(a) := b;", "( a ) := b ;", 1}};
  for (const auto& C : Cases) {
    Load(C.Source);
    Buf->Fill();
    std::string Window;
    for (int32_t I = 0; I < Buf->GetCount() && Buf->KindAt(I) != toEndOfFile; ++I)
      Window += (Window.empty() ? "" : " ") + std::string(Buf->TextAt(I));
    EXPECT_EQ(Window, C.Window) << C.Source;
    EXPECT_EQ(Buf->AssignmentMarker(), C.Marker) << C.Source;
  }
}

// A statement longer than a window goes on in the next: a named argument
// there, of a call opened in the window before (v.Exec(q := 'a' + ...,
// Copies := 2)) or of one opened in the same window after a nested call that
// filled the first (v.Run(f(1, ...), Mode := 3)), leaves the window too.
TEST_P(StatementBufTest, NamedArgumentsPastAWindowLeaveIt) {
  const struct {
    std::string Head;
    const char* Tail;
    const char* Window;
  } Cases[] = {{"v.Exec(q := 'a'", ", Copies := 2, Name := n);", ", 2 , n ) ;"},
               {"v.Run(f(1", "), Mode := 3);", ") , 3 ) ;"}};
  for (const auto& C : Cases) {
    std::string Text = C.Head;
    for (int32_t I = 0; I < TStatementBuf::kWindowSize / 2 + 8; ++I) Text += " + 1";
    Load(Text + C.Tail);
    // The statement takes two windows.
    Buf->Fill();
    ASSERT_NE(Buf->KindAt(Buf->GetCount() - 1), toSemicolon) << C.Tail;
    Buf->Fill();
    std::string Window;
    const int32_t From = std::max(0, Buf->GetCount() - 8);
    for (int32_t I = From; I < Buf->GetCount() && Buf->KindAt(I) != toEndOfFile; ++I)
      if (Window.size() > 0 || Buf->KindAt(I) == toComma || Buf->KindAt(I) == toRightPar)
        Window += (Window.empty() ? "" : " ") + std::string(Buf->TextAt(I));
    EXPECT_EQ(Window, C.Window) << C.Tail;
    EXPECT_EQ(Buf->AssignmentMarker(), 2) << C.Tail;
  }
}

TEST_P(StatementBufTest, StatementsStopAtSemicolonsAndKeywords) {
  Load("if x then y := 1; while a do begin b end else case c of asm");
  const std::vector<int32_t> Counts = {3, 4, 3, 1, 2, 1, 3, 1, 1};
  for (const int32_t Count : Counts) {
    Buf->Fill();
    EXPECT_EQ(Buf->GetCount(), Count) << Buf->TextAt(0);
  }
  EXPECT_EQ(Buf->KindAt(0), toEndOfFile);
}

TEST_P(StatementBufTest, LongStatementsComeInWindowsOf4096) {
  std::string Text;
  for (int I = 0; I < 4999; ++I) Text += "w ";
  Load(Text);
  Buf->Fill();
  EXPECT_EQ(Buf->GetCount(), 4096);
  Buf->Fill();
  EXPECT_EQ(Buf->GetCount(), 904);
  EXPECT_EQ(Buf->KindAt(903), toEndOfFile);
}

TEST_P(StatementBufTest, DeliveryAndPeeks) {
  Load("Foo := 1;\n  Bar");
  TToken Kind;
  uint8_t Id;
  std::string_view Text;
  int32_t Line;
  EXPECT_EQ(Buf->PeekSubkind(), 0);  // nothing buffered, no fill
  EXPECT_EQ(Buf->GetCount(), 0);
  Buf->PeekToken(Kind, Text);        // fills
  EXPECT_EQ(Text, "Foo");
  EXPECT_EQ(Buf->GetCount(), 4);
  Buf->NextToken(Kind, Id, Text, Line);
  EXPECT_EQ(Text, "Foo");
  EXPECT_EQ(Buf->GetCurrent(), 0);
  EXPECT_TRUE(Buf->IsBeforeAssignment());
  EXPECT_TRUE(Buf->IsAssignmentTarget());
  Buf->PeekKind(Kind, Id);
  EXPECT_EQ(Kind, toAssignment);
  Buf->NextToken(Kind, Id, Text, Line);
  EXPECT_TRUE(Buf->IsBeforeAssignment());  // the ":=" itself
  Buf->NextToken(Kind, Id, Text, Line);
  EXPECT_TRUE(Buf->IsAfterAssignment());
  EXPECT_FALSE(Buf->IsBeforeAssignment());
  std::string_view Look;
  Buf->LookAhead(0, Kind, Look);
  EXPECT_EQ(Kind, toSemicolon);
  Buf->LookAhead(1, Kind, Look);  // beyond the window: nothing, and no fill
  EXPECT_EQ(Kind, toNone);
  EXPECT_EQ(Look, "");
  EXPECT_EQ(Buf->GetCount(), 4);
  Buf->NextToken(Kind, Id, Text, Line);
  EXPECT_TRUE(Buf->IsExhausted());
  EXPECT_EQ(Buf->PeekSubkind(), 0);
  EXPECT_EQ(Buf->PeekLine(), 1);     // fills the next statement
  EXPECT_EQ(Buf->GetCount(), 2);
  Buf->CurrentToken(Kind, Id, Text, Line);  // nothing delivered since the fill
  EXPECT_EQ(Kind, toNone);
  Buf->NextToken(Kind, Id, Text, Line);
  EXPECT_EQ(Text, "Bar");
  EXPECT_EQ(Buf->GetCurrentLine(), 1);
  EXPECT_EQ(Buf->GetPreviousLine(), 0);
  Buf->CurrentToken(Kind, Id, Text, Line);
  EXPECT_EQ(Text, "Bar");
  EXPECT_EQ(Line, 1);
  Buf->LookAhead(0, Kind, Look);  // the end of input counts as nothing
  EXPECT_EQ(Kind, toNone);
  EXPECT_EQ(Buf->GetRemaining(), 1);
}

TEST_P(StatementBufTest, PeekNameIdInternsTheLowerCasedText) {
  Load("FooBar; foobar; x");
  TToken Kind;
  uint8_t Id;
  std::string_view Text;
  int32_t Line;
  const int32_t First = Buf->PeekNameId(Kind);
  EXPECT_EQ(Kind, toSymbol);
  EXPECT_EQ(Names.GetString(First), "foobar");
  Buf->NextToken(Kind, Id, Text, Line);
  Buf->NextToken(Kind, Id, Text, Line);
  EXPECT_EQ(Buf->PeekNameId(Kind), First);
}

TEST_P(StatementBufTest, SkipsStopWhereTheyShould) {
  Load("a b c; d");
  Buf->Fill();
  Buf->SkipTo(100);  // beyond the window: stops at its end
  EXPECT_EQ(Buf->GetCurrent(), 3);
  EXPECT_TRUE(Buf->IsExhausted());

  Load("unit u; interface uses a; implementation end.");
  EXPECT_TRUE(Buf->SkipToImplementation());
  TToken Kind;
  uint8_t Id;
  std::string_view Text;
  int32_t Line;
  Buf->CurrentToken(Kind, Id, Text, Line);
  EXPECT_EQ(Id, kwImplementation);

  Load("program p; begin end.");
  EXPECT_FALSE(Buf->SkipToImplementation());
  Buf->CurrentToken(Kind, Id, Text, Line);
  EXPECT_EQ(Kind, toEndOfFile);
}

TEST_P(StatementBufTest, AssignmentTargetAndCloseParen) {
  Load("p^ := f(x).y;");
  DeliverThrough("p");
  EXPECT_FALSE(Buf->IsAssignmentTarget());  // dereferenced
  Load("a.b := f(x).y;");
  DeliverThrough("a");
  EXPECT_FALSE(Buf->IsAssignmentTarget());
  DeliverThrough("b");
  EXPECT_TRUE(Buf->IsAssignmentTarget());
  EXPECT_FALSE(Buf->FollowsCloseParen());
  DeliverThrough("y");
  EXPECT_FALSE(Buf->IsAssignmentTarget());
  EXPECT_TRUE(Buf->FollowsCloseParen());
}

// The names the target is reached through reach it; a name in an index or
// an argument list on the way, or on the right side, does not.
TEST_P(StatementBufTest, NamesThatReachTheAssignmentTarget) {
  Load("a[i].b(c).d := e;");
  for (const auto& [Name, Reaches] : {std::pair{"a", true}, std::pair{"i", false}, std::pair{"b", true},
                                      std::pair{"c", false}, std::pair{"d", true}, std::pair{"e", false}}) {
    DeliverThrough(Name);
    EXPECT_EQ(Buf->ReachesAssignmentTarget(), Reaches) << Name;
  }
  Load("f(a);");
  DeliverThrough("a");
  EXPECT_FALSE(Buf->ReachesAssignmentTarget());  // no assignment
}

TEST_P(StatementBufTest, CountCallArguments) {
  const struct {
    const char* Source;
    int32_t Args;
  } Cases[] = {
      {"Foo(a, b(c, d), e);", 3}, {"Foo();", 0},        {"Foo;", 0},           {"Foo(a)[1];", 1},
      {"Foo(a[1, 2], b);", 2},    {"Foo.Bar(x);", 0},   {"Foo + (a, b);", 0}, {"Foo(TList<A, B>.Create);", 1},
      {"Foo(not a, b);", 2},      {"Foo(a, b", 2},
      // A comparison ends the name's call: what is in parentheses after it
      // is the other operand.
      {"Foo = (a);", 0},          {"Foo <> (a);", 0},   {"Foo < (a);", 0},    {"Foo >= (a shl b);", 0},
      // The type arguments of a generic routine come before its arguments.
      {"Foo<string>(a);", 1},     {"Foo<Integer, string>(a, b);", 2}, {"Foo<TPair<string, Integer>>(a);", 1},
      {"Foo<System.string>;", 0},
      // A "<" that no list of types follows up to a ">" compares, and so
      // does a ">" alone.
      {"Foo(i < 2, True);", 2},   {"Foo(i < j, True);", 2}, {"Foo(i < 2, j > 3, k);", 3},
      {"Foo(i < j, j > 3, k);", 3}, {"Foo(i < j, j >= k, l);", 3}, {"Foo(a < b, c > d);", 2},
      {"Foo(a > -1, b);", 2},
      {"Foo(Default(TPair<K, V>), a);", 2}, {"Foo(TFoo<A>.Create, Bar<T>(x), a < b);", 3},
      {"Foo(x is TList<A, B>, a);", 2},
  };
  for (const auto& C : Cases) {
    Load(C.Source);
    DeliverThrough("Foo");
    EXPECT_EQ(Buf->CountCallArguments(), C.Args) << C.Source;
  }
  // Counted from the "<" of the type arguments as well.
  Load("Foo<string>(a);");
  DeliverThrough("<");
  EXPECT_EQ(Buf->CountCallArguments(), 1);
  // An anonymous method's body ends the window inside the list: a replayed
  // stream shows the arguments after it, the tokenizer only those before.
  const struct {
    const char* Source;
    int32_t Replayed;
    int32_t Read;
  } Beyond[] = {
      {"Foo(procedure begin Bar(x, y); end, a);", 2, 1},
      {"Foo(function: Integer begin case k of 1, 2: Result := 0; end; end, a, b);", 3, 1},
      {"Foo(procedure procedure Inner; begin end; begin try Inner; finally end; end, a);", 2, 1},
      {"Foo(a, procedure begin end, b);", 3, 2},
      {"Foo(procedure begin", 1, 1},
  };
  for (const auto& C : Beyond) {
    Load(C.Source);
    DeliverThrough("Foo");
    EXPECT_EQ(Buf->CountCallArguments(), GetParam() ? C.Replayed : C.Read) << C.Source;
  }
  // Right after a fill the call begins at the first token.
  Load("Foo(a, b);");
  Buf->Fill();
  EXPECT_EQ(Buf->CountCallArguments(), 2);
  EXPECT_EQ(Buf->GetCurrent(), 0);
  EXPECT_EQ(Buf->GetRemaining(), Buf->GetCount() - 1);
}

TEST_P(StatementBufTest, GenericLists) {
  const struct {
    const char* Source;
    int32_t Params;
  } Cases[] = {
      {"TFoo<A, B> = class", 2}, {"TFoo<T: class, constructor> = class", 1}, {"TFoo<A; B> = record", 2},
      {"TFoo<TBar<X, Y>, Z>;", 2}, {"TFoo;", 0}, {"TFoo<", 1},  // "<" and the end of input
  };
  for (const auto& C : Cases) {
    Load(C.Source);
    DeliverThrough("TFoo");
    EXPECT_EQ(Buf->CountGenericParams(), C.Params) << C.Source;
  }

  int32_t Arity = 0;
  Load("x := TFoo<A, B.C>.Create;");
  DeliverThrough("TFoo");
  EXPECT_TRUE(Buf->IsGenericArgList(Arity, true));
  EXPECT_EQ(Arity, 2);
  Load("x := a < b + c;");
  DeliverThrough("a");
  EXPECT_FALSE(Buf->IsGenericArgList(Arity, true));
  Load("x := TFoo<>;");
  DeliverThrough("TFoo");
  EXPECT_FALSE(Buf->IsGenericArgList(Arity, true));

  int32_t Index = -1;
  Load("x := TFoo<A<B>>.Create;");
  DeliverThrough("<");
  EXPECT_TRUE(Buf->FindGenericCloseBeforeDot(Index));
  EXPECT_EQ(Index, 8);
  Load("x := TFoo<A<B>>;");
  DeliverThrough("<");
  EXPECT_FALSE(Buf->FindGenericCloseBeforeDot(Index));
}

class StatementBufDuplicatesTest : public StatementBufTest {
 protected:
  TFakeModule Module;

  std::vector<int32_t> DuplicatesOf(std::string Text) {
    Module.Duplicates.clear();
    Load(std::move(Text));
    Buf->CheckDuplicates = true;
    Buf->Module = &Module;
    for (int Guard = 0; Guard < 100; ++Guard) {
      Buf->Fill();
      if (Buf->KindAt(Buf->GetCount() - 1) == toEndOfFile) break;
    }
    std::vector<int32_t> Lines;
    for (const TDuplicateLine& D : Module.Duplicates) {
      EXPECT_EQ(D.ModuleIndex, 7);
      Lines.push_back(D.Line);
    }
    return Lines;
  }
};

TEST_P(StatementBufDuplicatesTest, RepeatedStatements) {
  using L = std::vector<int32_t>;
  EXPECT_EQ(DuplicatesOf("x := x + 1;\nx := x + 1;\ny := 2;\n"), L{1});
  EXPECT_EQ(DuplicatesOf("x := x + 1;\nX := x + 1;\n"), L{1});
  EXPECT_EQ(DuplicatesOf("s := 'a';\ns := 'A';\n"), L{});
  EXPECT_EQ(DuplicatesOf("s := 'a';\ns := 'a';\n"), L{1});
  EXPECT_EQ(DuplicatesOf("x := 1;\nx := 1;\nx := 1;\n"), (L{1, 2}));
  EXPECT_EQ(DuplicatesOf(";\n;\n;\n"), L{});   // one-token statements
  EXPECT_EQ(DuplicatesOf("x := 1;\nx := 1"), L{});  // the second ends with the input
  EXPECT_EQ(DuplicatesOf("x := 1;\ny := 1;\n"), L{});
}

TEST_P(StatementBufDuplicatesTest, EndLinesAndSuppression) {
  using L = std::vector<int32_t>;
  Module.LineTexts[1] = "  END;  ";
  EXPECT_EQ(DuplicatesOf("x := 1;\nx := 1;\n"), L{});
  Module.LineTexts.clear();

  Module.SuppressedLines = {1};
  EXPECT_EQ(DuplicatesOf("x := 1;\nx := 1;\n"), L{1});  // suppression comments not honoured
  Module.Suppression = true;
  EXPECT_EQ(DuplicatesOf("x := 1;\nx := 1;\n"), L{});
  Module.SuppressedLines = {0};  // at the previous statement
  EXPECT_EQ(DuplicatesOf("x := 1;\nx := 1;\n"), L{});
  Module.SuppressedLines = {5};
  EXPECT_EQ(DuplicatesOf("x := 1;\nx := 1;\n"), L{1});
}

TEST_P(StatementBufDuplicatesTest, OnlyWhileCheckingAndNotAcrossSources) {
  Load("x := 1;\nx := 1;\n");
  Buf->Module = &Module;
  Buf->Fill();
  Buf->Fill();
  EXPECT_TRUE(Module.Duplicates.empty());

  Load("x := 1;");
  Buf->CheckDuplicates = true;
  Buf->Fill();
  Load("x := 1;");  // a new source: the window was reset
  Buf->Fill();
  EXPECT_TRUE(Module.Duplicates.empty());
}

// A line too long for the tokenizer: the tokens before it come, then the
// error, then the end of the input, from the tokenizer and from a replay.
TEST_P(StatementBufTest, TokenizerErrorComesWhereTheTokenizerRaisedIt) {
  Load("a;\n" + std::string(70000, 'c') + "\nb;");
  TToken Kind;
  uint8_t Id;
  std::string_view Text;
  int32_t Line;
  Buf->NextToken(Kind, Id, Text, Line);
  EXPECT_EQ(Text, "a");
  Buf->NextToken(Kind, Id, Text, Line);
  EXPECT_EQ(Kind, toSemicolon);
  try {
    Buf->NextToken(Kind, Id, Text, Line);
    ADD_FAILURE() << "no error";
  } catch (const EOwnHandledError& E) {
    EXPECT_EQ(std::string(E.what()), "Line too long in  on line 2");
  }
  Buf->NextToken(Kind, Id, Text, Line);
  EXPECT_EQ(Kind, toEndOfFile);
}

INSTANTIATE_TEST_SUITE_P(FromTokenizerAndStream, StatementBufTest, ::testing::Bool());
INSTANTIATE_TEST_SUITE_P(FromTokenizerAndStream, StatementBufDuplicatesTest, ::testing::Bool());

}  // namespace
}  // namespace kiv
