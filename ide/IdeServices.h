#pragma once
// The services an IDE offers to the wizards it loads, each found by its
// interface identifier: the active project and the current editor, the main
// menu, image list and toolbars, the main window, the About box and the
// splash screen, and the message view with its groups and self-drawing
// messages. A wizard library exports INITWIZARD0001, which the IDE calls
// once with its services and a procedure that registers the wizard.
//
// Pointers returned by the services stay valid while the IDE runs (groups,
// menu items, toolbars) or, for projects, modules and editors, for as long
// as the caller holds the shared pointer.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ide/ClassLib.h"

namespace ide {

// ---------------------------------------------------------------------------
// Projects and editors.
class IEditor {
 public:
  virtual ~IEditor() = default;
  virtual std::string FileName() const = 0;
};

class IModule {
 public:
  virtual ~IModule() = default;
  virtual std::string FileName() const = 0;
  // The module's editor that has the focus, or nullptr.
  virtual std::shared_ptr<IEditor> CurrentEditor() const = 0;
};

class IProject {
 public:
  virtual ~IProject() = default;
  virtual std::string FileName() const = 0;
  // The project's language, "Delphi.Personality" for a Delphi project.
  virtual std::string Personality() const = 0;
  virtual std::string CurrentConfiguration() const = 0;  // "Debug", "Release", ...
  virtual std::string CurrentPlatform() const = 0;       // "Win32", "Win64", ...
};

// The active project.
class IProjectServices {
 public:
  static constexpr std::string_view Iid = "{55A5E848-27FB-4880-8E7C-7F05A9802482}";
  virtual ~IProjectServices() = default;
  virtual std::shared_ptr<IProject> ActiveProject() const = 0;
};

// The module whose editor has the focus.
class IModuleServices {
 public:
  static constexpr std::string_view Iid = "{F17A7BCD-E07D-11D1-AB0B-00C04FB16FB3}";
  virtual ~IModuleServices() = default;
  virtual std::shared_ptr<IModule> CurrentModule() const = 0;
};

// ---------------------------------------------------------------------------
// Menu, images and toolbars of the IDE's main window.
class TToolButton : public TActionClient {
 public:
  std::string Name;
  bool Divider = false;
};

class TToolBar {
 public:
  std::string Name;
  std::string Caption;
  bool Enabled = true;
  bool Visible = true;
  virtual ~TToolBar() = default;
  // Kept without a product caller: its tests check the class's behaviour through it.
  virtual int ButtonCount() const = 0;
  virtual TToolButton* Button(int Index) const = 0;
};

class IMainWindowServices {
 public:
  // Identifier of the older IDEs (the builds for package versions 100 and
  // 120), which offer the same operations under it.
  static constexpr std::string_view Iid = "{8209041F-F37F-4570-88B8-6C310FFFF81A}";
  static constexpr std::string_view OldIid = "{26B056B7-FB49-41BC-A8C2-151DE1EBF465}";
  virtual ~IMainWindowServices() = default;

  // The root of the main menu: its children are the menu bar's entries.
  virtual TMenuItem* MainMenu() = 0;
  // Copies the images of List into the IDE's image list and gives the IDE's
  // position of the first one (-1 for no list or an empty one).
  virtual int AddImages(const TImageList* List) = 0;
  // Inserts Item, bound to Action (may be null), relative to the main-menu
  // item named TargetName (letter case ignored): before it, after it
  // (InsertAfter), or as its child (InsertAsChild; appended, or first when
  // InsertAfter is off). The menu takes ownership and returns the item;
  // when the IDE refuses (no such target, or a place it does not allow) it
  // raises Exception and Item is destroyed.
  virtual TMenuItem* AddActionMenu(std::string_view TargetName, TAction* Action, std::unique_ptr<TMenuItem> Item,
                                   bool InsertAfter, bool InsertAsChild) = 0;
  // Creates a toolbar named Name (or gives the existing one), placed after
  // (or, with InsertBefore, before) the toolbar named ReferenceToolbar.
  virtual TToolBar* CreateToolbar(std::string_view Name, std::string_view Caption,
                                  std::string_view ReferenceToolbar, bool InsertBefore) = 0;
  // Adds a button bound to Action to the toolbar named ToolbarName, after
  // (or before) the button named ReferenceButton, at the end when that is
  // empty; nullptr when there is no such toolbar.
  virtual TToolButton* AddToolbarButton(std::string_view ToolbarName, std::string_view ButtonName,
                                        TAction* Action, bool IsDivider, std::string_view ReferenceButton,
                                        bool InsertBefore) = 0;
  // Removes a whole toolbar (a wizard tidying up).
  virtual void RemoveToolbar(std::string_view Name) = 0;
};

// The IDE itself.
class IIdeWindowServices {
 public:
  static constexpr std::string_view Iid = "{7FD1CE91-E053-11D1-AB0B-00C04FB16FB3}";
  virtual ~IIdeWindowServices() = default;
  virtual TWindowHandle MainWindow() const = 0;
};

// ---------------------------------------------------------------------------
// About box and splash screen.
struct TAboutEntry {
  std::string Title;
  std::string Description;
  std::string Version;
  TBitmap Image;
  bool Unregistered = false;
  std::string LicenseStatus;
};

class IAboutBoxServices {
 public:
  static constexpr std::string_view Iid = "{62A2F7FD-16F1-45B9-9417-A2D293D07A22}";
  static constexpr std::string_view OldIid = "{1DD6FC0B-32F9-4161-A81A-9BE214F9F30D}";
  virtual ~IAboutBoxServices() = default;
  // Adds an entry and gives its index.
  virtual int AddEntry(const TAboutEntry& Entry) = 0;
};

class ISplashScreenServices {
 public:
  virtual ~ISplashScreenServices() = default;
  virtual void AddEntry(const TBitmap& Image, std::string_view Caption) = 0;
};

// ---------------------------------------------------------------------------
// The message view.

// A message line the view shows: where it points and what it says. The view
// asks a message for another interface through QueryInterface (nullptr when
// it does not have it).
class ICustomMessage {
 public:
  static constexpr std::string_view Iid = "{589BBDA1-F995-11D1-AB27-00C04FB16FB3}";
  virtual ~ICustomMessage() = default;
  virtual int ColumnNumber() const = 0;
  virtual std::string FileName() const = 0;
  virtual int LineNumber() const = 0;
  virtual std::string LineText() const = 0;
  virtual void ShowHelp() = 0;
  virtual void* QueryInterface(std::string_view AIid) {
    return AIid == Iid ? static_cast<ICustomMessage*>(this) : nullptr;
  }
};

// A message that draws itself, and tells the size it needs.
class ICustomDrawMessage : public ICustomMessage {
 public:
  static constexpr std::string_view Iid = "{589BBDA2-F995-11D1-AB27-00C04FB16FB3}";
  virtual void Draw(ICanvas& Canvas, const TRect& Rect, bool Wrap) = 0;
  virtual TRect CalcRect(ICanvas& Canvas, int MaxWidth, bool Wrap) = 0;
  void* QueryInterface(std::string_view AIid) override {
    if (AIid == Iid) return static_cast<ICustomDrawMessage*>(this);
    return ICustomMessage::QueryInterface(AIid);
  }
};

// A named tab of the message view.
class IMessageGroup {
 public:
  virtual ~IMessageGroup() = default;
  virtual std::string Name() const = 0;
  // Kept without a product caller: its tests check the class's behaviour through it.
  virtual bool AutoScroll() const = 0;
  virtual void SetAutoScroll(bool Value) = 0;
};

class IMessageServices {
 public:
  static constexpr std::string_view Iid = "{29E893DB-DD9A-4CEA-B2EE-57532E01A9B9}";
  virtual ~IMessageServices() = default;
  // The group of that name (letter case ignored), created when missing.
  virtual IMessageGroup* AddMessageGroup(std::string_view Name) = 0;
  // Kept without a product caller: its tests check the class's behaviour through it.
  virtual IMessageGroup* FindMessageGroup(std::string_view Name) = 0;
  virtual void ClearMessageGroup(IMessageGroup* Group) = 0;
  // Shows the message view with Group in front (nullptr: as it was).
  virtual void ShowMessageView(IMessageGroup* Group) = 0;
  // Adds a message at the end of Group (nullptr: the view's first group);
  // the view shares ownership of it until the message is cleared.
  virtual void AddCustomMessage(std::shared_ptr<ICustomMessage> Message, IMessageGroup* Group) = 0;
};

// ---------------------------------------------------------------------------
// The IDE's services as a whole.
class IIdeServices {
 public:
  virtual ~IIdeServices() = default;
  // The service with that interface identifier, or nullptr when this IDE
  // does not offer it; the pointer has the type of the interface whose Iid
  // (or OldIid) it is.
  virtual void* Supports(std::string_view Iid) = 0;
  // The splash screen, while the IDE still shows it (nullptr otherwise).
  virtual ISplashScreenServices* SplashScreenServices() = 0;
};

// The services of the IDE that loaded this library, found by the exported C
// symbol KivIdeServices of the loading program (a function returning its
// IIdeServices*); nullptr in a process that is no IDE. A library reaches
// the IDE through this from its first moment, before INITWIZARD0001 is
// called (which passes the same object).
IIdeServices* IdeServices();

// Typed look-up: Supports<IMessageServices>(Services).
template <class TService>
TService* Supports(IIdeServices* Services, std::string_view Iid = TService::Iid) {
  return Services != nullptr ? static_cast<TService*>(Services->Supports(Iid)) : nullptr;
}

// ---------------------------------------------------------------------------
// Wizards.

// What the IDE tells every notifier it holds; nothing by default.
class INotifier {
 public:
  virtual ~INotifier() = default;
  // Kept without a caller yet (these two): a member of this class's interface, kept with the interface whole.
  virtual void AfterSave() {}
  virtual void BeforeSave() {}
  virtual void Destroyed() {}
  virtual void Modified() {}
};

using TWizardState = std::uint8_t;
constexpr TWizardState wsEnabled = 1;
constexpr TWizardState wsChecked = 2;

// A wizard that the IDE keeps from its registration until the IDE shuts
// down, when the IDE calls Destroyed and then destroys it.
class IWizard : public INotifier {
 public:
  virtual std::string IdString() const = 0;
  virtual std::string Name() const = 0;
  virtual TWizardState State() const = 0;
  virtual void Execute() = 0;
};

// Registers a wizard: the IDE takes ownership of it in any case and answers
// whether it accepted it.
using TWizardRegisterProc = std::function<bool(IWizard* Wizard)>;
// What a wizard library may ask the IDE to call before it is unloaded.
using TWizardTerminateProc = std::function<void()>;

// The entry point a wizard library exports; true when it started.
using TInitWizardFunc = bool (*)(IIdeServices* Services, const TWizardRegisterProc& RegisterProc,
                                 TWizardTerminateProc* Terminate);
constexpr const char* InitWizardEntryName = "INITWIZARD0001";

}  // namespace ide

extern "C" {
using TKivIdeServicesFunc = ide::IIdeServices* (*)();
}

// Exported by a wizard library (kept visible whatever the library's default
// symbol visibility).
extern "C" __attribute__((visibility("default"))) bool INITWIZARD0001(
    ide::IIdeServices* Services, const ide::TWizardRegisterProc& RegisterProc,
    ide::TWizardTerminateProc* Terminate);
