// The headless forms: what the generic face does to a control and which
// events it fires, the form's keys, focus and modal showing, and the
// common dialogs' armed answers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ide/ClassLib.h"
#include "ide/Forms.h"

namespace {

// The host's modal loop: runs the test's user on the form.
struct TTestApplication : ide::IApplication {
  // Plays the person at the form while it is shown modally; when empty, the loop ends at once with
  // no result.
  std::function<void(ide::TForm&)> User;
  void ProcessMessages() override {}
  // Runs the call at once on the caller's thread; nothing is stored, so ProcessMessages has
  // nothing to do.
  void Queue(std::function<void()> Call) override { Call(); }
  ide::TModalResult MessageBox(ide::TWindowHandle, std::string_view, std::string_view, ide::TMessageIcon,
                               ide::TMessageButtons Buttons) override {
    return ide::DefaultAnswer(Buttons);
  }
  void HtmlHelp(ide::TWindowHandle, std::string_view, ide::THelpCommand, int) override {}
  void ShellOpen(std::string_view, std::string_view) override {}
  ide::TModalResult RunModal(ide::TForm& Form) override {
    if (User) User(Form);
    return Form.ModalResult;
  }
  void SetScreenCursor(ide::TCursor) override {}
  void ActionCreated(ide::TAction&) override {}
  void ActionDestroyed(ide::TAction&) override {}
  void TimerCreated(ide::TTimer&) override {}
  void TimerDestroyed(ide::TTimer&) override {}
};

// One object serves all tests of the program, so User outlives the test that sets it. A test whose
// User refers to local objects has to clear it before it ends.
TTestApplication& App() {
  static TTestApplication Application;
  return Application;
}

// A small form that logs the events of its controls.
struct TLogForm : ide::TForm {
  std::vector<std::string> Log;
  ide::TEdit& Edit = Add<ide::TEdit>(nullptr, "Edit");
  ide::TCheckBox& Check = Add<ide::TCheckBox>(nullptr, "Check");
  ide::TGroupBox& Group = Add<ide::TGroupBox>(nullptr, "Group");
  // Group must be declared earlier, as its address is taken here as the parent.
  ide::TCheckListBox& List = Add<ide::TCheckListBox>(&Group, "List");
  ide::TComboBox& Combo = Add<ide::TComboBox>(nullptr, "Combo");
  ide::TButton& Ok = Add<ide::TButton>(nullptr, "Ok");
  ide::TButton& Cancel = Add<ide::TButton>(nullptr, "Cancel");

  TLogForm() : ide::TForm("LogForm") {
    // The handlers keep a pointer to this form, so it must stay where it was built; What is copied
    // because the handlers outlive the call that makes them.
    auto Logger = [this](std::string What) { return [this, What](ide::TControl& C) { Log.push_back(C.Name() + " " + What); }; };
    Edit.OnChange = Logger("change");
    Edit.OnExit = Logger("exit");
    Check.OnClick = Logger("click");
    List.OnClick = Logger("click");
    List.OnClickCheck = Logger("check");
    Combo.OnChange = Logger("change");
    Ok.OnClick = Logger("click");
    Ok.ModalResult = ide::mrOk;
    Ok.Default = true;
    Cancel.ModalResult = ide::mrCancel;
    Cancel.Cancel = true;
    for (const char* Item : {"a", "b", "c"}) {
      List.Add(Item);
      Combo.Add(Item);
    }
  }
};

TEST(Forms, UserActionsFireTheirEventsAndCodeOnlyTheLibrarysOwn) {
  TLogForm F;
  // From code: a check box fires on a change only; edits and lists not at all
  // unless their value changes.
  F.Check.SetState(false);
  F.Check.SetState(true);
  F.Edit.SetTextValue("x");
  F.List.SetCheck(1, true);
  F.List.SelectIndex(2);
  EXPECT_EQ(F.Log, (std::vector<std::string>{"Check click", "Edit change"}));
  F.Log.clear();
  // As the user: the focus moves first, so the edit's exit comes before the
  // next control's events.
  EXPECT_TRUE(F.Edit.SetText("y"));
  // Clicking the list takes the focus from the edit, which logs its exit, then logs the click and
  // the check. The repeated call below logs a click alone.
  EXPECT_TRUE(F.List.SetItemChecked(0, true));
  EXPECT_TRUE(F.List.SetItemChecked(0, true));  // already checked: no check event
  EXPECT_TRUE(F.Combo.SetText("c"));
  EXPECT_FALSE(F.Combo.SetText("C"));  // exact text only
  EXPECT_TRUE(F.Ok.Click());
  EXPECT_EQ(F.Log, (std::vector<std::string>{"Edit change", "Edit exit", "List click", "List check", "List click",
                                             "Combo change", "Ok click"}));
  // The clicked button hands its own ModalResult to the form.
  EXPECT_EQ(F.ModalResult, ide::mrOk);
  EXPECT_EQ(F.Combo.Text(), "c");
  EXPECT_EQ(F.ActiveControl(), &F.Ok);
}

TEST(Forms, GenericCallsThatDoNotFitChangeNothing) {
  TLogForm F;
  EXPECT_FALSE(F.Ok.SetText("x"));
  EXPECT_FALSE(F.Edit.SetChecked(true));
  EXPECT_FALSE(F.Edit.Click());
  // One past the last of three items.
  EXPECT_FALSE(F.List.SetItemIndex(3));
  EXPECT_FALSE(F.List.SetItemChecked(-1, true));
  EXPECT_FALSE(F.List.DblClick());  // nothing selected
  // List sits inside Group, so it refuses input although its own Enabled is untouched.
  F.Group.Enabled = false;          // a parent's state counts
  EXPECT_FALSE(F.List.SetItemIndex(0));
  F.Check.Visible = false;
  EXPECT_FALSE(F.Check.Click());
  EXPECT_TRUE(F.Log.empty());
  EXPECT_EQ(F.List.ItemIndex(), -1);
  EXPECT_EQ(F.ModalResult, ide::mrNone);
  // Control names are found without regard to case.
  EXPECT_EQ(F.FindControl("LIST"), &F.List);
  EXPECT_EQ(F.FindControl("Nope"), nullptr);
}

TEST(Forms, DescribeGivesOneLinePerControl) {
  TLogForm F;
  F.Caption = "Log";
  F.Check.Caption = "Check me";
  F.Check.SetState(true);
  F.List.SetCheck(1, true);
  F.List.SelectIndex(1);
  F.Ok.Caption = "OK";
  F.Cancel.Enabled = false;
  const std::vector<std::string> Lines = F.Describe();
  EXPECT_EQ(Lines[0], "form LogForm \"Log\"");
  EXPECT_EQ(Lines[1], "edit Edit \"\"");
  EXPECT_EQ(Lines[2], "checkbox Check [x] \"Check me\"");
  // A control inside a group still gets a line of its own, here right after the group's. The index
  // is the selected item and is independent of the checks.
  EXPECT_EQ(Lines[4], "checklistbox List 3 items, index 1 \"b\", 1 checked");
  EXPECT_EQ(Lines[6], "button Ok \"OK\" default");
  EXPECT_EQ(Lines[7], "button Cancel \"\" cancel (disabled)");
  // The > marks the selected item and [x] a checked one.
  EXPECT_EQ(F.List.DescribeItems(), (std::vector<std::string>{"  0 [ ] a", "> 1 [x] b", "  2 [ ] c"}));
}

TEST(Forms, KeysReachThePreviewThenTheDefaultAndCancelButtons) {
  TLogForm F;
  std::vector<uint16_t> Seen;
  F.OnKeyDown = [&](uint16_t& Key, ide::TShiftState Shift) {
    Seen.push_back(Key);
    // Setting Key to 0 keeps it from the buttons. Ctrl+Return is therefore seen by the handler but
    // does not press Ok, and the result stays mrCancel until Return comes alone.
    if (Shift & ide::ssCtrl) Key = 0;  // swallowed
  };
  F.KeyDown(ide::VK_F1);  // no preview: the form's handler does not see it
  EXPECT_TRUE(Seen.empty());
  F.KeyPreview = true;
  F.KeyDown(ide::VK_F1);
  F.KeyDown(ide::VK_ESCAPE);
  EXPECT_EQ(F.ModalResult, ide::mrCancel);
  F.KeyDown(ide::VK_RETURN, ide::ssCtrl);
  EXPECT_EQ(F.ModalResult, ide::mrCancel);
  F.KeyDown(ide::VK_RETURN);
  EXPECT_EQ(F.ModalResult, ide::mrOk);
  F.Cancel.Enabled = false;  // a disabled cancel button takes no Esc
  F.KeyDown(ide::VK_ESCAPE);
  EXPECT_EQ(F.ModalResult, ide::mrOk);
  // The first F1 is missing, as it came before KeyPreview was set. The last Esc is there: the
  // preview sees a key even when no button takes it.
  EXPECT_EQ(Seen, (std::vector<uint16_t>{ide::VK_F1, ide::VK_ESCAPE, ide::VK_RETURN, ide::VK_RETURN, ide::VK_ESCAPE}));
}

TEST(Forms, ShowModalRunsTheHostsLoopBetweenShowAndClose) {
  // Overrides the show hook to put its call in the same log as the events, so that the order of
  // all of them can be compared.
  struct TShowForm : TLogForm {
    void DoShow() override { Log.push_back("show"); }
  } F;
  F.OnClose = [&](ide::TForm&) { F.Log.push_back("close"); };
  F.ModalResult = ide::mrOk;  // left from an earlier showing
  App().User = [&](ide::TForm& Form) {
    EXPECT_TRUE(F.Showing());
    // ShowModal clears the old result before the loop starts; otherwise the mrOk set above would
    // look like an answer.
    EXPECT_EQ(Form.ModalResult, ide::mrNone);
    F.Edit.SetText("typed");
    // The click moves the focus off the edit first, so "Edit exit" is logged before "Ok click".
    F.Ok.Click();
  };
  EXPECT_EQ(F.ShowModal(), ide::mrOk);
  EXPECT_FALSE(F.Showing());
  // The focus leaves the form when it closes.
  EXPECT_EQ(F.Log, (std::vector<std::string>{"show", "Edit change", "Edit exit", "Ok click", "close"}));
  // A loop that ends without a result counts as the close box.
  App().User = nullptr;
  EXPECT_EQ(F.ShowModal(), ide::mrCancel);
}

TEST(Forms, CommonDialogsTakeAnArmedAnswerOnce) {
  ide::TForm F("F");
  auto& Font = F.AddDialog<ide::TFontDialog>("FontDialog");
  auto& Colour = F.AddDialog<ide::TColorDialog>("ColorDialog");
  // The extra argument makes this file dialog one for saving, as its kind shows.
  auto& Save = F.AddDialog<ide::TFileDialog>("SaveDialog", true);
  EXPECT_EQ(Save.Kind(), "savedialog");
  EXPECT_FALSE(Font.Execute());
  // A font answer has four parts: name, size, style and colour. The bad ones lack a part, have an
  // empty name, a size of 0, a style of 16, a colour too large for its type or one that is no
  // number.
  for (std::string_view Bad : {"", "Arial", "Arial,10,1", "Arial,0,1,0", "Arial,10,16,0", "Arial,10,1,$1000000000",
                               ",10,1,0", "Arial,10,1,red"})
    EXPECT_FALSE(Font.SetText(Bad)) << Bad;
  EXPECT_FALSE(Font.Armed());
  EXPECT_TRUE(Font.SetText("Consolas,11,5,0x00FF00"));
  // Arming only stores the answer; the dialog's font is still its initial one until Execute runs.
  EXPECT_EQ(Font.Describe(), "fontdialog FontDialog \"Tahoma 8pt $FF000008\" armed \"Consolas,11,5,0x00FF00\"");
  EXPECT_TRUE(Font.Execute());
  // Style 5 is read as bits, 1 for bold and 4 for underline. Execute has used up the answer, so
  // the next call returns false as if the dialog were cancelled.
  EXPECT_EQ(ide::DescribeFont(Font.DialogFont), "Consolas 11pt $0000FF00 bold underline");
  EXPECT_FALSE(Font.Execute());
  EXPECT_FALSE(Colour.SetText("-1"));
  EXPECT_TRUE(Colour.SetText("$FF"));
  EXPECT_TRUE(Colour.Execute());
  EXPECT_EQ(Colour.DialogColor, 0xFFu);
  EXPECT_FALSE(Save.SetText(""));
  EXPECT_TRUE(Save.SetText("C:\\x.ini"));
  EXPECT_TRUE(Save.Execute());
  EXPECT_EQ(Save.FileName, "C:\\x.ini");
}

TEST(Forms, TreeNodesKeepDisplayOrderAndPagesTheirIndex) {
  ide::TForm F("F");
  auto& Tree = F.Add<ide::TTreeView>(nullptr, "Tree");
  int Changes = 0;
  Tree.OnChange = [&](ide::TControl&) { ++Changes; };
  // The result is the node's index in display order, 0 here. Adding A1 and A2 under A later moves
  // B from 1 to 3, so an index kept for a node further down goes stale.
  const int32_t A = Tree.AddNode("A");
  Tree.AddNode("B");
  Tree.AddNode("A1", A);
  Tree.AddNode("A2", A);
  EXPECT_EQ(Tree.DescribeItems(), (std::vector<std::string>{"  0 A", "  1   A1", "  2   A2", "  3 B"}));
  EXPECT_TRUE(Tree.SetText("B"));
  // Node 3 is B, which SetText has already selected, so no second change is reported.
  Tree.Select(3);
  EXPECT_EQ(Changes, 1);
  EXPECT_FALSE(Tree.SetItemIndex(4));
  auto& Pages = F.Add<ide::TPageControl>(nullptr, "Pages");
  // The first page added becomes the active one.
  auto& P0 = F.AddPage(Pages, "P0", "Zero");
  auto& P1 = F.AddPage(Pages, "P1", "One");
  auto& OnP1 = F.Add<ide::TCheckBox>(&P1, "OnP1");
  EXPECT_EQ(Pages.ActivePageIndex(), 0);
  EXPECT_FALSE(OnP1.SetChecked(true));  // its page is not shown
  P1.TabVisible = false;
  EXPECT_FALSE(Pages.SetItemIndex(1));  // no tab to click
  // Code can show a page whose tab is hidden, while the user's way through SetItemIndex is
  // refused. The switch hides P0 and makes the controls on P1 usable.
  Pages.SetActivePageIndex(1);
  EXPECT_TRUE(OnP1.SetChecked(true));
  EXPECT_FALSE(P0.Visible);
  // Hiding the tab does not renumber the pages.
  EXPECT_EQ(P1.PageIndex, 1);
  EXPECT_EQ(Pages.Describe(), "pagecontrol Pages 2 pages, active 1 P1");
}

}  // namespace

// Gives the forms library this program's application, so that ShowModal ends up in RunModal above.
// It stands outside the unnamed namespace and has C linkage so that it can be found by its plain
// name. The object stays owned here.
extern "C" ide::IApplication* KivIdeApplication() { return &App(); }
