// A small wizard library for the headless IDE's tests: it does at least
// once each thing a real plug-in asks of the IDE (splash and About entries,
// images, actions with shortcuts and update rules, a menu placed by name, a
// toolbar, self-drawing messages, message boxes, help, shell, a timer, a
// call queued from another thread, a modal form) and tidies everything up
// when the IDE destroys its wizard.
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ide/ClassLib.h"
#include "ide/IdeServices.h"

#include "ide/Forms.h"

namespace {

// Standard output into a pipe is buffered, so each line is flushed at once. The tests compare the
// order of these lines with lines the IDE prints, for example "wizard destroyed" before the
// unload.
void Say(const std::string& Text) {
  std::printf("plugin: %s\n", Text.c_str());
  std::fflush(stdout);
}

// Tries the current identifier and then, if one is given, the older one. The result is null when
// the IDE offers neither, so callers test it before use.
template <class T>
T* Service(std::string_view Iid, std::string_view OldIid = {}) {
  ide::IIdeServices* S = ide::IdeServices();
  T* Result = ide::Supports<T>(S, Iid);
  if (Result == nullptr && !OldIid.empty()) Result = ide::Supports<T>(S, OldIid);
  return Result;
}

ide::TBitmap Square(std::string Name, int Size, ide::TColor Color) {
  ide::TBitmap B;
  B.Name = std::move(Name);
  B.Width = B.Height = Size;
  // Both factors are widened before the multiplication, so the product is not computed in int. A
  // size of 24 gives 576 pixels.
  B.Pixels.assign(std::size_t(Size) * std::size_t(Size), Color);
  return B;
}

// One line of the message view, drawn in its own font and colours.
class TTestMessage final : public ide::ICustomDrawMessage {
 public:
  // With ARestoreFont false the message leaves its font on the canvas after drawing, which lets
  // the tests see that the IDE reports it.
  TTestMessage(std::string AText, std::string AFile, int ALine, ide::TFont AFont, ide::TColor ABack,
               bool ARestoreFont = true)
      : FText(std::move(AText)), FFile(std::move(AFile)), FLine(ALine), FFont(std::move(AFont)), FBack(ABack),
        FRestoreFont(ARestoreFont) {}
  int ColumnNumber() const override { return 1; }
  std::string FileName() const override { return FFile; }
  int LineNumber() const override { return FLine; }
  std::string LineText() const override { return FText; }
  void ShowHelp() override {
    ide::Application().HtmlHelp(0, "/help/Test.chm", ide::THelpCommand::DisplayContext, 1000 + FLine);
  }
  void Draw(ide::ICanvas& Canvas, const ide::TRect& Rect, bool) override {
    // This is a copy, taken before the font changes, because the canvas belongs to the IDE and is
    // used further after this call.
    ide::TFont Saved = Canvas.Font;
    Canvas.Font = FFont;
    Canvas.Brush.Color = FBack;
    // The background is filled before the text is drawn; the other way round it would cover the
    // text.
    Canvas.FillRect(Rect);
    Canvas.TextOut(Rect.Left, Rect.Top, FText);
    if (FRestoreFont) {
      Canvas.Font.Name = Saved.Name;
      Canvas.Font.Size = Saved.Size;
      Canvas.Font.Style = Saved.Style;
    }
  }
  ide::TRect CalcRect(ide::ICanvas& Canvas, int, bool) override {
    // The font has to be set before measuring, since TextExtent depends on it. The rectangle keeps
    // the left and top of the clip area and takes its width and height from the text.
    Canvas.Font = FFont;
    ide::TRect R = Canvas.ClipRect();
    ide::TSize Size = Canvas.TextExtent(FText);
    R.Right = R.Left + Size.Width;
    R.Bottom = R.Top + Size.Height;
    return R;
  }

 private:
  std::string FText, FFile;
  int FLine;
  ide::TFont FFont;
  ide::TColor FBack;
  bool FRestoreFont;
};

// A message that only knows its text.
class TPlainMessage final : public ide::ICustomMessage {
 public:
  explicit TPlainMessage(std::string AText) : FText(std::move(AText)) {}
  int ColumnNumber() const override { return 1; }
  // The empty file name marks a message that leads nowhere; a double click on it opens nothing.
  std::string FileName() const override { return {}; }
  int LineNumber() const override { return 0; }
  std::string LineText() const override { return FText; }
  void ShowHelp() override {}

 private:
  std::string FText;
};

// Owns the actions and the timer as members, while the IDE's menu items and toolbar buttons refer
// to those actions. Whatever refers to them has to be gone before the members are destroyed, and
// the destructor sees to that.
class TTestWizard final : public ide::IWizard {
 public:
  // The order matters: the images come first because the actions need their index, and the menu
  // and toolbar come last because they take their names, captions and images from finished
  // actions.
  TTestWizard() {
    auto* Menus = Service<ide::IMainWindowServices>(ide::IMainWindowServices::Iid, ide::IMainWindowServices::OldIid);
    // Stays -1, meaning no image, when the main window services are missing.
    int FirstImage = -1;
    if (Menus != nullptr) {
      ide::TImageList Images;
      Images.AddMasked(Square("TESTRUN", 16, 0x00FF00), 0x00FF00);
      Images.AddMasked(Square("TESTSTOP", 16, 0x0000FF), 0x0000FF);
      Menus->AddImages(nullptr);
      // The IDE returns the index of the first image added, and the second follows it. In the
      // tests these are 40 and 41.
      FirstImage = Menus->AddImages(&Images);
    }
    Add(FRun, "TestRunAction", "Run test", "Ctrl+Shift+F9", FirstImage, [this] { RunSteps(); });
    // Runs whenever the IDE refreshes the action. It is enabled only with an active project and no
    // run in progress, so a run cannot be started from inside itself.
    FRun.OnUpdate = [this](ide::TAction& A) {
      auto* Projects = Service<ide::IProjectServices>(ide::IProjectServices::Iid);
      auto Project = Projects ? Projects->ActiveProject() : nullptr;
      A.Enabled = !FBusy && Project != nullptr;
      // Project is used only when Enabled is true, which includes that it is not null.
      // "/src/Demo.dproj" gives "Run test Demo.dproj"; without a slash, find_last_of returns npos,
      // npos + 1 is 0, and the whole name is taken.
      A.Caption = A.Enabled ? "Run test " + Project->FileName().substr(Project->FileName().find_last_of('/') + 1)
                            : "Run test";
    };
    // The check keeps -1 as it is, since -1 + 1 would be 0, a valid image index. The handler only
    // sets a flag, which RunSteps reads after each step.
    Add(FStop, "TestStopAction", "Stop test", "Ctrl+F2", FirstImage < 0 ? -1 : FirstImage + 1,
        [this] { FStopRequested = true; });
    FStop.OnUpdate = [this](ide::TAction& A) { A.Enabled = FBusy; };
    // The count starts again at 0, so each start gives the ticks 1, 2 and 3.
    Add(FTick, "TestTimerAction", "Start timer", "", -1, [this] {
      FTicks = 0;
      FTimer.SetEnabled(true);
    });
    // The tick handler stops the timer at 3, so a start at -1000000 keeps it running far longer
    // than a test lasts.
    Add(FEndless, "TestEndlessAction", "Start endless timer", "", -1, [this] {
      FTicks = -1000000;
      FTimer.SetEnabled(true);
    });
    Add(FAsk, "TestAskAction", "Ask", "", -1, [this] {
      ide::TModalResult R = ide::Application().MessageBox(MainWindow(), "Go on?", "Message", ide::TMessageIcon::Warning,
                                                          ide::TMessageButtons::YesNoCancel);
      Show("answer " + ide::ModalResultName(R));
    });
    Add(FHelp, "TestHelpAction", "Test help", "", -1, [] {
      ide::Application().HtmlHelp(0, "/help/Test.chm", ide::THelpCommand::DisplayContents, 0);
      ide::Application().ShellOpen("Open", "https://example.com/test");
    });
    // The exception leaves the handler on purpose; the IDE has to catch it and report it.
    Add(FThrow, "TestThrowAction", "Throw", "", -1, [] { throw ide::Exception("test failure"); });
    // The thread is joined at once, so it cannot outlive this handler. Only the call it queued is
    // still pending; that call uses the wizard and runs when the IDE next works off its queue.
    Add(FQueue, "TestQueueAction", "Queue from thread", "", -1, [this] {
      std::thread([this] { ide::Application().Queue([this] { Show("queued call ran"); }); }).join();
    });
    // Two unusual messages: one that does not restore the font, and one that cannot draw itself.
    Add(FOdd, "TestOddAction", "Odd message", "", -1, [] {
      Post(std::make_shared<TTestMessage>("keeps its font", "", 0, ide::TFont{.Name = "Arial", .Size = 12, .Color = 0}, 0, false));
      Post(std::make_shared<TPlainMessage>("plain text"));
    });
    Add(FDialog, "TestDialogAction", "Dialog", "", -1, [this] { RunDialog(); });
    // The timer is off while its interval and handler are set, so no tick can come early.
    FTimer.SetEnabled(false);
    FTimer.SetInterval(10);
    // Each tick lets the IDE process messages, as a poll of a run's results
    // does after each line.
    FTimer.OnTimer = [this](ide::TTimer& T) {
      Show("tick " + std::to_string(++FTicks));
      // Switched off before the messages are processed, so no fourth tick can start from inside
      // the third.
      if (FTicks >= 3) T.SetEnabled(false);
      ide::Application().ProcessMessages();
    };
    if (Menus != nullptr) {
      CreateMenu(*Menus);
      // The buttons are added only if the toolbar was created. The destructor removes it by the
      // same name.
      if (ide::TToolBar* Bar = Menus->CreateToolbar("TestToolBar", "Test", "", false)) {
        Menus->AddToolbarButton("TestToolBar", "BtnTestRun", &FRun, false, "", false);
        Menus->AddToolbarButton("TestToolBar", "BtnTestStop", &FStop, false, "", false);
        Bar->Visible = true;
      }
    }
  }

  // The body runs before the members are destroyed, so the menu and the toolbar go while the
  // actions they refer to still exist. The line is printed last, as a sign that the tidying is
  // done.
  ~TTestWizard() override {
    // FMenu is null when no place was found for the menu, and deleting null does nothing.
    delete FMenu;  // its children go with it
    if (auto* Menus = Service<ide::IMainWindowServices>(ide::IMainWindowServices::Iid, ide::IMainWindowServices::OldIid))
      Menus->RemoveToolbar("TestToolBar");
    Say("wizard destroyed");
  }

  std::string IdString() const override { return "Test.Wizard"; }
  std::string Name() const override { return "Test"; }
  ide::TWizardState State() const override { return ide::wsEnabled; }
  // Nothing to do here, because all the work starts from the actions.
  void Execute() override {}

 private:
  static ide::TWindowHandle MainWindow() {
    auto* Ide = Service<ide::IIdeWindowServices>(ide::IIdeWindowServices::Iid);
    return Ide ? Ide->MainWindow() : 0;
  }

  // Fills in what all the actions share and wraps a handler without parameters into the form
  // OnExecute expects. An empty Keys means no shortcut, and an Image of -1 no image.
  void Add(ide::TAction& A, const char* Name, const char* Caption, const char* Keys, int Image,
           std::function<void()> Handler) {
    A.Name = Name;
    A.Caption = Caption;
    A.Category = "Test";
    A.ShortCut = ide::TextToShortCut(Keys);
    A.ImageIndex = Image;
    A.OnExecute = [Handler = std::move(Handler)](ide::TAction&) { Handler(); };
  }

  // The root item goes right before the nearest named item above the Tools
  // item; when the IDE refuses that place, the next named one up is tried.
  void CreateMenu(ide::IMainWindowServices& Menus) {
    ide::TMenuItem* Base = nullptr;
    // A std::function, because the lambda calls itself for the submenus. It searches depth first
    // and returns null if the item is nowhere in the menu.
    std::function<ide::TMenuItem*(ide::TMenuItem&)> Find = [&](ide::TMenuItem& Item) -> ide::TMenuItem* {
      for (int I = 0; I < Item.Count(); ++I) {
        if (Item.Item(I)->Name == "ToolsToolsItem") return Item.Item(I);
        if (auto* Found = Find(*Item.Item(I))) return Found;
      }
      return nullptr;
    };
    Base = Find(*Menus.MainMenu());
    // With the items Options, History, an unnamed separator and Tools, the first try is before
    // History. If that is refused, History becomes Base and the next try is before Options. Each
    // refusal moves at least one item up, so refusals alone cannot keep the loop going for ever.
    while (Base != nullptr && FMenu == nullptr) {
      ide::TMenuItem* Previous = nullptr;
      ide::TMenuItem* Parent = Base->Parent();
      // Unnamed items are skipped, because AddActionMenu finds the place by name.
      for (int I = Parent->IndexOf(Base) - 1; I >= 0 && Previous == nullptr; --I)
        if (!Parent->Item(I)->Name.empty()) Previous = Parent->Item(I);
      // No named item is left above, so the plug-in goes without a menu.
      if (Previous == nullptr) break;
      // Made anew for each try, since the call below takes the ownership even when it then refuses
      // the place.
      auto Root = std::make_unique<ide::TMenuItem>();
      Root->Name = "TestMenu";
      Root->Caption = "Test";
      try {
        FMenu = Menus.AddActionMenu(Previous->Name, nullptr, std::move(Root), false, false);
      } catch (const ide::Exception& E) {
        Say(std::string("menu refused: ") + E.what());
        // Reached only after a refusal; FMenu is still null, so the loop goes on from here.
        Base = Previous;
      }
    }
    // The items below are attached to "TestMenu" by name and need it to exist.
    if (FMenu == nullptr) return;
    for (ide::TAction* A : {&FRun, &FStop}) {
      auto Item = std::make_unique<ide::TMenuItem>();
      // Cuts the six letters of "Action" off: "TestRunAction" becomes "TestRunMenu". The name of
      // an action listed here has to end that way.
      Item->Name = A->Name.substr(0, A->Name.size() - 6) + "Menu";
      // With both flags true the item goes inside TestMenu, after those already there. The root
      // was added with both false and so stands beside the named item, before it.
      Menus.AddActionMenu("TestMenu", A, std::move(Item), true, true);
    }
  }

  // Static, so that handlers without the wizard can use it. The group is asked for by name each
  // time, and the messages gather in one group "Test". Without the message services the message is
  // dropped.
  static void Post(std::shared_ptr<ide::ICustomMessage> M) {
    auto* Messages = Service<ide::IMessageServices>(ide::IMessageServices::Iid);
    if (Messages == nullptr) return;
    ide::IMessageGroup* Group = Messages->AddMessageGroup("Test");
    Messages->AddCustomMessage(std::move(M), Group);
    Messages->ShowMessageView(Group);
  }

  // The plain look of all the status lines; the tests compare its font and colours literally.
  void Show(const std::string& Text) {
    Post(std::make_shared<TTestMessage>(Text, "", 0, ide::TFont{.Name = "Tahoma", .Size = 8, .Color = 0x000000}, 0xFFFFFF));
  }

  // A long job that lets the IDE process messages after each step, as an
  // analysis in process does.
  void RunSteps() {
    // Set before the first step, because the update rules read it while the IDE processes
    // messages: Run is then disabled and Stop enabled.
    FBusy = true;
    // Clears a stop request of an earlier run, which would end this one before its first step.
    FStopRequested = false;
    // Declared outside the loop because the closing message needs the count.
    int Step = 0;
    for (; Step < 50 && !FStopRequested; ++Step) {
      Post(std::make_shared<TTestMessage>("step " + std::to_string(Step + 1), "/src/Unit" + std::to_string(Step) + ".pas",
                                          Step + 10, ide::TFont{.Name = "Courier New", .Size = 10, .Color = 0x0000FF, .Style = ide::fsBold},
                                          0xEEFFEE));
      // This is where a stop command can get in. The flag is tested after Step has been raised, so
      // a stop during the first step reports 1.
      ide::Application().ProcessMessages();
    }
    Show(FStopRequested ? "stopped after " + std::to_string(Step) : "finished");
    FBusy = false;
  }

  void RunDialog() {
    // The form lives in this function, so each call starts with fresh controls, and they can still
    // be read after ShowModal has returned.
    ide::TForm Form("TestForm");
    Form.Caption = "Test dialog";
    auto& Name = Form.Add<ide::TEdit>(nullptr, "txtName");
    auto& Flag = Form.Add<ide::TCheckBox>(nullptr, "chkFlag");
    Flag.Caption = "Flag";
    auto& Pages = Form.Add<ide::TPageControl>(nullptr, "Pages");
    Form.AddPage(Pages, "tsFirst", "First");
    ide::TTabSheet& Second = Form.AddPage(Pages, "tsSecond", "Second");
    // The form opens on the first page, while the list and the combo box below are on the second.
    // A script has to change the page before it can use them.
    Pages.SetActivePageIndex(0);
    auto& Checks = Form.Add<ide::TCheckListBox>(&Second, "LbChecks");
    Checks.Add("one");
    Checks.Add("two");
    auto& Choice = Form.Add<ide::TComboBox>(&Second, "CbChoice");
    Choice.Add("red");
    Choice.Add("green");
    auto& Ok = Form.Add<ide::TButton>(nullptr, "CmdOK");
    Ok.Caption = "OK";
    // A click on the button closes the form, and ShowModal returns this value.
    Ok.ModalResult = ide::mrOk;
    Ok.Default = true;
    auto& Cancel = Form.Add<ide::TButton>(nullptr, "CmdCancel");
    Cancel.Caption = "Cancel";
    Cancel.ModalResult = ide::mrCancel;
    // Makes Esc act as this button.
    Cancel.Cancel = true;
    Form.KeyPreview = true;
    Form.OnKeyDown = [](std::uint16_t& Key, ide::TShiftState) {
      if (Key == ide::VK_F1) ide::Application().HtmlHelp(0, "/help/Test.chm", ide::THelpCommand::DisplayContext, 77);
    };
    ide::TModalResult R = Form.ShowModal();
    // Reads the controls after the form has closed. A cancelled form is reported in the same way
    // as a confirmed one.
    Show("dialog " + ide::ModalResultName(R) + " name=" + Name.Text() + " flag=" + (Flag.Checked() ? "on" : "off") +
         " page=" + std::to_string(Pages.ActivePageIndex()) + " checks=" + (Checks.Checked(0) ? "1" : "0") +
         (Checks.Checked(1) ? "1" : "0") + " choice=" + Choice.Text());
  }
  // The menu items and toolbar buttons get the addresses of these, so they have to stay in place
  // as long as the menu and the toolbar exist.
  ide::TAction FRun, FStop, FTick, FEndless, FAsk, FHelp, FThrow, FQueue, FOdd, FDialog;
  ide::TTimer FTimer;
  // Null until CreateMenu has found a place. The destructor deletes it.
  ide::TMenuItem* FMenu = nullptr;
  int FTicks = 0;
  // True from the start of RunSteps to its closing message.
  bool FBusy = false;
  bool FStopRequested = false;
};

// The library's start-up: the splash-screen and About-box entries, before
// the IDE calls the wizard entry.
struct TStartUp {
  // Runs as part of loading the library, because StartUp is a static object. The services
  // therefore have to be there before the library is loaded, and a null is passed over.
  TStartUp() {
    if (auto* Splash = ide::IdeServices() ? ide::IdeServices()->SplashScreenServices() : nullptr)
      Splash->AddEntry(Square("TEST24", 24, 0x123456), "Test plug-in 1.0");
    // The two identifiers are tried one by one here, not in one call of Service, so that the
    // printed line can tell which one the IDE answered.
    if (auto* About = Service<ide::IAboutBoxServices>(ide::IAboutBoxServices::Iid)) {
      About->AddEntry({"Test", "A plug-in for tests.", "Version 1.0", Square("TEST24", 24, 0x123456), false, ""});
      Say("About box by the current identifier");
    } else if (auto* Old = Service<ide::IAboutBoxServices>(ide::IAboutBoxServices::OldIid)) {
      Old->AddEntry({"Test", "A plug-in for tests.", "Version 1.0", Square("TEST24", 24, 0x123456), false, ""});
      Say("About box by the older identifier");
    }
  }
} StartUp;

}  // namespace

// extern "C" keeps the name unmangled, so the IDE can find the entry in the library by its name.
extern "C" bool INITWIZARD0001(ide::IIdeServices* Services, const ide::TWizardRegisterProc& RegisterProc,
                               ide::TWizardTerminateProc*) {
  // Without services nothing is registered, and false reports the failure.
  if (Services == nullptr) return false;
  // The wizard is handed over here and this library never deletes it; the IDE does, which runs the
  // destructor above.
  RegisterProc(new TTestWizard);
  return true;
}
