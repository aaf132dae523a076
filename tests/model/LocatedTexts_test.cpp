// Texts with the locations where they were seen.
#include "model/LocatedTexts.h"

#include <gtest/gtest.h>

#include "model/RefsDoubles.h"

using namespace kiv;
using namespace kivtest;

namespace {

std::vector<std::string> Texts(const TStringLocArray& A) {
  std::vector<std::string> out;
  for (const TStringLoc& e : A.Strings()) out.push_back(e.Text);
  return out;
}

// The same additions go to a list that keeps the order of arrival and to one that sorts.
// AddWithLoc returns the index where the entry landed, so "BETA" gives 2: "Alpha" is 0 and the
// equal "beta" is 1.
TEST(StringLocArray, UnsortedKeepsOrderSortedIgnoresCase) {
  TStringLocArray plain(false);
  EXPECT_EQ(plain.AddWithLoc("b", TLoc{0, 1}), 0);
  EXPECT_EQ(plain.AddWithLoc("A", TLoc{0, 2}), 1);
  EXPECT_EQ(plain.AddWithLine("c", 7), 2);
  EXPECT_EQ(Texts(plain), (std::vector<std::string>{"b", "A", "c"}));
  TLoc loc;
  plain.GetLoc(2, loc);
  // AddWithLine took a bare line number, which is stored as position 7 of module 0.
  EXPECT_EQ(loc, (TLoc{0, 7}));

  TStringLocArray sorted(true);
  sorted.AddWithLoc("beta", TLoc{0, 1});
  sorted.AddWithLoc("Alpha", TLoc{0, 2});
  EXPECT_EQ(sorted.AddWithLoc("BETA", TLoc{0, 3}), 2);  // duplicates kept, after the equal one
  sorted.AddWithLoc("gamma", TLoc{0, 4});
  EXPECT_EQ(Texts(sorted), (std::vector<std::string>{"Alpha", "beta", "BETA", "gamma"}));

  // Put overwrites in place without sorting again, so "Zed" stays at index 0 ahead of "beta".
  sorted.Put(0, "Zed");
  sorted.SetLoc(0, TLoc{2, 9});
  std::string text;
  sorted.Get(0, text);
  EXPECT_EQ(text, "Zed");
  sorted.Delete(0);
  EXPECT_EQ(sorted.Count(), 3);
  // TextAtLine matches the stored position, not an index: "BETA" was added at position 3. A
  // position that no entry has gives an empty text.
  sorted.TextAtLine(3, text);
  EXPECT_EQ(text, "BETA");
  sorted.TextAtLine(99, text);
  EXPECT_EQ(text, "");
  sorted.Clear();
  EXPECT_EQ(sorted.Count(), 0);
}

// Modules 0 and 2 both include "Common.inc" at their lines 10 and 20.
class TIncludingModules : public TLinedModules {
 public:
  std::string ModuleNameOfLoc(const TLoc& Loc) const override {
    if (IncludeLine(Loc) > 0) return "Common.inc";
    return ModuleNameByIndex(Loc.ModIdx);
  }
  int32_t LineNumberOfLoc(const TLoc& Loc) const override {
    const int32_t inc = IncludeLine(Loc);
    return inc > 0 ? inc : Loc.Position + 1;
  }

 private:
  // Gives the 1-based line inside the include, or 0 for a location outside it. Five positions
  // belong to each include, so module 0 position 11 gives 11 - 10 + 1 = 2.
  int32_t IncludeLine(const TLoc& Loc) const {
    const int32_t start = Loc.ModIdx == 0 ? 10 : (Loc.ModIdx == 2 ? 20 : -1);
    return start >= 0 && Loc.Position >= start && Loc.Position < start + 5 ? Loc.Position - start + 1 : 0;
  }
};

TEST(StringLocArray, TextAndFileLine) {
  TIncludingModules modules;
  modules.Names = {"Unit1", "System", "Unit2"};
  TStringLocArray a(false);
  a.AddWithLoc("{$R+}", TLoc{0, 3});
  a.AddWithLoc("{$WARNINGS OFF}", TLoc{0, 11});  // line 2 of Common.inc
  EXPECT_EQ(a.IndexOfTextAndLine("{$warnings off}", TLoc{2, 21}, modules), 1);
  EXPECT_EQ(a.IndexOfTextAndLine("{$warnings off}", TLoc{2, 22}, modules), -1);
  EXPECT_EQ(a.IndexOfTextAndLine("{$R+}", TLoc{0, 3}, modules), 0);
  EXPECT_EQ(a.IndexOfTextAndLine("{$R+}", TLoc{2, 3}, modules), -1);  // Unit2, not Unit1
}

}  // namespace
