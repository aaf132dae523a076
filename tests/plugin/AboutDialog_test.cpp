// The About box: its texts for the caller's values, its links and its
// closing.
#include <gtest/gtest.h>

#include "plugin/AboutDialog.h"
#include "tests/plugin/DialogTesting.h"

namespace {

using kivtest::App;

TEST(AboutDialog, ShowsTheProductVersionAndNotice) {
  kiv::TAppAboutBox Box("(c) Quibrex", "Lintwright", "2.1.0.7");
  EXPECT_EQ(Box.Caption, "About Lintwright");
  EXPECT_EQ(Box.lblAppName.Caption, "Lintwright");
  EXPECT_EQ(Box.lblVer.Caption, "Version 2.1.0.7");
  EXPECT_EQ(Box.lblCopyright.Caption, "(c) Quibrex");
  EXPECT_EQ(Box.lblWeb.Caption, "Visit Quibrex on the Internet:");
  EXPECT_EQ(Box.LblWebLink.Caption, "Quibrex Web Site");
  EXPECT_EQ(Box.lblMail.Caption, "Send a mail to Quibrex:");
  EXPECT_EQ(Box.LblMailLink.Caption, kiv::KivSupportMail);
  // The visible icon shows the picture held by imgKIV, which itself stays hidden.
  EXPECT_EQ(Box.icoProgram.Picture, Box.imgKIV.Picture);
  EXPECT_FALSE(Box.imgKIV.Visible);
  EXPECT_EQ(ide::DescribeFont(Box.LblWebLink.Font), "Tahoma 13px $00FF0000 bold underline");
  EXPECT_EQ(ide::DescribeFont(Box.lblAppName.Font), "MS Sans Serif 15px $00800000 bold");
  // One button is both default and cancel, so Return and Escape both reach it in the next test.
  EXPECT_EQ(Box.OKButton.Describe(), "button OKButton \"Close\" default cancel");
  EXPECT_EQ(Box.ClientWidth, 384);
  EXPECT_EQ(Box.ClientHeight, 345);
}

TEST(AboutDialog, LinksOpenTheWebSiteAndAMailAndEveryWayOutCloses) {
  App().Reset();
  const std::function<void(ide::TForm&)> Closers[] = {
      [](ide::TForm& F) { kivtest::Click(F, "OKButton"); },
      [](ide::TForm& F) { F.KeyDown(ide::VK_ESCAPE); },
      [](ide::TForm& F) { F.KeyDown(ide::VK_RETURN); },
  };
  // One scripted user is queued per way of closing. The lambdas hold Close by reference, which
  // works because Closers outlives the dialogs.
  for (const auto& Close : Closers)
    App().Users.push_back([&](ide::TForm& Form) {
      EXPECT_TRUE(kivtest::Click(Form, "LblWebLink"));
      EXPECT_TRUE(kivtest::Click(Form, "LblMailLink"));
      EXPECT_FALSE(kivtest::Click(Form, "imgKIV"));
      Close(Form);
      // The Close button, Escape and Return all have to end with the same result.
      EXPECT_EQ(Form.ModalResult, ide::mrCancel);
    });
  // Each modal dialog uses up one queued user, so an empty queue afterwards shows that all three
  // were served.
  for (size_t I = 0; I < std::size(Closers); ++I) kiv::ShowAboutBox("(c)", "Lintwright", "1.0.0.0");
  EXPECT_TRUE(App().Users.empty());
  // Three dialogs with three entries each, the modal line, the web link and the mail link, make
  // nine; the first three are checked by text.
  ASSERT_EQ(App().Log.size(), 9u);
  EXPECT_EQ(App().Log[0], "modal AppAboutBox \"About Lintwright\"");
  EXPECT_EQ(App().Log[1], "shell Open " + std::string(kiv::KivWebSiteUrl));
  EXPECT_EQ(App().Log[2], "shell Open mailto:" + std::string(kiv::KivSupportMail));
}

}  // namespace
