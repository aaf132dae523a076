// The options dialog and its check lists, driven as a user would through the
// scripted application: what the pages show for a handler's options, what
// each button does to the working copy, and what OK and Cancel hand back.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "analysis/CheckCatalogue.h"
#include "foundation/BitSets.h"
#include "plugin/EditStringDialog.h"
#include "plugin/HelpFile.h"
#include "plugin/OptionsDialog.h"
#include "plugin/SelectCheckDialog.h"
#include "tests/plugin/DialogTesting.h"
#include "tests/plugin/OptionsTesting.h"

namespace {

using kiv::TKivOptions;
using kiv::TKivOptionsDialog;
using kivtest::App;
namespace fs = std::filesystem;

// The tests store a chosen options record through a real handler in a temporary folder, queue a
// callback that plays the user, and open the modal dialog, which runs that callback. The callback
// works the controls, and a click on OK or Cancel ends the dialog, after which a test compares the
// handler's record, the files and the application log. Dialogs opened from within the dialog are
// driven the same way, so their callback must be queued before the click that opens them. The
// application object is global and is reset for each test, while the last options page is
// remembered between dialogs.
constexpr uint8_t Alerts = kiv::cgAlerts, Conventions = kiv::cgConventions, Optimizations = kiv::cgOptimizations,
                  Reductions = kiv::cgReductions;
// Page (and tree node) of each category.
constexpr int32_t PageOf[4] = {2, 5, 4, 3};

class OptionsDialog : public ::testing::Test {
protected:
  // The reset comes first so that no queued user, answer or log line of an earlier test reaches
  // this one. The docs folder must exist because tests write option files into it and the handler
  // is given its path.
  void SetUp() override {
    App().Reset();
    fs::create_directories(Folder.Path() / "docs");
  }

  // Built on first use and kept for the whole test, so a second Run opens the dialog on whatever
  // the first one left in the same handler.
  kiv::TKivOptionsHandler& Handler() {
    if (!FHandler)
      FHandler = std::make_unique<kiv::TKivOptionsHandler>(
          kiv::TKivOptionsPlace{kivtest::TestBuild(), Folder.Win(), Folder.Win() + "docs\\"});
    return *FHandler;
  }
  // Starts the handler with Options (as if read from its file).
  void Start(const TKivOptions& Options) {
    Handler().Assign(Options);
    // Saving puts the same content on disk as in memory. Tests that compare the file's bytes, or
    // expect Modified() to be false after Cancel, start from this state.
    Handler().SaveOptions();
  }
  fs::path HandlerFile() const { return Folder.Path() / "Kiv12.ini"; }

  // Opens the dialog; Act works on it, then OK or Cancel closes it.
  bool Run(const std::function<void(TKivOptionsDialog&)>& Act, bool Ok = true) {
    // The callback is queued before the dialog opens, because ExecuteOptionsDialog does not return
    // until the dialog is closed. The cast to a reference throws if a different form turns up, so
    // a wrong dialog cannot pass unnoticed.
    App().Users.push_back([Act, Ok](ide::TForm& Form) {
      auto& D = dynamic_cast<TKivOptionsDialog&>(Form);
      Act(D);
      (Ok ? D.CmdOK : D.CmdCancel).Click();
    });
    // The result is true after OK and false after Cancel, which the tests check along with the
    // handler's content.
    return kiv::ExecuteOptionsDialog(Handler());
  }

  kivtest::TTempFolder Folder;
  // Declared after Folder, so it is destroyed first, while the folder object its paths come from
  // still exists.
  std::unique_ptr<kiv::TKivOptionsHandler> FHandler;
};

// Tree nodes and pages share one numbering, so choosing node 3 must show page 3. A failed ASSERT
// returns from this helper alone; the calling test goes on and may then report follow-up failures
// on controls it cannot reach.
void ShowPage(TKivOptionsDialog& D, int32_t Page) {
  ASSERT_TRUE(D.TreeView.SetItemIndex(Page));
  ASSERT_EQ(D.PageControl.ActivePageIndex(), Page);
}

// Indexes are zero-based and ascending, so check N of a category with a single set is item N - 1:
// an unmarked CONV24 is reported as 23.
std::vector<int32_t> Unchecked(const ide::TCheckListBox& List) {
  std::vector<int32_t> Result;
  for (int32_t I = 0; I < List.Count(); ++I)
    if (!List.Checked(I)) Result.push_back(I);
  return Result;
}

TEST_F(OptionsDialog, ShowsTheHandlersOptionsOnPagesChosenInTheTree) {
  TKivOptions O = kivtest::Defaults();
  O.AlertsEnabled = false;
  O.ShortCutAnalyzeProject = "ctrl+alt+k";  // matched ignoring case
  O.ShortCutStop = "Ctrl+Shift+Q";          // not an entry of the list
  O.RunningMode = 1;
  O.ThreadPriority = 9;                     // outside the list: the default
  O.ExcludedDirs = "C:\\A<+>";
  Start(O);
  EXPECT_FALSE(Run(
      [](TKivOptionsDialog& D) {
        EXPECT_EQ(D.Caption, "Lintwright Options in Kiv12.ini");
        std::vector<std::string> Nodes{"  0 General", "  1 Reports", "  2   Alerts (disabled)",
                                       "  3   Reductions", "  4   Optimizations", "  5   Conventions"};
        // The description marks the selected node with '>' in its first column. Which node that is
        // depends on the last dialog accepted in this process, so it is asked for instead of
        // assumed; for page 2 the line becomes "> 2   Alerts (disabled)".
        Nodes[static_cast<size_t>(kiv::LastOptionsPage())][0] = '>';
        EXPECT_EQ(D.TreeView.DescribeItems(), Nodes);
        EXPECT_EQ(D.PageControl.ActivePageIndex(), kiv::LastOptionsPage());
        ShowPage(D, 0);
        // The tabs are hidden, which leaves the tree as the way to change pages. Help contexts
        // rise by 10 a page from 2540, so page 3 has 2570 and page 5 has 2590, the numbers the
        // help test expects in the log.
        for (size_t I = 0; I < 6; ++I) {
          EXPECT_FALSE(D.PageControl.Pages[I]->TabVisible);
          EXPECT_EQ(D.PageControl.Pages[I]->HelpContext, 2540 + 10 * static_cast<int32_t>(I));
        }
        EXPECT_EQ(D.Category(Reductions).SelDefaults->Hint, "Select default reported Reductions");
        EXPECT_EQ(D.CmdSetDefaults.Hint, "Revert all options to the default factory settings");
        const auto& Texts = kiv::OptionsShortCutTexts();
        // The indexes checked below fit a list of "(none)", five blocks of 38 entries (26 letters
        // and 12 function keys) and 12 bare function keys: 1 + 5 * 38 + 12 = 203. Alt+A is
        // therefore at 1, Alt+F1 at 27 and Ctrl+A at 39.
        ASSERT_EQ(Texts.size(), 203u);
        EXPECT_EQ(Texts[1], "Alt+A");
        EXPECT_EQ(Texts[27], "Alt+F1");
        EXPECT_EQ(Texts[39], "Ctrl+A");
        EXPECT_EQ(Texts[190], "Shift+Ctrl+F12");
        EXPECT_EQ(Texts.back(), "F12");
        EXPECT_EQ(D.CbShortCutAnalyzeProject.Count(), 203);
        EXPECT_EQ(D.CbShortCutAnalyzeProject.Text(), "Ctrl+Alt+K");
        EXPECT_EQ(D.CbShortCutAnalyzeModule.Text(), "(none)");
        // Case is ignored in the match but the order of the modifiers is not: the list spells this
        // pair "Shift+Ctrl", so a stored "Ctrl+Shift+Q" finds no entry and falls back to the first
        // one.
        EXPECT_EQ(D.CbShortCutStop.Text(), "(none)");
        EXPECT_EQ(D.RgRunningMode.ItemIndex(), 1);
        EXPECT_EQ(D.cboThreadPriority.ItemIndex(), 0);
        EXPECT_EQ(D.txtExcludedDirs.Text(), "C:\\A<+>");
        // Controls of a page that is not shown are out of the user's reach.
        ShowPage(D, 0);
        // SetChecked reports false when the control cannot be reached. This is why the tests call
        // ShowPage before they touch a control that needs the user's hand.
        EXPECT_FALSE(D.chkAlertsEnabled().SetChecked(true));
        ShowPage(D, 3);
        EXPECT_EQ(D.PageControl.ActivePage()->Name(), "tsReductions");
        ShowPage(D, 1);
        EXPECT_TRUE(D.chkShowKivPrefix.IsUsable());
        ShowPage(D, 2);
        // A disabled category keeps its marks.
        EXPECT_EQ(D.LbAlerts().CheckedCount(), 82);
        // The tree text follows the check box at once, before OK; the click afterwards toggles it
        // back and must bring the suffix back too.
        EXPECT_TRUE(D.chkAlertsEnabled().SetChecked(true));
        EXPECT_EQ(D.TreeView.Nodes[2].Text, "Alerts");
        D.chkAlertsEnabled().Click();
        EXPECT_EQ(D.TreeView.Nodes[2].Text, "Alerts (disabled)");
      },
      false));
}

TEST_F(OptionsDialog, OkHandsTheEditedCopyToTheHandlerAndSavesItCancelDropsIt) {
  Start(kivtest::Defaults());
  const TKivOptions Before = Handler().Options();
  // The same edits are run twice, first cancelled and then accepted. Check boxes are toggled by
  // Click, so both runs end alike only because Cancel leaves the handler's options as they were.
  auto Edit = [](TKivOptionsDialog& D) {
    ShowPage(D, 0);
    D.chkShowToolbar.Click();
    D.RgRunningMode.SetItemIndex(0);
    D.CbShortCutQuickAnalysis.SetText("Ctrl+F9");
    EXPECT_EQ(D.CbShortCutStop.Text(), "Shift+Ctrl+F1");
    D.CbShortCutStop.SetItemIndex(0);  // "(none)"
    D.cboThreadPriority.SetItemIndex(2);
    ShowPage(D, 1);
    D.txtIFExpressions.SetText(" Defined(X) ");
    D.chkSuppressedLines.Click();
    // The folder list dialog: one folder added and marked.
    App().Users.push_back([](ide::TForm& Form) {
      auto& List = dynamic_cast<kiv::TSelectCheckDialog&>(Form);
      EXPECT_EQ(List.LbCheckItems.Count(), 1);
      List.txtElement.SetText("D:\\Lib");
      List.CmdAdd.Click();
      // The folder that was already listed is item 0 and the added one is item 1. Its mark is what
      // becomes the "<+>" behind D:\Lib in the joined text.
      List.LbCheckItems.SetItemChecked(1, true);
      List.CmdOK.Click();
    });
    D.CmdSelExcludeDirs.Click();
    EXPECT_EQ(D.txtExcludedDirs.Text(), "C:\\X<+>;D:\\Lib<+>");
    ShowPage(D, PageOf[Conventions]);
    D.LbConventions().SetItemChecked(0, false);
    D.LbConventions().SetItemChecked(25, true);
    // The prefix of CONV25 (item 24).
    App().Users.push_back([](ide::TForm& Form) {
      auto& S = dynamic_cast<kiv::TEditStringDialog&>(Form);
      S.txtString.SetText("c_");
      S.CmdOK.Click();
    });
    D.LbConventions().SetItemIndex(24);
    D.CmdPrefix.Click();
    ShowPage(D, PageOf[Alerts]);
    D.chkAlertsEnabled().Click();
  };
  // This local record hides the fixture's method of the same name, hence the call through this->
  // below.
  TKivOptions Start = Before;
  Start.ExcludedDirs = "C:\\X<+>";
  Start.ShortCutStop = "Shift+Ctrl+F1";
  Start.ShortCutAnalyzeModule = "Ctrl+Shift+Q";  // no entry of the list: stored empty
  this->Start(Start);

  EXPECT_FALSE(Run(Edit, false));
  // Even the unlisted shortcut survives a Cancel. It is emptied only by the OK that follows, when
  // the list's "(none)" is taken into the record.
  EXPECT_EQ(Handler().Options(), Start);
  EXPECT_FALSE(Handler().Modified());

  EXPECT_TRUE(Run(Edit));
  TKivOptions Expected = Start;
  Expected.ShowToolbar = false;
  Expected.RunningMode = 0;
  Expected.ShortCutQuickAnalysis = "Ctrl+F9";
  Expected.ShortCutStop.clear();
  Expected.ShortCutAnalyzeModule.clear();
  Expected.ThreadPriority = 2;
  Expected.IFExpressions = " Defined(X) ";
  Expected.SuppressedLines = true;
  Expected.ExcludedDirs = "C:\\X<+>;D:\\Lib<+>";
  // The default set 0xF87FFFFF has bits 23 to 26 clear. Unmarking item 0 clears bit 0 and marking
  // item 25 sets bit 25, which gives 0xFA7FFFFE.
  Expected.ConventionReportSections = static_cast<int64_t>((0xF87FFFFFull & ~1ull) | (1ull << 25));
  Expected.PrefixCONV25 = "c_";
  Expected.AlertsEnabled = false;
  EXPECT_EQ(Handler().Options(), Expected);
  EXPECT_FALSE(Handler().Modified());
  TKivOptions Saved;
  // Reading the file back shows that OK reached the disk and not just the handler's memory.
  kiv::ReadOptions(Handler().FileName(), Saved, kivtest::TestBuild());
  Expected.IFExpressions = "Defined(X)";  // the options file reads values trimmed
  EXPECT_EQ(Saved, Expected);
}

TEST_F(OptionsDialog, CheckListsShowTheCataloguesTitlesAndTheSetsBits) {
  TKivOptions O = kivtest::Defaults();
  O.SubprogramDisplay = "method";
  O.ShowVRTReportPrefix = false;
  O.OptimizationReportSections = 0x401;  // OPTI1 and OPTI11
  Start(O);
  Run(
      [](TKivOptionsDialog& D) {
        struct TCase {
          uint8_t Category;
          int32_t Count;
          std::string Label;
        };
        // The labels count marks, not sets. The 91 alerts are 12 STWA, 64 WARN, 7 MEMO and 8 COWA
        // checks in one list, of which the defaults leave 9 unmarked, hence 82; 0x401 has two bits
        // set, hence 2 of 11.
        const TCase Cases[] = {{Alerts, 91, "Reported Alerts (82 of 91 selected)"},
                               {Conventions, 32, "Reported Conventions (28 of 32 selected)"},
                               {Optimizations, 11, "Reported Optimizations (2 of 11 selected)"},
                               {Reductions, 24, "Reported Reductions (20 of 24 selected)"}};
        for (const TCase& Case : Cases) {
          const auto& C = D.Category(Case.Category);
          ASSERT_EQ(C.List->Count(), Case.Count);
          EXPECT_EQ(C.Label->Caption, Case.Label);
          for (int32_t I = 0; I < Case.Count; ++I)
            EXPECT_EQ(C.List->Items[static_cast<size_t>(I)].Text,
                      kiv::GetCheckTitle(Case.Category, I + 1, false, "method"));
        }
        // The alerts' four sets lie end to end: WARN4 is item 15, WARN50
        // item 61, MEMO1 item 76.
        EXPECT_EQ(Unchecked(D.LbAlerts()), (std::vector<int32_t>{15, 17, 19, 21, 23, 48, 52, 55, 61}));
        EXPECT_EQ(Unchecked(D.LbConventions()), (std::vector<int32_t>{23, 24, 25, 26}));
        EXPECT_EQ(Unchecked(D.LbReductions()), (std::vector<int32_t>{4, 6, 8, 10}));
        // "Subprogram" takes the word with its first letter upper-cased.
        EXPECT_EQ(D.LbAlerts().Items[2].Text, "Method calls itself unconditionally");
        bool Replaced = false;
        for (const auto& Item : D.LbAlerts().Items) {
          // The first letter is left out of the search so that it finds both "Subprogram" and
          // "subprogram".
          EXPECT_EQ(Item.Text.find("ubprogram"), std::string::npos) << Item.Text;
          Replaced = Replaced || Item.Text.find("Method") != std::string::npos;
        }
        // Without this the loop above would also pass if no title contained the replaced word at
        // all.
        EXPECT_TRUE(Replaced);

        // The report prefix re-titles every list at once, keeping marks and
        // the selection; the plug-in prefix changes nothing.
        ShowPage(D, 1);
        D.chkShowKivPrefix.Click();
        EXPECT_EQ(D.LbConventions().Items[0].Text, kiv::GetCheckTitle(Conventions, 1, false, "method"));
        D.chkShowVRTReportPrefix.Click();
        EXPECT_EQ(D.LbConventions().Items[23].Text,
                  "CONV24: " + kiv::GetCheckTitle(Conventions, 24, false, "method"));
        // Item 90 is the last alert: 12 + 64 + 7 items come before the COWA block, so COWA8 is at
        // 83 + 7.
        EXPECT_EQ(D.LbAlerts().Items[90].Text.substr(0, 7), "COWA8: ");
        EXPECT_EQ(Unchecked(D.LbConventions()), (std::vector<int32_t>{23, 24, 25, 26}));
        // The word applies when the focus leaves the edit; empty keeps the
        // catalogue's own word.
        D.txtSubprogramDisplay.SetText("");
        EXPECT_EQ(D.LbConventions().Items[0].Text.find("CONV1: "), 0u);
        EXPECT_EQ(D.LbAlerts().Items[2].Text, "STWA3: Method calls itself unconditionally");
        // This click matters for moving the focus out of the edit, which is when the titles are
        // rebuilt. Just before it, the list must still say "Method" although the edit is already
        // empty.
        D.chkSummaryReports.Click();
        EXPECT_EQ(D.LbAlerts().Items[2].Text, "STWA3: Subprogram calls itself unconditionally");
        for (int32_t I = 0; I < 91; ++I)
          EXPECT_EQ(D.LbAlerts().Items[static_cast<size_t>(I)].Text, kiv::GetCheckTitle(Alerts, I + 1, true, ""));
      },
      false);
}

TEST_F(OptionsDialog, SelectButtonsSetMarksAndCountLabels) {
  Start(kivtest::Defaults());
  Run(
      [](TKivOptionsDialog& D) {
        for (uint8_t Category : {Alerts, Conventions, Optimizations, Reductions}) {
          const auto& C = D.Category(Category);
          ShowPage(D, PageOf[Category]);
          const int32_t Count = C.List->Count();
          // The dialog was opened on the default record, so the marks it shows now are the
          // expected result of the Select Defaults button later in the loop.
          const std::vector<int32_t> Defaults = Unchecked(*C.List);
          C.ClearAll->Click();
          EXPECT_EQ(C.List->CheckedCount(), 0);
          EXPECT_NE(C.Label->Caption.find("(0 of " + std::to_string(Count) + " selected)"), std::string::npos);
          C.SelectAll->Click();
          EXPECT_EQ(C.List->CheckedCount(), Count);
          // Changing a single mark has to update the label as well, not just the buttons that set
          // the whole list; for the optimizations it then reads 10 of 11.
          C.List->SetItemChecked(Count - 1, false);
          EXPECT_NE(C.Label->Caption.find("(" + std::to_string(Count - 1) + " of"), std::string::npos);
          C.SelDefaults->Click();
          EXPECT_EQ(Unchecked(*C.List), Defaults) << int(Category);
        }
        EXPECT_EQ(D.LbOptimizations().CheckedCount(), 11);
        EXPECT_EQ(Unchecked(D.LbConventions()), (std::vector<int32_t>{23, 24, 25, 26}));
      },
      false);
}

TEST_F(OptionsDialog, SetsAndChoicesComeBackWithinTheirRanges) {
  TKivOptions O = kivtest::Defaults();
  // Bits without a list item have no mark to be stored from, so they are gone after OK:
  // 0x10012345678 comes back as 0x12345678. The strong, control and optimization sets below carry
  // such surplus bits too.
  O.ConventionReportSections = static_cast<int64_t>(0x0000010012345678ull);  // bit 40 beyond CONV32
  O.StrongWarningsReportSections = 0xA5A | (1 << 12);
  // With 64 WARN checks every bit has an item, so this value must come back whole, including the
  // top bit that makes it negative.
  O.WarningsReportSections = static_cast<int64_t>(0x8123456789ABCDEFull);
  O.MemoryReportSections = 0x55;
  O.ControlWarningsReportSections = 0x1AA;  // bit 8 beyond COWA8
  O.OptimizationReportSections = 0x7FF | (1 << 20);
  O.ReductionReportSections = 0;
  O.ConventionsEnabled = false;
  O.RunningMode = 7;  // outside the choices: the build's default is shown and stored
  O.ThreadPriority = 200;
  Start(O);
  // Nothing is edited: OK alone takes all controls back into the record, and that is what brings
  // the values into range.
  EXPECT_TRUE(Run([](TKivOptionsDialog&) {}));
  const TKivOptions& R = Handler().Options();
  EXPECT_EQ(R.ConventionReportSections, 0x12345678);
  EXPECT_EQ(R.StrongWarningsReportSections, 0xA5A);
  EXPECT_EQ(R.WarningsReportSections, O.WarningsReportSections);
  EXPECT_EQ(R.MemoryReportSections, 0x55);
  EXPECT_EQ(R.ControlWarningsReportSections, 0xAA);
  EXPECT_EQ(R.OptimizationReportSections, 0x7FF);
  EXPECT_EQ(R.ReductionReportSections, 0);
  EXPECT_FALSE(R.ConventionsEnabled);
  EXPECT_EQ(R.RunningMode, 4);
  EXPECT_EQ(R.ThreadPriority, 0);
}

TEST_F(OptionsDialog, PrefixButtonServesTheFourParameterChecksOnly) {
  TKivOptions O = kivtest::Defaults();
  O.PrefixCONV26 = "o_";
  Start(O);
  EXPECT_TRUE(Run([](TKivOptionsDialog& D) {
    ShowPage(D, PageOf[Conventions]);
    EXPECT_FALSE(D.CmdPrefix.Enabled);
    // The items lie on both sides of each border: 22 and 27 are the neighbours just outside CONV24
    // to CONV27, which are items 23 to 26.
    for (int32_t Item : {0, 22, 23, 26, 27}) {
      D.LbConventions().SetItemIndex(Item);
      EXPECT_EQ(D.CmdPrefix.Enabled, Item >= 23 && Item <= 26) << Item;
    }
    // Cancelled: nothing changes.
    App().Users.push_back([](ide::TForm& Form) {
      auto& S = dynamic_cast<kiv::TEditStringDialog&>(Form);
      EXPECT_EQ(S.txtString.Text(), "o_");
      S.txtString.SetText("changed");
      S.CmdCancel.Click();
    });
    D.LbConventions().SetItemIndex(25);
    // A double-click on one of the four items opens the same prefix dialog as the button, and the
    // queued user above cancels it.
    D.LbConventions().DblClick();
    // A double-click elsewhere opens nothing.
    D.LbConventions().SetItemIndex(3);
    D.LbConventions().DblClick();
    // Emptied with OK: stored empty.
    App().Users.push_back([](ide::TForm& Form) {
      auto& S = dynamic_cast<kiv::TEditStringDialog&>(Form);
      EXPECT_EQ(Form.Caption, "Enter a prefix");
      S.txtString.SetText("");
      S.CmdOK.Click();
    });
    D.LbConventions().SetItemIndex(25);
    D.CmdPrefix.Click();
    EXPECT_EQ(D.LbConventions().Items[25].Text, kiv::GetCheckTitle(Conventions, 26, true, "subprogram"));
  }));
  int Modals = 0;
  // One dialog from the double-click on item 25 and one from the button make two. The double-click
  // on item 3 would show up here as a third.
  for (const auto& Line : App().Log) Modals += Line.starts_with("modal EditStringDialog") ? 1 : 0;
  EXPECT_EQ(Modals, 2);
  TKivOptions Expected = O;
  Expected.PrefixCONV26.clear();
  EXPECT_EQ(Handler().Options(), Expected);
}

TEST_F(OptionsDialog, LastPageOfAnOkIsShownNextTime) {
  Start(kivtest::Defaults());
  EXPECT_TRUE(Run([](TKivOptionsDialog& D) { ShowPage(D, 4); }));
  EXPECT_EQ(kiv::LastOptionsPage(), 4);
  EXPECT_FALSE(Run(
      [](TKivOptionsDialog& D) {
        EXPECT_EQ(D.PageControl.ActivePageIndex(), 4);
        EXPECT_EQ(D.TreeView.Selected(), 4);
        // Moving to page 1 and cancelling must not be remembered, so the next dialog opens on page
        // 4 again.
        ShowPage(D, 1);
      },
      false));
  Run(
      [](TKivOptionsDialog& D) {
        EXPECT_EQ(D.PageControl.ActivePageIndex(), 4);
        ShowPage(D, 0);
      });
  EXPECT_EQ(kiv::LastOptionsPage(), 0);
}

TEST_F(OptionsDialog, HelpShowsTheActivePagesTopicOrSaysTheFileIsMissing) {
  Start(kivtest::Defaults());
  kivtest::WriteBytes(Folder.Path() / "Kiv.chm", "help");
  const std::string HelpFile = Folder.Win() + "Kiv.chm";
  kiv::SetHelpFile(HelpFile);
  // The first request is made on the page the dialog opens with, and the expected 2540 belongs to
  // page 0, so page 0 must be the last one accepted before this test. Both runs are cancelled,
  // which keeps page 5 from being remembered in between.
  auto Ask = [](TKivOptionsDialog& D) {
    D.CmdHelp.Click();
    ShowPage(D, 3);
    // F1 is expected to work with Shift held as well as alone.
    D.KeyDown(ide::VK_F1, ide::ssShift);
    ShowPage(D, 5);
    D.KeyDown(ide::VK_F1);
  };
  Run(Ask, false);
  // With the file gone the same three requests must each give the message, so its existence is
  // looked up at every request and not just when the name is set.
  fs::remove(Folder.Path() / "Kiv.chm");
  Run(Ask, false);
  std::vector<std::string> Help;
  for (const auto& Line : App().Log)
    if (!Line.starts_with("modal")) Help.push_back(Line);
  const std::string Shown = "help " + (Folder.Path() / "Kiv.chm").string();
  const std::string Missing = "box warning Message: Cannot open help file KIV.CHM";
  EXPECT_EQ(Help, (std::vector<std::string>{Shown + " 2540", Shown + " 2570", Shown + " 2590", Missing, Missing,
                                            Missing}));
  kiv::SetHelpFile("");
}

TEST_F(OptionsDialog, SetDefaultsAfterAYesOnlyAndNeverOnDisk) {
  TKivOptions O = kivtest::Defaults();
  O.LastInformedVersion = "9.9.9.9";
  O.SubprogramDisplay = "routine";
  O.ReductionReportSections = 1;
  Start(O);
  const std::string File = kivtest::ReadBytes(HandlerFile());
  // Each click on Set Defaults uses up one answer in this order. After No and Cancel the word is
  // still "routine"; the third click, answered with Yes, resets it.
  App().Answers = {ide::mrNo, ide::mrCancel, ide::mrYes};
  EXPECT_FALSE(Run(
      [](TKivOptionsDialog& D) {
        D.CmdSetDefaults.Click();
        D.CmdSetDefaults.Click();
        EXPECT_EQ(D.txtSubprogramDisplay.Text(), "routine");
        D.CmdSetDefaults.Click();
        EXPECT_EQ(D.txtSubprogramDisplay.Text(), "subprogram");
        EXPECT_EQ(D.LbReductions().CheckedCount(), 20);
        // The whole record is compared, so LastInformedVersion is reset in the working copy along
        // with the options that have a control.
        EXPECT_EQ(D.WorkingOptions, kivtest::Defaults());
      },
      false));
  EXPECT_EQ(App().Log[1], "box warning Message: Do you want to reset to default settings?");
  EXPECT_EQ(Handler().Options(), O);
  EXPECT_EQ(kivtest::ReadBytes(HandlerFile()), File);
}

TEST_F(OptionsDialog, LoadAndStoreOtherFilesLeaveTheHandlersFileAlone) {
  Start(kivtest::Defaults());
  const std::string File = kivtest::ReadBytes(HandlerFile());
  TKivOptions Other = kivtest::Defaults();
  Other.SuppressedLineMarker = "NOLINT";
  Other.ConventionsEnabled = false;
  const std::string OtherFile = Folder.Win() + "docs\\Other.ini";
  kiv::WriteOptions(OtherFile, Other);
  // A check set that is no integer makes ReadOptions throw, which is how the dialog comes to its
  // warning below.
  kivtest::WriteBytes(Folder.Path() / "docs" / "Bad.ini", "[Reports]\nConventionReportSections=many\n");
  const std::string StoredFile = Folder.Win() + "docs\\Stored.ini";

  EXPECT_FALSE(Run(
      [&](TKivOptionsDialog& D) {
        EXPECT_EQ(D.OpenDialog.InitialDir, Folder.Win() + "docs\\");
        D.CmdLoadOptions.Click();  // no file chosen
        ASSERT_TRUE(D.OpenDialog.SetText(OtherFile));
        D.CmdLoadOptions.Click();
        EXPECT_EQ(D.txtSuppressedLineMarker.Text(), "NOLINT");
        EXPECT_FALSE(D.chkConventionsEnabled().Checked());
        EXPECT_EQ(D.TreeView.Nodes[5].Text, "Conventions (disabled)");
        // Loading fills the working copy with another file's values but does not change which file
        // OK would save to, so the caption keeps its name.
        EXPECT_EQ(D.Caption, "Lintwright Options in Kiv12.ini");
        // A file that cannot be read: told, and nothing changes.
        ASSERT_TRUE(D.OpenDialog.SetText(Folder.Win() + "docs\\Bad.ini"));
        D.CmdLoadOptions.Click();
        EXPECT_EQ(D.txtSuppressedLineMarker.Text(), "NOLINT");
        EXPECT_TRUE(App().Log.back().starts_with("box warning Message: ")) << App().Log.back();
        // Stored with an edit not yet taken into the copy.
        ShowPage(D, 1);
        // The text is still in the edit alone when the options are stored. The stored file must
        // contain it, so storing has to collect the controls first.
        D.txtIFExpressions.SetText("A>1");
        ASSERT_TRUE(D.SaveDialog.SetText(StoredFile));
        D.CmdStoreOptionsAs.Click();
        EXPECT_EQ(App().Cursor, ide::TCursor::Default);
      },
      false));
  TKivOptions Stored;
  kiv::ReadOptions(StoredFile, Stored, kivtest::TestBuild());
  // What was stored is the loaded record plus the one edit; the failed load of Bad.ini left no
  // trace in it.
  Other.IFExpressions = "A>1";
  EXPECT_EQ(Stored, Other);
  EXPECT_EQ(kivtest::ReadBytes(HandlerFile()), File);
  EXPECT_EQ(Handler().Options(), kivtest::Defaults());
}

TEST_F(OptionsDialog, FontsAndColoursEditTheirBlocks) {
  Start(kivtest::Defaults());
  EXPECT_TRUE(Run([](TKivOptionsDialog& D) {
    ShowPage(D, PageOf[Alerts]);
    // No text was given to the font dialog, so it counts as cancelled, yet it has already been set
    // up with the alerts' own colour.
    D.Category(Alerts).Font->Click();  // cancelled: nothing
    EXPECT_EQ(D.FontDialog.DialogFont.Color, 0x0000FFu);
    // The text holds name, size, style bits and colour. Style 6 is 2 + 4, italic and underline;
    // the 9 used further down is 1 + 8, bold and strikeout.
    ASSERT_TRUE(D.FontDialog.SetText("Courier New,10,6,$00008000"));
    D.Category(Alerts).Font->Click();
    // The list takes on the face, colour and style but stays at 8pt, while the record below stores
    // the chosen size 10.
    EXPECT_EQ(ide::DescribeFont(D.LbAlerts().Font), "Courier New 8pt $00008000 italic underline");
    EXPECT_EQ(D.ColorDialog.FullOpen, true);
    ASSERT_TRUE(D.ColorDialog.SetText("$00FFEEDD"));
    D.Category(Alerts).BgColor->Click();
    EXPECT_EQ(D.LbAlerts().Color, 0xFFEEDDu);
    ShowPage(D, 1);
    EXPECT_FALSE(D.FontDialog.SetText("Arial,zero,0,0"));
    ASSERT_TRUE(D.FontDialog.SetText("Arial,12,9,0"));
    D.CmdNormalFont.Click();
    ASSERT_TRUE(D.ColorDialog.SetText("255"));
    D.CmdBgColorNormal.Click();
  }));
  const TKivOptions& R = Handler().Options();
  EXPECT_EQ(R.Alert, (kiv::TKivDisplayOptions{0xFFEEDD, false, "Courier New", 0x008000, true, 10, false, true}));
  EXPECT_EQ(R.Normal, (kiv::TKivDisplayOptions{255, true, "Arial", 0, false, 12, true, false}));
  EXPECT_EQ(R.Conv, kivtest::Defaults().Conv);
}

TEST_F(OptionsDialog, ASaveThatFailsAtOkLeavesTheHandlerModified) {
  Start(kivtest::Defaults());
  fs::remove(HandlerFile());
  // A folder under the file's name makes the save at OK fail; the file has to be removed first,
  // because the folder cannot be created over it.
  fs::create_directory(HandlerFile());  // the file cannot be written
  EXPECT_ANY_THROW(Run([](TKivOptionsDialog& D) {
    ShowPage(D, 0);
    D.chkShowToolbar.Click();
  }));
  // The edited copy reaches the handler before the save is tried. When the save throws, the edit
  // is kept in memory and Modified() stays true, so it can still be saved later.
  EXPECT_FALSE(Handler().Options().ShowToolbar);
  EXPECT_TRUE(Handler().Modified());
  EXPECT_EQ(App().Cursor, ide::TCursor::Default);
  fs::remove(HandlerFile());
}

}  // namespace
