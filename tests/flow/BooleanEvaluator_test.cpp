#include "flow/BooleanEvaluator.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv {
namespace {

TEST(BoolEvaluator, Reduces) {
  struct TCase {
    std::string_view Text;
    bool Value;
  } Cases[] = {
      {"True", true},
      {"  false ", false},
      {"not not True", true},
      {"True and False", false},
      {"False and False", false},
      {"TRUE AND true", true},
      {"False or True", true},
      {"True xor True", false},
      // not binds tighter than and, and than or and xor.
      {"not True and False", false},
      {"not False or False", true},
      {"False xor True and True", true},
      {"True or False and False", true},
      // One level groups to the right: True or (True xor True).
      {"True or True xor True", true},
      {"True   and    True", true},
      // A single word that is no Boolean stands for false.
      {"x", false},
  };
  for (const TCase& C : Cases) {
    bool Value = !C.Value;
    EXPECT_TRUE(EvaluateBoolWords(C.Text, Value)) << C.Text;
    EXPECT_EQ(Value, C.Value) << C.Text;
  }
}

TEST(BoolEvaluator, FailsAndLeavesTheValue) {
  for (std::string_view Text : {"", "   ", "not", "True and", "and True", "True False", "not x", "x and True",
                                "True and not", "True and and True", "or", "True not", "True\tand False"}) {
    for (bool Before : {false, true}) {
      bool Value = Before;
      EXPECT_FALSE(EvaluateBoolWords(Text, Value)) << "[" << Text << "]";
      EXPECT_EQ(Value, Before) << "[" << Text << "]";
    }
  }
}

TEST(BoolEvaluator, LongChainsStayLinear) {
  std::string Text;
  for (int I = 0; I < 200000; ++I) Text += "not ";
  Text += "False";
  for (int I = 0; I < 200000; ++I) Text += " and True xor False";
  bool Value = true;
  EXPECT_TRUE(EvaluateBoolWords(Text, Value));
  EXPECT_FALSE(Value);
}

}  // namespace
}  // namespace kiv
