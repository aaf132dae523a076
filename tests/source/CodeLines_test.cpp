// The line pre-scan: statuses, rewritten texts, conditional code,
// suppression comments, resource directives and the errors it reports.
#include "source/CodeLines.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/AnalysisGlobals.h"
#include "source/Directives.h"
#include "source/ParserOptions.h"
#include "source/SourceFiles.h"
#include "source/SourceModules.h"

namespace {

using kiv::TCompilerTarget;

// One module "T" (file "C:\src\T.pas") whose lines are given directly.
struct TScan {
  kiv::TAnalysisGlobals Globals;
  std::unique_ptr<kiv::TDirectiveHandler> Directives;
  kiv::TSourceModule* Module = nullptr;

  // Alignment, when given, takes the place of the alignment entry of the
  // run's switches.
  TScan(const std::vector<std::string>& Lines, TCompilerTarget Target = 119, const std::string& Defines = "",
        const std::string& Alignment = "") {
    Globals.Settings.Target = Target;
    Globals.Settings.ReportMissingIncludes = false;
    Globals.Settings.SuppressionEnabled = true;
    Globals.Settings.SuppressionMarker = "VRTOFF";
    kiv::TSourceModuleList& Modules = kiv::InstallSourceModules(Globals);
    Modules.ReportCodeToSection = [](std::string_view Code) -> uint8_t {
      return Code == "CONV" ? 8 : Code == "OPTI" ? 5 : 0;
    };
    kiv::TParserOptions Options;
    kiv::CreateSwitchList(Options);
    kiv::SetDefaults(Options, true);
    if (!Alignment.empty())
      for (int32_t I = 0; I < Options.Switches->GetCount(); ++I)
        if (kiv::TDirectiveHandler::RecordAlignOf(Options.Switches->Get(I)) != 0) {
          Options.Switches->Delete(I);
          Options.Switches->Add(Alignment);
          break;
        }
    Directives = std::make_unique<kiv::TDirectiveHandler>(Defines, Options.Switches, "", Target, &Globals);
    Module = &kiv::TSourceModule::Create(Modules, 0, nullptr, nullptr, "C:\\src", "C:\\src\\T.pas", "T",
                                         Directives.get(), kiv::mkUnit);
    Module->FileList.Add("C:\\src\\T.pas");
    for (size_t I = 0; I < Lines.size(); ++I) Module->Lines.AddLine(Lines[I], 0, static_cast<int32_t>(I));
  }
  kiv::TCodeLines& Lines() { return Module->Lines; }
  std::vector<uint8_t> Statuses() {
    std::vector<uint8_t> Out;
    for (int32_t I = 0; I < Lines().Count(); ++I) Out.push_back(Lines().StatusAt(I));
    return Out;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> Out;
    for (int32_t I = 0; I < Lines().Count(); ++I) Out.emplace_back(Lines().LineTextAt(I));
    return Out;
  }
  // The message of the error the scan raises; empty when none.
  std::string ScanError() {
    try {
      Lines().ScanLines();
    } catch (const kiv::EOwnHandledError& E) {
      return E.what();
    }
    return std::string();
  }
};

struct TStatusCase {
  const char* Name;
  std::vector<std::string> Source;
  int Target;
  const char* Defines;
  std::vector<uint8_t> Statuses;
  std::vector<std::string> Texts;
};

enum : uint8_t { B = 0, PI = 1, I = 2, C = 3, CS = 4, PCS = 5, CA = 6, CC = 7, CSl = 8, PCA = 9, PCC = 10, PCSl = 11 };

TEST(PreScan, StatusesAndTexts) {
  const TStatusCase Cases[] = {
      {"comment inside a line", {"a := 1; { c } b;"}, 119, "", {PCC}, {"a := 1;   b;"}},
      {"comment before the final dot", {"end{ c }.", "gone"}, 119, "", {PCC}, {"end."}},
      {"three-line comment", {"x := 1; { one", "two", "three } y;", "{ a", "b }"}, 119, "",
       {PCC, CC, PCC, CC, CC}, {"x := 1; ", "", " y;", "", ""}},
      {"asterisk comment", {"(* a *)", "x (* b", "c *)"}, 119, "", {CA, PCA, CA}, {" ", "x ", ""}},
      {"punctuation only", {");", "x;", "  "}, 119, "", {B, C, B}, {");", "x;", "  "}},
      {"string as ShortString under H-",
       {"{$H-}", "var s: string;", "t: string[10];", "u: string = 'a';", "w: mystring;", "{$H+} v: string;"},
       119, "", {B, C, C, C, C, C},
       {" ", "var s: ShortString;", "t: string[10];", "u: ShortString = 'a';", "w: mystring;", "  v: string;"}},
      // Only a "[" right after the word opens a length: one further on indexes the operand of a cast.
      {"string cast under H- with an index in its operand",
       {"{$H-}", "s := string(P[I]);", "t: string [4];", "u := string(PAnsiChar(@P[I]));", "v: string", "  [4];"},
       119, "", {B, C, C, C, C, C},
       {" ", "s := ShortString(P[I]);", "t: string [4];", "u := ShortString(PAnsiChar(@P[I]));", "v: string",
        "  [4];"}},
      {"line comment", {"x := 1; // note", "// only a note", "y := '//';"}, 119, "", {PCSl, CSl, C},
       {"x := 1;", "", "y := '//';"}},
      {"no line comments before Delphi 2", {"x := 1; // note", "{$H-} s: string;"}, 1, "", {C, C},
       {"x := 1; // note", "  s: string;"}},
      {"multi-line literal", {"s := '''", "{ text, not a comment }", "'''; // c"}, 107, "", {C, C, PCSl},
       {"s := '''", "{ text, not a comment }", "''';"}},
      // As the tokenizer reads it: only the opening run at a line's start closes.
      {"multi-line literal closes at a line's start", {"s := '''", "a ''' { text }", "  '''; { c }"}, 107, "",
       {C, C, PCC}, {"s := '''", "a ''' { text }", "  ''';  "}},
      {"no multi-line literal before Delphi 12", {"s := '''", "{ a comment }"}, 106, "", {C, CC}, {"s := '''", " "}},
      {"active branch", {"{$IFDEF DEBUG}", "a;", "{$ELSE}", "b;", "{$ENDIF}", "c;"}, 119, "DEBUG",
       {B, C, I, I, B, C}, {" ", "a;", " ", "  ", " ", "c;"}},
      {"inactive branch", {"{$IFDEF DEBUG}", "a; { x }", "{$ELSE}", "b;", "{$ENDIF}", "c;"}, 119, "",
       {I, I, B, C, B, C}, {" ", "    ", " ", "b;", " ", "c;"}},
      {"inactive part of a line", {"a; {$IFDEF X} b; {$ENDIF}", "x; {$IFDEF X} 'lit' {$ENDIF} y;"}, 119, "",
       {PI, C}, {"a;       ", "x;           y;"}},
      {"final end", {"begin", "end.", "trailing {"}, 119, "", {C, C}, {"begin", "end."}},
      {"not a final end", {"Send.", "x&end.", "a.end.", "rest"}, 119, "", {C, C, C}, {"Send.", "x&end.", "a.end."}},
      {"truncated literal", {"x := 'abc"}, 119, "", {C}, {"x := 'abc"}},      // Runs of quotes inside a line are literals of doubled quotes; what
      // follows them is code again, and a comment a comment.
      {"runs of quotes", {"s := '''''''' + x; { c }", "t := '''''' { c }", "u := ''''' { '' } y;"}, 119, "",
       {PCC, PCC, C}, {"s := '''''''' + x;  ", "t := ''''''  ", "u := ''''' { '' } y;"}},
  };
  for (const TStatusCase& Case : Cases) {
    TScan Scan(Case.Source, static_cast<TCompilerTarget>(Case.Target), Case.Defines);
    EXPECT_EQ(Scan.ScanError(), "") << Case.Name;
    EXPECT_EQ(Scan.Statuses(), Case.Statuses) << Case.Name;
    EXPECT_EQ(Scan.Texts(), Case.Texts) << Case.Name;
  }
}

TEST(PreScan, SuppressionComments) {
  TScan Scan({"x := 1; // VRTOFF", "y := 2; // VRTOFF:CONV1;OPTI;XY;NOPE3;CONV9x", "// VRTOFF", "{ VRTOFF }",
              "z := 3; { VRTOFF } w;", "q; {VRTOFF CONVx}", "r; { VRTOFF-OPTI12 }"});
  ASSERT_EQ(Scan.ScanError(), "");
  EXPECT_EQ(Scan.Statuses(), (std::vector<uint8_t>{CS, PCS, CSl, CS, C, CS, PCS}));
  kiv::TCodeLines& L = Scan.Lines();
  EXPECT_TRUE(L.IsLineSuppressed(0));
  EXPECT_FALSE(L.IsLineSuppressed(1));
  EXPECT_TRUE(L.IsLineSuppressed(-1));
  EXPECT_TRUE(L.IsReportSuppressed(1, 8, 1));   // CONV1
  EXPECT_FALSE(L.IsReportSuppressed(1, 8, 2));
  EXPECT_TRUE(L.IsReportSuppressed(1, 5, 7));   // OPTI: every check of the section
  EXPECT_FALSE(L.IsReportSuppressed(1, 4, 1));
  EXPECT_TRUE(L.IsReportSuppressed(6, 5, 12));
  EXPECT_FALSE(L.IsReportSuppressed(6, 5, 1));
  EXPECT_FALSE(L.IsReportSuppressed(0, 8, 1));  // wholly suppressed lines list no reports
  ASSERT_EQ(L.SuppressedLines().size(), 2u);
  EXPECT_EQ(L.SuppressedLines()[0].Reports.size(), 2u);
  EXPECT_EQ(L.CountCodeLines(0, 6), 6);
  EXPECT_TRUE(L.IsBlankOrCommentLine(2));
}

// The record alignment of each line: the run's switch up to the first
// directive that changes it, a directive in inactive code changing nothing.
TEST(PreScan, RecordAlignment) {
  const std::vector<std::string> Source = {"x;", "{$A2}", "{$IFDEF NO}{$A1}{$ENDIF}", "{$H+,A-}", "{$ALIGN 16}"};
  const struct {
    std::string Alignment;
    std::vector<int> Expected;
  } Cases[] = {{"", {8, 2, 2, 1, 16}}, {"A4", {4, 2, 2, 1, 16}}, {"A-", {1, 2, 2, 1, 16}}};
  for (const auto& C : Cases) {
    TScan Scan(Source, 119, "", C.Alignment);
    ASSERT_EQ(Scan.ScanError(), "");
    for (int32_t Pos = 0; Pos < 5; ++Pos)
      EXPECT_EQ(Scan.Lines().RecordAlignAt(Pos), C.Expected[static_cast<size_t>(Pos)]) << C.Alignment << " " << Pos;
  }
}

// The run-time checks of each line: range and overflow checks by their
// short and long switches, two on one line or in a list; a directive in
// inactive code and a resource file named by $R change nothing.
TEST(PreScan, RuntimeChecks) {
  TScan Scan({"x;", "{$R+}", "{$IFDEF NO}{$R-}{$ENDIF}", "{$Q+} {$R-}", "{$RANGECHECKS ON}", "{$R *.res}",
              "{$OVERFLOWCHECKS OFF}", "{$R-,Q+,A4}", "{$Q-,WARN SYMBOL_PLATFORM OFF}"});
  ASSERT_EQ(Scan.ScanError(), "");
  constexpr uint8_t R = kiv::TCodeLines::kRangeChecks, Q = kiv::TCodeLines::kOverflowChecks;
  const std::vector<uint8_t> Expected = {0, R, R, Q, R | Q, R | Q, R, Q, 0};
  for (int32_t Pos = 0; Pos < 9; ++Pos)
    EXPECT_EQ(Scan.Lines().RuntimeChecksAt(Pos), Expected[static_cast<size_t>(Pos)]) << Pos;
}

// Whether typed constants can be written on each line: off where no
// directive was met, by the short and the long switch, in a list; a
// directive in inactive code changes nothing.
TEST(PreScan, WritableConsts) {
  TScan Scan({"x;", "{$J+}", "{$IFDEF NO}{$J-}{$ENDIF}", "{$WRITEABLECONST OFF}", "{$H+,J+}", "{$J-}"});
  ASSERT_EQ(Scan.ScanError(), "");
  const std::vector<bool> Expected = {false, true, true, false, true, false};
  for (int32_t Pos = 0; Pos < 6; ++Pos)
    EXPECT_EQ(Scan.Lines().WritableConstsAt(Pos), Expected[static_cast<size_t>(Pos)]) << Pos;
}

// Whether Boolean expressions are evaluated completely on each line: off
// where no directive was met, by the short and the long switch, in a list;
// a directive in inactive code changes nothing.
TEST(PreScan, CompleteBoolEval) {
  TScan Scan({"x;", "{$B+}", "{$IFDEF NO}{$B-}{$ENDIF}", "{$BOOLEVAL OFF}", "{$H+,B+}", "{$B-}"});
  ASSERT_EQ(Scan.ScanError(), "");
  const std::vector<bool> Expected = {false, true, true, false, true, false};
  for (int32_t Pos = 0; Pos < 6; ++Pos)
    EXPECT_EQ(Scan.Lines().CompleteBoolEvalAt(Pos), Expected[static_cast<size_t>(Pos)]) << Pos;
}

TEST(PreScan, ScopedEnumsAndResourceFiles) {
  TScan Scan({"{$SCOPEDENUMS ON}", "x;", "{ a", "b }", "{$SCOPEDENUMS OFF}", "{$R *.dfm}", "{$R extra}",
              "{$IFDEF NO}{$L x.obj}{$ENDIF}{$L y.obj}"});
  ASSERT_EQ(Scan.ScanError(), "");
  kiv::TCodeLines& L = Scan.Lines();
  const std::vector<bool> Expected = {true, true, false, true, false, false};
  for (int32_t Pos = 0; Pos < 6; ++Pos) EXPECT_EQ(L.ScopedEnumsAt(Pos), Expected[static_cast<size_t>(Pos)]) << Pos;
  EXPECT_TRUE(Scan.Module->HasForm);
  EXPECT_EQ(Scan.Module->FormFile, "T.dfm");
  EXPECT_EQ(Scan.Module->FormExt, ".dfm");
  ASSERT_EQ(Scan.Module->LinkedFiles.GetCount(), 2);
  EXPECT_EQ(Scan.Module->LinkedFiles.Get(0), "extra.res");
  EXPECT_EQ(Scan.Module->LinkedFiles.Get(1), "y.obj");
}

TEST(PreScan, ErrorsNameRowAndFile) {
  struct TErrorCase {
    std::vector<std::string> Source;
    bool ReportMissingIncludes;
    const char* Message;
  };
  const TErrorCase Cases[] = {
      {{"x { never closed", "y"}, false, "Syntax error at row 1 in T"},
      {{"a;", "(*"}, false, "Syntax error at row 2 in T"},
      {{"{$IFDEF"}, false, "Syntax error at row 1 in T"},
      {{"{$H-}", "var s: string"}, false, "Syntax error at row 3 in T"},
      {{"{$IFDEF X}", "a;"}, false, "$ENDIF directive missing in /src/T.pas"},
      {{"a;", "{$ELSE}"}, false, "Invalid compiler directive: '$ELSE' at row 2 in T"},
      {{"{$I nothere.inc}"}, true, "Cannot find nothere.inc referenced in T"},
      {{"{$I nothere.inc}"}, false, ""},
      {{"{$IFDEF X}{$I nothere.inc}{$ENDIF}"}, true, ""},
  };
  for (const TErrorCase& Case : Cases) {
    TScan Scan(Case.Source);
    Scan.Globals.Settings.ReportMissingIncludes = Case.ReportMissingIncludes;
    EXPECT_EQ(Scan.ScanError(), Case.Message) << Case.Source.back();
  }
}

TEST(PreScan, ConditionsSeeTheModulesConstantsBeforeThem) {
  // A constant named alone, or in a comparison, is read from the code above.
  TScan Scan({"unit T; interface const UseFast = True; Level = 2;", "{$IF UseFast} a; {$IFEND}",
              "{$IF not UseFast} b; {$IFEND}", "{$IF Defined(X) or (Level > 1)} c; {$IFEND}"});
  ASSERT_EQ(Scan.ScanError(), "");
  EXPECT_EQ(Scan.Lines().StatusAt(1), C);
  EXPECT_EQ(Scan.Lines().StatusAt(2), I);
  EXPECT_EQ(Scan.Lines().StatusAt(3), C);
}

TEST(PreScan, EachModuleStartsFromTheRunsSymbols) {
  // A $DEFINE in one module does not reach the next one.
  TScan First({"{$DEFINE LOCAL}", "{$IFDEF LOCAL} x; {$ENDIF}"});
  ASSERT_EQ(First.ScanError(), "");
  EXPECT_EQ(First.Lines().StatusAt(1), C);
  kiv::TSourceModule& Second = kiv::TSourceModule::Create(kiv::SourceModulesOf(First.Globals), 1, nullptr, nullptr,
                                                          "C:\\src", "C:\\src\\U.pas", "U", First.Directives.get(),
                                                          kiv::mkUnit);
  Second.Lines.AddLine("{$IFDEF LOCAL} x; {$ENDIF}", 0, 0);
  Second.Lines.ScanLines();
  EXPECT_EQ(Second.Lines.StatusAt(0), I);
}

}  // namespace

namespace {

// Every prefix of a source that uses every construct of the pre-scan ends
// (pre-scanned or with the engine's message); under the sanitizers this
// also shows that no cut reads past a line.
TEST(PreScan, EveryTruncationOfTheInputEnds) {
  const std::string Source =
      "unit T; {$H-} (*$IFDEF X*) a {$ELSE} b {$ENDIF}\n"
      "var s: string; t: string[3]; { multi\n line } u := '''\n"
      "long { text } '''; // VRTOFF CONV1\n"
      "(* c *) {$I x.inc} {$R *.res} v := 'it''s'#13#10; w := (. 1 .);\n"
      "{$IF Declared(X)} y {$IFEND} z; end.\n";
  TScan Scan({});
  for (const kiv::TCompilerTarget Target : {kiv::TCompilerTarget{0}, kiv::TCompilerTarget{119}}) {
    Scan.Globals.Settings.Target = Target;
    for (size_t Cut = 0; Cut <= Source.size(); ++Cut) {
      kiv::TCodeLines Lines(Scan.Module, Scan.Directives.get());
      std::vector<std::string> Split;
      kiv::SplitSourceLines(std::string_view(Source).substr(0, Cut), Split);
      for (size_t I = 0; I < Split.size(); ++I) Lines.AddLine(Split[I], 0, static_cast<int32_t>(I));
      try {
        Lines.ScanLines();
      } catch (const kiv::EOwnHandledError&) {
      }
      for (int32_t Pos = 0; Pos < Lines.Count(); ++Pos) ASSERT_LE(Lines.StatusAt(Pos), PCSl) << Cut;
    }
  }
}

// SizeOf of a record the module declares reads the record by the
// alignment in force where it stands, not where the condition does.
TEST(PreScan, RecordSizesFollowTheAlignmentWhereTheRecordStands) {
  TScan Scan({"type TWide = record A: Byte; B: Int64; end;", "{$A4}", "TNarrow = record A: Byte; B: Int64; end;",
              "{$A8}", "{$IF SizeOf(TWide) = 16} a; {$IFEND}", "{$IF SizeOf(TNarrow) = 12} b; {$IFEND}",
              "{$IF SizeOf(TNarrow) = 16} c; {$IFEND}"});
  EXPECT_EQ(Scan.ScanError(), "");
  const std::vector<std::string> Texts = Scan.Texts();
  ASSERT_EQ(Texts.size(), 7u);
  EXPECT_NE(Texts[4].find("a;"), std::string::npos);
  EXPECT_NE(Texts[5].find("b;"), std::string::npos);
  EXPECT_EQ(Texts[6].find("c;"), std::string::npos);
}

// The lines live in one text buffer: a line that grows ("string" becomes
// "ShortString") moves, one that shrinks stays; none disturbs its
// neighbours, and very long lines take the same road.
TEST(PreScan, LinesEditedInOneBuffer) {
  {
    // A pending "string" on an earlier line grows that line, not the last.
    TScan Scan({"{$H-}", "var s: string", "  ;", "t: string; u: string; w: string;", "x;"});
    EXPECT_EQ(Scan.ScanError(), "");
    EXPECT_EQ(Scan.Texts(), (std::vector<std::string>{" ", "var s: ShortString", "  ;",
                                                        "t: ShortString; u: ShortString; w: ShortString;", "x;"}));
  }
  {
    // A comment cut out before growing "string"s on the same line.
    TScan Scan({"{$H-}{ c }x: string; y: string;", "z;"});
    EXPECT_EQ(Scan.ScanError(), "");
    EXPECT_EQ(Scan.Texts(), (std::vector<std::string>{"  x: ShortString; y: ShortString;", "z;"}));
  }
  {
    // A line far longer than any buffer, with many comments and growths.
    std::string Long = "{$H-}";
    std::string Expected = " ";
    for (int K = 0; K < 20000; ++K) {
      Long += "a: string; { c } ";
      Expected += "a: ShortString;   ";
    }
    TScan Scan({Long, "b;"});
    EXPECT_EQ(Scan.ScanError(), "");
    EXPECT_EQ(Scan.Texts(), (std::vector<std::string>{Expected, "b;"}));
  }
  {
    // CR alone, CR LF, LF, and no line end at the end of the stream.
    TScan Scan({});
    Scan.Lines().LoadFromStream("a;\rb;\r\n\nc; { x }");
    Scan.Lines().ResetFileInfo(0);
    EXPECT_EQ(Scan.ScanError(), "");
    EXPECT_EQ(Scan.Texts(), (std::vector<std::string>{"a;", "b;", "", "c;  "}));
  }
  {
    // Only blank lines: the text is written without touching a buffer that holds nothing.
    kiv::TCodeLines Blank(nullptr, nullptr);
    Blank.AddLine("", 0, 0);
    Blank.AddLine("", 0, 1);
    std::string Out;
    Blank.SaveToStream(Out);
    EXPECT_EQ(Out, "\r\n\r\n");
  }
}

}  // namespace
