// File locator, include-directive detection and the include-file cache.
#include "source/IncludeFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/SeparatedLists.h"
#include "foundation/FilePaths.h"
#include "platform/Paths.h"

namespace {

using kiv::TStringList;

struct TIncludeCase {
  const char* Line;
  int Target;
  bool Found;
  const char* FileName;
  const char* Before;
  const char* Directive;
  const char* After;
};

TEST(IncludeDirective, FindsTheFirstIncludeOutsideLiteralsAndComments) {
  const TIncludeCase Cases[] = {
      {"{$I defs.inc}", 119, true, "defs.inc", "", "{$I defs.inc}", ""},
      {"a := 1; {$include 'my defs.inc'} b;", 119, true, "my defs.inc", "a := 1; ", "{$include 'my defs.inc'}", " b;"},
      {"(*$I x.inc extra*)y", 119, true, "x.inc", "", "(*$I x.inc extra*)", "y"},
      {"{$I *_d.inc}", 119, true, "Unit1_d.inc", "", "{$I *_d.inc}", ""},
      {"{$I a.inc}{$I b.inc}", 119, true, "a.inc", "", "{$I a.inc}", "{$I b.inc}"},
      {"s := '{$I no.inc}';", 119, false, "", "", "", ""},
      {"{ {$I no.inc} } {$I yes.inc}", 119, true, "yes.inc", "{ {$I no.inc} } ", "{$I yes.inc}", ""},
      {"// {$I no.inc}", 119, false, "", "", "", ""},
      {"// {$I old.inc}", 1, true, "old.inc", "// ", "{$I old.inc}", ""},  // no "//" comments before Delphi 2
      {"{$I+} {$IFDEF X} {$INCLUDE}", 119, false, "", "", "", ""},
      {"{$I open.inc", 119, false, "", "", "", ""},  // the closer is not on the line
      {"{ never closed {$I x.inc}", 119, false, "", "", "", ""},
      {"'unterminated {$I x.inc}", 119, false, "", "", "", ""},
      // Openers, slashes and quotes further on than one block of plain text.
      {"if LongConditionName then Result := {$I far.inc}", 119, true, "far.inc", "if LongConditionName then Result := ",
       "{$I far.inc}", ""},
      {"Result := LongFunctionName(1) / 2; // {$I no.inc}", 119, false, "", "", "", ""},
      {"Result := LongFunctionName(1) / 2; (*$I yes.inc*)", 119, true, "yes.inc", "Result := LongFunctionName(1) / 2; ",
       "(*$I yes.inc*)", ""},
      {"WriteLn('a quoted text that is long {$I no.inc}'); {$I q.inc}", 119, true, "q.inc",
       "WriteLn('a quoted text that is long {$I no.inc}'); ", "{$I q.inc}", ""},
      // Runs of doubled quotes are literals; a run that ends the line opens none here.
      {"s := '''''' + ''''' {$I no.inc} '; {$I r.inc} ''''", 119, true, "r.inc",
       "s := '''''' + ''''' {$I no.inc} '; ", "{$I r.inc}", " ''''"},
  };
  for (const TIncludeCase& C : Cases) {
    std::string FileName, Directive, After, Before;
    const bool Found = kiv::FindIncludeDirective(static_cast<kiv::TCompilerTarget>(C.Target), "Unit1", C.Line,
                                                 FileName, Directive, After, Before);
    EXPECT_EQ(Found, C.Found) << C.Line;
    EXPECT_EQ(FileName, C.FileName) << C.Line;
    EXPECT_EQ(Before, C.Before) << C.Line;
    EXPECT_EQ(Directive, C.Directive) << C.Line;
    EXPECT_EQ(After, C.After) << C.Line;
  }
  std::string F, D, A, B;
  EXPECT_THROW(kiv::FindIncludeDirective(119, "U", "{$I   }", F, D, A, B), kiv::EIncludeBroken);

  // Comments that span lines: nothing inside them is an include directive.
  struct TSeq {
    std::vector<const char*> Lines;
    const char* Found;  // the file of the last line's directive; empty: none
  };
  const TSeq Seqs[] = {
      {{"x (* look for the include", "   given as part of {$I } then", "*) {$I yes.inc}"}, "yes.inc"},
      {{"{ note", "{$I no.inc}", "}"}, ""},
      {{"{$IFDEF X", "}{$I after.inc}"}, "after.inc"},
      {{"s := '{'; {$I lit.inc}"}, "lit.inc"},
      // A multi-line literal (from target 107 on) with a brace inside.
      {{"s := '''", "{$I no.inc} { text", "''';", "{$I yes.inc}"}, "yes.inc"},
      {{"s := ''''' + '''''", "{$I no.inc} { text", "''';", "{$I yes.inc}"}, "yes.inc"},
      {{"s := '''", "a '' b ''''", "{$I no.inc}"}, ""},
      // Only three quotes at a line's start close it, as the tokenizer reads it.
      {{"s := '''", "a ''' {$I no.inc}"}, ""},
      {{"s := '''", "  '''; {$I yes.inc}"}, "yes.inc"},
  };
  for (const TSeq& Q : Seqs) {
    kiv::TCommentState State = kiv::TCommentState::None;
    std::string FileName, Directive, After, Before;
    bool Found = false;
    for (const char* Line : Q.Lines) {
      Found = kiv::FindIncludeDirective(119, "U", Line, FileName, Directive, After, Before, State);
    }
    EXPECT_EQ(Found, *Q.Found != 0) << Q.Lines.back();
    EXPECT_EQ(FileName, Q.Found) << Q.Lines.back();
  }

  size_t NameStart = 0;
  EXPECT_TRUE(kiv::IsIncludeDirectiveAt("i x.inc", 0, NameStart));
  EXPECT_EQ(NameStart, 2u);
  EXPECT_TRUE(kiv::IsIncludeDirectiveAt("Include x", 0, NameStart));
  EXPECT_EQ(NameStart, 8u);
  EXPECT_FALSE(kiv::IsIncludeDirectiveAt("I ", 0, NameStart));
  EXPECT_FALSE(kiv::IsIncludeDirectiveAt("IFDEF X", 0, NameStart));
}

class LocateFileTest : public ::testing::Test {
 protected:
  const std::string Root = KIV_FIXTURES "/source/locate";
  plat::TPathResolver Resolver;
  TStringList SkippedFolders;
  TStringList SkippedFiles;

  bool Locate(std::string_view Name, const std::string& Base, kiv::TModuleFolders& Folders, bool AddPas, bool IsPath,
              std::string& Path, bool& Excluded, kiv::TCompilerTarget Target = 119) {
    const kiv::TLocatorContext Ctx{Target, &SkippedFolders, &Resolver};
    return kiv::LocateFile(Ctx, Name, Base, Folders, SkippedFiles, AddPas, IsPath, Path, Excluded);
  }
};

TEST_F(LocateFileTest, SearchesBaseAndFoldersIgnoringCaseWithWindowsPaths) {
  kiv::TModuleFolders Folders;
  Folders.Add(Root + "/lib1");
  Folders.Add(Root + "/lib2");
  const std::string Base = Root + "/base";
  std::string Path;
  bool Excluded = true;

  // A unit name gets ".pas"; the first folder that has the file wins.
  ASSERT_TRUE(Locate("UnitA", Base, Folders, true, false, Path, Excluded));
  EXPECT_FALSE(Excluded);
  EXPECT_TRUE(Resolver.FileExists(Path));
  EXPECT_NE(Path.find("lib1"), std::string::npos);
  // Any letter case finds the file: unitb.PAS on disk.
  ASSERT_TRUE(Locate("UNITB", Base, Folders, true, false, Path, Excluded));
  EXPECT_NE(Path.find("lib2"), std::string::npos);
  // A Windows path with backslashes and "..", relative to the base folder.
  ASSERT_TRUE(Locate("..\\LIB1\\unita.pas", Base, Folders, false, false, Path, Excluded));
  EXPECT_EQ(plat::ToNativePath(Path), plat::ToNativePath(kiv::CanonicalPath(Root, "LIB1\\unita.pas")));
  ASSERT_TRUE(Locate("inc\\defs.inc", Base, Folders, false, false, Path, Excluded));
  EXPECT_FALSE(Locate("Nowhere", Base, Folders, true, false, Path, Excluded));
  EXPECT_FALSE(Excluded);

  // Borland Pascal 7: names are cut to eight characters.
  EXPECT_TRUE(Locate("LongUnitName", Base, Folders, true, false, Path, Excluded, 0));
  EXPECT_FALSE(Locate("LongUnitName", Base, Folders, true, false, Path, Excluded, 119));

  // A relative path given as a path is tried below the base folder; its
  // folder then joins the folders.
  kiv::TModuleFolders Own;
  ASSERT_TRUE(Locate("..\\skip\\sub\\UnitC.pas", Base, Own, false, true, Path, Excluded));
  ASSERT_EQ(Own.GetCount(), 1);
  EXPECT_TRUE(Resolver.DirectoryExists(Own.Get(0)));
}

TEST_F(LocateFileTest, RefusesSkippedFoldersAndFiles) {
  kiv::TModuleFolders Folders;
  Folders.Add(Root + "/skip/sub");
  Folders.Add(Root + "/lib1");
  const std::string Base = Root + "/base";
  std::string Path;
  bool Excluded = false;

  // Empty entries never cover anything; "<+>" covers every subfolder.
  SkippedFolders.AddObject("", reinterpret_cast<void*>(kiv::CheckedItemMark));
  kiv::DelimitedTextToCheckedList(Root + "/skip<+>", SkippedFolders, false);
  EXPECT_FALSE(Locate("UnitC", Base, Folders, true, false, Path, Excluded));
  EXPECT_TRUE(Excluded);
  EXPECT_TRUE(Locate("UnitA", Base, Folders, true, false, Path, Excluded));
  EXPECT_FALSE(Excluded);

  // Without "<+>" only the folder itself.
  SkippedFolders.Clear();
  kiv::DelimitedTextToCheckedList(Root + "/skip", SkippedFolders, false);
  EXPECT_TRUE(Locate("UnitC", Base, Folders, true, false, Path, Excluded));

  // A skipped file name (compared without folder, ignoring case).
  SkippedFiles.Add("unita.PAS");
  EXPECT_FALSE(Locate("UnitA", Base, Folders, true, false, Path, Excluded));
  EXPECT_FALSE(Excluded);
}

// A module's folders read as its own copy of the search path would: the
// base folder, each folder of the path once but the base folder, then
// what the module adds.
TEST(ModuleFolders, ReadAsTheBaseFolderWithTheSearchPathAddedOnce) {
  const std::string Path = "C:\\lib;c:\\SRC;;C:\\Lib;C:\\other;";
  auto Shared = std::make_shared<TStringList>();
  kiv::AddDelimitedText(Path, *Shared, true);
  for (const std::string Base : {"C:\\src", "C:\\none", "", "c:\\OTHER"}) {
    TStringList Copy;
    Copy.Add(Base);
    kiv::AddDelimitedText(Path, Copy, true);
    kiv::TModuleFolders Folders(Base, Shared);
    for (const char* Own : {"D:\\mine", "c:\\lib"}) {
      Copy.Add(Own);
      Folders.Add(Own);
    }
    ASSERT_EQ(Folders.GetCount(), Copy.GetCount()) << Base;
    for (int32_t I = 0; I < Copy.GetCount(); ++I) EXPECT_EQ(Folders.Get(I), Copy.Get(I)) << Base << " " << I;
    for (const char* Asked : {"c:\\LIB", "C:\\src", "", "d:\\MINE", "E:\\x"})
      EXPECT_EQ(Folders.IndexOf(Asked), Copy.IndexOf(Asked)) << Base << " " << Asked;
  }
}

TEST(IncludeFileCache, KeepsEveryFileByPathIgnoringCase) {
  kiv::TIncludeFileCache Cache;
  auto Lines = std::make_shared<kiv::TSourceFileText>();
  Lines->Text = "const A = 1;";
  kiv::SplitSourceLines(Lines->Text, Lines->Lines);
  Lines->Encoding = kiv::TTextEncoding::Utf8;
  // More files than a small fixed cache would hold: none is dropped.
  for (int I = 0; I < 20; ++I) Cache.Add("C:\\src\\f" + std::to_string(I) + ".inc", Lines);
  Cache.Add("C:\\SRC\\F3.INC", std::make_shared<kiv::TSourceFileText>());  // held already: ignored
  EXPECT_EQ(Cache.Count(), 20u);
  EXPECT_TRUE(Cache.Contains("c:\\src\\F19.inc"));
  const kiv::TSourceFileTextPtr Got = Cache.GetLines("c:\\Src\\f3.INC");
  ASSERT_NE(Got, nullptr);
  EXPECT_EQ(Got, Lines);  // shared, not copied
  EXPECT_EQ(Got->Line(0), "const A = 1;");
  EXPECT_EQ(Got->Encoding, kiv::TTextEncoding::Utf8);
  EXPECT_EQ(Cache.GetLines("c:\\src\\other.inc"), nullptr);
}

}  // namespace
