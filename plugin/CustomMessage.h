#pragma once
// One line of the message view as the plug-in shows it: a message that
// draws itself with its own text, font and colours, tells the IDE the file
// and line to open on a double click, and opens the help topic of its check.
// Every field is set once, when the message is made; the message view owns
// it from then on.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ide/IdeServices.h"

namespace kiv {

class TKivCustomMessage : public ide::ICustomDrawMessage {
 public:
  TKivCustomMessage(std::string_view Text, std::string_view FileName, std::string_view FontName, int32_t FontSize,
                    int32_t LineNumber, ide::TColor BackColor, ide::TColor ForeColor, uint8_t FontStyle,
                    int32_t HelpContext);

  ide::TColor BackColor() const { return FBackColor; }
  const std::string& FontName() const { return FFontName; }
  ide::TColor ForeColor() const { return FForeColor; }
  // The check's help topic; -1 when there is none.
  int32_t HelpContext() const { return FHelpContext; }
  int32_t FontSize() const { return FFontSize; }
  // Bold 1, italic 2, underline 4, strike-out 8.
  uint8_t FontStyle() const { return FFontStyle; }

  int ColumnNumber() const override { return 1; }
  // The full path of a finding's file; empty for a plain line.
  std::string FileName() const override { return FFileName; }
  // 0 for a plain line; -1 for a finding whose line was not a number.
  int LineNumber() const override { return FLineNumber; }
  // The line as shown.
  std::string LineText() const override { return FMessageText; }
  // Opens the topic HelpContext of the plug-in's help file; when the file
  // cannot be opened, a warning says so.
  void ShowHelp() override;
  // Fills Rect with the background and writes the text at its top-left
  // corner in the message's own font and colours, selected or not; the
  // canvas font's name, size and style are put back afterwards.
  void Draw(ide::ICanvas& Canvas, const ide::TRect& Rect, bool Wrap) override;
  // The clip rectangle's top-left corner with the size of the text in the
  // message's font (left set on the canvas); never wrapped.
  ide::TRect CalcRect(ide::ICanvas& Canvas, int MaxWidth, bool Wrap) override;

 private:
  ide::TColor FBackColor;
  std::string FFileName;
  std::string FFontName;
  ide::TColor FForeColor;
  int32_t FHelpContext;
  int32_t FLineNumber;
  std::string FMessageText;
  int32_t FFontSize;
  uint8_t FFontStyle;
};

// Makes a message of these values and adds it at the end of Group through
// the IDE's message services (nothing when Services offers none).
void AddCustomMessage(ide::IIdeServices* Services, std::string_view Text, std::string_view FileName,
                      std::string_view FontName, int32_t FontSize, uint8_t FontStyle, int32_t LineNumber,
                      ide::TColor BackColor, ide::TColor ForeColor, int32_t HelpContext, ide::IMessageGroup* Group);

}  // namespace kiv
