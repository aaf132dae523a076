// The basic types of every compiler target and the kinds of untyped integer
// literals.
#include "predefined/BasicTypes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/TypeKinds.h"
#include "predefined/PredefinedRun.h"

namespace kivtest {
namespace {

// The twelve sets of basic types: how many each declares, and its targets.
struct TSet {
  char Letter;
  int Count;
  std::vector<int> Targets;
};

// The lists share no target and together cover 13 to 127, which the first test checks. A new
// target therefore goes into exactly one list, and the test's bounds move with it.
const TSet kSets[] = {
    {'A', 38, {13}},
    {'B', 34, {14}},
    // From 10.4 on, the mobile compilers declare the ANSI, short and wide string
    // types as the desktop ones do: their 32-bit targets take C, their 64-bit L.
    {'C', 39, {15, 16, 17, 18, 20, 21, 23, 26, 29, 31, 35, 37, 41, 43, 47, 49, 54, 56, 61, 63, 68, 70, 76, 78, 86, 88,
               89, 91, 92, 96, 98, 99, 102, 107, 109, 110, 113, 118, 122}},
    {'D', 39, {19, 22, 30, 36, 42, 48, 55, 62, 69, 77, 87, 97, 108, 119, 127}},
    {'E', 39, {24}},
    {'F', 39, {25}},
    {'G', 33, {27, 28, 32, 38, 44, 50, 57, 64, 71, 79}},
    {'H', 33, {33, 34, 39, 40, 45, 46, 52, 53, 59, 60, 66, 67, 73, 74, 81, 82}},
    {'I', 33, {51, 58, 65, 72, 80}},
    {'J', 39, {75, 84, 94, 104, 115, 124}},
    {'K', 33, {83}},
    {'L', 39, {85, 90, 93, 95, 100, 101, 103, 105, 106, 111, 112, 114, 116, 117, 120, 121, 123, 125, 126}},
};

// Name, kind and base type name of each basic type of a target, in order.
std::vector<std::string> BasicTypes(int Target) {
  // The run and its builder live only for this call, so the result is plain text that outlasts
  // them and can be compared between targets.
  TPredefinedRun R(Target);
  TPredefinedBuilder B(R.G);
  std::vector<std::string> Out;
  // An empty result means that the target was refused. The checks for targets 12 and 128 rest on
  // this.
  if (!DeclareBasicTypesOfTarget(B, Target)) return Out;
  for (const TAbsElement* E : R.G.List(slTypes).Items) {
    const TPascalType* T = AsType(E);
    // A type without a base gives "Byte 41", one with a base "PChar 32 WideChar 47". The name ends
    // at the first space, which the lookup by name further down relies on.
    Out.push_back(T->GetName() + " " + std::to_string(T->PasTypeKind) +
                  (T->BaseType ? " " + T->BaseType->GetName() + " " + std::to_string(T->BaseTypeKind) : ""));
    EXPECT_TRUE(T->HasFlag(efIntrinsic));
    // Looking the type up by its lower-case name must lead back to the same element, so two types
    // of one target cannot share a name that differs only in case.
    EXPECT_EQ(PredefinedType(R.G, TPredefinedRun::Lower(T->GetName())), T);
  }
  // Equal sizes rule out register entries beyond the listed types. A failure here or in the loop
  // is reported against the test that called the helper.
  EXPECT_EQ(R.G.PredefinedTypeRegister.Types.size(), Out.size());
  return Out;
}

TEST(BasicTypes, EveryTargetDeclaresTheTypesOfItsSet) {
  std::map<int, char> SetOf;
  for (const TSet& S : kSets) {
    // The first target of a set serves as the model for the rest, so no list may be empty.
    const std::vector<std::string> First = BasicTypes(S.Targets.front());
    EXPECT_EQ(static_cast<int>(First.size()), S.Count) << S.Letter;
    for (int t : S.Targets) {
      // emplace reports false for a key it already holds, so a target that stands in two sets, or
      // twice in one, fails here.
      EXPECT_TRUE(SetOf.emplace(t, S.Letter).second) << t;
      // This compares names, kinds, bases and order, not just the count: two targets with 39 types
      // each still belong to different sets if one kind differs.
      EXPECT_EQ(BasicTypes(t), First) << "target " << t << " of set " << S.Letter;
    }
  }
  // Targets 0 to 12 must be in no set and 13 to 127 in one. A target left out of the table shows
  // up here, as the loop above sees only listed ones.
  for (int t = 0; t < 128; ++t) EXPECT_EQ(SetOf.count(t), t >= 13 ? 1u : 0u) << t;
  EXPECT_TRUE(BasicTypes(12).empty());
  EXPECT_TRUE(BasicTypes(128).empty());
}

TEST(BasicTypes, TheFullSetInDeclarationOrder) {
  // Target 118 is in set C, so this list fixes the content of that whole set. The 35 types without
  // a base come first in alphabetical order, apart from Pointer, which stands among the pointer
  // types at the end. WideChar and AnsiChar precede the pointers that name them as base.
  const std::vector<std::string> Expected = {
      "AnsiChar 1",     "AnsiString 2", "Boolean 5",     "Byte 41",       "ByteBool 5",
      "Cardinal 43",    "Char 47",      "Comp 19",       "Currency 19",   "Double 19",
      "Extended 19",    "Int64 23",     "Integer 22",    "LongBool 5",    "LongInt 22",
      "LongWord 43",    "NativeInt 22", "NativeUInt 43", "OleVariant 28", "OpenString 2",
      "Real 19",        "Real48 19",    "ShortInt 20",   "ShortString 37", "Single 19",
      "SmallInt 21",    "Text 17",      "TextFile 17",   "UInt64 44",     "UnicodeString 45",
      "Variant 46",     "WideChar 47",  "WideString 48", "Word 42",       "WordBool 5",
      "PAnsiChar 29 AnsiChar 1",        "PChar 32 WideChar 47",          "Pointer 30",
      "PWideChar 32 WideChar 47",
  };
  EXPECT_EQ(BasicTypes(118), Expected);
}

TEST(BasicTypes, DifferencesBetweenTheSets) {
  struct TCase {
    int Target;
    std::string_view Name;
    std::string_view Declared;  // "Name kind [base basekind]"; empty: not declared
  };
  // Read the numbers against the full list above: 23 is the kind of Int64 and 44 that of UInt64.
  // Target 97 thus widens NativeInt but keeps LongInt at 22, while 104, 105 and 123 widen both.
  const TCase Cases[] = {
      {13, "Char", "Char 1"},
      {13, "PChar", "PChar 29 AnsiChar 1"},
      {13, "UnicodeString", ""},
      {14, "Variant", ""},
      {14, "Currency", ""},
      {14, "Comp", ""},
      {24, "PChar", "PChar 32 WideChar 47"},
      {25, "PChar", "PChar 32 WideChar 47"},
      {123, "PChar", "PChar 32 WideChar 47"},
      {25, "PWideChar", "PWideChar 32 WideChar 47"},
      {25, "NativeInt", "NativeInt 23"},
      {97, "NativeInt", "NativeInt 23"},
      {97, "LongInt", "LongInt 22"},
      {105, "NativeInt", "NativeInt 23"},
      {122, "NativeInt", "NativeInt 22"},
      {123, "NativeUInt", "NativeUInt 44"},
      {105, "LongInt", "LongInt 23"},
      {105, "LongWord", "LongWord 44"},
      {104, "NativeUInt", "NativeUInt 44"},
      {104, "LongInt", "LongInt 23"},
      {90, "OleVariant", "OleVariant 28"},
      {90, "AnsiString", "AnsiString 2"},
      {82, "AnsiString", ""},
      {100, "OleVariant", "OleVariant 28"},
      {122, "PAnsiChar", "PAnsiChar 29 AnsiChar 1"},
      {82, "PAnsiChar", ""},
      {122, "LongInt", "LongInt 22"},
      {123, "LongInt", "LongInt 23"},
  };
  for (const TCase& C : Cases) {
    std::string Found;
    // The whole first word is compared, so "PChar" does not match "PAnsiChar". If no type matches,
    // Found stays empty and equals the empty text of an undeclared case.
    for (const std::string& T : BasicTypes(C.Target))
      if (T.substr(0, T.find(' ')) == C.Name) Found = T;
    EXPECT_EQ(Found, C.Declared) << "target " << C.Target;
  }
  EXPECT_EQ(BasicTypes(127), BasicTypes(119));
}

TEST(BasicTypes, AMissingBasicTypeLeavesItsRegisterEntryEmpty) {
  TPredefinedRun R(82);
  // The lookups below read the register that this build fills, so the test stops here if the build
  // fails.
  ASSERT_TRUE(R.Build());
  EXPECT_EQ(PredefinedType(R.G, "ansistring"), nullptr);
  EXPECT_NE(PredefinedType(R.G, "unicodestring"), nullptr);
  // The register is cleared by the next step of the same run.
  R.Step->DeclareBasicTypes();
  EXPECT_EQ(R.G.PredefinedTypeRegister.RootClass, nullptr);
  EXPECT_EQ(R.G.PredefinedTypeRegister.Self, nullptr);
}

TEST(BasicTypes, IntegerLiteralKinds) {
  struct TCase {
    const char* Text;
    uint8_t Kind;
  };
  // The narrowest kind that holds the value wins, the signed one first at each width: 127 is Int8,
  // 128 is UInt8 and 256, written $100, is Int16. Hexadecimal text with the top bit of 64 set
  // gives Int64, though the same value in decimal gives UInt64. The negated $FFFFFFFFFFFFFFFF fits
  // Int8 because it wraps to 1 in 64 bits. Text that is no number, or has 17 hexadecimal digits,
  // gives UInt64.
  const TCase Cases[] = {
      {"0", ktInt8},
      {"127", ktInt8},
      {"-128", ktInt8},
      {"128", ktUInt8},
      {"200", ktUInt8},
      {"255", ktUInt8},
      {"-129", ktInt16},
      {"-200", ktInt16},
      {"40000", ktUInt16},
      {"65535", ktUInt16},
      {"65536", ktInt32},
      {"-32769", ktInt32},
      {"2147483648", ktUInt32},
      {"4294967295", ktUInt32},
      {"4294967296", ktInt64},
      {"-2147483649", ktInt64},
      {"9223372036854775807", ktInt64},
      {"-9223372036854775808", ktInt64},
      {"9223372036854775808", ktUInt64},
      {"18446744073709551615", ktUInt64},
      {"$FF", ktUInt8},
      {"$ff", ktUInt8},
      {"$100", ktInt16},
      {"$FFFFFFFF", ktUInt32},
      {"$FFFFFFFFFFFFFFFF", ktInt64},
      {"$8000000000000000", ktInt64},
      {"-$FFFFFFFFFFFFFFFF", ktInt8},
      {"+5", ktInt8},
      {"", ktUInt64},
      {"-", ktUInt64},
      {"$", ktUInt64},
      {"12a", ktUInt64},
      {"$1FFFFFFFFFFFFFFFF", ktUInt64},
      {" 5", ktUInt64},
  };
  // The quotes in the message keep the empty text and the one with a leading blank recognisable in
  // a failure.
  for (const TCase& C : Cases) EXPECT_EQ(TypeOfIntegerLiteral(C.Text), C.Kind) << '"' << C.Text << '"';
}

}  // namespace
}  // namespace kivtest
