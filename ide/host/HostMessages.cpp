// The message view: groups of messages, each message drawn on a canvas
// that records what it was told to draw.
#include <cmath>

#include "ide/host/HostParts.h"

namespace kivide {

namespace {

// The view's own font and colours, which a message that draws itself finds
// on the canvas and must leave as it found them (but for the colours).
const ide::TFont ViewFont{"Segoe UI", 9, 0, ide::clWindowText, 0};
constexpr int ViewWidth = 1200;

// An explicit pixel Height wins over the point Size. Points turn into pixels at 96 dpi, so the
// view's own font of size 9 with no Height gives 9 * 96 / 72 = 12 pixels.
int PixelHeight(const ide::TFont& Font) {
  if (Font.Height > 0) return Font.Height;
  return static_cast<int>(std::lround(Font.Size * 96.0 / 72.0));
}

// Counts UTF-8 characters rather than bytes by leaving out continuation bytes (10xxxxxx). "é" is
// stored as C3 A9 and counts once, so accented text is not measured too wide.
std::size_t Characters(std::string_view Text) {
  std::size_t N = 0;
  for (char C : Text)
    if ((static_cast<unsigned char>(C) & 0xC0) != 0x80) ++N;
  return N;
}

// The "px" suffix keeps a pixel Height apart from a point Size: Height 12 is told as "12px", Size
// 9 as plain "9".
std::string FontText(const ide::TFont& Font) {
  std::string Size = Font.Height > 0 ? std::to_string(Font.Height) + "px" : std::to_string(Font.Size);
  return Font.Name + " " + Size + " " + StyleText(Font.Style);
}

std::string RectText(const ide::TRect& R) {
  return std::to_string(R.Left) + "," + std::to_string(R.Top) + " " + std::to_string(R.Width()) + "x" +
         std::to_string(R.Height());
}

}  // namespace

void TRecordingCanvas::FillRect(const ide::TRect& Rect) {
  TDrawOp Op;
  Op.Rect = Rect;
  Op.Font = Font;
  Op.Brush = Brush.Color;
  Ops.push_back(std::move(Op));
}

// Font and brush are copied into the record because the message may change them before its next
// call. The text is copied too, as a string_view does not keep its characters alive.
void TRecordingCanvas::TextOut(int X, int Y, std::string_view Text) {
  TDrawOp Op;
  Op.IsText = true;
  Op.At = {X, Y};
  Op.Text = std::string(Text);
  Op.Font = Font;
  Op.Brush = Brush.Color;
  Ops.push_back(std::move(Op));
}

ide::TSize TRecordingCanvas::TextExtent(std::string_view Text) {
  int Height = PixelHeight(Font);
  int CharWidth = std::max(1, static_cast<int>(std::lround(Height * 0.6)));
  return {static_cast<int>(Characters(Text)) * CharWidth, Height + Height / 4};
}

// ---------------------------------------------------------------------------
THost::TMessageGroup* THost::GroupNamed(std::string_view Name) const {
  for (const auto& Group : FGroups)
    if (SameText(Group->Name(), Name)) return Group.get();
  return nullptr;
}

// Asking twice for a name, in whatever letter case, gives the same group. Groups are held by
// unique_ptr, so pointers handed out earlier stay good when FGroups grows.
ide::IMessageGroup* THost::TMessageServices::AddMessageGroup(std::string_view Name) {
  if (TMessageGroup* Group = FHost.GroupNamed(Name)) return Group;
  FHost.FGroups.push_back(std::make_unique<TMessageGroup>(std::string(Name)));
  return FHost.FGroups.back().get();
}

ide::IMessageGroup* THost::TMessageServices::FindMessageGroup(std::string_view Name) { return FHost.GroupNamed(Name); }

// The pointer is only compared with the host's own groups and not followed, so null or an unknown
// pointer clears nothing. The group itself stays in the list, empty.
void THost::TMessageServices::ClearMessageGroup(ide::IMessageGroup* Group) {
  for (const auto& G : FHost.FGroups)
    if (G.get() == Group) G->Messages.clear();
}

void THost::TMessageServices::ShowMessageView(ide::IMessageGroup* Group) {
  FHost.FMessageViewShown = true;
  for (const auto& G : FHost.FGroups)
    if (G.get() == Group) FHost.FFrontGroup = G.get();
}

// A null message is dropped here, which lets the rest of the view dereference its entries
// unchecked. A null or unknown group sends the message to "Messages", created on first use.
void THost::TMessageServices::AddCustomMessage(std::shared_ptr<ide::ICustomMessage> Message,
                                               ide::IMessageGroup* Group) {
  if (!Message) return;
  TMessageGroup* Target = nullptr;
  for (const auto& G : FHost.FGroups)
    if (G.get() == Group) Target = G.get();
  if (Target == nullptr) Target = static_cast<TMessageGroup*>(AddMessageGroup("Messages"));
  Target->Messages.push_back(std::move(Message));
}

// ---------------------------------------------------------------------------
THost::TMessageGroup* THost::ViewGroup(const TCommandLine& L, std::size_t Arg) {
  // A group that was named must exist; there is no falling back to another one. Only without a
  // name does the front group serve, and failing that the first one added.
  if (Arg < L.Args.size()) {
    TMessageGroup* Group = GroupNamed(L.Args[Arg]);
    if (Group == nullptr) Fail(L.Where() + ": no message group \"" + L.Args[Arg] + "\"");
    return Group;
  }
  if (FFrontGroup != nullptr) return FFrontGroup;
  if (!FGroups.empty()) return FGroups.front().get();
  Fail(L.Where() + ": the message view has no messages");
  return nullptr;
}

std::shared_ptr<ide::ICustomMessage> THost::MessageAt(const TCommandLine& L, std::size_t Arg) {
  if (Arg >= L.Args.size()) {
    Fail(L.Where() + ": " + L.Verb + " needs a message number (as \"messages\" numbers them)");
    return nullptr;
  }
  char* End = nullptr;
  long N = std::strtol(L.Args[Arg].c_str(), &End, 10);
  // End still at the start means no digits were found, as with an empty argument; a character left
  // over rejects input such as "3x".
  if (End == L.Args[Arg].c_str() || *End != 0) {
    Fail(L.Where() + ": \"" + L.Args[Arg] + "\" is no message number");
    return nullptr;
  }
  TMessageGroup* Group = ViewGroup(L, Arg + 1);
  if (Group == nullptr) return nullptr;
  // Numbers start at 1. Zero has to be refused here, since N - 1 would wrap round as an unsigned
  // index. A number too big for long is clamped by strtol and fails the size test.
  if (N < 1 || std::size_t(N) > Group->Messages.size()) {
    Fail(L.Where() + ": no message " + L.Args[Arg] + " (the group \"" + Group->Name() + "\" has " +
         std::to_string(Group->Messages.size()) + ")");
    return nullptr;
  }
  return Group->Messages[std::size_t(N - 1)];
}

// Lets the message draw itself on a recording canvas and turns the record into text. A message
// without the custom drawing interface is told as "plain", with its LineText.
std::string THost::DescribeMessage(ide::ICustomMessage& Message, bool Full) {
  auto* Drawn = static_cast<ide::ICustomDrawMessage*>(Message.QueryInterface(ide::ICustomDrawMessage::Iid));
  if (Drawn == nullptr) {
    std::string Line = OneLine(Message.LineText()) + " | plain";
    if (Full)
      Line += "\n  file " + Message.FileName() + "\n  line " + std::to_string(Message.LineNumber()) + " column " +
              std::to_string(Message.ColumnNumber());
    return Line;
  }
  TRecordingCanvas Canvas({0, 0, ViewWidth, 18});
  Canvas.Font = ViewFont;
  Canvas.Brush.Color = ide::clWindow;
  ide::TRect Rect = Drawn->CalcRect(Canvas, ViewWidth, false);
  // CalcRect may have changed the font or brush and may even have drawn. Starting afresh makes the
  // report and the font check below speak of Draw alone.
  Canvas.Font = ViewFont;
  Canvas.Brush.Color = ide::clWindow;
  Canvas.Ops.clear();
  Drawn->Draw(Canvas, Rect, false);
  // Color is left out of the comparison on purpose: a message may leave its colours changed, but
  // not the font's name, size, height or style.
  bool Restored = Canvas.Font.Name == ViewFont.Name && Canvas.Font.Size == ViewFont.Size &&
                  Canvas.Font.Height == ViewFont.Height && Canvas.Font.Style == ViewFont.Style;

  std::string Line;
  int Texts = 0;
  for (const TDrawOp& Op : Canvas.Ops) {
    if (!Op.IsText) continue;
    // The first text begins the line; each later one goes on a "+" line of its own, so a message
    // drawn in several fonts shows each piece with its own style.
    if (Texts++ > 0) Line += "\n  + ";
    Line += OneLine(Op.Text) + " | " + FontText(Op.Font) + " " + ColorText(Op.Font.Color) + " on " +
            ColorText(Op.Brush);
  }
  if (Texts == 0) Line = OneLine(Message.LineText()) + " | drew no text";
  if (!Restored) Line += " | font left changed";
  if (Full) {
    Line += "\n  text " + OneLine(Message.LineText());
    Line += "\n  file " + Message.FileName();
    Line += "\n  line " + std::to_string(Message.LineNumber()) + " column " + std::to_string(Message.ColumnNumber());
    Line += "\n  size " + std::to_string(Rect.Width()) + "x" + std::to_string(Rect.Height());
    for (const TDrawOp& Op : Canvas.Ops) {
      if (Op.IsText)
        Line += "\n  text at " + std::to_string(Op.At.X) + "," + std::to_string(Op.At.Y);
      else
        Line += "\n  fill " + RectText(Op.Rect) + " " + ColorText(Op.Brush);
    }
  }
  return Line;
}

}  // namespace kivide
