// The texts findings print: declarations, kinds, visibilities and source lines.
#include "model/FindingTexts.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "model/AnalysisGlobals.h"
#include "model/RefsDoubles.h"

using namespace kiv;
using namespace kivtest;

namespace {

// Builds one element per way a type can be known: a resolved type gives its name, as in "Count :
// Integer", and an element with just a kind gets the kind's text, as in "Flag : Boolean".
TEST(FindingTexts, DeclarationTexts) {
  TRefsRun R;
  TPascalType* integer = R.Predef("Integer", ktInt32);
  TPascalType* alias = R.Type("TCount", ktInt32);
  alias->SetPasType(integer);
  TPascalType* simple = R.Type("TSimple", ktSimple);
  TPascalType* rec = R.Type("TRec", ktRecord);
  TPascalConstant* c = R.G.Pools.TakePascalConstant("Max", TLoc{0, 2}, efInterfaced_Scope, ktInt64);
  TPascalVariable* v = R.Var("Count", integer);
  TPascalVariable* untyped = R.Var("Flag");
  untyped->PasTypeKind = ktBoolean;
  const std::pair<TAbsElement*, const char*> cases[] = {
      {alias, "TCount = Integer"},   {simple, "TSimple"},   {rec, "TRec = Record"},
      {c, "Max : Signed 64-bit Integer"}, {v, "Count : Integer"}, {untyped, "Flag : Boolean"},
  };
  for (const auto& [element, text] : cases) {
    std::string got;
    GetElementDeclText(element, got);
    EXPECT_EQ(got, text);
  }
  // A record written in place has only the parser's internal name, shown
  // neither for a variable nor for a typed constant.
  TPascalType* hidden = R.Type("@Anonymous", ktRecord);
  TPascalVariable* anon = R.Var("Anon", hidden);
  TPascalConstant* placed = R.G.Pools.TakePascalConstant("Placed", TLoc{0, 3}, efInterfaced_Scope, ktRecord);
  placed->SetPasType(hidden);
  // The casts give the braced list one element type; without them the two pointer types differ and
  // the loop does not compile.
  for (const TAbsElement* element : {static_cast<const TAbsElement*>(anon), static_cast<const TAbsElement*>(placed)}) {
    std::string got;
    GetElementDeclText(element, got);
    EXPECT_EQ(got, element->GetDisplayName());
  }
}

TEST(TypeTexts, KindAndVisibility) {
  // Codes with 128 added expect the text of the low seven bits: 255 - 128 is 127, and both give
  // "<Untyped>".
  const std::pair<int, const char*> kinds[] = {
      {0, "Simple (unknown)"}, {29, "Pointer"},  {30, "Pointer"},   {32, "Pointer"}, {31, "Procedure Type"},
      {49, "WordBool"},        {50, "<Untyped>"}, {127, "<Untyped>"}, {128 + 5, "Boolean"}, {255, "<Untyped>"},
  };
  for (const auto& [kind, text] : kinds) EXPECT_EQ(TypeKindText(kind), text) << kind;
  // 28 and 37 lie just outside the named values and give an empty text, not a placeholder.
  const std::pair<int, const char*> visibilities[] = {
      {28, ""}, {29, "Private"}, {30, "Strict Private"}, {32, "Strict Protected"}, {36, "Public/Published"},
      {37, ""}, {128 + 33, "Public"},
  };
  for (const auto& [flag, text] : visibilities) EXPECT_EQ(VisibilityText(flag), text) << flag;
}

TEST(FindingTexts, SourceExcerptAndModuleLines) {
  TRefsRun R;
  R.Lined->Lines[0] = {"unit Unit1;", "", "  interface  ", "uses X;", "implementation"};
  std::string text;
  SourceExcerpt(R.G, TLoc{0, 3}, text);
  // Line numbers start at 1 and are padded to six columns. The blank line keeps its number, and
  // the spaces around "interface" stay as they are.
  EXPECT_EQ(text, "...\r\n1     unit Unit1;\r\n2     \r\n3       interface  \r\n4     uses X;\r\n...");
  // Lines that cannot be read end the excerpt.
  SourceExcerpt(R.G, TLoc{0, 12}, text);
  EXPECT_EQ(text, "...\r\n3       interface  \r\n4     uses X;\r\n5     implementation\r\n...");
  // The test sets lines for module 0 alone, so module 2 yields just the frame. The same string is
  // passed each time, so every call has to replace the previous text.
  SourceExcerpt(R.G, TLoc{2, 0}, text);
  EXPECT_EQ(text, "...\r\n...");
  // Positions at the ends of the integer range give the frame alone.
  for (int32_t position : {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    SourceExcerpt(R.G, TLoc{0, position}, text);
    EXPECT_EQ(text, "...\r\n...");
  }

  TStringList lines;
  AddModuleLines(R.G, lines, 0, 0, 20);
  // Five source lines give four entries: unlike the excerpt, this call drops the blank line and
  // trims the spaces around "interface".
  ASSERT_EQ(lines.GetCount(), 4);
  EXPECT_EQ(lines.Get(1), "interface");
  EXPECT_EQ(lines.Get(3), "implementation");
}

}  // namespace
