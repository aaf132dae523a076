// Form object queries: name and value pairs of a property text.
#include "model/FormObjectQueries.h"

#include <gtest/gtest.h>


using namespace kiv;

namespace {

TEST(FormObjectQueries, NameValuePairs) {
  TStringList names, values;
  SplitNameValuePairs("  Sect=WARN;Check;Num=12 ", names, values);
  ASSERT_EQ(names.GetCount(), 3);
  EXPECT_EQ(names.Get(0), "sect");
  EXPECT_EQ(values.Get(0), "warn");
  EXPECT_EQ(names.Get(1), "check");
  EXPECT_EQ(values.Get(1), "");
  EXPECT_EQ(values.Get(2), "12");
}

}  // namespace
