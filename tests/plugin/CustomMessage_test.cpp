// A message-view line draws itself in its own font and colours on the
// IDE's canvas, and tells where it points.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AnalyzerIdeDouble.h"
#include "plugin/HelpFile.h"
#include "plugin/CustomMessage.h"

namespace kiv {
namespace {

// Records every drawing call with the canvas state it was made in.
class TRecordingCanvas : public ide::ICanvas {
 public:
  std::vector<std::string> Calls;
  ide::TRect Clip{10, 20, 500, 40};

  void FillRect(const ide::TRect& R) override {
    Calls.push_back("fill " + Rect(R) + " brush " + std::to_string(Brush.Color));
  }
  void TextOut(int X, int Y, std::string_view Text) override {
    Calls.push_back("text " + std::to_string(X) + "," + std::to_string(Y) + " '" + std::string(Text) + "' " +
                    Font.Name + " " + std::to_string(Font.Size) + " style " + std::to_string(Font.Style) +
                    " colour " + std::to_string(Font.Color));
  }
  // 7 pixels a character plus the style byte wide, the size plus 5 high:
  // enough to see which font was measured.
  ide::TSize TextExtent(std::string_view Text) override {
    return {static_cast<int>(Text.size()) * 7 + Font.Style, Font.Size + 5};
  }
  ide::TRect ClipRect() const override { return Clip; }

  static std::string Rect(const ide::TRect& R) {
    return std::to_string(R.Left) + "," + std::to_string(R.Top) + "," + std::to_string(R.Right) + "," +
           std::to_string(R.Bottom);
  }
};

TKivCustomMessage Finding() {
  return TKivCustomMessage("[Lintwright] CONV5: X in u.pas(12): Bad", "C:\\src\\u.pas", "Courier", 11, 12, 0x00FFEE,
                           0x0000FF, 1 | 8, 3005);
}

TEST(CustomMessage, DrawsInItsOwnFontAndColoursAndPutsTheFontBack) {
  TRecordingCanvas Canvas;
  Canvas.Font.Name = "Segoe";
  Canvas.Font.Size = 9;
  Canvas.Font.Style = 2;
  Canvas.Font.Color = 0x123456;
  Canvas.Brush.Color = 0x654321;
  TKivCustomMessage Message = Finding();
  // Wrapping is never done, whatever the view asks.
  for (const bool Wrap : {false, true}) Message.Draw(Canvas, {5, 30, 400, 46}, Wrap);
  const std::string Fill = "fill 5,30,400,46 brush " + std::to_string(0x00FFEE);
  const std::string Text = "text 5,30 '[Lintwright] CONV5: X in u.pas(12): Bad' Courier 11 style 9 colour " +
                           std::to_string(0x0000FF);
  EXPECT_EQ(Canvas.Calls, (std::vector<std::string>{Fill, Text, Fill, Text}));
  // Name, size and style are restored; the colours stay as drawn.
  EXPECT_EQ(Canvas.Font.Name, "Segoe");
  EXPECT_EQ(Canvas.Font.Size, 9);
  EXPECT_EQ(Canvas.Font.Style, 2);
  EXPECT_EQ(Canvas.Font.Color, 0x0000FFu);
  EXPECT_EQ(Canvas.Brush.Color, 0x00FFEEu);
}

TEST(CustomMessage, NeedsOneLineOfItsTextInItsFont) {
  TRecordingCanvas Canvas;
  TKivCustomMessage Message = Finding();
  const ide::TRect R = Message.CalcRect(Canvas, 50, true);
  const int Width = static_cast<int>(Message.LineText().size()) * 7 + 9;
  EXPECT_EQ(TRecordingCanvas::Rect(R), "10,20," + std::to_string(10 + Width) + "," + std::to_string(20 + 16));
  // The font is left as measured; nothing is drawn.
  EXPECT_EQ(Canvas.Font.Name, "Courier");
  EXPECT_EQ(Canvas.Font.Size, 11);
  EXPECT_EQ(Canvas.Font.Style, 9);
  EXPECT_TRUE(Canvas.Calls.empty());
}

TEST(CustomMessage, PointsAtTheFindingsFileAndLine) {
  const TKivCustomMessage F = Finding();
  EXPECT_EQ(F.FileName(), "C:\\src\\u.pas");
  EXPECT_EQ(F.LineNumber(), 12);
  EXPECT_EQ(F.ColumnNumber(), 1);
  EXPECT_EQ(F.HelpContext(), 3005);
  const TKivCustomMessage Plain("Analysis completed", "", "Tahoma", 8, 0, 0xFFFFFF, 0, 1, -1);
  EXPECT_EQ(Plain.FileName(), "");
  EXPECT_EQ(Plain.LineNumber(), 0);
  EXPECT_EQ(Plain.ColumnNumber(), 1);
  EXPECT_EQ(Plain.HelpContext(), -1);

  // Added through the message services, to the group given, as a message
  // the view can ask for its drawing interface.
  testing::TFakeIde Ide;
  AddCustomMessage(&Ide, "Text", "f.pas", "Tahoma", 8, 4, 3, 0xFFFFFF, 0x00FF00, 77, &Ide.Group);
  ASSERT_EQ(Ide.Messages.size(), 1u);
  EXPECT_NE(Ide.Messages[0]->QueryInterface(ide::ICustomDrawMessage::Iid), nullptr);
  const TKivCustomMessage& Added = Ide.Message(0);
  EXPECT_EQ(Added.LineText(), "Text");
  EXPECT_EQ(Added.FileName(), "f.pas");
  EXPECT_EQ(Added.FontStyle(), 4);
  EXPECT_EQ(Added.LineNumber(), 3);
  EXPECT_EQ(Added.ForeColor(), 0x00FF00u);
  EXPECT_EQ(Added.HelpContext(), 77);
  // Without message services nothing happens.
  AddCustomMessage(nullptr, "Text", "", "Tahoma", 8, 0, 0, 0, 0, -1, nullptr);
}

TEST(CustomMessage, HelpOfALineWarnsOnlyWhenTheHelpFileIsMissing) {
  const std::filesystem::path Folder =
      std::filesystem::temp_directory_path() / ("kiv-help-" + std::to_string(::getpid()));
  std::filesystem::create_directories(Folder);
  const std::string Present = (Folder / "Kiv.chm").string();
  std::ofstream(Present) << "help";
  TKivCustomMessage Message = Finding();
  for (const std::string& File : {Present, (Folder / "Missing.chm").string()}) {
    SetHelpFile(File);
    ::testing::internal::CaptureStderr();
    Message.ShowHelp();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              File == Present ? "" : "Message: Cannot open help file KIV.CHM\n");
  }
  std::filesystem::remove_all(Folder);
}

}  // namespace
}  // namespace kiv
