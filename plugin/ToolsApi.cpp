#include "plugin/ToolsApi.h"

#include <utility>

#include "foundation/TextRoutines.h"

namespace kiv {

namespace {

ide::IIdeServices* GIdeServices = nullptr;

constexpr std::string_view kDelphiPersonality = "Delphi.Personality";
constexpr std::string_view kToolsMenuName = "ToolsToolsItem";

ide::TMenuItem* FindItemIn(ide::TMenuItem* Item, std::string_view Name) {
  if (Item == nullptr) return nullptr;
  if (SameText(Item->Name, Name)) return Item;
  for (int I = 0; I < Item->Count(); ++I) {
    if (ide::TMenuItem* Found = FindItemIn(Item->Item(I), Name)) return Found;
  }
  return nullptr;
}

ide::TMenuItem* AddChildItem(ide::IMainWindowServices* Menus, ide::TAction* Action, std::string_view Caption,
                             std::string_view Stem, std::string_view ParentName) {
  if (FindMainMenuItem(Menus, ParentName) == nullptr) return nullptr;
  auto Item = std::make_unique<ide::TMenuItem>();
  Item->Name = std::string(Stem) + "Menu";
  Item->Caption = std::string(Caption);
  return Menus->AddActionMenu(ParentName, Action, std::move(Item), true, true);
}

ide::TWindowHandle MainWindow() {
  auto* Window = ide::Supports<ide::IIdeWindowServices>(GIdeServices);
  return Window != nullptr ? Window->MainWindow() : 0;
}

ide::TModalResult Box(std::string_view Text, std::string_view Caption, ide::TMessageIcon Icon,
                      ide::TMessageButtons Buttons) {
  return ide::Application().MessageBox(MainWindow(), Text, Caption, Icon, Buttons);
}

}  // namespace

ide::IIdeServices* IdeServices() { return GIdeServices; }
void SetIdeServices(ide::IIdeServices* Services) { GIdeServices = Services; }

ide::IMainWindowServices* MainWindowServices(ide::IIdeServices* Services, bool OldIds) {
  return ide::Supports<ide::IMainWindowServices>(
      Services, OldIds ? ide::IMainWindowServices::OldIid : ide::IMainWindowServices::Iid);
}

ide::IAboutBoxServices* AboutBoxServices(ide::IIdeServices* Services, bool OldIds) {
  return ide::Supports<ide::IAboutBoxServices>(
      Services, OldIds ? ide::IAboutBoxServices::OldIid : ide::IAboutBoxServices::Iid);
}

std::shared_ptr<ide::IProject> GetCurrentProject(ide::IIdeServices* Services) {
  auto* Projects = ide::Supports<ide::IProjectServices>(Services);
  return Projects != nullptr ? Projects->ActiveProject() : nullptr;
}

bool HasActiveProject(ide::IIdeServices* Services) { return GetCurrentProject(Services) != nullptr; }

bool IsDelphiProject(ide::IIdeServices* Services) {
  const std::shared_ptr<ide::IProject> Project = GetCurrentProject(Services);
  return Project != nullptr && SameText(Project->Personality(), kDelphiPersonality);
}

std::string GetCurrentEditorFileName(ide::IIdeServices* Services) {
  if (!HasActiveProject(Services)) return {};
  auto* Modules = ide::Supports<ide::IModuleServices>(Services);
  if (Modules == nullptr) return {};
  const std::shared_ptr<ide::IModule> Module = Modules->CurrentModule();
  if (Module == nullptr) return {};
  const std::shared_ptr<ide::IEditor> Editor = Module->CurrentEditor();
  return Editor != nullptr ? Editor->FileName() : std::string();
}

ide::TMenuItem* FindMainMenuItem(ide::IMainWindowServices* Menus, std::string_view Name) {
  return Menus != nullptr ? FindItemIn(Menus->MainMenu(), Name) : nullptr;
}

ide::TMenuItem* FindPreviousNamedItem(const ide::TMenuItem* Item) {
  if (Item == nullptr || Item->Parent() == nullptr) return nullptr;
  const ide::TMenuItem* Parent = Item->Parent();
  for (int I = Parent->IndexOf(Item) - 1; I >= 0; --I) {
    if (!Parent->Item(I)->Name.empty()) return Parent->Item(I);
  }
  return nullptr;
}

ide::TMenuItem* AddRootMenu(ide::IMainWindowServices* Menus, ide::TAction& RootAction, std::string_view Stem) {
  ide::TMenuItem* Base = FindMainMenuItem(Menus, kToolsMenuName);
  if (Base == nullptr) return nullptr;
  // Each refused place moves the search one named item further to the
  // front, so the loop ends with the first item of the menu.
  while (ide::TMenuItem* Previous = FindPreviousNamedItem(Base)) {
    auto Item = std::make_unique<ide::TMenuItem>();
    Item->Name = std::string(Stem) + "Menu";
    try {
      return Menus->AddActionMenu(Previous->Name, &RootAction, std::move(Item), false, false);
    } catch (const ide::Exception&) {
      Base = Previous;
    }
  }
  return nullptr;
}

void AddActionMenuItem(ide::IMainWindowServices* Menus, ide::TAction& Action, std::string_view Stem,
                       std::string_view ParentName) {
  AddChildItem(Menus, &Action, {}, Stem, ParentName);
}

void AddMenuSeparator(ide::IMainWindowServices* Menus, std::string_view Stem, std::string_view ParentName) {
  AddChildItem(Menus, nullptr, "-", Stem, ParentName);
}

int AddImagesToIde(ide::IMainWindowServices* Menus, const ide::TImageList& Images) {
  if (Menus == nullptr) return -1;
  Menus->AddImages(nullptr);
  return Menus->AddImages(&Images);
}

ide::TToolBar* CreateIdeToolbar(ide::IMainWindowServices* Menus, std::string_view Name, std::string_view Caption,
                                std::string_view ReferenceToolbar) {
  return Menus != nullptr ? Menus->CreateToolbar(Name, Caption, ReferenceToolbar, false) : nullptr;
}

ide::TToolButton* AddToolbarButton(ide::IMainWindowServices* Menus, std::string_view ToolbarName,
                                   std::string_view ButtonName, ide::TAction* Action, bool IsDivider) {
  return Menus != nullptr ? Menus->AddToolbarButton(ToolbarName, ButtonName, Action, IsDivider, {}, false)
                          : nullptr;
}

void AddSplashBitmap(ide::IIdeServices* Services, std::string_view Caption, std::string_view BitmapName) {
  ide::ISplashScreenServices* Splash = Services != nullptr ? Services->SplashScreenServices() : nullptr;
  if (Splash == nullptr) return;
  Splash->AddEntry(LoadResourceBitmap(BitmapName), Caption);
}

int AddAboutBoxEntry(ide::IAboutBoxServices* About, std::string_view Title, std::string_view BitmapName,
                     std::string_view Description, std::string_view Version) {
  if (About == nullptr) return -1;
  ide::TAboutEntry Entry;
  Entry.Title = std::string(Title);
  Entry.Description = std::string(Description);
  Entry.Version = std::string(Version);
  Entry.Image = LoadResourceBitmap(BitmapName);
  return About->AddEntry(Entry);
}

void ShowWarning(std::string_view Text) {
  Box(Text, "Message", ide::TMessageIcon::Warning, ide::TMessageButtons::Ok);
}

void ShowInformation(std::string_view Text) {
  Box(Text, "Information", ide::TMessageIcon::Information, ide::TMessageButtons::Ok);
}

ide::TModalResult AskYesNoCancel(std::string_view Text) {
  return Box(Text, "Message", ide::TMessageIcon::Warning, ide::TMessageButtons::YesNoCancel);
}

}  // namespace kiv
