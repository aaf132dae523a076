#include "ide/ClassLib.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>

#include "foundation/TextRoutines.h"

namespace ide {

namespace {

using kiv::SameText;

struct TResultName {
  TModalResult Result;
  std::string_view Name;
};
constexpr std::array<TResultName, 9> ResultNames{{{mrNone, "none"},
                                                   {mrOk, "ok"},
                                                   {mrCancel, "cancel"},
                                                   {mrAbort, "abort"},
                                                   {mrRetry, "retry"},
                                                   {mrIgnore, "ignore"},
                                                   {mrYes, "yes"},
                                                   {mrNo, "no"},
                                                   {mrClose, "close"}}};

struct TKeyName {
  std::uint16_t Key;
  std::string_view Name;
};
// The first name of a key is the one its text uses.
constexpr std::array<TKeyName, 17> KeyNames{{{VK_BACK, "BkSp"},
                                              {VK_TAB, "Tab"},
                                              {VK_RETURN, "Enter"},
                                              {VK_ESCAPE, "Esc"},
                                              {VK_SPACE, "Space"},
                                              {VK_PRIOR, "PgUp"},
                                              {VK_NEXT, "PgDn"},
                                              {VK_END, "End"},
                                              {VK_HOME, "Home"},
                                              {VK_LEFT, "Left"},
                                              {VK_UP, "Up"},
                                              {VK_RIGHT, "Right"},
                                              {VK_DOWN, "Down"},
                                              {VK_INSERT, "Ins"},
                                              {VK_DELETE, "Del"},
                                              {VK_ESCAPE, "Escape"},
                                              {VK_RETURN, "Return"}}};

std::uint16_t KeyFromText(std::string_view Text) {
  if (Text.size() == 1) {
    char C = Text[0];
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 32);
    if ((C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9')) return static_cast<std::uint16_t>(C);
    return 0;
  }
  if (Text.size() >= 2 && Text.size() <= 3 && (Text[0] == 'F' || Text[0] == 'f')) {
    int N = 0;
    for (char C : Text.substr(1)) {
      if (C < '0' || C > '9') return 0;
      N = N * 10 + (C - '0');
    }
    if (Text[1] != '0' && N >= 1 && N <= 24) return static_cast<std::uint16_t>(VK_F1 + N - 1);
    return 0;
  }
  for (const TKeyName& K : KeyNames)
    if (SameText(K.Name, Text)) return K.Key;
  return 0;
}

std::string KeyToText(std::uint16_t Key) {
  if ((Key >= 'A' && Key <= 'Z') || (Key >= '0' && Key <= '9')) return std::string(1, static_cast<char>(Key));
  if (Key >= VK_F1 && Key < VK_F1 + 24) return "F" + std::to_string(Key - VK_F1 + 1);
  for (const TKeyName& K : KeyNames)
    if (K.Key == Key) return std::string(K.Name);
  return {};
}

}  // namespace

std::string ModalResultName(TModalResult Result) {
  for (const TResultName& R : ResultNames)
    if (R.Result == Result) return std::string(R.Name);
  return std::to_string(Result);
}

TModalResult ModalResultFromName(std::string_view Name) {
  for (const TResultName& R : ResultNames)
    if (SameText(R.Name, Name)) return R.Result;
  return -1;
}

// ---------------------------------------------------------------------------
TShortCut TextToShortCut(std::string_view Text) {
  TShortCut Modifiers = 0;
  // Each "Name+" in front is a modifier; what follows the last one is the
  // key (so "Ctrl++" is not a shortcut, but "Ctrl+A" is).
  while (true) {
    std::size_t Plus = Text.find('+');
    if (Plus == std::string_view::npos || Plus == 0) break;
    std::string_view Part = Text.substr(0, Plus);
    if (SameText(Part, "Shift"))
      Modifiers |= scShift;
    else if (SameText(Part, "Ctrl"))
      Modifiers |= scCtrl;
    else if (SameText(Part, "Alt"))
      Modifiers |= scAlt;
    else
      return 0;
    Text.remove_prefix(Plus + 1);
  }
  std::uint16_t Key = KeyFromText(Text);
  return Key == 0 ? 0 : static_cast<TShortCut>(Modifiers | Key);
}

std::string ShortCutToText(TShortCut Value) {
  std::string Key = KeyToText(static_cast<std::uint16_t>(Value & 0xFF));
  if (Key.empty()) return {};
  std::string Text;
  if (Value & scShift) Text += "Shift+";
  if (Value & scCtrl) Text += "Ctrl+";
  if (Value & scAlt) Text += "Alt+";
  return Text + Key;
}

// Kept without a caller yet: the class library's shortcut from a key and shift state, beside TextToShortCut.
TShortCut ShortCut(std::uint16_t Key, TShiftState Shift) {
  TShortCut Result = static_cast<TShortCut>(Key & 0xFF);
  if (Shift & ssShift) Result |= scShift;
  if (Shift & ssCtrl) Result |= scCtrl;
  if (Shift & ssAlt) Result |= scAlt;
  return Result;
}

// ---------------------------------------------------------------------------
TColor TBitmap::TransparentColor() const {
  if (Empty()) return clBlack;
  return Pixels[std::size_t(Height - 1) * std::size_t(Width)];
}

int TImageList::AddMasked(const TBitmap& AImage, TColor Mask) {
  if (AImage.Empty() || AImage.Width != Width || AImage.Height != Height)
    throw Exception("Invalid image size: " + AImage.Name);
  FImages.push_back(AImage);
  FMasks.push_back(Mask);
  return Count() - 1;
}

// ---------------------------------------------------------------------------
void TActionClient::SetAction(TAction* AAction) {
  if (FAction == AAction) return;
  if (FAction != nullptr) std::erase(FAction->FClients, this);
  FAction = AAction;
  if (FAction != nullptr) FAction->FClients.push_back(this);
}

TActionClient::~TActionClient() { SetAction(nullptr); }

TAction::TAction() { Application().ActionCreated(*this); }

TAction::~TAction() {
  for (TActionClient* Client : FClients) Client->FAction = nullptr;
  Application().ActionDestroyed(*this);
}

bool TAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(*this);
  return true;
}

bool TAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(*this);
  return true;
}

// ---------------------------------------------------------------------------
TMenuItem::~TMenuItem() {
  for (TMenuItem* Child : FItems) {
    Child->FParent = nullptr;
    delete Child;
  }
  if (FParent != nullptr) std::erase(FParent->FItems, this);
}

std::string TMenuItem::DisplayCaption() const { return Action() != nullptr ? Action()->Caption : Caption; }

bool TMenuItem::DisplayEnabled() const { return Action() != nullptr ? Action()->Enabled : Enabled; }

TShortCut TMenuItem::DisplayShortCut() const { return Action() != nullptr ? Action()->ShortCut : ShortCut; }

int TMenuItem::IndexOf(const TMenuItem* Child) const {
  auto It = std::find(FItems.begin(), FItems.end(), Child);
  return It == FItems.end() ? -1 : static_cast<int>(It - FItems.begin());
}

TMenuItem* TMenuItem::Insert(int Index, std::unique_ptr<TMenuItem> Child) {
  if (!Child) return nullptr;
  if (Child->FParent != nullptr) Child->FParent->Remove(Child.get()).release();
  Index = std::clamp(Index, 0, Count());
  TMenuItem* Raw = Child.release();
  Raw->FParent = this;
  FItems.insert(FItems.begin() + Index, Raw);
  return Raw;
}

std::unique_ptr<TMenuItem> TMenuItem::Remove(TMenuItem* Child) {
  auto It = std::find(FItems.begin(), FItems.end(), Child);
  if (It == FItems.end()) return nullptr;
  FItems.erase(It);
  Child->FParent = nullptr;
  return std::unique_ptr<TMenuItem>(Child);
}

// Kept without a caller in the product: a click through the item's action; the tests drive the binding with it.
bool TMenuItem::Click() {
  TAction* A = Action();
  if (A == nullptr) return false;
  A->Update();
  if (!A->Enabled) return false;
  return A->Execute();
}

// ---------------------------------------------------------------------------
std::int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TTimer::TTimer() {
  Schedule();
  Application().TimerCreated(*this);
}

TTimer::~TTimer() { Application().TimerDestroyed(*this); }

void TTimer::Schedule() { FDueAt = SteadyMilliseconds() + FInterval; }

void TTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  if (FEnabled) Schedule();
}

void TTimer::SetInterval(std::uint32_t Value) {
  FInterval = Value;
  Schedule();
}

void TTimer::Fire() {
  Schedule();
  if (OnTimer) OnTimer(*this);
}

// ---------------------------------------------------------------------------
TModalResult DefaultAnswer(TMessageButtons Buttons) {
  return Buttons == TMessageButtons::YesNo || Buttons == TMessageButtons::YesNoCancel ? mrYes : mrOk;
}

std::string_view MessageIconName(TMessageIcon Icon) {
  switch (Icon) {
    case TMessageIcon::Information: return "information";
    case TMessageIcon::Warning: return "warning";
    case TMessageIcon::Error: return "error";
    case TMessageIcon::Question: return "question";
    case TMessageIcon::None: break;
  }
  return "none";
}

std::string_view MessageButtonsName(TMessageButtons Buttons) {
  switch (Buttons) {
    case TMessageButtons::OkCancel: return "ok/cancel";
    case TMessageButtons::YesNo: return "yes/no";
    case TMessageButtons::YesNoCancel: return "yes/no/cancel";
    case TMessageButtons::Ok: break;
  }
  return "ok";
}

namespace {

// The application of a process without an IDE: message boxes go to stderr
// and take the default button; nothing is shown modally; no timer fires.
class TConsoleApplication final : public IApplication {
 public:
  void ProcessMessages() override {
    std::deque<std::function<void()>> Calls;
    {
      std::lock_guard Lock(FMutex);
      Calls.swap(FQueued);
    }
    for (auto& Call : Calls) Call();
  }
  void Queue(std::function<void()> Call) override {
    std::lock_guard Lock(FMutex);
    FQueued.push_back(std::move(Call));
  }
  TModalResult MessageBox(TWindowHandle, std::string_view Text, std::string_view Caption, TMessageIcon,
                          TMessageButtons Buttons) override {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(Caption.size()), Caption.data(),
                 static_cast<int>(Text.size()), Text.data());
    return DefaultAnswer(Buttons);
  }
  void HtmlHelp(TWindowHandle, std::string_view, THelpCommand, int) override {}
  void ShellOpen(std::string_view, std::string_view) override {}
  TModalResult RunModal(TForm&) override { return mrCancel; }
  void SetScreenCursor(TCursor) override {}
  void ActionCreated(TAction&) override {}
  void ActionDestroyed(TAction&) override {}
  void TimerCreated(TTimer&) override {}
  void TimerDestroyed(TTimer&) override {}

 private:
  std::mutex FMutex;
  std::deque<std::function<void()>> FQueued;
};

}  // namespace

IApplication& ConsoleApplication() {
  static TConsoleApplication Console;
  return Console;
}

IApplication& Application() {
  // Looked up at each call: the loading program's object is there from the
  // start to the end of the process, and a lookup is cheap beside the work
  // that asks for it.
  if (void* Symbol = dlsym(RTLD_DEFAULT, "KivIdeApplication")) {
    auto Func = reinterpret_cast<TKivIdeApplicationFunc>(Symbol);
    if (IApplication* App = Func()) return *App;
  }
  return ConsoleApplication();
}

}  // namespace ide
