#include "plugin/SelectCheckDialog.h"

#include "foundation/SeparatedLists.h"
#include "foundation/TextRoutines.h"
#include "plugin/ListBoxHelpers.h"
#include "plugin/HourGlassCursor.h"

namespace kiv {

std::string CheckedListToDelimitedText(const TStringList& List) {
  std::string Text;
  for (int32_t I = 0; I < List.GetCount(); ++I) {
    if (I > 0) Text += ';';
    Text += List.Get(I);
    if (List.GetObject(I) != nullptr) Text += "<+>";
  }
  return Text;
}

namespace {

constexpr int32_t WideExtra = 200;

ide::TButton& MakeButton(ide::TButton& Button, std::string_view Caption, int32_t Left, int32_t Top,
                         int32_t Width, int32_t Height) {
  Button.Caption = Caption;
  Button.SetBounds(Left, Top, Width, Height);
  return Button;
}

}  // namespace

TSelectCheckDialog::TSelectCheckDialog()
    : ide::TForm("SelectCheckDialog"),
      Bevel(Add<ide::TBevel>(nullptr, "Bevel")),
      LblHeader(Add<ide::TLabel>(nullptr, "LblHeader")),
      LbCheckItems(Add<ide::TCheckListBox>(nullptr, "LbCheckItems")),
      CmdUp(Add<ide::TButton>(nullptr, "CmdUp")),
      CmdDown(Add<ide::TButton>(nullptr, "CmdDown")),
      LblHint(Add<ide::TLabel>(nullptr, "LblHint")),
      txtElement(Add<ide::TEdit>(nullptr, "txtElement")),
      CmdBrowse(Add<ide::TButton>(nullptr, "CmdBrowse")),
      CmdReplace(Add<ide::TButton>(nullptr, "CmdReplace")),
      CmdAdd(Add<ide::TButton>(nullptr, "CmdAdd")),
      CmdDelete(Add<ide::TButton>(nullptr, "CmdDelete")),
      CmdOK(Add<ide::TButton>(nullptr, "CmdOK")),
      CmdCancel(Add<ide::TButton>(nullptr, "CmdCancel")),
      CmdHelp(Add<ide::TButton>(nullptr, "CmdHelp")),
      FolderDialog(AddDialog<ide::TFolderDialog>("FolderDialog")) {
  Caption = "Select";
  ClientWidth = 744;
  ClientHeight = 349;
  SetFont({"Tahoma", 9, 0, ide::clWindowText, 0});
  BorderStyle = ide::TBorderStyle::bsDialog;
  Position = ide::TPosition::poScreenCenter;

  Bevel.SetBounds(8, 8, 728, 296);
  LblHeader.SetBounds(20, 16, 200, 15);
  LbCheckItems.SetBounds(20, 34, 658, 123);
  LbCheckItems.ItemHeight = 17;
  LbCheckItems.OnClick = [this](ide::TControl& S) { lbItemsClick(S); };
  MakeButton(CmdUp, "Up", 690, 60, 32, 32).OnClick = [this](ide::TControl& S) { CmdUpClick(S); };
  CmdUp.Enabled = false;
  MakeButton(CmdDown, "Down", 690, 100, 32, 32).OnClick = [this](ide::TControl& S) { CmdDownClick(S); };
  LblHint.SetBounds(20, 164, 300, 15);
  txtElement.SetBounds(20, 186, 620, 23);
  txtElement.OnChange = [this](ide::TControl& S) { txtElementChange(S); };
  MakeButton(CmdBrowse, "..", 644, 186, 34, 23).OnClick = [this](ide::TControl& S) { CmdBrowseClick(S); };
  CmdBrowse.Font.Style = ide::fsBold;
  MakeButton(CmdReplace, "&Replace", 20, 220, 80, 25).OnClick = [this](ide::TControl& S) { CmdReplaceClick(S); };
  MakeButton(CmdAdd, "&Add", 108, 220, 80, 25).OnClick = [this](ide::TControl& S) { CmdAddClick(S); };
  MakeButton(CmdDelete, "&Delete", 196, 220, 80, 25).OnClick = [this](ide::TControl& S) { CmdDeleteClick(S); };
  MakeButton(CmdOK, "OK", 496, 314, 75, 25).ModalResult = ide::mrOk;
  CmdOK.Default = true;
  MakeButton(CmdCancel, "Cancel", 578, 314, 75, 25).ModalResult = ide::mrCancel;
  CmdCancel.Cancel = true;
  MakeButton(CmdHelp, "&Help", 660, 314, 75, 25).OnClick = [this](ide::TControl& S) { CmdHelpClick(S); };
}

void TSelectCheckDialog::MakeWide() {
  ClientWidth += WideExtra;
  for (ide::TControl* Control : {static_cast<ide::TControl*>(&Bevel), static_cast<ide::TControl*>(&LbCheckItems),
                                 static_cast<ide::TControl*>(&txtElement)})
    Control->Width += WideExtra;
  for (ide::TControl* Control : {&CmdUp, &CmdDown, &CmdBrowse}) Control->Left += WideExtra;
}

void TSelectCheckDialog::SetListText(std::string_view Text) {
  // Blanks around the text would otherwise count a ';' before them as
  // separating one more, empty, entry.
  TStringList Read;
  DelimitedTextToCheckedList(Trim(Text), Read, true);
  for (int32_t I = 0; I < Read.GetCount(); ++I) {
    LbCheckItems.Add(Read.Get(I));
    LbCheckItems.SetCheck(LbCheckItems.Count() - 1, Read.GetObject(I) != nullptr);
  }
  if (LbCheckItems.Count() > 0) {
    ListSelectFirst(LbCheckItems);
    FBrowseFolder = LbCheckItems.Items.front().Text;
  }
}

std::string TSelectCheckDialog::GetListText() const {
  TStringList List;
  for (const auto& Item : LbCheckItems.Items)
    List.AddObject(Item.Text, Item.Checked ? reinterpret_cast<void*>(CheckedItemMark) : nullptr);
  return CheckedListToDelimitedText(List);
}

void TSelectCheckDialog::DoShow() {
  UpdateButtons();
  ide::Application().SetScreenCursor(ide::TCursor::Default);
}

void TSelectCheckDialog::UpdateButtons() {
  const bool Selected = ListHasSelection(LbCheckItems);
  const std::string& Text = txtElement.Text();
  CmdAdd.Enabled = !Text.empty();
  CmdDelete.Enabled = Selected;
  CmdUp.Enabled = ListCanMoveUp(LbCheckItems);
  CmdDown.Enabled = ListCanMoveDown(LbCheckItems);
  CmdReplace.Enabled = Selected && !Text.empty() && !AnsiSameText(Text, ListSelectedText(LbCheckItems));
}

void TSelectCheckDialog::lbItemsClick(ide::TControl&) {
  if (ListHasSelection(LbCheckItems)) {
    txtElement.SetTextValue(ListSelectedText(LbCheckItems));
    FBrowseFolder = ListSelectedText(LbCheckItems);
  }
  UpdateButtons();
}

void TSelectCheckDialog::txtElementChange(ide::TControl&) { UpdateButtons(); }

void TSelectCheckDialog::CmdAddClick(ide::TControl&) {
  const std::string Value = Trim(txtElement.Text());
  bool Held = false;
  for (const auto& Item : LbCheckItems.Items) Held = Held || AnsiSameText(Item.Text, Value);
  if (!Held) {
    LbCheckItems.Add(Value);
    ListSelectLast(LbCheckItems);
  }
  UpdateButtons();
}

void TSelectCheckDialog::CmdReplaceClick(ide::TControl&) {
  if (ListHasSelection(LbCheckItems))
    LbCheckItems.Items[static_cast<size_t>(LbCheckItems.ItemIndex())].Text = txtElement.Text();
  UpdateButtons();
}

void TSelectCheckDialog::CmdDeleteClick(ide::TControl&) {
  ListDeleteSelected(LbCheckItems);
  UpdateButtons();
}

void TSelectCheckDialog::CmdUpClick(ide::TControl&) {
  ListMoveUp(LbCheckItems);
  UpdateButtons();
}

void TSelectCheckDialog::CmdDownClick(ide::TControl&) {
  ListMoveDown(LbCheckItems);
  UpdateButtons();
}

void TSelectCheckDialog::CmdBrowseClick(ide::TControl& Sender) {
  FolderDialog.Folder = FBrowseFolder;
  if (!FolderDialog.Execute()) return;
  txtElement.SetTextValue(FolderDialog.Folder);
  FBrowseFolder = FolderDialog.Folder;
  CmdAddClick(Sender);
}

void TSelectCheckDialog::CmdHelpClick(ide::TControl&) { ShowDialogHelp(HelpContext); }

bool EditCheckedList(std::string& Text, std::string_view Header, std::string_view Caption,
                     std::string_view Hint, bool ShowBrowse, bool Wide, int32_t HelpContext) {
  THourGlassCursor HourGlass;
  TSelectCheckDialog Dialog;
  Dialog.HelpContext = HelpContext;
  Dialog.CmdBrowse.Visible = ShowBrowse;
  Dialog.LblHint.Caption = Hint;
  if (Wide) Dialog.MakeWide();
  Dialog.Caption = Caption;
  Dialog.LblHeader.Caption = Header;
  Dialog.SetListText(Text);
  if (Dialog.ShowModal() != ide::mrOk) return false;
  Text = Dialog.GetListText();
  return true;
}

}  // namespace kiv
