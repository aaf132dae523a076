/*
 * Checks a string list with optional sorting, duplicate handling, attached objects, and loading
 * and saving in several encodings. Order and duplicate rules act together: a sorted list picks the
 * position itself, so it refuses writes at a given index. Lookups ignore case, also beyond ASCII,
 * while Equals compares exactly. Loading remembers the encoding found, and a later save without an
 * explicit encoding uses it again. A load that fails must leave both the items and the encoding as
 * they were.
 */
#include "foundation/StringLists.h"

#include "foundation/TextRoutines.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace kiv {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const TStringList& L) {
  std::vector<std::string> R;
  for (int32_t I = 0; I < L.GetCount(); ++I) R.push_back(L.Get(I));
  return R;
}

using TLines = std::vector<std::string>;

TEST(AutoStringListTest, DefaultListIsUnsortedAndAcceptsDuplicates) {
  TAutoStringList L;
  EXPECT_FALSE(L.GetSorted());
  EXPECT_FALSE(L.IsNotEmpty());
  EXPECT_EQ(L.Add("b"), 0);
  EXPECT_EQ(L.Add("a"), 1);
  EXPECT_EQ(L.Add("b"), 2);
  EXPECT_EQ(Lines(L), (TLines{"b", "a", "b"}));
  // A false condition adds nothing and answers -1 in place of an index.
  EXPECT_EQ(L.AddIf("x", false), -1);
  EXPECT_EQ(L.AddIf("x", true), 3);
  EXPECT_TRUE(L.IsNotEmpty());
  EXPECT_EQ(&L.GetStringList(), static_cast<TStringList*>(&L));
}

TEST(AutoStringListTest, SortedListsApplyTheirDuplicateHandling) {
  TAutoStringList Ignore(dupIgnore, true);
  Ignore.Add("b");
  Ignore.Add("a");
  // The result is the index of the "b" already held, so callers can use it as if the string had
  // been added.
  EXPECT_EQ(Ignore.Add("B"), 1);  // already held, ignoring case
  EXPECT_EQ(Lines(Ignore), (TLines{"a", "b"}));

  TAutoStringList Error(dupError, true);
  Error.Add("x");
  EXPECT_THROW(Error.Add("X"), EStringListError);
  EXPECT_EQ(Error.GetCount(), 1);

  TAutoStringList Accept(dupAccept, true);
  for (const char* S : {"c", "a", "C", "b"}) Accept.Add(S);
  EXPECT_EQ(Accept.GetCount(), 4);
  EXPECT_EQ(Accept.Get(0), "a");
  EXPECT_EQ(Accept.Get(1), "b");
  // "c" and "C" compare as equal, so their order between themselves is left open.
  EXPECT_TRUE(AnsiSameText(Accept.Get(2), "c") && AnsiSameText(Accept.Get(3), "c"));
}

TEST(AutoStringListTest, SortedListsRefusePositionalWrites) {
  TAutoStringList L(dupIgnore, true);
  L.Add("a");
  EXPECT_THROW(L.Insert(0, "b"), EStringListError);
  EXPECT_THROW(L.Put(0, "b"), EStringListError);
  // An object plays no part in the sort order, so replacing one cannot break it.
  L.PutObject(0, &L);  // objects may change
  EXPECT_EQ(L.GetObject(0), &L);
}

TEST(AutoStringListTest, IndexesAreChecked) {
  TAutoStringList L;
  L.Add("a");
  EXPECT_THROW(L.Get(-1), EStringListError);
  EXPECT_THROW(L.Get(1), EStringListError);
  EXPECT_THROW(L.Delete(5), EStringListError);
  EXPECT_THROW(L.PutObject(1, nullptr), EStringListError);
  EXPECT_THROW(L.Insert(2, "x"), EStringListError);
  // The capacity may not fall below the one item held.
  EXPECT_THROW(L.SetCapacity(0), EStringListError);
  L.Insert(1, "end");  // Count itself is a valid insert position
  EXPECT_EQ(Lines(L), (TLines{"a", "end"}));
}

TEST(AutoStringListTest, LookupsIgnoreCaseInUnicode) {
  int Tag = 0;
  for (bool Sorted : {false, true}) {
    TAutoStringList L(dupIgnore, Sorted);
    L.Add("Zeta");
    L.AddObject("äpfel", &Tag);
    L.Add("Москва");
    // The index depends on whether the list is sorted, so the text is read back instead of
    // checking a fixed position.
    EXPECT_EQ(L.Get(L.IndexOf("ÄPFEL")), "äpfel") << Sorted;
    EXPECT_GE(L.IndexOf("москва"), 0) << Sorted;
    // Only case is folded; a letter without its accent is a different string.
    EXPECT_EQ(L.IndexOf("apfel"), -1) << Sorted;
    EXPECT_EQ(L.Get(L.IndexOfObject(&Tag)), "äpfel") << Sorted;
  }
}

TEST(AutoStringListTest, EqualsComparesExactly) {
  TAutoStringList A, B;
  A.Add("a");
  B.Add("a");
  EXPECT_TRUE(A.Equals(B));
  B.Put(0, "A");
  EXPECT_FALSE(A.Equals(B));
  B.Add("b");
  EXPECT_FALSE(A.Equals(B));
}

TEST(AutoStringListTest, AssignAddStringsAndSorting) {
  TAutoStringList Src;
  for (const char* S : {"c", "a", "b", "a"}) Src.Add(S);
  TAutoStringList Sorted(dupIgnore, true);
  Sorted.Add("old");
  Sorted.Assign(Src);
  // Assign drops "old" and adds the source under this list's own rules, so the second "a" is
  // ignored and the rest is sorted.
  EXPECT_EQ(Lines(Sorted), (TLines{"a", "b", "c"}));

  // The number of strings to add has to be settled before the first one goes in; otherwise the
  // list would grow ahead of the loop for ever.
  Src.AddStrings(Src);  // adding a list to itself doubles it once
  EXPECT_EQ(Src.GetCount(), 8);

  TAutoStringList L;
  for (const char* S : {"b", "C", "a"}) L.Add(S);
  L.SetSorted(true);
  EXPECT_EQ(Lines(L), (TLines{"a", "b", "C"}));
  EXPECT_EQ(L.Add("B"), 1);

  TAutoStringList ByLength;
  for (const char* S : {"ccc", "a", "bb", "x", "dd"}) ByLength.Add(S);
  // The comparison receives two indexes into the list, not strings, so it must read the items
  // through the list it is given.
  ByLength.CustomSort([](TStringList& List, int32_t A, int32_t B) {
    return static_cast<int32_t>(List.Get(A).size()) - static_cast<int32_t>(List.Get(B).size());
  });
  EXPECT_EQ(Lines(ByLength), (TLines{"a", "x", "bb", "dd", "ccc"}));  // stable

  // A comparison that contradicts itself disorders, but never harms.
  int32_t Flip = 0;
  // The answers cycle through -1, 0 and 1 whatever the items are, so no order can be expected and
  // only the count is checked.
  ByLength.CustomSort([&Flip](TStringList&, int32_t, int32_t) { return (Flip++ % 3) - 1; });
  EXPECT_EQ(ByLength.GetCount(), 5);
}

TEST(AutoStringListTest, SetTextSplitsAtEveryLineBreak) {
  // A carriage return followed by a line feed is one break, and either alone is one too. In
  // "a\r\r\nb" the first return ends "a" and the pair ends an empty line. A break at the end of
  // the text starts no further line.
  struct {
    const char* Text;
    TLines Expected;
  } const Cases[] = {
      {"a\r\nb\nc\rd\r\n", {"a", "b", "c", "d"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n", {"a"}},
      {"\n", {""}},
      {"", {}},
  };
  for (const auto& C : Cases) {
    TAutoStringList L;
    L.Add("old");
    L.SetText(C.Text);
    EXPECT_EQ(Lines(L), C.Expected) << C.Text;
  }
  TAutoStringList L;
  L.SetText("a\nb");
  // Written text ends every line with a carriage return and line feed, the last one included,
  // whatever breaks were read.
  EXPECT_EQ(L.GetText(), "a\r\nb\r\n");
}

class AutoStringListFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together give each test a folder of its own, even when tests run in
    // parallel.
    Dir = fs::temp_directory_path() /
          ("kiv_asl_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::string Write(const std::string& Name, const std::string& Bytes) {
    const std::string P = (Dir / Name).string();
    SaveFileBytes(P, Bytes);
    return P;
  }
  fs::path Dir;
};

TEST_F(AutoStringListFileTest, LoadDetectsEncodingAndSaveKeepsIt) {
  // The UTF-16 cases pass their length, 2 bytes of mark plus 9 units of 2 bytes, because the
  // literals contain zero bytes. The literals are split after the mark since "caf" consists of hex
  // digits and would be read as part of the escape.
  struct {
    const char* Name;
    std::string Bytes;
    TTextEncoding Encoding;
  } const Cases[] = {
      {"utf8", "\xEF\xBB\xBF" "caf\xC3\xA9\r\nz\r\n", TTextEncoding::Utf8},
      {"utf16le", std::string("\xFF\xFE" "c\0a\0f\0\xE9\0\r\0\n\0z\0\r\0\n\0", 20), TTextEncoding::Unicode},
      {"utf16be", std::string("\xFE\xFF\0c\0a\0f\0\xE9\0\r\0\n\0z\0\r\0\n", 20), TTextEncoding::BigEndianUnicode},
      {"ansi", "caf\xE9\r\nz\r\n", TTextEncoding::Ansi},
  };
  for (const auto& C : Cases) {
    const std::string P = Write(C.Name, C.Bytes);
    TAutoStringList L;
    L.LoadFromFile(P);
    EXPECT_EQ(Lines(L), (TLines{"café", "z"})) << C.Name;
    EXPECT_EQ(L.GetEncoding(), C.Encoding) << C.Name;
    L.SaveToFile(P);
    // Byte equality means that the byte order mark and the line ends are written back too.
    EXPECT_EQ(LoadFileBytes(P), C.Bytes) << C.Name;
  }
}

TEST_F(AutoStringListFileTest, Utf16LoneSurrogateBecomesReplacementCharacter) {
  // The unit D800, low byte first, opens a surrogate pair, but "b" follows instead of the second
  // half. Only that unit is replaced; the "b" is kept.
  const std::string P = Write("s.txt", std::string("\xFF\xFE" "a\0\x00\xD8" "b\0", 8));
  TAutoStringList L;
  L.LoadFromFile(P);
  EXPECT_EQ(L.Get(0), "a\xEF\xBF\xBD" "b");
}

TEST_F(AutoStringListFileTest, LoadFailuresLeaveTheListUnchanged) {
  TAutoStringList L;
  L.Add("kept");
  EXPECT_THROW(L.LoadFromFile((Dir / "missing.txt").string()), EFOpenError);
  EXPECT_THROW(L.LoadFromFile(Dir.string()), EFOpenError);  // a folder
  // A pipe without a writer and an endless device: refused, never waited on.
  ASSERT_EQ(::mkfifo((Dir / "fifo").c_str(), 0600), 0);
  EXPECT_THROW(L.LoadFromFile((Dir / "fifo").string()), EFOpenError);
  EXPECT_THROW(L.LoadFromFile("/dev/zero"), EFOpenError);
  // System calls end a path at the zero byte and would open the existing file "short", so such a
  // name has to be refused before that.
  EXPECT_THROW(L.LoadFromFile(Write("short", "x") + std::string(1, '\0') + "more"), EFOpenError);
  // The mark announces UTF-8, but the byte FF cannot occur in it, so decoding fails after the file
  // was opened.
  EXPECT_THROW(L.LoadFromFile(Write("bad.txt", "\xEF\xBB\xBF" "a\xFF")), EEncodingError);
  EXPECT_EQ(Lines(L), (TLines{"kept"}));
  EXPECT_EQ(L.GetEncoding(), TTextEncoding::None);
  // Saving does not create the parent folder.
  EXPECT_THROW(L.SaveToFile((Dir / "no" / "such.txt").string()), EFCreateError);
}

TEST(AutoStringListTest, StreamsHonourEncodingAndByteOrderMark) {
  TAutoStringList L;
  L.Add("é");
  std::ostringstream Plain;
  L.SaveToStream(Plain);  // nothing loaded: ANSI
  EXPECT_EQ(Plain.str(), "\xE9\r\n");

  std::ostringstream Utf8;
  L.SaveToStream(Utf8, TTextEncoding::Utf8);
  EXPECT_EQ(Utf8.str(), "\xEF\xBB\xBF\xC3\xA9\r\n");
  // Affects only the mark; the text is still encoded as UTF-8.
  L.SetWriteBOM(false);
  std::ostringstream NoBom;
  L.SaveToStream(NoBom, TTextEncoding::Utf8);
  EXPECT_EQ(NoBom.str(), "\xC3\xA9\r\n");

  std::istringstream In("x\xE9\ny");
  L.LoadFromStream(In);
  EXPECT_EQ(Lines(L), (TLines{"xé", "y"}));
  EXPECT_EQ(L.GetEncoding(), TTextEncoding::Ansi);
}

TEST(AutoStringListTest, SharedHandleSharesOneList) {
  // The handle is a shared pointer, so copying it gives a second owner of the same list and not a
  // second list.
  IAutoStringList A = std::make_shared<TAutoStringList>(dupIgnore, true);
  IAutoStringList B = A;
  B->Add("R+");
  EXPECT_EQ(A->IndexOf("r+"), 0);
  TAutoStringList Other;
  Other.Add("q");
  A->SetStringList(Other);
  EXPECT_EQ(Lines(*B), (TLines{"q"}));
  // SetStringList takes over the unsorted state of the other list along with its items.
  EXPECT_FALSE(B->GetSorted());
}

}  // namespace
}  // namespace kiv
