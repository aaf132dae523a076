/*
 * Checks helpers that cut separated text into fields, add the fields to string lists and join
 * lists again. The rules for edge separators are the delicate part: a trailing separator ends the
 * last field without adding an empty one to a list, and a leading one is treated differently by
 * the counting and the list functions. The list helpers also differ in whether they trim, whether
 * they drop duplicates, and whether they read the "<+>" mark that ticks an item.
 */
#include "foundation/SeparatedLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiv {
namespace {

std::vector<std::string> Lines(const TStringList& L) {
  std::vector<std::string> R;
  for (int32_t I = 0; I < L.GetCount(); ++I) R.push_back(L.Get(I));
  return R;
}

// The object slot holds a number and not a real pointer here, so it is compared as an integer.
std::vector<std::uintptr_t> Objects(const TStringList& L) {
  std::vector<std::uintptr_t> R;
  for (int32_t I = 0; I < L.GetCount(); ++I) R.push_back(reinterpret_cast<std::uintptr_t>(L.GetObject(I)));
  return R;
}

TEST(GSListTest, CountFields) {
  struct {
    const char* S;
    int32_t Expected;
  } const Cases[] = {
      {"a;b;", 2}, {";a", 1}, {"a;;b", 3}, {"", 0}, {";", 1}, {"a", 1}, {"é;ü", 2}, {";;", 1},
  };
  // The expected counts fit one rule: a text that is not empty has one field, plus one for each
  // separator that is neither its first nor its last character. So "a;;b" gives 3, while ";a" and
  // ";;" give 1.
  for (const auto& C : Cases) EXPECT_EQ(CountFields(C.S, ';'), C.Expected) << C.S;
}

TEST(GSListTest, FieldExtraction) {
  // Asking for more fields than there are returns the whole text unchanged, leading blanks
  // included. A trailing separator does open an empty last field here: field 3 of "a;b;" is empty,
  // though CountFields gives 2. The semicolon functions keep a leading separator as part of field
  // 1, and field 0 answers like field 1.
  struct {
    const char* Name;
    std::string Got;
    std::string Expected;
  } const Cases[] = {
      {"after blanks first", GetFieldAfterBlanks("  a;b", ';', 1), "a"},
      {"after blanks second untrimmed", GetFieldAfterBlanks("a; b ;c", ';', 2), " b "},
      {"after blanks too few fields", GetFieldAfterBlanks(" a;b", ';', 3), " a;b"},
      {"after blanks empty last", GetFieldAfterBlanks("a;b;", ';', 3), ""},
      {"message field 1", GetSemicolonField(";x;y", 1), ";x"},
      {"message field 2", GetSemicolonField(";x;y", 2), "y"},
      {"message field 3", GetSemicolonField(";x;y", 3), ";x;y"},
      {"message field empty last", GetSemicolonField("a;b;", 3), ""},
      {"message field 0", GetSemicolonField("a;b", 0), "a"},
      {"message field of empty", GetSemicolonField("", 1), ""},
      {"message field multibyte first", GetSemicolonField("é;x", 2), "x"},
      {"first message field", FirstSemicolonField(";x;y"), ";x"},
      {"first message field none", FirstSemicolonField("abc"), "abc"},
      {"after first message field", AfterFirstSemicolonField(";x;y"), "y"},
      {"after first message field rest", AfterFirstSemicolonField("a;b;c"), "b;c"},
      {"after first message field none", AfterFirstSemicolonField("abc"), "abc"},
  };
  for (const auto& C : Cases) EXPECT_EQ(C.Got, C.Expected) << C.Name;
}

TEST(GSListTest, AddDelimitedText) {
  TAutoStringList L;
  AddDelimitedText("a;;b;", L, false);
  EXPECT_EQ(Lines(L), (std::vector<std::string>{"a", "", "b"}));

  TAutoStringList U;
  U.Add("B");
  AddDelimitedText("a; a;A;b", U, true);  // unique ignores case, pieces stay untrimmed
  // " a" counts as new because of its blank; "A" and "b" match entries already held.
  EXPECT_EQ(Lines(U), (std::vector<std::string>{"B", "a", " a"}));
}

TEST(GSListTest, AddDelimitedTextTrimmedUniqueAndRemoveDuplicates) {
  TAutoStringList L;
  AddDelimitedTextTrimmedUnique(" a ; b;a;B ", L);
  EXPECT_EQ(Lines(L), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(RemoveDuplicateItems(" C:\\x;c:\\X ; d;"), "C:\\x;d");
  EXPECT_EQ(RemoveDuplicateItems(""), "");
  // A leading separator ends an empty first entry; the entry after it stays.
  EXPECT_EQ(RemoveDuplicateItems(";C:\\lib;C:\\lib"), ";C:\\lib");
}

TEST(GSListTest, DelimitedTextToCheckedList) {
  TAutoStringList L;
  DelimitedTextToCheckedList("C:\\X<+>;C:\\Y", L, true);
  EXPECT_EQ(Lines(L), (std::vector<std::string>{"C:\\X", "C:\\Y"}));
  // The mark is cut from the text and kept as the item's object; an unmarked field gets 0.
  EXPECT_EQ(Objects(L), (std::vector<std::uintptr_t>{CheckedItemMark, 0}));

  TAutoStringList Blank;
  DelimitedTextToCheckedList(" C:\\X; C:\\Y ", Blank, false);
  // Blanks go only at the two ends of the whole text, so the one after the separator stays.
  EXPECT_EQ(Lines(Blank), (std::vector<std::string>{"C:\\X", " C:\\Y"}));

  // Unique applies to marked folders only; plain duplicates are kept.
  TAutoStringList U;
  DelimitedTextToCheckedList("C:\\X<+>;c:\\x<+>;a;a", U, true);
  EXPECT_EQ(Lines(U), (std::vector<std::string>{"C:\\X", "a", "a"}));
  TAutoStringList N;
  DelimitedTextToCheckedList("C:\\X<+>;c:\\x<+>sub", N, false);
  // Text after the mark is dropped, and without the unique flag the second folder stays although
  // it differs only in case.
  EXPECT_EQ(Lines(N), (std::vector<std::string>{"C:\\X", "c:\\x"}));

  TAutoStringList Leading;
  DelimitedTextToCheckedList(";C:\\X<+>", Leading, true);
  EXPECT_EQ(Lines(Leading), (std::vector<std::string>{"", "C:\\X"}));

  // The uniqueness test sees what the list held before and what a plain
  // field added, ignoring case beyond ASCII too.
  TAutoStringList Seen;
  Seen.Add("D:\\Ä");
  DelimitedTextToCheckedList("d:\\ä<+>;e;E<+>;f<+>", Seen, true);
  // The first field matches the entry held before the call, and "E" matches the plain "e" added
  // just ahead of it.
  EXPECT_EQ(Lines(Seen), (std::vector<std::string>{"D:\\Ä", "e", "f"}));
}

TEST(GSListTest, LongListsAreCutInOnePass) {
  // A path list of fifty thousand entries (a broken or hostile project
  // file) is handled at once, not field by field from the start.
  const int kEntries = 50000;
  std::string Distinct, Same;
  for (int I = 0; I < kEntries; ++I) {
    Distinct += "C:\\p" + std::to_string(I) + "<+>;";
    Same += "x;";
  }
  TAutoStringList Checked;
  DelimitedTextToCheckedList(Distinct, Checked, true);
  ASSERT_EQ(Checked.GetCount(), kEntries);
  EXPECT_EQ(Checked.Get(kEntries - 1), "C:\\p" + std::to_string(kEntries - 1));
  EXPECT_EQ(RemoveDuplicateItems(Same), "x");
  // All entries differ, so only the final separator goes, which makes the result one character
  // shorter.
  EXPECT_EQ(RemoveDuplicateItems(Distinct).size() + 1, Distinct.size());
  TAutoStringList Added;
  AddDelimitedText(Distinct + Distinct, Added, true);
  EXPECT_EQ(Added.GetCount(), kEntries);
  AddDelimitedText(Same, Added, false);
  // The unique call left kEntries items; this one adds an "x" for each of its kEntries fields.
  EXPECT_EQ(Added.GetCount(), 2 * kEntries);
}

TEST(GSListTest, JoinWithSemicolons) {
  TAutoStringList L;
  EXPECT_EQ(JoinWithSemicolons(L), "");
  L.Add("one");
  EXPECT_EQ(JoinWithSemicolons(L), "one");
  L.Add("");
  L.Add("three");
  // An empty item still gets its separators, and none follows the last item.
  EXPECT_EQ(JoinWithSemicolons(L), "one;;three");
}

}  // namespace
}  // namespace kiv
