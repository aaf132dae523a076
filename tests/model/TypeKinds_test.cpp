// Kind families of types and the predefined basic types.
#include "model/TypeKinds.h"

#include <gtest/gtest.h>

#include "model/AnalysisGlobals.h"
#include "model/RefsDoubles.h"

using namespace kiv;
using namespace kivtest;

namespace {

// Checks which kind families a type or variable belongs to, and how a predefined type is found by
// its kind. The basic types are registered in the run first, because the lookup returns those same
// objects.
TEST(KindPredicates, FamiliesAndPredefinedKinds) {
  TRefsRun R;
  TPascalType* pchar = R.Predef("PChar", ktPWideChar);
  TPascalType* integer = R.Predef("Integer", ktInt32);
  TPascalType* cls = R.Type("TThing", ktClass);
  EXPECT_TRUE(IsPCharType(pchar));
  // Sharing the name and kind of the predefined PChar is not enough.
  EXPECT_FALSE(IsPCharType(R.Type("PChar", ktPWideChar)));
  EXPECT_EQ(PredefinedTypeOfKind(R.G, ktInt32), integer);
  EXPECT_EQ(PredefinedTypeOfKind(R.G, ktInt32 + 128), integer);
  // A kind with no registered type gives null.
  EXPECT_EQ(PredefinedTypeOfKind(R.G, ktVariant), nullptr);
  EXPECT_TRUE(IsObjectTypedVariable(R.Var("O", cls)));
  EXPECT_FALSE(IsObjectTypedVariable(cls));
  TPascalVariable* v = R.Var("V", integer);
  EXPECT_TRUE(HasIntegerKind(v));
  EXPECT_TRUE(Has32BitIntegerKind(v));
  EXPECT_FALSE(Has64BitIntegerKind(v));
  EXPECT_FALSE(HasRealKind(v));
  EXPECT_TRUE(SameBottomType(v, R.Var("W", integer)));
  EXPECT_FALSE(SameBottomType(v, nullptr));
  EXPECT_FALSE(HasIntegerKind(nullptr));
}

}  // namespace
