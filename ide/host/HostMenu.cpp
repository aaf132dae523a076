// The IDE's main menu, toolbars, image list and actions.
#include <algorithm>
#include <array>

#include "ide/host/HostParts.h"

namespace kivide {

namespace {

// A parent's row must stand before the rows of its children, because BuildMainMenu looks the
// parent up among the items already added.
struct TMenuEntry {
  std::string_view Parent;  // empty: the menu bar
  std::string_view Name;    // empty: an unnamed item
  std::string_view Caption;
};

// The emulated main menu. The Tools menu ends with a separator without a
// name and "ToolsToolsItem", so a plug-in that places itself before the
// named item nearest above that one has to look past the separator.
constexpr std::array<TMenuEntry, 25> MenuEntries{{
    {"", "FileMenu", "&File"},
    {"FileMenu", "FileNewItem", "&New"},
    {"FileMenu", "FileOpenItem", "&Open..."},
    {"FileMenu", "FileSaveItem", "&Save"},
    {"FileMenu", "", "-"},
    {"FileMenu", "FileExitItem", "E&xit"},
    {"", "EditMenu", "&Edit"},
    {"EditMenu", "EditUndoItem", "&Undo"},
    {"EditMenu", "EditCopyItem", "&Copy"},
    {"", "ViewMenu", "&View"},
    {"ViewMenu", "ViewMessagesItem", "&Messages"},
    {"", "ProjectMenu", "&Project"},
    {"ProjectMenu", "ProjectCompileItem", "&Compile"},
    {"ProjectMenu", "ProjectOptionsItem", "&Options..."},
    {"", "RunMenu", "&Run"},
    {"RunMenu", "RunRunItem", "&Run"},
    {"", "ToolsMenu", "&Tools"},
    {"ToolsMenu", "ToolsOptionsItem", "&Options..."},
    {"ToolsMenu", "ToolsHistoryItem", "&History..."},
    {"ToolsMenu", "", "-"},
    {"ToolsMenu", "ToolsToolsItem", "&Configure Tools..."},
    {"", "WindowMenu", "&Window"},
    {"", "HelpMenu", "&Help"},
    {"HelpMenu", "HelpContentsItem", "&Contents"},
    {"HelpMenu", "HelpAboutItem", "&About..."},
}};

struct TToolBarEntry {
  std::string_view Name;
  std::string_view Caption;
  // Names are separated by exactly one blank; a second blank would produce a button with an empty
  // name.
  std::string_view Buttons;
};
constexpr std::array<TToolBarEntry, 2> ToolBarEntries{{
    {"StandardToolBar", "Standard", "NewButton OpenButton SaveButton"},
    {"DebugToolBar", "Debug", "RunButton PauseButton"},
}};

// The IDE's own images stand before those the plug-ins add.
constexpr int IdeImageCount = 40;

// Searches depth first and returns the first match, so of two items with the same name the one
// nearer the top wins. The starting item itself is not compared.
ide::TMenuItem* FindIn(ide::TMenuItem& Item, std::string_view Name) {
  for (int I = 0; I < Item.Count(); ++I) {
    ide::TMenuItem* Child = Item.Item(I);
    if (SameText(Child->Name, Name)) return Child;
    if (ide::TMenuItem* Found = FindIn(*Child, Name)) return Found;
  }
  return nullptr;
}

// The ampersand marks the access key and is not part of what a user reads: "E&xit" becomes "Exit".
std::string StripAmpersands(std::string_view Caption) {
  std::string Result;
  for (char C : Caption)
    if (C != '&') Result += C;
  return Result;
}

}  // namespace

void THost::BuildMainMenu() {
  FMainMenu = std::make_unique<ide::TMenuItem>();
  FMainMenu->Name = "MainMenu";
  auto Removed = [&](std::string_view Name) {
    return std::any_of(FOptions.RemovedMenuItems.begin(), FOptions.RemovedMenuItems.end(),
                       [&](const std::string& R) { return SameText(R, Name); });
  };
  for (const TMenuEntry& E : MenuEntries) {
    // An unnamed separator cannot be removed through the options, as there is no name to compare.
    if (!E.Name.empty() && Removed(E.Name)) continue;
    ide::TMenuItem* Parent = E.Parent.empty() ? FMainMenu.get() : FindIn(*FMainMenu, E.Parent);
    // The parent is absent when the options removed it, and its children go with it: without
    // FileMenu, none of the File rows is added.
    if (Parent == nullptr) continue;
    auto Item = std::make_unique<ide::TMenuItem>();
    Item->Name = std::string(E.Name);
    Item->Caption = std::string(E.Caption);
    // The address is remembered because DropPluginMenuItems later treats every item not in this
    // set as the plug-in's. An item of the IDE added without this would be deleted there.
    FIdeMenuItems.insert(Parent->Add(std::move(Item)));
  }
  for (const TToolBarEntry& E : ToolBarEntries) {
    auto Bar = std::make_unique<TToolBarImpl>();
    Bar->Name = std::string(E.Name);
    Bar->Caption = std::string(E.Caption);
    std::string_view Names = E.Buttons;
    // Takes one name per round: in "RunButton PauseButton" the blank is at 9, which leaves
    // "PauseButton". That has no blank, so the rest becomes empty and the loop ends.
    while (!Names.empty()) {
      std::size_t Blank = Names.find(' ');
      auto Button = std::make_unique<ide::TToolButton>();
      Button->Name = std::string(Names.substr(0, Blank));
      Bar->Buttons.push_back(std::move(Button));
      Names = Blank == std::string_view::npos ? std::string_view() : Names.substr(Blank + 1);
    }
    FToolBars.push_back(std::move(Bar));
  }
  FIdeImageCount = IdeImageCount;
}

ide::TMenuItem* THost::FindMenuItem(std::string_view Name) const { return FindIn(*FMainMenu, Name); }

void THost::DropPluginMenuItems() {
  // Depth first, so that an item of the plug-in is deleted with its subtree
  // before anything below it is looked at.
  std::function<void(ide::TMenuItem&)> Drop = [&](ide::TMenuItem& Item) {
    // Runs backwards because removing a child moves the later ones down by one; those have already
    // been visited, so none is skipped.
    for (int I = Item.Count() - 1; I >= 0; --I) {
      ide::TMenuItem* Child = Item.Item(I);
      // The test goes by address, not by name, so a plug-in's item that shares its name with one
      // of the IDE's is still recognised.
      if (FIdeMenuItems.count(Child) == 0) {
        Print("warning: menu item " + (Child->Name.empty() ? std::string("(unnamed)") : Child->Name) +
              " outlived the wizard");
        // The name has been printed already, as Child is gone after this. The reset deletes the
        // item at once, while its code is still loaded.
        Item.Remove(Child).reset();
      } else {
        Drop(*Child);
      }
    }
  };
  Drop(*FMainMenu);
  // Toolbars and buttons stay, but each button lets go of its action, which it could otherwise
  // still point to after the plug-in is unloaded.
  for (auto& Bar : FToolBars)
    for (auto& Button : Bar->Buttons) Button->SetAction(nullptr);
}

void THost::PrintMenu(const ide::TMenuItem& Item, int Depth, bool Self) {
  // Without Self the item's line is skipped and Depth is not raised, so the children take the
  // item's own level. With it, "menu ToolsMenu" prints ToolsMenu at the margin and its items two
  // blanks further in.
  if (Self) {
    std::string Line(std::size_t(Depth) * 2, ' ');
    Line += Item.Name.empty() ? "(unnamed)" : Item.Name;
    if (Item.IsSeparator()) {
      Line += " -";
    } else {
      Line += " \"" + StripAmpersands(Item.DisplayCaption()) + "\"";
      if (ide::TShortCut Key = Item.DisplayShortCut()) Line += " [" + ide::ShortCutToText(Key) + "]";
      if (!Item.DisplayEnabled()) Line += " (disabled)";
      if (Item.Action() != nullptr) Line += " -> " + Item.Action()->Name;
    }
    Print(Line);
    ++Depth;
  }
  for (int I = 0; I < Item.Count(); ++I) PrintMenu(*Item.Item(I), Depth, true);
}

// With 40 images of the IDE and two added ones, 0 to 39 are the IDE's, 40 and 41 carry a bitmap's
// name, 42 is "missing", and a negative index means no image.
std::string THost::ImageName(int Index) const {
  if (Index < 0) return "none";
  if (Index < FIdeImageCount) return std::to_string(Index) + " ide-image";
  // Index is at least FIdeImageCount here, so the difference cannot be negative and wrap in the
  // unsigned type.
  std::size_t Own = std::size_t(Index - FIdeImageCount);
  if (Own >= FImages.size()) return std::to_string(Index) + " missing";
  const ide::TBitmap& B = FImages[Own].first;
  return std::to_string(Index) + " " + (B.Name.empty() ? std::string("(unnamed)") : B.Name);
}

// ---------------------------------------------------------------------------
ide::TAction* THost::FindAction(std::string_view Text) {
  // The whole list is searched by name before any caption is looked at, so a name wins even over
  // an equal caption of an earlier action.
  for (ide::TAction* A : FActions)
    if (SameText(A->Name, Text)) return A;
  for (ide::TAction* A : FActions)
    if (SameText(StripAmpersands(A->Caption), Text)) return A;
  // A caption that the update rule extends ("Analyze project X.dproj (...)")
  // is found by its beginning.
  for (ide::TAction* A : FActions) {
    std::string Caption = StripAmpersands(A->Caption);
    // The match must end at a blank: "Analyze project" finds "Analyze project X.dproj", but
    // "Analyze pro" does not. The size test comes first, so that the character after the match
    // exists.
    if (Caption.size() > Text.size() && SameText(std::string_view(Caption).substr(0, Text.size()), Text) &&
        Caption[Text.size()] == ' ')
      return A;
  }
  return nullptr;
}

// Key must not be 0, the value of an action without a shortcut; CmdShortCut refuses it beforehand.
// When two actions share a key, the earlier one in the list is taken.
ide::TAction* THost::FindActionByShortCut(ide::TShortCut Key) {
  for (ide::TAction* A : FActions)
    if (A->ShortCut == Key) return A;
  return nullptr;
}

bool THost::RunAction(ide::TAction& Action) {
  // The IDE brings its actions up to date before it executes one.
  UpdateActions();
  // The update runs code of the plug-in, which may destroy the action. Only the address is
  // compared, so the reference is not read until the action is known to be still listed.
  if (std::find(FActions.begin(), FActions.end(), &Action) == FActions.end()) {
    Fail("the action went away while it was updated");
    return false;
  }
  if (!Action.Enabled) {
    Print("action " + Action.Name + " is disabled");
    return true;
  }
  // The name is copied because the handler may destroy the action, and the line below still needs
  // it.
  std::string Name = Action.Name;
  if (!Action.Execute()) Print("action " + Name + " has no handler");
  return true;
}

// ---------------------------------------------------------------------------
int THost::TMainWindowServices::AddImages(const ide::TImageList* List) {
  // An index of -1 tells the caller that nothing was added; ImageName prints such an index as
  // "none".
  if (List == nullptr || List->Count() == 0) return -1;
  // The index is taken before the images are added: with 40 of the IDE's and none added yet, a
  // list of three gets 40 to 42 and the next list starts at 43.
  int First = FHost.FIdeImageCount + static_cast<int>(FHost.FImages.size());
  for (int I = 0; I < List->Count(); ++I) FHost.FImages.emplace_back(List->Image(I), List->MaskColor(I));
  return First;
}

ide::TMenuItem* THost::TMainWindowServices::AddActionMenu(std::string_view TargetName, ide::TAction* Action,
                                                           std::unique_ptr<ide::TMenuItem> Item, bool InsertAfter,
                                                           bool InsertAsChild) {
  // The host owns Item from the call on. All checks come before the insertion, so a throw deletes
  // the item and leaves the menu unchanged.
  if (!Item) throw ide::Exception("No menu item to insert");
  ide::TMenuItem* Target = FHost.FindMenuItem(TargetName);
  if (Target == nullptr) throw ide::Exception("Menu item \"" + std::string(TargetName) + "\" not found");
  for (const std::string& Refused : FHost.FOptions.RefusedMenuTargets)
    if (SameText(Refused, TargetName))
      throw ide::Exception("Cannot insert a menu item next to \"" + std::string(TargetName) + "\"");
  if (Action != nullptr) Item->SetAction(Action);
  // As a child, the item goes to the end of the target's own list or to its start.
  if (InsertAsChild) return Target->Insert(InsertAfter ? Target->Count() : 0, std::move(Item));
  ide::TMenuItem* Parent = Target->Parent();
  // ToolsToolsItem is at index 3 of the full Tools menu: inserting before it uses 3 and pushes it
  // to 4, inserting after it uses 4. Target has a parent, since FindMenuItem does not return the
  // root.
  return Parent->Insert(Parent->IndexOf(Target) + (InsertAfter ? 1 : 0), std::move(Item));
}

ide::TToolBar* THost::TMainWindowServices::CreateToolbar(std::string_view Name, std::string_view Caption,
                                                          std::string_view ReferenceToolbar, bool InsertBefore) {
  auto& Bars = FHost.FToolBars;
  // Asking for an existing name returns that toolbar as it is; the new caption and position are
  // ignored.
  for (auto& Bar : Bars)
    if (SameText(Bar->Name, Name)) return Bar.get();
  auto Bar = std::make_unique<TToolBarImpl>();
  Bar->Name = std::string(Name);
  Bar->Caption = std::string(Caption);
  // The end is the place for a toolbar without a reference, and also for one whose reference is
  // not found.
  auto At = Bars.end();
  if (!ReferenceToolbar.empty()) {
    auto Ref = std::find_if(Bars.begin(), Bars.end(), [&](const auto& B) { return SameText(B->Name, ReferenceToolbar); });
    if (Ref != Bars.end()) At = InsertBefore ? Ref : Ref + 1;
  }
  // The host keeps ownership. The list holds pointers, so later insertions move these and not the
  // toolbars, and the returned address stays valid until the toolbar is removed.
  return Bars.insert(At, std::move(Bar))->get();
}

ide::TToolButton* THost::TMainWindowServices::AddToolbarButton(std::string_view ToolbarName,
                                                                std::string_view ButtonName, ide::TAction* Action,
                                                                bool IsDivider, std::string_view ReferenceButton,
                                                                bool InsertBefore) {
  for (auto& Bar : FHost.FToolBars) {
    if (!SameText(Bar->Name, ToolbarName)) continue;
    auto Button = std::make_unique<ide::TToolButton>();
    Button->Name = std::string(ButtonName);
    Button->Divider = IsDivider;
    // Action may be null, as it may be for a divider; the button then shows no action in the
    // toolbar listing.
    Button->SetAction(Action);
    auto& Buttons = Bar->Buttons;
    auto At = Buttons.end();
    if (!ReferenceButton.empty()) {
      auto Ref = std::find_if(Buttons.begin(), Buttons.end(),
                              [&](const auto& B) { return SameText(B->Name, ReferenceButton); });
      if (Ref != Buttons.end()) At = InsertBefore ? Ref : Ref + 1;
    }
    return Buttons.insert(At, std::move(Button))->get();
  }
  // An unknown toolbar gives null, where AddActionMenu throws for an unknown target, so the caller
  // has to test the result.
  return nullptr;
}

void THost::TMainWindowServices::RemoveToolbar(std::string_view Name) {
  // The toolbar is deleted with its buttons, which ends the life of pointers handed out for them.
  // An unknown name changes nothing.
  std::erase_if(FHost.FToolBars, [&](const auto& B) { return SameText(B->Name, Name); });
}

}  // namespace kivide
