// Property declarations: array and default properties, accessors and their
// references, the index mark, redeclarations, class properties (also in
// records), owners of any kind, and the checks of the specifiers.
#include <gtest/gtest.h>

#include <string>

#include "parser/DeclaredSnippet.h"

namespace kivtest {
namespace {

// Three tests parse this text, each in a run of its own, and find members by name, so a renamed
// member has to be renamed there too. Name2 pairs an index with a field, and TDesc.Tag writes no
// type.
const char* const kClasses =
    "type\n"
    "  TItem = class\n  end;\n"
    "  TBase = class\n"
    "  private\n"
    "    FCount: Integer;\n"
    "    FName: string;\n"
    "    function GetItem(Index: Integer): TItem;\n"
    "    function GetCell(Col, Row: Integer): TItem;\n"
    "    procedure SetCount(Value: Integer);\n"
    "    function GetName(Index: Integer): string;\n"
    "    function IsStored: Boolean;\n"
    "    class function GetInstance: TBase; static;\n"
    "  public\n"
    "    property Items[Index: Integer]: TItem read GetItem; default;\n"
    "    property Count: Integer read FCount write SetCount stored IsStored default 0;\n"
    "    property Name: string index 3 read GetName;\n"
    "    property Name2: string index 4 read FName;\n"
    "    property Tag: Integer read FCount;\n"
    "    property Cells[Col, Row: Integer]: TItem read GetCell;\n"
    "    class property Instance: TBase read GetInstance;\n"
    "  end;\n"
    "  TDesc = class(TBase)\n"
    "  published\n"
    "    property Tag;\n"
    "  end;\n"
    "  TRec = record\n"
    "    class var FMax: Integer;\n"
    "    class property Max: Integer read FMax;\n"
    "  end;";

// The tests run left to right, so a null element or one without references gives false before the
// last reference is asked for.
bool LastRefHasFlag(const TAbsBaseElement* E, TRefFlag Flag) {
  return E != nullptr && E->RefCount() > 0 && E->GetLastRef().Flags.Has(Flag);
}

TEST(Properties, ArrayAndDefaultProperty) {
  TDeclaredSnippet S;
  ASSERT_TRUE(S.Parse(Program(kClasses))) << S.Error;
  TPascalType* Base = S.Type("TBase");
  auto* Items = static_cast<TPascalProperty*>(S.Member(Base, "Items"));
  ASSERT_NE(Items, nullptr);
  // The index parameter makes the property itself an array; TItem, written after the colon, is its
  // element type and sits in BaseType.
  EXPECT_EQ(Items->PasTypeKind, ktArrayStat);
  EXPECT_EQ(Items->BaseType, S.Type("TItem"));
  EXPECT_EQ(Items->ReadObj, S.Member(Base, "GetItem"));
  // No statement in the snippet calls GetItem: the read clause alone is enough to mark it as
  // called for its value.
  EXPECT_TRUE(Items->ReadObj->HasFlag(efCalledAsFunc));
  // The bare "default" after Items gives this bit, while the "default 0" of Count gives
  // drDefaultValue, checked in the next test.
  EXPECT_TRUE(Items->HasDirective(drDefaultProp));
  EXPECT_EQ(Base->DefaultProperty, Items);
}

TEST(Properties, AccessorsAndSpecifiers) {
  TDeclaredSnippet S;
  ASSERT_TRUE(S.Parse(Program(kClasses))) << S.Error;
  TPascalType* Base = S.Type("TBase");
  auto* Count = static_cast<TPascalProperty*>(S.Member(Base, "Count"));
  ASSERT_NE(Count, nullptr);
  EXPECT_EQ(Count->ReadObj, S.Member(Base, "FCount"));
  EXPECT_EQ(Count->WriteObj, S.Member(Base, "SetCount"));
  // Count and Tag both name FCount in their read clauses, and only the last recorded reference is
  // looked at.
  EXPECT_TRUE(LastRefHasFlag(S.Member(Base, "FCount"), TRefFlag::PropDeclaration));
  for (int Bit : {drRead, drWrite, drStored, drDefaultValue}) EXPECT_TRUE(Count->HasDirective(Bit)) << Bit;
  EXPECT_EQ(Count->PasType, S.Predefined("Integer"));

  // With an index, only a method reads the property, never a field.
  EXPECT_EQ(static_cast<TPascalProperty*>(S.Member(Base, "Name"))->ReadObj, S.Member(Base, "GetName"));
  // FName exists and has the property's type, so index 4 is what leaves ReadObj null; Count, with
  // no index, does get its field.
  EXPECT_EQ(static_cast<TPascalProperty*>(S.Member(Base, "Name2"))->ReadObj, nullptr);
  EXPECT_EQ(static_cast<TPascalProperty*>(S.Member(Base, "Cells"))->ReadObj, S.Member(Base, "GetCell"));
}

TEST(Properties, RedeclarationAndClassProperties) {
  TDeclaredSnippet S;
  ASSERT_TRUE(S.Parse(Program(kClasses))) << S.Error;
  const auto* Inherited = AsTyped(S.Member(S.Type("TBase"), "Tag"));
  const auto* Redeclared = AsTyped(S.Member(S.Type("TDesc"), "Tag"));
  ASSERT_NE(Redeclared, nullptr);
  // "property Tag;" in TDesc names no type, so both the type and its kind must come from
  // TBase.Tag.
  EXPECT_EQ(Redeclared->PasType, Inherited->PasType);
  EXPECT_EQ(Redeclared->PasTypeKind, Inherited->PasTypeKind);
  EXPECT_TRUE(S.Member(S.Type("TBase"), "Instance")->IsClassProperty());
  EXPECT_FALSE(S.Member(S.Type("TBase"), "Count")->IsClassProperty());
  EXPECT_TRUE(S.Member(S.Type("TRec"), "Max")->IsClassProperty()) << "records keep the class-property mark";
}

// A property whose owner is of a kind no property reader expects (a
// forward class completed as a record) is still made and filed.
TEST(Properties, OwnerOfAnyKind) {
  // Whether this source parses without an error is left open: the result of Parse isn't checked,
  // and the error text only shows up if P is missing.
  TDeclaredSnippet S;
  S.Parse(Program("type\n  TFoo = class;\n  TFoo = record\n    F: Integer;\n    property P: Integer read F;\n  end;"));
  EXPECT_NE(S.Member(S.Type("TFoo"), "P"), nullptr) << S.Error;
}

}  // namespace
}  // namespace kivtest
