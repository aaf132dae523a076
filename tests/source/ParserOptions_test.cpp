/*
 * Checks the default values of the parser options, the default switch list and the conversion of a
 * folder option into a list of absolute folders. CreateSwitchList supplies the list that
 * SetDefaults fills, and SetDefaults creates one itself when there is none. The second argument of
 * SetDefaults decides whether the main file is cleared too. The folder test passes its own macro
 * expander, so its results do not depend on the machine.
 */
#include "source/ParserOptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SeparatedLists.h"
#include "foundation/TextRoutines.h"

namespace kiv {
namespace {

TParserOptions DefaultOptions() {
  TParserOptions O;
  CreateSwitchList(O);
  SetDefaults(O, true);
  return O;
}

// Many fields first get a value other than their default, so a field that SetDefaults forgets to
// reset is noticed.
TEST(ParserOptionsTest, DefaultsOfEveryField) {
  TParserOptions O;
  O.MainFile = "C:\\P\\App.dpr";
  O.Target = 3;
  O.Defines = "X";
  O.ModuleFilterMode = 2;
  O.SkipFormFiles = true;
  O.ReadOptionFile = false;
  O.ReportMissingIncludes = false;
  O.ParseAllImplementations = true;
  O.AnsiCodePage = "CP1250";
  O.SkippedFiles = O.UnitAliases = O.ExcludedDirs = "x";
  CreateSwitchList(O);
  SetDefaults(O, false);
  EXPECT_EQ(O.MainFile, "C:\\P\\App.dpr");  // kept without ClearMainFile
  EXPECT_EQ(O.Target, 119);
  EXPECT_FALSE(O.SkipFormFiles);
  EXPECT_TRUE(O.ReadOptionFile);
  EXPECT_EQ(O.SearchPath, "");
  EXPECT_EQ(O.SkippedFolders, "");
  EXPECT_EQ(O.SkippedFiles, "System.pas");
  EXPECT_TRUE(O.UseIdeSearchPath);
  EXPECT_TRUE(O.UseIdeBrowsingPath);
  EXPECT_EQ(O.UnitAliases, "WinTypes=Windows;WinProcs=Windows;DbiTypes=BDE;DbiProcs=BDE;DbiErrs=BDE");
  EXPECT_EQ(O.Defines, "");
  EXPECT_EQ(O.ExcludedDirs, "$(BDS)<+>");
  EXPECT_EQ(O.IFExpressions, "");
  EXPECT_EQ(O.NamespacePrefixes, "");
  EXPECT_TRUE(O.ReportMissingIncludes);
  EXPECT_EQ(O.DefaultNamespaces, "");
  EXPECT_EQ(O.ModuleFilterMode, 0);
  EXPECT_FALSE(O.ParseAllImplementations);
  EXPECT_EQ(O.AnsiCodePage, "CP1252");
  SetDefaults(O, true);
  EXPECT_EQ(O.MainFile, "");

  // A fresh record already holds the same values (only the switch list is
  // left to CreateSwitchList).
  const TParserOptions Fresh;
  // These defaults exist twice, as initial values of the record and in SetDefaults. Whoever
  // changes one of them must change the other as well, or the comparison fails.
  EXPECT_EQ(Fresh.Target, O.Target);
  EXPECT_EQ(Fresh.SkippedFiles, O.SkippedFiles);
  EXPECT_EQ(Fresh.UnitAliases, O.UnitAliases);
  EXPECT_EQ(Fresh.ExcludedDirs, O.ExcludedDirs);
  EXPECT_EQ(Fresh.AnsiCodePage, O.AnsiCodePage);
  EXPECT_TRUE(Fresh.ReadOptionFile && Fresh.UseIdeSearchPath && Fresh.UseIdeBrowsingPath && Fresh.ReportMissingIncludes);
  EXPECT_FALSE(Fresh.Switches);
}

TEST(ParserOptionsTest, DefaultSwitchList) {
  TParserOptions O = DefaultOptions();
  const TAutoStringList& S = *O.Switches;
  ASSERT_EQ(S.GetCount(), 139);
  EXPECT_EQ(S.Get(0), "A+");
  // A strict comparison of neighbours proves two things at once: the list is sorted, and no entry
  // occurs twice, even in different letter case.
  for (int32_t i = 1; i < S.GetCount(); ++i) EXPECT_LT(AnsiCompareText(S.Get(i - 1), S.Get(i)), 0) << i;
  for (const char* Entry : {"R-", "H+", "YD", "Y-", "HINTS ON", "CODEALIGN 0", "TEXTBLOCK NATIVE",
                            "WARN SYMBOL_DEPRECATED ON", "WARN XML_NO_MATCHING_PARM ON", "ZEROBASEDSTRINGS OFF"})
    EXPECT_GE(S.IndexOf(Entry), 0) << Entry;

  // A duplicate is ignored; a second SetDefaults refills the same list.
  O.Switches->Add("R-");
  // This brings the list to 140 entries. The count of 139 further down therefore shows that
  // SetDefaults empties the list before filling it.
  O.Switches->Add("EXTRA ON");
  // Taken before the second SetDefaults, so that the comparison can tell a refilled list from a
  // newly created one. Code that keeps this handle sees the refilled entries.
  const IAutoStringList Shared = O.Switches;
  SetDefaults(O, true);
  EXPECT_EQ(O.Switches, Shared);
  EXPECT_EQ(O.Switches->GetCount(), 139);
  EXPECT_LT(O.Switches->IndexOf("EXTRA ON"), 0);
}

TEST(ParserOptionsTest, SetDefaultsWithoutSwitchListCreatesOne) {
  TParserOptions O;
  SetDefaults(O, true);
  // Stops the test here if there is no list, because the next line dereferences it.
  ASSERT_TRUE(O.Switches);
  EXPECT_EQ(O.Switches->GetCount(), 139);
}

TEST(ParserOptionsTest, OptionFolders) {
  // $(BDS) stands for C:\IDE, $(EMPTY) for nothing.
  const TMacroExpander Expand = [](std::string_view Text) {
    std::string S(Text);
    for (const auto& [Macro, Value] : {std::pair<std::string, std::string>{"$(BDS)", "C:\\IDE"},
                                       std::pair<std::string, std::string>{"$(EMPTY)", ""}}) {
      // Replaces until the macro no longer occurs. This ends because neither value contains its
      // own macro.
      for (size_t Pos; (Pos = S.find(Macro)) != std::string::npos;) S.replace(Pos, Macro.size(), Value);
    }
    return S;
  };
  // Folders and WithSubfolders run in parallel, and the suffix <+> sets the flag. In
  // "lib;C:\x<+>;LIB" the first entry becomes C:\P\lib without the flag, the second keeps its path
  // and gets the flag, and the third is dropped because it names the first folder in other
  // letters.
  struct {
    const char* Text;
    std::vector<std::string> Folders;
    std::vector<bool> WithSubfolders;
  } const Cases[] = {
      {"$(BDS)<+>", {"C:\\IDE"}, {true}},
      {"$(EMPTY)<+>", {}, {}},                            // no folder at all, not every folder
      {"$(EMPTY)\\<+>;;  ;<+>", {}, {}},                  // empty entries and a bare root
      {"lib;C:\\x<+>;LIB", {"C:\\P\\lib", "C:\\x"}, {false, true}},  // relative made absolute, each once
      {" C:\\a <+> ; $(EMPTY)src", {"C:\\a", "C:\\P\\src"}, {true, false}},
      // an absolute folder as the modules' files name it: its "." and ".." steps resolved
      {"C:\\a\\..\\b<+>;C:/c/./d;\\lib\\x\\..", {"C:\\b", "C:\\c\\d", "\\lib"}, {true, false, false}},
  };
  for (const auto& C : Cases) {
    TStringList Folders;
    AddOptionFolders(C.Text, Folders, Expand, "C:\\P");
    // The count has to match before the loop starts, since the loop uses the list's own count to
    // index the expected vectors and could read past their end.
    ASSERT_EQ(Folders.GetCount(), static_cast<int32_t>(C.Folders.size())) << C.Text;
    for (int32_t i = 0; i < Folders.GetCount(); ++i) {
      EXPECT_EQ(Folders.Get(i), C.Folders[i]) << C.Text;
      EXPECT_EQ(Folders.GetObject(i) != nullptr, C.WithSubfolders[i]) << C.Text;
      if (C.WithSubfolders[i]) {
        // The object slot carries a marker value and not the address of an object, so it is
        // compared as a number and must not be dereferenced.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(Folders.GetObject(i)), CheckedItemMark);
      }
    }
  }
}

}  // namespace
}  // namespace kiv
