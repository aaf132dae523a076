#pragma once
// The class library that a plug-in shares with the IDE that loads it: the
// application object (message loop, main-thread queue, timers, message
// boxes, help, shell, modal forms), actions, menu items, bitmaps and image
// lists, the drawing canvas and the text form of keyboard shortcuts.
//
// The plug-in and the host program both link this library. The plug-in
// reaches the host's application object through Application(), which looks
// for the C symbol KivIdeApplication exported by the program that loaded it
// (a function returning the program's IApplication*); in a process without
// one (the runner, unit tests) a console stand-in answers: its message boxes
// print to stderr and answer the default button, no timer ever fires, and
// ProcessMessages only runs the calls queued for the main thread.
//
// Lifetime across the library boundary: actions, timers and custom messages
// hold code of the plug-in (handlers, virtual functions), so the plug-in
// destroys its actions and timers before it is unloaded, and the host drops
// every message, queued call and menu item the plug-in handed to it before
// it unloads the library. Menu items, toolbar buttons, bitmaps and image
// lists are plain data and may outlive the plug-in.
//
// Everything here runs on the main thread, except IApplication::Queue,
// which any thread may call.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ide {

class TForm;  // ide/Forms.h: the headless forms and their controls

// The class library's exception type: the IDE raises it when it refuses a
// request (a menu insertion it cannot place, for example), and plug-in code
// catches it where the IDE's refusal is expected.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Colours are 0x00BBGGRR values; system colours carry the high byte 0xFF.
using TColor = std::uint32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clWindow = 0xFF000005;
inline constexpr TColor clWindowText = 0xFF000008;
inline constexpr TColor clBtnFace = 0xFF00000F;

// Window handles are opaque numbers; 0 is "no window".
using TWindowHandle = std::uintptr_t;

// Modal results and message-box answers share one numbering.
using TModalResult = std::int32_t;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrClose = 8;

// The text of a modal result ("ok", "cancel", "yes", ...; "none" for 0, the
// number for anything unknown) and back (letter case ignored; -1 when the
// text names no result).
std::string ModalResultName(TModalResult Result);
TModalResult ModalResultFromName(std::string_view Name);

// ---------------------------------------------------------------------------
// Keyboard shortcuts: a key code in the low byte and the modifier flags above
// it, 0 meaning no shortcut.
using TShortCut = std::uint16_t;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;

// Key codes: letters and digits are their upper-case characters.
inline constexpr std::uint16_t VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_ESCAPE = 0x1B, VK_SPACE = 0x20;
inline constexpr std::uint16_t VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24;
inline constexpr std::uint16_t VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28;
inline constexpr std::uint16_t VK_INSERT = 0x2D, VK_DELETE = 0x2E;
inline constexpr std::uint16_t VK_F1 = 0x70;  // F1 .. F24 are VK_F1 .. VK_F1 + 23

// The modifier keys held with a key, as a key-down event reports them.
using TShiftState = std::uint8_t;
inline constexpr TShiftState ssShift = 1;
inline constexpr TShiftState ssAlt = 2;
inline constexpr TShiftState ssCtrl = 4;

// "Ctrl+Shift+F9", "Alt+A", "Shift+Ctrl+F12", "F5": modifiers in any order
// and any letter case; keys A-Z, 0-9, F1-F24 and the named keys (Esc, Enter,
// Space, Tab, BkSp, Ins, Del, Home, End, PgUp, PgDn, Left, Up, Right, Down).
// An empty or unknown text gives 0.
TShortCut TextToShortCut(std::string_view Text);
// The text of a shortcut with the modifiers in the order Shift, Ctrl, Alt
// ("Shift+Ctrl+F1"); empty for 0 or an unknown key.
std::string ShortCutToText(TShortCut ShortCut);
// The shortcut of a key-down event.
TShortCut ShortCut(std::uint16_t Key, TShiftState Shift);

// ---------------------------------------------------------------------------
// Geometry and drawing.
struct TPoint {
  int X = 0;
  int Y = 0;
};

struct TSize {
  int Width = 0;
  int Height = 0;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};

// Font style bits, the byte the options keep.
using TFontStyles = std::uint8_t;
inline constexpr TFontStyles fsBold = 1;
inline constexpr TFontStyles fsItalic = 2;
inline constexpr TFontStyles fsUnderline = 4;
inline constexpr TFontStyles fsStrikeOut = 8;

struct TFont {
  std::string Name = "Tahoma";
  std::int32_t Size = 8;    // points; 0 when the font is given by Height
  std::int32_t Height = 0;  // pixels; 0 when the font is given by Size
  TColor Color = clWindowText;
  TFontStyles Style = 0;
  bool operator==(const TFont&) const = default;
};

struct TBrush {
  TColor Color = clWhite;
};

// A surface to draw on. The font and the brush are plain state that the
// drawing calls use at the moment they are made.
class ICanvas {
 public:
  TFont Font;
  TBrush Brush;

  virtual ~ICanvas() = default;
  virtual void FillRect(const TRect& Rect) = 0;
  virtual void TextOut(int X, int Y, std::string_view Text) = 0;
  virtual TSize TextExtent(std::string_view Text) = 0;
  virtual TRect ClipRect() const = 0;
};

// ---------------------------------------------------------------------------
// Bitmaps: 24-bit pixels (0x00BBGGRR), row by row from the top; the pixel
// of TransparentColor is see-through when the bitmap is masked by its own
// transparent colour (by default the colour of the bottom-left pixel).
struct TBitmap {
  std::string Name;
  int Width = 0;
  int Height = 0;
  std::vector<TColor> Pixels;  // Width * Height
  TColor TransparentColor() const;
  bool Empty() const { return Width <= 0 || Height <= 0 || Pixels.size() != std::size_t(Width) * std::size_t(Height); }
};

// A list of equally sized images, addressed by position.
class TImageList {
 public:
  TImageList(int AWidth = 16, int AHeight = 16) : Width(AWidth), Height(AHeight) {}
  int Width;
  int Height;
  // Adds the image masked with the given transparent colour and gives its
  // position; an image of another size is refused with Exception.
  int AddMasked(const TBitmap& Image, TColor MaskColor);
  int Count() const { return static_cast<int>(FImages.size()); }
  const TBitmap& Image(int Index) const { return FImages.at(static_cast<std::size_t>(Index)); }
  TColor MaskColor(int Index) const { return FMasks.at(static_cast<std::size_t>(Index)); }

 private:
  std::vector<TBitmap> FImages;
  std::vector<TColor> FMasks;
};

// ---------------------------------------------------------------------------
class TAction;
class TMenuItem;

// Something bound to an action (a menu item, a toolbar button): it is told
// when the action goes away, so a binding never outlives its action.
class TActionClient {
 public:
  TActionClient() = default;
  TActionClient(const TActionClient&) = delete;
  TActionClient& operator=(const TActionClient&) = delete;
  TAction* Action() const { return FAction; }
  void SetAction(TAction* AAction);

 protected:
  ~TActionClient();

 private:
  friend class TAction;
  TAction* FAction = nullptr;
};

// A command with its caption, shortcut and image, executed from menus,
// toolbars and shortcuts. Each action makes itself known to the application
// while it lives, which is how the IDE finds it by its shortcut; the update
// handler re-decides Enabled and Caption whenever the IDE asks.
class TAction {
 public:
  TAction();
  ~TAction();
  TAction(const TAction&) = delete;
  TAction& operator=(const TAction&) = delete;

  std::string Name;
  std::string Caption;
  std::string Category;
  std::string Hint;
  bool Enabled = true;
  bool Visible = true;
  TShortCut ShortCut = 0;
  int ImageIndex = -1;
  std::function<void(TAction&)> OnExecute;
  std::function<void(TAction&)> OnUpdate;

  // Runs the execute handler; false when there is none.
  bool Execute();
  // Runs the update handler; false when there is none.
  bool Update();

 private:
  friend class TActionClient;
  std::vector<TActionClient*> FClients;
};

// A menu item: a node of a menu tree that owns its children. Bound to an
// action, it shows the action's caption, enabled state and shortcut, and
// clicking it executes the action. Destroying an item removes it from its
// parent.
class TMenuItem : public TActionClient {
 public:
  TMenuItem() = default;
  ~TMenuItem();

  std::string Name;
  std::string Caption;  // "-" for a separator
  bool Enabled = true;
  bool Visible = true;
  TShortCut ShortCut = 0;

  // What the item shows: its action's values when it has one.
  std::string DisplayCaption() const;
  bool DisplayEnabled() const;
  TShortCut DisplayShortCut() const;
  bool IsSeparator() const { return Caption == "-" && Action() == nullptr; }

  TMenuItem* Parent() const { return FParent; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Item(int Index) const { return FItems.at(static_cast<std::size_t>(Index)); }
  int IndexOf(const TMenuItem* Child) const;
  // Takes ownership of Child and places it at Index (clamped to 0..Count).
  TMenuItem* Insert(int Index, std::unique_ptr<TMenuItem> Child);
  TMenuItem* Add(std::unique_ptr<TMenuItem> Child) { return Insert(Count(), std::move(Child)); }
  // Gives up ownership of Child (nullptr when it is not a child).
  std::unique_ptr<TMenuItem> Remove(TMenuItem* Child);

  // Executes the bound action; false when the item has none or the action is
  // disabled.
  bool Click();

 private:
  TMenuItem* FParent = nullptr;
  std::vector<TMenuItem*> FItems;
};

// ---------------------------------------------------------------------------
// A timer fires its handler on the main thread, Interval milliseconds after
// it was enabled and then every Interval milliseconds while it stays
// enabled. It makes itself known to the application while it lives.
class TTimer {
 public:
  TTimer();
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  void SetInterval(std::uint32_t Value);
  std::function<void(TTimer&)> OnTimer;

  // For the application's loop: the time (milliseconds of a steady clock)
  // when the timer is next due, and the firing itself, which also schedules
  // the next tick.
  std::int64_t DueAt() const { return FDueAt; }
  void Fire();

 private:
  bool FEnabled = true;
  std::uint32_t FInterval = 1000;
  std::int64_t FDueAt = 0;
  void Schedule();
};

// Milliseconds of the steady clock that timers count in.
std::int64_t SteadyMilliseconds();

// ---------------------------------------------------------------------------
// Message boxes.
enum class TMessageIcon : std::uint8_t { None, Information, Warning, Error, Question };
enum class TMessageButtons : std::uint8_t { Ok, OkCancel, YesNo, YesNoCancel };

// The default button of a set of buttons: the first one (Ok or Yes).
TModalResult DefaultAnswer(TMessageButtons Buttons);
std::string_view MessageIconName(TMessageIcon Icon);
std::string_view MessageButtonsName(TMessageButtons Buttons);

// What HTML help is asked to show.
enum class THelpCommand : std::uint8_t { DisplayContents, DisplayContext };

// Screen cursors.
enum class TCursor : std::uint8_t { Default, HourGlass };

// The application: the IDE's own, or the console stand-in.
class IApplication {
 public:
  virtual ~IApplication() = default;

  // Lets pending events through: due timers, calls queued for the main
  // thread and, in the headless IDE, the next commands of its script.
  virtual void ProcessMessages() = 0;
  // Runs Call on the main thread, from inside the message loop; callable
  // from any thread. Calls still queued when the host unloads the plug-in
  // are dropped without running.
  virtual void Queue(std::function<void()> Call) = 0;

  // A message box owned by Owner (0: none); the answer is one of the
  // buttons' results.
  virtual TModalResult MessageBox(TWindowHandle Owner, std::string_view Text, std::string_view Caption,
                                  TMessageIcon Icon, TMessageButtons Buttons) = 0;
  // The HTML help viewer on File: its contents, or the topic of the help
  // context Data. The result is not reported.
  virtual void HtmlHelp(TWindowHandle Owner, std::string_view File, THelpCommand Command, int Data) = 0;
  // The shell performs Verb ("Open") on Target (a web address, a "mailto:"
  // link, a file).
  virtual void ShellOpen(std::string_view Verb, std::string_view Target) = 0;
  // Shows the form modally and gives the modal result it was closed with.
  virtual TModalResult RunModal(TForm& Form) = 0;
  virtual void SetScreenCursor(TCursor Cursor) = 0;

  // Actions and timers make themselves known while they live.
  virtual void ActionCreated(TAction& Action) = 0;
  virtual void ActionDestroyed(TAction& Action) = 0;
  virtual void TimerCreated(TTimer& Timer) = 0;
  virtual void TimerDestroyed(TTimer& Timer) = 0;
};

// The application of this process: the loading program's when it exports
// KivIdeApplication, else the console stand-in.
IApplication& Application();

// The console stand-in itself (for programs that want it explicitly).
IApplication& ConsoleApplication();

}  // namespace ide

// The loading program's application object, looked up by name.
extern "C" {
using TKivIdeApplicationFunc = ide::IApplication* (*)();
}
