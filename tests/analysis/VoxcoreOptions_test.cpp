#include <gtest/gtest.h>

#include <cstring>

#include "analysis/VoxcoreOptions.h"

namespace kiv {
namespace {

// The record as bytes: each named field lands at its offset, little-endian,
// with nothing written outside it.
TEST(VoxcoreOptions, FieldsLandAtTheirOffsetsAsBytes) {
  TEngineOptions Options{};
  Options.ExcludeDelphiSource = 1;
  Options.ThreadPriority = 4;
  Options.WarningsReportSections = 0xFFFDF6EFFFFFF557u;
  Options.ReductionsEnabled = 1;
  SetEngineOptionText(Options.SubprogramDisplay, "routine");
  unsigned char Bytes[sizeof Options];
  std::memcpy(Bytes, &Options, sizeof Options);
  EXPECT_EQ(Bytes[8194], 1);
  EXPECT_EQ(Bytes[16655], 4);
  const unsigned char Warn[8] = {0x57, 0xF5, 0xFF, 0xFF, 0xEF, 0xF6, 0xFD, 0xFF};
  EXPECT_EQ(std::memcmp(Bytes + 16664, Warn, 8), 0);
  EXPECT_EQ(Bytes[17235], 1);
  EXPECT_EQ(Bytes[16394], 'r');
  EXPECT_EQ(Bytes[16395], 0);
  EXPECT_EQ(Bytes[16396], 'o');
  int NonZero = 0;
  for (unsigned char B : Bytes) NonZero += B != 0;
  // 1 + 1 + 8 bytes of the set (all non-zero) + 1 + 7 letters.
  EXPECT_EQ(NonZero, 18);
}

TEST(VoxcoreOptions, TextFieldsAreReadWholeAndNeverPastTheArray) {
  TEngineOptions Options{};
  // 64 characters: the terminator sits in the last element.
  const std::string Full(64, 'x');
  EXPECT_TRUE(SetEngineOptionText(Options.PrefixCONV24, Full));
  EXPECT_EQ(Options.PrefixCONV24[64], 0);
  EXPECT_EQ(EngineOptionText(Options.PrefixCONV24), Full);
  // A longer text is cut to the field; a field without any terminator is
  // read up to its end and not beyond (the next field holds text).
  EXPECT_FALSE(SetEngineOptionText(Options.PrefixCONV25, std::string(70, 'y')));
  EXPECT_EQ(EngineOptionText(Options.PrefixCONV25), std::string(64, 'y'));
  SetEngineOptionText(Options.PrefixCONV27, "zz");
  for (char16_t& U : Options.PrefixCONV26) U = u'w';
  EXPECT_EQ(EngineOptionText(Options.PrefixCONV26), std::string(65, 'w'));
  // A cut never leaves half of a surrogate pair: 63 letters and one
  // character outside the basic plane need 65 units.
  EXPECT_FALSE(SetEngineOptionText(Options.SubprogramDisplay, std::string(63, 'a') + "\xF0\x9F\x98\x80"));
  EXPECT_EQ(EngineOptionText(Options.SubprogramDisplay), std::string(63, 'a'));
  const std::string Long(4096, 'd');
  EXPECT_TRUE(SetEngineOptionText(Options.ExcludedDirs, Long));
  EXPECT_EQ(EngineOptionText(Options.ExcludedDirs), Long);
  SetEngineOptionText(Options.IFExpressions, "\xC3\xA9t\xC3\xA9");  // two-byte UTF-8 letters
  EXPECT_EQ(Options.IFExpressions[0], u'\u00E9');
  EXPECT_EQ(EngineOptionText(Options.IFExpressions), "\xC3\xA9t\xC3\xA9");
}

TEST(VoxcoreOptions, FieldsAreSetByName) {
  TEngineOptions Options{};
  struct Case {
    const char* Name;
    const char* Value;
    bool Accepted;
  };
  const Case Cases[] = {
      {"PrefixCONV24", "A", true},          {"showimpllinenumber", "1", true},
      {"ShowImplLineNumber", "yes", false}, {"ThreadPriority", "7", true},
      {"ThreadPriority", "256", false},     {"WarningsReportSections", "-572914277550761", true},
      {"MemoryReportSections", "0x7F", true}, {"OptimizationReportSections", "12x", false},
      {"AlertsEnabled", "true", true},
  };
  for (const Case& C : Cases) {
    const TEngineOptionField* Field = FindEngineOptionField(C.Name);
    ASSERT_NE(Field, nullptr) << C.Name;
    EXPECT_EQ(SetEngineOptionField(Options, *Field, C.Value), C.Accepted) << C.Name << "=" << C.Value;
  }
  EXPECT_EQ(EngineOptionText(Options.PrefixCONV24), "A");
  EXPECT_EQ(Options.ShowImplLineNumber, 1);
  EXPECT_EQ(Options.ThreadPriority, 7);
  EXPECT_EQ(Options.WarningsReportSections, 0xFFFDF6EFFFFFF557u);
  EXPECT_EQ(Options.MemoryReportSections, 0x7Fu);
  EXPECT_EQ(Options.OptimizationReportSections, 0u);
  EXPECT_EQ(Options.AlertsEnabled, 1);
  EXPECT_EQ(FindEngineOptionField("Padding1"), nullptr);
  EXPECT_EQ(EngineOptionFields().size(), 26u);
}

}  // namespace
}  // namespace kiv
