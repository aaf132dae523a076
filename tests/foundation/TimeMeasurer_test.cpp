#include "foundation/TimeMeasurer.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(TimeMeasurer, ElapsedText) {
  struct Case {
    int64_t Ms, Count;
    const char* Text;
  };
  const Case Cases[] = {
      {0, 1000, ""},
      {1, 0, "0.00\xC2\xB0" "0"},
      {1500, 3000, "1.50\xC2\xB0" "2000"},
      {2345, 100000, "2.35\xC2\xB0" "42644"},
      {60000, 1, "60.00\xC2\xB0" "0"},
  };
  for (const Case& C : Cases) EXPECT_EQ(FormatElapsedText(C.Ms, C.Count), C.Text) << C.Ms;
}

TEST(TimeMeasurer, StopGivesTheTextAndFreesTheTimer) {
  std::unique_ptr<TTimeMeasurer> Timer;
  StartTimeMeasurer(Timer);
  ASSERT_NE(Timer, nullptr);
  std::string Text = "old";
  StopTimeMeasurer(Timer, 10, Text);
  EXPECT_EQ(Timer, nullptr);
  // Either nothing measurable elapsed, or seconds and a rate split by the degree sign.
  EXPECT_TRUE(Text.empty() || Text.find("\xC2\xB0") != std::string::npos) << Text;
}

}  // namespace
}  // namespace kiv
