// The wizard in a small IDE, with an engine that the test scripts: the
// commands' road into a run, the update rules, the run's end, stop, the
// warnings, the per-project options, help, and the menu and toolbar the
// wizard leaves behind (none).
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ide/ClassLib.h"
#include "platform/Paths.h"
#include "platform/Utf.h"
#include "plugin/Analyzer.h"
#include "plugin/IdeVersion.h"
#include "plugin/Wizard.h"
#include "plugin/ToolsApi.h"
#include "plugin/WizardFakeIde.h"
#include "runner/EngineLibrary.h"

namespace {

// The application of this test program: it records message boxes and help
// requests and runs queued calls when messages are processed.
struct TBox {
  std::string Text;
  std::string Caption;
  ide::TMessageIcon Icon;
};

class TTestApplication : public ide::IApplication {
 public:
  std::vector<TBox> Boxes;
  std::vector<std::string> Help;
  std::deque<std::function<void()>> Queued;

  void ProcessMessages() override {
    while (!Queued.empty()) {
      auto Call = std::move(Queued.front());
      Queued.pop_front();
      Call();
    }
  }
  void Queue(std::function<void()> Call) override { Queued.push_back(std::move(Call)); }
  ide::TModalResult MessageBox(ide::TWindowHandle, std::string_view Text, std::string_view Caption,
                               ide::TMessageIcon Icon, ide::TMessageButtons Buttons) override {
    Boxes.push_back({std::string(Text), std::string(Caption), Icon});
    return ide::DefaultAnswer(Buttons);
  }
  void HtmlHelp(ide::TWindowHandle, std::string_view File, ide::THelpCommand Command, int Data) override {
    Help.push_back(std::filesystem::path(File).filename().string() + " " +
                   (Command == ide::THelpCommand::DisplayContents ? "contents" : "context") + " " +
                   std::to_string(Data));
  }
  void ShellOpen(std::string_view, std::string_view) override {}
  ide::TModalResult RunModal(ide::TForm&) override { return ide::mrCancel; }
  void SetScreenCursor(ide::TCursor) override {}
  void ActionCreated(ide::TAction&) override {}
  void ActionDestroyed(ide::TAction&) override {}
  void TimerCreated(ide::TTimer&) override {}
  void TimerDestroyed(ide::TTimer&) override {}
};

TTestApplication& App() {
  static TTestApplication Application;
  return Application;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) ide::IApplication* KivIdeApplication() { return &App(); }
extern "C" bool INITWIZARD0001(ide::IIdeServices* Services, const ide::TWizardRegisterProc& RegisterProc,
                               ide::TWizardTerminateProc* Terminate);

namespace {

// The scripted engine: each run calls Script (when set) with the callback's
// pair, after sending the lines of Lines.
struct TEngineScript {
  int Runs = 0;
  int Cancels = 0;
  std::vector<std::string> Lines = {"Parsing main module: Demo", "#2;0"};
  std::function<void()> DuringRun;  // called after the lines, still inside the run
  uint8_t Target = 0;
  std::string ModuleFilter;
};
TEngineScript* GScript = nullptr;

void Send(const kiv::TEngineCallback& Callback, const std::string& Line) {
  const std::u16string Text = plat::Utf8ToUtf16(Line);
  auto* Message = new char16_t[Text.size() + 1];
  std::copy(Text.begin(), Text.end(), Message);
  Message[Text.size()] = 0;
  Callback.Code(Callback.Context, Message);
}

// The engine's exports as the plug-in calls them, in the bitness's own form.
#if defined(__i386__)
void KIV_STDCALL FakeAnalyze(const kiv::TEngineOptions*, kiv::TEngineCallbackProc Code, void* Context,
                             uint8_t Target, const char16_t*, const char16_t*, const char16_t* ModuleFilter,
                             uint8_t) {
  const kiv::TEngineCallback Pair{Code, Context};
  const kiv::TEngineCallback* Callback = &Pair;
#else
void FakeAnalyze(const kiv::TEngineOptions*, const kiv::TEngineCallback* Callback, uint8_t Target, const char16_t*,
                 const char16_t*, const char16_t* ModuleFilter, uint8_t) {
#endif
  ++GScript->Runs;
  GScript->Target = Target;
  GScript->ModuleFilter = ModuleFilter != nullptr ? plat::Utf16ToUtf8(ModuleFilter) : std::string();
  for (const std::string& Line : GScript->Lines) Send(*Callback, Line);
  if (GScript->DuringRun) GScript->DuringRun();
}
void KIV_STDCALL FakeCancel() { ++GScript->Cancels; }
void KIV_STDCALL FakeFreeString(char16_t* Message) { delete[] Message; }

class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GScript = &Script;
    App().Boxes.clear();
    App().Help.clear();
    Folder = std::filesystem::temp_directory_path() /
             ("kiv_wizard_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Folder / "app");
    std::filesystem::create_directories(Folder / "docs");
    Engine.Analyze = &FakeAnalyze;
    Engine.Cancel = &FakeCancel;
    Engine.FreeString = &FakeFreeString;
    Place.Options.Build = {"13", "Software\\Embarcadero\\BDS\\37.0", true};
    Place.Options.AppDataFolder = plat::FromNativePath((Folder / "app").string()) + "\\";
    Place.Options.DocumentsFolder = plat::FromNativePath((Folder / "docs").string()) + "\\";
    Place.HelpFile = (Folder / "Kiv.chm").string();
    Place.Engine = &Engine;
    Ide.Module->Editor->File = "C:\\src\\Unit1.pas";
    // In process, no new-version check.
    Stored([](kiv::TKivOptions& O) {
      O.RunningMode = 0;
      O.InformNewVersions = false;
    });
  }
  void TearDown() override {
    Wizard.reset();
    GScript = nullptr;
    std::filesystem::remove_all(Folder);
  }

  // Changes the stored options file before the wizard reads it.
  void Stored(const std::function<void(kiv::TKivOptions&)>& Change) {
    kiv::TKivOptions Options;
    const std::string File = Place.Options.AppDataFolder + kiv::OptionsFileBaseName("13");
    if (plat::TPathResolver().FileExists(File)) {
      kiv::ReadOptions(File, Options, Place.Options.Build);
    } else {
      kiv::SetDefaults(Options, Place.Options.Build);
    }
    Change(Options);
    kiv::WriteOptions(File, Options);
  }

  kiv::TKivWizard& Start() {
    Wizard = std::make_unique<kiv::TKivWizard>(&Ide, *kiv::FindBuild("Kiv13_x64"), Place);
    return *Wizard;
  }
  ide::TAction& Updated(kiv::TKivCommand Command) {
    ide::TAction& A = Wizard->Action(Command);
    A.Update();
    return A;
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> Texts;
    for (const TBox& B : App().Boxes) Texts.push_back(B.Text);
    return Texts;
  }

  std::filesystem::path Folder;
  TEngineScript Script;
  kiv::TEngineLibrary Engine;
  kiv::TKivWizardPlace Place;
  kivtest::TFakeIde Ide;
  std::unique_ptr<kiv::TKivWizard> Wizard;
};

TEST_F(WizardTest, ARunKeepsEveryAnalyseCommandBlockedUntilTheEngineReturns) {
  kiv::TKivWizard& W = Start();
  std::vector<bool> Seen;
  Script.DuringRun = [&] {
    // The end line has come: the run is over for the wizard, but the engine
    // has not returned; a nested command must not start another run.
    Seen = {W.Busy(), Updated(kiv::TKivCommand::RunProject).Enabled, Updated(kiv::TKivCommand::RunModule).Enabled,
            Updated(kiv::TKivCommand::Options).Enabled, Updated(kiv::TKivCommand::Stop).Enabled,
            Updated(kiv::TKivCommand::Help).Enabled};
    W.Action(kiv::TKivCommand::RunProject).Execute();
  };
  W.Action(kiv::TKivCommand::RunProject).Execute();
  EXPECT_EQ(Script.Runs, 1);
  EXPECT_EQ(Seen, (std::vector<bool>{false, false, false, false, false, true}));
  EXPECT_EQ(Script.Target, 119);  // Win64 of the Delphi 13 build
  EXPECT_TRUE(Updated(kiv::TKivCommand::RunProject).Enabled);
  EXPECT_TRUE(Updated(kiv::TKivCommand::Options).Enabled);
  EXPECT_EQ(W.LastIssueCount(), 2);
  EXPECT_EQ(W.LastFileName(), "C:\\src\\Demo.dpr");
}

TEST_F(WizardTest, PreviousIssueCountFollowsTheSameFileOnly) {
  kiv::TKivWizard& W = Start();
  std::vector<int> Previous;
  Script.DuringRun = [&] { Previous.push_back(W.AnalysisHost().PreviousIssueCount); };
  W.RunModuleClick();
  Ide.Module->Editor->File = "C:\\SRC\\UNIT1.PAS";  // the same file in other letters
  W.RunModuleClick();
  W.RunProjectClick();
  Script.Lines = {"#5;0"};
  W.RunProjectClick();
  Script.Lines = {"@0;;;;Cancelled by user;0;0"};
  W.RunProjectClick();
  W.RunProjectClick();
  // A run that ends without a count leaves none for the next.
  EXPECT_EQ(Previous, (std::vector<int>{-1, 2, -1, 2, 5, -1}));
  EXPECT_EQ(Script.ModuleFilter, "");
}

TEST_F(WizardTest, StopDuringAnInProcessRunEndsItAtOnce) {
  kiv::TKivWizard& W = Start();
  Script.Lines = {"Parsing main module: Demo"};
  std::vector<bool> Seen;
  Script.DuringRun = [&] {
    Seen.push_back(Updated(kiv::TKivCommand::Stop).Enabled);
    W.Action(kiv::TKivCommand::Stop).Execute();
    Seen.push_back(W.Busy());
    Seen.push_back(Updated(kiv::TKivCommand::Stop).Enabled);
    Seen.push_back(Updated(kiv::TKivCommand::RunProject).Enabled);
  };
  W.RunProjectClick();
  EXPECT_EQ(Seen, (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(Script.Cancels, 1);
  EXPECT_TRUE(Updated(kiv::TKivCommand::RunProject).Enabled);
}

TEST_F(WizardTest, UpdateRulesCaptionTheActionsAfterProjectAndEditor) {
  struct TCase {
    std::string Personality;
    std::string Editor;
    std::string Project, Module, Quick;
    bool Enabled, ModuleEnabled;
  };
  const TCase Cases[] = {
      {"Delphi.Personality", "C:\\src\\Unit1.pas", "Analyze project Demo.dpr (Win64, Release)", "Analyze Unit1.pas",
       "Quick analysis of Unit1.pas", true, true},
      {"Delphi.Personality", "C:\\src\\MAIN.DPR", "Analyze project Demo.dpr (Win64, Release)", "Analyze MAIN.DPR",
       "Quick analysis of MAIN.DPR", true, true},
      // A drive-relative path: the drive is not part of the name.
      {"Delphi.Personality", "D:Unit2.pas", "Analyze project Demo.dpr (Win64, Release)", "Analyze Unit2.pas",
       "Quick analysis of Unit2.pas", true, true},
      {"Delphi.Personality", "C:\\src\\Unit1.dfm", "Analyze project Demo.dpr (Win64, Release)", "Analyze module",
       "Quick analysis of module", true, false},
      {"CBuilder.Personality", "C:\\src\\Unit1.pas", "Analyze project", "Analyze module", "Quick analysis of module",
       false, false},
  };
  Start();
  for (const TCase& Case : Cases) {
    Ide.Project->Kind = Case.Personality;
    Ide.Module->Editor->File = Case.Editor;
    const ide::TAction& Project = Updated(kiv::TKivCommand::RunProject);
    EXPECT_EQ(Project.Caption, Case.Project);
    EXPECT_EQ(Project.Enabled, Case.Enabled);
    EXPECT_EQ(Updated(kiv::TKivCommand::RunModule).Caption, Case.Module);
    EXPECT_EQ(Updated(kiv::TKivCommand::RunModuleQuick).Caption, Case.Quick);
    EXPECT_EQ(Updated(kiv::TKivCommand::RunModuleQuick).Enabled, Case.ModuleEnabled);
    EXPECT_FALSE(Updated(kiv::TKivCommand::Stop).Enabled);
  }
  Ide.Project = nullptr;
  EXPECT_FALSE(Updated(kiv::TKivCommand::RunProject).Enabled);
  EXPECT_EQ(Updated(kiv::TKivCommand::RunModule).Caption, "Analyze module");
  Wizard->RunProjectClick();  // no project: nothing at all
  EXPECT_EQ(Script.Runs, 0);
  EXPECT_TRUE(App().Boxes.empty());
}

TEST_F(WizardTest, FixedTargetBuildsCaptionTheProjectWithoutPlatform) {
  Wizard = std::make_unique<kiv::TKivWizard>(&Ide, *kiv::FindBuild("KivXE"), Place);
  EXPECT_EQ(Updated(kiv::TKivCommand::RunProject).Caption, "Analyze project Demo.dpr");
}

TEST_F(WizardTest, WarningsEndTheCommandWithoutARun) {
  Stored([](kiv::TKivOptions& O) { O.AlertsEnabled = O.ConventionsEnabled = O.OptimizationsEnabled = O.ReductionsEnabled = false; });
  kiv::TKivWizard& W = Start();
  W.RunProjectClick();
  Ide.Project->Kind = "CBuilder.Personality";
  W.NewerVersionFound("99.0.0.0");
  W.RunModuleClick();
  EXPECT_EQ(Script.Runs, 0);
  ASSERT_EQ(App().Boxes.size(), 3u);
  EXPECT_EQ(App().Boxes[0].Text, "There are no active report items. Please check your options.");
  EXPECT_EQ(App().Boxes[0].Caption, "Message");
  EXPECT_EQ(App().Boxes[0].Icon, ide::TMessageIcon::Warning);
  // The newer version is told first, once, whatever the command does then.
  EXPECT_EQ(App().Boxes[1].Caption, "Information");
  EXPECT_NE(App().Boxes[1].Text.find("There is a newer version 99.0.0.0 available"), std::string::npos);
  EXPECT_EQ(App().Boxes[2].Text, "There are no active report items. Please check your options.");
  EXPECT_TRUE(W.NewerVersion().empty());
  EXPECT_EQ(W.OptionsHandler().Options().LastInformedVersion, "99.0.0.0");
  EXPECT_TRUE(W.OptionsHandler().Modified());
  EXPECT_EQ(W.LastFileName(), "");
  EXPECT_FALSE(W.Busy());

  W.NewerVersionFound("99.0.0.0");  // told before: not again
  EXPECT_TRUE(W.NewerVersion().empty());
}

TEST_F(WizardTest, NotADelphiProjectIsRefused) {
  kiv::TKivWizard& W = Start();
  Ide.Project->Kind = "CBuilder.Personality";
  W.RunProjectClick();
  EXPECT_EQ(Script.Runs, 0);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"This is not a Delphi project!"}));
}

TEST_F(WizardTest, ProjectOptionsFileServesProjectRunsOnly) {
  Stored([](kiv::TKivOptions& O) {
    O.AutoLoadSettings = true;
    O.AlertsEnabled = O.ConventionsEnabled = O.OptimizationsEnabled = O.ReductionsEnabled = false;
  });
  kiv::TKivOptions Project;
  kiv::SetDefaults(Project, Place.Options.Build);
  Project.RunningMode = 0;
  kiv::WriteOptions(Place.Options.DocumentsFolder + "Demo.ini", Project);
  kiv::TKivWizard& W = Start();
  W.RunModuleClick();
  W.RunModuleQuickClick();
  EXPECT_EQ(Script.Runs, 0);
  W.RunProjectClick();
  EXPECT_EQ(Script.Runs, 1);
  EXPECT_EQ(BoxTexts().size(), 2u);
}

TEST_F(WizardTest, HelpOpensTheContentsOrTellsTheFileIsMissing) {
  kiv::TKivWizard& W = Start();
  W.HelpClick();
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Cannot open help file KIV.CHM"}));
  std::ofstream(Folder / "KIV.CHM") << "help";
  W.HelpClick();
  EXPECT_EQ(App().Help, (std::vector<std::string>{"KIV.CHM contents 0"}));
}

TEST_F(WizardTest, MenuAndToolbarComeAndGoWithTheWizard) {
  Start();
  ide::TMenuItem* Root = Ide.Menu.Item(1);
  ASSERT_EQ(Root->Name, "LintwrightMenu");
  EXPECT_EQ(kivtest::TFakeIde::ChildNames(*Root),
            (std::vector<std::string>{"LintwrightRunMenu", "LintwrightRunModuleMenu", "LintwrightRunModuleQuickMenu",
                                      "LintwrightStopMenu", "LintwrightLine1Menu", "LintwrightOptionsMenu",
                                      "LintwrightLine2Menu", "LintwrightHelpMenu", "LintwrightAboutMenu"}));
  EXPECT_EQ(Root->Item(5)->Action()->Name, "LintwrightOptionsAction");
  EXPECT_EQ(Ide.ImagesAdded, 8);
  ASSERT_EQ(Ide.Toolbars.count("Lintwright"), 1u);
  const kivtest::TFakeToolBar& Bar = *Ide.Toolbars["Lintwright"];
  EXPECT_TRUE(Bar.Visible);
  ASSERT_EQ(Bar.ButtonCount(), 7);
  EXPECT_EQ(Bar.Button(0)->Name, "BtnLintwrightRun");
  EXPECT_EQ(Bar.Button(6)->Action()->Name, "LintwrightAboutAction");
  Wizard.reset();
  EXPECT_EQ(Ide.Menu.Count(), 5);
  EXPECT_EQ(Ide.Toolbars.count("Lintwright"), 0u);
}

TEST_F(WizardTest, TheEntryWithoutIdeServicesStartsNothing) {
  bool Registered = false;
  ide::TWizardTerminateProc Terminate;
  EXPECT_FALSE(INITWIZARD0001(nullptr, [&](ide::IWizard*) { return Registered = true; }, &Terminate));
  EXPECT_FALSE(Registered);
  EXPECT_FALSE(Terminate);
  EXPECT_EQ(kiv::IdeServices(), nullptr);
}

TEST_F(WizardTest, NoToolbarWhenTheOptionsSaySo) {
  Stored([](kiv::TKivOptions& O) { O.ShowToolbar = false; });
  Start();
  EXPECT_TRUE(Ide.Toolbars.empty());
}

}  // namespace
