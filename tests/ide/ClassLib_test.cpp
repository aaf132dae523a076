// The class library's own behaviour: shortcut texts, menu trees and their
// bindings to actions, image lists, and the console stand-in of a process
// that is no IDE.
#include <gtest/gtest.h>

#include <thread>

#include "ide/ClassLib.h"
#include "ide/IdeServices.h"

namespace {

TEST(ClassLib, ShortCutTextsReadAnyOrderAndWriteOne) {
  struct TCase {
    const char* Text;
    // Zero stands for no shortcut and is also the answer for a text that cannot be read.
    ide::TShortCut Value;
    // May differ from Text: modifiers are written in a fixed order, Shift before Ctrl before Alt,
    // and key names in their standard case.
    const char* Written;
  };
  // Function keys follow one another from VK_F1, so F9 is VK_F1 + 8 and F24, the last one taken,
  // is VK_F1 + 23. A part that is empty, unknown or left over voids the whole text, and F09 fails
  // for its leading zero.
  const TCase Cases[] = {
      {"Ctrl+Shift+F9", ide::scCtrl | ide::scShift | (ide::VK_F1 + 8), "Shift+Ctrl+F9"},
      {"shift+ctrl+f12", ide::scCtrl | ide::scShift | (ide::VK_F1 + 11), "Shift+Ctrl+F12"},
      {"Alt+a", ide::scAlt | 'A', "Alt+A"},
      {"Ctrl+Alt+7", ide::scCtrl | ide::scAlt | '7', "Ctrl+Alt+7"},
      {"F24", ide::VK_F1 + 23, "F24"},
      {"Shift+Esc", ide::scShift | ide::VK_ESCAPE, "Shift+Esc"},
      {"Ctrl+Del", ide::scCtrl | ide::VK_DELETE, "Ctrl+Del"},
      {"", 0, ""},
      {"Ctrl+", 0, ""},
      {"+A", 0, ""},
      {"Win+A", 0, ""},
      {"F0", 0, ""},
      {"F25", 0, ""},
      {"F09", 0, ""},
      {"Ctrl+AB", 0, ""},
      {"Ctrl++", 0, ""},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(ide::TextToShortCut(C.Text), C.Value) << C.Text;
    EXPECT_EQ(ide::ShortCutToText(C.Value), C.Written) << C.Text;
  }
  EXPECT_EQ(ide::ShortCut(ide::VK_F1, ide::ssShift | ide::ssCtrl), ide::TextToShortCut("Ctrl+Shift+F1"));
  EXPECT_EQ(ide::ModalResultFromName(ide::ModalResultName(ide::mrYes)), ide::mrYes);
  EXPECT_EQ(ide::ModalResultFromName("maybe"), -1);
}

TEST(ClassLib, MenuItemsOwnTheirChildrenAndForgetActionsThatGo) {
  ide::TMenuItem Root;
  ide::TMenuItem* A = Root.Add(std::make_unique<ide::TMenuItem>());
  // An index past the end appends. C is therefore at 1 until B is inserted there and moves it to
  // 2.
  ide::TMenuItem* C = Root.Insert(99, std::make_unique<ide::TMenuItem>());
  ide::TMenuItem* B = Root.Insert(1, std::make_unique<ide::TMenuItem>());
  EXPECT_EQ(Root.IndexOf(A), 0);
  EXPECT_EQ(Root.IndexOf(B), 1);
  EXPECT_EQ(Root.IndexOf(C), 2);
  B->Add(std::make_unique<ide::TMenuItem>());
  // Root owns B through a unique_ptr handed to Insert, so B's destructor must also make Root give
  // up that ownership, or B would be freed twice.
  delete B;  // leaves its parent, takes its child along
  EXPECT_EQ(Root.Count(), 2);
  EXPECT_EQ(Root.IndexOf(C), 1);

  int Runs = 0;
  {
    // Lives in an inner block so that it is destroyed while A is still bound to it.
    ide::TAction Action;
    Action.Caption = "Run";
    Action.ShortCut = ide::TextToShortCut("Ctrl+R");
    Action.OnExecute = [&](ide::TAction&) { ++Runs; };
    bool Allowed = false;
    // Click runs this before it looks at Enabled. The first click thus finds the action disabled
    // and leaves Runs at 0; the second, with Allowed set, enables it and runs it once.
    Action.OnUpdate = [&](ide::TAction& Self) {
      Self.Enabled = Allowed;
      Self.Caption = Allowed ? "Run now" : "Run";
    };
    A->SetAction(&Action);
    EXPECT_FALSE(A->Click());  // the update rule disables it
    Allowed = true;
    EXPECT_TRUE(A->Click());
    // A has no caption of its own set here; it shows the action's, as the last update left it.
    EXPECT_EQ(A->DisplayCaption(), "Run now");
    EXPECT_EQ(A->DisplayShortCut(), ide::TextToShortCut("Ctrl+R"));
  }
  EXPECT_EQ(Runs, 1);
  EXPECT_EQ(A->Action(), nullptr);  // the action went; the binding with it
  EXPECT_FALSE(A->Click());

  ide::TMenuItem Separator;
  Separator.Caption = "-";
  EXPECT_TRUE(Separator.IsSeparator());
}

TEST(ClassLib, ImageListsTakeOnlyImagesOfTheirSize) {
  ide::TImageList List(16, 16);
  ide::TBitmap Small{"S", 16, 16, std::vector<ide::TColor>(256, 0x00FF00)};
  // Pixels are stored row by row from the top, so row 15, column 0 is index 240 of 256.
  Small.Pixels[15 * 16] = 0x123456;
  EXPECT_EQ(Small.TransparentColor(), 0x123456u);  // the bottom-left pixel
  EXPECT_EQ(List.AddMasked(Small, Small.TransparentColor()), 0);
  // All 576 pixels are supplied, so the size is the only reason for a refusal; the next bitmap has
  // the right size but no pixels.
  ide::TBitmap Large{"L", 24, 24, std::vector<ide::TColor>(576, 0)};
  EXPECT_THROW(List.AddMasked(Large, 0), ide::Exception);
  ide::TBitmap Broken{"B", 16, 16, {}};
  EXPECT_THROW(List.AddMasked(Broken, 0), ide::Exception);
  // The refused images left nothing behind in the list.
  EXPECT_EQ(List.Count(), 1);
}

TEST(ClassLib, WithoutAnIdeTheConsoleStandInAnswers) {
  // This test program exports no application object.
  ide::IApplication& App = ide::Application();
  EXPECT_EQ(&App, &ide::ConsoleApplication());
  EXPECT_EQ(ide::IdeServices(), nullptr);
  EXPECT_EQ(App.MessageBox(0, "Go on?", "Message", ide::TMessageIcon::Warning, ide::TMessageButtons::YesNoCancel),
            ide::mrYes);
  EXPECT_EQ(App.MessageBox(0, "Done", "Information", ide::TMessageIcon::Information, ide::TMessageButtons::Ok),
            ide::mrOk);
  // A call queued by another thread runs on the thread that processes
  // messages, once.
  int Ran = 0;
  // Joining first means the call is certainly queued and that reading Ran here does not race with
  // the other thread.
  std::thread([&] { App.Queue([&] { ++Ran; }); }).join();
  EXPECT_EQ(Ran, 0);
  App.ProcessMessages();
  App.ProcessMessages();
  EXPECT_EQ(Ran, 1);
}

}  // namespace
