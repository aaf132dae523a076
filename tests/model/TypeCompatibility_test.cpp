// Whether values and types fit one another: ranges, assignable kinds, the
// portability of stored values.
#include "model/TypeCompatibility.h"

#include <gtest/gtest.h>

#include <limits>

#include "model/AnalysisGlobals.h"
#include "model/RefsDoubles.h"

using namespace kiv;
using namespace kivtest;

namespace {

// Checks two questions about Pascal values: whether an integer or a kind goes into a destination
// kind, and whether a stored value goes into a type without loss on a compiler target. Each test
// builds a TRefsRun that supplies the types and variables it asks about. The second test needs two
// runs, because its answers change with the target.
TEST(TypeRanges, ValuesAndKinds) {
  TRefsRun R;
  // The rows sit beside the limits: 4294967295 is the last value a ktUInt32 holds, 4294967296 the
  // first it does not. Value is a signed 64-bit number, so for ktUInt64 only a negative one can be
  // out of range.
  const struct {
    uint8_t Kind;
    int64_t Value;
    bool Out;
  } ranges[] = {
      {ktInt8, -128, false},         {ktInt8, 128, true},           {ktUInt32, 4294967295LL, false},
      {ktUInt32, 4294967296LL, true}, {ktUInt64, -1, true},          {ktUInt64, 4294967296LL, false},
      {ktInt64, std::numeric_limits<int64_t>::min(), false},          {ktDouble, 1LL << 40, false},
      {ktInt32, -2147483649LL, true}, {ktUInt16, 65536, true},
  };
  for (const auto& c : ranges) {
    EXPECT_EQ(IsOutOfKindRange(c.Kind, c.Value), c.Out) << int(c.Kind) << " " << c.Value;
    TPascalVariable* v = R.Var("V");
    v->PasTypeKind = c.Kind;
    EXPECT_EQ(IntegerValueFitsType(v, c.Value), IsIntegerKind(c.Kind) && !c.Out);
  }
  // An array asks its element kind.
  TPascalVariable* arr = R.Var("Arr");
  arr->PasTypeKind = ktArrayDyn;
  arr->BaseTypeKind = ktUInt8;
  EXPECT_TRUE(IntegerValueFitsType(arr, 255));
  EXPECT_FALSE(IntegerValueFitsType(arr, 256));

  // The relation has a direction, with A as the destination: ktDouble takes ktInt32, but ktInt32
  // does not take ktDouble. Width plays no part, since ktInt8 takes ktUInt64.
  const struct {
    int A, B;
    bool Assignable;
  } assign[] = {
      {ktDouble, ktInt32, true},     {ktInt32, ktDouble, false},    {ktInt8, ktUInt64, true},
      {ktSingle, ktExtended, true},  {ktShortString, ktWideString, true}, {ktPointer, ktArrayDyn, true},
      {ktPAnsiChar, ktInterface, true}, {ktArrayDyn, ktPointer, false}, {ktPointer, ktShortString, false},
      {ktClass, ktClass, true},      {ktClass, ktInterface, false},
      {ktPointer, ktClass, true},    {ktPointer, ktClassRef, true},  {ktPAnsiChar, ktClass, false},
      {ktClass, ktPointer, false},   {ktProceduralType, ktClassRef, false},
  };
  for (const auto& c : assign) EXPECT_EQ(AreKindsAssignable(c.A, c.B), c.Assignable) << c.A << " " << c.B;
}

TEST(ValueSizes, PortabilityOfStoredValues) {
  TRefsRun R(119);
  TPascalType* integer = R.Predef("Integer", ktInt32);
  TPascalType* int64 = R.Predef("Int64", ktInt64);
  TPascalType* pointer = R.Predef("Pointer", ktPointer);
  TPascalType* ansi = R.Predef("AnsiString", ktAnsiString);
  TPascalType* unicode = R.Predef("UnicodeString", ktUnicodeString);
  TPascalType* variant = R.Predef("Variant", ktVariant);
  EXPECT_TRUE(FitsTypeSize(integer, int64));
  EXPECT_FALSE(FitsTypeSize(int64, integer));
  EXPECT_FALSE(FitsTypeSize(pointer, integer));
  EXPECT_FALSE(FitsTypeSize(unicode, ansi));  // equal sizes, but not without loss
  EXPECT_FALSE(FitsTypeSize(nullptr, integer));

  TPascalVariable* i = R.Var("I", integer);
  TPascalVariable* p = R.Var("P", pointer);
  EXPECT_TRUE(IsValueSizeCompatible(i, variant, false, nullptr));
  EXPECT_TRUE(IsValueSizeCompatible(p, pointer, false, nullptr));
  // Room is not enough here: four bytes would fit into the eight of a pointer, yet the pair is
  // refused, while Int64 accepts the same variable.
  EXPECT_FALSE(IsValueSizeCompatible(i, pointer, false, nullptr));
  EXPECT_TRUE(IsValueSizeCompatible(i, int64, false, nullptr));
  EXPECT_FALSE(IsValueSizeCompatible(nullptr, int64, false, nullptr));
  // A Variant or an OleVariant converts, either way round; the address of
  // one is a pointer like any other.
  TPascalType* ole = R.Predef("OleVariant", ktOleVariant);
  TPascalVariable* v = R.Var("V", variant);
  EXPECT_TRUE(IsValueSizeCompatible(i, ole, false, nullptr));
  EXPECT_TRUE(IsValueSizeCompatible(v, integer, false, nullptr));
  EXPECT_TRUE(IsValueSizeCompatible(R.Var("O", ole), integer, false, nullptr));
  // The same pair passed above with the flag false. With it true the address of v is stored, eight
  // bytes into four, and no Variant conversion applies.
  EXPECT_FALSE(IsValueSizeCompatible(v, integer, true, nullptr));

  // On target 2 a pointer and an Integer both take four bytes, so two pairs refused on 119 are
  // accepted.
  TRefsRun R32(2);
  TPascalType* integer32 = R32.Predef("Integer", ktInt32);
  TPascalType* pointer32 = R32.Predef("Pointer", ktPointer);
  EXPECT_TRUE(FitsTypeSize(pointer32, integer32));
  EXPECT_TRUE(IsValueSizeCompatible(R32.Var("I", integer32), pointer32, false, nullptr));
}

}  // namespace
