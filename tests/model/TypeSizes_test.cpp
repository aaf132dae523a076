// Sizes of types on the compiler targets.
#include "model/TypeSizes.h"

#include <gtest/gtest.h>

#include "model/AnalysisGlobals.h"
#include "model/RefsDoubles.h"

using namespace kiv;
using namespace kivtest;

namespace {

TEST(TypeSizes, ExtendedAndKindTablesAtTargetBoundaries) {
  const std::pair<int, int> extended[] = {
      {0, 0},   {1, 0},   {2, 10},  {18, 10}, {19, 8},   {20, 0},  {21, 10}, {28, 16}, {91, 0},
      {94, 16}, {106, 16}, {117, 16}, {118, 10}, {119, 8}, {124, 16}, {126, 16}, {127, 0},
  };
  for (const auto& [target, size] : extended) EXPECT_EQ(ExtendedSize(static_cast<TCompilerTarget>(target)), size) << target;

  const struct {
    int Kind, Target, Size;
  } kinds[] = {
      {ktPointer, 1, 4},        {ktPointer, 0, 4},   {ktPointer, 119, 8},      {ktDispInterface, 119, 8},
      {ktInterface, 118, 4},    {ktByteBool, 119, -1}, {ktShortString, 119, 1}, {ktExtended, 124, 16},
      {ktExtended, 127, 0},     {ktReal48, 2, 6},    {ktEnum + 128, 2, 1},     {ktWordBool, 2, 2},
      {ktVariant, 119, -1},     {50, 119, -1},       {ktUnknown, 119, -1},     {ktRecord, 119, -1},
  };
  for (const auto& c : kinds)
    EXPECT_EQ(TypeKindSize(c.Kind, static_cast<TCompilerTarget>(c.Target)), c.Size) << c.Kind << " " << c.Target;
}

TEST(TypeSizes, PredefinedTypesByIdentityAndTarget) {
  const struct {
    const char* Name;
    uint8_t Kind;
    int Target, Size;
  } cases[] = {
      {"LongInt", ktInt32, 119, 4},   {"LongInt", ktInt32, 124, 8},  {"LongWord", ktUInt32, 125, 8},
      {"LongInt", ktInt32, 96, 4},    {"LongInt", ktInt32, 2, 4},
      // The 16-bit targets: LongInt stays a 32-bit integer.
      {"LongInt", ktInt32, 0, 4},     {"LongWord", ktUInt32, 1, 4},
      {"Char", ktWideChar, 14, 1},    {"Char", ktWideChar, 15, 2},   {"Pointer", ktPointer, 1, 2},
      {"Pointer", ktPointer, 2, 4},   {"NativeInt", ktInt64, 119, 8}, {"Extended", ktExtended, 124, 16},
      {"Integer", ktInt32, 119, 4},   {"Real48", ktReal48, 119, 6},  {"ByteBool", ktByteBool, 119, 1},
      {"UnicodeString", ktUnicodeString, 0, 2},
  };
  for (const auto& c : cases) {
    TRefsRun R(static_cast<TCompilerTarget>(c.Target));
    TPascalType* t = R.Predef(c.Name, c.Kind);
    EXPECT_EQ(ElementTypeSize(t, static_cast<TCompilerTarget>(c.Target)), c.Size) << c.Name << " " << c.Target;
    int32_t size = 0;
    EXPECT_TRUE(GetTypeSize(static_cast<TCompilerTarget>(c.Target), t, c.Kind, size));
    EXPECT_EQ(size, c.Size);
  }
  // A source type that only shares the name is no basic type.
  TRefsRun R(119);
  R.Predef("LongInt", ktInt32);
  TPascalType* own = R.Type("LongInt", ktInt64);
  EXPECT_EQ(ElementTypeSize(own, 119), -1);
  int32_t size = 0;
  EXPECT_TRUE(GetTypeSize(119, own, ktInt64, size));
  EXPECT_EQ(size, 8);
}

TEST(TypeSizes, StructuredTypes) {
  TRefsRun R(2);
  R.Predef("Integer", ktInt32);
  TPascalType* word = R.Predef("Word", ktUInt16);
  EXPECT_EQ(ElementTypeSize(R.Type("TThing", ktClass), 2), 4);
  EXPECT_EQ(ElementTypeSize(R.Type("IThing", ktInterface), 0), 2);
  TPascalType* en = R.Type("TColor", ktEnum);
  EXPECT_EQ(ElementTypeSize(en, 2), 1);

  TPascalType* rec = R.Type("TRec", ktRecord);
  R.Field("A", rec, word);
  R.Field("B", rec, word);
  EXPECT_EQ(ElementTypeSize(rec, 2), 4);

  // Two records that contain each other (malformed source) end with an
  // answer: neither has a size.
  TPascalType* a = R.Type("TA", ktRecord);
  TPascalType* b = R.Type("TB", ktRecord);
  R.Field("ToB", a, b);
  R.Field("ToA", b, a);
  R.Field("W", a, word);
  EXPECT_EQ(ElementTypeSize(a, 2), -1);
  EXPECT_EQ(ElementTypeSize(b, 2), -1);

  // Twenty-eight levels of records that each hold two of the level below:
  // every record is sized once per question, not once per path (2^28 paths).
  TPascalType* level = R.Type("TLevel0", ktRecord);
  R.Field("W", level, word);
  for (int i = 1; i <= 28; ++i) {
    TPascalType* outer = R.Type("TLevel" + std::to_string(i), ktRecord);
    R.Field("A", outer, level);
    R.Field("B", outer, level);
    level = outer;
  }
  EXPECT_EQ(ElementTypeSize(level, 2), 2 << 28);

  // A set takes a byte for each eight of its values (three bytes round up
  // to four), the size SizeOf and a cast of it both read: set of 0..39 is
  // five bytes, not eight.
  const std::pair<int, int> sets[] = {{1, 1},  {8, 1},  {9, 2},  {16, 2}, {17, 4}, {24, 4},
                                      {32, 4}, {33, 5}, {40, 5}, {64, 8}, {65, 9}, {80, 10}};
  for (const auto& [members, size] : sets) {
    TPascalType* set = R.Type("TSet", ktSet);
    for (int i = 0; i < members; ++i) set->Members.Add(en);
    EXPECT_EQ(SetTypeSize(set), size) << members;
    int32_t got = 0, align = 0;
    EXPECT_TRUE(GetTypeSize(2, set, ktSet, got));
    EXPECT_EQ(got, size) << members;
    EXPECT_TRUE(TypeLayout(set, ktSet, 2, got, align));
    EXPECT_EQ(got, size) << members;
  }
  // A set of a byte-sized predefined ordinal holds all 256 values; one of a
  // named enumeration is sized by the enumeration's values; one whose range
  // is not known has no size.
  TPascalType* many = R.Type("TMany", ktEnum);
  for (int i = 0; i < 20; ++i) many->Members.Add(en);
  const std::pair<TPascalType*, int> bases[] = {
      {R.Predef("AnsiChar", ktAnsiChar), 32}, {R.Predef("Byte", ktUInt8), 32}, {R.Predef("WideChar", ktWideChar), 32},
      {many, 4}, {R.Predef("Word", ktUInt16), -1}, {nullptr, -1}};
  for (const auto& [base, size] : bases) {
    TPascalType* set = R.Type("TBaseSet", ktSet);
    set->BaseType = base;
    EXPECT_EQ(SetTypeSize(set), size) << (base != nullptr ? base->GetDisplayName() : "none");
    int32_t got = 0;
    EXPECT_EQ(GetTypeSize(2, set, ktSet, got), size > 0);
  }
  int32_t got = 7;
  EXPECT_FALSE(GetTypeSize(2, nullptr, ktVariant, got));
  EXPECT_EQ(got, -1);
}

}  // namespace
