// The warnings about variables, parameters, routines, labels, thread
// variables and abstract methods. Snippet cases run the element checker over
// parsed units and name the findings a unit must (or must not) give as
// "CODE element" (the element's declaration text up to its first blank);
// the fixture projects go through whole analyzer runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/Analyzer.h"
#include "analysis/VoxcoreOptions.h"
#include "analysis/checks/CheckRegistry.h"
#include "analysis/checks/LabelWarnings.h"
#include "analysis/checks/ParameterWarnings.h"
#include "analysis/checks/VariableWarnings.h"
#include "model/AnalysisGlobals.h"
#include "parser/ParsedUnits.h"
#include "support/ExpectedFindings.h"

using namespace kiv;
using kivtest::TParsedUnits;

namespace {

// The run's lines, and its findings as values.
class TCollect : public TMessageSink {
 public:
  void Post(std::string Text) override { Lines.push_back(std::move(Text)); }
  void PostFinding(const TFinding& Finding) override {
    Findings.push_back(Finding);
    TMessageSink::PostFinding(Finding);
  }
  std::vector<std::string> Lines;
  std::vector<TFinding> Findings;
};

// The findings of the element checker over every symbol list of a parsed
// model.
std::vector<TFinding> CheckModel(TAnalysisGlobals& Globals, bool WholeProject) {
  TCheckRegistry Checks;
  AddWarnVariableChecks(Checks);
  AddWarnParameterChecks(Checks);
  AddWarnLabelChecks(Checks);
  TCollect Sink;
  {
    TDelphiProjectAnalyzer Analyzer(Sink, &Checks);
    auto Options = std::make_unique<TEngineOptions>();
    Options->AlertsEnabled = 1;
    Options->WarningsReportSections = ~uint64_t{0};
    Analyzer.SetUpForTest(*Options, &Globals, "", WholeProject);
    Analyzer.RunChecks();
  }
  return Sink.Findings;
}

std::vector<TFinding> RunWarnings(const kivtest::TUnitTexts& Units, bool WholeProject = true) {
  TParsedUnits Parsed(Units);
  EXPECT_EQ(Parsed.Error, "");
  return CheckModel(Parsed.Globals(), WholeProject);
}

// "CODE name": the first word of the element text that is not a keyword.
std::string Key(const TFinding& F) {
  std::string Name = F.Element;
  for (const char* Word : {"var ", "const ", "out ", "procedure ", "function ", "constructor ", "destructor ",
                           "threadvar "})
    if (Name.rfind(Word, 0) == 0) Name = Name.substr(std::string(Word).size());
  const size_t Stop = Name.find_first_of(" :(;=");
  return F.Code + " " + (Stop == std::string::npos ? Name : Name.substr(0, Stop));
}

std::vector<std::string> Keys(const std::vector<TFinding>& Findings, const std::string& CodePrefix = "") {
  std::vector<std::string> Result;
  for (const TFinding& F : Findings)
    if (F.Code.rfind(CodePrefix, 0) == 0) Result.push_back(Key(F));
  std::sort(Result.begin(), Result.end());
  return Result;
}

bool Has(const std::vector<std::string>& Keys, const std::string& Key) {
  return std::find(Keys.begin(), Keys.end(), Key) != Keys.end();
}

}  // namespace

using TKeys = std::vector<std::string>;

// Two routines that take a var parameter: Reads only reads it, Sets only
// sets it. An argument beyond a routine's parameters is one of unknown
// passing kind.
constexpr const char* kArgRoutines = R"(
procedure Reads(var X: Integer);
begin
  if X > 0 then Exit;
end;
procedure Sets(var X: Integer);
begin
  X := 1;
end;
)";

TEST(WarnVariables, ModuleRunLeavesOutVariablesWithUnknownArguments) {
  const std::string Code = std::string(kArgRoutines) + R"(
procedure P;
var
  Unknown, Known, Early: Integer;
begin
  if Early > 0 then Exit;
  Reads(Known, Unknown);
  Reads(Known, Early);
  if Unknown > Known then Exit;
end;
)";
  for (bool Whole : {true, false}) {
    SCOPED_TRACE(Whole ? "whole project" : "module run");
    const TKeys Keys = ::Keys(RunWarnings(TParsedUnits::Unit("", Code), Whole));
    // Handed to the unknown argument before it is read: it may be set
    // there, so it is possibly never set, never "never set".
    EXPECT_FALSE(Has(Keys, "WARN3 Unknown"));
    EXPECT_EQ(Has(Keys, "WARN7 Unknown"), false);  // the unknown argument comes first
    // Read before it is handed on: a module run leaves out what has an
    // argument of unknown passing kind.
    EXPECT_EQ(Has(Keys, "WARN3 Early"), Whole);
    EXPECT_TRUE(Has(Keys, "WARN4 Unknown"));
    EXPECT_TRUE(Has(Keys, "WARN8 Unknown"));
    EXPECT_TRUE(Has(Keys, "WARN3 Known"));
    EXPECT_TRUE(Has(Keys, "WARN7 Known"));
  }
}

TEST(WarnVariables, SetAndNeverReadExemptions) {
  const TKeys Keys = ::Keys(RunWarnings(TParsedUnits::Unit(R"(
type
  Exception = class end;
  TForm = class end;
  TMyForm = class(TForm) end;
)", R"(
procedure P;
var
  E: Exception;
  Form: TForm;
  MyForm: TMyForm;
  Plain: Integer;
  Abs: Integer absolute Plain;
begin
  E := nil;
  Form := nil;
  MyForm := nil;
  Plain := 1;
  Abs := 2;
end;
)")));
  EXPECT_TRUE(Has(Keys, "WARN5 Form"));  // TForm itself is not among its own ancestors
  EXPECT_TRUE(Has(Keys, "WARN14 Abs"));
  // E's type is Exception, MyForm's descends from TForm, Abs is absolute and
  // Plain is the variable Abs overlays.
  for (const char* Exempt : {"WARN5 E", "WARN5 MyForm", "WARN5 Abs", "WARN5 Plain"})
    EXPECT_FALSE(Has(Keys, Exempt)) << Exempt;
}

// Street is read by Main through the property of another class, which
// makes it a member of that property's value: a use from outside all the same.
// A named argument of a call through a Variant (Doc.SaveAs(Copies := 2))
// names a parameter of the server's method: a local of that name is not set
// there, and one set before is not set again. A variable given to such a call
// goes by reference, so the server may set or read it (WARN4, WARN6, WARN8).
TEST(WarnVariables, NamedArgumentsOfLateBoundCallsSetNoVariable) {
  const TKeys Keys = ::Keys(RunWarnings(TParsedUnits::Unit(R"(
unit U;
interface
procedure SaveLate(const Doc: OleVariant);
procedure CloseLate(const App: OleVariant);
procedure ShowLate(const Form: OleVariant);
implementation
procedure SaveLate(const Doc: OleVariant);
var
  Copies: Integer;
begin
  Doc.SaveAs('a.doc', Copies := 2);
  Doc.Print(Copies);
end;
procedure CloseLate(const App: OleVariant);
var
  SaveChanges: Boolean;
begin
  App.Workbooks[1].Close(SaveChanges := False);
  if SaveChanges then
    App.Quit;
end;
procedure ShowLate(const Form: OleVariant);
var
  Visible: Boolean;
begin
  Visible := True;
  Form.Show(Visible := False, Modal := Visible);
end;
end.
)")), "WARN");
  EXPECT_EQ(Keys, (TKeys{"WARN3 SaveChanges", "WARN4 Copies", "WARN6 Visible", "WARN7 SaveChanges", "WARN8 Copies",
                         "WARN8 SaveChanges"}));
}

// The same holds where the call's arguments run past a long first argument
// (a query text of thousands of parts): Copies named after it is set by
// nothing, FileName neither, and Name is still read.
TEST(WarnVariables, NamedArgumentsAfterALongArgumentSetNoVariable) {
  std::string Query = "'select'";
  for (int I = 0; I < 2100; ++I) Query += " +\r\n    'x'";
  const TKeys Keys = ::Keys(RunWarnings(TParsedUnits::Unit(
      "unit U;\r\ninterface\r\nprocedure PrintLate(const Doc: OleVariant);\r\nimplementation\r\n"
      "procedure PrintLate(const Doc: OleVariant);\r\nvar\r\n  Copies: Integer;\r\n  FileName, Name: string;\r\n"
      "begin\r\n  Name := 'n';\r\n  Doc.Exec(Sql := " +
      Query + ",\r\n    Copies := 2, FileName := Name);\r\nend;\r\nend.\r\n")),
                              "WARN");
  EXPECT_EQ(Keys, (TKeys{"WARN6 Name"}));
}

TEST(WarnVariables, InterfacedIdentifiersUsedOnlyInTheirUnit) {
  const kivtest::TUnitTexts Units{
      {"Main",
       "unit Main;\r\ninterface\r\nuses Other;\r\nimplementation\r\n"
       "procedure Show(const T: TThing);\r\nbegin\r\n  Writeln(T.Address.Street);\r\nend;\r\n"
       "begin\r\n  Shared;\r\n  TThing.Create.Used;\r\nend.\r\n"},
      {"Other", R"(unit Other;
interface
type
  TAddress = class
  private
    FStreet: string;
  public
    property Street: string read FStreet;
  end;
  TThing = class
  private
    FAddress: TAddress;
  public
    procedure Used;
    procedure Inside;
    property Address: TAddress read FAddress;
  end;
procedure Shared;
procedure Local;
implementation
procedure TThing.Used; begin Inside; end;
procedure TThing.Inside; begin end;
procedure Shared; begin Local; end;
procedure Local; begin end;
end.
)"}};
  for (bool Whole : {true, false}) {
    SCOPED_TRACE(Whole ? "whole project" : "module run");
    const TKeys Keys = ::Keys(RunWarnings(Units, Whole), "WARN");
    EXPECT_EQ(Keys, Whole ? (TKeys{"WARN1 Local", "WARN2 Inside"}) : TKeys());
  }
}

// The fixture projects: a whole run of the analyzer over each (options,
// parse, post-parse passes, checks), every finding of its "expected.txt"
// ("CODE;file;line;element;text" a line, "#" comments) and nothing else, in
// the order the checker sends them. A project run for several targets
// expects the same findings on each.
struct TWarnFixture {
  const char* Folder;
  const char* Project;
  int Target = 119;
};

class WarnFixtures : public testing::TestWithParam<TWarnFixture> {};

TEST_P(WarnFixtures, FindingsAsExpected) {
  const std::filesystem::path Dir = std::filesystem::path(KIV_FIXTURES) / "checks" / GetParam().Folder;
  TCheckRegistry Checks;
  AddWarnVariableChecks(Checks);
  AddWarnParameterChecks(Checks);
  AddWarnLabelChecks(Checks);
  TCollect Sink;
  {
    TDelphiProjectAnalyzer Analyzer(Sink, &Checks);
    auto Options = std::make_unique<TEngineOptions>();
    Options->AlertsEnabled = 1;
    Options->WarningsReportSections = ~uint64_t{0};
    TAnalyzerRunArgs Args;
    Args.MainFile = (Dir / GetParam().Project).string();
    Args.Target = static_cast<TCompilerTarget>(GetParam().Target);
    Analyzer.Run(*Options, Args);
  }
  const std::vector<TFinding>& Reported = Sink.Findings;
  // A run that ended normally: its last line counts the findings.
  ASSERT_FALSE(Sink.Lines.empty());
  EXPECT_EQ(Sink.Lines.back(), "#" + std::to_string(Reported.size()) + ";0");
  TKeys Found;
  for (const TFinding& F : Reported) Found.push_back(kivtest::FixtureLine(F));
  const TKeys Expected = kivtest::ReadExpectedFindings(Dir / "expected.txt");
  EXPECT_FALSE(Expected.empty());
  EXPECT_EQ(Found, Expected);
  // A silent row names a place where no finding of its code may stand.
  EXPECT_EQ(kivtest::FindingsAtSilentRows(Found, Dir / "expected.txt"), TKeys{});
}

// Character pointers run for a Win64 target, and for Android 64-bits and XE4
// Win32: PChar points to characters on each.
INSTANTIATE_TEST_SUITE_P(Families, WarnFixtures,
                         testing::Values(TWarnFixture{"warnings-variables", "WarnVariables.dpr"},
                                         TWarnFixture{"warnings-parameters", "WarnParameters.dpr"},
                                         TWarnFixture{"warnings-labels", "WarnLabels.dpr"},
                                         TWarnFixture{"char-pointers", "CharPointers.dpr"},
                                         TWarnFixture{"char-pointers", "CharPointers.dpr", 123},
                                         TWarnFixture{"char-pointers", "CharPointers.dpr", 24},
                                         TWarnFixture{"char-pointers-inline", "InlineCharPointers.dpr"}),
                         [](const auto& Info) {
                           const std::string Project = Info.param.Project;
                           const std::string Name = Project.substr(0, Project.find('.'));
                           if (Info.param.Target == 119) return Name;
                           return Name + "_target" + std::to_string(Info.param.Target);
                         });
