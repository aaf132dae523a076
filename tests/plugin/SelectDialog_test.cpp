// The ordered list dialog (marked list texts, its buttons) and the one-line
// edit dialog, driven as a user would through the scripted application.
#include <gtest/gtest.h>

#include "plugin/EditStringDialog.h"
#include "plugin/SelectCheckDialog.h"
#include "tests/plugin/DialogTesting.h"

namespace {

using kiv::TSelectCheckDialog;
using kivtest::App;
using kivtest::Ctl;

// The dialogs are modal, so a test queues its user actions in App().Users before the call that
// opens the dialog. Users and Log belong to the shared application, and SetUp resets it so that
// nothing carries over from the test before.
class SelectDialog : public ::testing::Test {
protected:
  void SetUp() override { App().Reset(); }

  // Opens the list dialog on Text; Act works on the dialog, then OK (or
  // Cancel) closes it. Gives EditCheckedList's result.
  bool Edit(std::string& Text, const std::function<void(TSelectCheckDialog&)>& Act, bool Ok = true) {
    // Capturing by reference works because the callback runs inside the EditCheckedList call
    // below, while Act is still alive.
    App().Users.push_back([&, Ok](ide::TForm& Form) {
      // The cast to a reference throws if another form than the list dialog was opened.
      auto& Dialog = dynamic_cast<TSelectCheckDialog&>(Form);
      Act(Dialog);
      (Ok ? Dialog.CmdOK : Dialog.CmdCancel).Click();
    });
    return kiv::EditCheckedList(Text, "Header", "Caption", "Hint", true, false, 0);
  }
};

// Mark, text and order end up in one comparable list: a checked C:\A reads "+C:\A", an unchecked
// one "-C:\A".
std::vector<std::string> Entries(const TSelectCheckDialog& Dialog) {
  std::vector<std::string> Result;
  for (const auto& Item : Dialog.LbCheckItems.Items) Result.push_back((Item.Checked ? "+" : "-") + Item.Text);
  return Result;
}

TEST_F(SelectDialog, MarkedListTextsReadAndWriteBack) {
  struct TCase {
    std::string In;
    std::vector<std::string> Entries;
    std::string Out;
  };
  // Blanks around the whole text go, and a final ";" makes no entry, but an empty entry in the
  // middle stays. In "A<+>rest; B" the text between the mark and the ";" is lost, while the blank
  // before B is kept and written back.
  const TCase Cases[] = {
      {"", {}, ""},
      {"C:\\A<+>;C:\\B", {"+C:\\A", "-C:\\B"}, "C:\\A<+>;C:\\B"},
      // A checked entry held already (case ignored) is dropped; unchecked
      // repeats stay.
      {"C:\\X<+>;C:\\X;c:\\x<+>", {"+C:\\X", "-C:\\X"}, "C:\\X<+>;C:\\X"},
      {"  A;B;  ", {"-A", "-B"}, "A;B"},
      {"A;;B", {"-A", "-", "-B"}, "A;;B"},
      {"A<+>rest; B", {"+A", "- B"}, "A<+>; B"},
  };
  for (const TCase& Case : Cases) {
    std::string Text = Case.In;
    // The entries are copied out while the dialog is open, because only the callback can reach it.
    std::vector<std::string> Seen;
    EXPECT_TRUE(Edit(Text, [&](TSelectCheckDialog& D) { Seen = Entries(D); })) << Case.In;
    EXPECT_EQ(Seen, Case.Entries) << Case.In;
    EXPECT_EQ(Text, Case.Out) << Case.In;
  }
}

TEST_F(SelectDialog, OpensWithTheCallersTextsAndTheFirstEntrySelected) {
  App().Users.push_back([](ide::TForm& Form) {
    auto& D = dynamic_cast<TSelectCheckDialog&>(Form);
    EXPECT_EQ(D.Caption, " Select exclude folders");
    EXPECT_EQ(D.LblHeader.Caption, "Ordered list of exclude folders");
    EXPECT_EQ(D.LblHint.Caption, "Mark checkbox to include subfolders");
    EXPECT_EQ(D.HelpContext, 7);
    EXPECT_FALSE(D.CmdBrowse.Visible);
    EXPECT_EQ(D.ClientWidth, 944);
    EXPECT_EQ(D.LbCheckItems.Width, 858);
    EXPECT_EQ(D.LbCheckItems.ItemIndex(), 0);
    // The browse folder follows the selected entry even before anything is clicked.
    EXPECT_EQ(D.BrowseFolder(), "C:\\A");
    // The selection shows in the edit only once the user clicks an entry.
    EXPECT_TRUE(D.CmdDelete.Enabled);
    EXPECT_FALSE(D.CmdUp.Enabled);
    EXPECT_TRUE(D.CmdDown.Enabled);
    // Nothing closes the dialog after this click, so the call ends without a result and returns
    // false. The failed help shows up as the second log line.
    D.CmdHelp.Click();
  });
  std::string Text = "C:\\A;C:\\B";
  EXPECT_FALSE(kiv::EditCheckedList(Text, "Ordered list of exclude folders", " Select exclude folders",
                                    "Mark checkbox to include subfolders", false, true, 7));
  EXPECT_EQ(Text, "C:\\A;C:\\B");
  EXPECT_EQ(App().Log, (std::vector<std::string>{"modal SelectCheckDialog \" Select exclude folders\"",
                                                "box warning Message: Cannot open help file KIV.CHM"}));
}

TEST_F(SelectDialog, EmptyListOffersOnlyAddOnceTextIsTyped) {
  std::string Text;
  EXPECT_TRUE(Edit(Text, [](TSelectCheckDialog& D) {
    for (ide::TButton* B : {&D.CmdAdd, &D.CmdDelete, &D.CmdUp, &D.CmdDown, &D.CmdReplace}) EXPECT_FALSE(B->Enabled);
    D.txtElement.SetText("x");
    EXPECT_TRUE(D.CmdAdd.Enabled);
    // Replace needs a selected entry besides the typed text, and an empty list has none.
    EXPECT_FALSE(D.CmdReplace.Enabled);
    D.txtElement.SetText("");
  }));
  EXPECT_EQ(Text, "");
}

TEST_F(SelectDialog, AddTrimsAndSkipsValuesHeldIgnoringCase) {
  std::string Text = "C:\\Src";
  EXPECT_TRUE(Edit(Text, [](TSelectCheckDialog& D) {
    D.txtElement.SetText("c:\\SRC");
    // Click gives true, so the button was enabled: it is the Add code that turns the repeated
    // value down, and the count stays 1.
    EXPECT_TRUE(D.CmdAdd.Click());
    EXPECT_EQ(D.LbCheckItems.Count(), 1);
    // Selecting an entry puts it in the edit; Add then adds nothing.
    D.LbCheckItems.SetItemIndex(0);
    EXPECT_EQ(D.txtElement.Text(), "C:\\Src");
    EXPECT_FALSE(D.CmdReplace.Enabled);
    D.CmdAdd.Click();
    EXPECT_EQ(D.LbCheckItems.Count(), 1);
    D.txtElement.SetText("  D:\\Lib  ");
    D.CmdAdd.Click();
    // The trimmed value is appended and becomes the selection, so index 1 is the entry marked
    // next.
    EXPECT_EQ(D.LbCheckItems.ItemIndex(), 1);
    D.LbCheckItems.SetItemChecked(1, true);
  }));
  EXPECT_EQ(Text, "C:\\Src;D:\\Lib<+>");
}

TEST_F(SelectDialog, ReplaceMoveAndDeleteKeepMarksAndSelection) {
  // Marked and unmarked entries alternate, so a move that left the marks behind would show.
  std::string Text = "A<+>;B;C<+>";
  EXPECT_TRUE(Edit(Text, [](TSelectCheckDialog& D) {
    D.LbCheckItems.SetItemIndex(0);
    D.txtElement.SetText("a");
    EXPECT_FALSE(D.CmdReplace.Enabled);  // differs only in letter case
    // Unlike Add, Replace keeps the trailing blank. The entry also keeps its place and its mark,
    // hence "+A2 " below.
    D.txtElement.SetText("A2 ");
    EXPECT_TRUE(D.CmdReplace.Click());
    EXPECT_EQ(Entries(D), (std::vector<std::string>{"+A2 ", "-B", "+C"}));
    D.CmdDown.Click();
    EXPECT_EQ(D.LbCheckItems.ItemIndex(), 1);
    D.CmdDown.Click();
    EXPECT_EQ(Entries(D), (std::vector<std::string>{"-B", "+C", "+A2 "}));
    EXPECT_FALSE(D.CmdDown.Enabled);
    // Click gives false on a disabled button, and the entries stay as they were.
    EXPECT_FALSE(D.CmdDown.Click());
    D.CmdUp.Click();
    EXPECT_EQ(D.LbCheckItems.ItemIndex(), 1);
    EXPECT_EQ(Entries(D), (std::vector<std::string>{"-B", "+A2 ", "+C"}));
    // Index 2 is C, in the order B, A2, C. Deleting it leaves B and A2 with index 1 selected;
    // deleting B then moves A2 to index 0, and the last delete leaves no selection, -1.
    D.LbCheckItems.SetItemIndex(2);
    D.CmdDelete.Click();  // the last one: the new last is selected
    EXPECT_EQ(D.LbCheckItems.ItemIndex(), 1);
    D.LbCheckItems.SetItemIndex(0);
    D.CmdDelete.Click();  // the first: the next takes its place
    EXPECT_EQ(D.LbCheckItems.ItemIndex(), 0);
    D.CmdDelete.Click();
    EXPECT_EQ(D.LbCheckItems.ItemIndex(), -1);
    EXPECT_FALSE(D.CmdDelete.Enabled);
    D.txtElement.SetText("Z");
    D.CmdAdd.Click();
  }));
  EXPECT_EQ(Text, "Z");
}

TEST_F(SelectDialog, BrowseAddsTheChosenFolderAndACancelledPickerNothing) {
  std::string Text = "C:\\A";
  EXPECT_TRUE(Edit(Text, [](TSelectCheckDialog& D) {
    // No folder has been given to the picker yet, so this click counts as cancelled. It still
    // records where the picker was opened.
    D.CmdBrowse.Click();  // nothing chosen
    EXPECT_EQ(D.LbCheckItems.Count(), 1);
    EXPECT_EQ(D.FolderDialog.Folder, "C:\\A");  // opened at the selected entry
    EXPECT_TRUE(D.FolderDialog.SetText("C:\\Chosen"));
    D.CmdBrowse.Click();
    // One click fills the edit, adds the folder to the list and selects it, so the next browse
    // would start there.
    EXPECT_EQ(D.txtElement.Text(), "C:\\Chosen");
    EXPECT_EQ(D.BrowseFolder(), "C:\\Chosen");
    EXPECT_EQ(D.LbCheckItems.ItemIndex(), 1);
  }));
  EXPECT_EQ(Text, "C:\\A;C:\\Chosen");
}

TEST_F(SelectDialog, CancelEscAndTheCloseBoxKeepTheText) {
  // Each way of leaving must give false and keep the text. The Cancel button itself is tried at
  // the end.
  const std::function<void(ide::TForm&)> Closers[] = {
      [](ide::TForm& F) { F.KeyDown(ide::VK_ESCAPE); },
      [](ide::TForm& F) { F.Close(); },
      [](ide::TForm&) {},  // the loop ends without a result
  };
  for (const auto& Close : Closers) {
    App().Users.push_back([&](ide::TForm& Form) {
      auto& D = dynamic_cast<TSelectCheckDialog&>(Form);
      // The mark is a real change: had it been accepted, the text would be "A<+>;B".
      D.LbCheckItems.SetItemChecked(0, true);
      Close(Form);
    });
    std::string Text = "A;B";
    EXPECT_FALSE(kiv::EditCheckedList(Text, "", "", "", true, false, 0));
    EXPECT_EQ(Text, "A;B");
  }
  std::string Text = "A";
  EXPECT_FALSE(Edit(Text, [](TSelectCheckDialog& D) { D.LbCheckItems.SetItemChecked(0, true); }, false));
  EXPECT_EQ(Text, "A");
}

TEST(EditStringDialog, OkGivesTheTextAsTypedAndCancelKeepsIt) {
  struct TCase {
    std::string Typed;
    bool Ok;
    bool Result;
    std::string Text;
  };
  // The edit does not trim, so " p_ " keeps both blanks. An empty text confirmed with OK counts as
  // a result; after a cancel the old text stands.
  const TCase Cases[] = {{" p_ ", true, true, " p_ "}, {"", true, true, ""}, {"x", false, false, "old"}};
  for (const TCase& Case : Cases) {
    // This test has no fixture, so it resets the application itself, once per case: the log is
    // expected to hold exactly one line.
    App().Reset();
    App().Users.push_back([&](ide::TForm& Form) {
      auto& D = dynamic_cast<kiv::TEditStringDialog&>(Form);
      EXPECT_EQ(D.lblHeader.Caption, "Prefix:");
      EXPECT_EQ(D.txtString.Text(), "old");
      D.txtString.SetText(Case.Typed);
      // The dialog is closed by keys and not by its buttons, so this also checks that Enter
      // confirms and Esc cancels.
      Form.KeyDown(Case.Ok ? ide::VK_RETURN : ide::VK_ESCAPE);
    });
    std::string Text = "old";
    EXPECT_EQ(kiv::EditString(Text, "Prefix:", "Enter a prefix"), Case.Result);
    EXPECT_EQ(Text, Case.Text);
    EXPECT_EQ(App().Log, std::vector<std::string>{"modal EditStringDialog \"Enter a prefix\""});
  }
}

}  // namespace
