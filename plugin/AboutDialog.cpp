/*
 * Builds the About form in code and shows it modally. The constructor creates the controls, lays
 * them out, ties the two link labels to their click handlers and finally fills in the caller's
 * texts. The handlers pass their address to the application's ShellOpen, and ShowAboutBox keeps
 * the form alive for just one modal call.
 */
#include "plugin/AboutDialog.h"

#include "ide/ClassLib.h"

namespace kiv {

namespace {

// Returns the label it was given, so that a caption or font can be set in the same statement.
ide::TLabel& Text(ide::TLabel& Label, int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
  Label.SetBounds(Left, Top, Width, Height);
  Label.Margin = 2;
  return Label;
}

// A link: blue, bold, underlined, on its own background.
void MakeLink(ide::TLabel& Label) {
  Label.Font.Color = ide::clBlue;
  Label.Font.Style = ide::fsBold | ide::fsUnderline;
  Label.Transparent = false;
}

}  // namespace

// The controls are references, so they must be bound in the initialiser list; the base form is
// built first, which lets Add be called there.
TAppAboutBox::TAppAboutBox(std::string_view Notice, std::string_view Product, std::string_view Version)
    : ide::TForm("AppAboutBox"),
      imgKIV(Add<ide::TImage>(nullptr, "imgKIV")),
      icoProgram(Add<ide::TImage>(nullptr, "icoProgram")),
      lblAppName(Add<ide::TLabel>(nullptr, "lblAppName")),
      lblVer(Add<ide::TLabel>(nullptr, "lblVer")),
      lblCopyright(Add<ide::TLabel>(nullptr, "lblCopyright")),
      lblWeb(Add<ide::TLabel>(nullptr, "lblWeb")),
      LblWebLink(Add<ide::TLabel>(nullptr, "LblWebLink")),
      lblMail(Add<ide::TLabel>(nullptr, "lblMail")),
      LblMailLink(Add<ide::TLabel>(nullptr, "LblMailLink")),
      OKButton(Add<ide::TButton>(nullptr, "OKButton")) {
  ClientWidth = 384;
  ClientHeight = 345;
  BorderStyle = ide::TBorderStyle::bsDialog;
  Position = ide::TPosition::poScreenCenter;
  Color = ide::clBtnFace;
  SetFont({"Tahoma", 0, 13, ide::clBlack, 0});

  imgKIV.SetBounds(3, 74, 48, 48);
  imgKIV.Picture = "KIV24";
  // Never shown: this image only carries the picture that icoProgram takes over below.
  imgKIV.Visible = false;
  icoProgram.SetBounds(16, 17, 38, 38);
  icoProgram.Center = icoProgram.Stretch = icoProgram.Transparent = true;
  Text(lblAppName, 64, 13, 0, 0).Font = {"MS Sans Serif", 0, 15, ide::clNavy, ide::fsBold};
  Text(lblVer, 64, 38, 0, 0);
  Text(lblCopyright, 64, 58, 0, 0);
  Text(lblWeb, 64, 106, 174, 20).Caption = "Visit Quibrex on the Internet:";
  Text(LblWebLink, 64, 125, 121, 20).Caption = "Quibrex Web Site";
  MakeLink(LblWebLink);
  // The handler captures this, so the form must stay at the same address while the label can call
  // it.
  LblWebLink.OnClick = [this](ide::TControl& S) { LblWebLinkClick(S); };
  Text(lblMail, 64, 150, 144, 20).Caption = "Send a mail to Quibrex:";
  Text(LblMailLink, 64, 169, 150, 20).Caption = KivSupportMail;
  MakeLink(LblMailLink);
  LblMailLink.OnClick = [this](ide::TControl& S) { LblMailLinkClick(S); };
  OKButton.Caption = "Close";
  OKButton.SetBounds(64, 308, 60, 20);
  OKButton.Default = OKButton.Cancel = true;
  // The result is mrCancel, though ShowAboutBox does not look at it.
  OKButton.ModalResult = ide::mrCancel;

  lblCopyright.Caption = Notice;
  // Must follow the assignment of imgKIV.Picture above, or there would be no picture to take.
  icoProgram.Picture = imgKIV.Picture;
  lblVer.Caption = "Version " + std::string(Version);
  Caption = "About " + std::string(Product);
  lblAppName.Caption = Product;
}

void TAppAboutBox::LblWebLinkClick(ide::TControl&) { ide::Application().ShellOpen("Open", KivWebSiteUrl); }

void TAppAboutBox::LblMailLinkClick(ide::TControl&) {
  ide::Application().ShellOpen("Open", "mailto:" + std::string(KivSupportMail));
}

void ShowAboutBox(std::string_view Notice, std::string_view Product, std::string_view Version) {
  // A local object, so the form is also destroyed when ShowModal throws.
  TAppAboutBox Box(Notice, Product, Version);
  Box.ShowModal();
}

}  // namespace kiv
