// The directive handler: conditional blocks, symbols, switches, resource
// names and the errors of unbalanced or malformed directives.
#include "source/Directives.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "source/ParserOptions.h"

namespace kiv {
namespace {

// Feeds directive text, without its braces and dollar sign, to a TDirectiveHandler and checks what
// it answers: result codes, activity, symbols, switch entries, file names and error messages. The
// handler keeps open blocks, symbols and switches from one ProcessDirective call to the next, so
// the order of the directives in a case is part of the case. Table-driven tests that use a handler
// build a new one for each row, so no row sees what another left behind. The small helpers supply
// switch lists and turn them into vectors that can be compared whole.
IAutoStringList DefaultSwitches() {
  TParserOptions O;
  CreateSwitchList(O);
  SetDefaults(O, true);
  return O.Switches;
}

// Holds just the given entries, so a test can leave out ones the default list has, such as the
// alignment entry.
IAutoStringList SwitchesOf(std::initializer_list<const char*> Entries) {
  auto L = std::make_shared<TAutoStringList>(dupIgnore, true);
  for (const char* E : Entries) L->Add(E);
  return L;
}

// Keeps order and duplicates, so comparing two results also catches an entry that moved, not only
// one that changed.
std::vector<std::string> Entries(const TStringList& L) {
  std::vector<std::string> R;
  for (int32_t i = 0; i < L.GetCount(); ++i) R.push_back(L.Get(i));
  return R;
}

struct TStep {
  const char* Text;
  // In the tables below, 1 means a block directive leaves the text active and 2 that it leaves it
  // inactive. 3 is an ELSEIF after a branch was taken, and an ELSE following that gives 0.
  // Directives that open, switch or close no block also give 0, whether the text is active or not,
  // so activity has to be checked separately.
  int Result;   // expected result code of ProcessDirective
  bool Active;  // expected activity of the text after it
};

// Runs directive sequences through a handler for target 119 with DEBUG defined.
TEST(DirectiveHandlerTest, ConditionalBlocks) {
  // Inside an inactive block the inner directives are still counted, so that the right closing
  // word ends the outer block: after IFDEF NODEBUG, the inner IFDEF DEBUG, ELSE and ENDIF all give
  // 2, and only the second ELSE turns the text on. Conditions there are not evaluated, which is
  // why the malformed "IF Declared(" raises no error. DEFINE and UNDEF there have no effect, as
  // the later IFDEF NEW (2) and IFDEF DEBUG (1) show.
  struct {
    const char* Name;
    std::vector<TStep> Steps;
  } const Cases[] = {
      {"ifdef defined", {{"IFDEF DEBUG", 1, true}, {"ELSE", 2, false}, {"ENDIF", 1, true}}},
      {"ifdef undefined", {{"IFDEF NODEBUG", 2, false}, {"ELSE", 1, true}, {"ENDIF", 1, true}}},
      {"ifndef", {{"IFNDEF DEBUG", 2, false}, {"ENDIF", 1, true}, {"ifndef nodebug", 1, true}, {"endif", 1, true}}},
      {"if elseif else chain",
       {{"IF False", 2, false}, {"ELSEIF True", 1, true}, {"ELSE", 2, false}, {"IFEND", 1, true}}},
      {"branch taken before elseif",
       {{"IF True", 1, true}, {"ELSEIF True", 3, false}, {"ELSE", 0, false}, {"IFEND", 1, true}}},
      {"elseif after elseif", {{"IF False", 2, false}, {"ELSEIF False", 2, false}, {"ELSEIF True", 1, true},
                               {"ELSEIF True", 3, false}, {"ENDIF", 1, true}}},
      {"nested in inactive block",
       {{"IFDEF NODEBUG", 2, false}, {"IFDEF DEBUG", 2, false}, {"ELSE", 2, false}, {"ENDIF", 2, false},
        {"ELSE", 1, true}, {"ENDIF", 1, true}}},
      {"nested if in inactive block is not evaluated",
       {{"IF False", 2, false}, {"IF Declared(", 2, false}, {"ELSEIF True", 2, false}, {"IFEND", 2, false},
        {"IFEND", 1, true}}},
      {"ifend closes ifdef", {{"IFDEF DEBUG", 1, true}, {"IFEND", 1, true}}},
      {"ifopt", {{"IFOPT R-", 1, true}, {"ELSE", 2, false}, {"ENDIF", 1, true}}},
      {"define and undef", {{"DEFINE NEW", 0, true}, {"IFDEF new", 1, true}, {"UNDEF NEW", 0, true},
                            {"IFDEF NEW", 2, false}, {"ENDIF", 1, true}, {"ENDIF", 1, true}}},
      {"define in inactive text", {{"IFDEF NODEBUG", 2, false}, {"DEFINE NEW", 0, false}, {"UNDEF DEBUG", 0, false},
                                   {"ENDIF", 1, true}, {"IFDEF NEW", 2, false}, {"ENDIF", 1, true},
                                   {"IFDEF DEBUG", 1, true}, {"ENDIF", 1, true}}},
      {"tab after the directive word", {{"IFDEF\tDEBUG", 1, true}, {"ENDIF", 1, true}}},
      {"closing word with a comment glued to it",
       {{"IFDEF NODEBUG", 2, false}, {"IFDEF CPU64", 2, false}, {"endif=", 2, false}, {"ENDIF", 1, true}}},
      {"else and ifend with a comment glued to them",
       {{"IF False", 2, false}, {"ELSE//x", 1, true}, {"IFEND.", 1, true}, {"IFDEF DEBUG", 1, true},
        {"ENDIF(DEBUG)", 1, true}}},
      {"switch and unknown directives", {{"R+", 0, true}, {"MESSAGE 'x'", 0, true}, {"", 0, true}}},
  };
  for (const auto& C : Cases) {
    TDirectiveHandler H("DEBUG", DefaultSwitches(), "", 119);
    std::string FileName;
    for (const TStep& S : C.Steps) {
      EXPECT_EQ(H.ProcessDirective(S.Text, FileName), S.Result) << C.Name << ": " << S.Text;
      EXPECT_EQ(H.IsActive(), S.Active) << C.Name << ": " << S.Text;
    }
    // Each sequence must close what it opens; a block left open would make this call throw.
    EXPECT_NO_THROW(H.CheckAllClosed()) << C.Name;
  }
}

// The names an evaluated condition reads are handed over once: not the
// operators, the symbols Defined tests or literals, nor the names of a
// condition in text left out or after a branch taken.
TEST(DirectiveHandlerTest, EvaluatedConditionsHandOverTheNamesTheyRead) {
  TDirectiveHandler H("", DefaultSwitches(), "", 119);
  std::string FileName;
  using TNames = std::vector<std::string>;
  // Of this condition five names remain, in upper case and in reading order: "and" and "or",
  // Defined with its symbol Traced, the number 120 and the literal 'Word' drop out, while
  // Unit1.Size gives two names.
  H.ProcessDirective("IF (Ord(Mark) = 120) and Defined(Traced) or (Length('Word') = Unit1.Size)", FileName);
  EXPECT_EQ(H.TakeConditionNames(), (TNames{"ORD", "MARK", "LENGTH", "UNIT1", "SIZE"}));
  // Taking the names empties the store, so a second call returns nothing until another condition
  // is evaluated.
  EXPECT_EQ(H.TakeConditionNames(), TNames{});
  // This condition is read only because the IF before it was false. The hexadecimal literal $10
  // adds no name.
  H.ProcessDirective("ELSEIF SizeOf(TPair) = $10", FileName);
  EXPECT_EQ(H.TakeConditionNames(), (TNames{"SIZEOF", "TPAIR"}));
  H.ProcessDirective("ELSEIF SizeOf(Pointer) = SizeOf(Int64)", FileName);
  // Repeated names are kept: SIZEOF appears once for each use.
  EXPECT_EQ(H.TakeConditionNames(), (TNames{"SIZEOF", "POINTER", "SIZEOF", "INT64"}));
  // The ELSEIF before this one was taken, so Later is never read. Hidden, below, stands in the
  // inactive IFDEF block. The one empty result after the ENDIF covers both.
  H.ProcessDirective("ELSEIF Later = 1", FileName);
  H.ProcessDirective("IFEND", FileName);
  H.ProcessDirective("IFDEF NEVER", FileName);
  H.ProcessDirective("IF Hidden = 2", FileName);
  H.ProcessDirective("IFEND", FileName);
  H.ProcessDirective("ENDIF", FileName);
  EXPECT_EQ(H.TakeConditionNames(), TNames{});
  // LEVEL is left untaken on purpose: Reset must drop the names still waiting as well as the open
  // block.
  H.ProcessDirective("IF Level > #13", FileName);
  H.Reset(false);
  EXPECT_EQ(H.TakeConditionNames(), TNames{});
}

TEST(DirectiveHandlerTest, ResetRestoresSymbolsAndSwitchesOfTheRun) {
  TDirectiveHandler H("X;Y", DefaultSwitches(), "", 119);
  std::string FileName;
  H.ProcessDirective("UNDEF X", FileName);
  H.ProcessDirective("R+", FileName);
  // Leaves a block open, so that the CheckAllClosed after Reset proves that Reset drops open
  // blocks too.
  H.ProcessDirective("IFDEF Y", FileName);
  EXPECT_LT(H.DefinedSymbols().IndexOf("X"), 0);
  EXPECT_TRUE(H.IsSwitchOn("R+"));
  // With false, both the symbols and the switches return to what the constructor was given: X is
  // defined again and R+ falls back to R-.
  H.Reset(false);
  EXPECT_GE(H.DefinedSymbols().IndexOf("X"), 0);
  EXPECT_TRUE(H.IsSwitchOn("R-"));
  EXPECT_FALSE(H.IsSwitchOn("R+"));
  EXPECT_NO_THROW(H.CheckAllClosed());
  H.ProcessDirective("R+", FileName);
  H.Reset(true);  // keeps the switches
  EXPECT_TRUE(H.IsSwitchOn("R+"));
}

TEST(DirectiveHandlerTest, Errors) {
  struct {
    TCompilerTarget Target;
    // Run outside the try block, so these directives must succeed; an error here fails the test
    // instead of passing for the expected one.
    std::vector<const char*> Before;
    const char* Text;
    // Compared in full, so the differing quoting and letter case, such as '$DEFINE' in quotes but
    // $IFnDEF without, are part of what is checked. The target decides some rows: 5 rejects IF,
    // ELSEIF and IFEND, and 20 demands IFEND for an active IF, even after its ELSE.
    const char* Message;
  } const Cases[] = {
      {119, {}, "ELSE", "Invalid compiler directive: '$ELSE'"},
      {119, {}, "ENDIF", "Invalid compiler directive: '$ENDIF'"},
      {119, {}, "IFEND", "Invalid compiler directive: '$IFEND'"},
      {119, {}, "ELSEIF True", "Invalid compiler directive: '$ELSEIF'"},
      {119, {"IF True", "ELSE"}, "ELSEIF True", "Invalid compiler directive: '$ELSEIF'"},
      {119, {}, "DEFINE", "Missing or invalid conditional symbol in '$DEFINE' directive"},
      {119, {}, "DEFINE    ", "Missing or invalid conditional symbol in '$DEFINE' directive"},
      {119, {}, "UNDEF", "Missing or invalid conditional symbol in '$UNDEF' directive"},
      {119, {}, "IF", "Missing or invalid conditional symbol in '$IF' directive"},
      {119, {"IF False"}, "ELSEIF", "Missing or invalid conditional symbol in '$ELSEIF' directive"},
      {119, {}, "IFDEF", "Missing or invalid conditional symbol in $IFDEF directive"},
      {119, {}, "IFNDEF", "Missing or invalid conditional symbol in $IFnDEF directive"},
      {5, {}, "IF True", "Invalid compiler directive 'IF'"},
      {5, {"IFDEF X"}, "ELSEIF True", "Invalid compiler directive 'ELSEIF'"},
      {5, {"IFDEF X"}, "IFEND", "Invalid compiler directive 'IFEND'"},
      {20, {"IF True"}, "ENDIF", "$IFEND expected but $ENDIF found"},
      {20, {"IF False", "ELSE"}, "ENDIF", "$IFEND expected but $ENDIF found"},
  };
  for (const auto& C : Cases) {
    TDirectiveHandler H("", DefaultSwitches(), "", C.Target);
    std::string FileName;
    for (const char* B : C.Before) H.ProcessDirective(B, FileName);
    try {
      H.ProcessDirective(C.Text, FileName);
      ADD_FAILURE() << "no error for " << C.Text;
    } catch (const EDirectiveError& E) {
      EXPECT_STREQ(E.what(), C.Message) << C.Text;
    }
  }
}

TEST(DirectiveHandlerTest, ChecksDependOnActivityAndTarget) {
  std::string FileName;
  {
    // An inactive $IF closed by $ENDIF passes on Delphi XE2, an active one
    // on XE3; malformed directives in inactive text pass unnoticed.
    TDirectiveHandler H("", DefaultSwitches(), "", 20);
    // NOPE is not defined, so the IF below is nested in inactive text. The first ENDIF closes that
    // IF, the second this IFDEF.
    H.ProcessDirective("IFDEF NOPE", FileName);
    H.ProcessDirective("IF True", FileName);
    EXPECT_NO_THROW(H.ProcessDirective("DEFINE", FileName));
    EXPECT_NO_THROW(H.ProcessDirective("ENDIF", FileName));
    EXPECT_NO_THROW(H.ProcessDirective("ENDIF", FileName));
    TDirectiveHandler H21("", DefaultSwitches(), "", 21);
    H21.ProcessDirective("IF True", FileName);
    EXPECT_NO_THROW(H21.ProcessDirective("ENDIF", FileName));
  }
  {
    TDirectiveHandler H("", DefaultSwitches(), "", 119);
    H.ProcessDirective("IFDEF X", FileName);
    H.ProcessDirective("IF True", FileName);
    try {
      H.CheckAllClosed();
      ADD_FAILURE() << "open blocks not reported";
    } catch (const EEndifDirectiveMissing& E) {
      EXPECT_STREQ(E.what(), "$ENDIF directive missing");
    }
    // Both are the engine's own errors.
    EXPECT_THROW(H.CheckAllClosed(), EKivError);
  }
}

TEST(DirectiveHandlerTest, SwitchDirectives) {
  struct {
    // The alignment rows are the least obvious. A+ and A8 name the same state, as do A- and A1, so
    // either spelling is found. A+ after A4 leaves A4 in force, whereas ALIGN 8 after A4 brings A+
    // back. ALIGN 1 is found as A-. DEFINITIONINFO ON followed by Y+ leaves both YD and Y+ on.
    std::vector<const char*> Directives;
    std::vector<const char*> On;
    std::vector<const char*> Off;
  } const Cases[] = {
      {{"R+"}, {"R+"}, {"R-"}},
      {{"R+", "R+"}, {"R+"}, {"R-"}},
      {{"R+", "RANGECHECKS OFF"}, {"R-"}, {"R+"}},
      {{"rangechecks on"}, {"R+"}, {"R-"}},
      {{"HINTS OFF"}, {"HINTS OFF"}, {"HINTS ON"}},
      {{"A4"}, {"A4"}, {"A+", "A8"}},
      {{"A4", "A+"}, {"A4"}, {"A+"}},
      {{"A-"}, {"A-", "A1"}, {"A+"}},
      {{"ALIGN 16"}, {"A16"}, {"A+"}},
      {{"A16"}, {"A16"}, {"A+", "A1"}},
      {{"ALIGN 1"}, {"A-"}, {"A+"}},
      {{"A4", "ALIGN 8"}, {"A+", "A8"}, {"A4"}},
      {{"CODEALIGN 16"}, {"CODEALIGN 16"}, {"CODEALIGN 0"}},
      {{"WARN SYMBOL_PLATFORM OFF"}, {"WARN SYMBOL_PLATFORM OFF"}, {"WARN SYMBOL_PLATFORM ON"}},
      {{"WARN UNSAFE_CODE ERROR"}, {"WARN UNSAFE_CODE ERROR"}, {"WARN UNSAFE_CODE ON"}},
      {{"IFDEF NOPE", "R+", "HINTS OFF", "A4", "ENDIF"}, {"R-", "HINTS ON", "A+"}, {"R+"}},
      {{"SCOPEDENUMS ON"}, {"SCOPEDENUMS ON"}, {"SCOPEDENUMS OFF"}},
      {{"DEFINITIONINFO ON", "Y+"}, {"YD", "Y+"}, {"Y-"}},
  };
  for (const auto& C : Cases) {
    TDirectiveHandler H("", DefaultSwitches(), "", 119);
    std::string FileName;
    for (const char* D : C.Directives) H.ProcessDirective(D, FileName);
    // A directive replaces an entry and never appends one, so the count is the same after every
    // row, including the one whose directives are inactive.
    EXPECT_EQ(H.SwitchStates().GetCount(), 139) << C.Directives.front();
    for (const char* K : C.On) EXPECT_TRUE(H.IsSwitchOn(K)) << C.Directives.back() << " " << K;
    for (const char* K : C.Off) EXPECT_FALSE(H.IsSwitchOn(K)) << C.Directives.back() << " " << K;
  }
}

TEST(DirectiveHandlerTest, SwitchDirectivesChangeNothingElse) {
  // A list without an alignment entry (as a Delphi 2 option file gives):
  // $A4 must not take another short entry for it.
  const std::vector<std::string> Start = {"B-", "C+", "R-", "YD"};
  // None of these has an entry to change in the short list, or, like "R" without a sign, sets no
  // switch. They must be passed over with result 0, neither raising an error nor adding an entry.
  for (const char* D : {"A4", "A+", "ALIGN 16", "CODEALIGN 8", "WARN NO_SUCH_WARNING OFF", "Z4", "MINENUMSIZE 4",
                        "HINTS OFF", "R", "XYZ+"}) {
    TDirectiveHandler H("", SwitchesOf({"B-", "C+", "R-", "YD"}), "", 7);
    std::string FileName;
    EXPECT_EQ(H.ProcessDirective(D, FileName), 0);
    EXPECT_EQ(Entries(H.SwitchStates()), Start) << D;
  }
  // On the default list $A4 replaces exactly the alignment entry.
  const IAutoStringList Defaults = DefaultSwitches();
  TDirectiveHandler H("", Defaults, "", 119);
  std::string FileName;
  H.ProcessDirective("A4", FileName);
  std::vector<std::string> Expected = Entries(*Defaults);
  // The alignment entry comes first in the default list; all the others must stay equal and in
  // place.
  Expected[0] = "A4";
  EXPECT_EQ(Entries(H.SwitchStates()), Expected);
}

TEST(DirectiveHandlerTest, IfOpt) {
  // Long names are matched through their short form, so RANGECHECKS OFF finds R-. The state word
  // of a long switch is case-sensitive here: "HINTS ON" holds but "HINTS on" does not. An unknown
  // switch or a missing argument counts as false and raises no error.
  struct {
    const char* Text;
    bool Active;
  } const Cases[] = {
      {"IFOPT A8", true},        {"IFOPT A1", false},         {"IFOPT R-", true},
      {"IFOPT R+", false},       {"IFOPT HINTS ON", true},    {"IFOPT HINTS on", false},
      {"IFOPT HINTS OFF", false}, {"IFOPT RANGECHECKS OFF", true}, {"IFOPT RANGECHECKS ON", false},
      {"IFOPT WARN SYMBOL_PLATFORM ON", true}, {"IFOPT WARN SYMBOL_PLATFORM OFF", false},
      {"IFOPT NOSUCH ON", false}, {"IFOPT", false},
  };
  for (const auto& C : Cases) {
    TDirectiveHandler H("", DefaultSwitches(), "", 119);
    std::string FileName;
    EXPECT_EQ(H.ProcessDirective(C.Text, FileName), C.Active ? 1 : 2) << C.Text;
  }
  TDirectiveHandler H("", DefaultSwitches(), "", 119);
  std::string FileName;
  H.ProcessDirective("IFDEF NOPE", FileName);
  // A8 holds by default, as the table shows, so the 2 here comes from the enclosing block alone.
  EXPECT_EQ(H.ProcessDirective("IFOPT A8", FileName), 2);  // not looked at in inactive text
}

TEST(DirectiveHandlerTest, ResourceAndLinkFiles) {
  struct {
    const char* Text;
    const char* FileName;
  } const Cases[] = {
      {"R MyRes", "MyRes.res"},       {"RESOURCE MyRes", "MyRes"},  {"R 'My Res.res'", "My Res.res"},
      {"L obj\\x.obj", "obj\\x.obj"}, {"LINK x.o", "x.o"},          {"R+", ""},
      {"R *.res", "*.res"},           {"r dir.v2\\Main", "dir.v2\\Main.res"}, {"R 'unclosed", "unclosed.res"},
      {"I inc.inc", ""},
  };
  for (const auto& C : Cases) {
    TDirectiveHandler H("", DefaultSwitches(), "", 119);
    // Filled beforehand to show that a directive without a file name, such as R+, clears the
    // caller's string.
    std::string FileName = "stale";
    EXPECT_EQ(H.ProcessDirective(C.Text, FileName), 0) << C.Text;
    EXPECT_EQ(FileName, C.FileName) << C.Text;
  }
  TDirectiveHandler H("", DefaultSwitches(), "", 119);
  std::string FileName;
  H.ProcessDirective("IFDEF NOPE", FileName);
  H.ProcessDirective("R MyRes", FileName);
  EXPECT_EQ(FileName, "");
}

TEST(DirectiveHandlerTest, ScopedEnumsAndCanonicalNames) {
  EXPECT_TRUE(TDirectiveHandler::IsScopedEnumsOn("  scopedenums on "));
  EXPECT_FALSE(TDirectiveHandler::IsScopedEnumsOn("SCOPEDENUMS OFF"));
  EXPECT_TRUE(TDirectiveHandler::IsScopedEnumsOff("SCOPEDENUMS OFF"));
  // A long name with a short form gives that form, in any letter case. Names without one, and
  // unknown names, come back unchanged.
  EXPECT_EQ(CanonicalSwitchName("RangeChecks"), "R");
  EXPECT_EQ(CanonicalSwitchName("DEFINITIONINFO"), "YD");
  EXPECT_EQ(CanonicalSwitchName("HINTS"), "HINTS");
  EXPECT_EQ(CanonicalSwitchName("Unknown"), "Unknown");
}

// The record alignment a directive sets, in its short and long forms and in
// a list of short switches; directives that only begin with the letter A
// (or end in ALIGN) set none.
TEST(DirectiveHandlerTest, RecordAlignment) {
  // 0 means that the text sets no alignment, which also holds for an unsupported value such as A3.
  // In a list the entry may stand anywhere, and the last one wins: "A1,A8" gives 8.
  const std::pair<const char*, int> Cases[] = {
      {"A1", 1},          {"A-", 1},         {"A2", 2},           {"A4", 4},          {"A8", 8},
      {"A+", 8},          {"A16", 16},       {"a4", 4},           {"ALIGN 1", 1},     {"align off", 1},
      {"ALIGN ON", 8},    {"ALIGN 4", 4},    {"H+,A2", 2},        {"A4, Z2", 4},      {"A1,A8", 8},
      {"A3", 0},          {"A", 0},          {"APPTYPE CONSOLE", 0}, {"ASSERTIONS ON", 0}, {"CODEALIGN 8", 0},
      {"ALIGN", 0},       {"Z4", 0},
  };
  for (const auto& [Text, Align] : Cases) EXPECT_EQ(TDirectiveHandler::RecordAlignOf(Text), Align) << Text;
}

TEST(DirectiveHandlerTest, SymbolsOfTheRunAndTheTarget) {
  {
    TDirectiveHandler H("A;B", DefaultSwitches(), "", 0);
    EXPECT_GE(H.DefinedSymbols().IndexOf("MSDOS"), 0);
    EXPECT_GE(H.DefinedSymbols().IndexOf("VER70"), 0);
    EXPECT_GE(H.DefinedSymbols().IndexOf("b"), 0);
  }
  // For target 0, naming WINDOWS or DPMI keeps MSDOS from being added. The third entry has it
  // because the run defines it itself, found in any letter case.
  for (const char* Defines : {"WINDOWS", "DPMI", "X;msdos"}) {
    TDirectiveHandler H(Defines, DefaultSwitches(), "", 0);
    EXPECT_EQ(H.DefinedSymbols().IndexOf("MSDOS") >= 0, std::string(Defines) == "X;msdos") << Defines;
  }
  TDirectiveHandler H("", DefaultSwitches(), "", 1);
  EXPECT_LT(H.DefinedSymbols().IndexOf("MSDOS"), 0);
  std::string FileName;
  TDirectiveHandler H127("", DefaultSwitches(), "", 127);
  EXPECT_EQ(H127.ProcessDirective("IFDEF Arm64EC", FileName), 1);
  // Nested in the block opened just above, which is active, so 1 shows that the symbol is found in
  // either spelling.
  EXPECT_EQ(H127.ProcessDirective("IFDEF ARM64EC", FileName), 1);
}

}  // namespace
}  // namespace kiv
