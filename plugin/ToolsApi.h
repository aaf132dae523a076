#pragma once
// The plug-in's one road to the IDE's services: the active project and the
// current editor, the main menu, the image list, toolbars, the splash screen
// and About-box entries, and the plug-in's message boxes.
//
// The services the IDE handed to the entry point are kept here for the
// message boxes (their owner is the IDE's main window) and for code that has
// no services of its own at hand; every query also takes the services
// explicitly, so that a test can hand in its own.
#include <memory>
#include <string>
#include <string_view>

#include "ide/ClassLib.h"
#include "ide/IdeServices.h"

namespace kiv {

// The services of the IDE that loaded the plug-in (set by the entry point,
// cleared when the wizard goes away); nullptr when there are none.
ide::IIdeServices* IdeServices();
void SetIdeServices(ide::IIdeServices* Services);

// The main-window and About-box services; the builds for the oldest IDEs
// take them by their older identifiers (OldIds).
ide::IMainWindowServices* MainWindowServices(ide::IIdeServices* Services, bool OldIds);
ide::IAboutBoxServices* AboutBoxServices(ide::IIdeServices* Services, bool OldIds);

// --- Project and editor ---------------------------------------------------------

// The active project, or nullptr.
std::shared_ptr<ide::IProject> GetCurrentProject(ide::IIdeServices* Services);
bool HasActiveProject(ide::IIdeServices* Services);
// The active project's personality is "Delphi.Personality" (letter case
// ignored); False without an active project.
bool IsDelphiProject(ide::IIdeServices* Services);
// The file of the current module's current editor; empty unless there is an
// active project, a current module and an editor of it.
std::string GetCurrentEditorFileName(ide::IIdeServices* Services);

// --- Main menu ------------------------------------------------------------------

// The first item of the main menu (each item before its children, children in
// menu order) whose name equals Name ignoring case; nullptr when none.
ide::TMenuItem* FindMainMenuItem(ide::IMainWindowServices* Menus, std::string_view Name);
// The nearest earlier sibling of Item that has a name; nullptr when none has
// one (also for the first item of a menu).
ide::TMenuItem* FindPreviousNamedItem(const ide::TMenuItem* Item);

// Inserts the item of the root action, named Stem + "Menu", just before the
// nearest named item that precedes the Tools menu ("ToolsToolsItem"); when
// the IDE refuses a place, the next earlier named item is tried. The item,
// or nullptr when the Tools menu or every place is missing.
ide::TMenuItem* AddRootMenu(ide::IMainWindowServices* Menus, ide::TAction& RootAction, std::string_view Stem);
// A child of the item named ParentName, bound to Action and named Stem +
// "Menu", appended after the parent's children; nothing when the parent is
// not in the menu.
void AddActionMenuItem(ide::IMainWindowServices* Menus, ide::TAction& Action, std::string_view Stem,
                       std::string_view ParentName);
// The same for a separator: caption "-", no action.
void AddMenuSeparator(ide::IMainWindowServices* Menus, std::string_view Stem, std::string_view ParentName);

// --- Images, toolbars, splash screen, About box ----------------------------------

// Hands the list to the IDE's images and gives the IDE's position of its
// first image (-1 when the IDE took none).
int AddImagesToIde(ide::IMainWindowServices* Menus, const ide::TImageList& Images);
ide::TToolBar* CreateIdeToolbar(ide::IMainWindowServices* Menus, std::string_view Name, std::string_view Caption,
                                std::string_view ReferenceToolbar);
ide::TToolButton* AddToolbarButton(ide::IMainWindowServices* Menus, std::string_view ToolbarName,
                                   std::string_view ButtonName, ide::TAction* Action, bool IsDivider);
// The bitmap with the caption on the splash screen, while the IDE shows it.
void AddSplashBitmap(ide::IIdeServices* Services, std::string_view Caption, std::string_view BitmapName);
// An entry of the IDE's About box; its index, or -1 when the IDE has no
// About-box services.
int AddAboutBoxEntry(ide::IAboutBoxServices* About, std::string_view Title, std::string_view BitmapName,
                     std::string_view Description, std::string_view Version);

// The plug-in's bitmap resources by name: "KIV16", "KIVANALYZE", "KIVANALYZE2",
// "KIVANALYZE3", "KIVSTOP", "KIVOPTIONS", "KIVABOUT", "KIVHELP" (16 by 16)
// and "KIV24" (24 by 24). Raises ide::Exception for any other name.
ide::TBitmap LoadResourceBitmap(std::string_view Name);

// --- Message boxes, owned by the IDE's main window -----------------------------

// Caption "Message", warning icon, OK.
void ShowWarning(std::string_view Text);
// Caption "Information", information icon, OK.
void ShowInformation(std::string_view Text);
// Caption "Message", warning icon, Yes, No and Cancel; the button pressed.
ide::TModalResult AskYesNoCancel(std::string_view Text);

}  // namespace kiv
