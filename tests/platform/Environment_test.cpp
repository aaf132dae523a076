/*
 * Checks that environment variables are found whatever the letter case of the requested name, that
 * an exact spelling wins over others, and that a missing name gives no value, or empty text from
 * the text getter.
 */
#include "platform/Environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

TEST(Environment, LooksUpNamesIgnoringCase) {
  ::setenv("KivEnvTest", "mixed", 1);
  ::setenv("KIVENVEXACT", "upper", 1);
  ::setenv("kivenvexact", "lower", 1);
  ::setenv("KivEnvEmpty", "", 1);
  EXPECT_EQ(plat::FindEnvironmentVariable("KIVENVTEST").value_or("-"), "mixed");
  EXPECT_EQ(plat::FindEnvironmentVariable("kivenvtest").value_or("-"), "mixed");
  // The name as written wins over other spellings.
  EXPECT_EQ(plat::FindEnvironmentVariable("kivenvexact").value_or("-"), "lower");
  EXPECT_EQ(plat::FindEnvironmentVariable("KIVENVEXACT").value_or("-"), "upper");
  EXPECT_EQ(plat::FindEnvironmentVariable("KIVENVEMPTY").value_or("-"), "");
  EXPECT_FALSE(plat::FindEnvironmentVariable("KivEnvMissing").has_value());
  EXPECT_FALSE(plat::FindEnvironmentVariable("").has_value());
  // The process environment stores the entry as exactly this text, yet it is no name.
  EXPECT_FALSE(plat::FindEnvironmentVariable("KivEnvTest=mixed").has_value());
  EXPECT_EQ(plat::GetEnvironmentVariableText("KivEnvMissing"), "");
}

}  // namespace
