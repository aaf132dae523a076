/*
 * Plays the IDE inside a test process: one object implements the service interfaces and keeps what
 * the plug-in does to it in public members. The plug-in asks Supports for a service and works
 * through the interface it gets, while the test holds the same object as TFakeIde and reads Menu,
 * Toolbars, Groups or AboutEntries. Menu items, toolbars, buttons and message groups are owned
 * here and handed out as raw pointers, which end with the removal of their object. Project and
 * module are shared pointers that a test may exchange or clear between calls. RefusedTargets has
 * to be filled before the menu call it should make fail.
 */
#pragma once
// A small IDE for the wizard's tests: an active project, a current editor,
// a main menu (with places it refuses), toolbars, About-box entries and a
// message view that keeps the texts of its messages.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/TextRoutines.h"
#include "ide/ClassLib.h"
#include "ide/IdeServices.h"
#include "plugin/AnalyzerIdeDouble.h"

namespace kivtest {

// The queries read the fields at each call, so a test changes a field and the next query sees it.
struct TFakeProject : ide::IProject {
  std::string File = "C:\\src\\Demo.dpr";
  std::string Kind = "Delphi.Personality";
  std::string Config = "Release";
  std::string Platform = "Win64";
  std::string FileName() const override { return File; }
  std::string Personality() const override { return Kind; }
  std::string CurrentConfiguration() const override { return Config; }
  std::string CurrentPlatform() const override { return Platform; }
};

// The editor and the module of the analysis host's tests serve here too.
using TFakeEditor = kiv::testing::TFakeEditor;
using TFakeModule = kiv::testing::TFakeModule;

struct TFakeToolBar : ide::TToolBar {
  // Held by pointer so that a button keeps its address when the vector grows; AddToolbarButton
  // hands that address out.
  std::vector<std::unique_ptr<ide::TToolButton>> Buttons;
  int ButtonCount() const override { return static_cast<int>(Buttons.size()); }
  // An index out of range throws std::out_of_range. A negative one becomes a huge number in the
  // cast and throws as well.
  ide::TToolButton* Button(int Index) const override { return Buttons.at(static_cast<std::size_t>(Index)).get(); }
};

struct TFakeGroup : ide::IMessageGroup {
  std::string GroupName;
  bool Scroll = false;
  // Shared ownership: the group keeps its messages alive until it is cleared or destroyed, even if
  // the sender lets go of them.
  std::vector<std::shared_ptr<ide::ICustomMessage>> Messages;
  std::string Name() const override { return GroupName; }
  bool AutoScroll() const override { return Scroll; }
  void SetAutoScroll(bool Value) override { Scroll = Value; }
};

class TFakeIde : public ide::IIdeServices,
                 public ide::IProjectServices,
                 public ide::IModuleServices,
                 public ide::IMainWindowServices,
                 public ide::IIdeWindowServices,
                 public ide::IAboutBoxServices,
                 public ide::IMessageServices {
 public:
  std::shared_ptr<TFakeProject> Project = std::make_shared<TFakeProject>();
  std::shared_ptr<TFakeModule> Module = std::make_shared<TFakeModule>();
  ide::TMenuItem Menu;
  // Compared letter for letter, while the search for the target ignores case: "EditMenu" here does
  // not refuse a call for "editmenu".
  std::set<std::string> RefusedTargets;  // AddActionMenu raises for these names
  // The key is case-sensitive, unlike the names of menu items and message groups.
  std::map<std::string, std::unique_ptr<TFakeToolBar>> Toolbars;
  std::vector<ide::TAboutEntry> AboutEntries;
  std::vector<std::unique_ptr<TFakeGroup>> Groups;
  // Total so far and at the same time the index that the next added image gets.
  int ImagesAdded = 0;

  // A main menu "File", "Edit", <Unnamed>, "Tools" (named ToolsName), "Help".
  explicit TFakeIde(const std::string& ToolsName = "ToolsToolsItem") {
    // The unnamed item sits at index 2, directly ahead of the tools item at 3, so a search
    // backwards from there must step over it to reach "EditMenu".
    for (const std::string& Name : {std::string("FileMenu"), std::string("EditMenu"), std::string(), ToolsName,
                                    std::string("HelpMenu")}) {
      auto Item = std::make_unique<ide::TMenuItem>();
      Item->Name = Name;
      Menu.Add(std::move(Item));
    }
  }

  // IIdeServices
  void* Supports(std::string_view Iid) override {
    // The cast has to come before the conversion to void*. With several base classes each
    // interface has its own address within the object, and a plain this would give the caller the
    // wrong one.
    if (Iid == ide::IProjectServices::Iid) return static_cast<ide::IProjectServices*>(this);
    if (Iid == ide::IModuleServices::Iid) return static_cast<ide::IModuleServices*>(this);
    if (Iid == ide::IMainWindowServices::Iid) return static_cast<ide::IMainWindowServices*>(this);
    if (Iid == ide::IIdeWindowServices::Iid) return static_cast<ide::IIdeWindowServices*>(this);
    if (Iid == ide::IAboutBoxServices::Iid) return static_cast<ide::IAboutBoxServices*>(this);
    if (Iid == ide::IMessageServices::Iid) return static_cast<ide::IMessageServices*>(this);
    return nullptr;
  }
  ide::ISplashScreenServices* SplashScreenServices() override { return nullptr; }

  // Projects
  std::shared_ptr<ide::IProject> ActiveProject() const override { return Project; }
  std::shared_ptr<ide::IModule> CurrentModule() const override { return Module; }

  // Main window
  ide::TMenuItem* MainMenu() override { return &Menu; }
  int AddImages(const ide::TImageList* List) override {
    if (List == nullptr || List->Count() == 0) return -1;
    // The caller gets the index of its first image: lists of 8 and then 3 images give 0 and 8, and
    // leave the total at 11.
    const int First = ImagesAdded;
    ImagesAdded += List->Count();
    return First;
  }
  ide::TMenuItem* AddActionMenu(std::string_view TargetName, ide::TAction* Action, std::unique_ptr<ide::TMenuItem> Item,
                                bool InsertAfter, bool InsertAsChild) override {
    ide::TMenuItem* Target = Find(&Menu, TargetName);
    // Thrown before anything is inserted, so the menu stays as it was; the new item is destroyed
    // with its unique_ptr.
    if (Target == nullptr || RefusedTargets.count(std::string(TargetName)) != 0) {
      throw ide::Exception("no place for " + Item->Name);
    }
    Item->SetAction(Action);
    if (InsertAsChild) return Target->Insert(InsertAfter ? Target->Count() : 0, std::move(Item));
    ide::TMenuItem* Parent = Target->Parent();
    // Inserting at the target's own index pushes the target one place on. Before "EditMenu" at 1,
    // the new item gets 1 and "EditMenu" moves to 2; with InsertAfter the new item gets 2.
    return Parent->Insert(Parent->IndexOf(Target) + (InsertAfter ? 1 : 0), std::move(Item));
  }
  ide::TToolBar* CreateToolbar(std::string_view Name, std::string_view Caption, std::string_view,
                               bool) override {
    // A known name gives the existing bar with its buttons still on it; just its caption and
    // visibility are set anew.
    auto& Bar = Toolbars[std::string(Name)];
    if (!Bar) Bar = std::make_unique<TFakeToolBar>();
    Bar->Name = std::string(Name);
    Bar->Caption = std::string(Caption);
    // A bar starts hidden, so the plug-in has to show it itself.
    Bar->Visible = false;
    return Bar.get();
  }
  ide::TToolButton* AddToolbarButton(std::string_view ToolbarName, std::string_view ButtonName, ide::TAction* Action,
                                     bool IsDivider, std::string_view, bool) override {
    auto Found = Toolbars.find(std::string(ToolbarName));
    if (Found == Toolbars.end()) return nullptr;
    auto Button = std::make_unique<ide::TToolButton>();
    Button->Name = std::string(ButtonName);
    Button->Divider = IsDivider;
    Button->SetAction(Action);
    // The move leaves Button empty, which is why the result is read back from the vector.
    Found->second->Buttons.push_back(std::move(Button));
    return Found->second->Buttons.back().get();
  }
  // Destroys the bar with its buttons, so pointers handed out for them must not be used
  // afterwards. An unknown name changes nothing.
  void RemoveToolbar(std::string_view Name) override { Toolbars.erase(std::string(Name)); }

  ide::TWindowHandle MainWindow() const override { return 42; }

  int AddEntry(const ide::TAboutEntry& Entry) override {
    AboutEntries.push_back(Entry);
    return static_cast<int>(AboutEntries.size()) - 1;
  }

  // Messages
  ide::IMessageGroup* AddMessageGroup(std::string_view Name) override {
    // Adding a name twice, even in other letter case, gives the same group with its messages kept.
    if (ide::IMessageGroup* Found = FindMessageGroup(Name)) return Found;
    Groups.push_back(std::make_unique<TFakeGroup>());
    Groups.back()->GroupName = std::string(Name);
    return Groups.back().get();
  }
  ide::IMessageGroup* FindMessageGroup(std::string_view Name) override {
    for (auto& G : Groups) {
      if (kiv::SameText(G->GroupName, Name)) return G.get();
    }
    return nullptr;
  }
  // The cast is unchecked: the group must be one that this IDE created.
  void ClearMessageGroup(ide::IMessageGroup* Group) override { static_cast<TFakeGroup*>(Group)->Messages.clear(); }
  void ShowMessageView(ide::IMessageGroup*) override {}
  void AddCustomMessage(std::shared_ptr<ide::ICustomMessage> Message, ide::IMessageGroup* Group) override {
    // A message without a group goes to "Build", which is created on first use.
    static_cast<TFakeGroup*>(Group != nullptr ? Group : AddMessageGroup("Build"))->Messages.push_back(std::move(Message));
  }
  // The texts of a group's messages.
  std::vector<std::string> Texts(std::string_view GroupName) {
    std::vector<std::string> Result;
    // An unknown group gives the same empty list as a group without messages; FindMessageGroup
    // tells the two apart.
    if (auto* G = static_cast<TFakeGroup*>(FindMessageGroup(GroupName))) {
      for (auto& M : G->Messages) Result.push_back(M->LineText());
    }
    return Result;
  }

  // The names of the children of Item, in order.
  static std::vector<std::string> ChildNames(const ide::TMenuItem& Item) {
    std::vector<std::string> Names;
    for (int I = 0; I < Item.Count(); ++I) Names.push_back(Item.Item(I)->Name);
    return Names;
  }

 private:
  // Depth first: an item is tested before its children, and its whole subtree before its next
  // sibling. Null means that no name matched.
  static ide::TMenuItem* Find(ide::TMenuItem* Item, std::string_view Name) {
    if (kiv::SameText(Item->Name, Name)) return Item;
    for (int I = 0; I < Item->Count(); ++I) {
      if (ide::TMenuItem* Found = Find(Item->Item(I), Name)) return Found;
    }
    return nullptr;
  }
};

}  // namespace kivtest
