/*
 * Turns a text with its look and source position into a message that paints itself, and hands it
 * to the IDE's message services. CalcRect gives the room the line needs, Draw paints it and
 * ShowHelp opens its topic. Both drawing methods set the font on a canvas they do not own, and
 * only Draw puts it back.
 */
#include "plugin/CustomMessage.h"

#include <exception>
#include <string>
#include <utility>

#include "plugin/HelpFile.h"
#include "plugin/ToolsApi.h"

namespace kiv {

TKivCustomMessage::TKivCustomMessage(std::string_view Text, std::string_view FileName, std::string_view FontName,
                                     int32_t FontSize, int32_t LineNumber, ide::TColor BackColor,
                                     ide::TColor ForeColor, uint8_t FontStyle, int32_t HelpContext)
    : FBackColor(BackColor),
      FFileName(FileName),
      FFontName(FontName),
      FForeColor(ForeColor),
      FHelpContext(HelpContext),
      FLineNumber(LineNumber),
      FMessageText(Text),
      FFontSize(FontSize),
      FFontStyle(FontStyle) {}

void TKivCustomMessage::Draw(ide::ICanvas& Canvas, const ide::TRect& Rect, bool) {
  // A copy, since the lines below overwrite the canvas's own font.
  const ide::TFont Saved = Canvas.Font;
  Canvas.Font.Color = FForeColor;
  Canvas.Font.Name = FFontName;
  Canvas.Font.Size = FFontSize;
  Canvas.Font.Height = 0;  // the size in points decides
  Canvas.Font.Style = FFontStyle;
  Canvas.Brush.Color = FBackColor;
  Canvas.FillRect(Rect);
  Canvas.TextOut(Rect.Left, Rect.Top, FMessageText);
  // The colours stay as set; the next line sets its own.
  Canvas.Font.Name = Saved.Name;
  Canvas.Font.Size = Saved.Size;
  Canvas.Font.Height = Saved.Height;
  Canvas.Font.Style = Saved.Style;
}

// Measures with the same font settings as Draw, or the rectangle would not fit the painted text. A
// clip corner at (10, 20) and a text of 200 by 13 give right 210 and bottom 33.
ide::TRect TKivCustomMessage::CalcRect(ide::ICanvas& Canvas, int, bool) {
  Canvas.Font.Name = FFontName;
  Canvas.Font.Size = FFontSize;
  Canvas.Font.Height = 0;
  Canvas.Font.Style = FFontStyle;
  ide::TRect Result = Canvas.ClipRect();
  const ide::TSize Size = Canvas.TextExtent(FMessageText);
  Result.Right = Result.Left + Size.Width;
  Result.Bottom = Result.Top + Size.Height;
  return Result;
}

void TKivCustomMessage::ShowHelp() {
  try {
    // Throws when the help file's path is empty or the file is not found.
    ShowHelpContext(FHelpContext);
  } catch (const std::exception&) {
    // The reason (for instance the file's full path) means nothing to the
    // user; the help file's own name does.
    ShowWarning("Cannot open help file " + std::string(kHelpFileDisplayName));
  }
}

void AddCustomMessage(ide::IIdeServices* Services, std::string_view Text, std::string_view FileName,
                      std::string_view FontName, int32_t FontSize, uint8_t FontStyle, int32_t LineNumber,
                      ide::TColor BackColor, ide::TColor ForeColor, int32_t HelpContext, ide::IMessageGroup* Group) {
  // The constructor takes LineNumber before the colours and FontStyle after them, unlike this
  // function; a swap of these numbers could compile unnoticed.
  auto Message = std::make_shared<TKivCustomMessage>(Text, FileName, FontName, FontSize, LineNumber, BackColor,
                                                     ForeColor, FontStyle, HelpContext);
  // Without the services, the only reference ends with this function and the message is freed.
  if (auto* MessageServices = ide::Supports<ide::IMessageServices>(Services))
    MessageServices->AddCustomMessage(std::move(Message), Group);
}

}  // namespace kiv
