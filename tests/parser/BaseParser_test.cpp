// The module parser: the quick scans of uses and contains clauses, the
// heading rules of the full pass and their numbered errors, and the token
// loop's guard.
#include "parser/BaseParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/AnalysisGlobals.h"
#include "parser/CodeParser.h"
#include "parser/ParserContext.h"
#include "source/ModuleParser.h"

namespace {

using namespace kiv;

// A code parser over a text of its own, its tokens recorded once.
struct TModuleText {
  // Text is a copy of Source, so the caller may pass a temporary. The target goes into the
  // settings before the parser is built, and the tokenizer lives only until the stream is
  // recorded; from then on the tests hand Tokens to each parse call.
  explicit TModuleText(std::string_view Source, TCompilerTarget Target = 119, std::string_view Name = "Mod")
      : Keywords(Target), Text(Source) {
    Globals.Settings.Target = Target;
    const auto Tokenizer = CreateTokenizer(Target, Keywords);
    Tokenizer->SetSource(Text);
    Tokens.Record(*Tokenizer);
    Parser = std::make_unique<TCodeParser>(Globals, Keywords, nullptr, nullptr, Name);
  }
  // Names of the interface (or implementation) uses entries.
  std::vector<std::string> Uses(bool Interface) const {
    std::vector<std::string> Names;
    for (const TNamedModule& M : (Interface ? Parser->OwnInterfaceUses : Parser->OwnImplementationUses).Uses)
      Names.push_back(M.Name);
    return Names;
  }

  TAnalysisGlobals Globals;
  TKeywords Keywords;
  std::string Text;
  TTokenStream Tokens;
  // Declared last and therefore destroyed first, while the globals and keywords it was built with
  // still exist.
  std::unique_ptr<TCodeParser> Parser;
};

// The message of what F raises (a syntax error or another stop of the
// engine); empty when nothing.
template <class F>
std::string StopOf(F&& Step) {
  // Only engine errors become text; another exception passes through and fails the test that
  // raised it.
  try {
    Step();
  } catch (const EKivError& E) {
    return E.what();
  }
  return {};
}

// The search text has six characters, so "Syntax error type #6 (b)" is cut to "6 (b)" and gives 6.
// A message without a number, such as the one for a module that cannot be loaded, gives 0 and has
// to be compared as text.
int ErrorNumber(const std::string& Message) {
  const size_t Hash = Message.find("type #");
  return Hash == std::string::npos ? 0 : std::stoi(Message.substr(Hash + 6));
}

using TNames = std::vector<std::string>;

// The interface list begins with System although no source names it; the implementation list gets
// no such entry. With InterfaceOnly false the interface list stays empty, even where the unit has
// an interface uses clause. For a package the contained units are listed and the required packages
// are not.
TEST(ModuleScan, UsesAndContainsClauses) {
  struct TCase {
    const char* Name;
    const char* Source;
    bool InterfaceOnly, Program, Package;
    TNames Interface, Implementation;
  } const Cases[] = {
      {"unit interface", "unit U; interface uses A, B.C in 'b.pas', D; implementation uses E; end.", true, false,
       false, {"System", "A", "B.C", "D"}, {}},
      {"unit implementation", "unit U; interface uses A; implementation uses E, F; end.", false, false, false, {},
       {"E", "F"}},
      {"no uses", "unit U; interface type T = Integer; implementation end.", true, false, false, {"System"}, {}},
      {"program", "program P; uses A in 'a.pas', B; begin end.", true, true, false, {"System", "A", "B"}, {}},
      {"program without heading", "uses A; begin end.", true, true, false, {"System", "A"}, {}},
      {"package", "package P; requires rtl, vcl; contains A in 'a.pas', B; end.", true, false, true,
       {"System", "A", "B"}, {}},
      {"library", "library L; uses A; exports X; begin end.", true, false, false, {"System", "A"}, {}},
      {"alias", "unit U; interface uses WinTypes; implementation end.", true, false, false, {"System", "Windows"}, {}},
  };
  for (const TCase& Case : Cases) {
    TModuleText M(Case.Source);
    // Names and targets are parallel lists, so the two calls must stay paired. The entry is stored
    // under the name it resolves to: WinTypes in the source becomes Windows in the result.
    M.Globals.Settings.UnitAliasNames->Add("WinTypes");
    M.Globals.Settings.UnitAliasTargets->Add("Windows");
    EXPECT_EQ(StopOf([&] { M.Parser->ParseInterface(M.Tokens, Case.InterfaceOnly, Case.Program, Case.Package); }),
              "")
        << Case.Name;
    EXPECT_EQ(M.Uses(true), Case.Interface) << Case.Name;
    EXPECT_EQ(M.Uses(false), Case.Implementation) << Case.Name;
  }
}

TEST(ModuleScan, MarksLinesAndKinds) {
  TModuleText M("package P;\nrequires rtl;\ncontains\n  A in 'a.pas',\n  B;\nend.");
  M.Parser->ParseInterface(M.Tokens, true, false, true);
  EXPECT_TRUE(M.Parser->IsPackage);
  EXPECT_EQ(M.Parser->OwnInterfaceUses.Marks, (std::vector<uint8_t>{0, 1, 1}));
  EXPECT_EQ(M.Parser->OwnInterfaceUses.Lines, (std::vector<int32_t>{-1, 3, 4}));
  EXPECT_EQ(M.Parser->InterfaceUsesCount, 3);

  // The kind comes from the heading word and not from the flags passed in, which are the same as
  // for a unit.
  TModuleText L("library L; begin end.");
  L.Parser->ParseInterface(L.Tokens, true, false, false);
  EXPECT_TRUE(L.Parser->IsLibrary);
  EXPECT_FALSE(L.Parser->IsProgram);
}

// Each row breaks one rule of the scan, and some depend on the context. A file name after "in"
// passes in the interface uses of a unit but stops with 20 in its implementation uses. After "uses
// A", the word begin gives 21, another identifier 22, and a number or the end of the input 23.
TEST(ModuleScan, NumberedStops) {
  struct TCase {
    const char* Source;
    TCompilerTarget Target;
    bool InterfaceOnly, Program, Package;
    int Error;
  } const Cases[] = {
      {"program P; begin end.", 119, false, true, false, 10},
      {"unit U; interface implementation end.", 119, true, false, true, 11},
      {"program P; asm end; begin end.", 8, true, true, false, 13},
      {"unit A.B; interface implementation end.", 6, true, false, false, 4},
      {"unit U; interface uses A.B; implementation end.", 6, true, false, false, 15},
      {"unit U; interface uses X, U; implementation end.", 119, true, false, false, 16},
      {"program P; uses A in 'a.pas' B; begin end.", 119, true, true, false, 19},
      {"unit U; interface implementation uses A in 'a.pas'; end.", 119, false, false, false, 20},
      {"unit U; interface uses A begin end.", 119, true, false, false, 21},
      {"unit U; interface uses A B; implementation end.", 119, true, false, false, 22},
      {"unit U; interface uses A 1; implementation end.", 119, true, false, false, 23},
      {"unit U; interface uses A", 119, true, false, false, 23},
  };
  for (const TCase& Case : Cases) {
    // The module is named U for every row, which is what makes "uses X, U" a unit that uses itself
    // and stops it with 16.
    TModuleText M(Case.Source, Case.Target, "U");
    const std::string Stop =
        StopOf([&] { M.Parser->ParseInterface(M.Tokens, Case.InterfaceOnly, Case.Program, Case.Package); });
    EXPECT_EQ(ErrorNumber(Stop), Case.Error) << Case.Source << ": " << Stop;
  }
  // A module that is none, and a unit without an implementation part.
  TModuleText NoModule("begin end.", 119, "U");
  // This stop has no number, so the whole text is compared.
  EXPECT_EQ(StopOf([&] { NoModule.Parser->ParseInterface(NoModule.Tokens, true, false, false); }),
            "Error loading module U.\r\nCheck that the file format is ANSI or UTF8.");
  // A main file without a heading is read as a program, but only when it
  // begins as one can: text of another encoding (UTF-16 or UTF-32 without a
  // byte-order mark) or prose is no module either.
  auto Wide = [](std::string_view Text, std::size_t Width) {
    // Each character is followed by Width - 1 zero bytes: with width 2 the letter p becomes p and
    // one zero, with width 4 p and three zeros.
    std::string Bytes;
    for (const char C : Text) Bytes += std::string(1, C) + std::string(Width - 1, '\0');
    return Bytes;
  };
  struct TMain {
    // Has to be a std::string, since a C string would end at the first zero byte of the widened
    // sources.
    std::string Source;
    bool Module;
  } const Mains[] = {
      {"program P; begin end.", true},
      {"library L; begin end.", true},
      {"uses A; begin end.", true},
      {"begin end.", true},
      {"{$APPTYPE CONSOLE} var X: Integer; begin end.", true},
      {"procedure Q; begin end; begin Q; end.", true},
      {"const C = 1; type T = Integer; begin end.", true},
      {"This is prose, not a program.", false},
      {Wide("program P; begin end.", 2), false},
      {Wide("program P; begin end.", 4), false},
  };
  for (const TMain& Main : Mains) {
    TModuleText M(Main.Source, 119, "P");
    EXPECT_EQ(StopOf([&] { M.Parser->ParseInterface(M.Tokens, true, true, false); }),
              Main.Module ? "" : "Error loading module P.\r\nCheck that the file format is ANSI or UTF8.")
        << Main.Source;
  }
  TModuleText NoImplementation("unit U; interface uses A;", 119, "U");
  // The scan of the interface alone is content once the uses clause has been read. The same text
  // stops only when the implementation clause is asked for, as the next parser shows.
  EXPECT_EQ(StopOf([&] { NoImplementation.Parser->ParseInterface(NoImplementation.Tokens, true, false, false); }), "");
  TModuleText Again("unit U; interface uses A;", 119, "U");
  EXPECT_EQ(StopOf([&] { Again.Parser->ParseInterface(Again.Tokens, false, false, false); }),
            "Implementation expected in U");
}

// A dotted name under target 6 has a number of its own for each kind of module: 159 for a library,
// 174 for a program, 248 for a unit. Rows with error 0 are headings that are read through, among
// them program parameters and hint directives with a text.
TEST(ModuleHeading, NumberedStopsOfTheFullPass) {
  struct TCase {
    const char* Source;
    TCompilerTarget Target;
    bool Program, Package;
    int Error;
  } const Cases[] = {
      {"begin end.", 119, false, false, 14},
      {"library A.B; begin end.", 6, false, false, 159},
      {"library L x", 119, false, false, 6},
      {"program A.B; begin end.", 6, true, false, 174},
      {"program P(Input, Output", 119, true, false, 175},
      {"program P x; begin end.", 119, true, false, 176},
      {"program P", 119, true, false, 177},
      {"unit A.B; interface implementation end.", 6, false, false, 248},
      {"unit U x; interface implementation end.", 119, false, false, 249},
      {"program P(Input, Output); begin end.", 119, true, false, 0},
      {"unit U platform deprecated 'use V'; interface implementation end.", 119, false, false, 0},
  };
  for (const TCase& Case : Cases) {
    TModuleText M(Case.Source, Case.Target, "U");
    const std::string Stop = StopOf([&] { M.Parser->ParseProjectHeading(M.Tokens, 0, Case.Program, Case.Package); });
    EXPECT_EQ(ErrorNumber(Stop), Case.Error) << Case.Source << ": " << Stop;
  }
  // Class operators at module level need a target that knows them.
  for (const TCompilerTarget Target : {TCompilerTarget{9}, TCompilerTarget{119}}) {
    TModuleText M("unit U; interface implementation class operator TR.Add(A, B: TR): TR; begin end; end.", Target, "U");
    // The heading has to be read first; ParseImplementation then continues on the same token
    // stream. An operator refused by its target gives 5, so the test asks only whether that number
    // appears, because target 119 stops for another reason.
    const std::string Stop = StopOf([&] {
      M.Parser->ParseProjectHeading(M.Tokens, 0, false, false);
      M.Parser->ParseImplementation(M.Tokens);
    });
    // (At 119 the operator is read; its type, declared nowhere here, stops it later.)
    EXPECT_EQ(ErrorNumber(Stop) == 5, Target == 9) << Stop;
  }
}

// The text after deprecated must not end the list of directives, or platform behind it would be
// lost. The word experimental is accepted in the heading but sets neither of the two flags.
TEST(ModuleHeading, HintDirectivesOfAUnit) {
  struct TCase {
    const char* Source;
    TCompilerTarget Target;
    bool Deprecated, Platform;
  } const Cases[] = {
      {"unit U deprecated 'use V' platform; interface implementation end.", 119, true, true},
      {"unit U experimental; interface implementation end.", 119, false, false},
      {"unit U; interface implementation end.", 119, false, false},
  };
  for (const TCase& Case : Cases) {
    TModuleText M(Case.Source, Case.Target, "U");
    ASSERT_EQ(StopOf([&] { M.Parser->ParseProjectHeading(M.Tokens, 0, false, false); }), "") << Case.Source;
    const TAbsElement* Unit = M.Parser->ModuleElement();
    // An ASSERT, because the lines below dereference the element.
    ASSERT_NE(Unit, nullptr);
    EXPECT_EQ(Unit->HasDirective(drDeprecated), Case.Deprecated) << Case.Source;
    EXPECT_EQ(Unit->HasDirective(drPlatform), Case.Platform) << Case.Source;
  }
}

// A keyword handler that neither advances nor asks for the advance would
// hold the token loop on one token: builds with assertions stop there,
// the others advance.
class TStuckParser : public TCodeParser {
 public:
  using TCodeParser::TCodeParser;
  void HandleKeyword() override { Context->HoldToken(); }
};

// The suffix DeathTest makes GoogleTest run this suite before the others.
TEST(ModuleTokenLoopDeathTest, EveryTurnAdvancesOrEnds) {
  TAnalysisGlobals Globals;
  Globals.Settings.Target = 119;
  TKeywords Keywords(119);
  TStuckParser Parser(Globals, Keywords, nullptr, nullptr, "U");
  Parser.SetInput(std::string_view("begin begin end end."));
  // The token loop works on the current token, so one has to be read before ParseTokens is called.
  Parser.NextToken();
  // With assertions the process must die with a matching message. In builds with NDEBUG the macro
  // simply runs the statement, so the loop also has to come to its end on this input.
  EXPECT_DEBUG_DEATH(Parser.ParseTokens(false), "same token");
}

}  // namespace
