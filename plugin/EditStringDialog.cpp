/*
 * Asks for one line of text in a modal dialog. EditString builds a new form for each call, puts
 * the caller's texts into it and reads the edit back only when ShowModal returns the OK button's
 * result.
 */
#include "plugin/EditStringDialog.h"

#include "plugin/HourGlassCursor.h"

namespace kiv {

TEditStringDialog::TEditStringDialog()
    : ide::TForm("EditStringDialog"),
      lblHeader(Add<ide::TLabel>(nullptr, "lblHeader")),
      txtString(Add<ide::TEdit>(nullptr, "txtString")),
      CmdOK(Add<ide::TButton>(nullptr, "CmdOK")),
      CmdCancel(Add<ide::TButton>(nullptr, "CmdCancel")) {
  Caption = "Enter a string";
  ClientWidth = 378;
  ClientHeight = 140;
  SetFont({"Segoe UI", 9, 0, ide::clWindowText, 0});
  BorderStyle = ide::TBorderStyle::bsDialog;
  Position = ide::TPosition::poScreenCenter;
  lblHeader.SetBounds(32, 20, 313, 15);
  txtString.SetBounds(32, 40, 313, 23);
  CmdOK.Caption = "OK";
  // The buttons stand 6 apart (189 + 75 = 264, then 270), and Cancel ends at 345, the right edge
  // of the edit (32 + 313).
  CmdOK.SetBounds(189, 96, 75, 25);
  CmdOK.ModalResult = ide::mrOk;
  CmdOK.Default = true;
  CmdCancel.Caption = "Cancel";
  CmdCancel.SetBounds(270, 96, 75, 25);
  CmdCancel.ModalResult = ide::mrCancel;
  CmdCancel.Cancel = true;
}

bool EditString(std::string& Text, std::string_view Header, std::string_view Caption) {
  // Declared before the dialog, so it is destroyed after it.
  THourGlassCursor HourGlass;
  TEditStringDialog Dialog;
  Dialog.Caption = Caption;
  Dialog.lblHeader.Caption = Header;
  Dialog.txtString.SetTextValue(Text);
  if (Dialog.ShowModal() != ide::mrOk) return false;
  Text = Dialog.txtString.Text();
  return true;
}

}  // namespace kiv
