// The form file of a unit, text or binary, parsed with its unit: form
// objects with their levels, owners and the properties the checks read,
// components and handlers linked to the form class, and the numbered errors.
#include "parser/FormFileParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/FormObjects.h"
#include "model/ElementList.h"
#include "platform/Paths.h"
#include "analysis/ProjectParse.h"
#include "source/SourceModules.h"
#include "support/Corpus.h"

namespace {

namespace fs = std::filesystem;
using namespace kiv;
const fs::path kForms = KIV_FIXTURES "/parser/forms";

std::vector<TDfmObject*> FormObjects(const TAnalysisGlobals& G) {
  std::vector<TDfmObject*> Objects;
  for (TAbsElement* E : G.List(slDfmObjects).Items)
    if (TDfmObject* O = AsDfmObject(E)) Objects.push_back(O);
  return Objects;
}

TAbsBaseElement* Member(const TAnalysisGlobals& G, const TDfmObject* Form, const char* Name) {
  return Form->DfmType->FindMemberWithHelpers(G.Names->Add(Name), nullptr, nullptr, true, -1, true);
}

std::string ValueText(const TAnalysisGlobals& G, int32_t Id) { return Id == 0 ? "" : G.Values->GetString(Id); }

TEST(DfmParser, TextAndBinaryFormsGiveTheSameObjects) {
  for (const char* Unit : {"MainForm", "BinaryForm"}) {
    SCOPED_TRACE(Unit);
    TProjectParseOptions Options;
    Options.Quick = true;
    TProjectParse Run(Options);
    const TProjectParseResult R = Run.Parse((kForms / (std::string(Unit) + ".pas")).string());
    ASSERT_TRUE(R.Ok()) << R.Modules[0].Error;
    const TAnalysisGlobals& G = Run.Globals();
    EXPECT_EQ(Run.MainModule()->FormIsBinary, std::string(Unit) == "BinaryForm");
    const std::vector<TDfmObject*> Objects = FormObjects(G);
    ASSERT_EQ(Objects.size(), 4u);  // collection items are not listed
    TDfmObject *Form = Objects[0], *Panel = Objects[1], *Button = Objects[2], *Grid = Objects[3];
    EXPECT_EQ(Form->GetName(), Unit);
    EXPECT_EQ(Panel->GetName(), "Panel1");
    EXPECT_EQ(Grid->GetName(), "Grid");
    EXPECT_EQ(Form->Level, 1);
    EXPECT_EQ(Panel->Level, 2);
    EXPECT_EQ(Button->Level, 3);
    EXPECT_EQ(Grid->Level, 2);
    EXPECT_TRUE(Form->IsForm());
    for (TDfmObject* O : {Panel, Button, Grid}) EXPECT_EQ(O->OwnerForm, Form);
    EXPECT_EQ(Button->Parent, Panel);
    EXPECT_EQ(Panel->Parent, Form);
    EXPECT_TRUE(Form->HasFlag(efDfmParent));
    EXPECT_TRUE(Panel->HasFlag(efDfmParent));
    EXPECT_FALSE(Button->HasFlag(efDfmParent));

    EXPECT_EQ(Form->Left, 10);
    EXPECT_EQ(Form->Top, -20);
    EXPECT_EQ(ValueText(G, Form->Caption), "Main");
    EXPECT_EQ(Form->BorderStyle, 4);
    EXPECT_EQ(Form->Position, 5);
    EXPECT_EQ(Form->BorderIcons, 2 + 16);
    EXPECT_EQ(Panel->TabOrder, 1);
    EXPECT_TRUE(Button->HasFlag(efHasOnClickEvent));
    EXPECT_TRUE(Button->HasFlag(efHasHint));
    EXPECT_EQ(ValueText(G, Button->Caption).substr(0, 3), "&OK");

    // Components and handlers are linked to the form class.
    ASSERT_NE(Form->DfmType, nullptr);
    EXPECT_EQ(Form->DfmType->GetName(), std::string("T") + Unit);
    ASSERT_NE(Panel->DfmType, nullptr);
    EXPECT_EQ(Panel->DfmType->GetName(), "TPanel");
    for (const char* Name : {"panel1", "button1", "unused", "button1click"}) {
      const TAbsBaseElement* M = Member(G, Form, Name);
      ASSERT_NE(M, nullptr) << Name;
      EXPECT_EQ(M->IsFormRef(), std::string(Name) != "unused") << Name;
    }
  }
}

// A component written by its class alone (its Name is empty), as an
// object, inline or inherited entry, with or without properties, an index
// or children: an object of that class without a name, which no field
// stands for; the entries around it keep their places.
TEST(DfmParser, EntryWrittenByItsClassAloneIsAnUnnamedObjectOfThatClass) {
  TProjectParseOptions Options;
  Options.Quick = true;
  TProjectParse Run(Options);
  const TProjectParseResult R = Run.Parse((kForms / "UnnamedForm.pas").string());
  ASSERT_TRUE(R.Ok()) << R.Modules[0].Error;
  const TAnalysisGlobals& G = Run.Globals();
  const std::vector<TDfmObject*> Objects = FormObjects(G);
  const struct {
    const char* Name;  // empty: unnamed
    const char* Class;
    int Level;
    int Parent;  // index into Objects; -1 none
    int32_t Left;
  } Expected[] = {{"UnnamedForm", "TUnnamedForm", 1, -1, kDfmUnset}, {"Menu", "TPopupMenu", 2, 0, kDfmUnset},
                  {"More", "TMenuItem", 3, 1, kDfmUnset},            {"", "TMenuItem", 4, 2, kDfmUnset},
                  {"", "TFrame1", 2, 0, 4},                          {"", "TPanel", 2, 0, 8},
                  {"Button", "TButton", 3, 5, kDfmUnset},            {"Last", "TButton", 2, 0, kDfmUnset}};
  ASSERT_EQ(Objects.size(), std::size(Expected));
  for (size_t I = 0; I < Objects.size(); ++I) {
    const TDfmObject* O = Objects[I];
    const auto& E = Expected[I];
    SCOPED_TRACE(I);
    EXPECT_EQ(O->IsUnnamed(), *E.Name == '\0');
    if (*E.Name != '\0') {
      EXPECT_EQ(O->GetName(), E.Name);
    }
    ASSERT_NE(O->DfmType, nullptr);
    EXPECT_EQ(O->DfmType->GetName(), E.Class);
    EXPECT_EQ(O->Level, E.Level);
    EXPECT_EQ(O->Parent, E.Parent < 0 ? nullptr : Objects[E.Parent]);
    EXPECT_EQ(O->Left, E.Left);
    EXPECT_EQ(O->DeclaredField() == nullptr, I == 0 || *E.Name == '\0');
  }
  EXPECT_TRUE(Objects[5]->IsFormInherited());
  for (const char* Name : {"menu", "more", "button", "last"}) {
    const TAbsBaseElement* M = Member(G, Objects[0], Name);
    ASSERT_NE(M, nullptr) << Name;
    EXPECT_TRUE(M->IsFormRef()) << Name;
  }
}

// A dotted value whose first part is declared in a used unit marks that
// unit's entry of the uses list as used by the form.
TEST(DfmParser, DottedValueMarksTheUnitThatDeclaresItsFirstPart) {
  TProjectParse Run(TProjectParseOptions{});
  const TProjectParseResult R = Run.Parse((kForms / "UsesForm.pas").string());
  ASSERT_TRUE(R.Ok()) << R.Modules[0].Error;
  const TSourceModule& M = *Run.MainModule();
  ASSERT_EQ(M.InterfaceUses.size(), 2u);  // System, FormData
  ASSERT_GE(M.InterfaceUseMarks.size(), 2u);
  EXPECT_EQ(M.InterfaceUses[1].Name, "FormData");
  EXPECT_EQ(M.InterfaceUseMarks[1], 1);
}

// Every form of the real projects, parsed with its unit: each named
// component whose field the unit declares stands for that field, and the
// field is marked as referenced from the form. A component may have no
// field of the unit's form class: one of an ancestor form or of an inline
// frame declared in another unit, or one the form file keeps without a
// field at all; an unnamed component has none.
TEST(DfmParser, CorpusFormsLinkEveryComponentToItsField) {
  std::vector<fs::path> Units;
  std::error_code Ec;
  for (fs::path Unit : kivtest::ForThisBuild(kivtest::CorpusFiles({".dfm", ".fmx"}), 2))
    if (Unit.replace_extension(".pas"); fs::exists(Unit, Ec)) Units.push_back(Unit);
  if (Units.empty()) GTEST_SKIP() << "no corpus";
  for (const fs::path& Unit : Units) {
    SCOPED_TRACE(Unit.string());
    TProjectParseOptions Options;
    Options.Quick = true;
    TProjectParse Run(Options);
    const TProjectParseResult R = Run.Parse(Unit.string());
    if (kivtest::IsKnownInvalidForm(fs::path(Unit).replace_extension(".dfm"))) {
      EXPECT_FALSE(R.Ok());
      continue;
    }
    ASSERT_TRUE(R.Ok()) << R.Modules[0].Error;
    // The unit's code as the parser read it: without its comments and the
    // code its conditionals leave out ({$IFDEF FPC} fields).
    const TCodeLines& Lines = Run.MainModule()->Lines;
    std::string Text;
    for (int32_t I = 0; I < Lines.Count(); ++I) (Text += Lines.LineTextAt(I)) += '\n';
    for (char& C : Text) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    const TAnalysisGlobals& G = Run.Globals();
    const std::vector<TDfmObject*> Objects = FormObjects(G);
    ASSERT_GE(Objects.size(), 1u);  // a data or web module may hold no component
    const TDfmObject* Form = Objects[0];
    ASSERT_NE(Form->DfmType, nullptr);
    EXPECT_TRUE(Form->DfmType->HasFlag(efDeclared));
    for (size_t I = 1; I < Objects.size(); ++I) {
      if (Objects[I]->IsUnnamed()) continue;
      std::string Name = Objects[I]->GetName();
      for (char& C : Name) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
      if (const TAbsBaseElement* Field = Member(G, Form, Name.c_str())) {
        EXPECT_TRUE(Field->IsFormRef()) << Name;
      } else {
        EXPECT_FALSE(std::regex_search(Text, std::regex("\\b" + Name + "\\s*:[^=]"))) << Name << " is declared";
      }
    }
  }
}

class TScratch {
 public:
  TScratch() : FDir(fs::temp_directory_path() / ("kiv_dfm_" + std::to_string(::getpid()))) {
    fs::create_directories(FDir);
  }
  ~TScratch() {
    std::error_code Ec;
    fs::remove_all(FDir, Ec);
  }
  std::string FormPath() const { return (FDir / "F.dfm").string(); }
  // A unit F with a form file of the given text; the message of the parse, empty when it parsed.
  std::string ParseForm(const std::string& Form, int Target = 119) const {
    std::ofstream(FDir / "F.pas") << "unit F;\ninterface\ntype\n  TF = class\n  end;\nimplementation\n{$R *.dfm}\nend.\n";
    std::ofstream(FDir / "F.dfm", std::ios::binary) << Form;
    TProjectParseOptions Options;
    Options.Quick = true;
    Options.Target = static_cast<TCompilerTarget>(Target);
    TProjectParse Run(Options);
    // Named as the IDE names it, in Windows form.
    const TProjectParseResult R = Run.Parse("C:" + plat::FromNativePath((FDir / "F.pas").string()));
    return R.Modules.empty() ? "no module" : R.Modules[0].Error;
  }

 private:
  fs::path FDir;
};

TEST(DfmParser, NumberedErrorsNameTheRowAndShowTheRowsBefore) {
  const TScratch Dir;
  const struct {
    int Code;
    int Row;
    std::string Form;
  } Cases[] = {
      {258, 3, "object F: TF\n  Items = <\n    thing\n  end>\nend\n"},
      {259, 3, "object F: TF\n  Items = <\n    42\n  >\nend\n"},
      {260, 2, "object F: TF\n  Items = <\n"},
      {261, 1, "object F: 42\nend\n"},
      {262, 1, "object F = 1\nend\n"},
      {263, 1, "object 'F'\nend\n"},
      {264, 1, "object"},
      {265, 2, "object F: TF\n  Left = * 3\nend\n"},
  };
  for (const auto& C : Cases) {
    const std::string Message = Dir.ParseForm(C.Form);
    const std::string Head = "DFM Syntax error #" + std::to_string(C.Code) + " (";
    EXPECT_EQ(Message.rfind(Head, 0), 0u) << C.Code << ": " << Message;
    EXPECT_NE(Message.find(" at F.dfm row " + std::to_string(C.Row) + "...\r\n1     object"), std::string::npos)
        << C.Code << ": " << Message;
    const std::string Tail = "\r\n... in F";
    EXPECT_EQ(Message.substr(Message.size() - std::min(Message.size(), Tail.size())), Tail) << C.Code;
  }
  // A collection is an error for the oldest target.
  EXPECT_EQ(Dir.ParseForm("object F: TF\n  Items = <\n  >\nend\n", 1), "");
}

TEST(DfmParser, EdgeCasesAndDamagedFiles) {
  const TScratch Dir;
  EXPECT_EQ(Dir.ParseForm("object F: TF\n  object TLabel\n    Left = 1\n  end\nend\n"), "");
  // Binary data in braces is a value, not a comment that would swallow the next word.
  EXPECT_EQ(Dir.ParseForm("object F: TF\n  Data = {\n    0A0B\n    0C}\n  object B: TB\n  end\nend\n"), "");
  EXPECT_EQ(Dir.ParseForm("inherited F: TF\n  inline Frame1: TFrame1\n  end\nend\n"), "");
  // A form that never closes its entry, nesting deeper than any form, a binary form cut short,
  // and a file of no form format each end with an error.
  EXPECT_NE(Dir.ParseForm("object F: TF\n  Left = 1\n"), "");
  std::string Deep;
  for (int I = 0; I < 100000; ++I) Deep += "object A: TA\n";
  EXPECT_EQ(Dir.ParseForm(Deep).rfind("DFM nesting too deep (more than 1000 levels) at F.dfm row 1001", 0), 0u);
  // The message names the form file as this file system names it.
  EXPECT_EQ(Dir.ParseForm(std::string("TPF0\x02TF\x01", 8)), "Error loading " + Dir.FormPath());
  EXPECT_EQ(Dir.ParseForm("just text\n").rfind("Error loading ", 0), 0u);
}

// The text form cut after every token, and the binary form cut at every
// byte, end with ok or an engine error.
TEST(DfmParser, CutFormsEndCleanly) {
  const TScratch Dir;
  std::ifstream In(kForms / "MainForm.dfm", std::ios::binary);
  const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  for (size_t End = 0; End <= Text.size(); ++End) {
    const bool TokenEnd = End == Text.size() || Text[End] == ' ' || Text[End] == '\r';
    if (!TokenEnd) continue;
    const std::string Message = Dir.ParseForm(Text.substr(0, End));
    EXPECT_TRUE(Message.empty() || Message.rfind("DFM Syntax error #", 0) == 0 || Message.rfind("Error loading", 0) == 0)
        << End << ": " << Message;
  }
  std::ifstream Bin(kForms / "BinaryForm.dfm", std::ios::binary);
  const std::string Bytes((std::istreambuf_iterator<char>(Bin)), std::istreambuf_iterator<char>());
  for (size_t End = 0; End < Bytes.size(); ++End) {
    const std::string Message = Dir.ParseForm(Bytes.substr(0, End));
    EXPECT_EQ(Message.rfind("Error loading", 0), 0u) << End << ": " << Message;
  }
}

}  // namespace
