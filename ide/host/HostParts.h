#pragma once
// The parts of the headless IDE that its source files share: the service
// objects it hands to the plug-in, the message groups, the toolbars and the
// canvas the message view draws on.
#include <string>
#include <vector>

#include "foundation/TextRoutines.h"
#include "ide/host/Host.h"

namespace kivide {

using kiv::SameText;
// Whether Part stands in Text, letter case ignored.
inline bool ContainsText(std::string_view Text, std::string_view Part) { return kiv::PosText(Part, Text) > 0; }
// A text on one line: line ends shown as \n.
std::string OneLine(std::string_view Text);
// "0x00BBGGRR" of a colour.
std::string ColorText(ide::TColor Color);
std::string StyleText(ide::TFontStyles Style);
// The file name without its folder ("\" and "/" both separate).
std::string BaseName(std::string_view Path);

struct THost::TProjectState {
  std::string FileName;
  std::string Config;
  std::string Platform;
  std::string Personality;
};

class THost::TMessageGroup final : public ide::IMessageGroup {
 public:
  explicit TMessageGroup(std::string AName) : FName(std::move(AName)) {}
  std::string Name() const override { return FName; }
  bool AutoScroll() const override { return FAutoScroll; }
  void SetAutoScroll(bool Value) override { FAutoScroll = Value; }
  std::vector<std::shared_ptr<ide::ICustomMessage>> Messages;

 private:
  std::string FName;
  bool FAutoScroll = false;
};

class THost::TToolBarImpl final : public ide::TToolBar {
 public:
  int ButtonCount() const override { return static_cast<int>(Buttons.size()); }
  ide::TToolButton* Button(int Index) const override { return Buttons.at(static_cast<std::size_t>(Index)).get(); }
  std::vector<std::unique_ptr<ide::TToolButton>> Buttons;
};

// What a message drew: each fill and each text with the canvas state at
// that moment.
struct TDrawOp {
  bool IsText = false;
  ide::TRect Rect;
  ide::TPoint At;
  std::string Text;
  ide::TFont Font;
  ide::TColor Brush = 0;
};

// A canvas that draws nothing and remembers every call. Text is measured
// as if each character were 0.6 of the font's pixel height wide.
class TRecordingCanvas final : public ide::ICanvas {
 public:
  explicit TRecordingCanvas(ide::TRect AClip) : FClip(AClip) {}
  void FillRect(const ide::TRect& Rect) override;
  void TextOut(int X, int Y, std::string_view Text) override;
  ide::TSize TextExtent(std::string_view Text) override;
  ide::TRect ClipRect() const override { return FClip; }
  std::vector<TDrawOp> Ops;

 private:
  ide::TRect FClip;
};

// The services handed to the plug-in; each forwards to the host.
class THost::TMainWindowServices final : public ide::IMainWindowServices {
 public:
  explicit TMainWindowServices(THost& AHost) : FHost(AHost) {}
  ide::TMenuItem* MainMenu() override { return FHost.FMainMenu.get(); }
  int AddImages(const ide::TImageList* List) override;
  ide::TMenuItem* AddActionMenu(std::string_view TargetName, ide::TAction* Action, std::unique_ptr<ide::TMenuItem> Item,
                                bool InsertAfter, bool InsertAsChild) override;
  ide::TToolBar* CreateToolbar(std::string_view Name, std::string_view Caption, std::string_view ReferenceToolbar,
                               bool InsertBefore) override;
  ide::TToolButton* AddToolbarButton(std::string_view ToolbarName, std::string_view ButtonName, ide::TAction* Action,
                                     bool IsDivider, std::string_view ReferenceButton, bool InsertBefore) override;
  void RemoveToolbar(std::string_view Name) override;

 private:
  THost& FHost;
};

class THost::TMessageServices final : public ide::IMessageServices {
 public:
  explicit TMessageServices(THost& AHost) : FHost(AHost) {}
  ide::IMessageGroup* AddMessageGroup(std::string_view Name) override;
  ide::IMessageGroup* FindMessageGroup(std::string_view Name) override;
  void ClearMessageGroup(ide::IMessageGroup* Group) override;
  void ShowMessageView(ide::IMessageGroup* Group) override;
  void AddCustomMessage(std::shared_ptr<ide::ICustomMessage> Message, ide::IMessageGroup* Group) override;

 private:
  THost& FHost;
};

}  // namespace kivide
