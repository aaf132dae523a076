// The plug-in's queries of the IDE: the main menu's search and the root
// item's place, the active project and the current editor.
#include <gtest/gtest.h>

#include "plugin/ToolsApi.h"
#include "plugin/WizardFakeIde.h"

namespace {

using kivtest::TFakeIde;

TEST(WizardOtapiUtils, FindsMenuItemsIgnoringCaseEachBeforeItsChildren) {
  // The tools item is named in lower case here, so finding it by its usual spelling shows that
  // case is ignored.
  TFakeIde Ide("toolstoolsitem");
  ide::TMenuItem* Tools = kiv::FindMainMenuItem(&Ide, "ToolsToolsItem");
  ASSERT_NE(Tools, nullptr);
  EXPECT_EQ(Tools->Name, "toolstoolsitem");
  // A child named like a later top-level item is found first.
  auto Child = std::make_unique<ide::TMenuItem>();
  Child->Name = "HELPMENU";
  // Add takes over the item; the raw pointer it returns serves for the comparison below.
  ide::TMenuItem* Inner = Tools->Add(std::move(Child));
  // The child lies under the tools item at index 3, which is searched in full before "HelpMenu" at
  // index 4.
  EXPECT_EQ(kiv::FindMainMenuItem(&Ide, "helpmenu"), Inner);
  EXPECT_EQ(kiv::FindMainMenuItem(&Ide, "NoSuchItem"), nullptr);
  EXPECT_EQ(kiv::FindMainMenuItem(nullptr, "FileMenu"), nullptr);
}

TEST(WizardOtapiUtils, PreviousNamedItemSkipsUnnamedSiblings) {
  TFakeIde Ide;
  const ide::TMenuItem& Menu = Ide.Menu;
  EXPECT_EQ(kiv::FindPreviousNamedItem(Menu.Item(3))->Name, "EditMenu");  // over the unnamed item
  EXPECT_EQ(kiv::FindPreviousNamedItem(Menu.Item(1))->Name, "FileMenu");
  EXPECT_EQ(kiv::FindPreviousNamedItem(Menu.Item(0)), nullptr);
  // The main menu itself has no siblings to look through, so the answer is null.
  EXPECT_EQ(kiv::FindPreviousNamedItem(&Menu), nullptr);
}

TEST(WizardOtapiUtils, RootMenuLandsBeforeTheNamedItemAheadOfTools) {
  struct TCase {
    std::set<std::string> Refused;
    std::vector<std::string> Expected;  // the main menu's names afterwards; empty: nothing inserted
  };
  // The first place tried is before "EditMenu", the nearest named item ahead of the tools item.
  // When that is refused, the next named item to the left is tried, here "FileMenu". With both
  // refused no place remains and the result is null, without an exception reaching the caller.
  const TCase Cases[] = {
      {{}, {"FileMenu", "LintwrightMenu", "EditMenu", "", "ToolsToolsItem", "HelpMenu"}},
      {{"EditMenu"}, {"LintwrightMenu", "FileMenu", "EditMenu", "", "ToolsToolsItem", "HelpMenu"}},
      {{"EditMenu", "FileMenu"}, {}},
  };
  for (const TCase& Case : Cases) {
    // A new IDE for each case, as the inserted item would otherwise shift the menu for the next
    // one.
    TFakeIde Ide;
    Ide.RefusedTargets = Case.Refused;
    ide::TAction Root;
    ide::TMenuItem* Item = kiv::AddRootMenu(&Ide, Root, "Lintwright");
    if (Case.Expected.empty()) {
      EXPECT_EQ(Item, nullptr);
      EXPECT_EQ(Ide.Menu.Count(), 5);
      continue;
    }
    ASSERT_NE(Item, nullptr);
    EXPECT_EQ(Item->Action(), &Root);
    EXPECT_EQ(TFakeIde::ChildNames(Ide.Menu), Case.Expected);
  }
}

TEST(WizardOtapiUtils, NoRootMenuWithoutAToolsMenuOrANamedItemAheadOfIt) {
  // "ToolsMenu" is not the name that AddRootMenu looks for, so there is no starting point for the
  // search.
  TFakeIde NoTools("ToolsMenu");
  ide::TAction Root;
  EXPECT_EQ(kiv::AddRootMenu(&NoTools, Root, "Lintwright"), nullptr);

  TFakeIde ToolsFirst;
  // Remove hands back ownership of the tools item, and Insert puts it in front. The menu keeps its
  // five items, but no named one is left ahead of the tools item.
  ToolsFirst.Menu.Insert(0, ToolsFirst.Menu.Remove(ToolsFirst.Menu.Item(3)));
  EXPECT_EQ(kiv::AddRootMenu(&ToolsFirst, Root, "Lintwright"), nullptr);
  EXPECT_EQ(ToolsFirst.Menu.Count(), 5);
}

TEST(WizardOtapiUtils, ChildItemsAreAppendedUnderTheirParentOnlyWhenItExists) {
  TFakeIde Ide;
  ide::TAction Run;
  kiv::AddActionMenuItem(&Ide, Run, "LintwrightRun", "EditMenu");
  kiv::AddMenuSeparator(&Ide, "LintwrightLine1", "EditMenu");
  // An unknown parent is passed over quietly; the names compared below show that the item did not
  // land under "EditMenu" either.
  kiv::AddActionMenuItem(&Ide, Run, "LintwrightStop", "NoSuchMenu");
  const ide::TMenuItem* Edit = Ide.Menu.Item(1);
  // The given names get "Menu" appended, for separators as well.
  ASSERT_EQ(TFakeIde::ChildNames(*Edit), (std::vector<std::string>{"LintwrightRunMenu", "LintwrightLine1Menu"}));
  EXPECT_EQ(Edit->Item(0)->Action(), &Run);
  EXPECT_TRUE(Edit->Item(1)->IsSeparator());
}

TEST(WizardOtapiUtils, ProjectAndEditorQueries) {
  TFakeIde Ide;
  Ide.Module->Editor->File = "C:\\src\\Unit1.pas";
  Ide.Project->Kind = "delphi.personality";
  EXPECT_TRUE(kiv::HasActiveProject(&Ide));
  EXPECT_TRUE(kiv::IsDelphiProject(&Ide));
  EXPECT_EQ(kiv::GetCurrentEditorFileName(&Ide), "C:\\src\\Unit1.pas");

  Ide.Project->Kind = "CBuilder.Personality";
  EXPECT_FALSE(kiv::IsDelphiProject(&Ide));

  Ide.Module->Editor = nullptr;
  EXPECT_EQ(kiv::GetCurrentEditorFileName(&Ide), "");
  // The editor has a file again, so the empty name further down can come from the missing project
  // alone.
  Ide.Module->Editor = std::make_shared<kivtest::TFakeEditor>();
  Ide.Module->Editor->File = "C:\\src\\Unit1.pas";
  Ide.Project = nullptr;
  EXPECT_FALSE(kiv::HasActiveProject(&Ide));
  EXPECT_FALSE(kiv::IsDelphiProject(&Ide));
  EXPECT_EQ(kiv::GetCurrentEditorFileName(&Ide), "");  // no editor file without a project
  EXPECT_FALSE(kiv::HasActiveProject(nullptr));
}

TEST(WizardOtapiUtils, EveryResourceBitmapHasItsSizeAndASeeThroughCorner) {
  for (std::string_view Name : {"KIV16", "KIVANALYZE", "KIVANALYZE2", "KIVANALYZE3", "KIVSTOP", "KIVOPTIONS",
                                "KIVABOUT", "KIVHELP", "KIV24"}) {
    const ide::TBitmap Bitmap = kiv::LoadResourceBitmap(Name);
    const int Size = Name == "KIV24" ? 24 : 16;
    EXPECT_EQ(Bitmap.Width, Size) << Name;
    EXPECT_FALSE(Bitmap.Empty()) << Name;
    // The first pixel sets the colour that is drawn see-through, so a picture must keep its
    // background there.
    EXPECT_EQ(Bitmap.TransparentColor(), Bitmap.Pixels.front()) << Name;
  }
  // Two names of the same size must not yield the same picture; the checks in the loop would not
  // notice that.
  EXPECT_NE(kiv::LoadResourceBitmap("KIVANALYZE").Pixels, kiv::LoadResourceBitmap("KIVANALYZE2").Pixels);
  // An unknown name raises an exception instead of giving an empty bitmap.
  EXPECT_THROW(kiv::LoadResourceBitmap("KIV32"), ide::Exception);
}

}  // namespace
